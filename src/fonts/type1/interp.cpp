// Type 1 charstrings: the transformation of a size, the interpreter with
// its subroutines, flex and accented characters, widths and the outline's
// way out through the path callbacks.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "fonts/outline/font_select.h"
#include "fonts/type1/type1.h"

namespace {

// Interprets Type 1 charstrings and passes their outline on as moves, lines, curves and flexes.
// t1_set_transform prepares the scale factors, zone positions and stem windows of a size;
// t1_build_char or t1_width then runs the current glyph, and t1_emit_outline later hands the
// stored contours to the path callbacks. Each run starts from a fresh interpreter state, but the
// current font and that state are file-wide, so runs cannot overlap. A nonzero status ends the run
// and is returned to the caller. The functions are reached through the handler table at the end.
constexpr int kStackSize = 50;
// Subr calls that may be pending at once; this also stops a Subr that calls itself without end.
constexpr int kCallDepth = 11;
// Transform terms from this size on are computed in floating point and without hints.
constexpr int32_t kLargeTerm = 0xF0000;
// Charstring coordinates (points, stem edges, accent offsets) are held
// within this magnitude; a charstring that goes beyond it is refused with
// 329 like one that overruns the operand or call stack.
constexpr int64_t kCoordLimit = int64_t{1} << 24;
constexpr uint16_t kBadCharstring = 329;

// Set by t1_set_transform, t1_build_char and t1_width. t1_run_charstring relies on it, as does
// t1_transform, which passes coordinates through unchanged while it is null.
T1Area* area = nullptr;  // the font of the current run
FontRecord* record = nullptr;

int32_t scaled(int32_t v, int32_t t) { return static_cast<int32_t>((static_cast<int64_t>(v) * t + 1024) >> 11); }

int32_t general_term(int32_t a, int32_t ta, int32_t b, int32_t tb) {
  return outline::to_int32((static_cast<double>(ta) * a + static_cast<double>(tb) * b) / 2048);
}

// The interpreter's state of one run.
struct Run {
  // Shared by a charstring, its Subrs and the components of an accented character, so arguments
  // and results pass between them without copying.
  int32_t stack[kStackSize];
  int sp = 0;
  // Where to go on after a Subr: the calling charstring and the position just behind the call.
  struct Frame {
    const T1Item* item;
    int32_t pos;
  } calls[kCallDepth];
  int depth = 0;
  // The current point in character coordinates, without the accent displacement. That is added on
  // the way out by placed, so relative operators are unaffected by it.
  int32_t x = 0, y = 0;
  int32_t sbx = 0, sby = 0, width = 0;
  bool flex = false;
  // The point where the flex began; it becomes the start point handed to t1_flex.
  int32_t flex_x = 0, flex_y = 0;
  bool open = false;        // a contour is open
  bool just_closed = true;  // directly after closepath or the side bearing
  bool width_only = false;
  // Set by hsbw or sbw outside an accent component. Until then drawing operators are refused.
  bool width_found = false;
  int seac_depth = 0;
  int32_t offset_x = 0, offset_y = 0;  // accent displacement
  bool in_accent = false;
};
Run run;
// Kept outside the run state, which the next run clears. It is stored for failed runs as well.
int32_t last_width = 0;

// Names by character code, with null where a code has none; code 65 is "A". seac gives its two
// components as such codes.
const char* const kStandard[256] = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quoteright", "parenleft",
    "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash", "zero", "one", "two", "three", "four",
    "five", "six", "seven", "eight", "nine", "colon", "semicolon", "less", "equal", "greater", "question", "at", "A",
    "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X",
    "Y", "Z", "bracketleft", "backslash", "bracketright", "asciicircum", "underscore", "quoteleft", "a", "b", "c",
    "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z",
    "braceleft", "bar", "braceright", "asciitilde", nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    "exclamdown", "cent", "sterling", "fraction", "yen", "florin", "section", "currency", "quotesingle",
    "quotedblleft", "guillemotleft", "guilsinglleft", "guilsinglright", "fi", "fl", nullptr, "endash", "dagger",
    "daggerdbl", "periodcentered", nullptr, "paragraph", "bullet", "quotesinglbase", "quotedblbase",
    "quotedblright", "guillemotright", "ellipsis", "perthousand", nullptr, "questiondown", nullptr, "grave",
    "acute", "circumflex", "tilde", "macron", "breve", "dotaccent", "dieresis", nullptr, "ring", "cedilla", nullptr,
    "hungarumlaut", "ogonek", "caron", "emdash", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "AE", nullptr,
    "ordfeminine", nullptr, nullptr, nullptr, nullptr, "Lslash", "Oslash", "OE", "ordmasculine", nullptr, nullptr,
    nullptr, nullptr, nullptr, "ae", nullptr, nullptr, nullptr, "dotlessi", nullptr, nullptr, "lslash", "oslash",
    "oe", "germandbls", nullptr, nullptr, nullptr, nullptr};

