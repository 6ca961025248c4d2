// The colour file: lines of four CMYK percentages and a name, read from
// VKCOLORFILE when it names a file that opens, else the product's standard
// "colorfile"; named colours are looked up in it by their squeezed names.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ColourLine {
  float c, m, y, k;
  std::string name;
};

// Every line of the colour file; false when no file opens.
bool read_colour_file(std::vector<ColourLine>& lines);
// Colour names: 0 found, 1 no colour file could be opened, 2 not found.
int hc_named_color(const char* name, int tint, std::int32_t record[3]);
// The name without blanks, underscores and hyphens, upper-cased; returns 0.
int hc_squeeze_name(const char* name, std::string& squeezed);
