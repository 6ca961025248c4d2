// Box relations and portions of lines between two percentage positions.
#include "vkfeat/line_portions.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Separation is tested first and strictly, so boxes sharing just an edge are not apart: a =
// 0,0,10,10 and b = 10,0,20,10 give 1.
void BOXCMP(const double* a, const double* b, int& relation) {
  if (b[2] < a[0] || b[0] > a[2] || b[3] < a[1] || b[1] > a[3]) relation = 2;
  else if (b[0] >= a[0] && b[2] <= a[2] && b[1] >= a[1] && b[3] <= a[3]) relation = 0;
  else relation = 1;
}

void boxmaxC(double* a, const double* b) {
  a[0] = std::min(a[0], b[0]);
  a[1] = std::min(a[1], b[1]);
  a[2] = std::max(a[2], b[2]);
  a[3] = std::max(a[3], b[3]);
}

int boxempC(const double* box) { return box[0] > box[2] || box[1] > box[3] ? 1 : 0; }

namespace {
// Segment index i (0-based, point i to i+1) holding distance d along the line.
int segment_at(const std::vector<double>& cum, double d) {
  // There is one segment fewer than points. A distance exactly at a vertex goes to the segment
  // ending there, and one that rounding pushes past the total falls to the last segment.
  int last = static_cast<int>(cum.size()) - 2;
  for (int i = 0; i < last; ++i)
    if (d <= cum[static_cast<size_t>(i) + 1]) return i;
  return last;
}

void point_at(const double* xy, const std::vector<double>& cum, double d, double* p) {
  int i = segment_at(cum, d);
  double len = cum[static_cast<size_t>(i) + 1] - cum[static_cast<size_t>(i)];
  // A segment of length 0 uses its start point, which avoids dividing by zero.
  double f = len > 0 ? (d - cum[static_cast<size_t>(i)]) / len : 0.0;
  p[0] = xy[2 * i] + (xy[2 * i + 2] - xy[2 * i]) * f;
  p[1] = xy[2 * i + 1] + (xy[2 * i + 3] - xy[2 * i + 1]) * f;
}
}  // namespace

void APORTN(const double* xy, const int& n, const double& from, const double& to, const int& maxout,
            double* out, int& nout, double& length, double* work, int& status) {
  nout = 0;
  length = 0.0;
  status = 1;
  if (n < 2) return;
  std::vector<double> cum(static_cast<size_t>(n), 0.0);
  // cum[i] is the length along the line from the first point to point i.
  for (int i = 1; i < n; ++i)
    cum[static_cast<size_t>(i)] =
        cum[static_cast<size_t>(i) - 1] + std::hypot(xy[2 * i] - xy[2 * i - 2], xy[2 * i + 1] - xy[2 * i - 1]);
  double total = cum.back();
  // Written as a negation so that a NaN total is refused too.
  if (!(total > 0)) return;
  double p1 = std::clamp(from, 0.0, 100.0), p2 = std::clamp(to, 0.0, 100.0);
  // On a line of length 50, positions 20 and 60 become distances 10 and 30.
  double d1 = total * p1 / 100.0, d2 = total * p2 / 100.0;
  std::vector<double> pts;
  // The clamped values are compared, so 110 and 150 both mean the end point and take this branch.
  if (p1 == p2) {
    pts.resize(2);
    point_at(xy, cum, d1, pts.data());
    int i = segment_at(cum, d1);
    if (work) {
      work[0] = xy[2 * i];
      work[1] = xy[2 * i + 1];
      work[2] = xy[2 * i + 2];
      work[3] = xy[2 * i + 3];
    }
  } else {
    // The portion is built in line order and turned round afterwards if needed. The strict
    // comparisons below keep a vertex lying exactly at either end from appearing twice.
    double lo = std::min(d1, d2), hi = std::max(d1, d2);
    double p[2];
    point_at(xy, cum, lo, p);
    pts.insert(pts.end(), p, p + 2);
    for (int i = 0; i < n; ++i)
      if (cum[static_cast<size_t>(i)] > lo && cum[static_cast<size_t>(i)] < hi)
        pts.insert(pts.end(), xy + 2 * i, xy + 2 * i + 2);
    point_at(xy, cum, hi, p);
    pts.insert(pts.end(), p, p + 2);
    length = hi - lo;
    // Whole x, y pairs are swapped from both ends; reversing the flat array would exchange x with
    // y.
    if (p2 < p1)
      for (size_t a = 0, b = pts.size() - 2; a < b; a += 2, b -= 2) {
        std::swap(pts[a], pts[b]);
        std::swap(pts[a + 1], pts[b + 1]);
      }
  }
  int count = static_cast<int>(pts.size() / 2);
  // Checked before anything is written to out; length was already set above and has to be cleared
  // again.
  if (count > maxout) {
    length = 0.0;
    status = -1;
    return;
  }
  std::copy(pts.begin(), pts.end(), out);
  nout = count;
  status = 0;
}
