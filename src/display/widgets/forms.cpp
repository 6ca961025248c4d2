// Forms: run-time dialogs of the class "DialogClass", their records, the
// routing of their commands into the one form event and the widget modal
// loop.
#include "display/widgets/forms.h"

#include <algorithm>
#include <new>

#include "display/canvas/canvas_windows.h"
#include "display/widgets/fit_form.h"
#include "display/widgets/form_controls.h"
#include "display/mdi/mdi_frame.h"
#include "display/canvas/palette.h"
#include "display/widgets/widget_fonts.h"
#include "display/widgets/picture_buttons.h"
#include "display/canvas/scroll_canvas.h"
#include "display/widgets/sliders.h"
#include "display/widgets/runtime_menus.h"
#include "display/widgets/toolbar.h"
#include "display/widgets/widgets.h"
#include "display/bridge/window_wrappers.h"
#include "display/bridge/xlib.h"

namespace display {

namespace {

constexpr const char* kModule = "graphics/win32/widgets/createdlg";
constexpr const char* kClassName = "DialogClass";
constexpr int kAcceleratorTable = 103;

// Settings shared by all forms: whether new forms start on top, and the one modeless box whose
// keys wait_for_form_event hands to IsDialogMessage.
struct WidgetState {
  int topmost_default = 0;
  HWND modeless_box = nullptr;
};

WidgetState& st() {
  static WidgetState s;
  return s;
}

// GetModuleHandle only finds a module that is already loaded and takes no reference on it; the
// result is null when the module is not loaded.
HINSTANCE resources() { return GetModuleHandle("vkqorres"); }

// Asked afresh on each use, which is what lets measure_menu_form leave MDI mode for one form by
// clearing the client.
bool mdi_up() { return get_mdi_client() != nullptr; }

// Returns 1 for a match, 0 for none and kFormMark when a record carries a wrong mark, so callers
// must compare with 1 and not test for nonzero. A null out only asks whether a match exists.
template <class Match>
DriverStatus find_form_where(Match match, FormRecord** out) {
  if (list_first(kFormList) != 1) return 0;
  for (ListItem* i = list_head(kFormList); i; i = i->next) {
    auto* r = static_cast<FormRecord*>(i->object);
    if (!r) continue;
    if (r->mark != kFormMark) return kFormMark;
    if (match(*r)) {
      if (out) *out = r;
      return 1;
    }
  }
  return 0;
}

void register_dialog_class() {
  WNDCLASS wc{};
  // Each create_form comes through here, so a class that is already registered ends the call
  // before a second brush is made.
  if (GetClassInfo(GetModuleHandle(nullptr), kClassName, &wc)) return;
  wc.style = 0;
  wc.lpfnWndProc = DialogClassWndProc;
  wc.hInstance = GetModuleHandle(nullptr);
  wc.hIcon = LoadIcon(resources(), MAKEINTRESOURCE(101));
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  // The colour is read once, at registration; a later change of the system colours does not reach
  // this brush.
  wc.hbrBackground = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  wc.lpszMenuName = "MainMenu";
  wc.lpszClassName = kClassName;
  if (!RegisterClass(&wc)) report_api_error(kModule, 1174, "RegisterClass", GetLastError());
}

DriverStatus add_form_record(int form, FormRecord** out) {
  if (list_first(kFormList) != 1) {
    DriverStatus s = list_create(kFormList);
    if (s != 1) return s;
  }
  // A form id can be in use only once. SHOWMESSAGE relies on this refusal to leave an existing
  // form with its id alone.
  if (find_form(form, nullptr) == 1) return 0;
  // The list stores a plain pointer, so the unique_ptr keeps ownership until the insertion has
  // succeeded. Each earlier return frees the record and its layout.
  std::unique_ptr<FormRecord> r(new (std::nothrow) FormRecord);
  if (!r) return kNoMemory;
  r->layout.reset(new (std::nothrow) FormLayout);
  if (!r->layout) return kNoMemory;
  r->id = form;
  r->control_list = new_list_id();
  r->layout->style = WS_OVERLAPPEDWINDOW | (mdi_up() ? WS_CHILD | WS_CLIPSIBLINGS : 0);
  // A state of 1 means the item was enabled, so enabling a form that was never disabled does not
  // leave items out.
  r->layout->menu_states.fill(1);
  DriverStatus s = list_insert(kFormList, 0, r.get());
  if (s != 1) return s;
  *out = r.release();
  return 1;
}

void remove_form_record(FormRecord* r) {
  // The entry leaves the list before the record is deleted at the end of the scope, so the list
  // does not hold a dangling pointer.
  list_remove_object(kFormList, r);
  std::unique_ptr<FormRecord> owner(r);
}

int frame_width() { return GetSystemMetrics(SM_CXFRAME); }
int frame_height() { return GetSystemMetrics(SM_CYFRAME); }

// The window's screen rectangle in the form's dialog units becomes the
// layout rectangle.
void on_form_move(HWND window) {
  // Messages sent while the window is still being created find no record, because create_form
  // stores the handle only afterwards; they are ignored here.
  FormRecord* f = nullptr;
  if (find_form_by_window(window, &f) != 1 || !f->layout) return;
  RECT r{};
  if (!GetWindowRect(window, &r)) return;
  // Until set_form_font has measured the font there is no scale to convert pixels with.
  if (f->layout->unit_width == 0 || f->layout->unit_height == 0) return;
  pixels_to_units(f->layout->unit_width, f->layout->unit_height, r, &f->layout->rect);
}

// Steps 1-3 of enabling or disabling: focus, controls, Close item, flag.
void switch_form(FormRecord& f, int flag) {
  // The focus is read before the controls are disabled, because a control loses the focus when it
  // is disabled.
  if (!flag) f.layout->saved_focus = GetFocus();
  enable_form_controls(f.id, flag);
  f.layout->enabled = flag;
  SendMessage(f.window, WM_SETCURSOR, 0, 0);
}

// Step 4: the menu bar's top-level items follow the form's state.
void switch_form_menu(FormRecord& f, int flag) {
  // Disabling stores which top-level items were usable and greys them all; enabling restores only
  // those. An item that was already grey is stored as 0 and so stays grey afterwards.
  HMENU menu = GetMenu(f.window);
  if (!menu) return;
  // Items past the size of the state table are left as they are. A failed count of -1 simply skips
  // the loop.
  int n = std::min(GetMenuItemCount(menu), kMenuStates);
  for (int i = 0; i < n; ++i) {
    if (!flag) {
      UINT state = GetMenuState(menu, i, MF_BYPOSITION);
      f.layout->menu_states[i] = (state & (MF_DISABLED | MF_GRAYED)) ? 0 : 1;
      EnableMenuItem(menu, i, MF_BYPOSITION | MF_GRAYED);
    } else if (f.layout->menu_states[i] == 1) {
      EnableMenuItem(menu, i, MF_BYPOSITION | MF_ENABLED);
    }
  }
  // Changes to top-level items are not shown until the bar is redrawn.
  DrawMenuBar(f.window);
}

// Grows the form around its controls after a menu became buttons.
DriverStatus grow_around_controls(FormRecord& f) {
  RECT extent{};
  DriverStatus s = get_controls_extent(f.control_list, &extent);
  if (s != 1) return s;
  const FormLayout& l = *f.layout;
  // The control extent is measured from the client corner, so it is added to the form's left and
  // top and the corner stays in place.
  RECT units{l.rect.left, l.rect.top, l.rect.left + extent.right, l.rect.top + extent.bottom};
  RECT px{};
  units_to_pixels(l.unit_width, l.unit_height, units, &px);
  // Room for both frame sides and a margin of 30 percent of the unit width on each side: a unit
  // width of 8 gives 2 pixels a side, 4 in all. The height below gets 63 percent of a unit, both
  // frames and the caption.
  px.right += 2 * frame_width() + 2 * static_cast<int>(l.unit_width * 0.3f);
  px.bottom += static_cast<int>(l.unit_height * 0.63f) + 2 * frame_height() +
               GetSystemMetrics(SM_CYCAPTION);
  pixels_to_units(l.unit_width, l.unit_height, px, &units);
  // The choices are buttons now, so the layout must not keep a menu that free_form would destroy.
  f.layout->menu = nullptr;
  return set_form_rect(f.id, units);
}

DriverStatus route_form_command(HWND window, WPARAM wp) {
  int form = 0;
  DriverStatus s = get_form_of_window(window, &form);
  if (s != 1) return s;
  // Ids from 3001 to 24999 are reported less 3000 with code 0, so 3005 becomes item 5. Ids above
  // 25000 turn negative and go out with code 1001, so 25003 becomes item -3. Other ids keep their
  // value and also get code 1001.
  int c = static_cast<std::int16_t>(LOWORD(wp));
  if (c > 3000 && c < 25000) {
    post_form_event(form, c - 3000, 0);
    return 1;
  }
  if (c > 25000) c = 25000 - c;
  // An id that belongs to an icon control counts as handled here and posts no event.
  if (form_has_icon_control(form, c)) return 1;
  post_form_event(form, c, 1001);
  return 1;
}

// The draw-item data of the owner-drawn button being drawn.
const DRAWITEMSTRUCT* drawing_item = nullptr;

void draw_item(const DRAWITEMSTRUCT* di) {
  if (!di || di->CtlType != ODT_BUTTON) return;
  drawing_item = di;
  bool enabled = !(di->itemState & 0x0004 /* disabled */);
  bool focused = di->itemState & 0x0010 /* focus */;
  // These are the Win32 draw actions: 1 draws the whole button, 2 follows a change of selection,
  // and 4 a change of focus, for which only the focus mark is drawn.
  if (di->itemAction == 1 || di->itemAction == 2)
    picture_button_draw(di->hwndItem, di->hDC, enabled, focused, di->itemAction == 2);
  else if (di->itemAction == 4)
    picture_button_draw_focus(di->hwndItem, di->hDC);
  drawing_item = nullptr;
}

LRESULT default_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  // MDI children need DefMDIChildProc, which handles their activation, sizing and menu work
  // together with the frame.
  return mdi_up() ? DefMDIChildProc(w, m, wp, lp) : DefWindowProc(w, m, wp, lp);
}

}  // namespace

