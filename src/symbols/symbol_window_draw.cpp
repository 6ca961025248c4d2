// Symbol windows: opening, layout, drawing of the sample cells and picking.
#include "symbols/symbol_window_draw.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "display/driver/window_entries.h"
#include "graphics/devices.h"
#include "graphics/igl.h"
#include "mapslots/records.h"
#include "host/say.h"
#include "plot/shared/plot_file.h"
#include "symbols/line_symbols.h"
#include "symbols/marker_symbols.h"
#include "symbols/pen.h"
#include "symbols/shade.h"
#include "symbols/shade_polygons.h"
#include "symbols/symbol_windows.h"
#include "symbols/text_symbols.h"
#include "vkbase/basesys.h"
#include "vkbase/chars.h"
#include "mapcomp/canvases.h"
#include "mapcomp/transform.h"

namespace {

// Shows symbol lists in windows, with one slot of the shared symbol state for each open window. A
// list is parsed into a position array, where a value says that a symbol is not listed, is
// missing, or sits at a given height. SYMDRW makes the window current, has SYMLAY turn the list
// into heights and sets the window or canvas size. SYMCEL then draws the samples, at once in a
// single-symbol window and strip by strip through SYMRDW in a scrolled list. SYMBOX and SYMPIK
// work from the same heights, so they need a layout made beforehand.
constexpr float kNotListed = -10.0f;
// Tests against -2 separate listed symbols from unlisted ones, and tests against 0 separate those
// that can be drawn from the missing ones. Both marks must stay on their sides of these limits.
constexpr float kMissing = -1.0f;
constexpr int kMaxTokens = 100;

symcmn_t& s() { return symcmn(); }

float units() { return VALPGE(4); }

int slot_of(int window) {
  // Free slots are marked with window -1, so a negative number must not reach the search, where it
  // would match one of them.
  if (window < 0) return -1;
  for (int i = 0; i < SYM_SLOTS; ++i)
    if (s().window[i] == window) return i;
  return -1;
}

// A window for a single symbol has 10 added to its kind: 13 is a single shade, 3 a list of shades.
int base_kind(int slot) { return s().kind[slot] > 10 ? s().kind[slot] - 10 : s().kind[slot]; }
bool single(int slot) { return s().kind[slot] > 10; }
bool numbers_shown(int slot) { return s().numbers[slot] == 1; }

// A parsed symbol list: position 0.0 for every listed symbol, -10 otherwise.
struct ParsedList {
  std::vector<float> position = std::vector<float>(SYM_MAXNUM + 1, kNotListed);
  int selected = -1;
  int status = 0;
};

bool number_of(const std::string& token, int& value) {
  // At most six digits keep atoi within the range of int, and the limit below makes the value fit
  // as an index into the position array.
  if (token.empty() || token.size() > 6) return false;
  for (char c : token)
    if (c < '0' || c > '9') return false;
  value = std::atoi(token.c_str());
  return value <= SYM_MAXNUM;
}

// "1-5,7" lists 1..5 and 7; in single mode the first token is the symbol.
ParsedList parse_list(const char* list, int length, int mode) {
  ParsedList out;
  const int n = list ? std::max(0, length) : 0;
  // Room for a blank on each side of every separator, so nothing is cut off.
  std::string text(static_cast<size_t>(n) * 3 + 1, ' ');
  for (int i = 0; i < n; ++i) text[static_cast<size_t>(i)] = list[i] == '>' ? ' ' : list[i];
  const int size = static_cast<int>(text.size());
  // The separators are set apart by blanks, so "1-5,7" comes out as the tokens 1, -, 5, a comma
  // and 7. The loop below takes 1 to 5 as one range, skips the comma and lists 7.
  CHREXP(text.data(), size, "-,", 2);
  std::vector<int> starts(kMaxTokens), ends(kMaxTokens);
  int count = 0, st = 0;
  CHRTKN_NOCOMMA(text.data(), size, kMaxTokens, starts.data(), ends.data(), count, st);
  std::vector<std::string> tokens;
  for (int k = 0; k < count; ++k)
    tokens.push_back(text.substr(static_cast<size_t>(starts[k] - 1), static_cast<size_t>(ends[k] - starts[k] + 1)));
  // An empty list in single mode leaves v at 0 and so selects symbol 0, the "None" entry.
  if (mode == 2) {
    int v = 0;
    if (!tokens.empty() && !number_of(tokens[0], v)) {
      out.status = -1;
      return out;
    }
    out.selected = v;
    out.position[static_cast<size_t>(v)] = 0.0f;
    return out;
  }
  size_t k = 0;
  while (k < tokens.size()) {
    if (tokens[k] == ",") {
      ++k;
      continue;
    }
    int first = 0, last = 0;
    if (!number_of(tokens[k], first)) {
      out.status = -1;
      return out;
    }
    last = first;
    ++k;
    if (k < tokens.size() && tokens[k] == "-") {
      ++k;
      if (k >= tokens.size() || !number_of(tokens[k], last)) {
        out.status = -1;
        return out;
      }
      ++k;
    }
    // The 0.0 marks the symbol as listed until SYMLAY gives it a height. A range written
    // backwards, such as 5-1, lists nothing and is no error.
    for (int v = first; v <= last; ++v) out.position[static_cast<size_t>(v)] = 0.0f;
  }
  return out;
}

// Extent (lo, hi) of a symbol about its reference line.
void extent_of(int kind, int n, float& lo, float& hi) {
  float range[2] = {0, 0};
  // Starting from -1 makes a kind outside the switch come out with no extent, like a symbol
  // without records.
  int st = -1;
  switch (kind) {
    case 1: CLNGSZ(n, range, st); break;
    case 2: CMKGSZ(n, range, st); break;
    case 3: CSHGSZ(n, range, st); break;
    case 4: CTXGSZ(n, range, st); break;
  }
  // A symbol without records has no extent.
  if (st != 0 || range[0] > range[1]) range[0] = range[1] = 0.0f;
  lo = range[0];
  hi = range[1];
}

// Pick and outline margin about a cell.
float margin(int kind) { return (kind == 4 ? 0.05f : 0.125f) * units(); }

// The state a redraw changes and puts back: the pen, the current symbols
// and their scales, the text position and plot output.
class DrawingState {
 public:
  explicit DrawingState(int slot) {
    PLTSUS(1);
    CWHERE(x_, y_);
    line_ = static_cast<int>(VALCLN(3));
    line_scale_ = VALCLN(13);
    marker_ = static_cast<int>(VALCMK(6));
    marker_scale_ = VALCMK(8);
    shade_ = static_cast<int>(VALCSH(1));
    shade_scale_ = VALCSH(17);
    text_ = static_cast<int>(VALCTX(5));
    text_scale_ = VALCTX(16);
    text_position_ = static_cast<int>(VALCTX(7));
    // Scales of 1 let the samples show at the symbols' own sizes, whatever scales the map is
    // using.
    CLNSCL(1.0f);
    CMKSCL(1.0f);
    CSHSCL(1.0f);
    CTXSCL(1.0f);
    s().redraw[slot] = 0;
    draw_through_ = VALCAN(3);
    // With drawing through switched off, the samples go to the window's canvas and not to the map
    // canvases as well.
    CANDRW(0);
  }
  // A copy would run the destructor a second time and put the state back twice.
  DrawingState(const DrawingState&) = delete;
  DrawingState& operator=(const DrawingState&) = delete;
  // Back on canvas 1 after drawing in the window.
  void leave_window() const {
    CANDRW(draw_through_);
    canvas_one();
    CMCLOS();
    CMOPEN();
  }
  // The draw-through flag comes back also when the window could not be
  // made current.
  ~DrawingState() {
    // The symbols, scales and text position are put back while plot output is still suspended.
    // PLTSUS(0) must stay behind the CMOVE, which belongs to the restoring and not to the plot.
    CANDRW(draw_through_);
    CLNSYM(line_);
    CLNSCL(line_scale_);
    CMKSYM(marker_);
    CMKSCL(marker_scale_);
    CSHSYM(shade_);
    CSHSCL(shade_scale_);
    CTXSYM(text_);
    CTXSCL(text_scale_);
    CMOVE(x_, y_);
    PLTSUS(0);
    canvas_one();
    CTXPOS(text_position_);
  }
  static void canvas_one() {
    int st = 0;
    CANKUR(1, st);
  }

