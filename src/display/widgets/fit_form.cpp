// Grid placement of form controls and the fit pass over the registered
// fit items (driver list 19).
#include "display/widgets/fit_form.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "display/bridge/list_buttons.h"
#include "display/bridge/xlib.h"

namespace display {

namespace {

// Converts between a character grid and pixels, places controls on that grid, and afterwards
// tidies the real window positions. Columns are one character wide without gaps, while rows are
// taller than a character and have a gap above each. fit_add_item collects items in one driver
// list, and fit_form or fit_form_arrange then works through it: groups are lined up, empty rows
// optionally closed, overlaps pushed apart and the records deleted. The list is shared, so the
// items of one form must go through their pass before those of the next are added.
constexpr const char* kModule = "graphics/win32/widgets/fitform";
constexpr int kGlyph = 14;      // check box and radio mark
constexpr int kBarWidth = 17;   // scroll bar thickness
constexpr int kMaxGrid = 200;

// A metric of a unit: value = unit × factor (+ unit when `plus`), truncated.
DriverStatus metric(std::int16_t unit, float factor, bool plus, int line, std::int16_t* out) {
  // With a character height of 16, the row height is 16 + 9.056, cut to 25, and the row gap is
  // 2.4, cut to 2. A unit of 0 asserts and yields 0; the short wrappers below drop the status, so
  // their callers see just that 0.
  if (unit == 0) {
    assert_failed(kModule, line);
    *out = 0;
    return 0;
  }
  *out = static_cast<std::int16_t>((plus ? unit : 0.0f) + unit * factor);
  return 1;
}

std::int16_t row_height(std::int16_t ch, int line = 1036) {
  std::int16_t v = 0;
  metric(ch, 0.566f, true, line, &v);
  return v;
}
std::int16_t row_gap(std::int16_t ch) {
  std::int16_t v = 0;
  metric(ch, 0.15f, false, 1053, &v);
  return v;
}
std::int16_t column_gap(std::int16_t cw) {
  std::int16_t v = 0;
  metric(cw, 0.5f, false, 1068, &v);
  return v;
}
std::int16_t radio_text_height(std::int16_t ch) {
  std::int16_t v = 0;
  metric(ch, 0.5f, true, 1099, &v);
  return v;
}

// Rows and columns count from 1, and a gap lies above row 1 too. With cw 8, rh 25 and g 2, row 2,
// column 3, 2 rows and 4 columns give left 16, top 25 + 4 = 29, width 32 and height 52.
RECT cell(std::int16_t cw, std::int16_t rh, std::int16_t g, int r, int c, int nr, int nc) {
  auto s = [](int v) { return static_cast<std::int16_t>(v); };
  std::int16_t left = s((c - 1) * cw), top = s((r - 1) * rh + r * g);
  std::int16_t width = s(nc * cw), height = s((nr - 1) * g + nr * rh);
  return RECT{left, top, s(left + width), s(top + height)};
}

// The extent of the text in the control's own font.
SIZE text_extent(HWND w, const char* text) {
  // A zero size is the answer when there is no text or no device context, and grow_to_text then
  // leaves the rectangle as it is.
  SIZE size{};
  HDC dc = nullptr;
  if (!text || get_window_dc(w, &dc) != 1 || !dc) return size;
  HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessage(w, WM_GETFONT, 0, 0));
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  if (!GetTextExtentPoint32(dc, text, static_cast<int>(std::strlen(text)), &size))
    report_api_error(kModule, 683, "GetTextExtentPoint32", GetLastError());
  // The old font has to be selected back before the device context is released.
  if (old) SelectObject(dc, old);
  release_window_dc(w, dc);
  return size;
}

DriverStatus place(HWND w, const RECT& r) { return move_window(w, r) ? 1 : 0; }

// Enlarges only, keeping the top left corner. Callers that have already set the width from the
// text pass false.
void grow_to_text(RECT& r, const SIZE& text, bool width) {
  if (width && text.cx > r.right - r.left) r.right = r.left + text.cx;
  if (text.cy > r.bottom - r.top) r.bottom = r.top + text.cy;
}

// A snapshot of pointers in list order; the list still owns the records, so the vector must not be
// used after clear_items.
std::vector<FitItem*> items() {
  std::vector<FitItem*> out;
  if (list_first(kFitList) != 1) return out;
  for (ListItem* i = list_head(kFitList); i; i = i->next)
    if (i->object) out.push_back(static_cast<FitItem*>(i->object));
  return out;
}

// Reads the window's position afresh each time, so tests made after a move see the new place.
RECT child_rect(const FitItem* f) {
  RECT r{};
  get_child_window_rect(f->window, &r);
  return r;
}

void offset_window(const FitItem* f, int dx, int dy) {
  RECT r = child_rect(f);
  OffsetRect(&r, dx, dy);
  move_window(f->window, r);
}

// A group is led by the item whose own id equals the group id; the moves below pick groups by
// their heads.
bool is_head(const FitItem* f) { return f->own_id == f->group_id; }

// Moves the head and its members by the same amount, which keeps the arrangement inside the group.
void move_group(const std::vector<FitItem*>& all, const FitItem* head, int dx, int dy) {
  for (FitItem* f : all)
    if (f->group_id == head->group_id) offset_window(f, dx, dy);
}

void set_left(const FitItem* f, int left) {
  RECT r = child_rect(f);
  OffsetRect(&r, left - r.left, 0);
  move_window(f->window, r);
}

DriverStatus arrange_groups(const std::vector<FitItem*>& all) {
  for (size_t i = 0; i < all.size(); ++i) {
    FitItem* head = all[i];
    if (head->mark != kFitMark) return kFitMark;
    if (!is_head(head)) continue;
    if (head->type == kFitSliderBar) {
      FitItem *low = nullptr, *high = nullptr;
      for (FitItem* f : all) {
        if (f->group_id != head->own_id) continue;
        if (f->type == kFitSliderLow) low = f;
        if (f->type == kFitSliderHigh) high = f;
      }
      // A slider needs both end labels; with one missing, its parts stay where they are.
      if (!low || !high) continue;
      // The bar goes first because the high label is set from the bar's new right edge. A low
      // label ending at 40 puts the bar at 41.
      set_left(head, child_rect(low).right + 1);
      set_left(high, child_rect(head).right + 1);
    } else if (head->type == kFitRadio) {
      const FitItem* previous = head;
      // The buttons must directly follow their head in the list, since the first item of another
      // group ends the row. List order is therefore the order from left to right.
      for (size_t k = i + 1; k < all.size() && all[k]->group_id == head->own_id; ++k) {
        set_left(all[k], child_rect(previous).right + 1);
        previous = all[k];
      }
    }
  }
  return 1;
}

void resolve_overlaps(const std::vector<FitItem*>& all, std::int16_t cw, std::int16_t ch) {
  const int rh = row_height(ch), g = row_gap(ch), cg = column_gap(cw);
  auto push_heads = [&](const FitItem* except, auto qualifies, int dx, int dy) {
    // The heads are chosen before anything moves; testing and moving in one pass would let an
    // early shift change which groups qualify.
    std::vector<const FitItem*> heads;
    for (FitItem* h : all)
      if (h != except && is_head(h) && qualifies(child_rect(h))) heads.push_back(h);
    for (const FitItem* h : heads) move_group(all, h, dx, dy);
  };
  for (FitItem* A : all) {
    RECT a = child_rect(A);
    for (FitItem* B : all) {
      if (B == A) continue;
      RECT b = child_rect(B), cut{};
      if (!intersect_rect(a, b, &cut)) continue;
      // The distance that brings B's top to A's bottom when B starts at or below A's top. With A
      // from 10 to 40 and B from 20 to 30, the cut is 10 and A reaches 10 further, so B moves by
      // 20 to 40.
      int dy = (cut.bottom - cut.top) + (a.bottom > b.bottom ? a.bottom - b.bottom : 0);
      int dx = (cut.right - cut.left) + (b.left < a.left ? a.left - b.left : 0);
      if (b.left == a.left) {
        // fit_place_label trims a label by this much at the top, for example (25 - 16) / 2 = 4.
        // Adding it back finds the top of the label's row, so taller controls in that row move
        // along with it.
        int h = B->type == kFitLabel ? (rh - ch) / 2 : 0;
        dy += h;
        const int top = b.top - h;
        push_heads(A, [top](const RECT& r) { return r.top >= top; }, 0, dy + g);
      } else if (is_head(B)) {
        if (b.left >= a.left) {
          // B starts at or right of A: the groups from B's left edge onwards move right, which
          // keeps their order.
          const int left = b.left;
          push_heads(A, [left](const RECT& r) { return r.left >= left; }, dx + cg, 0);
        } else {
          // B starts left of A, so A's side gives way: the groups from A's left edge onwards move
          // and B stays.
          const int left = a.left;
          push_heads(B, [left](const RECT& r) { return r.left >= left; }, dx + cg, 0);
        }
      } else {
        // B is a member, not a head, so the whole group has to be cleared. If its right edge is
        // 120, A starts at 100 and the column gap is 4, the shift is 24 and a group starting at
        // 100 lands at 124.
        int right = b.right;
        for (FitItem* f : all)
          if (f->group_id == B->group_id) right = std::max<int>(right, child_rect(f).right);
        const int left = a.left;
        push_heads(B, [left](const RECT& r) { return r.left >= left; }, right - a.left + cg, 0);
        // A may be in one of the groups just moved, so its rectangle is read again before the next
        // comparison.
        a = child_rect(A);
      }
    }
  }
}

DriverStatus compact_rows(const std::vector<FitItem*>& all, std::int16_t cw, std::int16_t ch) {
  // Both checks come before the divisions by the column width and the row step below.
  if (cw == 0) {
    assert_failed(kModule, 1895);
    return 0;
  }
  const int rh = row_height(ch, 1083), g = row_gap(ch);
  if (rh == 0) {
    assert_failed(kModule, 1910);
    return 0;
  }
  std::vector<int> occupants(kMaxGrid + 1, 0);
  std::vector<const FitItem*> labels(kMaxGrid + 1, nullptr);
  int highest = 0;
  for (const FitItem* f : all) {
    RECT r = child_rect(f);
    // Reverses the top computed by cell: row 2 has top 29, and (29 + 25) / 27 is 2.
    int row = (r.top + rh) / (rh + g);
    int column = r.left / cw + 1, columns = (r.right - r.left) / cw;
    int extra = (r.bottom - r.top) / std::max(1, rh + g - 1);
    // The row numbers index the two vectors, so a control outside the grid ends the pass here,
    // before any window has moved.
    if (row < 0 || row + extra >= kMaxGrid) {
      assert_failed(kModule, 1947);
      return 0;
    }
    if (column + columns > kMaxGrid) {
      assert_failed(kModule, 1952);
      return 0;
    }
    for (int k = row; k <= row + extra; ++k) ++occupants[k];
    char cls[32] = {};
    GetClassName(f->window, cls, sizeof cls);
    // Labels are recognized by their window class, not by the item type; the last one in a row is
    // kept.
    if (std::strcmp(cls, "Static") == 0) labels[row] = f;
    highest = std::max(highest, row + extra);
  }
  auto move_up_below = [&](int bottom, int amount) {
    for (const FitItem* f : all)
      if (child_rect(f).top >= bottom) offset_window(f, 0, -amount);
  };
  auto collapse = [&](int first, int n) {
    RECT row = cell(cw, static_cast<std::int16_t>(rh), static_cast<std::int16_t>(g), first, 1, 1, 1);
    // Closes n empty rows but leaves 7 pixels for each. Two rows of 25 with a gap of 2 give 52 -
    // 14, so what lies below moves up by 38.
    move_up_below(row.bottom, (n * rh + (n - 1) * g) - 7 * n);
  };
  int run_first = 0, run_length = 0;
  // Working from the bottom up leaves the rows still to be examined in their computed places.
  // run_first ends as the topmost row of the run.
  for (int i = highest; i >= 1; --i) {
    if (occupants[i] == 0) {
      run_first = i;
      ++run_length;
    } else if (run_length) {
      collapse(run_first, run_length);
      run_length = 0;
    }
  }
  // A run that reaches row 1 has no occupied row above it to trigger the collapse, so it is closed
  // here.
  if (run_length) collapse(run_first, run_length);
  // Two neighbouring rows that each hold just a label are drawn closer: with a row height of 25,
  // the lower one and everything below it move up by 10.
  for (int i = highest; i >= 2; --i)
    if (occupants[i] == 1 && occupants[i - 1] == 1 && labels[i] && labels[i - 1])
      move_up_below(child_rect(labels[i - 1]).bottom, static_cast<int>(rh / 2.5f));
  return 1;
}

DriverStatus clear_items() {
  while (list_first(kFitList) == 1) {
    ListItem* i = list_head(kFitList);
    auto* f = static_cast<FitItem*>(i->object);
    // A record with a wrong mark stops the clearing before it is unlinked or deleted, and it stays
    // in the list with those after it.
    if (f && f->mark != kFitMark) return kFitMark;
    list_set_current(kFitList, i);
    list_remove_current(kFitList);
    // Deletes the record at the end of the loop body, after it has left the list.
    std::unique_ptr<FitItem> owner(f);
  }
  return 1;
}

}  // namespace

