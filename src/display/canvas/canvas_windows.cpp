// Canvas windows: frames and drawing windows, their numbers, the Pan/Zoom
// menu and its commands, "Always On &Top", the measurement status text and
// the pointer shape of the cursor mode.
#include "display/canvas/canvas_windows.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "display/canvas/canvas_records.h"
#include "display/bridge/display_calls.h"
#include "display/canvas/driver_state.h"
#include "display/canvas/input_loop.h"
#include "display/canvas/canvas_lines.h"
#include "display/bridge/display_map_wrappers.h"
#include "display/mdi/mdi_frame.h"
#include "display/canvas/palette.h"
#include "display/canvas/pointer.h"
#include "display/canvas/driver_settings.h"
#include "display/canvas/canvas_numbers.h"
#include "display/bridge/window_wrappers.h"
#include "display/bridge/xlib.h"
#include "vkbase/base_queries.h"
#include "vkbase/translation.h"

namespace display {
namespace {

constexpr const char* kModule = "graphics/win32/driver/canvwin";
constexpr const char* kFrameClass = "CanvasDialogClass";
constexpr const char* kDrawingClass = "CanvasClass";

struct Module {
  std::int16_t counter = -1;
  HWND focused = nullptr;
  int next_on_top = 0;
  std::int32_t cursor_mode = 0;
  bool size_move = false;
};
Module& mod() {
  static Module m;
  return m;
}

struct MenuEntry {
  UINT id;
  const char* text;
};
constexpr MenuEntry kPanZoomItems[] = {
    {kCmdCreate, "&Create\tCtrl+w"},          {kCmdPan, "&Pan\tCtrl+a"},
    {kCmdZoomIn, "Zoom &In\tCtrl+v"},          {kCmdZoomOut, "Zoom &out\tCtrl+x"},
    {kCmdZoomInCenter, "Zoom I&n Center\tCtrl+i"}, {kCmdZoomOutCenter, "Zoom O&ut Center\tCtrl+o"},
    {kCmdExtent, "&Extent\tCtrl+e"},           {kCmdGetExtent, "&Get Extent\tCtrl+g"},
    {kCmdFullview, "&Fullview\tCtrl+f"},       {kCmdScale11, "&Scale 1:1\tCtrl+t"},
    {kCmdRedisplay, "&Redisplay\tCtrl+r"},     {kCmdQuit, "&Quit\tCtrl+d"},
};

HINSTANCE resources() { return GetModuleHandle("vkqorres"); }

template <class Match>
DriverStatus find_window_record(Match match, CanvasWindowRecord** record) {
  if (record) *record = nullptr;
  if (list_first(kCanvasWindowList) != 1) return 0;
  for (ListItem* i = list_head(kCanvasWindowList); i; i = i->next) {
    auto* r = static_cast<CanvasWindowRecord*>(i->object);
    if (!r || !match(*r)) continue;
    if (r->mark != kCanvasWindowMark) return kCanvasWindowMark;
    if (record) *record = r;
    return 1;
  }
  return 0;
}

template <class F>
void for_each_canvas_window(F&& f) {
  if (list_first(kCanvasWindowList) != 1) return;
  for (ListItem* i = list_head(kCanvasWindowList); i;) {
    ListItem* next = i->next;
    auto* r = static_cast<CanvasWindowRecord*>(i->object);
    if (r && r->mark == kCanvasWindowMark) f(*r);
    i = next;
  }
}

int window_count() {
  int n = 0;
  for_each_canvas_window([&](CanvasWindowRecord&) { ++n; });
  return n;
}

// The next free number, or -1 when all 99 are taken.
int next_free_number() {
  if (window_count() >= kMaxCanvasWindows) return -1;
  for (int tries = 0; tries < kMaxCanvasWindows; ++tries) {
    mod().counter = static_cast<std::int16_t>(mod().counter + 1 > 98 ? 0 : mod().counter + 1);
    CanvasWindowRecord* r = nullptr;
    if (find_canvas_window_by_number(mod().counter, &r) != 1) return mod().counter;
  }
  return -1;
}

HBRUSH canvas_background() {
  return static_cast<HBRUSH>(GetStockObject(get_dark_canvas() ? BLACK_BRUSH : WHITE_BRUSH));
}

void redraw_menu_bar(HWND frame) {
  if (GetMenu(frame)) DrawMenuBar(frame);
}

void build_pan_zoom_menu(HWND frame) {
  if (get_mdi_client()) return;
  i18ndomC(3);
  HMENU popup = CreatePopupMenu();
  char text[256];
  for (const MenuEntry& e : kPanZoomItems) {
    i18nsubC(e.text, text, sizeof text);
    AppendMenu(popup, MF_STRING, e.id, text);
  }
  HMENU bar = CreateMenu();
  i18nsubC("&Pan/Zoom", text, sizeof text);
  AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), text);
  HMENU old = GetMenu(frame);
  set_menu(frame, bar);
  if (old) destroy_menu(old);
  redraw_menu_bar(frame);
}

