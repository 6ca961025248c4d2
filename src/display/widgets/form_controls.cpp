// Controls of forms: creation, the control records and their subclass
// procedure, keyboard navigation in groups, spreading and the by-id
// operations of the widget toolkit.
#include "display/widgets/form_controls.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "display/widgets/forms.h"
#include "display/bridge/list_buttons.h"
#include "display/mdi/mdi_frame.h"
#include "display/widgets/widget_fonts.h"
#include "display/widgets/picture_buttons.h"
#include "display/widgets/scroll_canvas_window.h"
#include "display/widgets/sliders.h"
#include "display/bridge/window_wrappers.h"
#include "display/bridge/xlib.h"

namespace display {

namespace {

// The row index is the control kind, so rows and kind constants must stay in the same order. The
// last two numbers are the default width and height in form units: the first row placed at left
// 10, top 5 with negative right and bottom becomes 10, 5, 90, 21.
const ControlKindInfo kKinds[kControlKinds] = {
    {"PUSHBUTTON", "button", 0x50010000, 80, 16},
    {"DEFPUSHBUTTON", "button", 0x50030001, 80, 16},
    {"Check", "button", 0x50010003, 40, 14},
    {"RADIOBUTTON", "button", 0x50000009, 39, 14},
    {"GROUPBOX", "button", 0x50020007, 48, 40},
    {"OWNERDRAW", "button", 0x5001000b, 40, 14},
    {"TEXT", "static", 0x50020000, 40, 14},
    {"", "edit", 0x50810080, 40, 16},
    {"", "listbox", 0x50a10001, 48, 40},
    {"", "scrollbar", 0x50000001, 0, 40},
    {"", "scrollbar", 0x50000000, 48, 0},
    {"", "listbox", 0x50a10000, 0, 0},
    {"", "listbox", 0x50810000, 0, 0},
};

// The window of the last left click, across all forms.
HWND last_clicked = nullptr;

// Copies the record pointers, so callers can walk them without holding a list item. The records
// still belong to the list, and a copy must not be used after one of them has been freed.
std::vector<ControlRecord*> controls_of(std::int16_t list) {
  std::vector<ControlRecord*> out;
  if (list_first(list) != 1) return out;
  for (ListItem* i = list_head(list); i; i = i->next)
    if (i->object) out.push_back(static_cast<ControlRecord*>(i->object));
  return out;
}

// Answers 1 for a match, 0 for none, and kControlMark as soon as a record with a wrong mark turns
// up ahead of the match. Callers must therefore compare with 1 instead of testing for nonzero.
template <class Match>
DriverStatus find_control_where(std::int16_t list, Match match, ControlRecord** out) {
  for (ControlRecord* r : controls_of(list)) {
    if (r->mark != kControlMark) return kControlMark;
    if (match(*r)) {
      if (out) *out = r;
      return 1;
    }
  }
  return 0;
}

// The placement pointer has to be read out of the record before the record is deleted. A null
// placement is fine.
void free_record(ControlRecord* r) {
  std::unique_ptr<ControlPlacement> placement(r->placement);
  std::unique_ptr<ControlRecord> owner(r);
}

// Unlinks first, so the list never holds a pointer to a freed record.
void remove_record(std::int16_t list, ControlRecord* r) {
  list_remove_object(list, r);
  free_record(r);
}

// The record of a control window, found through the form of its parent.
ControlRecord* record_of(HWND window) {
  std::int16_t list = 0;
  if (get_control_list_of_window(GetParent(window), &list) != 1) return nullptr;
  ControlRecord* r = nullptr;
  return find_control_by_window(window, list, &r) == 1 ? r : nullptr;
}

// A status other than 1 from the form lookup is handed on unchanged, so callers can return it as
// their own.
DriverStatus form_control(int form, std::int16_t id, ControlRecord** out) {
  HWND w = nullptr;
  std::int16_t list = 0;
  DriverStatus s = get_form_window_and_list(form, &w, &list);
  if (s != 1) return s;
  return find_control(list, id, out);
}

bool units_of(int form, std::int16_t* uw, std::int16_t* uh) {
  return get_form_units(form, nullptr, uw, uh) == 1;
}

// Needs a record with a placement. Moving the window brings WM_MOVE and WM_SIZE back to
// ControlWndProc, where track_move rewrites the placement from pixels; callers that need the exact
// units save and restore them around this call.
void move_to_placement(const ControlRecord& r, std::int16_t uw, std::int16_t uh) {
  RECT px{};
  units_to_pixels(uw, uh, r.placement->rect, &px);
  move_window(r.window, px);
}

// Reads the style kept in the placement, not the live window style. A control with this bit starts
// a group that runs in list order up to the next control with the bit.
bool has_group_bit(const ControlRecord* r) {
  return r->placement && (r->placement->style & WS_GROUP);
}

int kind_of(const ControlRecord* r) { return r->placement ? r->placement->kind : -1; }

// An edit control reports event 1000 to its form. Any other kind acts as if the first default push
// button in list order had been chosen, and nothing happens when the form has none.
void activate(ControlRecord& r) {
  if (kind_of(&r) == kEdit) {
    post_form_event(r.form, r.id, 1000);
    return;
  }
  for (ControlRecord* c : controls_of(r.list))
    if (kind_of(c) == kDefPushButton) {
      post_control_command(r.parent, c->id, c->window);
      return;
    }
}

// Moves the focus within the current group, treating the list as a ring. Kinds from kEdit upwards
// are left out, so edits, list boxes and scroll bars keep the arrow keys for themselves.
void navigate(ControlRecord& r, bool forwards) {
  if (kind_of(&r) >= kEdit) return;
  std::vector<ControlRecord*> all = controls_of(r.list);
  int n = static_cast<int>(all.size());
  int start = -1;
  for (int i = 0; i < n; ++i)
    if (all[i] == &r) start = i;
  if (start < 0 || n < 2) return;
  // Adding n before the remainder keeps the index from going negative: with n = 5, one step back
  // from 0 gives 4.
  auto step = [n](int i, int d) { return (i + d + n) % n; };
  int to = start;
  if (forwards) {
    to = step(start, 1);
    if (has_group_bit(all[to])) {
      // Wrap to the first control of the current group.
      to = start;
      // The next control opens another group, so the walk goes back to the control that opened
      // this one. With group bits on 0 and 3, Right on 2 passes 1 and stops at 0.
      while (!has_group_bit(all[to])) {
        to = step(to, -1);
        if (to == start) break;
      }
    }
  } else if (has_group_bit(all[start])) {
    // Wrap to the last control of the group.
    to = step(start, 1);
    while (!has_group_bit(all[to]) && to != start) to = step(to, 1);
    // The scan has stopped one past the group, either on the next group's first control or back at
    // the start. With group bits on 0 and 3, Left on 0 scans 1, 2, 3 and steps back to 2.
    to = step(to, -1);
  } else {
    // A control without the group bit is not the first of its group, so the one before it belongs
    // to the same group.
    to = step(start, -1);
  }
  ControlRecord* target = all[to];
  SetFocus(target->window);
  // The check mark follows the focus between radio buttons. A lone button that wraps onto itself
  // keeps the state it had.
  if (kind_of(target) == kRadioButton && target != &r) {
    set_button_check(r.window, BST_UNCHECKED);
    set_button_check(target->window, BST_CHECKED);
  }
}

// Repeated clicks on one window are reported once. Clicks on other kinds post nothing but are
// still remembered, so edit, button, edit posts a command for both edit clicks.
void click_notice(ControlRecord& r) {
  if (r.window == last_clicked) return;
  last_clicked = r.window;
  if (kind_of(&r) == kEdit) post_control_command(r.parent, r.id, r.window);
}

void track_move(ControlRecord& r, LPARAM lp, bool size) {
  std::int16_t uw = 0, uh = 0;
  if (!r.placement || !units_of(r.form, &uw, &uh) || uw == 0 || uh == 0) return;
  // The halves are signed 16-bit values: a control moved left of its parent's edge arrives as
  // 0xFFFB and must become -5, not 65531.
  int a = static_cast<std::int16_t>(LOWORD(static_cast<std::uintptr_t>(lp)));
  int b = static_cast<std::int16_t>(HIWORD(static_cast<std::uintptr_t>(lp)));
  RECT u{};
  // The pair is passed as both corners because only the converted left and top are used, as a
  // position or as a width and height.
  pixels_to_units(uw, uh, RECT{a, b, a, b}, &u);
  RECT& p = r.placement->rect;
  if (size) {
    p.right = p.left + u.left;
    p.bottom = p.top + u.top;
  } else {
    // The far edges are computed while the old left and top are still there. Moving 10..50 to 30
    // gives right 30 + 40 = 70; with left assigned first, the width would come out wrong.
    p.right = u.left + (p.right - p.left);
    p.bottom = u.top + (p.bottom - p.top);
    p.left = u.left;
    p.top = u.top;
  }
  icon_control_relayout(r.window);
}

bool intersects(const RECT& a, const RECT& b, RECT* out) { return intersect_rect(a, b, out) != 0; }

}  // namespace

// The kind is used as an index without a range test, so it must lie between 0 and kControlKinds -
// 1.
const ControlKindInfo& control_kind_info(int kind) { return kKinds[kind]; }

// ---- control life -------------------------------------------------------------------

DriverStatus create_control(int kind, int form, std::int16_t id, const char* text,
                            DWORD extra_style, int left, int top, int right, int bottom) {
  if (kind < 0 || kind >= kControlKinds) return 0;
  HWND form_window = nullptr;
  std::int16_t list = 0;
  DriverStatus s = get_form_window_and_list(form, &form_window, &list);
  if (s != 1) return s;
  // The form's list is created on demand, when its first control arrives.
  if (list_first(list) != 1) {
    s = list_create(list);
    if (s != 1) return s;
  }
  // Ids are unique within a form; a second control with the same id is refused with 0.
  if (find_control(list, id, nullptr) == 1) return 0;
  const ControlKindInfo& k = kKinds[kind];
  // The smart pointers own both objects until list_insert succeeds, so each earlier return frees
  // them.
  std::unique_ptr<ControlRecord> rec(new (std::nothrow) ControlRecord);
  std::unique_ptr<ControlPlacement> place(new (std::nothrow) ControlPlacement);
  if (!rec || !place) return kNoMemory;
  left = left < 0 ? 0 : left;
  top = top < 0 ? 0 : top;
  if (right < 0) right = left + k.width;
  if (bottom < 0) bottom = top + k.height;
  place->kind = kind;
  place->style = k.style | extra_style;
  place->rect = RECT{left, top, right, bottom};
  rec->id = id;
  rec->form = form;
  rec->parent = form_window;
  rec->list = list;
  rec->placement = place.get();
  s = list_insert(list, 1, rec.get());
  if (s != 1) return s;
  // From here on the list owns the record and the record owns its placement. A later failure has
  // to go through remove_record.
  ControlRecord* r = rec.release();
  place.release();

  HFONT font = nullptr;
  std::int16_t uw = 0, uh = 0;
  get_form_units(form, &font, &uw, &uh);
  RECT px{};
  units_to_pixels(uw, uh, r->placement->rect, &px);
  adjust_window_rect(&px, r->placement->style);
  // The placement is rewritten from the adjusted pixels, so it describes the window about to be
  // created and not the rectangle the caller asked for.
  pixels_to_units(uw, uh, px, &r->placement->rect);

  HWND w = nullptr;
  // The symbol kinds are drawn by a scroll canvas and ignore the window class in their table row.
  // For the others the id travels in the menu argument, which Win32 takes as the child window's
  // id.
  if (kind == kSymbolList || kind == kSymbolBox)
    w = create_scroll_canvas(form_window, id, px, kind == kSymbolList);
  else
    w = create_window(k.window_class, text ? text : "", r->placement->style, px, form_window,
                      reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)));
  if (!w) {
    remove_record(list, r);
    return 0;
  }
  if (text && *text) {
    HDC dc = GetDC(w);
    SIZE extent{};
    GetTextExtentPoint32(dc, text, static_cast<int>(std::strlen(text)), &extent);
    ReleaseDC(w, dc);
    // Widens a window too narrow for its text, with 2 pixels to spare: 80 pixels with a text of
    // 100 become 102. A wider window is not shrunk.
    if (px.right - px.left < extent.cx) {
      px.right = px.left + extent.cx + 2;
      move_window(w, px);
    }
    // ControlWndProc is not installed yet, so track_move did not see the move above and the new
    // width has to be stored here.
    pixels_to_units(uw, uh, px, &r->placement->rect);
  }
  // The window must be in the record before the procedure is replaced, because record_of finds the
  // record by comparing windows.
  r->window = w;
  r->previous = set_window_procedure(w, ControlWndProc);
  if (!r->previous) return 0;
  set_window_font(w, &font);
  return 1;
}

