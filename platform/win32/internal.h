// Shared state of the in-memory window system. Every handle is a number in
// one of the tables below; a handle that is not in its table is invalid.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "win32/win32.h"

namespace w32 {

// A raster: RGB COLORREF values on devices above 8 bits, hardware palette
// indices on palette devices, 0/1 in monochrome bitmaps (1 is white).
struct Surface {
  int width = 0, height = 0, bits = 24;
  std::vector<std::uint32_t> px;
  void resize(int w, int h, std::uint32_t fill);
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  std::uint32_t get(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
  void set(int x, int y, std::uint32_t v) { px[static_cast<size_t>(y) * width + x] = v; }
  std::uint32_t mask() const;
};

struct WindowClass {
  std::string name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  HICON icon = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
};

struct Window {
  std::string cls;
  std::string text;
  DWORD style = 0, exstyle = 0;
  RECT rect{};  // window rectangle in the parent's client pixels (screen for top level)
  HWND parent = nullptr;
  std::vector<HWND> children;  // top of the z-order first
  WNDPROC proc = nullptr;
  DLGPROC dlgproc = nullptr;
  bool dialog = false, modal = false, ended = false;
  INT_PTR result = 0;
  HMENU menu = nullptr;  // menu bar of a top-level window
  HMENU sysmenu = nullptr;
  int id = 0;            // child id
  bool visible = false, enabled = true, topmost = false;
  bool needs_paint = false, needs_erase = false;
  // The union of the rectangles invalidated since the last paint; empty
  // (right <= left) when the whole client area is invalid.
  RECT invalid{0, 0, 0, 0};
  std::map<int, LONG_PTR> longs;
  Surface surface;  // the client area
  HFONT font = nullptr;
  HWND mdi_client = nullptr;  // frame: its MDI client; MDI client: the frame
  // Controls.
  std::vector<std::string> items;
  int cursel = -1, caret = 0, limit = 0, check = 0;
  int scroll_min[3]{}, scroll_max[3]{}, scroll_pos[3]{};
};

struct MenuItem {
  UINT flags = 0;
  UINT_PTR id = 0;
  std::string text;
  HMENU sub = nullptr;
};
struct Menu {
  bool popup = false;
  std::vector<MenuItem> items;
};

enum class Kind { Pen, Brush, Bitmap, Palette, Font, Region };
struct GdiObject {
  Kind kind = Kind::Pen;
  bool stock = false;
  HDC selected_in = nullptr;  // bitmaps: the memory DC holding it
  // Pens.
  int pen_style = PS_SOLID, pen_width = 1;
  bool geometric = false;
  COLORREF colour = 0;  // pens and solid brushes
  // Brushes.
  UINT brush_style = BS_SOLID;
  Surface pattern;  // pattern brushes (a copy of the bitmap, as Windows keeps)
  // Bitmaps.
  Surface bitmap;
  // Palettes.
  std::vector<PALETTEENTRY> entries;
  std::vector<int> slots;  // hardware index of each entry, -1 when not realized
  // Fonts.
  LOGFONT font{};
  std::string face;  // the face actually used
  // Regions.
  RECT rect{};
};

struct DeviceContext {
  HWND window = nullptr;  // window DCs
  bool memory = false;
  HBITMAP bitmap = nullptr;  // memory DCs
  HPEN pen = nullptr;
  HBRUSH brush = nullptr;
  HPALETTE palette = nullptr;
  HFONT font = nullptr;
  int rop2 = R2_COPYPEN, bk_mode = OPAQUE, fill_mode = ALTERNATE;
  COLORREF text = RGB(0, 0, 0), bk = RGB(255, 255, 255);
  POINT pos{}, brush_origin{};
  bool clipped = false;
  RECT clip{};
  int metafile = 0;  // 1 a Windows metafile, 2 an enhanced metafile is recorded
  int map_mode = MM_TEXT;
  SIZE window_ext{1, 1}, viewport_ext{1, 1};
};

struct Timer {
  HWND window;
  UINT_PTR id;
  UINT period;
  DWORD due;
  TIMERPROC proc;
};

struct Queued {
  MSG msg;
  unsigned modifiers = 0;  // key state while the message is handled
};

// One scripted input step: the messages it posts, or a wait.
struct Input {
  std::vector<Queued> messages;
  unsigned wait = 0;
  POINT cursor{-1, -1};
};

struct Accelerators {
  std::vector<ACCEL> entries;
};

struct Icon {
  int width = 32, height = 32;
  std::vector<COLORREF> px;  // RGB
  std::vector<bool> transparent;
  bool cursor = false;
  int resource = 0;
};

struct State {
  std::uintptr_t next_handle = 0x1000;
  int depth = 24;
  DWORD last_error = 0;
  std::map<std::string, DWORD> fail_next;
  std::map<std::string, WindowClass> classes;  // by lower-case name
  std::map<std::uintptr_t, Window> windows;
  std::vector<HWND> top_level;  // top of the z-order first
  std::map<std::uintptr_t, Menu> menus;
  std::map<std::uintptr_t, GdiObject> objects;
  std::map<std::uintptr_t, DeviceContext> dcs;
  std::map<std::uintptr_t, Accelerators> accelerators;
  std::map<std::uintptr_t, Icon> icons;
  std::vector<std::uintptr_t> stock;  // by stock index
  std::map<int, std::uintptr_t> sys_brushes;  // by system colour index
  std::vector<COLORREF> hardware;     // device palette of palette devices
  int next_slot = 10;
  std::deque<Queued> queue;
  std::deque<Input> input;
  std::deque<int> box_answers;
  std::deque<unsigned> popup_answers;
  std::vector<Timer> timers;
  DWORD clock = 0;
  int idle_timer_steps = 0;  // timer waits since the last scripted input
  unsigned key_modifiers = 0;
  bool quit = false;
  int quit_code = 0;
  HWND focus = nullptr, active = nullptr, capture = nullptr;
  HCURSOR cursor = nullptr;
  POINT cursor_pos{512, 384};
  int cascade = 0;
};

State& state();

template <class T>
T handle_of(std::uintptr_t v) {
  return reinterpret_cast<T>(v);
}
inline std::uintptr_t key_of(const void* h) { return reinterpret_cast<std::uintptr_t>(h); }
std::uintptr_t new_handle();

// Whether the named call is to fail now (set by win32_fail_next); sets the
// last error when it is.
bool failing(const char* function);
// Set the last error and give `result`.
template <class T>
T fail(DWORD code, T result) {
  state().last_error = code;
  return result;
}

Window* window(HWND w);
Menu* menu(HMENU m);
GdiObject* object(const void* h);
DeviceContext* dc(HDC d);
HDC make_dc(DeviceContext d);

// The recording side of metafile device contexts (metafile.cpp): each call
// on a metafile DC is recorded instead of drawn.
namespace meta {
bool recording(HDC d);
void selected(HDC d, HGDIOBJ object);  // after SelectObject made the choice
void deleted(HGDIOBJ object);          // after DeleteObject succeeded
BOOL poly(HDC d, const POINT* points, int count, bool polygon);
BOOL ellipse(HDC d, int left, int top, int right, int bottom);
COLORREF set_pixel(HDC d, int x, int y, COLORREF colour);
BOOL move_to(HDC d, int x, int y);
BOOL line_to(HDC d, int x, int y);
void rop2(HDC d, int mode);
void text_colour(HDC d, COLORREF colour);
void bk_colour(HDC d, COLORREF colour);
int stretch_dib(HDC d, int x, int y, int w, int h, int sx, int sy, int sw, int sh, const void* bits,
                const BITMAPINFO* info, UINT usage, DWORD rop);
int select_clip(HDC d, HRGN region);
}  // namespace meta
std::string lower(const std::string& s);
std::string text_of(const char* s);  // null gives ""

// Insets of the non-client area (frame, caption, menu bar, scroll bars).
// The frame, caption, menu bar (of `menu_lines` lines) and scroll bars
// around a client area.
RECT frame_insets(DWORD style, bool menu_bar, int menu_lines = 1);
// The insets of a window, its menu bar wrapped onto as many lines as its
// width needs.
RECT window_insets(const Window& w);
// The lines a menu bar takes in `width` pixels (at least one).
int menu_bar_lines(HMENU m, int width);
// The client rectangle (0, 0, width, height); empty for no window.
RECT client_rect(HWND w);
// Screen position of the client area's origin.
POINT client_origin(HWND w);
// Sizes the client surface after a change of the window rectangle.
void resize_surface(HWND w);
COLORREF background_colour(HWND w);

// Colours: a COLORREF turned into a pixel of a surface of `bits` through
// the DC's palette, and a pixel shown as RGB.
std::uint32_t pixel_for(const DeviceContext* d, int bits, COLORREF c);
COLORREF shown(const Surface& s, std::uint32_t v);
COLORREF sys_colour(int index);
HBRUSH sys_brush(int index);
void init_hardware_palette();
void fill_surface(Surface& s, COLORREF c);

// Built-in control classes and dialogs.
void register_builtin_classes();
LRESULT control_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
void paint_control(HWND w, HDC d);

// Queue helpers.
void post(HWND w, UINT msg, WPARAM wp, LPARAM lp, unsigned modifiers = 0);
void clear_queue_for(HWND w);

// Resources of a module (nullptr instance is the program itself).
bool is_resource_module(HINSTANCE instance);

}  // namespace w32
