// The symbol library's routines called from the kernel, filled at program
// start.
#include "graphics/symbol_entries.h"
#include "symbols/marker_recorder.h"
#include "symbols/tile_bitmaps.h"

namespace {
SymbolEntries symbol_table() {
  SymbolEntries t;
  t.CSHTCL = CSHTCL;
  t.GENDOT = GENDOT;
  t.TILDLD = TILDLD;
  t.mrkrec_line = mrkrec_line;
  t.mrkrec_polygon = mrkrec_polygon;
  t.mrkrec_fill_colour = mrkrec_fill_colour;
  t.mrkrec_line_colour = mrkrec_line_colour;
  t.mrkrec_fill_pattern = mrkrec_fill_pattern;
  t.mrkrec_put6 = mrkrec_put6;
  t.mrkrec_put7 = mrkrec_put7;
  t.mrkrec_put8 = mrkrec_put8;
  t.mrkrec_put9 = mrkrec_put9;
  return t;
}

// Filled before main runs: this unit is linked into every program that draws.
const bool filled = (symbol_entries() = symbol_table(), true);
}  // namespace
