// CGM interpreter picture mapping: fitting each picture's VDC extent into
// the workstations and the device extent, the VDC-to-device transform and
// its 3 x 3 solver, tolerances, the background at a picture's start and
// end, the set-up before a picture's first primitive and the clipping, and
// the class 4 element frame.
#include <cmath>
#include <cstring>

#include "cgm/interp/interp.h"

namespace {
using PictureExtentFn = int (*)(void* dev, int mode, double factor, const float* extent, int& status);  // 72
using ExtentFn = void (*)(void* dev, float* extent, int& status);                                        // 40
using WsViewportFn = void (*)(void* dev, int workstation, const float* viewport, int& status);          // 18
using ViewportFn = void (*)(void* dev, const float* viewport, int& status);                             // 13, 12
using BezierFn = void (*)(void* dev, int continuity, int n, const float* points, int first, int last, int& status);  // 38

// True when exactly one axis runs backwards. Two reversed axes amount to a half turn, which keeps
// the orientation.
bool mirrored(const float* e) { return (e[2] < e[0]) != (e[3] < e[1]); }

// The workstation's area for the picture, from its origin, keeping the
// VDC aspect; in metric scaling no larger than the picture's true size.
void fit_workstation(const CgxContext& cx, CgxWorkstation& ws) {
  const CgxDescriptor& d = cx.desc;
  double vw = std::fabs(d.vdc_extent[2] - d.vdc_extent[0]), vh = std::fabs(d.vdc_extent[3] - d.vdc_extent[1]);
  double w = ws.width, h = ws.height;
  if (d.scaling_mode == 1 && ws.flag) {
    if (ws.r1 > 0) w = std::min(w, vw * d.metric_factor / ws.r1);
    if (ws.r2 > 0) h = std::min(h, vh * d.metric_factor / ws.r2);
  }
  // A zero extent or size leaves no aspect to keep, so the picture gets the whole workstation.
  if (!(w > 0 && h > 0 && vw > 0 && vh > 0)) {
    const float whole[4] = {0, 0, ws.width, ws.height};
    std::memcpy(ws.viewport, whole, sizeof whole);
    return;
  }
  double a = vw / vh;
  double fw = w, fh = h;
  // The tighter direction decides. A square picture on a 20 by 10 workstation has a = 1 against 2,
  // so the height stays 10 and the width becomes 10.
  if (a >= w / h)
    fh = w / a;
  else
    fw = h * a;
  const float vp[4] = {0, 0, static_cast<float>(std::min<double>(fw, ws.width)),
                       static_cast<float>(std::min<double>(fh, ws.height))};
  std::memcpy(ws.viewport, vp, sizeof vp);
}

// Fits the VDC aspect into (x1, y1)-(x2, y2), from the first corner.
void fit(const float* vdc, float* box) {
  // The first corner stays and one side of the box shrinks. The quotients w / |w| and h / |h|
  // carry the direction, so a reversed box stays reversed. A square extent in (0, 0)-(2, 1) gives
  // (0, 0)-(1, 1).
  double a = std::fabs((vdc[2] - vdc[0]) / (vdc[3] - vdc[1]));
  double w = box[2] - box[0], h = box[3] - box[1];
  if (w == 0 || h == 0 || !std::isfinite(a) || a == 0) return;  // nothing to fit into
  double d = std::fabs(w / h);
  if (a > d)
    box[3] = static_cast<float>(box[1] + h / std::fabs(h) * std::fabs(w) / a);
  else
    box[2] = static_cast<float>(box[0] + w / std::fabs(w) * std::fabs(h) * a);
}
}  // namespace

