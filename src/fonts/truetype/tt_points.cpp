// TrueType vector and point instructions: projection, freedom and dual
// vectors, moving and measuring points, interpolation of untouched points
// and the DELTA exceptions. Every point, contour and zone number is checked
// through the interpreter's accessors.
#include <algorithm>
#include <cstdlib>

#include "fonts/truetype/tt_fixed.h"
#include "fonts/truetype/tt_interp.h"

namespace {

// A zone view paired with a point index. op_shc and op_shz compare the view pointer to recognise
// the reference point, so it has to be the element of s.zone itself and never a copy.
struct Point {
  TtZoneView* z;
  int32_t i;
};

// The index is checked here, inside tt_zone_of, so the handlers can index the zone's arrays
// through the result without another test. zp selects zp0, zp1 or zp2; it is not a zone number.
Point point(TtLocalState& s, int zp, int32_t i) { return {&tt_zone_of(s, zp, i), i}; }

bool twilight(const TtLocalState& s, int zp) { return s.zp[zp] == 0; }

// Has to run after every change to fv or pv, because freedom_shift divides by the cached s.dot.
void update_dot(TtLocalState& s) {
  int32_t d = tt_dot_f14(s.fv[0], s.pv[0]) + tt_dot_f14(s.fv[1], s.pv[1]);
  // Nearly perpendicular vectors would make that divisor tiny and throw points far away, so a dot
  // below 1/16 in magnitude becomes 1.0 with its sign kept: 500 turns into 0x4000 and -500 into
  // -0x4000. Zero counts as positive, so the divisor is never 0.
  if (d >= -1023 && d <= 1023) d = d < 0 ? static_cast<int32_t>(static_cast<int16_t>(0xC000)) : 0x4000;
  s.dot = d;
}

int32_t project(const TtLocalState& s, int32_t dx, int32_t dy) {
  // On an axis the component is returned as it is, without a multiplication.
  if (s.pv[0] == 0x4000 && s.pv[1] == 0) return dx;
  if (s.pv[0] == 0 && s.pv[1] == 0x4000) return dy;
  return tt_mul_f14(dx, s.pv[0]) + tt_mul_f14(dy, s.pv[1]);
}

// Same as project, but on the dual vector, which measures original outlines. Among the handlers
// here only opcodes 0x86 and 0x87 can make it differ from the projection vector.
int32_t dual_project(const TtLocalState& s, int32_t dx, int32_t dy) {
  if (s.dv[0] == 0x4000 && s.dv[1] == 0) return dx;
  if (s.dv[0] == 0 && s.dv[1] == 0x4000) return dy;
  return tt_mul_f14(dx, s.dv[0]) + tt_mul_f14(dy, s.dv[1]);
}

// The shift of a distance along the freedom vector.
void freedom_shift(const TtLocalState& s, int32_t d, int32_t& dx, int32_t& dy) {
  // A dot of 1.0 needs no division. Otherwise the step is lengthened so that its projection is
  // still d: with fv on the x axis and pv at 60 degrees, dot is 0x2000 and d = 64 gives dx = 128.
  if (s.dot == 0x4000) {
    dx = tt_mul_f14(d, s.fv[0]);
    dy = tt_mul_f14(d, s.fv[1]);
  } else {
    dx = tt_mul_div(d, s.fv[0], s.dot);
    dy = tt_mul_div(d, s.fv[1], s.dot);
  }
}

// The touch bits are 1 for x and 2 for y, set by the direction of the freedom vector even if the
// shift is zero. op_iup leaves touched points in place and interpolates the others, so mark
// decides whether a shift survives it unchanged.
void shift_point(const TtLocalState& s, Point p, int32_t dx, int32_t dy, bool mark) {
  p.z->cx[p.i] += dx;
  p.z->cy[p.i] += dy;
  if (!mark) return;
  if (s.fv[0] != 0) p.z->touch[p.i] |= 1;
  if (s.fv[1] != 0) p.z->touch[p.i] |= 2;
}

// d is a distance along the projection vector, while the point travels along the freedom vector. A
// d of 0 still touches the point, which op_mdap relies on when it does not round.
void move(const TtLocalState& s, Point p, int32_t d) {
  int32_t dx, dy;
  freedom_shift(s, d, dx, dy);
  shift_point(s, p, dx, dy, true);
}

// The sign matters to callers: this is a minus b, so adding d minus this result to a puts it at
// distance d from b.
int32_t project_current(const TtLocalState& s, Point a, Point b) {
  return project(s, a.z->cx[a.i] - b.z->cx[b.i], a.z->cy[a.i] - b.z->cy[b.i]);
}

// Original distance of a from b on the dual vector: scaled originals when a
// twilight zone is involved, else the unscaled originals scaled to 26.6.
int32_t original_distance(const TtLocalState& s, Point a, Point b, bool in_twilight) {
  // op_miap and place_from give twilight points ox and oy but no ux or uy, so the unscaled arrays
  // cannot be used for them.
  if (in_twilight) return dual_project(s, a.z->ox[a.i] - b.z->ox[b.i], a.z->oy[a.i] - b.z->oy[b.i]);
  return tt_scale_funits(*s.gs, dual_project(s, a.z->ux[a.i] - b.z->ux[b.i], a.z->uy[a.i] - b.z->uy[b.i]));
}

// The unit vector from (dx, dy) in 2.14; coincident points give the x axis.
void unit_vector(int32_t dx, int32_t dy, int16_t v[2]) {
  if (dx == 0 && dy == 0) {
    v[0] = 0x4000;
    v[1] = 0;
    return;
  }
  int64_t x = dx, y = dy;
  // Both components are shifted alike until the larger lies in [2^29, 2^30), that is 0.5 to 1.0 in
  // 2.30. This keeps precision for short vectors, and the sum of the two squares stays below 2.0,
  // the limit of a signed 2.30 value. For (3, 4) the shift is 27, giving 0.375 and 0.5 with length
  // 0.625.
  const int64_t m = std::max(std::llabs(x), std::llabs(y));
  int shift = 0;
  while ((m << shift) < (int64_t{1} << 29)) ++shift;
  while ((m >> -std::min(shift, 0)) >= (int64_t{1} << 30)) --shift;
  x = shift >= 0 ? x << shift : x >> -shift;
  y = shift >= 0 ? y << shift : y >> -shift;
  const auto fx = static_cast<int32_t>(x), fy = static_cast<int32_t>(y);
  const int32_t length = tt_frac_sqrt(tt_frac_mul(fx, fx) + tt_frac_mul(fy, fy));
  // Rounds 2.30 to 2.14 by adding half of the 16 dropped bits. The (3, 4) case ends as 0.6 and
  // 0.8, stored as 9830 and 13107.
  v[0] = static_cast<int16_t>((tt_frac_div(fx, length) + 0x8000) >> 16);
  v[1] = static_cast<int16_t>((tt_frac_div(fy, length) + 0x8000) >> 16);
}

void set_axis(int16_t v[2], bool x_axis) {
  v[0] = x_axis ? 0x4000 : 0;
  v[1] = x_axis ? 0 : 0x4000;
}

// Snaps a distance to the single width when their magnitudes differ by less than the cut-in,
// keeping the sign of d. With width 128 and cut-in 20, -140 becomes -128. A cut-in of 0 turns the
// snap off.
int32_t apply_single_width(TtLocalState& s, int32_t d) {
  const int32_t cut_in = s.gs->current.sw_cut_in;
  if (cut_in == 0) return d;
  const int32_t sw = tt_single_width(s);
  const int32_t m = d < 0 ? -d : d;
  if (std::abs(static_cast<int64_t>(m) - sw) < cut_in) return d < 0 ? -sw : sw;
  return d;
}

// The side is taken from the original distance, not from d, so a d that rounding or a cvt value
// pushed to the wrong side is brought back. With a minimum of 64, original 50 and d = -100 give
// 64, and original -30 and d = -20 give -64.
int32_t minimum_distance(TtLocalState& s, int32_t d, int32_t original) {
  const int32_t md = s.gs->current.min_distance;
  if (original >= 0) return d < md ? md : d;
  return d > -md ? -md : d;
}

// s.loop holds the repeat count minus one, so its resting value 0 means one pass. Reading it also
// resets it, so a handler must call this once, before its loop, and not in the loop condition.
int32_t loop_count(TtLocalState& s) {
  const int32_t n = s.loop + 1;
  s.loop = 0;
  return n;
}

// --- handlers ---------------------------------------------------------

void op_svtca(TtLocalState& s) {
  // Odd opcodes choose the x axis. 0x00 and 0x01 set all vectors, 0x02 and 0x03 only projection
  // and dual, 0x04 and 0x05 only freedom.
  const bool x = s.opcode & 1;
  if (s.opcode < 0x02 || s.opcode > 0x03) set_axis(s.fv, x);
  if (s.opcode < 0x04) {
    set_axis(s.pv, x);
    set_axis(s.dv, x);
  }
  update_dot(s);
}

void op_sxvtl(TtLocalState& s) {
  // The first popped point belongs to zp2 and the second to zp1; exchanging them would reverse the
  // vector.
  const int32_t ia = tt_pop(s), ib = tt_pop(s);
  const Point a = point(s, 2, ia), b = point(s, 1, ib);
  const bool dual = s.opcode >= 0x86;
  int32_t dx = b.z->cx[b.i] - a.z->cx[a.i], dy = b.z->cy[b.i] - a.z->cy[a.i];
  // Odd opcodes turn the line a quarter turn counterclockwise, (dx, dy) to (-dy, dx), so (3, 4)
  // becomes (-4, 3).
  if (s.opcode & 1) std::swap(dx, dy), dx = -dx;
  if (s.opcode == 0x08 || s.opcode == 0x09) {
    unit_vector(dx, dy, s.fv);
  } else {
    unit_vector(dx, dy, s.pv);
    if (dual) {
      // The projection vector follows the current outline, but the dual vector is taken from the
      // scaled original positions of the same two points.
      int32_t ox = b.z->ox[b.i] - a.z->ox[a.i], oy = b.z->oy[b.i] - a.z->oy[a.i];
      if (s.opcode & 1) std::swap(ox, oy), ox = -ox;
      unit_vector(ox, oy, s.dv);
    } else {
      s.dv[0] = s.pv[0];
      s.dv[1] = s.pv[1];
    }
  }
  update_dot(s);
}

void op_sxvfs(TtLocalState& s) {
  // y lies on top of the stack, so the order of these declarations matters. Only the low 16 bits
  // of each value are kept, and the vector is not normalised.
  const auto y = static_cast<int16_t>(tt_pop(s)), x = static_cast<int16_t>(tt_pop(s));
  int16_t* v = s.opcode == 0x0A ? s.pv : s.fv;
  v[0] = x;
  v[1] = y;
  if (s.opcode == 0x0A) {
    s.dv[0] = x;
    s.dv[1] = y;
  }
  update_dot(s);
}

void op_gxv(TtLocalState& s) {
  const int16_t* v = s.opcode == 0x0C ? s.pv : s.fv;
  // x goes first and y ends on top, the order in which op_sxvfs pops them.
  tt_push(s, v[0]);
  tt_push(s, v[1]);
}

void op_sfvtpv(TtLocalState& s) {
  s.fv[0] = s.pv[0];
  s.fv[1] = s.pv[1];
  update_dot(s);
}

// n / d rounded to the nearest integer (halves away from zero), clamped to
// 32 bits.
int32_t rounded_quotient(__int128 n, __int128 d) {
  // The divisor is made positive so that adding half of it rounds the magnitude: -7 / 2 is
  // computed as -((7 + 1) / 2) = -4. d must not be 0; op_isect handles that case before it calls.
  if (d < 0) n = -n, d = -d;
  const __int128 q = n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d);
  return static_cast<int32_t>(std::clamp<__int128>(q, -INT32_MAX, INT32_MAX));
}

