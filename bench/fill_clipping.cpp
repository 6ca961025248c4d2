// Points per second through the fill store's rectangle clipper (a 200 000
// point polygon with islands cut to 64 boxes) and through the trapezoid
// engine (the same polygon decomposed whole), beside GEOS clipping to the
// same boxes and triangulating the same polygon when it is present.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "drawing/panels_engine.h"
#include "drawing/polydice.h"

#ifdef HAVE_GEOS
#include <geos_c.h>
#endif

namespace {
using Clock = std::chrono::steady_clock;
using Ring = std::vector<std::pair<double, double>>;

// With the closing point of each ring this makes 180001 + 40 x 501 = 200041 points.
constexpr int kOuterPoints = 180000, kIslands = 40, kIslandPoints = 500, kGrid = 8;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// A closed star-shaped ring with smoothly wandering radii (clockwise for the
// outer ring, anticlockwise for islands).
Ring ring(double cx, double cy, double r, int n, bool ccw, std::mt19937& rng) {
  std::uniform_real_distribution<double> phase(0, 2 * M_PI);
  const double p1 = phase(rng), p2 = phase(rng), p3 = phase(rng);
  Ring out;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n * (ccw ? 1 : -1);
    // The three waves add up to at most 0.38, so the radius stays between 0.62 r and 1.38 r. It
    // never reaches zero, and since the angle moves one way only, the ring cannot cross itself.
    const double rad = r * (1 + 0.25 * std::sin(7 * a + p1) + 0.1 * std::sin(31 * a + p2) + 0.03 * std::sin(997 * a + p3));
    out.push_back({cx + rad * std::cos(a), cy + rad * std::sin(a)});
  }
  // The first point is copied, not computed again at the full angle, so that rounding cannot leave
  // the ring open.
  out.push_back(out.front());
  return out;
}

std::vector<Ring> polygon() {
  std::mt19937 rng(5);
  std::vector<Ring> rings{ring(500, 500, 330, kOuterPoints, false, rng)};
  for (int k = 0; k < kIslands; ++k) {
    const double a = 2 * M_PI * k / kIslands, d = k % 2 ? 110 : 180;
    rings.push_back(ring(500 + d * std::cos(a), 500 + d * std::sin(a), 12, kIslandPoints, true, rng));
  }
  return rings;
}

// Closing points are counted as well, and this count is the base of each rate printed.
size_t points(const std::vector<Ring>& rings) {
  size_t n = 0;
  for (const Ring& r : rings) n += r.size();
  return n;
}

std::vector<DiceBox> boxes() {
  std::vector<DiceBox> out;
  // The grid runs from 80 to 920 in steps of 105. The outer ring may reach 455.4 from its centre
  // at 500, so its tips can lie outside all boxes.
  const double lo = 80, step = 840.0 / kGrid;
  for (int i = 0; i < kGrid; ++i)
    for (int j = 0; j < kGrid; ++j) out.push_back({lo + i * step, lo + j * step, lo + (i + 1) * step, lo + (j + 1) * step});
  return out;
}

// The rings joined through the first point, as the fill store holds them.
DicePolygon joined(const std::vector<Ring>& rings) {
  DicePolygon p;
  // The outer ring ends on its first point, so each island is entered from there, and two more
  // values lead back to it afterwards. The result is one run of 180001 + 40 x 502 = 200081 points.
  for (size_t k = 0; k < rings.size(); ++k) {
    for (auto [x, y] : rings[k]) p.points.push_back(float(x)), p.points.push_back(float(y));
    if (k > 0) p.points.push_back(p.points[0]), p.points.push_back(p.points[1]);
  }
  p.count = int(p.points.size() / 2);
  return p;
}

// With `fresh`, every box gets a polygon other than the one before (two
// copies a hair apart taken in turn), so none is prepared already.
double clip_ours(const std::vector<Ring>& rings, const std::vector<DiceBox>& bs, bool fresh, long& out_points) {
  // Both copies are made before the clock starts, so only the clipping is timed.
  const DicePolygon in = joined(rings);
  DicePolygon other = in;
  // Only the x of the second point moves, to the next larger float. The contents differ while the
  // shape and the work stay practically the same.
  other.points[2] = std::nextafter(other.points[2], 1e9f);
  const auto t0 = Clock::now();
  out_points = 0;
  for (size_t k = 0; k < bs.size(); ++k) {
    DicePolygon out;
    // Odd boxes take the changed copy when `fresh` is set; otherwise the same polygon object
    // serves each box.
    const DicePolygon& p = fresh && k % 2 ? other : in;
    const int r = dice_clip_polygon(p, bs[k], out);
    // A clipped polygon counts the points it was cut to, one wholly inside counts all its input
    // points, and any other result counts none.
    out_points += r == kDiceClipped ? out.count : r == kDiceInside ? p.count : 0;
  }
  return seconds_since(t0);
}

// Shared between the callback and decompose_ours, which sets it to zero before each run; main
// prints it afterwards.
long traps = 0;
int count_trap(void*, const int&, const int32_t*, const int32_t*) { return ++traps, 0; }

