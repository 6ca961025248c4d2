// The symbols' routines called from map composition, filled at program
// start.
#include "mapcomp/map_symbol_calls.h"
#include "symbols/drape_hooks.h"
#include "symbols/overflow_text.h"
#include "symbols/pen.h"
#include "symbols/symbol_windows.h"
#include "symbols/tile_bitmaps.h"

namespace {
MapSymbolCalls symbol_table() {
  MapSymbolCalls t;
  t.CMOVE = CMOVE;
  t.VALOVF = VALOVF;
  t.CSHTCL = CSHTCL;
  t.DRPVAL = DRPVAL;
  t.DRPSRF = DRPSRF;
  t.SYMINI = SYMINI;
  return t;
}

const bool filled = (map_symbol_calls() = symbol_table(), true);
}  // namespace