// Gauss-Jordan elimination with full pivoting. Each of the `n` rows of `b` is a right-hand side
// and is replaced by its solution, and `a` by its inverse. On a false return both may be partly
// overwritten.
bool cgxs3b3(double a[3][3], double b[][3], int n) {
  int indxc[3] = {}, indxr[3] = {}, ipiv[3] = {};
  bool ok = true;
  for (int i = 0; i < 3; ++i) {
    double big = -1;
    int irow = 0, icol = 0;
    for (int j = 0; j < 3; ++j) {
      // `ipiv` marks the columns already reduced; their rows hold finished pivots and are left out
      // of the search.
      if (ipiv[j] == 1) continue;
      for (int k = 0; k < 3; ++k)
        if (ipiv[k] == 0 && std::fabs(a[j][k]) > big) {
          big = std::fabs(a[j][k]);
          irow = j;
          icol = k;
        }
    }
    if (++ipiv[icol] > 1 || a[irow][icol] == 0) {
      std::fputs("cgxs3b3:Singular Matrix\n", stdout);
      std::fflush(stdout);
      return false;
    }
    // Exchanging rows brings the pivot onto the diagonal. The right-hand sides must follow, or
    // they would no longer match their equations.
    if (irow != icol) {
      for (int l = 0; l < 3; ++l) std::swap(a[irow][l], a[icol][l]);
      for (int m = 0; m < n; ++m) std::swap(b[m][irow], b[m][icol]);
    }
    indxr[i] = irow;
    indxc[i] = icol;
    double pivinv = 1.0 / a[icol][icol];
    // Storing 1 before the scaling leaves the reciprocal of the pivot here, which builds the
    // inverse in place without a second matrix.
    a[icol][icol] = 1;
    for (int l = 0; l < 3; ++l) a[icol][l] *= pivinv;
    for (int m = 0; m < n; ++m) b[m][icol] *= pivinv;
    for (int ll = 0; ll < 3; ++ll) {
      if (ll == icol) continue;
      double dum = a[ll][icol];
      a[ll][icol] = 0;
      for (int l = 0; l < 3; ++l) a[ll][l] -= a[icol][l] * dum;
      for (int m = 0; m < n; ++m) b[m][ll] -= b[m][icol] * dum;
    }
  }
  // The row exchanges show up in the inverse as column exchanges, undone in reverse order. The
  // solutions in `b` are already in order.
  for (int l = 2; l >= 0; --l)
    if (indxr[l] != indxc[l])
      for (int k = 0; k < 3; ++k) std::swap(a[k][indxr[l]], a[k][indxc[l]]);
  return ok;
}

// The transform holds two rows of three, with the offsets in t[2] and t[5]. The inputs are passed
// by value, so a caller may name the same variables for input and output, as polybezier does.
void cgx_to_device(const CgxContext& cx, double x, double y, float& dx, float& dy) {
  const double* t = cx.transform;
  dx = static_cast<float>(t[0] * x + t[1] * y + t[2]);
  dy = static_cast<float>(t[3] * x + t[4] * y + t[5]);
}

// Leaves out the offsets, because a direction or length must not move with the origin.
void cgx_vector_to_device(const CgxContext& cx, double x, double y, float& dx, float& dy) {
  const double* t = cx.transform;
  dx = static_cast<float>(t[0] * x + t[1] * y);
  dy = static_cast<float>(t[3] * x + t[4] * y);
}

// Measures a vector along the VDC x axis, and gives the result the sign of `length`, which hypot
// would lose.
float cgx_length_to_device(const CgxContext& cx, double length) {
  float dx = 0, dy = 0;
  cgx_vector_to_device(cx, length, 0, dx, dy);
  float l = std::hypot(dx, dy);
  return length < 0 ? -l : l;
}

