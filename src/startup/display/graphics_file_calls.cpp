// The host's calls of the graphics files, filled at program start: the plot
// file's suspension query and the page values.
#include "host/host_calls.h"
#include "mapslots/records.h"
#include "plot/shared/plot_file.h"

namespace {
// Filled before main runs: this unit is linked into every program that draws.
const bool filled = (host_calls().PLTQSU = PLTQSU, host_calls().VALPGE = VALPGE, true);
}  // namespace
