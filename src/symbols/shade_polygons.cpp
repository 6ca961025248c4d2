// Polygon shading entries and the shading of coverage polygons.
#include "symbols/shade_polygons.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "graphics/devices.h"
#include "graphics/igl.h"
#include "mapslots/units.h"
#include "mapslots/records.h"
#include "plot/shared/plot_file.h"
#include "projection/prjcmn.h"
#include "symbols/drape_hooks.h"
#include "symbols/line_symbols.h"
#include "symbols/pen.h"
#include "drawing/polydice.h"
#include "symbols/shade_draw.h"
#include "symbols/tile_bitmaps.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"
#include "vkfeat/band_weeding.h"
#include "vkfeat/coverage.h"
#include "vkfeat/polygons.h"
#include "mapcomp/canvases.h"
#include "mapcomp/layout.h"

namespace {


// One drawing pass of CPOLY2 on the canvas now current.
void draw_pass(int n, const double* x, const double* y, int units) {
  cshcmn_t& t = cshcmn();
  std::vector<float> xp(static_cast<size_t>(n)), yp(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    if (units == 1) {
      xp[i] = static_cast<float>(x[i]), yp[i] = static_cast<float>(y[i]);
    } else {
      double px = 0, py = 0;
      TRNPGE(x[i], y[i], px, py, 0);
      xp[i] = static_cast<float>(px), yp[i] = static_cast<float>(py);
    }
  }
  // A symbol's layer records lie next to each other in the table. index[sym] gives the first of
  // them, and 0 means the symbol has none. The walk ends at the first slot with another owner, so
  // code that fills the table must keep one symbol's slots together.
  const int sym = t.cursym;
  const int first = t.index[sym];
  if (first <= 0) return;
  GRPBEG();
  for (int p = first; p <= t.count && t.slot[p].owner == sym; ++p) {
    int32_t rec[CSH_WORDS];
    // Words are built afresh for the layer on every pass, so a change of scale or current pen
    // shows at the next drawing.
    csh_layer_parameters(t.slot[p].rec, rec);
    int st = 0;
    CSHDRW(n, xp.data(), yp.data(), rec, st);
  }
  GRPEND();
}

// Rings collected for one coverage polygon, in page units, with the place
// of each ring separator.
struct Boundary {
  std::vector<float> x, y;
  std::vector<size_t> ends;  // point counts at which a ring is closed
};

}  // namespace

// csh_to_words lays out the whole record first. The lengths are then written over it in scaled
// form, as float bits in integer words, so the order of the two steps matters.
void csh_layer_parameters(const cshlayer& r, int32_t* w) {
  const float s = SYMSCL(cshcmn().scale);
  csh_to_words(r, w);
  const float scaled[8] = {r.width[0] * s,  r.width[1] * s,  r.gap[0] * s,          r.gap[1] * s,
                           r.offset[0] * s, r.offset[1] * s, r.markerOffset[0] * s, r.markerOffset[1] * s};
  // Words 8 to 13 take the widths, gaps and offsets, and the marker offsets go to 15 and 16. Word
  // 14 lies between them, is not a scaled length and keeps what csh_to_words put there.
  for (int i = 0; i < 6; ++i) w[8 + i] = std::bit_cast<int32_t>(scaled[i]);
  w[15] = std::bit_cast<int32_t>(scaled[6]), w[16] = std::bit_cast<int32_t>(scaled[7]);
  float pen = r.penWidth;
  if (pen <= 0) PENGET(pen);
  w[17] = std::bit_cast<int32_t>(pen);
  int32_t packed[5];
  CHRSTR(r.tile, 16, packed);
  std::memcpy(w + 23, packed, 16);
}

void CPOLY(const int& n, double* x, double* y) {
  cshcmn_t& t = cshcmn();
  if (t.drape) {
    // The set-up for draping is put off until the first polygon. The flag is cleared after DRPSET
    // has succeeded, so later polygons go straight to DRPPLY.
    if (t.drape_pending) {
      int st = 0;
      DRPSET(1, st);
      if (st != 0) FATAL("Unable to set for draping. (CPOLY)", 34, -1);
      t.drape_pending = 0;
    }
    DRPPLY(n, x, y);
    return;
  }
  CPOLY2(n, x, y);
}

