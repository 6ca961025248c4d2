// Canvases: the drawing slots opened on display windows, the current canvas,
// canvas boxes and bounds, the canvas loop and the display system's canvas
// callbacks.
#pragma once

// The placement arguments a1..a3 go to the display system's
// canvas creation unchanged; redraw is its redraw callback.
void cancre(const char* title, int title_length, const int& a1, void* a2, void* a3,
            const int& cls, void* redraw, int& slot, int& status);
void CANSP2(const char* title, int title_length, const int& a1, void* a2, void* a3,
            const double& x1, const double& y1, const double& x2, const double& y2,
            const int& cls, void* redraw, int* window);
void CANCIN(const int& window, const int& cls, void* redraw, int* slot, int& status);
void CANCOT(const int& n, int& status);
void CANUNI(const int& cls, const int& kind);
void CANDRW(const int& flag);
void CANKUR(const int& n, int& status);
void CANWIN(const int& window, int& status);
void CANCUR(const int& window, int& status);
void CANSBX(const double* box);
void CANRBX(double* box);
void CANGBX(double* box);
void CANSBD(const int& cls, const double* bounds);
void GTOBND(const int& cls, double* b1, double* b2, double* b3, double* b4);
void CANGZM(const int& cls, int& zoom);
void CANGUI(const int& cls, int& kind);
void CANINF(const int& window, const char* name, int length);
void CANINT(const int& window, const char* name, int length, char* out, int out_length);
void CANLOP(const int& mode, int& more);
// Display-system callbacks.
void IGLRESIZE(const int& width, const int& height, const int& window);
void CANCLR(const int& window);
void CANPN2(const int& window, const double& x, const double& y);
void CANZM2(const int& window, const int& mode, const double& x1, const double& y1,
            const double& x2, const double& y2);
void CANS12(const int& window, const int& flag, const double& x, const double& y);

// The redraw flags of the display windows that captured features are
// replayed on: ResetDisplayWindows makes one flag a canvas slot and raises
// those of the canvases to be drawn; InvalidateDisplayWindows raises them
// again (nothing before the first reset).
void InvalidateDisplayWindows();
void ResetDisplayWindows();
// 1 when display window n must be queried again (always when it has no
// flag, as before the first ResetDisplayWindows).
int display_window_needs_query(int n);
// Lowers the flag of display window n after its query.
void display_window_queried(int n);