 private:
  double x_ = 0, y_ = 0;
  int line_ = 0, marker_ = 0, shade_ = 0, text_ = 0, text_position_ = 0, draw_through_ = 1;
  float line_scale_ = 1, marker_scale_ = 1, shade_scale_ = 1, text_scale_ = 1;
};

// Cell labels and the "None" row: text symbol 1001, colour 1, font 0.
void label_style() {
  const float f = units();
  CTXSYM(1001);
  CTXCLR(1);
  CTXFNT(0);
  const float size[2] = {0.1f * f, 0.08f * f};
  CTXSIZ(size);
  CTXPOS(1);
  CTXIGL();
}

void draw_text(double x, double y, const std::string& text) {
  CMOVE(x, y);
  CTEXT3(static_cast<int>(text.size()), text.data(), static_cast<int>(text.size()));
}

// Store a parsed list in a slot with its kind, numbers flag and selection.
void store(int slot, int kind, int mode, int numbers, const ParsedList& list) {
  s().kind[slot] = kind + (mode == 2 ? 10 : 0);
  s().numbers[slot] = numbers;
  // A list starts without a selection. SYMBOX sets one later, when a cell is picked or outlined.
  s().selected[slot] = mode == 2 ? list.selected : -1;
  for (int n = 0; n <= SYM_MAXNUM; ++n) {
    // Nothing of the new list has been drawn, and a flag left over from the old one would make
    // SYMCEL skip that cell.
    s().drawn[slot][n] = 0;
    s().position[slot][n] = list.position[static_cast<size_t>(n)];
  }
}

bool draw_in_window(int slot) {
  int st = 0;
  CANWIN(s().window[slot], st);
  return st == 0;
}

// Take the outline box off a window.
void clear_box(int window) {
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int show = 0, w = window;
  f77_SETSYMBOLBOX(show, w, x1, y1, x2, y2);
}

}  // namespace

