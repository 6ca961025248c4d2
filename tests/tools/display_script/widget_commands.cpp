// widgets.* commands: the widget entries by widget id, the host's word
// list, sliders, picture buttons, icon controls and .bmp files read into
// bitmaps.
#include <string>
#include <vector>

#include "display/bridge/bitmaps.h"
#include "display/widgets/picture_buttons.h"
#include "display/widgets/sliders.h"
#include "display/widgets/forms.h"
#include "display/widgets/widgets.h"
#include "display_script.h"
#include "vkbase/word_list.h"

namespace display_script {
namespace {

using namespace display;

// Short readers for the argument lists below: the script's wide numbers are narrowed to the int
// and float that the widget entries take.
int n(const Args& a, size_t i) { return static_cast<int>(a.num(i)); }
float f(const Args& a, size_t i) { return static_cast<float>(a.real(i)); }

// Supplies the device context for loading bitmaps. It belongs to a small popup made on first use,
// which stays hidden because it is created without WS_VISIBLE. The same DC is handed out on later
// calls, so callers must not release it.
HDC screen_dc() {
  static HWND w = nullptr;
  if (!IsWindow(w))
    w = CreateWindow("STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  static HDC dc = nullptr;
  if (!dc) dc = GetDC(w);
  return dc;
}

// The handlers return the driver's status as an ordinary value and do not stop on it, which lets
// scripts exercise failing calls. a.fail is kept for arguments that are malformed in the script
// itself.
static Commands commands({
    // widgets.words "entry 1" "entry 2" ...
    {"widgets.words", [](const Args& a) -> std::vector<Value> {
       std::vector<std::string> words;
       // Every argument is one entry, in order, so the number of arguments sets the length of the
       // list. With none, an empty list is installed and 0 returned.
       for (size_t i = 0; i < a.size(); ++i) words.push_back(a.text(i));
       set_word_list(words);
       return {num(static_cast<long long>(words.size()))};
     }},
    // widgets.create form "text" width A B C column row type option id limit
    {"widgets.create", [](const Args& a) -> std::vector<Value> {
       std::string t = a.text(1);
       int status = 0;
       // The entry's order is not the script's: the limit, last in the script at index 11, is
       // passed before the width at index 2. Text goes as a pointer plus its length. Check both
       // orders when adding an argument.
       CREATEWIDGET(n(a, 0), t.c_str(), static_cast<int>(t.size()), "", 0, n(a, 11), n(a, 2),
                    f(a, 3), f(a, 4), f(a, 5), n(a, 6), n(a, 7), n(a, 8), n(a, 9), n(a, 10),
                    status);
       return {num(status)};
     }},
    {"widgets.set", [](const Args& a) -> std::vector<Value> {
       std::string t = a.text(0);
       int status = 0;
       SETWIDGETVALUE(t.c_str(), n(a, 1), n(a, 2), n(a, 3), status);
       return {num(status)};
     }},
    // widgets.get id form size -> status, length, text
    {"widgets.get", [](const Args& a) -> std::vector<Value> {
       int size = n(a, 2);
       // The size comes straight from the script and sets an allocation, so it is bounded before
       // the conversion to size_t, where a negative number would turn huge.
       if (size < 1 || size > 1000) a.fail("a buffer size is 1 to 1000");
       // One zeroed byte more than the entry is told about. With size 4 the buffer has 5 bytes, so
       // text that fills all 4 is still terminated when it is read back as a C string.
       std::vector<char> buffer(static_cast<size_t>(size) + 1, 0);
       int length = 0, status = 0;
       GETWIDGETVALUE(buffer.data(), length, n(a, 0), n(a, 1), status, size);
       return {num(status), num(length), text(buffer.data())};
     }},
    {"widgets.fill_list", [](const Args& a) -> std::vector<Value> {
       int status = 0;
       FILLLISTWIDGET(n(a, 0), n(a, 1), "", 0, n(a, 2), status);
       return {num(status)};
     }},
    {"widgets.list_index", [](const Args& a) -> std::vector<Value> {
       int index = 0, status = 0;
       GETLISTINDEX(index, n(a, 0), n(a, 1), status);
       return {num(status), num(index)};
     }},
    {"widgets.set_list_index", [](const Args& a) -> std::vector<Value> {
       int index = n(a, 0), status = 0;
       SETLISTINDEX(index, n(a, 1), n(a, 2), status);
       // The index is returned as it stands after the call, next to the status.
       return {num(status), num(index)};
     }},
    {"widgets.enable", [](const Args& a) -> std::vector<Value> {
       ENABLEWIDGET(n(a, 0), n(a, 1), n(a, 2));
       return {num(1)};
     }},
    // widgets.symbol_list form "list" kind value type id
    {"widgets.symbol_list", [](const Args& a) -> std::vector<Value> {
       std::string t = a.text(1);
       int status = 0;
       SETSYMBOLLIST(n(a, 0), t.c_str(), static_cast<int>(t.size()), n(a, 2), n(a, 3), n(a, 4),
                     n(a, 5), status);
       return {num(status)};
     }},
    {"widgets.slider_text", [](const Args& a) -> std::vector<Value> {
       char t[64] = {};
       // Control ids are 16 bits wide in this interface, so larger numbers from a script would be
       // cut. The zeroed buffer gives an empty text if nothing is written.
       DriverStatus s = slider_get_text(n(a, 0), static_cast<std::int16_t>(n(a, 1)), t, sizeof t);
       return {num(s), text(t)};
     }},
    {"widgets.slider_scroll", [](const Args& a) -> std::vector<Value> {
       return {num(slider_scroll(a.handle<HWND>(0), n(a, 1), n(a, 2)))};
     }},
    // widgets.picture_load form id "file" format
    {"widgets.picture_load", [](const Args& a) -> std::vector<Value> {
       std::string file = a.text(2);
       return {num(picture_button_load(n(a, 0), static_cast<std::int16_t>(n(a, 1)), file.c_str(), n(a, 3)))};
     }},
    // widgets.picture_draw button enabled focused toggle
    {"widgets.picture_draw", [](const Args& a) -> std::vector<Value> {
       return {num(picture_button_draw(a.handle<HWND>(0), nullptr, n(a, 1), n(a, 2), n(a, 3)))};
     }},
    // widgets.icon_create form id kind "file" {l, t, r, b}
    {"widgets.icon_create", [](const Args& a) -> std::vector<Value> {
       std::string file = a.text(3);
       std::vector<long long> v = a.nums(4);
       // The four edges are indexed directly below, so any other count has to be refused here.
       if (v.size() != 4) a.fail("a rectangle is {left, top, right, bottom}");
       HWND fw = nullptr;
       // The form's window is looked up by form number. The handle starts as null, and null is
       // what the icon control receives if the lookup stores nothing.
       get_form_window(n(a, 0), &fw);
       RECT r{static_cast<LONG>(v[0]), static_cast<LONG>(v[1]), static_cast<LONG>(v[2]),
              static_cast<LONG>(v[3])};
       return {num(icon_control_create(n(a, 0), static_cast<std::int16_t>(n(a, 1)), n(a, 2),
                                       file.c_str(), r, fw))};
     }},
    {"widgets.icon_set", [](const Args& a) -> std::vector<Value> {
       std::string file = a.text(2);
       return {num(icon_control_set_image(n(a, 0), static_cast<std::int16_t>(n(a, 1)), file.c_str()))};
     }},
    // widgets.load_bmp "file" -> bitmap, status, width, height
    {"widgets.load_bmp", [](const Args& a) -> std::vector<Value> {
       std::string file = a.text(0);
       HBITMAP b = nullptr;
       int w = 0, h = 0;
       // The outputs start as null and zeros, so they are defined whatever the status is. The
       // bitmap handle goes to the script, which can draw with it and delete it through the w32
       // commands.
       DriverStatus s = load_bmp_file(screen_dc(), file.c_str(), &b, &w, &h);
       return {handle(b), num(s), num(w), num(h)};
     }},
});

}  // namespace
}  // namespace display_script
