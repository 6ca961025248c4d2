// The gap structure of polygon line shading and the routines that fill it:
// box rotation, clipping of boundary pieces to the window, closing of the
// clipped rings along the window border, line crossings, their sort, and
// the start and band routines of coverage polygons.
#include "symbols/gap_structures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include "mapslots/records.h"
#include "mapslots/units.h"
#include "host/say.h"
#include "symbols/line_symbols.h"
#include "vkfeat/coverage.h"
#include "vkfeat/band_weeding.h"
#include "vkfeat/line_portions.h"
#include "vkfeat/polygons.h"

namespace {
// The table is made on first use, so routines can be registered from static initializers in
// whatever order those run.
GapCalls& calls_table() {
  static GapCalls c;
  return c;
}
bool gap_started = false;

// The factor has single precision, so a right angle is slightly off: the cosine of 90 degrees
// comes out near 1.2e-8, not 0.
constexpr double kDegree = static_cast<double>(0.017453292f);
}  // namespace

// One structure serves the whole program, so one polygon is shaded at a time; starting another
// overwrites the position and crossings of the first.
GapCmn& gapcmn() {
  static GapCmn g;
  return g;
}
GapMem& gapmem() {
  static GapMem m;
  return m;
}
void gap_register_calls(const GapCalls& calls) { calls_table() = calls; }
const GapCalls& gap_calls() { return calls_table(); }

// The growable lists through the registered routines; without them every
// call fails.
namespace gaplist {
// Handle 0 means "no list" throughout, so a creator that reports success but hands back 0 is
// turned into a failure.
void create_int(int& h, int& st) {
  st = -1, h = 0;
  if (auto f = gap_calls().arraycreint) f(h, st);
  if (st == 0 && h == 0) st = -1;
}
void create_dble(int& h, int& st) {
  st = -1, h = 0;
  if (auto f = gap_calls().arraycredble) f(h, st);
  if (st == 0 && h == 0) st = -1;
}
void put_int(int h, int index, int value, int& st) {
  st = -1;
  if (auto f = gap_calls().arrayputint; f && h != 0) f(h, index, value, st);
}
void put_dble(int h, int index, double value, int& st) {
  st = -1;
  if (auto f = gap_calls().arrayputdble; f && h != 0) f(h, index, value, st);
}
// A failed read returns 0 and tells so just through st.
int get_int(int h, int index, int& st) {
  int v = 0;
  st = -1;
  if (auto f = gap_calls().arraygetint; f && h != 0) f(h, index, v, st);
  return v;
}
double get_dble(int h, int index, int& st) {
  double v = 0;
  st = -1;
  if (auto f = gap_calls().arraygetdble; f && h != 0) f(h, index, v, st);
  return v;
}
// Clearing the handle makes a second close do nothing, so gap_free_lists may be called at the
// start and at the end of a polygon.
void close_int(int& h) {
  if (h != 0)
    if (auto f = gap_calls().arraycloseint) f(h);
  h = 0;
}
void close_dble(int& h) {
  if (h != 0)
    if (auto f = gap_calls().arrayclosedble) f(h);
  h = 0;
}
}  // namespace gaplist

// The handles are cleared once only. Doing it again later would drop the handles of open lists
// before gap_free_lists could close them.
void GAPINI() {
  if (gap_started) return;
  gap_started = true;
  gapmem() = GapMem{};
}

void gap_free_lists() {
  GapMem& m = gapmem();
  gaplist::close_dble(m.crossings);
  gaplist::close_int(m.sides);
  gaplist::close_dble(m.points);
}

// Turns points in place so that shade lines at the given angle become horizontal: u runs along a
// line, v across it. At 90 degrees (cos 0, sin 1) the point (0, 5) becomes (5, 0).
void gap_rotate(double* xy, int n, double cos, double sin) {
  for (int i = 0; i < n; ++i) {
    const double x = xy[2 * i], y = xy[2 * i + 1];
    xy[2 * i] = x * cos + y * sin;
    xy[2 * i + 1] = y * cos - x * sin;
  }
}

// Counts the lines start, start + separation and so on up to end. From 0 to 40 by 10 there are 5,
// and to 45 still 5. The cap keeps the conversion to int in range.
int gap_band_lines(double start, double end, double separation) {
  if (!(separation > 0)) return 0;
  const double n = std::trunc((end - start + separation) / separation);
  if (!(n > 0)) return 0;
  return n > 1e9 ? 1000000000 : static_cast<int>(n);
}

