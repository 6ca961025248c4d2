// The host's call of the graphics files, filled at program start: the page
// values.
#include "host/host_calls.h"
#include "mapslots/records.h"

namespace {
// Filled before main runs: this unit is linked into every program that draws.
const bool filled = (host_calls().VALPGE = VALPGE, true);
}  // namespace
