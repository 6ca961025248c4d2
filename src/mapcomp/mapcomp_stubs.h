// STAND-INS until map composition is built: the current page's values as
// the page record starts, and line weeding switched off.
#pragma once

// One value of the current page for kinds 1 to 21 (page scale 1, units
// factor 1, units code 1 inches, the page limits 9 to 12 as PGELMT set
// them, everything else 0); any other kind is fatal "BAD KINFO (VALPGE)".
float VALPGE(const int& kind);
// Set the current page's limits; a zero area is refused with the message
// " Zero area for PAGELIMITS".
void PGELMT(const float& x1, const float& y1, const float& x2, const float& y2);
// Weed a route or section line in place when weeding is on; it is off here,
// so the points and the count stay.
void WEDPTS(double* xy, int& count);

// STAND-INS until the canvas, page and map routines are built: nothing is
// done, outputs are left as the caller set them, and the map items give 0
// (items outside 1 to 42 are fatal "BAD KINFO (VALMAP)") except the visible
// extent, items 9 to 12, which is the extent MAPEXT set (empty until then:
// minima above maxima).
double VALMAP(const int& item);
// The display projection of the current map applied to points in place:
// none is in use here, so the points stay; a direction other than 1 or 2
// gives "BAD IDIR CODE: TRNPRJ".
void TRNPRJ(double* points, const int& npoints, const int& kind, const int& direction, int& count, void* parts,
            int& status);
void CANSP2(const char* name, int text_length, const int& name_length, void* placement,
            void* size, const double& x1, const double& y1, const double& x2, const double& y2,
            const int& window_type, void* redraw, int* status);
void CANINF(const int& window, const char* text, int length);
void GTOBND(const int& cls, double* x1, double* y1, double* x2, double* y2);
void CANCIN(const int& window, const int& cls, void* redraw, int* slot, int& status);
void CANCOT(const int& canvas, int& status);
void CANCUR(const int& window, int& status);
void CANGBX(double* box);
void CANSBD(const int& cls, double* bounds);
// The current map's visible extent: its items 9 to 12.
void GETMAPE(double& xmin, double& ymin, double& xmax, double& ymax);
// The map extent the whole display surface covers: none yet (all 0).
void GETDEX(double& xmin, double& ymin, double& xmax, double& ymax);
// Entry n of an alias channel: none is open here (0).
int AKAGET(const int& channel, const int& n);
void MAPKUR(const int& map);
void MAPLMT(const float& x1, const float& y1, const float& x2, const float& y2);
void CANSBX(double* box, int& status);
void MAPEXT(const double& x1, const double& y1, const double& x2, const double& y2);
void CANZM2(const int& window, const int& mode, const double& x1, const double& y1,
            const double& x2, const double& y2);
void CANPN2(const int& window, const double& x, const double& y);
void CANS12(const int& window, const int& flag, const double& x, const double& y);
// Zoom flag (1) and coordinate kind (2, map) of canvas classes 1 to 10; 0
// for any other class.
void CANGZM(const int& cls, int& zoom);
void CANGUI(const int& cls, int& units);
void MAPPOS(const int& map_flag, const double& map_x, const double& map_y, const int& page_flag,
            const float& page_x, const float& page_y);
void CANUNI(const int& cls, const int& kind);
void MAPCLP(const int& flag);
void MAPINI();
void CANINI();
void MAPSET(int& status);
void CUNITS(const int& units, int& status);
void CANDRW(const int& flag);
void MAPCPY();
void MAPSCL(const double& scale);
void MAPSHT(const int& type, const double& dx, const double& dy);
void PGECHK(int* status);
void PGECPY();
void PGEEXT(const float& x1, const float& y1, const float& x2, const float& y2);
void PGEINI();
void PGESIZ(const float& width, const float& height);
void CVIS(double* box, int& flag);
void TRNRAS(void* a, void* b);
void TRNRST(void* a, void* b, void* c, void* d);
void MMULT(void* a, void* b, void* c);

// Canvas notices of the display driver: a canvas was selected or resized
// (width, height in pixels, canvas number), the map transformation is to be
// handed to the driver, a canvas window closed. Nothing is done here.
void IGLRESIZE(const int& width, const int& height, const int& canvas);
void CMAP();
void CANCLR(const int& window);

// STAND-IN until the page windows are built: no page is loaded, so the
// kernel's transformation and clipping edge are left as they are.
void CMPPGE();
