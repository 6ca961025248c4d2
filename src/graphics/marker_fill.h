// Geometry of marker fills: where a marker lies across the boundary of the
// shaded polygon, its recorded polylines and outlines are cut at the
// boundary and only the inside parts are drawn. Single precision, page
// units; the shade polygon is N points of rings joined through point 0,
// with its rings in a memory store of {first, last} records (from 0).
#pragma once
#include <cstdint>

#include "vkfeat/point_lists.h"

// One entry of a sorted crossing list: a vertex (kind 2) or a crossing
// (kind 1) of a polyline, keyed by the vertex it follows and its position
// along that segment.
struct MfillEntry {
  int32_t key = 0;
  float param = 0;
  int16_t kind = 0, pad = 0;
  float x = 0, y = 0;
};
constexpr int kMfillEntries = 500;
struct MfillList {
  int32_t count = 0, head = 0, cursor = -1, spare = -1, crossings = 0;
  MfillEntry entries[kMfillEntries];
  int32_t next[kMfillEntries];
};

// 1 when segments a and b ({x1, y1, x2, y2}) cross, with the crossing in
// p and its positions t along a and u along b (0..1); a crossing at the
// very start of either segment does not count, one at its end does.
int mfill_cross(const float* a, const float* b, float* p, float& t, float& u);
// 1 when (px, py) is inside the n-point polygon (even-odd ray test).
int mfill_inside(const int& n, const float* x, const float* y, const float& px, const float& py);

void mfill_list_init(MfillList& list);
// Link an entry in ascending (key, parameter) order, after equal ones;
// dropped when the list is full.
void mfill_list_insert(MfillList& list, const MfillEntry& entry);
// The entry after `index`; the head after the last one.
int mfill_list_succ(const MfillList& list, int index);
// Insert the crossings of `edge` with every segment of `line`.
void mfill_cross_polyline(const XYList& line, const float* edge, MfillList& list);
// Draw the parts of `line` inside the polygon (MOVE, POLY); `line` is used
// as scratch. 1 when the line crosses the boundary, else 0 (nothing drawn).
int mfill_clip_polyline(MfillList& list, XYList& line, const int& n, const float* x, const float* y);
// Draw the parts of the closed outline `m` (loops joined through its first
// point) inside the polygon as panels, keeping the polygon's islands and
// the outline's own holes. 1 handled (pieces drawn, or nothing for an
// outline that cannot be cut consistently), 0 no crossing and no island
// inside the outline (nothing drawn), -1 the outline's loops cross.
int mfill_clip_polygon(const XYList& m, const int& n, const float* x, const float* y, const int& rings,
                       const int& nring);
