// The window-API error report, the device-context and window helpers,
// local memory, assertions and the trace hook.
#include "display/bridge/xlib.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace display {

namespace {
// Checks window-system calls and routes their failures into one report box. The helpers for
// drawing and windows hand the call's name and line to drawutil_failed or window_failed, which add
// the last error code and call report_api_error. That function either ends the program or returns,
// and the helper then carries on, so its callers must still expect null handles. Setters that take
// an old pointer store the previous state there for the matching restore function. Text made here
// is cut at 1023 characters.
std::string format(const char* fmt, const char* a, DWORD code, const char* call, int line) {
  char buf[1024];
  std::snprintf(buf, sizeof buf, fmt, a ? a : "", static_cast<int>(code), call ? call : "", line);
  return buf;
}
}  // namespace

// The code arrives as an argument because the system calls made here would replace the last error.
// The box blocks until it is answered.
void report_api_error(const char* source, int line, const char* call, DWORD code) {
  std::string text = format("%s: Error %d from %s on line %d:\n", source, code, call, line);
  char* system_text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address, so the pointer's
  // own address is passed, cast to the parameter type.
  DWORD n = FormatMessage(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | 40,
                          nullptr, code, LANG_USER_DEFAULT, reinterpret_cast<char*>(&system_text),
                          512, nullptr);
  if (n && system_text)
    text += system_text;
  else
    text += format("Unable to obtain error message text! \n%s: Error %d from %s on line %d",
                   kErrorModule, GetLastError(), "FormatMessage", 35);
  text += "\n\nContinue execution?";
  MessageBeep(MB_ICONWARNING);
  int answer = MessageBox(nullptr, text.c_str(), "Windows API Error",
                          MB_ICONWARNING | MB_YESNO | MB_SETFOREGROUND);
  // The system's buffer comes from the local heap, and it is released before the exit test so that
  // both answers pass through here.
  if (system_text) LocalFree(system_text);
  if (answer == IDNO) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(1);
  }
}

namespace {
// Reports the failure of `call` made at `line` of the drawing helpers.
void drawutil_failed(int line, const char* call) {
  report_api_error(kDrawUtilModule, line, call, GetLastError());
}
void window_failed(int line, const char* call) {
  report_api_error(kWindowModule, line, call, GetLastError());
}

// Drawing modes start at 1, so a previous mode of 0 can only mean failure. The line is the public
// caller's, which the report then names.
DriverStatus set_rop(HDC dc, int mode, int* old, int line) {
  int previous = SetROP2(dc, mode);
  if (!previous) drawutil_failed(line, "SetROP2");
  if (old) *old = previous;
  return 1;
}

// Stock objects belong to the system and need no deletion. The previous object should be selected
// back before the device context is released.
template <class T>
DriverStatus select_stock(HDC dc, int which, T* old, int line) {
  HGDIOBJ stock = GetStockObject(which);
  if (!stock) drawutil_failed(line, "GetStockObject");
  HGDIOBJ previous = SelectObject(dc, stock);
  if (!previous) drawutil_failed(line, "SelectObject");
  if (old) *old = static_cast<T>(previous);
  return 1;
}

// A null object answers 0 before the device context is touched and leaves *old unset, so after a 0
// there is nothing to restore.
template <class T>
DriverStatus select_and_keep(HDC dc, HGDIOBJ object, T* old, int line) {
  if (!object) return 0;
  HGDIOBJ previous = SelectObject(dc, object);
  if (!previous) drawutil_failed(line, "SelectObject");
  if (old) *old = static_cast<T>(previous);
  return 1;
}

// The replaced object's handle is not passed on; a caller that created it must have kept it in
// order to delete it.
DriverStatus select_only(HDC dc, HGDIOBJ object, int line) {
  if (!object) return 0;
  if (!SelectObject(dc, object)) drawutil_failed(line, "SelectObject");
  return 1;
}

// Shared by text and background colour: the setter comes in as a function, together with the name
// to report. The restore functions pass null for old.
DriverStatus colour(COLORREF (*set)(HDC, COLORREF), const char* name, HDC dc, COLORREF c,
                    COLORREF* old, int line) {
  COLORREF previous = set(dc, c);
  if (previous == CLR_INVALID) drawutil_failed(line, name);
  if (old) *old = previous;
  return 1;
}
}  // namespace