// ---- grid -----------------------------------------------------------------------------

DriverStatus fit_metrics(std::int16_t cw, std::int16_t ch, FitMetrics* out) {
  FitMetrics m;
  // Each step runs only if the one before succeeded, and the caller's structure is written only
  // when all three did; a null out just checks the units.
  DriverStatus s = metric(ch, 0.566f, true, 1083, &m.row_height);
  if (s == 1) s = metric(ch, 0.15f, false, 1053, &m.row_gap);
  if (s == 1) s = metric(cw, 0.5f, false, 1068, &m.column_gap);
  if (s == 1 && out) *out = m;
  return s;
}

DriverStatus fit_cell_rect(std::int16_t cw, std::int16_t ch, int row, int column, int rows,
                           int columns, RECT* out) {
  FitMetrics m;
  DriverStatus s = fit_metrics(cw, ch, &m);
  if (s != 1) return s;
  *out = cell(cw, m.row_height, m.row_gap, row, column, rows, columns);
  return 1;
}

DriverStatus fit_cell_origin(std::int16_t cw, std::int16_t ch, int row, int column, POINT* out) {
  RECT r{};
  DriverStatus s = fit_cell_rect(cw, ch, row, column, 1, 1, &r);
  if (s == 1) *out = POINT{r.left, r.top};
  return s;
}

