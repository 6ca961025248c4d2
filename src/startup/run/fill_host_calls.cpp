// The host's call reached at the start of every run, filled at program
// start: the digitizer start of the control-point fits.
#include "host/host_calls.h"
#include "projection/control_points.h"

namespace {
// Filled before main runs: this unit is linked into every program.
const bool filled = (host_calls().DGINIT = DGINIT, true);
}  // namespace
