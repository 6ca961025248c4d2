// Wrappers of the window-system calls. A failure marked in the library's
// tables is reported through report_api_error with the wrapper's module
// path; most wrappers still answer 1 so that their callers carry on.
#include "display/bridge/window_wrappers.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "display/bridge/xlib.h"

namespace display {

namespace {
// Calls the window system and turns its answers into simple results. A failure that a wrapper
// watches for goes through failed() to report_api_error, which may end the program; if the user
// continues, control comes back and the wrapper picks its own answer. The menu item wrappers look
// up the window's menu on each call and keep no handle. The string helpers build on one another:
// alloc_string takes its memory from local_alloc, fixed_to_new_string uses alloc_string, and
// free_string gives the memory back.
constexpr const char* kSetText = "graphics/win32/xlib/settext";
constexpr const char* kMessage = "graphics/win32/xlib/message";
constexpr const char* kCallback = "graphics/win32/xlib/callback";
constexpr const char* kMenu = "graphics/win32/xlib/menu";
constexpr const char* kDialog = "graphics/win32/xlib/dialog";
constexpr const char* kParent = "graphics/win32/xlib/parent";
constexpr const char* kCursor = "graphics/win32/xlib/cursor";
constexpr const char* kScrollbarSource = "graphics/win32/xlib/scrollbar";
constexpr const char* kCenterModule = "graphics/win32/xlib/center";

// Reads GetLastError here, so it has to be called straight after the failing call; another system
// call in between could replace the code.
void failed(const char* module, int line, const char* call) {
  report_api_error(module, line, call, GetLastError());
}

// GetModuleHandle finds only a module that is already loaded and adds no reference, so the library
// has to be loaded before dialogs or cursors are requested, and this handle must not be freed.
HINSTANCE resources() { return GetModuleHandle("vkqorres"); }

UINT enable_flags(int flag) { return flag ? MF_ENABLED : MF_GRAYED; }
}  // namespace

BOOL enable_dialog_item(HWND dialog, int id, BOOL flag) {
  return EnableWindow(GetDlgItem(dialog, id), flag);
}

BOOL enable_window(HWND window, BOOL flag) { return EnableWindow(window, flag); }

// The size counts the terminating zero, the returned length does not. 0 stands for an empty text
// as well as for a failure.
int get_dialog_item_text(HWND dialog, int id, char* buffer, int size) {
  return static_cast<int>(GetDlgItemText(dialog, id, buffer, size));
}

int get_window_text(HWND window, char* buffer, std::int16_t size) {
  return GetWindowText(window, buffer, size);
}

// Queues the message and returns at once, while send_message waits for the window procedure and
// returns its result. Data that wp or lp point to must therefore outlive a post.
BOOL post_message(HWND window, UINT message, WPARAM wp, LPARAM lp) {
  BOOL ok = PostMessage(window, message, wp, lp);
  if (!ok) failed(kMessage, __LINE__, "PostMessage");
  return ok;
}

LRESULT send_message(HWND window, UINT message, WPARAM wp, LPARAM lp) {
  return SendMessage(window, message, wp, lp);
}

HWND focus_dialog_item(HWND dialog, int id) { return SetFocus(GetDlgItem(dialog, id)); }
HWND set_focus(HWND window) { return SetFocus(window); }

// A null handle is a normal result: GetFocus answers for the calling thread only. The status is 1
// either way.
DriverStatus get_focus(HWND* window) {
  if (window) *window = GetFocus();
  return 1;
}

DriverStatus get_active_window(HWND* window) {
  if (window) *window = GetActiveWindow();
  return 1;
}

// Returns the replaced procedure, which a caller needs to pass messages on or to put it back
// later.
WNDPROC set_window_procedure(HWND window, WNDPROC procedure) {
  // SetWindowLong returns 0 for a failure and for an old value of 0, and does not clear the last
  // error on success. Clearing it first lets the test below tell the two apart.
  SetLastError(0);
  LONG_PTR old = SetWindowLong(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));
  if (!old && GetLastError()) failed(kCallback, __LINE__, "SetWindowLong");
  return reinterpret_cast<WNDPROC>(old);
}