// ---- records and lookups ------------------------------------------------------

DriverStatus find_form(int form, FormRecord** record) {
  return find_form_where([form](const FormRecord& r) { return r.id == form; }, record);
}

DriverStatus find_form_by_window(HWND window, FormRecord** record) {
  // A null handle could otherwise match a record whose window has not been stored yet.
  if (!window) return 0;
  return find_form_where([window](const FormRecord& r) { return r.window == window; }, record);
}

int is_form_id_free(int form) { return find_form(form, nullptr) == 1 ? 0 : 1; }

DriverStatus get_form_window(int form, HWND* window) {
  FormRecord* f = nullptr;
  DriverStatus s = find_form(form, &f);
  // The output is written only on success, so callers set their handle to null beforehand.
  if (s == 1 && window) *window = f->window;
  return s;
}

DriverStatus get_form_of_window(HWND window, int* form) {
  FormRecord* f = nullptr;
  DriverStatus s = find_form_by_window(window, &f);
  if (s == 1 && form) *form = f->id;
  return s;
}

DriverStatus create_status_line(int form, int child_id, const char* face, int points,
                                const char* text) {
  HWND owner = nullptr;
  if (get_form_window(form, &owner) != 1 || !owner) return 0;
  return create_form_status_line(owner, form, child_id, face, points, text);
}

