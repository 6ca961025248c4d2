// Row drawing of images: the workers that open an image, set up its window,
// colours and converters and draw it row by row on the screen through the
// driver image, or send it to the open plot file in groups of rows.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "display/canvas/images.h"
#include "image/display_buffers.h"
#include "image/display_texts.h"
#include "image/utilities.h"
#include "plot/shared/image_resolution.h"
#include "plot/metafile/metafile.h"
#include "rasterdisplay/image_display.h"
#include "vkbase/user_break.h"

namespace {

// Rows gathered before one UPDIMR call; a plot's last group may hold fewer. Row slots are reused
// modulo this number, so a full group has to be sent before the next row is stored.
constexpr int kGroup = 16;

// Truncates toward zero and clamps out-of-range values, since converting those straight to int32_t
// is undefined. The negated comparisons also catch NaN, which comes back as 2147483647.
int32_t trunc32(double v) {
  if (!(v < 2147483647.0)) return 2147483647;
  if (!(v > -2147483648.0)) return -2147483647 - 1;
  return static_cast<int32_t>(v);
}

// Source row shown at device row `count` of a drawing.
int next_source_row(const img_display& c, int count, float yscale) {
  // With first_row 10, row_frac -0.5 and yscale 2, counts 0 to 3 give rows 10, 10, 11, 11, so rows
  // repeat. With yscale 0.5, counts 0 to 2 give 10, 12, 14, so rows are skipped.
  return trunc32(static_cast<float>(c.first_row) + c.row_frac + static_cast<float>(count) / yscale + 0.5f);
}

// One row through the chain up to the sample step; false when unreadable.
bool read_and_sample(img_display& c, int row) {
  img_handle& h = c.h;
  // A handle without a reader counts as a failed read, while the transform below is optional. The
  // three steps then run in a fixed order, and the output rows are bound before them.
  if (!h.row_transfer || h.row_transfer(h, row) < 0) return false;
  if (h.row_transform) h.row_transform(h);
  c.bind_out_rows();
  c.remap_step(c);
  c.index_step(c);
  c.sample_step(c);
  return true;
}

// The converted row of device row `k`: quantized, or the output row itself.
const int32_t* converted(img_display& c, int k) {
  // The device row number k goes to quantize, so a source row shown on several device rows is
  // quantized again for each of them and the results may differ.
  if (c.use_converters) {
    c.quantize(c, k);
    return c.conv_row.data();
  }
  return c.out_row;
}

// State of one screen drawing.
struct screen_rows {
  float xscale = 1, yscale = 1;
  int mode = 0;
  bool one_bit = false, transparent = false;
  int32_t key = 0;
};

display::driver_image_record* driver_image(img_display& c) {
  return static_cast<display::driver_image_record*>(c.h.driver_image.get());
}

// Pack a converted row and put it at device row `y`.
bool put_row(img_display& c, const screen_rows& s, const int32_t* row, int y) {
  c.h.pixel_packer(row, c.h.packed_row.data(), static_cast<int>(c.dev_cols));
  const RECT r{c.dev_x0, y, c.dev_x0 + static_cast<LONG>(c.dev_cols), y + 1};
  // The mask for this rectangle is set before the put that uses it. The key is the pixel value
  // taken from c.pixels[1] in draw_rows.
  if (s.transparent) display::set_image_mask(driver_image(c), r, 0, s.key);
  return display::put_image(driver_image(c), r, s.transparent ? 1 : 0) == 1;
}

// Reads a source row once and puts it on as many device rows as next_source_row maps to it.
// Running past last_row or a user break ends the drawing with 0; an unreadable row gives -1.
int draw_rows_loop(img_display& c, const screen_rows& s) {
  int count = 0, device_row = c.dev_y0, row = c.first_row;
  brksetC();
  int result = 0;
  while (count < c.dev_rows) {
    if (row > c.last_row) break;
    if (!read_and_sample(c, row)) {
      result = -1;
      break;
    }
    bool stop = false;
    int next;
    do {
      put_row(c, s, converted(c, count), device_row);
      if (qbreakC()) {
        stop = true;
        break;
      }
      ++device_row;
      ++count;
      next = next_source_row(c, count, s.yscale);
    } while (next == row && count < c.dev_rows);
    // Leaves before next is used, because a break on the first pass of the inner loop comes before
    // next has a value.
    if (stop) break;
    row = next;
  }
  // Reached from all the exits of the loop above, so the break check set by brksetC is cleared
  // after errors and interrupts too.
  brkclrC();
  return result;
}

// The plot's row group: kGroup rows of `width` values.
struct row_group {
  std::vector<int32_t> rows;
  int width = 0;
  bool alloc(int w) {
    width = w;
    return img_vector_alloc(rows, int64_t{kGroup} * w);
  }
  // The slot is k modulo kGroup: row 35 goes to slot 3 and overwrites what row 19 left there.
  int32_t* row(int k) { return rows.data() + static_cast<size_t>(k % kGroup) * static_cast<size_t>(width); }
};

// Image kind of the plot: 1 gray, 0 colour, -1 black and white.
int plot_kind(const img_display& c, int kind) {
  // A bilevel colormap wins over the kind passed in, so a gray image with such a colormap is still
  // plotted as -1.
  if (colormap_is_bilevel(c.h.colormap)) return -1;
  return kind == 1 ? 1 : 0;
}

// Fill the rest of an interrupted plot with the background pixel so that the
// plot file receives every sample its image announced.
void fill_background(row_group& g, int from, int to) {
  const int32_t bg = img_background();
  for (int k = from; k < to; ++k) std::fill_n(g.row(k), g.width, bg);
}

// Everything the worker opened, closed and freed on every way out.
struct worker {
  std::unique_ptr<img_display> c;
  bool opened = false;
  bool rgb = false;
  // The body runs before the members are destroyed, so the handle is closed while the img_display
  // that holds it still exists. The rgb flag picks the matching close routine and has to be set
  // before the first early return.
  ~worker() {
    if (c && opened) {
      if (rgb) img_close_free_rgb(c->h);
      else img_close_free(c->h);
    }
  }
  bool make() {
    try {
      c = std::make_unique<img_display>();
    } catch (const std::bad_alloc&) {
      img_alloc_failed();
      return false;
    }
    return true;
  }
};

// Buffers of the handle: raw rows, the display extension, the display row.
bool screen_buffers(img_display& c, int mode, bool rgb) {
  img_handle& h = c.h;
  // The display extension is created when absent, since the next line writes through it. The raw
  // row allocator has to match the kind of image, so rgb selects it.
  if (!h.display && img_display_alloc(h) < 0) return false;
  h.display->display_width = static_cast<int32_t>(c.dev_cols);
  if ((rgb ? img_row_alloc_rgb(h, h.type) : img_row_alloc(h, h.type)) < 0) return false;
  return img_display_row_alloc(h, mode) >= 0;
}

}  // namespace