void CPOLY2(const int& n, double* x, double* y) {
  cshcmn_t& t = cshcmn();
  if (t.cursym <= 0 || n < 1) return;
  const int units = static_cast<int>(VALMAP(5));
  // The projected points are written back into the caller's arrays, so a caller that needs its own
  // coordinates afterwards must pass a copy. The batch holds 500 points as x, y pairs: 1200 points
  // go through as 500, 500 and 200.
  if ((units <= 0 || units == 2) && VALPRJ(1, 1) != -1) {
    double batch[1000];
    for (int at = 0; at < n; at += 500) {
      const int m = std::min(500, n - at);
      for (int i = 0; i < m; ++i) batch[2 * i] = x[at + i], batch[2 * i + 1] = y[at + i];
      int parts = 0, st = 0;
      TRNPRJ(batch, m, 1, 1, parts, nullptr, st);
      for (int i = 0; i < m; ++i) x[at + i] = batch[2 * i], y[at + i] = batch[2 * i + 1];
    }
  }
  // The current canvas and the draw-through flag are saved here because the loop below changes
  // both. They are put back once the last canvas is drawn.
  const int canvas = VALCAN(2), through = VALCAN(3);
  const bool loop = !(VALCAN(4) == 1 || through == 0);
  if (!loop) {
    draw_pass(n, x, y, units);
  } else {
    CANDRW(0);
    const int slots = VALCAN(1);
    for (int k = 1; k <= slots; ++k) {
      int st = 0;
      CANKUR(k, st);
      // A slot that cannot be made current, or whose VALCAN(6) is not 1, is passed over without
      // ending the loop.
      if (st != 0 || VALCAN(6) != 1) continue;
      // Plot-file output is kept to the first canvas drawn.
      if (k > 1 && t.latch == 1) {
        PLTSUS(1);
        t.latch = 0;
      }
      draw_pass(n, x, y, units);
    }
    int st = 0;
    CANKUR(canvas, st);
    CANDRW(through);
  }
  // A latch of 0 means the loop suspended plot output. It is resumed here and the latch set again,
  // so that the next polygon reaches the plot file.
  if (t.latch == 0) {
    PLTSUS(0);
    t.latch = 1;
  }
}

void CPATCH(const double* box) {
  // The first corner is repeated as the fifth point to close the ring. The arrays are local, so
  // any projection done by CPOLY leaves the caller's box alone.
  double x[5] = {box[0], box[0], box[2], box[2], box[0]};
  double y[5] = {box[1], box[3], box[3], box[1], box[1]};
  const int n = 5;
  CPOLY(n, x, y);
}

void cpolyC(int n, double* x, double* y) { CPOLY(n, x, y); }
void cpatchC(const double* box) { CPATCH(box); }