double decompose_ours(const std::vector<Ring>& rings, int& status) {
  // Micro-units as the fill store sends them: each ring's first point, then
  // differences.
  std::vector<int> counts;
  std::vector<int32_t> x, y;
  for (const Ring& r : rings) {
    counts.push_back(int(r.size()));
    int32_t px = 0, py = 0;
    for (size_t k = 0; k < r.size(); ++k) {
      // Differences are taken between coordinates already cut to whole micro-units, so the cutting
      // does not add up along the ring. For x values 500.5 and 500.75 the stream holds 500500 and
      // then 250.
      const int32_t ax = int32_t(r[k].first * 1000), ay = int32_t(r[k].second * 1000);
      x.push_back(k ? ax - px : ax), y.push_back(k ? ay - py : ay);
      px = ax, py = ay;
    }
  }
  traps = 0;
  const auto t0 = Clock::now();
  status = trap_decompose(int(rings.size()), counts.data(), x.data(), y.data(), count_trap);
  return seconds_since(t0);
}

#ifdef HAVE_GEOS
// Each ring takes over its coordinate sequence, and the polygon takes over the rings, so the
// caller destroys the polygon alone.
GEOSGeometry* geos_polygon(GEOSContextHandle_t h, const std::vector<Ring>& rings) {
  std::vector<GEOSGeometry*> lr;
  for (const Ring& r : rings) {
    std::vector<double> buf;
    for (auto [x, y] : r) buf.push_back(x), buf.push_back(y);
    // GEOS copies the buffer, which therefore may end with this pass of the loop. The two zeros
    // say that there are no Z or M values.
    lr.push_back(GEOSGeom_createLinearRing_r(h, GEOSCoordSeq_copyFromBuffer_r(h, buf.data(), unsigned(r.size()), 0, 0)));
  }
  return GEOSGeom_createPolygon_r(h, lr[0], lr.data() + 1, unsigned(lr.size() - 1));
}

double clip_geos(GEOSContextHandle_t h, const GEOSGeometry* g, const std::vector<DiceBox>& bs, long& out_points) {
  const auto t0 = Clock::now();
  out_points = 0;
  for (const DiceBox& b : bs) {
    GEOSGeometry* c = GEOSClipByRect_r(h, g, b.xmin, b.ymin, b.xmax, b.ymax);
    // A null result adds no points; otherwise the coordinates are counted before the geometry is
    // destroyed. Both steps fall inside the timed part.
    if (c) out_points += GEOSGetNumCoordinates_r(h, c), GEOSGeom_destroy_r(h, c);
  }
  return seconds_since(t0);
}

double triangulate_geos(GEOSContextHandle_t h, const GEOSGeometry* g, int& triangles) {
  const auto t0 = Clock::now();
  GEOSGeometry* t = GEOSConstrainedDelaunayTriangulation_r(h, g);
  // The time is taken before the triangles are counted and freed, so it covers the triangulation
  // alone.
  const double s = seconds_since(t0);
  triangles = t ? GEOSGetNumGeometries_r(h, t) : -1;
  if (t) GEOSGeom_destroy_r(h, t);
  return s;
}
#endif

// A time of zero prints a rate of zero instead of dividing by it.
void report(const char* what, double pts, double s) {
  std::printf("%-34s %10.3f s %14.0f points/s\n", what, s, s > 0 ? pts / s : 0.0);
}
}  // namespace

int main() {
  const std::vector<Ring> rings = polygon();
  const std::vector<DiceBox> bs = boxes();
  const double n = double(points(rings));
  std::printf("polygon of %.0f points in %zu rings, %zu boxes\n", n, rings.size(), bs.size());

  long ours_out = 0, fresh_out = 0;
  const double clip_s = clip_ours(rings, bs, false, ours_out);
  // Each box sees the whole polygon, so the points put through are 200041 x 64 = 12 802 624.
  report("rectangle clipper", n * double(bs.size()), clip_s);
  std::printf("  (%ld output points)\n", ours_out);
  // The same boxes are run again with the polygon changing at each one, which shows what reuse
  // between boxes is worth.
  const double fresh_s = clip_ours(rings, bs, true, fresh_out);
  report("  each box a new polygon", n * double(bs.size()), fresh_s);
  int status = 0;
  const double trap_s = decompose_ours(rings, status);
  report("trapezoid engine", n, trap_s);
  std::printf("  (status %d, %ld trapezoids)\n", status, traps);

#ifdef HAVE_GEOS
  GEOSContextHandle_t h = GEOS_init_r();
  GEOSGeometry* g = geos_polygon(h, rings);
  long geos_out = 0;
  const double gclip_s = clip_geos(h, g, bs, geos_out);
  report("GEOS clip by rectangle", n * double(bs.size()), gclip_s);
  std::printf("  (%ld output points)\n", geos_out);
  int triangles = 0;
  const double gtri_s = triangulate_geos(h, g, triangles);
  report("GEOS constrained triangulation", n, gtri_s);
  std::printf("  (%d triangles)\n", triangles);
  // Both sides do the same work, so the ratio of rates is the peer's time over ours: 2.00 means
  // that ours handles twice the points per second.
  std::printf("throughput against GEOS: clipping %.2f (each box a new polygon %.2f), decomposition %.2f\n",
              gclip_s / clip_s, gclip_s / fresh_s, gtri_s / trap_s);
  // The geometry goes before the context, since its destruction needs the handle.
  GEOSGeom_destroy_r(h, g);
  GEOS_finish_r(h);
#else
  std::printf("GEOS (libgeos-dev) not found: no peer figures\n");
#endif
  return 0;
}
