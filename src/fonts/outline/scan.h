// Scan conversion of outlines into character bitmaps: the edge walker with
// its dropout marks, the run lists filled by the non-zero winding rule, the
// parity fill, the curve flatteners shared with outline lists of lines, and
// the placement of a part bitmap into a character bitmap.
#pragma once
#include <cstdint>

#include "fonts/outline/glyph_metrics.h"

// The bitmap the scan converter writes: rows top row first, leftmost pixel
// in the high bit.
struct ScanBitmap {
  uint8_t* bits;
  int row_bytes, rows;
};

// The current point every callback set keeps; the flatteners start there.
struct PathPoint {
  int32_t x, y;
};
PathPoint& path_current();

// Flatteners for the quadratic and cubic slots. With counting on they only
// count the lines they would make in `glyph_metrics` and move the current
// point; otherwise they send lines through the installed lineto slot.
void flatten_set_counting(bool counting);
uint16_t flatten_quadto(int32_t cx, int32_t cy, int32_t x, int32_t y);
uint16_t flatten_cubicto(int32_t c1x, int32_t c1y, int32_t c2x, int32_t c2y, int32_t x, int32_t y);
int32_t approx_length(int32_t dx, int32_t dy);
// The Intellifont curve from the current point through (x1, y1) to
// (x2, y2): two quadratics whose controls lie on the tangent at the middle
// point, parallel to the chord; inner points are kept in the fitted box.
uint16_t ifont_flatten_curve(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// Sends the current character (through `emit`, which calls the installed
// callbacks) into the bitmap and fills it. small: dropout marks; extrema:
// run lists with room for that many runs (0 direct mode). 0, 74, or the
// status of the outline.
uint16_t scan_outline(const ScanBitmap& bitmap, bool small, int32_t extrema, uint16_t (*emit)(int32_t dx, int32_t dy),
                      int32_t dx, int32_t dy);

// Fills each row between its edge pixels; merges the dropout buffer
// (rows + 2 rows, guard rows first and last) when given. Bytes merged.
int parity_fill(const uint8_t* in, uint8_t* out, int row_bytes, int rows, const uint8_t* dropout);

// ORs a part bitmap (width in pixels) into a character bitmap with its
// first column at bit x and its last row y rows above the character's
// bottom row. Nothing outside the character is written.
void bitmap_or_at(const ScanBitmap& part, int part_width, const ScanBitmap& character, int x, int y);