DriverStatus get_form_window_and_list(int form, HWND* window, std::int16_t* list) {
  FormRecord* f = nullptr;
  DriverStatus s = find_form(form, &f);
  if (s != 1) return s;
  if (window) *window = f->window;
  if (list) *list = f->control_list;
  return 1;
}

DriverStatus get_control_list_of_window(HWND window, std::int16_t* list) {
  FormRecord* f = nullptr;
  DriverStatus s = find_form_by_window(window, &f);
  if (s == 1 && list) *list = f->control_list;
  return s;
}

// Returns the units stored by the last set_form_font, and each output may be null. fresh_units
// measures the font again instead.
DriverStatus get_form_units(int form, HFONT* font, std::int16_t* uw, std::int16_t* uh) {
  FormRecord* f = nullptr;
  DriverStatus s = find_form(form, &f);
  if (s != 1) return s;
  if (!f->layout) return 0;
  if (font) *font = f->font;
  if (uw) *uw = f->layout->unit_width;
  if (uh) *uh = f->layout->unit_height;
  return 1;
}

// ---- creation, font, rectangle --------------------------------------------------

DriverStatus create_form(int form, const char* title, const char* font_name,
                         std::int16_t font_size, DWORD extra_style, const RECT& units) {
  register_dialog_class();
  FormRecord* f = nullptr;
  // The record comes before the window because its layout supplies the style and the starting
  // rectangle. A duplicate id ends here, before a window is made.
  DriverStatus s = add_form_record(form, &f);
  if (s != 1) return s;
  f->layout->style |= extra_style;
  const FormLayout& l = *f->layout;
  HWND w = nullptr;
  // An MDI child has to be created by the client window through WM_MDICREATE; any other form is
  // made directly with the layout's parent and menu.
  if (mdi_up()) {
    MDICREATESTRUCT mc{kClassName, title ? title : "", GetModuleHandle(nullptr),
                       l.rect.left, l.rect.top, l.rect.right - l.rect.left,
                       l.rect.bottom - l.rect.top, l.style, 0};
    w = reinterpret_cast<HWND>(
        SendMessage(get_mdi_client(), WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mc)));
  } else {
    w = create_window(kClassName, title ? title : "", l.style, l.rect, l.parent, l.menu);
  }
  if (!w) {
    // Without a window the new record has to go again, or its id would stay taken.
    free_form(f);
    return 0;
  }
  f->window = w;
  if (HMENU sys = GetSystemMenu(w, FALSE)) {
    AppendMenu(sys, MF_SEPARATOR, 0, nullptr);
    // The item is added checked, then either the window is made topmost to match or the mark is
    // removed. WM_SYSCOMMAND later reads this mark as the current state.
    AppendMenu(sys, MF_STRING | MF_CHECKED, kTopmostCommand, "Always On &Top");
    if (st().topmost_default)
      set_window_topmost(w, 1);
    else
      CheckMenuItem(sys, kTopmostCommand, MF_BYCOMMAND | MF_UNCHECKED);
  }
  // The font comes before the rectangle, because set_form_rect turns dialog units into pixels with
  // the units measured here.
  set_form_font(form, font_name, font_size);
  set_form_rect(form, units);
  SetForegroundWindow(w);
  return 1;
}

