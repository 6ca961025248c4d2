// Line shading of layer polygons: the segment walker, the band builder of
// layer features, and the interior point and largest rectangle finders.
#include "symbols/gap_shading.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include "mapslots/records.h"
#include "mapslots/units.h"
#include "host/say.h"
#include "symbols/gap_structures.h"
#include "vkfeat/line_portions.h"

namespace {
// Points of the shape a piece holds at most; each piece starts at the last
// point of the one before.
constexpr int kPiece = 500;

// Status is set to -1 before the lookup, so a reader that was not registered counts as a failure
// with count 0.
void read_shape(const int& feature, const int& capacity, double* box, int& count, double* xy, int& status) {
  int type = 0, parts = 0;
  count = 0;
  status = -1;
  if (auto f = gap_calls().lyrshp) f(feature, capacity, type, 0.0, box, parts, count, xy, status);
}
void start_polygon(const int& feature, const double& separation, int& status) {
  double first = 0;
  status = -1;
  if (auto f = gap_calls().lgpsta) f(feature, 0.0, separation, 0.0, 0.0, 0.0f, first, status);
}
void next_segment(const int& feature, double& u1, double& u2, double& v, int& status) {
  status = -1;
  if (auto f = gap_calls().lgpnxt) f(feature, u1, u2, v, status);
}

// With next = 1 and count = 0 the pair test in GAPNXT fails, so a further call goes back to refill
// instead of reading from the freed lists.
void exhausted(int& status) {
  gap_free_lists();
  gapcmn().next = 1, gapcmn().count = 0;
  status = -1;
}

// Fill the crossing list with the next band that has crossings; false when
// the polygon is exhausted.
bool refill(const int& feature, int& status) {
  GapCmn& g = gapcmn();
  const double sep = g.separation;
  if (!(sep > 0)) {
    exhausted(status);
    return false;
  }
  for (;;) {
    double mx = 0, my = 0;
    TRNMAP(0.0, 0.0, mx, my, 1);
    // The across-line coordinate of the point TRNMAP gives for (0, 0), by the formula of
    // gap_rotate. Lines are counted from it and not from the polygon, so neighbours shaded with
    // the same separation, offset and angle have lines that run on from one to the other.
    const double origin = my * g.cos - mx * g.sin;
    const double c = g.position;
    // With sep 10, offset 2, origin 0 and position 37, trunc gives 30 + 2 = 32; that is below 37,
    // so the loop below lifts v to 42.
    double v = sep * std::trunc((c - origin) / sep) + g.offset + origin;
    if (c > v) v += sep * std::floor((c - v) / sep);
    while (c > v) v += sep;
    double e = g.rotated[3] + sep;
    if (!(e > v)) {
      exhausted(status);
      return false;
    }
    for (;;) {
      g.band_end = e;
      const int lines = gap_band_lines(v, e, sep);
      int count = 0, st = 0;
      LGPBLD(feature, v, e, sep, g.width, g.strokes, g.step, g.cos, g.sin, count, st);
      // The next band starts half a separation past this band's last line,
      // so a line at the band's end is not taken again by the next band.
      g.position = v + (lines - 0.5) * sep;
      // An empty band does not end the polygon: position is already past it, and the outer loop
      // tries the lines above.
      if (st == -2) break;
      if (st == 0) {
        SRTGAP(count);
        g.count = count, g.next = 1;
        return true;
      }
      if (st != -1) {
        exhausted(status);
        return false;
      }
      // Halving cannot make a band of one line smaller, so the polygon is given up here.
      if (lines <= 1) {
        say(NONFTL, "Cannot hold the crossings of one shade line (GAPNXT)");
        exhausted(status);
        return false;
      }
      // The list could not take this band, so try its lower half. From v = 0 with sep 10, an end
      // of 100 holds 11 lines, 50 holds 6 and 25 holds 3.
      e = (e + v) / 2;
    }
  }
}
}  // namespace

