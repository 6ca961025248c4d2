// Intellifont typefaces in library files: opening a typeface (character
// directory, font header and its segments), finding simple and compound
// characters across the plugins, loading character data, widths, kerning.
#pragma once
#include <cstdint>

#include "fonts/outline/engine_mem.h"

constexpr int kMaxParts = 10;

struct CharPart {
  int16_t code;
  int32_t position;
  int16_t index;  // -1 when not found
  int16_t x_offset, y_offset;
  // Set by the build: the displacement from part 0 in whole pixels, and
  // the part's own extent in pixels.
  int16_t dx, dy;
  int16_t columns, rows;
};

struct PartsState {
  bool compound;
  int count;
  int orientation;
  int16_t compound_width, compound_height;
  int16_t substitute_width, substitute_flags;
  bool substituted;  // a part was taken from another typeface
  int32_t space_width;  // of a space code, in 8782 units
  CharPart parts[kMaxParts];
};

PartsState& char_parts();
const FormatHandler& ifont_handler();

uint16_t ifont_open(const char* name, FontRecord& record);
void ifont_close(FontRecord& record);
int32_t ifont_width(FontRecord& record);
int ifont_map_char(FontRecord& record, int code, PartsState& parts, int position);
int ifont_find_char(FontRecord& record, int code);
uint16_t ifont_load_char(const CharPart& part);
// The load with the fallback to the same character in hq3.fnt when the
// data are in a form the decoder does not take (702 when that fails too).
uint16_t ifont_load_char_hq(const CharPart& part);
int32_t kern_pair(int kind, int left, int right);
// A character's segment-104 entry by directory index: width and flags
// (0x40 no emboldening, 0x80 no slant); false without one.
bool ifont_char_entry(FontRecord& record, int index, int16_t& width, int16_t& flags);
// Segment key 100-111 of a typeface: data and size, false when absent.
bool ifont_segment(FontRecord& record, int key, const uint8_t*& data, int& size);
// The escapement units (x, y) that go with the last width.
int16_t ifont_unit_x();
int16_t ifont_unit_y();

// Lookup of a character across the current font and its plugins, and the
// width operation built on it.
uint16_t find_char(int code, PartsState& parts, FontRecord*& out);
int32_t char_width_of(int code);
