// The table of the symbols' routines called from map composition.
#include "mapcomp/map_symbol_calls.h"

MapSymbolCalls& map_symbol_calls() {
  static MapSymbolCalls table;
  return table;
}
