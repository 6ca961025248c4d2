// The image library's shade-set colormaps read the shade table through
// these queries, filled at program start with the symbol library's.
#include "image/colormap.h"
#include "symbols/shade.h"

static_assert(IMG_SHADE_LAYER_WORDS == CSH_WORDS);

namespace {
ShadeQueries shade_table() {
  ShadeQueries t;
  t.exists = cshexiC;
  t.layer = cshgetC;
  return t;
}

// Filled before main runs: this unit is linked into kestrel and every
// program that draws.
const bool filled = (img_set_shade_queries(shade_table()), true);
}  // namespace
