// Pointer interaction on canvases: mouse and key input on a drawing window
// become pick events, drag, pan and brush notices; the rubber shapes
// (overlays) follow the pointer on every canvas, each in its own
// transformation; the remembered rubber lines and the symbol box.
#pragma once
#include <cstdint>

#include "display/bridge/driver_lists.h"
#include "win32/win32.h"

namespace display {

// Overlay flag bits.
enum : std::int32_t {
  kRubberCircle = 0x01, kCrosshair = 0x02, kRubberBox = 0x04, kRubberLine = 0x08,
  kRubberPolygon = 0x10, kRatioBox = 0x20, kCircleCursor = 0x40, kAllOverlays = 0x80,
  kParallelogram = 0x100, kEveryOverlay = 0x17F
};

// Window message handlers of the drawing windows.
DriverStatus canvas_mouse_move(HWND window, WPARAM wp, LPARAM lp);
DriverStatus canvas_button_event(HWND window, UINT message, WPARAM wp, LPARAM lp);
DriverStatus canvas_button_up(HWND window, WPARAM wp, LPARAM lp);
DriverStatus canvas_key_event(HWND window, WPARAM character);

// Overlay control on every canvas.
DriverStatus activate_overlays(std::int32_t flags, double value);
DriverStatus erase_overlays(std::int32_t flags);
DriverStatus drop_overlays(std::int32_t flags);
DriverStatus query_overlays(int number, std::int32_t* flags, double* value);
// Activates what query_overlays answered: the circle cursor's value is its
// radius in pixels.
DriverStatus reactivate_overlays(std::int32_t flags, double value);
DriverStatus erase_canvas_overlays(HWND window);
DriverStatus refresh_overlay_points();
DriverStatus move_pointer_to(int number, double x, double y, int anchor);
DriverStatus move_overlays(HWND window, double x, double y);
DriverStatus anchor_overlays(HWND window, double x, double y);
DriverStatus anchor_at_pixel(HWND window, std::int16_t px, std::int16_t py);
DriverStatus rubber_polygon_start(float* x, float* y);
DriverStatus resend_mouse_position(HWND window);
std::int16_t take_last_key();

// Rubber lines and the symbol box.
DriverStatus draw_rubber_line(double x1, double y1, double x2, double y2);
DriverStatus erase_rubber_lines(int number);
DriverStatus erase_all_rubber_lines();
DriverStatus set_symbol_box(int number, int draw, float x1, float y1, float x2, float y2);

// Brush and pan.
DriverStatus end_brush(int code);
DriverStatus show_pan_offset(HWND window, int dx, int dy);
DriverStatus pan_end(HWND window, int cancel);

}  // namespace display
