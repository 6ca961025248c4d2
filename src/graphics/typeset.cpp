// Typesetting (TYPSET, ATYPST), its control-sequence parser and line
// measurement (typpar, typutl), and the measured form TYPENT.
//
// The pending codes live in typeset_buffer[1..320] (word 0 is the script
// level). A line is drawn in a frame where world units are GDU (identity
// transform, window = viewport, gdu_per_unit 1) with relative moves, so
// every move below is a GDU vector.
#include "graphics/typeset.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fonts/font_interface.h"
#include "graphics/file_units.h"
#include "graphics/igl.h"
#include "graphics/text.h"
#include "graphics/text_internal.h"
#include "drawing/colour.h"
#include "vkbase/code_pages.h"

namespace {
// These routine numbers go to igl_fail, PSCAP and igl_done. typutl raises its errors under 314
// whichever caller it measures for.
constexpr int kTypset = 37, kAtypst = 563, kTypent = 629, kTyputl = 314;
// Deeper levels are still counted in typeset_buffer[0], so that BAK stays balanced, but they
// change neither size nor position.
constexpr int kMaxLevel = 9;
constexpr float kNull = 9.999e35f;
constexpr float kNoValue = -9999.0f;

// The values are one more than the index in kKeywords, because typpar returns k + 1, so both lists
// must keep the same order. ends_line also needs kRit to kBot to stay consecutive, and typutl
// returns key - 1 as its rc.
enum Key {
  kEnd = 1, kLin, kHom, kFnt, kSca, kSlt, kClr, kSet, kTab, kUnd, kSup,
  kSub, kBak, kAde, kRit, kLef, kCen, kBot, kPat, kUsp, kUsb, kExp
};
struct Keyword {
  char name[4];
  float fallback;  // the number when none is given
};
constexpr std::array<Keyword, 22> kKeywords{{{"END", kNoValue}, {"LIN", 1}, {"HOM", 1}, {"FNT", 0}, {"SCA", 0},
                                             {"SLT", 0},        {"CLR", 0}, {"SET", 1}, {"TAB", 1}, {"UND", 1},
                                             {"SUP", 1},        {"SUB", 1}, {"BAK", 1}, {"ADE", 59}, {"RIT", 0},
                                             {"LEF", 0},        {"CEN", 0}, {"BOT", 0}, {"PAT", 86}, {"USP", 1},
                                             {"USB", 1},        {"EXP", 0.5f}}};

bool ends_line(int key) { return key == kLin || key == kHom || (key >= kRit && key <= kBot); }
bool enters_level(int key) { return key == kSup || key == kSub || key == kUsp || key == kUsb; }
// Script kind stored per level: 1 SUB, 2 SUP, 3 USB, 4 USP.
int kind_of(int key) { return key == kSub ? 1 : key == kSup ? 2 : key == kUsb ? 3 : 4; }

// The number plus 0.5 truncated towards zero, kept in the int range.
int whole(float v) { return static_cast<int>(std::clamp(v + 0.5f, -1.0e9f, 1.0e9f)); }

// Font 0 counts as not stroke here, whatever font_is_stroke reports for it.
bool nonzero_stroke_font() {
  int stroke = 0;
  font_is_stroke(iglcmn().text_font, stroke);
  return stroke != 0 && iglcmn().text_font != 0;
}

// Used only when the conversion overflowed and gave no usable end position, to find by hand where
// the number stops.
bool can_continue_number(int c) {
  return (c >= '0' && c <= '9') || c == ' ' || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e' ||
         c == 'D' || c == 'd';
}

// Raise the drawing (563), measuring (629) or line-measuring (314) error.
void warn(int routine, int code) { igl_fail(0, routine, code); }

struct Vec {
  float x = 0, y = 0;
};
float dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }

// Relative move by a GDU vector inside the line frame.
void move_by(float dx, float dy) { MOVE(dx, dy); }
// An absolute move, whatever the current mode: line() normally runs with vec_relative set, so the
// flag is cleared for this one call and put back.
void move_to(float x, float y) {
  IglCmn& g = iglcmn();
  const int relative = g.vec_relative;
  g.vec_relative = 0;
  MOVE(x, y);
  g.vec_relative = relative;
}

