// display.* commands: the driver's object lists and state, the window-API
// error report, the device-context helpers and the window wrappers.
#include <cstring>

#include "display/bridge/driver_lists.h"
#include "display/canvas/driver_state.h"
#include "display/bridge/window_wrappers.h"
#include "display/bridge/xlib.h"
#include "display_script.h"

namespace display_script {
namespace {

// Wraps one number as the whole result of a command; wrappers that report success as a status or a
// truth value end here.
std::vector<Value> ok(long long v) { return {num(v)}; }

// List objects are the numbers the script gives, carried as pointers.
void* object_of(long long n) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(n)); }

// The dialog procedure shared by display.run_dialog and display.create_dialog. Returning TRUE for
// WM_INITDIALOG lets the system set the default keyboard focus, and FALSE at the end leaves other
// messages to the system's default handling.
INT_PTR ends_on_command(HWND d, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg == WM_COMMAND) {
    // The low word of wParam is the id of the control or menu item, and it becomes the dialog's
    // result; a button with id IDOK ends the dialog with 1. The notification code in the high word
    // is not examined, so any WM_COMMAND closes the dialog, not just a click. An id of 65535 would
    // come out as -1.
    display::end_dialog(d, static_cast<std::int16_t>(LOWORD(wp)));
    return TRUE;
  }
  return FALSE;
}

// The brush buffer of the script.
struct BrushBuffer {
  // The driver is given the address of this counter, so its value can change through calls that do
  // not mention it.
  std::int32_t count = 0;
  // The size 64 is repeated as the limit in display.set_brush_buffer; the two must be changed
  // together, or the driver could be told of more room than there is.
  double x[64]{}, y[64]{};
} brush;