void set_zoom_menu(HWND frame, int zoom_flag) {
  if (read_pan_zoom()) {
    for (const MenuEntry& e : kPanZoomItems) enable_menu_item(frame, e.id, zoom_flag != 0);
    for (UINT id : {kCmdCreate, kCmdGetExtent, kCmdQuit}) enable_menu_item(frame, id, 1);
    redraw_menu_bar(frame);
  } else {
    if (HMENU old = GetMenu(frame)) {
      SetMenu(frame, nullptr);
      DestroyMenu(old);
    }
    DrawMenuBar(frame);
  }
}

// Creates the frame and the drawing window; false when either fails.
bool create_canvas_frame(const RECT& rect, HWND* frame, HWND* drawing) {
  char who[64] = {};
  meswhoC(who, sizeof who);
  register_class_once(kModule, kFrameClass, CanvasWndProc, 0,
                      LoadIcon(resources(), MAKEINTRESOURCE(std::strcmp(who, "CALDER") == 0 ? 103 : 102)),
                      canvas_background(), "MainMenu");
  HMENU menu = LoadMenu(resources(), MAKEINTRESOURCE(102));
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  HWND f = nullptr;
  if (HWND client = get_mdi_client()) {
    if (menu) DestroyMenu(menu);
    MDICREATESTRUCT mc{kFrameClass, "Qor", nullptr, static_cast<int>(rect.left),
                       static_cast<int>(rect.top), w, h, WS_OVERLAPPEDWINDOW | WS_CHILD, 0};
    f = reinterpret_cast<HWND>(SendMessage(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mc)));
  } else {
    f = CreateWindowEx(0, kFrameClass, "Qor", WS_OVERLAPPEDWINDOW, rect.left, rect.top, w, h,
                       nullptr, menu, GetModuleHandle(nullptr), nullptr);
    if (!f && menu) DestroyMenu(menu);
  }
  if (!f) return false;
  build_pan_zoom_menu(f);
  int status_height = 0;
  if (read_window_stats()) {
    create_drawing_status_line(f, 2, "Courier New", 10, "");
    status_height = drawing_status_height(f);
  }
  register_class_once(kModule, kDrawingClass, CanvasWndProc,
                      CS_GLOBALCLASS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, nullptr,
                      canvas_background(), nullptr);
  RECT c{};
  GetClientRect(f, &c);
  HWND d = CreateWindowEx(0, kDrawingClass, "", WS_CHILD | WS_VISIBLE, 0, 0, c.right,
                          c.bottom - status_height, f, reinterpret_cast<HMENU>(1),
                          GetModuleHandle(nullptr), nullptr);
  if (!d) {
    if (read_window_stats()) destroy_drawing_status_line(f);
    DestroyWindow(f);
    return false;
  }
  *frame = f;
  *drawing = d;
  return true;
}

void layout(HWND frame) {
  CanvasWindowRecord* r = nullptr;
  if (find_canvas_window_by_frame(frame, &r) != 1) return;
  discard_line_buffer();
  layout_drawing_status_line(frame);
  RECT c{};
  GetClientRect(frame, &c);
  MoveWindow(r->drawing, 0, 0, c.right, c.bottom - drawing_status_height(frame), TRUE);
}