// The frame in which world units are GDU: what it changes is saved when it
// goes up and put back when it comes down.
class UnitFrame {
 public:
  // There is one slot for the saved values, so up() must be paired with down() before it is called
  // again. The transform is saved before TRIDNT replaces it, and NEWTRN makes the new window take
  // effect before the first move.
  void up() {
    IglCmn& g = iglcmn();
    world_ = g.text_world;
    g.text_world = 0;
    svetrn(IGL_SAVE_MAX, transform_.data());
    gdu_ = g.gdu_per_unit;
    g.gdu_per_unit = 1.0f;
    std::copy(g.window, g.window + 4, window_);
    TRIDNT(0);
    WINDOW(g.viewport[1], g.viewport[0], g.viewport[3], g.viewport[2]);
    if (g.trans_stale) NEWTRN();
  }
  void down() {
    IglCmn& g = iglcmn();
    g.gdu_per_unit = gdu_;
    WINDOW(window_[1], window_[0], window_[3], window_[2]);
    // The restore follows WINDOW, so that the values in the saved block win over whatever WINDOW
    // set; NEWTRN then rebuilds the transform from them.
    RESTOR(transform_.data(), IGL_SAVE_MAX);
    NEWTRN();
    g.text_world = world_;
  }
  // Meaningful only after up(), which fills it in.
  float caller_gdu() const { return gdu_; }
  bool caller_world() const { return world_ != 0; }

 private:
  std::array<float, IGL_SAVE_MAX> transform_{};
  float window_[4] = {};
  float gdu_ = 0;
  int world_ = 0;
};

// The shift along the upward vector, in character heights, of a level.
float level_shift(int kind, float f) {
  // With f = 0.5 a SUP rises 0.6 of the height, a SUB drops 0.167, and a USP rises 0.5 in a stroke
  // font and 0.375 in others. USB falls to the default and stays on the baseline.
  switch (kind) {
    case 2: return (1 - f) * 1.2f;
    case 1: return -(1 - f) / 3;
    case 4: {
      int stroke = 0;
      font_is_stroke(iglcmn().text_font, stroke);
      return stroke ? f : (1 - f) * 0.75f;
    }
    default: return 0;
  }
}

// The result of typutl for one line. `tabs` is the number of tab stops passed where the widest
// text was found, and `stretch` is the sum of character widths that the character gap multiplies,
// so width grows by stretch times any increase of the gap.
struct LineSize {
  int rc = 0, last = 0, tabs = 0;
  float width = 0, stretch = 0, height = 0;
};

// The box TYPENT gathers, in GDU.
struct Box {
  // The box starts inside out, so the first merge sets all four sides, and a side still at its
  // null value shows that nothing was measured.
  float xmin = kNull, ymin = kNull, xmax = -kNull, ymax = -kNull;
  float sca_width = -1;  // width last set by SCA in this call
  void merge(float x, float y) {
    xmin = std::min(xmin, x), xmax = std::max(xmax, x);
    ymin = std::min(ymin, y), ymax = std::max(ymax, y);
  }
};

// Draws (box null) or measures (box set) the completed lines of the
// buffer; `routine` is 563 or 629 for the errors raised.
class Typesetter {
 public:
  Typesetter(int routine, Box* box) : routine_(routine), box_(box), stroke_(nonzero_stroke_font()) {}

  // Append codes and scan them: codes after an END are dropped, and END
  // itself is kept (drawing) or dropped (measuring).
  void append(int n, const int* codes, bool step_over_end) {
    // The caller must have limited n to the free room, as nothing is checked here. The scan
    // restarts at word 1 because a sequence may have been split between two calls. With ten codes
    // and an END at 5 to 8, drawing keeps eight codes and measuring keeps four.
    IglCmn& g = iglcmn();
    int* buf = g.typeset_buffer;
    std::copy(codes, codes + n, buf + g.typeset_count + 1);
    const int end = g.typeset_count + n;
    int pos = 1;
    while (pos <= end) {
      int key = 0, len = 0;
      float value = 0;
      typpar(end - pos + 1, buf + pos, key, value, len);
      if (key == kEnd) {
        if (step_over_end) pos += len;
        break;
      }
      pos += key > 0 ? len : 1;
    }
    g.typeset_count = std::min(pos - 1, end);
  }

