// Colormaps from the GRAY and NOMINAL keywords, colormap files and the
// shade set, with one leading entry for cells without data, and the no-data
// display mode.
#pragma once
#include <cstdint>
#include <vector>

#include "host/call_slot.h"

// Entry 0 is the no-data colour; entry k (k >= 1) the colour of first + k - 1.
struct img_colormap {
  std::vector<uint8_t> red, green, blue;
};

int img_colormap_read(const char* name, img_colormap& map, int& first, int& last, int& kind);
int img_colormap_file(const char* name, img_colormap& map, int& first, int& last);
int img_colormap_identity(img_colormap& map);
int img_colormap_nominal(img_colormap& map);
int img_colormap_shadeset(img_colormap& map, std::vector<int32_t>& index_map, int& first, int& last);
int img_shadeset_colormap(img_colormap& map, std::vector<int32_t>& index_map, int& first, int& last,
                          int& kind);
int img_shade_color(int symbol, int& colour_number, int& red, int& green, int& blue);
// The shade table's queries the two above read (whether a shade symbol
// exists, one layer record of it): filled at program start by the symbol
// library's side. Until then no symbol is found.
constexpr int IMG_SHADE_LAYER_WORDS = 27;  // words of one shade layer record
struct ShadeQueries {
  CALL_SLOT(ShadeQueries, exists, int(int symbol));
  CALL_SLOT(ShadeQueries, layer, int(int symbol, int layer, int32_t* record));
};
void img_set_shade_queries(const ShadeQueries& queries);
int img_nodata_apply(img_colormap& map, std::vector<int32_t>* index_map, int first, int last);
// mode 1: index >= 0 needed; mode 3: the colour of the colour record.
int img_nodata_set(int mode, int index, const int32_t* colour);
int img_nodata_get(int& index, int& red, int& green, int& blue);
int img_nodata_transparent();
// The path of a colormap file kept with a grid: grid path / "clr." + name.
int img_grid_colormap_path(const char* grid, const char* name, char* out);
// Write the shade-set colormap as a colormap file; n or -1.
int img_shadeset_write(const char* path);