void SYMEXI(const int& kind, const int& n, int& exists) {
  exists = 0;
  // Symbol 0 stands for "None" and exists for any kind, without a look at the symbol tables.
  if (n == 0) {
    exists = 1;
    return;
  }
  // Both forms of the kind are accepted, since SYMSEL passes the slot's value with the 10 still on
  // it.
  switch (kind > 10 ? kind - 10 : kind) {
    case 1: CLNEXI(n, exists); break;
    case 2: CMKEXI(n, exists); break;
    case 3: {
      bool e = false;
      CSHEXI(n, e);
      exists = e ? 1 : 0;
      break;
    }
    case 4: CTXEXI(n, exists); break;
  }
  exists = exists != 0 ? 1 : 0;
}

void SYMOPN(const int& kind, const char* list, int length, const int& mode, const int& numbers,
            const int& window, int& status) {
  int slot = -1;
  for (int i = 0; i < SYM_SLOTS && slot < 0; ++i)
    if (s().window[i] == -1) slot = i;
  if (slot < 0) {
    say(NONFTL, "Maximum number of symbol windows opened");
    status = -1;
    return;
  }
  // The slot is filled before CANCIN is given SYMDRW as the drawing routine, because SYMDRW finds
  // its slot by the window number.
  s().window[slot] = window;
  s().kind[slot] = kind + (mode == 2 ? 10 : 0);
  s().numbers[slot] = numbers;
  s().redraw[slot] = 1;
  PLTSUS(1);
  double x = 0, y = 0;
  CWHERE(x, y);
  int canvas = 0;
  status = 0;
  CANCIN(window, 2, reinterpret_cast<void*>(&SYMDRW), &canvas, status);
  if (status != 0) {
    // The slot stays free when no canvas could be made for it.
    s().window[slot] = -1;
    PLTSUS(0);
    return;
  }
  CMOVE(x, y);
  PLTSUS(0);
  DrawingState::canvas_one();
  const ParsedList parsed = parse_list(list, length, mode);
  // A list that cannot be parsed still leaves the window open, with nothing listed and the error
  // in status.
  store(slot, kind, mode, numbers, parsed.status == 0 ? parsed : ParsedList{});
  status = parsed.status;
}