  // The line loop and the compaction of what is left; false when the call
  // ended on a degenerate text direction.
  bool lines() {
    IglCmn& g = iglcmn();
    int* buf = g.typeset_buffer;
    // The earlier error is set aside here and put back at the end only if no newer one was raised.
    saved_error_ = IERRNM(1);
    if (g.typeset_count >= IGL_TYPESET_CODES) {
      warn(routine_, 22);
      saved_error_ = IERRNM(1);
      // A full buffer could never complete a line, so its last six words, 315 to 320, are
      // overwritten by a line end. The first ';' closes a number that was cut off there; the last
      // one shows typpar where the number of LIN stops, without which it would report an
      // incomplete sequence.
      const int forced[6] = {';', g.text_escape, 'L', 'I', 'N', ';'};
      std::copy(forced, forced + 6, buf + IGL_TYPESET_CODES - 5);
      g.typeset_count = IGL_TYPESET_CODES;
    }
    int i = 1;
    while (i <= g.typeset_count) {
      LineSize s;
      typutl(g.typeset_count - i + 1, buf + i, s.rc, s.last, s.tabs, s.width, s.stretch, s.height);
      if (s.rc < 0) {
        // END is four codes long and `last` counts it, so this drops END and keeps the text before
        // it: with i = 1 and last = 20 the count becomes 16. That text stays pending.
        g.typeset_count = (i - 1) + s.last - 4;
        break;
      }
      // No line end yet: the codes wait in the buffer for a later call.
      if (s.rc == 0) break;
      if (!line(i, s)) return false;
      i += s.last;
    }
    const int left = std::max(g.typeset_count - i + 1, 0);
    // The pieces may overlap, which a forward copy allows because the target lies below the
    // source. Word 0, the script level, is not touched.
    std::copy(buf + i, buf + i + left, buf + 1);
    g.typeset_count = left;
    if (g.error_word == 0) g.error_word = saved_error_;
    return true;
  }

 private:
  // Directions of the line: B along the text, U upward, P the projection
  // giving distances along B.
  bool directions() {
    // Must run while the caller's transform is in force, so line() calls it before frame_up().
    IglCmn& g = iglcmn();
    const float a = g.text_angle;
    b_ = {std::cos(a), std::sin(a)};
    if (!g.text_world) {
      u_ = {-b_.y, b_.x};
      p_ = b_;
      return true;
    }
    if (g.trans_stale) NEWTRN();
    // B in world space, its normal back in GDU, both from the origin.
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    igl_world_point(0, 0, x0, y0);
    igl_world_point(b_.x, b_.y, x1, y1);
    const float wx = x1 - x0, wy = y1 - y0;
    float gx0 = 0, gy0 = 0, gx1 = 0, gy1 = 0;
    const int relative = g.vec_relative;
    g.vec_relative = 0;
    TRAN2(x0, y0, gx0, gy0);
    TRAN2(x0 - wy, y0 + wx, gx1, gy1);
    g.vec_relative = relative;
    const float dx = gx1 - gx0, dy = gy1 - gy0;
    // The determinant is zero when the upward vector falls along the text, and then no distance
    // along B can be told apart from one along U.
    const float det = b_.x * dy - dx * b_.y, n = std::hypot(dx, dy);
    if (std::fabs(det) <= g.epsilon || n <= g.epsilon) {
      igl_fail(1, routine_, 21);
      return false;
    }
    // P is built so that P·B = 1 and P·U = 0, which makes dot(v, P) the distance along the text
    // even when U is not at right angles to B. With B = (1, 0) and d = (1, 2), det is 2 and P is
    // (1, -0.5): the point (1, 2) gives 0.
    p_ = {dy / det, -dx / det};
    u_ = {dx / n, dy / n};
    return true;
  }

  // Transform and text environment are brought up to date first, while the caller's units still
  // apply. What is changed afterwards is kept in members and undone by frame_down().
  void frame_up() {
    IglCmn& g = iglcmn();
    if (g.trans_stale) NEWTRN();
    if (g.text_dirty) txenvt();
    frame_.up();
    relative_ = g.vec_relative;
    g.vec_relative = 1;
    cursor_[0] = g.text_cursor[0], cursor_[1] = g.text_cursor[1];
    gap_ = g.char_gap;
    fcursor_ = g.text_fcursor;
    g.text_fcursor = 2;
    // Measuring starts from a zero text cursor; frame_down() gives the caller's back.
    if (box_) g.text_cursor[0] = g.text_cursor[1] = 0;
  }
  void frame_down() {
    IglCmn& g = iglcmn();
    g.vec_relative = relative_;
    g.text_cursor[0] = cursor_[0], g.text_cursor[1] = cursor_[1];
    g.char_gap = gap_;
    g.text_fcursor = fcursor_;
    frame_.down();
  }

  // Signed distance from the margin point along the text, the same scale in which tab stops and
  // the margin are held.
  float along(Vec point) const {
    const IglCmn& g = iglcmn();
    return dot({point.x - g.margin_point[0], point.y - g.margin_point[1]}, p_);
  }
  Vec here() const { return {iglcmn().cur_x, iglcmn().cur_y}; }
  void move_along(float d) { move_by(d * b_.x, d * b_.y); }