// Packs one row of fill pixels and puts that same packed row on each device row, reading nothing
// from the image. It relies on own_out_row holding at least dev_cols values. A user break stops it
// early and still returns 0.
int erase_rows(img_display& c) {
  std::fill(c.own_out_row.begin(), c.own_out_row.end(), img_fill_pixel());
  c.h.pixel_packer(c.own_out_row.data(), c.h.packed_row.data(), static_cast<int>(c.dev_cols));
  brksetC();
  for (int k = 0; k < c.dev_rows; ++k) {
    const RECT r{c.dev_x0, c.dev_y0 + k, c.dev_x0 + static_cast<LONG>(c.dev_cols), c.dev_y0 + k + 1};
    display::put_image(driver_image(c), r, 0);
    if (qbreakC()) break;
  }
  brkclrC();
  return 0;
}

int draw_rows(img_display& c, double xscale, double yscale, int mode) {
  screen_rows s;
  s.xscale = static_cast<float>(xscale);
  s.yscale = static_cast<float>(yscale);
  s.mode = mode;
  if (mode == 3) return erase_rows(c) < 0 ? -1 : 0;
  s.one_bit = c.h.bits == 1;
  s.transparent = s.one_bit && mode == 1;
  // When the transparent raster operation can't be set up, the drawing falls back to an opaque one
  // instead of failing.
  if (s.transparent && img_transparent_rop() < 0) s.transparent = false;
  s.key = s.one_bit && c.pixels.size() > 1 ? c.pixels[1] : 0;
  img_draw_hook(mode, s.one_bit, s.key);
  return draw_rows_loop(c, s) < 0 ? -1 : 0;
}

