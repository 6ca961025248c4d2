// The kernel's device table (screen, plot-file, metafile, recording and
// terminal devices) and the map libraries' grouped drawing and feature-id
// listing slots, filled at program start.
#include "featuredraw/library_drawing.h"
#include "graphics/devices.h"

namespace {
// Filled before main runs: this unit is linked into every program that draws.
const bool filled = (igl_install_drivers(), library_drawing_register(), true);
}  // namespace
