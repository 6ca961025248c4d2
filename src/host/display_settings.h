// Display settings and small services: the display-settings record, the
// workspace, message switching, spatial bin files of a coverage and the
// canvas notices of the window system.
#pragma once
#include <cstdint>

// Display-settings record: 37 numeric words (words 0..11 hold six doubles)
// and six texts of 128 characters.
struct DviSys {
  static constexpr int kWords = 37;
  int32_t words[kWords];
  char text[6][128];
};
DviSys& dvisys();
// Start values; ends by resetting the control-point transformation.
void DVIBD();
// Window size (flag, width, height) and the fourth value: words 23..26.
void DVISIZ(int* size, int& fourth);
// Position: word 31 (-99999 = none), then words 29, 30, 32, 33, 34, 35.
void DVIPOS(int* position);
// Words 27 and 28.
void DVICLR(int& first, int& second);

// Create a workspace: a directory holding a table directory. status 0, -1
// when it already is one, or the failing step's status.
void WRKCRE(const char* name, int length, int& status);
// The current workspace (the current directory).
void WRKGET(char* name, int length);

// Message output off (0) and back on (nonzero); two "off" calls need one
// "on" call.
void MESSAG(const int& on);

// Does the coverage's spatial bin file of type 1..5 exist: status 0, -1 when
// the coverage does not exist, -2 for another type.
void BINEXI(const char* cover, int length, const int& type, int& exists, int& status);
void BINEX2(const char* cover, int length, const char* name, int namelen, const int& type, int& exists,
            int& status);

// Canvas notices and redraw hooks of the window system.
void REDRAW(const int& canvas);
void RDWCAN(const int& canvas);
void CNVFOC(const int& canvas);
// Pointer notices: position and drag offsets in world units; the pan
// notice gets status 1 for a pan done, -9999 when pan mode ended.
void CNVMOV(const double& x, const double& y);
void CNVDRG(const int& mode, const double& dx, const double& dy);
void CNVPNT(const int& canvas, const double& dx, const double& dy, int& status);
// The canvas record is kept by map composition; it installs the lookup of a
// canvas's class here (none installed: every canvas is of class 0).
using CanvasClassFn = int (*)(int canvas);
void set_canvas_class_source(CanvasClassFn fn);
// Number of REDRAW calls so far (for tests).
int redraw_count();