  // The justification offset; justification on both sides widens the gap.
  float justification(const LineSize& s) {
    // A negative margin means none is set. With margin 100 and width 80, right justification moves
    // by 20 and centring by 10. For both sides with a stretch of 10 the gap grows by 2, and the
    // return value is 0 because the text still starts at the margin.
    IglCmn& g = iglcmn();
    if (g.margin < 0) return 0;
    switch (g.text_justify) {
      case 2: return g.margin - s.width;
      case 3: return (g.margin - s.width) / 2;
      case 4:
        if (std::fabs(s.stretch) > g.epsilon) g.char_gap += (g.margin - s.width) / s.stretch;
        return 0;
      default: return 0;
    }
  }

  // A tab stop as a distance along the line.
  float stop(int n) const {
    // The caller must have checked that n is 1 to 20, since word 0 of typeset_values holds the
    // script factor, not a stop.
    const IglCmn& g = iglcmn();
    float t = std::max(g.typeset_values[n], 0.0f);
    if (g.margin >= 0) t = std::min(t, g.margin);
    return t;
  }

  // Draws or measures the collected plain codes with the settings now in force. pending_ corrects
  // the gap left behind the previous run, which was made at the old character size; the first run
  // of a line has no such gap.
  void flush() {
    if (run_.empty()) return;
    IglCmn& g = iglcmn();
    if (!first_) move_along(pending_);
    first_ = false;
    pending_ = 0;
    gap_width_ = g.text_size[0] * g.char_gap;
    const int n = static_cast<int>(run_.size());
    if (box_) {
      int count = 0;
      float w = 0;
      linsiz(n, run_.data(), 0.0f, count, w);
      const float x0 = g.cur_x, y0 = g.cur_y, h = g.text_size[1];
      float top = y0 + h;
      if (box_->ymin == kNull && g.text_size[0] < box_->sca_width) top -= h * g.line_gap;
      box_->merge(x0, y0);
      box_->merge(x0 + w, top);
      // Nothing is drawn, so the position is advanced by hand, past the run and its trailing gap.
      g.cur_x = x0 + w + g.text_size[0] * g.char_gap;
      g.cur_y = y0;
    } else {
      g.gdu_per_unit = stroke_ ? 1.0f : frame_.caller_gdu();
      ATEXT(n, run_.data());
      g.gdu_per_unit = 1.0f;
    }
    run_.clear();
  }

  void single(int code) {
    run_.assign(1, code);
    flush();
  }

  // The sign of the value chooses whether the trailing character gap is underlined. With the
  // position at 50, the stop at 10 and a gap of 2, a positive number draws from 10 to 48 and a
  // negative one from 10 to 50.
  void underline(float value, const LineSize& s) {
    IglCmn& g = iglcmn();
    const int n = whole(std::fabs(value));
    if (n < 1 || n > 20) return;
    const Vec start = here();
    float c = along(start), t = stop(n);
    // Without a margin the farther of the two ends serves as the limit, so the clamps below cut
    // nothing off on that side.
    const float limit = g.margin >= 0 ? g.margin : std::max(c, t);
    if (value > 0 && t > c) t = c + gap_width_ < t ? t - gap_width_ : c;
    t = std::clamp(t, 0.0f, std::max(limit, 0.0f));
    move_by((t - c) * b_.x - 0.1f * s.height * u_.x, (t - c) * b_.y - 0.1f * s.height * u_.y);
    if (value > 0 && t < c) c = t + gap_width_ < c ? c - gap_width_ : t;
    c = std::clamp(c, 0.0f, std::max(limit, 0.0f));
    if (std::fabs(c - t) > g.epsilon) {
      if (box_) {
        box_->merge(g.cur_x, g.cur_y);
        box_->merge(g.cur_x + (c - t) * b_.x, g.cur_y + (c - t) * b_.y);
      } else {
        int32_t line[3];
        std::copy(g.line_colour, g.line_colour + 3, line);
        const int before = IERRNM(1);
        LINCLR(g.text_colour);
        DRAW((c - t) * b_.x, (c - t) * b_.y);
        LINCLR(line);
        // An error number ending in 11 from this drawing is dropped; then the error from before
        // the underline returns if none is left.
        if (g.error_word % 100 == 11) g.error_word = 0;
        if (g.error_word == 0) g.error_word = before;
      }
    }
    // Back to the starting point, since the underline must not shift the text that follows.
    move_to(start.x, start.y);
  }