// Each context obtained here must go back through release_window_dc with the same window.
DriverStatus get_window_dc(HWND window, HDC* dc) {
  HDC d = GetDC(window);
  if (!d) drawutil_failed(__LINE__, "GetDC");
  if (dc) *dc = d;
  return 1;
}

DriverStatus release_window_dc(HWND window, HDC dc) {
  if (!ReleaseDC(window, dc)) drawutil_failed(__LINE__, "ReleaseDC");
  return 1;
}

// R2_NOT inverts the pixels whatever the pen colour, so drawing the same shape twice brings the
// picture back. The XOR mode below has the same property but uses the pen colour.
DriverStatus set_invert_mode(HDC dc, int* old) { return set_rop(dc, R2_NOT, old, __LINE__); }
DriverStatus set_xor_pen_mode(HDC dc, int* old) { return set_rop(dc, R2_XORPEN, old, __LINE__); }
DriverStatus restore_rop_mode(HDC dc, int mode) { return set_rop(dc, mode, nullptr, __LINE__); }

// With the null brush shapes keep their interior unfilled; the null pen leaves out their outline.
DriverStatus select_null_brush(HDC dc, HBRUSH* old) {
  return select_stock(dc, NULL_BRUSH, old, __LINE__);
}
DriverStatus select_null_pen(HDC dc, HPEN* old) { return select_stock(dc, NULL_PEN, old, __LINE__); }
DriverStatus select_brush(HDC dc, HBRUSH brush, HBRUSH* old) {
  return select_and_keep(dc, brush, old, __LINE__);
}
DriverStatus select_pen(HDC dc, HPEN pen, HPEN* old) {
  return select_and_keep(dc, pen, old, __LINE__);
}
DriverStatus restore_brush(HDC dc, HBRUSH brush) { return select_only(dc, brush, __LINE__); }
DriverStatus restore_pen(HDC dc, HPEN pen) { return select_only(dc, pen, __LINE__); }
DriverStatus select_object(HDC dc, HGDIOBJ object) { return select_only(dc, object, __LINE__); }

// A new memory context holds a bitmap of one monochrome pixel, so a real bitmap has to be selected
// before drawing. It is freed with delete_memory_dc, not with release_window_dc.
DriverStatus create_memory_dc(HDC dc, HDC* memory_dc) {
  HDC m = CreateCompatibleDC(dc);
  if (!m) drawutil_failed(__LINE__, "CreateCompatibleDC");
  if (memory_dc) *memory_dc = m;
  return 1;
}

// Unlike release_window_dc, this answers 0 after a reported failure.
DriverStatus delete_memory_dc(HDC dc) {
  if (DeleteDC(dc) == 1) return 1;
  drawutil_failed(__LINE__, "DeleteDC");
  return 0;
}

DriverStatus set_text_color(HDC dc, COLORREF c, COLORREF* old) {
  return colour(SetTextColor, "SetTextColor", dc, c, old, __LINE__);
}
DriverStatus set_bk_color(HDC dc, COLORREF c, COLORREF* old) {
  return colour(SetBkColor, "SetBkColor", dc, c, old, __LINE__);
}
DriverStatus restore_text_color(HDC dc, COLORREF c) {
  return colour(SetTextColor, "SetTextColor", dc, c, nullptr, __LINE__);
}
DriverStatus restore_bk_color(HDC dc, COLORREF c) {
  return colour(SetBkColor, "SetBkColor", dc, c, nullptr, __LINE__);
}

// The rectangle is the outer frame given by edges: {10,20,110,70} makes a window of 100 by 50 at
// 10,20. For a wanted client size, run it through adjust_window_rect first.
HWND create_window(const char* cls, const char* title, DWORD style, const RECT& r, HWND parent,
                   HMENU menu) {
  HINSTANCE instance = GetModuleHandle(nullptr);
  if (!instance) {
    window_failed(__LINE__, "GetModuleHandle");
    return nullptr;
  }
  HWND w = CreateWindowEx(0, cls, title, style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                          parent, menu, instance, nullptr);
  if (!w) window_failed(__LINE__, "CreateWindow");
  return w;
}

// Grows a client rectangle in place to the outer one. FALSE means no menu bar, so the height of a
// menu is not added.
BOOL adjust_window_rect(RECT* rect, DWORD style) {
  BOOL ok = AdjustWindowRect(rect, style, FALSE);
  if (!ok) window_failed(__LINE__, "AdjustWindowRect");
  return ok;
}

