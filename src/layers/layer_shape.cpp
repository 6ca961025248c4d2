// Layer shapes and the spatial relations between them.
#include "layers/layer_shape.h"

#include <algorithm>
#include <cmath>

#include "vkfeat/feature_names.h"
#include "vkfeat/segments.h"

namespace {

// Stored from method 1 on, so the order here is the numbering that relate switches on: entry 0
// names method 1 and entry 14 names method 15. Moving an entry would give a method the wrong name.
const char* const kMethodNames[] = {"ENVELOPE",
                                    "COMMON.POINT",
                                    "LINE.CROSS",
                                    "COMMON.LINE",
                                    "COMMON.POINT.OR.LINE.CROSS",
                                    "EDGE.TOUCH.OR.AREA.INTERSECT",
                                    "AREA.INTERSECT",
                                    "AREA.INTERSECT.NO.EDGE.TOUCH",
                                    "CONTAINED.BY",
                                    "CONTAINING",
                                    "CONTAINED.BY.NO.EDGE.TOUCH",
                                    "CONTAINED.BY.EDGE.TOUCH",
                                    "POINT.IN.POLYGON",
                                    "CENTROID.IN.POLYGON",
                                    "IDENTICAL"};

// A donut counts as a polygon in the relations, a SHAPE_BOX does not.
bool is_polygon(const layer_shape& s) { return s.type == SHAPE_POLYGON || s.type == SHAPE_DONUT; }

// Points lie as x, y pairs, so point i starts at element 2 * i. The pointer leads into the vector
// and is lost when the points are resized.
const double* pt(const layer_shape& s, int i) { return s.points.data() + 2 * i; }

// Exact comparison without a tolerance: it recognises a stored vertex when it turns up again, as a
// ring's closing point or as the end of a contact.
bool eq(const double* a, const double* b) { return a[0] == b[0] && a[1] == b[1]; }

// Only the lowest bit of the PIPOLY result decides. The whole point list goes in, so for a donut
// the inner rings take part as well.
bool inside(const layer_shape& poly, const double* p) {
  return (PIPOLY(p[0], p[1], poly.count, poly.points.data()) & 1) != 0;
}

// Compares squares to spare the root; the limit itself counts as within. For (0,0) and (3,4) with
// d = 5 this is 25 <= 25, true. With d = 0 only equal points pass.
bool within(const double* a, const double* b, double d) {
  double dx = a[0] - b[0], dy = a[1] - b[1];
  return dx * dx + dy * dy <= d * d;
}

// A shape of n points has n - 1 segments; one with a single point or none has none, so it never
// yields a contact in scan_contacts.
int segments(const layer_shape& s) { return std::max(0, s.count - 1); }

// How two segments meet, as the rules below read it: code 0 not at all, 1 in a single point, -1
// along a common line. x and x2 are each a whole point (x, y), not lists of x values.
struct contact {
  int code = 0;
  double x[2] = {}, x2[2] = {};
};

// Reads points i and i + 1 of a and j and j + 1 of b through p[2], p[3], q[2] and q[3], so both
// indexes must stay below segments() of their shape.
contact meet(const layer_shape& a, int i, const layer_shape& b, int j, double tol) {
  contact c;
  const double *p = pt(a, i), *q = pt(b, j);
  DCROSS(p[0], p[1], p[2], p[3], q[0], q[1], q[2], q[3], tol, c.x, c.x2, c.code);
  return c;
}

// Calls fn(i, j, contact) for every pair of segments i of a and j of b that
// touch, until fn answers true; true when it did.
template <class Fn>
bool scan_contacts(const layer_shape& a, const layer_shape& b, double tol, Fn fn) {
  for (int i = 0; i < segments(a); ++i)
    for (int j = 0; j < segments(b); ++j) {
      contact c = meet(a, i, b, j, tol);
      if (c.code != 0 && fn(i, j, c)) return true;
    }
  return false;
}

// Rule 2: some vertex of A within d of some vertex of F.
bool common_point(const layer_shape& a, const layer_shape& f, double d) {
  for (int i = 0; i < a.count; ++i)
    for (int j = 0; j < f.count; ++j)
      if (within(pt(a, i), pt(f, j), d)) return true;
  return false;
}

// Rule 3: a single-point meeting that is not an end of both segments.
bool line_cross(const layer_shape& a, const layer_shape& f, double d) {
  // Two segments that merely share an end do not cross, but an end resting on the middle of the
  // other does. A from (0,0) to (2,0) and F from (1,0) to (1,3) meet in (1,0), an end of F but not
  // of A, so the answer is true.
  return scan_contacts(a, f, d, [&](int i, int j, const contact& c) {
    if (c.code != 1) return false;
    bool end_a = eq(c.x, pt(a, i)) || eq(c.x, pt(a, i + 1));
    bool end_f = eq(c.x, pt(f, j)) || eq(c.x, pt(f, j + 1));
    return !(end_a && end_f);
  });
}

bool common_line(const layer_shape& a, const layer_shape& f, double d) {
  return scan_contacts(a, f, d, [](int, int, const contact& c) { return c.code == -1; });
}

bool any_contact(const layer_shape& a, const layer_shape& f, double d) {
  return scan_contacts(a, f, d, [](int, int, const contact&) { return true; });
}

// Methods 6, 7, 8: the other shape O against the polygon P. For 7 a contact
// counts only where O enters P.
int area_intersect(const layer_shape& a, const layer_shape& f, int method, double d) {
  const layer_shape& p = is_polygon(a) ? a : f;
  const layer_shape& o = is_polygon(a) ? f : a;
  bool any = false, enters = false;
  scan_contacts(o, p, d, [&](int i, int, const contact& c) {
    any = true;
    // For 6 and 8 the first contact settles the answer and ends the scan; 7 goes on until some
    // segment of O enters P.
    if (method != 7) return true;
    const double *s = pt(o, i), *e = pt(o, i + 1);
    if (c.code == 1) {
      // O's segment starts on P's boundary, so its other end tells whether it runs into P or away
      // from it.
      if (eq(c.x, s)) enters = inside(p, e);
      else if (eq(c.x, e)) enters = inside(p, s);
      else enters = true;
    } else if (eq(s, c.x) || eq(s, c.x2)) {
      enters = !eq(e, c.x) && !eq(e, c.x2) && inside(p, s);
    } else {
      enters = inside(p, e);
    }
    return enters;
  });
  // Once there is a contact, 6 holds, 7 holds only if O entered P, and 8, which allows no
  // touching, fails.
  if (any) return method == 6 ? 1 : method == 7 && enters ? 1 : 0;
  // Without a contact no boundary is crossed, so one vertex speaks for its whole shape: O lies
  // within P or, in the next test, P within O.
  if (o.count > 0 && inside(p, pt(o, 0))) return 1;
  if (is_polygon(o) && p.count > 0 && inside(o, pt(p, 0))) return 1;
  return 0;
}

// Methods 9 and 10: the scan marks the vertices of `marked` (A for 9, F for
// 10) where a contact meets one of its segment ends; a contact inside a
// segment is a crossing. Without contact a polygon `marked` holds the other
// shape when it holds its first vertex. Otherwise, with `other` a polygon,
// the unmarked vertices up to the last marked one decide: for 9 each must lie
// inside `other`, for 10 none may.
int containment(const layer_shape& marked, const layer_shape& other, double d, bool want_inside) {
  std::vector<char> mark(static_cast<size_t>(marked.count), 0);
  bool any = false;
  bool crossing = scan_contacts(marked, other, d, [&](int i, int, const contact& c) {
    any = true;
    // A contact at a vertex is only marked and the scan goes on, since touching there does not yet
    // rule out containment.
    if (eq(c.x, pt(marked, i))) mark[static_cast<size_t>(i)] = 1;
    else if (eq(c.x, pt(marked, i + 1))) mark[static_cast<size_t>(i) + 1] = 1;
    else return c.code == 1;
    return false;
  });
  if (crossing) return 0;
  if (!any && is_polygon(marked)) return other.count > 0 && inside(marked, pt(other, 0)) ? 1 : 0;
  if (is_polygon(other)) {
    int last = -1;
    for (int i = marked.count - 1; i >= 0; --i)
      if (mark[static_cast<size_t>(i)]) {
        last = i;
        break;
      }
    for (int i = 0; i < last; ++i)
      if (!mark[static_cast<size_t>(i)] && inside(other, pt(marked, i)) != want_inside) return 0;
    return 1;
  }
  // Here `other` has no area to test vertices against, so touching without a crossing is enough.
  return any ? 1 : 0;
}

int relate(const layer_shape& a, const layer_shape& f, int method, double d) {
  if (method <= 0) return 0;
  // A result of 2 from boxcmpC answers no for every method, which is why method 1 needs no test of
  // its own. Both boxes must be up to date with the points, as shape_bounds leaves them.
  if (boxcmpC(a.box, f.box) == 2) return 0;
  // Two shapes without area fall back to the point or crossing test of method 5; 7 and 8 have no
  // such fallback and answer 0 below.
  if (method == 6 && !is_polygon(a) && !is_polygon(f)) method = 5;
  switch (method) {
    case 1: return 1;
    case 2: return common_point(a, f, d);
    case 3: return line_cross(a, f, d);
    case 4: return common_line(a, f, d);
    case 5: return common_point(a, f, d) || line_cross(a, f, d);
    case 6:
    case 7:
    case 8:
      // Without a polygon there is no area to meet.
      if (!is_polygon(a) && !is_polygon(f)) return 0;
      return area_intersect(a, f, method, d);
    case 9: return containment(a, f, d, true);
    case 10: return containment(f, a, d, false);
    case 11:
      // Methods 11 and 12 accept no contact at all. After that, one vertex decides for the whole
      // shape: 11 asks whether A holds F, 12 whether F holds A.
      if (any_contact(a, f, d)) return 0;
      return is_polygon(a) && f.count > 0 && inside(a, pt(f, 0));
    case 12:
      if (any_contact(a, f, d)) return 0;
      return is_polygon(f) && a.count > 0 && inside(f, pt(a, 0));
    case 13: return is_polygon(f) && a.count > 0 && inside(f, pt(a, 0));
    // Tests F's label point and not its vertices, so the label must have been filled before.
    case 14: return is_polygon(a) && inside(a, f.label);
    case 15:
      // Vertices are compared pairwise in stored order, so the same ring begun at another vertex
      // or run the other way is not identical.
      if (a.count != f.count) return 0;
      for (int i = 0; i < a.count; ++i)
        if (!within(pt(a, i), pt(f, i), d)) return 0;
      return 1;
    default: return 0;
  }
}

// Sets r to the minimum and maximum of v, or to 0, 0 when v is empty.
void range(const std::vector<double>& v, double* r) {
  r[0] = r[1] = 0.0;
  if (v.empty()) return;
  r[0] = r[1] = v[0];
  for (double x : v) r[0] = std::min(r[0], x), r[1] = std::max(r[1], x);
}

// Reverse points [from, to) with their z and m values.
void reverse_span(layer_shape& s, int from, int to) {
  // z and m are swapped along with the points so that index i keeps meaning the same vertex in all
  // three vectors. They may be empty, but otherwise must reach as far as the span.
  for (int i = from, j = to - 1; i < j; ++i, --j) {
    std::swap(s.points[2 * i], s.points[2 * j]);
    std::swap(s.points[2 * i + 1], s.points[2 * j + 1]);
    if (!s.z.empty()) std::swap(s.z[i], s.z[j]);
    if (!s.m.empty()) std::swap(s.m[i], s.m[j]);
  }
}

// Gives OFFGEN room for 2n + 5 points, so n = 10 makes 25 points or 50 doubles. out keeps that
// full size; only its first nout points are the result, and callers must cut it there.
void offset(const std::vector<double>& in, int n, double dist, std::vector<double>& out, int& nout) {
  std::vector<int> work(static_cast<size_t>(2 * n + 5));
  out.assign(static_cast<size_t>(2 * (2 * n + 5)), 0.0);
  OFFGEN(n, in.data(), 0.0, dist, 0.001, out.data(), nout, work.data());
}

}  // namespace

