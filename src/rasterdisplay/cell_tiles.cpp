// Cell-layer drawing by tiles: grids, IMAGINE and ADRG images are read by
// rectangles. The device window is cut into tiles that follow the image's
// block size at the display scale; each tile's source rectangle is read in
// one call, resampled by nearest neighbour through per-tile offset tables,
// converted to device pixels and put into the driver image as one rectangle.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "display/canvas/images.h"
#include "image/adrg/adrg.h"
#include "image/colormap.h"
#include "image/display_buffers.h"
#include "image/display_texts.h"
#include "image/grid/grid_image.h"
#include "image/grid/grid_values.h"
#include "image/imagine/imagine.h"
#include "image/utilities.h"
#include "rasterdisplay/image_display.h"
#include "vkbase/user_break.h"

namespace {

// Written into the mask rows and also passed to set_image_mask, so both uses have to keep the same
// value.
constexpr int32_t kMaskPixel = 16777215;

// Truncates toward zero and saturates instead of overflowing, since casting an out-of-range double
// to int32_t is undefined. The comparisons are negated so that NaN, which fails both, takes the
// first return and gives 2147483647.
int32_t trunc32(double v) {
  if (!(v < 2147483647.0)) return 2147483647;
  if (!(v > -2147483648.0)) return -2147483647 - 1;
  return static_cast<int32_t>(v);
}

// The static_cast is unchecked, so c.h.driver_image has to hold a driver_image_record.
display::driver_image_record* driver_image(img_display& c) {
  return static_cast<display::driver_image_record*>(c.h.driver_image.get());
}

// One source rectangle as the readers left it: value rows of 32-bit or
// 8-bit values, and for runs the run lengths and counts of each row.
struct source_rect {
  // The view borrows the reader's buffers and owns nothing. grid_rect32, grid_rect8 and the draw
  // functions set one of v32 and v8; if both were set, v32 would win.
  const int32_t* v32 = nullptr;
  const uint8_t* v8 = nullptr;
  const uint16_t* len16 = nullptr;  // run lengths of 32-bit runs
  const int32_t* len32 = nullptr;   // run lengths of 8-bit runs
  const int32_t* counts = nullptr;  // runs per row
  // Distance between rows in entries, not bytes. Values and run lengths share it, so entry i of a
  // row lies at row * stride + i in both arrays.
  size_t stride = 0;
  bool runs = false;

