// CGM interpreter conics: sweeps between vectors, the circle through three
// points, flattening circular and elliptical arcs into points, and drawing
// circles and circular arcs through the device's native conics or as
// polylines and filled polygons.
#include <algorithm>
#include <cmath>

#include "cgm/interp/interp.h"

namespace {
// The two spellings of a full turn have separate uses in cgx_sweep: kTwoPi is the result for
// coincident vectors, kWrap is added when the end angle lies below the start angle.
constexpr double kTwoPi = 6.283185, kWrap = 6.2831852;

using CircleFn = int (*)(void* dev, const CgxEdgeAttr* edge, const CgxFillAttr* fill, const float* centre,
                         double radius, int& status);  // 28
using OpenArcFn = int (*)(void* dev, const CgxLineAttr* line, const float* centre, const float* start, double radius,
                          double sweep, int closure, int& status);  // 29
using ClosedArcFn = int (*)(void* dev, const CgxEdgeAttr* edge, const CgxFillAttr* fill, const float* centre,
                            double radius, const float* start, double sweep, int closure, int& status);  // 30

// Closes a flattened arc according to `closure`: 0 appends the centre and then the first point, 1
// appends the first point, -1 leaves the list open. Other values append the first point unless the
// last one already matches it within cgx_rel_equal, so a full turn gets no duplicate. A list
// without a whole point is left alone.
void close_figure(std::vector<float>& p, const float* centre, int closure) {
  if (p.size() < 2) return;
  const float x = p[0], y = p[1];
  if (closure == 0) {
    p.insert(p.end(), {centre[0], centre[1], x, y});
  } else if (closure == 1) {
    p.insert(p.end(), {x, y});
  } else if (closure != -1) {
    size_t n = p.size();
    if (!(cgx_rel_equal(p[n - 2], x) && cgx_rel_equal(p[n - 1], y))) p.insert(p.end(), {x, y});
  }
}

// A segment count from a length against the tolerance, without overflow.
double segments(double length, double tolerance) {
  // A zero, negative or NaN tolerance asks for the finest division. The cap of 1e9 fits an int,
  // and so does its double in cgx_flatten_arc, which keeps the casts of the callers in range.
  // Below the cap, a length of 60 with tolerance 0.5 gives 10.
  if (!(tolerance > 0)) return 1e9;
  return std::min(1e9, length / (12 * tolerance));
}
}  // namespace

double cgx_sweep(double sx, double sy, double ex, double ey) {
  bool zero = (sx == 0 && sy == 0) || (ex == 0 && ey == 0);
  bool same = cgx_rel_equal(sx, ex) && cgx_rel_equal(sy, ey);
  if (zero || same) return kTwoPi;
  double a1 = std::atan2(sy, sx), a2 = std::atan2(ey, ex);
  return a2 >= a1 ? a2 - a1 : a2 + kWrap - a1;
}

// Intersects the perpendicular bisectors of two chords. Returns 0 on success, 1 for coincident
// points and 2 for points on a line; the centre and radius are written only on success. For (0,0),
// (2,0), (2,2) the bisectors are y = -x + 2 and y = 1, which gives centre (1, 1) and radius 1.414.
int cgx_circle_3p(const double* p1, const double* p2, const double* p3, double& cx, double& cy, double& r) {
  double m1[2] = {(p1[0] + p2[0]) / 2, (p1[1] + p2[1]) / 2}, m2[2] = {(p2[0] + p3[0]) / 2, (p2[1] + p3[1]) / 2};
  auto eq = [](const double* a, const double* b) { return cgx_rel_equal(a[0], b[0]) && cgx_rel_equal(a[1], b[1]); };
  // A point equal to the midpoint of its chord means both ends coincide, and equal midpoints mean
  // P1 and P3 coincide.
  if (eq(p1, m1) || eq(p2, m2) || eq(m1, m2)) return 1;
  // Perpendicular bisectors y = s x + c; a horizontal chord is replaced by
  // P1 P3 so that both slopes are finite.
  auto bisector = [](const double* a, const double* b, double& s, double& c) {
    s = (a[0] - b[0]) / (b[1] - a[1]);
    c = (a[1] + b[1]) / 2 - s * (a[0] + b[0]) / 2;
  };
  const double *a1 = p1, *b1 = p2, *a2 = p2, *b2 = p3;
  // The comparison is exact because bisector divides by this very difference in y. If all three
  // points share one y, the replacement chord is horizontal too and the next test returns 2.
  if (p1[1] == p2[1]) a1 = p1, b1 = p3;
  if (p2[1] == p3[1]) a2 = p1, b2 = p3;
  if (a1[1] == b1[1] || a2[1] == b2[1]) return 2;
  double s1, c1, s2, c2;
  bisector(a1, b1, s1, c1);
  bisector(a2, b2, s2, c2);
  // Parallel bisectors never meet, and the difference of the slopes is the divisor below.
  if (cgx_rel_equal(s1, s2)) return 2;
  cx = (c2 - c1) / (s1 - s2);
  cy = s1 * cx + c1;
  r = std::hypot(p3[0] - cx, p3[1] - cy);
  return 0;
}

