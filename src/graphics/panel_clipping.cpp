// Panels as the polygon store emits them, the clipping of a panel against
// one edge of the device window, and fills emulated by hatch strokes.
#include "graphics/panel_clipping.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "graphics/igl.h"

namespace {
constexpr int kClipPoints = 5000;  // most points of a clipped panel
constexpr int kRingEnds = 500;     // most returns to the first point
// Serves two tests: whether an edge is too flat along b to divide by, and whether two points
// coincide.
constexpr float kTolerance = 1e-5f;

void send(int op, float x, float y) {
  float p[2] = {x, y};
  DDGRPH(op, 2, p);
}

// Solid lines while hatching; the caller's dash pattern comes back after.
class SolidLines {
 public:
  // DASHPT is called only when a pattern is in force; the destructor makes the same test, so both
  // calls happen or neither does.
  SolidLines() : saved_(iglcmn().dash_pattern[0]) {
    if (saved_ != 0) DASHPT(0);
  }
  ~SolidLines() {
    if (saved_ != 0) DASHPT(saved_);
  }
  SolidLines(const SolidLines&) = delete;
  SolidLines& operator=(const SolidLines&) = delete;

 private:
  int saved_;
};

// The output of one clip stage and the positions where a ring ends.
struct ClipOut {
  std::array<float, kClipPoints> a{}, b{};
  std::array<int, kRingEnds> ends{};
  int m = 0, r = 0;
  // Past the last slot it raises the error and stores nothing, so a caller has to stop at false.
  bool put(float x, float y) {
    if (m >= kClipPoints) {
      igl_fail(1, 310, 3);
      return false;
    }
    a[size_t(m)] = x, b[size_t(m)] = y;
    ++m;
    return true;
  }
  bool end_ring() {
    if (r >= kRingEnds) {
      igl_fail(1, 310, 8);
      return false;
    }
    // Records the index of the point stored last, so the closing put must come before end_ring.
    ends[size_t(r++)] = m - 1;
    return true;
  }
};
}  // namespace

// The kernel's panel primitive does exactly this, with the same clipper.
void vk_panel(const int& n, const float* x, const float* y) { PANEL(n, x, y); }

const PolydicePanels& vk_panels() {
  static const PolydicePanels out{[](void*, const int& n, const float* x, const float* y) { vk_panel(n, x, y); }};
  return out;
}

void vk_clipan(int& n, float* a, float* b, const float& value, const int& keepbelow) {
  CLIPAN(n, a, b, value, keepbelow);
}

// Walks the edges from previous to current point, adding the point where an edge crosses the line,
// then the current point if it is kept. The input is not written before the copy back, so the
// comparisons with a[0] and b[0] hold throughout, and a full buffer during the walk leaves n, a
// and b as they came. Up to kClipPoints points may be copied back, so both arrays need room beyond
// n.
void CLIPAN(int& n, float* a, float* b, const float& value, const int& keepbelow) {
  static ClipOut out;
  out.m = out.r = 0;
  // Both comparisons are strict, so a point on the line itself is kept whichever side is wanted.
  auto outside = [&](int k) { return keepbelow != 0 ? b[k] > value : b[k] < value; };
  for (int k = 0; k < n; ++k) {
    const int prev = k == 0 ? n - 1 : k - 1;
    if (outside(prev) != outside(k)) {
      // A nearly flat edge gives its outside end instead of dividing by almost zero. Otherwise the
      // crossing is interpolated: (0, 0) to (10, 4) with value 1 gives 0 + 10 * 1 / 4, the point
      // (2.5, 1).
      const bool ok = std::fabs(b[k] - b[prev]) < kTolerance
                          ? (outside(k) ? out.put(a[k], b[k]) : out.put(a[prev], b[prev]))
                          : out.put(a[prev] + (a[k] - a[prev]) * (value - b[prev]) / (b[k] - b[prev]), value);
      if (!ok) return;
    }
    // A return to the first input point ends a ring. It is closed on the first output point, which
    // is a different one when the input's first point was cut away.
    if (k > 0 && out.m >= 2 && a[k] == a[0] && b[k] == b[0]) {
      if (!out.put(out.a[0], out.b[0]) || !out.end_ring()) return;
      continue;
    }
    if (!outside(k) && !out.put(a[k], b[k])) return;
  }
  if (out.m > 1 && (out.a[size_t(out.m - 1)] != out.a[0] || out.b[size_t(out.m - 1)] != out.b[0])) {
    if (!out.put(out.a[0], out.b[0]) || !out.end_ring()) return;
  }
  if (out.m < 3) {
    n = 0;
    return;
  }
  std::copy_n(out.a.begin(), out.m, a);
  std::copy_n(out.b.begin(), out.m, b);
  n = out.m;
  if (out.r < 3) return;
  // Rebuild the islands: each cut ring closed on itself, then back to the
  // first point; a ring that only ran along the clip line loses those ends.
  static ClipOut rebuilt;
  rebuilt.m = rebuilt.r = 0;
  for (int i = 0; i <= out.ends[0]; ++i)
    if (!rebuilt.put(out.a[size_t(i)], out.b[size_t(i)])) return;
  for (int k = 1; k < out.r; ++k) {
    // The points between two ring ends without the returns themselves: ends 4 and 9 give 5 to 8.
    // Adjacent ends leave nothing to rebuild.
    int first = out.ends[size_t(k - 1)] + 1, last = out.ends[size_t(k)] - 1;
    if (last < first) continue;
    // Three points are required so that one is left after both ends are dropped.
    if (out.b[size_t(first)] == value && out.b[size_t(last)] == value &&
        std::fabs(out.a[size_t(first)] - out.a[size_t(last)]) < kTolerance && last - first >= 2)
      ++first, --last;
    const int start = rebuilt.m;
    for (int i = first; i <= last; ++i)
      if (!rebuilt.put(out.a[size_t(i)], out.b[size_t(i)])) return;
    if (rebuilt.a[size_t(rebuilt.m - 1)] != rebuilt.a[size_t(start)] ||
        rebuilt.b[size_t(rebuilt.m - 1)] != rebuilt.b[size_t(start)])
      if (!rebuilt.put(rebuilt.a[size_t(start)], rebuilt.b[size_t(start)])) return;
    if (!rebuilt.put(rebuilt.a[0], rebuilt.b[0])) return;
  }
  std::copy_n(rebuilt.a.begin(), rebuilt.m, a);
  std::copy_n(rebuilt.b.begin(), rebuilt.m, b);
  n = rebuilt.m;
}

