// Process-wide words of the display driver: interaction modes and points,
// colours, the brush buffer, and the settings read once at start. Each
// word has a get and a set operation; the set operations answer 1.
#pragma once
#include <cstdint>

#include "display/bridge/driver_lists.h"

namespace display {

struct WorldPoint {
  double x = 0, y = 0;
};
struct PixelPoint {
  std::int16_t x = 0, y = 0;
};

std::int32_t get_tracking();
DriverStatus set_tracking(std::int32_t on);
std::int32_t get_drag_mode();
DriverStatus set_drag_mode(std::int32_t on);  // also clears the drag start
DriverStatus set_drag_start(double x, double y);
WorldPoint get_drag_start();
DriverStatus set_pointer_position(double x, double y);
WorldPoint get_pointer_position();
std::int32_t get_xor_drawing();
DriverStatus set_xor_drawing(std::int32_t on);
std::int32_t get_pan_mode();
DriverStatus set_pan_mode(std::int32_t on);  // also clears the pan start
DriverStatus set_pan_start(std::int16_t x, std::int16_t y);
PixelPoint get_pan_start();
DriverStatus set_pan_point(std::int16_t x, std::int16_t y);
PixelPoint get_pan_point();
std::int32_t get_brush_mode();
// Setting 0 also sets the last brush point to (-25, -25) and forgets the buffer.
DriverStatus set_brush_mode(std::int32_t on);
PixelPoint get_last_brush_point();
std::uint32_t get_brush_color();
DriverStatus set_brush_color(std::uint32_t colour);
std::int16_t get_brush_width();
DriverStatus set_brush_width(std::int16_t width);
std::uint32_t get_saved_fill_pixel();
DriverStatus set_saved_fill_pixel(std::uint32_t pixel);
std::uint32_t get_crosshair_color();
DriverStatus set_crosshair_color(std::uint32_t colour);
std::int32_t get_dark_canvas();
DriverStatus set_dark_canvas(std::int32_t dark);
DriverStatus set_mouse_position(std::int16_t x, std::int16_t y);
PixelPoint get_mouse_position();
DriverStatus set_anchor_point(double x, double y);
WorldPoint get_anchor_point();
std::int16_t get_display_depth();
DriverStatus set_display_depth(std::int16_t bits);
std::int32_t get_use_backing_store();
DriverStatus set_use_backing_store(std::int32_t on);
std::int32_t get_dynamic_pan();
DriverStatus set_dynamic_pan(std::int32_t on);
std::int32_t get_use_draw_buffer();
DriverStatus set_use_draw_buffer(std::int32_t on);
std::int32_t get_max_buf_points();
DriverStatus set_max_buf_points(std::int32_t n);
std::int32_t get_max_buf_arcs();
DriverStatus set_max_buf_arcs(std::int32_t n);
std::int32_t get_geometric_pen();
DriverStatus set_geometric_pen(std::int32_t on);

// The brush buffer: the caller's count word and world x and y arrays.
DriverStatus set_brush_buffer(std::int16_t capacity, std::int32_t* count, double* x, double* y);
// 1 when a buffer is attached and its count is not 0.
DriverStatus brush_has_points();
// 0 when no buffer is attached or it is full; else stores the point.
DriverStatus add_brush_point(std::int16_t px, std::int16_t py, double x, double y);

}  // namespace display