bool in_range(int64_t v) { return v >= -kCoordLimit && v <= kCoordLimit; }

// A coordinate from a sum of operands, or false when it leaves the range.
template <typename... T>
bool coord(int32_t& out, T... parts) {
  // Added up in 64 bits, so operands near the 32-bit limits cannot wrap back into the range. `out`
  // stays untouched on failure.
  const int64_t v = (int64_t{0} + ... + static_cast<int64_t>(parts));
  if (!in_range(v)) return false;
  out = static_cast<int32_t>(v);
  return true;
}

// A point with the accent displacement added; false when out of range.
bool placed(int32_t& ox, int32_t& oy, int64_t x, int64_t y) {
  // The point is tested both without and with the displacement, because the first becomes the
  // current point and the second is drawn.
  return in_range(x) && in_range(y) && coord(ox, x, run.offset_x) && coord(oy, y, run.offset_y);
}

uint16_t close_open_contour() {
  if (!run.open) return 0;
  run.open = false;
  return t1_close_path();
}

// Path operators draw into the outline that hsbw or sbw begins: one
// before them is a charstring error.
bool begun() { return run.width_found; }

// A move: closes the open contour (unless directly after closepath or the
// side bearing) and starts the next one.
uint16_t move(int64_t x, int64_t y) {
  int32_t dx = 0, dy = 0;
  if (!begun() || !placed(dx, dy, x, y)) return kBadCharstring;
  run.x = static_cast<int32_t>(x);
  run.y = static_cast<int32_t>(y);
  // Inside a flex a move just updates the current point, which the charstring then collects
  // through other_subr number 2. Drawing it would break the contour.
  if (run.flex) return 0;
  // `open` is set by lines, curves and flexes, not by moves, so several moves in a row close no
  // empty contour.
  if (uint16_t s = close_open_contour()) return s;
  run.just_closed = false;
  return t1_move_to(dx, dy);
}

uint16_t line(int64_t x, int64_t y) {
  int32_t dx = 0, dy = 0;
  if (!begun() || !placed(dx, dy, x, y)) return kBadCharstring;
  run.x = static_cast<int32_t>(x);
  run.y = static_cast<int32_t>(y);
  run.open = true;
  run.just_closed = false;
  return t1_line_to(dx, dy);
}

uint16_t curve(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t x3, int64_t y3) {
  int32_t p[6];
  // The three points are checked before the state changes, so a refused curve leaves the current
  // point as it was.
  if (!begun() || !placed(p[0], p[1], x1, y1) || !placed(p[2], p[3], x2, y2) || !placed(p[4], p[5], x3, y3))
    return kBadCharstring;
  run.x = static_cast<int32_t>(x3);
  run.y = static_cast<int32_t>(y3);
  run.open = true;
  run.just_closed = false;
  return t1_curve_to(p[0], p[1], p[2], p[3], p[4], p[5]);
}

uint16_t push(int32_t v) {
  if (run.sp >= kStackSize) return 329;
  run.stack[run.sp++] = v;
  return 0;
}

bool need(int n) { return run.sp >= n; }

// A move takes the values on top; inside a flex the points pushed so far
// stay below them.
void clear_after_move() {
  if (run.flex) run.sp = std::max(0, run.sp - 2);
  else run.sp = 0;
}

// Runs one charstring (and the Subrs it calls) from its first byte.
uint16_t execute(const T1Item& start, bool& ended);