// Works out the picture's transform in dependent steps: the device may take the extent first, then
// its own extent is asked for, the workstation areas are fitted, and the remaining box is matched
// with the VDC extent. Tolerances come last because they need the finished transform.
void cgx_map_picture(CgxContext& cx, int& status) {
  status = 0;
  const float* e = cx.desc.vdc_extent;
  cx.vdc_mirrored = mirrored(e);
  if (auto fn = cgx_slot<PictureExtentFn>(&cx, 72)) {
    int r = fn(cx.device, cx.desc.scaling_mode, cx.desc.metric_factor, e, status);
    if (status) return;
    // A result of 0 from the device leads to the workstations being opened again, before their
    // sizes are used below.
    if (r == 0) {
      cgx_open_workstations(cx, static_cast<int>(cx.workstation_types.size()), cx.workstation_types.data(), status);
      if (status) return;
    }
  }
  // The unit square serves a device that does not report an extent.
  float dev[4] = {0, 0, 1, 1};
  if (auto fn = cgx_slot<ExtentFn>(&cx, 40)) {
    fn(cx.device, dev, status);
    if (status) return;
  }
  std::memcpy(cx.device_extent, dev, sizeof dev);
  cx.device_mirrored = mirrored(dev);
  for (CgxWorkstation& ws : cx.workstations) fit_workstation(cx, ws);
  float box[4];
  std::memcpy(box, dev, sizeof box);
  if (auto fn = cgx_slot<WsViewportFn>(&cx, 18)) {
    for (const CgxWorkstation& ws : cx.workstations) {
      fn(cx.device, ws.type, ws.viewport, status);
      if (status) return;
    }
  } else if (!cx.workstations.empty() && cx.workstations[0].width > 0 && cx.workstations[0].height > 0) {
    const CgxWorkstation& ws = cx.workstations[0];
    // Without viewports per workstation, the first workstation's unused part is cut from the box.
    // On a unit-wide device, a width of 20 with 10 in use removes 10 * 0.05 and leaves 0.5. The
    // signed scale also works for a reversed extent.
    float sx = (dev[2] - dev[0]) / ws.width, sy = (dev[3] - dev[1]) / ws.height;
    box[2] -= (ws.width - ws.viewport[2]) * sx;
    box[3] -= (ws.height - ws.viewport[3]) * sy;
  }
  fit(e, box);
  // The corners (x1, y1), (x2, y1), (x2, y2) onto the viewport's.
  double a[3][3] = {{e[0], e[1], 1}, {e[2], e[1], 1}, {e[2], e[3], 1}};
  // Each row is one right-hand side, the device x and then the device y of the three corners, so
  // each solution is one row of the transform. An extent without width or height makes the matrix
  // singular.
  double b[2][3] = {{box[0], box[2], box[2]}, {box[1], box[1], box[3]}};
  if (!cgxs3b3(a, b, 2)) {
    status = -29;
    return;
  }
  for (int k = 0; k < 3; ++k) {
    cx.transform[k] = b[0][k];
    cx.transform[3 + k] = b[1][k];
  }
  cgx_to_device(cx, e[0], e[1], cx.viewport[0], cx.viewport[1]);
  cgx_to_device(cx, e[2], e[3], cx.viewport[2], cx.viewport[3]);
  if (auto fn = cgx_slot<ViewportFn>(&cx, 13)) {
    fn(cx.device, cx.viewport, status);
    if (status) return;
  }
  double vw = std::fabs(e[2] - e[0]), vh = std::fabs(e[3] - e[1]);
  // The start value makes the tolerance the full VDC width when no workstation gives a pixel
  // count.
  double c = 2 * vw;
  for (const CgxWorkstation& ws : cx.workstations) {
    double pw = std::fabs(ws.viewport[2] - ws.viewport[0]), ph = std::fabs(ws.viewport[3] - ws.viewport[1]);
    // This is the VDC width of one pixel. An extent of 1 shown on 10 of 20 units with 1000 pixels
    // gives 20 / 10000 = 0.002.
    if (pw > 0 && ws.x_pixels > 0) c = std::min(c, std::fabs(vw * ws.width / (pw * ws.x_pixels)));
    if (ph > 0 && ws.y_pixels > 0) c = std::min(c, std::fabs(vh * ws.height / (ph * ws.y_pixels)));
  }
  // Half the smallest pixel, but no finer than 1/4000 of the picture's width; in that example
  // 0.001 is kept over 0.00025.
  cx.vdc_tolerance = std::max(c / 2, 0.00025 * vw);
  cx.device_tolerance = cgx_length_to_device(cx, cx.vdc_tolerance);
}

void cgx_picture_background(CgxContext& cx, int phase, int& status) {
  status = 0;
  if (phase == 1 && !cx.clearing) return;
  int mode = cx.clearing ? 2 : cx.clearing_given ? 1 : 0;
  auto fn = cgx_slot<CgxClearFn>(&cx, 19);
  // The interpreter paints the background itself when the device has no clear function, or when a
  // workstation's call returns 1. Painting happens in phase 1 only.
  bool paint = !fn;
  for (const CgxWorkstation& ws : cx.workstations) {
    if (!fn) break;
    int r = fn(cx.device, ws.type, 0, cx.desc.background, ws.viewport, phase, mode, status);
    if (status) return;
    paint = paint || r == 1;
  }
  if (phase != 1 || !paint) return;
  cgx_fill_rectangle(cx, cx.viewport, 0, cx.desc.colour_mode == 1 ? cx.desc.background : nullptr, status);
}

