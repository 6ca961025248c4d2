/*
 * Draws a leader as a path in the leader line symbol, with optional arrow heads at its ends.
 * LDRPNT and LDRPOL build two-point paths for LDRLIN, which tests the length, selects the symbol,
 * has drwarw draw the heads and shortens the path beneath them before calling CLINE. The settings
 * are shared through ldrcmn. Heads take their colour from the current line symbol, so they are
 * drawn between selecting the leader symbol and restoring the saved one.
 */
#include "symbols/leaders.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include "mapslots/units.h"
#include "drawing/colour.h"
#include "symbols/line_symbols.h"
#include "symbols/pen.h"
#include "symbols/shade.h"
#include "symbols/shade_polygons.h"
#include "vkfeat/coverage.h"
#include "vkfeat/point_in_box.h"

namespace {

ldrcmn_t settings;

// A filled arrow head: the closed four-point outline shaded with the
// current shade symbol (CPOLY may project the copies it is given).
void fill_arrow(const double* xs, const double* ys) {
  double x[4] = {xs[0], xs[1], xs[2], xs[3]}, y[4] = {ys[0], ys[1], ys[2], ys[3]};
  const int n = 4;
  CPOLY(n, x, y);
}

// Move end point `end` of the path back by d along its end segment, whose
// other point is `inner`.
void pull_back(double* xy, int end, int inner, double d) {
  double dx = xy[2 * end] - xy[2 * inner];
  const double dy = xy[2 * end + 1] - xy[2 * inner + 1];
  // Avoids dividing by zero on a vertical segment; the quotient stays large and keeps the sign of
  // dy, so the angle comes out close to 90 or -90 degrees.
  if (dx == 0) dx = 0.0001;
  double a = std::atan(dy / dx);
  // atan covers only rightward directions, so leftward ones get half a turn more. With the end at
  // (0, 0) and `inner` at (3, 0), the cosine is about -1 and the end moves to (d, 0).
  if (dx < 0) a += 3.1415925;
  xy[2 * end] -= d * std::cos(a);
  xy[2 * end + 1] -= d * std::sin(a);
}

// The arrow head at end point `tip`, walking inward by `step`.
void arrow_at(const int n, const double* xy, int tip, int step, float length, float angle, int kind, int fill) {
  const double tx = xy[2 * tip], ty = xy[2 * tip + 1];
  // Points that coincide with the tip give no direction and are stepped over; if no other point is
  // left, no head is drawn.
  int b = tip + step;
  for (; b >= 0 && b < n; b += step)
    if (std::hypot(xy[2 * b] - tx, xy[2 * b + 1] - ty) >= 1.0e-8) break;
  if (b < 0 || b >= n) return;
  const double dist = std::hypot(xy[2 * b] - tx, xy[2 * b + 1] - ty);
  const double l = TRNDIS2(length, tx, ty);
  const double wx = l * (xy[2 * b] - tx) / dist, wy = l * (xy[2 * b + 1] - ty) / dist;
  const double th = angle / 57.29578, c = std::cos(th), s = std::sin(th);
  // The shaft vector is turned by the angle to either side. With l = 1, 30 degrees, the tip at (0,
  // 0) and the path running right, the wings end at (0.87, -0.5) and (0.87, 0.5).
  const double w1x = tx + (wx * c + wy * s), w1y = ty + (wy * c - wx * s);
  const double w2x = tx + (wx * c - wy * s), w2y = ty + (wy * c + wx * s);
  if (kind == 1) {
    if (fill) {
      const double xs[4] = {w1x, tx, (w1x + w2x) / 2, w1x}, ys[4] = {w1y, ty, (w1y + w2y) / 2, w1y};
      fill_arrow(xs, ys);
    } else {
      CMOVE(w1x, w1y);
      CDRAW(tx, ty);
    }
  } else if (fill) {
    const double xs[4] = {w1x, tx, w2x, w1x}, ys[4] = {w1y, ty, w2y, w1y};
    fill_arrow(xs, ys);
  } else {
    CMOVE(w1x, w1y);
    CDRAW(tx, ty);
    CDRAW(w2x, w2y);
  }
}

}  // namespace

ldrcmn_t& ldrcmn() { return settings; }