// Returns 1 when drawn and -1 on failure. A negative result from set_display_window also ends with
// 1, drawing nothing and printing no message. The worker closes the image on each of these ways
// out.
int display_image_rows(const char* name, int type, int x0, int y0, int ncols, int nrows, double xscale,
                       double yscale, double start_col, double start_row, int mode, int band,
                       int option1, int option2, const char* desc1, const char* desc2) {
  (void)option1;  // the library's one-bit set-up takes the colours from the description
  worker w;
  if (!w.make()) return -1;
  img_display& c = *w.c;
  // Set before the open call, so an open that fails part way is closed by the destructor as well.
  w.opened = true;
  const int bands[3] = {band, 0, 0};
  if (open_display_image(c, false, name, type, bands, 1, desc1, desc2) < 0) return -1;
  // Failure here is not fatal: the image is drawn in mode 0 instead. This comes before the mode 3
  // test, so a failed colormap also turns an erase into a plain drawing.
  if (img_mono_colormap(c.h, name, type, mode, option2, desc1, desc2) < 0) mode = 0;
  if (mode == 3) {
    // Erasing reads nothing: window and display row only.
    if (img_display_depth(c.h, mode) < 0) return -1;
    if (set_display_window(c, type, x0, y0, ncols, nrows, xscale, yscale, start_col, start_row) < 0) return 1;
    if (!screen_buffers(c, mode, false)) return -1;
    // Colour and converter set-up is skipped on this path, so the row that erase_rows fills and
    // packs gets its size here. The window must be set first, because it supplies dev_cols.
    c.own_out_row.assign(c.dev_cols, 0);
    return draw_rows(c, xscale, yscale, mode) < 0 ? -1 : 1;
  }
  if (img_display_depth(c.h, mode) < 0) return -1;
  if (set_display_window(c, type, x0, y0, ncols, nrows, xscale, yscale, start_col, start_row) < 0) return 1;
  const int keep = mode == 1 ? 1 : 0;
  if (!screen_buffers(c, mode, false) || setup_image_colors(c, keep) < 0 || select_row_converters(c, keep) < 0)
    return -1;
  img_window_prepare(c.h);
  if (draw_rows(c, xscale, yscale, mode) < 0) {
    img_printf("Error in image file data\n");
    return -1;
  }
  return 1;
}

int display_image_rows_rgb(const char* name, int type, int x0, int y0, int ncols, int nrows,
                           double xscale, double yscale, double start_col, double start_row, int mode,
                           int red, int green, int blue, const char* desc1, const char* desc2) {
  worker w;
  if (!w.make()) return -1;
  img_display& c = *w.c;
  w.opened = true;
  w.rgb = true;
  const int bands[3] = {red, green, blue};
  if (open_display_image(c, true, name, type, bands, 1, desc1, desc2) < 0) return -1;
  if (img_display_depth(c.h, mode) < 0) return -1;
  if (set_display_window(c, type, x0, y0, ncols, nrows, xscale, yscale, start_col, start_row) < 0) return 1;
  if (!screen_buffers(c, mode, true) || setup_rgb_colors(c, 0) < 0 || select_row_converters_rgb(c) < 0)
    return -1;
  img_window_prepare(c.h);
  // Modes other than 3 are drawn as 0, so the transparent one-bit handling of mode 1 is not
  // reached for three-band images.
  if (draw_rows(c, xscale, yscale, mode == 3 ? 3 : 0) < 0) {
    img_printf("Error in image file data\n");
    return -1;
  }
  return 1;
}