  void enter_level(int key) {
    IglCmn& g = iglcmn();
    const float f = g.typeset_values[0];
    int& level = g.typeset_buffer[0];
    // The full line height is noted on leaving the base level, so that the next line advance is
    // not worked out from the smaller script characters alone.
    if (level == 0) g.typeset_scale = (g.line_gap + 1) * g.text_size[1];
    ++level;
    if (level > kMaxLevel) return;
    g.text_direction[level] = kind_of(key);
    const float h = g.text_size[1], w = g.text_size[0];
    // The shift uses the size before the reduction; leave_levels() must therefore enlarge first
    // and shift afterwards.
    const float s = level_shift(kind_of(key), f) * h;
    move_by(s * u_.x, s * u_.y);
    TXSIZE(0, w * f, h * f);
    // The last gap was made at the old width. Going from width 10 to 5 with a gap factor of 0.2
    // gives -1, which flush() applies before the next run.
    pending_ += (g.text_size[0] - w) * g.char_gap;
  }

  void leave_levels(int n) {
    IglCmn& g = iglcmn();
    const float f = g.typeset_values[0];
    int& level = g.typeset_buffer[0];
    const float w = g.text_size[0];
    float shift = 0;
    for (int k = 0; k < n && level > 0; ++k, --level) {
      // Levels past the limit never changed the size, so only the count goes down; the loop step
      // still runs on continue.
      if (level > kMaxLevel) continue;
      if (f > 0) TXSIZE(0, g.text_size[0] / f, g.text_size[1] / f);
      shift -= level_shift(g.text_direction[level], f) * g.text_size[1];
    }
    if (level == 0) g.typeset_scale = 0;
    pending_ += (g.text_size[0] - w) * g.char_gap;
    move_by(shift * u_.x, shift * u_.y);
  }

  // Draw (or measure) the line at buf[i]; false on a degenerate direction.
  bool line(int i, const LineSize& s) {
    IglCmn& g = iglcmn();
    if (!directions()) return false;
    frame_up();
    first_ = true;
    pending_ = 0;
    gap_width_ = g.text_size[0] * g.char_gap;
    int tabs = 0;
    const float h = g.text_size[1];
    float d = 0;
    if (g.margin_start != 0)
      d = -g.margin_start * std::max(s.height != 0 ? s.height : (g.line_gap + 1) * h, g.typeset_scale);
    // This takes the pen back to the margin before the justification offset is added.
    const float e = -along(here());
    const float j = s.tabs == 0 ? justification(s) : 0.0f;
    move_by((j + e) * b_.x + d * u_.x, (j + e) * b_.y + d * u_.y);
    const int* buf = g.typeset_buffer;
    int pos = i;
    while (pos <= g.typeset_count) {
      int key = 0, len = 0;
      float value = 0;
      typpar(g.typeset_count - pos + 1, buf + pos, key, value, len);
      if (key <= 0) {
        run_.push_back(buf[pos++]);
        continue;
      }
      // Text collected so far must go out before the control acts, or it would be drawn with the
      // new settings.
      flush();
      pos += len;
      const int n = whole(value);
      if (ends_line(key)) {
        if (key == kHom) move_to(g.margin_point[0], g.margin_point[1]);
        // Kept for the next line, which makes the move itself. RIT, LEF, CEN and BOT store 0, so
        // the line after them stays on the same baseline.
        g.margin_start = key == kLin || key == kHom ? value : 0.0f;
        if (key >= kRit) {
          g.text_justify = key == kRit ? 2 : key == kLef ? 1 : key == kCen ? 3 : 4;
          g.text_dirty = 1;
        }
        break;
      }
      switch (key) {
        case kFnt:
          if (!box_) TXFONT(n);
          break;
        case kSca:
          TXSIZE(0, g.text_size[0] * value, g.text_size[1] * value);
          if (box_) box_->sca_width = g.text_size[0];
          break;
        case kSlt:
          // With world-unit text the slant is set under the caller's transform, so the frame comes
          // down around the call.
          if (frame_.caller_world()) {
            frame_down();
            TXSLNT(value);
            frame_up();
          } else {
            TXSLNT(value);
          }
          break;
        case kClr:
          if (!box_) {
            int32_t colour[3] = {};
            int status = 0;
            HDWCLR(n, colour, status);
            TXTCLR(colour);
          }
          break;
        case kSet:
          if (n >= 1 && n <= 20) g.typeset_values[n] = along(here());
          break;
        case kTab:
          if (n >= 1 && n <= 20) {
            const float c = along(here()), t = stop(n);
            float jt = 0;
            ++tabs;
            // typutl reports tabs only when both sides are justified. If s.tabs is 2, the second
            // TAB widens the gap for the text behind it and the third puts the normal gap back.
            if (tabs == s.tabs) jt = justification(s);
            if (tabs == s.tabs + 1 && g.text_justify == 4) g.char_gap = gap_;
            move_along(t - c + jt);
          }
          break;
        case kUnd: underline(value, s); break;
        case kBak: leave_levels(n); break;
        case kAde: single(n); break;
        case kPat: {
          const int quality = g.text_quality[0];
          // Raw codes and quality 4 must cover only this one character. single() flushes it before
          // they are put back, and text_dirty is set both times so that the text environment
          // follows.
          font_set_raw_codes(1, 0);
          g.text_quality[0] = 4;
          g.text_dirty = 1;
          single(n);
          font_set_raw_codes(0, 0);
          g.text_quality[0] = quality;
          g.text_dirty = 1;
          break;
        }
        case kExp:
          if (!(value > 0 && value <= 1)) {
            warn(routine_, 27);
            value = 1.0f;
          }
          g.typeset_values[0] = value;
          break;
        default:
          if (enters_level(key)) enter_level(key);
          break;
      }
    }
    flush();
    frame_down();
    return true;
  }

