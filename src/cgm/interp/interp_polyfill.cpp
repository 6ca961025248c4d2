// CGM interpreter polygon filling: the scan-beam decomposition of a polygon
// set into simple polygons under the even-odd rule, drawing a polygon and
// a rectangle, and relative point lists made absolute.
#include <algorithm>
#include <cmath>
#include <deque>
#include <new>

#include "cgm/interp/interp.h"

namespace {
// An absolute tolerance on coordinates, unlike the relative one in cgx_rel_equal.
constexpr double kTiny = 0.00001;
// Marks an edge that has not yet been given x positions in a beam.
constexpr double kUnplaced = -1.0e10;

// The end (x0, y0) has the smaller y, and slope is dx/dy, so a vertical edge has slope 0.
// Near-horizontal edges are never stored, which keeps slope finite. xb and xt are the x at the
// bottom and top of the current beam.
struct Edge {
  double x0, y0, x1, y1, slope;
  double xb = kUnplaced, xt = 0;
};

struct Trapezoid {
  double yb, yt, lxb, lxt, rxt, rxb;
};

using Strip = std::deque<std::pair<float, float>>;

// The y where two edges cross strictly inside both, if they do.
bool crossing(const Edge& a, const Edge& b, double& y) {
  // Besides ruling out parallel edges, this keeps the difference of slopes off zero in the general
  // formula. Edges (0,0)-(4,4) and (4,0)-(0,4) have slopes 1 and -1 and give y = 4 / 2 = 2.
  if (cgx_rel_equal(a.slope, b.slope)) return false;
  if (cgx_rel_zero(a.slope))
    y = (a.x0 - b.x0) / b.slope + b.y0;
  else if (cgx_rel_zero(b.slope))
    y = (b.x0 - a.x0) / a.slope + a.y0;
  else
    y = (a.slope * (a.y0 - a.x0 / a.slope) - b.slope * (b.y0 - b.x0 / b.slope)) / (a.slope - b.slope);
  // Strict bounds mean that edges meeting at a shared end do not count as crossing.
  if (!(y > a.y0 && y < a.y1 && y > b.y0 && y < b.y1)) return false;
  double x = (y - a.y0) * a.slope + a.x0;
  auto within = [x](const Edge& e) { return x >= std::min(e.x0, e.x1) && x <= std::max(e.x0, e.x1); };
  return within(a) && within(b);
}

bool near(double a, double b) { return std::fabs(a - b) < kTiny; }

// Hands each strip to the fill as a closed polygon and forgets them.
int emit(std::vector<Strip>& strips, const CgxPieceFn& fill, int& status) {
  std::vector<float> out;
  for (const Strip& s : strips) {
    out.clear();
    for (const auto& [x, y] : s) {
      size_t n = out.size();
      // Drops repeated points, such as the two top corners of a strip that narrows to an apex.
      if (n >= 2 && near(out[n - 2], x) && near(out[n - 1], y)) continue;
      out.push_back(x);
      out.push_back(y);
    }
    size_t n = out.size();
    if (n >= 2 && !(near(out[n - 2], out[0]) && near(out[n - 1], out[1]))) {
      out.push_back(out[0]);
      out.push_back(out[1]);
    }
    // The closing point is counted, so at least three distinct corners are needed; thinner
    // remnants are left out.
    if (out.size() / 2 > 3) {
      fill(static_cast<int>(out.size() / 2), out.data(), status);
      if (status) break;
    }
  }
  strips.clear();
  return status;
}
}  // namespace

bool cgx_rel_equal(double a, double b) { return std::fabs(a - b) / std::max(std::fabs(a) + std::fabs(b), 1e-6) <= 1e-6; }
// From 1e-6 upwards the quotient is 1, so the test passes only for magnitudes up to about 1e-12.
bool cgx_rel_zero(double v) { return std::fabs(v) / std::max(std::fabs(v), 1e-6) <= 1e-6; }