// Sends one value per window cell and leaves the enlargement to the plot file, so the sample step
// is not run. Rows are gathered in the group and sent when the next group begins; the remainder
// goes out after the loop. A read failure returns -1 without sending the group in hand.
int plot_rows_by_cell(img_display& c, double xscale, double yscale, int device_height, int kind) {
  // Moves the origin back to the edge of the first cell. With dev_y0 100, row_frac 0 and yscale 4
  // this gives 98.5, truncated to 98; with row_frac -0.5 it stays at 100.
  c.dev_y0 = trunc32(c.dev_y0 - (c.row_frac + 0.5) * yscale + 0.5);
  c.dev_x0 = trunc32(c.dev_x0 - (c.col_frac + 0.5) * xscale + 0.5);
  const int W = trunc32(c.win_cols * xscale + 0.5), H = trunc32(c.win_rows * yscale + 0.5);
  const int image_kind = plot_kind(c, kind);
  // Announces the size before any rows are sent. The vertical position is turned round to count
  // from the other edge: with device_height 1000, dev_y0 100 and H 200 it is 700.
  UPDIMB(image_kind, c.win_cols, c.win_rows, W, H, c.dev_x0, device_height - c.dev_y0 - H);
  row_group g;
  if (!g.alloc(c.win_cols)) return -1;
  // Group edges are computed from k itself, so rounding doesn't add up. With yscale 1.1 and dev_y0
  // 0, top(16) is 18 and top(32) is 35, giving heights 18 and 17 that still meet.
  auto top = [&](int k) { return trunc32(k * yscale + c.dev_y0 + 0.5); };
  brksetC();
  int group_top = top(0);
  int k = 0;
  int result = 0;
  bool interrupted = false;
  for (; k < c.win_rows; ++k) {
    const int row = c.first_row + k;
    if (row > c.last_row) break;
    img_handle& h = c.h;
    if (!h.row_transfer || h.row_transfer(h, row) < 0) {
      result = -1;
      break;
    }
    if (h.row_transform) h.row_transform(h);
    c.remap_step(c);
    c.index_step(c);
    const int32_t* out;
    if (c.use_converters) {
      if (c.rgb) copy_rgb(c, c.win_cols);
      else copy_row(c, c.win_cols);
      // The row has one value per window column here, so dev_cols is set to that count before
      // quantize runs.
      c.dev_cols = static_cast<uint32_t>(c.win_cols);
      c.quantize(c, k);
      out = c.conv_row.data();
    } else {
      if (c.rgb) {
        // Three-band rows have no lookup path, so without converters the plot fails.
        result = -1;
        break;
      }
      lookup_row(c, c.conv_row.data(), c.win_cols);
      out = c.conv_row.data();
    }
    // The previous group goes out before row k is copied, since row k takes slot 0 and would
    // overwrite it.
    if (k > 0 && k % kGroup == 0) {
      UPDIMR(c.dev_x0, device_height - top(k), W, top(k) - group_top, c.win_cols, kGroup, g.rows.data());
      group_top = top(k);
    }
    std::copy_n(out, c.win_cols, g.row(k));
    if (qbreakC()) {
      interrupted = true;
      // Row k is already in the group, so it is counted as done; otherwise the background fill
      // would overwrite it.
      ++k;
      break;
    }
  }
  if (result == 0 && k > 0) {
    if (interrupted) {
      // Send the rows still owed as background so the plot file stays whole.
      for (; k < c.win_rows; ++k) {
        if (k % kGroup == 0) {
          UPDIMR(c.dev_x0, device_height - top(k), W, top(k) - group_top, c.win_cols, kGroup, g.rows.data());
          group_top = top(k);
        }
        fill_background(g, k, k + 1);
      }
    }
    // With 40 rows the last group holds 8; with 32 the remainder is 0 and the group is a full 16.
    // The k > 0 test above keeps zero rows from being taken for a full group.
    const int n = k % kGroup == 0 ? kGroup : k % kGroup;
    const int bottom = top(k) - 1;
    UPDIMR(c.dev_x0, device_height - bottom, W, bottom - group_top, c.win_cols, n, g.rows.data());
  }
  brkclrC();
  return result;
}

// Samples the image at one value per r by r block of device units, for scales too small to send
// whole cells. The caller passes sx and sy already divided by r, matching the reduced row and
// column counts.
int plot_rows_resampled(img_display& c, float sx, float sy, int r, int device_height, int kind, int rgb) {
  const float f = static_cast<float>(1.0 / r);
  if (f > 1) return -1;
  if (f < 1) {
    // With r 4, 1002 columns become 251, while 1 column gives 0.75 and truncates to 0. An empty
    // result returns 0 before UPDIMB, so no image is announced.
    c.dev_cols = static_cast<uint32_t>(std::max(0, trunc32(static_cast<float>(c.dev_cols) * f + 0.5f)));
    c.dev_rows = trunc32(static_cast<float>(c.dev_rows) * f + 0.5f);
    if (c.dev_cols == 0 || c.dev_rows <= 0) return 0;
    // The column table has to be refilled because the column count has just changed; with r equal
    // to 1 the existing table is kept.
    if (fill_col_table(c, c.dev_cols, sx) < 0) return -1;
  }
  (void)rgb;
  const int image_kind = plot_kind(c, kind);
  UPDIMB(image_kind, static_cast<int>(c.dev_cols), c.dev_rows, r * static_cast<int>(c.dev_cols), r * c.dev_rows,
         c.dev_x0, device_height - c.dev_y0 - r * c.dev_rows);
  row_group g;
  if (!g.alloc(static_cast<int>(c.dev_cols))) return -1;
  brksetC();
  int y = c.dev_y0, k = 0, row = c.first_row, result = 0;
  bool interrupted = false;
  const int width = static_cast<int>(c.dev_cols);
  // Captures y by reference, so it uses the position reached when called. It has to run before y
  // moves past the first row of the next group.
  auto send_full = [&] {
    UPDIMR(c.dev_x0, device_height - y, r * width, r * kGroup, width, kGroup, g.rows.data());
  };
  while (k < c.dev_rows && !interrupted) {
    if (row > c.last_row) break;
    if (!read_and_sample(c, row)) {
      result = -1;
      break;
    }
    int next;
    do {
      const int32_t* out = converted(c, k);
      if (k > 0 && k % kGroup == 0) send_full();
      std::copy_n(out, width, g.row(k));
      // The row is counted and y advanced before the break test, so an interrupted plot resumes
      // with background at the first row not yet stored.
      ++k;
      y += r;
      if (qbreakC()) {
        interrupted = true;
        break;
      }
      next = trunc32(static_cast<float>(c.first_row) + c.row_frac + static_cast<float>(k) / sy + 0.5f);
    } while (next == row && k < c.dev_rows);
    row = next;
  }
  if (result == 0 && k > 0) {
    if (interrupted) {
      for (; k < c.dev_rows; ++k, y += r) {
        if (k % kGroup == 0) send_full();
        fill_background(g, k, k + 1);
      }
    }
    const int n = k % kGroup == 0 ? kGroup : k % kGroup;
    UPDIMR(c.dev_x0, device_height - (y - 1), r * width, r * n, width, n, g.rows.data());
  }
  brkclrC();
  return result;
}

