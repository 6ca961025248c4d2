// World-to-device transformation: window, viewport, modelling matrix and
// pivot, page and angle units, the recomputation of the transform and its
// application, and the clipping window set from world coordinates.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "display/driver/drawing_entries.h"
#include "mapslots/records.h"
#include "graphics/igl.h"

namespace {
// Keeps the map from world coordinates to device units and applies it in both directions. Setters
// store the window, the viewport or the modelling matrix in the shared IglCmn record and raise
// trans_stale; the point converters recompute through NEWTRN when they find that flag up. NEWTRN
// builds the forward and inverse matrices together and lowers the flag only on success. A
// six-value matrix m maps x to m[0]x + m[2]y + m[4] and y to m[1]x + m[3]y + m[5]. Scaling,
// rotation, shifts and page-unit changes all end in MTRAN, which decides whether a matrix is
// usable.
constexpr float kIdentity[6] = {1, 0, 0, 1, 0, 0};

// Smallest determinant the kernel inverts: 10 to the -(range / 2).
double det_limit() { return std::pow(10.0, -(iglcmn().real_exp_range / 2)); }

// p after q: the map that applies q first, then p.
void compose(const float* p, const float* q, float* out) {
  // All six values are worked out in double before out is written, so out may be the same array as
  // p or q.
  const double a = double(p[0]) * q[0] + double(p[2]) * q[1];
  const double b = double(p[1]) * q[0] + double(p[3]) * q[1];
  const double c = double(p[0]) * q[2] + double(p[2]) * q[3];
  const double d = double(p[1]) * q[2] + double(p[3]) * q[3];
  const double e = double(p[0]) * q[4] + double(p[2]) * q[5] + p[4];
  const double f = double(p[1]) * q[4] + double(p[3]) * q[5] + p[5];
  out[0] = float(a), out[1] = float(b), out[2] = float(c);
  out[3] = float(d), out[4] = float(e), out[5] = float(f);
}

// The point that SCALE, ROTATE and IGLPGU work about.
void pivot_point(float& px, float& py) {
  const IglCmn& g = iglcmn();
  px = g.pivot[0];
  py = g.pivot[1];
  // With model_mode set, MTRAN applies a new map before the current matrix, so the pivot is used
  // as stored. Otherwise the new map comes last and the pivot must first go through the matrix:
  // pivot (3, 0) under a doubling matrix becomes (6, 0).
  if (g.model_mode) return;
  const float* m = g.matrix;
  const float x = px, y = py;
  px = m[0] * x + m[2] * y + m[4];
  py = m[1] * x + m[3] * y + m[5];
}

// The effect is a plain function pointer, so the lambdas passed here cannot capture anything and
// must work through the IglCmn they are given.
void simple(int op, void (*effect)(IglCmn&)) {
  PSCAP(op, 0, nullptr, 0, nullptr);
  effect(iglcmn());
  igl_done(op);
}

// A value past the largest real held at it, NaN left as it is.
double held(double v) { return std::clamp(v, -double(FLT_MAX), double(FLT_MAX)); }

void apply(const float* t, float x, float y, float& gx, float& gy) {
  const IglCmn& g = iglcmn();
  const float u = t[0] * x + t[2] * y, v = t[1] * x + t[3] * y;
  // In relative mode the current point replaces the matrix's translation, so t[4] and t[5] play no
  // part and (x, y) is taken as an offset.
  const float bx = g.vec_relative ? g.cur_x : t[4], by = g.vec_relative ? g.cur_y : t[5];
  gx = bx + u;
  gy = by + v;
  if (std::isfinite(gx) && std::isfinite(gy)) return;
  // A point beyond the reals (an infinite coordinate, or a product past the
  // largest real) lands at the edge of their range on the side it lies, as
  // a large finite point does, and a zero term stays zero instead of
  // turning the other coordinate into NaN.
  const double hx = held(x), hy = held(y);
  gx = float(held(held(bx) + t[0] * hx + t[2] * hy));
  gy = float(held(held(by) + t[1] * hx + t[3] * hy));
}

// If NEWTRN refuses the transform, the flag stays up: the caller goes on with the previous
// matrices, and the next conversion tries again and raises the error again.
void fresh() {
  if (iglcmn().trans_stale) NEWTRN();
}

// Integer part of a pixel value, kept inside the integer range.
int int_part(double v) {
  // NaN is the one value unequal to itself. It has to be caught before the cast, which is
  // undefined for NaN and for values outside the int range.
  if (!(v == v)) return 0;
  v = std::trunc(v);
  return v > 2147483647.0 ? 2147483647 : v < -2147483648.0 ? -2147483647 - 1 : static_cast<int>(v);
}

// Nearest integer of a pixel value.
int round_pixel(double v) { return int_part(v + 0.5); }
}  // namespace

