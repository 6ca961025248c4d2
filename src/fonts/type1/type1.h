// Type 1 fonts: the format handler of the outline engine (format 0x1000).
// The reader scans the clear part, the eexec-encrypted Private dictionary
// and the Subrs at open, and the CharStrings lazily as glyphs are asked
// for; the interpreter runs charstrings into the outline buffer, grid-fitted
// by per-glyph knot tables built from the stem hints.
#pragma once
#include <cstdint>
#include <string>

#include "fonts/outline/engine_mem.h"
#include "fonts/outline/glyph_metrics.h"

// One Subrs or CharStrings entry: its bytes (eexec-decrypted; decrypted
// once more in place on first use) and, for CharStrings, the glyph name.
struct T1Item {
  uint8_t* data;
  int32_t length;
  int16_t decrypted;
  char* name;
};

// A point of the encrypted portion where a CharStrings entry begins.
struct T1Mark {
  int32_t entry;
  int32_t offset;
  int32_t segment_left;
  uint16_t key;
  int16_t hex;
};

struct T1Snap {
  int32_t low, high, width;
};

// Private-dictionary values and their per-size device forms.
struct T1Hints {
  int16_t std_hw, std_vw;
  int16_t stem_snap_h[12], stem_snap_h_count;
  int16_t stem_snap_v[12], stem_snap_v_count;
  int16_t bottom_zones[12], bottom_count;
  int16_t top_zones[12], top_count;
  int16_t blue_fuzz;
  int32_t blue_scale;
  int16_t blue_shift;
  int32_t x_factor, y_factor;
  int32_t x_flex_factor, y_flex_factor;
  int32_t zone_pos[12];
  T1Snap snap_h[12], snap_v[12];
  int16_t snap_h_count, snap_v_count;
  int16_t snap_tolerance;
  int16_t min_stem;
  int16_t overshoot_limit;
};

// The Type 1 area of a font record.
struct T1Area {
  int16_t t1_hex;
  int16_t segmented;  // the file is in 0x80 segments
  double font_matrix[6];
  int16_t font_bbox[4];
  int16_t len_iv;
  T1Item* subrs;
  int32_t subr_count;
  T1Item* charstrings;
  int32_t charstring_count;
  int32_t charstrings_read;
  int32_t resume_offset;
  int32_t resume_segment_left;
  uint16_t resume_key;
  int16_t resume_hex;
  // Where every 32nd CharStrings entry begins, for reading again the bytes
  // of an entry given back to the pool; and the next entry to give back.
  T1Mark* marks;
  int32_t mark_count;
  int32_t give_back_next;
  // Hash index of the names of the entries read: slot -> entry + 1, 0 free
  // (none when the pool had no room for it: names are then searched in turn).
  int16_t* name_slots;
  int32_t name_slot_count;  // a power of two, above twice the entries
  T1Item* current_glyph;
  T1Hints hints;
  // Transformation of the current size.
  int32_t t[4];
  int16_t matrix_class;
  int16_t general;  // large terms: floating transformation, no hints
};

const FormatHandler& t1_handler();
T1Area* t1_area(FontRecord& record);

// Reader.
uint16_t t1_open(const char* name, FontRecord& record);
void t1_close(FontRecord& record);
uint16_t t1_map_char(FontRecord& record, int code);
uint16_t t1_load_charstrings(const char* glyph, bool reopen);
// Finds a glyph by name among the entries read, reading further ones when
// needed; makes it current. 0 found, 64 not in the font, or a status. When
// the font pool runs short, the bytes of other entries read before go back
// to it (their names stay, and they are read again when next asked for),
// never those of the current glyph or of `keep`.
uint16_t t1_find_glyph(FontRecord& record, const char* glyph, const T1Item* keep = nullptr);