DriverStatus fit_window_cell(std::int16_t cw, std::int16_t ch, HWND window, FitCell* out) {
  FitMetrics m;
  DriverStatus s = fit_metrics(cw, ch, &m);
  // Leaving here on a zero unit also protects the divisions by the step and by cw below.
  if (s != 1) return s;
  RECT r{};
  if (!get_child_window_rect(window, &r)) return 0;
  const int step = m.row_height + m.row_gap;
  FitCell c;
  c.row = (r.top + m.row_height) / step;
  c.column = r.left / cw + 1;
  c.columns = (r.right - r.left) / cw;
  // The bottom edge is turned into a row the same way as the top. A control in rows 2 and 3 ends
  // at 81, (81 + 25) / 27 is 3, and 3 - 2 + 1 gives 2 rows.
  c.rows = (r.bottom + m.row_height) / step - c.row + 1;
  *out = c;
  return 1;
}

DriverStatus fit_list_cell(std::int16_t cw, std::int16_t ch, HWND window, int scroll, FitCell* out) {
  DriverStatus s = fit_window_cell(cw, ch, window, out);
  if (s != 1) return s;
  // Turns grid rows into text lines: 2 rows of 25 plus a scroll bar of 17 make 67 pixels, which is
  // 4 lines of height 16.
  out->rows = (out->rows * row_height(ch, 1083) + (scroll ? kBarWidth : 0)) / ch;
  return 1;
}

