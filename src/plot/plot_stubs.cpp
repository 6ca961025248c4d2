// STAND-IN until the plot-file drivers are built: plotting is never
// suspended.
#include "plot/plot_stubs.h"

int PLTQSU(int& flag) {
  flag = 0;
  return 0;
}

// STAND-INS until the hardcopy colours are built.
#include "mapcomp/mapcomp_stubs.h"

void VALPGS(const int& item, float& value) { value = VALPGE(item); }
int hc_named_color(const char*, int, std::int32_t*) { return 1; }
int hc_image_model(std::int32_t*, std::int32_t*, std::int32_t*) { return 0; }
int hc_alloc_colors(std::int32_t, std::int32_t*, const unsigned char*, const unsigned char*,
                    const unsigned char*) {
  return 1;
}
int hc_free_colors(std::int32_t, std::int32_t*) { return 1; }
int hc_pack_colors(std::int32_t, std::int32_t*) { return 1; }