  int32_t value(size_t row, size_t col) const {
    return v32 ? v32[row * stride + col] : static_cast<int32_t>(v8[row * stride + col]);
  }
  // out[d] = the value of source row `row` at offsets[d].
  void resample(size_t row, const int32_t* offsets, int n, int32_t* out) const {
    // Without runs an offset is directly a column of the source row. Offsets count from the
    // rectangle's first column, not from the image's.
    if (!runs) {
      if (v32) {
        const int32_t* r = v32 + row * stride;
        for (int d = 0; d < n; ++d) out[d] = r[offsets[d]];
      } else {
        const uint8_t* r = v8 + row * stride;
        for (int d = 0; d < n; ++d) out[d] = r[offsets[d]];
      }
      return;
    }
    // The value of the run containing each offset; offsets never decrease.
    const int count = counts[row];
    // A single forward pass over runs and offsets together. With run lengths 3, 2, 4 and offsets
    // 0, 2, 3, 5, end starts at 3 and the first two offsets take run 0; offset 3 moves to run 1
    // (end 5) and offset 5 to run 2 (end 9). An offset that went down again would keep the later
    // run's value.
    int run = 0;
    int64_t end = count > 0 ? run_length(row, 0) : 0;
    for (int d = 0; d < n; ++d) {
      while (run + 1 < count && offsets[d] >= end) end += run_length(row, static_cast<size_t>(++run));
      // A row with no runs gives zeros. Offsets past the end of the last run repeat that run's
      // value, because the loop above stops at count - 1.
      out[d] = count > 0 ? value(row, static_cast<size_t>(run)) : 0;
    }
  }
  // The length type goes with the value type: 16-bit lengths when len16 is set, otherwise 32-bit
  // ones. Widening to 64 bits keeps the running sum in resample from overflowing.
  int64_t run_length(size_t row, size_t i) const {
    return len16 ? int64_t{len16[row * stride + i]} : int64_t{len32[row * stride + i]};
  }
};

// Buffers of one tile: an output row per device row (values), a converted
// row, three band output rows per device row.
struct tile_rows_buf {
  // For single-band drawing alloc_tile_rows sizes out, for composites the three bands; the other
  // stays empty. target holds one row and is used for masks and looked-up colours.
  std::vector<int32_t> out, band[3], target;
  // The full tile width, used as the row stride even for the narrower tiles at the right edge.
  int width = 0;
  int32_t* row(int k) { return out.data() + static_cast<size_t>(k) * static_cast<size_t>(width); }
  int32_t* band_row(int b, int k) { return band[b].data() + static_cast<size_t>(k) * static_cast<size_t>(width); }
};

// Length of one packed row in entries of tile_rows. It follows the width of the tile bitmap rather
// than that of the tile being drawn, and a negative library result counts as 0.
size_t packed_words(const img_display& c) {
  const img_display_state& d = *c.h.display;
  return static_cast<size_t>(std::max<int64_t>(img_packed_words(d.tile_bitmap_width, c.h.display_depth), 0));
}

// Converts one row of values to the display's pixel layout as row k of tile_rows. Edge tiles pack
// fewer pixels but keep the same distance between rows.
void pack_row(img_display& c, const int32_t* values, int k, int width) {
  c.h.pixel_packer(values, c.h.tile_rows.data() + static_cast<size_t>(k) * packed_words(c), width);
}

// x and y count from the window's corner; dev_x0 and dev_y0 move them to device coordinates. Right
// and bottom lie one past the last pixel.
RECT tile_rect(const img_display& c, int x, int y, int w, int h) {
  return RECT{c.dev_x0 + x, c.dev_y0 + y, c.dev_x0 + x + w, c.dev_y0 + y + h};
}

// First source cell and size of a tile's rectangle.
struct rect_extent {
  int col, row, cols, rows;
};
// Takes the first and last table entries of the tile, which is enough because the entries do not
// decrease. Columns 10, 10, 11, 12 for w = 4 give col 10 and cols 12 - 10 + 1 = 3. x and y index
// the tables of the whole window, and w and h must be at least 1.
rect_extent extent_of(const img_display& c, int x, int y, int w, int h) {
  const int32_t col = c.h.col_list[static_cast<size_t>(x)];
  const int32_t row = static_cast<int32_t>(c.row_table[static_cast<size_t>(y)]);
  return {col, row, c.h.col_list[static_cast<size_t>(x + w - 1)] - col + 1,
          static_cast<int32_t>(c.row_table[static_cast<size_t>(y + h - 1)]) - row + 1};
}

// The tile's values: each source row resampled once into the output row of
// the first device row that shows it; `first[k]` is that row for each k.
void resample_tile(img_display& c, const source_rect& s, int tx, int ty, int w, int h, tile_rows_buf& b,
                   std::vector<int>& first) {
  const tile_layout& L = c.tiles;
  const int32_t* coff = L.col_offsets[static_cast<size_t>(tx)].data();
  const int32_t* roff = L.row_offsets[static_cast<size_t>(ty)].data();
  first.assign(static_cast<size_t>(h), 0);
  // The first offset of a tile is 0, so starting from -1 makes device row 0 take the resampling
  // branch, and first[k - 1] is never read for k = 0.
  int prev = -1;
  for (int k = 0; k < h; ++k) {
    // Equal offsets are adjacent, so comparing with the previous one finds the repeats. Row
    // offsets 0, 0, 1 resample at k = 0 and k = 2 and give first = 0, 0, 2; output row 1 is left
    // unused.
    if (roff[k] != prev) {
      prev = roff[k];
      s.resample(static_cast<size_t>(prev), coff, w, b.row(k));
      first[static_cast<size_t>(k)] = k;
    } else {
      first[static_cast<size_t>(k)] = first[static_cast<size_t>(k - 1)];
    }
  }
}

// One band: values through the sample step, quantized per device row (so
// rows sharing a source row keep their own dither row), packed and put.
int draw_values_tile(img_display& c, const source_rect& s, int tx, int ty, int x, int y, int w, int h,
                     tile_rows_buf& b) {
  std::vector<int> first;
  resample_tile(c, s, tx, ty, w, h, b, first);
  // From here dev_cols means the tile's width, not the window's. The window's width survives in
  // tiles.dev_width, which tile_loop works from.
  c.dev_cols = static_cast<uint32_t>(w);
  const int32_t* coff = c.tiles.col_offsets[static_cast<size_t>(tx)].data();
  for (int k = 0; k < h; ++k) {
    // The sample step runs once per source row, on the device row that was resampled. Later rows
    // showing the same source row pick up the finished output through first.
    if (first[static_cast<size_t>(k)] == k) {
      c.out_row = b.row(k);
      c.tile_step(c, w, coff);
    }
    // Set again for every device row, as a repeated row has to point back to the output of an
    // earlier one.
    c.out_row = b.row(first[static_cast<size_t>(k)]);
    if (c.use_converters) {
      // y + k is the row within the window, not within the tile, so the row numbers given to
      // quantize run on across tile borders.
      c.quantize(c, y + k);
      pack_row(c, c.conv_row.data(), k, w);
    } else {
      pack_row(c, c.out_row, k, w);
    }
  }
  display::put_image(driver_image(c), tile_rect(c, x, y, w, h), 0);
  return 1;
}

// A composite tile: three band rectangles resampled into the band output rows.
template <class T>
int draw_rgb_tile(img_display& c, T* const bands[3], size_t stride, int tx, int ty, int x, int y, int w, int h,
                  tile_rows_buf& b) {
  // Composites are turned into pixels by quantize alone; there is no path that packs the three
  // bands directly, so drawing without converters is an error.
  if (!c.use_converters) return -1;
  const tile_layout& L = c.tiles;
  const int32_t* coff = L.col_offsets[static_cast<size_t>(tx)].data();
  const int32_t* roff = L.row_offsets[static_cast<size_t>(ty)].data();
  c.dev_cols = static_cast<uint32_t>(w);
  // shown is the device row whose band rows hold the current source row. As in resample_tile, -1
  // forces sampling at k = 0.
  int prev = -1, shown = 0;
  for (int k = 0; k < h; ++k) {
    if (roff[k] != prev) {
      prev = roff[k];
      shown = k;
      for (int j = 0; j < 3; ++j) {
        T* row = bands[j] + static_cast<size_t>(prev) * stride;
        // The element size picks the source pointers at compile time: bytes go through rgb8 and
        // sample_rgb8_n, 32-bit values through rgb32 and sample_rgb32_n. The two choices have to
        // stay paired.
        if constexpr (sizeof(T) == 1) c.h.rgb8[j] = row;
        else c.h.rgb32[j] = row;
        c.out_band[j] = b.band_row(j, k);
      }
      if constexpr (sizeof(T) == 1) sample_rgb8_n(c, w, coff);
      else sample_rgb32_n(c, w, coff);
    }
    // For a repeated source row the output pointers return to the rows sampled at shown, and
    // quantize still runs with this device row's own number.
    for (int j = 0; j < 3; ++j) c.out_band[j] = b.band_row(j, shown);
    c.quantize(c, y + k);
    pack_row(c, c.conv_row.data(), k, w);
  }
  display::put_image(driver_image(c), tile_rect(c, x, y, w, h), 0);
  return 1;
}

// A masked grid tile: the mask from the non-zero cells, then the colours
// with 0 where the value is 0, put through the mask so that cells of value
// 0 leave the canvas as it was.
int draw_masked_tile(img_display& c, const source_rect& s, int tx, int ty, int x, int y, int w, int h,
                       tile_rows_buf& b) {
  std::vector<int> first;
  resample_tile(c, s, tx, ty, w, h, b, first);
  c.dev_cols = static_cast<uint32_t>(w);
  int32_t* t = b.target.data();
  // First pass: the mask rows. They are packed into the same tile_rows that the colours use later,
  // so set_image_mask has to come before the second loop overwrites them.
  for (int k = 0; k < h; ++k) {
    const int32_t* v = b.row(first[static_cast<size_t>(k)]);
    for (int i = 0; i < w; ++i) t[i] = v[i] != 0 ? kMaskPixel : 0;
    pack_row(c, t, k, w);
  }
  const RECT r = tile_rect(c, x, y, w, h);
  display::set_image_mask(driver_image(c), r, 1, kMaskPixel);
  for (int k = 0; k < h; ++k) {
    c.out_row = b.row(first[static_cast<size_t>(k)]);
    if (c.use_converters) {
      c.quantize(c, y + k);
      // Colour conversion can turn value 0 into some other pixel, so those positions are forced
      // back to 0 to agree with the mask.
      for (int i = 0; i < w; ++i)
        if (c.out_row[i] == 0) c.conv_row[static_cast<size_t>(i)] = 0;
      pack_row(c, c.conv_row.data(), k, w);
    } else {
      // t is free again here, since its mask rows were already packed in the first loop; it now
      // takes the looked-up colours of this row.
      lookup_nonzero(c, w, t);
      pack_row(c, t, k, w);
    }
  }
  // The last argument is 1 here, where the unmasked draws pass 0.
  display::put_image(driver_image(c), r, 1);
  return 1;
}

// The source rectangle views of the readers.
source_rect grid_rect32(const img_display_state& d, int cols, bool runs) {
  // Here rows lie as far apart as the columns requested, so the caller must pass the cols of the
  // read that filled the buffer. The view points into the display state and has to be used before
  // the next tile's read.
  source_rect s;
  s.v32 = d.rect.data();
  s.stride = static_cast<size_t>(cols);
  if (runs) {
    s.runs = true;
    s.len16 = d.rect_run_lengths.data();
    s.counts = d.rect_run_counts.data();
  }
  return s;
}
// The 8-bit buffers use zoom_cols as row distance, whatever the width of the tile's rectangle. For
// runs, zoom_index_rect supplies the lengths and zoom_row_index the number of runs per row.
source_rect grid_rect8(const img_display_state& d, bool runs) {
  source_rect s;
  s.v8 = d.zoom_rect8.data();
  s.stride = static_cast<size_t>(d.zoom_cols);
  if (runs) {
    s.runs = true;
    s.len32 = d.zoom_index_rect.data();
    s.counts = d.zoom_row_index.data();
  }
  return s;
}

// Two choices in one value: 32-bit or 8-bit cells, and plain cells or runs. Each combination has
// its own library reader and buffers.
enum class grid_read { rect32, runs32, rect8, runs8 };

// The view is built after the read, from the buffers as the reader left them. When the read fails,
// s is not touched.
int read_grid_rect(img_display& c, grid_read kind, const rect_extent& e, source_rect& s) {
  img_handle& h = c.h;
  int r = -1;
  switch (kind) {
    case grid_read::rect32: r = img_grid_rect(h, e.col, e.row, e.cols, e.rows); break;
    case grid_read::runs32: r = img_grid_rect_runs(h, e.col, e.row, e.cols, e.rows); break;
    case grid_read::rect8: r = img_grid_rect8(h, e.col, e.row, e.cols, e.rows); break;
    case grid_read::runs8: r = img_grid_rect_runs8(h, e.col, e.row, e.cols, e.rows); break;
  }
  if (r < 0) return -1;
  const img_display_state& d = *h.display;
  if (kind == grid_read::rect32 || kind == grid_read::runs32) s = grid_rect32(d, e.cols, kind == grid_read::runs32);
  else s = grid_rect8(d, kind == grid_read::runs8);
  return 1;
}

// Tile geometry of tile (i, j).
struct tile_pos {
  // tx and ty pick the offset tables; x and y are the tile's corner in the window, with the area
  // offset included; w and h are the actual size, which may be smaller at the right and bottom
  // edges.
  int tx, ty, x, y, w, h;
};

// Calls draw for the tiles row by row from the top left. A negative result stops the loop and is
// returned as -1. A user break also stops it but returns 1 like a finished drawing, leaving the
// tiles already put on the canvas.
template <class Draw>
int tile_loop(img_display& c, Draw&& draw) {
  const tile_layout& L = c.tiles;
  brksetC();
  int result = 1;
  for (int i = 0; i < L.down && result == 1; ++i) {
    // The last tile takes what is left: a height of 100 with tiles of 32 makes 4 tiles, the last
    // one 100 - 3 * 32 = 4 rows high.
    const int h = i == L.down - 1 ? L.dev_height - i * L.tile_height : L.tile_height;
    for (int j = 0; j < L.across; ++j) {
      const int w = j == L.across - 1 ? L.dev_width - j * L.tile_width : L.tile_width;
      const tile_pos p{j, i, L.x_offset + j * L.tile_width, L.y_offset + i * L.tile_height, w, h};
      if (draw(p) < 0) {
        result = -1;
        break;
      }
      // Polled once after each tile, so an interruption waits for the current tile. The value 2
      // also ends the outer loop, whose condition requires 1.
      if (qbreakC()) {
        result = 2;
        break;
      }
    }
  }
  // Reached on completion, failure and break alike, which pairs it with brksetC; an early return
  // from the loops would skip it.
  brkclrC();
  return result < 0 ? -1 : 1;
}

// Sizes the buffers for a full tile once, so the drawing of single tiles need not grow them.
// setup_tiles or setup_tiles_area must have set the tile size before.
bool alloc_tile_rows(img_display& c, tile_rows_buf& b, bool rgb) {
  const tile_layout& L = c.tiles;
  const size_t cells = static_cast<size_t>(L.tile_width) * static_cast<size_t>(L.tile_height);
  try {
    b.width = L.tile_width;
    if (rgb) {
      for (auto& band : b.band) band.assign(cells, 0);
    } else {
      b.out.assign(cells, 0);
    }
    b.target.assign(static_cast<size_t>(L.tile_width), 0);
    // conv_row is enlarged when too short and never shrunk, since it belongs to the context and
    // not to this buffer.
    if (c.conv_row.size() < static_cast<size_t>(L.tile_width)) c.conv_row.assign(static_cast<size_t>(L.tile_width), 0);
  } catch (const std::bad_alloc&) {
    img_alloc_failed();
    return false;
  }
  return true;
}

// ADRG source buffer: three planes of rows x cols bytes.
struct adrg_buffer {
  // The planes follow one another, so plane k starts at k * rows * cols. Tiles smaller than the
  // buffer still use cols as row distance.
  std::vector<uint8_t> bytes;
  size_t rows = 0, cols = 0;
  uint8_t* plane(int k) { return bytes.data() + static_cast<size_t>(k) * rows * cols; }
};

// One buffer serves all tiles of the drawing, so its size is settled before the first read.
bool alloc_adrg_buffer(img_display& c, adrg_buffer& buf) {
  const tile_layout& L = c.tiles;
  // Starts from twice the last source row and column of the window's first tile, and the loops
  // then raise it where needed. A last column of 99 gives 198; a tile spanning 210 columns lifts
  // that to 210. An entry of 0 is lifted to at least 1, as each extent is 1 or more.
  int64_t rows = 2 * int64_t{c.row_table[static_cast<size_t>(L.tile_height - 1)]};
  int64_t cols = 2 * int64_t{c.h.col_list[static_cast<size_t>(L.tile_width - 1)]};
  // Never smaller than the largest tile's source rectangle.
  for (int i = 0; i < L.down; ++i)
    for (int j = 0; j < L.across; ++j) {
      const int h = i == L.down - 1 ? L.dev_height - i * L.tile_height : L.tile_height;
      const int w = j == L.across - 1 ? L.dev_width - j * L.tile_width : L.tile_width;
      const rect_extent e = extent_of(c, L.x_offset + j * L.tile_width, L.y_offset + i * L.tile_height, w, h);
      rows = std::max<int64_t>(rows, e.rows);
      cols = std::max<int64_t>(cols, e.cols);
    }
  // Computed in 64 bits and checked before the conversion to size_t and the allocation.
  if (rows <= 0 || cols <= 0 || !img_size_ok(3 * rows * cols, 1)) return false;
  buf.rows = static_cast<size_t>(rows);
  buf.cols = static_cast<size_t>(cols);
  return img_vector_alloc(buf.bytes, 3 * rows * cols);
}

int read_adrg_tile(img_display& c, int col, int row, int cols, int rows, adrg_buffer& buf) {
  // A rectangle wider or higher than a plane would run into the next row or plane, so it is
  // refused before anything is read.
  if (static_cast<size_t>(cols) > buf.cols || static_cast<size_t>(rows) > buf.rows) return -1;
  uint8_t* const planes[3] = {buf.plane(0), buf.plane(1), buf.plane(2)};
  return adrg_read_rect(c.h, col, row, cols, rows, planes, static_cast<int>(buf.cols)) < 0 ? -1 : 1;
}

// Per tile a table of the offsets of its entries from the tile's first one:
// `count` entries of `table` from `from0`, cut into tiles of `tile`.
template <class Table>
void tile_offsets(const Table& table, int from0, int count, int tile, int n, std::vector<std::vector<int32_t>>& out) {
  // Table entries 5, 5, 6, 7, 7 cut into tiles of 2 give the offsets {0, 0}, {0, 1} and {0}. Each
  // list starts at 0, matching the rectangle that extent_of starts at the same entry.
  out.assign(static_cast<size_t>(n), {});
  for (int t = 0; t < n; ++t) {
    // The last tile is cut short where the range ends, so no entry beyond from0 + count is read.
    const int from = from0 + t * tile, width = std::min(tile, from0 + count - from);
    // Held in 64 bits so that the subtraction is signed for the unsigned row table as well as for
    // the signed column list.
    const int64_t base = table[static_cast<size_t>(from)];
    out[static_cast<size_t>(t)].resize(static_cast<size_t>(width));
    for (int j = 0; j < width; ++j)
      out[static_cast<size_t>(t)][static_cast<size_t>(j)] = static_cast<int32_t>(int64_t{table[static_cast<size_t>(from + j)]} - base);
  }
}

}  // namespace

