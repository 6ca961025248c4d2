// A shape file of `count` square polygons in rows of 1 000 (sides 1 to 7,
// 10 apart) with an area number and a code text, for the shape-file
// benchmarks.
#pragma once
#include <algorithm>
#include <cstdio>
#include <string>

#include "vkshape/shapeio.h"

namespace bench {

inline bool square_shapes(const std::string& path, long count) {
  ShapeFile* f = ShapeFile_Create(path.c_str(), SHAPE_TYPE_POLYGON);
  if (!f) return false;
  ShapeColumnDef cols[2] = {{"area", 'N', 12, 2}, {"code", 'C', 8, 0}};
  bool ok = ShapeAttribute_Create(f, 2, cols, 0) == 0;
  Shape* s = Shape_Allocate(f, 5, 1);
  const long side = 1000;
  for (long i = 0; ok && i < count; ++i) {
    const double x = static_cast<double>(i % side) * 10, y = static_cast<double>(i / side) * 10;
    const double w = 1 + static_cast<double>(i % 7);
    const double ring[10] = {x, y, x, y + w, x + w, y + w, x + w, y, x, y};
    std::copy(ring, ring + 10, s->points.begin());
    s->nPoints = 5;
    s->nParts = 1;
    s->parts[0] = 0;
    ShapeValue area, code;
    area.type = 'N';
    area.number = w * w * 100;
    code.type = 'C';
    std::snprintf(code.text, sizeof code.text, "C%ld", i % 13);
    ShapeAttribute_SetColumn(s, 1, area);
    ShapeAttribute_SetColumn(s, 2, code);
    int n = 0;
    ok = Shape_Verify(f, s, 0, 0) == 0 && ShapeFile_WriteSequential(f, n, s) == 0;
  }
  Shape_Free(s);
  ShapeFile_Close(f);
  return ok;
}

}  // namespace bench