DriverStatus destroy_controls(std::int16_t list) {
  // Each round takes the head again, since the item handled before is gone from the list.
  while (list_first(list) == 1) {
    ListItem* i = list_head(list);
    auto* r = static_cast<ControlRecord*>(i->object);
    // The old window procedure goes back before the record is freed, as ControlWndProc can only
    // forward messages through that record. If this fails, the record and those after it stay in
    // the list.
    if (r && r->window && r->previous && IsWindow(r->window) &&
        !SetWindowLong(r->window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(r->previous)))
      return 0;
    list_set_current(list, i);
    list_remove_current(list);
    if (r) free_record(r);
  }
  return 1;
}

// The record argument may be null when only the existence of the id matters, as in create_control.
DriverStatus find_control(std::int16_t list, std::int16_t id, ControlRecord** record) {
  return find_control_where(list, [id](const ControlRecord& r) { return r.id == id; }, record);
}

DriverStatus find_control_by_window(HWND window, std::int16_t list, ControlRecord** record) {
  // A record has a null window until create_control has made one, so a null argument could match a
  // half-built control.
  if (!window) return 0;
  return find_control_where(list, [window](const ControlRecord& r) { return r.window == window; },
                            record);
}

// Handles its own part of a message and then, except where a case returns, passes it to the
// control's former procedure, so the standard behaviour is kept. The record is looked up anew for
// each message; a window without one gets DefWindowProc.
LRESULT ControlWndProc(HWND window, UINT message, WPARAM wp, LPARAM lp) {
  ControlRecord* r = record_of(window);
  if (!r) return DefWindowProc(window, message, wp, lp);
  // Copied up front so that the final call does not read the record again after a handler, such as
  // navigate with its SetFocus, has set off further messages.
  WNDPROC previous = r->previous;
  switch (message) {
    case WM_MOVE: track_move(*r, lp, false); break;
    case WM_SIZE:
      if (wp != 1 /* minimised */) track_move(*r, lp, true);
      break;
    case WM_ERASEBKGND:
      if (control_has_icon(window)) return 0;
      break;
    case WM_CONTEXTMENU: return 0;
    case WM_KEYDOWN:
      if (wp == VK_TAB || wp == VK_RETURN) activate(*r);
      else if (wp == 0x25 || wp == 0x26) navigate(*r, false);  // Left, Up
      else if (wp == 0x27 || wp == 0x28) navigate(*r, true);   // Right, Down
      break;
    case WM_CHAR:
      // These keys were already acted on at WM_KEYDOWN; the character that follows must not reach
      // the control as input.
      if (wp == VK_TAB || wp == VK_RETURN) return 0;
      break;
    case WM_LBUTTONDOWN: click_notice(*r); break;
    // Event 1002 tells the form about the right click, while WM_CONTEXTMENU is swallowed above so
    // that the control shows no menu of its own.
    case WM_RBUTTONDOWN: post_form_event(r->form, r->id, 1002); break;
    default: break;
  }
  return CallWindowProc(previous, window, message, wp, lp);
}

