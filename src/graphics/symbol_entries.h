// The symbol library's routines that the kernel calls: the tile colours
// and the dots of tile fills, the download of a recorded tile bitmap, and
// the marker recorder behind the kernel's marker device. The table is filled
// at program start.
#pragma once
#include <cstdint>

struct SymbolEntries {
  void (*CSHTCL)() = nullptr;
  void (*GENDOT)(const float& x, const float& y, float& size, const int& mode) = nullptr;
  void (*TILDLD)(const int& tile, const int& height, const int& width, const int& nwords,
                 const std::int32_t* words) = nullptr;
  void (*mrkrec_line)(const int& n, const float* xy) = nullptr;
  void (*mrkrec_polygon)(const int& n, const float* xy) = nullptr;
  void (*mrkrec_fill_colour)(const std::int32_t* clr) = nullptr;
  void (*mrkrec_line_colour)(const std::int32_t* clr) = nullptr;
  void (*mrkrec_fill_pattern)(const int& pattern) = nullptr;
  void (*mrkrec_put6)(const float& v) = nullptr;
  void (*mrkrec_put7)(const float& v) = nullptr;
  void (*mrkrec_put8)(const int& v) = nullptr;
  void (*mrkrec_put9)(const int& v) = nullptr;
};
SymbolEntries& symbol_entries();
