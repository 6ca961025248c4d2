// Single-image interface: module state for one read and one write image,
// whose handles are hidden here; the grid conversion commands move rows
// through it.
#include "image/single_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "image/descriptions.h"
#include "image/rowaccess.h"
#include "image/utilities.h"

namespace {

// Keeps at most one read image and one write image as module state and passes their rows between
// the caller's arrays and the format drivers. img_open_rw fills a side, the row calls go through
// its handle's transfer functions, and img_close_rw empties it again. A read leaves the row in
// row8, row16 or row32 according to the side's depth; it is then converted into the caller's array
// and its missing cells are marked. A write lends the caller's values to the driver as row32.
// Stream positions and writer state are shared through img_io and the drivers, so closing and
// resetting also reach the drivers.
struct Side {
  bool open = false;
  // The type the caller passed to img_open_rw; it selects the driver at close and the colormap
  // rules.
  int type = 0;
  std::unique_ptr<img_handle> handle;
  // 1 when the side was opened with band_or_single 0; a read row then holds the window's columns
  // once per band.
  int all_bands = 0;
  int runs = 0;
  // Chooses the row buffer a read is taken from: 8 for row8, 16 for row16, otherwise row32. It
  // stays 8 when img_depth_class returns nothing positive.
  int depth = 8;
};

Side g_read;
Side g_write;
std::vector<int32_t> g_write_pad;  // a short write row padded to the full row

// Turns a failed allocation into a null pointer, so that img_open_rw can answer -1 instead of
// letting the exception out.
std::unique_ptr<img_handle> new_handle() {
  try {
    return std::make_unique<img_handle>();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Closes the file and frees the buffers while the handle still exists, since assigning an empty
// Side destroys it. Headers are forgotten in each driver that keeps one, not only in the driver of
// this type, so img_header_get cannot return the header of a closed image.
void release_read() {
  if (g_read.handle) {
    img_close(*g_read.handle);
    img_row_free(*g_read.handle);
    img_buffers_free(*g_read.handle);
  }
  g_read = Side{};
  for (const img_driver* d : img_drivers())
    if (d->header_forget) d->header_forget();
}

// Brings the shared write position, the next row and the drivers' writer state back to their
// start. Run state left from an earlier output would otherwise run on into the new one.
void writers_reset() {
  img_io_state& io = img_io();
  io.write_position = 0;
  io.next_write_row = 0;
  bil_writer_reset();
  for (const img_driver* d : img_drivers())
    if (d->writer_reset) d->writer_reset();
}

}  // namespace

// The module keeps ownership: the pointer is valid only until that side is closed.
img_handle* img_read_handle() { return g_read.open ? g_read.handle.get() : nullptr; }
img_handle* img_write_handle() { return g_write.open ? g_write.handle.get() : nullptr; }

// Returns 1 when opened, -2 when that side is already in use, and -1 on failure or for a mode
// other than 'r' and 'w'. A band_or_single of 0 asks for all bands.
int img_open_rw(const char* path, char mode, int type, int band_or_single) {
  if (mode == 'r') {
    if (g_read.open) return -2;
    auto h = new_handle();
    if (!h) return -1;
    img_handle_init(*h);
    if (img_open(*h, path, type, band_or_single, 0, nullptr, nullptr) < 0) {
      img_close_free(*h);
      return -1;
    }
    g_read.type = type;
    g_read.handle = std::move(h);
    g_read.open = true;
    img_handle& r = *g_read.handle;
    // The window bounds are inclusive: 100 columns give 0 to 99.
    if (img_window_set(r, type, 0, r.cols - 1, 0, r.rows - 1) < 0) return -1;
    img_window_prepare(r);
    const int cls = img_depth_class(r.bits);
    if (cls > 0) g_read.depth = cls;
    // By now the side owns the handle, so release_read can undo the whole open if the row buffers
    // cannot be had.
    if (img_row_alloc(r, type) < 0) {
      release_read();
      return -1;
    }
    g_read.all_bands = band_or_single == 0 ? 1 : 0;
    g_read.runs = 0;
    return 1;
  }
  if (mode == 'w') {
    if (g_write.open) return -2;
    auto h = new_handle();
    if (!h) return -1;
    if (img_create(*h, path, type, band_or_single, 0) < 0) {
      img_stream_close(*h);
      return -1;
    }
    g_write.type = type;
    g_write.handle = std::move(h);
    g_write.open = true;
    img_handle& w = *g_write.handle;
    img_write_window_set(w, type, 0, w.cols - 1);
    writers_reset();
    // Rows are handed over as 32-bit integers, so the handle starts with that depth; a driver's
    // header writer may replace it with the file's own, as the Sun raster one does.
    w.bits = 32;
    g_write.all_bands = band_or_single == 0 ? 1 : 0;
    g_write.runs = 0;
    return 1;
  }
  return -1;
}

// Turns on run transfer for the read side (0), the write side (1) or both (2).
int img_runs_enable(int which) {
  if (which == 0) {
    if (!g_read.open || img_runs_read_enable(*g_read.handle) < 0) return -1;
    g_read.runs = 1;
    return 1;
  }
  if (which == 1) {
    if (!g_write.open || img_runs_write_enable(*g_write.handle) < 0) return -1;
    g_write.runs = 1;
    return 1;
  }
  if (which == 2) {
    if (!g_read.open || !g_write.open) return -1;
    // Both sides are asked before either is switched, so when one cannot do runs the other is left
    // as it was.
    if (img_runs_read_possible(*g_read.handle) <= 0 || img_runs_write_possible(*g_write.handle) <= 0) return -1;
    if (img_runs_read_enable(*g_read.handle) < 0 || img_runs_write_enable(*g_write.handle) < 0) return -1;
    g_read.runs = 1;
    g_write.runs = 1;
    return 1;
  }
  return -1;
}

int img_close_rw(char mode) {
  if (mode == 'w') {
    if (!g_write.open) return -1;
    img_handle& w = *g_write.handle;
    const img_driver* d = img_driver_for(g_write.type);
    // What is still buffered goes out first: a write that fails there (a
    // full disk) fails the close.
    bool failed = w.file && (std::fflush(w.file) != 0 || std::ferror(w.file));
    // The stream is closed here only when the driver has no write_close of its own. The flush has
    // to come before either way, because the FILE is gone afterwards.
    if (d && d->write_close)
      failed |= d->write_close(w) < 0;
    else
      img_stream_close(w);
    img_buffers_free(w);
    g_write = Side{};
    g_write_pad.clear();
    for (const img_driver* dr : img_drivers())
      if (dr->written_clear) dr->written_clear();
    return failed ? -1 : 1;
  }
  if (mode == 'r') {
    if (!g_read.open) return -1;
    release_read();
    return 1;
  }
  return -1;
}

namespace {
// A floating-point sample (its bits in a 32-bit value) as an integer cell:
// truncated toward zero, held within the 32-bit range; not-a-number gives 0.
int32_t float_sample(int32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  // Only not-a-number differs from itself; casting it to an integer would be undefined.
  if (!(f == f)) return 0;
  // As a float this limit is 2147483648, one above the largest integer. The next lower float is
  // 2147483520, which the cast below can take.
  if (f >= 2147483647.0f) return 2147483647;
  if (f <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int32_t>(f);
}

// Whether sample i of the current value row is the value the file declares
// as no data (compared as the sample's own type: a float sample with the
// declared value as a float, NaN matching NaN).
bool declared_missing(const img_handle& h, int depth, int i) {
  if (!h.nodata_declared) return false;
  double v = 0;
  switch (depth) {
    // The sign decides the match: byte 0xFF equals a declared -1 in a signed image but a declared
    // 255 in an unsigned one.
    case 8: v = h.value_signed ? static_cast<int8_t>(h.row8[i]) : h.row8[i]; break;
    case 16: v = h.value_signed ? static_cast<int16_t>(h.row16[i]) : h.row16[i]; break;
    default: {
      if (h.value_float) {
        float f;
        std::memcpy(&f, h.row32 + i, 4);
        // The declared value is narrowed first, because a float sample of 0.1 widened to double
        // does not equal the double 0.1.
        const float d = static_cast<float>(h.nodata);
        return f == d || (f != f && d != d);
      }
      // Unsigned samples are held in a signed array: stored as -1, the sample is compared as
      // 4294967295.
      v = h.value_signed ? static_cast<double>(h.row32[i]) : static_cast<double>(static_cast<uint32_t>(h.row32[i]));
      break;
    }
  }
  return v == h.nodata;
}

// Replace the missing cells of a delivered row, the declared value's
// samples and the cells the driver marked null, by `missing`.
template <class T>
void mark_missing(const img_handle& h, int depth, T* values, int n, T missing) {
  if (h.nodata_declared)
    for (int i = 0; i < n; ++i)
      if (declared_missing(h, depth, i)) values[i] = missing;
  // A null list shorter than the row is ignored rather than read past its end.
  if (h.row_nulls_given && static_cast<int>(h.row_nulls.size()) >= n)
    for (int i = 0; i < n; ++i)
      if (h.row_nulls[static_cast<size_t>(i)]) values[i] = missing;
}

// The current value row of the read image and the count of values it holds.
int read_into(int row, int capacity, int& n) {
  if (!g_read.open) return -1;
  img_handle& h = *g_read.handle;
  n = h.win_cols * (g_read.all_bands ? std::max(1, h.bands) : 1);
  if (row < 0 || row >= h.rows || capacity < n || !h.row_transfer) return -1;
  if (h.row_transfer(h, row) < 0) return -1;
  return 1;
}
}  // namespace

// Delivers a row as 32-bit integers: signed samples are sign-extended, so byte 0xFF becomes -1,
// and float samples go through float_sample. Missing cells become IMG_NODATA.
int img_read_row(int row, int32_t* values, int capacity) {
  int n = 0;
  if (read_into(row, capacity, n) < 0) return -1;
  img_handle& h = *g_read.handle;
  switch (g_read.depth) {
    case 8:
      if (!h.row8) return -1;
      if (h.value_signed)
        for (int i = 0; i < n; ++i) values[i] = static_cast<int8_t>(h.row8[i]);
      else
        img_widen_u8(h.row8, values, n);
      break;
    case 16:
      if (!h.row16) return -1;
      if (h.value_signed)
        for (int i = 0; i < n; ++i) values[i] = static_cast<int16_t>(h.row16[i]);
      else
        img_widen_u16(h.row16, values, n);
      break;
    default:
      if (!h.row32) return -1;
      if (h.value_float)
        for (int i = 0; i < n; ++i) values[i] = float_sample(h.row32[i]);
      else
        img_widen_u32(h.row32, values, n);
      break;
  }
  mark_missing(h, g_read.depth, values, n, IMG_NODATA);
  return 1;
}

int img_read_row8(int row, uint8_t* values, int capacity) {
  int n = 0;
  if (read_into(row, capacity, n) < 0) return -1;
  img_handle& h = *g_read.handle;
  switch (g_read.depth) {
    case 8:
      if (!h.row8) return -1;
      std::memcpy(values, h.row8, static_cast<size_t>(n));
      break;
    case 16:
      if (!h.row16) return -1;
      // Values beyond a byte are held at the top: 300 gives 255.
      for (int i = 0; i < n; ++i) values[i] = h.row16[i] >= 256 ? 255 : static_cast<uint8_t>(h.row16[i]);
      break;
    default:
      if (!h.row32) return -1;
      for (int i = 0; i < n; ++i) {
        const int64_t v = h.value_float ? float_sample(h.row32[i]) : static_cast<uint32_t>(h.row32[i]);
        values[i] = v < 0 ? 0 : v >= 256 ? 255 : static_cast<uint8_t>(v);
      }
      break;
  }
  // 255 is the missing cell of 8-bit grid access.
  mark_missing(h, g_read.depth, values, n, uint8_t{255});
  return 1;
}

// Hands the caller's arrays straight to the driver. No capacity goes with them, so the caller must
// size both for the longest row of runs.
int img_read_row_runs(int row, int& count, uint16_t* lengths, uint8_t* values) {
  if (!g_read.open) return -1;
  img_handle& h = *g_read.handle;
  if (row < 0 || row >= h.rows || !h.row_transfer_runs) return -1;
  return h.row_transfer_runs(h, row, count, lengths, values) < 0 ? -1 : 1;
}

// Writes one row given as 32-bit integers, band after band. The driver's own result is returned,
// which may be a byte count, so callers should test for a negative value rather than for 1.
int img_write_row(int row, const int32_t* values, int n) {
  if (!g_write.open) return -1;
  img_handle& h = *g_write.handle;
  if (row < 0 || row >= h.rows || !h.row_transfer || !values) return -1;
  h.red_offset = h.blue_offset = h.green_offset = n;
  // The packers read a whole row of all bands: a shorter row is padded with
  // zeros instead of being read past its end.
  const int64_t need = int64_t{h.cols} * std::max(1, h.bands);
  // Limits apply only when the driver has set a proper range. With 0 to 255, a value of 256
  // refuses the whole row before anything of it reaches the driver; values beyond the needed count
  // are not tested.
  if (h.sample_high >= h.sample_low) {
    const int64_t count = std::min<int64_t>(n, need);
    for (int64_t i = 0; i < count; ++i)
      if (values[i] < h.sample_low || values[i] > h.sample_high) {
        img_printf("Value %d cannot be stored in the output image, whose samples hold %lld to %lld\n",
                   static_cast<int>(values[i]), static_cast<long long>(h.sample_low),
                   static_cast<long long>(h.sample_high));
        return -1;
      }
  }
  if (n < need) {
    // With 80 values for a 100-value row, the last 20 come from these zeros.
    g_write_pad.assign(static_cast<size_t>(need), 0);
    if (n > 0) std::memcpy(g_write_pad.data(), values, static_cast<size_t>(n) * 4);
    h.row32 = g_write_pad.data();
  } else {
    // The handle only borrows the caller's array for this transfer; the const is cast away because
    // row32 is a plain pointer.
    h.row32 = const_cast<int32_t*>(values);
  }
  return h.row_transfer(h, row);
}

int img_write_row_runs(int row, int count, const uint16_t* lengths, const uint8_t* values) {
  if (!g_write.open) return -1;
  img_handle& h = *g_write.handle;
  if (row < 0 || row >= h.rows || !h.row_transfer_runs) return -1;
  // The transfer takes the count by reference, so it gets a local copy.
  int c = count;
  return h.row_transfer_runs(h, row, c, const_cast<uint16_t*>(lengths), const_cast<uint8_t*>(values)) == -1 ? -1 : 1;
}

// Needs no open image. Success is 0 here, not 1 as in the row calls.
int img_header_build(int type, int fill_defaults, int option, const double* world,
                     const img_size_desc& size, const img_colormap_desc* colormap,
                     img_header_desc& out) {
  if (type == IMG_GRASS || type == IMG_GRID || type == IMG_ADRG) return -1;
  const img_driver* d = img_driver_for(type);
  if (!d || !d->header_build) return -1;
  return d->header_build(type, fill_defaults, option, world, size, colormap, out) < 0 ? -1 : 0;
}

// Goes to the open write handle, so it must follow img_open_rw in mode 'w'. For Sun raster output
// it also installs the row transfer, without which img_write_row refuses rows.
int img_header_write(int type, const img_header_desc& header, const img_colormap_desc* colormap) {
  if (!g_write.open) return -1;
  if (type == IMG_GRASS || type == IMG_GRID || type == IMG_ADRG) return -1;
  const img_driver* d = img_driver_for(type);
  if (!d || !d->header_write) return -1;
  return d->header_write(*g_write.handle, type, header, colormap);
}

// Gives the loop values for copying rows. For 10 rows, BMP input yields start 9, bound 0 and step
// -1, other types 0, 10 and 1; the output runs 0, 10, 1 in both cases.
int img_row_order(int, int type, int rows, int& first_in, int& in_bound, int& in_step,
                  int& first_out, int& out_count, int& out_step) {
  if (type == IMG_BMP) {
    first_in = rows - 1;
    in_bound = 0;
    in_step = -1;
  } else {
    first_in = 0;
    in_bound = rows;
    in_step = 1;
  }
  first_out = 0;
  out_count = rows;
  out_step = 1;
  return 0;
}

int img_rows() { return g_read.open ? g_read.handle->rows : -1; }
int img_cols() { return g_read.open ? g_read.handle->cols : -1; }
int img_depth() { return g_read.open ? g_read.handle->bits : -1; }
int img_bands() { return g_read.open ? std::max(1, g_read.handle->bands) : -1; }
int img_signed() {
  if (!g_read.open) return -1;
  const img_handle& h = *g_read.handle;
  return h.value_signed || h.value_float ? 1 : 0;
}
int img_type_read() { return g_read.open ? g_read.type : -1; }
int img_nodata_declared() { return g_read.open && g_read.handle->nodata_declared ? 1 : 0; }
int img_band_gap() { return g_read.open ? g_read.handle->band_gap : -1; }

namespace {
// Entries of a colour count c by type. BIL, BIP and BSQ colour files carry
// no leading entry, so all c entries are delivered by img_colormap_get.
int colors_of(int type, int c, bool write_side) {
  if (type == IMG_RLC) return 2;
  if (type == IMG_SVF || type == IMG_LATTICE) return 0;
  if (c == 0) return 0;
  if (type == IMG_GRASS) return c - 2;
  if (!write_side && type == IMG_GRID) return c - 1;
  return c;
}
// Copies n entries starting at `from`; a channel that is too short supplies 0 for the rest.
void copy_entries(const img_colormap_desc& m, int from, int n, uint8_t* r, uint8_t* g, uint8_t* b) {
  for (int i = 0; i < n; ++i) {
    const size_t k = static_cast<size_t>(from + i);
    r[i] = k < m.red.size() ? m.red[k] : 0;
    g[i] = k < m.green.size() ? m.green[k] : 0;
    b[i] = k < m.blue.size() ? m.blue[k] : 0;
  }
}
}  // namespace

int img_colors() {
  if (!g_read.open) return -1;
  return colors_of(g_read.type, g_read.handle->colormap.count, false);
}

// The caller's arrays must hold img_colors() entries, and two for IMG_RLC, whose fixed black and
// white pair is written whatever the file contains.
int img_colormap_get(int& first, int& last, uint8_t* red, uint8_t* green, uint8_t* blue) {
  if (!g_read.open) return -1;
  const img_colormap_desc& m = g_read.handle->colormap;
  const int type = g_read.type;
  if (type == IMG_SVF || type == IMG_LATTICE) return -1;
  if (type == IMG_RLC) {
    first = 0;
    last = 1;
    red[0] = green[0] = blue[0] = 0;
    red[1] = green[1] = blue[1] = 255;
    return 1;
  }
  if (type == IMG_GRASS) {
    const img_driver* d = img_driver_for(IMG_GRASS);
    first = m.first;
    last = m.last;
    // The driver may replace the range taken from the colormap.
    if (d && d->category_range) d->category_range(first, last);
    copy_entries(m, 2, std::max(0, m.count - 2), red, green, blue);
    return 1;
  }
  if (type == IMG_GRID) {
    first = m.first;
    last = m.last;
    copy_entries(m, 1, std::max(0, m.count - 1), red, green, blue);
    return 1;
  }
  if (type == IMG_BIL || type == IMG_BIP || type == IMG_BSQ || type >= IMG_UDF_FIRST) {
    first = m.first;
    last = m.last;
  } else {
    // These types are numbered from 0, so an empty colormap yields a last of -1.
    first = 0;
    last = m.count - 1;
  }
  copy_entries(m, 0, m.count, red, green, blue);
  return 1;
}

// Returns the header the driver kept from its last read. The colormap is filled only while a read
// image is open, and then with the entries and range img_colormap_get delivers.
int img_header_get(int type, img_header_desc& out, img_colormap_desc* colormap) {
  const img_driver* d = img_driver_for(type);
  if (!d || !d->header_get || d->header_get(type, out) < 0) return -1;
  if (colormap && g_read.open) {
    colormap_desc_copy(g_read.handle->colormap, *colormap);
    if (colormap->count != 0) {
      // At least two entries, because IMG_RLC writes two whatever the count is.
      const int n = std::max(colormap->count, 2);
      std::vector<uint8_t> r(static_cast<size_t>(n)), g(r.size()), b(r.size());
      int first = 0, last = 0;
      if (img_colormap_get(first, last, r.data(), g.data(), b.data()) == 1) {
        colormap->first = first;
        colormap->last = last;
        // The count follows the range: 0 to 255 gives 256 entries, and the resize below fills any
        // added ones with 0.
        if (first < last) colormap->count = last - first + 1;
        r.resize(static_cast<size_t>(std::max(colormap->count, 0)));
        g.resize(r.size());
        b.resize(r.size());
        colormap->red = std::move(r);
        colormap->green = std::move(g);
        colormap->blue = std::move(b);
      }
    }
  }
  return 0;
}

int img_read_all_bands() { return g_read.all_bands; }
int img_write_all_bands() { return g_write.all_bands; }
int img_read_runs_on() { return g_read.runs; }
int img_write_runs_on() { return g_write.runs; }
int img_write_rows() { return g_write.open ? g_write.handle->rows : -1; }
int img_write_cols() { return g_write.open ? g_write.handle->cols : -1; }
int img_write_depth() { return g_write.open ? g_write.handle->bits : -1; }
int img_write_extent() { return g_write.open ? g_write.handle->data_extent : -1; }
int img_write_colors() {
  if (!g_write.open) return -1;
  return colors_of(g_write.type, g_write.handle->colormap.count, true);
}
int img_write_rle_reset() {
  writers_reset();
  return 0;
}
// Call this before reading the image a second time: a driver that decodes strictly forwards cannot
// return to an earlier row otherwise.
int img_read_window_reset() {
  if (!g_read.open) return -1;
  img_window_prepare(*g_read.handle);
  return 0;
}
