// Source and device windows of one drawing: which source cells a device
// window needs at a scale, the device extent they cover, and the column
// table of nearest-neighbour resampling.
#include <cmath>
#include <cstdint>
#include <new>

#include "image/image.h"
#include "rasterdisplay/image_display.h"

namespace {

// Works out which source cells a device window needs and how much of the device they cover,
// leaving the result in the display record and its image handle. open_display_image must come
// first, since set_display_window reads the image's size from the handle. That routine clips the
// window, registers it with the image library and builds the column table. bind_out_rows and
// alloc_plot_row size their rows by dev_cols, so they belong after it. Conversions from double are
// held inside the 32-bit range by saturate.
int32_t saturate(double q) {
  if (q > 2147483645.0) return 2147483645;
  if (q < -2147483646.0) return -2147483646;
  return static_cast<int32_t>(q);
}

// Truncates toward zero, so values between -1 and 0 become 0.
int32_t trunc32(double v) { return saturate(std::trunc(v)); }

}  // namespace

// Stores raw pointers into vectors, so it must run again after any of those vectors is resized.
// The record's own rows are not sized here and must already be large enough.
void img_display::bind_out_rows() {
  if (special_reader) {
    // The handle's rows only grow, so a buffer from a wider drawing is reused.
    if (h.sampled_row.size() < dev_cols) h.sampled_row.resize(dev_cols);
    out_row = h.sampled_row.data();
    // The 8-bit grid reader spreads its row over the current display line.
    h.line1_current = out_row;
    for (int k = 0; k < 3; ++k) {
      if (rgb && h.sampled_rgb[k].size() < dev_cols) h.sampled_rgb[k].resize(dev_cols);
      out_band[k] = rgb ? h.sampled_rgb[k].data() : nullptr;
    }
  } else {
    out_row = own_out_row.data();
    for (int k = 0; k < 3; ++k) out_band[k] = own_out_band[k].empty() ? nullptr : own_out_band[k].data();
  }
}

int fill_col_table(img_display& c, uint32_t n, double xscale) {
  try {
    c.h.col_list.assign(n, 0);
  } catch (const std::bad_alloc&) {
    img_alloc_failed();
    return -1;
  }
  const int32_t last = c.win_cols - 1;
  // Entries are relative to the window's first column. At xscale 2 and col_frac -0.5 the first
  // four are 0, 0, 1, 1; at col_frac 0 they are 0, 1, 1, 2.
  for (uint32_t i = 0; i < n; ++i)
    c.h.col_list[i] = trunc32(static_cast<double>(i) / xscale + c.col_frac + 0.5);
  // With a positive scale the entries never decrease, so the scan from the end can stop at the
  // first one in range.
  for (uint32_t i = n; i-- > 0;) {
    if (c.h.col_list[i] <= last) break;
    c.h.col_list[i] = last;
  }
  c.h.col_list_count = static_cast<int32_t>(n);
  return 1;
}

// Returns 0 on success, unlike the other set-up routines here, which return 1; test for a negative
// result. The flags are set only once the image is open.
int open_display_image(img_display& c, bool rgb, const char* name, int type, const int bands[3], int access,
                       const char* desc1, const char* desc2) {
  int opened;
  if (rgb) {
    const char* remaps[3] = {desc1, desc1, desc1};
    const char* maps[3] = {desc2, desc2, desc2};
    opened = img_open_rgb(c.h, name, type, bands[0], bands[1], bands[2], access, remaps, maps);
  } else {
    opened = img_open(c.h, name, type, bands[0], access, desc1, desc2);
  }
  if (opened < 0) return -1;
  c.display_access = true;
  c.rgb = rgb;
  return 0;
}