// Answers 1 even after a reported failure, so the status does not tell whether the text was set.
DriverStatus set_window_text(HWND window, const char* text) {
  if (!SetWindowText(window, text)) failed(kSetText, __LINE__, "SetWindowText");
  return 1;
}

DriverStatus set_dialog_item_text(HWND dialog, int id, const char* text) {
  if (!SetDlgItemText(dialog, id, text)) failed(kSetText, __LINE__, "SetDlgItemText");
  return 1;
}

// The limit governs what the user types from now on; text already in the control is not cut.
LRESULT limit_edit_text(HWND edit, int count) {
  return SendMessage(edit, EM_LIMITTEXT, static_cast<WPARAM>(count), 0);
}

// Only exactly 1 shows the window; 0, 2 or -1 hide it. The result tells whether the window was
// visible before, not whether the call worked.
BOOL show_window(HWND window, int flag) {
  return ShowWindow(window, flag == 1 ? SW_SHOW : SW_HIDE);
}

HWND get_parent(HWND window) {
  // A window with neither parent nor owner rightly gives null, so the error is cleared first and
  // only a null with an error code is reported.
  SetLastError(0);
  HWND parent = GetParent(window);
  if (!parent && GetLastError()) failed(kParent, __LINE__, "GetParent");
  return parent;
}

DriverStatus destroy_window(HWND window) {
  if (!DestroyWindow(window)) failed(kDialog, __LINE__, "DestroyWindow");
  return 1;
}

// 1 means that the window has a menu, not that the command was found, since the result of
// CheckMenuItem is not examined. The two enable_menu_item wrappers answer in the same way.
DriverStatus check_menu_item(HWND window, UINT command, int flag) {
  HMENU m = GetMenu(window);
  if (!m) return 0;
  CheckMenuItem(m, command, MF_BYCOMMAND | (flag ? MF_CHECKED : MF_UNCHECKED));
  return 1;
}

DriverStatus enable_menu_item(HWND window, UINT command, int flag) {
  HMENU m = GetMenu(window);
  if (!m) return 0;
  EnableMenuItem(m, command, MF_BYCOMMAND | enable_flags(flag));
  return 1;
}

// Positions count from 0 and address the entries of the menu bar itself, which suits entries that
// open a submenu and have no command of their own.
DriverStatus enable_menu_item_by_position(HWND window, UINT position, int flag) {
  HMENU m = GetMenu(window);
  if (!m) return 0;
  EnableMenuItem(m, position, MF_BYPOSITION | enable_flags(flag));
  return 1;
}

// A missing menu is not tested for: ModifyMenu fails on the null handle, so that case is reported
// and answers 0, whereas check_menu_item answers 0 silently.
DriverStatus set_menu_item_text(HWND window, UINT command, const char* text) {
  HMENU m = GetMenu(window);
  // The command is passed twice, to find the item and as the id of its new form, so the item goes
  // on sending the same command.
  if (!ModifyMenu(m, command, MF_BYCOMMAND | MF_STRING, command, text)) {
    failed(kMenu, __LINE__, "ModifyMenu");
    return 0;
  }
  return 1;
}

DriverStatus set_menu_item_text_by_position(HWND window, UINT position, const char* text) {
  HMENU m = GetMenu(window);
  // ModifyMenu sets an id together with the text, so the present id is read first and handed back.
  UINT id = GetMenuItemID(m, static_cast<int>(position));
  if (!ModifyMenu(m, position, MF_BYPOSITION | MF_STRING, id, text)) {
    failed(kMenu, __LINE__, "ModifyMenu");
    return 0;
  }
  return 1;
}

DriverStatus is_menu_item_checked(HWND window, UINT command) {
  return GetMenuState(GetMenu(window), command, MF_BYCOMMAND) == MF_CHECKED ? 1 : 0;
}