const char* shape_method_name(int method) {
  return method >= 1 && method <= 15 ? kMethodNames[method - 1] : "Unknown";
}

// Drops the old points before making room for count zeroed ones; zero or a negative count leaves
// none. s.count is not touched, so the caller must set it.
int shape_alloc_points(layer_shape& s, int count) {
  s.points.clear();
  s.points.shrink_to_fit();
  if (count > 0) s.points.assign(static_cast<size_t>(count) * 2, 0.0);
  return 0;
}

// Empties the three vectors only. count keeps its old value and must not be used to index the
// points afterwards.
int shape_free(layer_shape& s) {
  s.points = {};
  s.z = {};
  s.m = {};
  return 0;
}

int shape_bounds(layer_shape& s) {
  for (double& b : s.box) b = 0.0;
  // Takes the smaller of the count and the points really held, so a count set too high cannot read
  // past the vector. Without points the box stays all zero.
  int n = std::min<int>(s.count, static_cast<int>(s.points.size() / 2));
  if (n > 0) {
    s.box[0] = s.box[2] = s.points[0];
    s.box[1] = s.box[3] = s.points[1];
    for (int i = 1; i < n; ++i) {
      s.box[0] = std::min(s.box[0], s.points[2 * i]);
      s.box[2] = std::max(s.box[2], s.points[2 * i]);
      s.box[1] = std::min(s.box[1], s.points[2 * i + 1]);
      s.box[3] = std::max(s.box[3], s.points[2 * i + 1]);
    }
  }
  range(s.z, s.z_range);
  range(s.m, s.m_range);
  return 0;
}

