// The routines of higher floors that the host's pieces call: the digitizer
// start of the control-point fits, which the display information reaches
// at the start of every run, and the plot file's suspension query and the
// page values, which the graphics files read. The table is filled at
// program start.
#pragma once
#include "host/call_slot.h"

struct HostCalls {
  CALL_SLOT(HostCalls, DGINIT, void());
  CALL_SLOT(HostCalls, PLTQSU, int(int& flag));
  CALL_SLOT(HostCalls, VALPGE, float(const int& kinfo));
};
HostCalls& host_calls();
