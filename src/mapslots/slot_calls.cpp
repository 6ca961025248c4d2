// The table of map composition's routines called from below it.
#include "mapslots/slot_calls.h"

SlotCalls& slot_calls() {
  static SlotCalls table;
  return table;
}
