// Library-style wrappers of the map composition, canvas and page routines,
// for the library-style callers (feature capture and traversal): plain
// values in, the routine's output or value out. Each copies its values to
// locals and passes their addresses; doubles go narrowed to single
// precision where the routine takes single precision, and pointers go on
// unchanged.
#pragma once

int cankurC(int canvas);
int cancinC(int window, int cls, void* redraw, int* slot);
int cancotC(int canvas);
int cancurC(int window);
void cangbxC(double* box);
void cansbdC(int cls, double* bounds);
int cansbxC(double* box);
int canwinC(int window);
void canuniC(int cls, int kind);
void caniniC();
void candrwC(int flag);
void maplmtC(double x1, double y1, double x2, double y2);
void mapextC(double x1, double y1, double x2, double y2);
void mapposC(int map_flag, double map_x, double map_y, int page_flag, double page_x, double page_y);
void mapclpC(int flag);
int mapsetC();
void mapcpyC();
void mapsclC(double scale);
void mapshtC(int type, double dx, double dy);
int cunitsC(int units);
void pgechkC(int* status);
void pgecpyC();
void pgeextC(double x1, double y1, double x2, double y2);
void pgeiniC();
void pgesizC(double width, double height);
float valpgeC(int item);
int cvisC(double* box);
void trnrasC(void* matrix, void* rect);
void trnrstC(void* a, void* g, void* h, void* rect);

// Routine-style bindings of the display windows' redraw flags.
void f77_InvalidateDisplayWindows();
void f77_ResetDisplayWindows();