void op_isect(TtLocalState& s) {
  // Line b comes off the stack first and uses zp0, line a uses zp1, and the point to place uses
  // zp2.
  const int32_t ib1 = tt_pop(s), ib0 = tt_pop(s), ia1 = tt_pop(s), ia0 = tt_pop(s), ip = tt_pop(s);
  const Point b1 = point(s, 0, ib1), b0 = point(s, 0, ib0), a1 = point(s, 1, ia1), a0 = point(s, 1, ia0);
  const Point p = point(s, 2, ip);
  const int64_t ax = a0.z->cx[a0.i], ay = a0.z->cy[a0.i];
  const int64_t dax = a1.z->cx[a1.i] - ax, day = a1.z->cy[a1.i] - ay;
  const int64_t dbx = b1.z->cx[b1.i] - b0.z->cx[b0.i], dby = b1.z->cy[b1.i] - b0.z->cy[b0.i];
  const int64_t dx = b0.z->cx[b0.i] - ax, dy = b0.z->cy[b0.i] - ay;
  // 128-bit products: the differences of 32-bit coordinates take 33 bits.
  const __int128 disc = static_cast<__int128>(dax) * dby - static_cast<__int128>(day) * dbx;
  // Axis-aligned pairs copy the exact coordinates and need no division.
  if (dbx == 0 && day == 0 && dax != 0 && dby != 0) {
    p.z->cx[p.i] = b0.z->cx[b0.i];  // a horizontal, b vertical
    p.z->cy[p.i] = a0.z->cy[a0.i];
  } else if (dby == 0 && dax == 0 && dbx != 0 && day != 0) {
    p.z->cx[p.i] = a0.z->cx[a0.i];  // a vertical, b horizontal
    p.z->cy[p.i] = b0.z->cy[b0.i];
  } else if (disc == 0) {
    // Parallel lines: midway between the lines' midpoints.
    const int32_t bx = (b0.z->cx[b0.i] >> 1) + (b1.z->cx[b1.i] >> 1), by = (b0.z->cy[b0.i] >> 1) + (b1.z->cy[b1.i] >> 1);
    // Each coordinate is halved before the addition so that the sum stays within 32 bits. The
    // dropped low bits are accepted: 5 and 7 give 2 + 3 = 5.
    const int32_t mx = (a0.z->cx[a0.i] >> 1) + (a1.z->cx[a1.i] >> 1), my = (a0.z->cy[a0.i] >> 1) + (a1.z->cy[a1.i] >> 1);
    p.z->cx[p.i] = (bx >> 1) + (mx >> 1);
    p.z->cy[p.i] = (by >> 1) + (my >> 1);
  } else {
    // p = a0 + t (a1 - a0), t = cross(b0 - a0, b) / cross(a, b), rounded once.
    const __int128 t = static_cast<__int128>(dx) * dby - static_cast<__int128>(dy) * dbx;
    // Everything is put over the one divisor so that only the final result is rounded. For a from
    // (0, 0) to (4, 4) and b from (0, 4) to (4, 0), disc is -32 and t is -16, so x = 4 * -16 / -32
    // = 2.
    p.z->cx[p.i] = rounded_quotient(ax * disc + dax * t, disc);
    p.z->cy[p.i] = rounded_quotient(ay * disc + day * t, disc);
  }
  // Both directions are marked whatever the freedom vector is, since both coordinates were set
  // directly and not through move.
  p.z->touch[p.i] |= 3;
}

