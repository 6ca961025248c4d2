// The higher floors' routines called from the host's pieces, filled at
// program start.
#include "host/host_calls.h"
#include "mapslots/records.h"
#include "plot/shared/plot_file.h"
#include "projection/control_points.h"

namespace {
HostCalls host_table() {
  HostCalls t;
  t.DGINIT = DGINIT;
  t.PLTQSU = PLTQSU;
  t.VALPGE = VALPGE;
  return t;
}

// Filled before main runs: this unit is linked into every program.
const bool filled = (host_calls() = host_table(), true);
}  // namespace
