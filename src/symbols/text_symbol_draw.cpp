// Text drawing with the current text symbol: at the pen position, as a
// number, straight through the kernel, and character by character along a
// line (forward, or backward so that it reads well on a line running right
// to left).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fonts/font_interface.h"
#include "graphics/devices.h"
#include "graphics/igl.h"
#include "graphics/text.h"
#include "graphics/typeset.h"
#include "plot/shared/plot_file.h"
#include "symbols/drape_hooks.h"
#include "symbols/pen.h"
#include "symbols/annotation.h"
#include "symbols/text_symbols_internal.h"
#include "vkbase/chars.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"
#include "vkfeat/spline.h"
#include "mapcomp/transform.h"

namespace {
constexpr double kDegrees = 57.29578f;  // degrees per radian, as a 32-bit constant
}

double text_direction(double dx, double dy) {
  if (dx == 0 && dy == 0) return 0;
  double a = dx == 0 ? 90.0 : std::atan(std::fabs(dy) / std::fabs(dx)) * kDegrees;
  if (dx < 0) a = 180 - a;
  if (dy < 0) a = 360 - a;
  return a;
}

void CTEXT(const int& count, const char* text, int length) {
  CtxCmn& t = ctxcmn();
  if (t.drape == 0) return CTXPLT(count, text, length);
  if (t.drape_pending != 0) {
    int st = 0;
    DRPSET(1, st);
    if (st != 0) {
      static const char m[] = "Unable to set for draping. (CTEXT)";
      FATAL(m, sizeof m - 1, -1);
    }
    t.drape_pending = 0;
  }
  DRPTXT(count, text, length);
}

void CNUMBR(const int& i) {
  char text[16];
  CHRNUM(static_cast<double>(i), 0, text, sizeof text);
  CTEXT(LENCHR(text, sizeof text), text, sizeof text);
}

void CTEXT3(const int& count, const char* text, int length) {
  const CtxCmn& t = ctxcmn();
  const int n = t.cursym;
  if (n < 1 || n > CTX_MAXSYM) return;
  if (t.index[n] >= 1 && t.index[n] <= t.count && t.slot[t.index[n]].kind < 0) return;
  CTXIGL();
  const int k = std::min(count, length);
  if (k <= 0) return;
  // Position code 0 leaves the kernel's cursor as it is (the kernel refuses 0).
  if (t.position >= 1 && t.position <= 9) TXICUR(t.position);
  if (t.xoff != 0 || t.yoff != 0) {
    double x = 0, y = 0;
    CWHERE(x, y);
    CMOVE(x + TRNDIS(t.xoff), y + TRNDIS(t.yoff));
  }
  if (t.kernel_mode == 1) {
    // The typesetting controls and the line within the kernel's 1024-character buffer.
    const std::string wrapped = "!LIN-1;" + std::string(text, static_cast<size_t>(std::min(k, 1024 - 17))) +
                                "!BAK9!LIN;";
    MARGIN(-1.0f);
    TYPSET(static_cast<int>(wrapped.size()), wrapped.data(), static_cast<int>(wrapped.size()));
  } else {
    TEXT(k, text, length);
  }
}

namespace {

struct Pt {
  double x = 0, y = 0;
};

// One character's box in current units, measured alone.
void measure_one(const char* c, double& w, double& h) {
  TXANGL(0.0f);
  double box[4];
  CTXENT(1, c, 1, box);
  w = box[2] - box[0];
  h = box[3] - box[1];
}

void draw_string(const std::string& s) {
  const int n = static_cast<int>(s.size());
  if (ctxcmn().drape != 0) CTEXT(n, s.data(), n);
  else OVTEXT(n, s.data(), n);
}

// A line follower: the text placed character by character along a line.
class Follower {
 public:
  Follower(const char* text, int length, int n, const double* xy, bool backward)
      : backward_(backward) {
    count_ = std::min(LENCHR(text, length), CTX_TEXT_CHARS);
    n_ = std::min(n, CTX_LINE_POINTS);
    const CtxCmn& t = ctxcmn();
    const int dir = t.cursym >= 1 && t.index[t.cursym] >= 1 ? static_cast<int>(VALCTX(29)) : 1;
    mode_ = dir >= 2 && dir <= 4 ? dir : 1;
    if (mode_ == 4) font_is_stroke(static_cast<int>(VALCTX(8)), stroke_);
    work_.assign(text, static_cast<size_t>(std::max(count_, 0)));
    if (backward_ && (n_ > 2 || mode_ != 1)) std::reverse(work_.begin(), work_.end());
    codes_.resize(CTX_TEXT_CHARS);
    if (count_ > 0) font_text_codes(count_, work_.data(), count_, codes_.data(), CTX_TEXT_CHARS, ncodes_);
    for (int i = 0; i < std::max(n_, 0); ++i) line_.push_back({xy[2 * i], xy[2 * i + 1]});
  }

