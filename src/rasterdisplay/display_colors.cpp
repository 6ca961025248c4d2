// Display colours of an image: the colour kind, the gray ramp or stretch of
// an image without colour map, the stretch tables of a composite, and the
// choice between exact colours and converters with the pixel table.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "display/canvas/color_services.h"
#include "image/utilities.h"
#include "drawing/color_table.h"
#include "rasterdisplay/image_display.h"

namespace {

// The three maps get equal lengths and start at zero. On failure the callers give up with -1.
bool alloc_maps(img_display& c, int n) {
  try {
    c.map_red.assign(static_cast<size_t>(n), 0);
    c.map_green.assign(static_cast<size_t>(n), 0);
    c.map_blue.assign(static_cast<size_t>(n), 0);
  } catch (const std::bad_alloc&) {
    img_alloc_failed();
    return false;
  }
  return true;
}

// Entries of an unscaled gray map: 256 for grids and ADRG, else 2^bits;
// -1 after the notice above 16 bits.
int gray_entries(const img_handle& h) {
  // Tested before the depth, so a 32-bit grid gets 256 entries and not the notice.
  if (h.type == IMG_GRID || h.type == IMG_ADRG) return 256;
  if (h.bits > 16) {
    img_inform("Image has to many unscaled gray levels");
    return -1;
  }
  return 1 << (h.bits < 0 ? 0 : h.bits);
}

// One stretch table: 0 to `low`, linear between, 255 from `high` on. The
// one-band form keeps the entry at equal bounds 0.
void stretch_table(std::vector<uint8_t>& t, int64_t low, int64_t high, float factor, bool one_band) {
  const int64_t n = static_cast<int64_t>(t.size());
  const int64_t white = (one_band && low == high) ? high + 1 : high;
  for (int64_t i = 0; i < n; ++i) {
    int v;
    // The lower bound is tested first and wins if the bounds meet or cross. With low 50, high 100
    // and factor 5.1, entry 75 becomes 127. The factor is supplied separately from the bounds, so
    // the result is still clamped below.
    if (i <= low) v = 0;
    else if (i >= white) v = 255;
    else v = static_cast<int>(static_cast<float>(i - low) * factor);
    t[static_cast<size_t>(i)] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
  }
}

}  // namespace

// Smallest b with 2^b at least n: 5 gives 3, 256 gives 8, 257 gives 9, and 1 or less gives 0. The
// limit of 62 keeps the shift within int64_t.
int ceil_log2(int64_t n) {
  int b = 0;
  while ((int64_t{1} << b) < n && b < 62) ++b;
  return b;
}

// Red and blue may each differ from green by up to 2, so 100, 102, 104 still counts as gray. Only
// entries present in all three columns are compared, and an empty map counts as gray.
int colormap_is_gray(const img_colormap_desc& m) {
  const size_t n = std::min({m.red.size(), m.green.size(), m.blue.size(), static_cast<size_t>(m.count < 0 ? 0 : m.count)});
  for (size_t i = 0; i < n; ++i) {
    const int g = m.green[i];
    if (std::abs(m.red[i] - g) > 2 || std::abs(m.blue[i] - g) > 2) return 0;
  }
  return 1;
}

// Accepts just black and white, in either order, with no tolerance.
int colormap_is_bilevel(const img_colormap_desc& m) {
  if (m.count != 2 || m.red.size() < 2 || m.green.size() < 2 || m.blue.size() < 2) return 0;
  for (int i = 0; i < 2; ++i)
    if (m.red[i] != m.green[i] || m.red[i] != m.blue[i]) return 0;
  return (m.red[0] == 0 && m.red[1] == 255) || (m.red[0] == 255 && m.red[1] == 0) ? 1 : 0;
}