void WINDOW(const float& xmin, const float& xmax, const float& ymin, const float& ymax) {
  const float r[4] = {xmin, xmax, ymin, ymax};
  PSCAP(50, 0, nullptr, 4, r);
  IglCmn& g = iglcmn();
  // Only the size of the span is tested, so xmin may exceed xmax; the x scale then comes out
  // negative and the picture is mirrored. VWPORT, by contrast, refuses reversed limits.
  if (std::fabs(xmin - xmax) < g.epsilon || std::fabs(ymin - ymax) < g.epsilon) {
    igl_fail(1, 50, 21);
  } else {
    g.window[0] = xmax, g.window[1] = xmin, g.window[2] = ymax, g.window[3] = ymin;
    // A new window discards the modelling matrix, so scaling or rotation meant to act on it has to
    // be set after this call.
    MTRAN(kIdentity, 0);
    g.trans_stale = 1;
  }
  igl_done(50);
}

void VWPORT(const float& xmin, const float& xmax, const float& ymin, const float& ymax) {
  const float r[4] = {xmin, xmax, ymin, ymax};
  PSCAP(51, 0, nullptr, 4, r);
  IglCmn& g = iglcmn();
  if (xmax - xmin < g.epsilon || ymax - ymin < g.epsilon) {
    igl_fail(1, 51, 21);
  } else {
    // The limits arrive in page units and are stored in device units, maximum before minimum on
    // each axis, which is the order NEWTRN reads.
    const float k = g.gdu_per_unit;
    g.viewport[0] = xmax * k, g.viewport[1] = xmin * k, g.viewport[2] = ymax * k, g.viewport[3] = ymin * k;
    // The flag must be up before EDGE runs, because EDGE maps its corners through TRAN2 and would
    // otherwise use the transform of the old viewport.
    g.trans_stale = 1;
    EDGE(xmin, xmax, ymin, ymax);
  }
  igl_done(51);
}

void PIVOT(const float& x, const float& y) {
  const float r[2] = {x, y};
  PSCAP(78, 0, nullptr, 2, r);
  iglcmn().pivot[0] = x;
  iglcmn().pivot[1] = y;
  igl_done(78);
}

// Mode 0 replaces the matrix, and any other mode combines m with it: applied before the current
// matrix when model_mode is set, after it otherwise. A refused matrix leaves both the stored one
// and trans_stale untouched.
void MTRAN(const float* m, const int& mode) {
  const int32_t flag = mode != 0;
  PSCAP(73, 1, &flag, 6, m);
  IglCmn& g = iglcmn();
  // The test below is written as a negated >= so that a NaN determinant, for which every ordered
  // comparison is false, is refused too.
  const double det = double(m[0]) * m[3] - double(m[2]) * m[1];
  // A matrix with a value that is not finite is as unusable as a singular one.
  if (!(std::fabs(det) >= det_limit()) || !std::all_of(m, m + 6, [](float v) { return std::isfinite(v); })) {
    igl_fail(1, 73, 1);
  } else {
    float next[6];
    if (mode == 0)
      std::copy(m, m + 6, next);
    else if (g.model_mode)
      compose(g.matrix, m, next);
    else
      compose(m, g.matrix, next);
    std::copy(next, next + 6, g.matrix);
    g.trans_stale = 1;
  }
  igl_done(73);
}

void SCALE(const float& sx, const float& sy) {
  float px = 0, py = 0;
  pivot_point(px, py);
  // The offsets (1 - s) * p hold the pivot still: with sx = 2 and px = 3 the offset is -3, and x =
  // 3 maps to 6 - 3 = 3.
  const float a[6] = {sx, 0, 0, sy, (1 - sx) * px, (1 - sy) * py};
  MTRAN(a, 1);
}

void TRANSL(const float& tx, const float& ty) {
  const float a[6] = {1, 0, 0, 1, tx, ty};
  MTRAN(a, 1);
}