void cgx_clip_setup(CgxContext& cx, int& status) {
  status = 0;
  const CgxDescriptor& d = cx.desc;
  const float* e = d.vdc_extent;
  float x1 = std::min(e[0], e[2]), x2 = std::max(e[0], e[2]), y1 = std::min(e[1], e[3]), y2 = std::max(e[1], e[3]);
  if (d.clip_indicator) {
    // Clipping that is on without a rectangle given falls back to the VDC extent.
    const float* c = d.clip_given ? d.clip : e;
    x1 = std::max(x1, std::min(c[0], c[2]));
    x2 = std::min(x2, std::max(c[0], c[2]));
    y1 = std::max(y1, std::min(c[1], c[3]));
    y2 = std::min(y2, std::max(c[1], c[3]));
  }
  float r[4];
  cgx_to_device(cx, x1, y1, r[0], r[1]);
  cgx_to_device(cx, x2, y2, r[2], r[3]);
  // The transform can reverse either axis, so the corners are sorted again in device coordinates.
  if (r[0] > r[2]) std::swap(r[0], r[2]);
  if (r[1] > r[3]) std::swap(r[1], r[3]);
  if (auto fn = cgx_slot<ViewportFn>(&cx, 12)) fn(cx.device, r, status);
}

// Runs once before a picture's first primitive, when its descriptor values are in place. The
// mapping comes first since the later steps use its extents, colours go out before the background
// is painted, and the clip rectangle is set after that painting.
void cgx_deferred_setup(CgxContext& cx, int& status) {
  cgx_map_picture(cx, status);
  if (status) return;
  if (!cx.workstations.empty() && cx.workstations[0].width > 0 && cx.workstations[0].height > 0) {
    const CgxWorkstation& ws = cx.workstations[0];
    // Device units per workstation unit, averaged over both axes: a unit square device on a 20 by
    // 10 workstation gives (0.05 + 0.1) / 2 = 0.075.
    double e = ((cx.device_extent[2] - cx.device_extent[0]) / ws.width +
                (cx.device_extent[3] - cx.device_extent[1]) / ws.height) /
               2;
    auto limits = [e](float* out, const CgxWidths& w) {
      out[0] = static_cast<float>(e * w.nominal);
      out[1] = static_cast<float>(e * w.minimum);
      out[2] = static_cast<float>(e * w.maximum);
    };
    limits(cx.line_limits, cx.line_widths);
    limits(cx.edge_limits, cx.edge_widths);
    limits(cx.marker_limits, cx.marker_sizes);
  }
  cgx_colour_resend(cx, status);
  if (status) return;
  cgx_pattern_resend(cx, status);
  if (status) return;
  cgx_picture_background(cx, 1, status);
  if (status) return;
  cgx_clip_setup(cx, status);
}

namespace {
using DisjointFn = int (*)(void* dev, const CgxLineAttr* line, int n, const float* points, int& status);  // 34

constexpr float kDot[] = {-0.05f, -0.05f, -0.05f, 0.05f, 0.05f, 0.05f, 0.05f, -0.05f, -0.05f, -0.05f};
constexpr float kPlus[] = {0, 1, 0, -1, -1, 0, 1, 0};
constexpr float kAsterisk[] = {0.866025f, 0.5f, -0.866025f, -0.5f, 0, 1, 0, -1, -0.866025f, 0.5f, 0.866025f, -0.5f};
constexpr float kCross[] = {1, 1, -1, -1, -1, 1, 1, -1};

// Unit points of a marker shape and whether they are separate lines.
std::vector<float> shape(int type, bool& disjoint) {
  // The dot and the circle are one connected line; the other shapes list the two ends of each
  // stroke in turn.
  disjoint = type != 1 && type != 4;
  switch (type) {
    case 1: return {std::begin(kDot), std::end(kDot)};
    case 2: return {std::begin(kPlus), std::end(kPlus)};
    case 4: {
      std::vector<float> circle;
      // Seventeen points in steps of 22.5 degrees, the last one back at the first to close the
      // circle.
      for (int k = 0; k <= 16; ++k) {
        double a = k * 22.5 * M_PI / 180;
        circle.push_back(static_cast<float>(std::cos(a)));
        circle.push_back(static_cast<float>(std::sin(a)));
      }
      return circle;
    }
    case 5: return {std::begin(kCross), std::end(kCross)};
    default: return {std::begin(kAsterisk), std::end(kAsterisk)};
  }
}
}  // namespace