void drwarw(const int& n, const double* xy, const float& length, const float& angle, const int& kind,
            const int& fill, const int& ends) {
  const int saved_shade = static_cast<int>(VALCSH(1));
  // Zeroed because CLNGCL leaves the array untouched when the current line symbol has no selected
  // layer.
  int32_t colour[3] = {};
  CLNGCL(colour);
  CSHSYM(1001);
  int pen = 0, st = 0;
  CLRHDW(colour, pen, st);
  if (st == 0) {
    CSHTYP(1);
    CSHPAT(pen);
  } else {
    CSHTYP(8);
    CSHTRU(colour);
  }
  if (ends == 1) {
    arrow_at(n, xy, 0, 1, length, angle, kind, fill);
  } else {
    // Every value but 1 reaches this branch, negative ones too, so LDRLIN tests for ends below 0
    // before calling.
    arrow_at(n, xy, n - 1, -1, length, angle, kind, fill);
    if (ends == 2) arrow_at(n, xy, 0, 1, length, angle, kind, fill);
  }
  CSHSYM(saved_shade);
}

void LDRLIN(const int& n, double* xy, int& status) {
  if (n < 2) {
    status = -1;
    return;
  }
  status = 0;
  const ldrcmn_t& s = settings;
  if (s.on == 0) return;
  double length = 0;
  for (int k = 1; k < n; ++k) length += std::hypot(xy[2 * k] - xy[2 * k - 2], xy[2 * k + 1] - xy[2 * k - 1]);
  if (TRNDIS(s.min_length) > length) return;
  const int saved = static_cast<int>(VALCLN(3));
  CLNSYM(s.symbol);
  if (s.ends >= 0 && s.arrow != 0) {
    // The heads come first because pull_back moves the end points that serve as their tips. It
    // changes the caller's xy in place.
    drwarw(n, xy, s.arrow_length, s.arrow_angle, s.kind, s.fill, s.ends);
    double a = s.arrow_angle * 3.1415925 / 180;
    if (a == 0) a = 1.0e-5;
    // At distance d from the tip a full head is d * tan(a) wide on each side, so the second term
    // is where it matches the line's half width. Width 0.1, 30 degrees and wing 0.5 give
    // min(0.433, 0.087), so the cut is 0.087.
    const double d = std::min(std::cos(a) * s.arrow_length, 0.5 * VALCLN(5) / std::tan(a));
    // Only the end(s) that carry an arrow are shortened.
    if (s.ends != 1) pull_back(xy, n - 1, n - 2, d);
    if (s.ends == 1 || s.ends == 2) pull_back(xy, 0, 1, d);
  }
  CLINE(n, xy, status);
  CLNSYM(saved);
}

void LDRPNT(const double& x1, const double& y1, const double& x2, const double& y2) {
  if (settings.on == 0) return;
  // The second point goes first, so that ends = 0 puts the head at (x1, y1).
  double xy[4] = {x2, y2, x1, y1};
  int st = 0;
  LDRLIN(2, xy, st);
}

void LDRPOL(const double& x, const double& y, const int& n, const double* xs, const double* ys) {
  if (settings.on == 0 || n < 1) return;
  std::vector<double> pts;
  for (int k = 0; k < n; ++k) pts.insert(pts.end(), {xs[k], ys[k]});
  double box[4];
  BOXFND(pts.data(), n, box);
  if (INBOX(x, y, box)) return;
  double ax = 0, ay = 0;
  // Above or below the box the anchor is a corner or the middle of the edge; beside it, the middle
  // of the side. For a box from (0, 0) to (10, 4), point (3, 9) gives (5, 4), (15, 9) gives (10,
  // 4) and (15, 1) gives (10, 2).
  if (y < box[1] || y > box[3]) {
    ay = y < box[1] ? box[1] : box[3];
    ax = x < box[0] ? box[0] : x > box[2] ? box[2] : (box[0] + box[2]) / 2;
  } else if (x < box[0] || x > box[2]) {
    ax = x < box[0] ? box[0] : box[2];
    ay = (box[1] + box[3]) / 2;
  } else {
    return;
  }
  double xy[4] = {ax, ay, x, y};
  int st = 0;
  LDRLIN(2, xy, st);
}
