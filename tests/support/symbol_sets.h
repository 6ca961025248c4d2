// Symbol-set fixtures for tests and drivers: one layer record a line,
//   line|marker|shade|text N LAYER field=value ...
// with the fields of the line, marker and shade layer records (lower case,
// blanks as '_'), colours pen:N or rgb:R,G,B[,P], pairs a,b. Line and marker
// records of one symbol stand together and are appended to their tables.
// Shade records are stored as layers of their symbol (colour pen:1 and
// background pen:0 unless given, tile NONE). A text symbol is one record
// (layer 1): font, size=w,h, gaps=char,line, angle, slant, kind, spacing,
// colour, pen_width, cap, join, mask_kind, mask_margin, mask_colour,
// direction.
#pragma once
#include <string>

// Load the records of a text; an empty result, or the first problem.
std::string load_symbol_set(const std::string& text);