// ---- queries ------------------------------------------------------------------------

DriverStatus get_control_window(int form, std::int16_t id, HWND* window) {
  ControlRecord* r = nullptr;
  DriverStatus s = form_control(form, id, &r);
  if (s == 1 && window) *window = r->window;
  return s;
}

DriverStatus get_control_id(int form, HWND window, std::int16_t* id) {
  HWND w = nullptr;
  std::int16_t list = 0;
  DriverStatus s = get_form_window_and_list(form, &w, &list);
  if (s != 1) return s;
  ControlRecord* r = nullptr;
  s = find_control_by_window(window, list, &r);
  if (s == 1 && id) *id = r->id;
  return s;
}

// Answers the stored placement in form units without asking the window.
DriverStatus get_control_rect(int form, std::int16_t id, RECT* units) {
  ControlRecord* r = nullptr;
  DriverStatus s = form_control(form, id, &r);
  if (s != 1) return s;
  if (!r->placement) return 0;
  if (units) *units = r->placement->rect;
  return 1;
}

DriverStatus get_control_kind(int form, std::int16_t id, int* kind) {
  ControlRecord* r = nullptr;
  // Set before the lookup, so each failure leaves -1 and no valid kind.
  if (kind) *kind = -1;
  DriverStatus s = form_control(form, id, &r);
  if (s != 1) return s;
  if (!r->placement) return 0;
  if (kind) *kind = r->placement->kind;
  return 1;
}