int cgx_decompose(int n, const float* points, const int* flags, int max_points, const CgxPieceFn& fill) {
  int status = 0;
  try {
    std::vector<Edge> pending;
    double ymax = n > 0 ? points[1] : 0;
    for (int k = 0, ring = 0; k < n; ++k) {
      // A flag above 1 ends a ring, and the last point ends one in any case. Without flags all
      // points form a single ring.
      bool closes = k == n - 1 || (flags && flags[k] > 1);
      int j = closes ? ring : k + 1;
      if (closes) ring = k + 1;
      double xa = points[2 * k], ya = points[2 * k + 1], xb = points[2 * j], yb = points[2 * j + 1];
      ymax = std::max({ymax, ya, yb});
      // A level edge bounds no area between beams, and its slope would divide by almost nothing.
      if (std::fabs(yb - ya) < kTiny) continue;
      if (yb < ya) std::swap(xa, xb), std::swap(ya, yb);
      pending.push_back({xa, ya, xb, yb, (xb - xa) / (yb - ya)});
    }
    std::stable_sort(pending.begin(), pending.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
    std::deque<Edge> queue(pending.begin(), pending.end());
    std::vector<Edge> active;
    std::vector<double> crossings;  // ascending
    std::vector<Strip> strips;
    double cur = queue.empty() ? (n > 0 ? points[1] : 0) : queue.front().y0;
    while (!active.empty() || !queue.empty()) {
      double next = ymax;
      if (!active.empty()) {
        next = active.front().y1;
        for (const Edge& e : active) next = std::min(next, e.y1);
      }
      if (!crossings.empty()) next = std::min(next, crossings.front());
      bool activate = false;
      // The queue is sorted by y0, so the first edge that starts later caps the beam and ends the
      // scan. Edges starting at cur cap it by their own tops.
      for (const Edge& e : queue) {
        if (e.y0 != cur) {
          next = std::min(next, e.y0);
          break;
        }
        next = std::min(next, e.y1);
        activate = true;
      }
      // A beam without height would repeat for ever; the strips gathered so far are still emitted
      // after the loop.
      if (next == cur) break;
      if (activate) {
        while (!queue.empty() && queue.front().y0 < next) {
          Edge e = queue.front();
          queue.pop_front();
          for (const Edge& a : active) {
            double y = 0;
            if (crossing(e, a, y)) crossings.insert(std::upper_bound(crossings.begin(), crossings.end(), y), y);
          }
          active.push_back(e);
        }
        // An edge just activated may cross another inside this beam, which must then end at the
        // crossing so that the left-to-right order holds throughout it.
        if (!crossings.empty()) next = std::min(next, crossings.front());
      }
      for (Edge& e : active) {
        if (e.xb == kUnplaced) {
          e.xb = e.x0 + (cur - e.y0) * e.slope;
          e.xt = e.x0 + (next - e.y0) * e.slope;
        } else {
          // The old top becomes the new bottom, so neighbouring beams share the same x exactly.
          e.xb = e.xt;
          e.xt += e.slope * (next - cur);
        }
      }
      std::stable_sort(active.begin(), active.end(), [](const Edge& a, const Edge& b) {
        // Edges leaving a common point tie at the bottom and are ordered by where they reach the
        // top.
        if (std::fabs(a.xb - b.xb) < kTiny) return a.xt < b.xt;
        return a.xb < b.xb;
      });
      std::vector<Trapezoid> traps;
      // Even-odd rule: the area lies between edges 0 and 1, then 2 and 3, and so on.
      for (size_t k = 0; k + 1 < active.size(); k += 2)
        traps.push_back({cur, next, active[k].xb, active[k].xt, active[k + 1].xt, active[k + 1].xb});
      // Strips grow together and so have equal sizes; each would gain two points. Two strips of 10
      // points need 2 * 12 = 24 within max_points.
      bool extend = !strips.empty() && traps.size() == strips.size() &&
                    strips.size() * (strips.front().size() + 2) <= static_cast<size_t>(max_points);
      for (size_t k = 0; extend && k < traps.size(); ++k) {
        const Strip& s = strips[k];
        extend = near(s.front().first, traps[k].lxb) && near(s.front().second, traps[k].yb) &&
                 near(s.back().first, traps[k].rxb);
      }
      // If the beam does not continue the strips, they are emitted and cleared, and the branch
      // below starts new ones.
      if (!extend && emit(strips, fill, status)) return status;
      auto f = [](double v) { return static_cast<float>(v); };
      if (!strips.empty()) {
        for (size_t k = 0; k < traps.size(); ++k) {
          // The front of a strip climbs the left side and the back climbs the right, so reading it
          // through goes round the outline.
          strips[k].emplace_front(f(traps[k].lxt), f(next));
          strips[k].emplace_back(f(traps[k].rxt), f(next));
        }
      } else {
        for (const Trapezoid& t : traps)
          strips.push_back(Strip{{f(t.lxt), f(t.yt)}, {f(t.lxb), f(t.yb)}, {f(t.rxb), f(t.yb)}, {f(t.rxt), f(t.yt)}});
      }
      std::erase_if(active, [next](const Edge& e) { return e.y1 <= next; });
      std::erase_if(crossings, [next](double y) { return y <= next; });
      cur = next;
    }
    emit(strips, fill, status);
  } catch (const std::bad_alloc&) {
    status = kCgxOutOfMemory;
  }
  return status;
}

void cgx_relative_to_absolute(float* points, int n) {
  // A running sum in ascending order, as each point needs its predecessor already absolute:
  // (10,10), (5,0), (0,5) become (10,10), (15,10), (15,15).
  for (int k = 1; k < n; ++k) {
    points[2 * k] += points[2 * k - 2];
    points[2 * k + 1] += points[2 * k - 1];
  }
}

bool cgx_edge_visible(const CgxContext& cx) { return cx.attr.edge_visibility == 1; }

int cgx_fill_points(CgxContext& cx, int n, const float* points, int& status) {
  status = 0;
  auto fn = cgx_slot<CgxFillFn>(&cx, 23);
  return fn ? fn(cx.device, &cx.edge_rec, &cx.fill_rec, n, points, status) : 0;
}

void cgx_flush_fill_edge(CgxContext& cx, int& status) {
  status = 0;
  if (cx.group_changed[kCgxFillGroup]) cgx_flush_fill(cx, status);
  if (status == 0 && cx.group_changed[kCgxEdgeGroup]) cgx_flush_edge(cx, status);
}

void cgx_outline(CgxContext& cx, int as, int n, const float* points, int& status) {
  if (as == 29)
    cgx_stage_edge_as_line(cx, status);
  else
    cgx_stage_as_line(cx, as, status);
  if (status) return;
  if (auto fn = cgx_slot<CgxPolylineFn>(&cx, 25)) fn(cx.device, &cx.line_rec, n, points, status);
}

void cgx_draw_polygon(CgxContext& cx, std::vector<float>& pts, int& status) {
  cgx_flush_fill_edge(cx, status);
  if (status) return;
  size_t n = pts.size();
  // Closes the caller's vector in place unless its ends already agree.
  if (n >= 4 && !(cgx_rel_equal(pts[n - 2], pts[0]) && cgx_rel_equal(pts[n - 1], pts[1]))) {
    pts.push_back(pts[0]);
    pts.push_back(pts[1]);
  }
  const int count = static_cast<int>(pts.size() / 2);
  if (cgx_interior_capable(cx)) {
    int r = cgx_fill_points(cx, count, pts.data(), status);
    if (status) return;
    // A result of 2 asks for the edges to be drawn here, as does a device without edges of its
    // own.
    if (cgx_edge_visible(cx) && cx.table[25] && (r == 2 || !cx.device_edges))
      cgx_outline(cx, 29, count, pts.data(), status);
    return;
  }
  // Without interior capability the boundary stands in for the fill, except for interior 4, which
  // gets none.
  if (cx.attr.interior != 4) {
    cgx_outline(cx, 23, count, pts.data(), status);
    if (status) return;
  }
  if (cgx_edge_visible(cx)) cgx_outline(cx, 29, count, pts.data(), status);
}

int cgx_draw_rectangle(CgxContext& cx, float x0, float y0, float x1, float y1, int& status) {
  status = 0;
  if (auto fn = cgx_slot<CgxRectangleFn>(&cx, 36)) {
    int r = fn(cx.device, &cx.edge_rec, &cx.fill_rec, x0, y0, x1, y1, status);
    // Any other result sends the rectangle on to the polygon fill as five points.
    if (status || r == 0) return r;
  }
  const float p[10] = {x0, y0, x1, y0, x1, y1, x0, y1, x0, y0};
  return cgx_fill_points(cx, 5, p, status);
}

void cgx_fill_rectangle(CgxContext& cx, const float* corners, int index, const float* rgb, int& status) {
  cgx_stage_solid_fill(cx, index, rgb, status);
  if (status) return;
  cgx_draw_rectangle(cx, corners[0], corners[1], corners[2], corners[3], status);
}