int set_display_window(img_display& c, int type, int x0, int y0, int ncols, int nrows, double xscale,
                       double yscale, double start_col, double start_row) {
  img_handle& h = c.h;
  // Written as a negated comparison so that a NaN scale is refused too.
  if (!(xscale > 0) || !(yscale > 0) || ncols <= 0 || nrows <= 0 || h.cols <= 0 || h.rows <= 0) return -1;
  // Clip a window that begins left of (or above) the image to its edge.
  if (start_col < -0.5) {
    // The right edge is fixed before x0 moves, so clipping narrows the window. With start_col -5,
    // xscale 2, x0 0 and 100 columns, f is 10, x0 becomes 9 and ncols 91.
    const int64_t right = int64_t{x0} + ncols;
    const float f = static_cast<float>(x0 - trunc32(start_col * xscale));
    start_col = -0.5;
    x0 = trunc32(-0.5 * xscale + f + 0.5);
    ncols = static_cast<int>(right - x0);
  }
  if (start_row < -0.5) {
    const int64_t bottom = int64_t{y0} + nrows;
    const float f = static_cast<float>(y0 - trunc32(start_row * yscale));
    start_row = -0.5;
    y0 = trunc32(-0.5 * yscale + f + 0.5);
    nrows = static_cast<int>(bottom - y0);
  }
  if (ncols <= 0 || nrows <= 0) return -1;
  const int32_t wc = saturate(std::trunc(ncols / xscale + 0.5));
  const int32_t wr = saturate(std::trunc(nrows / yscale + 0.5));

  // Rounds to the nearest cell and keeps the remainder: a start of 3.7 gives first column 4 and
  // col_frac -0.3. The table needs that remainder.
  int64_t first_col = trunc32(start_col + 0.5), first_row = trunc32(start_row + 0.5);
  if (first_col < 0) first_col = 0;
  if (first_row < 0) first_row = 0;
  c.col_frac = static_cast<float>(start_col - static_cast<double>(first_col));
  c.row_frac = static_cast<float>(start_row - static_cast<double>(first_row));
  int64_t last_col = first_col + wc + 1, last_row = first_row + wr + 1;
  // Must be noted before the clamping below, because the device extent further down depends on
  // whether the image ended first.
  const bool cols_clipped = last_col > h.cols - 1, rows_clipped = last_row > h.rows - 1;
  if (cols_clipped) last_col = h.cols - 1;
  if (rows_clipped) last_row = h.rows - 1;
  if (first_col > last_col || first_row > last_row) return -1;
  c.first_col = static_cast<int32_t>(first_col);
  c.first_row = static_cast<int32_t>(first_row);
  c.last_col = static_cast<int32_t>(last_col);
  c.last_row = static_cast<int32_t>(last_row);
  c.win_rows = c.last_row - c.first_row + 1;
  c.win_cols = c.last_col - c.first_col + 1;

  c.dev_x0 = x0;
  c.dev_y0 = y0;
  // When the image ends inside the window, the extent comes from the cells left. With 16 columns,
  // col_frac -0.3 and scale 2 it is 15.8 * 2 + 0.5, cut to 32.
  int64_t dev_cols = cols_clipped
                         ? trunc32(static_cast<float>(c.win_cols - (c.col_frac + 0.5)) * xscale + 0.5)
                         : ncols;
  int64_t dev_rows = rows_clipped
                         ? trunc32(static_cast<float>(c.win_rows - (c.row_frac + 0.5)) * yscale + 0.5)
                         : nrows;
  int64_t x1 = int64_t{x0} + dev_cols - 1, y1 = int64_t{y0} + dev_rows - 1;
  if (x1 > int64_t{x0} + ncols - 1) x1 = int64_t{x0} + ncols - 1;
  if (y1 > int64_t{y0} + nrows - 1) y1 = int64_t{y0} + nrows - 1;
  if (x0 > x1 || y0 > y1) return -1;
  c.dev_x1 = static_cast<int32_t>(x1);
  c.dev_y1 = static_cast<int32_t>(y1);
  c.dev_cols = static_cast<uint32_t>(x1 - x0 + 1);
  c.dev_rows = static_cast<int32_t>(y1 - y0 + 1);

  // The handle's window: byte and bit offsets, RLC mirror bounds and, for a
  // grid, the grid library's window.
  if (img_window_set(h, type, c.first_col, c.last_col, c.first_row, c.last_row) < 0) return -1;
  // Needs win_cols, col_frac and dev_cols, which are final only at this point.
  if (fill_col_table(c, c.dev_cols, xscale) < 0) return -1;
  if (h.display) {
    h.display->display_width = static_cast<int32_t>(c.dev_cols);
    h.display->display_height = c.dev_rows;
  }
  return 1;
}

int set_plot_depth(img_display& c) {
  c.out_depth[0] = c.out_depth[1] = 32;
  return 1;
}

// Holds one entry per device column, so dev_cols must be set first.
int alloc_plot_row(img_display& c) {
  return img_vector_alloc(c.h.packed_row, c.dev_cols) ? 1 : -1;
}