  int routine_;
  Box* box_;
  // Read once, when the object is made.
  bool stroke_;
  int saved_error_ = 0;
  Vec b_, u_, p_;
  UnitFrame frame_;
  int relative_ = 0, fcursor_ = 0;
  float cursor_[2] = {};
  float gap_ = 0;
  bool first_ = true;
  // pending_ is the correction still to be moved along B, and gap_width_ the trailing gap of the
  // last run, which underline() leaves out.
  float pending_ = 0, gap_width_ = 0;
  std::vector<int> run_;
};

}  // namespace

void typpar(const int& n, const int* codes, int& key, float& value, int& len) {
  IglCmn& g = iglcmn();
  key = 0, len = 0, value = kNoValue;
  // Anything that does not start with the escape is plain text with key 0 and length 0, so callers
  // step over one code themselves.
  if (n < 1 || codes[0] != g.text_escape) return;
  // A doubled escape stands for the escape character itself and is passed on as an ADE.
  if (n >= 2 && codes[1] == g.text_escape) {
    key = kAde, len = 2, value = static_cast<float>(g.text_escape);
    return;
  }
  if (n < 4) {
    key = -1;
    return;
  }
  int found = 0;
  for (int k = 0; k < static_cast<int>(kKeywords.size()) && !found; ++k) {
    bool match = true;
    for (int j = 0; j < 3 && match; ++j) {
      const int letter = kKeywords[k].name[j], c = codes[1 + j];
      // Adding 32 turns an ASCII capital into its small letter, so keywords match in either case.
      match = c == letter || c == letter + 32;
    }
    if (match) found = k + 1;
  }
  // An unknown keyword leaves key at 0, and the escape is then set as ordinary text.
  if (!found) return;
  if (found == kEnd) {
    key = kEnd, len = 4;
    return;
  }
  // At most 25 codes are looked at for the number. No code at all behind the keyword means more
  // may still come, so the sequence is incomplete.
  const int m = std::min(n - 4, 25);
  if (m <= 0) {
    key = -1;
    return;
  }
  const int saved = IERRNM(1);
  float number = 0;
  int next = 0;
  CVA2R(m, codes + 4, number, next);
  const int error = IERRNM(1);
  g.error_word = saved;
  const float fallback = kKeywords[found - 1].fallback;
  int end = 0;
  if (error == 23472) {
    // The exponent overflowed: the sequence ends where a number could not
    // go on, with the keyword's default.
    end = 1;
    while (end <= m && can_continue_number(codes[3 + end])) ++end;
    number = fallback;
  } else {
    end = next;
    bool digits = false;
    for (int k = 1; k < end && k <= m; ++k) digits = digits || (codes[3 + k] >= '0' && codes[3 + k] <= '9');
    // A sequence such as TAB followed directly by ';' has no digit, and takes the default of its
    // keyword.
    if (!digits) number = fallback;
  }
  // The number reached the last code available and could go on in the next call, so it is not
  // accepted yet.
  if (end < 1 || end > m) {
    key = -1, value = kNoValue;
    return;
  }
  key = found, value = number;
  // `end` is the one-based place of the code that stopped the number. For an escape, SCA and 1.5;
  // it is 4, and the length is 3 + 4 + 1 = 8. Only a ';' is swallowed; another stopping code
  // remains as text.
  len = 3 + end + (codes[3 + end] == ';' ? 1 : 0);
}

