// BIL, BIP and BSQ images (types 8, 9, 11): the openers for one band, all
// bands and three-band composites, and the standard writer's create and
// header steps. Rows move through the routines of rowaccess.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "image/bil/bil_files.h"
#include "image/colormap.h"
#include "image/descriptions.h"
#include "image/drivers.h"
#include "image/rowaccess.h"
#include "image/single_image.h"
#include "image/bil/std.h"
#include "image/utilities.h"

namespace {

// Opens band-interleaved images for reading and sets up new ones for writing, by filling an
// img_handle with sizes, offsets, buffers and row routines. On reading, open_common checks the
// text header and opens the data, then the opener picks colours and stretch, sizes the rows,
// proves the file long enough and positions it. On writing, std_create must come before
// std_header_write, which takes the path and band choice from g_writer. The last header read stays
// in g_header until it is forgotten or replaced. std_driver hands all of this out as one function
// table per type.
img_bil_header g_header{};     // header of the last open
// Set as soon as a header has been parsed, before its values are checked, and cleared by the two
// forget functions.
bool g_header_valid = false;
// Carries the output's path and band choice from std_create to std_header_write. There is a single
// instance, so each std_create replaces the path of the output before it.
struct Writer {
  std::string path;
  // 0 writes all bands and 1 a single band; std_header_write refuses other values.
  int band_value = 0;
  img_bil_header header{};
};
Writer g_writer;

img_step_fn lookup_for(int bits) {
  const int cls = img_depth_class(bits);
  // Any depth class other than 8 and 16 takes the 32-bit routine.
  return cls == 8 ? img_remap8 : cls == 16 ? img_remap16 : img_remap32;
}
img_step_fn stretch_for(int bits, bool rgb) {
  // Samples of up to 8 bits already lie within 0 to 255 and need no scaling for display.
  if (bits <= 8) return nullptr;
  if (bits <= 16) return rgb ? std_stretch16_rgb : std_stretch16;
  return rgb ? std_stretch32_rgb : std_stretch32;
}

// Band row bytes by depth; -1 (after the message) for other depths.
int band_row_bytes_for(int bits, int64_t cols) {
  const int64_t n = img_band_row_bytes(bits, cols);
  if (n < 0) {
    img_printf("Standard %d-Bit data not supported\n", bits);
    return -1;
  }
  // A row too large gives -2 without a message, so callers must test for a negative result and not
  // for -1 alone.
  return img_size_ok(n, 1) ? static_cast<int>(n) : -2;
}

// Stretch limits of one band from the statistics: false when none.
bool band_stretch(const img_bil_header& st, int band, int bits, int32_t& mn, int32_t& mx, float& scale) {
  if (band < 1 || band > 10 || !st.stat_present[band]) return false;
  double lo, hi;
  if (st.stretch_low[band] < st.stretch_high[band]) {
    lo = st.stretch_low[band];
    hi = st.stretch_high[band];
  } else if (st.stat_std[band] >= 0) {
    lo = st.stat_mean[band] - 2.0 * st.stat_std[band];
    hi = st.stat_mean[band] + 2.0 * st.stat_std[band];
  } else {
    lo = st.stat_min[band];
    hi = st.stat_max[band];
  }
  // The highest sample value for the depth, 65535 at 16 bits.
  const double top = bits >= 32 ? 4294967295.0 : static_cast<double>((int64_t{1} << bits) - 1);
  // Drops the fraction, then holds the limit within the sample range: a lower limit of -50.7
  // becomes -50 and then 0.
  lo = std::clamp(static_cast<double>(static_cast<int64_t>(lo)), 0.0, top);
  hi = std::clamp(static_cast<double>(static_cast<int64_t>(hi)), 0.0, top);
  // A 32-bit limit can exceed int32_t, and converting such a double directly is undefined. Going
  // through int64_t keeps the low 32 bits, so 4294967295 is stored as -1.
  mn = static_cast<int32_t>(static_cast<int64_t>(lo));
  mx = static_cast<int32_t>(static_cast<int64_t>(hi));
  // Equal limits would divide by zero, so they get a fixed scale.
  scale = hi - lo > 0 ? static_cast<float>(256.0 / (hi - lo)) : 256.0f;
  return true;
}

void read_stats(const char* path, img_bil_header& st) {
  // The defaults must be set first: without a .stx file nothing else is stored, and band_stretch
  // then finds no band present. A missing file is therefore no error here.
  img_bil_header_init(st);
  stx_read(path, st.stat_present, st.stat_min, st.stat_max, st.stat_mean, st.stat_std, st.stretch_low,
           st.stretch_high);
}

// The identity colormap of 257 entries over 0..255 for stretched display.
int identity_colours(img_handle& h) {
  img_colormap m;
  const int n = img_colormap_identity(m);
  if (n < 0) return -1;
  h.colormap.count = n;
  h.colormap.first = 0;
  h.colormap.last = 255;
  h.colormap.base_slot = 1;
  h.colormap.red = std::move(m.red);
  h.colormap.green = std::move(m.green);
  h.colormap.blue = std::move(m.blue);
  return 1;
}

// Header checks shared by both openers; fills the handle's size fields and
// the row layout. Returns the band row bytes, or -1.
int layout_rows(img_handle& h, const img_bil_header& hd, int layout) {
  const int brb = band_row_bytes_for(h.bits, h.cols);
  if (brb < 0) return -1;
  int band_rb = brb;
  if (hd.band_row_bytes != 0) {
    if (hd.band_row_bytes < brb) {
      img_printf("Inconsistent value for BANDROWBYTES in header");
      return -1;
    }
    band_rb = hd.band_row_bytes;
  }
  // A BSQ row holds one band, while BIL and BIP rows hold all bands side by side.
  const int64_t rb = layout == IMG_BSQ ? band_rb : int64_t{h.bands} * band_rb;
  // For BSQ the total over all bands is checked too, since the raw buffer made later holds one row
  // of each band.
  if (!img_size_ok(rb * (layout == IMG_BSQ ? h.bands : 1), 2) || !img_size_ok(rb, 1)) return -1;
  int64_t row_bytes = rb;
  if (hd.total_row_bytes != 0) {
    if (hd.total_row_bytes < rb) {
      img_printf("Inconsistent value for TOTALROWBYTES in header");
      return -1;
    }
    row_bytes = hd.total_row_bytes;
  }
  h.band_row_bytes = band_rb;
  h.row_bytes = static_cast<int32_t>(row_bytes);
  return band_rb;
}

// The rows the header declares must lie in the file behind its skipped bytes
// (each band of a BSQ file followed by its gap) before buffers are made.
int data_check(const img_handle& h, const img_bil_header& hd, int layout, const char* path) {
  const int64_t bands = layout == IMG_BSQ ? hd.bands : 1;
  // Gaps count only between bands: 3 bands with a gap of 10 bytes need 20 extra bytes, and a file
  // may end right after its last band.
  const int64_t gaps = layout == IMG_BSQ ? (bands - 1) * int64_t{hd.band_gap_bytes} : 0;
  if (!img_data_fits(h.file, int64_t{hd.skip_bytes} + gaps, int64_t{h.rows} * bands, h.row_bytes)) {
    img_printf("Standard image %s ends before its image data\n", path);
    return -1;
  }
  return 0;
}

int open_common(img_handle& h, const char* path, int type, img_bil_header& hd) {
  h.type = type;
  if (bil_header_read(path, hd) < 0) return -1;
  // Kept before the checks below, so the header can still be asked for after an open that failed
  // on them.
  g_header = hd;
  g_header_valid = true;
  // Ruling out zero and negative values here lets the size products and seeks that follow work
  // with sane signs.
  if (hd.rows <= 0 || hd.cols <= 0 || hd.bands <= 0 || hd.skip_bytes < 0 || hd.band_gap_bytes < 0) return -1;
  // Row buffers of all bands must fit a 32-bit size.
  if (!img_size_ok(int64_t{hd.cols} * hd.bands, 8)) return -1;
  h.file = std::fopen(path, "rb");
  if (!h.file) return -1;
  // Leaves the stream behind the skipped bytes; bil_open later moves on from here with relative
  // seeks, so nothing may move it in between.
  if (img_seek(h.file, hd.skip_bytes, SEEK_SET) != 0) return -1;
  h.byte_order = hd.byte_order;
  h.rows = hd.rows;
  h.cols = hd.cols;
  h.bits = hd.bits;
  h.bands = hd.bands;
  h.band_gap = hd.band_gap_bytes;
  h.value_signed = hd.pixel_signed;
  // Floating-point samples are delivered as their values truncated toward
  // zero; only single precision is read.
  if (hd.pixel_float && hd.bits != 32) {
    img_printf("Standard image %s holds %d-bit floating-point samples: not supported\n", path, hd.bits);
    return -1;
  }
  h.value_float = hd.pixel_float;
  h.nodata_declared = hd.nodata_given != 0;
  h.nodata = hd.nodata;
  return 1;
}

// The display stretches integer samples: floating-point ones are refused.
bool float_display_refused(const img_handle& h, const char* path) {
  if (!h.value_float) return false;
  img_printf("Standard image %s holds floating-point samples: not displayed\n", path);
  return true;
}

// Value reads of 32-bit samples that a cell cannot hold: unsigned samples
// above the largest cell value (read as negative cells otherwise) and
// floating-point samples that are not finite or lie outside the cell range
// (held at its ends, or 0 for not-a-number, otherwise). The row is refused,
// naming the first such sample, as the TIFF reader refuses its own.
struct SampleCheck {
  img_row_fn read = nullptr;
  int values_per_column = 1;
  std::string path;
};

// Stands in for the plain read routine as the handle's row_transfer: it calls that routine first,
// then looks at each sample in the row. bil_open installs it for 32-bit value reads of unsigned or
// floating-point samples; signed integers always fit a cell.
int checked_read(img_handle& h, int row) {
  const auto* c = static_cast<const SampleCheck*>(h.driver_data.get());
  if (!c || !c->read || c->read(h, row) < 0) return -1;
  if (!h.row32) return 0;
  const int64_t n = int64_t{std::max(0, h.win_cols)} * c->values_per_column;
  for (int64_t i = 0; i < n; ++i) {
    // The sample's raw 32 bits, whatever their type; memcpy below turns them into a float without
    // breaking the aliasing rules.
    const int32_t bits = h.row32[i];
    if (h.value_float) {
      float f;
      std::memcpy(&f, &bits, sizeof f);
      // The declared no-data value (NaN or one beyond the cells) is a
      // missing cell, not a sample to hold.
      if (h.nodata_declared) {
        // The header's value is narrowed to float before comparing, because the samples are
        // floats: a declared 0.1 as a double would never equal a stored 0.1f. The second test
        // matches NaN with NaN, which == does not.
        const float d = static_cast<float>(h.nodata);
        if (f == d || (f != f && d != d)) continue;
      }
      // The negated form also catches NaN. The upper bound itself is excluded because the largest
      // int32_t is 2147483647.
      if (!(f > -2147483648.0f && f < 2147483648.0f)) {
        img_printf("Standard image %s holds the floating-point sample %g (row %d), outside the range of a grid cell\n",
                   c->path.c_str(), static_cast<double>(f), row + 1);
        return -1;
      }
    } else if (!h.value_signed && bits < 0 &&
               !(h.nodata_declared && h.nodata == static_cast<double>(static_cast<uint32_t>(bits)))) {
      // An unsigned sample above 2147483647 shows up as negative bits. A declared no-data value is
      // let through by the test above: with NODATA 4294967295, bits of -1 match it.
      img_printf("Unsigned 32 bit samples above 2147483647 are not supported: %s holds %u (row %d)\n", c->path.c_str(),
                 static_cast<uint32_t>(bits), row + 1);
      return -1;
    }
  }
  return 0;
}

// The header's LAYOUT decides how rows are stored; the type (the file's
// extension) only when the header has none.
int stored_layout(const img_bil_header& hd, int type) {
  return hd.layout == IMG_BIL || hd.layout == IMG_BIP || hd.layout == IMG_BSQ ? hd.layout : type;
}

}  // namespace

