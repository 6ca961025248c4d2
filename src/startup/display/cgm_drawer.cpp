// The kernel's picture code reaches the CGM interpreter's drawing bridge
// through this entry, filled at program start.
#include "cgm/interp/interp.h"
#include "graphics/pictures.h"

namespace {
// Filled before main runs: this unit is linked into every program that draws.
const bool filled = (set_cgm_file_drawer(cgx_draw_file), true);
}  // namespace
