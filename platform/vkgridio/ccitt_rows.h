// Row-at-a-time CCITT calls of the grid library used by TIFF strips:
// decoder states bound to a caller's window rows (one for modified Huffman
// rows, one for T.6 rows), and encoders of one row or one strip. White is
// sample value 0 and black 1.
#pragma once
#include <cstdint>

// Bind a decoder state to the caller's rows: decoded rows deliver the
// window's columns first_col .. first_col + win_cols - 1 into row8 (one byte
// a column), or, when col_table is given, dev_cols values into out_row taken
// from columns col_table[i] + first_col. packed is the strip buffer the
// decoder reads from.
void set_g3_globals(int first_col, int win_cols, int dev_cols, const uint8_t* packed, uint8_t* row8,
                    int32_t* out_row, const int32_t* col_table);
void set_g4_globals(int first_col, int win_cols, int dev_cols, const uint8_t* packed, uint8_t* row8,
                    int32_t* out_row, const int32_t* col_table);
// The number of coded bytes in the bound strip buffer (set once the strip is read).
void G3StripBytes(int bytes);
void G4StripBytes(int bytes);

// Decode row `row` of the current strip (new_strip 1 starts the strip anew).
// Rows of a strip come in non-decreasing order. polarity 1 delivers sample
// values, 0 their inverse. 0 on success, 1 on failure.
int G1DExpand(int polarity, int new_strip, int row, int width);
int G4Expand(int polarity, int new_strip, int row, int width);
// The same, delivering the whole row as runs of equal values.
int G1DExpandRuns8(int polarity, int new_strip, int row, int width, int16_t& count, uint16_t* lengths,
                   uint8_t* values);
int G4ExpandRuns8(int polarity, int new_strip, int row, int width, int16_t& count, uint16_t* lengths,
                  uint8_t* values);
// Release the decoder states.
void G3Free();
void G4Free();

// Worst-case coded size of one row of `width` pixels (any of the schemes).
int ccitt_row_bound(int width);
// Modified Huffman code of one row (a value's lowest bit: 1 black); bytes written, or -1.
int G1DSave(const int32_t* row, uint8_t* out, int columns);
// Modified Huffman code of one row given as runs (a value other than 0 is black).
int G1DSaveRuns8(int count, const uint16_t* lengths, const uint8_t* values, uint8_t* out);
// T.6 code of `rows` packed rows (8 pixels a byte, first pixel in the high
// bit, 1 black), ended by EOFB; bytes written, or -1.
int G2DSave(const uint8_t* packed, uint8_t* out, int width, int rows);