std::vector<float> cgx_flatten_arc(const float* centre, double radius, const float* start, double sweep, int closure,
                                   int capacity, double tolerance) {
  // `g` counts coordinates, two per segment, with the arc length as the measure. A quarter turn of
  // radius 100 at tolerance 0.5 gives 157.08 / 6 = 26 segments, so g = 52 and, if the capacity
  // allows it, n = 24.
  int g = 2 * static_cast<int>(segments(std::fabs(sweep) * radius, tolerance));
  g = std::max(std::min(g, capacity - 4), 6);
  int n = g / 2 - 2;
  int degrees = static_cast<int>(std::lround(std::fabs(sweep) * 180 / M_PI));
  // At most one segment per degree of sweep and at least three, so `n` can divide the sweep below
  // even when the sweep is zero.
  n = std::max(std::min(n, degrees), 3);
  double a0 = std::atan2(start[1], start[0]);
  std::vector<float> p;
  // Room for the n + 1 arc points and the two points close_figure may append.
  p.reserve(2 * static_cast<size_t>(n) + 6);
  for (int i = 0; i <= n; ++i) {
    // Both ends are included, so n segments give n + 1 points. Only the direction of `start`
    // matters, as the distance comes from `radius`; a negative sweep runs clockwise.
    double t = a0 + i * sweep / n;
    p.push_back(static_cast<float>(centre[0] + radius * std::cos(t)));
    p.push_back(static_cast<float>(centre[1] + radius * std::sin(t)));
  }
  close_figure(p, centre, closure);
  return p;
}

// Flattens an ellipse given by its centre and the end points of two conjugate diameters, stepping
// the parameter phi in centre + cos(phi) A + sin(phi) B. Returns -23 with `out` empty when A and B
// are parallel.
int cgx_flatten_ellipse(const float* c, const float* cd, const float* v, bool ellipse, int closure, int capacity,
                        double tolerance, std::vector<float>& out) {
  out.clear();
  double sweep = ellipse ? 2 * M_PI : cgx_sweep(v[0], v[1], v[2], v[3]);
  double s = std::fabs(cd[0] - c[0]) + std::fabs(cd[1] - c[1]) + std::fabs(cd[2] - c[0]) + std::fabs(cd[3] - c[1]);
  int w = static_cast<int>(segments(std::fabs(sweep / 2 * 3.1415926) * s, tolerance));
  int e = std::max(3, std::min(capacity - 6, w));
  double u = (c[0] + c[1] + cd[0] + cd[1] + cd[2] + cd[3]) * 1e-6 / 6;
  const double ax = cd[0] - c[0], ay = cd[1] - c[1], bx = cd[2] - c[0], by = cd[3] - c[1];
  // The cross product of A and B divides in `frame`, so it must not vanish. The separate zero test
  // still applies when the threshold `u` is zero or negative.
  if (std::fabs(ay * bx - by * ax) < u || (ay * bx - by * ax) == 0) return -23;
  // A vector as s A + t B, pivoting on the larger component of A.
  auto frame = [&](double x, double y, double& ps, double& pt) {
    // Dividing by the larger component avoids a zero divisor when A lies along an axis. With A =
    // (2, 0) and B = (0, 1), the vector (2, 1) gives t = 1 and s = 1, a parameter angle of 45
    // degrees.
    if (std::fabs(ax) >= std::fabs(ay)) {
      pt = (y - x * ay / ax) / (by - bx * ay / ax);
      ps = (x - pt * bx) / ax;
    } else {
      pt = (x - y * ax / ay) / (bx - by * ax / ay);
      ps = (y - pt * by) / ay;
    }
  };
  // Equal start and end values make cgx_sweep return a full turn, which is what matching vectors
  // in `v` stand for.
  double s0 = 1, t0 = 0, s1 = 1, t1 = 0;
  if (!ellipse && !(cgx_rel_equal(v[0], v[2]) && cgx_rel_equal(v[1], v[3]))) {
    frame(v[0], v[1], s0, t0);
    frame(v[2], v[3], s1, t1);
  }
  double start = std::atan2(t0, s0);
  if (start <= 0) start += 2 * M_PI;
  // The sweep is measured again in the frame of A and B, since the parameter angle differs from
  // the geometric angle unless the diameters are perpendicular and equally long.
  double psweep = ellipse ? 2 * M_PI : cgx_sweep(s0, t0, s1, t1);
  int h = static_cast<int>(std::lround(psweep * 180 / M_PI));
  h = std::max(std::min(h, e), 3);
  out.reserve(2 * static_cast<size_t>(h) + 6);
  for (int i = 0; i < h; ++i) {
    // `h` counts points here, not segments, so the divisor is h - 1 and the last point falls on
    // the end of the arc.
    double phi = start + i * psweep / (h - 1);
    out.push_back(static_cast<float>(c[0] + std::cos(phi) * ax + std::sin(phi) * bx));
    out.push_back(static_cast<float>(c[1] + std::cos(phi) * ay + std::sin(phi) * by));
  }
  if (closure == 0 || closure == 1) close_figure(out, c, closure);
  return 0;
}

