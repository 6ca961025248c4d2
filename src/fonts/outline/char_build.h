// Character building: set-up and scaling of a character, the format's
// build, its metrics, and the bitmap or outline-list record that goes into
// the character cache.
#pragma once
#include <cstdint>

#include "fonts/outline/engine_mem.h"
#include "fonts/outline/glyph_metrics.h"

// Bitmap box, origin (sixteenths of a pixel), advance and units of a
// character; also the header of its bitmap.
struct CharMetrics {
  int16_t row_bytes, rows;
  int16_t zero[2];
  int16_t last_col, rows2;
  int32_t origin_x, origin_y;
  int16_t advance;
  int16_t esc_unit_x, esc_unit_y;
};

// A built character as the cache holds it. Kind 0: `rows` x `row_bytes`
// bits follow the record. Kinds 1-3: the outline block of `block_size`
// bytes follows.
struct RenderedChar {
  CharRecord head;
  int16_t kind;
  CharMetrics metrics;
  int32_t box[4];  // outline lists: left, top, right, bottom
  int16_t pixel_x, pixel_y;
  int32_t block_size;
  uint8_t* data() { return reinterpret_cast<uint8_t*>(this + 1); }
  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(this + 1); }
};

// One contour of an outline block: its segment types (0 moveto, 1 line,
// 2 quadratic, 3 cubic) and points (x, y pairs).
struct OutlineContour {
  int segments, points, flag;
  const uint8_t* types;
  const int32_t* xy;
};
int outline_contour_count(const RenderedChar& c);
bool outline_contour(const RenderedChar& c, int index, OutlineContour& out);

// Set by the rendering interface with each glyph request: the width a
// character is centred in (0 none).
extern int16_t width_override;

uint16_t char_lookup(FontRecord& record, int code, int position);
uint16_t char_locate(const FontRequest& request, int code, FontRecord*& out);
uint16_t char_setup(const FontRequest& request, int code);
uint16_t char_build(const FontRequest& request, int code, CharMetrics& out);
uint16_t char_make(const FontRequest& request, int code, RenderedChar*& out);
void char_metrics(CharMetrics& record);
uint16_t char_emit_outline();
void box_union_offset(int16_t box[4], const int16_t other[4], int16_t dx, int16_t dy);
