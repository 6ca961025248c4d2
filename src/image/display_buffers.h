// Working buffers of a drawing pass (display lines, rectangles, the display
// tile, resampling buffers, the packed display row) and the display glue:
// the pixel packer by display depth, the transparent raster operation, the
// fill and background pixels.
#pragma once
#include <cstdint>

#include "image/image.h"

int img_line_alloc(img_handle& h, char mode);
int img_line_alloc_rgb(img_handle& h, char mode);
void img_line_free(img_handle& h);
void img_line_free_rgb(img_handle& h);
void img_display_tables_free(img_handle& h);
int img_rect_alloc(img_handle& h, char mode);
int img_rect_alloc_rgb(img_handle& h, char mode);
void img_rect_free(img_handle& h);
void img_rect_free_rgb(img_handle& h);
void img_rect_free_common(img_handle& h);
int img_tile_size_set(img_handle& h, int width, int height);
int img_tile_alloc(img_handle& h, int option);
int img_tile_rows_alloc(img_handle& h, int option, int width, int rows);
int img_display_row_alloc(img_handle& h, int option);
int img_display_rows_clear(img_handle& h);
int img_display_rows_free(img_handle& h);
int img_zoom_alloc(img_handle& h, int type, double x_scale, double y_scale);
int img_zoom_alloc_rgb(img_handle& h, int type, double x_scale, double y_scale);
void img_zoom_free(img_handle& h);
void img_zoom_free_rgb(img_handle& h);
void img_lines_clear(img_handle& h);
void img_rects_clear(img_handle& h);
void img_zoom_clear(img_handle& h);

// Words of a packed row of `pixels` at `depth` bits; -1 when the row would
// pass the allocator's limit.
int64_t img_packed_words(int64_t pixels, int depth);

int img_display_depth(img_handle& h, int option);
// img_display_depth for a given screen depth (the display system's answer).
int img_display_depth_bits(img_handle& h, int depth);
int img_transparent_rop();
int img_fill_pixel();
int img_background();
void img_draw_hook(int a, int b, int c);