DriverStatus set_form_font(int form, const char* font_name, std::int16_t font_size) {
  FormRecord* f = nullptr;
  DriverStatus s = find_form(form, &f);
  if (s != 1) return s;
  if (!f->layout) return 0;
  FormLayout& l = *f->layout;
  // Without a name or a size the font stays as it is and only the units are measured.
  if (!font_name || font_size == 0) {
    return get_font_units(f->window, f->font, &l.unit_width, &l.unit_height);
  }
  if (f->font) {
    DeleteObject(f->font);
    f->font = nullptr;
  }
  f->font = create_bold_font(f->window, font_name, font_size);
  // If the font cannot be created, the units are still measured, with a null font, so that
  // rectangles can be converted.
  if (!f->font) return get_font_units(f->window, nullptr, &l.unit_width, &l.unit_height);
  set_window_font(f->window, &f->font);
  get_font_units(f->window, f->font, &l.unit_width, &l.unit_height);
  // The controls receive the same font and units as the form. Reapplying the unchanged layout
  // rectangle then gives the form a pixel size that suits the new font.
  set_controls_font(f->control_list, f->font, l.unit_width, l.unit_height);
  return set_form_rect(form, l.rect);
}

DriverStatus set_form_rect(int form, const RECT& units) {
  FormRecord* f = nullptr;
  DriverStatus s = find_form(form, &f);
  if (s != 1) return s;
  if (!f->layout) return 0;
  FormLayout& l = *f->layout;
  // Moving the window sends WM_MOVE or WM_SIZE, and on_form_move then rewrites this rectangle from
  // the actual pixels. A value read back later can therefore differ from the one given by
  // rounding.
  l.rect = units;
  RECT px{};
  units_to_pixels(l.unit_width, l.unit_height, units, &px);
  move_window(f->window, px);
  return 1;
}