void op_mdap(TtLocalState& s) {
  const Point p = point(s, 0, tt_pop(s));
  int32_t d = 0;
  if (s.opcode & 1) {
    const int32_t c = project(s, p.z->cx[p.i], p.z->cy[p.i]);
    d = tt_round(s, c, 0) - c;
  }
  // Called even when d is 0, because the point must become touched.
  move(s, p, d);
  s.rp[0] = s.rp[1] = p.i;
}

void op_miap(TtLocalState& s) {
  const int32_t index = tt_pop(s);
  const Point p = point(s, 0, tt_pop(s));
  int32_t d = tt_cvt_read(s, index);
  if (twilight(s, 0)) {
    // A twilight point is created here: its original and current positions are both the unrounded
    // cvt distance from the origin along the projection vector. This must come before current is
    // measured below.
    p.z->ox[p.i] = p.z->cx[p.i] = tt_mul_f14(d, s.pv[0]);
    p.z->oy[p.i] = p.z->cy[p.i] = tt_mul_f14(d, s.pv[1]);
  }
  const int32_t current = project(s, p.z->cx[p.i], p.z->cy[p.i]);
  if (s.opcode & 1) {
    // When rounding, a cvt value too far from the point's own position is dropped. With a cut-in
    // of 68, cvt 700 and position 600, the position is rounded instead. Even opcodes use the cvt
    // value without this test.
    if (std::abs(static_cast<int64_t>(d) - current) > s.gs->current.cvt_cut_in) d = current;
    d = tt_round(s, d, 0);
  }
  move(s, p, d - current);
  s.rp[0] = s.rp[1] = p.i;
}