// Copies the caller's n points into a new shape; null for n < 1, no points or an unknown type.
// Type 1 uses the first point alone, whatever n is.
shape_ptr shape_make(int type, int n, const double* xy) {
  if (n < 1 || !xy) return nullptr;
  auto s = std::make_unique<layer_shape>();
  switch (type) {
    case 1:
      s->type = SHAPE_POINT;
      s->points.assign(xy, xy + 2);
      break;
    case 2:
      s->type = SHAPE_LINE;
      s->points.assign(xy, xy + 2 * n);
      break;
    case 3:
      s->type = SHAPE_POLYGON;
      s->points.assign(xy, xy + 2 * n);
      // Closes an open ring by repeating its first point: (0,0), (4,0), (4,3) is stored as four
      // points. A ring already closed stays as it is.
      if (xy[2 * n - 2] != xy[0] || xy[2 * n - 1] != xy[1]) s->points.insert(s->points.end(), xy, xy + 2);
      break;
    case 4:
      // A box is exactly two points.
      if (n != 2) return nullptr;
      s->type = SHAPE_BOX;
      s->points.assign(xy, xy + 4);
      break;
    default: return nullptr;
  }
  s->count = static_cast<int32_t>(s->points.size() / 2);
  shape_bounds(*s);
  return s;
}

