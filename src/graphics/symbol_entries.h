// The symbol library's routines that the kernel calls: the tile colours
// and the dots of tile fills, and the download of a recorded tile bitmap.
// The table is filled at program start.
#pragma once
#include <cstdint>

#include "host/call_slot.h"

struct SymbolEntries {
  CALL_SLOT(SymbolEntries, CSHTCL, void());
  CALL_SLOT(SymbolEntries, GENDOT, void(const float& x, const float& y, float& size, const int& mode));
  CALL_SLOT(SymbolEntries, TILDLD,
            void(const int& tile, const int& height, const int& width, const int& nwords, const std::int32_t* words));
};
SymbolEntries& symbol_entries();
