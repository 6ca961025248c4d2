/*
 * Thins a line in place by walking from one kept point to the next, testing chords with a
 * point-to-segment distance and stopping at the first chord that fails.
 */
#include "vkfeat/band_weeding.h"

#include <cmath>

namespace {
// Distance of point p from the segment a-b.
double seg_dist(const double* a, const double* b, const double* p) {
  const double dx = b[0] - a[0], dy = b[1] - a[1];
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / len2 : 0;
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  return std::hypot(p[0] - a[0] - t * dx, p[1] - a[1] - t * dy);
}
}  // namespace

void REDBND(double* xy, const int& n, const double& tolerance, int& nkept) {
  nkept = n;
  if (n <= 2) return;
  int out = 1, anchor = 0;
  while (anchor < n - 1) {
    int next = anchor + 1;
    for (int c = anchor + 2; c < n; ++c) {
      bool inside = true;
      for (int k = anchor + 1; k < c && inside; ++k)
        inside = seg_dist(xy + 2 * anchor, xy + 2 * c, xy + 2 * k) <= tolerance;
      if (!inside) break;
      next = c;
    }
    // Writing over the input is sound because out is at most anchor + 1, so no point still to be
    // tested is lost.
    xy[2 * out] = xy[2 * next];
    xy[2 * out + 1] = xy[2 * next + 1];
    ++out;
    anchor = next;
  }
  nkept = out;
}
