// The row steps of a displayed image: remap and index steps on the raw row,
// resampling to the device width (with the exact-colour lookup), and the
// converters that turn values into device pixels by ordered dithering or
// true colour. One template per step, instantiated over the source depth and
// the source of the colours.
#include <algorithm>
#include <cstring>

#include "display/canvas/color_services.h"
#include "image/image.h"
#include "rasterdisplay/image_display.h"

namespace {

// Base ordered-dither matrix, indexed (column mod 4) * 4 + (row mod 4).
constexpr int32_t kDither[16] = {7, 0, -5, -4, -6, -3, 6, 1, 4, 3, -8, -1, -7, -2, 5, 2};

// The comparison is case-sensitive and covers the whole name, so only these exact capitals select
// the table-driven steps below over the library's own.
bool external(const char* name) { return std::strcmp(name, "EXTERNAL") == 0; }

// The raw row of a depth class, and of a band.
template <class T> T* raw(img_handle& h);
// The element type must be the one by_depth picks for h.bits, or a step would read the pointer of
// another depth.
template <> uint8_t* raw<uint8_t>(img_handle& h) { return h.row8; }
template <> uint16_t* raw<uint16_t>(img_handle& h) { return h.row16; }
template <> int32_t* raw<int32_t>(img_handle& h) { return h.row32; }
template <class T> T* band(img_handle& h, int k);
template <> uint8_t* band<uint8_t>(img_handle& h, int k) { return h.rgb8[k]; }
template <> uint16_t* band<uint16_t>(img_handle& h, int k) { return h.rgb16[k]; }
template <> int32_t* band<int32_t>(img_handle& h, int k) { return h.rgb32[k]; }

// Fills a step slot that has no work, so the slot holds a callable function instead of null.
void no_step(img_display&) {}

// Library steps set on the handle at open (stretch, colour-map index offset).
void library_remap(img_display& c) { c.h.stretch_row(c.h); }
// Runs the lookup set on the handle. select_index_steps installs it only after finding lookup_row
// non-null, so there is no test here.
void library_index(img_display& c) { c.h.lookup_row(c.h); }

// Replaces values in place through a table whose entry 0 belongs to value ch.first. Values beyond
// either end take the nearest end entry: with first 10 and five entries, 3 reads entry 0 and 20
// reads entry 4. A null row or an empty table leaves the values unchanged.
template <class T>
void remap_values(T* v, int n, const img_remap_channel& ch, bool keep_nodata) {
  if (!v || ch.table.empty()) return;
  const int64_t lo = ch.first, hi = ch.first + static_cast<int64_t>(ch.table.size()) - 1;
  for (int i = 0; i < n; ++i) {
    int64_t x = v[i];
    // The marker is recognised only in 32-bit rows. The test has to precede the clamp, which would
    // turn the marker into an ordinary end value of the table.
    if constexpr (sizeof(T) == 4)
      if (keep_nodata && x == kDisplayNoData) continue;
    x = std::clamp(x, lo, hi);
    v[i] = static_cast<T>(ch.table[static_cast<size_t>(x - lo)]);
  }
}

template <class T>
void remap_row(img_display& c) {
  remap_values(raw<T>(c.h), c.win_cols, c.h.remap.channel[0], true);
}
template <class T>
void remap_rgb(img_display& c) {
  for (int k = 0; k < 3; ++k) remap_values(band<T>(c.h, k), c.win_cols, c.h.remap.channel[k], true);
}
// Remaps values that already lie in out_row, so it runs over dev_cols where remap_row runs over
// win_cols. It serves the special readers, whose sampling step does not touch the raw row.
void remap_out_row(img_display& c) {
  remap_values(c.out_row, static_cast<int>(c.dev_cols), c.h.remap.channel[0], true);
}

// Index offset of an EXTERNAL colour map: values outside first..last take the
// outside entry, the others count from the base entry.
template <class T>
void index_values(img_display& c, T* v, int n) {
  const img_colormap_desc& m = c.h.colormap;
  if (!v || m.count == 0) return;
  for (int i = 0; i < n; ++i) {
    const int64_t x = v[i];
    // With first 1, last 10 and base_slot 2, value 3 becomes 4. The result is narrowed to T, so
    // the slots of an 8-bit row must fit in 0 to 255.
    v[i] = static_cast<T>(x < m.first || x > m.last ? m.outside_slot : x - m.first + m.base_slot);
  }
}
template <class T>
void index_row(img_display& c) { index_values(c, raw<T>(c.h), c.win_cols); }
void index_out_row(img_display& c) { index_values(c, c.out_row, static_cast<int>(c.dev_cols)); }

// Pixel of a colour-map entry; a value outside the table shows entry 0.
inline int32_t pixel_of(const img_display& c, int64_t v) {
  // An empty table has to be caught first, because the fallback to entry 0 needs at least one
  // entry.
  const size_t n = c.pixels.size();
  return n == 0 ? 0 : c.pixels[v >= 0 && static_cast<size_t>(v) < n ? static_cast<size_t>(v) : 0];
}

// col_list names the raw column shown at each device column, so 0, 0, 1, 1 doubles two pixels and
// 0, 2, 4 drops every second one. It must hold at least dev_cols entries, each inside the raw row.
template <class T>
void sample(img_display& c) {
  const T* r = raw<T>(c.h);
  const int32_t* col = c.h.col_list.data();
  for (uint32_t i = 0; i < c.dev_cols; ++i) c.out_row[i] = static_cast<int32_t>(r[col[i]]);
}
// Samples and looks up in one pass for exact colours, so out_row holds finished device pixels and
// needs no converter afterwards.
template <class T>
void sample_lookup(img_display& c) {
  const T* r = raw<T>(c.h);
  const int32_t* col = c.h.col_list.data();
  for (uint32_t i = 0; i < c.dev_cols; ++i) c.out_row[i] = pixel_of(c, r[col[i]]);
}
template <class T>
void sample_rgb(img_display& c) {
  const int32_t* col = c.h.col_list.data();
  for (int k = 0; k < 3; ++k) {
    const T* r = band<T>(c.h, k);
    for (uint32_t i = 0; i < c.dev_cols; ++i) c.out_band[k][i] = static_cast<int32_t>(r[col[i]]);
  }
}
// Must run once per row: a second pass would take the pixels just written for colour-map indices.
void lookup_in_place(img_display& c) {
  for (uint32_t i = 0; i < c.dev_cols; ++i) c.out_row[i] = pixel_of(c, c.out_row[i]);
}

// Tile steps: n output values from the positions of a tile's offset table.
void no_tile_step(img_display&, int, const int32_t*) {}
// The offsets count from the start of the raw row, and out_row needs room for n values.
template <class T>
void sample_n(img_display& c, int n, const int32_t* offsets) {
  const T* r = raw<T>(c.h);
  for (int i = 0; i < n; ++i) c.out_row[i] = static_cast<int32_t>(r[offsets[i]]);
}
template <class T>
void sample_lookup_n(img_display& c, int n, const int32_t* offsets) {
  const T* r = raw<T>(c.h);
  for (int i = 0; i < n; ++i) c.out_row[i] = pixel_of(c, r[offsets[i]]);
}
template <class T>
void sample_rgb_n(img_display& c, int n, const int32_t* offsets) {
  for (int k = 0; k < 3; ++k) {
    const T* r = band<T>(c.h, k);
    for (int i = 0; i < n; ++i) c.out_band[k][i] = static_cast<int32_t>(r[offsets[i]]);
  }
}
// The offset table goes unused because out_row is already in output order; the parameter only
// keeps the signature of a tile step.
void lookup_in_place_n(img_display& c, int n, const int32_t*) {
  for (int i = 0; i < n; ++i) c.out_row[i] = pixel_of(c, c.out_row[i]);
}
// by_depth takes a template as its parameter, which C++ allows for class templates but not for
// function templates, hence these wrappers around the step functions.
template <class T> struct SampleN { static constexpr display_tile_step_fn fn = sample_n<T>; };
template <class T> struct SampleLookupN { static constexpr display_tile_step_fn fn = sample_lookup_n<T>; };

// Turns the run-time depth into an instantiation: up to 8 bits, 1-bit rows included, means one
// byte per value, 9 to 16 means uint16_t, and anything wider int32_t. The deduced return type
// requires the three fn members to share one type.
template <template <class> class Step>
auto by_depth(int bits) {
  if (bits <= 8) return Step<uint8_t>::fn;
  if (bits <= 16) return Step<uint16_t>::fn;
  return Step<int32_t>::fn;
}
template <class T> struct RemapRow { static constexpr display_step_fn fn = remap_row<T>; };
template <class T> struct RemapRgb { static constexpr display_step_fn fn = remap_rgb<T>; };
template <class T> struct IndexRow { static constexpr display_step_fn fn = index_row<T>; };
template <class T> struct Sample { static constexpr display_step_fn fn = sample<T>; };
template <class T> struct SampleLookup { static constexpr display_step_fn fn = sample_lookup<T>; };
template <class T> struct SampleRgb { static constexpr display_step_fn fn = sample_rgb<T>; };

// ---- converters ----

// Where the red, green and blue of output position d come from.
enum class Source { Map, Rgb, Packed };

// Follows the rule of pixel_of for one column of the colour map: out of range reads entry 0, and
// an empty column gives 0.
inline uint8_t entry(const std::vector<uint8_t>& t, int64_t v) {
  const size_t n = t.size();
  return n == 0 ? 0 : t[v >= 0 && static_cast<size_t>(v) < n ? static_cast<size_t>(v) : 0];
}

// Delivers three intensities from 0 to 255, before dithering. Map uses one value as index into all
// three columns, Rgb takes one value per band, and Packed splits one value with red in the low
// byte, so 0x030201 gives 1, 2, 3.
template <Source S>
inline void colour_at(const img_display& c, uint32_t d, int32_t& r, int32_t& g, int32_t& b) {
  if constexpr (S == Source::Map) {
    const int32_t v = c.out_row[d];
    r = entry(c.map_red, v), g = entry(c.map_green, v), b = entry(c.map_blue, v);
  } else if constexpr (S == Source::Rgb) {
    r = entry(c.map_red, c.out_band[0][d]);
    g = entry(c.map_green, c.out_band[1][d]);
    b = entry(c.map_blue, c.out_band[2][d]);
  } else {
    const uint32_t v = static_cast<uint32_t>(c.out_row[d]);
    r = v & 255, g = (v >> 8) & 255, b = (v >> 16) & 255;
    // When a packed image has a colour map, each byte is an index into its own column and not yet
    // an intensity.
    if (c.color_count > 0) r = entry(c.map_red, r), g = entry(c.map_green, g), b = entry(c.map_blue, b);
  }
}

inline int32_t clamp255(int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Keeps the top bits of each band and packs red above green above blue. With 2, 2, 2 bits and zero
// offsets, the colour 200, 100, 0 gives levels 3, 1, 0 and index 52. allocate_display_colors fills
// the pixel table in this same order, so the two must change together.
template <Source S>
void dither_cube(img_display& c, int y) {
  const int rb = c.cube_bits[0], gb = c.cube_bits[1], bb = c.cube_bits[2];
  for (uint32_t d = 0; d < c.dev_cols; ++d) {
    int32_t r, g, b;
    colour_at<S>(c, d, r, g, b);
    // The clamp keeps each level inside its bit field: at 2 bits, 250 + 28 would otherwise shift
    // down to 4 and run into the neighbouring field.
    r = clamp255(r + dither_offset(rb, static_cast<int>(d), y));
    g = clamp255(g + dither_offset(gb, static_cast<int>(d), y));
    b = clamp255(b + dither_offset(bb, static_cast<int>(d), y));
    int64_t index = 0;
    if (rb) index |= int64_t{r >> (8 - rb)} << (gb + bb);
    if (gb) index |= int64_t{g >> (8 - gb)} << bb;
    if (bb) index |= b >> (8 - bb);
    c.conv_row[d] = pixel_of(c, index);
  }
}

// Thresholds the mean of the three bands at 128 after an offset of -64 to 56. A mean of 100 gives
// entry 1 where the offset is 56 and entry 0 where it is 0, so middle grays turn into a pattern.
template <Source S>
void dither_1bit(img_display& c, int y) {
  for (uint32_t d = 0; d < c.dev_cols; ++d) {
    int32_t r, g, b;
    colour_at<S>(c, d, r, g, b);
    const int32_t v = clamp255((r + g + b) / 3 + dither_offset(1, static_cast<int>(d), y));
    c.conv_row[d] = pixel_of(c, v >> 7);
  }
}

// Reads the red column alone, which stands for all three in a gray map. At 8 gray bits the offset
// is 0 and the shift is 0, so the intensity itself is the index.
void dither_gray(img_display& c, int y) {
  const int k = c.gray_bits;
  for (uint32_t d = 0; d < c.dev_cols; ++d) {
    const int32_t g = clamp255(entry(c.map_red, c.out_row[d]) + dither_offset(k, static_cast<int>(d), y));
    c.conv_row[d] = pixel_of(c, g >> (8 - k));
  }
}

// Builds conv_row with red in the low byte, then has map_rgb_pixels turn the row into device
// pixels in place. The pixel table is not used on this path.
template <Source S>
void true_color(img_display& c, int) {
  // Packed values without a colour map already have the layout built below, so they are copied as
  // they are.
  if (S == Source::Packed && c.color_count == 0) {
    std::copy(c.out_row, c.out_row + c.dev_cols, c.conv_row.begin());
  } else {
    for (uint32_t d = 0; d < c.dev_cols; ++d) {
      int32_t r, g, b;
      colour_at<S>(c, d, r, g, b);
      c.conv_row[d] = r | g << 8 | b << 16;
    }
  }
  display::map_rgb_pixels(static_cast<int32_t>(c.dev_cols), c.conv_row.data());
}

}  // namespace

// Scales the base range of -8 to 7 to the size of one level: -64 to 56 against a step of 128 at 1
// bit, -8 to 7 against 16 at 4 bits. Other bit counts give 0, so 8-bit bands pass undithered. The
// masks repeat the matrix every four pixels both ways.
int32_t dither_offset(int bits, int col, int row) {
  const int32_t base = kDither[(col & 3) * 4 + (row & 3)];
  switch (bits) {
    case 1: return base * 8;
    case 2: return base * 4;
    case 3: return base * 2;
    case 4: return base;
  }
  return 0;
}

// Reads cube_bits, which must therefore be set before the call. Gray is decided first because its
// cube_bits are zero and their sum would select a colour cube. A set rgb overrides kind; otherwise
// kind 2 treats values as map indices and the remaining kinds as packed colours.
display_converter_fn converter_for(const img_display& c, int rgb, int kind) {
  if (!rgb && kind == 1) return dither_gray;
  const int total = c.cube_bits[0] + c.cube_bits[1] + c.cube_bits[2];
  if (total == 24) {
    if (rgb) return true_color<Source::Rgb>;
    return kind == 2 ? true_color<Source::Map> : true_color<Source::Packed>;
  }
  if (total == 1) {
    if (rgb) return dither_1bit<Source::Rgb>;
    return kind == 2 ? dither_1bit<Source::Map> : dither_1bit<Source::Packed>;
  }
  if (rgb) return dither_cube<Source::Rgb>;
  return kind == 2 ? dither_cube<Source::Map> : dither_cube<Source::Packed>;
}

// The two slots rank their sources differently: an external remap table wins over stretch_row,
// while lookup_row wins over an external colour map.
int select_index_steps(img_display& c) {
  img_handle& h = c.h;
  if (external(h.remap.name) && h.remap.channel[0].present)
    c.remap_step = by_depth<RemapRow>(h.bits);
  else
    c.remap_step = h.stretch_row ? library_remap : no_step;
  if (h.lookup_row)
    c.index_step = library_index;
  else if (external(h.colormap.name))
    c.index_step = by_depth<IndexRow>(h.bits);
  else
    c.index_step = no_step;
  return 1;
}

int select_index_steps_rgb(img_display& c) {
  img_handle& h = c.h;
  bool any = false;
  // One present channel is enough, since remap_values passes over a channel whose table is empty.
  for (const auto& ch : h.remap.channel) any = any || ch.present;
  if (external(h.remap.name) && any)
    c.remap_step = by_depth<RemapRgb>(h.bits);
  else
    c.remap_step = h.stretch_row ? library_remap : no_step;
  c.index_step = no_step;
  return 1;
}

// Needs the colour set-up done first, because use_converters decides whether the sampling step
// leaves plain values or device pixels in out_row. Returns -1 if the row buffers cannot be
// allocated.
int select_row_converters(img_display& c, int keep) {
  img_handle& h = c.h;
  select_index_steps(c);
  c.rgb = false;
  c.special_reader = c.display_access && (h.type == IMG_RLC || h.type == IMG_TIFF || h.type == IMG_GRID);
  // With keep equal to 1, a 1-bit row keeps its plain values even when exact colours were chosen.
  if (h.bits == 1 && keep == 1)
    c.sample_step = c.special_reader ? no_step : by_depth<Sample>(8);
  else if (c.use_converters)
    c.sample_step = c.special_reader ? no_step : by_depth<Sample>(h.bits);
  else
    c.sample_step = c.special_reader ? lookup_in_place : by_depth<SampleLookup>(h.bits);
  // The steps selected above work on the raw row. Here the external ones are swapped for their
  // out_row forms, and a grid gets neither step.
  if (c.special_reader) {
    if (h.type == IMG_GRID) {
      c.remap_step = no_step;
      c.index_step = no_step;
    } else {
      if (external(h.remap.name) && h.remap.channel[0].present) c.remap_step = remap_out_row;
      if (external(h.colormap.name)) c.index_step = index_out_row;
    }
  }
  try {
    // Sized for the wider of the two, since out_row can also take unsampled values, as in
    // copy_row: 100 device columns over a 400-column window need 400.
    const size_t width = std::max<size_t>(c.dev_cols, static_cast<size_t>(c.win_cols));
    c.own_out_row.assign(width, 0);
    c.conv_row.assign(width, 0);
  } catch (const std::bad_alloc&) {
    img_alloc_failed();
    return -1;
  }
  // The assigns above can move the storage, so the row pointers are bound only after them.
  c.bind_out_rows();
  // The 1-bit decoders deliver the window (or the sampled columns).
  if (h.bits == 1) img_ccitt_bind(h, !c.special_reader);
  return 1;
}

// Overwrites special_reader with a longer list of types than the row path uses, so whichever
// selection runs last decides the flag.
int select_tile_converters(img_display& c, int keep) {
  img_handle& h = c.h;
  const int t = h.type;
  c.special_reader = c.display_access &&
                     (t == IMG_RLC || t == IMG_TIFF || t == IMG_GRID || t == IMG_IMAGINE || t == IMG_ADRG);
  if ((h.bits == 1 && keep == 1) || c.use_converters)
    c.tile_step = c.special_reader ? no_tile_step : by_depth<SampleN>(h.bits == 1 ? 8 : h.bits);
  else
    c.tile_step = c.special_reader ? lookup_in_place_n : by_depth<SampleLookupN>(h.bits);
  return 1;
}

// The template has internal linkage through the unnamed namespace; these three give it names that
// other files can call.
void sample_rgb8_n(img_display& c, int n, const int32_t* offsets) { sample_rgb_n<uint8_t>(c, n, offsets); }
void sample_rgb16_n(img_display& c, int n, const int32_t* offsets) { sample_rgb_n<uint16_t>(c, n, offsets); }
void sample_rgb32_n(img_display& c, int n, const int32_t* offsets) { sample_rgb_n<int32_t>(c, n, offsets); }

// A value of 0 yields pixel 0 rather than the pixel of entry 0, while a nonzero value outside the
// table still falls back to entry 0.
void lookup_nonzero(img_display& c, int n, int32_t* target) {
  for (int i = 0; i < n; ++i) target[i] = c.out_row[i] != 0 ? pixel_of(c, c.out_row[i]) : 0;
}

int select_row_converters_rgb(img_display& c) {
  img_handle& h = c.h;
  select_index_steps_rgb(c);
  c.rgb = true;
  c.special_reader = c.display_access && h.type == IMG_TIFF;
  // Bands are sampled as plain values in either colour mode; turning them into pixels is left to
  // the converter.
  c.sample_step = c.special_reader ? no_step : by_depth<SampleRgb>(h.bits);
  try {
    for (auto& b : c.own_out_band) b.assign(std::max<size_t>(c.dev_cols, static_cast<size_t>(c.win_cols)), 0);
    c.own_out_row.assign(std::max<size_t>(c.dev_cols, static_cast<size_t>(c.win_cols)), 0);
    c.conv_row.assign(std::max<size_t>(c.dev_cols, static_cast<size_t>(c.win_cols)), 0);
  } catch (const std::bad_alloc&) {
    img_alloc_failed();
    return -1;
  }
  c.bind_out_rows();
  return 1;
}

namespace {
template <class T>
void copy_values(const T* in, int32_t* out, int n) {
  // A null source leaves the previous output values standing instead of clearing them.
  if (!in || !out) return;
  for (int i = 0; i < n; ++i) out[i] = static_cast<int32_t>(in[i]);
}
}  // namespace

// Copies the first n raw values one to one, without col_list, and points out_row at the copy so
// that later steps read it. n must not exceed the size of own_out_row.
void copy_row(img_display& c, int n) {
  img_handle& h = c.h;
  if (h.bits <= 8) copy_values(h.row8, c.own_out_row.data(), n);
  else if (h.bits <= 16) copy_values(h.row16, c.own_out_row.data(), n);
  else copy_values(h.row32, c.own_out_row.data(), n);
  c.out_row = c.own_out_row.data();
}

// Band form of copy_row: each out_band pointer is redirected to its own buffer, which must hold n
// values.
void copy_rgb(img_display& c, int n) {
  img_handle& h = c.h;
  for (int k = 0; k < 3; ++k) {
    if (h.bits <= 8) copy_values(h.rgb8[k], c.own_out_band[k].data(), n);
    else if (h.bits <= 16) copy_values(h.rgb16[k], c.own_out_band[k].data(), n);
    else copy_values(h.rgb32[k], c.own_out_band[k].data(), n);
    c.out_band[k] = c.own_out_band[k].data();
  }
}

// Goes from raw values straight to pixels in target, leaving out_row alone and applying no column
// sampling.
void lookup_row(img_display& c, int32_t* target, int n) {
  img_handle& h = c.h;
  for (int i = 0; i < n; ++i) {
    const int64_t v = h.bits <= 8 ? h.row8[i] : h.bits <= 16 ? h.row16[i] : h.row32[i];
    target[i] = pixel_of(c, v);
  }
}
