// Point lists of the feature library: a 32-bit point count, then 500 x and
// 500 y values in single precision; and the ray test of one edge.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int XY_MAXPTS = 500;

struct XYList {
  int32_t n;
  float x[XY_MAXPTS];
  float y[XY_MAXPTS];
};
static_assert(offsetof(XYList, x) == 4 && offsetof(XYList, y) == 4 + 4 * XY_MAXPTS);
static_assert(sizeof(XYList) == 4 + 8 * XY_MAXPTS);

// Empty the list.
void XY_Init(XYList& list);
// Append a point: 0, or -1 (nothing added) when the list is full.
int XY_Insert(XYList& list, float x, float y);
// Copy one list into another.
void XY_Copy(const XYList& from, XYList& to);
// Move every point by (dx, dy).
void XY_Translate(XYList& list, float dx, float dy);
// Signed area of the ring the points make (closed back to the first):
// positive when they run anticlockwise.
double XY_Area(const XYList& list);
// Reverse the order of the points.
void XY_Reverse(XYList& list);
// 1 when (x, y) lies inside the ring (closed back to the first point), by
// the even-odd rule; joined rings cancel along their connecting edges.
int XY_PtInside(const XYList& list, float x, float y);
// 1 when a ray from the point towards +x crosses the edge {x1, y1, x2, y2}.
// An edge counts for the points at or above its lower end and below its
// upper end, so a ray through a shared vertex is counted once.
int EDGE_RayIntersects(const float* edge, const float* point);
