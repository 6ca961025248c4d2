// Outline of an annotation's text placed along its line: each level's text
// is measured in a scratch copy of the annotation's text symbol, its lower
// line found from the placement points and code, its upper line a text
// height above it, and the levels' rings joined into one outline.
#include "symbols/annotation_placement.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "graphics/igl.h"
#include "mapslots/records.h"
#include "symbols/text_symbols.h"
#include "vkbase/chars.h"
#include "vkbase/text.h"
#include "vkfeat/annotation_links.h"
#include "vkfeat/annotation_services.h"
#include "vkfeat/offset_lines.h"
#include "vkfeat/spline.h"

namespace {

using Line = std::vector<double>;

constexpr int kMaxLevels = 20;
constexpr int kMaxChars = 320;
constexpr int kSplineRoom = 500;
constexpr double kTiny = 1e-8;
constexpr double kDegrees = 57.29578;

int count_of(const Line& l) { return static_cast<int>(l.size() / 2); }

double length_of(const Line& l) {
  double t = 0;
  for (size_t i = 2; i + 1 < l.size(); i += 2) t += std::hypot(l[i] - l[i - 2], l[i + 1] - l[i - 1]);
  return t;
}

// The point at `distance` along the line, then the line's points after it.
Line from_distance(const Line& l, double distance) {
  int index = 1;
  double x = 0, y = 0;
  ALONG(count_of(l), l.data(), distance, index, x, y);
  Line r{x, y};
  r.insert(r.end(), l.begin() + 2 * std::clamp(index, 0, count_of(l)), l.end());
  return r;
}

// The parallel line at distance d, positive to the left of the direction of
// travel.
Line to_left(const Line& l, double d) {
  const int n = count_of(l);
  if (n < 2) return l;
  Line out(4 * static_cast<size_t>(n));
  std::vector<int> map(static_cast<size_t>(n));
  int nout = 0;
  OFFGEN(n, l.data(), -1.0, -d, 0.01, out.data(), nout, map.data());
  if (nout < 2) return l;
  out.resize(2 * static_cast<size_t>(std::min(nout, 2 * n)));
  return out;
}

// Lengthen the segment from point a to point b by `by` at b (a segment of
// no length moves b by `by` in x).
void lengthen(Line& l, int a, int b, double by) {
  const double dx = l[2 * b] - l[2 * a], dy = l[2 * b + 1] - l[2 * a + 1], len = std::hypot(dx, dy);
  if (len < kTiny) {
    l[2 * b] += b > a ? by : -by;
    return;
  }
  l[2 * b] += by * dx / len;
  l[2 * b + 1] += by * dy / len;
}

struct Level {
  int first = 0;  // 0-based index of the first point
  int count = 0;
};

// The text symbol and alignment current on entry, made current again on
// leaving, with the scratch symbol deleted.
struct KeptSymbol {
  int symbol = static_cast<int>(VALCTX(5));
  int alignment = static_cast<int>(VALCTX(30));
  int scratch = 0;
  KeptSymbol() = default;
  KeptSymbol(const KeptSymbol&) = delete;
  KeptSymbol& operator=(const KeptSymbol&) = delete;
  ~KeptSymbol() {
    if (scratch > 0) CTXDEL(scratch);
    CTXSYM(symbol);
    // As it was, also when it was never set (CTXALN takes 0 as 1).
    ctxcmn().alignment = alignment;
  }
};

class Placement {
 public:
  Placement(const annrec& rec, double g) : r_(rec), g_(g) {}

  // False when no scratch text symbol is free.
  bool set_up(KeptSymbol& kept) {
    int st = 0;
    CTXSCR(kept.scratch, st);
    if (st != 0) {
      kept.scratch = 0;
      return false;
    }
    int sym = r_.symbol, exists = 0;
    CTXEXI(sym, exists);
    if (exists == 0) sym = 1;
    // Without a symbol to copy the text is measured in the kernel's own
    // text settings, at the record's height.
    CTXCPY(sym, kept.scratch, st);
    CTXSYM(kept.scratch);
    double s = VALMAP(1);
    if (s == 0.0) s = 1.0;
    double S = VALCTX(4);
    const double W = VALCTX(6);
    h_ = r_.height;
    if (h_ == 0.0) {
      if (S == 0.0) S = VALOF(38) * VALCTX(16);
      h_ = S / s;
    }
    const double w = W > 0 && S > 0 ? h_ * s / (S / W) : 0.0;
    const float size[2] = {static_cast<float>(w), static_cast<float>(h_ * s)};
    CTXSIZ(size);
    c_ = VALCTX(8) > 40 ? 0.66 * h_ : h_;
    scale_ = s;
    if (r_.gap > 0 && std::fabs(r_.gap - VALCTX(11)) > 0.00001) {
      CTXSPA(0);
      CTXGAP(r_.gap, -100.0f);
    }
    CTXALN(r_.align);
    return true;
  }