void GAPNXT(const int& feature, double& u1, double& u2, double& v, int& status) {
  GapCmn& g = gapcmn();
  // next is the 1-based number of the first crossing of a pair. With 4 crossings the pairs start
  // at 1 and 3; at 5 the next band is fetched.
  if (!(g.next < g.count) && !refill(feature, status)) return;
  const int list = gapmem().crossings;
  int st = 0;
  const double va = gaplist::get_dble(list, 2 * g.next - 1, st);
  const double ua = gaplist::get_dble(list, 2 * g.next, st);
  const double vb = gaplist::get_dble(list, 2 * g.next + 1, st);
  const double ub = gaplist::get_dble(list, 2 * g.next + 2, st);
  // Both ends of a segment must lie on one line. The exact comparison works because GAPCRS
  // computes a line's v by the same expression for each piece of boundary.
  if (va != vb) {
    MESINT(GAPPOL());
    say(NONFTL, "Error: Point sequence error in GAPNXT. IDPOLY=%1%");
    MESDBL(g.separation, 3), MESDBL(g.offset, 3), MESDBL(g.cos, 3), MESDBL(g.sin, 3);
    say(NONFTL, "YSEP=%1% YOFF=%2% COS=%3% SIN=%4%");
    MESDBL(va, 3), MESDBL(ua, 3), MESDBL(vb, 3), MESDBL(ub, 3);
    say(NONFTL, "Y1=%1% X1=%2% Y2=%3% X2=%4%");
    say_fatal("(GAPNXT)");
  }
  u1 = ua, u2 = ub, v = va;
  g.next += 2;
  status = 0;
}

void LGPBLD(const int& feature, const double& band_start, const double& band_end, const double& separation,
            const double& width, const int& strokes, const double& step, const double& cos, const double& sin,
            int& count, int& status) {
  (void)width;
  count = 0;
  GapWindow w;
  // The limits are moved outward a little, so that boundary points lying exactly on a limit fall
  // inside the window.
  w.box[0] = GAPNUD(VALMAP(9), -1), w.box[1] = GAPNUD(VALMAP(10), -1);
  w.box[2] = GAPNUD(VALMAP(11), +1), w.box[3] = GAPNUD(VALMAP(12), +1);
  std::vector<double> xy(2 * kPiece);
  double box[4] = {0, 0, 0, 0};
  int n = 0;
  read_shape(feature, kPiece, box, n, xy.data(), status);
  if (status != 0) return;
  int parts = 0, st = 0;
  TRNPRJ(box, 2, 3, 1, parts, nullptr, st);
  int relation = 0;
  BOXCMP(w.box, box, relation);
  const GapFrame frame;
  int next = 1;
  std::vector<double> piece;
  // Pieces share their end point so that no edge is lost between them. With 1200 points they run 1
  // to 500, 500 to 999 and 999 to 1200.
  for (int first = 1; n > 0;) {
    const int m = std::min(kPiece, n - first + 1);
    if (first > 1) {
      st = -1;
      if (auto f = gap_calls().lyrpts) f(kPiece, first, xy.data(), st);
      if (st != 0) {
        status = st;
        return;
      }
    }
    // gap_piece resizes and overwrites its points, so it gets a copy; xy keeps its full size for
    // the next read.
    piece.assign(xy.begin(), xy.begin() + 2 * m);
    TRNPRJ(piece.data(), m, 1, 1, parts, nullptr, st);
    gap_piece(piece, m, relation, w, frame, band_start, band_end, separation, strokes, step, cos, sin, next, st);
    if (st != 0) {
      status = -1;
      return;
    }
    if (first + m - 1 >= n || m < 2) break;
    first += m - 1;
  }
  gap_end_band(w, frame, band_start, band_end, separation, strokes, step, cos, sin, next, count, status);
}

void LAYERGAP(const int& feature, double* point, int& status) {
  point[0] = point[1] = 0;
  double box[4] = {0, 0, 0, 0}, xy[4] = {0, 0, 0, 0};
  int n = 0;
  // Just the box is used here, so room for two points is enough.
  read_shape(feature, 2, box, n, xy, status);
  if (status != 0) return;
  const double height = box[3] - box[1];
  if (!(height > 0)) {
    status = -1;
    return;
  }
  start_polygon(feature, height / 5, status);
  if (status != 0) return;
  // A line through the bottom of the box runs along the boundary, never
  // through the interior: its chords give no label point.
  const double bottom = gapcmn().rotated[1];
  double best = -9.9e9, x = 0, y = 0;
  for (;;) {
    double u1 = 0, u2 = 0, v = 0;
    int st = 0;
    next_segment(feature, u1, u2, v, st);
    if (st != 0) break;
    if (v > bottom && std::fabs(u2 - u1) > best) best = std::fabs(u2 - u1), x = (u1 + u2) / 2, y = v;
  }
  // Without a chord of positive length best is still negative or zero, and the point stays (0, 0).
  if (best > 0) {
    point[0] = x, point[1] = y;
    status = 0;
  } else {
    status = -1;
  }
}

