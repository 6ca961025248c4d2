// The floor of the window library: the report of a failed window-system
// call, device-context and window helpers that report through it, local
// memory, the assertion message and the trace hook of the driver entries.
#pragma once
#include <cstdint>

#include "display/bridge/driver_lists.h"
#include "win32/win32.h"

namespace display {

// Module paths the reports name.
inline constexpr const char* kErrorModule = "graphics/win32/xlib/error";
inline constexpr const char* kDrawUtilModule = "graphics/win32/xlib/drawutil";
inline constexpr const char* kWindowModule = "graphics/win32/xlib/window";
inline constexpr const char* kMemoryModule = "graphics/win32/xlib/memory";

// Shows "Windows API Error" with the call, its code and the system's text,
// and asks whether to continue; No ends the program with exit code 1.
void report_api_error(const char* source, int line, const char* call, DWORD code);

// Device-context helpers.
DriverStatus get_window_dc(HWND window, HDC* dc);
DriverStatus release_window_dc(HWND window, HDC dc);
DriverStatus set_invert_mode(HDC dc, int* old);
DriverStatus set_xor_pen_mode(HDC dc, int* old);
DriverStatus restore_rop_mode(HDC dc, int mode);
DriverStatus select_null_brush(HDC dc, HBRUSH* old);
DriverStatus select_null_pen(HDC dc, HPEN* old);
DriverStatus select_brush(HDC dc, HBRUSH brush, HBRUSH* old);
DriverStatus select_pen(HDC dc, HPEN pen, HPEN* old);
DriverStatus restore_brush(HDC dc, HBRUSH brush);
DriverStatus restore_pen(HDC dc, HPEN pen);
DriverStatus select_object(HDC dc, HGDIOBJ object);
DriverStatus create_memory_dc(HDC dc, HDC* memory_dc);
DriverStatus delete_memory_dc(HDC dc);
DriverStatus set_text_color(HDC dc, COLORREF colour, COLORREF* old);
DriverStatus set_bk_color(HDC dc, COLORREF colour, COLORREF* old);
DriverStatus restore_text_color(HDC dc, COLORREF colour);
DriverStatus restore_bk_color(HDC dc, COLORREF colour);

// Window helpers.
HWND create_window(const char* cls, const char* title, DWORD style, const RECT& rect,
                   HWND parent, HMENU menu);
BOOL adjust_window_rect(RECT* rect, DWORD style);
BOOL move_window(HWND window, const RECT& rect);
BOOL get_window_rect(HWND window, RECT* rect);
BOOL get_client_rect(HWND window, RECT* rect);
BOOL screen_to_client(HWND window, POINT* point);
BOOL client_to_screen(HWND window, POINT* point);
BOOL get_child_window_rect(HWND window, RECT* rect);
BOOL set_window_topmost(HWND window, int on);
BOOL invalidate_window(HWND window);
BOOL update_window(HWND window);

// Registers a window class with an arrow cursor unless the class is known;
// a failed registration is reported (as "RegisterClass") from `source` and
// `line` (this routine's own line when it is 0).
void register_class_once(const char* source, const char* name, WNDPROC procedure, UINT style,
                         HICON icon, HBRUSH background, const char* menu_name, int line = 0);

// Memory and assertions.
DriverStatus local_alloc(void** pointer, std::size_t bytes);
DriverStatus local_free(void* pointer);
void assert_failed(const char* source, int line);

// Called first by every driver entry with its name, module path and line.
void trace_entry(const char* entry, const char* source, int line);

}  // namespace display
