// The wrappers of the routine-style map routines: those of higher floors
// through the table of display_calls, so that tests can watch what they
// pass, those of lower floors called directly.
#include "display/bridge/map_wrappers.h"

#include <cstring>

#include "display/bridge/display_calls.h"
#include "host/display_settings.h"
#include "mapslots/records.h"
#include "mapslots/units.h"
#include "projection/affine.h"

namespace display {
namespace {
// Gives callers plain-value functions over routines that want references, mostly through the table
// that c() fetches anew on each call. Results come back in one of three ways: a local status or
// value returned to the caller, a pointer of the caller's passed straight on, or the routine's own
// return value. Some wrappers also adapt the arguments, narrowing doubles to float or reducing a
// flag to 0 or 1. Nothing is kept between calls.
DisplayCalls& c() { return display_calls(); }
// Null gives 0 here instead of reaching strlen, which must not be given a null pointer.
int length_of(const char* s) { return s ? static_cast<int>(std::strlen(s)) : 0; }
}  // namespace

void redrawC(int code) { ::REDRAW(code); }
int valcanC(int item) { return ::VALCAN(item); }

void cansp2C(const char* name, int name_length, void* placement, void* size, double x1, double y1,
             double x2, double y2, int window_type, void* redraw, int* status) {
  // Fills both length arguments of the slot, the by-value one and the by-reference one, so the two
  // cannot differ.
  int n = name_length;
  c().CANSP2(name, n, n, placement, size, x1, y1, x2, y2, window_type, redraw, status);
}

void caninfC(int window, const char* text) { c().CANINF(window, text, length_of(text)); }

int cankurC(int canvas) {
  // Starting at 0 gives the caller a defined answer even if the routine leaves the status alone;
  // the other status wrappers below do the same.
  int status = 0;
  c().CANKUR(canvas, status);
  return status;
}

int symopnC(int kind, const char* list, int display_flag, int display_value, int window) {
  // The list's length is measured here, so the list must end in a zero character.
  int status = 0;
  c().SYMOPN(kind, list, length_of(list), display_flag, display_value, window, status);
  return status;
}

int symchsC(int kind, const char* list, int display_flag, int display_value, int window) {
  int status = 0;
  c().SYMCHS(kind, list, length_of(list), display_flag, display_value, window, status);
  return status;
}

void gtobndC(int cls, double* x1, double* y1, double* x2, double* y2) {
  c().GTOBND(cls, x1, y1, x2, y2);
}

int cancinC(int window, int cls, void* redraw, int* slot) {
  // The routine takes the callback itself.
  int status = 0;
  // The slot pointer is the caller's and is passed on unchecked by this wrapper; only the status
  // passes through a local.
  c().CANCIN(window, cls, redraw, slot, status);
  return status;
}

int cancotC(int canvas) {
  int status = 0;
  c().CANCOT(canvas, status);
  return status;
}

int cancurC(int window) {
  int status = 0;
  c().CANCUR(window, status);
  return status;
}

void cangbxC(double* box) { c().CANGBX(box); }
void cansbdC(int cls, double* bounds) { c().CANSBD(cls, bounds); }
void mapkurC(int map) { ::MAPKUR(map); }
void rdwcanC(int canvas) { ::RDWCAN(canvas); }

void maplmtC(double x1, double y1, double x2, double y2) {
  // The limits are narrowed to float, which keeps about seven digits: 1234567.89 arrives as
  // 1234567.875. mapextC, in contrast, passes its doubles unchanged.
  c().MAPLMT(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
             static_cast<float>(y2));
}

int cansbxC(double* box) {
  int status = 0;
  c().CANSBX(box, status);
  return status;
}

int canwinC(int window) {
  int status = 0;
  c().CANWIN(window, status);
  return status;
}

void mapextC(double x1, double y1, double x2, double y2) { c().MAPEXT(x1, y1, x2, y2); }

void canzm2C(int window, int mode, double x1, double y1, double x2, double y2) {
  c().CANZM2(window, mode, x1, y1, x2, y2);
}

void canpn2C(int window, double x, double y) { c().CANPN2(window, x, y); }

void mapposC(int map_flag, double map_x, double map_y, int page_flag, double page_x, double page_y) {
  // Only the page position is narrowed to float; the map position keeps full double precision.
  c().MAPPOS(map_flag, map_x, map_y, page_flag, static_cast<float>(page_x),
             static_cast<float>(page_y));
}

void canuniC(int cls, int kind) { c().CANUNI(cls, kind); }
// Any non-zero flag is passed as 1, so -1 and 5 both arrive as 1.
void mapclpC(int flag) { c().MAPCLP(flag != 0 ? 1 : 0); }
void mapiniC() { ::MAPINI(); }
void caniniC() { c().CANINI(); }

int mapsetC() {
  int status = 0;
  c().MAPSET(status);
  return status;
}

int cunitsC(int units) {
  int status = 0;
  c().CUNITS(units, status);
  return status;
}

void candrwC(int flag) { c().CANDRW(flag); }
void mapcpyC() { c().MAPCPY(); }
void mapsclC(double scale) { c().MAPSCL(scale); }
void mapshtC(int type, double dx, double dy) { c().MAPSHT(type, dx, dy); }
// Unlike the status wrappers, this one hands the caller's pointer on, so the caller sets any
// starting value.
void pgechkC(int* status) { c().PGECHK(status); }
void pgecpyC() { c().PGECPY(); }

void pgeextC(double x1, double y1, double x2, double y2) {
  // Page extents go in as float, as does the page size in pgesizC.
  c().PGEEXT(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
             static_cast<float>(y2));
}

void pgeiniC() { c().PGEINI(); }

void pgesizC(double width, double height) {
  c().PGESIZ(static_cast<float>(width), static_cast<float>(height));
}

float valpgeC(int item) {
  float value = 0;
  // The value comes back through the reference, and 0 is returned if the routine does not set it.
  c().VALPGS(item, value);
  return value;
}

int cvisC(double* box) {
  int flag = 0;
  c().CVIS(box, flag);
  // Only the lowest bit counts, so the answer is 0 or 1: a flag of 3 or -1 gives 1, and 2 gives 0.
  return flag & 1;
}

double valmapC(int item) { return c().VALMAP(item); }

int affinvC(const double* coefficients, double* inverse) {
  // Reports how the inversion went; the coefficients of the result go straight into the caller's
  // array.
  int status = 0;
  ::AFFINV(coefficients, inverse, status);
  return status;
}

void trnrasC(void* a, void* b) { c().TRNRAS(a, b); }
void trnrstC(void* a, void* b, void* c_, void* d) { c().TRNRST(a, b, c_, d); }
// The casts check nothing, so all three pointers must really point to doubles, with c_ writable.
void mmultC(void* a, void* b, void* c_) {
  ::MMULT(static_cast<const double*>(a), static_cast<const double*>(b), static_cast<double*>(c_));
}

}  // namespace display
