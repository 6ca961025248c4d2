/*
 * Draws the current marker symbol at a point. CMARK hands the point to the draping code or to
 * CMARK2, which projects it, measures the symbol's largest layer, lets OVPMRK accept or refuse the
 * place, and draws the symbol with its leader on the current canvas or on each suitable canvas in
 * turn. Each layer becomes an 18-word record that CMKDRW turns into kernel settings and one MARKER
 * call. Symbol, scales and angle are read from the shared marker table at drawing time, so they
 * must be set first.
 */
#include "symbols/marker_symbols.h"

#include <algorithm>
#include <bit>

#include "graphics/stroke_fonts.h"
#include "graphics/igl.h"
#include "graphics/devices.h"
#include "graphics/text.h"
#include "plot/shared/plot_file.h"
#include "symbols/drape_hooks.h"
#include "symbols/leaders.h"
#include "symbols/pen.h"
#include "vkbase/messages.h"
#include "mapslots/records.h"
#include "mapslots/units.h"
#include "symbols/line_symbols.h"
#include "mapcomp/canvases.h"
#include "mapcomp/overposting.h"

namespace {
// Words are numbered from 1 here, so word 6 is rec[5]; plain subscripts on rec count from 0.
float real(const int32_t* rec, int word) { return std::bit_cast<float>(rec[word - 1]); }
int32_t word(float v) { return std::bit_cast<int32_t>(v); }

// Draw every layer of the current marker symbol at the page point of (x, y).
void draw_layers(double x, double y, int ichar) {
  const cmkcmn_t& t = cmkcmn();
  double px = 0, py = 0;
  TRNPGE(x, y, px, py, 0);
  const int s = t.cursym;
  const float fx = SYMSCL(t.xscale);
  for (int p = t.index[s]; p >= 1 && p <= t.count && t.rec[p].owner == s; ++p) {
    const cmkrec& r = t.rec[p];
    int32_t rec[18];
    rec[0] = r.font;
    rec[1] = ichar > 0 ? ichar : r.character;
    std::copy(r.colour, r.colour + 3, rec + 2);
    rec[5] = word(r.size[0]);
    rec[6] = word(r.size[1]);
    rec[7] = word(r.angle);
    rec[8] = word(r.disp[0]);
    rec[9] = word(r.disp[1]);
    // The pen is scaled here, while sizes and displacements go in unscaled because CMKDRW scales
    // them.
    float pen = fx * r.pen;
    if (pen <= 0) PENGET(pen);
    rec[10] = word(pen);
    rec[11] = r.cap;
    rec[12] = r.join;
    rec[13] = r.mask;
    rec[14] = word(r.margin);
    std::copy(r.maskcolour, r.maskcolour + 3, rec + 15);
    int st = 0;
    CMKDRW(px, py, rec, st);
  }
}
}  // namespace

void CMARK(const double& x, const double& y, const int& ichar) {
  cmkcmn_t& t = cmkcmn();
  if (t.drape == 0) return CMARK2(x, y, ichar);
  if (t.drape_pending) {
    int st = 0;
    DRPSET(1, st);
    if (st != 0) FATAL("Unable to set for draping. (CMARK)", 34, -1);
    t.drape_pending = 0;
    MESOFF(1);
  }
  const double xyz[3] = {x, y, -9999.0};
  DRPMRK(xyz);
}

void CMARK2(const double& x, const double& y, const int& ichar) {
  double xy[2] = {x, y};
  int parts = 0, st = 0;
  TRNPRJ(xy, 1, 2, 1, parts, nullptr, st);
  if (st != 0) return;
  cmkcmn_t& t = cmkcmn();
  const int s = t.cursym;
  if (s < 1 || s > SYM_MAXSYM) return;
  const int first = t.index[s];
  if (first < 1 || first > t.count) return;
  float wmax = -9.9e9f, hmax = -9.9e9f, angle = 0;
  for (int p = first; p <= t.count && t.rec[p].owner == s; ++p) {
    const cmkrec& r = t.rec[p];
    wmax = std::max(wmax, r.size[0]);
    hmax = std::max(hmax, r.size[1]);
    // The angle follows the last layer that is widest or tallest so far. Layers of 2 by 1 at angle
    // 10 and 1 by 3 at angle 20 give a 2 by 3 box at angle 20.
    if (r.size[0] == wmax || r.size[1] == hmax) angle = r.angle;
  }
  const double ax = xy[0], ay = xy[1];
  double mx = ax + TRNDIS(t.xdisp), my = ay + TRNDIS(t.ydisp);
  const float w = wmax * SYMSCL(t.xscale), h = hmax * SYMSCL(t.yscale);
  OVPMRK(mx, my, w, h, angle, st);
  if (st != 0) return;
  const int through_flag = VALCAN(3), current = VALCAN(2);
  const bool through = through_flag != 0 && VALCAN(4) != 1;
  GRPBEG();
  if (!through) {
    draw_layers(mx, my, ichar);
    LDRPNT(ax, ay, mx, my);
  } else {
    // The flag saved above is set to 0 while the loop visits the canvases itself, and is put back
    // afterwards.
    CANDRW(0);
    int visited = 0;
    bool suspended = false;
    for (int c = 1; c <= VALCAN(1); ++c) {
      int cs = 0;
      CANKUR(c, cs);
      if (cs != 0 || VALCAN(6) != 1) continue;
      // From the second canvas on, plot output is off so that the marker is plotted once. The
      // suspended field holds 0 meanwhile and 1 once output is back.
      if (++visited == 2) {
        PLTSUS(1);
        suspended = true;
        t.suspended = 0;
      }
      draw_layers(mx, my, ichar);
      LDRPNT(ax, ay, mx, my);
    }
    int cs = 0;
    CANKUR(current, cs);
    CANDRW(through_flag);
    if (suspended) {
      PLTSUS(0);
      t.suspended = 1;
    }
  }
  GRPEND();
}

void CMKDRW(const double& xp, const double& yp, const int32_t* rec, int&) {
  int font = rec[0];
  if (font < 0) return;
  FNTGET(font, 1);
  MRKFNT(font);
  MRKCLR(rec + 2);
  const cmkcmn_t& t = cmkcmn();
  const float fx = SYMSCL(t.xscale), fy = SYMSCL(t.yscale);
  MRKSIZ(real(rec, 6) * fx, real(rec, 7) * fy);
  MRKANG(t.angle + real(rec, 8));
  const float pen = real(rec, 11);
  PENSIZ(pen, pen);
  PENCAP(rec[11]);
  PENLJN(rec[12]);
  MRKMSK(rec[13], real(rec, 15) / VALPGE(4), rec + 15);
  // The grain is zeroed for this marker alone and put back after it.
  const float grain = VALOF(34);
  GRAIN(0.0f);
  const float x = static_cast<float>(xp + fx * real(rec, 9));
  const float y = static_cast<float>(yp + fy * real(rec, 10));
  MARKER(x, y, rec[1]);
  GRAIN(grain);
}