// A twilight point placed at rp0's original plus d along the projection
// vector, current and original alike.
void place_from(const TtLocalState& s, Point p, Point r0, int32_t d) {
  p.z->ox[p.i] = r0.z->ox[r0.i] + tt_mul_f14(d, s.pv[0]);
  p.z->oy[p.i] = r0.z->oy[r0.i] + tt_mul_f14(d, s.pv[1]);
  p.z->cx[p.i] = p.z->ox[p.i];
  p.z->cy[p.i] = p.z->oy[p.i];
}

// rp1 must take the old rp0 before bit 0x10 replaces rp0 with the moved point. The move covers
// only what is missing from the current distance to r0.
void finish_relative_move(TtLocalState& s, Point p, Point r0, int32_t d) {
  move(s, p, d - project_current(s, p, r0));
  s.rp[1] = s.rp[0];
  s.rp[2] = p.i;
  if (s.opcode & 0x10) s.rp[0] = p.i;
}

void op_mdrp(TtLocalState& s) {
  const Point p = point(s, 1, tt_pop(s));
  const Point r0 = point(s, 0, s.rp[0]);
  // Kept apart from d because minimum_distance needs the sign from before the single width and
  // rounding.
  const int32_t original = original_distance(s, p, r0, twilight(s, 0) || twilight(s, 1));
  int32_t d = apply_single_width(s, original);
  // The low opcode bits steer the move: bits 0 and 1 pick the compensation, 4 rounds, 8 keeps the
  // minimum distance and 0x10 moves rp0. 0xDD therefore does all of these with compensation[1].
  // Without bit 4 the compensation still goes through tt_round_with.
  const int32_t c = s.gs->compensation[s.opcode & 3];
  d = (s.opcode & 4) ? tt_round(s, d, c) : tt_round_with(s.gs->current, TT_ROUND_OFF, d, c);
  if (s.opcode & 8) d = minimum_distance(s, d, original);
  finish_relative_move(s, p, r0, d);
}