void cshspt(const int& pal_file, const int& arc_file, const int& polygon, const int&, const int& record,
            int& status) {
  status = 0;
  cshcmn_t& t = cshcmn();
  if (record < 1 || record > t.count) {
    status = -3;
    return;
  }
  const cshlayer& layer = t.slot[record].rec;
  const int type = layer.type;
  // Types 4 to 7 are collected through the polydice calls and drawn by CSHDRW at the end. The
  // other types go edge by edge to the graphics kernel, with the fill set beforehand.
  const bool store = type >= 4 && type <= 7;
  if (type == 1 || type == 8) {
    TILPAN(0, 0);
    SHDCLR(layer.colour);
    FILPAN(type == 1 ? layer.pattern : 0, 0);
  } else if (type >= 9 && type <= 11) {
    char name[16];
    std::memcpy(name, layer.tile, 16);
    int tile = 0;
    CSHTLD(name, 16, tile);
    SHDCLR(layer.colour);
    TILBCL(layer.background);
    FILPAN(0, 0);
    // The tile number also carries the kind: tile 12 is passed as -12 for type 9, as 12 for type
    // 10 and as 10012 for type 11.
    if (type == 9) tile = -tile;
    if (type == 11) tile += 10000;
    TILPAN(tile, 0);
    const float s = SYMSCL(t.scale);
    TILSIZ(layer.width[0] * s, layer.width[1] * s);
  }
  int32_t rec[CSH_WORDS] = {};
  if (store) csh_layer_parameters(layer, rec);

  auto pal = std::make_unique<palrec>();
  int st = 0;
  PALRDR(pal_file, polygon, *pal, st);
  if (st != 0) {
    status = -1;
    return;
  }
  int visible = 0;
  CVIS(pal->box, visible);
  if (!visible) {
    status = -5;
    return;
  }
  const int narcs = pal->narcs;
  if (narcs < 1 || pal->arcs[0] == 0) {
    status = -4;
    return;
  }
  const bool generalise = static_cast<int>(VALCLN(12)) == 1;
  // A VALCLN(11) of -1 leaves the tolerance negative, and the width of the current pen is then
  // used instead.
  double tolerance = -1;
  if (VALCLN(11) != -1.0f) tolerance = TRNDIS(VALCLN(11));
  if (tolerance < 0) {
    float pen = 0;
    PENGET(pen);
    tolerance = TRNDIS(pen);
  }
  const bool thin = !store && static_cast<int>(VALCLN(30)) == 2;

  // The whole boundary is read before a polygon is started, so that a read
  // failure leaves neither the kernel nor the fill store with an open one.
  Boundary b;
  arcrec arc;
  std::vector<int> kept;
  for (int i = 1; i <= narcs; ++i) {
    // The arc list comes in blocks of PAL_BLOCK entries, the first of them with PALRDR. Entry
    // PAL_BLOCK + 1 has the next block read over the old one, and the index below starts again at
    // 0.
    if (i > PAL_BLOCK && (i - 1) % PAL_BLOCK == 0) {
      PALRDM(pal_file, i, *pal, st);
      if (st != 0) {
        status = -1;
        return;
      }
    }
    const int a = pal->arcs[3 * ((i - 1) % PAL_BLOCK)];
    // A zero in place of an arc number separates two rings. The count of points so far is noted,
    // as the points themselves carry no mark.
    if (a == 0) {
      b.ends.push_back(b.x.size());
      continue;
    }
    ARCRDR(arc_file, std::abs(a), arc, st);
    if (st != 0) {
      status = -2;
      return;
    }
    // An arc with the same polygon on both sides is not part of the boundary.
    if (arc.lpoly == arc.rpoly) continue;
    int np = arc.npts;
    if (np < 1) continue;
    int parts = 0;
    TRNPRJ(arc.xy.data(), np, 1, 1, parts, nullptr, st);
    kept.resize(static_cast<size_t>(np));
    int nk = np;
    for (int k = 0; k < np; ++k) kept[k] = k + 1;
    if (generalise) {
      // REDBND moves the points it keeps to the front of the arc, so kept is numbered afresh from
      // 1. REDUCE leaves the points in place and gives their 1-based numbers in kept.
      if (thin) {
        REDBND(arc.xy.data(), np, tolerance, nk);
        for (int k = 0; k < nk; ++k) kept[k] = k + 1;
      } else {
        REDUCE(arc.xy.data(), np, tolerance, kept.data(), nk);
      }
    }
    for (int k = 0; k < nk; ++k) {
      // A negative arc number means the arc runs against the ring and is read from its end: with
      // nk = 4, k = 0 takes kept[3]. The 1 is taken off because kept counts from 1.
      const int v = kept[a > 0 ? k : nk - 1 - k] - 1;
      double px = 0, py = 0;
      TRNPGE(arc.xy[2 * static_cast<size_t>(v)], arc.xy[2 * static_cast<size_t>(v) + 1], px, py, 0);
      b.x.push_back(static_cast<float>(px)), b.y.push_back(static_cast<float>(py));
    }
  }

  size_t next_end = 0;
  if (store) {
    polydice_begin(st);
    if (st != 0) {
      status = st;
      return;
    }
    // The index runs one past the last point, so that a separator noted after it is still handled.
    // The inner loop also takes several separators at the same count.
    for (size_t i = 0; i <= b.x.size(); ++i) {
      for (; next_end < b.ends.size() && b.ends[next_end] == i; ++next_end) polydice_close(st);
      if (i == b.x.size()) break;
      polydice_point(b.x[i], b.y[i], st);
      if (st != 0) {
        status = st;
        return;
      }
    }
    polydice_close(st);
    polydice_shade(rec, status, CSHDRW);
    return;
  }
  POLSTR();
  for (size_t i = 0; i <= b.x.size(); ++i) {
    for (; next_end < b.ends.size() && b.ends[next_end] == i; ++next_end) POLCHK();
    if (i == b.x.size()) break;
    POLEDG(b.x[i], b.y[i]);
  }
  POLCHK();
  POLEND();
}