// Sweeps the lines upward and keeps a list of slots: x ranges that stayed inside the polygon from
// a bottom line to a top line. A new segment narrows the slots it overlaps. If the list overflows,
// the sweep starts again with wider spacing: separation 5, then 10, then 15.
void LGPRCT(const int& feature, const double& width, const double& height, const double& separation,
            double* rectangle, int& status) {
  const double w = width, h = height;
  rectangle[0] = 0, rectangle[1] = w, rectangle[2] = 0, rectangle[3] = h;
  status = -1;
  if (!(w > 0 && h > 0 && separation > 0)) return;
  constexpr size_t kSlots = 298;
  struct Candidate {
    double x1, x2, top, bottom;
  };
  // Area of the largest w:h rectangle inside dx by dy, and inside a band
  // of width dx with no height limit.
  auto measure = [&](double dx, double dy) {
    // For w 4, h 2 and a slot 8 by 2, r is min(2, 1) = 1 and the area 8; by_width, which ignores
    // the height, gives 32.
    const double r = std::min(dx / w, dy / h);
    return r * r * w * h;
  };
  auto by_width = [&](double dx) { return dx * dx / (w * w) * w * h; };
  for (double sep = separation;; sep += separation) {
    int st = 0;
    start_polygon(feature, sep, st);
    if (st != 0) {
      status = st;
      return;
    }
    const GapCmn& g = gapcmn();
    // Beyond the polygon's height wider lines change nothing: the search
    // then goes on without the candidates that find no slot.
    const bool may_restart = sep <= g.rotated[3] - g.rotated[1];
    double rect[4] = {0, w, 0, h};
    double best = w * h;
    bool found = false, restart = false;
    double previous = -9.999e35, line = -9.999e35;
    std::vector<Candidate> live, fresh, kept;
    auto take = [&](const Candidate& c) {
      const double m = measure(c.x2 - c.x1, c.top - c.bottom);
      // The slot itself is stored, not trimmed to w:h. An equal area also replaces the earlier
      // one, so a slot that just holds width x height counts as found.
      if (m >= best) rect[0] = c.x1, rect[1] = c.x2, rect[2] = c.top, rect[3] = c.bottom, best = m, found = true;
    };
    for (;;) {
      double u1 = 0, u2 = 0, v = 0;
      next_segment(feature, u1, u2, v, st);
      if (st != 0) break;
      // This must come before the width test: a line whose segments are too narrow still has to
      // end the slots below it.
      if (v != line) previous = line, line = v;
      if (by_width(u2 - u1) <= best) continue;
      fresh.clear(), kept.clear();
      bool covered = false;
      size_t left = live.size();
      // Slots not yet looked at may still be kept, so their places are counted as taken.
      auto room = [&] { return fresh.size() + kept.size() + left < kSlots; };
      for (const Candidate& c : live) {
        --left;
        take(c);
        if (c.top < previous || by_width(c.x2 - c.x1) < best) continue;
        kept.push_back(c);
        const double x1 = std::max(c.x1, u1), x2 = std::min(c.x2, u2);
        // A slot from further down already spans this whole segment, so a new one starting here
        // could not be larger.
        if (x2 - x1 == u2 - u1) covered = true;
        if (x2 - x1 > 0 && by_width(x2 - x1) > best) {
          if (!room()) {
            restart = may_restart;
            if (restart) break;
            continue;
          }
          fresh.insert(fresh.begin(), Candidate{x1, x2, v, c.bottom});
        }
      }
      if (restart) break;
      if (!covered) {
        if (room()) fresh.insert(fresh.begin(), Candidate{u1, u2, v, v});
        else if ((restart = may_restart)) break;
      }
      live = fresh;
      live.insert(live.end(), kept.begin(), kept.end());
    }
    if (restart) continue;
    // Slots still open at the last line have not been measured at their final height.
    for (const Candidate& c : live) take(c);
    if (found) std::copy(rect, rect + 4, rectangle);
    status = found ? 0 : -1;
    return;
  }
}
