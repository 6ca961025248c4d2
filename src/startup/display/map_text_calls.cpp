// The higher floors' routines called from the map libraries, filled at
// program start.
#include "maplib/library/text_calls.h"
#include "symbols/annotation_placement.h"

namespace {
MapTextCalls text_table() {
  MapTextCalls t;
  t.ANNCPL = ANNCPL;
  return t;
}

// Filled before main runs: this unit is linked into every program that draws.
const bool filled = (map_text_calls() = text_table(), true);
}  // namespace