// ---- placements -------------------------------------------------------------------------

DriverStatus fit_place_label(HWND w, std::int16_t cw, std::int16_t ch, int row, int column,
                             int width, const char* text) {
  const std::int16_t rh = row_height(ch);
  RECT r = cell(cw, rh, row_gap(ch), row, column, 1, width);
  // Trims the cell to about the character height, centered in the row: 25 and 16 take 4 off the
  // top and the bottom. Text that needs more room then enlarges it to the right and downwards.
  const int shrink = (rh - ch) / 2;
  r.top += shrink;
  r.bottom -= shrink;
  grow_to_text(r, text_extent(w, text), true);
  return place(w, r);
}

DriverStatus fit_place_check_box(HWND w, std::int16_t cw, std::int16_t ch, int row, int column) {
  const std::int16_t rh = row_height(ch);
  RECT c = cell(cw, rh, row_gap(ch), row, column, 1, 1);
  const int top = c.top + (rh - kGlyph) / 2;
  return place(w, RECT{c.left, top, c.left + kGlyph, top + kGlyph});
}

DriverStatus fit_place_edit(HWND w, std::int16_t cw, std::int16_t ch, int row, int column, int width) {
  RECT r = cell(cw, row_height(ch), row_gap(ch), row, column, 1, width);
  // One more column than asked for: a width of 10 with cw 8 gives 88 pixels.
  r.right += cw;
  return place(w, r);
}

DriverStatus fit_place_button(HWND w, std::int16_t cw, std::int16_t ch, int row, int column,
                              int width, const char* text) {
  RECT r = cell(cw, row_height(ch), row_gap(ch), row, column, 1, width + 2);
  SIZE t = text_extent(w, text);
  // The measured text decides the width, replacing the one from the cell: 50 pixels of text with
  // cw 8 give 66.
  r.right = r.left + t.cx + 2 * cw;
  grow_to_text(r, t, false);
  return place(w, r);
}

