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
int cankurC(int canvas);
int symopnC(int kind, const char* list, int display_flag, int display_value, int window);
int symchsC(int kind, const char* list, int display_flag, int display_value, int window);
void gtobndC(int cls, double* x1, double* y1, double* x2, double* y2);
int cancinC(int window, int cls, void* redraw, int* slot);
int cancotC(int canvas);
int cancurC(int window);
void cangbxC(double* box);
void cansbdC(int cls, double* bounds);
void mapkurC(int map);
void rdwcanC(int canvas);
void maplmtC(double x1, double y1, double x2, double y2);
int cansbxC(double* box);
int canwinC(int window);
void mapextC(double x1, double y1, double x2, double y2);
void canzm2C(int window, int mode, double x1, double y1, double x2, double y2);
void canpn2C(int window, double x, double y);
void mapposC(int map_flag, double map_x, double map_y, int page_flag, double page_x, double page_y);
void canuniC(int cls, int kind);
void mapclpC(int flag);
void mapiniC();
void caniniC();
int mapsetC();
int cunitsC(int units);
void candrwC(int flag);
void mapcpyC();
void mapsclC(double scale);
void mapshtC(int type, double dx, double dy);
void pgechkC(int* status);
void pgecpyC();
void pgeextC(double x1, double y1, double x2, double y2);
void pgeiniC();
void pgesizC(double width, double height);
float valpgeC(int item);
int cvisC(double* box);
double valmapC(int item);
int affinvC(const double* coefficients, double* inverse);
void trnrasC(void* a, void* b);
void trnrstC(void* a, void* b, void* c, void* d);
void mmultC(void* a, void* b, void* c);

}  // namespace display
