// The polygon store's outlets, filled at program start: panels go to the
// kernel's panel path, shading to the symbol library's shade drawing.
#include "drawing/polydice.h"
#include "graphics/panel_clipping.h"
#include "symbols/shade_draw.h"

namespace {
// Filled before main runs: this unit is linked into every program that draws.
const bool filled = (set_polydice_panel_sink(vk_panel), set_polydice_shader(CSHDRW), true);
}  // namespace
