// The higher floors' routines called from the host's pieces, filled at
// program start.
#include "featuredraw/route_drawing.h"
#include "host/host_calls.h"
#include "maplib/selection.h"
#include "mapslots/records.h"
#include "plot/shared/plot_file.h"
#include "projection/control_points.h"
#include "symbols/text_symbols.h"

namespace {
HostCalls host_table() {
  HostCalls t;
  t.DGINIT = DGINIT;
  t.PLTQSU = PLTQSU;
  t.VALPGE = VALPGE;
  t.SEGBOX = SEGBOX;
  t.WEDPTS = WEDPTS;
  t.SELBIT = SELBIT;
  t.VALCTX = VALCTX;
  t.CTXPRE = CTXPRE;
  t.CTXNUM = CTXNUM;
  return t;
}

// Filled before main runs: this unit is linked into every program.
const bool filled = (host_calls() = host_table(), true);
}  // namespace