// Band 0 opens all bands as values and a band from 1 opens that one; a mode other than 0 asks for
// display and needs a single band. On success the result is 1, with the stream at the first byte
// to read and the row routines, offsets and buffers set.
int bil_open(img_handle& h, const char* path, int band, int mode, int type) {
  if (mode != 0 && band == 0) return -1;
  img_bil_header hd;
  if (open_common(h, path, type, hd) < 0) return -1;
  int layout = stored_layout(hd, type);
  // With one band, 1-bit BIP is stored just as BIL, so the BIL routines serve. Several interleaved
  // 1-bit bands are refused.
  if (layout == IMG_BIP && h.bits == 1) {
    if (h.bands > 1) return -1;
    layout = IMG_BIL;
  }
  if (band > h.bands || band < 0) {
    img_printf("Invalid band number, %s has %d band(s)\n", path, h.bands);
    return -1;
  }
  const bool one = band != 0 || mode != 0;
  const bool display = mode != 0;
  if (display && float_display_refused(h, path)) return -1;
  h.colormap.count = 0;
  h.colormap.stretch_scale = 0;
  // A colour file applies to single-band images only, and its absence is no error: count then
  // stays 0 and the stretch below takes over.
  if (h.bands == 1) {
    int first = 0, last = 0;
    const int n = clr_read(path, h.colormap.red, h.colormap.green, h.colormap.blue, first, last);
    if (n > 0) {
      h.colormap.count = n;
      h.colormap.first = first;
      h.colormap.last = last;
      if (display) h.lookup_row = lookup_for(h.bits);
    }
  }
  img_bil_header st;
  read_stats(path, st);
  // band_stretch stands first because it also stores the limits in the colormap. Moved behind the
  // other tests, it would be skipped for value reads, shallow depths and images with colours.
  if (band_stretch(st, band, h.bits, h.colormap.stretch_min, h.colormap.stretch_max, h.colormap.stretch_scale) &&
      h.bits > 8 && display && h.colormap.count == 0)
    h.stretch_row = stretch_for(h.bits, false);
  // One-bit images always display over 0 to 1, whatever the statistics say.
  if (display && h.bits == 1) {
    h.colormap.stretch_min = 0;
    h.colormap.stretch_max = 1;
    h.colormap.stretch_scale = 0;
  }
  if (display && h.bits > 8 && h.colormap.count == 0) {
    // Without statistics the whole sample range is spread over the display: at 16 bits the scale
    // is 256 / 65536 = 0.00390625 with limits 0 and 65535.
    if (h.colormap.stretch_scale == 0) {
      const double range = h.bits >= 32 ? 4294967296.0 : static_cast<double>(int64_t{1} << h.bits);
      h.colormap.stretch_scale = static_cast<float>(256.0 / range);
      h.colormap.stretch_min = 0;
      h.colormap.stretch_max = static_cast<int32_t>(static_cast<int64_t>(range - 1));
    }
    h.stretch_row = stretch_for(h.bits, false);
    if (identity_colours(h) < 0) return -1;
    h.lookup_row = lookup_for(h.bits);
  }
  const int brb = layout_rows(h, hd, layout);
  if (brb < 0 || data_check(h, hd, layout, path) < 0) return -1;
  img_read_routines r;
  // Display is always one band, as band 0 was refused for it above.
  if (!std_read_routines(layout, one ? IMG_ONE_BAND : IMG_ALL_BANDS, h.bits, r)) {
    img_printf("Standard %d-Bit data not supported\n", h.bits);
    return -1;
  }
  h.row_transfer = r.read;
  h.row_transform = r.unpack;
  if (!display && h.bits == 32 && (h.value_float || !h.value_signed)) {
    auto check = std::make_shared<SampleCheck>();
    // The plain routine must be saved here, since row_transfer is about to be replaced by the
    // wrapper.
    check->read = r.read;
    // Reading all bands puts every band's samples in the row, so the check has to cover columns
    // times bands.
    check->values_per_column = one ? 1 : h.bands;
    check->path = path;
    h.driver_data = check;
    h.row_transfer = checked_read;
  }
  if (band > 0) {
    if (layout == IMG_BIL) {
      h.band_offset = (band - 1) * brb;
      // Steps to the band within the first row: band 3 with band rows of 100 bytes starts 200
      // bytes in.
      if (img_seek(h.file, int64_t{band - 1} * brb, SEEK_CUR) != 0) return -1;
    } else if (layout == IMG_BSQ) {
      // Passes over whole bands, each with its gap. The 64-bit factors come first, since the
      // product can exceed 32 bits in a large file.
      if (img_seek(h.file, int64_t{band - 1} * (int64_t{h.row_bytes} * h.rows + h.band_gap), SEEK_CUR) != 0) return -1;
      // An offset into the raw buffer, where the rows of the bands follow each other, and not into
      // the file.
      h.band_offset = (band - 1) * h.row_bytes;
    } else {
      // In BIP the bands alternate sample by sample, so the offset counts samples and not bytes,
      // and the stream stays at the start of the row.
      h.band_offset = band - 1;
    }
  } else {
    // With all bands wanted there is no band to skip to, and the field holds the size of one band
    // row instead.
    h.band_offset = brb;
  }
  const int64_t raw = layout == IMG_BSQ ? int64_t{h.row_bytes} * hd.bands : h.row_bytes;
  if (!img_vector_alloc(h.raw_row, raw)) return -1;
  // BIP samples smaller than a byte need a second buffer, with room for every sample of a row.
  if (layout == IMG_BIP && h.bits < 8 && !img_vector_alloc(h.scratch, int64_t{h.cols} * hd.bands)) return -1;
  return 1;
}

