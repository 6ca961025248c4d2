// The geometry of generated line symbols: one buffer load of a walked line
// (points and breaks) becomes double lines, dashes, rails with ticks,
// zigzags, arcs or bursts, dots, or markers along the offset line.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "graphics/text.h"
#include "symbols/generated_lines.h"
#include "symbols/dot_outline.h"
#include "symbols/line_symbols.h"
#include "vkfeat/offset_lines.h"

namespace {

constexpr double kPi = 3.1415926535898;
constexpr double kDegree = 57.29578;  // degrees per radian
constexpr int kMaxArc = 370;          // points of one arc
constexpr int kRingBlock = 510;       // points of one polyline of dot rings


// Comparison is exact, so dots and markers drop a repeat only when two successive breaks give
// identical coordinates, not when they are merely close.
struct Point {
  double x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

// Direction of (dx, dy) in 0..2 pi by quadrants; 0 when both are 0.
double heading(double dx, double dy, double pi) {
  if (dx == 0 && dy == 0) return 0;
  // The angle is first found in the right upper quadrant, then mirrored. For (-1, -1) it starts as
  // pi/4, becomes 3 pi/4 because dx is negative, then 5 pi/4 because dy is.
  double a = std::atan2(std::fabs(dy), std::fabs(dx));
  if (dx < 0) a = pi - a;
  if (dy < 0) a = 2 * pi - a;
  return a;
}

void segment(Point a, Point b) {
  const double xy[4] = {a.x, a.y, b.x, b.y};
  WRKOUT(2, xy);
}

// A line at distance d from the npts points of xy, with its point map.
struct OffsetLine {
  std::vector<double> out;
  std::vector<int> map;
  int n = 0;
  // The output has room for two points per input point, since a squared corner yields a pair. The
  // offset parameter and pen come from the shared generation state, so that must be set before one
  // of these is built.
  OffsetLine(int npts, const double* xy, double d) : out(4 * static_cast<size_t>(npts)), map(npts) {
    const dlscmn_t& g = dlscmn();
    OFFGEN(npts, xy, g.offparam, d, g.pen, out.data(), n, map.data());
  }
  Point at(int k) const { return {out[2 * (k - 1)], out[2 * (k - 1) + 1]}; }
  // The offset point of input point i (1-based), or the midpoint of the two
  // points squaring off its corner.
  Point of(int i) const {
    // A negative entry marks a squared corner and holds the negated index of the first of its two
    // points: -4 gives the midpoint of points 4 and 5.
    const int e = map[i - 1];
    if (e > 0) return at(e);
    const Point a = at(-e), b = at(-e + 1);
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
  }
  void draw() const { WRKOUT(n, out.data()); }
};

// The pattern elements visited over `count` breaks in groups: draw(p, on)
// draws `on` units from break p and returns false to end the generation.
// A unit is `unit` breaks.
template <class Draw>
bool run_pattern(const dlscmn_t& g, int count, int unit, bool all_in_one, Draw draw) {
  // The pattern is copied because the single-element case below overwrites on[0], and the shared
  // state must stay as loaded for the next buffer load.
  int on[8], off[8];
  std::copy(g.on, g.on + 8, on);
  std::copy(g.off, g.off + 8, off);
  int group = std::max(1, g.patlen) * unit;
  // With a pattern length of 1 the whole load becomes one element, so a zigzag or chain is drawn
  // as one long polyline instead of a separate piece per unit.
  if (all_in_one && g.patlen == 1) {
    on[0] = count;
    group = count;
  }
  // Only the start of a group is checked against count. A later element may begin past it, so draw
  // has to test its own breaks: with on 2, 1, off 1, 1 and count 3, the second element starts at
  // break 4.
  for (int start = 1; start <= count; start += group) {
    int p = start;
    for (int s = 0; s < 8; ++s) {
      if (on[s] > 0 && !draw(p, on[s])) return false;
      p += (on[s] + off[s]) * unit;
    }
  }
  return true;
}

// Rails of hazard and track lines (types 5 to 10) over nb breaks.
void rails(const dlscmn_t& g, const int* brk, int nb, const double* xy, const OffsetLine& centre) {
  std::vector<double> left(2 * static_cast<size_t>(nb)), right(2 * static_cast<size_t>(nb));
  int nr = 0;
  TRACKS(nb, brk, xy, g.outer, g.offset, g.pen, g.type, g.offparam, left.data(), right.data(), nr);
  if (nr < 1) return;
  // Swapping the point lists exchanges the roles of ra and rb, which moves the base of arcs and
  // bursts to the other rail without a separate case below.
  if (g.swap) std::swap(left, right);
  const auto ra = [&](int k) { return Point{left[2 * (k - 1)], left[2 * (k - 1) + 1]}; };
  const auto rb = [&](int k) { return Point{right[2 * (k - 1)], right[2 * (k - 1) + 1]}; };
  const auto mid = [&](int k) { return centre.of(brk[k - 1]); };
  const int type = g.type;
  std::vector<double> a, b;
  const auto put = [](std::vector<double>& v, Point p) { v.insert(v.end(), {p.x, p.y}); };
  const auto flush = [](std::vector<double>& v) {
    WRKOUT(static_cast<int>(v.size() / 2), v.data());
    v.clear();
  };
  // The flag lives outside the lambda and is not reset, so once a tick has run past the last break
  // the groups that follow draw nothing either.
  bool ended = false;  // a tick past the breaks ends its group
  const auto units = [&](int p, int on) {
    if (ended) return true;
    switch (type) {
      case 9:
      case 10:
        for (int k = p; k < p + on; ++k) {
          // Type 9 joins the rails at the same break, giving a square tick. Type 10 goes to the
          // next break, giving a slanted one, so with 5 breaks its last tick starts at break 4.
          const int second = type == 9 ? k : k + 1;
          if (second > nb) {
            ended = true;
            return true;
          }
          segment(ra(k), rb(second));
        }
        return true;
      case 5:
        // A zigzag of n intervals needs n + 1 points: 3 units from break 1 give b1, a2, b3, a4. If
        // the breaks run out, the points gathered so far are still drawn, and a lone point is
        // dropped by WRKOUT.
        for (int j = 0; j <= on; ++j) {
          if (p + j > nb) {
            flush(a);
            return false;
          }
          put(a, j % 2 == 0 ? rb(p + j) : ra(p + j));
        }
        flush(a);
        return true;
      case 6:
        if (p > nb) return false;
        // Two mirrored chains leave the centre line together, peak on opposite rails at every
        // second break and so cross between peaks. With p = 1 and 2 units, a runs mid 1, ra 2, rb
        // 4, mid 5 and b takes the opposite rails.
        put(a, mid(p));
        put(b, mid(p));
        for (int j = 1; j <= on; ++j) {
          const int k = p + 2 * j - 1;
          if (k > nb) {
            // The missing peak would follow a crossing at k - 1. When that crossing is the last
            // break, both chains are closed there; otherwise they stop at their last peaks.
            if (k - 1 == nb) put(a, mid(nb)), put(b, mid(nb));
            flush(a);
            flush(b);
            return false;
          }
          put(a, j % 2 == 1 ? ra(k) : rb(k));
          put(b, j % 2 == 1 ? rb(k) : ra(k));
        }
        if (p + 2 * on <= nb) put(a, mid(p + 2 * on)), put(b, mid(p + 2 * on));
        flush(a);
        flush(b);
        return true;
      default:  // 7 arcs, 8 bursts
        for (int j = 1; j <= on; ++j) {
          // Each unit spans two breaks with its top at the middle one, so p = 1 uses breaks 1 to
          // 3, then 3 to 5. The break after m must exist, hence the stop at m = nb.
          const int m = p + 2 * j - 1;
          if (m >= nb) return false;
          const Point p1 = rb(m - 1), p2 = ra(m), p3 = rb(m + 1);
          const double c1[2] = {p1.x, p1.y}, c2[2] = {p2.x, p2.y}, c3[2] = {p3.x, p3.y};
          // On a straight line the chord is 2 intervals long. A bend that shortens it to 1.95 or
          // less, or too large a distance to the top point, would distort the figure, so a plain
          // rail segment keeps the line continuous.
          if (std::hypot(p3.x - p1.x, p3.y - p1.y) <= 1.95 * g.interval || SDIST(c1, c3, c2) >= 1.05 * g.outer) {
            segment(p1, p3);
            continue;
          }
          if (type == 7) {
            double arc[2 * kMaxArc];
            int na = 0, st = 0;
            A3PNT(c1, c2, c3, 3 * g.pen, kMaxArc, na, arc, st);
            // If the arc cannot be made with a tolerance of three pens, it is tried once more with
            // 0; if that fails too, this unit stays empty.
            if (st != 0) A3PNT(c1, c2, c3, 0.0, kMaxArc, na, arc, st);
            if (st == 0) WRKOUT(na, arc);
            continue;
          }
          // A burst of five rays from the rail towards the other rail.
          const Point base = rb(m), tip = ra(m);
          if (base == tip) continue;
          double dx = tip.x - base.x;
          const double dy = tip.y - base.y;
          // The small value avoids a division by zero for a vertical burst. The arctangent covers
          // only the right half plane, so pi is added for a negative dx: (-1, 1) gives -45
          // degrees, then 135.
          if (dx == 0) dx = 0.0001;
          double dir = std::atan(dy / dx);
          if (dx < 0) dir += kPi;
          const double s = g.outer, spread = 30 / kDegree;
          const double rays[5][2] = {{0, s}, {spread, 0.92 * s}, {-spread, 0.92 * s},
                                     {2.1 * spread, 0.7 * s}, {-2.1 * spread, 0.7 * s}};
          // The rays start at the inner distance only when it lies between the pen and the outer
          // width; otherwise they start on the rail.
          const double from = g.pen < g.inner && g.inner < g.outer ? g.inner : 0.0;
          for (int r = 0; r < 5; ++r) {
            // A side ray that ends at or before the inner distance would run backwards. With outer
            // 0.1 and inner 0.08, the rays of 0.092 stay and those of 0.07 are dropped.
            if (r > 0 && !(g.inner < rays[r][1])) continue;
            const double c = std::cos(dir + rays[r][0]), sn = std::sin(dir + rays[r][0]);
            segment({base.x + from * c, base.y + from * sn}, {base.x + rays[r][1] * c, base.y + rays[r][1] * sn});
          }
        }
        return true;
    }
  };
  // These are the types for which the walker doubles the pattern length, so a full buffer is cut
  // between whole units. Change both places together, or figures will be split at buffer joints.
  const int unit = type >= 6 && type <= 8 ? 2 : 1;
  run_pattern(g, nb, unit, true, units);
}

// Dots (type 11): the outline circle and, with a pen, rings filling it.
void dots(const dlscmn_t& g, const int* brk, int counted, const OffsetLine& centre) {
  const double r_out = g.outer / 2, r_in = g.inner / 2, step = 0.8 * g.pen;
  // Rings are 0.8 pen apart so that neighbouring strokes overlap. With pen 0.01, outer 0.05 and
  // inner 0.01 the quotient is 3.5, giving 3 rings at radii 0.005, 0.013 and 0.021. A zero pen
  // gives none and avoids the division.
  const int rings = step > 0 ? static_cast<int>((r_out - r_in + step) / step) : 0;
  bool have = false;
  Point last;
  std::vector<double> pts;
  const auto circle = [&](Point c, double r) {
    for (int k = 0; k < 29; ++k) pts.insert(pts.end(), {c.x + r * kDotOutlineX[k], c.y + r * kDotOutlineY[k]});
  };
  const auto flush = [&] {
    WRKOUT(static_cast<int>(pts.size() / 2), pts.data());
    pts.clear();
  };
  run_pattern(g, counted, 1, false, [&](int p, int on) {
    for (int k = p; k < p + on; ++k) {
      if (k > counted) return false;
      const Point c = centre.of(brk[k - 1]);
      if (have && c == last) continue;
      have = true;
      last = c;
      circle(c, r_out);
      flush();
      for (int j = 0; j < rings; ++j) {
        // Rings share one polyline until the next 29 points would pass the limit: 17 rings make
        // 493 points, which also stays below the 500 at which WRKOUT splits.
        if (pts.size() / 2 + 29 > kRingBlock) flush();
        circle(c, r_in + j * step);
      }
      flush();
    }
    return true;
  });
}

// Markers (type 12) turned along the offset line.
// A marker sits on the offset point of its break itself, also where a
// sharp corner is squared off.
void markers(const dlscmn_t& g, const int* brk, int counted, const OffsetLine& centre) {
  const float kept = VALCMK(5);
  if (counted <= 1) return;
  const auto at = [&](int i) { return centre.at(std::abs(centre.map[i - 1])); };
  bool have = false;
  Point last;
  const bool finished = run_pattern(g, counted, 1, false, [&](int p, int on) {
    for (int k = p; k < p + on; ++k) {
      if (k > counted) return false;
      const int i = brk[k - 1];
      const Point c = at(i);
      if (have && c == last) continue;
      have = true;
      last = c;
      // The direction runs to the next point of the line, which may be a kept vertex rather than a
      // break. The last counted marker has no such point to rely on and looks back instead.
      const Point from = k == counted ? at(i - 1) : c, to = k == counted ? c : at(i + 1);
      const double a = heading(to.x - from.x, to.y - from.y, 3.1415925);
      MRKANG(static_cast<float>(a * kDegree));
      // The shift is turned with the line: for a line going straight up, along moves the marker up
      // and across moves it to the left.
      const float x = static_cast<float>(c.x + std::cos(a) * g.along - std::sin(a) * g.across);
      const float y = static_cast<float>(c.y + std::sin(a) * g.along + std::cos(a) * g.across);
      MARKER(x, y, g.marker);
    }
    return true;
  });
  if (finished) MRKANG(kept);
}

// The offset-line points of a dash or corner from index a to b.
void dash(const dlscmn_t& g, const double* out, int a, int b) {
  if (b <= a) return;
  if (g.type == 13)
    WRKOUT(b - a + 1, out + 2 * (a - 1));
  else
    DBLLER(b - a + 1, out + 2 * (a - 1));
}

}  // namespace

void GENOUT(const int& nbrk, const int* brk_in, const double* xy) {
  if (nbrk < 1) return;
  const dlscmn_t& g = dlscmn();
  std::vector<int> brk(brk_in, brk_in + nbrk);
  const bool open_end = brk.back() < 0;
  // The sign only marks an end that is no break. It is stripped from the copy so that the last
  // entry serves as the point count and as a plain index.
  brk.back() = std::abs(brk.back());
  const int npts = brk.back();
  if (npts < 2) return;
  for (int b : brk)
    if (b < 1 || b > npts) return;
  int counted = nbrk;
  // An end that is no break gets no tick, dot or marker: 6 entries count as 5. With 2 entries both
  // still count, so a line shorter than one interval is not left bare.
  if (open_end && g.type >= 9 && g.type <= 12) counted = std::min(nbrk, std::max(nbrk - 1, 2));
  OffsetLine centre(npts, xy, g.offset);
  switch (g.type) {
    case 1:
    case 2:
      DBLLER(centre.n, centre.out.data());
      break;
    case 3:
    case 4:
    case 13:
      DASHER(nbrk, brk.data(), centre.out.data(), centre.map.data());
      break;
    case 5:
    case 6:
    case 7:
    case 8:
      // These figures also use an open end as their last break, so that a zigzag or chain can
      // reach the end of the line.
      rails(g, brk.data(), nbrk, xy, centre);
      break;
    case 9:
    case 10:
      rails(g, brk.data(), counted, xy, centre);
      break;
    case 11:
      dots(g, brk.data(), counted, centre);
      break;
    case 12:
      markers(g, brk.data(), counted, centre);
      break;
    default:
      break;
  }
}

void TRACKS(const int& nbrk, const int* brk, const double* xy, const double& width, const double& offset,
            const double& pen, const int&, const double& param, double* left, double* right, int& nout) {
  nout = 0;
  if (nbrk < 1) return;
  const int npts = std::abs(brk[nbrk - 1]);
  if (npts < 2) return;
  std::vector<double> out(4 * static_cast<size_t>(npts));
  std::vector<int> map(npts);
  for (int side = 0; side < 2; ++side) {
    double* rail = side == 0 ? left : right;
    int n = 0;
    // The rails lie half the width to each side of the offset: width 0.1 and offset 0.02 give
    // distances 0.07 and -0.03.
    OFFGEN(npts, xy, param, side == 0 ? offset + width / 2 : offset - width / 2, pen, out.data(), n, map.data());
    for (int k = 0; k < nbrk; ++k) {
      const int e = map[std::abs(brk[k]) - 1];
      const double* a = out.data() + 2 * (std::abs(e) - 1);
      rail[2 * k] = e > 0 ? a[0] : (a[0] + a[2]) / 2;
      rail[2 * k + 1] = e > 0 ? a[1] : (a[1] + a[3]) / 2;
    }
  }
  nout = nbrk;
}

void DASHER(const int& nbrk, const int* brk, const double* out, const int* map) {
  const dlscmn_t& g = dlscmn();
  if (nbrk < 1) return;
  // Turns a break number into an index of the offset line, taking the first point at a squared
  // corner. It does not check its argument, so callers keep k within 1 to nbrk.
  const auto pt = [&](int k) { return std::abs(map[std::abs(brk[k - 1]) - 1]); };
  const int last_vertex = pt(nbrk) - 1;
  // Corner dashes inside the gap from break p to break q.
  const auto corners = [&](int p, int q) {
    // The limits keep a neighbour on both sides of each vertex, since the previous and next points
    // are read below.
    for (int o = std::max(2, pt(p)); o <= std::min(pt(q), last_vertex); ++o) {
      const double* v = out + 2 * (o - 1);
      const double back = heading(v[-2] - v[0], v[-1] - v[1], kPi), on = heading(v[2] - v[0], v[3] - v[1], kPi);
      // This is the opening between the two sides, wrapped to at most pi: headings of 350 and 20
      // degrees give 30. A straight run gives pi, so an angle setting of 2.0 accepts a right
      // corner (1.57) and skips one of 135 degrees (2.36).
      double turn = std::remainder(on - back, 2 * kPi);
      turn = std::fabs(turn);
      if (turn < 0.01 || turn > std::fabs(g.angle)) continue;
      // The dash spans the nearest breaks around the corner within the gap. If breaks 3 to 6 lie
      // at points 10, 14, 18 and 22, a corner at 16 gets a dash from 14 to 18.
      int before = 0, after = 0;
      for (int b = p; b <= q; ++b) {
        if (pt(b) < o) before = b;
        if (pt(b) > o && after == 0) after = b;
      }
      if (before > 0 && after > 0) dash(g, out, pt(before), pt(after));
    }
  };
  int p = 1;
  // The loop ends only because p grows, which needs at least one positive count; load_pattern
  // ensures that by setting on[0] to 1 for an empty pattern.
  for (;;) {
    for (int s = 0; s < 8; ++s) {
      if (g.on[s] > 0) {
        // A dash cut off by the end of the load is still drawn up to the last break: on 3, off 1
        // with 6 breaks gives dashes 1 to 4 and 5 to 6.
        dash(g, out, pt(p), pt(std::min(p + g.on[s], nbrk)));
        p += g.on[s];
      }
      if (g.angle == 0) {
        p += g.off[s];
        if (p >= nbrk) return;
        continue;
      }
      // This must come before the corner search, which would otherwise look up a break past the
      // list.
      if (p >= nbrk) return;
      const int q = p + g.off[s];
      if (g.off[s] > 0) corners(p, std::min(q, nbrk));
      p = q;
      if (p >= nbrk) return;
    }
  }
}

void DBLLER(const int& n, const double* xy) {
  const dlscmn_t& g = dlscmn();
  const double w = g.outer, pen = g.pen, inner = g.inner;
  if (n < 2) return;
  if (w <= pen) return WRKOUT(n, xy);
  const bool closed = g.type == 2 || g.type == 4;
  const auto pair = [&](int len, const double* chunk, double half) {
    for (double d : {half, -half}) OffsetLine(len, chunk, d).draw();
  };
  // Long lines go in chunks of 1024 points that share 4 points with the next, so 1500 points are
  // drawn as 0 to 1023 and 1020 to 1499.
  for (int start = 0;; start += 1020) {
    const int len = std::min(1024, n - start);
    if (len < 2) break;
    const double* chunk = xy + 2 * start;
    // The casing lines, closed at both ends through the centre line's ends.
    for (double d : {(w - pen / 2) / 2, -(w - pen / 2) / 2}) {
      OffsetLine casing(len, chunk, d);
      if (!closed) {
        casing.draw();
        continue;
      }
      std::vector<double> pts(chunk, chunk + 2);
      pts.insert(pts.end(), casing.out.begin(), casing.out.begin() + 2 * casing.n);
      pts.insert(pts.end(), chunk + 2 * (len - 1), chunk + 2 * len);
      WRKOUT(static_cast<int>(pts.size() / 2), pts.data());
    }
    if (inner < w) {
      // Fill between the casings with pairs one pen width apart.
      const int passes = pen > 0 ? std::max(0, static_cast<int>((w - inner - pen) / pen)) : 0;
      // Here t is the distance between the two lines of a pair, working inwards. With w 0.09,
      // inner 0.045 and pen 0.01, three passes use 0.075, 0.065 and 0.055.
      double t = w - pen / 2 - pen, last = t;
      for (int j = 0; j < passes; ++j, t -= pen) {
        pair(len, chunk, t / 2);
        last = t;
      }
      // A last pair lands exactly on the inner edge unless the passes already ended there; in the
      // example above it lies 0.05 apart.
      if (passes == 0 || std::fabs(last - (inner + pen / 2)) >= pen / 1000) pair(len, chunk, (inner + pen / 2) / 2);
    }
    // An inner value equal to the pen means an inner width of zero, so the centre line itself is
    // drawn to close the middle.
    if (std::fabs(inner - pen) < pen / 1000) WRKOUT(len, chunk);
    if (start + len >= n) break;
  }
}
