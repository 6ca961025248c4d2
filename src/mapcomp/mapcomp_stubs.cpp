// STAND-INS until map composition is built: start values of the page record
// and no line weeding.
#include "mapcomp/mapcomp_stubs.h"

#include "vkbase/messages.h"

namespace {
float g_page_limits[4] = {};
}

float VALPGE(const int& kind) {
  if (kind < 1 || kind > 21) {
    static const char text[] = "BAD KINFO (VALPGE)";
    FATAL(text, sizeof text - 1, 0);
  }
  if (kind >= 9 && kind <= 12) return g_page_limits[kind - 9];
  return kind == 1 || kind == 4 || kind == 6 ? 1.0f : 0.0f;
}

void PGELMT(const float& x1, const float& y1, const float& x2, const float& y2) {
  if (x1 == x2 || y1 == y2) {
    static const char text[] = " Zero area for PAGELIMITS";
    NONFTL(text, sizeof text - 1, 0);
    return;
  }
  g_page_limits[0] = x1, g_page_limits[1] = y1, g_page_limits[2] = x2, g_page_limits[3] = y2;
}

void WEDPTS(double*, int&) {}

// STAND-INS until the canvas, page and map routines are built.
namespace {
// The current map's extent as MAPEXT set it; a map never given one has the
// empty extent (minima above maxima).
double g_map_extent[4] = {1.0e30, 1.0e30, -1.0e30, -1.0e30};
}

double VALMAP(const int& item) {
  if (item < 1 || item > 42) {
    static const char text[] = "BAD KINFO (VALMAP)";
    FATAL(text, sizeof text - 1, 0);
  }
  if (item >= 9 && item <= 12) return g_map_extent[item - 9];
  return 0.0;
}

void TRNPRJ(double*, const int&, const int&, const int& direction, int& count, void*, int& status) {
  count = 0;
  status = 0;
  if (direction != 1 && direction != 2) {
    static const char text[] = "BAD IDIR CODE: TRNPRJ";
    NONFTL(text, sizeof text - 1, 0);
  }
}
void CANSP2(const char*, int, const int&, void*, void*, const double&, const double&,
            const double&, const double&, const int&, void*, int*) {}
void CANINF(const int&, const char*, int) {}
void GTOBND(const int&, double*, double*, double*, double*) {}
void CANCIN(const int&, const int&, void*, int*, int&) {}
void CANCOT(const int&, int&) {}
void CANCUR(const int&, int&) {}
void CANGBX(double*) {}
void CANSBD(const int&, double*) {}
void MAPKUR(const int&) {}
void MAPLMT(const float&, const float&, const float&, const float&) {}
void CANSBX(double*, int&) {}
void MAPEXT(const double& x1, const double& y1, const double& x2, const double& y2) {
  g_map_extent[0] = x1, g_map_extent[1] = y1, g_map_extent[2] = x2, g_map_extent[3] = y2;
}
void CANZM2(const int&, const int&, const double&, const double&, const double&, const double&) {}
void CANPN2(const int&, const double&, const double&) {}
void CANS12(const int&, const int&, const double&, const double&) {}
void CANGZM(const int& cls, int& zoom) { zoom = cls >= 1 && cls <= 10 ? 1 : 0; }
void CANGUI(const int& cls, int& units) { units = cls >= 1 && cls <= 10 ? 2 : 0; }
void MAPPOS(const int&, const double&, const double&, const int&, const float&, const float&) {}
void CANUNI(const int&, const int&) {}
void MAPCLP(const int&) {}
void MAPINI() {}
void CANINI() {}
void MAPSET(int&) {}
void CUNITS(const int&, int&) {}
void CANDRW(const int&) {}
void MAPCPY() {}
void MAPSCL(const double&) {}
void MAPSHT(const int&, const double&, const double&) {}
void PGECHK(int*) {}
void PGECPY() {}
void PGEEXT(const float&, const float&, const float&, const float&) {}
void PGEINI() {}
void PGESIZ(const float&, const float&) {}
void CVIS(double*, int&) {}
void TRNRAS(void*, void*) {}
void TRNRST(void*, void*, void*, void*) {}
void MMULT(void*, void*, void*) {}

void IGLRESIZE(const int&, const int&, const int&) {}
void CMAP() {}
void CANCLR(const int&) {}

void GETMAPE(double& xmin, double& ymin, double& xmax, double& ymax) {
  const int items[4] = {9, 10, 11, 12};
  double* out[4] = {&xmin, &ymin, &xmax, &ymax};
  for (int i = 0; i < 4; ++i) *out[i] = VALMAP(items[i]);
}

void GETDEX(double& xmin, double& ymin, double& xmax, double& ymax) { xmin = ymin = xmax = ymax = 0; }

int AKAGET(const int&, const int&) { return 0; }

void CMPPGE() {}