// The box passes through TRNPRJ in place, so the caller's copy may change. Four corners are needed
// because the angle decides which one becomes the extreme: at 90 degrees a box (0, 0, 10, 4) turns
// into (0, -10, 4, 0).
void ROTBX(double* box, double* rotated, const double& cos, const double& sin) {
  int parts = 0, status = 0;
  TRNPRJ(box, 2, 3, 1, parts, nullptr, status);
  double corners[8] = {box[0], box[1], box[0], box[3], box[2], box[1], box[2], box[3]};
  const double c = cos, s = sin;
  gap_rotate(corners, 4, c, s);
  double r[4] = {corners[0], corners[1], corners[0], corners[1]};
  for (int i = 1; i < 4; ++i) {
    r[0] = std::min(r[0], corners[2 * i]), r[2] = std::max(r[2], corners[2 * i]);
    r[1] = std::min(r[1], corners[2 * i + 1]), r[3] = std::max(r[3], corners[2 * i + 1]);
  }
  std::copy(r, r + 4, rotated);
}

// Stores the shading settings, works out the strokes per line, and makes the lists that the band
// routines fill. Lists of an earlier polygon are closed first. If one of the three cannot be made,
// the others are closed again and status is -1.
void gap_begin(double* box, const double& width, const double& separation, const double& angle,
               const double& offset, const float& pen_width, const float& factor, double& first, int& status) {
  GAPINI();
  gap_free_lists();
  GapCmn& g = gapcmn();
  g.width = width, g.separation = separation, g.offset = offset, g.pen_width = pen_width;
  g.cos = std::cos(angle * kDegree), g.sin = std::sin(angle * kDegree);
  const double pen = pen_width;
  if (pen * static_cast<double>(factor) >= width) {
    g.strokes = 1, g.step = 0;
  } else {
    const double m = std::max(std::fabs(g.cos), std::fabs(g.sin));
    // A line wider than the pen is filled with overlapping strokes. For width 1, pen 0.2 and angle
    // 0 the step is 0.15, which gives 6 + 1 = 7 strokes, then spread evenly 1/7 apart. At 45
    // degrees m * m is 0.5 and 14 strokes are used.
    const double step = m * m * pen * 0.75;
    const double n = step > 0 ? std::trunc(width / step) + 1 : 1;
    g.strokes = n > 100000 ? 100000 : static_cast<int>(n);
    g.step = width / g.strokes;
  }
  ROTBX(box, g.rotated, g.cos, g.sin);
  GapMem& mem = gapmem();
  int s1 = 0, s2 = 0, s3 = 0;
  gaplist::create_dble(mem.crossings, s1);
  gaplist::create_int(mem.sides, s2);
  gaplist::create_dble(mem.points, s3);
  g.next = 1, g.count = 0;
  // Starting one separation below the turned box lets the first band take in lines whose strokes
  // reach up into the polygon.
  g.position = g.rotated[1] - separation;
  first = g.rotated[0];
  status = s1 == 0 && s2 == 0 && s3 == 0 ? 0 : -1;
  if (status != 0) gap_free_lists();
}

void GAPSTA(const int& arc_file, const int& pal_file, const int& id, const double& width,
            const double& separation, const double& angle, const double& offset, const float& pen_width,
            double& first, int& status) {
  GAPINI();
  gap_free_lists();
  GapCmn& g = gapcmn();
  g.arc_file = arc_file, g.pal_file = pal_file;
  double box[4] = {0, 0, 0, 0};
  // With no polygon file, id names a single arc that serves as the boundary itself.
  if (pal_file == -1) {
    g.ring_mode = 1;
    arcrec arc;
    ARCRDR(arc_file, id, arc, status);
    if (status != 0) return;
    const size_t n = static_cast<size_t>(arc.npts);
    // The test for n == 0 comes first because 2 * n - 2 would wrap around. An empty or open arc
    // returns with status 0 before gap_begin, so no lists are made for it.
    if (n == 0 || arc.xy[0] != arc.xy[2 * n - 2] || arc.xy[1] != arc.xy[2 * n - 1]) {
      status = 0;
      return;
    }
    BOXFD2(arc.xy.data(), arc.npts, box);
  } else {
    g.ring_mode = 0;
    palrec pal;
    PALRDR(pal_file, id, pal, status);
    if (status != 0) return;
    std::copy(pal.box, pal.box + 4, box);
  }
  gap_begin(box, width, separation, angle, offset, pen_width, 1.01f, first, status);
  // GAPBLD and the messages of GAPNXT take the polygon number from here.
  g.polygon = id;
}

