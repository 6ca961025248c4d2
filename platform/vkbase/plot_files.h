// Plot files: the vector plot records of the plot-file library, on their
// own units.
//
// Layout (all little-endian):
//   header, 32 bytes: "VKPLOT01", int32 bounds flag (1 once the bounds are
//   stamped), real32 x minimum, y minimum, x maximum, y maximum, int32 0;
//   then one 28-byte record per PTWRIT: int32 code, real32 x, real32 y,
//   int32 i, int32 j, 8 characters of text (blank-padded).
#pragma once

// Create a plot file (replacing one of that name); status 0, or -1 with
// unit -1.
void PTCREA(int& unit, const char* name, int length, int& status);
// Open an existing plot file for reading; status 0, -1 cannot open, -2 not
// a plot file (unit -1 on failure).
void PTOPEN(int& unit, const char* name, int length, int& status);
// Append one record; status 0, or -1 when the unit is not a plot file open
// for writing, or the write failed.
void PTWRIT(const int& unit, const int& code, const float* xy, const int* ij, const char* text,
            int length, int& status);
// Read the next record; text gets 8 characters (blank-padded to its
// length). Status 0, 1 at the end of the file, -1 for a unit not open for
// reading or a cut record.
void PTREAD(const int& unit, int& code, float* xy, int* ij, char* text, int length, int& status);
// Close a plot file of either kind; nothing for a unit that is not open.
void PTCLOS(const int& unit);
// Stamp the drawing's bounds into a closed plot file; status 0, -1 cannot
// open, -2 not a plot file.
void PTBNDW(const char* name, int length, const float& xmin, const float& ymin,
            const float& xmax, const float& ymax, int& status);
// The stamped bounds; status 0, -1 cannot open, -2 not a plot file, -3 no
// bounds stamped (the plot was never ended).
void PTBNDR(const char* name, int length, float& xmin, float& ymin, float& xmax, float& ymax,
            int& status);
// Status 0 when the name is an existing plot file, -1 otherwise.
void PTEXIS(const char* name, int length, int& status);
