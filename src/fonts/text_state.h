// Font text state: the ten words through which the font interface hands a
// text operation's attributes to the text engine. Operations take a copy,
// change the fields they set and put the whole record back.
#pragma once
#include <cstdint>

struct FontTextState {
  int32_t map_codes;     // 1 codes through the code set, 0 glyph numbers of member 2
  float height;          // device dots of the vertical resolution (0 taken as 1.0)
  float width;           // device dots of the horizontal resolution (0 taken as 1.0)
  float slant;           // radians
  float angle;           // radians, counter-clockwise
  int32_t spacing;       // 0 constant, 1 proportional, 2 and 3 with pair kerning
  int32_t direction;     // 0 right, 1 left, 2 down, 3 up
  int32_t nominal_size;  // nonzero: metrics at a 12-point nominal size, scaled
  float expansion;       // factor on all character positions (0 taken as 1.0)
  float vertical_gap;    // extra space on vertical paths, fraction of the height
};
static_assert(sizeof(FontTextState) == 40, "ten 32-bit words");

void text_state_get(FontTextState& out);
void text_state_put(const FontTextState& in);
// The values the engine start stores (also when the start fails).
void text_state_set_defaults();
