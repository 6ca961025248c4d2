// The table of the symbol library's routines called from the layer manager.
#include "layers/layer_symbol_calls.h"

LayerSymbolCalls& layer_symbol_calls() {
  static LayerSymbolCalls table;
  return table;
}