namespace {

int open_one(img_handle& h, const char* path, int band, int mode, const char*, const char*, int type) {
  const int r = bil_open(h, path, band, mode, type);
  // The stream now stands at the first byte of the band's data.
  bil_reader_reset();
  return r;
}
// The driver table holds plain function pointers without a type argument, so the image type is
// bound at compile time.
template <int T>
int open_t(img_handle& h, const char* path, int band, int mode, const char* r, const char* c) {
  return open_one(h, path, band, mode, r, c, T);
}

}  // namespace

// Opens three bands as one colour picture, for display only. Single-band, 1-bit and floating-point
// images are refused, but one band may serve for more than one colour.
int bil_open_rgb(img_handle& h, const char* path, int red, int green, int blue, int mode, int type) {
  if (mode == 0) return -1;
  img_bil_header hd;
  if (open_common(h, path, type, hd) < 0) return -1;
  const int layout = stored_layout(hd, type);
  if (float_display_refused(h, path)) return -1;
  if (h.bands <= 1 || h.bits == 1) return -1;
  if (h.bits != 4 && h.bits != 8 && h.bits != 16 && h.bits != 32) {
    img_printf("Standard %d-Bit data not supported\n", h.bits);
    return -1;
  }
  const int bands[3] = {red, green, blue};
  for (int b : bands)
    if (b < 1 || b > h.bands) return -1;
  h.colormap.count = 0;
  // A scale of 0 marks a band without statistics. band_stretch leaves it alone when it finds none,
  // and the loop further down then fills in the full range.
  for (float& s : h.colormap.band_scale) s = 0;
  img_bil_header st;
  read_stats(path, st);
  for (int c = 0; c < 3; ++c)
    band_stretch(st, bands[c], h.bits, h.colormap.band_min[c], h.colormap.band_max[c], h.colormap.band_scale[c]);
  if (h.bits > 8) {
    const double range = h.bits >= 32 ? 4294967296.0 : static_cast<double>(int64_t{1} << h.bits);
    // Decided per band, so a composite can mix bands stretched by their statistics with bands on
    // the full range.
    for (int c = 0; c < 3; ++c)
      if (h.colormap.band_scale[c] == 0) {
        h.colormap.band_scale[c] = static_cast<float>(256.0 / range);
        h.colormap.band_min[c] = 0;
        h.colormap.band_max[c] = static_cast<int32_t>(static_cast<int64_t>(range - 1));
      }
    h.stretch_row = stretch_for(h.bits, true);
    if (identity_colours(h) < 0) return -1;
  }
  const int brb = layout_rows(h, hd, layout);
  if (brb < 0 || data_check(h, hd, layout, path) < 0) return -1;
  img_read_routines r;
  if (!std_read_routines(layout, IMG_RGB, h.bits, r)) return -1;
  bil_reader_reset();
  h.row_transfer = r.read;
  h.row_transform = r.unpack;
  // Same units as in bil_open: bytes for BIL and BSQ, samples for BIP.
  auto offset = [&](int b) {
    return layout == IMG_BIL ? (b - 1) * brb : layout == IMG_BSQ ? (b - 1) * h.row_bytes : b - 1;
  };
  h.red_offset = offset(red);
  h.blue_offset = offset(blue);
  h.green_offset = offset(green);
  // A BSQ composite takes its three rows from different places in the file, so the buffer has room
  // for a row of every band.
  const int64_t raw = layout == IMG_BSQ ? int64_t{h.row_bytes} * h.bands : h.row_bytes;
  if (!img_vector_alloc(h.raw_row, raw)) return -1;
  if (layout == IMG_BIP && h.bits == 4 && !img_vector_alloc(h.scratch, int64_t{h.cols} * h.bands)) return -1;
  return 1;
}

