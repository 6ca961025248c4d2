// Library-style wrappers of the map composition, canvas, page and symbol
// window routines: plain values in, the routine's output or value out. Each
// copies its values to locals and passes their addresses; texts go with
// their string length.
#pragma once
#include <cstdint>

namespace display {

void redrawC(int code);
int valcanC(int item);
void cansp2C(const char* name, int name_length, void* placement, void* size, double x1, double y1,
             double x2, double y2, int window_type, void* redraw, int* status);
void caninfC(int window, const char* text);
int symopnC(int kind, const char* list, int display_flag, int display_value, int window);
int symchsC(int kind, const char* list, int display_flag, int display_value, int window);
void gtobndC(int cls, double* x1, double* y1, double* x2, double* y2);
void mapkurC(int map);
void rdwcanC(int canvas);
void canzm2C(int window, int mode, double x1, double y1, double x2, double y2);
void canpn2C(int window, double x, double y);
void mapiniC();
double valmapC(int item);
int affinvC(const double* coefficients, double* inverse);
void mmultC(void* a, void* b, void* c);

}  // namespace display