void GAPREV(double* xy, const int& count) {
  for (int i = 0, j = count - 1; i < j; ++i, --j) {
    std::swap(xy[2 * i], xy[2 * j]);
    std::swap(xy[2 * i + 1], xy[2 * j + 1]);
  }
}

double GAPDST(const double& x1, const double& y1, const double& x2, const double& y2) {
  return std::hypot(x2 - x1, y2 - y1);
}

namespace {
// One end at or below the line, the other above it.
bool spans(double a, double b, double line) { return (a <= line && b > line) || (b <= line && a > line); }
}  // namespace

// Crossing of the edge p1-p2 with the vertical line x. A hit must lie strictly between low and
// high; y may be set even without one, so test hit before using it.
void GAPXCR(const double& low, const double& high, const double* p1, const double* p2, const double& x,
            double& y, int& hit) {
  hit = 0;
  // Passing this test means the two ends differ in x, so the division below cannot be by zero.
  if (!spans(p1[0], p2[0], x)) return;
  y = p1[1] + (p2[1] - p1[1]) * (x - p1[0]) / (p2[0] - p1[0]);
  hit = low < y && y < high ? 1 : 0;
}

void GAPYCR(const double* window, const double& high, const double* p1, const double* p2, const double& y,
            double& xout, double& yout, int& hit) {
  hit = 0;
  if (!spans(p1[1], p2[1], y)) return;
  xout = p1[0] + (p2[0] - p1[0]) * (y - p1[1]) / (p2[1] - p1[1]);
  yout = y;
  hit = window[0] < xout && xout < high ? 1 : 0;
}

// Entering opens a new run. Leaving keeps the number, so that GAPCLP can still store the end of
// the run just closed.
void GAPTGL(int& inside, int& runs) {
  if (inside == 1) {
    inside = 0;
  } else {
    inside = 1;
    ++runs;
  }
}

// Moves a value by about one unit in its seventh significant digit: 2500 with sign +1 becomes
// 2500.001, and 0.05 becomes 0.05000001. Zero has no logarithm and gets a fixed 1e-6.
double GAPNUD(const double& value, const int& sign) {
  if (value == 0) return value + sign * 1e-6;
  const float l = std::log10(static_cast<float>(std::fabs(value)));
  int e = static_cast<int>(std::trunc(l));
  if (l < 0) --e;
  return value + sign * std::pow(10.0, e - 6);
}

