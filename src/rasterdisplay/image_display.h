// Image display by rows: the display record that completes an open image
// handle with the source and device windows, the colour tables and the row
// steps; the window and scale set-up, the pixel converters with ordered
// dithering, the display colour set-up, and the workers that draw rows on the
// screen or send them to the open plot file.
#pragma once
#include <cstdint>
#include <vector>

#include "image/image.h"

struct img_display;

// Tiles of a drawing by rectangles: the image's block size, the device
// window cut into tiles, and per tile column (row) the source column (row)
// of each device column (row) relative to the tile's first one.
struct tile_layout {
  int32_t block_width = 0, block_height = 0;
  int32_t dev_width = 0, dev_height = 0;
  int32_t tile_width = 0, tile_height = 0;
  int32_t across = 0, down = 0;
  int32_t x_offset = 0, y_offset = 0;
  std::vector<std::vector<int32_t>> col_offsets, row_offsets;
};

using display_step_fn = void (*)(img_display&);
using display_converter_fn = void (*)(img_display&, int device_row);
using display_tile_step_fn = void (*)(img_display&, int n, const int32_t* offsets);

// The display record: the image handle the image library fills, and what
// this subsystem adds to it for one drawing. The source window's fields are
// also set on the handle (win_first_col ...), the column table is the
// handle's column list, so the readers that resample by themselves find them.
struct img_display {
  img_handle h;

  int32_t first_col = 0, first_row = 0, last_col = 0, last_row = 0;
  float col_frac = 0.0f, row_frac = 0.0f;
  int32_t win_rows = 0, win_cols = 0;
  int32_t dev_x0 = 0, dev_y0 = 0, dev_x1 = 0, dev_y1 = 0;
  int32_t dev_rows = 0;
  uint32_t dev_cols = 0;
  std::vector<uint32_t> row_table;
  std::vector<int32_t> pixels;
  int32_t out_depth[2] = {0, 0};

  // Colours: the colour map (or the stretch tables of a composite) as this
  // subsystem uses it, with the stretch values read from the handle.
  int32_t color_count = 0;
  std::vector<uint8_t> map_red, map_green, map_blue;
  int32_t fixed_indices = 0;
  std::vector<int32_t> device_index;
  float gray_factor = 0.0f;
  float band_factor[3] = {0, 0, 0};
  int32_t cube_bits[3] = {0, 0, 0};  // red, green, blue bits of the converters
  int32_t gray_bits = 0;             // 1, 2, 3, 4 or 8 for the gray converter

  bool rgb = false;
  bool display_access = false;
  bool special_reader = false;  // the reader resamples into the output row
  bool use_converters = false;
  display_converter_fn quantize = nullptr;
  display_step_fn remap_step = nullptr;
  display_step_fn index_step = nullptr;
  display_step_fn sample_step = nullptr;
  display_tile_step_fn tile_step = nullptr;  // sample step of tile drawing

  tile_layout tiles;

  std::vector<int32_t> own_out_row, own_out_band[3];
  std::vector<int32_t> conv_row;
  int32_t* out_row = nullptr;
  int32_t* out_band[3] = {nullptr, nullptr, nullptr};

  // The output row: the reader's resampled row or the record's own.
  void bind_out_rows();
};

constexpr int32_t kDisplayNoData = IMG_NODATA;

// Opens the image for display: band bands[0], or the composite of bands[0..2]
// with the same remap and colour-map descriptions for each, in the given
// access mode. Marks the handle as display access (and composite); < 0 when
// the image cannot be opened.
int open_display_image(img_display& c, bool rgb, const char* name, int type, const int bands[3], int access,
                       const char* desc1, const char* desc2);

// Window and scale.
int set_display_window(img_display& c, int type, int x0, int y0, int ncols, int nrows, double xscale,
                       double yscale, double start_col, double start_row);
int set_plot_depth(img_display& c);
int alloc_plot_row(img_display& c);
// Column table entries for `n` device columns at `xscale`, clamped from the
// end to the window's last column.
int fill_col_table(img_display& c, uint32_t n, double xscale);