void op_mirp(TtLocalState& s) {
  const int32_t index = tt_pop(s);
  const Point p = point(s, 1, tt_pop(s));
  const Point r0 = point(s, 0, s.rp[0]);
  int32_t cvt = apply_single_width(s, tt_cvt_read(s, index));
  // Has to come before the original distance is read, since it writes the twilight point's ox and
  // oy.
  if (twilight(s, 1)) place_from(s, p, r0, cvt);
  // Uses the scaled originals in both zones, unlike op_mdrp, which prefers the unscaled ones for
  // glyph points.
  const int32_t original = dual_project(s, p.z->ox[p.i] - r0.z->ox[r0.i], p.z->oy[p.i] - r0.z->oy[r0.i]);
  // Lets one positive cvt entry serve both directions: original -100 with cvt 90 uses -90. It must
  // precede the cut-in test, which would otherwise compare values of opposite sign.
  if (s.gs->current.auto_flip && ((original < 0) != (cvt < 0))) cvt = -cvt;
  const int32_t c = s.gs->compensation[s.opcode & 3];
  int32_t d;
  if (s.opcode & 4) {
    if (std::abs(static_cast<int64_t>(cvt) - original) > s.gs->current.cvt_cut_in) cvt = original;
    d = tt_round(s, cvt, c);
  } else {
    d = tt_round_with(s.gs->current, TT_ROUND_OFF, cvt, c);
  }
  if (s.opcode & 8) d = minimum_distance(s, d, original);
  finish_relative_move(s, p, r0, d);
}

void op_msirp(TtLocalState& s) {
  const int32_t d = tt_pop(s);
  const Point p = point(s, 1, tt_pop(s));
  const Point r0 = point(s, 0, s.rp[0]);
  if (twilight(s, 1)) place_from(s, p, r0, d);
  // These steps repeat finish_relative_move because rp0 depends on opcode bit 1 here. Bit 0x10 is
  // set in both 0x3A and 0x3B, so the shared helper would move rp0 for either.
  move(s, p, d - project_current(s, p, r0));
  s.rp[1] = s.rp[0];
  s.rp[2] = p.i;
  if (s.opcode & 1) s.rp[0] = p.i;
}

// The reference point of SHP, SHC and SHZ and its shift.
Point shift_reference(TtLocalState& s, int32_t& dx, int32_t& dy, int& ref_zp) {
  // Odd opcodes take rp1 in zp0, even ones rp2 in zp1. The shift is how far that point has moved
  // from its scaled original, measured on the projection vector and then turned along the freedom
  // vector.
  ref_zp = (s.opcode & 1) ? 0 : 1;
  const Point r = point(s, ref_zp, (s.opcode & 1) ? s.rp[1] : s.rp[2]);
  const int32_t d = project(s, r.z->cx[r.i] - r.z->ox[r.i], r.z->cy[r.i] - r.z->oy[r.i]);
  freedom_shift(s, d, dx, dy);
  return r;
}

void op_shp(TtLocalState& s) {
  int32_t dx, dy;
  int ref_zp;
  // The shift is fixed before the loop, so it stays the same even if the reference point is among
  // the popped points.
  shift_reference(s, dx, dy, ref_zp);
  for (int32_t n = loop_count(s); n > 0; --n) shift_point(s, point(s, 2, tt_pop(s)), dx, dy, true);
}

void op_shc(TtLocalState& s) {
  int32_t dx, dy;
  int ref_zp;
  const Point r = shift_reference(s, dx, dy, ref_zp);
  const int32_t c = tt_pop(s);
  TtZoneView& z = s.zone[s.zp[2]];
  if (c < 0 || c >= z.counts->contours || c >= z.capacity_contours) tt_error_exit(s, TT_LIMIT_BROKEN);
  for (int32_t i = z.first[c]; i <= z.last[c]; ++i) {
    const Point p = point(s, 2, i);
    // The reference point already has its shift and would otherwise receive it twice. The same
    // index in the other zone is a different point, hence the test on the view.
    if (p.z == r.z && i == r.i) continue;
    shift_point(s, p, dx, dy, true);
  }
}

void op_shz(TtLocalState& s) {
  int32_t dx, dy;
  int ref_zp;
  const Point r = shift_reference(s, dx, dy, ref_zp);
  // The popped value is a zone number that indexes s.zone directly, not a zone pointer.
  const int32_t zone = tt_pop(s);
  if (zone != 0 && zone != 1) tt_error_exit(s, TT_LIMIT_BROKEN);
  TtZoneView& z = s.zone[zone];
  const int32_t contours = std::min(z.counts->contours, z.capacity_contours);
  if (contours <= 0) return;
  // The range is clamped to the points in use and to the capacity because the loop builds its
  // points without the check in point(). Points after the last contour's end are not shifted, and
  // a zone without contours is left alone.
  const int32_t last = std::min<int32_t>(z.last[contours - 1], std::min(z.counts->points, z.capacity) - 1);
  for (int32_t i = std::max<int32_t>(z.first[0], 0); i <= last; ++i) {
    if (&z == r.z && i == r.i) continue;
    // The points are not marked as touched, so a later op_iup can still interpolate them.
    shift_point(s, {&z, i}, dx, dy, false);
  }
}