// Draws an accented character from two glyphs of the same font: first the base, which supplies the
// hints, then the accent, shifted into place. Codes without a name and glyphs that cannot be found
// give 326.
uint16_t seac(int32_t asb, int32_t adx, int32_t ady, int32_t bchar, int32_t achar) {
  if (run.seac_depth > 0) return 326;  // an accent inside an accent component
  if (!begun()) return kBadCharstring;
  const char* base_name = t1_standard_name(bchar);
  const char* accent_name = t1_standard_name(achar);
  if (!base_name || !accent_name) return 326;
  FontRecord* r = record;
  if (!r || t1_area(*r) != area) return 326;
  // Both components must be in the font (reading further entries if needed);
  // the glyph running stays current meanwhile, so its bytes stay too.
  T1Item* current = area->current_glyph;
  // t1_find_glyph leaves its result in current_glyph. It is picked up there and the running glyph
  // put back, on failure too.
  auto find = [&](const char* name, const T1Item* keep, T1Item*& out) -> uint16_t {
    const uint16_t s = t1_find_glyph(*r, name, keep);
    out = area->current_glyph;
    area->current_glyph = current;
    return s != 0 ? 326 : 0;
  };
  T1Item *base = nullptr, *accent = nullptr;
  // The base is passed as the entry to keep while the accent is looked up, since its bytes are
  // needed afterwards.
  if (find(base_name, nullptr, base) || find(accent_name, base, accent)) return 326;
  // While this is raised, hsbw and sbw keep the character's width and endchar does not finish the
  // glyph.
  ++run.seac_depth;
  bool ended = false;
  t1_decrypt_item(*base);
  uint16_t s = execute(*base, ended);
  // The accent is placed from the base's side bearing.
  if (!s && (!coord(run.offset_x, adx, -int64_t{asb}, run.sbx) || !coord(run.offset_y, ady))) s = kBadCharstring;
  if (!s) {
    // The accent's stems are skipped from here on: they are given for its undisplaced place and
    // would disturb the base's knots.
    run.in_accent = true;
    run.sp = 0;
    run.just_closed = true;
    run.open = false;
    t1_decrypt_item(*accent);
    s = execute(*accent, ended);
    run.in_accent = false;
  }
  --run.seac_depth;
  return s;
}

uint16_t endchar() {
  if (uint16_t s = close_open_contour()) return s;
  // For a component the glyph is finished by the seac operator, once base and accent are both
  // drawn.
  if (run.seac_depth > 0) return 0;  // the composition goes on
  return t1_end_glyph();
}

// Handles the calls that fonts make to PostScript procedures. The procedure number is on top of
// the stack, the argument count below it and the arguments below that. Results are pushed straight
// back for the charstring to use.
uint16_t other_subr(bool& ended) {
  (void)ended;
  if (!need(2)) return 329;
  const int32_t number = run.stack[--run.sp];
  const int32_t n = run.stack[--run.sp];
  switch (number) {
    case 0: {
      // End of flex: height and end point, below them the seven points
      // the moves of the flex pushed (a reference point, then two curves).
      if (!need(17)) return 329;
      if (!begun()) return kBadCharstring;
      run.sp -= 3;
      const int32_t height = run.stack[run.sp];
      const int32_t ex = run.stack[run.sp + 1], ey = run.stack[run.sp + 2];
      run.flex = false;
      run.sp -= 14;
      // p[0] and p[1] hold the reference point, which is not part of either curve, so the first
      // curve starts at p[2].
      const int32_t* p = run.stack + run.sp;
      const int32_t first[6] = {p[2], p[3], p[4], p[5], p[6], p[7]};
      const int32_t second[6] = {p[8], p[9], p[10], p[11], p[12], p[13]};
      int32_t f[6], s2[6], rx = 0, ry = 0;
      for (int k = 0; k < 6; k += 2)
        if (!placed(f[k], f[k + 1], first[k], first[k + 1]) || !placed(s2[k], s2[k + 1], second[k], second[k + 1]))
          return kBadCharstring;
      if (!placed(rx, ry, run.flex_x, run.flex_y) || !in_range(ex) || !in_range(ey)) return kBadCharstring;
      run.open = true;
      run.just_closed = false;
      if (uint16_t s = t1_flex(rx, ry, f, s2, height)) return s;
      run.x = ex;
      run.y = ey;
      // The end point goes back on the stack for the operator that sets the current point.
      if (uint16_t s = push(ex)) return s;
      return push(ey);
    }
    case 1:
      run.flex = true;
      run.flex_x = run.x;
      run.flex_y = run.y;
      return 0;
    // Called after each move of a flex; seven calls leave the 14 values that number 0 takes.
    case 2:
      if (uint16_t s = push(run.x)) return s;
      return push(run.y);
    case 3:
      // Leaves one argument, the Subr number, on the stack for the callsubr that follows: for 5 1
      // 3 the count and procedure number are gone already and 5 stays.
      run.sp = std::max(0, run.sp - std::max(0, n - 1));
      // Hint replacement: the stems that follow replace those in force, so
      // the rest of the outline is placed by them alone. Knots of a set
      // replaced would go on pulling the points beyond it (a top stem kept
      // into the bowl of an "a" squeezes the bowl into its terminal).
      if (!run.in_accent) return t1_reset_knots();
      return 0;
    default:
      // An unknown procedure uses up its arguments and gives no results.
      run.sp = std::max(0, run.sp - std::max(0, n));
      return 0;
  }
}

