// The one-shape cache of the routine-style entries: the current feature's
// shape fetched (and optionally weeded) for callers that cannot hold a
// layer shape, its points handed out in ranges, its label point, and the
// drape of a feature's polygon.
#include <algorithm>
#include <vector>

#include "layers/dispatch.h"
#include "layers/layer_entries.h"
#include "vkfeat/coverage.h"
#include "layers/layer_symbol_calls.h"

namespace {
struct ShapeCache {
  shape_ptr shape;
  int cursor = 0;
};
ShapeCache& cache() {
  static ShapeCache c;
  return c;
}

bool same_point(const std::vector<double>& p, int i, int j) {
  return p[2 * i] == p[2 * j] && p[2 * i + 1] == p[2 * j + 1];
}

// Append the kept points of points first .. last (0-based, inclusive).
void reduce_run(const std::vector<double>& p, int first, int last, double tolerance, std::vector<double>& out) {
  const int n = last - first + 1;
  if (n < 1) return;
  std::vector<int> kept(static_cast<size_t>(n));
  int nkept = 0;
  REDUCE(p.data() + 2 * first, n, tolerance, kept.data(), nkept);
  for (int k = 0; k < nkept; ++k) {
    const int i = first + kept[static_cast<size_t>(k)] - 1;
    out.push_back(p[2 * i]), out.push_back(p[2 * i + 1]);
  }
}
// Close the ring that began at point first when its last kept point differs.
void close_ring(const std::vector<double>& p, int first, std::vector<double>& out) {
  const size_t m = out.size();
  if (m < 2 || out[m - 2] != p[2 * first] || out[m - 1] != p[2 * first + 1])
    out.push_back(p[2 * first]), out.push_back(p[2 * first + 1]);
}

// Weed a shape in place. A donut is weeded ring by ring, P0 (its first
// point) delimiting the rings: each ring stays closed, and P0 follows every
// inner ring, as the point layout of donuts requires.
void weed(layer_shape& s, double tolerance) {
  const std::vector<double>& p = s.points;
  const int count = std::min<int>(s.count, static_cast<int>(p.size() / 2));
  if (count < 1) return;
  std::vector<double> out;
  if (s.ring_start < 1) {
    reduce_run(p, 0, count - 1, tolerance, out);
  } else {
    int end = -1;  // closing point of the outer ring
    for (int i = std::max(1, s.ring_start - 2); i < count && end < 0; ++i)
      if (same_point(p, i, 0)) end = i;
    if (end < 0) end = count - 1;
    reduce_run(p, 0, end, tolerance, out);
    close_ring(p, 0, out);
    s.ring_start = static_cast<int>(out.size() / 2);
    for (int first = end + 1; first < count;) {
      int next = first;
      while (next < count && !same_point(p, next, 0)) ++next;
      if (next > first) {
        reduce_run(p, first, next - 1, tolerance, out);
        close_ring(p, first, out);
        out.push_back(p[0]), out.push_back(p[1]);
      }
      first = next + 1;
    }
  }
  s.points = std::move(out);
  s.count = static_cast<int>(s.points.size() / 2);
  // z and m values no longer follow the kept points.
  s.z.clear(), s.m.clear();
}
}  // namespace

void lyr_cache_clear() {
  cache().shape.reset();
  cache().cursor = 0;
}

void LYRSHP(const int& cursor, const int& capacity, int& type, const double& tolerance, double* box,
            int& ring_start, int& count, double* xy, int& status) {
  lyr_cache_clear();
  shape_ptr s;
  status = lyr_shape(cursor, s);
  if (status != 0 || !s) {
    if (status == 0) status = -1;
    return;
  }
  type = s->type;
  std::copy(s->box, s->box + 4, box);
  if (tolerance > 0) weed(*s, tolerance);
  s->count = std::min<int>(s->count, static_cast<int>(s->points.size() / 2));
  ring_start = s->ring_start;
  count = s->count;
  const int n = std::clamp(capacity, 0, count);
  std::copy(s->points.begin(), s->points.begin() + 2 * n, xy);
  cache().shape = std::move(s);
  cache().cursor = cursor;
}

void LYRPTS(const int& n, const int& first, double* xy, int& status) {
  const layer_shape* s = cache().shape.get();
  status = -1;
  // A first point below 1 would read before the cached points.
  if (!s || first < 1 || first > s->count) return;
  const int k = std::clamp(n, 0, s->count - first + 1);
  std::copy(s->points.begin() + 2 * (first - 1), s->points.begin() + 2 * (first - 1 + k), xy);
  status = 0;
}

void LYRLAB(double& x, double& y, int& status) {
  const layer_shape* s = cache().shape.get();
  if (!s) {
    status = -1;
    return;
  }
  if (s->type != SHAPE_POLYGON && s->type != SHAPE_DONUT) {
    status = -2;
    return;
  }
  if (lyr_cursor_source(cache().cursor) == SOURCE_SHAPE) {
    const int cursor = cache().cursor;
    double point[2] = {0, 0};
    layer_symbol_calls().LAYERGAP(cursor, point, status);
    if (status == 0) x = point[0], y = point[1];
    return;
  }
  x = s->label[0], y = s->label[1];
  status = 0;
}

void LYRDRP(const int& cursor, const int& symbol, int& status) {
  layer_symbol_calls().CSHSYM(symbol);
  shape_ptr s;
  status = lyr_shape(cursor, s);
  if (status != 0 || !s) return;
  const int n = std::min<int>(s->count, static_cast<int>(s->points.size() / 2));
  std::vector<double> x(static_cast<size_t>(n)), y(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) x[static_cast<size_t>(i)] = s->points[2 * i], y[static_cast<size_t>(i)] = s->points[2 * i + 1];
  layer_symbol_calls().DRPPLY(n, x.data(), y.data());
}
