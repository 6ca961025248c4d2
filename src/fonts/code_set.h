// Code set: ties the 1..4-byte characters of a text to character codes, and
// each code to the selection member that draws it and its glyph number.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct CodesetEntry {
  uint32_t code = 0;       // the bytes packed most significant first
  int32_t glyph = 0;       // glyph number in an Intellifont or Type 1 member
  int32_t tt_glyph = 0;    // glyph number in a TrueType member
  uint8_t bytes[4] = {};
  int16_t length = 0;      // 1..4
  int16_t member = 0;      // 1..8
};

constexpr int kCodesetMaxEntries = 16000;

// 0 read to the end; 1 no tables; 2 not opened; 3..9 a bad line (reading
// stops there, the entries so far stay); 100 + the status of codeset_add.
int codeset_read(const std::string& path);
// 1 when a table cannot be had.
int codeset_clear();
// `count` entries from `bytes` on, advancing as a range does. 1 table
// full, 2 length not 1..4, 3 member not 1..8, 4 no memory (also count < 0).
int codeset_add(const uint8_t* bytes, int length, int member, long glyph, long tt_glyph,
                const char* text, int count);
// The codes of the n bytes of a text.
std::vector<uint32_t> codeset_text_codes(int n, const uint8_t* text);
// The bytes of n codes (codes not defined: below 256 one byte, else none).
std::vector<uint8_t> codeset_codes_text(int n, const uint32_t* codes);
// The working room a text of n bytes gets for the code-page conversion:
// twice n under the multibyte code sets 13 and 22, whose conversion can
// double a text.
int codeset_text_room(int n);
// The member drawing a code (1 when the code is not defined).
int codeset_member(uint32_t code);
// The glyph of a code for its member's font type (0 when not defined).
long codeset_glyph(uint32_t code);
// Bisection search of the by-code (by_value) or by-bytes table: the
// position of an equal key, or where it would be inserted; `found` tells.
int codeset_search(bool by_value, const uint8_t* bytes, int length, uint32_t value, bool& found);
// The entry at a position of one of the tables (nullptr outside).
const CodesetEntry* codeset_entry_at(bool by_value, int position);
int codeset_count();
// Byte strings by unsigned bytes (a prefix first), or values unsigned.
int codeset_compare(bool by_value, const CodesetEntry& a, const uint8_t* bytes, int length,
                    uint32_t value);
// Bytes of an even count of 2..8 hexadecimal digits; 0 when not such.
int hex_bytes(const char* digits, int count, uint8_t* out);
