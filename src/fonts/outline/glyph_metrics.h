// The character record every font format fills while building a glyph, and
// the path callbacks through which formats send their outlines.
#pragma once
#include <cstdint>

struct GlyphMetrics {
  int16_t kind;  // output kind: 0 bitmap, 1 lines, 2 quadratic, 3 cubic
  int16_t contours;
  int16_t points_cap, segments_cap;
  int32_t block_size;
  int16_t pixel_x, pixel_y;  // one device pixel in device units
  int16_t advance;           // in 8782 units an em
  int32_t box[4];            // x min, y min, x max, y max
  int16_t origin_dx, origin_dy;
  int32_t extrema;
  int32_t design_box[4];  // x min, x max, y min, y max
  int32_t lines, quads, cubics;
  int32_t escapement[5];
  int16_t esc_unit_x, esc_unit_y;
};

// Path callbacks, installed engine-wide before an outline is sent. Every
// one returns a status; a nonzero status stops the outline.
struct PathCallbacks {
  uint16_t (*begin_char)(const GlyphMetrics& metrics);
  uint16_t (*end_char)(int contours);
  uint16_t (*begin_contour)(int direction);
  uint16_t (*end_contour)();
  uint16_t (*move_to)(int32_t x, int32_t y);
  uint16_t (*line_to)(int32_t x, int32_t y);
  uint16_t (*quad_to)(int32_t cx, int32_t cy, int32_t x, int32_t y);
  uint16_t (*cubic_to)(int32_t c1x, int32_t c1y, int32_t c2x, int32_t c2y, int32_t x, int32_t y);
};

// The engine-wide record, the installed callbacks and the output kind of
// the current request.
GlyphMetrics& glyph_metrics();
PathCallbacks& path_callbacks();
