// Drape hooks: the symbol routines hand draped geometry to these hooks. No
// drape surface is in use in this system, so they draw nothing and answer
// that no surface exists.
#pragma once

// Set up for draping (mode 1); status 0.
void DRPSET(const int& mode, int& status);
// A draped line: n interleaved x, y pairs.
void DRPLIN(const double* points, const int& n, const int& a, const int& b);
// A draped marker point: x, y, z (z = -9999.0 for no height).
void DRPMRK(const double* xyz);
// A draped text call: character count and the text with its length.
void DRPTXT(const int& count, const char* text, int length);
// A draped polygon: n points as x and y arrays.
void DRPPLY(const int& n, const double* x, const double* y);
// The drape surface limits.
void DRPSRF(const float& x1, const float& y1, const float& x2, const float& y2);
// A value of the drape surface (code 9: 1 when a surface is in use; 3, 4 its
// extents); 0.0 for every code.
double DRPVAL(const int& code);
// Hooks kept for a drape engine; nothing calls them.
void DRPX13(void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*);
void DRPX03(void*, void*, void*);
