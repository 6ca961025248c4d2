// Form-level entries of the widget toolkit: creation with a pending
// placement, showing (fit, place, focus), placement relative to the screen,
// a form or a canvas window, the menu forms, focus, menu item states,
// enabling, the geometry queries and the timed message form.
#include "display/widgets/form_ops.h"

#include <cmath>
#include <cstring>

#include "display/canvas/canvas_records.h"
#include "display/canvas/canvas_windows.h"
#include "display/widgets/fit_form.h"
#include "display/widgets/form_controls.h"
#include "display/widgets/forms.h"
#include "display/mdi/mdi_frame.h"
#include "display/widgets/runtime_menus.h"
#include "display/widgets/widget_bindings.h"
#include "display/widgets/widget_fonts.h"
#include "display/widgets/widgets.h"
#include "display/bridge/window_wrappers.h"
#include "vkbase/messages.h"

namespace display {
namespace {

// SHOWFORM takes no arguments, so the form id, placement and size travel to it from CREATEFORM
// through this record. There is a single slot: a second CREATEFORM before SHOWFORM replaces the
// first form's entry.
struct PendingPlacement {
  std::int32_t form = 0;
  window_placement placement;
  window_size size;
};

PendingPlacement& pending() {
  static PendingPlacement p;
  return p;
}

std::string& title_buffer() {
  static std::string t;
  return t;
}

int frame_width() { return GetSystemMetrics(SM_CXFRAME); }
int frame_height() { return GetSystemMetrics(SM_CYFRAME); }
int caption_height() { return GetSystemMetrics(SM_CYCAPTION); }

// The rectangle a menu form starts with, taken as dialog units.
RECT menu_form_start() { return RECT{0, 0, 2, frame_height() + caption_height()}; }

// Form size in dialog units; a record without both sides is rewritten with
// the form's current size.
void get_form_size_units(int form, window_size& size, int* w, int* h) {
  // One side of 0 is enough to count the size as not given, and then both sides come from the
  // form. Given sides are pixels and are converted here.
  if (size.width != 0 && size.height != 0) {
    point_to_units(form, size.width, size.height, w, h);
    return;
  }
  RECT r{};
  get_form_rect(form, &r);
  *w = r.right - r.left;
  *h = r.bottom - r.top;
  size = window_size{0, *w, *h};
}

// The frame window of canvas window `number`, or of the current canvas
// (number -1), in the form's dialog units.
DriverStatus canvas_reference(int form, int number, RECT* r) {
  // A negative number asks for the canvas under the current window. That window may be a child
  // inside the frame, so the loop climbs the parents until one is a known canvas frame, and 0 is
  // returned when the top is reached without one.
  if (number < 0) {
    HWND w = nullptr;
    if (get_current_window(&w) != 1) return 0;
    CanvasWindowRecord* c = nullptr;
    while (w && find_canvas_window_by_frame(w, &c) != 1) w = GetParent(w);
    if (!w || !c) return 0;
    number = c->number;
  }
  return get_canvas_rect_units(form, number, r);
}

// The chosen point of the reference rectangle in x and y, with the size of that whole rectangle,
// which place_by_anchor needs for the codes that put a form beside or inside it.
struct Anchor {
  int x = 0, y = 0, width = 0, height = 0;
};

DriverStatus get_reference_anchor(int reference, int form, int anchor, int dx, int dy,
                                  Anchor* out) {
  RECT r{};
  DriverStatus s = 0;
  // A reference of -2 is the current canvas, 0 or more is a form id, and -10 or less is a canvas
  // window, so that -13 gives window 3. Other values leave the status at 0 and fall through to the
  // screen.
  if (reference == -2) s = canvas_reference(form, -1, &r);
  else if (reference >= 0) s = get_form_rect(reference, &r);
  else if (reference <= -10) s = canvas_reference(form, -(reference + 10), &r);
  // The screen also stands in when the named form or canvas is not found. Only on this path are dx
  // and dy converted from pixels; otherwise they are added as dialog units.
  if (s != 1) {
    int sw = 0, sh = 0;
    get_screen_units(form, &sw, &sh);
    r = RECT{0, 0, sw, sh};
    point_to_units(form, dx, dy, &dx, &dy);
  }
  const int L = r.left, T = r.top, W = r.right - r.left, H = r.bottom - r.top;
  const int R = L + W, B = T + H, CX = L + W / 2, CY = T + H / 2;
  int x = 0, y = 0;
  // Codes 11 to 19 walk a grid of three by three points row by row, and code 0 is an offset from
  // the top left corner. With left 10, top 20, width 100 and height 40, code 15 gives the centre
  // (60, 40).
  switch (anchor) {
    case 0: x = L + dx, y = T + dy; break;
    case 11: x = L, y = T; break;
    case 12: x = CX, y = T; break;
    case 13: x = R, y = T; break;
    case 14: x = L, y = CY; break;
    case 15: x = CX, y = CY; break;
    case 16: x = R, y = CY; break;
    case 17: x = L, y = B; break;
    case 18: x = CX, y = B; break;
    case 19: x = R, y = B; break;
    default: return 0;
  }
  *out = Anchor{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                static_cast<std::int16_t>(W), static_cast<std::int16_t>(H)};
  return 1;
}

// Picks the top left corner by placement code: -99999 for the origin, -1 for the next cascade
// step, 0 for a pixel point, and anything else relative to a reference. An unknown anchor or code
// leaves the origin, and negative coordinates are raised to 0.
POINT get_form_origin(int form, const window_placement& p, int w, int h) {
  POINT c{0, 0};
  if (p.code == -99999) return c;
  if (p.code == -1) {
    c.x = c.y = next_form_cascade();
  } else if (p.code == 0) {
    int x = 0, y = 0;
    point_to_units(form, p.x, p.y, &x, &y);
    c = POINT{x, y};
  } else {
    Anchor a;
    std::int16_t x = 0, y = 0;
    if (get_reference_anchor(p.reference, form, p.anchor, p.dx, p.dy, &a) == 1 &&
        place_by_anchor(w, h, p.code, a.x, a.y, a.width, a.height, p.x, p.y, &x, &y) == 1)
      c = POINT{x, y};
  }
  if (c.x < 0) c.x = 0;
  if (c.y < 0) c.y = 0;
  return c;
}

// Widens a menu form until its menu bar lies on one line, then takes back
// the client area below it.
void fit_menu_bar_by_steps(int form, HWND window) {
  RECT r{};
  get_form_rect(form, &r);
  RECT c{};
  GetClientRect(window, &c);
  // A client height of 0 is taken to mean that the wrapped bar still fills the window. The width
  // bound ends the search when no client area ever appears; a width of 3000 still grows once more,
  // to 3002.
  while (c.bottom - c.top == 0 && r.right - r.left < 3001) {
    r.right += 2;
    set_form_rect(form, r);
    GetClientRect(window, &c);
  }
  // Here r is a local copy on purpose of the count: moving the window makes on_form_move rewrite
  // the layout rectangle from pixels, and stepping from that would let rounding disturb the one
  // unit steps.
  while (c.bottom - c.top > 0 && r.bottom - r.top > 1) {
    r.bottom -= 1;
    set_form_rect(form, r);
    GetClientRect(window, &c);
  }
  RECT w{};
  GetWindowRect(window, &w);
  keep_rect_on_screen(window, w);
}

// The window as wide as its menu bar on one line.
void fit_menu_bar_to_last_item(HWND window) {
  RECT w{};
  GetWindowRect(window, &w);
  // The right edge goes out to x = 20000 so that the items have room on one line before the last
  // one is measured.
  MoveWindow(window, w.left, w.top, 20000 - w.left, w.bottom - w.top, TRUE);
  HMENU bar = GetMenu(window);
  RECT item{};
  if (!GetMenuItemRect(window, bar, static_cast<UINT>(GetMenuItemCount(bar) - 1), &item)) return;
  // GetMenuItemRect answers in screen coordinates, so the item's right and bottom edges can be
  // used directly as window edges once the frame is added.
  w.right = item.right + frame_width() + 20;
  w.bottom = item.bottom + frame_height();
  keep_rect_on_screen(window, w);
}

void fit_menu_bar(int form, HWND window) {
  if (windows_version_is_4x() == 1) fit_menu_bar_to_last_item(window);
  else fit_menu_bar_by_steps(form, window);
}

// The rectangle of a form holding the menu as its menu bar, measured on a
// scratch form standing outside the MDI frame.
DriverStatus measure_menu_form(HMENU menu, const window_placement& placement, window_size& size,
                               RECT* out) {
  // With the client set to null, create_form makes an ordinary top-level window, which can carry
  // its own menu bar; an MDI child cannot. The client must be put back on each way out, or later
  // forms would be made outside the frame.
  HWND client = get_mdi_client();
  set_mdi_client(nullptr);
  DriverStatus s = create_form(kMeasureForm, "Dummy", nullptr, -1, 0, menu_form_start());
  if (s == 1) {
    HWND w = nullptr;
    get_form_window(kMeasureForm, &w);
    // The menu is set on the window directly and not stored in the layout, so free_form finds no
    // menu to destroy when the scratch form closes.
    SetMenu(w, menu);
    // This has to be read before place_form, which fills in a size record that lacks a side.
    const bool auto_size = size.width == 0 && size.height == 0;
    set_form_rect(kMeasureForm, place_form(kMeasureForm, placement, size));
    if (auto_size) fit_menu_bar(kMeasureForm, w);
    get_form_rect(kMeasureForm, out);
    SetMenu(w, nullptr);  // the menu stays with its owner
    close_form(kMeasureForm);
  }
  set_mdi_client(client);
  return s == 1 ? 1 : 0;
}

// CREATEMENUFORM and CREATEPULLDOWNFORM: `bar_mode` is the mode that makes
// a menu bar (the others make menu buttons).
void create_menu_form(int bar_mode, const int& mode, const int& form, const char* title,
                      window_placement& placement, window_size& size, int& status) {
  // The bar mode also selects the builder: 8 uses the pulldown menu, 1 the plain one.
  const bool pulldown = bar_mode == 8;
  const bool bar = mode == bar_mode;
  const bool mdi = get_mdi_client() != nullptr;
  RECT measured{};
  bool have_measure = false;
  // Under MDI the menu belongs to the frame, so the form has no bar of its own to fit, and its
  // rectangle is measured on the scratch form before the real form exists.
  if (mdi && bar) {
    HMENU menu = nullptr;
    if (pulldown) build_pulldown_menu(0, &menu, 0);
    else menu_build_bar(0, &menu);
    set_frame_menu(form, menu);
    have_measure = measure_menu_form(menu, placement, size, &measured) == 1;
  }
  if (create_form(form, title, nullptr, -1, 0, menu_form_start()) != 1) {
    status = 10;
    return;
  }
  if (!mdi) {
    DriverStatus s = pulldown ? set_form_pulldown(form, bar ? 0 : 1, 0)
                              : set_form_menu(form, bar ? 0 : 1);
    if (s != 1) {
      status = 10;
      return;
    }
  }
  bool auto_size = size.width == 0 && size.height == 0;
  RECT r = place_form(form, placement, size);
  // The measured rectangle already includes the fitted bar, so the fitting below is switched off.
  // If measuring failed, the rectangle from place_form stays in use.
  if (mdi) {
    auto_size = false;
    if (have_measure) r = measured;
  }
  set_form_rect(form, r);
  HWND w = nullptr;
  get_form_window(form, &w);
  if (bar && auto_size) fit_menu_bar(form, w);
  if (!mdi) show_form(form, 1);
  focus_form(form);
  status = 0;
}

}  // namespace

// ---- pending placement, placement ------------------------------------------------

void save_form_placement(int form, const window_placement& placement, const window_size& size) {
  pending() = PendingPlacement{form, placement, size};
}

// The counter is shared by all callers and lasts as long as the process; closing a form does not
// give its step back.
std::int16_t next_form_cascade() {
  static std::int16_t next = 50;
  std::int16_t v = next;
  next = static_cast<std::int16_t>(next + 25);
  if (next > 500) next = 50;
  return v;
}

DriverStatus place_by_anchor(int w, int h, int code, int ax, int ay, int W, int H, int x, int y,
                             std::int16_t* cx, std::int16_t* cy) {
  int px = 0, py = 0;
  // Codes 1 to 5 set the form above, below, left of, right of or centred in the reference, and 6
  // offsets it by x and y. Codes 11 to 19 name the point of the form that lies on the anchor: a 40
  // x 20 form with code 15 at (100, 50) gets the corner (80, 40).
  switch (code) {
    case 1: case 17: px = ax, py = ay - h; break;
    case 2: px = ax, py = ay + H; break;
    case 3: case 13: px = ax - w, py = ay; break;
    case 4: px = ax + W, py = ay; break;
    case 5: px = ax + (W - w) / 2, py = ay + (H - h) / 2; break;
    case 6: px = ax + x, py = ay + y; break;
    case 11: px = ax, py = ay; break;
    case 12: px = ax - w / 2, py = ay; break;
    case 14: px = ax, py = ay - h / 2; break;
    case 15: px = ax - w / 2, py = ay - h / 2; break;
    case 16: px = ax - w, py = ay - h / 2; break;
    case 18: px = ax - w / 2, py = ay - h; break;
    case 19: px = ax - w, py = ay - h; break;
    default: return 0;
  }
  // Held inside the screen as its pixel size gives it.
  const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  // Only the right and bottom edges are held. A form larger than the limit gives a negative
  // corner, which get_form_origin raises to 0.
  if (px + w > sw) px = sw - w;
  if (py + h > sh) py = sh - h;
  *cx = static_cast<std::int16_t>(px);
  *cy = static_cast<std::int16_t>(py);
  return 1;
}

RECT place_form(int form, const window_placement& placement, window_size& size) {
  int w = 0, h = 0;
  // The size comes first because most placement codes need the form's width and height to find its
  // corner.
  get_form_size_units(form, size, &w, &h);
  POINT c = get_form_origin(form, placement, w, h);
  RECT r{c.x, c.y, c.x + w, c.y + h};
  int sw = 0, sh = 0;
  if (get_screen_units(form, &sw, &sh) != 1) return r;
  // The left edge is tested after the right one, so a form wider than the screen keeps its left
  // side visible: width 120 on a screen of 100 moves to -20 and then back to 0.
  if (r.right > sw) OffsetRect(&r, -(r.right - sw), 0);
  if (r.left < 0) OffsetRect(&r, -r.left, 0);
  if (r.top < 0) OffsetRect(&r, 0, -r.top);
  if (r.bottom > sh) OffsetRect(&r, 0, -(r.bottom - sh));
  return r;
}

DriverStatus text_cell_rect(int form, int column, int row, int length, int lines, RECT* units) {
  std::int16_t cw = 0, ch = 0;
  DriverStatus s = get_form_units(form, nullptr, &cw, &ch);
  if (s != 1) return s;
  // A gap of 63 percent of the character height lies above each row, and columns and rows count
  // from 1. With 8 x 16 characters the gap is 10, so column 3, row 2 starts at (16, 36), and 5
  // characters on 2 lines measure 40 x 42 pixels.
  const auto g = static_cast<std::int16_t>(std::trunc(static_cast<float>(ch) * 0.63f));
  const auto left = static_cast<std::int16_t>(cw * (column - 1));
  const auto top = static_cast<std::int16_t>((row - 1) * ch + row * g);
  const auto width = static_cast<std::int16_t>(length * cw);
  const auto height = static_cast<std::int16_t>(g * (lines - 1) + lines * ch);
  pixels_to_units(cw, ch, RECT{left, top, left + width, top + height}, units);
  return 1;
}

void keep_rect_on_screen(HWND window, RECT r) {
  const int W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);
  if (r.right > W) OffsetRect(&r, -(r.right - W), 0);
  if (r.bottom > H) OffsetRect(&r, 0, -(r.bottom - H));
  // Setting an edge to 0 leaves the opposite edge where it is, so such a rectangle shrinks. On a
  // screen 800 wide, 0 to 900 becomes -100 to 800 and ends as 0 to 800.
  if (r.left < 0) r.left = 0;
  if (r.top < 0) r.top = 0;
  MoveWindow(window, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

// Window procedures run inside this call, so a form may have been changed or closed by the time it
// returns.
void dispatch_pending_messages() {
  MSG m{};
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

void set_title_buffer(const char* text) {
  // A null text empties the buffer. strnlen stops at the capacity, so a longer text is cut without
  // being read to its end.
  title_buffer().assign(text ? text : "", text ? strnlen(text, kTitleCapacity) : 0);
}

std::string take_title_buffer() {
  std::string t;
  t.swap(title_buffer());
  return t;
}

// ---- entries ----------------------------------------------------------------------

void CREATEFORM(const int&, const int&, const int& form, const char* title, const int&,
                window_placement& placement, window_size& size, const int& menu_flag, int& status) {
  char face[64] = {};
  std::int16_t points = 0;
  get_form_font_settings(face, sizeof face, &points);
  // The 40 x 40 rectangle is provisional, since SHOWFORM fits and places the form. Without a
  // configured face the null name makes set_form_font keep the font and only measure it.
  if (create_form(form, title, face[0] ? face : nullptr, points, 0, RECT{0, 0, 40, 40}) != 1) {
    status = 10;
    return;
  }
  // Saved only after the form exists, so a failed creation leaves an earlier pending entry as it
  // was.
  save_form_placement(form, placement, size);
  if (menu_flag == 1) set_form_pulldown(form, 0, 1);
  status = 0;
}

// Fitting comes before placing, because place_form takes the form's current size when the caller
// gave none. Messages are dispatched last so that the form can paint before the caller goes on.
void SHOWFORM() {
  PendingPlacement p = pending();
  pending() = PendingPlacement{};
  fit_form_window(p.form);
  set_form_rect(p.form, place_form(p.form, p.placement, p.size));
  show_form(p.form, 1);
  focus_form(p.form);
  dispatch_pending_messages();
}

void DESTROYFORM(const int& form) { close_form(form); }
void CLOSEFORM(const int& form) { close_form(form); }
void CLOSEBUTTONFORM(const int& form) { close_form(form); }

void WAITFORM(int& item, int& form, int& code) {
  std::int16_t i = 0, c = 0;
  wait_for_form_event(&form, &i, &c);
  item = i;
  code = c;
}

void DISABLEFORMS() { enable_all_forms(0); }

// A null array or a count of 0 or less does nothing, and the result for each id is ignored, so one
// unknown form does not stop the rest.
void ENABLEFORMS(const int& count, const int* forms) {
  for (int i = 0; forms && i < count; ++i) enable_form(forms[i], 1);
}

void GETFORMRECT(const int& form, int& x, int& y, int& width, int& height) {
  // A negative form id asks for the screen. The results are pixels, unlike those of get_form_rect;
  // on failure x and y are -99999 and width and height stay unchanged.
  if (form < 0) {
    x = y = 0;
    width = GetSystemMetrics(SM_CXSCREEN);
    height = GetSystemMetrics(SM_CYSCREEN);
    return;
  }
  HWND w = nullptr;
  RECT r{};
  if (get_form_window(form, &w) != 1 || !GetWindowRect(w, &r)) {
    x = y = -99999;
    return;
  }
  x = r.left;
  y = r.top;
  width = r.right - r.left;
  height = r.bottom - r.top;
}

// Height comes before width in the argument list, the reverse of GETFORMRECT. On failure only
// status is written.
void GETFORMSIZE(const int& form, int& x, int& y, int& height, int& width, int& status) {
  HWND w = nullptr;
  RECT r{};
  if (get_form_window(form, &w) != 1 || !GetWindowRect(w, &r)) {
    status = -1;
    return;
  }
  x = r.left;
  y = r.top;
  height = r.bottom - r.top;
  width = r.right - r.left;
  status = 0;
}

void FORMNOP(const int&) {}

void CREATEMENUFORM(const int& mode, const int& form, const char* title, const int&,
                    window_placement& placement, window_size& size, int& status) {
  create_menu_form(1, mode, form, title, placement, size, status);
}

void CREATEPULLDOWNFORM(const int& mode, const int& form, const char* title, const int&,
                        window_placement& placement, window_size& size, int& status) {
  create_menu_form(8, mode, form, title, placement, size, status);
}

void SETWIDGETFOCUS(const int& widget, const int& form, const int& mode) {
  if (mode != -2 && mode <= 0) return;
  const auto id = static_cast<std::int16_t>(widget);
  int code = 0;
  if (get_widget_value_code(form, id, &code) != 1 || (code != kListBox && code != kEdit)) return;
  FormRecord* f = nullptr;
  if (find_form(form, &f) != 1 || !f->layout) return;
  // Focus is not taken from another window: the widget is only remembered, and WM_ACTIVATE gives
  // it the focus when the form becomes active.
  if (GetActiveWindow() != f->window) {
    set_form_focus_item(form, id);
    return;
  }
  // A disabled control cannot take the focus, so the form is enabled for a moment. Disabling it
  // again stores the new focus in saved_focus, from where it returns when the form is next
  // enabled.
  const bool disabled = f->layout->enabled == 0;
  if (disabled) enable_form(form, 1);
  focus_control(form, id);
  if (disabled) enable_form(form, 0);
}

void GETWIDGETCORNER(const int& widget, const int& form, int& x, int& bottom) {
  HWND w = nullptr;
  RECT r{};
  if (get_control_window(form, static_cast<std::int16_t>(widget), &w) != 1 ||
      !GetWindowRect(w, &r))
    return;
  x = r.left;
  bottom = r.bottom;
}

void GETFOCUSWIDGET(const int& form, int& widget) {
  std::int16_t id = 0;
  widget = get_form_focus(form, &id) == 1 ? id : 0;
}

void ADDMENUITEMS(const char* text, const int&, const int&, const int& count, const int& first) {
  // The first item counted from 1 and the count become a first and last index counted from 0:
  // first 3 with count 4 gives 2 to 5.
  menu_add_entry(text, 1, first - 1, first + count - 2);
}

void ADDPOPUPMENU(const char* text, const int& id, const int&) {
  menu_add_item(id, text, 0, nullptr, nullptr, 1, 0, -1);
}

void CHECKFORMMENU(const int& form, const int& item, const int& flag) {
  check_form_menu_item(form, static_cast<UINT>(item), flag);
}

void ENABLEFORMMENU(const int& form, const int& position, const int& flag) {
  enable_form_menu_item(form, static_cast<UINT>(position), flag);
}

void SHOWMESSAGE(const char* text, const int& seconds, const int& mode) {
  const char* t = text ? text : "";
  if (mode == 0) {
    informC(t, static_cast<int>(std::strlen(t)));
    call_cmdtim(" ", seconds);
    return;
  }
  // A caller's own form 2500 is left alone.
  if (create_form(kMessageForm, "Message", nullptr, -1, 0, RECT{}) != 1) return;
  HWND fw = nullptr, label = nullptr;
  std::int16_t cw = 0, ch = 0;
  get_form_window(kMessageForm, &fw);
  // The label starts with an empty rectangle; fit_place_label sizes it once the form's units are
  // known.
  create_control(kLabel, kMessageForm, kMessageLabel, t, 0, 0, 0, 0, 0);
  get_form_units(kMessageForm, nullptr, &cw, &ch);
  get_control_window(kMessageForm, kMessageLabel, &label);
  fit_place_label(label, cw, ch, 1, 1, static_cast<int>(std::strlen(t)), t);
  const int W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);
  RECT r{};
  GetWindowRect(label, &r);
  const int x = (W - (r.right - r.left)) / 2, y = (H - (r.bottom - r.top)) / 2;
  // The form was created with an empty rectangle at the origin, so the label's right and bottom
  // edges already include the frame and caption before it and can serve as the window's width and
  // height.
  MoveWindow(fw, x - 2, y - 2, r.right + 5, r.bottom + 5, TRUE);
  InvalidateRect(fw, nullptr, TRUE);
  show_form(kMessageForm, 1);
  // Timer 1 is the one whose WM_TIMER posts an event and so ends the wait below. Negative seconds
  // count as 0, and 3 gives 3000 milliseconds.
  SetTimer(fw, 1, static_cast<UINT>(seconds > 0 ? seconds : 0) * 1000u, nullptr);
  // Any form event ends the wait, not just the timer, and the null arguments discard what it was.
  wait_for_form_event(nullptr, nullptr, nullptr);
  close_form(kMessageForm);
}

}  // namespace display