void focus_in(const CanvasWindowRecord& r) {
  canvas_focus_gained(r.drawing);
  mod().focused = r.frame;
}

void focus_out() {
  canvas_focus_lost();
  mod().focused = nullptr;
}

// ---- measurement ------------------------------------------------------------------

constexpr int kMaxVertices = 600;
struct MeasureState {
  float x0 = 0, y0 = 0, dx = 0, dy = 0, distance = 0, radius = 0, area = 0;
  bool polygon = false;
  std::int16_t count = 0;
  float vx[kMaxVertices]{}, vy[kMaxVertices]{};
  int sampling = 0;
  char text[1024]{};
};
MeasureState& measure() {
  static MeasureState m;
  return m;
}

// Stores a vertex while there is room; later points are left out.
void store_vertex(float x, float y) {
  MeasureState& m = measure();
  if (m.count >= kMaxVertices) return;
  m.vx[m.count] = x;
  m.vy[m.count] = y;
  ++m.count;
}

void sample_vertex(float x, float y) {
  MeasureState& m = measure();
  if (m.count == 0) {
    float fx = 0, fy = 0;
    rubber_polygon_start(&fx, &fy);
    store_vertex(fx, fy);
    store_vertex(x, y);
    m.sampling = 1;
  }
  if (m.sampling < 3) {
    ++m.sampling;
  } else {
    store_vertex(x, y);
    m.sampling = 0;
  }
}

void polygon_area(float px, float py) {
  MeasureState& m = measure();
  const int n = m.count;
  if (n < 1) return;
  float sum = 0;
  for (int i = 0; i + 1 < n; ++i) sum += (m.vx[i + 1] * m.vy[i] - m.vy[i + 1] * m.vx[i]) / 2;
  sum += (m.vy[n - 1] * px - m.vx[n - 1] * py) / 2;
  sum += (m.vx[0] * py - m.vy[0] * px) / 2;
  m.area = std::fabs(sum);
}

void measure_anchor(double x, double y) {
  MeasureState& m = measure();
  if (m.polygon) store_vertex(static_cast<float>(x), static_cast<float>(y));
  m.x0 = static_cast<float>(x);
  m.y0 = static_cast<float>(y);
}

void measure_motion(HWND drawing, double xd, double yd, int kind) {
  MeasureState& m = measure();
  const float x = static_cast<float>(xd), y = static_cast<float>(yd);
  m.dx = x - m.x0;
  m.dy = y - m.y0;
  m.distance = std::sqrt(m.dx * m.dx + m.dy * m.dy);
  if (kind == 3) {
    m.polygon = true;
  } else {
    m.polygon = false;
    m.count = 0;
  }
  const double X = x, Y = y, dx = m.dx, dy = m.dy, dist = m.distance;
  switch (kind) {
    case 1:
      m.area = std::fabs(m.dx * m.dy);
      std::snprintf(m.text, sizeof m.text, "X:%.5f Y:%.5f dx:%.5f dy:%.5f Dist %.5f Area %.5f", X, Y,
                    dx, dy, dist, static_cast<double>(m.area));
      break;
    case 2:
      m.radius = m.distance;
      std::snprintf(m.text, sizeof m.text, "X:%.5f Y:%.5f dx:%.5f dy:%.5f Dist %.5f Radius %.5f", X,
                    Y, dx, dy, dist, static_cast<double>(m.radius));
      break;
    case 3:
      sample_vertex(x, y);
      polygon_area(x, y);
      std::snprintf(m.text, sizeof m.text, "X:%.5f Y:%.5f dx:%.5f dy:%.5f Dist %.5f Area %.5f", X, Y,
                    dx, dy, dist, static_cast<double>(m.area));
      break;
    default:
      std::snprintf(m.text, sizeof m.text, "X:%.5f Y:%.5f dx:%.5f dy:%.5f Dist %.5f", X, Y, dx, dy,
                    dist);
      break;
  }
  set_drawing_status_text(GetParent(drawing), m.text);
}

// ---- cursor -----------------------------------------------------------------------