void SYMCHS(const int& kind, const char* list, int length, const int& mode, const int& numbers,
            const int& window, int& status) {
  const int slot = slot_of(window);
  if (slot < 0) {
    status = -1;
    return;
  }
  const ParsedList parsed = parse_list(list, length, mode);
  status = parsed.status;
  // A bad list leaves the window as it was, since the slot has not been touched yet.
  if (status != 0) return;
  bool changed = s().kind[slot] != kind + (mode == 2 ? 10 : 0) || s().numbers[slot] != numbers;
  // A listed symbol that turned out missing (-1) is still listed.
  for (int n = 0; n <= SYM_MAXNUM && !changed; ++n)
    changed = (s().position[slot][n] > -2.0f) != (parsed.position[static_cast<size_t>(n)] > -2.0f);
  if (!changed) return;
  // Storing resets the heights to 0.0, so SYMDRW has to follow to lay the cells out again.
  store(slot, kind, mode, numbers, parsed);
  SYMDRW(window);
}

void SYMCLS(const int& window, int& status) {
  const int slot = slot_of(window);
  if (slot < 0) {
    status = -1;
    return;
  }
  // The -1 frees the slot for SYMOPN and also hides it from slot_of and SYMUPD.
  s().window[slot] = -1;
  s().kind[slot] = 0;
  s().selected[slot] = -1;
  s().redraw[slot] = 0;
  status = 0;
}

void SYMLAY(const int& slot, int& status) {
  const float f = units();
  // Cells are stacked from the bottom of the page upwards, beginning with the highest number, so
  // that low numbers end up at the top.
  float y = 0.04f * f;
  // The status stays -3 until a symbol has been placed. For a list without symbol 0 it then also
  // decides between the stacked height and a substitute height.
  status = -3;
  if (slot < 0 || slot >= SYM_SLOTS) return;
  const int kind = base_kind(slot);
  float* position = s().position[slot];
  for (int n = SYM_MAXNUM; n >= 0; --n) {
    if (position[n] <= -2.0f) continue;
    int exists = 0;
    SYMEXI(kind, n, exists);
    if (!exists) {
      // A missing symbol keeps its place in the list but takes up no room. If it is defined later,
      // the next layout finds it again.
      position[n] = kMissing;
      continue;
    }
    float lo = 0, hi = 0;
    extent_of(kind, n, lo, hi);
    const float gap = (kind == 4 ? 0.1f : 0.25f) * f;
    // With f = 1, a line symbol reaching from -0.1 to 0.1 and y = 0.04, the gap is 0.25 and the
    // position 0.04 + 0.125 + 0.1 = 0.265. The next cell begins at y = 0.49. Half the gap equals
    // margin(), so the pick bands of neighbouring cells meet without overlapping.
    position[n] = y + gap / 2 - lo;
    y += (hi - lo) + gap;
    status = 0;
  }
  // Symbol 0 listed (placed, or missing from its table): room for the
  // "None" row.
  if (position[0] > -2.0f) s().height[slot] = y + 0.25f * f;
  else if (single(slot)) s().height[slot] = y + 0.05f * f;
  else s().height[slot] = status == 0 ? y : 50.0f / VALPGE(1);
}

void SYMDRW(const int& window) {
  const int slot = slot_of(window);
  // The busy flag turns away a call that arrives while a symbol window is being drawn, for
  // instance through the window routines called below.
  if (s().busy || slot < 0 || s().kind[slot] == 0) return;
  s().busy = 1;
  {
    // The inner block makes the destructor run before busy is cleared, so the restoring is covered
    // by the flag too.
    DrawingState state(slot);
    for (int n = 0; n <= SYM_MAXNUM; ++n) s().drawn[slot][n] = 0;
    if (draw_in_window(slot)) {
      const float f = units();
      int st = 0;
      CUNITS(1, st);
      // The layout comes first because it yields the height the window is then given. The width is
      // read after the resize and the new page.
      SYMLAY(slot, st);
      int w = window;
      float height = s().height[slot];
      // A single-symbol window is itself made as high as its cell. For a list the canvas takes the
      // full height and is scrolled.
      if (single(slot)) f77_SETWINDOWHEIGHT(w, height);
      else f77_SETCANVASHEIGHT(w, height);
      // The outline is taken off before the cells move and drawn again further down from the new
      // heights.
      if (s().selected[slot] >= 0) clear_box(window);
      NEWPAG();
      s().width[slot] = VALPGE(2);
      if (s().position[slot][0] >= 0.0f) {
        label_style();
        double x = 0.05 * f;
        const double y = s().height[slot] - 0.23 * f;
        if (numbers_shown(slot)) {
          draw_text(x, y, "0");
          // This is where SYMCEL starts the sample after a label of one digit, leaving aside any
          // extra character spacing, so "None" lines up with the cells.
          x = 2 * 0.1 * f;
        }
        draw_text(x, y, "None");
        s().drawn[slot][0] = 1;
      }
      if (single(slot)) SYMCEL(s().width[slot], -0.02 * f, s().height[slot] + 0.02 * f, slot);
      else f77_SCROLLFIRSTDRAW(w);
      if (s().selected[slot] >= 0) {
        int box = 0;
        SYMBOX(window, s().selected[slot], box);
      }
      state.leave_window();
    }
    // The redraw request is met by now, and SYMUPD will not draw this window again for it.
    s().redraw[slot] = 0;
  }
  s().busy = 0;
}