void cgx_draw_markers(CgxContext& cx, int type, float size, int n, const float* positions, int& status) {
  status = 0;
  cgx_stage_as_line(cx, 8, status);
  if (status) return;
  // Unknown types become 3, which `shape` draws as an asterisk.
  if (type < 1 || type > 5) type = 3;
  bool disjoint = false;
  const std::vector<float> unit = shape(type, disjoint);
  auto notify = cgx_slot<CgxNotifyFn>(&cx, 20);
  auto polyline = cgx_slot<CgxPolylineFn>(&cx, 25);
  auto pairs = cgx_slot<DisjointFn>(&cx, 34);
  std::vector<float> pts(unit.size());
  for (int m = 0; m < n; ++m) {
    for (size_t k = 0; k < unit.size(); k += 2) {
      // The unit shapes reach from -1 to 1, so half the size makes `size` the full height. A plus
      // of size 4 at (10, 10) starts at (10, 12).
      pts[k] = unit[k] * size / 2 + positions[2 * m];
      pts[k + 1] = unit[k + 1] * size / 2 + positions[2 * m + 1];
    }
    if (notify) {
      notify(cx.device, cx.elements_read, 1, cx.cdopid, 3, status);
      if (status) return;
    }
    const int count = static_cast<int>(pts.size() / 2);
    if (!disjoint) {
      if (polyline) polyline(cx.device, &cx.line_rec, count, pts.data(), status);
    } else if (!pairs || pairs(cx.device, &cx.line_rec, count, pts.data(), status) == 1) {
      // Reached when the device lacks the call for separate lines or declined it with 1. Each pair
      // of points becomes its own polyline, and the first error stops the marker.
      for (int k = 0; k + 1 < count && polyline && status == 0; k += 2)
        polyline(cx.device, &cx.line_rec, 2, &pts[2 * static_cast<size_t>(k)], status);
    }
    if (status) return;
    if (notify) {
      notify(cx.device, cx.elements_read, 2, cx.cdopid, 3, status);
      if (status) return;
    }
  }
}

namespace {
// POLYBEZIER: the continuity indicator and the points in pieces of the
// point buffer, in device coordinates.
void polybezier(CgxContext& cx, int& status) {
  if (cx.group_changed[kCgxLineGroup]) {
    cgx_flush_line(cx, status);
    if (status) return;
  }
  float continuity = 0;
  if (!cgx_read_exact(cx, kCgxIX, 1, &continuity, status)) return;
  auto fn = cgx_slot<BezierFn>(&cx, 38);
  // An even number of coordinates keeps a point from being split between two pieces.
  const int room = static_cast<int>(cx.points.size()) & ~1;
  cx.point_list_start = true;
  for (bool first = true;; first = false) {
    cgx_read_params(cx, kCgxIncrPoint, room, cx.points.data(), status);
    if (status < 0) return;
    // The reader returns its count through `status`; a stray odd coordinate is dropped, and the
    // value is cleared so it is not taken for an error.
    int n = status & ~1;
    status = 0;
    // A piece that does not fill the buffer is the end of the list.
    bool last = n < room;
    for (int k = 0; k < n; k += 2) cgx_to_device(cx, cx.points[k], cx.points[k + 1], cx.points[k], cx.points[k + 1]);
    if (fn && n > 0) fn(cx.device, static_cast<int>(continuity), n / 2, cx.points.data(), first, last, status);
    if (status || last) return;
  }
}
}  // namespace

void cgx_primitive_element(CgxContext& cx, int& status) {
  status = 0;
  // The set-up waits for the first primitive of the picture body. The flag is cleared only after
  // success, so a failed set-up is tried again at the next primitive.
  if (cx.no_primitive_yet && (cx.state & kCgxPictureBody)) {
    cgx_deferred_setup(cx, status);
    if (status) return;
    cx.no_primitive_yet = false;
  }
  const int id = cx.cdopid;
  // Element 6 is legal only while a text is open, the others only in a picture body or an open
  // segment.
  int legal = id == 6 ? kCgxTextOpen : kCgxPictureBody | kCgxSegmentOpen;
  if (!(cx.state & legal)) {
    status = -34;
    return;
  }
  auto notify = cgx_slot<CgxNotifyFn>(&cx, 20);
  if (notify) {
    notify(cx.device, cx.elements_read, 1, id, 2, status);
    if (status) return;
  }
  if (id == 26)
    polybezier(cx, status);
  else if (id == 9)
    cgx_cell_array_element(cx, status);
  else
    cgx_draw_primitive(cx, status);
  // The closing notification is sent only for an element drawn without error, so a device can see
  // a start without an end.
  if (status == 0 && notify) notify(cx.device, cx.elements_read, 2, id, 2, status);
}