void ROTATE(const float& ax, const float& ay) {
  const float k = iglcmn().angle_factor;
  const float c1 = std::cos(ax * k), s1 = std::sin(ax * k), c2 = std::cos(ay * k), s2 = std::sin(ay * k);
  float px = 0, py = 0;
  pivot_point(px, py);
  // The x axis turns by ax and the y axis by ay, and the last two terms keep the pivot fixed. The
  // determinant is cos(ax - ay), so unequal angles shear the picture and angles a quarter turn
  // apart flatten it.
  const float a[6] = {c1, s1, -s2, c2, (1 - c1) * px + s2 * py, (1 - c2) * py - s1 * px};
  MTRAN(a, 1);
}

void IGLPGU(const float& f) {
  // The last accepted factor outlives the call, so asking for the same factor again does not scale
  // the matrix a second time.
  static float remembered = 1.0f;
  PSCAP(940, 0, nullptr, 1, &f);
  if (f == 0.0f) {
    // No scaling by 1/0: the page unit stays.
    igl_fail(1, 940, 1);
  } else if (f != remembered) {
    const float s = 1.0f / f;
    float px = 0, py = 0;
    pivot_point(px, py);
    const float a[6] = {s, 0, 0, s, (1 - s) * px, (1 - s) * py};
    MTRAN(a, 1);
    remembered = f;
  }
  igl_done(940);
}

void TRIDNT(const int& flag) {
  const int32_t rec = flag != 0;
  PSCAP(77, 1, &rec, 0, nullptr);
  // A factor of 1 multiplies in no more than an identity; the call matters because it resets the
  // factor IGLPGU remembers, so that a later IGLPGU(2) scales again.
  IGLPGU(1.0f);
  PIVOT(0.0f, 0.0f);
  MTRAN(kIdentity, 0);
  IglCmn& g = iglcmn();
  if (flag) {
    // VWPORT multiplies by gdu_per_unit again, so the device size is divided by it here: width 130
    // at 10 per unit gives 13, stored as 130. Using the same limits for window and viewport makes
    // one world unit one page unit.
    const float w = g.driver ? g.dev_width / g.gdu_per_unit : 100.0f;
    const float h = g.driver ? g.dev_height / g.gdu_per_unit : 100.0f;
    // The window goes first so that the EDGE call inside VWPORT already maps its corners with both
    // new settings.
    WINDOW(0.0f, w, 0.0f, h);
    VWPORT(0.0f, w, 0.0f, h);
  }
  igl_done(77);
}

void MODELT() { simple(68, [](IglCmn& g) { g.model_mode = 1; }); }
void VIEWT() { simple(69, [](IglCmn& g) { g.model_mode = 0; }); }
void VECABS() { simple(95, [](IglCmn& g) { g.vec_relative = 0; }); }
void VECREL() { simple(96, [](IglCmn& g) { g.vec_relative = 1; }); }
// The unit setters change how many device units one page unit covers. VWPORT uses the factor at
// the time it is called, so the viewport already stored is not rescaled here.
void GDUNIT() {
  simple(91, [](IglCmn& g) {
    g.gdu_per_unit = 1.0f;
    g.trans_stale = 1;
    igl_hand_down_device();
  });
}
void IGL_RASTER() {
  simple(92, [](IglCmn& g) {
    // The resolution counts pixels per 100 device units: at 500, one pixel is 0.2 units.
    g.gdu_per_unit = 100.0f / g.dev_resolution;
    g.trans_stale = 1;
    igl_hand_down_device();
  });
}
void INCHES() {
  simple(93, [](IglCmn& g) {
    IGLPGU(1.0f);
    // The device height counts as 100 units, so a height of 25.4 cm is 10 inches and gives 10
    // units per inch.
    g.gdu_per_unit = 100.0f / (g.dev_height_cm / 2.54f);
    g.trans_stale = 1;
    igl_hand_down_device();
  });
}
void MILLIM() {
  simple(94, [](IglCmn& g) {
    IGLPGU(1.0f);
    g.gdu_per_unit = 100.0f / (g.dev_height_cm * 10.0f);
    g.trans_stale = 1;
    igl_hand_down_device();
  });
}
// The factor turns a caller's angle into radians where ROTATE multiplies by it. A quarter turn is
// 90 in DEGREE, 0.5 in PIRAD and 100 in GRADS.
void RADIAN() { simple(75, [](IglCmn& g) { g.angle_factor = 1.0f; }); }
void DEGREE() { simple(74, [](IglCmn& g) { g.angle_factor = g.pi / 180.0f; }); }
void PIRAD() { simple(76, [](IglCmn& g) { g.angle_factor = g.pi; }); }
void GRADS() { simple(87, [](IglCmn& g) { g.angle_factor = g.pi * 2.0f / 400.0f; }); }
void HOSTVW() { simple(117, [](IglCmn&) {}); }
void ASPECT() { simple(113, [](IglCmn&) { igl_fail(1, 113, 21); }); }