void typutl(const int& n, const int* codes, int& rc, int& last, int& tabs, float& width, float& stretch,
            float& height) {
  IglCmn& g = iglcmn();
  rc = 0, last = 0, tabs = 0, width = 0, stretch = 0, height = 0;
  if (n < 0) return igl_fail(1, kTyputl, 1);
  std::array<float, IGL_SAVE_MAX> text{};
  svetxt(IGL_SAVE_MAX, text.data());
  UnitFrame frame;
  frame.up();
  const float f = g.typeset_values[0];
  // x is the position along the line with its trailing gap, s the widths gathered since the last
  // TAB, and d the size changes since the last run, which play the part of pending_ in the
  // drawing.
  float x = 0, s = 0, d = 0;
  int passed = 0;
  bool full = false;
  std::vector<int> run;
  // Book-keeping of one measured run; true when all of it fits.
  auto measure = [&](const int* c, int count) {
    if (count <= 0) return true;
    const float w = g.text_size[0], h = g.text_size[1];
    int fitted = 0;
    float length = 0;
    const float limit = g.margin - x;
    linsiz(count, c, limit, fitted, length);
    // Outline fonts give the length only.
    if (fitted == 0 && length > 0 && (limit <= 0 || length <= limit)) fitted = count;
    // typeset_active marks a line in which nothing has been measured yet. Its first run takes no
    // correction for a gap before it.
    if (g.typeset_active) {
      g.typeset_active = 0;
    } else {
      x += g.char_gap * d;
      s += d;
    }
    d = 0;
    x += g.char_gap * w + length;
    height = std::max(height, (g.line_gap + 1) * h);
    s += static_cast<float>(fitted) * w;
    if (g.text_justify == 4 || passed == 0) {
      // The gap after the last character does not count. Three characters of width 10 with a gap
      // factor of 0.2 give width 34 and stretch 20; for a margin of 44 the factor grows by 10 / 20
      // to 0.7, and 30 + 20 × 0.7 is 44.
      const float candidate = x - g.char_gap * w;
      if (candidate > width || (candidate == width && s - w > stretch)) {
        width = candidate, stretch = s - w, tabs = passed;
      }
    }
    return fitted >= count;
  };
  auto flush = [&]() {
    const bool fits = measure(run.data(), static_cast<int>(run.size()));
    run.clear();
    return fits;
  };
  int pos = 0;
  bool done = false;
  while (!done) {
    if (pos >= n) {
      // The codes ran out before a line end, so rc stays 0 unless the scan below finds one.
      if (!flush()) full = true;
      break;
    }
    int key = 0, len = 0;
    float value = 0;
    typpar(n - pos, codes + pos, key, value, len);
    if (key == 0) {
      run.push_back(codes[pos++]);
      continue;
    }
    if (!flush()) {
      full = true;
      break;
    }
    if (key < 0) {
      warn(kTyputl, 21);
      break;
    }
    const int k = whole(value);
    pos += len;
    switch (key) {
      case kEnd:
        rc = -1, last = pos, done = true;
        break;
      case kFnt: TXFONT(k); break;
      case kSca: TXSIZE(0, g.text_size[0] * value, g.text_size[1] * value); break;
      case kSet:
        if (k >= 1 && k <= 20)
          g.typeset_values[k] = x;
        else
          warn(kTyputl, 25);
        break;
      case kTab:
        if (k >= 1 && k <= 20) {
          ++passed;
          // Widening the gap does not move a tab stop, so the widths before it no longer count.
          s = 0;
          x = g.typeset_values[k];
          if (g.margin >= 0) x = std::min(x, g.margin);
        } else {
          warn(kTyputl, 26);
        }
        break;
      case kBak: {
        int& level = g.typeset_buffer[0];
        // Back at the base level before anything was measured, the noted line height has no more
        // use.
        if (k >= level && g.typeset_active) g.typeset_scale = 0;
        if (k > level) warn(kTyputl, 23);
        const float w = g.text_size[0];
        const int left = std::max(level - k, 0);
        for (int l = level; l > left; --l)
          if (l <= kMaxLevel && f > 0) TXSIZE(0, g.text_size[0] / f, g.text_size[1] / f);
        level = left;
        d += g.text_size[0] - w;
        break;
      }
      case kAde:
      case kPat: {
        const int code = k;
        if (key == kPat) font_set_raw_codes(1, 0);
        const bool fits = measure(&code, 1);
        if (key == kPat) font_set_raw_codes(0, 0);
        if (!fits) full = true, done = true;
        break;
      }
      case kExp:
        if (!(value > 0 && value <= 1)) {
          warn(kTyputl, 27);
          value = 1.0f;
        }
        g.typeset_values[0] = value;
        break;
      default:
        if (ends_line(key)) {
          g.typeset_active = 1;
          // The codes become 1 for LIN, 2 for HOM and 14 to 17 for RIT to BOT, all above zero, as
          // the line loop expects.
          rc = key - 1, last = pos, done = true;
        } else if (enters_level(key)) {
          int& level = g.typeset_buffer[0];
          if (level == 0 && g.typeset_active) g.typeset_scale = (g.line_gap + 1) * g.text_size[1];
          ++level;
          if (level > kMaxLevel) {
            warn(kTyputl, 22);
          } else {
            const float w = g.text_size[0];
            TXSIZE(0, w * f, g.text_size[1] * f);
            d += g.text_size[0] - w;
          }
        }
        break;
    }
  }
  if (full) {
    // The line is full: the rest up to its line end is not measured.
    if (g.typeset_buffer[0] > 0) warn(kTyputl, 24);
    while (pos < n) {
      int key = 0, len = 0;
      float value = 0;
      typpar(n - pos, codes + pos, key, value, len);
      // An END or an unfinished sequence before the line end leaves rc at 0, so the line is not
      // reported as complete.
      if (key == kEnd || key < 0) break;
      if (key == 0) {
        ++pos;
        continue;
      }
      pos += len;
      if (ends_line(key)) {
        rc = key - 1, last = pos;
        break;
      }
    }
  }
  frame.down();
  RESTOR(text.data(), IGL_SAVE_MAX);
}

