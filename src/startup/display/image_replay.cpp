// The kernel's replay of recorded images, filled at program start with the
// image display's replay.
#include "graphics/devices.h"
#include "rasterdisplay/display_entry.h"

namespace {
// Filled before main runs: this unit is linked into every program that draws.
const bool filled = (igl_set_image_replay(IMGRPL), true);
}  // namespace
