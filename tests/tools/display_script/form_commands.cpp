// widget.* commands: forms and their controls, the grid placements and the
// fit pass, widget fonts and dialog units, the bitmap readers, list boxes,
// and the form event with its modal loop. Rectangles are {l, t, r, b}.
#include <string>
#include <vector>

#include "display/widgets/fit_form.h"
#include "display/widgets/form_controls.h"
#include "display/widgets/forms.h"
#include "display/widgets/widget_fonts.h"
#include "display_script.h"

namespace display_script {
namespace {

using namespace display;

// The record flag marks this array as a {l, t, r, b} record; color_value leaves it alone and sets
// a "c" prefix instead.
Value rect_value(const RECT& r) {
  Value v;
  v.kind = Value::Array;
  v.record = true;
  for (LONG n : {r.left, r.top, r.right, r.bottom}) v.items.push_back(num(n));
  return v;
}

// The count is checked before the elements are indexed, so a short array ends the call with a
// message instead of a read past its end.
RECT rect_arg(const Args& a, size_t i) {
  std::vector<long long> v = a.nums(i);
  if (v.size() != 4) a.fail("a rectangle is {left, top, right, bottom}");
  return RECT{static_cast<LONG>(v[0]), static_cast<LONG>(v[1]), static_cast<LONG>(v[2]),
              static_cast<LONG>(v[3])};
}

int n(const Args& a, size_t i) { return static_cast<int>(a.num(i)); }
// Keeps the low 16 bits without a range check: 40000 becomes -25536.
std::int16_t s16(const Args& a, size_t i) { return static_cast<std::int16_t>(a.num(i)); }

// A placement: window, cw, ch, row, column and the arguments of its kind.
Command placement(DriverStatus (*place)(HWND, std::int16_t, std::int16_t, int, int, int, const char*)) {
  // The signature of the function named in the command table selects one of the three placement
  // overloads. The lambda holds the function pointer by value, because it runs long after this
  // call has returned.
  return [place](const Args& a) -> std::vector<Value> {
    // The local string keeps the characters alive until place returns. The text is the seventh
    // argument, after the window and five numbers.
    std::string text = a.text(6);
    return {num(place(a.handle<HWND>(0), s16(a, 1), s16(a, 2), n(a, 3), n(a, 4), n(a, 5), text.c_str()))};
  };
}
// For the kinds that take six arguments. The argument count is not checked, so a seventh in the
// script is simply not read.
Command placement(DriverStatus (*place)(HWND, std::int16_t, std::int16_t, int, int, int)) {
  return [place](const Args& a) -> std::vector<Value> {
    return {num(place(a.handle<HWND>(0), s16(a, 1), s16(a, 2), n(a, 3), n(a, 4), n(a, 5)))};
  };
}
// Here the seventh argument is a number, where the first overload reads a text.
Command placement(DriverStatus (*place)(HWND, std::int16_t, std::int16_t, int, int, int, int)) {
  return [place](const Args& a) -> std::vector<Value> {
    return {num(place(a.handle<HWND>(0), s16(a, 1), s16(a, 2), n(a, 3), n(a, 4), n(a, 5), n(a, 6)))};
  };
}

// One window serves the font measurements of the whole run. It is made on first use, since
// IsWindow is false for the initial null, and made again if it has been destroyed. It has no
// WS_VISIBLE style, so it does not appear on the screen.
HWND measuring_window() {
  static HWND w = nullptr;
  if (!IsWindow(w))
    w = CreateWindow("STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  return w;
}

// Forms are named by number and controls by form number and id, so these commands hold no state
// between calls. Commands that yield a window or bitmap answer the handle before the status,
// because main keeps only the first output under a name; the others that have a status put it
// first.
static Commands commands({
    {"widget.create_form", [](const Args& a) -> std::vector<Value> {
       std::string title = a.text(1), face = a.text(2);
       // An empty face in the script reaches create_form as a null pointer, not as an empty
       // string.
       return {num(create_form(n(a, 0), title.c_str(), face.empty() ? nullptr : face.c_str(),
                               s16(a, 3), static_cast<DWORD>(a.num(4)), rect_arg(a, 5)))};
     }},
    {"widget.form_window", [](const Args& a) -> std::vector<Value> {
       HWND w = nullptr;
       DriverStatus s = get_form_window(n(a, 0), &w);
       return {handle(w), num(s)};
     }},
    {"widget.form_units", [](const Args& a) -> std::vector<Value> {
       // The null stands for an output this command does not print. The units start at 0, so a
       // call that leaves them unwritten still prints fixed values.
       std::int16_t uw = 0, uh = 0;
       DriverStatus s = get_form_units(n(a, 0), nullptr, &uw, &uh);
       return {num(s), num(uw), num(uh)};
     }},
    {"widget.form_rect", [](const Args& a) -> std::vector<Value> {
       // Zeroed first, so a call that does not fill the rectangle prints {0, 0, 0, 0} instead of
       // stray memory.
       RECT r{};
       DriverStatus s = get_form_rect(n(a, 0), &r);
       return {num(s), rect_value(r)};
     }},
    {"widget.fit_form_window", [](const Args& a) -> std::vector<Value> {
       return {num(fit_form_window(n(a, 0)))};
     }},
    {"widget.show_form", [](const Args& a) -> std::vector<Value> {
       return {num(show_form(n(a, 0), n(a, 1)))};
     }},
    {"widget.enable_form", [](const Args& a) -> std::vector<Value> {
       return {num(enable_form(n(a, 0), n(a, 1)))};
     }},
    {"widget.close_form", [](const Args& a) -> std::vector<Value> { return {num(close_form(n(a, 0)))}; }},
    {"widget.create_control", [](const Args& a) -> std::vector<Value> {
       std::string text = a.text(3);
       RECT r = rect_arg(a, 5);
       // The rectangle is one argument in the script but goes on as four separate numbers, in the
       // order l, t, r, b.
       return {num(create_control(n(a, 0), n(a, 1), s16(a, 2), text.c_str(),
                                  static_cast<DWORD>(a.num(4)), r.left, r.top, r.right, r.bottom))};
     }},
    {"widget.control_window", [](const Args& a) -> std::vector<Value> {
       HWND w = nullptr;
       DriverStatus s = get_control_window(n(a, 0), s16(a, 1), &w);
       return {handle(w), num(s)};
     }},
    {"widget.control_rect", [](const Args& a) -> std::vector<Value> {
       RECT r{};
       DriverStatus s = get_control_rect(n(a, 0), s16(a, 1), &r);
       return {num(s), rect_value(r)};
     }},
    {"widget.set_control_text", [](const Args& a) -> std::vector<Value> {
       std::string text = a.text(2);
       return {num(set_control_text(n(a, 0), s16(a, 1), text.c_str()))};
     }},
    {"widget.control_check", [](const Args& a) -> std::vector<Value> {
       UINT state = 0;
       DriverStatus s = get_control_check(n(a, 0), s16(a, 1), &state);
       return {num(s), num(state)};
     }},
    {"widget.fit_place_label", placement(fit_place_label)},
    {"widget.fit_place_button", placement(fit_place_button)},
    {"widget.fit_place_radio", placement(fit_place_radio)},
    {"widget.fit_place_edit", placement(fit_place_edit)},
    {"widget.fit_place_slider_bar", placement(fit_place_slider_bar)},
    {"widget.fit_place_symbol_box", placement(fit_place_symbol_box)},
    {"widget.fit_place_list", placement(fit_place_list)},
    {"widget.fit_place_picture", placement(fit_place_picture)},
    {"widget.fit_place_check_box", [](const Args& a) -> std::vector<Value> {
       // Five arguments fit none of the placement overloads, so this kind has its own lambda.
       return {num(fit_place_check_box(a.handle<HWND>(0), s16(a, 1), s16(a, 2), n(a, 3), n(a, 4)))};
     }},
    {"widget.fit_add_item", [](const Args& a) -> std::vector<Value> {
       return {num(fit_add_item(a.handle<HWND>(0), n(a, 1), s16(a, 2), s16(a, 3)))};
     }},
    {"widget.fit_form", [](const Args& a) -> std::vector<Value> {
       // The rectangle is purely an output: the script gives three numbers and gets the status and
       // the rectangle back.
       RECT r{};
       DriverStatus s = fit_form(s16(a, 0), s16(a, 1), n(a, 2), &r);
       return {num(s), rect_value(r)};
     }},
    {"widget.font_units", [](const Args& a) -> std::vector<Value> {
       std::string face = a.text(0);
       // The font is made and measured against the same window, and deleted only after measuring.
       // When no font could be made, cw and ch stay 0.
       HFONT f = create_bold_font(measuring_window(), face.c_str(), s16(a, 1));
       std::int16_t cw = 0, ch = 0;
       if (f) get_font_units(measuring_window(), f, &cw, &ch);
       if (f) delete_font(&f);
       return {num(f ? 1 : 0), num(cw), num(ch)};
     }},
    {"widget.units_to_pixels", [](const Args& a) -> std::vector<Value> {
       RECT r{};
       // rect_arg supplies a separate input rectangle, so the result in r never overlaps the
       // source. The two numbers before it are cut to 16 bits.
       units_to_pixels(s16(a, 0), s16(a, 1), rect_arg(a, 2), &r);
       return {rect_value(r)};
     }},
    {"widget.pixels_to_units", [](const Args& a) -> std::vector<Value> {
       RECT r{};
       pixels_to_units(s16(a, 0), s16(a, 1), rect_arg(a, 2), &r);
       return {rect_value(r)};
     }},
    {"widget.read_bitmap", [](const Args& a) -> std::vector<Value> {
       std::string file = a.text(0);
       HBITMAP b = nullptr;
       int w = 0, h = 0;
       DriverStatus s = read_bitmap_file(file.c_str(), &b, &w, &h);
       // The bitmap is not deleted here; its handle goes to the script, which can keep it for
       // later calls.
       return {handle(b), num(s), num(w), num(h)};
     }},
    {"widget.form_font_settings", [](const Args&) -> std::vector<Value> {
       char name[1001] = {};
       std::int16_t size = 0;
       // The buffer's full size is passed along, and the printed text stops at the first zero
       // byte.
       get_form_font_settings(name, sizeof name, &size);
       return {text(name), num(size)};
     }},
    {"widget.list_add", [](const Args& a) -> std::vector<Value> {
       std::string t = a.text(2);
       return {num(list_add_text(n(a, 0), s16(a, 1), t.c_str()))};
     }},
    {"widget.list_select", [](const Args& a) -> std::vector<Value> {
       std::string t = a.text(2);
       return {num(list_select_text(n(a, 0), s16(a, 1), t.c_str()))};
     }},
    {"widget.list_selection", [](const Args& a) -> std::vector<Value> {
       int index = 0;
       DriverStatus s = list_get_selection(n(a, 0), s16(a, 1), &index);
       return {num(s), num(index)};
     }},
    {"widget.list_caret_text", [](const Args& a) -> std::vector<Value> {
       int size = n(a, 2);
       // Checked before the allocation: a negative size would turn into a huge size_t, and 0 would
       // leave no room even for the closing zero byte.
       if (size < 1 || size > 1000) a.fail("a buffer size is 1 to 1000");
       std::vector<char> buffer(static_cast<size_t>(size), 0);
       DriverStatus s = list_get_caret_text(n(a, 0), s16(a, 1), buffer.data(), size);
       return {num(s), text(buffer.data())};
     }},
    {"widget.post_form_event", [](const Args& a) -> std::vector<Value> {
       post_form_event(n(a, 0), n(a, 1), n(a, 2));
       // The 1 only says that the call returned; no status is read from post_form_event.
       return {num(1)};
     }},
    {"widget.wait_for_form_event", [](const Args&) -> std::vector<Value> {
       // Takes no arguments: form, item and code are all filled by the wait and start at 0.
       int form = 0;
       std::int16_t item = 0, code = 0;
       wait_for_form_event(&form, &item, &code);
       return {num(form), num(item), num(code)};
     }},
});

}  // namespace
}  // namespace display_script
