// The symbol library's routines that the kernel calls: the tile colours
// and the dots of tile fills, the download of a recorded tile bitmap, and
// the marker recorder behind the kernel's marker device. The table is filled
// at program start.
#pragma once
#include <cstdint>

#include "host/call_slot.h"

struct SymbolEntries {
  CALL_SLOT(SymbolEntries, CSHTCL, void());
  CALL_SLOT(SymbolEntries, GENDOT, void(const float& x, const float& y, float& size, const int& mode));
  CALL_SLOT(SymbolEntries, TILDLD,
            void(const int& tile, const int& height, const int& width, const int& nwords, const std::int32_t* words));
  CALL_SLOT(SymbolEntries, mrkrec_line, void(const int& n, const float* xy));
  CALL_SLOT(SymbolEntries, mrkrec_polygon, void(const int& n, const float* xy));
  CALL_SLOT(SymbolEntries, mrkrec_fill_colour, void(const std::int32_t* clr));
  CALL_SLOT(SymbolEntries, mrkrec_line_colour, void(const std::int32_t* clr));
  CALL_SLOT(SymbolEntries, mrkrec_fill_pattern, void(const int& pattern));
  CALL_SLOT(SymbolEntries, mrkrec_put6, void(const float& v));
  CALL_SLOT(SymbolEntries, mrkrec_put7, void(const float& v));
  CALL_SLOT(SymbolEntries, mrkrec_put8, void(const int& v));
  CALL_SLOT(SymbolEntries, mrkrec_put9, void(const int& v));
};
SymbolEntries& symbol_entries();
