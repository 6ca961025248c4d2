// The symbol library's routines that the layer manager's shape cache calls:
// the label point inside a polygon from the shade-line gaps, the current
// shade symbol and the drape of a polygon. The table is filled at program
// start.
#pragma once

struct LayerSymbolCalls {
  void (*LAYERGAP)(const int& feature, double* point, int& status) = nullptr;
  void (*CSHSYM)(const int& sym) = nullptr;
  void (*DRPPLY)(const int& n, const double* x, const double* y) = nullptr;
};
LayerSymbolCalls& layer_symbol_calls();
