// The drawing half of the driver interface: colours, widths, caps, joins,
// tiles, clip edges, transformations, lines, polylines, polygons, boxes,
// dots and glyph rasters on the current canvas, each also as a
// routine-style binding f77_NAME. While feature capture is active the
// primitives are recorded as capture commands instead of being drawn.
// Coordinates are pixels of the current canvas, y counted upwards, unless
// said otherwise.
#pragma once
#include <cstdint>

#include "display/driver/capture_switch.h"

namespace display {

// The tile transparency of TILEPOLYGON (the capture switch is in
// capture_switch.h).
std::int32_t get_tile_transparent();
void set_tile_transparent(std::int32_t on);

// Attributes.
void SETLINECOLOR(std::int32_t* record);
void SETFILLCOLOR(std::int32_t* record);
void SETFILLPIXEL(std::uint32_t pixel);
void RESETFILLPIXEL();
void SETFILLPAT(int* index);
void SETBRUSHCOLOR(std::int32_t* record);
void GETBWID(double* width, int* status);
void SETLINEWIDTH(int* width);
void SETVKLINECAP(int* code);
void SETVKLINEJOIN(int* code);
void SETTILEFILLLCOLOR(std::int32_t* first, std::int32_t* second);
int SETTILEPAT(int* pattern, int* height, int* width);
void GRACONTEXTRESET();
void DRAGMODE(int* flag);
void GETDRAGMODE(int* flag);
void setxorline(int mode, int width);
void SETCLIPEDGE(int* xmin, int* xmax, int* ymin, int* ymax);
void RESETCMAP(int* slot, std::int32_t* record);

// Primitives.
void DRAWLINE(int* x1, int* y1, int* x2, int* y2);
void DRAWLINES(int* n, float* xy);
void FILLPOLYGON(int* n, float* xy);
void TILEPOLYGON(int* n, float* xy);
void DRAWBOX(int x1, int y1, int x2, int y2);
void DRAWDOT(int* x, int* y, int* size, std::int32_t* record);
void CLEARVIEW();
int rasdsp(const std::uint16_t* rows, int width_words, int height, const std::int16_t colour[6],
           int x, int y, int unused);

// Control and queries.
void MAPTRANS(double* m11, double* m12, double* m13, double* m21, double* m22, double* m23,
              double* i11, double* i12, double* i13, double* i21, double* i22, double* i23);
void DRAWBATCHING(int* flag);
void MAKECURRENT();
void PANMODE(int* unused);
int RASINI(int* unused);
void WINDOWWAIT(int flag);
int GetXKeyStroke(int* key, int* flag);
// The background pixel: 0 on a dark canvas, 0xFFFFFF on a light one.
std::uint32_t background_pixel();

}  // namespace display

// The kernel's page-to-kernel-unit transformation and its inverse, stored
// in the current canvas; and the dynamic-pan setting (1 on).
void IGLTRANS(const float* forward, const float* inverse);
int GETDYNPAN();

// Routine-style bindings.
void f77_IGLTRANS(float* forward, float* inverse);
void f77_MAPTRANS(double& m11, double& m12, double& m13, double& m21, double& m22, double& m23,
                  double& i11, double& i12, double& i13, double& i21, double& i22, double& i23);
void f77_SETFILLPAT(int& index);
void f77_SETLINEWIDTH(int& width);
void f77_SETVKLINECAP(int& code);
void f77_SETVKLINEJOIN(int& code);
void f77_DRAGMODE(int& flag);
void f77_GETDRAGMODE(int& flag);
void f77_DRAWBATCHING(int& flag);
void f77_GETDYNPAN(int& flag);
int f77_SETTILEPAT(int& pattern, int& height, int& width);
void f77_SETCLIPEDGE(int& xmin, int& xmax, int& ymin, int& ymax);
void f77_RESETCMAP(int& slot, std::int32_t* record);
void f77_SETTILEFILLLCOLOR(std::int32_t* first, std::int32_t* second);
void f77_SETBRUSHCOLOR(std::int32_t* record);
void f77_GETBWID(double& width, int& status);
void f77_GRACONTEXTRESET();
void f77_MAKECURRENT();
void f77_CLEARVIEW();
void f77_PANMODE(int& unused);
int f77_RASINI(int& unused);
void f77_SETLINECOLOR(std::int32_t* record);
void f77_SETFILLCOLOR(std::int32_t* record);
void f77_SETFILLPIXEL(std::uint32_t& pixel);
void f77_RESETFILLPIXEL();
void f77_DRAWLINE(int& x1, int& y1, int& x2, int& y2);
void f77_DRAWLINES(int& n, float* xy);
void f77_FILLPOLYGON(int& n, float* xy);
void f77_TILEPOLYGON(int& n, float* xy);
void f77_DRAWBOX(int& x1, int& y1, int& x2, int& y2);
void f77_DRAWDOT(int& x, int& y, int& size, std::int32_t* record);