int cursor_resource(std::int32_t mode) {
  switch (mode) {
    case 1: return 114;
    case 2: return 106;
    case 3: return 107;
    case 4: return 111;
    case 5: return 113;
    case 6: return 108;
    case 7: return 109;
    case 10: return 106;
    case 13: return 110;
    case 15: return 112;
    case 16: return 200;
    default: return 0;
  }
}

int cursor_callback(HWND drawing) {
  POINT p{};
  RECT c{};
  if (!GetCursorPos(&p) || !ScreenToClient(drawing, &p) || !GetClientRect(drawing, &c)) return 0;
  if (p.x < c.left || p.x > c.right || p.y < c.top || p.y > c.bottom) return 0;
  const int id = cursor_resource(mod().cursor_mode);
  if (!id) return 0;
  HCURSOR cursor = nullptr;
  if (load_resource_cursor(id, &cursor) != 1 || !cursor) return 0;
  SetCursor(cursor);
  return 1;
}

// ---- Pan/Zoom commands -------------------------------------------------------------

struct Saved {
  std::int32_t cursor_mode, overlays, drag, pan, brush;
  double value;
  WorldPoint anchor;
};

Saved begin_command(const CanvasWindowRecord& r) {
  enable_zoom_popup_by_type(r.window_type, 0);
  Saved s{};
  s.cursor_mode = mod().cursor_mode;
  query_overlays(r.number, &s.overlays, &s.value);
  s.drag = get_drag_mode();
  s.pan = get_pan_mode();
  s.brush = get_brush_mode();
  s.anchor = get_anchor_point();
  set_drag_mode(0);
  set_pan_mode(0);
  set_brush_mode(0);
  drop_overlays(kAllOverlays);
  return s;
}

void end_command(int number, int window_type, const Saved& s) {
  drop_overlays(kAllOverlays);
  mod().cursor_mode = s.cursor_mode;
  reactivate_overlays(s.overlays, s.value);
  set_drag_mode(s.drag);
  set_pan_mode(s.pan);
  set_brush_mode(s.brush);
  enable_zoom_popup_by_type(window_type, 1);
  move_pointer_to(number, s.anchor.x, s.anchor.y, 0);
  HWND drawing = nullptr;
  if (canvas_window_of(number, &drawing) == 1) resend_mouse_position(drawing);
}

// Waits for a point; false when the user cancelled (code 9).
bool wait_point(WorldPoint* p) {
  std::int16_t canvas = 0, key = 0, x = 0, y = 0;
  wait_for_input(&canvas, &key, &x, &y);
  *p = get_anchor_point();
  return key != 9;
}

// Crosshair and one point; with `box` then a box anchored there and a second point.
bool interact(int number, bool box, WorldPoint* a, WorldPoint* b) {
  activate_overlays(kCrosshair, 0);
  if (!wait_point(a)) return false;
  if (!box) return true;
  drop_overlays(kCrosshair);
  activate_overlays(kRubberBox, 0);
  move_pointer_to(number, a->x, a->y, 1);
  return wait_point(b);
}

