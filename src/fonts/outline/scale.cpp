/*
 * Turns a font request into a 2x2 device matrix and the values derived from it, kept in one shared
 * ScaleState that the building code reads. scale_request normalises the request and compares it
 * with the last successful one; on a difference scale_matrix composes size, slant, rotation and
 * resolution, and scale_setup derives the rest or hands the matrix to the format's handler. The
 * design space and the two override variables are inputs that must be set before the request.
 * num_status is cleared at the start and checked along the way, so an arithmetic failure ends up
 * in the returned status.
 */
#include "fonts/outline/scale.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

using outline::frexp15;
using outline::to_int16;
using outline::to_int32;

// In 16.16 fixed point 0x20000 is 2.0, outside the accepted shear range of -1 to 1, so it cannot
// collide with a real override.
int32_t scale_italic_override = 0x20000;
int scale_part_orientation = 0;

namespace {

DesignSpace design;
ScaleState st{};

// The inputs behind the current contents of st; valid is set after a complete success and not
// before.
struct Last {
  bool valid = false;
  FontRequest request{};
  DesignSpace space;
  int orientation = 0;
  int32_t italic = 0x20000;  // the italic override the matrix was made with
} last;

bool same_space(const DesignSpace& a, const DesignSpace& b) {
  return a.size_unit == b.size_unit && a.res_x == b.res_x && a.res_y == b.res_y;
}

// Half the bits left unused below 14: 16383 fills 14 bits and gives 0, 1000 fills 10 and gives 2,
// and 0 gives 7.
int shift_for_range(int32_t n) { return (14 - (n <= 0 ? 0 : std::bit_width(static_cast<uint32_t>(n)))) / 2; }

// Reads the exponents of both axes, so scale_axis must have run for them. A shift of 3 makes a
// pixel 8 units, half a pixel 4, and a mask of -8 that drops the fraction.
void scale_set_shift(int s) {
  st.shift = s;
  st.pixel = static_cast<int32_t>(1) << s;
  st.half_pixel = s > 0 ? st.pixel >> 1 : 0;
  st.mask = -st.pixel;
  st.kx = 16 - st.x.exponent - s;
  st.ky = 16 - st.y.exponent - s;
  st.kx_half = st.kx > 0 ? static_cast<int32_t>(1) << (st.kx - 1) : 0;
  st.ky_half = st.ky > 0 ? static_cast<int32_t>(1) << (st.ky - 1) : 0;
}

// Stores p, design units per pixel, as mantissa / 2^exponent, and the rounding biases in the same
// scale. lo and hi move the half-way bias down and up by the adjustment. An exponent outside 0 to
// 14 is refused with 604.
uint16_t scale_axis(AxisScale& a, double p, double adjust) {
  a = AxisScale{};
  a.units_per_pixel = to_int16(p);
  a.units2 = to_int16(2 * p);
  int16_t mantissa, e;
  frexp15(p, mantissa, e);
  if (e < 0 || e > 14) return 604;
  int32_t g = to_int32(std::ldexp(adjust, e));
  a.mantissa = mantissa;
  a.half = static_cast<int16_t>(mantissa / 2);
  a.exponent = e;
  a.lo = a.half - g;
  a.hi = a.half + g;
  a.mid = a.mid2 = a.half;
  a.ref_dim = 0;
  return 0;
}

// Changes m in place: first by the part orientation, and for Intellifont at the end by the
// subpixel shift.
uint16_t scale_setup(double m[4], const FontRequest& r, FontRecord& rec, int format, const DesignSpace& ds) {
  if (scale_part_orientation) scale_reorient(m);
  if (format == 0x1000 || format == 0x2000) {
    double t[4];
    double k = format == 0x1000 ? 32768.0 : 65536.0;
    // The font matrix is multiplied in, and the two middle terms stand in the opposite order to m,
    // which the other branch passes on as it is.
    if (format == 0x1000) {
      const double* f = ds.font_matrix;
      t[0] = f[0] * m[0] + f[1] * m[2];
      t[1] = f[2] * m[0] + f[3] * m[2];
      t[2] = f[0] * m[1] + f[1] * m[3];
      t[3] = f[2] * m[1] + f[3] * m[3];
    } else {
      std::memcpy(t, m, sizeof t);
    }
    int32_t terms[4];
    for (int i = 0; i < 4; i++) terms[i] = to_int32(t[i] * k);
    if (rec.handler && rec.handler->fmt_set_transform)
      if (uint16_t status = rec.handler->fmt_set_transform(rec, terms[0], terms[1], terms[2], terms[3])) return status;
  }
  double det = m[3] * m[0] - m[2] * m[1];
  // A zero determinant squeezes the glyph into a line, and the divisions by det below could not be
  // done.
  if (det == 0) return 608;
  st.mirror = det < 0;
  det = std::fabs(det);
  double a0 = std::fabs(m[0]), a1 = std::fabs(m[1]), a2 = std::fabs(m[2]), a3 = std::fabs(m[3]);
  // Class 1 or 3 is upright by the sign of m[3], 4 or 2 a quarter turn by the sign of m[2], and 0
  // anything else; mirroring negates it. So {2, 0, 0, 2} gives 1 and {-2, 0, 0, 2} gives -1.
  int o = 0;
  if (m[1] == 0 && m[2] == 0)
    o = m[3] >= 0 ? 1 : 3;
  else if (m[0] == 0 && m[3] == 0)
    o = m[2] >= 0 ? 4 : 2;
  st.orientation = st.mirror ? -o : o;
  // For {0.5, 0, 0, 0.25} this gives 2 units per pixel in x and 0.5 / 0.125 = 4 in y.
  double upp_x = outline::fdiv(1.0, a0 + a1), upp_y = outline::fdiv(a0 + a1, det);
  int threshold = 13;
  if (format != 0) {
    st.x = AxisScale{};
    st.y = AxisScale{};
    // Outside Intellifont the em is one unit, so these are thousandths of an em: 20 pixels per em
    // give 50.
    st.x.units_per_pixel = to_int16(upp_x * 1000);
    st.y.units_per_pixel = to_int16(upp_y * 1000);
  } else {
    threshold = ds.small_threshold;
    // 0x10000 stands for 1.0, so an unscaled request contributes nothing to the rounding
    // adjustment.
    double sx = (r.scale_x - 0x10000) / 65536.0, sy = (r.scale_y - 0x10000) / 65536.0;
    double ax = (a3 * sx + a2 * sy) / det, ay = (a1 * sx + a0 * sy) / det;
    if (uint16_t s = scale_axis(st.x, upp_x, ax - r.bold_x)) return s;
    if (uint16_t s = scale_axis(st.y, upp_y, ay - r.bold_y)) return s;
    st.typeface_dim_pixels = ifont_pixel_dim(ds.typeface_dim, st.y, 2, st.typeface_dim_rounded);
  }
  st.quality = r.flags >> 14;
  // The top flag bits may name the level. Otherwise the finer axis decides: 50 units per pixel
  // give 3, 100 give 2 and 300 give 1.
  if (st.quality == 0) {
    int mm = std::min(st.x.units_per_pixel, st.y.units_per_pixel);
    st.quality = mm < 66 ? 3 : mm < 211 ? 2 : 1;
  }
  if (format == 0) {
    // The em is the design unit of the file formats, so only Intellifont
    // is held to one device pixel per design unit.
    if (a2 + a0 > 1 || a3 + a1 > 1) return 603;
    // The axis with less headroom decides. A sum of 0.05 becomes 819, ten bits, for a shift of 2,
    // and m is then multiplied by 4 so that outlines come out in quarter pixels.
    int s = std::min(shift_for_range(to_int32((a3 + a1) * 16383)), shift_for_range(to_int32((a2 + a0) * 16383)));
    scale_set_shift(s);
    for (int i = 0; i < 4; i++) m[i] = std::ldexp(m[i], s);
  }
  st.bold = r.bold_x != 0 || r.bold_y != 0;
  // TrueType fills its outlines by the non-zero winding rule, and its
  // glyphs may overlap their contours (a variable font's always may): the
  // run lists fill their union, where the parity fill would leave the
  // overlap empty.
  st.extrema = st.bold || (r.flags & 0x10) || format == 0x2000;
  st.small_char = threshold < st.x.units_per_pixel || threshold < st.y.units_per_pixel;
  return num_status;
}

uint16_t scale_matrix(const FontRequest& r, FontRecord& rec, int format, const DesignSpace& ds) {
  double u = ds.size_unit;
  st.mirror = r.width_8pt < 0;
  double res_x = r.dpm_x, res_y = r.dpm_y;
  // Without flag 0x80 the resolution is per metre: 11811 becomes 300 per inch.
  if (!(r.flags & 0x80)) {
    res_x = res_x * 254 / 10000;
    res_y = res_y * 254 / 10000;
  }
  if (num_status) return 606;
  double w = r.width_8pt / u, h = r.height_8pt / u;
  // The slant is the cotangent of its angle, 0 for an upright font; more than 45 degrees either
  // way is refused below.
  double shear = scale_italic_override != 0x20000 ? scale_italic_override / 65536.0
                                                  : outline::fdiv(r.slant_cos / 65536.0, r.slant_sin / 65536.0);
  if (num_status) return num_status;
  if (shear < -1 || shear > 1) return 606;
  double rc = r.rot_cos / 65536.0, rs = r.rot_sin / 65536.0;
  double kx = outline::fdiv(res_x, ds.res_x), ky = outline::fdiv(res_y, ds.res_y);
  double* m = st.m;
  // The shear is applied before the rotation. With unit 8 and design resolution 72, a height of 96
  // is 12 points, and at 300 dpi unrotated m[3] is 12 * 300 / 72 = 50.
  m[0] = rc * w * kx;
  m[1] = rs * w * ky;
  m[2] = (shear * rc - rs) * h * kx;
  m[3] = (shear * rs + rc) * h * ky;
  return scale_setup(m, r, rec, format, ds);
}

}  // namespace

