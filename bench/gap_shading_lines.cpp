// Line shading benchmark: the interior segments of a polygon with islands
// (a wavy outer ring and ten round islands, 50 000 points in all) along
// 2000 parallel lines at 30 degrees, through the shading walker over the
// tests' stand-in layer source (which joins the pieces the islands' way in
// splits, as the layer manager does). With GEOS (libgeos-dev) the same lines are
// intersected with the same polygon by GEOSIntersection, and the ratio of
// the two rates and their total lengths are printed.
//
// gap_shading_lines [--points N] [--lines L] [--repeat R]   (GEOS runs once)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "mapcomp/layout.h"
#include "mapcomp/slot_setup.h"
#include "mapslots/records.h"
#include "symbols/gap_layer_fake.h"
#include "symbols/gap_shading.h"
#include "symbols/gap_structures.h"

#ifdef HAVE_GEOS
#include <geos_c.h>
#endif

namespace {

using Ring = std::vector<double>;

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Outer ring clockwise, islands counterclockwise; points in all about n.
std::vector<Ring> polygon(int n) {
  const int islands = 10, per_island = n / 50;
  const int outer = n - islands * (per_island + 1) - 1;
  std::vector<Ring> rings(1);
  for (int k = 0; k <= outer; ++k) {
    const double a = -2 * M_PI * (k % outer) / outer, r = 1000 + 60 * std::sin(37 * a);
    rings[0].push_back(r * std::cos(a)), rings[0].push_back(r * std::sin(a));
  }
  for (int i = 0; i < islands; ++i) {
    const double cx = 500 * std::cos(i * 0.628 + 0.1), cy = 500 * std::sin(i * 0.628 + 0.1);
    Ring r;
    for (int k = 0; k <= per_island; ++k) {
      const double a = 2 * M_PI * (k % per_island) / per_island;
      r.push_back(cx + 40 * std::cos(a)), r.push_back(cy + 40 * std::sin(a));
    }
    rings.push_back(r);
  }
  return rings;
}

// The point stream: islands entered from the outer ring's first point.
std::vector<double> stream(const std::vector<Ring>& rings) {
  std::vector<double> xy = rings[0];
  for (size_t i = 1; i < rings.size(); ++i) {
    xy.insert(xy.end(), rings[i].begin(), rings[i].end());
    xy.push_back(rings[0][0]), xy.push_back(rings[0][1]);
  }
  return xy;
}

struct Result {
  double seconds = 1e30, length = 0;
  long segments = 0;
};

Result ours(double separation, double angle, int repeat) {
  Result best;
  for (int r = 0; r < repeat; ++r) {
    Result res;
    const double t0 = now();
    double first = 0;
    int st = 0;
    gap_calls().lgpsta(1, 0, separation, angle, 0, 0.0f, first, st);
    while (st == 0) {
      double u1 = 0, u2 = 0, v = 0;
      gap_calls().lgpnxt(1, u1, u2, v, st);
      if (st == 0 && u2 - u1 > 1e-9) res.length += u2 - u1, ++res.segments;
    }
    res.seconds = now() - t0;
    if (res.seconds < best.seconds) best = res;
  }
  return best;
}

#ifdef HAVE_GEOS
Result geos(const std::vector<Ring>& rings, double separation, double angle, int repeat) {
  GEOSContextHandle_t h = GEOS_init_r();
  auto ring = [&](const Ring& r) {
    GEOSCoordSequence* s = GEOSCoordSeq_create_r(h, static_cast<unsigned>(r.size() / 2), 2);
    for (size_t k = 0; k < r.size() / 2; ++k) GEOSCoordSeq_setXY_r(h, s, static_cast<unsigned>(k), r[2 * k], r[2 * k + 1]);
    return GEOSGeom_createLinearRing_r(h, s);
  };
  std::vector<GEOSGeometry*> holes;
  for (size_t i = 1; i < rings.size(); ++i) holes.push_back(ring(rings[i]));
  GEOSGeometry* poly = GEOSGeom_createPolygon_r(h, ring(rings[0]), holes.data(), static_cast<unsigned>(holes.size()));
  const double c = std::cos(angle * M_PI / 180), s = std::sin(angle * M_PI / 180);
  // The walker's lines: v = k x separation over the polygon's v range.
  double lo = 1e300, hi = -1e300;
  for (size_t k = 0; k < rings[0].size(); k += 2) {
    const double v = rings[0][k + 1] * c - rings[0][k] * s;
    lo = std::min(lo, v), hi = std::max(hi, v);
  }
  Result best;
  for (int r = 0; r < repeat; ++r) {
    Result res;
    const double t0 = now();
    for (double v = separation * std::floor(lo / separation); v <= hi; v += separation) {
      GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, 2, 2);
      GEOSCoordSeq_setXY_r(h, seq, 0, -2000 * c - v * s, -2000 * s + v * c);
      GEOSCoordSeq_setXY_r(h, seq, 1, 2000 * c - v * s, 2000 * s + v * c);
      GEOSGeometry* line = GEOSGeom_createLineString_r(h, seq);
      GEOSGeometry* cut = GEOSIntersection_r(h, poly, line);
      double len = 0;
      GEOSLength_r(h, cut, &len);
      res.length += len;
      res.segments += GEOSGetNumGeometries_r(h, cut);
      GEOSGeom_destroy_r(h, cut);
      GEOSGeom_destroy_r(h, line);
    }
    res.seconds = now() - t0;
    if (res.seconds < best.seconds) best = res;
  }
  GEOSGeom_destroy_r(h, poly);
  GEOS_finish_r(h);
  return best;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  int points = 50000, lines = 2000, repeat = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--points")) points = std::max(200, std::atoi(argv[i + 1]));
    else if (!std::strcmp(argv[i], "--lines")) lines = std::max(1, std::atoi(argv[i + 1]));
    else if (!std::strcmp(argv[i], "--repeat")) repeat = std::max(1, std::atoi(argv[i + 1]));
  }
  const std::vector<Ring> rings = polygon(points);
  gapfake::install();
  gapfake::features()[1] = stream(rings);
  PGEINI();
  MAPINI();
  MAPEXT(-5000, -5000, 5000, 5000);
  const double angle = 30, separation = 2 * 1060.0 / lines;
  const Result a = ours(separation, angle, repeat);
  std::printf("shading walker: %ld segments, length %.6f, %.0f lines/s (%.3f s)\n", a.segments, a.length,
              lines / a.seconds, a.seconds);
#ifdef HAVE_GEOS
  const Result g = geos(rings, separation, angle, 1);
  std::printf("GEOSIntersection: %ld segments, length %.6f, %.0f lines/s (%.3f s)\n", g.segments, g.length,
              lines / g.seconds, g.seconds);
  std::printf("ratio (walker / GEOS throughput): %.2f\n", g.seconds / a.seconds);
#endif
  return 0;
}