void run_command(const CanvasWindowRecord& rec, UINT id) {
  const int number = rec.number, type = rec.window_type;
  const int window_id = canvas_to_driver_number(number);
  const int caller_type = window_type_to_driver(type);
  auto interactive = [&](std::int32_t mode, bool box, auto&& call) {
    Saved s = begin_command(rec);
    mod().cursor_mode = mode;
    WorldPoint a, b;
    if (interact(number, box, &a, &b)) call(a, b);
    end_command(number, type, s);
  };
  switch (id) {
    case kCmdCreate:
      interactive(2, true, [&](WorldPoint a, WorldPoint b) {
        char name[1024];
        std::memset(name, ' ', sizeof name);
        window_placement placement{-99999, 0, 0, 0, 0, 0, 0};
        window_size size{0, 0, 0};
        int status = 0;
        display_calls().CANSP2(name, sizeof name, 0, &placement, &size, a.x, a.y, b.x, b.y,
                               caller_type, reinterpret_cast<void*>(get_redraw_callback(number)),
                               &status);
      });
      break;
    case kCmdPan:
      interactive(5, false, [&](WorldPoint a, WorldPoint) { canpn2C(number, a.x, a.y); });
      break;
    case kCmdZoomIn:
      interactive(6, false, [&](WorldPoint a, WorldPoint) { canzm2C(number, 1, a.x, a.y, 0, 0); });
      break;
    case kCmdZoomOut:
      interactive(7, false, [&](WorldPoint a, WorldPoint) { canzm2C(number, 2, a.x, a.y, 0, 0); });
      break;
    case kCmdZoomInCenter: canzm2C(window_id, 4, 0, 0, 0, 0); break;
    case kCmdZoomOutCenter: canzm2C(window_id, 5, 0, 0, 0, 0); break;
    case kCmdExtent:
      interactive(10, true,
                  [&](WorldPoint a, WorldPoint b) { canzm2C(number, 3, a.x, a.y, b.x, b.y); });
      break;
    case kCmdGetExtent: {
      char title[1025] = {};
      GetWindowText(rec.frame, title, 1024);
      caninfC(window_id, title);
      break;
    }
    case kCmdFullview: {
      double x1 = 0, y1 = 0, x2 = -1, y2 = -1;
      gtobndC(caller_type, &x1, &y1, &x2, &y2);
      if (x2 >= x1 && y2 >= y1) canzm2C(window_id, 3, x1, y1, x2, y2);
      break;
    }
    case kCmdScale11:
      interactive(13, false,
                  [&](WorldPoint a, WorldPoint) { display_calls().CANS12(number, 0, a.x, a.y); });
      break;
    case kCmdRedisplay: redraw_canvas(number); break;
    case kCmdQuit: close_canvas_window(rec.frame); break;
    default: break;
  }
}

LRESULT pass_on(HWND window, UINT message, WPARAM wp, LPARAM lp) {
  CanvasWindowRecord* r = nullptr;
  if (get_mdi_client() && find_canvas_window_by_frame(window, &r) == 1)
    return DefMDIChildProc(window, message, wp, lp);
  return DefWindowProc(window, message, wp, lp);
}

}  // namespace

int next_canvas_window_number() { return next_free_number(); }

DriverStatus find_canvas_window_by_number(int number, CanvasWindowRecord** record) {
  const auto n = static_cast<std::int16_t>(number);
  return find_window_record([n](const CanvasWindowRecord& r) { return r.number == n; }, record);
}

DriverStatus find_canvas_window_by_frame(HWND frame, CanvasWindowRecord** record) {
  return find_window_record([frame](const CanvasWindowRecord& r) { return r.frame == frame; },
                            record);
}

void get_window_size(int driver_number, int* width, int* height) {
  CanvasWindowRecord* r = nullptr;
  RECT w{};
  if (find_canvas_window_by_number(driver_to_canvas_number(driver_number), &r) != 1 ||
      !GetWindowRect(r->frame, &w))
    return;
  *width = w.right - w.left;
  *height = w.bottom - w.top;
}

HWND canvas_window_frame(int number) {
  CanvasWindowRecord* r = nullptr;
  return find_canvas_window_by_number(number, &r) == 1 ? r->frame : nullptr;
}

DriverStatus create_canvas_window(const char* label, const RECT& rect, int window_type,
                                  int units, int zoom_flag, int* number) {
  const int n = next_free_number();
  if (n < 0) return 0;
  HWND frame = nullptr, drawing = nullptr;
  if (!create_canvas_frame(rect, &frame, &drawing)) return 0;
  if (list_first(kCanvasWindowList) != 1) {
    DriverStatus s = list_create(kCanvasWindowList);
    if (s != 1) {
      DestroyWindow(frame);
      return s;
    }
  }
  std::unique_ptr<CanvasWindowRecord> rec(new (std::nothrow) CanvasWindowRecord);
  if (!rec) {
    DestroyWindow(frame);
    return kNoMemory;
  }
  *rec = CanvasWindowRecord{frame, drawing, window_type, static_cast<std::int16_t>(n),
                            kCanvasWindowMark};
  DriverStatus s = list_insert(kCanvasWindowList, 0, rec.get());
  if (s != 1) {
    DestroyWindow(frame);
    return s;
  }
  CanvasWindowRecord* r = rec.release();
  // An off-screen canvas has no label and no title.
  if (!label) {
    SetWindowText(frame, "");
  } else if (*label) {
    SetWindowText(frame, label);
  } else {
    char title[30];
    std::snprintf(title, sizeof title, "View %d", n);
    SetWindowText(frame, title);
  }
  set_zoom_menu(frame, zoom_flag);
  create_canvas_object(drawing, n, window_type, units);
  if (read_window_stats()) set_motion_callback(drawing, measure_motion);
  set_anchor_callback(drawing, measure_anchor);
  set_cursor_callback(drawing, cursor_callback);
  focus_in(*r);
  HMENU system = GetSystemMenu(frame, FALSE);
  if (system) {
    AppendMenu(system, MF_SEPARATOR, 0, nullptr);
    AppendMenu(system, MF_STRING, kCmdAlwaysOnTop, "Always On &Top");
    if (mod().next_on_top) {
      CheckMenuItem(system, kCmdAlwaysOnTop, MF_BYCOMMAND | MF_CHECKED);
      set_window_topmost(frame, 1);
      mod().next_on_top = 0;
    }
  }
  if (number) *number = n;
  return 1;
}

