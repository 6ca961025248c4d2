// The display table filled at program start with the routines the display
// system calls in the floors above it.
#include "display/bridge/display_calls.h"

#include "mapslots/records.h"
#include "host/display_settings.h"
#include "host/placeholders.h"
#include "mapcomp/canvases.h"
#include "mapcomp/layout.h"
#include "mapcomp/slot_setup.h"
#include "mapcomp/transform.h"
#include "mapslots/stores.h"
#include "mapslots/units.h"
#include "maplib/selection.h"
#include "plot/shared/plot_file.h"
#include "plot/shared/hardcopy_colours.h"
#include "drawing/patterns.h"
#include "symbols/symbol_window_draw.h"

namespace display {
namespace {
// Map composition's routines where the table's forms differ from theirs.
void canvas_set_box(double* box, int& status) {
  CANSBX(box);
  status = 0;
}
void display_extent(double& x1, double& y1, double& x2, double& y2) {
  double box[4];
  GETDEX(box);
  x1 = box[0], y1 = box[1], x2 = box[2], y2 = box[3];
}
int alias_entry(const int& channel, const int& n) {
  int value = 0;
  AKAGET(channel, n, value);
  return value;
}
void page_check(int* status) { PGECHK(*status); }
void box_visible(double* box, int& flag) { CVIS(box, flag); }
void map_to_device(void* m, void* rect) { TRNRAS(static_cast<double*>(m), static_cast<int*>(rect)); }
void map_and_raster(void* a, void* g, void* h, void* rect) {
  TRNRST(static_cast<double*>(a), static_cast<double*>(g), *static_cast<int*>(h), static_cast<int*>(rect));
}
void bounds_set(const int& cls, double* bounds) { CANSBD(cls, bounds); }

// The host's pull-down providers, every argument by reference.
template <void (*Provider)(...)>
void provider(int& index, int& code, char* text, int size, int& length, int& enabled) {
  Provider(&index, &code, text, size, &length, &enabled);
}
}  // namespace

namespace {
DisplayCalls display_table() {
  DisplayCalls t{};
  t.hc_named_color = hc_named_color;
  t.hc_image_model = hc_image_model;
  t.hc_alloc_colors = hc_alloc_colors;
  t.hc_free_colors = hc_free_colors;
  t.hc_pack_colors = hc_pack_colors;
  t.VALPGS = VALPGS;
  t.CNVMOV = CNVMOV;
  t.CNVDRG = CNVDRG;
  t.CNVPNT = CNVPNT;
  t.PDTOP1 = provider<PDTOP1>;
  t.PDTOP2 = provider<PDTOP2>;
  t.PDSUB1 = provider<PDSUB1>;
  t.PDSUB2 = provider<PDSUB2>;
  t.VALMAP = VALMAP;
  t.CANSP2 = CANSP2;
  t.CANINF = CANINF;
  t.GTOBND = GTOBND;
  t.CANCIN = CANCIN;
  t.CANCOT = CANCOT;
  t.CANCUR = CANCUR;
  t.CANGBX = CANGBX;
  t.CANSBD = bounds_set;
  t.GETMAPE = GETMAPE;
  t.GETDEX = display_extent;
  t.AKAGET = alias_entry;
  t.MAPLMT = MAPLMT;
  t.CANSBX = canvas_set_box;
  t.MAPEXT = MAPEXT;
  t.CANZM2 = CANZM2;
  t.CANPN2 = CANPN2;
  t.CANS12 = CANS12;
  t.CANGZM = CANGZM;
  t.CANGUI = CANGUI;
  t.MAPPOS = MAPPOS;
  t.CANUNI = CANUNI;
  t.MAPCLP = MAPCLP;
  t.CANINI = CANINI;
  t.MAPSET = MAPSET;
  t.CUNITS = CUNITS;
  t.CANDRW = CANDRW;
  t.MAPCPY = MAPCPY;
  t.MAPSCL = MAPSCL;
  t.MAPSHT = MAPSHT;
  t.PGECHK = page_check;
  t.PGECPY = PGECPY;
  t.PGEEXT = PGEEXT;
  t.PGEINI = PGEINI;
  t.PGESIZ = PGESIZ;
  t.CVIS = box_visible;
  t.TRNRAS = map_to_device;
  t.TRNRST = map_and_raster;
  t.IGLRESIZE = IGLRESIZE;
  t.CMAP = CMAP;
  t.CANCLR = CANCLR;
  t.CANKUR = CANKUR;
  t.CANWIN = CANWIN;
  t.SYMOPN = SYMOPN;
  t.SYMCHS = SYMCHS;
  t.SYMRDW = SYMRDW;
  t.SYMSEL = SYMSEL;
  t.SYMBOX = SYMBOX;
  t.SYMGET = SYMGET;
  t.SYMPIK = SYMPIK;
  t.SYMCLS = SYMCLS;
  t.pattab_get = pattab_get;
  t.selmemC = selmemC;
  t.selnxtC = selnxtC;
  return t;
}

// Filled before main runs: this unit is linked into every program that draws.
const bool filled = (set_default_display_calls(display_table()), true);
}  // namespace

}  // namespace display