  void run() {
    if (n_ < 1 || count_ < 1 || ctxcmn().kernel_mode < 0) return;
    const int position = static_cast<int>(VALCTX(7));
    CTXPOS(1);
    CtxCmn& t = ctxcmn();
    const bool passes = text_canvas_passes([&](int pass, int) {
      t.canvas_pass = 1;
      if (pass >= 2) PLTSUS(1);
      draw(pass == 1);
      if (pass >= 2) PLTSUS(0);
    });
    t.canvas_pass = 0;
    if (!passes) draw(VALCAN(2) == 1);
    CTXPOS(position);
  }

 private:
  void draw(bool record) {
    if (record) ANNPUT(count_, work_.data(), count_, n_, flat().data());
    const int units = static_cast<int>(std::lround(VALMAP(5)));
    const double ratio = units == 2 || units == 3 ? VALMAP(1) : 1.0;
    const double tol = VALOF(38) / ratio * (backward_ ? 1.0 : 0.5);
    if (n_ <= 2) return short_line();
    GRPBEG();
    std::vector<double> smooth(2 * CTX_LINE_POINTS);
    int m = 0, st = 0;
    const std::vector<double> xy = flat();
    SPLINE(n_, xy.data(), tol, CTX_LINE_POINTS, m, smooth.data(), st);
    pts_ = line_;
    if (st == 0 && m >= n_) {
      pts_.clear();
      for (int i = 0; i < m; ++i) pts_.push_back({smooth[2 * i], smooth[2 * i + 1]});
    }
    place();
    GRPEND();
  }

  std::vector<double> flat() const {
    std::vector<double> v;
    for (const Pt& p : line_) v.push_back(p.x), v.push_back(p.y);
    return v;
  }

  void short_line() {
    const Pt p1 = line_[0];
    const double theta = n_ == 2 ? text_direction(line_[1].x - p1.x, line_[1].y - p1.y) : 0.0;
    if (backward_ && mode_ != 1) {
      TXANGL(static_cast<float>(mode_ == 4 ? 0.0 : theta + 270));
      double x = p1.x, y = p1.y;
      BTXPLTV(1, ncodes_, codes_.data(), theta, x, y, mode_ == 4 ? 1 : 0);
      return;
    }
    Pt at = p1;
    if (n_ == 2 && backward_) {
      CTXANG(0.0f);
      double box[4];
      CTXENT(count_, work_.data(), count_, box);
      const double w = box[2] - box[0], h = box[3] - box[1], r = theta / kDegrees;
      CTXANG(static_cast<float>(theta + 180));
      at = {p1.x + w * std::cos(r) - h * std::sin(r), p1.y + w * std::sin(r) + h * std::cos(r)};
    } else if (n_ == 2) {
      CTXANG(static_cast<float>(theta));
    }
    CMOVE(at.x, at.y);
    ANNZZZ(1);
    CTEXT(count_, work_.data(), count_);
    ANNZZZ(0);
  }

  // Whether the end point e passes point p on the main axis of direction a.
  bool passes(Pt e, Pt p, double a) const {
    const auto beyond = [&](double v, double limit) { return backward_ ? v >= limit : v > limit; };
    if (a == 90) return beyond(e.y, p.y);
    if (a == 270) return beyond(-e.y, -p.y);
    if (a < 90 || a > 270) return beyond(e.x, p.x);
    return beyond(-e.x, -p.x);
  }

  // The point len on from s in direction a; exactly along the axis for the
  // axis directions, so that a character on a vertical segment stays on it.
  static Pt along(Pt s, double len, double a) {
    if (a == 0) return {s.x + len, s.y};
    if (a == 90) return {s.x, s.y + len};
    if (a == 180) return {s.x - len, s.y};
    if (a == 270) return {s.x, s.y - len};
    const double r = a / kDegrees;
    return {s.x + len * std::cos(r), s.y + len * std::sin(r)};
  }

  void place() {
    const int last = static_cast<int>(pts_.size()) - 1;
    int k = 1;
    Pt s = pts_[0];
    double prev_dir = text_direction(pts_[1].x - s.x, pts_[1].y - s.y), prev_w = 0, prev_h = 0;
    Pt prev_start = s;
    for (int j = 0; j < count_; ++j) {
      double w = 0, h = 0;
      measure_one(&work_[j], w, h);
      const double len = mode_ == 2 || mode_ == 3 ? VALOF(47) * h : w;
      const Pt end = s;  // of the character before
      if (j > 0) s = corner(s, pts_[k], prev_dir, prev_start, prev_w, prev_h);
      double theta = text_direction(pts_[k].x - s.x, pts_[k].y - s.y);
      Pt e = along(s, len, theta);
      while (passes(e, pts_[k], theta)) {
        if (k == last) return rest(j, s, end, j > 0 ? prev_dir : theta, j > 0 ? prev_h : h);
        ++k;
        theta = text_direction(pts_[k].x - s.x, pts_[k].y - s.y);
        e = along(s, len, theta);
      }
      draw_char(j, s, e, theta, w, h, len);
      prev_dir = theta, prev_start = s, prev_w = w, prev_h = h;
      // The next character starts where this one's measured advance ends:
      // its width and one character gap, as a string of them is spaced. (The
      // pen after drawing it is a gap further on.)
      s = e;
      while (std::hypot(pts_[k].x - s.x, pts_[k].y - s.y) < len) {
        if (k == last) return rest(j + 1, s, s, prev_dir, prev_h);
        ++k;
      }
    }
  }

