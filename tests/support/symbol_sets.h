// Symbol-set fixtures for tests and drivers: one layer record a line,
//   line|marker|text N LAYER field=value ...
// with the fields of the line and marker layer records (lower case, blanks
// as '_'), colours pen:N or rgb:R,G,B[,P], pairs a,b. A text symbol is one
// record (layer 1): font, size=w,h, gaps=char,line, angle, slant, kind,
// spacing, colour, pen_width, cap, join, mask_kind, mask_margin,
// mask_colour, direction. Records of one symbol
// stand together; they are appended to the tables.
#pragma once
#include <string>

// Load the records of a text; an empty result, or the first problem.
std::string load_symbol_set(const std::string& text);