// Works from the window's size, fraction and col_list in the context, so set_display_window has to
// run first. It builds the row table, the tile counts and the offset tables, and returns -1 when
// there is nothing to divide.
int setup_tiles(img_display& c, int type, double xscale, double yscale) {
  (void)type;
  img_handle& h = c.h;
  // The scales are divisors or factors below, and the sizes are upper bounds for std::clamp, which
  // needs them to be at least 1.
  if (!h.display || xscale == 0 || yscale == 0 || c.dev_cols == 0 || c.dev_rows <= 0) return -1;
  img_display_state& d = *h.display;
  tile_layout& L = c.tiles;
  // The block size the library reported at open: grids give it as the
  // block, IMAGINE and ADRG as their tile.
  if (L.block_width <= 0 || L.block_height <= 0) {
    // Taken from the display state while the layout has no block size yet. A repeated call keeps
    // the stored one, because d.tile_width and d.tile_height are overwritten further down with
    // device pixels.
    L.block_width = d.block_width > 0 ? d.block_width : d.tile_width;
    L.block_height = d.block_height > 0 ? d.block_height : d.tile_height;
  }
  if (L.block_width <= 0 || L.block_height <= 0) return -1;
  L.dev_width = static_cast<int32_t>(c.dev_cols);
  L.dev_height = c.dev_rows;
  L.x_offset = L.y_offset = 0;
  // The block size in device pixels, rounded, and kept between 1 and the window. A block of 256 at
  // scale 0.5 gives 128; at 0.001 it rounds to 0 and becomes 1, which keeps the divisions below
  // valid.
  L.tile_width = std::clamp(trunc32(L.block_width * xscale + 0.5), 1, L.dev_width);
  L.tile_height = std::clamp(trunc32(L.block_height * yscale + 0.5), 1, L.dev_height);
  // Division rounded up, so a partial tile counts: 100 pixels in tiles of 32 give 131 / 32 = 4.
  L.across = (L.dev_width + L.tile_width - 1) / L.tile_width;
  L.down = (L.dev_height + L.tile_height - 1) / L.tile_height;
  try {
    c.row_table.assign(static_cast<size_t>(c.dev_rows), 0);
    const int32_t last = c.win_rows - 1;
    std::vector<int32_t> rows(static_cast<size_t>(c.dev_rows));
    // The source row shown by device row k. With yscale 2 and row_frac 0, rows 0 to 3 give 0, 1,
    // 1, 2.
    for (int k = 0; k < c.dev_rows; ++k) rows[static_cast<size_t>(k)] = trunc32(k / yscale + c.row_frac + 0.5);
    // Rounding can push the last device rows past the window's last source row, and these are set
    // back to it. For a positive scale the rows do not decrease, so the walk from the bottom can
    // stop at the first one in range.
    for (int k = c.dev_rows; k-- > 0;) {
      if (rows[static_cast<size_t>(k)] <= last) break;
      rows[static_cast<size_t>(k)] = last;
    }
    // Negative rows become 0 before the conversion to unsigned, where they would turn into huge
    // row numbers.
    for (int k = 0; k < c.dev_rows; ++k)
      c.row_table[static_cast<size_t>(k)] = static_cast<uint32_t>(std::max(rows[static_cast<size_t>(k)], 0));
    h.row_list = rows;
    h.row_list_count = c.dev_rows;
    tile_offsets(h.col_list, 0, L.dev_width, L.tile_width, L.across, L.col_offsets);
    tile_offsets(c.row_table, 0, L.dev_height, L.tile_height, L.down, L.row_offsets);
  } catch (const std::bad_alloc&) {
    img_alloc_failed();
    return -1;
  }
  // What the library's allocators size their buffers by.
  d.block_width = L.block_width;
  d.block_height = L.block_height;
  // From here the state's tile size is in device pixels, while its block size stays in source
  // cells.
  d.tile_width = L.tile_width;
  d.tile_height = L.tile_height;
  d.tile_cells_across = L.tile_width;
  d.tile_cells_down = L.tile_height;
  img_tile_size_set(h, L.tile_width, L.tile_height);
  return 1;
}