DriverStatus get_control_enabled(int form, std::int16_t id, int* enabled) {
  ControlRecord* r = nullptr;
  DriverStatus s = form_control(form, id, &r);
  // This is the remembered state, which enable_form_controls uses for restoring, not a query of
  // the window.
  if (s == 1 && enabled) *enabled = r->enabled;
  return s;
}

DriverStatus enable_control(int form, std::int16_t id, int flag) {
  ControlRecord* r = nullptr;
  DriverStatus s = form_control(form, id, &r);
  if (s != 1) return s;
  EnableWindow(r->window, flag ? TRUE : FALSE);
  // The flag is kept as given, and enable_form_controls brings back only records that hold exactly
  // 1, so pass 1 to enable.
  r->enabled = flag;
  return 1;
}

// Disabling records which controls were enabled; enabling with flag 1 restores just those, so a
// control disabled beforehand stays disabled. The calls must alternate, since a second disable in
// a row would record each control it handles as disabled.
DriverStatus enable_form_controls(int form, int flag) {
  HWND w = nullptr;
  std::int16_t list = 0;
  DriverStatus s = get_form_window_and_list(form, &w, &list);
  if (s != 1) return s;
  enable_close_command(w, flag != 0);
  for (ControlRecord* r : controls_of(list)) {
    int kind = kind_of(r);
    if (kind == kLabel || kind == kSymbolBox) continue;
    if (flag == 1) {
      if (r->enabled == 1) EnableWindow(r->window, TRUE);
    } else {
      r->enabled = IsWindowEnabled(r->window) ? 1 : 0;
      EnableWindow(r->window, FALSE);
    }
  }
  return 1;
}