namespace {

template <int T>
int open_rgb_t(img_handle& h, const char* path, int r, int g, int b, int mode, const char* const*, const char* const*) {
  return bil_open_rgb(h, path, r, g, b, mode, T);
}

// Just creates the data file and notes the path and band choice. Sizes and row routines come with
// std_header_write, so no row can be written before that.
int std_create(img_handle& h, const char* path, int, int single_band, int) {
  h.file = std::fopen(path, "wb");
  if (!h.file) return -1;
  g_writer.path = path;
  g_writer.band_value = single_band;
  bil_writer_reset();
  return 0;
}

int std_header_build(int type, int fill, int, const double* world, const img_size_desc& size,
                     const img_colormap_desc*, img_header_desc& out) {
  img_bil_header& b = out.as<img_bil_header>();
  // Without fill, fields not set below, such as the band gap and skipped bytes, keep what the
  // caller's record holds.
  if (fill) img_bil_header_init(b);
  b.layout = type;
  b.rows = size.rows;
  b.cols = size.cols;
  b.bands = size.bands;
  b.bits = size.bits;
  b.pixel_signed = size.value_signed;
  b.nodata_given = size.nodata_declared;
  b.nodata = size.nodata;
  // Statistics carried over from a source image would not describe the new one.
  std::memset(b.stat_present, 0, sizeof b.stat_present);
  if (world) {
    b.ulxmap = world[4];
    b.ulymap = world[5];
    b.xdim = world[0];
    // The world array steps down the map with a negative value, while the header holds a positive
    // size: -30 becomes YDIM 30. bil_georef turns it back.
    b.ydim = -world[3];
    b.map_flag = 1;
  }
  bil_header_depth_fix(b);
  return 0;
}

}  // namespace