// Lays out the whole window first and then narrows the layout to one part of it. The row and
// column tables keep covering the whole window; the offsets in the layout lead into them.
int setup_tiles_area(img_display& c, int type, double xscale, double yscale, int x, int y, int width, int height) {
  if (setup_tiles(c, type, xscale, yscale) < 0) return -1;
  tile_layout& L = c.tiles;
  const int x0 = std::clamp(x, 0, L.dev_width), y0 = std::clamp(y, 0, L.dev_height);
  // The far edge is taken from the unclamped x, so whatever sticks out on the left is lost, not
  // shifted in: x = -10 with width 50 covers 0 to 40.
  const int x1 = std::clamp(x + width, x0, L.dev_width), y1 = std::clamp(y + height, y0, L.dev_height);
  // An area wholly outside the window, or without width or height, returns -1, though setup_tiles
  // has already changed the context by then.
  if (x1 <= x0 || y1 <= y0) return -1;
  L.x_offset = x0;
  L.y_offset = y0;
  L.dev_width = x1 - x0;
  L.dev_height = y1 - y0;
  // Tiles never exceed the area, and their grid now starts at the area's corner, so counts and
  // offset tables are made anew.
  L.tile_width = std::min(L.tile_width, L.dev_width);
  L.tile_height = std::min(L.tile_height, L.dev_height);
  L.across = (L.dev_width + L.tile_width - 1) / L.tile_width;
  L.down = (L.dev_height + L.tile_height - 1) / L.tile_height;
  try {
    tile_offsets(c.h.col_list, x0, L.dev_width, L.tile_width, L.across, L.col_offsets);
    tile_offsets(c.row_table, y0, L.dev_height, L.tile_height, L.down, L.row_offsets);
  } catch (const std::bad_alloc&) {
    img_alloc_failed();
    return -1;
  }
  return 1;
}