// A null menu removes the menu bar. The menu set before is not destroyed by this; its owner still
// has to release it.
DriverStatus set_menu(HWND window, HMENU menu) {
  if (!SetMenu(window, menu)) failed(kMenu, __LINE__, "SetMenu");
  return 1;
}

// A menu attached to a window is destroyed along with that window, so this is for menus that no
// window holds.
DriverStatus destroy_menu(HMENU menu) {
  if (!menu) return 0;
  if (!DestroyMenu(menu)) failed(kMenu, __LINE__, "DestroyMenu");
  return 1;
}

DriverStatus delete_menu_item(HWND window, UINT command) {
  HMENU m = GetMenu(window);
  if (!m) return 0;
  if (!DeleteMenu(m, command, MF_BYCOMMAND)) failed(kMenu, __LINE__, "DeleteMenu");
  return 1;
}

DriverStatus enable_close_command(HWND window, int flag) {
  // FALSE gives the window's own copy of the system menu, which may be changed; TRUE would reset
  // it to the default.
  HMENU m = GetSystemMenu(window, FALSE);
  if (!m) return 0;
  EnableMenuItem(m, SC_CLOSE, MF_BYCOMMAND | enable_flags(flag));
  return 1;
}

// Blocks until the procedure calls end_dialog, whose result is returned here. Since -1 marks a
// dialog that could not be created, a procedure should not end with -1.
INT_PTR run_dialog(HWND parent, int template_id, DLGPROC procedure) {
  INT_PTR r = DialogBox(resources(), MAKEINTRESOURCE(template_id), parent, procedure);
  if (r == -1) failed(kDialog, __LINE__, "DialogBox");
  return r;
}

HWND create_dialog(HWND parent, int template_id, DLGPROC procedure) {
  return CreateDialog(resources(), MAKEINTRESOURCE(template_id), parent, procedure);
}

// Ends a dialog started by run_dialog. One made by create_dialog is modeless and is closed with
// destroy_window instead.
BOOL end_dialog(HWND dialog, std::int16_t result) { return EndDialog(dialog, result); }

namespace {
// The line comes from the caller, so a report points at the cursor function that was used. System
// cursors are shared and must not be destroyed.
DriverStatus system_cursor(const char* which, int line) {
  HCURSOR c = LoadCursor(nullptr, which);
  if (!c) failed(kCursor, line, "LoadCursor");
  SetCursor(c);
  return 1;
}
}  // namespace

DriverStatus set_arrow_cursor() { return system_cursor(IDC_ARROW, __LINE__); }
DriverStatus set_wait_cursor() { return system_cursor(IDC_WAIT, __LINE__); }

DriverStatus load_resource_cursor(int id, HCURSOR* cursor) {
  HCURSOR c = LoadCursor(resources(), MAKEINTRESOURCE(id));
  if (!c) failed(kCursor, __LINE__, "LoadCursor");
  if (cursor) *cursor = c;
  return 1;
}

DriverStatus set_cursor(HCURSOR cursor) {
  // SetCursor(nullptr) would take the cursor off the screen, so a null handle, which
  // load_resource_cursor can store after a failure, is refused.
  if (!cursor) return 0;
  SetCursor(cursor);
  return 1;
}

// The point is in screen coordinates; screen_to_client converts it for a window.
DriverStatus get_cursor_pos(POINT* point) {
  if (!GetCursorPos(point)) failed(kCursor, __LINE__, "GetCursorPos");
  return 1;
}

DriverStatus set_cursor_pos(std::int16_t x, std::int16_t y) {
  if (!SetCursorPos(x, y)) failed(kCursor, __LINE__, "SetCursorPos");
  return 1;
}

namespace {
Size16 metric_pair(int cx, int cy) {
  return Size16{static_cast<std::int16_t>(GetSystemMetrics(cx)),
                static_cast<std::int16_t>(GetSystemMetrics(cy))};
}
}  // namespace