// Clips a line to the window and writes the inside runs back over points, which needs room for the
// added crossings. inside must be right for the first point, since it is only toggled at
// crossings. In a window 0 to 10, the line (-5, 5), (5, 5), (5, 15) becomes (0, 5), (5, 5), (5,
// 10), with sides 1 and 2 and run end 3.
void GAPCLP(const double* window, double* points, int& count, int& inside, int& runs, int* run_ends,
            int* sides, double* crossings, int& ncross) {
  const int n = count;
  const double xmin = window[0], ymin = window[1], xmax = window[2], ymax = window[3];
  std::vector<double> out;
  out.reserve(static_cast<size_t>(std::max(n, 1)) * 6);
  // A piece that starts inside continues a run, so run 1 is open before any crossing.
  runs = inside == 1 ? 1 : 0;
  ncross = 0;
  auto emit = [&](double x, double y) { out.push_back(x), out.push_back(y); };
  auto end_run = [&] { run_ends[runs - 1] = static_cast<int>(out.size() / 2); };
  for (int i = 0; i + 1 < n; ++i) {
    const double* p = points + 2 * i;
    const double* q = points + 2 * i + 2;
    struct Hit {
      int side;
      double x, y;
    } hits[4];
    int nh = 0;
    int hit = 0;
    double x = 0, y = 0;
    GAPXCR(ymin, ymax, p, q, xmin, y, hit);
    if (hit) hits[nh++] = {1, xmin, y};
    GAPYCR(window, xmax, p, q, ymax, x, y, hit);
    if (hit) hits[nh++] = {2, x, y};
    GAPXCR(ymin, ymax, p, q, xmax, y, hit);
    if (hit) hits[nh++] = {3, xmax, y};
    GAPYCR(window, xmax, p, q, ymin, x, y, hit);
    if (hit) hits[nh++] = {4, x, y};
    // A straight edge meets the inside of a rectangle's sides at most twice.
    nh = std::min(nh, 2);
    // The hits were found in the order of the sides; they must be taken in the order of travel, or
    // entry and exit would change places.
    if (nh == 2 && GAPDST(p[0], p[1], hits[1].x, hits[1].y) < GAPDST(p[0], p[1], hits[0].x, hits[0].y))
      std::swap(hits[0], hits[1]);
    const bool start_inside = inside == 1;
    // True when the edge ends inside: an even number of hits keeps the state, an odd number
    // changes it.
    const bool after = (nh % 2 == 0) == start_inside;
    if ((nh == 0 && after) || (nh == 1 && !after)) emit(p[0], p[1]);
    for (int k = 0; k < nh; ++k) {
      const bool exit = inside == 1;
      GAPTGL(inside, runs);
      emit(hits[k].x, hits[k].y);
      sides[ncross] = hits[k].side;
      crossings[2 * ncross] = hits[k].x, crossings[2 * ncross + 1] = hits[k].y;
      ++ncross;
      if (exit) end_run();
    }
  }
  // The loop emits start points of edges, so the last point is still owed when the line ends
  // inside.
  if (inside == 1 && n > 0) {
    emit(points[2 * n - 2], points[2 * n - 1]);
    end_run();
  }
  std::copy(out.begin(), out.end(), points);
  count = static_cast<int>(out.size() / 2);
}

void GAPCRS(const double& band_start, const double& band_end, const double* uv, const int& count,
            const double& separation, const int& rings, const int* ring_ends, const int& strokes,
            const double& step, int& next, int& status) {
  status = 0;
  const int lines = gap_band_lines(band_start, band_end, separation);
  const int list = gapmem().crossings;
  for (int r = 0; r < rings; ++r) {
    const int b = r == 0 ? 0 : ring_ends[r - 1];
    const int e = std::min(ring_ends[r], count);
    if (e - b < 2) continue;
    double lo = uv[2 * b + 1], hi = lo;
    for (int i = b + 1; i < e; ++i) lo = std::min(lo, uv[2 * i + 1]), hi = std::max(hi, uv[2 * i + 1]);
    // Strokes lie above their line, so a line just below the ring can still reach it; the range is
    // widened by one separation for them.
    lo -= separation, hi += separation;
    int k = 0;
    if (lo > band_start) k = std::max(0, static_cast<int>((lo - band_start) / separation) - 1);
    for (; k < lines; ++k) {
      // Multiplying instead of adding up gives the same v for different pieces of a boundary,
      // which sorting and pairing depend on.
      const double v = band_start + k * separation;
      if (v < lo) continue;
      if (v >= hi) break;
      for (int j = 0; j < strokes; ++j) {
        const double h = v + j * step;
        for (int i = b; i + 1 < e; ++i) {
          const double vi = uv[2 * i + 1], vn = uv[2 * i + 3];
          // Counting the lower end but not the upper takes a vertex on the line once when the
          // boundary passes through it: for h = 5, the edge 3 to 5 gives nothing and 5 to 8 gives
          // one. A peak on the line gives none, a valley two.
          if (!spans(vi, vn, h)) continue;
          const double ui = uv[2 * i], un = uv[2 * i + 2];
          const double u = ui - (ui - un) * (vi - h) / (vi - vn);
          gaplist::put_dble(list, next, h, status);
          if (status == 0) gaplist::put_dble(list, next + 1, u, status);
          if (status != 0) {
            status = -1;
            return;
          }
          next += 2;
        }
      }
    }
  }
}

