// Grids of the grid library opened as images (type 10): one grid or a
// stack's layer, three layers of a stack as an RGB or HSV composite, and the
// one memory grid a caller may register under the name "__grdmem__".
#pragma once
#include <cstdint>
#include <vector>

#include "image/image.h"

// Opens a grid; `colormap` (128 characters, terminated) is written back as
// "GRAY" or "NOMINAL" when the opener falls back to those. 1 or -1.
int img_grid_open(img_handle& h, const char* name, int band, int mode, const char* remap, char* colormap);
int img_grid_open_rgb(img_handle& h, const char* stack, int band1, int band2, int band3, int mode,
                      const char* remap, const char* model);
int img_grid_iomode(img_handle& h);
int img_grid_iomode_rgb(img_handle& h);
int img_grid_window(img_handle& h, int first_col, int first_row, int cols, int rows);
void img_grid_close(img_handle& h);
void img_grid_close_rgb(img_handle& h);
const img_driver* grid_driver();
// Access kind, lookup table and input range of a remap channel.
void img_grid_channel_table(int channel, int32_t& access, std::vector<int32_t>& table, int32_t& low, int32_t& high);
// The shade-set colour table into a description (base slot 1, symbols);
// its count, or below 1 when the shade set gives no colours.
int img_grid_shadeset_colours(img_colormap_desc& m);
// The three notices of a remap table that cannot be used.
void img_grid_remap_table_missing(const char* table);

// The memory grid. The row table holds the caller's row pointers, each to
// `columns` values, for rows first..last; it must outlive the grid's use.
int memgrid_set(int rows, int columns, const void* description);
int memgrid_rows_set(int first_row, int last_row, int32_t* const* row_table);
int memgrid_describe(void* description, int& rows, int& columns);
int memgrid_window_set(int first_col, int first_row, int cols, int rows);
int memgrid_row_get(int row, int32_t* out);
void memgrid_clear();
int memgrid_is_name(const char* name);
int img_memgrid_open(img_handle& h, const char* name, const char* remap, const char* colormap);
int img_memgrid_row(img_handle& h, int row);
// 1 while the grid opened last is the memory grid.
int img_memgrid_flag();
void img_memgrid_flag_set(int on);