Size16 get_screen_size() { return metric_pair(SM_CXSCREEN, SM_CYSCREEN); }
Size16 get_dialog_frame_size() { return metric_pair(SM_CXDLGFRAME, SM_CYDLGFRAME); }
Size16 get_frame_size() { return metric_pair(SM_CXFRAME, SM_CYFRAME); }
std::int16_t get_caption_height() { return static_cast<std::int16_t>(GetSystemMetrics(SM_CYCAPTION)); }
std::int16_t get_menu_height() { return static_cast<std::int16_t>(GetSystemMetrics(SM_CYMENU)); }

// True for the whole Windows 95 family whatever its version number, and for NT only with major
// version 4; NT 3.51 and Windows 2000 (5.0) answer 0.
DriverStatus windows_version_is_4x() {
  OSVERSIONINFO v{};
  // GetVersionEx fails unless the structure's size is filled in beforehand.
  v.dwOSVersionInfoSize = sizeof v;
  if (!GetVersionEx(&v)) return 0;
  if (v.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) return 1;
  return v.dwPlatformId == VER_PLATFORM_WIN32_NT && v.dwMajorVersion == 4 ? 1 : 0;
}

// Turns an origin and a size into edges, keeping 16-bit values: x 10 and width 20 give right 30,
// while x 30000 and width 10000 wrap from 40000 to -25536.
RECT* make_rect(RECT* out, int x, int y, int width, int height) {
  if (!out) return out;
  auto s16 = [](int v) { return static_cast<LONG>(static_cast<std::int16_t>(v)); };
  *out = RECT{s16(x), s16(y), s16(static_cast<std::int16_t>(x) + static_cast<std::int16_t>(width)),
              s16(static_cast<std::int16_t>(y) + static_cast<std::int16_t>(height))};
  return out;
}

OriginSize rect_origin_size(const RECT& r) {
  return OriginSize{static_cast<std::int16_t>(r.left), static_cast<std::int16_t>(r.top),
                    static_cast<std::int16_t>(r.right - r.left),
                    static_cast<std::int16_t>(r.bottom - r.top)};
}

// Finds the two strips of the client area that a moved rectangle leaves bare; the client is taken
// to start at 0,0. For client 100 by 80 and moved {10,5,110,85}, the horizontal strip is
// {0,0,100,5} and the vertical one {0,5,10,80}. The vertical strip spans only the rows beside the
// moved part, so the two do not overlap.
void uncovered_strips(const RECT& c, const RECT& m, RECT* horizontal, RECT* vertical) {
  RECT h, v;
  if (m.top >= 0) {
    h = RECT{0, 0, c.right, m.top};
    v = m.left > 0 ? RECT{0, m.top, m.left, c.bottom} : RECT{m.right, m.top, c.right, c.bottom};
  } else {
    // Moved upwards, the gap is at the bottom: {-10,-5,90,75} in the same client gives
    // {0,75,100,80} and {90,0,100,75}.
    h = RECT{0, m.bottom, c.right, c.bottom};
    v = m.left > 0 ? RECT{0, 0, m.left, m.bottom} : RECT{m.right, 0, c.right, m.bottom};
  }
  if (horizontal) *horizontal = h;
  if (vertical) *vertical = v;
}

POINT make_point(std::int16_t x, std::int16_t y) { return POINT{x, y}; }

void split_point(POINT p, std::int16_t* x, std::int16_t* y) {
  if (x) *x = static_cast<std::int16_t>(p.x);
  if (y) *y = static_cast<std::int16_t>(p.y);
}

DriverStatus alloc_string(char** pointer, int length) {
  // The pointer must be null on entry, so a string still held is not overwritten and lost.
  if (!pointer || *pointer || length < 0) return 0;
  void* p = nullptr;
  // One byte more for the terminator, which also keeps a length of 0 from becoming a zero-byte
  // request.
  if (local_alloc(&p, static_cast<std::size_t>(length) + 1) != 1) return 0;
  *pointer = static_cast<char*>(p);
  (*pointer)[0] = 0;
  return 1;
}

