// Geometries of the layer manager: points, lines, polygons, donuts and
// boxes, their construction, copying, bounds, orientation and buffers, and
// the fifteen spatial relations tested between a search shape and a feature.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

enum : int32_t { SHAPE_POINT = 1, SHAPE_LINE = 2, SHAPE_POLYGON = 3, SHAPE_DONUT = 4, SHAPE_BOX = 5 };

struct layer_shape {
  int32_t type = 0;
  int32_t count = 0;
  double box[4] = {};      // xmin, ymin, xmax, ymax
  double z_range[2] = {};  // 0 when there are no z values
  double m_range[2] = {};
  int32_t ring_start = 0;  // donuts: points of the outer ring
  double label[2] = {};
  std::vector<double> points;  // count (x, y) pairs
  std::vector<double> z;       // empty, or count values
  std::vector<double> m;       // empty, or count values
};

using shape_ptr = std::unique_ptr<layer_shape>;

// Relation methods 1..15; the name the describe lines print ("Unknown"
// for any other code).
const char* shape_method_name(int method);

int shape_alloc_points(layer_shape& s, int count);
int shape_free(layer_shape& s);
int shape_bounds(layer_shape& s);
// Input type 1 point, 2 line, 3 polygon, 4 box; none for n < 1, a box of
// other than two points, or another type.
shape_ptr shape_make(int type, int n, const double* xy);
shape_ptr shape_copy(const layer_shape* s);
int shape_orient(layer_shape& s);
int shape_reverse(layer_shape& s);
shape_ptr shape_buffer(const layer_shape& s, double distance, double tolerance);
// 0 with the points copied, 1 when count > capacity (nothing copied).
int shape_points_out(const layer_shape& s, int capacity, int& type, int& count, double* xy);
// 1 when feature F passes relation `method` to search shape A within d;
// sense 0 inverts the answer.
int shape_relation(const layer_shape& a, const layer_shape& f, int method, double d, int sense);
