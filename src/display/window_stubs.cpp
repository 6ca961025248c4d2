// STAND-INS until the scrolling canvases are built.
#include "display/window_stubs.h"

namespace display {

DriverStatus scroll_canvas_exists(int) { return 0; }
DriverStatus invalidate_scroll_canvas(int) { return 0; }
DriverStatus set_scroll_canvas_bitmap(int, HBITMAP) { return 0; }

}  // namespace display