void op_shpix(TtLocalState& s) {
  const int32_t amount = tt_pop(s);
  // The amount applies directly along the freedom vector; projection plays no part.
  const int32_t dx = tt_mul_f14(amount, s.fv[0]), dy = tt_mul_f14(amount, s.fv[1]);
  for (int32_t n = loop_count(s); n > 0; --n) shift_point(s, point(s, 2, tt_pop(s)), dx, dy, true);
}

void op_ip(TtLocalState& s) {
  const Point r1 = point(s, 0, s.rp[1]), r2 = point(s, 1, s.rp[2]);
  // One twilight zone among the three is enough to measure all originals in scaled coordinates, so
  // that o and org_range share the same unit.
  const bool tw = twilight(s, 0) || twilight(s, 1) || twilight(s, 2);
  auto org = [&](Point p) {
    return tw ? dual_project(s, p.z->ox[p.i] - r1.z->ox[r1.i], p.z->oy[p.i] - r1.z->oy[r1.i])
              : dual_project(s, p.z->ux[p.i] - r1.z->ux[r1.i], p.z->uy[p.i] - r1.z->uy[r1.i]);
  };
  const int32_t org_range = org(r2);
  // Read before the loop, so moving rp2's point inside it does not alter the ratio.
  const int32_t cur_range = project_current(s, r2, r1);
  for (int32_t n = loop_count(s); n > 0; --n) {
    const Point p = point(s, 2, tt_pop(s));
    const int32_t o = org(p);
    int32_t target;
    // Keeps the original proportion: with org_range 1000, cur_range 640 and o = 250 the target is
    // 160. If the reference points coincide in the original there is no ratio, and the point keeps
    // its original distance from rp1.
    if (org_range != 0) target = tt_mul_div(o, cur_range, org_range);
    else target = tw ? o : tt_scale_funits(*s.gs, o);
    move(s, p, target - project_current(s, p, r1));
  }
}

void op_alignrp(TtLocalState& s) {
  const Point r0 = point(s, 0, s.rp[0]);
  for (int32_t n = loop_count(s); n > 0; --n) {
    const Point p = point(s, 1, tt_pop(s));
    move(s, p, -project_current(s, p, r0));
  }
}

void op_alignpts(TtLocalState& s) {
  const Point a = point(s, 0, tt_pop(s));
  const Point b = point(s, 1, tt_pop(s));
  const int32_t d = project_current(s, a, b);
  move(s, b, d >> 1);
  // Takes the rest of the distance, so an odd d still closes fully: d = 5 moves b by 2 and a by
  // -3.
  move(s, a, (d >> 1) - d);
}

void op_utp(TtLocalState& s) {
  const Point p = point(s, 0, tt_pop(s));
  // Clears only the directions in which the freedom vector has a component, mirroring how
  // shift_point sets them.
  if (s.fv[0] != 0) p.z->touch[p.i] &= static_cast<uint8_t>(~1);
  if (s.fv[1] != 0) p.z->touch[p.i] &= static_cast<uint8_t>(~2);
}

void op_flippt(TtLocalState& s) {
  for (int32_t n = loop_count(s); n > 0; --n) {
    const Point p = point(s, 0, tt_pop(s));
    p.z->on[p.i] ^= 1;
  }
}

void op_fliprg(TtLocalState& s) {
  const int32_t hi = tt_pop(s), lo = tt_pop(s);
  // The upper end is on top of the stack. Each index is checked as it is reached, and a range with
  // lo above hi does nothing.
  for (int32_t i = lo; i <= hi; ++i) {
    const Point p = point(s, 0, i);
    if (s.opcode == 0x81) p.z->on[i] |= 1;
    else p.z->on[i] &= static_cast<uint8_t>(~1);
  }
}

void op_scfs(TtLocalState& s) {
  const int32_t value = tt_pop(s);
  const Point p = point(s, 2, tt_pop(s));
  move(s, p, value - project(s, p.z->cx[p.i], p.z->cy[p.i]));
  if (twilight(s, 2)) {
    // The original follows the new position in the twilight zone, so later distances from this
    // point start from where it was set.
    p.z->ox[p.i] = p.z->cx[p.i];
    p.z->oy[p.i] = p.z->cy[p.i];
  }
}

// MD[0] (0x49) measures the grid-fitted outline, MD[1] (0x4A) the original
// one, as the instruction set defines them and fonts are written for.
void op_md(TtLocalState& s) {
  // The first point popped uses zp1 and is subtracted from the second, which uses zp0.
  const Point a = point(s, 1, tt_pop(s));
  const Point b = point(s, 0, tt_pop(s));
  if (s.opcode == 0x4A) tt_push(s, original_distance(s, b, a, twilight(s, 0) || twilight(s, 1)));
  else tt_push(s, project_current(s, b, a));
}