uint16_t execute(const T1Item& start, bool& ended) {
  const T1Item* item = &start;
  // Skips the len_iv leading bytes, which belong to the encryption and hold no operators.
  int32_t pos = std::max<int32_t>(area->len_iv, 0);
  // seac calls this function while outer frames may be pending. A component has to stop at its own
  // level and not return into the caller's frames.
  const int base_depth = run.depth;
  if (area->len_iv >= item->length) return 329;
  for (;;) {
    if (pos >= item->length) {
      // The end of a Subr without return goes back as return would.
      if (run.depth > base_depth) {
        --run.depth;
        item = run.calls[run.depth].item;
        pos = run.calls[run.depth].pos;
        continue;
      }
      // Running off the end leaves `ended` false. t1_run_charstring then reports a full run as
      // failed, while a component may end this way.
      return 0;
    }
    const uint8_t v = item->data[pos++];
    if (v >= 32) {
      int32_t value;
      if (v <= 246) {
        // One byte covers -107 to 107.
        value = v - 139;
      } else if (v <= 250) {
        if (pos >= item->length) return 329;
        // Two bytes cover 108 to 1131: 247 followed by 0 is 108, and 250 followed by 255 is 768 +
        // 255 + 108.
        value = (v - 247) * 256 + item->data[pos++] + 108;
      } else if (v <= 254) {
        if (pos >= item->length) return 329;
        // The mirror image, -108 to -1131.
        value = -(v - 251) * 256 - item->data[pos++] - 108;
      } else {
        if (pos + 4 > item->length) return 329;
        // Four bytes, highest first. They are put together unsigned, because shifting into the
        // sign bit of a signed value is not wanted here.
        value = static_cast<int32_t>(static_cast<uint32_t>(item->data[pos]) << 24 |
                                     static_cast<uint32_t>(item->data[pos + 1]) << 16 |
                                     static_cast<uint32_t>(item->data[pos + 2]) << 8 | item->data[pos + 3]);
        pos += 4;
      }
      if (uint16_t s = push(value)) return s;
      continue;
    }
    // Most operators read their operands from the bottom of the stack. The moves read from the
    // top, since inside a flex the collected points lie below.
    int32_t* a = run.stack;
    uint16_t s = 0;
    switch (v) {
      case 1:  // hstem
        if (!need(2)) return 329;
        if (!run.in_accent) {
          int32_t lo = 0, hi = 0;
          // The operands are the lower edge, counted from the side bearing, and the width: 10 and
          // 50 with a bearing of 0 give edges at 10 and 60.
          if (!coord(lo, a[0], run.sby) || !coord(hi, a[0], a[1], run.sby)) return kBadCharstring;
          s = t1_hstem(lo, hi);
        }
        run.sp = 0;
        break;
      case 3:  // vstem
        if (!need(2)) return 329;
        if (!run.in_accent) {
          int32_t lo = 0, hi = 0;
          if (!coord(lo, a[0], run.sbx) || !coord(hi, a[0], a[1], run.sbx)) return kBadCharstring;
          s = t1_vstem(lo, hi);
        }
        run.sp = 0;
        break;
      case 4:
        if (!need(1)) return 329;
        s = move(run.x, int64_t{run.y} + a[run.sp - 1]);
        clear_after_move();
        break;
      case 5:
        if (!need(2)) return 329;
        s = line(int64_t{run.x} + a[0], int64_t{run.y} + a[1]);
        run.sp = 0;
        break;
      case 6:
        if (!need(1)) return 329;
        s = line(int64_t{run.x} + a[0], run.y);
        run.sp = 0;
        break;
      case 7:
        if (!need(1)) return 329;
        s = line(run.x, int64_t{run.y} + a[0]);
        run.sp = 0;
        break;
      case 8: {
        if (!need(6)) return 329;
        // Each point is relative to the one before it, not to the current point. The 64-bit sums
        // leave it to curve to refuse what is out of range.
        const int64_t x1 = int64_t{run.x} + a[0], y1 = int64_t{run.y} + a[1], x2 = x1 + a[2], y2 = y1 + a[3];
        s = curve(x1, y1, x2, y2, x2 + a[4], y2 + a[5]);
        run.sp = 0;
        break;
      }
      case 9:
        if (!begun()) return kBadCharstring;
        run.sp = 0;
        s = close_open_contour();
        // The current point survives a closepath, and a new contour is prepared there for
        // charstrings that go on without a move. Both terms are within the coordinate limit, so
        // the plain sum cannot overflow.
        if (!s) s = t1_move_to(run.x + run.offset_x, run.y + run.offset_y);
        run.just_closed = true;
        break;
      case 10: {
        if (!need(1)) return 329;
        const int32_t index = a[--run.sp];
        // An unused Subr number has no data and is refused like one outside the table.
        if (index < 0 || index >= area->subr_count || !area->subrs[index].data) return 313;
        if (run.depth >= kCallDepth) return 329;
        // pos already stands behind the operator, so the return goes on with the next byte.
        run.calls[run.depth++] = Run::Frame{item, pos};
        item = &area->subrs[index];
        // Decrypted at the first call; the item's flag makes later calls skip it.
        t1_decrypt_item(area->subrs[index]);
        pos = std::max<int32_t>(area->len_iv, 0);
        if (area->len_iv >= item->length) return 329;
        continue;
      }
      case 11:
        // A return with no call pending in this execution ends the charstring as its last byte
        // would.
        if (run.depth <= base_depth) return 0;
        --run.depth;
        item = run.calls[run.depth].item;
        pos = run.calls[run.depth].pos;
        continue;
      case 12: {
        if (pos >= item->length) return 329;
        const uint8_t e = item->data[pos++];
        switch (e) {
          // These leave the stack alone. For 17, the pop, the values other_subr pushed are already
          // in place.
          case 0:
          case 17:
          case 32:
            break;
          case 1:
          case 2: {
            if (!need(6)) return 329;
            int32_t edges[6];
            const int32_t sb = e == 1 ? run.sbx : run.sby;
            // Three pairs of edge and width, with the side bearing added to each edge as for
            // single stems.
            for (int i = 0; i < 3; ++i)
              if (!coord(edges[2 * i], a[2 * i], sb) || !coord(edges[2 * i + 1], a[2 * i], a[2 * i + 1], sb))
                return kBadCharstring;
            if (!run.in_accent) s = e == 1 ? t1_vstem3(edges) : t1_hstem3(edges);
            run.sp = 0;
            break;
          }
          case 6:
            if (!need(5)) return 329;
            // The operands are passed by value, so the stack can be emptied first and reused by
            // the components.
            run.sp = 0;
            s = seac(a[0], a[1], a[2], a[3], a[4]);
            if (!s) {
              ended = true;
              if (run.seac_depth == 0) s = t1_end_glyph();
              return s;
            }
            break;
          case 7:  // sbw
            if (!need(4)) return 329;
            if (!in_range(a[0]) || !in_range(a[1])) return kBadCharstring;
            // A component brings its own side bearing but must not change the width or begin a
            // second glyph.
            if (run.seac_depth > 0) {
              run.sbx = a[0];
              run.sby = a[1];
            } else {
              run.sbx = a[0];
              run.sby = a[1];
              run.width = a[2];
              run.width_found = true;
              // Width runs stop here, before t1_begin_glyph, so they produce no outline.
              if (run.width_only) {
                ended = true;
                return 0;
              }
              s = t1_begin_glyph(a[0], a[1], a[2]);
            }
            run.x = a[0];
            run.y = a[1];
            run.just_closed = true;
            run.sp = 0;
            break;
          case 12: {
            if (!need(2)) return 329;
            const int32_t b = a[run.sp - 1], n = a[run.sp - 2];
            run.sp -= 2;
            if (b == 0) return 329;
            // The quotient is taken with four extra bits and then rounded: 7 / 2 gives 112 / 2 =
            // 56, plus 8 and shifted is 4. The 64-bit product and the clamp cover the largest
            // operands.
            const int64_t q = (static_cast<int64_t>(n) * 16 / b + 8) >> 4;
            s = push(static_cast<int32_t>(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX)));
            break;
          }
          case 16:
            s = other_subr(ended);
            break;
          case 33:
            if (!need(2)) return 329;
            if (!in_range(a[run.sp - 2]) || !in_range(a[run.sp - 1])) return kBadCharstring;
            // Sets the point without drawing; after a flex the curves have already led there.
            run.x = a[run.sp - 2];
            run.y = a[run.sp - 1];
            run.sp = 0;
            break;
          // An unknown escape is ignored and leaves its operands, whereas an unknown one-byte
          // operator ends the run with 325.
          default:
            break;
        }
        break;
      }
      case 13:  // hsbw
        if (!need(2)) return 329;
        if (!in_range(a[0])) return kBadCharstring;
        if (run.seac_depth > 0) {
          // A component of an accented character keeps the character's width.
          run.sbx = a[0];
          run.sby = 0;
        } else {
          run.sbx = a[0];
          run.sby = 0;
          run.width = a[1];
          run.width_found = true;
          if (run.width_only) {
            ended = true;
            return 0;
          }
          s = t1_begin_glyph(a[0], 0, a[1]);
        }
        run.x = a[0];
        run.y = 0;
        run.just_closed = true;
        run.sp = 0;
        break;
      case 14:
        run.sp = 0;
        ended = true;
        return endchar();
      case 15:
        // The operators 15, 16 and 17 take absolute coordinates, unlike their relative
        // counterparts 21, 5 and 8.
        if (!need(2)) return 329;
        s = move(a[run.sp - 2], a[run.sp - 1]);
        clear_after_move();
        break;
      case 16:
        if (!need(2)) return 329;
        s = line(a[0], a[1]);
        run.sp = 0;
        break;
      case 17:
        if (!need(6)) return 329;
        s = curve(a[0], a[1], a[2], a[3], a[4], a[5]);
        run.sp = 0;
        break;
      case 21:
        if (!need(2)) return 329;
        s = move(int64_t{run.x} + a[run.sp - 2], int64_t{run.y} + a[run.sp - 1]);
        clear_after_move();
        break;
      case 22:
        if (!need(1)) return 329;
        s = move(int64_t{run.x} + a[run.sp - 1], run.y);
        clear_after_move();
        break;
      case 30: {
        if (!need(4)) return 329;
        // The curve starts vertically and ends horizontally, so x1 and y3 repeat the neighbouring
        // values and four operands are enough. Operator 31 is the same with the axes exchanged.
        const int64_t x1 = run.x, y1 = int64_t{run.y} + a[0], x2 = x1 + a[1], y2 = y1 + a[2];
        s = curve(x1, y1, x2, y2, x2 + a[3], y2);
        run.sp = 0;
        break;
      }
      case 31: {
        if (!need(4)) return 329;
        const int64_t x1 = int64_t{run.x} + a[0], y1 = run.y, x2 = x1 + a[1], y2 = y1 + a[2];
        s = curve(x1, y1, x2, y2, x2, y2 + a[3]);
        run.sp = 0;
        break;
      }
      default:
        return 325;
    }
    if (s) return s;
  }
}

}  // namespace

