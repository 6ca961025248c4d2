// Colormaps from the shade symbols of the current shade set: one entry per
// symbol number between the lowest and highest defined symbol, with the
// colour number of each symbol in a parallel index map.
#include <algorithm>

#include "image/colormap.h"
#include "image/image.h"
#include "drawing/color_table.h"
#include "drawing/colour.h"

namespace {
ShadeQueries shade;

int shade_exists(int symbol) { return shade.exists ? shade.exists(symbol) : 0; }
int shade_layer(int symbol, int layer, int32_t* record) { return shade.layer ? shade.layer(symbol, layer, record) : -1; }
}  // namespace

void img_set_shade_queries(const ShadeQueries& queries) { shade = queries; }

int img_shade_color(int symbol, int& colour_number, int& red, int& green, int& blue) {
  int32_t record[IMG_SHADE_LAYER_WORDS] = {};
  if (shade_layer(symbol, 1, record) != 0) return -1;
  // The colour record follows the first two words of the definition.
  const clrvalues v = clr_unpack(record + 2);
  colour_number = v.pen;
  if (v.pen < 0)
    cmyk_to_rgb(v.c, v.m, v.y, v.k, &red, &green, &blue);
  else
    ctab_get_color(v.pen, &red, &green, &blue);
  return 1;
}

int img_colormap_shadeset(img_colormap& map, std::vector<int32_t>& index_map, int& first, int& last) {
  int lo = 0, hi = 0;
  for (int s = 1; s <= 999; ++s)
    if (shade_exists(s)) {
      if (lo == 0) lo = s;
      hi = s;
    }
  if (lo == 0) return -1;
  const int n = hi - lo + 12;
  if (!img_vector_alloc(map.red, n) || !img_vector_alloc(map.green, n) || !img_vector_alloc(map.blue, n) ||
      !img_vector_alloc(index_map, n))
    return -1;
  index_map[0] = -1;
  for (int s = lo; s <= hi; ++s) {
    const size_t k = static_cast<size_t>(s - lo + 1);
    int number = -1, r = 0, g = 0, b = 0;
    if (img_shade_color(s, number, r, g, b) < 0) {
      number = -1;
      r = g = b = 0;
    }
    map.red[k] = static_cast<uint8_t>(std::clamp(r, 0, 255));
    map.green[k] = static_cast<uint8_t>(std::clamp(g, 0, 255));
    map.blue[k] = static_cast<uint8_t>(std::clamp(b, 0, 255));
    index_map[k] = number;
  }
  first = lo;
  last = hi;
  return hi - lo + 2;
}
