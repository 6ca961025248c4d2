// The stroke-character store: one fixed arena of 6001 words holding the
// directory of stroke fonts 0..41, one record per font with a slot per
// character code, the character definitions, and the page table of the
// characters loaded on demand from font files (evicted least recently used
// first when room runs out).
//
// Layout: word 0 the highest font number (41), word 1 the index of the
// directory terminator, word 2 the index of the page table, words 3..44 the
// index of each font's record (0 none), word 45 -9999. Every block starts
// with the index of its last word, which holds -9999. A font record R: font
// number, file unit, cell xmin, xmax, ymin, ymax, first and last code, one
// slot per code (0 undefined, > 0 the resident definition, < 0 minus the
// file word where the definition starts). A page-table entry: age, the slot
// value to restore on eviction, font (-1 free), code.
#pragma once
#include <cstdint>

constexpr int CHR_LAST = 6000;
constexpr int CHR_END = -9999;
// Largest magnitude of a cell bound: differences and sums of bounds stay
// inside the integer range.
constexpr int CHR_CELL_LIMIT = 1 << 24;

struct ChrCmn {
  int32_t chrnxt = 0;  // first free word
  int32_t chrlim = 0;  // last usable word
  int32_t chrsto[CHR_LAST + 1] = {};
};
ChrCmn& chrcmn();

void INIFNT();
void ADDFNT(const int& font, const int& unit, const int& xmin, const int& xmax, const int& ymin, const int& ymax,
            const int& first, const int& last);
void ADDCHR(const int& font, const char* character, int length, const int& n, const int32_t* words);
void AADDCH(const int& font, const int& code, const int& n, const int32_t* words);
void DELCHR(const int& font, const char* character, int length);
void ADELCH(const int& font, const int& code);
void DELFNT(const int& font);
// The index of the resident definition of a character, loading it from its
// font's file first when needed; 0 after an error.
void TXTPAG(const int& code, const int& font, int& index);
// Make room for n consecutive words at chrnxt; ok 1 or 0.
void TXTCOR(const int& n, int& ok);
void GARBC();
// A real word of a stroke font file truncated to an integer; INT_MIN when it
// is no number of the integer range.
int font_file_int(int32_t word);