// The entries turn script arguments into driver types and list the results. Handles travel through
// the script as values: one command prints a window, menu or device context and a later one takes
// it as an argument. The lists and the brush mode live in the driver, so a list has to be created
// before commands on it are of use, and the brush buffer has to be registered before added points
// can land in it.
const Commands commands({
    {"display.list_create", [](const Args& a) { return ok(display::list_create(static_cast<int>(a.num(0)))); }},
    {"display.list_first", [](const Args& a) { return ok(display::list_first(static_cast<int>(a.num(0)))); }},
    {"display.list_last", [](const Args& a) { return ok(display::list_last(static_cast<int>(a.num(0)))); }},
    {"display.list_step", [](const Args& a) {
       return ok(display::list_step(static_cast<int>(a.num(0)), static_cast<int>(a.num(1))));
     }},
    {"display.list_current", [](const Args& a) {
       // Undoes object_of: the pointer becomes a number again, so an object inserted as 5 is
       // printed as 5. A null pointer prints as 0, which makes 0 a poor choice for an object
       // number.
       return ok(static_cast<long long>(
           reinterpret_cast<std::uintptr_t>(display::list_current(static_cast<int>(a.num(0))))));
     }},
    {"display.list_insert", [](const Args& a) {
       // The object is a number dressed as a pointer with no memory behind it, so list code may
       // store and compare it but must not follow it.
       return ok(display::list_insert(static_cast<int>(a.num(0)), static_cast<int>(a.num(1)),
                                      object_of(a.num(2))));
     }},
    {"display.list_remove_current", [](const Args& a) {
       return ok(display::list_remove_current(static_cast<int>(a.num(0))));
     }},
    {"display.list_delete", [](const Args& a) { return ok(display::list_delete(static_cast<int>(a.num(0)))); }},
    {"display.list_exists", [](const Args& a) {
       // The pointer is compared with null and not printed, as an address would differ between
       // runs.
       return ok(display::list_find(static_cast<int>(a.num(0))) != nullptr);
     }},
    {"display.report_api_error", [](const Args& a) {
       // The text, number, text and error code are passed in script order. The code comes from the
       // script and not from GetLastError, so a report can be repeated at will.
       display::report_api_error(a.text(0).c_str(), static_cast<int>(a.num(1)), a.text(2).c_str(),
                                 static_cast<DWORD>(a.num(3)));
       return ok(1);
     }},
    {"display.set_brush_mode", [](const Args& a) {
       return ok(display::set_brush_mode(static_cast<std::int32_t>(a.num(0))));
     }},
    {"display.set_brush_buffer", [](const Args& a) {
       // The size is capped at the 64 places that x and y have, so a request for 100 registers 64.
       // The driver receives the addresses of the count and both arrays; they stay valid because
       // brush has static storage.
       return ok(display::set_brush_buffer(static_cast<std::int16_t>(std::min<long long>(a.num(0), 64)),
                                           &brush.count, brush.x, brush.y));
     }},
    {"display.add_brush_point", [](const Args& a) {
       display::DriverStatus s = display::add_brush_point(static_cast<std::int16_t>(a.num(0)),
                                                 static_cast<std::int16_t>(a.num(1)), a.real(2),
                                                 a.real(3));
       // The count is read from the script's own buffer after the call, so it shows whether the
       // driver wrote through the registered address. With no buffer registered it stays at 0.
       return std::vector<Value>{num(s), num(brush.count)};
     }},
    {"display.brush_has_points", [](const Args&) { return ok(display::brush_has_points()); }},
    {"display.get_last_brush_point", [](const Args&) {
       // The point comes back by value without a status, so the result starts with a constant 1.
       display::PixelPoint p = display::get_last_brush_point();
       return std::vector<Value>{num(1), num(p.x), num(p.y)};
     }},
    {"display.select_pen", [](const Args& a) {
       // dc, pen, ? (in/out: printed with its value after the call)
       HPEN old = reinterpret_cast<HPEN>(static_cast<std::uintptr_t>(a.num(2, 0)));
       // The third argument is loaded into old beforehand, so the printed handle shows whether the
       // call replaced it or left it alone.
       display::DriverStatus s = display::select_pen(a.handle<HDC>(0), a.handle<HPEN>(1), &old);
       return std::vector<Value>{num(s), handle(old)};
     }},
    {"display.get_window_dc", [](const Args& a) {
       // Null until the call supplies a device context, so a failure prints a null handle.
       HDC d = nullptr;
       display::DriverStatus s = display::get_window_dc(a.handle<HWND>(0), &d);
       return std::vector<Value>{num(s), handle(d)};
     }},
    {"display.create_window", [](const Args& a) {
       // The script gives left, top, width and height, while RECT needs edges: 10, 20, 300, 200
       // becomes [10, 20, 310, 220]. The sums are made before the values are narrowed to LONG.
       RECT r{static_cast<LONG>(a.num(3)), static_cast<LONG>(a.num(4)),
              static_cast<LONG>(a.num(3) + a.num(5)), static_cast<LONG>(a.num(4) + a.num(6))};
       // The eighth argument is an optional window, and null is passed when it is absent. The
       // result is the bare handle, with no status before it.
       return std::vector<Value>{handle(display::create_window(
           a.text(0).c_str(), a.text(1).c_str(), static_cast<DWORD>(a.num(2)), r,
           a.has(7) ? a.handle<HWND>(7) : nullptr, nullptr))};
     }},
    {"display.set_window_text", [](const Args& a) {
       return ok(display::set_window_text(a.handle<HWND>(0), a.text(1).c_str()));
     }},
    {"display.enable_menu_item", [](const Args& a) {
       return ok(display::enable_menu_item(a.handle<HWND>(0), static_cast<UINT>(a.num(1)),
                                           static_cast<int>(a.num(2))));
     }},
    {"display.is_menu_item_checked", [](const Args& a) {
       return ok(display::is_menu_item_checked(a.handle<HWND>(0), static_cast<UINT>(a.num(1))));
     }},
    {"display.check_menu_item", [](const Args& a) {
       return ok(display::check_menu_item(a.handle<HWND>(0), static_cast<UINT>(a.num(1)),
                                          static_cast<int>(a.num(2))));
     }},
    {"display.menu_state", [](const Args& a) {
       // Asks Windows directly and not through a display function, so a script can check the
       // effect of the menu wrappers independently. MF_BYCOMMAND means the number is a command id
       // and not a position. For an item that does not exist, GetMenuState returns -1 as an
       // unsigned value, which prints as 4294967295.
       return ok(GetMenuState(GetMenu(a.handle<HWND>(0)), static_cast<UINT>(a.num(1)), MF_BYCOMMAND));
     }},
    {"display.load_menu", [](const Args& a) {
       // GetModuleHandle finds a module already loaded in the process and does not load one, so
       // the resource library must be in memory before this command. The menu is named by its
       // numeric id.
       return std::vector<Value>{handle(LoadMenu(GetModuleHandle("vkqorres"),
                                                 MAKEINTRESOURCE(static_cast<int>(a.num(0)))))};
     }},
    {"display.set_menu", [](const Args& a) {
       return ok(display::set_menu(a.handle<HWND>(0), a.handle<HMENU>(1)));
     }},
    {"display.destroy_menu", [](const Args& a) { return ok(display::destroy_menu(a.handle<HMENU>(0))); }},
    {"display.delete_menu_item", [](const Args& a) {
       return ok(display::delete_menu_item(a.handle<HWND>(0), static_cast<UINT>(a.num(1))));
     }},
    {"display.run_dialog", [](const Args& a) {
       // A missing first argument passes a null owner. The result is whatever run_dialog returns,
       // and ends_on_command supplies the control id it closes with.
       return ok(display::run_dialog(a.has(0) ? a.handle<HWND>(0) : nullptr,
                                     static_cast<int>(a.num(1)), ends_on_command));
     }},
    {"display.create_dialog", [](const Args& a) {
       // Uses the same dialog procedure but returns the window handle, so that later commands can
       // address the dialog.
       return std::vector<Value>{handle(display::create_dialog(
           a.has(0) ? a.handle<HWND>(0) : nullptr, static_cast<int>(a.num(1)), ends_on_command))};
     }},
    {"display.load_resource_cursor", [](const Args& a) {
       HCURSOR c = nullptr;
       display::DriverStatus s = display::load_resource_cursor(static_cast<int>(a.num(0)), &c);
       // Prints whether a cursor was obtained rather than its handle, which would vary between
       // runs.
       return std::vector<Value>{num(s), num(c != nullptr)};
     }},
    {"display.windows_version_is_4x", [](const Args&) { return ok(display::windows_version_is_4x()); }},
    {"display.justify_string", [](const Args& a) {
       // One byte more than is ever copied, all zero. strncpy adds no terminator when the source
       // has 256 characters or more, so the last byte left at zero is what ends the string.
       char buf[256 + 1] = {};
       std::string t = a.text(0);
       std::strncpy(buf, t.c_str(), 256);
       // The text is changed in place in buf, so it is read back after the call; r is the
       // function's own return value.
       int r = display::justify_string(buf, static_cast<int>(a.num(1)), static_cast<int>(a.num(2)));
       // The text is printed between bars so that its blanks show.
       return std::vector<Value>{num(r), text("|" + std::string(buf) + "|")};
     }},
    {"display.uncovered_strips", [](const Args& a) {
       std::vector<long long> c = a.nums(0), m = a.nums(1);
       // Both lists are checked before the helper below indexes four values of each.
       if (c.size() != 4 || m.size() != 4) a.fail("rectangles are [left, top, right, bottom]");
       auto r = [](const std::vector<long long>& v) {
         return RECT{static_cast<LONG>(v[0]), static_cast<LONG>(v[1]), static_cast<LONG>(v[2]),
                     static_cast<LONG>(v[3])};
       };
       // Cleared so that a strip the function does not fill is printed as [0, 0, 0, 0].
       RECT h{}, v{};
       display::uncovered_strips(r(c), r(m), &h, &v);
       Value hv, vv;
       // Each strip becomes an array of its own, so the result has three places whatever the
       // strips hold. The kind must be set because filling the items does not do it.
       hv.kind = vv.kind = Value::Array;
       hv.items = {num(h.left), num(h.top), num(h.right), num(h.bottom)};
       vv.items = {num(v.left), num(v.top), num(v.right), num(v.bottom)};
       return std::vector<Value>{num(1), hv, vv};
     }},
});

}  // namespace
}  // namespace display_script
