// Geometry helpers of the feature library: point boxes, densifying and
// weeding of point lists, and building arc records from points.
#include <algorithm>
#include <cmath>
#include <vector>

#include "vkfeat/coverage.h"

// Works on flat x,y lists, where point i sits at 2*i and 2*i+1, and on boxes laid out as xmin,
// ymin, xmax, ymax. Boxes start inverted, so an empty list yields minimum 9.99e35 above maximum
// -9.99e35, which the box intersection then reports as no overlap. Densifying inserts points along
// segments; both weeding routines share one selection pass and differ only in returning compacted
// points or their positions. No state is kept between calls, and callers supply the output arrays.
void BOXFND(const double* xy, const int& n, double* box) {
  box[0] = box[1] = 9.99e35;
  box[2] = box[3] = -9.99e35;
  for (int i = 0; i < n; ++i) {
    box[0] = std::min(box[0], xy[2 * i]);
    box[1] = std::min(box[1], xy[2 * i + 1]);
    box[2] = std::max(box[2], xy[2 * i]);
    box[3] = std::max(box[3], xy[2 * i + 1]);
  }
}

void BOXFD2(const double* xy, const int& n, double* box) { BOXFND(xy, n, box); }

void ARCDEN(const double* xy, const float* m, const int& n, const double& dist, const int& maxpts,
            double* out, float* mout, int& nout, int& status) {
  // Set before the checks, so a failed call reports no points and leaves the output arrays
  // untouched.
  nout = 0;
  if (!(dist > 0.0) || n < 0 || maxpts < 0) {
    status = -1;
    return;
  }
  // Count first, so nothing is written past maxpts.
  long total = n > 0 ? 1 : 0;
  std::vector<long> pieces(n > 1 ? static_cast<size_t>(n - 1) : 0);
  for (int i = 0; i + 1 < n; ++i) {
    double len = std::hypot(xy[2 * i + 2] - xy[2 * i], xy[2 * i + 3] - xy[2 * i + 1]);
    double k = std::ceil(len / dist);
    // Written negated so that a NaN length is rejected too, before the cast to long.
    if (!(k < 1e9)) {
      status = -1;
      return;
    }
    // Segment length 10 with dist 4 gives ceil(2.5) = 3 pieces. A zero-length segment still counts
    // as one, so repeated vertices survive.
    pieces[static_cast<size_t>(i)] = std::max(1L, static_cast<long>(k));
    total += pieces[static_cast<size_t>(i)];
    if (total > maxpts) {
      status = -1;
      return;
    }
  }
  if (n > 0) {
    out[0] = xy[0];
    out[1] = xy[1];
    if (m && mout) mout[0] = m[0];
    nout = 1;
  }
  for (int i = 0; i + 1 < n; ++i) {
    long k = pieces[static_cast<size_t>(i)];
    for (long j = 1; j <= k; ++j) {
      double t = static_cast<double>(j) / static_cast<double>(k);
      // The original vertex is copied rather than interpolated, so rounding cannot shift it.
      if (j == k) {
        out[2 * nout] = xy[2 * i + 2];
        out[2 * nout + 1] = xy[2 * i + 3];
      } else {
        out[2 * nout] = xy[2 * i] + t * (xy[2 * i + 2] - xy[2 * i]);
        out[2 * nout + 1] = xy[2 * i + 1] + t * (xy[2 * i + 3] - xy[2 * i + 1]);
      }
      if (m && mout) mout[nout] = static_cast<float>(m[i] + t * (m[i + 1] - m[i]));
      ++nout;
    }
  }
  status = 0;
}

namespace {

double seg_distance(const double* p, const double* a, const double* b) {
  double dx = b[0] - a[0], dy = b[1] - a[1];
  double len2 = dx * dx + dy * dy;
  // Coincident ends, as on a closed ring, would divide by zero below; the distance to that one
  // point is used.
  if (len2 == 0.0) return std::hypot(p[0] - a[0], p[1] - a[1]);
  // Clamping measures to the segment itself, not to the infinite line through it.
  double t = std::clamp(((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / len2, 0.0, 1.0);
  return std::hypot(p[0] - (a[0] + t * dx), p[1] - (a[1] + t * dy));
}

}  // namespace

namespace {
// Douglas-Peucker: which of the n points stay (the first and last always).
std::vector<char> kept_points(const double* xy, int n, double tolerance) {
  std::vector<char> keep(static_cast<size_t>(std::max(n, 0)), 0);
  if (n <= 2) {
    std::fill(keep.begin(), keep.end(), 1);
    return keep;
  }
  keep.front() = keep.back() = 1;
  // Spans still to be examined; an explicit stack keeps long arcs from recursing deeply.
  std::vector<std::pair<int, int>> stack{{0, n - 1}};
  while (!stack.empty()) {
    auto [a, b] = stack.back();
    stack.pop_back();
    int far = -1;
    double best = tolerance;
    for (int i = a + 1; i < b; ++i) {
      double d = seg_distance(xy + 2 * i, xy + 2 * a, xy + 2 * b);
      // Strict comparison: a point exactly at the tolerance is dropped. For (0,0), (5,2), (10,0),
      // the middle point stays at tolerance 1 but goes at 2.
      if (d > best) {
        best = d;
        far = i;
      }
    }
    if (far >= 0) {
      keep[static_cast<size_t>(far)] = 1;
      stack.push_back({a, far});
      stack.push_back({far, b});
    }
  }
  return keep;
}
}  // namespace

void DWEED(double* xy, int& n, const double& tolerance) {
  if (n <= 2) return;
  const std::vector<char> keep = kept_points(xy, n, tolerance);
  int k = 0;
  for (int i = 0; i < n; ++i) {
    if (!keep[static_cast<size_t>(i)]) continue;
    // Compacting in place is safe because k never exceeds i.
    xy[2 * k] = xy[2 * i];
    xy[2 * k + 1] = xy[2 * i + 1];
    ++k;
  }
  n = k;
}

// Positions are returned counting from 1, and kept needs room for up to n of them.
void REDUCE(const double* xy, const int& n, const double& tolerance, int* kept, int& nkept) {
  const std::vector<char> keep = kept_points(xy, n, tolerance);
  nkept = 0;
  for (int i = 0; i < n; ++i)
    if (keep[static_cast<size_t>(i)]) kept[nkept++] = i + 1;
}

void BOXINT(const double* a, const double* b, double* out, int& status) {
  const double box[4] = {std::max(a[0], b[0]), std::max(a[1], b[1]), std::min(a[2], b[2]), std::min(a[3], b[3])};
  // Boxes that merely touch count as intersecting. With status 1, out is left unchanged.
  status = box[0] <= box[2] && box[1] <= box[3] ? 0 : 1;
  if (status == 0) std::copy(box, box + 4, out);
}

// The count and vertices come from the arguments, not from header; xy must not point into out.xy,
// which is replaced here.
void NATWRT(const arcrec& header, const int& n, const double* xy, arcrec& out) {
  out.userid = header.userid;
  out.fnode = header.fnode;
  out.tnode = header.tnode;
  out.lpoly = header.lpoly;
  out.rpoly = header.rpoly;
  out.npts = std::max(n, 0);
  out.xy.assign(xy, xy + 2 * out.npts);
}
