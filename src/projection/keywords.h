// Keyword texts of the projection definition's codes (PRJKWD) and the check
// that the coordinate units fit the projection (PRJUCK).
#pragma once

// kind: 1 projection, 2 units, 3 spheroid, 4 quadrant, 5 z-units, 6 datum,
// 7 flip. The absolute value of the code is looked up. status 0 or -1.
void PRJKWD(const int& code, char* text, int length, const int& kind, int& status);
// The text as a string ("" and status -1 when the code has none).
const char* prjkwd_text(int code, int kind);
// status 0 when the units fit the projection, -1 after a non-fatal message;
// a units code outside 0 to 7 is fatal.
void PRJUCK(const int& projection, const int& units, const int& kind, int& status);