  // The start of a character after a turn of the line: on a left turn it
  // clears the upper corner of the character before.
  static Pt corner(Pt end, Pt target, double dir_prev, Pt start_prev, double w_prev, double h_prev) {
    const double theta = text_direction(target.x - end.x, target.y - end.y);
    double turn = (dir_prev >= 180 ? dir_prev - 180 : dir_prev + 180) - theta;
    if (turn < 0) turn += 360;
    // Straight on or a right turn; the kernel's single-precision pen leaves
    // a straight line off by rounding, which must not count as a left turn.
    if (turn >= 180 - 1e-3) return end;
    const double r = dir_prev / kDegrees, o = turn > 90 ? w_prev : 0.0;
    const Pt q{start_prev.x + o * std::cos(r) - h_prev * std::sin(r), start_prev.y + o * std::sin(r) + h_prev * std::cos(r)};
    const double dx = target.x - end.x, dy = target.y - end.y;
    if (dx == 0) return {end.x, q.y};
    const double f = ((q.x - end.x) * dx + (q.y - end.y) * dy) / (dx * dx + dy * dy);
    return {end.x + f * dx, end.y + f * dy};
  }

  void draw_char(int j, Pt s, Pt e, double theta, double w, double h, double len) {
    const double r = theta / kDegrees;
    Pt at = s;
    double angle = theta;
    if (mode_ == 1) {
      if (backward_) at = {e.x - h * std::sin(r), e.y + h * std::cos(r)}, angle = theta + 180;
    } else if (mode_ != 4) {
      if (backward_) at = {s.x - len * std::sin(r), s.y + len * std::cos(r)}, angle = theta + 270;
      else angle = theta + 90;
    } else {
      at = backward_ ? upright_backward(s, theta, w, h) : upright_forward(s, theta, w, h);
      angle = 0;
    }
    CMOVE(at.x, at.y);
    TXANGL(static_cast<float>(angle));
    draw_string(std::string(1, work_[j]));
  }

  Pt upright_forward(Pt s, double a, double w, double h) const {
    if (stroke_ != 0) {
      if (a == 0) return s;
      if (a <= 90) return {s.x - w * a / 90, s.y};
      if (a <= 180) return {s.x - w, s.y - w * (a - 90) / 90};
      if (a <= 270) return {s.x - w * (270 - a) / 90, s.y - w};
      return {s.x, s.y - w * (360 - a) / 90};
    }
    if (a > 0 && a < 90) return {s.x - w * (90 - a) / 90, s.y + h};
    if (a >= 90 && a < 181) return {s.x - w, s.y + h * (181 - a) / 90};
    if (a >= 181 && a <= 270) return {s.x - w * (270 - a) / 90, s.y};
    // Above 270, and 0 as the limit of the directions just below 360.
    return {s.x, s.y + h * (a == 0 ? 90 : a - 270) / 90};
  }

  static Pt upright_backward(Pt s, double a, double w, double h) {
    const Pt e = along(s, w, a);
    if (a < 90) return {e.x - w, e.y};
    if (a == 90) return {s.x - w, s.y};
    if (a < 270) return {e.x, e.y - h};
    if (a == 270) return e;
    return s;
  }

  // The characters from j on: in one piece from the end of the last
  // character placed, or one by one from the start s in the other modes.
  void rest(int j, Pt s, Pt end, double dir, double h) {
    if (j >= count_) return;
    if (mode_ == 1) {
      std::string piece = work_.substr(static_cast<size_t>(j));
      Pt at = end;
      double angle = dir;
      if (backward_) {
        std::reverse(piece.begin(), piece.end());
        double box[4];
        CTXENT(static_cast<int>(piece.size()), piece.data(), static_cast<int>(piece.size()), box);
        const double width = box[2] - box[0], r = dir / kDegrees;
        at = {end.x + width * std::cos(r) - h * std::sin(r), end.y + width * std::sin(r) + h * std::cos(r)};
        angle = dir + 180;
      }
      TXANGL(static_cast<float>(angle));
      CMOVE(at.x, at.y);
      draw_string(piece);
      return;
    }
    const int upright = mode_ == 4 ? 1 : 0;
    TXANGL(static_cast<float>(upright ? 0.0 : dir + (backward_ ? 270 : 90)));
    double x = s.x, y = s.y;
    if (backward_) BTXPLTV(j + 1, ncodes_, codes_.data(), dir, x, y, upright);
    else CTXPLTV(j + 1, ncodes_, codes_.data(), dir, x, y, upright);
  }

  bool backward_;
  int count_ = 0, n_ = 0, mode_ = 1, stroke_ = 0, ncodes_ = 0;
  std::string work_;
  std::vector<int> codes_;
  std::vector<Pt> line_, pts_;
};

}  // namespace

void TXTPLT(const char* text, int length, const int& n, const double* xy) {
  Follower(text, length, n, xy, false).run();
}

void BTXPLT(const char* text, int length, const int& n, const double* xy) {
  Follower(text, length, n, xy, true).run();
}
