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
#include "mapslots/slot_stores.h"
#include "mapslots/units.h"
#include "maplib/library/selection.h"
#include "plot/shared/plot_file.h"
#include "drawing/patterns.h"
#include "symbols/symbol_window_draw.h"

namespace display {
namespace {
// The host's pull-down providers, every argument by reference.
template <void (*Provider)(...)>
void provider(int& index, int& code, char* text, int size, int& length, int& enabled) {
  Provider(&index, &code, text, size, &length, &enabled);
}
}  // namespace

namespace {
DisplayCalls display_table() {
  DisplayCalls t{};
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
  t.CANZM2 = CANZM2;
  t.CANPN2 = CANPN2;
  t.CANS12 = CANS12;
  t.CANGZM = CANGZM;
  t.CANGUI = CANGUI;
  t.IGLRESIZE = IGLRESIZE;
  t.CMAP = CMAP;
  t.CANCLR = CANCLR;
  t.SYMOPN = SYMOPN;
  t.SYMCHS = SYMCHS;
  t.SYMRDW = SYMRDW;
  t.SYMSEL = SYMSEL;
  t.SYMBOX = SYMBOX;
  t.SYMGET = SYMGET;
  t.SYMPIK = SYMPIK;
  t.SYMCLS = SYMCLS;
  t.pattab_get = pattab_get;
  return t;
}

// Filled before main runs: this unit is linked into every program that draws.
const bool filled = (set_default_display_calls(display_table()), true);
}  // namespace

}  // namespace display