DriverStatus fit_place_radio(HWND w, std::int16_t cw, std::int16_t ch, int row, int column,
                             int width, const char* text) {
  const std::int16_t rh = row_height(ch);
  RECT r = cell(cw, rh, row_gap(ch), row, column, 1, width);
  const int shrink = (rh - radio_text_height(ch)) / 2;
  r.top += shrink;
  r.bottom -= shrink;
  SIZE t = text_extent(w, text);
  r.right = r.left + t.cx;
  grow_to_text(r, t, false);
  // Room for the radio mark beside the text, 14 * 3 / 2 = 21 pixels, added after the text has set
  // the right edge.
  r.right += kGlyph * 3 / 2;
  return place(w, r);
}

DriverStatus fit_place_slider_bar(HWND w, std::int16_t cw, std::int16_t ch, int row, int column,
                                  int width) {
  const std::int16_t rh = row_height(ch);
  RECT r = cell(cw, rh, row_gap(ch), row, column, 1, width);
  // Centers the bar in its row: a height of 25 leaves (25 - 17) / 2 = 4 pixels above it.
  r.top += (rh - kBarWidth) / 2;
  r.bottom = r.top + kBarWidth;
  return place(w, r);
}

DriverStatus fit_place_list(HWND w, std::int16_t cw, std::int16_t ch, int row, int column, int width,
                            int lines) {
  RECT r = cell(cw, row_height(ch), row_gap(ch), row, column, 1, width);
  // The height follows the lines, not the grid rows, with space for a horizontal scroll bar: 5
  // lines of 16 give 97 pixels.
  r.bottom = r.top + lines * ch + kBarWidth;
  return place(w, r);
}

DriverStatus fit_place_picture(HWND w, std::int16_t cw, std::int16_t ch, int row, int column,
                               int columns, int rows) {
  // cell takes rows before columns, the reverse of this function's own parameters.
  return place(w, cell(cw, row_height(ch), row_gap(ch), row, column, rows, columns));
}

DriverStatus fit_place_symbol_list(HWND w, std::int16_t cw, std::int16_t ch, int row, int column,
                                   int width, int lines) {
  return fit_place_list(w, cw, ch, row, column, width, lines);
}

DriverStatus fit_place_symbol_box(HWND w, std::int16_t cw, std::int16_t ch, int row, int column,
                                  int width) {
  return place(w, cell(cw, row_height(ch), row_gap(ch), row, column, 1, width));
}

// ---- the fit pass -----------------------------------------------------------------------

DriverStatus fit_add_item(HWND window, int type, std::int16_t own_id, std::int16_t group_id) {
  // The first item creates the list; later calls find it and go straight on.
  if (list_first(kFitList) != 1 && !list_find(kFitList)) {
    DriverStatus s = list_create(kFitList);
    if (s != 1) return s;
  }
  std::unique_ptr<FitItem> f(new (std::nothrow) FitItem);
  if (!f) return kNoMemory;
  f->window = window;
  f->type = type;
  f->own_id = own_id;
  f->group_id = group_id;
  DriverStatus s = list_insert(kFitList, 1, f.get());
  if (s != 1) return s;
  // The list owns the record from here until clear_items. On a failed insert the unique_ptr still
  // holds it and deletes it.
  f.release();
  return 1;
}

DriverStatus fit_form(std::int16_t cw, std::int16_t ch, int compact, RECT* out) {
  if (list_first(kFitList) != 1) return 0;
  std::vector<FitItem*> all = items();
  arrange_groups(all);
  // Closing rows moves controls up and can make them touch, so it has to run before the overlaps
  // are resolved.
  if (compact == 1) {
    DriverStatus s = compact_rows(all, cw, ch);
    if (s != 1) return s;
  }
  resolve_overlaps(all, cw, ch);
  // Starts inside out so that the first window sets all four sides. Windows from 100 to 180 and
  // from 60 to 90 give 60 to 180, and the column gap is then added on the right.
  RECT box{2000, 2000, 0, 0};
  for (const FitItem* f : all) {
    RECT r{};
    if (!get_window_rect(f->window, &r)) continue;
    box.left = std::min(box.left, r.left);
    box.top = std::min(box.top, r.top);
    box.right = std::max(box.right, r.right);
    box.bottom = std::max(box.bottom, r.bottom);
  }
  box.right += column_gap(cw);
  box.bottom += row_gap(ch);
  if (out) *out = box;
  return clear_items();
}

// The same pass without closing rows or measuring the result; it too uses up the registered items.
DriverStatus fit_form_arrange(std::int16_t cw, std::int16_t ch) {
  if (list_first(kFitList) != 1) return 0;
  std::vector<FitItem*> all = items();
  arrange_groups(all);
  resolve_overlaps(all, cw, ch);
  return clear_items();
}

}  // namespace display
