// STAND-INS until the scrolling canvases are built: each answers as that
// part does in its initial state (no scrolling canvas). Each goes when the
// routine itself is built.
#pragma once
#include <cstdint>

#include "display/driver_lists.h"
#include "win32/win32.h"

namespace display {

// Scrolling canvases: none exists, so nothing is refreshed or attached.
DriverStatus scroll_canvas_exists(int number);
DriverStatus invalidate_scroll_canvas(int number);
DriverStatus set_scroll_canvas_bitmap(int number, HBITMAP bitmap);

}  // namespace display