void op_gc(TtLocalState& s) {
  const Point p = point(s, 2, tt_pop(s));
  // The current position is measured with the projection vector, the original one with the dual
  // vector.
  if (s.opcode == 0x46) tt_push(s, project(s, p.z->cx[p.i], p.z->cy[p.i]));
  else tt_push(s, dual_project(s, p.z->ox[p.i], p.z->oy[p.i]));
}

int32_t stretched_ppem(TtLocalState& s) {
  const int32_t ppem = s.gs->ppem;
  return s.gs->identity ? ppem : tt_fix_mul(ppem, tt_cvt_stretch(s));
}

void op_mppem(TtLocalState& s) { tt_push(s, stretched_ppem(s)); }
void op_mps(TtLocalState& s) { tt_push(s, s.gs->point_size); }

void op_getinfo(TtLocalState& s) {
  const int32_t request = tt_pop(s);
  // Request bit 0 is answered with the value 1. Bits 1 and 2 report the two rotate_stretch flags
  // as 0x100 and 0x200, so request 7 with both flags set gives 0x301.
  int32_t r = request & 1;
  if ((request & 2) && (s.gs->rotate_stretch & 1)) r += 0x100;
  if ((request & 4) && (s.gs->rotate_stretch & 2)) r += 0x200;
  tt_push(s, r);
}

void op_delta(TtLocalState& s) {
  const int32_t n = tt_pop(s);
  // Checked before top moves, so that 2 * n entries are known to be there. The pairs are then read
  // above the new top, which holds because nothing in the loop pushes.
  if (n < 0 || n > s.top / 2) tt_error_exit(s, TT_LIMIT_BROKEN);
  s.top -= 2 * n;
  const int32_t* pairs = s.stack + s.top;  // deepest pair first: (argument, number)
  const bool cvt = s.opcode >= 0x73;
  int which = 0;
  if (s.opcode == 0x71 || s.opcode == 0x74) which = 1;
  if (s.opcode == 0x72 || s.opcode == 0x75) which = 2;
  // Each opcode covers 16 sizes, and which selects the band. With delta_base 9, opcode 0x71 and a
  // ppem of 27, rel is 27 - 9 - 16 = 2.
  const int32_t rel = stretched_ppem(s) - s.gs->current.delta_base - 16 * which;
  if (rel < 0 || rel > 15) return;
  // Every pair whose ppem nibble matches applies, first-popped pair first:
  // fonts order their pairs by ppem from the top of the stack down, so a
  // search that assumes another order would skip them.
  for (int32_t k = n - 1; k >= 0; --k) {
    if (((pairs[2 * k] >> 4) & 15) != rel) continue;
    const int32_t step = pairs[2 * k] & 15;
    // The low nibble has no zero step: 0 to 7 mean -8 to -1, and 8 to 15 mean 1 to 8. With
    // delta_shift 3, nibble 8 gives 64 >> 3 = 8, an eighth of a pixel, and nibble 0 gives -64, a
    // whole pixel down.
    const int32_t amount = ((step < 8 ? step - 8 : step - 7) * 64) >> s.gs->current.delta_shift;
    const int32_t target = pairs[2 * k + 1];
    if (cvt) {
      if (target < 0 || target >= s.key->cvt_entries) tt_error_exit(s, TT_LIMIT_BROKEN);
      s.cvt[target] += amount;
    } else {
      move(s, point(s, 0, target), amount);
    }
  }
}

// Untouched points [from, to) between the touched points t1 and t2.
void interpolate(int32_t* cur, const int32_t* org, const int32_t* unscaled, int32_t from, int32_t to, int32_t t1,
                 int32_t t2) {
  int32_t lo = t1, hi = t2;
  // lo and hi are ordered by unscaled position, not by index, so udist is never negative.
  if (unscaled[t1] >= unscaled[t2]) lo = t2, hi = t1;
  const int32_t lo_shift = cur[lo] - org[lo], hi_shift = cur[hi] - org[hi];
  const int64_t udist = static_cast<int64_t>(unscaled[hi]) - unscaled[lo];
  const int64_t cdist = static_cast<int64_t>(cur[hi]) - cur[lo];
  const bool small = udist < 0x8000 && cdist < 0x8000 && cdist > -0x8000;
  int32_t ratio = 0;
  bool have_ratio = false;
  for (int32_t p = from; p < to; ++p) {
    // Points at or beyond either end move with that end and are not extrapolated. If t1 and t2 are
    // the same point, one of the first two tests always holds and the whole run shifts with it.
    if (org[p] <= org[lo]) cur[p] += lo_shift;
    else if (org[p] >= org[hi]) cur[p] += hi_shift;
    else if (udist == 0) cur[p] += lo_shift;
    else {
      const int64_t u = static_cast<int64_t>(unscaled[p]) - unscaled[lo];
      if (small) {
        // Half the divisor added to the magnitude: to nearest also when the
        // current distance is negative (the points crossed over).
        const int64_t m = cdist * u;
        // With udist 1000, cdist -30 and u = 250, m is -7500 and the offset is -((500 + 7500) /
        // 1000) = -8.
        cur[p] = static_cast<int32_t>(cur[lo] + (m >= 0 ? (m + udist / 2) / udist : -((udist / 2 - m) / udist)));
      } else {
        // Larger distances use a fixed-point ratio, computed at the first point that needs it and
        // reused for the rest of the run.
        if (!have_ratio) ratio = tt_fix_div(static_cast<int32_t>(cdist), static_cast<int32_t>(udist)), have_ratio = true;
        cur[p] = cur[lo] + tt_fix_mul(static_cast<int32_t>(u), ratio);
      }
    }
  }
}