  void place(int wanted, Line& out) {
    const int npts = std::clamp(r_.npts, 0, ANN_MAX_POINTS);
    const int nchars = std::clamp(r_.nchars, 0, kMaxChars);
    const int declared = std::clamp(r_.npieces, 0, kMaxLevels);
    std::string text(kMaxChars, ' ');
    if (nchars > 0) STRCH(r_.text, nchars, text.data(), kMaxChars);
    int starts[kMaxLevels] = {}, ends[kMaxLevels] = {}, ntok = 0, st = 0;
    int levels = 1;
    if (declared != 0) {
      CHRTKN(text.data(), kMaxChars, -kMaxLevels, starts, ends, ntok, st);
      levels = std::min(declared, std::clamp(ntok, 0, kMaxLevels));
    }
    if (wanted > levels) return;
    Line firsts;
    for (int L = 1; L <= levels; ++L) {
      if (wanted > 0 && L != wanted) continue;
      const Level lv = level_points(L, declared, npts);
      if (lv.count < 2) continue;
      const int a = starts[L - 1], b = ends[L - 1];
      if (declared != 0 && (a < 1 || b < a || b > kMaxChars)) continue;
      std::string piece = declared == 0 ? text : text.substr(static_cast<size_t>(a - 1), static_cast<size_t>(b - a + 1));
      const int len = LENCHR(piece.data(), static_cast<int>(piece.size()));
      piece.resize(static_cast<size_t>(len));
      CTXANG(0.0f);
      CTXIGL();
      double e[4] = {};
      CTXENT(len, piece.data(), len, e);
      const int code = r_.piece_code[L - 1];
      Line lower;
      bool backward = false;
      if (lv.count == 2) {
        lower = straight(code, lv, e);
      } else {
        lower = curved(code, lv, piece, e, backward);
      }
      if (count_of(lower) < 2) continue;
      const double up = 2 * g_ + h_;
      const Line upper = to_left(lower, backward ? -up : up);
      out.insert(out.end(), lower.begin(), lower.begin() + 2);
      out.insert(out.end(), upper.begin(), upper.end());
      for (int i = count_of(lower) - 1; i >= 0; --i) out.insert(out.end(), lower.begin() + 2 * i, lower.begin() + 2 * i + 2);
      firsts.insert(firsts.end(), lower.begin(), lower.begin() + 2);
    }
    for (int i = count_of(firsts) - 2; i >= 0; --i) out.insert(out.end(), firsts.begin() + 2 * i, firsts.begin() + 2 * i + 2);
  }

 private:
  // The points of level L: from its start to the point before the start of
  // the next level placed after it (the last point for the last level). A
  // level whose start is negative or outside the points has none.
  Level level_points(int L, int declared, int npts) const {
    if (declared == 0) return {0, npts};
    const int start = r_.piece_start[L - 1];
    if (start < 1 || start > npts) return {};
    int end = npts;
    for (int k = L; k < declared; ++k)
      if (r_.piece_start[k] > start && r_.piece_start[k] <= npts) {
        end = std::min(npts, r_.piece_start[k] - 1);
        break;
      }
    return {start - 1, std::max(0, end - start + 1)};
  }

  const double* point(const Level& lv, int i) const { return r_.xy + 2 * (lv.first + i); }

  // Two points: a horizontal line below the text set at the second point
  // by the code's horizontal and vertical parts.
  Line straight(int code, const Level& lv, const double* e) const {
    double across = r_.offset_across, along = r_.offset_along;
    if (code < 0) code = -code, across = along = 0.0;
    int hpart = 1, vpart = 0;
    if (code >= 10 && code <= 12) {
      vpart = code - 10;
    } else if (code >= 1 && code <= 9) {
      hpart = code % 3;
      vpart = (code - 1) / 3;
    }
    const double tw = e[2] - e[0], th = e[3] - e[1];
    const double X = hpart == 1 ? -along : hpart == 2 ? tw / 2 : tw + along;
    const double Y = vpart == 0 ? -across : vpart == 1 ? th / 2 : th + across;
    const double* p = point(lv, 1);
    const double x = p[0] - X - g_, y = p[1] - Y - g_;
    return {x, y, x + tw + 2 * g_, y};
  }