DriverStatus get_form_rect(int form, RECT* units) {
  FormRecord* f = nullptr;
  DriverStatus s = find_form(form, &f);
  if (s != 1) return s;
  if (!f->layout) return 0;
  if (units) *units = f->layout->rect;
  return 1;
}

DriverStatus fit_form_window(int form) {
  FormRecord* f = nullptr;
  DriverStatus s = find_form(form, &f);
  if (s != 1) return s;
  if (!f->layout) return 0;
  const FormLayout& l = *f->layout;
  RECT extent{};
  s = fit_form(l.unit_width, l.unit_height, 1, &extent);
  if (s != 1) return s;
  RECT r{};
  get_window_rect(f->window, &r);
  // The extent covers the contents only, so both frame sides and the caption are added while the
  // corner stays. An extent of 200 x 100 with a frame of 4 and a caption of 20 gives a window of
  // 208 x 128.
  r.right = r.left + (extent.right - extent.left) + 2 * frame_width();
  r.bottom = r.top + (extent.bottom - extent.top) + 2 * frame_height() +
             GetSystemMetrics(SM_CYCAPTION);
  RECT units{};
  pixels_to_units(l.unit_width, l.unit_height, r, &units);
  return set_form_rect(form, units);
}

namespace {
// The form's font measured afresh.
DriverStatus fresh_units(int form, FormRecord** f, std::int16_t* cw, std::int16_t* ch) {
  DriverStatus s = find_form(form, f);
  if (s != 1) return s;
  return get_font_units((*f)->window, (*f)->font, cw, ch);
}
}  // namespace

DriverStatus get_screen_units(int form, int* width, int* height) {
  FormRecord* f = nullptr;
  std::int16_t cw = 0, ch = 0;
  DriverStatus s = fresh_units(form, &f, &cw, &ch);
  if (s != 1) return s;
  Size16 screen = get_screen_size();
  RECT u{};
  pixels_to_units(cw, ch, RECT{0, 0, screen.width, screen.height}, &u);
  if (width) *width = u.right;
  if (height) *height = u.bottom;
  return 1;
}

DriverStatus get_canvas_rect_units(int form, int canvas_window, RECT* units) {
  FormRecord* f = nullptr;
  std::int16_t cw = 0, ch = 0;
  DriverStatus s = fresh_units(form, &f, &cw, &ch);
  if (s != 1) return s;
  HWND frame = canvas_window_frame(canvas_window);
  RECT r{};
  // Fails with 0 when the number has no frame window, which makes get_reference_anchor fall back
  // to the screen.
  if (!frame || !get_window_rect(frame, &r)) return 0;
  pixels_to_units(cw, ch, r, units);
  return 1;
}

DriverStatus point_to_units(int form, int x, int y, int* ux, int* uy) {
  FormRecord* f = nullptr;
  std::int16_t cw = 0, ch = 0;
  DriverStatus s = fresh_units(form, &f, &cw, &ch);
  if (s != 1) return s;
  RECT u{};
  // The point travels as a rectangle without extent, so that it goes through the same conversion
  // as real rectangles.
  pixels_to_units(cw, ch, RECT{x, y, x, y}, &u);
  if (ux) *ux = u.left;
  if (uy) *uy = u.top;
  return 1;
}

// ---- focus, enabling, menus --------------------------------------------------------

DriverStatus get_form_focus(int form, std::int16_t* control) {
  FormRecord* f = nullptr;
  DriverStatus s = find_form(form, &f);
  if (s != 1) return s;
  if (!f->layout) return 0;
  // While a form is inactive or disabled its focus is held in saved_focus, so that takes
  // precedence over the window that has the focus now.
  HWND w = f->layout->saved_focus ? f->layout->saved_focus : GetFocus();
  std::int16_t id = 0;
  s = get_control_id(form, w, &id);
  if (control) *control = id;
  return s;
}