void cgx_draw_arc(CgxContext& cx, int kind, const float* centre, double radius, const float* start, double sweep,
                  int closure, int& status) {
  status = 0;
  const bool closed = kind == 12 || kind == 14 || kind == 16;
  // Changed attributes must reach their records before any device call below takes those records.
  if (closed) {
    if (cx.group_changed[kCgxFillGroup]) cgx_flush_fill(cx, status);
    if (status == 0 && cgx_edge_visible(cx) && cx.group_changed[kCgxEdgeGroup]) cgx_flush_edge(cx, status);
  } else if (cx.group_changed[kCgxLineGroup]) {
    cgx_flush_line(cx, status);
  }
  if (status) return;
  const int native = kind == 12 ? 28 : closed ? 30 : 29;
  const bool capable = cgx_interior_capable(cx) != 0;
  auto open_arc = cgx_slot<OpenArcFn>(&cx, 29);
  // The native route needs its own slot, a way to show the interior (a capable device or the open
  // arc slot for an outline), and a way to show a visible edge (the open arc slot or a device that
  // draws edges itself).
  const bool flatten = !(cx.table[native] && (!closed || capable || open_arc) &&
                         (open_arc || cx.device_edges || !cgx_edge_visible(cx)));
  const int capacity = static_cast<int>(cx.points.size() / 2);
  auto points = [&](double sw, int cl) {
    return cgx_flatten_arc(centre, radius, start, sw, cl, capacity, cx.device_tolerance);
  };
  if (!closed) {
    // A result of 1 means the device declined the arc, which is then drawn as a polyline; any
    // other result ends the work here.
    if (!flatten && open_arc(cx.device, &cx.line_rec, centre, start, radius, sweep, closure, status) != 1) return;
    if (status) return;
    std::vector<float> p = points(sweep, closure);
    cgx_draw_polyline(cx, static_cast<int>(p.size()), p.data(), status);
    return;
  }
  // The outline: a whole circle for CIRCLE, the closed arc otherwise.
  const double outline_sweep = kind == 12 ? 2 * M_PI : sweep;
  const int outline_closure = kind == 12 ? -1 : closure;
  auto outline = [&](int as) {
    if (!flatten) {
      if (as == 29)
        cgx_stage_edge_as_line(cx, status);
      else
        cgx_stage_as_line(cx, as, status);
      if (status) return;
      if (open_arc(cx.device, &cx.line_rec, centre, start, radius, outline_sweep, outline_closure, status) != 1 ||
          status)
        return;
    }
    std::vector<float> p = points(outline_sweep, outline_closure);
    cgx_outline(cx, as, static_cast<int>(p.size() / 2), p.data(), status);
  };
  int filled = 1;
  if (capable || cx.attr.interior == 4) {
    int r = 1;
    if (!flatten) {
      if (kind == 12)
        r = cgx_slot<CircleFn>(&cx, 28)(cx.device, &cx.edge_rec, &cx.fill_rec, centre, radius, status);
      else
        r = cgx_slot<ClosedArcFn>(&cx, 30)(cx.device, &cx.edge_rec, &cx.fill_rec, centre, radius, start, sweep,
                                           closure, status);
      if (status) return;
    }
    // A native result of 1 hands the figure over to the polygon fill, whose own result then
    // decides about the edge.
    if (flatten || r == 1) {
      std::vector<float> p = points(sweep, kind == 12 ? -1 : closure);
      r = cgx_fill_points(cx, static_cast<int>(p.size() / 2), p.data(), status);
      if (status) return;
    }
    filled = r;
  } else {
    // Without interior support the figure's outline stands in for its fill.
    outline(23);
    if (status) return;
  }
  // The edge is skipped when the device draws edges and the fill returned 0, otherwise it would be
  // drawn twice.
  if (cgx_edge_visible(cx) && !(cx.device_edges && filled == 0)) outline(29);
}