// ---- whole lists ----------------------------------------------------------------------

DriverStatus get_controls_extent(std::int16_t list, RECT* units) {
  // Left and top stay 0, so the extent is measured from the form's origin: 10,10,50,30 and
  // 20,40,40,60 give 0,0,50,60. An empty list gives zeros and status 1.
  RECT e{0, 0, 0, 0};
  for (ControlRecord* r : controls_of(list)) {
    if (!r->placement) return 0;
    e.right = std::max(e.right, r->placement->rect.right);
    e.bottom = std::max(e.bottom, r->placement->rect.bottom);
  }
  if (units) *units = e;
  return 1;
}

DriverStatus set_controls_font(std::int16_t list, HFONT font, std::int16_t uw, std::int16_t uh) {
  for (ControlRecord* r : controls_of(list)) {
    set_window_font(r->window, &font);
    // The placement in units stays the basis; the new unit size turns it into new pixels, so
    // controls grow or shrink with the font.
    if (r->placement) move_to_placement(*r, uw, uh);
  }
  return 1;
}

DriverStatus scale_controls(std::int16_t list, double x_factor, double y_factor,
                            std::int16_t uw, std::int16_t uh) {
  const int fx = static_cast<int>(x_factor), fy = static_cast<int>(y_factor);
  for (ControlRecord* r : controls_of(list)) {
    if (!r->placement) continue;
    RECT& p = r->placement->rect;
    // Multiplying the edges scales position and size together: 10..50 with factor 2 becomes
    // 20..100.
    p = RECT{p.left * fx, p.top * fy, p.right * fx, p.bottom * fy};
    RECT keep = p;
    move_to_placement(*r, uw, uh);
    p = keep;  // the window's own notices round through pixels
  }
  return 1;
}

