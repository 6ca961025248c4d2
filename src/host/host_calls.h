// The routines of higher floors that the host's graphics files call: the
// plot file's suspension query and the page values. The table is filled at
// program start.
#pragma once
#include "host/call_slot.h"

struct HostCalls {
  CALL_SLOT(HostCalls, PLTQSU, int(int& flag));
  CALL_SLOT(HostCalls, VALPGE, float(const int& kinfo));
};
HostCalls& host_calls();