int grid_tiles_iomode(img_display& c) { return img_grid_iomode(c.h) < 0 ? -1 : 1; }
int grid_tiles_iomode_rgb(img_display& c) { return img_grid_iomode_rgb(c.h) < 0 ? -1 : 1; }

// Draws through one of four readers for a single band, or one of two for a composite. Expects the
// layout, the buffers and the colour set-up to be ready, as tile_worker_run arranges them.
int draw_grid_tiles(img_display& c, int mode, int rgb) {
  img_handle& h = c.h;
  img_draw_hook(0, 0, 0);
  // A composite is never masked. A single band is masked when transparent no-data is switched on
  // or the mode is 1.
  const bool masked = !rgb && (img_nodata_transparent() || mode == 1);
  if (masked) {
    img_draw_hook(1, 0, 0);
    img_transparent_rop();
    img_background();
  }
  tile_rows_buf b;
  if (!alloc_tile_rows(c, b, rgb != 0)) return -1;
  // More than 8 bits selects the 32-bit buffers, otherwise the byte buffers. The same choice sets
  // the row distance: e.cols for 32-bit rectangles, zoom_cols for bytes.
  const bool wide = h.bits > 8;
  const bool runs = h.display->run_io != 0;
  const grid_read kind = wide ? (runs ? grid_read::runs32 : grid_read::rect32) : (runs ? grid_read::runs8 : grid_read::rect8);
  return tile_loop(c, [&](const tile_pos& p) {
    const rect_extent e = extent_of(c, p.x, p.y, p.w, p.h);
    if (rgb) {
      img_display_state& d = *h.display;
      if (wide) {
        if (img_grid_rect_rgb(h, e.col, e.row, e.cols, e.rows) < 0) return -1;
        // The pointers are fetched after each read, so they match the buffers as that read left
        // them.
        int32_t* const bands[3] = {d.rect_rgb[0].data(), d.rect_rgb[1].data(), d.rect_rgb[2].data()};
        return draw_rgb_tile(c, bands, static_cast<size_t>(e.cols), p.tx, p.ty, p.x, p.y, p.w, p.h, b);
      }
      if (img_grid_rect8_rgb(h, e.col, e.row, e.cols, e.rows) < 0) return -1;
      uint8_t* const bands[3] = {d.zoom_rgb8[0].data(), d.zoom_rgb8[1].data(), d.zoom_rgb8[2].data()};
      return draw_rgb_tile(c, bands, static_cast<size_t>(d.zoom_cols), p.tx, p.ty, p.x, p.y, p.w, p.h, b);
    }
    source_rect s;
    if (read_grid_rect(c, kind, e, s) < 0) return -1;
    return masked ? draw_masked_tile(c, s, p.tx, p.ty, p.x, p.y, p.w, p.h, b)
                  : draw_values_tile(c, s, p.tx, p.ty, p.x, p.y, p.w, p.h, b);
  });
}

