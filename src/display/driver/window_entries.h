// The window half of the driver interface: open and close the window
// system, create, select and destroy canvases, window geometry, the
// interactive rubber shapes and the waits for a pick. Each entry has a
// library-style form (arguments by pointer, texts terminated) and a
// routine-style binding f77_NAME (everything by reference, each text
// followed by its length). On this interface canvas number 9999 names the
// default canvas, the one VKWININIT opened.
#pragma once
#include <cstdint>

#include "display/canvas/canvas_numbers.h"
#include "display/canvas/canvas_records.h"
#include "display/driver/window_placement.h"

namespace display {

// Internal operations (the canvas numbers are in canvas/canvas_numbers.h).
int get_visible_display();
// Of the three operations in this group only set_visible_display has an f77_ binding further down,
// so a change to its argument has to be made there as well.
void set_visible_display(int flag);
void begin_window_mode(std::int32_t flags);

// Library-side stubs into the routine layer.
void c_IGLRESIZE(int width, int height, int canvas);
void c_CMAP();
void c_CANCLR(int window);
// Coordinates go in by value, so a float or int argument converts by itself. The pointer and
// reference entries further down need a variable of the exact type.
void c_CANPN2(int window, double x, double y);
void c_CANZM2(int window, int mode, double x1, double y1, double x2, double y2);
// The corners run x1, y1, x2, y2, as in the rectangle entries below. QBox in the display lists
// starts with y instead, so corners cannot be copied across in sequence.
void c_GTOBND(int cls, double* x1, double* y1, double* x2, double* y2);
void c_CANS12(int window, int flag, double x, double y);
void c_CANGZM(int cls, int* zoom);
void c_CANGUI(int cls, int* units);
void c_CNVFOC(int canvas);
void c_CNVMOV(double x, double y);
void c_CNVDRG(int mode, double dx, double dy);
void c_CNVPNT(int canvas, double dx, double dy, int status);
void c_DVISIZ(window_size* size, int* fourth);
// window_position reads such a record by its code: 0 takes x and y as given, -1 takes the next
// cascade step, -99999 gives 0, 0 with status 0, and other codes place the window against a
// reference.
void c_DVIPOS(window_placement* placement);
void c_SYMRDW(double x, double y, int canvas);

// Window system and canvases.
void VKWININIT(int* size_code, int* status);
void VKWINCLOSE(int* flag);
// To place a window against canvas 3 the placement's reference must be -13, because
// reference_anchor looks up canvas -(reference + 10).
void CREATECANVAS(const char* label, int* unused, window_placement* placement, window_size* size,
                  int* type, int* units, RedrawCallback callback, int* canvas, int* status);
// The parameter list equals that of CREATECANVAS, so the compiler cannot tell a mixed-up call; a
// change to one list belongs in the other and in both bindings.
void CREATEPIXMAP(const char* label, int* unused, window_placement* placement, window_size* size,
                  int* type, int* units, RedrawCallback callback, int* canvas, int* status);
void DESTROYCANVAS(int* canvas, int* status);
void SELECTCANVAS(int* canvas, int* status);
void SETWINDOWHEIGHT(int* canvas, float* height);
void SETCANVASHEIGHT(int* canvas, float* height);
// The result is the return value here, whereas DESTROYCANVAS and SELECTCANVAS have a status
// argument for it.
int REDRAWCANVAS(int* canvas);
void SETCALLBACK(int* canvas, int* unused, RedrawCallback callback, int* status);
int DISABLEZOOM(int* type, int* flag);
int ZOOMMENU(int* type, int* flag);
void VKWINSTATS(int* a, int* b);

// Geometry and queries. Text outputs take the size of their buffer.
void GETWINLABEL(int* canvas, char* label, int size);
// The label is input and has no size argument, so it must be terminated; in GETWINLABEL the label
// is the output buffer.
void GETFRAME4LABEL(const char* label, int* unused, int* canvas);
void GETXWINID(int* canvas, char* text, int size);
void GETWINSIZE(int* canvas, int* width, int* height);
void GETWINPOS(int* canvas, int* left, int* top);
void GETTITLEBAR(int* height);
void GETBORDERWIDTH(int* width);
void SCRSIZ(int* width, int* height);
void GETGFAC(float* factor);
void GETZRAST(int* canvas, float* size);
void GEVTHN(int* canvas);

// Interaction.
void STARTPOSITION(double* x, double* y);
void UPDATEPOSITION(double* x, double* y);
void ENDPOSITION();
void WINDOWBEGIN(double* x, double* y);
void WINDOWDONE();
void WINDOWCIRCLE();
void WINDOWBOXES();
void WINDOWLINES();
void WINDOWPOLY(double* x1, double* y1, double* x2, double* y2);
void WINDOWPARA(double* x1, double* y1, double* x2, double* y2);
void WINDOWRATIO(double* x, double* y, double* ratio);
void WINDOWLINE(double* x1, double* y1, double* x2, double* y2);
void CURSORCIRCLE(int* flag, double* radius);
void WINDOWUNITS(int* type, int* units);
void WINDOWCURSOR(int* shape);
// These corners are floats, while the WINDOW entries take doubles. The address of a double does
// not convert to float*, so callers need separate variables.
void SETSYMBOLBOX(int* show, int* canvas, float* x1, float* y1, float* x2, float* y2);
void TRACKCD(int* flag);
void DRAGCD();
void PANCD();
void SETBRUSH();
void DOBRUSH(int* capacity, int* count, double* xs, double* ys, int* key);
void GETPICKLOCATION(int* key, float* x, float* y, int* canvas);
void FLUSHPOINTSBUFFER();
void DISPLAYSYNC();
void run_alarm_timer();
void SCROLLFIRSTDRAW(int* canvas);

}  // namespace display