shape_ptr shape_copy(const layer_shape* s) {
  if (!s) return nullptr;
  return std::make_unique<layer_shape>(*s);
}

// Only plain polygons are turned. A closed ring stays closed, since its first and last points are
// equal; other types are left alone and still give 0.
int shape_reverse(layer_shape& s) {
  if (s.type == SHAPE_POLYGON) reverse_span(s, 0, s.count);
  return 0;
}

int shape_orient(layer_shape& s) {
  if (s.type == SHAPE_POLYGON) return shape_reverse(s);
  if (s.type != SHAPE_DONUT || s.count < 1) return 0;
  // Find the rings from the end: inner rings, each closed, then the outer
  // ring ending in the shape's first point.
  struct span { int from, to; };  // [from, to)
  // Example with 9 points, outer ring 0-4 and a closed inner ring 5-8: from point 8 the search
  // back finds its equal at 5 and records [5, 9), then point 4 equals point 0 and ends the outer
  // ring at 5.
  std::vector<span> inner;
  int outer_end = s.count;
  int i = s.count - 1;
  while (i >= 0) {
    if (eq(pt(s, i), pt(s, 0))) {
      outer_end = i + 1;
      break;
    }
    int close = i, j = i - 1;
    while (j >= 0 && !eq(pt(s, j), pt(s, close))) --j;
    if (j < 0) {
      // No earlier point closes this ring, so all that is left counts as the outer ring.
      outer_end = i + 1;
      break;
    }
    inner.push_back({j, close + 1});
    i = j - 1;
  }
  if (inner.empty()) {
    reverse_span(s, 0, s.count);
    return 0;
  }
  // The walk met the last ring first; this restores their stored order.
  std::reverse(inner.begin(), inner.end());
  // Starts as a copy to keep type, box, label and ranges, which reversing does not change; the
  // points, z and m are then rebuilt from s, which must stay intact until the end.
  layer_shape out = s;
  bool hz = !s.z.empty(), hm = !s.m.empty();
  out.points.clear();
  out.z.clear();
  out.m.clear();
  auto put = [&](int k) {
    out.points.push_back(s.points[2 * k]);
    out.points.push_back(s.points[2 * k + 1]);
    if (hz) out.z.push_back(s.z[k]);
    if (hm) out.m.push_back(s.m[k]);
  };
  // The example above comes out as 4 3 2 1 0, 8 7 6 5, 0: ring_start is 5 and the count grows from
  // 9 to 10, because each inner ring is followed by a return to the first point.
  for (int k = outer_end - 1; k >= 0; --k) put(k);
  out.ring_start = static_cast<int32_t>(out.points.size() / 2);
  for (const span& r : inner) {
    for (int k = r.to - 1; k >= r.from; --k) put(k);
    put(0);
  }
  out.count = static_cast<int32_t>(out.points.size() / 2);
  s = std::move(out);
  return 0;
}