void op_iup(TtLocalState& s) {
  TtZoneView& z = s.zone[s.zp[2]];
  const bool x = s.opcode & 1;
  const uint8_t bit = x ? 1 : 2;
  int32_t* cur = x ? z.cx : z.cy;
  const int32_t* org = x ? z.ox : z.oy;
  const int32_t* uns = x ? z.ux : z.uy;
  const int32_t points = std::min(z.counts->points, z.capacity);
  const int32_t contours = std::min(z.counts->contours, z.capacity_contours);
  for (int32_t c = 0; c < contours; ++c) {
    const int32_t first = z.first[c], last = z.last[c];
    // Checked once per contour, since the loops below and interpolate index the arrays directly.
    if (first < 0 || last >= points || first > last) tt_error_exit(s, TT_LIMIT_BROKEN);
    int32_t t0 = -1;
    for (int32_t p = first; p <= last; ++p)
      if (z.touch[p] & bit) {
        t0 = p;
        break;
      }
    // A contour with no point touched in this direction stays as it is.
    if (t0 < 0) continue;
    // Walk the touched points cyclically; interpolate the runs between them.
    auto run = [&](int32_t a, int32_t b, int32_t t1, int32_t t2) {
      if (a < b) interpolate(cur, org, uns, a, b, t1, t2);
    };
    int32_t t = t0;
    do {
      // The search wraps at the end of the contour and must stop, because t0 itself is touched.
      // With points 10 to 15 and touched points 11 and 14, the first pass fills 12 and 13; the
      // second wraps and fills 15, then 10.
      int32_t next = t == last ? first : t + 1;
      while (!(z.touch[next] & bit)) next = next == last ? first : next + 1;
      // A next at or before t means the run crossed the end and is split in two. A single touched
      // point gives next == t and also lands here, covering the rest of the contour.
      if (next > t) {
        run(t + 1, next, t, next);
      } else {
        run(t + 1, last + 1, t, next);
        run(first, next, t, next);
      }
      t = next;
    } while (t != t0);
  }
}

// The constructor fills the table, and the function-local static below runs it once, on the first
// call. Later calls do not restore entries that were changed in between.
struct Install {
  Install() {
    auto set = [](int from, int to, TtHandler h) {
      // Both ends of the range are included, and any handler already in those entries is replaced.
      for (int i = from; i <= to; ++i) tt_instruction_table[i] = h;
    };
    set(0x00, 0x05, op_svtca);
    set(0x06, 0x09, op_sxvtl);
    set(0x86, 0x87, op_sxvtl);
    set(0x0A, 0x0B, op_sxvfs);
    set(0x0C, 0x0D, op_gxv);
    set(0x0E, 0x0E, op_sfvtpv);
    set(0x0F, 0x0F, op_isect);
    set(0x27, 0x27, op_alignpts);
    set(0x29, 0x29, op_utp);
    set(0x2E, 0x2F, op_mdap);
    set(0x30, 0x31, op_iup);
    set(0x32, 0x33, op_shp);
    set(0x34, 0x35, op_shc);
    set(0x36, 0x37, op_shz);
    set(0x38, 0x38, op_shpix);
    set(0x39, 0x39, op_ip);
    set(0x3A, 0x3B, op_msirp);
    set(0x3C, 0x3C, op_alignrp);
    set(0x3E, 0x3F, op_miap);
    set(0x46, 0x47, op_gc);
    set(0x48, 0x48, op_scfs);
    set(0x49, 0x4A, op_md);
    set(0x4B, 0x4B, op_mppem);
    set(0x4C, 0x4C, op_mps);
    set(0x5D, 0x5D, op_delta);
    set(0x71, 0x75, op_delta);
    set(0x80, 0x80, op_flippt);
    set(0x81, 0x82, op_fliprg);
    set(0x88, 0x88, op_getinfo);
    set(0xC0, 0xDF, op_mdrp);
    set(0xE0, 0xFF, op_mirp);
  }
};

}  // namespace

// Installed into the dispatch table after the interpreter's own handlers.
void tt_install_point_instructions() { static const Install install; }
