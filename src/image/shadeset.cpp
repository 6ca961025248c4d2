// Colormaps from the shade symbols of the current shade set.
#include "image/colormap.h"

// The shade symbols are not reachable yet: no shade set can be read.
int img_colormap_shadeset(img_colormap&, std::vector<int32_t>&, int&, int&) { return -1; }
int img_shade_color(int, int&, int&, int&, int&) { return -1; }