// Turns the ring by minus the pattern angle so that the hatch lines lie level, finds the crossings
// line by line and turns each back before drawing. This overwrites x and y, so the outline must be
// drawn first.
void EMPANL(const int& n, float* x, float* y, const int& capacity, float* crossings) {
  IglCmn& g = iglcmn();
  SolidLines solid;
  int p = g.fill_mode;
  const bool invalid = p < 0 || p > 24;
  if (invalid) {
    igl_fail(0, 293, 21);
    p = 0;
  }
  const float resolution = g.dev_resolution / 100.0f;
  float spacing = g.pattern_b[p];
  // Keeps the lines at least 25 device steps apart: dev_resolution 17400 makes resolution 174 and
  // the least spacing about 0.144.
  if (resolution > 0) spacing = std::max(spacing, 25.0f / resolution);
  const float s = std::sin(g.pattern_a[p]), c = std::cos(g.pattern_a[p]);
  if ((g.fill_flag != 0 || invalid) && n > 0) {
    send(1, x[0], y[0]);
    bool first_ring = true;
    for (int i = 1; i < n; ++i) {
      const bool ring_end = std::fabs(x[i] - x[0]) <= kTolerance && std::fabs(y[i] - y[0]) <= kTolerance;
      if (!ring_end) {
        send(2, x[i], y[i]);
        continue;
      }
      if (first_ring) send(2, x[i], y[i]);
      first_ring = false;
      // Later rings close on themselves before returning to the first point. That return is not
      // drawn: the pen moves to the next ring's start, and the extra ++i steps over it.
      if (i + 1 < n) send(1, x[i + 1], y[i + 1]);
      ++i;
    }
  }
  if (invalid || n < 2 || !(spacing > 0)) return;
  float ymin = 1.7014117e38f, ymax = -1.7014117e38f;
  for (int i = 0; i < n; ++i) {
    const float xr = x[i] * c + y[i] * s, yr = y[i] * c - x[i] * s;
    x[i] = xr, y[i] = yr;
    ymin = std::min(ymin, yr), ymax = std::max(ymax, yr);
  }
  if (ymin > ymax) return;
  // The first line at a multiple of the spacing, at or above ymin.
  double v = std::trunc(double(ymin) / spacing) * spacing;
  while (v < ymin) v += spacing;
  const float pixel = resolution > 0 ? 1.0f / resolution : 0.0f;
  for (int line = 0; (v - ymax) * spacing <= 0; v += spacing, ++line) {
    int count = 0;
    for (int i = 0; i + 1 < n; ++i) {
      const float y1 = y[i], y2 = y[i + 1];
      // Half-open test, so a vertex on the line is not counted twice: with v = 2 an edge from 0 to
      // 2 counts and one from 2 to 5 does not. Level edges never count.
      if (!((y1 < v && y2 >= v) || (y2 < v && y1 >= v))) continue;
      const float u = std::fabs(y1 - y2) < kTolerance ? (x[i] + x[i + 1]) / 2
                                                      : float(x[i] - (x[i] - x[i + 1]) * (y1 - v) / (y1 - y2));
      if (count >= capacity) {
        igl_fail(1, 293, 5);
        return;
      }
      // Insertion keeps the crossings in falling order of u.
      int at = count++;
      while (at > 0 && crossings[at - 1] < u) crossings[at] = crossings[at - 1], --at;
      crossings[at] = u;
    }
    float px = -99, py = -99;
    int drawn = 0;
    for (int k = 0; k < count; ++k) {
      // Odd lines take the crossings backwards, so the pen sweeps to and fro.
      const float u = crossings[line % 2 == 0 ? k : count - 1 - k];
      const float cx = float(u * c - v * s), cy = float(u * s + v * c);
      if (std::fabs(cx - px) <= pixel && std::fabs(cy - py) <= pixel) continue;
      send(drawn % 2 == 0 ? 1 : 2, cx, cy);
      ++drawn;
      px = cx, py = cy;
    }
  }
}
