// The symbol library's routines called from the layer manager, filled at
// program start.
#include "layers/layer_symbol_calls.h"
#include "symbols/drape_hooks.h"
#include "symbols/gap_shading.h"
#include "symbols/layer_gaps.h"
#include "symbols/shade.h"

namespace {
LayerSymbolCalls symbol_table() {
  LayerSymbolCalls t;
  t.LAYERGAP = LAYERGAP;
  t.CSHSYM = CSHSYM;
  t.DRPPLY = DRPPLY;
  t.register_gap_calls = lyr_register_gap_calls;
  return t;
}

// Filled before main runs: this unit is linked into every program that draws.
const bool filled = (layer_symbol_calls() = symbol_table(), true);
}  // namespace