namespace {
// Quicksort of (v, u) pairs, ascending by v then u, without recursion: the
// larger part waits on an explicit stack while the smaller is sorted.
void sort_pairs(std::vector<std::pair<double, double>>& p) {
  std::vector<std::pair<int, int>> stack;
  int lo = 0, hi = static_cast<int>(p.size()) - 1;
  for (;;) {
    while (lo < hi) {
      // The pivot is a copy because the swaps may move the element it came from.
      const std::pair<double, double> pivot = p[lo + (hi - lo) / 2];
      int i = lo, j = hi;
      while (i <= j) {
        while (p[i] < pivot) ++i;
        while (pivot < p[j]) --j;
        if (i <= j) std::swap(p[i++], p[j--]);
      }
      // Going on with the smaller part at least halves the range each time a part is stacked, so a
      // million pairs need about 20 entries.
      if (j - lo < hi - i) {
        if (i < hi) stack.emplace_back(i, hi);
        hi = j;
      } else {
        if (lo < j) stack.emplace_back(lo, j);
        lo = i;
      }
    }
    if (stack.empty()) return;
    lo = stack.back().first, hi = stack.back().second;
    stack.pop_back();
  }
}
}  // namespace

// Crossings arrive piece by piece. Sorted by v and then u, the two ends of an interior segment
// become neighbours, as GAPNXT expects.
void SRTGAP(const int& count) {
  const int list = gapmem().crossings;
  std::vector<std::pair<double, double>> p(static_cast<size_t>(std::max(count, 0)));
  int st = 0;
  for (int k = 0; k < count; ++k) {
    p[k].first = gaplist::get_dble(list, 2 * k + 1, st);
    p[k].second = gaplist::get_dble(list, 2 * k + 2, st);
  }
  sort_pairs(p);
  for (int k = 0; k < count; ++k) {
    gaplist::put_dble(list, 2 * k + 1, p[k].first, st);
    gaplist::put_dble(list, 2 * k + 2, p[k].second, st);
  }
}

int GAPPOL() { return gapcmn().polygon; }

// Counts boundary crossings of the ray running right from the window's bottom-left corner. An odd
// total means the corner lies in the polygon. This matters only while the boundary has not met the
// window, so it stops after the first recorded crossing.
void GapWindow::count_corner(const double* xy, int n) {
  if (crossings != 0) return;
  const double y0 = box[1];
  for (int i = 0; i + 1 < n; ++i) {
    const double ya = xy[2 * i + 1], yb = xy[2 * i + 3];
    if (!((ya < y0 && yb > y0) || (yb < y0 && ya > y0))) continue;
    const double x = xy[2 * i] + (xy[2 * i + 2] - xy[2 * i]) * (y0 - ya) / (yb - ya);
    if (x > box[0] && x < 9.999e35) ++corner_count;
  }
}

// Appends in the order the boundary is walked; gap_close_window tells exits from entries by that
// order.
void GapWindow::record(const int* s, const double* p, int n, int& status) {
  status = 0;
  const GapMem& m = gapmem();
  for (int k = 0; k < n && status == 0; ++k, ++crossings) {
    gaplist::put_int(m.sides, crossings + 1, s[k], status);
    if (status == 0) gaplist::put_dble(m.points, 2 * crossings + 1, p[2 * k], status);
    if (status == 0) gaplist::put_dble(m.points, 2 * crossings + 2, p[2 * k + 1], status);
  }
  if (status != 0) status = -1;
}

namespace {
struct Crossing {
  int side;
  double x, y;
  int tag;          // place in the list from the reference crossing on
  double distance;  // from the corner that ends its side
};

// Corner c (1 top-left, 2 top-right, 3 bottom-right, 4 bottom-left), the
// one that ends side c going clockwise.
void corner(const double* w, int c, double& x, double& y) {
  // Numbers past 4 wrap round, 5 to 1 and so on, so a walk may pass the bottom-left corner without
  // special handling.
  c = (c - 1) % 4 + 1;
  x = c == 1 || c == 4 ? w[0] : w[2];
  y = c == 1 || c == 2 ? w[3] : w[1];
}
double to_end(const double* w, const Crossing& k) {
  double x = 0, y = 0;
  corner(w, k.side, x, y);
  return GAPDST(k.x, k.y, x, y);
}
}  // namespace