const char* t1_standard_name(int code) { return code >= 0 && code < 256 ? kStandard[code] : nullptr; }

void t1_decrypt_item(T1Item& item) {
  // Decryption works in place, and a second pass would scramble the bytes again, hence the flag.
  if (item.decrypted || !item.data) return;
  uint16_t key = 4330;
  for (int32_t i = 0; i < item.length; ++i) {
    // The next key depends on the encrypted byte, so it is saved before being overwritten. The
    // leading bytes must be run through as well, although execute skips them, because they bring
    // the key to its proper state.
    const uint8_t b = item.data[i];
    item.data[i] = static_cast<uint8_t>(b ^ (key >> 8));
    key = static_cast<uint16_t>((b + key) * 52845u + 22719u);
  }
  item.decrypted = 1;
}

// Device x is x * t0 + y * t1 and device y is x * t2 + y * t3, with 2048 standing for 1. The hint
// values of the font must be set before this call, since zone positions, stem windows and the
// overshoot limit are derived from them here.
uint16_t t1_set_transform(FontRecord& r, int32_t t0, int32_t t1, int32_t t2, int32_t t3) {
  T1Area* a = t1_area(r);
  if (!a) return 0;
  T1Hints& h = a->hints;
  area = a;
  record = &r;
  t1_hints_target(&h);
  if (std::abs(t0) >= kLargeTerm || std::abs(t1) >= kLargeTerm || std::abs(t2) >= kLargeTerm ||
      std::abs(t3) >= kLargeTerm) {
    a->t[0] = t0;
    a->t[1] = t1;
    a->t[2] = t2;
    a->t[3] = t3;
    a->general = 1;
    a->matrix_class = 0;
    // With factors of 0 the stem functions enter no knots.
    h.x_factor = h.y_factor = h.x_flex_factor = h.y_flex_factor = 0;
    return 0;
  }
  a->general = 0;
  if (t0 == 0 && t1 == 0 && t2 == 0 && t3 == 0) t0 = 1;
  int32_t t[4] = {t0, t1, t2, t3};
  for (int32_t& v : t)
    if (std::abs(v) < 8) v = 0;
  std::copy(t, t + 4, a->t);
  // Tells which font axes reach a device axis alone. Upright text (t0 and t3) is 3, a quarter turn
  // (t1 and t2) is 1, a slant (t0, t1 and t3) is 6, and four nonzero terms make 8.
  const int cls = (t[0] != 0 ? (t[1] != 0 ? 6 : 3) : 0) + (t[2] != 0 ? (t[3] != 0 ? 2 : 1) : 0);
  a->matrix_class = static_cast<int16_t>(cls);
  // An axis can be hinted where one device coordinate depends on it alone. For the slant of class
  // 6 that is y, so horizontal stems are still aligned while x_factor is 0.
  h.x_factor = (cls == 3 || cls == 5) ? t[0] : (cls == 1 || cls == 7) ? t[2] : 0;
  h.y_factor = (cls == 3 || cls == 6) ? t[3] : (cls == 1 || cls == 2) ? t[1] : 0;
  h.x_flex_factor = h.x_factor;
  h.y_flex_factor = h.y_factor;
  const int32_t ys = h.y_factor;
  if (ys != 0) {
    // Zone positions: bottom zones by their high edge, top zones by their
    // low edge (the flat edges), each at the nearest pixel boundary. Always
    // bringing them outwards would make every flat top up to a pixel taller
    // than the font's, enough at small sizes to join the dot of an "i" to
    // its stem.
    const int bottoms = std::min(6, (h.bottom_count + 1) / 2), tops = std::min(6, (h.top_count + 1) / 2);
    for (int z = 0; z < bottoms; ++z)
      h.zone_pos[z] = (scaled(h.bottom_zones[std::min(2 * z + 1, 11)], ys) + 8) & ~15;
    for (int z = 0; z < tops; ++z) h.zone_pos[6 + z] = (scaled(h.top_zones[2 * z], ys) + 8) & ~15;
  }
  // Stem snaps: StdHW and StdVW stand alone when no snap values are given.
  int16_t snap_h[12], snap_v[12];
  int nh = h.stem_snap_h_count, nv = h.stem_snap_v_count;
  std::copy(h.stem_snap_h, h.stem_snap_h + nh, snap_h);
  std::copy(h.stem_snap_v, h.stem_snap_v + nv, snap_v);
  if (nh == 0) snap_h[nh++] = h.std_hw;
  if (nv == 0) snap_v[nv++] = h.std_vw;
  const int32_t largest = std::max({std::abs(t[0]), std::abs(t[1]), std::abs(t[2]), std::abs(t[3])});
  // If the two standard widths differ by less than half a device unit at this size, both
  // directions share one window around their mean, so horizontal and vertical stems come out
  // equally thick.
  const int32_t diff = scaled(std::abs(h.std_hw - h.std_vw), largest);
  auto window = [&](int32_t d, T1Snap& out) {
    out.low = d - h.snap_tolerance;
    out.high = d + h.snap_tolerance;
    out.width = (d + 8) & ~15;
  };
  if (diff > 0) {
    const int32_t hw = std::abs(scaled(h.std_hw, ys)), vw = std::abs(scaled(h.std_vw, h.x_factor));
    for (int i = 0; i < nh; ++i) {
      const int32_t d = std::abs(scaled(snap_h[i], ys));
      // A snap width close to the standard width takes over its window. With a standard of 22 and
      // a tolerance of 8, a snap of 28 is treated as 22 and drawn 16 wide; on its own it would
      // round to 32.
      window(std::abs(d - hw) > h.snap_tolerance ? d : hw, h.snap_h[i]);
    }
    for (int i = 0; i < nv; ++i) {
      const int32_t d = std::abs(scaled(snap_v[i], h.x_factor));
      window(std::abs(d - vw) > h.snap_tolerance ? d : vw, h.snap_v[i]);
    }
    h.snap_h_count = static_cast<int16_t>(nh);
    h.snap_v_count = static_cast<int16_t>(nv);
  } else {
    const int32_t mean = (h.std_hw + h.std_vw) / 2;
    window(std::abs(scaled(mean, ys)), h.snap_h[0]);
    window(std::abs(scaled(mean, h.x_factor)), h.snap_v[0]);
    h.snap_h_count = h.snap_v_count = 1;
  }
  h.overshoot_limit = 0;
  if (ys != 0 && h.bottom_count + h.top_count > 0) {
    const int32_t ay = std::abs(ys);
    // From blue_scale upwards the limit is blue_shift at this size, at most half a pixel: a shift
    // of 7 gives 7 at factor 2048 and 8 at 4096. Below blue_scale t1_hstem flattens the zone
    // before it looks at the limit.
    h.overshoot_limit = static_cast<int16_t>(ay < h.blue_scale ? std::min<int64_t>(32767, static_cast<int64_t>(h.blue_scale) * 16 / ay)
                                                               : std::min<int32_t>(8, scaled(h.blue_shift, ay)));
  }
  return 0;
}