// Routine-style bindings: every argument by reference, texts with their
// lengths at the end.
void f77_VKWININIT(int& size_code, int& status);
void f77_VKWINCLOSE(int& flag);
// The callback and the label length are the two arguments passed by value. The text ends where the
// length says, so it needs a terminator before it can go to CREATECANVAS.
void f77_CREATECANVAS(char* label, int& unused, display::window_placement& placement,
                      display::window_size& size, int& type, int& units,
                      display::RedrawCallback callback, int& canvas, int& status, int label_length);
void f77_CREATEPIXMAP(char* label, int& unused, display::window_placement& placement,
                      display::window_size& size, int& type, int& units,
                      display::RedrawCallback callback, int& canvas, int& status, int label_length);
void f77_DESTROYCANVAS(int& canvas, int& status);
void f77_SELECTCANVAS(int& canvas, int& status);
void f77_SETWINDOWHEIGHT(int& canvas, float& height);
void f77_SETCANVASHEIGHT(int& canvas, float& height);
int f77_REDRAWCANVAS(int& canvas);
void f77_SETCALLBACK(int& canvas, int& unused, display::RedrawCallback callback, int& status);
int f77_DISABLEZOOM(int& type, int& flag);
int f77_ZOOMMENU(int& type, int& flag);
void f77_set_visible_display(int& flag);
void f77_VKWINSTATS(int& a, int& b);
void f77_GETWINLABEL(int& canvas, char* label, int label_length);
// The label is char* without const although it is input, so a string literal cannot be passed
// directly.
void f77_GETFRAME4LABEL(char* label, int& unused, int& canvas, int label_length);
void f77_GETXWINID(int& canvas, char* text, int text_length);
void f77_GETWINSIZE(int& canvas, int& width, int& height);
void f77_GETWINPOS(int& canvas, int& left, int& top);
void f77_GETTITLEBAR(int& height);
void f77_GETBORDERWIDTH(int& width);
void f77_SCRSIZ(int& width, int& height);
void f77_GETGFAC(float& factor);
void f77_GETZRAST(int& canvas, float& size);
void f77_GEVTHN(int& canvas);
void f77_STARTPOSITION(double& x, double& y);
void f77_UPDATEPOSITION(double& x, double& y);
void f77_ENDPOSITION();
void f77_WINDOWBEGIN(double& x, double& y);
void f77_WINDOWDONE();
void f77_WINDOWCIRCLE();
void f77_WINDOWBOXES();
void f77_WINDOWLINES();
void f77_WINDOWPOLY(double& x1, double& y1, double& x2, double& y2);
void f77_WINDOWPARA(double& x1, double& y1, double& x2, double& y2);
void f77_WINDOWRATIO(double& x, double& y, double& ratio);
void f77_WINDOWLINE(double& x1, double& y1, double& x2, double& y2);
void f77_CURSORCIRCLE(int& flag, double& radius);
void f77_WINDOWUNITS(int& type, int& units);
void f77_WINDOWCURSOR(int& shape);
void f77_SETSYMBOLBOX(int& show, int& canvas, float& x1, float& y1, float& x2, float& y2);
void f77_TRACKCD(int& flag);
void f77_DRAGCD();
void f77_PANCD();
void f77_SETBRUSH();
// xs and ys stay pointers because they stand for arrays; the scalars around them become
// references.
void f77_DOBRUSH(int& capacity, int& count, double* xs, double* ys, int& key);
void f77_GETPICKLOCATION(int& key, float& x, float& y, int& canvas);
void f77_FLUSHPOINTSBUFFER();
void f77_DISPLAYSYNC();
void f77_SCROLLFIRSTDRAW(int& canvas);
// This binding stands alone: no library-style form in namespace display above corresponds to it.
void f77_set_next_canvas_on_top(int& flag);
