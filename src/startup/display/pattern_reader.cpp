// The pattern table's BMP reader, filled at program start with the image
// library's one-bit BMP reader.
#include "drawing/patterns.h"
#include "image/bmp/bmp.h"

namespace {
// Filled before main runs: this unit is linked into every program that draws.
const bool filled = (set_bmp_pattern_reader(bmp_pattern_read), true);
}  // namespace