void NEWTRN() {
  IglCmn& g = iglcmn();
  const float* w = g.window;
  const float* vp = g.viewport;
  // The span ratio is the scale and the minimum fixes the offset: window 10 to 20 on viewport 0 to
  // 100 gives sx = 10 and tx = -100, so x = 15 lands at 50.
  const double sx = (double(vp[0]) - vp[1]) / (double(w[0]) - w[1]);
  const double sy = (double(vp[2]) - vp[3]) / (double(w[2]) - w[3]);
  const double tx = vp[1] - w[1] * sx, ty = vp[3] - w[3] * sy;
  const float* m = g.matrix;
  const double f[6] = {m[0] * sx, m[1] * sy, m[2] * sx, m[3] * sy, m[4] * sx + tx, m[5] * sy + ty};
  const double det = f[0] * f[3] - f[1] * f[2];
  if (!(std::fabs(det) >= det_limit()) || !std::all_of(f, f + 6, [](double v) { return std::isfinite(v); })) {
    igl_fail(1, 301, 21);
    return;
  }
  float tw = 0, th = 0, ta = 0, ts = 0;
  // Text held at world size is stored in device units, so it is taken back to world units through
  // the old inverse before the matrices are overwritten, then out again through the new forward
  // one. Width 5 at 10 units per world unit is 0.5, and becomes 10 when the scale doubles.
  if (g.text_world) TX2GDU(0, g.text_size[0], g.text_size[1], g.text_angle, g.text_slant, tw, th, ta, ts);
  for (int i = 0; i < 6; ++i) g.forward[i] = float(f[i]);
  const double inv[6] = {f[3] / det, -f[1] / det, -f[2] / det, f[0] / det, (f[5] * f[2] - f[3] * f[4]) / det,
                         (f[1] * f[4] - f[5] * f[0]) / det};
  for (int i = 0; i < 6; ++i) g.inverse[i] = float(inv[i]);
  if (g.text_world)
    TX2GDU(1, tw, th, ta, ts, g.text_size[0], g.text_size[1], g.text_angle, g.text_slant);
  g.text_dirty = 1;
  g.trans_stale = 0;
  IGLTRANS(g.forward, g.inverse);
}

void TRAN2(const float& x, const float& y, float& gx, float& gy) {
  fresh();
  apply(iglcmn().forward, x, y, gx, gy);
}

void tran3(const int& n, const float* xs, const float* ys, float* out) {
  fresh();
  for (int i = 0; i < n; ++i) apply(iglcmn().forward, xs[i], ys[i], out[2 * i], out[2 * i + 1]);
}

void tran4(const int& n, const float* xy, float* out) {
  fresh();
  for (int i = 0; i < n; ++i) {
    // Both coordinates are read before the pair is written, so out may be the same array as xy.
    const float x = xy[2 * i], y = xy[2 * i + 1];
    apply(iglcmn().forward, x, y, out[2 * i], out[2 * i + 1]);
  }
}

void REVTRN(const float& gx, const float& gy, float& x, float& y) {
  fresh();
  const IglCmn& g = iglcmn();
  // The translation is taken off first, so only the four linear terms of the inverse are needed.
  // In relative mode the result is an offset from the current point.
  const float dx = gx - (g.vec_relative ? g.cur_x : g.forward[4]);
  const float dy = gy - (g.vec_relative ? g.cur_y : g.forward[5]);
  const float* i = g.inverse;
  x = i[0] * dx + i[2] * dy;
  y = i[1] * dx + i[3] * dy;
}

void WHERE(float& x, float& y) {
  IglCmn& g = iglcmn();
  const int relative = g.vec_relative;
  // Relative mode is switched off for the call, since REVTRN would otherwise subtract the current
  // point from itself and return zero.
  g.vec_relative = 0;
  REVTRN(g.cur_x, g.cur_y, x, y);
  g.vec_relative = relative;
}

// The scale is the mapped length of a unit step along world x. The forward matrix is read as it
// stands, so it must already be up to date.
void DS2GDU(const float& d, float& gd) {
  const float* f = iglcmn().forward;
  gd = d * std::sqrt(f[0] * f[0] + f[1] * f[1]);
}