// Moves the origin to (x0, y0) and turns by the frame's angle, so that a turned window has upright
// sides; back is the exact reverse. With origin (10, 0), c 0 and s 1, the point (10, 5) becomes
// (-5, 0).
void GapFrame::to(double& x, double& y) const {
  if (!turned) return;
  const double dx = x - x0, dy = y - y0;
  x = dx * c - dy * s, y = dx * s + dy * c;
}
void GapFrame::back(double& x, double& y) const {
  if (!turned) return;
  const double u = x, v = y;
  x = u * c + v * s + x0, y = -u * s + v * c + y0;
}

// Clipping leaves the polygon open where it left the window. This adds the crossings of the border
// stretches that close it, so it must run after the last piece and before the crossings are
// sorted.
void gap_close_window(const GapWindow& w, const GapFrame& frame, const double& band_start,
                      const double& band_end, const double& separation, const int& strokes,
                      const double& step, const double& cos, const double& sin, int& next, int& status) {
  status = 0;
  const double* box = w.box;
  auto ring = [&](std::vector<double>& xy) {
    const int n = static_cast<int>(xy.size() / 2);
    for (int i = 0; i < n; ++i) frame.back(xy[2 * i], xy[2 * i + 1]);
    gap_rotate(xy.data(), n, cos, sin);
    GAPCRS(band_start, band_end, xy.data(), n, separation, 1, &n, strokes, step, next, status);
  };
  if (w.crossings == 0) {
    // The boundary never met the window. An even count means the corner is outside the polygon and
    // nothing is added; an odd count means the polygon covers the window, whose full border
    // becomes the ring.
    if (w.corner_count % 2 == 0) return;
    std::vector<double> xy = {box[0], box[1], box[0], box[3], box[2], box[3], box[2], box[1], box[0], box[1]};
    ring(xy);
    return;
  }
  const GapMem& m = gapmem();
  std::vector<Crossing> list(static_cast<size_t>(w.crossings));
  int st = 0;
  for (int k = 0; k < w.crossings; ++k) {
    list[k].side = gaplist::get_int(m.sides, k + 1, st);
    list[k].x = gaplist::get_dble(m.points, 2 * k + 1, st);
    list[k].y = gaplist::get_dble(m.points, 2 * k + 2, st);
    list[k].side = std::clamp(list[k].side, 1, 4);
  }
  // The reference crossing is an exit: the first one, or the second when
  // the boundary started outside (its first crossing is an entry).
  if (w.first_inside == 0) std::rotate(list.begin(), list.begin() + 1, list.end());
  // Tags follow the walk from an exit on, so even tags are exits and odd tags entries.
  for (size_t k = 0; k < list.size(); ++k) list[k].tag = static_cast<int>(k);
  const int ref_side = list[0].side;
  // Puts the sides in clockwise order from the reference side: with reference side 3 the keys run
  // 3, 4, 5 for side 1 and 6 for side 2.
  auto key = [&](const Crossing& k) { return k.side < ref_side ? k.side + 4 : k.side; };
  for (Crossing& k : list) k.distance = to_end(box, k);
  std::sort(list.begin(), list.end(), [&](const Crossing& a, const Crossing& b) {
    if (key(a) != key(b)) return key(a) < key(b);
    // A larger distance to the end corner comes earlier when going clockwise.
    if (a.distance != b.distance) return a.distance > b.distance;
    return a.tag < b.tag;
  });
  // From the reference on, exits and entries alternate (exits at even
  // places). Two crossings at one point (a stretch of boundary walked out
  // and back, as the way into an island) are put entry first, so that each
  // exit is joined to the next entry beyond that point.
  const double tie = 1e-12 * (std::fabs(box[2] - box[0]) + std::fabs(box[3] - box[1]));
  for (size_t k = 0; k + 1 < list.size(); ++k) {
    Crossing& a = list[k];
    Crossing& b = list[k + 1];
    if (key(a) == key(b) && std::fabs(a.distance - b.distance) <= tie && a.tag % 2 == 0 && b.tag % 2 == 1)
      std::swap(a, b), ++k;
  }
  // Entries on the reference side that lie before the reference sorted ahead of it; the rotation
  // moves them to the end, where a full clockwise turn reaches them.
  const auto ref = std::find_if(list.begin(), list.end(), [](const Crossing& k) { return k.tag == 0; });
  std::rotate(list.begin(), ref, list.end());
  // Each exit joins the next entry clockwise along the border.
  for (size_t k = 0; k + 1 < list.size() && status == 0; k += 2) {
    const Crossing& a = list[k];
    const Crossing& b = list[k + 1];
    // The last corner passed on the way. From side 2 to side 4 that is 3, so corners 2 and 3 are
    // added. On one side with the entry further on there are none; with the entry behind, the walk
    // goes right round through four corners.
    int last = b.side > a.side ? b.side - 1 : b.side + 3;
    if (b.side == a.side && to_end(box, b) <= to_end(box, a)) last = a.side - 1;
    std::vector<double> xy = {a.x, a.y};
    for (int s = a.side; s <= last; ++s) {
      double x = 0, y = 0;
      corner(box, s, x, y);
      xy.push_back(x), xy.push_back(y);
    }
    xy.push_back(b.x), xy.push_back(b.y);
    ring(xy);
  }
}