// A device coordinate that depends on one font axis goes through that axis's knots, and a mixed
// one is scaled plainly. The knots must have been finished for the current stems.
void t1_transform(int32_t x, int32_t y, int32_t& dx, int32_t& dy) {
  const T1Area* a = area;
  if (!a) {
    dx = x;
    dy = y;
    return;
  }
  const int32_t* t = a->t;
  if (a->general) {
    dx = general_term(x, t[0], y, t[1]);
    dy = general_term(x, t[2], y, t[3]);
    return;
  }
  switch (a->matrix_class) {
    case 1:
      // On a quarter turn the tables change places: font y decides device x.
      dx = t1_knot_map(true, y);
      dy = t1_knot_map(false, x);
      return;
    case 2:
      dx = t1_knot_map(true, y);
      dy = scaled(x, t[2]) + scaled(y, t[3]);
      return;
    case 3:
      dx = t1_knot_map(false, x);
      dy = t1_knot_map(true, y);
      return;
    case 5:
      dx = t1_knot_map(false, x);
      dy = scaled(x, t[2]) + scaled(y, t[3]);
      return;
    case 6:
      dx = scaled(x, t[0]) + scaled(y, t[1]);
      dy = t1_knot_map(true, y);
      return;
    case 7:
      dx = scaled(x, t[0]) + scaled(y, t[1]);
      dy = t1_knot_map(false, x);
      return;
    default:
      dx = scaled(x, t[0]) + scaled(y, t[1]);
      dy = scaled(x, t[2]) + scaled(y, t[3]);
  }
}

