// Single-image interface of the grid conversion commands: at most one image
// open for reading and one for writing, rows moved as 32-bit integers, bytes
// or runs, the output header and the input image's size and colormap.
#pragma once
#include <cstdint>

#include "image/image.h"

int img_open_rw(const char* path, char mode, int type, int band_or_single);
int img_runs_enable(int which);
int img_close_rw(char mode);
int img_read_row(int row, int32_t* values, int capacity);
int img_read_row8(int row, uint8_t* values, int capacity);
int img_read_row_runs(int row, int& count, uint16_t* lengths, uint8_t* values);
int img_write_row(int row, const int32_t* values, int n);
int img_write_row_runs(int row, int count, const uint16_t* lengths, const uint8_t* values);
int img_header_build(int type, int fill_defaults, int option, const double* world,
                     const img_size_desc& size, const img_colormap_desc* colormap,
                     img_header_desc& out);
int img_header_write(int type, const img_header_desc& header, const img_colormap_desc* colormap);
int img_row_order(int ignored, int type, int rows, int& first_in, int& in_bound, int& in_step,
                  int& first_out, int& out_count, int& out_step);
int img_rows();
int img_cols();
int img_depth();
int img_bands();
// 1 when the rows read from the open image may hold values below 0 (signed
// or floating-point samples), 0 when not, -1 when no image is open.
int img_signed();
int img_type_read();
// 1 when the read image declares a sample value as no data (its samples of
// that value are read as missing cells), else 0.
int img_nodata_declared();
int img_band_gap();
int img_colors();
int img_colormap_get(int& first, int& last, uint8_t* red, uint8_t* green, uint8_t* blue);
int img_header_get(int type, img_header_desc& out, img_colormap_desc* colormap);
int img_read_all_bands();
int img_write_all_bands();
int img_read_runs_on();
int img_write_runs_on();
int img_write_rows();
int img_write_cols();
int img_write_depth();
int img_write_extent();
int img_write_colors();
int img_write_rle_reset();
int img_read_window_reset();

// The handles of the two sides (nullptr when that side is closed), for the
// drivers whose header writers look at the read side.
img_handle* img_read_handle();
img_handle* img_write_handle();

// The first band's statistics of an image by type: 1, 0 when the type or
// the image has none, -1 failed.
int img_stats_get(int type, const char* image, img_stats& out);
// Copy the statistics of an input image to the statistics file of an output
// image; 1 done or nothing to do, 0 failed.
int img_stats_copy(const char* input, const char* output, int output_type);