DesignSpace& scale_design() { return design; }
ScaleState& scale_state() { return st; }
// scale_if_changed does not look at the design space, so after changing it this call is what
// forces a new matrix.
void scale_forget() { last.valid = false; }

uint16_t scale_request(const FontRequest& in, FontRecord& rec) {
  FontRequest r;
  request_copy(r, in);
  int format = r.flags & 0x3000;
  DesignSpace ds = format == 0 ? design : DesignSpace{};
  if (format == 0x1000) std::memcpy(ds.font_matrix, design.font_matrix, sizeof ds.font_matrix);
  // This flag value halves the size unit from eighths to sixteenths of a point, so a height of 192
  // means 12 points.
  if (format == 0 && (r.flags & 0x300) == 0x100) ds.size_unit *= 2;
  if (format != 0 && (r.flags & 0x300) == 0x100) ds.size_unit = 16;
  if (last.valid && std::memcmp(&last.request, &r, sizeof r) == 0 && last.italic == scale_italic_override &&
      (format != 0 || (same_space(last.space, ds) && last.orientation == scale_part_orientation)))
    return 0;
  // From here st is being rewritten. Should a step fail, last stays invalid and the next request
  // starts afresh.
  last.valid = false;
  num_status = 0;
  uint16_t status = scale_matrix(r, rec, format, ds);
  if (status) return status;
  last = Last{true, r, ds, scale_part_orientation, scale_italic_override};
  return 0;
}

