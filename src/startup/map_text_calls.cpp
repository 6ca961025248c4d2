// The symbol library's text routines called from the map libraries, filled
// at program start.
#include "maplib/text_calls.h"
#include "symbols/annotation_placement.h"
#include "symbols/overflow_text.h"

namespace {
// Filled before main runs: this unit is linked into every program.
const bool filled = (map_text_calls() = MapTextCalls{ANNCPL, OVFTXT}, true);
}  // namespace
