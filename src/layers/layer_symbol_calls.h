// The symbol library's routines that the layer manager's shape cache calls:
// the label point inside a polygon from the shade-line gaps, the current
// shade symbol and the drape of a polygon; and the registration of the
// shape cache into the shade-line routines, made each time the layer table
// starts. The table is filled at program start.
#pragma once
#include "host/call_slot.h"

struct LayerSymbolCalls {
  CALL_SLOT(LayerSymbolCalls, LAYERGAP, void(const int& feature, double* point, int& status));
  CALL_SLOT(LayerSymbolCalls, CSHSYM, void(const int& sym));
  CALL_SLOT(LayerSymbolCalls, DRPPLY, void(const int& n, const double* x, const double* y));
  CALL_SLOT(LayerSymbolCalls, register_gap_calls, void());
};
LayerSymbolCalls& layer_symbol_calls();
