// Point lists and the edge ray test.
#include "vkfeat/point_lists.h"

#include <algorithm>

void XY_Init(XYList& list) { list.n = 0; }

int XY_Insert(XYList& list, float x, float y) {
  // A negative count is treated as an empty list, which keeps the index below in range.
  if (list.n < 0) list.n = 0;
  if (list.n >= XY_MAXPTS) return -1;
  list.x[list.n] = x, list.y[list.n] = y;
  ++list.n;
  return 0;
}

void XY_Copy(const XYList& from, XYList& to) {
  // Clamping the count keeps the copy inside the arrays; elements of `to` past n keep their old
  // values.
  const int n = std::clamp<int>(from.n, 0, XY_MAXPTS);
  to.n = n;
  std::copy(from.x, from.x + n, to.x);
  std::copy(from.y, from.y + n, to.y);
}

void XY_Translate(XYList& list, float dx, float dy) {
  for (int i = 0; i < std::min<int>(list.n, XY_MAXPTS); ++i) list.x[i] += dx, list.y[i] += dy;
}

double XY_Area(const XYList& list) {
  const int n = std::clamp<int>(list.n, 0, XY_MAXPTS);
  double twice = 0.0;
  // j trails i and starts at the last point, which brings in the closing edge. The unit square 0,0
  // 1,0 1,1 0,1 sums to 2, giving area 1.
  for (int i = 0, j = n - 1; i < n; j = i++)
    twice += double(list.x[j]) * list.y[i] - double(list.x[i]) * list.y[j];
  return twice / 2.0;
}

void XY_Reverse(XYList& list) {
  const int n = std::clamp<int>(list.n, 0, XY_MAXPTS);
  std::reverse(list.x, list.x + n);
  std::reverse(list.y, list.y + n);
}

int EDGE_RayIntersects(const float* e, const float* p) {
  const bool above1 = e[1] > p[1], above2 = e[3] > p[1];
  // Horizontal edges always leave here, so the division below never has a zero divisor.
  if (above1 == above2) return 0;
  const double x = e[0] + (double(p[1]) - e[1]) * (double(e[2]) - e[0]) / (double(e[3]) - e[1]);
  // A crossing exactly at the point is not counted.
  return x > p[0] ? 1 : 0;
}

int XY_PtInside(const XYList& list, float x, float y) {
  const int n = std::clamp<int>(list.n, 0, XY_MAXPTS);
  const float p[2] = {x, y};
  int count = 0;
  for (int i = 0, j = n - 1; i < n; j = i++) {
    const float e[4] = {list.x[j], list.y[j], list.x[i], list.y[i]};
    count += EDGE_RayIntersects(e, p);
  }
  // An odd number of crossings means inside.
  return count & 1;
}
