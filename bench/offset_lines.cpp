// Offset-line benchmark: OFFGEN on one long generated line at several
// distances, in points per second (best of R passes). When built with GEOS
// (libgeos-dev) the same line and distances also go through
// GEOSOffsetCurve with mitred joins, and the ratio of the two rates is
// printed beside them.
//
//   offset_lines [--count N] [--repeat R]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vkfeat/offset_lines.h"

#ifdef HAVE_GEOS
#include <geos_c.h>
#endif

namespace {

// A line eastwards of unit segments, each within 49 degrees of east, from a
// fixed seed.
std::vector<double> generated(long n) {
  std::vector<double> xy(2 * static_cast<size_t>(n));
  uint64_t state = 12345;
  double x = 0, y = 0;
  for (long i = 0; i < n; ++i) {
    xy[2 * i] = x, xy[2 * i + 1] = y;
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const double u = static_cast<double>(state >> 11) / 9007199254740992.0;
    const double heading = (u - 0.5) * 1.7;
    x += std::cos(heading), y += std::sin(heading);
  }
  return xy;
}

template <class F>
double best_seconds(int repeat, F f) {
  double best = 1e30;
  for (int r = 0; r < repeat; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
  }
  return best;
}

#ifdef HAVE_GEOS
void geos_message(const char*, void*) {}
#endif

}  // namespace

int main(int argc, char** argv) {
  long count = 100000;
  int repeat = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--count") == 0) count = std::max(2L, std::atol(argv[i + 1]));
    else if (std::strcmp(argv[i], "--repeat") == 0) repeat = std::max(1, std::atoi(argv[i + 1]));
    else {
      std::fprintf(stderr, "usage: offset_lines [--count N] [--repeat R]\n");
      return 2;
    }
  }
  const std::vector<double> xy = generated(count);
  const int n = static_cast<int>(count);
  std::vector<double> out(4 * static_cast<size_t>(n));
  std::vector<int> map(n);
#ifdef HAVE_GEOS
  GEOSContextHandle_t geos = GEOS_init_r();
  GEOSContext_setNoticeMessageHandler_r(geos, geos_message, nullptr);
  GEOSContext_setErrorMessageHandler_r(geos, geos_message, nullptr);
  GEOSCoordSequence* seq = GEOSCoordSeq_create_r(geos, n, 2);
  for (int i = 0; i < n; ++i) GEOSCoordSeq_setXY_r(geos, seq, i, xy[2 * i], xy[2 * i + 1]);
  GEOSGeometry* line = GEOSGeom_createLineString_r(geos, seq);
#endif
  std::printf("%ld points, best of %d\n", count, repeat);
  for (double d : {0.01, 0.1, 0.4, 2.0}) {
    int nout = 0;
    const double ours = best_seconds(repeat, [&] {
      OFFGEN(n, xy.data(), 0.0, d, 0.01, out.data(), nout, map.data());
    });
    std::printf("distance %-5g OFFGEN %12.0f points/s", d, count / ours);
#ifdef HAVE_GEOS
    const double peer = best_seconds(repeat, [&] {
      GEOSGeometry* g = GEOSOffsetCurve_r(geos, line, d, 8, GEOSBUF_JOIN_MITRE, 5.0);
      if (g) GEOSGeom_destroy_r(geos, g);
    });
    std::printf("  GEOS %12.0f points/s  ratio %.2f", count / peer, peer / ours);
#endif
    std::printf("\n");
  }
#ifdef HAVE_GEOS
  GEOSGeom_destroy_r(geos, line);
  GEOS_finish_r(geos);
#endif
  return 0;
}