// Returns the kind that converter_for later understands: 0 for packed colours, 1 for gray, 2 for a
// colour map; -1 means failure. A grid or drape with a map brings its own kind, except that a grid
// map of kind 2 with gray entries is lowered to 1.
int setup_image_colors(img_display& c, int keep) {
  img_handle& h = c.h;
  const img_colormap_desc& m = h.colormap;
  display::begin_image_colors();
  c.color_count = m.count;
  int kind;
  if (h.type == IMG_SUNRASTER && h.bits >= 24) {
    kind = 0;
  } else if (c.color_count > 0) {
    if (h.type == IMG_DRAPE) kind = m.kind;
    else if (h.type == IMG_GRID) kind = (m.kind == 2 && colormap_is_gray(m)) ? 1 : m.kind;
    else kind = colormap_is_gray(m) ? 1 : 2;
  } else if (h.type == IMG_DRAPE) {
    kind = 0;
  } else {
    kind = 1;
  }
  if (c.color_count > 0) {
    c.map_red = m.red;
    c.map_green = m.green;
    c.map_blue = m.blue;
    // alloc_image_colors is handed color_count entries from each column, so all three must have
    // that length; missing entries become 0.
    c.map_red.resize(static_cast<size_t>(c.color_count));
    c.map_green.resize(static_cast<size_t>(c.color_count));
    c.map_blue.resize(static_cast<size_t>(c.color_count));
  } else if (kind == 1) {
    const int n = gray_entries(h);
    if (n < 0 || !alloc_maps(c, n)) return -1;
    c.color_count = n;
    c.gray_factor = m.stretch_scale;
    if (c.gray_factor > 0) {
      stretch_table(c.map_red, m.stretch_min, m.stretch_max, c.gray_factor, true);
    } else if (n == 2) {
      // Without a stretch, a two-level image shows 0 as white and 1 as black, the reverse of the
      // ramp below.
      c.map_red[0] = 255;
      c.map_red[1] = 0;
    } else {
      // For 16 levels the factor is 17, so entry 15 reaches 255.
      c.gray_factor = static_cast<float>(255 / (n - 1));
      for (int i = 0; i < n; ++i) c.map_red[static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<int>(c.gray_factor * static_cast<float>(i)));
    }
    c.map_green = c.map_red;
    c.map_blue = c.map_red;
  }
  if (allocate_display_colors(c, 0, kind, keep) < 0) return -1;
  return kind;
}

// Gives each band its own table, so one band can be stretched while another keeps the plain ramp.
// Returns 0, or -1 on failure.
int setup_rgb_colors(img_display& c, int keep) {
  img_handle& h = c.h;
  const img_colormap_desc& m = h.colormap;
  display::begin_image_colors();
  c.color_count = m.count;
  if (c.color_count == 0) {
    const int n = gray_entries(h);
    if (n < 0 || !alloc_maps(c, n)) return -1;
    c.color_count = n;
    std::vector<uint8_t>* tables[3] = {&c.map_red, &c.map_green, &c.map_blue};
    for (int k = 0; k < 3; ++k) {
      c.band_factor[k] = m.band_scale[k];
      if (c.band_factor[k] > 0) {
        stretch_table(*tables[k], m.band_min[k], m.band_max[k], c.band_factor[k], false);
      } else {
        c.band_factor[k] = static_cast<float>(255 / (n - 1));
        for (int i = 0; i < n; ++i)
          (*tables[k])[static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<int>(c.band_factor[k] * static_cast<float>(i)));
      }
    }
  } else {
    c.map_red = m.red;
    c.map_green = m.green;
    c.map_blue = m.blue;
  }
  return allocate_display_colors(c, 1, 0, keep) < 0 ? -1 : 0;
}

namespace {
// Red, green and blue index bits of a cube of `bits` bits.
void cube_split(int bits, int32_t out[3]) {
  // Row n adds up to n bits, with red served first and blue last: 8 bits split into 3, 3, 2.
  // Counts outside the table, other than 24, get 4, 4, 4.
  static constexpr int32_t table[12][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {2, 1, 1}, {2, 2, 1},
                                          {2, 2, 2}, {3, 2, 2}, {3, 3, 2}, {3, 3, 3}, {4, 3, 3}, {4, 4, 3}};
  if (bits == 24) {
    out[0] = out[1] = out[2] = 8;
  } else if (bits >= 1 && bits <= 11) {
    for (int k = 0; k < 3; ++k) out[k] = table[bits][k];
  } else {
    out[0] = out[1] = out[2] = 4;
  }
}
}  // namespace

