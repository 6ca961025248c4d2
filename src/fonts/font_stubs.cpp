// STAND-IN until the font engine's resolution setting and output mode are built.
#include "fonts/font_stubs.h"

namespace {
int g_x_resolution = 0;
int g_y_resolution = 0;
}  // namespace

void font_set_resolution(const int& x_resolution, const int& y_resolution, int& status) {
  g_x_resolution = x_resolution;
  g_y_resolution = y_resolution;
  status = 0;
}

void font_get_resolution(int& x_resolution, int& y_resolution) {
  x_resolution = g_x_resolution;
  y_resolution = g_y_resolution;
}

namespace {
int g_output = 0;
}  // namespace

void font_set_output(const int& mode) { g_output = mode; }
int font_get_output() { return g_output; }
