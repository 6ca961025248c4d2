// Button check states, list-box contents and selections, and icons.
#include "display/bridge/list_buttons.h"

#include <cstring>

#include "display/bridge/window_wrappers.h"
#include "display/bridge/xlib.h"

namespace display {

namespace {
// Wraps window messages to buttons and list boxes, mostly addressed by dialog and item id. Some
// wrappers hand back the message's own result, while others turn it into 1 for success and 0 or -1
// for failure. Failed system calls that are checked here are reported under these module names
// before the wrapper returns.
constexpr const char* kSetButtonModule = "graphics/win32/xlib/setbtn";
constexpr const char* kListBoxModule = "graphics/win32/xlib/listbox";
}  // namespace

BOOL intersect_rect(const RECT& a, const RECT& b, RECT* out) { return IntersectRect(out, &a, &b); }

void check_dlg_button(HWND dialog, std::int16_t item, UINT state) {
  if (!CheckDlgButton(dialog, item, state))
    report_api_error(kSetButtonModule, 19, "CheckDlgButton", GetLastError());
}

LRESULT set_button_check(HWND button, UINT state) {
  return SendMessage(button, BM_SETCHECK, state, 0);
}

UINT is_button_checked(HWND dialog, std::int16_t item) { return IsDlgButtonChecked(dialog, item); }

LRESULT reset_list(HWND dialog, std::int16_t item) {
  return SendDlgItemMessage(dialog, item, LB_RESETCONTENT, 0, 0);
}

int select_list_item_text(HWND dialog, std::int16_t item, const char* text) {
  // A start index of -1 searches the whole list from the top. When nothing matches, the selection
  // stays as it was.
  LRESULT i = SendDlgItemMessage(dialog, item, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                 reinterpret_cast<LPARAM>(text));
  if (i == LB_ERR) return 0;
  SendDlgItemMessage(dialog, item, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
  return 1;
}

int get_list_selection(HWND dialog, std::int16_t item) {
  // LB_ERR, which is -1, means that nothing is selected.
  return static_cast<int>(SendDlgItemMessage(dialog, item, LB_GETCURSEL, 0, 0));
}

int get_list_caret_text(HWND dialog, std::int16_t item, char* buffer, int length) {
  LRESULT caret = SendDlgItemMessage(dialog, item, LB_GETCARETINDEX, 0, 0);
  // In an empty list the caret index names no item, so the length query fails and the answer is
  // -1.
  LRESULT n = SendDlgItemMessage(dialog, item, LB_GETTEXTLEN, static_cast<WPARAM>(caret), 0);
  if (n == LB_ERR || n < 0) return -1;
  // LB_GETTEXT takes no buffer size, so the text first goes into a block of its full length plus
  // the terminator and is then cut to the caller's size.
  auto* text = static_cast<char*>(LocalAlloc(LMEM_FIXED, static_cast<std::size_t>(n) + 1));
  if (!text) {
    report_api_error(kListBoxModule, 73, "LocalAlloc", GetLastError());
    return 0;
  }
  SendDlgItemMessage(dialog, item, LB_GETTEXT, static_cast<WPARAM>(caret),
                     reinterpret_cast<LPARAM>(text));
  text[n] = 0;
  if (buffer && length >= 0) {
    // With length 5 the text "Contour" becomes "Conto" with the terminator at index 5. A shorter
    // text is padded with zeros up to length.
    std::strncpy(buffer, text, static_cast<std::size_t>(length));
    buffer[length] = 0;
  }
  // LocalFree answers null on success, so a non-null result is the failure.
  if (LocalFree(text)) report_api_error(kListBoxModule, 82, "LocalFree", GetLastError());
  return 1;
}

LRESULT set_list_selection(HWND dialog, std::int16_t item, std::int16_t index) {
  // An index of -1 keeps its sign through the cast and clears the selection; LB_SETCURSEL then
  // answers LB_ERR although nothing failed.
  return SendDlgItemMessage(dialog, item, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int add_list_string(HWND dialog, std::int16_t item, const char* text) {
  LRESULT r = SendDlgItemMessage(dialog, item, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  // Other results are the new item's index, which may be 0, so success is told by excluding the
  // two error codes.
  if (r == LB_ERR || r == LB_ERRSPACE) {
    show_system_error_at("Error Putting String In List Box.", kListBoxModule, 117);
    return 0;
  }
  return 1;
}

LRESULT set_list_extent(HWND dialog, std::int16_t item, std::int16_t pixels) {
  return SendDlgItemMessage(dialog, item, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(pixels), 0);
}

DriverStatus extract_window_icon(HWND window, const char* file, HICON* icon) {
  auto instance = reinterpret_cast<HINSTANCE>(GetWindowLong(window, GWL_HINSTANCE));
  HICON found = ExtractIcon(instance, file, 0);
  // ExtractIcon answers 0 when the file holds no icon and 1 when it is not an executable, library
  // or icon file; neither is a handle that can be drawn.
  auto code = reinterpret_cast<std::uintptr_t>(found);
  if (code == 0 || code == 1) {
    *icon = nullptr;
    return 0;
  }
  *icon = found;
  return 1;
}

DriverStatus draw_window_icon(HWND window, HICON icon, POINT at) {
  HDC dc = GetDC(window);
  DrawIcon(dc, at.x, at.y, icon);
  // A context from GetDC has to be given back, so it is held only for this one drawing.
  ReleaseDC(window, dc);
  return 1;
}

}  // namespace display