// Takes one stretch of boundary in map units and adds its line crossings, overwriting xy. Relation
// 0 needs no clipping. Otherwise the pieces must come in boundary order, because the inside state
// in w carries over from one to the next.
void gap_piece(std::vector<double>& xy, int n, int relation, GapWindow& w, const GapFrame& frame,
               const double& band_start, const double& band_end, const double& separation, const int& strokes,
               const double& step, const double& cos, const double& sin, int& next, int& status) {
  status = 0;
  if (n < 1) return;
  std::vector<int> ends(static_cast<size_t>(2 * n), 0);
  int runs = 1;
  ends[0] = n;
  if (relation != 0) {
    for (int i = 0; i < n; ++i) frame.to(xy[2 * i], xy[2 * i + 1]);
    double extent[4];
    BOXFD2(xy.data(), n, extent);
    // This comes before the return for pieces outside the window, since such a piece can still
    // cross the corner ray.
    if (w.box[1] >= extent[1] && w.box[1] <= extent[3]) w.count_corner(xy.data(), n);
    int rel = 0;
    BOXCMP(w.box, extent, rel);
    if (rel == 2) return;
    // Until a crossing is recorded the state is read from the first point; after that GAPCLP keeps
    // it. first_inside tells gap_close_window whether the first crossing is an exit.
    if (w.crossings == 0) {
      w.inside = xy[0] > w.box[0] && xy[0] < w.box[2] && xy[1] > w.box[1] && xy[1] < w.box[3] ? 1 : 0;
      w.first_inside = w.inside;
    }
    // An edge can add two crossings to its start point, and the last point comes on top: 3 points
    // may grow to 8.
    xy.resize(static_cast<size_t>(2 * (n + 2 * (n - 1)) + 2));
    std::vector<int> sides(static_cast<size_t>(2 * n));
    std::vector<double> cross(static_cast<size_t>(4 * n));
    int ncross = 0;
    GAPCLP(w.box, xy.data(), n, w.inside, runs, ends.data(), sides.data(), cross.data(), ncross);
    w.record(sides.data(), cross.data(), ncross, status);
    if (status != 0) return;
    for (int i = 0; i < n; ++i) frame.back(xy[2 * i], xy[2 * i + 1]);
    if (runs == 0) return;
  }
  gap_rotate(xy.data(), n, cos, sin);
  GAPCRS(band_start, band_end, xy.data(), n, separation, runs, ends.data(), strokes, step, next, status);
}

