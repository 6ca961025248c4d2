// The driver's process-wide state words.
#include "display/canvas/driver_state.h"

namespace display {
namespace {

// Keeps the display driver's settings, interaction modes and points in one State object, which the
// free functions below read and write through st(). Setters store the value as given, without a
// range check. The words start at 0 until something sets them: read_driver_settings fills the
// environment settings and set_up_palette the depth. Brush points take a longer path, in which
// set_brush_buffer attaches arrays the caller owns, add_brush_point appends to them and
// set_brush_mode(0) lets go of them.
struct State {
  std::int32_t tracking = 0, drag_mode = 0, xor_drawing = 0, pan_mode = 0, brush_mode = 0;
  WorldPoint drag_start, pointer, anchor;
  PixelPoint pan_start, pan_point, mouse;
  // The same value that set_brush_mode(0) restores, so get_last_brush_point answers alike before
  // the first point and after brush mode ends.
  PixelPoint last_brush{-25, -25};
  std::int16_t brush_capacity = 0;
  // These three pointers refer to the caller's memory and are not freed here, so the arrays must
  // stay valid until brush mode is set to 0 or another buffer is attached.
  std::int32_t* brush_count = nullptr;
  double* brush_x = nullptr;
  double* brush_y = nullptr;
  std::uint32_t brush_colour = 0, saved_fill = 0, crosshair = 0;
  std::int16_t brush_width = 0, depth = 0;
  std::int32_t dark = 0, backing = 0, dynamic_pan = 0, draw_buffer = 0, max_points = 0,
               max_arcs = 0, geometric = 0;
};

// The object is built on the first call, so even a call made during another file's static
// initialisation finds the defaults in place.
State& st() {
  static State s;
  return s;
}

}  // namespace

std::int32_t get_tracking() { return st().tracking; }
DriverStatus set_tracking(std::int32_t on) { st().tracking = on; return 1; }
std::int32_t get_drag_mode() { return st().drag_mode; }
// The start point is cleared whether the mode goes on or off, so set_drag_start has to follow
// set_drag_mode(1); in the other order the point is lost.
DriverStatus set_drag_mode(std::int32_t on) {
  st().drag_mode = on;
  st().drag_start = WorldPoint{};
  return 1;
}
DriverStatus set_drag_start(double x, double y) { st().drag_start = {x, y}; return 1; }
WorldPoint get_drag_start() { return st().drag_start; }
DriverStatus set_pointer_position(double x, double y) { st().pointer = {x, y}; return 1; }
WorldPoint get_pointer_position() { return st().pointer; }
std::int32_t get_xor_drawing() { return st().xor_drawing; }
DriverStatus set_xor_drawing(std::int32_t on) { st().xor_drawing = on; return 1; }
std::int32_t get_pan_mode() { return st().pan_mode; }
// The same order holds as for dragging: set the mode first, then the pan start. The pan point is
// left as it was.
DriverStatus set_pan_mode(std::int32_t on) {
  st().pan_mode = on;
  st().pan_start = PixelPoint{};
  return 1;
}
DriverStatus set_pan_start(std::int16_t x, std::int16_t y) { st().pan_start = {x, y}; return 1; }
PixelPoint get_pan_start() { return st().pan_start; }
DriverStatus set_pan_point(std::int16_t x, std::int16_t y) { st().pan_point = {x, y}; return 1; }
PixelPoint get_pan_point() { return st().pan_point; }
std::int32_t get_brush_mode() { return st().brush_mode; }
DriverStatus set_brush_mode(std::int32_t on) {
  st().brush_mode = on;
  // Dropping the pointers keeps a later add_brush_point from writing into arrays the caller may
  // have released. Colour and width survive, and a nonzero value leaves the buffer alone.
  if (on == 0) {
    st().last_brush = PixelPoint{-25, -25};
    st().brush_capacity = 0;
    st().brush_count = nullptr;
    st().brush_x = st().brush_y = nullptr;
  }
  return 1;
}
PixelPoint get_last_brush_point() { return st().last_brush; }
std::uint32_t get_brush_color() { return st().brush_colour; }
DriverStatus set_brush_color(std::uint32_t c) { st().brush_colour = c; return 1; }
std::int16_t get_brush_width() { return st().brush_width; }
DriverStatus set_brush_width(std::int16_t w) { st().brush_width = w; return 1; }
std::uint32_t get_saved_fill_pixel() { return st().saved_fill; }
DriverStatus set_saved_fill_pixel(std::uint32_t p) { st().saved_fill = p; return 1; }
std::uint32_t get_crosshair_color() { return st().crosshair; }
DriverStatus set_crosshair_color(std::uint32_t c) { st().crosshair = c; return 1; }
std::int32_t get_dark_canvas() { return st().dark; }
DriverStatus set_dark_canvas(std::int32_t d) { st().dark = d; return 1; }
DriverStatus set_mouse_position(std::int16_t x, std::int16_t y) { st().mouse = {x, y}; return 1; }
PixelPoint get_mouse_position() { return st().mouse; }
DriverStatus set_anchor_point(double x, double y) { st().anchor = {x, y}; return 1; }
WorldPoint get_anchor_point() { return st().anchor; }
std::int16_t get_display_depth() { return st().depth; }
DriverStatus set_display_depth(std::int16_t bits) { st().depth = bits; return 1; }
std::int32_t get_use_backing_store() { return st().backing; }
DriverStatus set_use_backing_store(std::int32_t on) { st().backing = on; return 1; }
std::int32_t get_dynamic_pan() { return st().dynamic_pan; }
DriverStatus set_dynamic_pan(std::int32_t on) { st().dynamic_pan = on; return 1; }
std::int32_t get_use_draw_buffer() { return st().draw_buffer; }
DriverStatus set_use_draw_buffer(std::int32_t on) { st().draw_buffer = on; return 1; }
std::int32_t get_max_buf_points() { return st().max_points; }
DriverStatus set_max_buf_points(std::int32_t n) { st().max_points = n; return 1; }
std::int32_t get_max_buf_arcs() { return st().max_arcs; }
DriverStatus set_max_buf_arcs(std::int32_t n) { st().max_arcs = n; return 1; }
std::int32_t get_geometric_pen() { return st().geometric; }
DriverStatus set_geometric_pen(std::int32_t on) { st().geometric = on; return 1; }

DriverStatus set_brush_buffer(std::int16_t capacity, std::int32_t* count, double* x, double* y) {
  st().brush_capacity = capacity;
  st().brush_count = count;
  st().brush_x = x;
  st().brush_y = y;
  // Whatever the count word held is discarded, so the first point goes to index 0.
  if (count) *count = 0;
  return 1;
}

DriverStatus brush_has_points() {
  // Without an attached buffer there is no point (rather than a null read).
  return st().brush_count && *st().brush_count != 0 ? 1 : 0;
}

// The caller's count word is both the number of points and the next free index. With capacity 3
// and count 2 the point goes to index 2 and the count becomes 3; the next call answers 0 and
// changes nothing, not even the last brush point.
DriverStatus add_brush_point(std::int16_t px, std::int16_t py, double x, double y) {
  State& s = st();
  if (!s.brush_count || !s.brush_x || !s.brush_y) return 0;
  // The count lives in the caller's memory and can change there, so a negative value is refused as
  // well before it serves as an index.
  if (*s.brush_count < 0 || *s.brush_count >= s.brush_capacity) return 0;
  s.last_brush = PixelPoint{px, py};
  s.brush_x[*s.brush_count] = x;
  s.brush_y[*s.brush_count] = y;
  ++*s.brush_count;
  return 1;
}

}  // namespace display