DriverStatus set_form_focus_item(int form, std::int16_t widget) {
  FormRecord* f = nullptr;
  DriverStatus s = find_form(form, &f);
  if (s != 1) return s;
  if (!f->layout) return 0;
  HWND w = nullptr;
  s = get_control_window(form, widget, &w);
  if (s != 1) return s;
  // Nothing moves yet: WM_ACTIVATE or enable_form applies the stored window later.
  f->layout->saved_focus = w;
  return 1;
}

DriverStatus enable_form(int form, int flag) {
  FormRecord* f = nullptr;
  DriverStatus s = find_form(form, &f);
  if (s != 1) return s;
  if (!f->layout) return 0;
  // Nothing is done when the state does not change. A repeated disabling would otherwise read the
  // items it has already greyed as the states to restore.
  if (flag == f->layout->enabled) return 1;
  switch_form(*f, flag);
  switch_form_menu(*f, flag);
  // SetFocus on a control of an inactive window would activate that window, so the focus returns
  // only if the form is already the active one.
  if (flag && GetActiveWindow() == f->window && f->layout->saved_focus)
    SetFocus(f->layout->saved_focus);
  return 1;
}

DriverStatus enable_all_forms(int flag) {
  if (list_first(kFormList) != 1) return 1;
  for (ListItem* i = list_head(kFormList); i; i = i->next) {
    auto* f = static_cast<FormRecord*>(i->object);
    // A record without a layout stops the pass, and the forms before it have already been switched
    // by then.
    if (!f || !f->layout) return 0;
    if (flag != f->layout->enabled) switch_form(*f, flag);
    switch_form_menu(*f, flag);
    // The forms are handled in list order, so the last one with a stored focus ends up holding it.
    if (flag == 1 && f->layout->saved_focus) SetFocus(f->layout->saved_focus);
  }
  return 1;
}

namespace {
DriverStatus apply_menu(int form, int mode, bool pulldown, int option) {
  FormRecord* f = nullptr;
  DriverStatus s = find_form(form, &f);
  if (s != 1) return s;
  if (!f->layout) return 0;
  // Mode 1 turns the menu into buttons and grows the form around them. Mode 0 puts a menu bar on
  // the window, and any other mode only builds the menu and stores it.
  if (mode == 1) {
    s = menu_build_buttons(form);
    if (s != 1) return s;
    return grow_around_controls(*f);
  }
  HMENU menu = nullptr;
  if (pulldown) build_pulldown_menu(0, &menu, option);
  else menu_build_bar(0, &menu);
  // From here on the layout answers for the menu, and free_form destroys it. A failing SetMenu is
  // reported but does not change the result.
  f->layout->menu = menu;
  if (mode == 0 && !SetMenu(f->window, menu))
    report_api_error(kModule, __LINE__, "SetMenu", GetLastError());
  return 1;
}
}  // namespace

DriverStatus set_form_menu(int form, int mode) { return apply_menu(form, mode, false, 0); }
DriverStatus set_form_pulldown(int form, int mode, int option) {
  return apply_menu(form, mode, true, option);
}

namespace {
// The window that shows the form's menu bar: the MDI frame while the form
// owns the frame's menu, else the form window.
DriverStatus menu_window(int form, HWND* w) {
  DriverStatus s = get_form_window(form, w);
  if (s == 1 && get_menu_owner() == form && get_mdi_frame()) *w = get_mdi_frame();
  return s;
}
}  // namespace

DriverStatus check_form_menu_item(int form, UINT item, int flag) {
  HWND w = nullptr;
  DriverStatus s = menu_window(form, &w);
  if (s != 1) return s;
  return check_pulldown_item(GetMenu(w), item, flag);
}

DriverStatus enable_form_menu_item(int form, UINT position, int flag) {
  HWND w = nullptr;
  DriverStatus s = menu_window(form, &w);
  if (s != 1) return s;
  s = enable_pulldown_top(GetMenu(w), position, flag);
  DrawMenuBar(w);
  return s;
}

// This affects forms created afterwards; existing ones keep their state.
void set_topmost_default(int flag) { st().topmost_default = flag; }

// ---- closing and freeing -------------------------------------------------------

DriverStatus close_form_window(HWND window) {
  FormRecord* f = nullptr;
  DriverStatus s = find_form_by_window(window, &f);
  if (s != 1) return s;
  // free_form deletes the record, so the id is copied first for the closing event. The window
  // itself is left to the caller, and no event is posted when freeing fails.
  int form = f->id;
  s = free_form(f);
  if (s != 1) return s;
  post_form_event(form, -99, -99);
  return 1;
}