DriverStatus free_string(char** pointer) {
  if (!pointer || !*pointer) return 0;
  local_free(*pointer);
  *pointer = nullptr;
  return 1;
}

// Cuts trailing blanks of an unterminated field; "ab  " with length 4 gives "ab". An all-blank
// field gives an allocated empty string and 1. Any old value of *out is dropped without being
// freed, and the caller releases the new one with free_string.
DriverStatus fixed_to_new_string(const char* fixed, int length, char** out) {
  if (!out) return 0;
  *out = nullptr;
  if (length <= 0 || !fixed) return 0;
  int n = length;
  while (n > 0 && fixed[n - 1] == ' ') --n;
  if (alloc_string(out, n) != 1) return 0;
  std::memcpy(*out, fixed, static_cast<std::size_t>(n));
  (*out)[n] = 0;
  return 1;
}

// Trims after the cut, so blanks exposed by it go too: "ab cd" into 4 bytes is first "ab " and
// then "ab".
void copy_trimmed(const char* source, char* target, std::size_t size) {
  if (!target || size == 0) return;
  checked_copy(target, size, source);
  trim_string(target);
}

// Writes no terminator: "ab" in a field of 5 becomes "ab" and three blanks, and a longer source is
// cut. A null source gives all blanks.
void pad_string(const char* source, char* target, int field) {
  if (!target || field <= 0) return;
  int n = source ? static_cast<int>(std::min<std::size_t>(std::strlen(source), field)) : 0;
  if (n) std::memcpy(target, source, static_cast<std::size_t>(n));
  std::memset(target + n, ' ', static_cast<std::size_t>(field - n));
}

// Cuts the source to size - 1 characters so that the terminator fits. A null argument is only
// noted by assert_failed, and the target stays as it was.
void checked_copy(char* target, std::size_t size, const char* source) {
  if (!target || !source) {
    assert_failed("graphics/win32/xlib/string", __LINE__);
    return;
  }
  if (size == 0) return;
  std::size_t n = std::min(std::strlen(source), size - 1);
  std::memcpy(target, source, n);
  target[n] = 0;
}

int trimmed_length(const char* s) {
  if (!s) return 0;
  int n = static_cast<int>(std::strlen(s));
  while (n > 0 && s[n - 1] == ' ') --n;
  return n;
}

int trim_string(char* s) {
  int n = trimmed_length(s);
  if (s) s[n] = 0;
  return n;
}

void blank_string(char* buffer, int width) {
  if (buffer && width > 0) std::memset(buffer, ' ', static_cast<std::size_t>(width));
}

// Fills the field with the text at the left (-1), centred (0) or at the right (1). Any other mode
// is returned unchanged, after an overlong text has been cut; 0 means refused arguments.
int justify_string(char* s, int mode, int field) {
  if (!s || field < 0 || field > 255) return 0;
  if (static_cast<int>(std::strlen(s)) > field) s[field] = 0;
  if (mode < -1 || mode > 1) return mode;
  std::string text = s;
  if (mode == -1) {
    text.resize(static_cast<std::size_t>(field), ' ');
  } else {
    text.resize(static_cast<std::size_t>(trimmed_length(text.c_str())));
    int len = static_cast<int>(text.size());
    // With field 10 and "abc", centring starts at 5 - 1 = 4 and right alignment at 10 - 3 = 7.
    // Trailing blanks are gone by now, but leading ones still count as text.
    int start = mode == 0 ? field / 2 - len / 2 : field - len;
    start = std::max(0, start);
    std::string out(static_cast<std::size_t>(field), ' ');
    out.replace(static_cast<std::size_t>(start),
                std::min<std::size_t>(text.size(), out.size() - start), text, 0,
                std::min<std::size_t>(text.size(), out.size() - start));
    text = out;
  }
  std::memcpy(s, text.c_str(), text.size() + 1);
  return 1;
}

// ---- scroll bars, centring, fonts and error boxes ------------------------------------