  // More points: the line the text stands on, started, smoothed, cut at the
  // text's length, moved to the code's distance and lengthened at its ends.
  Line curved(int code, const Level& lv, const std::string& piece, const double* e, bool& backward) const {
    double across = r_.offset_across, along = r_.offset_along;
    if (code < 0) code = -code, across = along = 0.0;
    double D = across;
    switch (code) {
      case 4: case 5: case 6: case 11: D = -c_ / 2; break;
      case 7: case 8: case 9: case 12: D = -(across + c_); break;
      default: break;
    }
    if (code >= 10 && code <= 12) across = along = 0.0;
    const int mode = code == 2 || code == 5 || code == 8 ? 0 : code == 3 || code == 6 || code == 9 ? 1 : -1;
    D -= g_;

    const int rest = lv.count - 1;
    const double* first = point(lv, 0);
    Line t(2 * static_cast<size_t>(rest));
    int nt = 0;
    if (code > 9 && h_ > 0) {
      int st = 0;
      ANNPLA(point(lv, 1), rest, first[0], first[1], piece.data(), static_cast<int>(piece.size()), t.data(), nt,
             st);
    } else {
      ANNFLP(first[0], first[1], point(lv, 1), rest, t.data(), nt);
    }
    t.resize(2 * static_cast<size_t>(std::clamp(nt, 0, rest)));
    if (count_of(t) < 2) return {};

    const double width = e[2] - e[0];
    Line l;
    if (mode == -1) {
      l = along != 0.0 ? from_distance(t, along) : t;
    } else if (mode == 0) {
      const double ex = (length_of(t) - width) / 2;
      if (ex < 0) {
        l = t;
        const double a = AZMUTH(t[2], t[3], t[0], t[1]) / kDegrees;
        l[0] += -ex * std::cos(a);
        l[1] += -ex * std::sin(a);
      } else {
        l = from_distance(t, ex);
      }
    } else {
      backward = true;
      D = -D;
      int index = count_of(t);
      if (along != 0.0) {
        double x = 0, y = 0;
        ALONG(count_of(t), t.data(), -along, index, x, y);
        l = {x, y};
      }
      for (int i = std::clamp(index, 1, count_of(t)); i >= 1; --i) l.insert(l.end(), t.begin() + 2 * i - 2, t.begin() + 2 * i);
    }
    if (count_of(l) < 2) return {};

    int ns = 0, st = 0;
    Line smooth(2 * kSplineRoom);
    SPLINE(count_of(l), l.data(), VALOF(38) / scale_ * 0.5, kSplineRoom, ns, smooth.data(), st);
    if (st == 0 && ns > count_of(l) && ns <= kSplineRoom) l.assign(smooth.begin(), smooth.begin() + 2 * ns);
    const double x1 = e[2];
    if (x1 > 0) {
      int index = 1;
      double x = 0, y = 0;
      ALONG(count_of(l), l.data(), x1, index, x, y);
      l.resize(2 * static_cast<size_t>(std::clamp(index, 1, count_of(l))));
      l.push_back(x);
      l.push_back(y);
    }
    if (std::fabs(D) > 0.01) l = to_left(l, D);

    const double L = length_of(l);
    if (L < x1) {
      if (L >= kTiny && std::fabs(x1 - L) > kTiny) {
        const int n = count_of(l);
        const double* a = &l[2 * n - 4];
        if (std::hypot(a[2] - a[0], a[3] - a[1]) > kTiny) lengthen(l, n - 2, n - 1, x1 - L);
      } else if (L < kTiny) {
        l = {l[0], l[1], l[0] + x1, l[1]};
      }
    }
    const int n = count_of(l);
    lengthen(l, 1, 0, g_);
    lengthen(l, n - 2, n - 1, g_);
    return l;
  }

  const annrec& r_;
  double g_ = 0;
  double h_ = 0, c_ = 0, scale_ = 1;
};

}  // namespace

void ANNCPL(const annrec& rec, const double& gap, const int& level, int& n, std::vector<double>& points,
            double* box) {
  points.clear();
  n = 0;
  std::fill(box, box + 4, 0.0);
  const annrec r = rec;
  if (r.npts <= 0) return;
  {
    KeptSymbol kept;
    Placement p(r, gap);
    if (!p.set_up(kept)) return;
    p.place(level, points);
  }
  n = count_of(points);
  if (n == 0) return;
  box[0] = box[2] = points[0];
  box[1] = box[3] = points[1];
  for (int i = 1; i < n; ++i) {
    box[0] = std::min(box[0], points[2 * i]);
    box[2] = std::max(box[2], points[2 * i]);
    box[1] = std::min(box[1], points[2 * i + 1]);
    box[3] = std::max(box[3], points[2 * i + 1]);
  }
}