void SYMRDW(const double& y1, const double& y2, const int& window) {
  const int slot = slot_of(window);
  if (slot < 0) return;
  DrawingState state(slot);
  // The heights and drawn flags of the last SYMDRW are used as they are, so just the cells of this
  // strip that are still undrawn get drawn.
  if (draw_in_window(slot)) {
    int st = 0;
    CUNITS(1, st);
    s().width[slot] = VALPGE(2);
    SYMCEL(s().width[slot], y1, y2, slot);
    state.leave_window();
  }
}

void SYMCEL(const double& width, const double& y1, const double& y2, const int& slot) {
  if (slot < 0 || slot >= SYM_SLOTS) return;
  const double f = units();
  const int text_position = static_cast<int>(VALCTX(7));
  label_style();
  // Extra advance for each label character when VALOF(46) is not 1. At 1.2 it is 0.02 * f, at 1 it
  // is 0.
  const double spacing = 0.1 * f * VALOF(46) - 0.1 * f;
  BATDRW(1);
  const int kind = base_kind(slot);
  for (int n = SYM_MAXNUM; n >= 1; --n) {
    const double p = s().position[slot][n];
    if (p < 0.0) continue;
    // A strip from 2 to 4 takes cells with positions from 1.8 to 4.2, so samples reaching over its
    // edge are drawn too. The drawn flag keeps a cell from being drawn again by the next strip. A
    // single symbol passes without these tests.
    if (!single(slot) && (s().drawn[slot][n] || p < y1 - 0.2 || p > y2 + 0.2)) continue;
    float lo = 0, hi = 0;
    extent_of(kind, n, lo, hi);
    double x0 = 0.05 * f;
    if (numbers_shown(slot)) {
      // Set again for each label, because the sample of a text symbol changes the current text
      // symbol.
      label_style();
      char digits[8] = {};
      int count = 0;
      CHRINT(n, digits, 7, count);
      const double label_y = kind == 3 ? p + lo - 0.1 * f : kind == 4 ? p - 0.04 * f : p - 0.1 * f;
      draw_text(0.05 * f, label_y, std::string(digits, static_cast<size_t>(count)));
      // The sample starts one character width after the label: two digits with no extra spacing
      // give x0 = 0.3 * f.
      x0 = 0.1 * f * (count + 1) + count * spacing;
    }
    const double x1 = width - 0.05 * f;
    switch (kind) {
      case 1:
        CLNSYM(n);
        CMOVE(x0, p);
        CDRAW(x1, p);
        break;
      case 2:
        CMKSYM(n);
        CMARK(x0 + (width - x0) / 2, p, 0);
        break;
      case 3: {
        CSHSYM(n);
        // The corners are built anew for each cell, since CPOLY may hand them back projected.
        double xs[5] = {x0, x1, x1, x0, x0};
        const double bottom = p + lo - 0.1 * f, top = p + hi + 0.1 * f;
        double ys[5] = {bottom, bottom, top, top, bottom};
        CPOLY(5, xs, ys);
        break;
      }
      case 4:
        CTXSYM(n);
        draw_text(x0, p, "AaBbCc123@$&");
        break;
    }
    s().drawn[slot][n] = 1;
  }
  BATDRW(0);
  // label_style changed the text position, so the one found on entry is set again.
  CTXPOS(text_position);
}

void SYMUPD(const int& kind) {
  for (int i = 0; i < SYM_SLOTS; ++i) {
    if (s().window[i] < 0 || !s().redraw[i]) continue;
    // A kind of 0 updates windows of all kinds. Otherwise both lists and single-symbol windows of
    // that kind are meant, hence the second test with 10 added.
    if (kind != 0 && s().kind[i] != kind && s().kind[i] != kind + 10) continue;
    SYMDRW(s().window[i]);
    s().redraw[i] = 0;
  }
}