// Builds a new polygon around the shape at the given distance; null for an empty shape, another
// type or an empty result. The source is not changed, since weeding works on copies.
shape_ptr shape_buffer(const layer_shape& s, double distance, double tolerance) {
  if (s.count < 1) return nullptr;
  std::vector<double> result;
  int nout = 0;
  if (s.type == SHAPE_POINT) {
    result.assign(361 * 2, 0.0);
    nout = genarcC(s.points[0], s.points[1], distance, 0.0, 6.283185307179586, 361, result.data());
    nout = dweedC(result.data(), nout, -1.0, tolerance / 100);
  } else if (s.type == SHAPE_LINE) {
    std::vector<double> line(s.points.begin(), s.points.begin() + 2 * s.count);
    int n = dweedC(line.data(), s.count, -1.0, tolerance / 100);
    std::vector<double> band, right;
    int nb = 0, nr = 0;
    // A line has no inside, so it is first made a thin closed ring: one side forward, the other
    // backward, then the first point again. Sides L1 L2 and R1 R2 give L1 L2 R2 R1 L1, which is
    // then offset like a polygon.
    offset(line, n, 0.002, band, nb);
    offset(line, n, -0.002, right, nr);
    band.resize(static_cast<size_t>(2 * nb));
    for (int k = nr - 1; k >= 0; --k) band.insert(band.end(), {right[2 * k], right[2 * k + 1]});
    band.insert(band.end(), {band[0], band[1]});
    int total = static_cast<int>(band.size() / 2);
    offset(band, total, distance, result, nout);
  } else if (s.type == SHAPE_POLYGON || s.type == SHAPE_DONUT) {
    // Only the outer ring is offset, so the holes of a donut do not appear in the buffer.
    int n = s.ring_start > 0 ? std::min(s.ring_start, s.count) : s.count;
    std::vector<double> ring(s.points.begin(), s.points.begin() + 2 * n);
    n = dweedC(ring.data(), n, -1.0, tolerance);
    offset(ring, n, distance, result, nout);
  } else {
    return nullptr;
  }
  if (nout < 1) return nullptr;
  auto b = std::make_unique<layer_shape>();
  b->type = SHAPE_POLYGON;
  b->count = nout;
  b->points.assign(result.begin(), result.begin() + 2 * nout);
  shape_bounds(*b);
  // The label is the centre of the box; method 14 tests this point when the buffer stands as F.
  b->label[0] = (b->box[0] + b->box[2]) / 2;
  b->label[1] = (b->box[1] + b->box[3]) / 2;
  return b;
}

// capacity counts points, so xy needs two doubles for each. Type and count are set even when the
// points do not fit: capacity 4 with 5 points returns 1, count 5 and an untouched xy, and the
// caller can tell how much room is needed.
int shape_points_out(const layer_shape& s, int capacity, int& type, int& count, double* xy) {
  type = s.type;
  count = s.count;
  if (s.count > capacity) return 1;
  std::copy(s.points.begin(), s.points.begin() + 2 * s.count, xy);
  return 0;
}

int shape_relation(const layer_shape& a, const layer_shape& f, int method, double d, int sense) {
  // Sense 0 turns the answer round, so shapes ruled out by their boxes or an unknown method then
  // give 1.
  int r = relate(a, f, method, d) ? 1 : 0;
  return sense == 0 ? 1 - r : r;
}