// Token scanner over the font being read.
enum T1TokenKind { kT1Integer = 1, kT1Real = 2, kT1String = 4, kT1Name = 5, kT1Brace = 6 };
struct T1Token {
  int kind;
  std::string text;
  int32_t integer;
  double real;
};
int t1_token();
const T1Token& t1_last_token();
// Scans a whole buffer (no file, no decryption): for checks of the scanner.
void t1_scan_text(const std::string& text);

// Interpreter and transformation.
uint16_t t1_set_transform(FontRecord& record, int32_t t0, int32_t t1, int32_t t2, int32_t t3);
uint16_t t1_build_char(FontRecord& record, GlyphMetrics& metrics);
int32_t t1_width(FontRecord& record);
uint16_t t1_emit_outline(FontRecord& record, int32_t x, int32_t y);
uint16_t t1_run_charstring(T1Item& item, bool width_only);
// The point transformation of the current matrix: charstring units to
// device units (sixteenths of a pixel).
void t1_transform(int32_t x, int32_t y, int32_t& dx, int32_t& dy);
// Side bearing and width the last run found (charstring units).
int32_t t1_last_width();
// Decrypts a charstring item in place unless done before.
void t1_decrypt_item(T1Item& item);
// The charstring's operators, one a line after their operands.
std::string t1_disassemble(T1Item& item, int len_iv);
// The published standard encoding: the glyph name of a code, null when none.
const char* t1_standard_name(int code);

// Outline building into the outline buffer.
uint16_t t1_begin_glyph(int32_t sbx, int32_t sby, int32_t width);
uint16_t t1_move_to(int32_t x, int32_t y);
uint16_t t1_line_to(int32_t x, int32_t y);
uint16_t t1_curve_to(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3);
uint16_t t1_close_path();
uint16_t t1_end_glyph();
uint16_t t1_flex(int32_t xref, int32_t yref, const int32_t first[6], const int32_t second[6], int32_t height);
// Makes the font record and metrics record the ones outline building fills.
void t1_outline_target(T1Area* area, GlyphMetrics* metrics);
// The stored outline: contour count, and per contour its point count and
// curve word, flags and points (for sending and for checks).
struct T1Contour {
  int points;      // lines + curves + 1
  uint16_t curves; // curve count | 0x8000
  const uint8_t* flags;  // flags[-i] is the i-th flag (the area grows down)
  const int32_t* xy;     // start point slot, then the points
};
int t1_stored_contours();
bool t1_stored_contour(int index, T1Contour& out);
// Vertical direction changes counted for the last glyph.
int32_t t1_extrema_count();

// Hinting.
void t1_hints_defaults(T1Hints& hints);
void t1_hints_target(T1Hints* hints);
void t1_set_std_hw(int32_t v16);
void t1_set_std_vw(int32_t v16);
void t1_set_stem_snap_h(const int32_t* v16, int n);
void t1_set_stem_snap_v(const int32_t* v16, int n);
void t1_set_blue_values(const int32_t* v, int n);
void t1_set_other_blues(const int32_t* v, int n);
void t1_set_blue_shift(int32_t v);
void t1_set_blue_scale(int32_t v);
uint16_t t1_reset_knots();
uint16_t t1_vstem(int32_t x1, int32_t x2);
uint16_t t1_hstem(int32_t y1, int32_t y2);
uint16_t t1_vstem3(const int32_t edges[6]);
uint16_t t1_hstem3(const int32_t edges[6]);
void t1_finish_knots();
int32_t t1_snap_width_x(int32_t e1, int32_t e2);
int32_t t1_snap_width_y(int32_t e1, int32_t e2);
// Maps a charstring coordinate through the x or y knot table.
int32_t t1_knot_map(bool y_table, int32_t v);
struct T1Knot {
  int32_t font, slope, device;
};
int t1_knot_count(bool y_table);
const T1Knot* t1_knots(bool y_table);

// Character identifiers to glyph names.
int t1_glyph_name_index(uint16_t id);
const char* t1_glyph_name_at(int position);
int t1_glyph_id_count();