// Frees what belongs to the form and the record last, because the steps in between need its id,
// control list and window. A null pointer or a wrong mark is refused with 0, and the window is not
// destroyed here.
DriverStatus free_form(FormRecord* f) {
  if (!f || f->mark != kFormMark || (f->layout && f->layout->mark != kFormLayoutMark)) return 0;
  if (f->layout) {
    if (f->layout->menu) destroy_menu(f->layout->menu);
    f->layout.reset();
  }
  // The controls go before the font, since set_controls_font gave them that same font.
  DriverStatus s = destroy_controls(f->control_list);
  if (s != 1) return s;
  if (f->font) {
    delete_font(&f->font);
    f->font = nullptr;
  }
  // The steps share one signature and run in this order; the first that does not return 1 ends the
  // freeing with the record still in the list and its layout gone. The lookups here therefore test
  // the layout before using it.
  for (DriverStatus (*step)(int) :
       {icon_controls_destroy, picture_buttons_destroy, free_generated_ids, sliders_destroy}) {
    s = step(f->id);
    if (s != 1) return s;
  }
  destroy_status_line(f->id);
  destroy_scroll_canvases_of(f->window);
  toolbar_destroy(f->id);
  menu_buttons_destroy(f->id);
  remove_form_record(f);
  return 1;
}

// ---- window procedure ------------------------------------------------------------

LRESULT DialogClassWndProc(HWND window, UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case WM_CREATE: return 0;
    case WM_MOVE: on_form_move(window); return 0;
    case WM_SIZE: {
      int form = 0;
      // During creation the record does not know its window yet, so there is nothing to lay out
      // and the message is simply accepted.
      if (get_form_of_window(window, &form) == 1) {
        layout_status_line(form);
        toolbar_layout(form);
      }
      on_form_move(window);
      return 0;
    }
    case WM_ACTIVATE: {
      FormRecord* f = nullptr;
      if (find_form_by_window(window, &f) == 1 && f->layout) {
        // A low word of 0 means the form is losing activation, so its focus is stored. On
        // activation the focus is returned and the store cleared, after which get_form_focus reads
        // the real focus. DefWindowProc is not called, as it would put the focus on the form
        // window itself.
        if (LOWORD(wp)) {
          if (f->layout->saved_focus) SetFocus(f->layout->saved_focus);
          f->layout->saved_focus = nullptr;
        } else {
          f->layout->saved_focus = GetFocus();
        }
      }
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      // BeginPaint and EndPaint are needed even when there are no icons, because they validate the
      // window; otherwise WM_PAINT would keep coming.
      BeginPaint(window, &ps);
      icon_controls_paint(window);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_CLOSE:
      // The record is freed first, so messages sent during destruction find no form. The other
      // forms are enabled while destroy_window passes the activation on, since disabled controls
      // cannot take the focus, and are disabled again afterwards.
      if (close_form_window(window) == 1) {
        enable_all_forms(1);
        destroy_window(window);
        enable_all_forms(0);
      } else {
        show_system_error_at("_sClose_Dialog", kModule, 1104);
      }
      return 0;
    case WM_SETCURSOR: {
      FormRecord* f = nullptr;
      // The hit codes tested include the client area (1), the menu (5) and the close button (20).
      // Over them a disabled form shows the wait cursor; elsewhere, as on the caption, the usual
      // cursor remains.
      int hit = LOWORD(static_cast<std::uintptr_t>(lp));
      if (find_form_by_window(window, &f) == 1 && f->layout && !f->layout->enabled &&
          (hit == 1 || hit == 5 || hit == 19 || hit == 20)) {
        set_wait_cursor();
        return 0;
      }
      return default_proc(window, message, wp, lp);
    }
    case WM_DRAWITEM: draw_item(reinterpret_cast<const DRAWITEMSTRUCT*>(lp)); return 0;
    case WM_COMMAND: {
      int code = HIWORD(wp);
      // Code 0 is a click or a menu choice, and a menu button opens its popup instead of posting
      // an event. Code 1 is what post_control_command sends; other notifications, such as edit
      // changes, are dropped.
      if (code == 0 && menu_button_popup(reinterpret_cast<HWND>(lp))) return 0;
      if (code == 0 || code == 1) route_form_command(window, wp);
      return 0;
    }
    case WM_SYSCOMMAND:
      if ((wp & 0xFFFF) == kTopmostCommand) {
        HMENU sys = GetSystemMenu(window, FALSE);
        // The state is read from the check mark itself, so the mark and the window's topmost state
        // have to be changed together.
        bool on = GetMenuState(sys, kTopmostCommand, MF_BYCOMMAND) & MF_CHECKED;
        CheckMenuItem(sys, kTopmostCommand, MF_BYCOMMAND | (on ? MF_UNCHECKED : MF_CHECKED));
        set_window_topmost(window, on ? 0 : 1);
        InvalidateRect(window, nullptr, TRUE);
        return 0;
      }
      return default_proc(window, message, wp, lp);
    case WM_TIMER:
      // Timer 1 is set by SHOWMESSAGE. The empty event ends its wait, and killing the timer keeps
      // it from firing again.
      if (wp == 1) {
        post_form_event(0, 0, 0);
        KillTimer(window, 1);
      }
      return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
      slider_scroll(reinterpret_cast<HWND>(lp), LOWORD(wp), static_cast<std::int16_t>(HIWORD(wp)));
      return 0;
    case WM_MENUSELECT: return 0;
    case WM_QUERYNEWPALETTE: return realize_window_palette(window, 0);
    case WM_PALETTECHANGED:
      // Realizing a palette sends this message to all windows, so a window that answered its own
      // change would start an endless round.
      if (reinterpret_cast<HWND>(wp) != window) realize_window_palette(window, 1);
      return 0;
    default: return default_proc(window, message, wp, lp);
  }
}

