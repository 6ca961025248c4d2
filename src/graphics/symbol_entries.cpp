// The table of the symbol library's routines called from the kernel.
#include "graphics/symbol_entries.h"

SymbolEntries& symbol_entries() {
  static SymbolEntries table;
  return table;
}
