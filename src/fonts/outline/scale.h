// Scaling to the device: the font request becomes a device matrix, handed
// to the font's format or kept for Intellifont, with the axis records,
// orientation class, shift, quality level and flags that building needs.
#pragma once
#include <cstdint>

#include "fonts/outline/engine_mem.h"

struct AxisScale {
  int16_t units_per_pixel;
  int16_t mantissa;
  int16_t half;
  int16_t exponent;
  int32_t lo, hi;
  int32_t mid, mid2;
  int16_t spare_w1;
  int16_t units2;
  int16_t spare_w2;
  // Kept by the grid fitting: the standard dimension last rounded (0 forces
  // a recomputation), its whole pixels and design value by rounding class,
  // and the stem adjustments by rounding class.
  int16_t ref_dim;
  int16_t ref_pixels[4], ref_value[4];
  int16_t stem[4];
};

// Design space of an Intellifont typeface (segment 109 and its threshold),
// and the font matrix of a Type 1 font; set by the format when its font
// becomes current.
struct DesignSpace {
  int size_unit = 8;
  int res_x = 72, res_y = 72;
  int typeface_dim = 0;
  int small_threshold = 13;
  double font_matrix[4] = {0.001, 0, 0, 0.001};
};

struct ScaleState {
  AxisScale x, y;
  double m[4];
  int orientation;
  bool mirror;
  int quality;
  int shift;
  int32_t pixel, half_pixel, mask;
  int kx, ky;
  int32_t kx_half, ky_half;
  bool small_char, bold, extrema;
  int32_t typeface_dim_pixels, typeface_dim_rounded;
};

DesignSpace& scale_design();
ScaleState& scale_state();
// Set by the character generator: the italic override (0x20000 = none) and
// the orientation 0-7 of the current compound part.
extern int32_t scale_italic_override;
extern int scale_part_orientation;

uint16_t scale_if_changed(const FontRequest& request, FontRecord& record);
uint16_t scale_request(const FontRequest& request, FontRecord& record);
void scale_reorient(double m[4]);
void scale_forget();
int32_t ifont_pixel_dim(int32_t v, const AxisScale& axis, int rounding, int32_t& rounded);
int32_t ifont_pixel_dim_table(int32_t v, const AxisScale& axis, int rounding, int32_t& rounded);