uint16_t t1_run_charstring(T1Item& item, bool width_only) {
  // Clears what an earlier run may have left behind after an error, such as pending calls, an open
  // flex or an accent offset.
  run = Run{};
  run.width_only = width_only;
  if (!area || !item.data) return 329;
  t1_decrypt_item(item);
  bool ended = false;
  const uint16_t s = execute(item, ended);
  last_width = run.width;
  if (s) return s;
  // A width run stops at the side bearing and so needs no endchar; a full run must have reached
  // its end operator.
  if (width_only) return run.width_found ? 0 : 329;
  return ended ? 0 : 329;
}

int32_t t1_last_width() { return last_width; }

// Expects current_glyph to be chosen and the size to be set by t1_set_transform. The hint target
// is set again because another font may have been used in between.
uint16_t t1_build_char(FontRecord& r, GlyphMetrics& m) {
  area = t1_area(r);
  record = &r;
  if (!area || !area->current_glyph) return 64;
  t1_hints_target(&area->hints);
  m.lines = m.quads = m.cubics = 0;
  t1_outline_target(area, &m);
  return t1_run_charstring(*area->current_glyph, false);
}

int32_t t1_width(FontRecord& r) {
  area = t1_area(r);
  record = &r;
  if (!area || !area->current_glyph) return 0;
  t1_hints_target(&area->hints);
  // A failed run gives 0, the same as a glyph of zero width.
  if (t1_run_charstring(*area->current_glyph, true) != 0) return 0;
  // Scales by 12500 / 12447, where 6223 is half the divisor and rounds to nearest: 500 becomes 502
  // and 1000 becomes 1004.
  return static_cast<int32_t>((static_cast<int64_t>(last_width) * 12500 + 6223) / 12447);
}

