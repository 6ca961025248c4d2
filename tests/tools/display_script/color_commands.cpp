// display.* commands of the settings readers, the image colour services,
// the palette and depth, the coordinate conversions and the map wrappers.
#include "display/canvas/color_services.h"
#include "display/canvas/coordinates.h"
#include "display/bridge/display_map_wrappers.h"
#include "display/canvas/palette.h"
#include "display/canvas/driver_settings.h"
#include "display_script.h"

namespace display_script {
namespace {

// Wraps one number as the result. For the settings readers this is the value they return, with no
// separate status beside it.
std::vector<Value> ok(long long v) { return {num(v)}; }

// Packs a list into one array value, so that a result can be a status followed by a single list.
// An empty list gives an empty array.
Value array(const std::vector<long long>& v) {
  Value a;
  a.kind = Value::Array;
  for (long long x : v) a.items.push_back(num(x));
  return a;
}

// Gives the command its own 32-bit copy of the numbers. The pixel commands hand this copy to
// functions that take a plain pointer, and print it again afterwards.
std::vector<std::int32_t> ints(const Args& a, size_t i) {
  std::vector<std::int32_t> v;
  for (long long x : a.nums(i)) v.push_back(static_cast<std::int32_t>(x));
  return v;
}

// Widens for array(), which takes long long. The sign is kept, so a pixel of -1 is printed as -1
// and not as 4294967295.
std::vector<long long> wide(const std::vector<std::int32_t>& v) {
  return std::vector<long long>(v.begin(), v.end());
}

// A transformation of six reals given as an array.
template <class T>
std::vector<T> six(const Args& a, size_t i) {
  // The count is checked once the list is converted. Callers pass on data() with no length, so
  // this check is what guarantees that six values stand behind the pointer.
  std::vector<T> out;
  for (long long x : a.nums(i)) out.push_back(static_cast<T>(x));
  if (out.size() != 6) a.fail("a transformation has six values");
  return out;
}


// Most entries follow one pattern: convert the arguments to the driver's narrow types, call, then
// list the status and the outputs. The readers at the top take no arguments. Functions that return
// a structure or nothing have no status to show, so a constant 1 stands in its place and the
// following values keep their usual positions.
const Commands commands({
    {"display.read_canvas_color", [](const Args&) { return ok(display::read_canvas_color()); }},
    {"display.read_use_backing_store", [](const Args&) { return ok(display::read_use_backing_store()); }},
    {"display.read_use_draw_buffer", [](const Args&) { return ok(display::read_use_draw_buffer()); }},
    {"display.read_max_buf_points", [](const Args&) { return ok(display::read_max_buf_points()); }},
    {"display.read_max_buf_arcs", [](const Args&) { return ok(display::read_max_buf_arcs()); }},
    {"display.read_mdi_app", [](const Args&) { return ok(display::read_mdi_app()); }},
    {"display.read_geometric_pen", [](const Args&) { return ok(display::read_geometric_pen()); }},
    {"display.read_dynamic_pan", [](const Args&) { return ok(display::read_dynamic_pan()); }},
    {"display.read_crosshair_color", [](const Args&) { return ok(display::read_crosshair_color()); }},
    {"display.read_pan_zoom", [](const Args&) { return ok(display::read_pan_zoom()); }},
    {"display.read_window_stats", [](const Args&) { return ok(display::read_window_stats()); }},
    {"display.get_index_rgb", [](const Args& a) {
       std::int16_t r, g, b;
       std::int32_t s = display::get_index_rgb(static_cast<std::int16_t>(a.num(0)), &r, &g, &b);
       return std::vector<Value>{num(s), num(r), num(g), num(b)};
     }},
    {"display.color_cmyk_to_rgb", [](const Args& a) {
       std::int16_t r, g, b;
       std::int32_t s = display::color_cmyk_to_rgb(
           static_cast<std::int16_t>(a.num(0)), static_cast<std::int16_t>(a.num(1)),
           static_cast<std::int16_t>(a.num(2)), static_cast<std::int16_t>(a.num(3)), &r, &g, &b);
       return std::vector<Value>{num(s), num(r), num(g), num(b)};
     }},
    {"display.get_color_model", [](const Args&) {
       // All four outputs start at 0 because they are printed even when the status reports a
       // failure.
       std::int32_t d = 0, g = 0, c = 0, f = 0;
       std::int32_t s = display::get_color_model(&d, &g, &c, &f);
       return std::vector<Value>{num(s), num(d), num(g), num(c), num(f)};
     }},
    {"display.alloc_image_colors", [](const Args& a) {
       // [r, g, b, ...] keep
       std::vector<long long> rgb = a.nums(0);
       std::vector<unsigned char> r, g, b;
       // Takes whole triples and drops what is left over: [10, 20, 30, 40] gives one colour and 40
       // is not used. Writing the test as i + 2 < size avoids subtracting from an unsigned size,
       // which would wrap around for an empty list.
       for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
         // Colour parts are cut to 8 bits, so 255 is the largest value that passes unchanged and
         // 256 becomes 0.
         r.push_back(static_cast<unsigned char>(rgb[i]));
         g.push_back(static_cast<unsigned char>(rgb[i + 1]));
         b.push_back(static_cast<unsigned char>(rgb[i + 2]));
       }
       // One pixel for each colour. The three channel vectors have equal length because every pass
       // of the loop adds one part to each, so the single count passed below fits all four arrays.
       // Pixels start at 0, which is what an unfilled one prints.
       std::vector<std::int32_t> px(r.size());
       // The keep argument may be left out and is then 0.
       std::int32_t s = display::alloc_image_colors(static_cast<std::int32_t>(px.size()), px.data(),
                                                   r.data(), g.data(), b.data(),
                                                   static_cast<std::int32_t>(a.num(1, 0)));
       return std::vector<Value>{num(s), array(wide(px))};
     }},
    {"display.map_index_pixels", [](const Args& a) {
       // The vector is both input and output: the function gets a pointer to it, and the list
       // printed afterwards is read from the same storage.
       std::vector<std::int32_t> v = ints(a, 0);
       std::int32_t s = display::map_index_pixels(static_cast<std::int32_t>(v.size()), v.data());
       return std::vector<Value>{num(s), array(wide(v))};
     }},
    {"display.map_rgb_pixels", [](const Args& a) {
       std::vector<std::int32_t> v = ints(a, 0);
       // Works on the script's list in the same way as map_index_pixels, so both commands can be
       // given one list and their results compared.
       std::int32_t s = display::map_rgb_pixels(static_cast<std::int32_t>(v.size()), v.data());
       return std::vector<Value>{num(s), array(wide(v))};
     }},
    {"display.index_pixels", [](const Args& a) {
       std::vector<std::int32_t> v = ints(a, 0);
       // No status is used from this call, hence the constant 1 in the result.
       display::index_pixels(static_cast<std::int32_t>(v.size()), v.data());
       return std::vector<Value>{num(1), array(wide(v))};
     }},
    {"display.set_up_palette", [](const Args& a) { return ok(display::set_up_palette(a.handle<HWND>(0))); }},
    {"display.select_palette", [](const Args& a) {
       // Starts as null so that a failed selection prints a defined handle.
       HPALETTE old = nullptr;
       display::DriverStatus s = display::select_palette(a.handle<HDC>(0), &old);
       return std::vector<Value>{num(s), handle(old)};
     }},
    {"display.screen_palette", [](const Args&) { return std::vector<Value>{handle(display::screen_palette())}; }},
    {"display.set_palette_entry", [](const Args& a) {
       // Takes four required numbers, passed on in the script's order and narrowed to 32 bits; the
       // palette itself is not read back here.
       return ok(display::set_palette_entry(static_cast<std::int32_t>(a.num(0)), static_cast<std::int32_t>(a.num(1)),
                                            static_cast<std::int32_t>(a.num(2)), static_cast<std::int32_t>(a.num(3))));
     }},
    {"display.normalised_depth", [](const Args& a) {
       // Preset so that the printed depth is 0 if the call fails without writing it.
       std::int16_t d = 0;
       display::DriverStatus s = display::normalised_depth(a.handle<HDC>(0), &d);
       return std::vector<Value>{num(s), num(d)};
     }},
    {"display.cube_side", [](const Args& a) { return ok(display::cube_side(static_cast<std::int32_t>(a.num(0)))); }},
    {"display.get_color_device", [](const Args&) { return ok(display::get_color_device()); }},
    {"display.page_to_device", [](const Args& a) {
       // The transformation is the last argument, after the window and the two page coordinates.
       // It is kept in a local because the call takes a pointer to its values.
       std::vector<float> k = six<float>(a, 3);
       // The page coordinates are read as reals, so fractions are accepted here, while the
       // resulting column and row are printed as integers.
       display::DevicePoint p = display::page_to_device(a.handle<HWND>(0), static_cast<float>(a.real(1)),
                                                        static_cast<float>(a.real(2)), k.data());
       return std::vector<Value>{num(1), num(p.column), num(p.row)};
     }},
    {"display.device_to_page", [](const Args& a) {
       // Two arrays are required, and each is checked for six values. They go to the call in
       // script order, k from argument 3 and ki from argument 4.
       std::vector<float> k = six<float>(a, 3), ki = six<float>(a, 4);
       // The reverse direction: the pixel position is given as integers cut to 16 bits, and the
       // page point comes back as reals.
       display::PagePoint p = display::device_to_page(a.handle<HWND>(0), static_cast<std::int16_t>(a.num(1)),
                                                      static_cast<std::int16_t>(a.num(2)), k.data(), ki.data());
       return std::vector<Value>{num(1), script::number(p.x), script::number(p.y)};
     }},
    {"display.canvas_scale", [](const Args& a) {
       // The structure mixes types, so f is printed as a real and height as an integer.
       display::PixelScale s = display::canvas_scale(a.handle<HWND>(0));
       return std::vector<Value>{num(1), script::number(s.f), num(s.height)};
     }},
    {"display.valcanC", [](const Args& a) { return ok(display::valcanC(static_cast<int>(a.num(0)))); }},
});

}  // namespace
}  // namespace display_script
