// display.* commands of canvases: records, selection, attributes, drawing
// operations, the draw buffer and batches, driver images, the driver state
// words they depend on, and PNG snapshots of a canvas's backing bitmap.
#include <map>
#include <memory>
#include <vector>

#include "display/canvas/canvas_records.h"
#include "display/canvas/canvas_ops.h"
#include "display/canvas/driver_state.h"
#include "display/canvas/images.h"
#include "display/canvas/canvas_lines.h"
#include "display/canvas/areas.h"
#include "display_script.h"
#include "win32/win32_testing.h"

namespace display_script {
namespace {

// Wraps a single number as the whole result of a command. Statuses, counts and comparisons that
// yield 1 or 0 all go through here; a command with more to report builds its own list and puts the
// status, or a fixed 1, first.
std::vector<Value> ok(long long v) { return {num(v)}; }

// Takes a flat list x0, y0, x1, y1 and so on. The script's whole numbers are converted to float,
// which is exact up to 16777216 in magnitude. The length is not checked here: callers halve it to
// get the point count, so an odd number at the end is passed over.
std::vector<float> coordinates(const Args& a, size_t i) {
  std::vector<float> xy;
  for (long long v : a.nums(i)) xy.push_back(static_cast<float>(v));
  return xy;
}

// The count is checked before the four values are indexed. The edges go into RECT in the order
// given, with no sorting, so a rectangle whose left exceeds its right reaches the driver as
// written.
RECT rect_arg(const Args& a, size_t i) {
  std::vector<long long> v = a.nums(i);
  if (v.size() != 4) a.fail("a rectangle is [left, top, right, bottom]");
  return RECT{static_cast<LONG>(v[0]), static_cast<LONG>(v[1]), static_cast<LONG>(v[2]),
              static_cast<LONG>(v[3])};
}

// Pixel rows handed to driver images live as long as the script.
std::map<display::driver_image_record*, std::vector<std::uint8_t>>& image_rows() {
  // Built on the first call and shared by the image commands. A std::map keeps its elements in
  // place when others are added or erased, so the bytes of one image do not move because another
  // image gets data.
  static std::map<display::driver_image_record*, std::vector<std::uint8_t>> rows;
  return rows;
}

// A driver state word set from the script: name, setter.
template <class F>
std::pair<const std::string, Command> state_word(const char* name, F set) {
  // The setter is captured by value and the argument is read when the command runs, not when the
  // table is built. F is deduced for each setter, so return types may differ as long as the result
  // converts to long long.
  return {name, [set](const Args& a) { return ok(set(static_cast<std::int32_t>(a.num(0)))); }};
}

// Each entry pairs a script name with a function that unpacks positional arguments, calls the
// driver and lists what came back. Apart from the pixel rows, nothing is kept on this side between
// commands. The attribute and drawing commands carry no canvas number, so their effect depends on
// driver state left by earlier commands such as display.select_canvas; the order of commands in a
// script therefore matters.
const Commands commands({
    state_word("display.set_dynamic_pan", display::set_dynamic_pan),
    state_word("display.set_use_backing_store", display::set_use_backing_store),
    state_word("display.set_use_draw_buffer", display::set_use_draw_buffer),
    state_word("display.set_max_buf_points", display::set_max_buf_points),
    state_word("display.set_max_buf_arcs", display::set_max_buf_arcs),
    state_word("display.set_geometric_pen", display::set_geometric_pen),
    state_word("display.set_dark_canvas", display::set_dark_canvas),
    state_word("display.set_drag_mode", display::set_drag_mode),
    state_word("display.set_xor_drawing", display::set_xor_drawing),
    {"display.create_canvas_object", [](const Args& a) {
       // The last two arguments default to 0, so a script may give just the window and the first
       // number.
       return ok(display::create_canvas_object(a.handle<HWND>(0), static_cast<int>(a.num(1)),
                                               static_cast<int>(a.num(2, 0)),
                                               static_cast<int>(a.num(3, 0))));
     }},
    {"display.destroy_canvas_object", [](const Args& a) {
       return ok(display::destroy_canvas_object(a.handle<HWND>(0)));
     }},
    {"display.canvas_window_of", [](const Args& a) {
       // Starts as null so that the printed handle has a defined value even if the lookup fails
       // without writing it.
       HWND w = nullptr;
       display::DriverStatus s = display::canvas_window_of(static_cast<int>(a.num(0)), &w);
       return std::vector<Value>{num(s), handle(w)};
     }},
    {"display.select_canvas", [](const Args& a) {
       // The selection's own result is not reported. The current number is read back instead, so
       // the script shows what the driver now holds rather than what was asked for; -1 remains if
       // the getter writes nothing.
       display::select_canvas(static_cast<int>(a.num(0)));
       int n = -1;
       display::DriverStatus s = display::get_current_canvas_number(&n);
       return std::vector<Value>{num(s), num(n)};
     }},
    {"display.redraw_canvas", [](const Args& a) {
       return ok(display::redraw_canvas(static_cast<int>(a.num(0))));
     }},
    {"display.set_line_width", [](const Args& a) {
       return ok(display::set_line_width(static_cast<std::int16_t>(a.num(0))));
     }},
    {"display.set_line_cap", [](const Args& a) {
       return ok(display::set_line_cap(static_cast<std::int32_t>(a.num(0))));
     }},
    {"display.set_line_join", [](const Args& a) {
       return ok(display::set_line_join(static_cast<std::int32_t>(a.num(0))));
     }},
    {"display.get_line_attributes", [](const Args& a) {
       // canvas number: width, cap, join, line colour, fill colour
       const int n = static_cast<int>(a.num(0));
       // The outputs start at 0 because all of them are printed whatever the status is. A getter
       // that leaves its output alone shows up as 0 and not as a random value.
       std::int16_t w = 0;
       std::int32_t cap = 0, join = 0;
       COLORREF lc = 0, fc = 0;
       // Only this call's status is reported. The four getters after it use the same canvas
       // number, and their statuses are dropped.
       display::DriverStatus s = display::get_line_width(n, &w);
       display::get_line_cap(n, &cap);
       display::get_line_join(n, &join);
       display::get_line_color(n, &lc);
       display::get_fill_color(n, &fc);
       return std::vector<Value>{num(s), num(w), num(cap), num(join), num(lc), num(fc)};
     }},
    {"display.current_pen", [](const Args&) {
       display::CanvasRecord* r = nullptr;
       display::DriverStatus s = display::current_canvas(&r);
       // The record pointer is followed only when the status is 1; otherwise it may still be null,
       // and a null pen is printed.
       return std::vector<Value>{num(s), handle(s == 1 ? r->pen : nullptr)};
     }},
    {"display.set_line_color_all", [](const Args& a) {
       return ok(display::set_line_color_all(static_cast<COLORREF>(a.num(0))));
     }},
    {"display.set_fill_color_all", [](const Args& a) {
       return ok(display::set_fill_color_all(static_cast<COLORREF>(a.num(0))));
     }},
    {"display.set_tile_colors_all", [](const Args& a) {
       return ok(display::set_tile_colors_all(static_cast<COLORREF>(a.num(0)),
                                              static_cast<COLORREF>(a.num(1))));
     }},
    {"display.set_tile_pattern_all", [](const Args& a) {
       return ok(display::set_tile_pattern_all(a.handle<HBITMAP>(0)));
     }},
    {"display.canvas_polyline", [](const Args& a) {
       // The point count is half the number of coordinates: [0, 0, 10, 0, 10, 5] holds six numbers
       // and gives three points. The vector is a named local so that its data outlives the call.
       std::vector<float> xy = coordinates(a, 0);
       return ok(display::canvas_polyline(static_cast<int>(xy.size() / 2), xy.data(),
                                          static_cast<int>(a.num(1, 0))));
     }},
    {"display.canvas_fill_polygon", [](const Args& a) {
       std::vector<float> xy = coordinates(a, 0);
       return ok(display::canvas_fill_polygon(static_cast<int>(xy.size() / 2), xy.data(),
                                              static_cast<int>(a.num(1, 0))));
     }},
    {"display.canvas_box", [](const Args& a) {
       RECT r = rect_arg(a, 0);
       return ok(display::canvas_box(&r));
     }},
    {"display.canvas_dot", [](const Args& a) {
       POINT p{static_cast<LONG>(a.num(0)), static_cast<LONG>(a.num(1))};
       return ok(display::canvas_dot(&p, static_cast<int>(a.num(2))));
     }},
    {"display.clear_canvas", [](const Args&) { return ok(display::clear_canvas()); }},
    {"display.draw_raster_bitmap", [](const Args& a) {
       // [16-bit words, most significant byte first], words a row, rows, x, y, colour
       std::vector<std::uint16_t> rows;
       // The cast keeps the low 16 bits of each number, so 65537 would become 1.
       for (long long v : a.nums(0)) rows.push_back(static_cast<std::uint16_t>(v));
       const int words = static_cast<int>(a.num(1)), height = static_cast<int>(a.num(2));
       // The driver receives a bare pointer without a length, so the list must cover words times
       // rows; 2 words by 3 rows need at least 6 numbers, and extra ones are allowed. The product
       // is formed in long long because two large int values could overflow.
       if (static_cast<long long>(words) * height > static_cast<long long>(rows.size()))
         a.fail("fewer words than the rows need");
       return ok(display::draw_raster_bitmap(rows.data(), words, height,
                                             static_cast<int>(a.num(3)), static_cast<int>(a.num(4)),
                                             static_cast<COLORREF>(a.num(5))));
     }},
    {"display.flush_line_buffer", [](const Args&) {
       // No status is taken from this call, so the command returns a fixed 1 to keep the usual
       // form of a result.
       display::flush_line_buffer();
       return ok(1);
     }},
    {"display.free_line_buffer", [](const Args&) {
       display::free_line_buffer();
       return ok(1);
     }},
    {"display.line_buffer", [](const Args&) {
       // The leading 1 is a constant in the place of a status. Both counts are read without
       // flushing, so a script can look at the buffer between drawing commands.
       return std::vector<Value>{num(1), num(display::buffered_polylines()),
                                 num(display::buffered_points())};
     }},
    {"display.begin_draw_batch", [](const Args&) { return ok(display::begin_draw_batch()); }},
    {"display.end_draw_batch", [](const Args&) { return ok(display::end_draw_batch()); }},
    {"display.get_batching", [](const Args&) { return ok(display::get_batching()); }},
    {"display.invert_rectangle", [](const Args& a) {
       // The rectangle is the second argument, after the window. Its edges are narrowed to 16 bits
       // in the call below, so they need to lie between -32768 and 32767; 40000 would turn into
       // -25536.
       RECT r = rect_arg(a, 1);
       HBITMAP b = nullptr;
       // The status is not looked at. If the window yields no bitmap and the output is left alone,
       // null is what invert_rectangle receives as its last argument.
       display::get_backing_bitmap(a.handle<HWND>(0), &b);
       return ok(display::invert_rectangle(a.handle<HWND>(0), static_cast<std::int16_t>(r.left),
                                           static_cast<std::int16_t>(r.top),
                                           static_cast<std::int16_t>(r.right),
                                           static_cast<std::int16_t>(r.bottom),
                                           static_cast<int>(a.num(2, 0)), b));
     }},
    {"display.find_canvas_by_label", [](const Args& a) {
       // Stays -1 in the output when the search does not write a number, which keeps a miss apart
       // from canvas 0.
       int n = -1;
       display::DriverStatus s = display::find_canvas_by_label(a.text(0).c_str(), &n);
       return std::vector<Value>{num(s), num(n)};
     }},
    {"display.create_image", [](const Args& a) {
       // The handle printed for this pointer is what the script passes back to the other image
       // commands, and the pointer is also the key under which the pixel rows are kept.
       display::driver_image_record* image = nullptr;
       int s = display::create_image(static_cast<std::int32_t>(a.num(0)),
                                     static_cast<std::int32_t>(a.num(1)), &image);
       return std::vector<Value>{num(s), handle(image)};
     }},
    {"display.set_image_data", [](const Args& a) {
       auto* image = a.handle<display::driver_image_record*>(0);
       // Indexing creates an empty entry the first time an image gets data and finds the existing
       // one afterwards. It has to be a reference: the driver is given a pointer into this vector,
       // and a copy would vanish when the command returns.
       std::vector<std::uint8_t>& rows = image_rows()[image];
       rows.clear();
       // All bytes go in before data() is taken below, since a growing vector may move its
       // storage. Values are cut to 8 bits, so 256 becomes 0.
       for (long long v : a.nums(1)) rows.push_back(static_cast<std::uint8_t>(v));
       // The returned pointer is reduced to 1 or 0.
       return ok(display::set_image_data(image, rows.data()) != nullptr);
     }},
    {"display.put_image", [](const Args& a) {
       return ok(display::put_image(a.handle<display::driver_image_record*>(0), rect_arg(a, 1),
                                    static_cast<int>(a.num(2, 0))));
     }},
    {"display.set_image_mask", [](const Args& a) {
       return ok(display::set_image_mask(a.handle<display::driver_image_record*>(0),
                                         rect_arg(a, 1), static_cast<int>(a.num(2)),
                                         static_cast<std::int32_t>(a.num(3))));
     }},
    {"display.image_mask_row_bytes", [](const Args& a) {
       return ok(display::image_mask_row_bytes(a.handle<display::driver_image_record*>(0)));
     }},
    {"display.destroy_image", [](const Args& a) {
       auto* image = a.handle<display::driver_image_record*>(0);
       // The record is destroyed before its rows are erased, so the pixel bytes still exist while
       // the driver takes the image down. The erase uses the pointer just as a key and does
       // nothing for an image that never had data.
       int s = display::destroy_image(image);
       image_rows().erase(image);
       return ok(s);
     }},
    {"display.save_canvas", [](const Args& a) {
       // window, window PNG [, backing bitmap PNG]
       HWND w = a.handle<HWND>(0);
       // The client area is saved first, so a window without a canvas is noticed after the first
       // PNG has been written, and only when a second file name is given.
       if (!win32_save_client(w, a.text(1))) a.fail("cannot save " + a.text(1));
       if (a.has(2)) {
         HBITMAP b = nullptr;
         // Both a status other than 1 and a null bitmap count as no canvas, so the save below gets
         // a bitmap handle that is not null.
         if (display::get_backing_bitmap(w, &b) != 1 || !b) a.fail("the window has no canvas");
         if (!win32_save_bitmap(b, a.text(2))) a.fail("cannot save " + a.text(2));
       }
       return ok(1);
     }},
});

}  // namespace
}  // namespace display_script