// IMAGINE data is handled as plain 32-bit cells whatever its depth, without runs or a mask.
int draw_imagine_tiles(img_display& c, int mode, int rgb) {
  img_handle& h = c.h;
  img_draw_hook(mode, 0, 0);
  tile_rows_buf b;
  if (!alloc_tile_rows(c, b, rgb != 0)) return -1;
  return tile_loop(c, [&](const tile_pos& p) {
    const rect_extent e = extent_of(c, p.x, p.y, p.w, p.h);
    img_display_state& d = *h.display;
    if (rgb) {
      // Table entries count from the window's first cell, so first_col and first_row are added for
      // the reader. The grid readers are given the entries unchanged.
      if (img_imagine_rect_rgb(h, e.col + c.first_col, e.row + c.first_row, e.cols, e.rows) < 0) return -1;
      int32_t* const bands[3] = {d.rect_rgb[0].data(), d.rect_rgb[1].data(), d.rect_rgb[2].data()};
      return draw_rgb_tile(c, bands, static_cast<size_t>(e.cols), p.tx, p.ty, p.x, p.y, p.w, p.h, b);
    }
    if (img_imagine_rect(h, e.col + c.first_col, e.row + c.first_row, e.cols, e.rows) < 0) return -1;
    source_rect s;
    s.v32 = d.rect.data();
    s.stride = static_cast<size_t>(e.cols);
    return draw_values_tile(c, s, p.tx, p.ty, p.x, p.y, p.w, p.h, b);
  });
}