// A quick test on sizes, resolution and italic override alone. A caller that changed another field
// must use scale_request or call scale_forget first.
uint16_t scale_if_changed(const FontRequest& r, FontRecord& rec) {
  if (last.valid && last.italic == scale_italic_override && !(r.flags & 0x3380) && r.height_8pt == last.request.height_8pt &&
      r.width_8pt == last.request.width_8pt && r.dpm_x == last.request.dpm_x && r.dpm_y == last.request.dpm_y)
    return 0;
  return scale_request(r, rec);
}

// Odd orientations swap the rows, bit 2 negates the resulting first row, and the second is negated
// in 1, 3, 4 and 6. {2, 0, 0, 3} in orientation 1 becomes {0, 3, -2, 0}. An orientation outside 0
// to 7 gives a zero matrix, which scale_setup rejects with 608.
void scale_reorient(double m[4]) {
  double a = m[0], b = m[1], c = m[2], d = m[3];
  double n[4];
  switch (scale_part_orientation) {
    case 0: n[0] = a, n[1] = b, n[2] = c, n[3] = d; break;
    case 1: n[0] = c, n[1] = d, n[2] = -a, n[3] = -b; break;
    case 2: n[0] = -a, n[1] = -b, n[2] = c, n[3] = d; break;
    case 3: n[0] = -c, n[1] = -d, n[2] = -a, n[3] = -b; break;
    case 4: n[0] = a, n[1] = b, n[2] = -c, n[3] = -d; break;
    case 5: n[0] = c, n[1] = d, n[2] = a, n[3] = b; break;
    case 6: n[0] = -a, n[1] = -b, n[2] = -c, n[3] = -d; break;
    case 7: n[0] = -c, n[1] = -d, n[2] = a, n[3] = b; break;
    default: n[0] = n[1] = n[2] = n[3] = 0; break;
  }
  std::memcpy(m, n, sizeof n);
}

// Converts a design distance to whole pixels and returns in rounded the design distance those
// pixels cover. With mantissa 20480 and exponent 13, 2.5 units per pixel, a v of 104 and the plain
// half bias give 42 pixels and a rounded value of 105. The magnitude is rounded and the sign
// restored, so opposite distances get equal sizes.
int32_t ifont_pixel_dim(int32_t v, const AxisScale& axis, int rounding, int32_t& rounded) {
  const int32_t bias[4] = {axis.lo, axis.hi, axis.mid, axis.mid2};
  if (axis.mantissa == 0) {
    rounded = 0;
    return 0;
  }
  int64_t mag = static_cast<int64_t>(std::llabs(v)) << axis.exponent;
  int32_t n = static_cast<int32_t>((bias[rounding & 3] + mag) / axis.mantissa);
  if (v < 0) n = -n;
  rounded = static_cast<int32_t>((static_cast<int64_t>(n) * axis.mantissa) >> axis.exponent);
  return n;
}

int32_t ifont_pixel_dim_table(int32_t v, const AxisScale& axis, int rounding, int32_t& rounded) {
  int32_t mag = std::abs(v);
  int32_t half = axis.half >> axis.exponent;
  // A distance within half a pixel of the reference dimension takes the reference's stored result,
  // so nearly equal stems come out equally wide. A ref_dim of 0 cannot match, because mag must
  // also exceed half a pixel.
  if (mag > half && std::abs(mag - axis.ref_dim) <= half) {
    rounded = v < 0 ? -axis.ref_value[rounding & 3] : axis.ref_value[rounding & 3];
    return v < 0 ? -axis.ref_pixels[rounding & 3] : axis.ref_pixels[rounding & 3];
  }
  return ifont_pixel_dim(v, axis, rounding, rounded);
}