void SYMGET(const int& window, int& symbol) {
  const int slot = slot_of(window);
  symbol = slot < 0 ? -1 : s().selected[slot];
}

void SYMSEL(const int& window, const int& n, int& status) {
  const int slot = slot_of(window);
  // Selecting by number is for single-symbol windows. In a list the selection is made through
  // SYMBOX.
  if (n < 0 || n > SYM_MAXNUM || slot < 0 || !single(slot)) {
    status = -1;
    return;
  }
  const int old = s().selected[slot];
  // The old symbol is taken off the list first, otherwise the layout would stack it together with
  // the new one.
  if (old >= 0 && old <= SYM_MAXNUM) s().position[slot][old] = kNotListed;
  int exists = 1;
  SYMEXI(s().kind[slot], n, exists);
  s().selected[slot] = exists ? n : -1;
  // A symbol that does not exist is entered as missing and leaves no selection. SYMDRW then draws
  // the window without a sample, and the status is still 0.
  s().position[slot][n] = exists ? 0.0f : kMissing;
  SYMDRW(window);
  status = 0;
}

void SYMBOX(const int& window, const int& symbol, int& status) {
  status = -1;
  const int slot = slot_of(window);
  if (symbol < 0 || symbol > SYM_MAXNUM || slot < 0 || single(slot)) return;
  const float* position = s().position[slot];
  int n = symbol;
  // When "None" is asked for but has no row, the placed symbol with the lowest number is outlined
  // instead. With none placed, the call ends with status -1.
  if (n == 0 && position[0] < 0.0f) {
    for (int k = 1; k <= SYM_MAXNUM && n == 0; ++k)
      if (position[k] >= 0.0f) n = k;
    if (n == 0) return;
  }
  if (position[n] < 0.0f) return;
  // Reaching the window changes the current canvas, so the one in use before is noted and made
  // current again at the end.
  const int before = VALCAN(2);
  int st = 0;
  if (draw_in_window(slot)) {
    const float f = units();
    float x1 = 0.01f * f, x2 = s().width[slot] - 0.01f * f, y1 = 0, y2 = 0;
    if (n == 0) {
      // The "None" row has no symbol extent. Its band is measured down from the top and encloses
      // the text, which SYMDRW puts 0.23 * f below the top.
      y1 = s().height[slot] - 0.26f * f;
      y2 = s().height[slot] - 0.02f * f;
    } else {
      float lo = 0, hi = 0;
      extent_of(base_kind(slot), n, lo, hi);
      const float m = margin(base_kind(slot));
      y1 = position[n] + lo - m;
      y2 = position[n] + hi + m;
    }
    int show = 1, w = window;
    f77_SETSYMBOLBOX(show, w, x1, y1, x2, y2);
    // The selection is stored along with the outline, so SYMDRW can draw the box again after a new
    // layout and SYMGET can report it.
    s().selected[slot] = n;
    status = 0;
  }
  CANKUR(before, st);
}

void SYMPIK(const int& window, const double&, const double& y, int& symbol) {
  symbol = -1;
  const int slot = slot_of(window);
  if (slot < 0 || single(slot)) return;
  PLTSUS(1);
  const float f = units();
  if (draw_in_window(slot)) {
    const float* position = s().position[slot];
    // The "None" row is tested first, and a hit there ends the search before any cell is tried.
    if (position[0] >= 0.0f && y >= s().height[slot] - 0.25f * f) symbol = 0;
    const int kind = base_kind(slot);
    for (int n = SYM_MAXNUM; n >= 1 && symbol < 0; --n) {
      if (position[n] < 0.0f) continue;
      float lo = 0, hi = 0;
      extent_of(kind, n, lo, hi);
      const float m = margin(kind);
      // The band is the one SYMBOX outlines. On an edge shared by two cells the higher number
      // wins, since the search runs downwards and stops at the first hit.
      if (position[n] + lo - m <= y && y <= position[n] + hi + m) symbol = n;
    }
    int st = 0;
    if (symbol >= 0) SYMBOX(window, symbol, st);
  }
  if (symbol < 0) DrawingState::canvas_one();
  PLTSUS(0);
}