// Settles the final layout and depth, writes the .hdr file and, for one band with colours, the
// .clr file, and prepares the handle for row writes. Works on a copy, so the caller's header is
// not changed.
int std_header_write(img_handle& h, int type, const img_header_desc& header, const img_colormap_desc* cmap) {
  img_bil_header d = header.as<img_bil_header>();
  img_bits_normalise(d);
  int t = type;
  if (t == IMG_BIP && d.bits == 1) {
    if (d.bands > 1) return -1;
    t = IMG_BIL;
  }
  d.layout = t;
  if (g_writer.band_value != 0 && g_writer.band_value != 1) return -1;
  const bool single = g_writer.band_value == 1;
  const img_handle* rd = img_read_handle();
  // A Sun raster source of 24 bits or more holds its colours packed in one pixel, so the output
  // gets three bands.
  const bool packed_colour = rd && img_type_read() == IMG_SUNRASTER && img_depth() > 23;
  if (packed_colour) d.bands = 3;
  if (d.bits != 1 && d.bits != 4 && d.bits != 8 && d.bits != 16 && d.bits != 32) {
    img_printf("Standard %d-Bit data not supported\n", d.bits);
    return -1;
  }
  if (d.rows <= 0 || d.cols <= 0 || d.bands <= 0 || d.band_gap_bytes < 0) return -1;
  if (cmap && img_colormap_set(h, *cmap) < 0) return -1;
  h.type = t;
  h.rows = d.rows;
  h.cols = d.cols;
  h.bands = d.bands;
  h.band_gap = d.band_gap_bytes;
  h.bits = d.bits;
  int64_t brb;
  switch (d.bits) {
    // One-bit rows are padded to an even number of bytes: 17 columns need 3 bytes and take 4.
    // Four-bit rows are only rounded up to a whole byte, so 5 columns take 3.
    case 1: brb = (int64_t{d.cols} + 7) / 8; brb += brb % 2; break;
    case 4: brb = (int64_t{d.cols} + 1) / 2; break;
    default: brb = int64_t{d.cols} * (d.bits / 8); break;
  }
  const int64_t rb = t == IMG_BSQ ? brb : brb * d.bands;
  // Four-bit output gets a larger buffer, with a byte for each sample plus four: a row of 50 bytes
  // gets 104.
  const int64_t raw = (d.bits == 4 ? 2 * rb + 4 : rb) * (t == IMG_BSQ ? d.bands : 1);
  if (!img_size_ok(raw, 1) || !img_size_ok(int64_t{d.cols} * d.bands, 4)) return -1;
  // The row sizes are always computed afresh, so padding declared in the incoming header is not
  // carried into the output.
  d.band_row_bytes = static_cast<int32_t>(brb);
  d.total_row_bytes = static_cast<int32_t>(rb);
  h.band_row_bytes = d.band_row_bytes;
  h.row_bytes = d.total_row_bytes;
  h.row_transform = std_pack_routine(t, d.bits, single, packed_colour && d.bits == 8);
  g_writer.header = d;
  if (h.file) std::rewind(h.file);
  if (bil_header_write(g_writer.path.c_str(), d) < 0) return -1;
  // Rounds the buffer up to a multiple of four bytes: 301 becomes 304.
  if (!img_vector_alloc(h.raw_row, (raw + 3) / 4 * 4)) return -1;
  if (t == IMG_BSQ) {
    if (!h.file) return -1;
    // Rows of a BSQ image go to a different place for each band, so the file is first brought to
    // its full size, a gap after every band included.
    const int64_t total = (rb * d.rows + d.band_gap_bytes) * d.bands;
    // Written in blocks of 64 KB, so memory use does not grow with the image.
    std::vector<char> fill(65536, '0');
    for (int64_t done = 0; done < total;) {
      const size_t n = static_cast<size_t>(std::min<int64_t>(total - done, static_cast<int64_t>(fill.size())));
      if (std::fwrite(fill.data(), 1, n, h.file) != n) return -1;
      done += static_cast<int64_t>(n);
    }
    // Row writing starts from the beginning of the file again, over the filler.
    std::rewind(h.file);
    h.row_transfer = std_write_bsq;
  } else {
    h.row_transfer = std_write_bil;
  }
  h.byte_order = d.byte_order;
  if (cmap && cmap->count > 0 && h.bands <= 1 && !h.colormap.red.empty()) {
    // The range first to last must lie within the vectors, as clr_write reads that many entries
    // from index 0.
    const int n = h.colormap.last - h.colormap.first + 1;
    if (n > static_cast<int>(h.colormap.red.size()) ||
        clr_write(g_writer.path.c_str(), h.colormap.red.data(), h.colormap.green.data(), h.colormap.blue.data(),
                  h.colormap.first, h.colormap.last) < 0)
      return -1;
  }
  return 1;
}

