// CGM interpreter graphical primitives: the class 4 handlers of lines,
// markers, polygons, polygon sets, rectangles, the generalized drawing
// primitive, circles, arcs and ellipses, and their incremental forms; the
// text elements are handed on to their own handlers.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "cgm/interp/interp.h"

namespace {
constexpr int kDataBufferOverflow = -21, kTooFewPoints = -35, kDegenerate = -23;
// Counted in floats, so it amounts to 2048 points.
constexpr int kGrowth = 4096;

using DisjointFn = int (*)(void* dev, const CgxLineAttr* line, int n, const float* points, int& status);   // 34
using MarkerFn = int (*)(void* dev, const CgxMarkerAttr* marker, int n, const float* points, int& status);  // 26
using PolygonSetFn = int (*)(void* dev, const CgxEdgeAttr* edge, const CgxFillAttr* fill, int n, const float* points,
                             const int* flags, int& status);  // 24
using GdpFn = int (*)(void* dev, int id, const CgxEdgeAttr* edge, const CgxFillAttr* fill, const CgxLineAttr* line,
                      const CgxMarkerAttr* marker, const void* text, int n, const float* points, int length,
                      const char (*lines)[81], int& status);  // 22
using EllipseFn = int (*)(void* dev, const CgxEdgeAttr* edge, const CgxFillAttr* fill, const float* centre,
                          const float* cd, int& status);  // 31
using EllipticalArcFn = int (*)(void* dev, const CgxLineAttr* line, const float* centre, const float* cd,
                                const float* vectors, double sweep, int closure, int& status);  // 32
using EllipticalCloseFn = int (*)(void* dev, const CgxEdgeAttr* edge, const CgxFillAttr* fill, const float* centre,
                                  const float* cd, const float* vectors, double sweep, int closure,
                                  int& status);  // 33

void map_points(const CgxContext& cx, float* p, int n) {
  for (int k = 0; k < n; ++k) cgx_to_device(cx, p[2 * k], p[2 * k + 1], p[2 * k], p[2 * k + 1]);
}

// These ids hold relative points; the handlers are shared with the absolute forms and ask here
// which they have.
bool incremental(const CgxContext& cx) { return cx.cdopid >= 20 && cx.cdopid <= 24; }

// Open primitives stream through the point buffer: two reserved floats
// carry the join point, each chunk is mapped and handed to `draw` with
// its point count. Returns false when the element ended (status set).
template <typename Draw>
void stream_points(CgxContext& cx, int multiple, bool need_two, Draw draw, int& status) {
  float* buf = cx.points.data();
  // Rounded down so that a chunk never splits a unit: 1000 floats with a multiple of 4 leave 998,
  // hence 996.
  const int room = (static_cast<int>(cx.points.size()) - 2) / multiple * multiple;
  const bool relative = incremental(cx);
  // Kept apart from joint because map_points overwrites the buffer: relative sums need the point
  // before mapping, the joined line needs it after. Starting at (0, 0) makes the first point
  // absolute.
  float last[2] = {0, 0};       // the last absolute VDC point
  float joint[2] = {0, 0};      // the last device point drawn
  cx.point_list_start = true;
  for (bool first = true;; first = false) {
    cgx_read_params(cx, kCgxIncrPoint, room, buf + 2, status);
    cx.point_list_start = false;
    if (status < 0) return;
    // A trailing coordinate without its partner is dropped: 5 values count as 4.
    int got = status / multiple * multiple;
    status = 0;
    if (got == 0) return;
    int n = got / 2;
    // Only the first chunk can be too short. In a later one a single point is enough, since the
    // join point is put before it.
    if (n < (need_two ? 2 : 1) && first) {
      status = need_two ? kTooFewPoints : 0;
      return;
    }
    if (relative) {
      buf[0] = last[0];
      buf[1] = last[1];
      // The base in buf[0] and buf[1] counts as a point, hence n + 1.
      cgx_relative_to_absolute(buf, n + 1);
      // Points begin at buf + 2, so the last one sits at got: with got 6 they fill floats 2 to 7
      // and the last is at 6 and 7. It has to be saved before the mapping below.
      last[0] = buf[got];
      last[1] = buf[got + 1];
    }
    map_points(cx, buf + 2, n);
    float* from = buf + 2;
    // Repeating the previous end connects a line across chunks. Markers skip this, or the join
    // point would be drawn twice.
    if (!first && need_two) {
      buf[0] = joint[0];
      buf[1] = joint[1];
      from = buf;
      ++n;
    }
    joint[0] = buf[got];
    joint[1] = buf[got + 1];
    draw(from, n, status);
    // A full chunk may have more behind it; a shorter one was the end of the list.
    if (status || got < room) return;
  }
}

void polyline(CgxContext& cx, int& status) {
  // cgx_draw_polyline counts floats, whereas the draw callback is given points.
  stream_points(cx, 2, true, [&](float* p, int n, int& st) { cgx_draw_polyline(cx, 2 * n, p, st); }, status);
}

void disjoint_polyline(CgxContext& cx, int& status) {
  status = 0;
  if (cx.group_changed[kCgxLineGroup]) cgx_flush_line(cx, status);
  if (status) return;
  auto pairs = cgx_slot<DisjointFn>(&cx, 34);
  auto line = cgx_slot<CgxPolylineFn>(&cx, 25);
  // Whole segments each chunk; the chunks do not join.
  float* buf = cx.points.data();
  // Four floats make one segment, so no segment is divided between chunks.
  const int room = (static_cast<int>(cx.points.size()) - 2) / 4 * 4;
  float last[2] = {0, 0};
  cx.point_list_start = true;
  for (bool first = true;; first = false) {
    cgx_read_params(cx, kCgxIncrPoint, room, buf + 2, status);
    cx.point_list_start = false;
    if (status < 0) return;
    int got = status / 4 * 4;
    status = 0;
    // Less than a whole segment is an error in the first chunk, but an ordinary end in a later
    // one.
    if (got == 0) {
      if (first) status = kTooFewPoints;
      return;
    }
    int n = got / 2;
    if (incremental(cx)) {
      // Chunks are not joined when drawn, yet relative points still continue from the last point
      // of the previous chunk.
      buf[0] = last[0];
      buf[1] = last[1];
      cgx_relative_to_absolute(buf, n + 1);
      last[0] = buf[got];
      last[1] = buf[got + 1];
    }
    float* p = buf + 2;
    map_points(cx, p, n);
    // Without the device function, or when it answers 1, the segments go out singly: k counts
    // points, so p + 2 * k is where a segment starts.
    if (!pairs || pairs(cx.device, &cx.line_rec, n, p, status) == 1) {
      for (int k = 0; k + 1 < n && line && status == 0; k += 2) line(cx.device, &cx.line_rec, 2, p + 2 * k, status);
    }
    if (status || got < room) return;
  }
}

void polymarker(CgxContext& cx, int& status) {
  status = 0;
  if (cx.group_changed[kCgxMarkerGroup]) cgx_flush_marker(cx, status);
  if (status) return;
  auto fn = cgx_slot<MarkerFn>(&cx, 26);
  stream_points(
      cx, 2, false,
      [&](float* p, int n, int& st) {
        // Any answer but 1 is final; 1 hands the markers to cgx_draw_markers, provided no error
        // was set.
        if (fn && fn(cx.device, &cx.marker_rec, n, p, st) != 1) return;
        if (st) return;
        cgx_draw_markers(cx, cx.marker_rec.type, cx.marker_rec.size, n, p, st);
      },
      status);
}

// Every point of a closed primitive (grown as needed), absolute and
// mapped; flags, when given, read one per point.
bool read_outline(CgxContext& cx, std::vector<float>& pts, std::vector<int>* flags, int& status) {
  pts.clear();
  status = 0;
  try {
    cx.point_list_start = true;
    if (flags) {
      for (;;) {
        float v[2];
        cgx_read_params(cx, kCgxIncrPoint, 2, v, status);
        cx.point_list_start = false;
        if (status < 0) return false;
        if (status < 2) break;
        float e = 0;
        cgx_read_params(cx, kCgxE, 1, &e, status);
        if (status < 0) return false;
        // The point is stored only once its flag has been read, so pts holds exactly two floats
        // per flag, as the polygon set code relies on.
        if (status < 1) break;
        if (pts.size() == pts.capacity()) pts.reserve(pts.size() + kGrowth);
        pts.insert(pts.end(), v, v + 2);
        flags->push_back(static_cast<int>(e));
      }
    } else {
      // POLYGON's first point alone for the incremental form. The chunk is
      // left uncleared: only what was read into it is taken.
      const std::unique_ptr<float[]> chunk = std::make_unique_for_overwrite<float[]>(kGrowth);
      for (;;) {
        // Later reads ask for a full chunk, because point_list_start is cleared after the first.
        int want = cx.point_list_start && cx.cdopid == 23 ? 2 : kGrowth;
        cgx_read_params(cx, kCgxIncrPoint, want, chunk.get(), status);
        cx.point_list_start = false;
        if (status < 0) return false;
        // Clears the lowest bit to leave whole points: 7 becomes 6.
        int got = status & ~1;
        pts.insert(pts.end(), chunk.get(), chunk.get() + got);
        if (got < want) break;
      }
    }
  } catch (const std::bad_alloc&) {
    status = kDataBufferOverflow;
    return false;
  }
  status = 0;
  const int n = static_cast<int>(pts.size() / 2);
  // Relative points are summed over the whole list before mapping, as the offsets are in the
  // metafile's coordinates.
  if (incremental(cx)) cgx_relative_to_absolute(pts.data(), n);
  map_points(cx, pts.data(), n);
  return true;
}

void polygon(CgxContext& cx, int& status) {
  std::vector<float> pts;
  if (!read_outline(cx, pts, nullptr, status)) return;
  if (pts.size() < 6) {
    status = kTooFewPoints;
    return;
  }
  cgx_draw_polygon(cx, pts, status);
}

// The edges of a polygon set: runs of visible edges as polylines, rings
// closed as their flags say.
void polygon_set_edges(CgxContext& cx, const std::vector<float>& pts, const std::vector<int>& flags, int& status) {
  // The line record is loaded with the edge's look, since the edges are drawn through the polyline
  // function.
  cgx_stage_edge_as_line(cx, status);
  if (status) return;
  auto line = cgx_slot<CgxPolylineFn>(&cx, 25);
  if (!line) return;
  const int n = static_cast<int>(flags.size());
  std::vector<float> run;
  auto flush = [&]() {
    // A run needs two points to be a line; a lone starting point is discarded.
    if (run.size() >= 4) line(cx.device, &cx.line_rec, static_cast<int>(run.size() / 2), run.data(), status);
    run.clear();
  };
  int ring = 0;
  for (int k = 0; k < n && status == 0; ++k) {
    const float* p = &pts[2 * static_cast<size_t>(k)];
    const float* first = &pts[2 * static_cast<size_t>(ring)];
    // A new run starts at the current vertex, whose flag decides the edge that leaves it. For four
    // points flagged 1, 0, 1, 3 the runs are p0-p1 and p2-p3-p0.
    if (run.empty()) run.insert(run.end(), p, p + 2);
    const bool last = k == n - 1;
    int f = flags[k];
    if (f > 1 || last) {
      bool visible_close = f == 1 || f == 3;
      // No closing edge is added if the ring already ends on its first point; the run collected so
      // far is still drawn.
      if (visible_close && !(p[0] == first[0] && p[1] == first[1])) run.insert(run.end(), first, first + 2);
      flush();
      ring = k + 1;
      continue;
    }
    if (f == 1) {
      // Takes the next vertex, which exists because the last one was handled above.
      run.insert(run.end(), p + 2, p + 4);
    } else {
      flush();
    }
  }
}

void polygon_set(CgxContext& cx, int& status) {
  cgx_flush_fill_edge(cx, status);
  if (status) return;
  std::vector<float> pts;
  std::vector<int> flags;
  if (!read_outline(cx, pts, &flags, status)) return;
  const int n = static_cast<int>(flags.size());
  if (n < 3) {
    status = 3 * n;
    return;
  }
  const bool capable = cgx_interior_capable(cx) != 0;
  if (auto fn = cgx_slot<PolygonSetFn>(&cx, 24); fn && capable) {
    int r = fn(cx.device, &cx.edge_rec, &cx.fill_rec, n, pts.data(), flags.data(), status);
    if (status) return;
    // The device has filled the set but left the edges, either by saying so with 2 or because it
    // has none of its own. A result of 1 goes on to the drawing below.
    if (r == 2 || (r == 0 && !cx.device_edges)) {
      if (cgx_edge_visible(cx)) polygon_set_edges(cx, pts, flags, status);
      return;
    }
    if (r == 0) return;
  }
  const int style = cx.attr.interior;
  // Interior 0, or a device that cannot fill, gets the boundary of every ring instead of a fill.
  // Interior 4 on such a device falls through to the edges.
  if (style == 0 || (!capable && style != 4)) {
    for (int k = 0, ring = 0; k < n && status == 0; ++k) {
      if (!(flags[k] > 1 || k == n - 1)) continue;
      // Copies one ring and repeats its first point, so that it closes on itself and not on a
      // neighbouring ring.
      std::vector<float> r(pts.begin() + 2 * ring, pts.begin() + 2 * (k + 1));
      r.insert(r.end(), {pts[2 * ring], pts[2 * ring + 1]});
      cgx_outline(cx, 23, static_cast<int>(r.size() / 2), r.data(), status);
      ring = k + 1;
    }
  } else if (cx.fill_rec.interior != 4) {
    CgxEdgeAttr& e = cx.edge_rec;
    // Edges are switched off while the pieces are filled; otherwise the seams between them would
    // be drawn as edges.
    uint8_t saved = cx.attr.edge_visibility;
    cx.attr.edge_visibility = 0;
    cgx_flush_edge(cx, status);
    if (status == 0)
      status = cgx_decompose(n, pts.data(), flags.data(), 1024, [&](int count, const float* p, int& st) {
        cgx_fill_points(cx, count, p, st);
      });
    // The attribute is restored before status is looked at, so a failed fill does not leave the
    // edges hidden. Marking the group makes the next cgx_flush_fill_edge send the edge attributes
    // again.
    cx.attr.edge_visibility = saved;
    if (e.visibility != 1) {
      e.visibility = 1;
      e.mask |= 0x01;
    }
    cx.group_changed[kCgxEdgeGroup] = true;
    if (status) return;
  }
  if (cgx_edge_visible(cx)) polygon_set_edges(cx, pts, flags, status);
}

void rectangle(CgxContext& cx, int& status) {
  cgx_flush_fill_edge(cx, status);
  if (status) return;
  float v[4];
  if (!cgx_read_exact(cx, kCgxPoint, 4, v, status)) return;
  map_points(cx, v, 2);
  const float outline[10] = {v[0], v[1], v[0], v[3], v[2], v[3], v[2], v[1], v[0], v[1]};
  int r = 0;
  // Interior 4 goes to the rectangle function even without interior capability. In the other
  // branch r stays 0, so the edges then depend on device_edges alone.
  if (cgx_interior_capable(cx) || cx.attr.interior == 4) {
    r = cgx_draw_rectangle(cx, v[0], v[1], v[2], v[3], status);
    if (status) return;
  } else {
    cgx_outline(cx, 23, 5, outline, status);
    if (status) return;
  }
  if (cgx_edge_visible(cx) && (r == 2 || !cx.device_edges)) cgx_outline(cx, 29, 5, outline, status);
}

void gdp(CgxContext& cx, int& status) {
  float head[2] = {0, 0};
  const int heads = cx.encoding == 1 ? 2 : 1;
  if (!cgx_read_exact(cx, kCgxI, heads, head, status)) return;
  const int id = static_cast<int>(head[0]);
  // In encoding 1 the element states its number of points; elsewhere -1 makes the loop run until a
  // read comes back short.
  const long wanted = heads == 2 ? static_cast<long>(head[1]) : -1;
  std::vector<float>& buf = cx.points;
  long n = 0;
  cx.point_list_start = true;
  while (wanted < 0 || n < wanted) {
    // Room is checked before each read, since the points go straight into the shared buffer. The
    // test counts the point about to be read.
    if (2 * (n + 1) > static_cast<long>(buf.size())) {
      status = kDataBufferOverflow;
      return;
    }
    cgx_read_params(cx, kCgxIncrPoint, 2, buf.data() + 2 * n, status);
    cx.point_list_start = false;
    if (status < 0) return;
    if (status < 2) break;
    ++n;
  }
  map_points(cx, buf.data(), static_cast<int>(n));
  std::string data;
  int whole = 0;
  // Asking for one character more than the 2000 allowed reveals a record that is too long.
  int st = cgx_read_text(cx, 2001, data, &whole);
  if (st < 0) {
    status = st;
    return;
  }
  if (st == 2 || data.size() > 2000) {
    status = kDataBufferOverflow;
    return;
  }
  // Rows hold 80 characters and a terminating zero from the initialisation. A record of 200
  // characters makes rows of 80, 80 and 40.
  std::vector<std::array<char, 81>> lines;
  for (size_t k = 0; k < data.size(); k += 80) {
    std::array<char, 81> l{};
    data.copy(l.data(), 80, k);
    lines.push_back(l);
  }
  status = 0;
  // The device function is handed all five attribute records, so every changed group is brought up
  // to date first. An error skips the remaining ones.
  if (cx.group_changed[kCgxLineGroup]) cgx_flush_line(cx, status);
  if (status == 0 && cx.group_changed[kCgxFillGroup]) cgx_flush_fill(cx, status);
  if (status == 0 && cx.group_changed[kCgxEdgeGroup]) cgx_flush_edge(cx, status);
  if (status == 0 && cx.group_changed[kCgxTextGroup]) cgx_flush_text(cx, status);
  if (status == 0 && cx.group_changed[kCgxMarkerGroup]) cgx_flush_marker(cx, status);
  if (status) return;
  // The length passed is that of the whole record in characters, not the number of rows.
  if (auto fn = cgx_slot<GdpFn>(&cx, 22))
    fn(cx.device, id, &cx.edge_rec, &cx.fill_rec, &cx.line_rec, &cx.marker_rec, &cx.text_rec, static_cast<int>(n),
       buf.data(), static_cast<int>(data.size()), reinterpret_cast<const char(*)[81]>(lines.data()), status);
}

bool zero_vector(const float* v) { return cgx_rel_zero(v[0]) && cgx_rel_zero(v[1]); }

// Sweep sign follows a mapping that mirrors one axis.
double oriented(const CgxContext& cx, double sweep) { return cx.vdc_mirrored != cx.device_mirrored ? -sweep : sweep; }

void centre_arc(CgxContext& cx, int& status) {
  const int id = cx.cdopid;
  float c[2], vec[4] = {0, 0, 0, 0}, radius = 0;
  if (!cgx_read_exact(cx, kCgxPoint, 2, c, status)) return;
  int read = 2;
  // Id 12 is a full circle and has no vectors; 15 and 16 read a start and an end vector, and 16 a
  // closure as well.
  if (id != 12) {
    if (!cgx_read_exact(cx, kCgxVDC, 4, vec, status, read)) return;
    read += 4;
    // A zero vector gives no direction from which to measure the sweep.
    if (zero_vector(vec) || zero_vector(vec + 2)) {
      status = kDegenerate;
      return;
    }
  }
  if (!cgx_read_exact(cx, kCgxVDC, 1, &radius, status, read)) return;
  ++read;
  int closure = -1;
  if (id == 16) {
    float e = 0;
    if (!cgx_read_exact(cx, kCgxE, 1, &e, status, read)) return;
    closure = static_cast<int>(e);
  }
  status = 0;
  // A radius within the tolerance draws nothing and is not an error.
  if (std::fabs(radius) <= cx.vdc_tolerance) return;
  double sweep = 2 * M_PI;
  // Any start would do for a full turn; this one lies on the circle along the x axis.
  if (id == 12)
    vec[0] = radius, vec[1] = 0;
  else
    sweep = cgx_sweep(vec[0], vec[1], vec[2], vec[3]);
  float dc[2], ds[2];
  cgx_to_device(cx, c[0], c[1], dc[0], dc[1]);
  cgx_vector_to_device(cx, vec[0], vec[1], ds[0], ds[1]);
  // The mapped length is made positive; direction is carried by the sign of the sweep instead. A
  // closure of -1 means none was read.
  cgx_draw_arc(cx, id, dc, std::fabs(cgx_length_to_device(cx, radius)), ds, oriented(cx, sweep), closure, status);
}

void three_point_arc(CgxContext& cx, int& status) {
  float v[6];
  if (!cgx_read_exact(cx, kCgxPoint, 6, v, status)) return;
  int closure = -1;
  if (cx.cdopid == 14) {
    float e = 0;
    if (!cgx_read_exact(cx, kCgxE, 1, &e, status, 6)) return;
    closure = static_cast<int>(e);
  }
  double p1[2] = {v[0], v[1]}, p2[2] = {v[2], v[3]}, p3[2] = {v[4], v[5]}, ccx = 0, ccy = 0, r = 0;
  // No circle passes through the points, for example when they lie on one line.
  if (cgx_circle_3p(p1, p2, p3, ccx, ccy, r) != 0) {
    status = kDegenerate;
    return;
  }
  float s[2] = {static_cast<float>(p1[0] - ccx), static_cast<float>(p1[1] - ccy)};
  float m[2] = {static_cast<float>(p2[0] - ccx), static_cast<float>(p2[1] - ccy)};
  float e[2] = {static_cast<float>(p3[0] - ccx), static_cast<float>(p3[1] - ccy)};
  if (zero_vector(s) || zero_vector(e)) {
    status = kDegenerate;
    return;
  }
  status = 0;
  double sweep = cgx_sweep(s[0], s[1], e[0], e[1]);
  double mid = cgx_sweep(s[0], s[1], m[0], m[1]);
  // All three directions coincide, which is taken as a full turn.
  if (sweep == 0 && mid == 0) sweep = 2 * M_PI;
  // The arc has to pass through the middle point. With the end at 90 degrees and the middle at
  // 270, the sweep of 90 would miss it, so it becomes 90 - 360 = -270.
  if (!(mid < sweep)) sweep -= 2 * M_PI;
  float dc[2], ds[2];
  cgx_to_device(cx, ccx, ccy, dc[0], dc[1]);
  cgx_vector_to_device(cx, s[0], s[1], ds[0], ds[1]);
  cgx_draw_arc(cx, cx.cdopid, dc, std::fabs(cgx_length_to_device(cx, r)), ds, oriented(cx, sweep), closure, status);
}

void ellipse(CgxContext& cx, int& status) {
  const int id = cx.cdopid;
  float p[6], vec[4] = {0, 0, 0, 0};
  for (int k = 0; k < 3; ++k) {
    cgx_read_params(cx, kCgxPoint, 2, p + 2 * k, status);
    if (status < 0) return;
    // Missing points end the element without drawing and without an error, unlike coinciding
    // points, which are reported below.
    if (status < 2) {
      status = 0;
      return;
    }
  }
  auto same = [](const float* a, const float* b) { return cgx_rel_equal(a[0], b[0]) && cgx_rel_equal(a[1], b[1]); };
  if (same(p, p + 2) || same(p, p + 4) || same(p + 2, p + 4)) {
    status = kDegenerate;
    return;
  }
  float c[2], cd[4];
  cgx_to_device(cx, p[0], p[1], c[0], c[1]);
  cgx_to_device(cx, p[2], p[3], cd[0], cd[1]);
  cgx_to_device(cx, p[4], p[5], cd[2], cd[3]);
  int closure = -1;
  double sweep = 2 * M_PI;
  if (id == 17) {
    // A full ellipse starts and ends on the first diameter, so the code below has vectors to work
    // with in every case.
    vec[0] = vec[2] = cd[0] - c[0];
    vec[1] = vec[3] = cd[1] - c[1];
  } else {
    cgx_read_params(cx, kCgxVDC, 4, vec, status);
    if (status < 0) return;
    if (status < 4 || zero_vector(vec) || zero_vector(vec + 2)) {
      status = 0;
      return;
    }
    cgx_vector_to_device(cx, vec[0], vec[1], vec[0], vec[1]);
    cgx_vector_to_device(cx, vec[2], vec[3], vec[2], vec[3]);
    // Measured between vectors already mapped to the device, so a mirrored mapping is accounted
    // for and oriented is not needed.
    sweep = cgx_sweep(vec[0], vec[1], vec[2], vec[3]);
    if (id == 19) {
      float e = -1;
      cgx_read_params(cx, kCgxE, 1, &e, status);
      if (status < 0) return;
      if (status < 1) {
        status = 0;
        return;
      }
      closure = static_cast<int>(e);
    }
  }
  status = 0;
  const double ax = cd[0] - c[0], ay = cd[1] - c[1], bx = cd[2] - c[0], by = cd[3] - c[1];
  const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
  // Diameters at right angles and of equal length make a circle, as (5, 0) and (0, 5) do. The
  // quotient is the cosine between them, and 1e-30 keeps a zero length from dividing by zero.
  if (cgx_rel_zero((ax * bx + ay * by) / std::max(la * lb, 1e-30)) && cgx_rel_equal(la, lb)) {
    // A circle: the second diameter more than pi counter-clockwise of the
    // first turns the figure clockwise.
    double s = id == 17 ? 2 * M_PI : cgx_sweep(vec[0], vec[1], vec[2], vec[3]);
    if (id != 17 && cgx_sweep(ax, ay, bx, by) > M_PI) s -= 2 * M_PI;
    // The ids are changed to those of the matching circle elements: 17 to 12, 18 to 15 and 19 to
    // 16.
    cgx_draw_arc(cx, id == 17 ? 12 : id == 18 ? 15 : 16, c, la, vec, s, closure, status);
    return;
  }
  const bool arc = id == 18, capable = cgx_interior_capable(cx) != 0;
  // An open arc is drawn with the line attributes, the closed forms with those of fill and edge.
  if (arc) {
    if (cx.group_changed[kCgxLineGroup]) cgx_flush_line(cx, status);
  } else {
    cgx_flush_fill_edge(cx, status);
  }
  if (status) return;
  const int capacity = static_cast<int>(cx.points.size() / 2);
  std::vector<float> pts;
  bool flattened = false;
  // The points are worked out on first need and then shared by the fill, the boundary and the
  // edges; an ellipse the device draws entirely itself is never flattened.
  auto flatten = [&]() {
    if (flattened) return true;
    flattened = true;
    return cgx_flatten_ellipse(c, cd, vec, id == 17, closure, capacity, cx.device_tolerance, pts) == 0;
  };
  if (arc) {
    if (auto fn = cgx_slot<EllipticalArcFn>(&cx, 32)) {
      // A result of 0 means the device has drawn the arc; another one, without an error, leads to
      // the polyline.
      if (fn(cx.device, &cx.line_rec, c, cd, vec, sweep, closure, status) == 0 || status) return;
    }
    if (!flatten()) return;
    cgx_draw_polyline(cx, static_cast<int>(pts.size()), pts.data(), status);
    return;
  }
  // Stays 1 when the device cannot fill, so that visible edges are then drawn here.
  int filled = 1;
  if (capable) {
    // Starting from 1 treats an absent device function like one that declines: the flattened
    // outline is filled as a polygon.
    int r = 1;
    if (id == 17) {
      if (auto fn = cgx_slot<EllipseFn>(&cx, 31)) r = fn(cx.device, &cx.edge_rec, &cx.fill_rec, c, cd, status);
    } else if (auto fn = cgx_slot<EllipticalCloseFn>(&cx, 33)) {
      r = fn(cx.device, &cx.edge_rec, &cx.fill_rec, c, cd, vec, sweep, closure, status);
    }
    if (status) return;
    if (r == 1) {
      if (!flatten()) return;
      r = cgx_fill_points(cx, static_cast<int>(pts.size() / 2), pts.data(), status);
      if (status) return;
    }
    filled = r;
  } else if (cx.attr.interior != 4) {
    if (!flatten()) return;
    cgx_outline(cx, 23, static_cast<int>(pts.size() / 2), pts.data(), status);
    if (status) return;
  }
  // Edges are left out only when the device draws its own and reported 0 for the fill.
  if (cgx_edge_visible(cx) && !(cx.device_edges && filled == 0)) {
    if (!flatten()) return;
    cgx_outline(cx, 29, static_cast<int>(pts.size() / 2), pts.data(), status);
  }
}
}  // namespace

void cgx_draw_primitive(CgxContext& cx, int& status) {
  status = 0;
  // Ids 20 to 24 share the handlers of their absolute forms, which tell them apart through cdopid;
  // it must therefore still hold the element's id during the call. Id 9 has no case and reaches
  // the default.
  switch (cx.cdopid) {
    case 1:
    case 20: polyline(cx, status); break;
    case 2:
    case 21: disjoint_polyline(cx, status); break;
    case 3:
    case 22: polymarker(cx, status); break;
    case 4:
    case 5: cgx_text_element(cx, status); break;
    case 6: cgx_append_text_element(cx, status); break;
    case 7:
    case 23: polygon(cx, status); break;
    case 8:
    case 24: polygon_set(cx, status); break;
    case 10: gdp(cx, status); break;
    case 11: rectangle(cx, status); break;
    case 12:
    case 15:
    case 16: centre_arc(cx, status); break;
    case 13:
    case 14: three_point_arc(cx, status); break;
    case 17:
    case 18:
    case 19: ellipse(cx, status); break;
    default: status = cgx_unsupported(cx); break;
  }
}