int draw_adrg_tiles(img_display& c, int mode, int rgb) {
  img_handle& h = c.h;
  adrg_buffer buf;
  // The source buffer comes before the draw hook, so a failed allocation returns without the hook
  // being called.
  if (!alloc_adrg_buffer(c, buf)) return -1;
  img_draw_hook(mode, 0, 0);
  tile_rows_buf b;
  if (!alloc_tile_rows(c, b, rgb != 0)) return -1;
  // The buffer goes when this returns, by completion or by interruption.
  return tile_loop(c, [&](const tile_pos& p) {
    const rect_extent e = extent_of(c, p.x, p.y, p.w, p.h);
    if (read_adrg_tile(c, e.col + c.first_col, e.row + c.first_row, e.cols, e.rows, buf) < 0) return -1;
    if (rgb) {
      // Each read fills all three planes; the colour offsets decide which plane serves as red,
      // green and blue.
      uint8_t* const bands[3] = {buf.plane(h.red_offset), buf.plane(h.green_offset), buf.plane(h.blue_offset)};
      return draw_rgb_tile(c, bands, buf.cols, p.tx, p.ty, p.x, p.y, p.w, p.h, b);
    }
    source_rect s;
    // The clamp keeps the chosen band within the three planes of the buffer.
    s.v8 = buf.plane(std::clamp(h.band_offset, 0, 2));
    s.stride = buf.cols;
    return draw_values_tile(c, s, p.tx, p.ty, p.x, p.y, p.w, p.h, b);
  });
}

// Frees the read buffers first and closes last; the image type is looked at before the close.
// Clearing the layout also drops the stored block size, so a later set-up takes it afresh.
void release_tiles(img_display& c) {
  img_rect_free(c.h);
  img_zoom_free(c.h);
  if (c.h.type == IMG_IMAGINE) img_imagine_rect_free(c.h, 0);
  c.tiles = tile_layout{};
  img_close_free(c.h);
}

// The composite counterpart of release_tiles. A context has to be released by the variant it was
// opened for, which tile_worker selects through rgb.
void release_tiles_rgb(img_display& c) {
  img_rect_free_rgb(c.h);
  img_zoom_free_rgb(c.h);
  if (c.h.type == IMG_IMAGINE) img_imagine_rect_free(c.h, 1);
  c.tiles = tile_layout{};
  img_close_free_rgb(c.h);
}