// ---- the form event and the modal loop ------------------------------------------

void wait_for_form_event(int* form, std::int16_t* item, std::int16_t* code) {
  FormEvent& e = form_event();
  // There is one event record for all forms, and resetting it drops an event that was posted
  // before the wait began. The loop runs until waiting becomes 0.
  e = FormEvent{1, 0, 0, 0};
  check_iac_reply();
  HACCEL table = LoadAccelerators(resources(), MAKEINTRESOURCE(kAcceleratorTable));
  while (e.waiting) {
    MSG m{};
    // With polling on, GetMessage must not block, so the queue is only peeked at. An empty queue
    // leads to a look at the port and a pause of 250 milliseconds, and input arriving in that
    // pause is handled after it.
    if (iac_polling_enabled() && !PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE)) {
      if (poll_iac_port()) break;
      Sleep(250);
      continue;
    }
    GetMessage(&m, nullptr, 0, 0);
    HWND frame = get_focused_canvas_frame();
    // Accelerators go to the canvas frame that has the focus. A translated message is used up and
    // must not be dispatched as well.
    if (table && frame && TranslateAccelerator(frame, table, &m)) continue;
    HWND box = st().modeless_box;
    // IsDialogMessage gives the modeless box its Tab, arrow and Enter handling. The IsWindow test
    // passes over a box that was destroyed without being cleared.
    if (box && IsWindow(box) && IsDialogMessage(box, &m)) continue;
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  if (table) DestroyAcceleratorTable(table);
  // Items above 600 are looked up as generated ids and replaced by the number of their owner; one
  // without an owner becomes 0.
  if (e.item > 600) {
    int owner = 0;
    e.item = static_cast<std::int16_t>(find_generated_owner(e.form, e.item, &owner) == 1 ? owner : 0);
  }
  // Each output may be null, which SHOWMESSAGE uses to wait without reading the event.
  if (form) *form = e.form;
  if (item) *item = e.item;
  if (code) *code = e.code;
}

DriverStatus set_modeless_box(HWND box) {
  // One box at a time: a second is refused with 0 until clear_modeless_box has been called.
  if (st().modeless_box) return 0;
  st().modeless_box = box;
  return 1;
}

void clear_modeless_box() { st().modeless_box = nullptr; }

}  // namespace display
