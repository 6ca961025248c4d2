/*
 * Forwards by-value calls to the map composition routines, which take references and report
 * through output arguments. Local results start at 0, so a routine that leaves its status
 * unwritten reads as success. The wrappers hold no state: page and map settings live in the
 * current canvas's slots, so a caller makes the wanted canvas current before it sets or checks a
 * layout.
 */
#include "mapcomp/map_wrappers.h"

#include "mapcomp/canvases.h"
#include "mapcomp/layout.h"
#include "mapcomp/slot_setup.h"
#include "mapcomp/transform.h"
#include "plot/shared/plot_file.h"

namespace {
// Used for page coordinates and limits, which are stored in single precision; map coordinates go
// on as doubles so that large values keep their digits.
float narrow(double v) { return static_cast<float>(v); }
}  // namespace

int cankurC(int canvas) {
  int status = 0;
  CANKUR(canvas, status);
  return status;
}

int cancinC(int window, int cls, void* redraw, int* slot) {
  // The routine takes the callback itself, not the address of a copy.
  int status = 0;
  CANCIN(window, cls, redraw, slot, status);
  return status;
}

int cancotC(int canvas) {
  int status = 0;
  CANCOT(canvas, status);
  return status;
}

int cancurC(int window) {
  int status = 0;
  CANCUR(window, status);
  return status;
}

void cangbxC(double* box) { CANGBX(box); }
void cansbdC(int cls, double* bounds) { CANSBD(cls, bounds); }

int cansbxC(double* box) {
  // The routine reports nothing of its own: the wrapper's status is 0.
  CANSBX(box);
  return 0;
}

int canwinC(int window) {
  int status = 0;
  CANWIN(window, status);
  return status;
}

void canuniC(int cls, int kind) { CANUNI(cls, kind); }
void caniniC() { CANINI(); }
void candrwC(int flag) { CANDRW(flag); }

void maplmtC(double x1, double y1, double x2, double y2) {
  MAPLMT(narrow(x1), narrow(y1), narrow(x2), narrow(y2));
}

void mapextC(double x1, double y1, double x2, double y2) { MAPEXT(x1, y1, x2, y2); }

void mapposC(int map_flag, double map_x, double map_y, int page_flag, double page_x, double page_y) {
  MAPPOS(map_flag, map_x, map_y, page_flag, narrow(page_x), narrow(page_y));
}

// Any nonzero flag becomes 1, because MAPCLP stores the flag as it comes and GETMAPE takes only 1
// as clipping on.
void mapclpC(int flag) { MAPCLP(flag != 0 ? 1 : 0); }

int mapsetC() {
  int status = 0;
  MAPSET(status);
  return status;
}

void mapcpyC() { MAPCPY(); }
void mapsclC(double scale) { MAPSCL(scale); }
void mapshtC(int type, double dx, double dy) { MAPSHT(type, dx, dy); }

int cunitsC(int units) {
  int status = 0;
  CUNITS(units, status);
  return status;
}

void pgechkC(int* status) { PGECHK(*status); }
void pgecpyC() { PGECPY(); }

void pgeextC(double x1, double y1, double x2, double y2) {
  PGEEXT(narrow(x1), narrow(y1), narrow(x2), narrow(y2));
}

void pgeiniC() { PGEINI(); }
void pgesizC(double width, double height) { PGESIZ(narrow(width), narrow(height)); }

float valpgeC(int item) {
  float value = 0;
  VALPGS(item, value);
  return value;
}

int cvisC(double* box) {
  int flag = 0;
  CVIS(box, flag);
  return flag & 1;
}

void trnrasC(void* matrix, void* rect) { TRNRAS(static_cast<double*>(matrix), static_cast<int*>(rect)); }

void trnrstC(void* a, void* g, void* h, void* rect) {
  // h is dereferenced here and must point to an int; TRNRST gets it by reference and so could
  // change the caller's value.
  TRNRST(static_cast<double*>(a), static_cast<double*>(g), *static_cast<int*>(h), static_cast<int*>(rect));
}

void f77_InvalidateDisplayWindows() { InvalidateDisplayWindows(); }
void f77_ResetDisplayWindows() { ResetDisplayWindows(); }
