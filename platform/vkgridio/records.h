// Plain record files and lattices of the grid library (the SVF and lattice
// image types reach their files through these calls).
#pragma once
#include <cstdint>

// Record files of 16-bit values. Channels >= 0, or -1.
int gopenC(const char* path);
int gcreatC(const char* path);
// Read the next record into values (at most count of them; the rest of a
// longer record is skipped). -1 when the whole record was read, the number of
// values left unread (> 0) when it was longer than count, -2 on failure or at
// the end of the file.
int greadC(int channel, int16_t* values, int count);
// Append a record of count values (record: its number, -1 for the next one;
// records are written in order). 0 or -2.
int gwriteC(int channel, const int16_t* values, int count, int record);
// Skip one record (reading), or write an empty one (writing). 0 or -2.
int gskipC(int channel);
int gcloseC(int channel);

// Lattices: every call returns 0 or -1 (the status).
int latopnC(const char* path, int* channel);
int latcreC(const char* path, int cols, int rows, double x0, double y0, double dx, double dy, int* channel);
// Eight words: columns, rows (integers), x origin, y origin, x spacing,
// y spacing, minimum, maximum (32-bit floats).
int lathdrC(int channel, int32_t header[8]);
// Write the header words (all zero: the channel's current values).
int lathdwC(int channel, const int32_t header[8]);
// Read the next row record: its row number (from 1) and count values.
int latrdC(int channel, int* row, float* values, int count);
// Write row `row` (from 1) of count values (missing values: the minimum).
int latwtrC(int channel, int row, const float* values, int count);
int latrngC(int channel, double minimum, double maximum);
int latclsC(int channel);
