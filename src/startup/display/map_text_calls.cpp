// The higher floors' routines called from the map libraries, filled at
// program start.
#include "maplib/text_calls.h"
#include "symbols/annotation_placement.h"
#include "symbols/text_symbols.h"

namespace {
MapTextCalls text_table() {
  MapTextCalls t;
  t.ANNCPL = ANNCPL;
  t.VALCTX = VALCTX;
  t.CTXPRE = CTXPRE;
  t.CTXNUM = CTXNUM;
  return t;
}

// Filled before main runs: this unit is linked into every program that draws.
const bool filled = (map_text_calls() = text_table(), true);
}  // namespace
