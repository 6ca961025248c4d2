// Grid cell values to colormap entry numbers: the conversion steps (stretch,
// remap table, presence test, colormap mapping) and the row and rectangle
// transfers of grids shown as images.
#pragma once
#include <cstdint>

#include "image/image.h"

// Conversion steps, n values in place. Float values are held as the bit
// patterns of 32-bit floats in the same buffer.
void img_float_to_int(int32_t* v, int n);
void img_int_stretch(const img_display_state& d, int32_t* v, int n);
void img_float_stretch(const img_display_state& d, int32_t* v, int n);
void img_int_presence(int32_t* v, int n);
void img_float_presence(int32_t* v, int n);
void img_int_table(const img_display_state& d, int32_t* v, int n);
void img_float_table(const img_display_state& d, int32_t* v, int n);
void img_colormap_map(const img_handle& h, int32_t* v, int n);
void img_nodata_zero(int32_t* v, int n);
void img_hsv_to_rgb(int32_t* hue, int32_t* sat, int32_t* val, int n);
// Values at the sampled columns: from a row of n values, or from runs; -1
// without a list or for a listed column outside the row.
int img_sample_row(const img_handle& h, const int32_t* row, int n, int32_t* out);
int img_sample_runs(const img_handle& h, int nruns, const int16_t* lengths, const int32_t* values,
                    int32_t* out);

// Row transfers of grids shown as images: (handle, row) -> 1 or -1.
int img_grid_row(img_handle& h, int row);
int img_grid_row_rgb(img_handle& h, int row);
// Rectangles for the display: (handle, first column, first row, columns, rows).
int img_grid_rect(img_handle& h, int col, int row, int cols, int rows);
int img_grid_rect_runs(img_handle& h, int col, int row, int cols, int rows);
int img_grid_rect_rgb(img_handle& h, int col, int row, int cols, int rows);

// A grid held in memory (the memory grid), one row: (handle, row) -> 1 or -1.
int img_memgrid_row(img_handle& h, int row);

// 8-bit display values of grids read through the byte access (255 is no
// data). Remap steps by kind, in place on n bytes.
void grid8_linear(const img_display_state& d, uint8_t* row, int n);
void grid8_remap(const img_display_state& d, uint8_t* row, int n);
void grid8_two_class(const img_display_state& d, uint8_t* row, int n);
// Colour indexes: 0 for no data and values outside the colour range, 1 for
// the first index's colour. Returns n.
int grid8_colour_index(const img_handle& h, uint8_t* row, int n);
void grid8_nodata_zero(const img_handle& h, uint8_t* row, int n);
void grid8_hsv_to_rgb(uint8_t* hue, uint8_t* saturation, uint8_t* value, int n);
// Spread runs or a row over the display columns (the column map); -1
// without a column map or for a map entry outside the row.
int grid8_runs_to_line(const img_handle& h, int nruns, const int16_t* lengths, const uint8_t* values, int32_t* line);
int grid8_row_to_line(const img_handle& h, int n, const uint8_t* row, int32_t* line);
// Rows (handle, row) and window-relative rectangles into the zoom buffers.
int img_grid_row8(img_handle& h, int row);
int img_grid_row8_rgb(img_handle& h, int row);
int img_grid_rect8(img_handle& h, int col, int row, int cols, int rows);
int img_grid_rect_runs8(img_handle& h, int col, int row, int cols, int rows);
int img_grid_rect8_rgb(img_handle& h, int col, int row, int cols, int rows);
