// The symbols' routines that map composition calls from below them: the
// pen move, the overflow-text values, the reset of the tile colours, the
// drape values and surface, and the start of the symbol windows. The table
// is filled at program start.
#pragma once
#include "host/call_slot.h"

struct MapSymbolCalls {
  CALL_SLOT(MapSymbolCalls, CMOVE, void(const double& x, const double& y));
  CALL_SLOT(MapSymbolCalls, VALOVF, float(const int& item));
  CALL_SLOT(MapSymbolCalls, CSHTCL, void());
  CALL_SLOT(MapSymbolCalls, DRPVAL, double(const int& code));
  CALL_SLOT(MapSymbolCalls, DRPSRF, void(const float& x1, const float& y1, const float& x2, const float& y2));
  CALL_SLOT(MapSymbolCalls, SYMINI, void());
};
MapSymbolCalls& map_symbol_calls();
