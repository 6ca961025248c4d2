// Map composition: drawing units and transformations, page and map layout,
// canvases, graph frames, alias channels and the quick-map flags.
#pragma once
#include "mapslots/records.h"

// Drawing units and transformations. Six coefficients travel as one matrix
// column by column (a, d, b, e, c, f).
void CUNITS(const int& units, int& status);
void CMAP();
void CMPPGE();
void CMPMAP();
void CMPGRA();
void MMULT(const double* a, const double* b, double* c);
void TRNPGE(const double& x, const double& y, double& px, double& py, const int& units);
void TRNPGS(const int& n, const double* in, double* out, const int& units);
void TRNPG2(const int& n, const double* in, float* out, const int& units);
// The parts of a projected line go to partspan as (first, count) pairs, at
// most 16; it may be null when the caller wants no parts back.
void TRNPRJ(double* xy, const int& n, const int& kind, const int& idir, int& parts, int* partspan,
            int& status);
double TRNDIS(const double& d);
double TRNDIS2(const double& d, const double& x, const double& y);
float SYMSCL(const float& size);
void CWHERE(double& x, double& y);
void TRNRAS(double* m, int* rect);
void TRNRST(double* a, double* g, int& h, int* rect);
void trnini();

// Page and map layout.
void PGESIZ(const float& width, const float& height);
void PGEEXT(const float& x1, const float& y1, const float& x2, const float& y2);
void PGELMT(const float& x1, const float& y1, const float& x2, const float& y2);
void PGECHK(int& status);
void MAPEXT(const double& x1, const double& y1, const double& x2, const double& y2);
void MAPLMT(const float& x1, const float& y1, const float& x2, const float& y2);
void MAPPOS(const int& map_flag, const double& mx, const double& my, const int& page_flag,
            const float& px, const float& py);
void MAPSCL(const double& scale);
void MAPSHT(const int& type, const double& dx, const double& dy);
void MAPANG(const double& angle);
void MAPCLP(const int& flag);
void MAPIMG(const int& flag);
void MAPSET(int& status);
void PGECPY();
void MAPCPY();
void TRNCPY(const int& n);
void CVIS(const double* box, int& visible);
void GETMAPE(double& x1, double& y1, double& x2, double& y2);
void GETDEX(double* box);

// Canvases. The placement arguments a1..a3 go to the display system's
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

// Graph frames.
void graini();
void grakur(const int& n);
void GRALMT(const float& x1, const float& y1, const float& x2, const float& y2);
void graclp(const int& flag);
void graxtn(const double& x1, const double& y1, const double& x2, const double& y2);
void GRASET(int& status);
void GRACPY();
double VALGRA(const int& kinfo);
void TRNGPH(const double& x, const double& y, double& gx, double& gy, const int& units);
void TRNMAP(const double& x, const double& y, double& mx, double& my, const int& units);

// Alias channels: the loaded channel's entries (a memory store of one-word
// elements) and count, and the pool of (entries store, count) pairs stored
// under each channel number.
struct AkaCmn {
  int entries = 0;
  int count = 0;
  int pool = 0;
  int current = 0;
};
AkaCmn& akacmn();
void akamgr(const int& channel, const int& op);
void AKAGET(const int& channel, const int& i, int& value);

// Drawing memory channels.
struct RglCmn {
  int channel[4] = {};
  int count = 0;
  int words[3] = {};
};
struct RglLin {
  int words[5] = {};
};
RglCmn& rglcmn();
RglLin& rgllin();
void RGLEND();
void rglini();

// Quick-map flags.
struct VeskDefines {
  int spare = 0;
  int capture = 0;
  int page_copy = 0;
};
VeskDefines& vesk_defines();
int VESK();
void VESKCF(const int& flag);
int VESKPF();
void VESKSP(const int& flag);
int VESKGT();
void VESKST(const int& flag);