// Picks the path from the scales after division by the plot resolution. With r 4, a scale of 6 in
// both directions gives 1.5 and sends cells, while 2 in either direction gives 0.5 and resamples.
int plot_rows(img_display& c, double xscale, double yscale, int device_height, int kind, int rgb) {
  const int r = get_imgres(0);
  const float sx = static_cast<float>(xscale / r), sy = static_cast<float>(yscale / r);
  int result;
  if (sx >= 1 && sy >= 1) {
    // Whole window rows again: the steps work on the raw rows.
    img_window_reset(c.h);
    c.special_reader = false;
    // The steps chosen earlier may suit a reduced window, so they are selected again after the
    // reset and before any row is read.
    if (rgb) select_index_steps_rgb(c);
    else select_index_steps(c);
    result = plot_rows_by_cell(c, xscale, yscale, device_height, kind);
  } else {
    result = plot_rows_resampled(c, sx, sy, r, device_height, kind, rgb);
  }
  return result < 0 ? -1 : 1;
}

namespace {
int plot_worker(bool rgb, const char* name, int type, int x0, int y0, int ncols, int nrows, double xscale,
                double yscale, double start_col, double start_row, int device_height, int mode,
                const int bands[3], int option1, int option2, const char* desc1, const char* desc2) {
  (void)option1;
  // Mode 1 is refused before anything is allocated or opened.
  if (mode == 1) return -1;
  worker w;
  if (!w.make()) return -1;
  img_display& c = *w.c;
  w.opened = true;
  w.rgb = rgb;
  if (open_display_image(c, rgb, name, type, bands, 4, desc1, desc2) < 0) return -1;
  // Unlike the screen drawing, a colormap failure ends the plot here.
  if (!rgb && img_mono_colormap(c.h, name, type, mode, option2, desc1, desc2) < 0) return -1;
  set_plot_depth(c);
  if (set_display_window(c, type, x0, y0, ncols, nrows, xscale, yscale, start_col, start_row) < 0) return 1;
  if ((rgb ? img_row_alloc_rgb(c.h, type) : img_row_alloc(c.h, type)) < 0 || alloc_plot_row(c) < 0) return -1;
  // The result serves as both status and image kind: negative is failure, other values reach
  // plot_kind. For three bands the kind is passed on as 0.
  const int kind = rgb ? setup_rgb_colors(c, 0) : setup_image_colors(c, 0);
  if (kind < 0 || (rgb ? select_row_converters_rgb(c) : select_row_converters(c, 0)) < 0) return -1;
  img_window_prepare(c.h);
  if (plot_rows(c, xscale, yscale, device_height, rgb ? 0 : kind, rgb ? 1 : 0) < 0) {
    img_printf("Error in image file data\n");
    return -1;
  }
  return 1;
}
}  // namespace

int plot_image(const char* name, int type, int x0, int y0, int ncols, int nrows, double xscale,
               double yscale, double start_col, double start_row, int device_height, int mode, int band,
               int option1, int option2, const char* desc1, const char* desc2) {
  const int bands[3] = {band, 0, 0};
  return plot_worker(false, name, type, x0, y0, ncols, nrows, xscale, yscale, start_col, start_row,
                     device_height, mode, bands, option1, option2, desc1, desc2);
}

int plot_image_rgb(const char* name, int type, int x0, int y0, int ncols, int nrows, double xscale,
                   double yscale, double start_col, double start_row, int device_height, int mode,
                   int red, int green, int blue, const char* desc1, const char* desc2) {
  const int bands[3] = {red, green, blue};
  return plot_worker(true, name, type, x0, y0, ncols, nrows, xscale, yscale, start_col, start_row,
                     device_height, mode, bands, 0, 0, desc1, desc2);
}