// Row steps and converters.
int select_index_steps(img_display& c);
int select_index_steps_rgb(img_display& c);
int select_row_converters(img_display& c, int keep);
int select_row_converters_rgb(img_display& c);
int select_tile_converters(img_display& c, int keep);
// Composite tiles: each band through the offsets into the band output rows.
void sample_rgb8_n(img_display& c, int n, const int32_t* offsets);
void sample_rgb16_n(img_display& c, int n, const int32_t* offsets);
void sample_rgb32_n(img_display& c, int n, const int32_t* offsets);
// target[i] = the pixel of out_row[i], or 0 where out_row[i] is 0.
void lookup_nonzero(img_display& c, int n, int32_t* target);
// The converter of a colour kind (0 packed one band, 1 gray, 2 colour map)
// or of a composite, for the bits already chosen; nullptr when none fits.
display_converter_fn converter_for(const img_display& c, int rgb, int kind);
// The dither matrix entry for `bits` bits (1..4; 8 or more gives 0).
int32_t dither_offset(int bits, int col, int row);
// Plot rows without resampling: window row values into the output rows, and
// exact pixels of the raw row.
void copy_row(img_display& c, int n);
void copy_rgb(img_display& c, int n);
void lookup_row(img_display& c, int32_t* target, int n);

// Colours.
int setup_image_colors(img_display& c, int keep);
int setup_rgb_colors(img_display& c, int keep);
int allocate_display_colors(img_display& c, int rgb, int kind, int keep);
int colormap_is_gray(const img_colormap_desc& map);
int colormap_is_bilevel(const img_colormap_desc& map);
int ceil_log2(int64_t n);

// Workers: 1 drawn (or nothing to draw), -1 failure.
int display_image_rows(const char* name, int type, int x0, int y0, int ncols, int nrows, double xscale,
                       double yscale, double start_col, double start_row, int mode, int band,
                       int option1, int option2, const char* desc1, const char* desc2);
int display_image_rows_rgb(const char* name, int type, int x0, int y0, int ncols, int nrows,
                           double xscale, double yscale, double start_col, double start_row, int mode,
                           int red, int green, int blue, const char* desc1, const char* desc2);
int plot_image(const char* name, int type, int x0, int y0, int ncols, int nrows, double xscale,
               double yscale, double start_col, double start_row, int device_height, int mode, int band,
               int option1, int option2, const char* desc1, const char* desc2);
int plot_image_rgb(const char* name, int type, int x0, int y0, int ncols, int nrows, double xscale,
                   double yscale, double start_col, double start_row, int device_height, int mode,
                   int red, int green, int blue, const char* desc1, const char* desc2);

// Row loops.
int draw_rows(img_display& c, double xscale, double yscale, int mode);
int erase_rows(img_display& c);
int plot_rows(img_display& c, double xscale, double yscale, int device_height, int kind, int rgb);
int plot_rows_by_cell(img_display& c, double xscale, double yscale, int device_height, int kind);
int plot_rows_resampled(img_display& c, float sx, float sy, int r, int device_height, int kind, int rgb);

// Drawing by tiles: grids (type 10), IMAGINE (12) and ADRG (13) images, one
// band or a composite. 1 drawn (or nothing to draw), -1 failure.
#define TILE_WORKER_DECL(NAME)                                                                               \
  int NAME(const char* name, int type, int x0, int y0, int ncols, int nrows, double xscale, double yscale,  \
           double start_col, double start_row, int mode, int band, int option1, int option2,                \
           const char* desc1, const char* desc2);                                                            \
  int NAME##_rgb(const char* name, int type, int x0, int y0, int ncols, int nrows, double xscale,           \
                 double yscale, double start_col, double start_row, int mode, int red, int green, int blue,  \
                 const char* desc1, const char* desc2);
TILE_WORKER_DECL(display_grid_tiles)
TILE_WORKER_DECL(display_imagine_tiles)
TILE_WORKER_DECL(display_adrg_tiles)
#undef TILE_WORKER_DECL

// Tile set-up: the tiles of the device window (or of a sub-rectangle of
// it), 1 or -1 for a zero scale or a table that cannot be had.
int setup_tiles(img_display& c, int type, double xscale, double yscale);
int setup_tiles_area(img_display& c, int type, double xscale, double yscale, int x, int y, int width, int height);
// Tile loops (mode, rgb flag): 1, or -1 when a buffer cannot be had or a
// tile's rectangle cannot be read.
int draw_grid_tiles(img_display& c, int mode, int rgb);
int draw_imagine_tiles(img_display& c, int mode, int rgb);
int draw_adrg_tiles(img_display& c, int mode, int rgb);
int grid_tiles_iomode(img_display& c);
int grid_tiles_iomode_rgb(img_display& c);
void release_tiles(img_display& c);
void release_tiles_rgb(img_display& c);
