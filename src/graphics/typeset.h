// Typesetting: text carrying its own layout through control sequences (an
// escape code, a three-letter keyword and a number) that change the font,
// size, slant and colour, end lines, set and use tab stops, underline,
// raise and lower script levels and choose the next line's justification.
// Codes accumulate in the kernel state across calls; only completed lines
// are drawn (or, for TYPENT, measured).
#pragma once

constexpr int IGL_TYPESET_CODES = 320;

// N characters of the string (N = -1: all of it) typeset.
void TYPSET(const int& n, const char* text, int length);
// N character codes typeset.
void ATYPST(const int& n, const int* codes);
// The control sequence at codes[0] with n codes available: its key (0
// plain, -1 incomplete, 1..22 the keyword), its number and its length.
void typpar(const int& n, const int* codes, int& key, float& value, int& len);
// Measure the line starting at codes[0]: rc 0 no complete line, -1 END
// reached, else the line-ending key - 1; last the relative position of the
// last code consumed. Leaves the kernel state as it was.
void typutl(const int& n, const int* codes, int& rc, int& last, int& tabs, float& width, float& stretch,
            float& height);
// The box (world units) of the typeset lines the n characters complete,
// measured instead of drawn; 9.999e35 marks a side nothing reached.
void TYPENT(const int& n, const char* text, int length, float& xmin, float& ymin, float& xmax, float& ymax);