namespace {
// Frees the canvas and the record of a canvas window whose frame goes.
void forget_canvas_window(CanvasWindowRecord* r) {
  const int number = r->number;
  HWND frame = r->frame;
  destroy_canvas_object(r->drawing);
  if (read_window_stats()) destroy_drawing_status_line(frame);
  if (mod().focused == frame) mod().focused = nullptr;
  for (ListItem* i = list_head(kCanvasWindowList); i; i = i->next)
    if (i->object == r) {
      list_set_current(kCanvasWindowList, i);
      list_remove_current(kCanvasWindowList);
      break;
    }
  std::unique_ptr<CanvasWindowRecord> owner(r);
  free_line_buffer();
  display_calls().CANCLR(number);
}
}  // namespace

DriverStatus close_canvas_window(HWND frame) {
  CanvasWindowRecord* r = nullptr;
  DriverStatus s = find_canvas_window_by_frame(frame, &r);
  if (s != 1) return s;
  if (r->number == get_default_canvas()) return 0;
  forget_canvas_window(r);
  if (get_mdi_client() && GetParent(frame) == get_mdi_client())
    SendMessage(get_mdi_client(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(frame), 0);
  else
    DestroyWindow(frame);
  return 1;
}

DriverStatus close_all_canvas_windows() {
  while (list_first(kCanvasWindowList) == 1) {
    auto* r = static_cast<CanvasWindowRecord*>(list_head(kCanvasWindowList)->object);
    // A window that does not close would be met again and again: stop.
    if (!r || close_canvas_window(r->frame) != 1) return 0;
  }
  return 1;
}

DriverStatus show_canvas_window(int number, int flag) {
  HWND f = canvas_window_frame(number);
  if (!f) return 0;
  ShowWindow(f, flag == 1 ? SW_SHOW : SW_HIDE);
  return 1;
}

DriverStatus raise_canvas_window(int number) {
  CanvasWindowRecord* r = nullptr;
  DriverStatus s = find_canvas_window_by_number(number, &r);
  if (s != 1) return s;
  set_up_palette(r->drawing);
  HMENU system = GetSystemMenu(r->frame, FALSE);
  const bool checked =
      system && (GetMenuState(system, kCmdAlwaysOnTop, MF_BYCOMMAND) & MF_CHECKED) != 0;
  if (!checked) set_window_topmost(r->frame, 1);
  SetActiveWindow(r->frame);
  SetForegroundWindow(r->frame);
  SetFocus(r->frame);
  if (!checked) set_window_topmost(r->frame, 0);
  return 1;
}

DriverStatus protect_first_canvas_window(int number) {
  HWND f = canvas_window_frame(number);
  if (!f || get_mdi_client()) return f ? 1 : 0;
  delete_menu_item(f, kCmdQuit);
  enable_close_command(f, 0);
  DrawMenuBar(f);
  return 1;
}

DriverStatus set_zoom_menu_by_type(int window_type, int zoom_flag) {
  for_each_canvas_window([&](CanvasWindowRecord& r) {
    if (r.window_type == window_type) set_zoom_menu(r.frame, zoom_flag);
  });
  return 1;
}

DriverStatus enable_zoom_popup_by_type(int window_type, int flag) {
  for_each_canvas_window([&](CanvasWindowRecord& r) {
    if (r.window_type != window_type) return;
    enable_menu_item_by_position(r.frame, 0, flag);
    redraw_menu_bar(r.frame);
  });
  return 1;
}

void reset_canvas_window_numbers() { mod().counter = -1; }
void set_next_canvas_on_top(int flag) { mod().next_on_top = flag; }
void set_cursor_mode(std::int32_t mode) { mod().cursor_mode = mode; }
std::int32_t get_cursor_mode() { return mod().cursor_mode; }
HWND get_focused_canvas_frame() { return mod().focused; }

DriverStatus set_canvas_window_height(int number, int height) {
  HWND f = canvas_window_frame(number);
  if (!f) return 0;
  RECT r{};
  get_window_rect(f, &r);
  return MoveWindow(f, r.left, r.top, r.right - r.left, height, TRUE) ? 1 : 0;
}

Measurement get_measurement() {
  const MeasureState& m = measure();
  return Measurement{m.x0, m.y0, m.dx, m.dy, m.distance, m.radius, m.area, m.count, m.polygon};
}

LRESULT CanvasWndProc(HWND window, UINT message, WPARAM wp, LPARAM lp) {
  CanvasWindowRecord* frame_rec = nullptr;
  const bool is_frame = find_canvas_window_by_frame(window, &frame_rec) == 1;
  CanvasWindowRecord* parent_rec = nullptr;
  const bool is_drawing = !is_frame && find_canvas_window_by_frame(GetParent(window), &parent_rec) == 1;
  switch (message) {
    case WM_SIZE:
      if (is_frame && !mod().size_move && wp != 1 /* minimised */) layout(window);
      break;
    case WM_ENTERSIZEMOVE: mod().size_move = true; break;
    case WM_EXITSIZEMOVE:
      mod().size_move = false;
      if (is_frame) layout(window);
      break;
    case WM_SETFOCUS:
      if (is_frame) focus_in(*frame_rec);
      else if (is_drawing) mod().focused = parent_rec->frame;
      break;
    case WM_KILLFOCUS: {
      HWND to = reinterpret_cast<HWND>(wp);
      if (is_frame && to != frame_rec->drawing) focus_out();
      else if (is_drawing && to != parent_rec->frame) focus_out();
      break;
    }
    case WM_CLOSE:
      if (is_frame) close_canvas_window(window);
      return 0;
    case WM_DESTROY:
      // A frame destroyed from outside (with the MDI frame): its canvas goes
      // too, and a default canvas is no longer open.
      if (is_frame) {
        if (frame_rec->number == get_default_canvas()) set_default_canvas(-1);
        forget_canvas_window(frame_rec);
      }
      break;
    case WM_COMMAND: {
      const UINT id = LOWORD(wp);
      if (id >= kCmdCreate && id <= kCmdQuit) {
        if (is_frame) {
          CanvasWindowRecord rec = *frame_rec;
          run_command(rec, id);
        }
        return 0;
      }
      break;
    }
    case WM_SYSCOMMAND:
      if (is_frame && LOWORD(wp) == kCmdAlwaysOnTop) {
        HMENU system = GetSystemMenu(window, FALSE);
        const bool checked = (GetMenuState(system, kCmdAlwaysOnTop, MF_BYCOMMAND) & MF_CHECKED) != 0;
        CheckMenuItem(system, kCmdAlwaysOnTop, MF_BYCOMMAND | (checked ? MF_UNCHECKED : MF_CHECKED));
        set_window_topmost(window, checked ? 0 : 1);
      }
      break;
    case WM_QUERYNEWPALETTE:
      if (is_frame) return realize_window_palette(frame_rec->drawing, FALSE);
      break;
    case WM_PALETTECHANGED:
      if (is_frame && reinterpret_cast<HWND>(wp) != window) realize_window_palette(frame_rec->drawing, TRUE);
      return 0;
    default: break;
  }
  return pass_on(window, message, wp, lp);
}

}  // namespace display