// Decides between exact colours, with one pixel per map entry, and converters that dither into a
// smaller table. It needs color_count and the maps filled in, and sets use_converters, which the
// row and tile selections read afterwards. Returns 1, or -1 on failure.
int allocate_display_colors(img_display& c, int rgb, int kind, int keep) {
  int32_t direct = 0, gray = 0, cube = 0, free_slots = 0;
  if (display::get_color_model(&direct, &gray, &cube, &free_slots) < 0) return -1;
  int64_t gray_levels, cube_bits;
  if (direct) {
    free_slots = cube = 16777216;
    cube_bits = 24;
    gray_levels = 16777216;
  } else {
    const int64_t total = int64_t{free_slots} + cube;
    if (total < 2) {
      img_printf("No colors available for image display\n");
      return -1;
    }
    // Rounds up, so 216 available colours give 8 bits and a cube table of 256 entries.
    cube_bits = ceil_log2(total);
    gray_levels = gray;
    // With no gray levels reported, the cube supplies the estimate, with 2 as the least.
    if (gray_levels == 0 && cube > 0) {
      gray_levels = ctab_cube_root(static_cast<unsigned>(cube));
      if (gray_levels <= 1) gray_levels = 2;
    }
    gray_levels += free_slots;
  }
  const int gray_bits = direct ? 8 : ceil_log2(gray_levels);
  float ratio = 0.75f;
  display::get_color_ratio(&ratio);
  const double b = static_cast<double>(c.color_count) * ratio;

  // At the ratio 0.75, a 256-entry map counts as 192 colours: it is exact with 192 free slots or a
  // cube of 768, and as gray with 96 levels. fixed_indices forces exact colours for any kind, but
  // not for rgb.
  const bool exact = !rgb && ((kind == 2 && (b <= free_slots || 4 * b <= cube)) ||
                              (kind == 1 && static_cast<double>(gray_levels) >= 0.5 * b) || c.fixed_indices);
  if (exact) {
    c.use_converters = false;
    try {
      c.pixels.assign(static_cast<size_t>(c.color_count), 0);
    } catch (const std::bad_alloc&) {
      img_alloc_failed();
      return -1;
    }
    if (c.color_count > 0 &&
        display::alloc_image_colors(c.color_count, c.pixels.data(), c.map_red.data(), c.map_green.data(),
                                    c.map_blue.data(), keep) < 0)
      return -1;
    // A preset device index replaces the allocated pixel. Entries that are negative after the
    // mapping keep the allocated one.
    if (c.fixed_indices && static_cast<int>(c.device_index.size()) >= c.color_count) {
      display::map_index_pixels(c.color_count, c.device_index.data());
      for (int i = 0; i < c.color_count; ++i)
        if (c.device_index[static_cast<size_t>(i)] >= 0) c.pixels[static_cast<size_t>(i)] = c.device_index[static_cast<size_t>(i)];
    }
    return 1;
  }

  c.use_converters = true;
  std::vector<uint8_t> red, green, blue;
  size_t n;
  if (!rgb && kind == 1) {
    // Five or more gray bits are raised to 8, where dither_offset gives 0 and the table has 256
    // entries.
    c.gray_bits = (gray_bits >= 1 && gray_bits <= 4) ? gray_bits : 8;
    c.cube_bits[0] = c.cube_bits[1] = c.cube_bits[2] = 0;
    c.quantize = converter_for(c, 0, 1);
    n = size_t{1} << c.gray_bits;
    if (direct) return 1;
    red.resize(n);
    const int step = 255 / static_cast<int>(n - 1);
    for (size_t i = 0; i < n; ++i) red[i] = static_cast<uint8_t>(static_cast<int>(i) * step);
    green = red;
    blue = red;
  } else {
    cube_split(static_cast<int>(cube_bits), c.cube_bits);
    c.quantize = converter_for(c, rgb, kind);
    // On a direct display true_color computes its pixels itself, so no pixel table is built.
    if (direct) return 1;
    const int rb = c.cube_bits[0], gb = c.cube_bits[1], bb = c.cube_bits[2];
    n = size_t{1} << (rb + gb + bb);
    red.resize(n);
    green.resize(n);
    blue.resize(n);
    // Extracts one band's level from the index and spreads it over 0 to 255. At 2, 2, 2 bits,
    // entry 52 gives 255, 85, 0. A band without bits returns early, since max would be 0 and the
    // division fail.
    auto level = [](size_t e, int shift, int bits) {
      if (bits == 0) return 0;
      const int max = (1 << bits) - 1;
      return static_cast<int>((e >> shift) & static_cast<size_t>(max)) * (255 / max);
    };
    for (size_t e = 0; e < n; ++e) {
      // A single bit holds brightness and not red, matching dither_1bit: entry 0 is black and
      // entry 1 white.
      if (rb == 1 && gb == 0 && bb == 0) {
        red[e] = green[e] = blue[e] = static_cast<uint8_t>(e * 255);
        continue;
      }
      red[e] = static_cast<uint8_t>(level(e, gb + bb, rb));
      green[e] = static_cast<uint8_t>(level(e, bb, gb));
      // In the two-bit cube blue has no bits of its own and is held at the middle value 127.
      blue[e] = static_cast<uint8_t>(bb == 0 && rb == 1 && gb == 1 ? 127 : level(e, 0, bb));
    }
  }
  try {
    c.pixels.assign(n, 0);
  } catch (const std::bad_alloc&) {
    img_alloc_failed();
    return -1;
  }
  if (display::alloc_image_colors(static_cast<int32_t>(n), c.pixels.data(), red.data(), green.data(), blue.data(),
                                  keep) < 0)
    return -1;
  return 1;
}