void ATYPST(const int& n, const int* codes) {
  IglCmn& g = iglcmn();
  Typesetter setter(kAtypst, nullptr);
  // Codes beyond the free room are dropped, and a negative n counts as 0. Pending codes are
  // scanned again even when no new one is added.
  const int count = std::clamp(n, 0, IGL_TYPESET_CODES - g.typeset_count);
  PSCAP(kAtypst, count, codes, 0, nullptr);
  setter.append(count, codes, true);
  setter.lines();
  igl_done(kAtypst);
}

void TYPSET(const int& n, const char* text, int length) {
  IglCmn& g = iglcmn();
  const int room = IGL_TYPESET_CODES - g.typeset_count;
  const int count = std::clamp(n == -1 ? length : std::min(n, length), 0, room);
  // At least one element, so that data() can be handed on even for an empty text.
  std::vector<int> codes(static_cast<size_t>(std::max(count, 1)));
  const int made = text_to_codes(count, text, length, codes.data(), count);
  // The record holds the converted characters of a copy: the caller's text
  // stays as it was.
  std::vector<char> copy(text, text + length);
  CPGCNVTNU(copy.data(), length, count);
  std::vector<int32_t> words(static_cast<size_t>(std::max(count, 1)));
  CHRTIA(count, copy.data(), length, words.data());
  PSCAP(kTypset, count, words.data(), 0, nullptr);
  const int before = IERRNM(1);
  ATYPST(made, codes.data());
  // An error of the inner call is handed over to the number of the routine the user called.
  if (g.error_word != 0) ERRCNV(kAtypst, kTypset);
  if (g.error_word == 0) g.error_word = before;
  igl_done(kTypset);
}

void TYPENT(const int& n, const char* text, int length, float& xmin, float& ymin, float& xmax, float& ymax) {
  IglCmn& g = iglcmn();
  // Measures by running the same line loop as drawing, over the pending codes followed by the new
  // ones, and then puts the state back.
  Box box;
  Typesetter setter(kTypent, &box);
  const int count = std::clamp(n == -1 ? length : std::min(n, length), 0, IGL_TYPESET_CODES - g.typeset_count);
  std::vector<int32_t> codes(static_cast<size_t>(std::max(count, 1)));
  CHRTIA(count, text, length, codes.data());
  // Recorded first, so that the saving of the state below is not.
  PSCAP(kTypent, count, codes.data(), 0, nullptr);
  std::array<float, IGL_SAVE_MAX> state{};
  SVEALL(IGL_SAVE_MAX, state.data());
  // The pending codes of drawn typesetting are kept as they were.
  std::array<int, 321> pending{};
  std::copy(g.typeset_buffer, g.typeset_buffer + 321, pending.begin());
  const int pending_count = g.typeset_count;
  float x0 = 0, y0 = 0;
  WHERE(x0, y0);
  setter.append(count, codes.data(), false);
  setter.lines();
  // Taken before the restore and written back after it, since otherwise an error from measuring
  // could be lost with the state.
  const int error = IERRNM(1);
  RESTOR(state.data(), IGL_SAVE_MAX);
  std::copy(pending.begin(), pending.end(), g.typeset_buffer);
  g.typeset_count = pending_count;
  g.error_word = error;
  move_to(x0, y0);
  xmin = ymin = kNull;
  xmax = ymax = -kNull;
  // Sides nothing reached keep the null value.
  if (box.xmin != kNull) igl_world_point(box.xmin, box.ymin, xmin, ymin);
  if (box.xmax != -kNull) igl_world_point(box.xmax, box.ymax, xmax, ymax);
  igl_done(kTypent);
}