DriverStatus spread_controls(std::int16_t list, std::int16_t uw, std::int16_t uh) {
  if (uw == 0) return 0;
  // About 0.3 of uw in whole pixels, turned into units at four to one uw. With uw 8 that is 2
  // pixels and 2 * 4 / 8 = 1 unit; with uw 3 it rounds down to 0. The division is why a uw of 0 is
  // refused.
  const int gap = static_cast<int>(uw * 0.3f) * 4 / uw;
  std::vector<ControlRecord*> all = controls_of(list);
  auto skipped = [](const ControlRecord* r) {
    return !r->placement || is_slider_bar_or_high_label(r->form, r->id);
  };
  // Pairs are compared in list order against the live placements, so later pairs already see the
  // pushes made for earlier ones.
  for (size_t a = 0; a < all.size(); ++a) {
    ControlRecord* A = all[a];
    if (skipped(A)) continue;
    for (size_t b = a + 1; b < all.size(); ++b) {
      ControlRecord* B = all[b];
      RECT cut{};
      if (skipped(B) || !intersects(A->placement->rect, B->placement->rect, &cut)) continue;
      // A at 10..50 and B at 40..80 overlap by 10; with a gap of 1 the push is 11 and B lands at
      // 51..91, one unit clear of A.
      const int push = gap + (cut.right - cut.left);
      const bool radios = kind_of(A) == kRadioButton && kind_of(B) == kRadioButton;
      // B's corner is saved because B itself moves in the loop below, and the remaining controls
      // must be compared with where it stood before.
      const std::int16_t b_left = static_cast<std::int16_t>(B->placement->rect.left);
      const std::int16_t b_top = static_cast<std::int16_t>(B->placement->rect.top);
      // Everything that starts at or right of B moves along, which keeps the spacing there. Slider
      // bars and high labels move too, although they never cause a push.
      for (ControlRecord* c : all) {
        if (c == A || !c->placement) continue;
        RECT& p = c->placement->rect;
        if (static_cast<std::int16_t>(p.left) < b_left) continue;
        // When two radio buttons overlap, only radio buttons with B's top are pushed, so the other
        // rows stay in place.
        if (radios && (kind_of(c) != kRadioButton || static_cast<std::int16_t>(p.top) != b_top))
          continue;
        p.left += push;
        p.right += push;
        RECT keep = p;
        move_to_placement(*c, uw, uh);
        p = keep;
      }
    }
  }
  return 1;
}

// ---- by-id operations -----------------------------------------------------------------

namespace {
// The form window and the control's window, for the operations below.
struct Target {
  DriverStatus status;
  HWND form_window = nullptr;
  HWND control = nullptr;
};
// Status 1 means that both windows were found; otherwise it carries the status of the lookup that
// failed. The first call passes null and only tests that the control exists.
Target target(int form, std::int16_t id) {
  Target t{get_control_window(form, id, nullptr)};
  if (t.status != 1) return t;
  get_control_window(form, id, &t.control);
  t.status = get_form_window(form, &t.form_window);
  return t;
}
}  // namespace

DriverStatus set_edit_limit(int form, std::int16_t id, int count) {
  Target t = target(form, id);
  if (t.status == 1) limit_edit_text(t.control, count);
  return t.status;
}

DriverStatus set_control_text(int form, std::int16_t id, const char* text) {
  Target t = target(form, id);
  return t.status == 1 ? set_window_text(t.control, text) : t.status;
}

