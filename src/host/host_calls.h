// The routine of a higher floor that the host's graphics files call: the
// page values. The table is filled at program start.
#pragma once
#include "host/call_slot.h"

struct HostCalls {
  CALL_SLOT(HostCalls, VALPGE, float(const int& kinfo));
};
HostCalls& host_calls();
