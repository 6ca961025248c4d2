// STAND-INS until the hardcopy colours are built.
#include "plot/plot_stubs.h"

// Each function returns a constant without reading its arguments: 0 from hc_image_model and 1 from
// the other four, so no colour is ever allocated.
int hc_named_color(const char*, int, std::int32_t*) { return 1; }
int hc_image_model(std::int32_t*, std::int32_t*, std::int32_t*) { return 0; }
int hc_alloc_colors(std::int32_t, std::int32_t*, const unsigned char*, const unsigned char*,
                    const unsigned char*) {
  return 1;
}
int hc_free_colors(std::int32_t, std::int32_t*) { return 1; }
int hc_pack_colors(std::int32_t, std::int32_t*) { return 1; }
