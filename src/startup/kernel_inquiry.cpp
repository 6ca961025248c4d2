// The slot records' reading of the graphics kernel's state, filled at
// program start with the kernel's inquiry.
#include "graphics/igl.h"
#include "mapslots/records.h"

namespace {
// Filled before main runs: this unit is linked into every program.
const bool filled = (set_slot_kernel_inquiry(VALOF), true);
}  // namespace