void GETTRR(float* t, int& h, int* box) {
  NEWTRN();
  const IglCmn& g = iglcmn();
  const double s = g.dev_resolution / 100.0;
  const double height = s * g.dev_height;
  // Even entries feed x and odd ones y; the odd ones are negated because pixel rows count
  // downwards. With 5 pixels per unit and a height of 100 units, y = 0 maps to row 500 and y = 100
  // to row 0.
  for (int i = 0; i < 6; ++i) t[i] = float(g.forward[i] * (i % 2 == 0 ? s : -s));
  t[4] += 1.0f;
  t[5] = float(t[5] + height);
  box[0] = round_pixel(g.edge[1] * s);
  box[1] = round_pixel(height - g.edge[2] * s);
  box[2] = round_pixel(g.edge[0] * s);
  box[3] = round_pixel(height - g.edge[3] * s);
  h = int_part(height);
}

void GETTRN(float* t, int* box) {
  int h = 0;
  GETTRR(t, h, box);
}

void TX2GDU(const int& direction, const float& w, const float& h, const float& angle, const float& slant,
            float& wo, float& ho, float& angleo, float& slanto) {
  const IglCmn& g = iglcmn();
  const float* t = direction == 1 ? g.forward : g.inverse;
  const double pi = g.pi;
  // A character is treated as two vectors, its width along the text angle and its slanted upright.
  // Each goes through the linear part of the matrix, and size, angle and slant are read back from
  // the results. Dividing by cos(slant) makes the upright long enough to reach height h, and the
  // last line undoes this with the new slant.
  const double ux = w * std::cos(angle), uy = w * std::sin(angle);
  const double vlen = h / std::fabs(std::cos(slant));
  const double va = angle + pi / 2 - slant;
  const double vx = vlen * std::cos(va), vy = vlen * std::sin(va);
  const double ux2 = t[0] * ux + t[2] * uy, uy2 = t[1] * ux + t[3] * uy;
  const double vx2 = t[0] * vx + t[2] * vy, vy2 = t[1] * vx + t[3] * vy;
  const double a2 = ux2 == 0 && uy2 == 0 ? 0.0 : std::atan2(uy2, ux2);
  double s2 = a2 + pi / 2 - (vx2 == 0 && vy2 == 0 ? 0.0 : std::atan2(vy2, vx2));
  s2 = std::fmod(s2, 2 * pi);
  // A slant within epsilon of a full turn in either direction is rounding noise around zero.
  if (std::fabs(std::fabs(s2) - 2 * pi) <= g.epsilon) s2 = 0;
  wo = float(std::hypot(ux2, uy2));
  angleo = float(a2);
  slanto = float(s2);
  ho = float(std::hypot(vx2, vy2) * std::fabs(std::cos(s2)));
}

void EDGE(const float& xmin, const float& xmax, const float& ymin, const float& ymax) {
  IglCmn& g = iglcmn();
  float lo_x = 9.9e9f, lo_y = 9.9e9f, hi_x = -9.9e9f, hi_y = -9.9e9f;
  // All four corners are mapped because under rotation any of them may be the outermost; the box
  // encloses them all.
  const float corners[4][2] = {{xmin, ymin}, {xmin, ymax}, {xmax, ymax}, {xmax, ymin}};
  for (const auto& c : corners) {
    float gx = 0, gy = 0;
    TRAN2(c[0], c[1], gx, gy);
    lo_x = std::min(lo_x, gx), hi_x = std::max(hi_x, gx);
    lo_y = std::min(lo_y, gy), hi_y = std::max(hi_y, gy);
  }
  if (!(g.device_type == 9999 && GETDYNPAN() == 1)) {
    lo_x = std::max(lo_x, 0.0f), lo_y = std::max(lo_y, 0.0f);
    hi_x = std::min(hi_x, g.dev_width), hi_y = std::min(hi_y, g.dev_height);
  }
  const float r[4] = {xmin, xmax, ymin, ymax};
  PSCAP(52, 0, nullptr, 4, r);
  if (xmax - xmin < g.epsilon || ymax - ymin < g.epsilon) {
    igl_fail(1, 52, 21);
  } else {
    // The stored edge keeps maximum before minimum, as the viewport does, while the array given to
    // DDGRPH runs minimum first.
    g.edge[0] = hi_x, g.edge[1] = lo_x, g.edge[2] = hi_y, g.edge[3] = lo_y;
    float box[4] = {lo_x, hi_x, lo_y, hi_y};
    DDGRPH(54, 4, box);
  }
  igl_done(52);
}
