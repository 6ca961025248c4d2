// IMAGINE images (type 12) through the imaging toolkit: toolkit start and
// environment, file queries, one layer, all layers or three layers opened
// for reading, rows and display rectangles, and the layered writer.
#pragma once
#include <cstdint>

#include "image/image.h"

struct Eint_InitToolkitData;

// The 44-byte IMAGINE description built for output and kept after an open.
struct imagine_desc {
  int32_t rows;
  int32_t cols;
  int32_t bands;
  int32_t pixel_type;  // toolkit pixel type
  float ulx, uly;      // centre of the upper-left pixel
  float xcell, ycell;  // ycell positive for north-up images
  int32_t flag;
  int32_t block_width;
  int32_t block_height;
};
static_assert(sizeof(imagine_desc) == 44);

// Toolkit start (once) and its environment.
Eint_InitToolkitData* img_imagine_toolkit();
int imagine_env_setup();
// path: room for at least 1024 characters.
int unc_to_drive(char* path);
void imagine_heap_release();

// Queries by file name: 1 or -1 unless noted.
int imagine_size(const char* path, int& rows, int& cols);
int imagine_layer_count(const char* path, int& n);
int imagine_world(const char* path, double* world);
// 1 with the found name (room for 256 characters) when base + ".img", or
// else base + ".IMG", exists and is an IMAGINE file; else 0.
int imagine_exists(const char* base, char* full);
int imagine_is_imagine(const char* path);  // 1 or 0
int imagine_stats(const char* path, float& minimum, float& maximum, float& mean, float& stdv);
int imagine_band_stats(const char* path, img_band_stats& out);
// 1 and "RUN LENGTH" (room for 16 characters) when the first layer is
// compressed, else 0.
int imagine_compression(const char* path, char* name);
int imagine_has_colors(const char* path);  // 1 or 0
int imagine_depth(const char* path, int& bits);

// Reading.
int imagine_open(img_handle& h, const char* path, int band, int mode);
int imagine_open_rgb(img_handle& h, const char* path, int red, int green, int blue, int mode);
int imagine_row(img_handle& h, int row);
int imagine_row_all(img_handle& h, int row);
int img_imagine_rect_alloc(img_handle& h, int composite);
int img_imagine_rect_free(img_handle& h, int composite);
int img_imagine_rect(img_handle& h, int x, int y, int w, int hgt);
int img_imagine_rect_rgb(img_handle& h, int x, int y, int w, int hgt);
int imagine_close(img_handle& h);
int imagine_close_rgb(img_handle& h);
int imagine_header_get(imagine_desc& out);  // 0 or -1
void imagine_header_forget();

// Writing.
int imagine_create(img_handle& h, const char* path, int append);
int imagine_header_build(int fill_defaults, int option, const double* world, const img_size_desc& size,
                         imagine_desc& out);
int imagine_header_write(img_handle& h, const imagine_desc& desc, const img_colormap_desc* colormap);
int imagine_row_write(img_handle& h, int row);
int imagine_write_close(img_handle& h);


// Names of these queries used by the dispatchers.
inline int imagine_size_get(const char* path, int& rows, int& cols) { return imagine_size(path, rows, cols); }
inline int imagine_band_count(const char* path, int& bands) { return imagine_layer_count(path, bands); }
inline int imagine_world_get(const char* path, double* world) { return imagine_world(path, world); }
inline int imagine_name_test(const char* name, char* found) { return imagine_exists(name, found); }
inline int imagine_file_test(const char* path) { return imagine_is_imagine(path); }