namespace {

// The context of one worker call, released on every way out.
struct tile_worker {
  // Held on the heap through a pointer, so a failed allocation can be reported as a message and a
  // return value.
  std::unique_ptr<img_display> c;
  // opened tells the destructor that the image side needs releasing, and rgb which release
  // function to use. Both must be set before the first return that follows make.
  bool opened = false, rgb = false;
  ~tile_worker() {
    if (c && opened) {
      if (rgb) release_tiles_rgb(*c);
      else release_tiles(*c);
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

using tile_loop_fn = int (*)(img_display&, int, int);

// One band (bands[0], with option 2 for the one-bit set-up) or a composite.
int tile_worker_run(bool rgb, int type, const char* name, int x0, int y0, int ncols, int nrows, double xscale,
                    double yscale, double start_col, double start_row, int mode, const int bands[3], int option2,
                    const char* desc1, const char* desc2) {
  tile_worker w;
  if (!w.make()) return -1;
  img_display& c = *w.c;
  // Set before the open, so that a failed open is released as well.
  w.opened = true;
  w.rgb = rgb;
  if (open_display_image(c, rgb, name, type, bands, 1, desc1, desc2) < 0) return -1;
  if (type == IMG_GRID && (rgb ? grid_tiles_iomode_rgb(c) : grid_tiles_iomode(c)) < 0) return -1;
  if (!rgb) {
    // One-bit IMAGINE data falls back to mode 0 after a message. For other single-band images a
    // negative result from img_mono_colormap does the same silently; neither case ends the
    // drawing.
    if (type == IMG_IMAGINE && c.h.bits == 1 && (mode == 1 || mode == 2)) {
      img_inform("OPAQUE and TRANSPARENT options are not supported on Imagine");
      mode = 0;
    } else if (img_mono_colormap(c.h, name, type, mode, option2, desc1, desc2) < 0) {
      mode = 0;
    }
  }
  // Grids and IMAGINE set the depth and the tile bitmap up as for mode 0.
  const int by_mode = rgb || type == IMG_ADRG ? mode : 0;
  // The depth has to be known before the tile bitmap is allocated with the same by_mode further
  // down.
  if (img_display_depth(c.h, by_mode) < 0) return -1;
  // The window comes first because setup_tiles reads its tables. A failure of either ends the call
  // with 1 and nothing drawn, while the other set-up steps return -1.
  if (set_display_window(c, type, x0, y0, ncols, nrows, xscale, yscale, start_col, start_row) < 0 ||
      setup_tiles(c, type, xscale, yscale) < 0)
    return 1;
  // Derived from the mode as it stands after the possible fallback to 0 above.
  const int keep = mode == 1 ? 1 : 0;
  if (type == IMG_IMAGINE) {
    // IMAGINE needs just its own rectangle buffers; grids and ADRG get the zoom and the rectangle
    // buffers. Both follow setup_tiles, which stores the tile and block sizes in the display
    // state.
    if (img_imagine_rect_alloc(c.h, rgb ? 1 : 0) < 0) return -1;
  } else if ((rgb ? img_zoom_alloc_rgb(c.h, type, xscale, yscale) : img_zoom_alloc(c.h, type, xscale, yscale)) < 0 ||
             (rgb ? img_rect_alloc_rgb(c.h, 's') : img_rect_alloc(c.h, 's')) < 0) {
    return -1;
  }
  if (img_tile_alloc(c.h, by_mode) < 0 || (rgb ? setup_rgb_colors(c, keep) : setup_image_colors(c, keep)) < 0 ||
      select_tile_converters(c, !rgb && type == IMG_ADRG ? keep : 0) < 0)
    return -1;
  // The three loops share one signature, so grids, IMAGINE and, as the remaining case, ADRG run
  // through the same call.
  const tile_loop_fn loop = type == IMG_GRID ? draw_grid_tiles : type == IMG_IMAGINE ? draw_imagine_tiles : draw_adrg_tiles;
  // Composites are drawn with mode 0 whatever the caller asked for. A user break comes back as 1,
  // so the message appears for failures and not for interruptions.
  if (loop(c, rgb ? 0 : mode, rgb ? 1 : 0) < 0) {
    img_message("Error in cell layer data");
    return -1;
  }
  return 1;
}

}  // namespace

// Defines a single-band function and its _rgb twin for one image type. The type comes from the
// macro, and the callers' type and option1 arguments are ignored. A single band travels in
// bands[0] with zeros behind it; the composite passes 0 for option2.
#define TILE_WORKER(NAME, TYPE)                                                                                 \
  int NAME(const char* name, int type, int x0, int y0, int ncols, int nrows, double xscale, double yscale,     \
           double start_col, double start_row, int mode, int band, int option1, int option2, const char* desc1, \
           const char* desc2) {                                                                                 \
    (void)type;                                                                                                 \
    (void)option1;                                                                                              \
    const int bands[3] = {band, 0, 0};                                                                          \
    return tile_worker_run(false, TYPE, name, x0, y0, ncols, nrows, xscale, yscale, start_col, start_row, mode, \
                           bands, option2, desc1, desc2);                                                       \
  }                                                                                                             \
  int NAME##_rgb(const char* name, int type, int x0, int y0, int ncols, int nrows, double xscale,              \
                 double yscale, double start_col, double start_row, int mode, int red, int green, int blue,     \
                 const char* desc1, const char* desc2) {                                                        \
    (void)type;                                                                                                 \
    const int bands[3] = {red, green, blue};                                                                    \
    return tile_worker_run(true, TYPE, name, x0, y0, ncols, nrows, xscale, yscale, start_col, start_row, mode,  \
                           bands, 0, desc1, desc2);                                                             \
  }

// Each line defines two functions, for example display_grid_tiles and display_grid_tiles_rgb.
TILE_WORKER(display_grid_tiles, IMG_GRID)
TILE_WORKER(display_imagine_tiles, IMG_IMAGINE)
TILE_WORKER(display_adrg_tiles, IMG_ADRG)