DriverStatus get_control_text(int form, std::int16_t id, char* buffer, int size) {
  Target t = target(form, id);
  // With a null buffer or a size below 1 nothing is copied, yet the status still tells whether the
  // control was found.
  if (t.status == 1 && buffer && size > 0) GetWindowText(t.control, buffer, size);
  return t.status;
}

DriverStatus focus_control(int form, std::int16_t id) {
  Target t = target(form, id);
  if (t.status != 1) return t.status;
  set_form_focus_item(form, id);
  set_focus(t.control);
  return 1;
}

DriverStatus set_control_check(int form, std::int16_t id, UINT state) {
  Target t = target(form, id);
  if (t.status == 1) set_button_check(t.control, state);
  return t.status;
}

DriverStatus get_control_check(int form, std::int16_t id, UINT* state) {
  Target t = target(form, id);
  if (t.status == 1 && state) *state = is_button_checked(t.form_window, id);
  return t.status;
}

DriverStatus set_form_text(int form, const char* text) {
  HWND w = nullptr;
  DriverStatus s = get_form_window(form, &w);
  return s == 1 ? set_window_text(w, text) : s;
}

DriverStatus show_form(int form, int flag) {
  HWND w = nullptr;
  DriverStatus s = get_form_window(form, &w);
  // Only a flag of exactly 1 shows the form; other values hide it.
  if (s == 1) show_window(w, flag == 1 ? 1 : 0);
  return s;
}

DriverStatus close_form(int form) {
  HWND w = nullptr;
  DriverStatus s = get_form_window(form, &w);
  if (s != 1) return s;
  // For the form that owns the menu, the answer is that of restore_frame_menu and no WM_CLOSE is
  // sent from here. For other forms SendMessage returns only after the close has been handled.
  if (get_menu_owner() == form) return restore_frame_menu();
  SendMessage(w, WM_CLOSE, 0, 0);
  return 1;
}

DriverStatus focus_form(int form) {
  HWND w = nullptr;
  DriverStatus s = get_form_window(form, &w);
  if (s == 1) set_focus(w);
  return s;
}

DriverStatus list_add_text(int form, std::int16_t id, const char* text) {
  Target t = target(form, id);
  return t.status == 1 ? add_list_string(t.form_window, id, text) : t.status;
}

DriverStatus list_get_caret_text(int form, std::int16_t id, char* buffer, int size) {
  Target t = target(form, id);
  if (t.status != 1) return t.status;
  if (!buffer || size < 1) return 0;
  return get_list_caret_text(t.form_window, id, buffer, size - 1) == 1 ? 1 : 0;
}

DriverStatus list_set_extent(int form, std::int16_t id, std::int16_t pixels) {
  Target t = target(form, id);
  if (t.status == 1) set_list_extent(t.form_window, id, pixels);
  return t.status;
}

DriverStatus list_select_text(int form, std::int16_t id, const char* text) {
  Target t = target(form, id);
  return t.status == 1 ? select_list_item_text(t.form_window, id, text) : t.status;
}

DriverStatus list_set_selection(int form, std::int16_t id, std::int16_t index) {
  Target t = target(form, id);
  if (t.status == 1) set_list_selection(t.form_window, id, index);
  return t.status;
}

DriverStatus list_get_selection(int form, std::int16_t id, int* index) {
  Target t = target(form, id);
  // Zeroed ahead of the status test, so the caller always gets a defined value. As 0 is also the
  // first item, only status 1 proves a selection.
  if (index) *index = 0;
  if (t.status != 1) return t.status;
  int i = get_list_selection(t.form_window, id);
  if (i < 0) return 0;
  if (index) *index = i;
  return 1;
}

DriverStatus list_clear(int form, std::int16_t id) {
  Target t = target(form, id);
  if (t.status == 1) reset_list(t.form_window, id);
  return t.status;
}

// Posted, not sent: the form handles the command later from its message queue, after the window
// procedure that raised it has returned. Status 1 means only that the message was queued.
DriverStatus post_control_command(HWND form_window, std::int16_t id, HWND control) {
  return PostMessage(form_window, WM_COMMAND, MAKEWPARAM(id, 1), reinterpret_cast<LPARAM>(control))
             ? 1
             : 0;
}

}  // namespace display
