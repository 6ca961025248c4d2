// Map composition's routines called from below it, filled at program start.
#include "mapcomp/layout.h"
#include "mapcomp/overposting.h"
#include "mapcomp/transform.h"
#include "mapslots/slot_calls.h"

namespace {
SlotCalls slot_table() {
  SlotCalls t;
  t.CMPPGE = CMPPGE;
  t.PGELMT = PGELMT;
  t.OVPRST = OVPRST;
  return t;
}

// Filled before main runs: this unit is linked into every program that draws.
const bool filled = (slot_calls() = slot_table(), true);
}  // namespace