namespace {

int std_header_write_op(img_handle& h, int type, const img_header_desc& header, const img_colormap_desc* cmap) {
  return std_header_write(h, type, header, cmap);
}

int std_header_get(int, img_header_desc& out) {
  // A successful call returns 0 here, unlike the size, map and band queries, which return 1.
  if (!g_header_valid) return -1;
  out.as<img_bil_header>() = g_header;
  return 0;
}
void std_header_forget() { g_header_valid = false; }

// Parses the header anew and leaves g_header alone, so asking about one image does not disturb the
// header kept from the last open.
int std_size_get(const char* name, int& rows, int& cols) {
  img_bil_header h;
  if (bil_header_read(name, h) < 0) {
    img_inform("Unable to read Standard header\n");
    return -1;
  }
  rows = h.rows;
  cols = h.cols;
  return 1;
}

int bil_georef(const char* name, double* w) {
  img_bil_header h;
  if (bil_header_read(name, h) < 0) {
    img_inform("Unable to read ascii image header\n");
    return -1;
  }
  // An image without a map position is an ordinary case and gives -1 without a message.
  if (!h.map_flag) return -1;
  w[0] = h.xdim;
  w[1] = 0;
  w[2] = 0;
  // Rows run down the map, so the step in y is negative: YDIM 30 gives -30, the reverse of
  // std_header_build.
  w[3] = -h.ydim;
  w[4] = h.ulxmap;
  w[5] = h.ulymap;
  return 1;
}

int std_band_count(const char* name, int& bands) {
  img_bil_header h;
  if (bil_header_read(name, h) < 0) {
    img_inform("Unable to read Standard header\n");
    return -1;
  }
  bands = h.bands;
  return 1;
}

int std_colour_file_read(const char* path, std::vector<uint8_t>& red, std::vector<uint8_t>& green,
                         std::vector<uint8_t>& blue, int& first, int& last) {
  // The leading 1 keeps entry 0 free, so the colour of first lies at index 1, whereas clr_read
  // puts it at index 0.
  return clr_file_read(path, red, green, blue, first, last, 1);
}
int std_stats_get(const char* image, img_stats& out) {
  img_band_stats s;
  if (stx_read(image, s.present, s.minimum, s.maximum, s.mean, s.stdv, s.low, s.high) < 0) return 0;
  // Only band 1 is reported. A missing statistics file gives 0 and not -1, unlike
  // std_band_stats_read.
  out = {s.minimum[1], s.maximum[1], s.mean[1], s.stdv[1]};
  return 1;
}
int std_band_stats_read(const char* image, img_band_stats& out) {
  return stx_read(image, out.present, out.minimum, out.maximum, out.mean, out.stdv, out.low, out.high) < 0 ? -1 : 1;
}
int std_band_stats_write(const char* image, const img_band_stats& in) {
  stx_write(image, in.present, in.minimum, in.maximum, in.mean, in.stdv, in.low, in.high);
  return 1;
}

template <int T>
const img_driver* make_driver() {
  // Built on the first call and kept for the rest of the program, so the pointer stays valid and
  // callers must not free it.
  static const img_driver d = [] {
    // Starts with every entry empty, so operations not assigned below stay null.
    img_driver x{};
    x.type = T;
    x.name = T == IMG_BIL ? "BIL" : T == IMG_BIP ? "BIP" : "BSQ";
    x.open = open_t<T>;
    x.open_rgb = open_rgb_t<T>;
    x.create = std_create;
    x.header_build = std_header_build;
    x.header_write = std_header_write_op;
    x.header_get = std_header_get;
    x.header_forget = std_header_forget;
    x.size_get = std_size_get;
    x.georef_get = bil_georef;
    x.band_count = std_band_count;
    x.colour_file_read = std_colour_file_read;
    x.colour_file_write = img_clr_write;
    x.stats_get = std_stats_get;
    x.band_stats_read = std_band_stats_read;
    x.band_stats_write = std_band_stats_write;
    return x;
  }();
  return &d;
}

}  // namespace

int bil_header_get(img_bil_header& out) {
  if (!g_header_valid) return -1;
  out = g_header;
  return 0;
}
// Clears the same flag as std_header_forget, so either call makes both header getters fail until
// the next open.
void bil_header_forget() { g_header_valid = false; }

// Gives null for any other type, which the caller has to test.
const img_driver* std_driver(int type) {
  switch (type) {
    case IMG_BIL: return make_driver<IMG_BIL>();
    case IMG_BIP: return make_driver<IMG_BIP>();
    case IMG_BSQ: return make_driver<IMG_BSQ>();
  }
  return nullptr;
}
