// The routines of map composition that the floors below it call: the
// rebuild of the page transformation after a replay (the kernel), the
// overposting reset when a device opens (the kernel) and the page limits
// of a plot's page window (the plot drivers). The table is filled at
// program start.
#pragma once
#include "host/call_slot.h"

struct SlotCalls {
  CALL_SLOT(SlotCalls, CMPPGE, void());
  CALL_SLOT(SlotCalls, PGELMT, void(const float& x1, const float& y1, const float& x2, const float& y2));
  CALL_SLOT(SlotCalls, OVPRST, void(const int& option, const char* name, int length, int& status));
};
SlotCalls& slot_calls();
