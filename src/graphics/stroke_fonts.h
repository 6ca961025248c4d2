// Stroke font slots and stroke font files: fonts 1..40 are read into the
// stroke-character store from their own files (FNT001..FNT040) or from the
// shared file IGLFNT the first time they are selected, and fonts of the
// store can be appended to a font file.
//
// A font file is a direct-access file of 20 big-endian reals a record,
// addressed by word position from 1; every word holds an integer. Word 1 is
// the position d of the directory terminator, word 2 the last word in use,
// word f+3 the position of file font f's record (0 none), word d -9999. A
// font record at r: r its terminator's position, the font number, 0, the
// cell xmin, xmax, ymin, ymax, the first and last code, one definition
// position per code (0 undefined), -9999. A definition at c: c its
// terminator's position, the stroke words, -9999.
#pragma once
#include <cstdint>

struct FntCmn {
  // By font number 1..40: 0 not tried yet, 1 read (or already in the store),
  // -1 reading failed and font 0 is used instead.
  int32_t fntsta[41] = {};
};
FntCmn& fntcmn();

void fntsys();
// Make a font number usable; on return font is the number to use (the same
// or 0). message 0 keeps it quiet.
void FNTGET(int& font, const int& message);
void FNTOK(const int& font, int& ok);
// Read file font `file_font` of a font file into the store as `store_font`;
// with on_demand 1 the characters stay in the file until they are used.
void RDFONT(const char* name, int length, const int& size, const int& file_font, const int& store_font,
            const int& on_demand);
// Append store font `store_font` to a font file under `file_font`.
void WTFONT(const char* name, int length, const int& size, const int& store_font, const int& file_font);
