// Colormaps from the GRAY and NOMINAL keywords, colormap files and the
// shade set, with one leading entry for cells without data, and the no-data
// display mode.
#pragma once
#include <cstdint>
#include <vector>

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
int img_nodata_apply(img_colormap& map, std::vector<int32_t>* index_map, int first, int last);
// mode 1: index >= 0 needed; mode 3: red, green, blue (0..255).
int img_nodata_set(int mode, int index, int red, int green, int blue);
int img_nodata_get(int& index, int& red, int& green, int& blue);
int img_nodata_transparent();
