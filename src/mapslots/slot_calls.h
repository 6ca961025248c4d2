// The routines of map composition that the floors below it call: the units
// selection, the pen position in drawing units, the rebuild of the
// map-to-page transformation and the page window loader, the raster
// matrices, the page limits and box visibility, map rotation and clipping,
// the current canvas and draw-through, the symbol windows' canvases and the
// overposting tests. The table is filled at program start.
#pragma once

struct SlotCalls {
  void (*CUNITS)(const int& units, int& status) = nullptr;
  void (*CWHERE)(double& x, double& y) = nullptr;
  void (*CMAP)() = nullptr;
  void (*CMPPGE)() = nullptr;
  void (*TRNRST)(double* a, double* g, int& h, int* rect) = nullptr;
  void (*PGELMT)(const float& x1, const float& y1, const float& x2, const float& y2) = nullptr;
  void (*CVIS)(const double* box, int& visible) = nullptr;
  void (*MAPANG)(const double& angle) = nullptr;
  void (*MAPCLP)(const int& flag) = nullptr;
  void (*CANKUR)(const int& n, int& status) = nullptr;
  void (*CANDRW)(const int& flag) = nullptr;
  void (*CANCIN)(const int& window, const int& cls, void* redraw, int* slot, int& status) = nullptr;
  void (*CANWIN)(const int& window, int& status) = nullptr;
  void (*CANUNI)(const int& cls, const int& kind) = nullptr;
  void (*OVPRST)(const int& option, const char* name, int length, int& status) = nullptr;
  void (*OVPBLK)(const int& n, const double* x, const double* y) = nullptr;
  void (*OVPTXT)(const int& n, double* x, double* y, int& status) = nullptr;
  int (*QOVPST)() = nullptr;
  void (*OVPMRK)(double& x, double& y, const float& width, const float& height, const float& angle,
                 int& status) = nullptr;
};
SlotCalls& slot_calls();