// Replays the stored contours, moved by x and y. Callbacks may be left out, and the first nonzero
// status stops the replay at once, without the closing calls.
uint16_t t1_emit_outline(FontRecord&, int32_t x, int32_t y) {
  GlyphMetrics& m = glyph_metrics();
  if (m.kind == 2) return 950;
  const PathCallbacks& cb = path_callbacks();
  if (cb.begin_char)
    if (uint16_t s = cb.begin_char(m)) return s;
  const int n = t1_stored_contours();
  for (int i = 0; i < n; ++i) {
    T1Contour c;
    if (!t1_stored_contour(i, c)) break;
    if (cb.begin_contour)
      if (uint16_t s = cb.begin_contour(1)) return s;
    const int32_t* p = c.xy;
    if (cb.move_to)
      if (uint16_t s = cb.move_to(p[0] + x, p[1] + y)) return s;
    p += 2;
    for (int k = 0; k < c.points; ++k) {
      // The flags are stored downwards from c.flags while the coordinates run upwards, hence the
      // negative index. `points` counts segments, not coordinate pairs.
      if (c.flags[-k] == 1) {
        if (cb.line_to)
          if (uint16_t s = cb.line_to(p[0] + x, p[1] + y)) return s;
        // Advanced even without a line_to callback, or the following segments would read the wrong
        // coordinates.
        p += 2;
      } else {
        if (cb.cubic_to)
          if (uint16_t s = cb.cubic_to(p[0] + x, p[1] + y, p[2] + x, p[3] + y, p[4] + x, p[5] + y)) return s;
        p += 6;
      }
    }
    if (cb.end_contour)
      if (uint16_t s = cb.end_contour()) return s;
  }
  if (cb.end_char) return cb.end_char(n);
  return 0;
}

namespace {
// Filled by position, so the order has to follow the members of FormatHandler.
const FormatHandler kType1{t1_open, t1_close, t1_set_transform, t1_map_char, t1_build_char, t1_emit_outline, t1_width};
}  // namespace

const FormatHandler& t1_handler() { return kType1; }