DriverStatus set_window_scroll_range(HWND window, int bar, std::int16_t minimum,
                                     std::int16_t maximum) {
  if (!SetScrollRange(window, bar == 1 ? SB_VERT : SB_HORZ, minimum, maximum, TRUE))
    report_api_error(kScrollbarSource, 90, "SetScrollRange", GetLastError());
  return 1;
}

// SetScrollPos returns the previous position, for which 0 is a normal value, so the result is not
// read as a failure.
DriverStatus set_window_scroll_pos(HWND window, int bar, std::int16_t position) {
  SetScrollPos(window, bar == 1 ? SB_VERT : SB_HORZ, position, TRUE);
  return 1;
}

void center_window(HWND window) {
  Size16 screen = get_screen_size();
  const int W = screen.width, H = screen.height;
  HWND owner = reinterpret_cast<HWND>(GetWindowLong(window, GWL_HWNDPARENT));
  RECT ref{0, 0, W, H};
  if (owner && !GetWindowRect(owner, &ref))
    report_api_error(kCenterModule, 32, "GetWindowRect", GetLastError());
  RECT own{};
  if (!GetWindowRect(window, &own)) report_api_error(kCenterModule, 43, "GetWindowRect", GetLastError());
  int w = own.right - own.left, h = own.bottom - own.top;
  int x = ref.left + (ref.right - ref.left - w) / 2;
  int y = ref.top + (ref.bottom - ref.top - h) / 2;
  // A position off any screen edge is dropped for both axes. On an 800 by 600 screen, a 300 by 100
  // window over an owner at {600,0,800,200} gets x 550 and ends at 850, so it moves to 250,250.
  if (x < 0 || y < 0 || x + w > W || y + h > H) {
    x = (W - w) / 2;
    y = (H - h) / 2;
  }
  if (!MoveWindow(window, x, y, w, h, TRUE))
    report_api_error(kCenterModule, 62, "MoveWindow", GetLastError());
}

// The caller owns the returned font and has to delete it. The 31-character limit leaves room for
// the terminator in lfFaceName.
HFONT create_bold_font(HWND window, const char* face, std::int16_t points) {
  if (!face || std::strlen(face) > 31) return nullptr;
  HDC dc = GetDC(window);
  if (!dc) return nullptr;
  LOGFONT lf{};
  // A negative height asks for character height without internal leading: 12 points at 96 dots per
  // inch give -16.
  lf.lfHeight = static_cast<std::int16_t>(-MulDiv(points, GetDeviceCaps(dc, LOGPIXELSY), 72));
  lf.lfWeight = FW_BOLD;
  std::strncpy(lf.lfFaceName, face, sizeof lf.lfFaceName - 1);
  HFONT font = CreateFontIndirect(&lf);
  if (!font) {
    ReleaseDC(window, dc);
    return nullptr;
  }
  HGDIOBJ old = SelectObject(dc, font);
  if (!old) {
    DeleteObject(font);
    font = nullptr;
  } else {
    char used[33] = {};
    GetTextFace(dc, sizeof used, used);
    // The old font goes back before any DeleteObject, because a font selected into a device
    // context must not be deleted.
    SelectObject(dc, old);
    // The display substitutes faces it does not have: only the exact face counts.
    if (std::strcmp(used, face) != 0) {
      DeleteObject(font);
      font = nullptr;
    }
  }
  ReleaseDC(window, dc);
  return font;
}

int show_system_error(HWND window, const char* text) {
  MessageBox(window, text, "System Error", MB_OK | MB_ICONHAND);
  return 0;
}

// Null text or file counts as empty. The box has no owner window, so it disables none of the
// program's windows.
int show_system_error_at(const char* text, const char* file, int line) {
  std::string t = std::string("Error: ") + (text ? text : "") + "\nIn file: " + (file ? file : "") +
                  " on line: " + std::to_string(line);
  return show_system_error(nullptr, t.c_str());
}

}  // namespace display