// Builds the crossings of one band for a coverage polygon by walking its arcs in order. Status is
// 0 with count above 0, -2 without crossings, -1 when a list could not take them, and -3 when the
// polygon cannot be read.
void GAPBLD(const int& arc_file, const int& pal_file, const double& band_start, const double& band_end,
            const double& separation, const double& width, const int& strokes, const double& step,
            const double& cos, const double& sin, int& count, int& status) {
  (void)width;
  count = 0;
  // Window: the map limits in the frame of the first corner, turned by the
  // map angle.
  GapFrame frame;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  TRNMAP(VALMAP(17), VALMAP(18), x0, y0, 1);
  TRNMAP(VALMAP(19), VALMAP(20), x1, y1, 1);
  const double a = VALMAP(6) * kDegree;
  frame.turned = true, frame.x0 = x0, frame.y0 = y0, frame.c = std::cos(a), frame.s = std::sin(a);
  frame.to(x1, y1);
  GapWindow w;
  w.box[0] = GAPNUD(0.0, -1), w.box[1] = GAPNUD(0.0, -1);
  w.box[2] = GAPNUD(x1, +1), w.box[3] = GAPNUD(y1, +1);

  palrec pal;
  PALRDR(pal_file, gapcmn().polygon, pal, status);
  if (status != 0) {
    status = -3;
    return;
  }
  double pbox[4];
  std::copy(pal.box, pal.box + 4, pbox);
  int parts = 0, st = 0;
  TRNPRJ(pbox, 2, 3, 1, parts, nullptr, st);
  // The window box in map units, to compare the polygon's box with.
  double wmap[4] = {x0, y0, x0, y0};
  for (int c = 1; c <= 4; ++c) {
    double x = 0, y = 0;
    corner(w.box, c, x, y);
    frame.back(x, y);
    wmap[0] = std::min(wmap[0], x), wmap[1] = std::min(wmap[1], y);
    wmap[2] = std::max(wmap[2], x), wmap[3] = std::max(wmap[3], y);
  }
  int relation = 0;
  BOXCMP(wmap, pbox, relation);
  // wmap is the upright box around a turned window and larger than the window, so a polygon within
  // it may still stick out and has to be clipped.
  if (frame.s != 0 && relation == 0) relation = 1;

  int next = 1;
  arcrec arc;
  std::vector<double> xy;
  std::vector<int> kept;
  for (int j = 1; j <= pal.narcs; ++j) {
    // The record holds PAL_BLOCK arcs at a time; with j one past a full block, place is 0 again
    // and the next block is read.
    const int place = (j - 1) % PAL_BLOCK;
    if (j > PAL_BLOCK && place == 0) {
      PALRDM(pal_file, j, pal, st);
      if (st != 0) break;
    }
    const int32_t number = pal.arcs[3 * place];
    if (number == 0) continue;
    ARCRDR(arc_file, std::abs(number), arc, st);
    if (st != 0) say_fatal("CANNOT READ ARC (GAPBLD)");
    // An arc with the same polygon on both sides bounds nothing.
    if (arc.lpoly == arc.rpoly) continue;
    int n = arc.npts;
    xy = arc.xy;
    TRNPRJ(xy.data(), n, 1, 1, parts, nullptr, st);
    // Weeding comes before the reversal, so both polygons along an arc get the same points
    // whichever way they walk it.
    if (VALCLN(12) == 1 && VALCLN(11) > 0) {
      const double tol = TRNDIS(VALCLN(11));
      if (VALCLN(30) == 2) {
        REDBND(xy.data(), n, tol, n);
      } else {
        kept.assign(static_cast<size_t>(n), 0);
        int nk = 0;
        REDUCE(xy.data(), n, tol, kept.data(), nk);
        for (int k = 0; k < nk; ++k) {
          // REDUCE gives 1-based point numbers. Copying forward in place relies on them ascending,
          // so that no point is overwritten before it is read.
          xy[2 * k] = xy[2 * (kept[k] - 1)];
          xy[2 * k + 1] = xy[2 * (kept[k] - 1) + 1];
        }
        n = nk;
      }
    }
    // A negative number means the polygon walks the arc against its stored direction; the boundary
    // has to stay continuous for the inside state to hold.
    if (number < 0) GAPREV(xy.data(), n);
    gap_piece(xy, n, relation, w, frame, band_start, band_end, separation, strokes, step, cos, sin, next, st);
    if (st != 0) {
      status = -1;
      return;
    }
  }
  gap_end_band(w, frame, band_start, band_end, separation, strokes, step, cos, sin, next, count, status);
}

void gap_end_band(const GapWindow& w, const GapFrame& frame, const double& band_start, const double& band_end,
                  const double& separation, const int& strokes, const double& step, const double& cos,
                  const double& sin, int& next, int& count, int& status) {
  int st = 0;
  gap_close_window(w, frame, band_start, band_end, separation, strokes, step, cos, sin, next, st);
  if (st != 0) {
    count = 0;
    status = -1;
    return;
  }
  // next starts at 1 and moves two slots per crossing, so next = 9 means 4 crossings.
  count = (next - 1) / 2;
  gapcmn().count = count;
  status = count > 0 ? 0 : -2;
}
