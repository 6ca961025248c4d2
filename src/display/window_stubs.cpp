// STAND-INS until the pointer interaction, the driver entries, the canvas
// windows and the scrolling canvases are built.
#include "display/window_stubs.h"

#include "display/canvas.h"

namespace display {

DriverStatus erase_canvas_overlays(HWND) { return 1; }
DriverStatus erase_rubber_lines(int) { return 1; }
DriverStatus query_overlays(int, std::int32_t* flags, double* value) {
  if (flags) *flags = 0;
  if (value) *value = 0;
  return 1;
}
DriverStatus drop_overlays(std::int32_t) { return 1; }
DriverStatus activate_overlays(std::int32_t, double) { return 1; }
DriverStatus end_brush(int) { return 1; }
DriverStatus canvas_mouse_move(HWND, WPARAM, LPARAM) { return 0; }
DriverStatus canvas_button_event(HWND, UINT, WPARAM, LPARAM) { return 0; }
DriverStatus canvas_button_up(HWND, WPARAM, LPARAM) { return 0; }
DriverStatus canvas_key_event(HWND, WPARAM) { return 0; }

int canvas_to_driver_number(int number) { return number; }
int driver_to_canvas_number(int number) { return number; }

HWND canvas_window_frame(int number) {
  HWND w = nullptr;
  if (canvas_window_of(number, &w) != 1 || !w) return nullptr;
  return GetParent(w);
}

DriverStatus scroll_canvas_exists(int) { return 0; }
DriverStatus invalidate_scroll_canvas(int) { return 0; }
DriverStatus set_scroll_canvas_bitmap(int, HBITMAP) { return 0; }

}  // namespace display
