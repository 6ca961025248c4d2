// The symbol library's routines called from the kernel, filled at program
// start.
#include "graphics/symbol_entries.h"
#include "symbols/tile_bitmaps.h"

namespace {
SymbolEntries symbol_table() {
  SymbolEntries t;
  t.CSHTCL = CSHTCL;
  t.GENDOT = GENDOT;
  t.TILDLD = TILDLD;
  return t;
}

// Filled before main runs: this unit is linked into every program that draws.
const bool filled = (symbol_entries() = symbol_table(), true);
}  // namespace