BOOL move_window(HWND window, const RECT& r) {
  BOOL ok = MoveWindow(window, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
  if (!ok) window_failed(__LINE__, "SetWindowPos");
  return ok;
}

// Gives screen coordinates, whereas get_client_rect starts at 0,0 and so yields only a size.
BOOL get_window_rect(HWND window, RECT* rect) {
  BOOL ok = GetWindowRect(window, rect);
  if (!ok) window_failed(__LINE__, "GetWindowRect");
  return ok;
}

BOOL get_client_rect(HWND window, RECT* rect) {
  BOOL ok = GetClientRect(window, rect);
  if (!ok) window_failed(__LINE__, "GetClientRect");
  return ok;
}

BOOL screen_to_client(HWND window, POINT* p) {
  BOOL ok = ScreenToClient(window, p);
  if (!ok) window_failed(__LINE__, "ScreenToClient");
  return ok;
}

BOOL client_to_screen(HWND window, POINT* p) {
  BOOL ok = ClientToScreen(window, p);
  if (!ok) window_failed(__LINE__, "ClientToScreen");
  return ok;
}

// Expresses the window's frame in its parent's client coordinates. With the parent's client origin
// at 100,50, {120,80,220,130} becomes {20,30,120,80}. Without a parent, screen coordinates remain;
// they also remain when a conversion fails and FALSE is returned.
BOOL get_child_window_rect(HWND window, RECT* rect) {
  if (!rect || !get_window_rect(window, rect)) return FALSE;
  HWND parent = GetParent(window);
  if (!parent) return TRUE;
  POINT a{rect->left, rect->top}, b{rect->right, rect->bottom};
  if (!screen_to_client(parent, &a) || !screen_to_client(parent, &b)) return FALSE;
  *rect = RECT{a.x, a.y, b.x, b.y};
  return TRUE;
}

BOOL set_window_topmost(HWND window, int on) {
  RECT r;
  BOOL ok = get_window_rect(window, &r);
  if (!ok) return ok;
  if (on == 1) SetForegroundWindow(window);
  // NOMOVE and NOSIZE make the system ignore the rectangle, so only the stacking order changes and
  // the frame is recalculated.
  ok = SetWindowPos(window, on == 1 ? HWND_TOPMOST() : HWND_NOTOPMOST(), r.left, r.top,
                    r.right - r.left, r.bottom - r.top,
                    SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE);
  if (!ok) window_failed(__LINE__, "SetWindowPos");
  return ok;
}

// Only marks the client area for erasing and repainting; update_window then has it painted at once
// instead of when the message queue runs empty.
BOOL invalidate_window(HWND window) { return InvalidateRect(window, nullptr, TRUE); }
BOOL update_window(HWND window) { return UpdateWindow(window); }

// The memory is not cleared and is released with local_free. When memory runs out, *pointer is
// null and the answer is 0.
DriverStatus local_alloc(void** pointer, std::size_t bytes) {
  if (!pointer || bytes == 0) assert_failed(kMemoryModule, __LINE__);
  if (!pointer) return 0;
  *pointer = LocalAlloc(LMEM_FIXED, bytes);
  return *pointer ? 1 : 0;
}

DriverStatus local_free(void* pointer) {
  LocalFree(pointer);
  return 1;
}

// Only prints and returns, so callers have to deal with the bad argument themselves. Flushing
// first puts earlier output ahead of the message.
void assert_failed(const char* source, int line) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::fprintf(stderr, "\nAssertion failed:  %s, line %d\n", source ? source : "", line);
}

void trace_entry(const char*, const char*, int) {}

// The first registration wins: if the name is found, the procedure, style and other arguments of
// this call have no effect.
void register_class_once(const char* source, const char* name, WNDPROC procedure, UINT style,
                         HICON icon, HBRUSH background, const char* menu_name, int line) {
  // Zeroing matters, since the extra byte counts and the instance are not assigned below.
  WNDCLASS wc{};
  if (GetClassInfo(nullptr, name, &wc)) return;
  wc.style = style;
  wc.lpfnWndProc = procedure;
  wc.hIcon = icon;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = background;
  wc.lpszMenuName = menu_name;
  wc.lpszClassName = name;
  if (!RegisterClass(&wc))
    report_api_error(source, line ? line : __LINE__, "RegisterClass", GetLastError());
}

}  // namespace display
