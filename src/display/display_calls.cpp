// The table of the routines the display system calls in other subsystems.
#include "display/display_calls.h"

#include "display/kernel_stubs.h"
#include "host/display_settings.h"
#include "mapcomp/mapcomp_stubs.h"
#include "plot/plot_stubs.h"
#include "projection/affine.h"
#include "symbols/symbols_stubs.h"

namespace display {

// Builds the table of outside routines that display code calls, and hands out one shared copy of
// it. The initialisers are positional, so their order must match the members of DisplayCalls;
// swapping two routines of the same signature would compile unnoticed.
DisplayCalls default_display_calls() {
  return DisplayCalls{hc_named_color, hc_image_model, hc_alloc_colors, hc_free_colors,
                      hc_pack_colors, VALPGS, REDRAW, RDWCAN, AFFINV, VALCAN, VALMAP, CANSP2,
                      CANINF, GTOBND, CANCIN, CANCOT, CANCUR, CANGBX, CANSBD, MAPKUR, MAPLMT,
                      CANSBX, MAPEXT, CANZM2, CANPN2, MAPPOS, CANUNI, MAPCLP, MAPINI, CANINI,
                      MAPSET, CUNITS, CANDRW, MAPCPY, MAPSCL, MAPSHT, PGECHK, PGECPY, PGEEXT,
                      PGEINI, PGESIZ, CVIS, TRNRAS, TRNRST, MMULT, CANKUR, CANWIN, SYMOPN,
                      SYMCHS};
}

DisplayCalls& display_calls() {
  // Built on the first call and returned by reference, so an entry replaced through it stays
  // replaced for later callers.
  static DisplayCalls table = default_display_calls();
  return table;
}

}  // namespace display
