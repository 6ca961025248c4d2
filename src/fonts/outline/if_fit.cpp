// Intellifont device transformation and skeletal grid fitting: design
// points to device points and back, the fixed-point helpers, the fitting of
// the skeletal points axis by axis (alignment zones, the association tree,
// interpolation, italic correction, corners) and the piecewise mapping of
// every outline point between the fitted skeletal points.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "fonts/outline/if_char.h"
#include "fonts/outline/scale.h"

namespace {

// Fitting and transforming work on state shared by the whole unit: this offset, the fit arrays and
// the two walkers. Skeletal coordinates are collected into the fit arrays, their fitted fields are
// moved in several passes, and map_points then uses them to overwrite each contour's design points
// with device points. Passes that read design coordinates therefore have to come before
// map_points. The offset is added last on the way to the device and removed first on the way back.
IfDeviceOffset offset;
IfFitState fit;

// One axis of a walker: the current interval between two skeletal points.
struct Interval {
  int32_t lo_orig = 0, lo_fit = 0;
  // The defaults describe the identity map: walk multiplies by 1, divides by 1 and adds 0.
  int32_t span_fit = 1, span_orig = 1, half = 0;
};
// if_walker_map reads whichever intervals were set last, so each user must set both walkers first.
// corners leaves them changed; map_points starts them afresh for each contour.
Interval walk_x, walk_y;

// The magnitude is scaled and the sign restored afterwards, so v and -v round alike. With mantissa
// 32768, k 2 and k_half 2, 5 gives q = 10 and (10 + 2) >> 2 = 3, and -5 gives -3. A mantissa of
// zero or less yields 0 instead of a division by zero.
int32_t design_to_device(int32_t v, const AxisScale& a, int k, int32_t k_half) {
  if (a.mantissa <= 0) return 0;
  const int32_t mag = std::abs(v);
  // Fitting can move a point a little past the 14-bit design range: the
  // quotient is kept whole rather than cut to 16 bits.
  const uint32_t q = static_cast<uint32_t>((static_cast<int64_t>(mag) << 16) / a.mantissa);
  const int32_t r = k > 0 ? static_cast<int32_t>((q + k_half) >> k) : static_cast<int32_t>(q << -k);
  return v < 0 ? -r : r;
}

// The shift by k comes before the low 16 bits are dropped, and the result is truncated, so a round
// trip need not be exact: with mantissa 32768 and k 2, design 5 becomes device 3, which comes back
// as 6.
int32_t device_to_design(int32_t v, const AxisScale& a, int k) {
  const int64_t p = static_cast<int64_t>(std::abs(v)) * a.mantissa;
  const int64_t r = (k >= 0 ? p << k : p >> -k) >> 16;
  return static_cast<int32_t>(v < 0 ? -r : r);
}

// Linear map through the interval, rounding halves away from zero; values outside the interval are
// extrapolated. For 100..300 fitted to 110..300, the spans are 200 and 190 and half is 100, so 150
// gives (50 * 190 + 100) / 200 + 110 = 158.
int32_t walk(const Interval& w, int32_t v) {
  if (v == w.lo_orig) return w.lo_fit;
  const int64_t prod = static_cast<int64_t>(v - w.lo_orig) * w.span_fit;
  return static_cast<int32_t>((prod + (prod < 0 ? -w.half : w.half)) / w.span_orig) + w.lo_fit;
}

void set_interval(Interval& w, const IfSkelPoint& a, const IfSkelPoint& b) {
  w.lo_orig = a.original;
  w.lo_fit = a.fitted;
  w.span_orig = b.original - a.original;
  w.span_fit = b.fitted - a.fitted;
  // Both spans change sign together, which keeps their ratio but makes the divisor positive, as
  // the rounding in walk requires.
  if (w.span_orig < 0) w.span_orig = -w.span_orig, w.span_fit = -w.span_fit;
  // Two points at the same original coordinate define no scale. Spans of 1 and 1 avoid the zero
  // divisor and leave a plain shift by lo_fit - lo_orig.
  if (w.span_orig == 0) w.span_orig = w.span_fit = 1;
  w.half = w.span_orig / 2;
}

void identity(Interval& w) { w = Interval{}; }

int16_t clamp16(int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

int32_t round_plain(int32_t v, const AxisScale& a, int rtype) {
  int32_t rounded = 0;
  ifont_pixel_dim(v, a, rtype, rounded);
  return rounded;
}

// The skeletal points of one axis in one contour: their first index in
// the axis's arrays and their count.
struct Span {
  int first = 0, count = 0;
};

// Skeletal points of all contours lie back to back in contour order, so the start is the sum of
// the earlier counts: counts 4, 3, 2 put contour 2 at index 7 with 2 points.
Span contour_span(const IfSkeleton& s, int contour) {
  Span sp;
  for (int i = 0; i < contour; i++) sp.first += s.per_contour[i];
  sp.count = s.per_contour[contour];
  return sp;
}

// The interval of an axis's skeletal points that holds point number pn.
void interval_at(Interval& w, const IfSkeleton& s, const IfSkelPoint* pts, Span sp, int pn) {
  // A single skeletal point, or none, bounds no interval, so the coordinate passes through
  // unchanged.
  if (sp.count <= 1) return identity(w);
  // The last index not above pn wins, which relies on ascending point numbers within a contour.
  // With skeletal points 2, 5 and 9, pn 3 selects 2..5, while pn 1 and pn 10 both select the
  // closing interval from 9 round to 2.
  int j = sp.count - 1;
  for (int i = 0; i < sp.count; i++)
    if (s.points[sp.first + i] <= pn) j = i;
  set_interval(w, pts[sp.first + j], pts[sp.first + (j + 1) % sp.count]);
}

int index_at(const IfSkeleton& s, Span sp, int pn) {
  for (int i = 0; i < sp.count; i++)
    if (s.points[sp.first + i] == pn) return sp.first + i;
  // 255 stands for "not a skeletal point"; corners stores these indices in bytes and tests for the
  // same value.
  return 255;
}

// Point pn of a contour mapped by the walkers set to the intervals that
// hold it.
uint32_t map_in_contour(const IfContour& c, int pn) {
  const IfChar& ch = if_char();
  // The contour must still hold design coordinates here, so this lookup is valid only before
  // map_points has rewritten it.
  interval_at(walk_x, ch.x, fit.x, contour_span(ch.x, c.index), pn);
  interval_at(walk_y, ch.y, fit.y, contour_span(ch.y, c.index), pn);
  return if_walker_map(if_pack(c.points[2 * pn], c.points[2 * pn + 1]));
}

// On failure c keeps whatever the iteration left in it, so the caller may use it only after a true
// result.
bool contour_of(int index, IfContour& c) {
  for (bool more = ifont_first_contour(c); more; more = ifont_next_contour(c))
    if (c.index == index) return true;
  return false;
}

void collect(const IfSkeleton& s, IfSkelPoint* pts, int axis) {
  int k = 0;
  IfContour c;
  for (bool more = ifont_first_contour(c); more; more = ifont_next_contour(c)) {
    // k runs on across contours, keeping pts[k] parallel to s.points[k]. All four coordinates of
    // an entry start at the design value; later passes move them apart.
    for (int i = 0; i < s.per_contour[c.index]; i++, k++) {
      const int16_t v = c.points[2 * s.points[k] + axis];
      pts[k] = IfSkelPoint{v, v, v, v, 2};
    }
  }
}

// Moves only the fitted value of the zone members, before the association tree is walked. Roots
// then round from the zone-adjusted position, and children carry the difference between fitted and
// working.
void alignment_zones() {
  const IfChar& ch = if_char();
  const IfFaceGlobals& g = if_face();
  const IfAlignment& a = ch.align;
  const ScaleState& st = scale_state();
  const int32_t base = scale_design().typeface_dim, rbase = st.typeface_dim_rounded;
  const int32_t r = a.ref;
  // The shift that rounding gives the reference height; it is added to every member so that they
  // all follow the reference. A zero reference adds nothing.
  const int32_t b = r ? round_plain(r, st.y, 2) - r : 0;
  const bool local = a.nclasses > 0;
  // A character may bring its own classes without its own values. Its class entries then index the
  // face's value table.
  const bool local_values = local && a.nvalues > 0;
  auto value = [&](int i) {
    // Local values are stored as byte pairs, low byte first: 0x34, 0x12 reads as 0x1234.
    return local_values ? static_cast<int16_t>(a.values[2 * i] | a.values[2 * i + 1] << 8) : g.value(i);
  };
  int member = 0;
  for (int gi = 0; gi < a.groups; gi++) {
    const int cls = a.classes[gi];
    const int32_t top = value(local ? a.tops[cls] : g.tops[cls]);
    const int32_t bottom = value(local ? a.bottoms[cls] : g.bottoms[cls]);
    // Zone edges are rounded as distances from the typeface dimension and then added to its
    // rounded value, so they stay consistent with that dimension.
    const int32_t ftop = round_plain(top - base, st.y, 2) + rbase;
    const int32_t fbottom = round_plain(bottom - base, st.y, 2) + rbase;
    for (int i = 0; i < a.sizes[gi]; i++, member++) {
      IfSkelPoint& p = fit.y[a.members[member]];
      // Above the zone a point shifts with the top edge, below it with the bottom edge, and inside
      // it is interpolated between them. With no reference and a zone 690..700 whose edges both
      // round to 720, 695 gives 720 and 705 gives 725. The branches agree at the edges, so the map
      // has no jump there.
      const int32_t m = p.fitted, v = m - r;
      int32_t out;
      if (v >= top)
        out = b + ftop + (m - top);
      else if (v > bottom)
        out = b + fbottom + r +
              mul_div16(clamp16(v - bottom), clamp16(ftop - fbottom), clamp16(top - bottom));
      else
        out = b + fbottom + (m - bottom);
      p.fitted = clamp16(out);
    }
  }
}

struct AxisFit {
  AxisScale& a;
  IfSkelPoint* pts;
  // one is the smallest separation place_child enforces when a distance rounds to zero. It is also
  // the size compared with the face's limits in standard_dimension.
  int32_t one, std_dim = 0;
  bool snapped = false;
  int32_t rounding(int32_t v, int rtype) const {
    int32_t rounded = 0;
    // The table variant is used only once standard_dimension has set the axis's reference
    // dimension, pixels and value.
    if (snapped)
      ifont_pixel_dim_table(v, a, rtype, rounded);
    else
      ifont_pixel_dim(v, a, rtype, rounded);
    return rounded;
  }
  // The order follows the rounding type: 0 lo, 1 hi, 2 mid, 3 mid2. The mask keeps the index
  // inside the array.
  int32_t bias(int rtype) const {
    const int32_t b[4] = {a.lo, a.hi, a.mid, a.mid2};
    return b[rtype & 3];
  }
};

void standard_dimension(AxisFit& f, const IfSkeleton& s, const IfDimTable& dims) {
  const IfFaceGlobals& g = if_face();
  AxisScale& a = f.a;
  // Below this limit no standard dimension applies: snapped stays false, so distances are rounded
  // plainly and no stem correction is added.
  if (f.one < g.trailing[1]) {
    std::fill(std::begin(a.stem), std::end(a.stem), 0);
    return;
  }
  const int16_t std_dim = dims.value(s.dim_index);
  f.std_dim = std_dim;
  // The reference values live in the axis scale and outlast the character, so they are recomputed
  // only when the standard dimension differs from the stored one.
  if (std_dim != a.ref_dim) {
    for (int rt = 0; rt < 4; rt++) {
      f.snapped = false;
      if (dims.second != 255 && f.one >= g.trailing[8]) {
        // The second dimension is installed as the reference for the moment, so that the standard
        // dimension is rounded against it through the table. The slots are then overwritten with
        // the standard dimension's own results, and ref_dim is set to it after the loop.
        a.ref_dim = dims.value(dims.second);
        int32_t rounded = 0;
        a.ref_pixels[rt] = clamp16(ifont_pixel_dim(a.ref_dim, a, rt, rounded));
        a.ref_value[rt] = clamp16(rounded);
        f.snapped = true;
      }
      int32_t rounded = 0;
      const int32_t px =
          f.snapped ? ifont_pixel_dim_table(std_dim, a, rt, rounded) : ifont_pixel_dim(std_dim, a, rt, rounded);
      a.ref_pixels[rt] = clamp16(px);
      a.ref_value[rt] = clamp16(rounded);
    }
    a.ref_dim = std_dim;
    // The correction has opposite signs for types 0 and 1 and is zero for the other two. With
    // ref_value[0] 128, one 64, std_dim 120 and a shifted lo of 20, adj is 128 + 32 - 120 - 20 =
    // 20, giving stems 20 and -20.
    const int32_t adj = a.ref_value[0] + f.one / 2 - std_dim - (a.lo >> a.exponent);
    a.stem[0] = clamp16(adj), a.stem[1] = clamp16(-adj), a.stem[2] = a.stem[3] = 0;
  }
  f.snapped = true;
}

// The parent must already be fitted. Flag bits 0-1 give the rounding type, 8 selects a rounded
// distance, 16 lets a distance under units2 collapse onto the parent, and 4 accepts a distance of
// zero. Without 4, a distance that rounds to zero becomes one step of size one on the child's own
// side, which keeps the two points apart.
void place_child(const AxisFit& f, IfSkelPoint& c, const IfSkelPoint& p, int flags) {
  const int rt = flags & 3;
  c.rtype = static_cast<uint8_t>(rt);
  const bool below = c.working < p.working;
  if (flags & 8) {
    const int32_t d = f.rounding(c.working - p.working, rt);
    if (std::abs(d) < f.a.units2 && (flags & 16))
      c.fitted = p.fitted;
    else if (d != 0 || (flags & 4))
      c.fitted = clamp16(p.fitted + d);
    else
      c.fitted = clamp16(below ? p.fitted - f.one : p.fitted + f.one);
    return;
  }
  // Without flag 8 the child keeps its own fitted offset and takes over the parent's movement,
  // then shifts away from the parent by the bias and the stem correction.
  const int32_t d = c.fitted + p.fitted - p.working;
  int32_t e = 0;
  if (f.snapped) {
    // Only distances under twice the standard dimension count as stems, measured without the
    // slant. The limits keep a negative correction from exceeding the distance itself: a stem
    // value of -40 at distance 30 is cut to -30 on either side.
    const int32_t u = c.unslanted - p.unslanted;
    e = std::abs(u) < 2 * f.std_dim ? f.a.stem[rt] : 0;
    if (u < 0)
      e = std::max(e, u);
    else if (u + e < 0)
      e = -u;
  }
  const int32_t h = (f.bias(rt) - f.a.half) >> f.a.exponent;
  c.fitted = clamp16(below ? d - h - e : d + e + h);
}

bool fit_axis(const IfSkeleton& s, const IfDimTable& dims, AxisScale& a, IfSkelPoint* pts, int32_t off) {
  AxisFit f{a, pts, a.mantissa >> a.exponent};
  standard_dimension(f, s, dims);
  // assoc serves as both the queue of parents (j) and the list of children (i). When j catches up
  // with i, no earlier entry has claimed that point, so it is a root and is rounded by itself.
  // Child counts 1, 0, 0 make entry 0 a root with child 1, and entry 2 a second root.
  int i = 0;
  for (int j = 0; j < s.n; j++) {
    IfSkelPoint& parent = pts[s.assoc[j]];
    if (j == i) {
      parent.fitted = clamp16(round_plain(off + parent.fitted, a, 2));
      i++;
    }
    for (int k = 0; k < (s.assoc_flags[j] >> 5); k++, i++) {
      // The top three flag bits hold the child count; counts that run past the list reject the
      // character.
      if (i >= s.n) return false;
      place_child(f, pts[s.assoc[i]], parent, s.assoc_flags[i]);
    }
  }
  // pos runs on through interp across the groups. Each point is placed in proportion to its
  // working position: between 100 fitted to 110 and 300 fitted to 300, 200 becomes 190 * 100 / 200
  // + 110 = 205. Equal working ends would divide by zero, so the lower fitted value is taken.
  int pos = 0;
  for (int gi = 0; gi < s.g; gi++) {
    const IfSkelPoint& lo = pts[s.lower[gi]];
    const IfSkelPoint& up = pts[s.upper[gi]];
    for (int k = 0; k < s.counts[gi]; k++) {
      if (pos >= s.k) return false;
      IfSkelPoint& p = pts[s.interp[pos++]];
      if (up.working == lo.working)
        p.fitted = lo.fitted;
      else
        p.fitted = clamp16(static_cast<int32_t>(static_cast<int64_t>(up.fitted - lo.fitted) *
                                                (p.working - lo.working) / (up.working - lo.working)) +
                           lo.fitted);
    }
  }
  return true;
}

// Shifts the x skeletal points to follow the vertical movement of the outline, so it needs
// finished y fitting and must precede the x fitting.
void italic_correction() {
  const IfChar& ch = if_char();
  const int32_t t = ch.italic, k = if_face().italic;
  IfContour c;
  for (bool more = ifont_first_contour(c); more; more = ifont_next_contour(c)) {
    const Span xs = contour_span(ch.x, c.index), ys = contour_span(ch.y, c.index);
    for (int i = 0; i < xs.count; i++) {
      const int idx = xs.first + i;
      const int pn = ch.x.points[idx];
      const int32_t l = c.points[2 * pn + 1];
      int32_t m = l;
      if (ys.count > 0) {
        // The same interval choice as interval_at, here to find the fitted height m of a point
        // whose design height is l.
        int j = ys.count - 1;
        for (int q = 0; q < ys.count; q++)
          if (ch.y.points[ys.first + q] <= pn) j = q;
        const IfSkelPoint& p0 = fit.y[ys.first + j];
        const IfSkelPoint& p1 = fit.y[ys.first + (j + 1) % ys.count];
        m = p1.original == p0.original
                ? l + p0.fitted - p0.original
                : p0.fitted + static_cast<int32_t>(static_cast<int64_t>(l - p0.original) * (p1.fitted - p0.fitted) /
                                                   (p1.original - p0.original));
      }
      // The slopes are fractions of 32768. With t = 8192, a point raised by 12 moves 12 * 8192 >>
      // 15 = 3 sideways.
      const int64_t s = (k == 0 || ch.italic_mode) ? (static_cast<int64_t>(m - l) * t) >> 15
                                                   : (static_cast<int64_t>(k) * m - static_cast<int64_t>(l) * t) >> 15;
      IfSkelPoint& x = fit.x[idx];
      x.working = clamp16(static_cast<int32_t>(std::clamp<int64_t>(x.working + s, -32768, 32767)));
      x.fitted = clamp16(static_cast<int32_t>(std::clamp<int64_t>(x.fitted + s, -32768, 32767)));
      // Takes out the slant at the design height, so place_child compares upright distances when
      // it looks for stems.
      x.unslanted = clamp16(x.unslanted - ((l * t) >> 15));
    }
  }
}

// The corner's position on one axis from the skeletal points at p and c
// of that axis: either one, or their rounded mean.
int32_t corner_value(const IfSkelPoint* pts, int at_p, int at_c) {
  // The mean rounds halves up: 100 and 103 give 102.
  if (at_p != 255) return (pts[at_p].fitted + pts[at_c].fitted + 1) >> 1;
  return pts[at_c].fitted;
}

// Case 1 (axis y) or 2 (axis x): the corner lies on the other axis's
// skeletal point at c when that point leaves its interval.
bool corner_on_axis(const IfSkeleton& s, const IfSkelPoint* pts, Span sp, int p, int at_c) {
  if (sp.count <= 1) return true;
  int j = sp.count - 1;
  for (int i = 0; i < sp.count; i++)
    if (s.points[sp.first + i] <= p) j = i;
  const int lo = sp.first + j, hi = sp.first + (j + 1) % sp.count;
  return pts[at_c].original != pts[lo].original || pts[at_c].original != pts[hi].original;
}

// The first pass only computes positions and the second stores them. Writing at once would change
// the fitted values that later corners map through.
void corners() {
  const IfChar& ch = if_char();
  for (IfCorner* e = if_corners(); e->contour >= 0; e++) {
    IfContour c;
    if (!contour_of(e->contour, c) || c.np < 3) {
      std::fill(std::begin(e->idx), std::end(e->idx), 255);
      continue;
    }
    const int cp = e->point;
    // A corner joins its point and the one before it, wrapping from point 0 to the last.
    const int p = cp ? cp - 1 : c.np - 1;
    const Span xs = contour_span(ch.x, c.index), ys = contour_span(ch.y, c.index);
    // Entries 0 and 1 are x indices for p and cp, 2 and 3 the y indices. Setting all four to 255
    // cancels the corner, as the second pass skips those entries.
    e->idx[0] = static_cast<uint8_t>(index_at(ch.x, xs, p));
    e->idx[1] = static_cast<uint8_t>(index_at(ch.x, xs, cp));
    e->idx[2] = static_cast<uint8_t>(index_at(ch.y, ys, p));
    e->idx[3] = static_cast<uint8_t>(index_at(ch.y, ys, cp));
    auto clear = [&] { std::fill(std::begin(e->idx), std::end(e->idx), 255); };
    if (e->idx[0] == 255 && e->idx[1] == 255) {
      if (e->idx[3] == 255) {
        clear();
        continue;
      }
      if (corner_on_axis(ch.y, fit.y, ys, p, e->idx[3])) {
        e->y = clamp16(corner_value(fit.y, e->idx[2], e->idx[3]));
        continue;
      }
    }
    if (e->idx[2] == 255 && e->idx[3] == 255) {
      if (e->idx[1] == 255) {
        clear();
        continue;
      }
      if (corner_on_axis(ch.x, fit.x, xs, p, e->idx[1])) {
        e->x = clamp16(corner_value(fit.x, e->idx[0], e->idx[1]));
        continue;
      }
    }
    // The fitted line into p and the fitted line out of c, intersected.
    const uint32_t a0 = map_in_contour(c, p ? p - 1 : c.np - 1), a1 = map_in_contour(c, p);
    const uint32_t b0 = map_in_contour(c, cp + 1 < c.np ? cp + 1 : 0), b1 = map_in_contour(c, cp);
    const double ax = if_px(a0), ay = if_py(a0), adx = if_px(a1) - ax, ady = if_py(a1) - ay;
    const double bx = if_px(b0), by = if_py(b0), bdx = if_px(b1) - bx, bdy = if_py(b1) - by;
    const double det = adx * bdy - ady * bdx;
    // Parallel lines have no single crossing, so the corner is dropped.
    if (det == 0) {
      clear();
      continue;
    }
    const double u = ((bx - ax) * bdy - (by - ay) * bdx) / det;
    const double ix = std::round(ax + u * adx), iy = std::round(ay + u * ady);
    // An intersection outside the character's box is discarded, since nearly parallel lines can
    // meet far away.
    if (!(std::fabs(ix) < 32768 && std::fabs(iy) < 32768) || ix < ch.box[0] || ix > ch.box[2] || iy < ch.box[1] ||
        iy > ch.box[3]) {
      clear();
      continue;
    }
    e->x = static_cast<int16_t>(ix), e->y = static_cast<int16_t>(iy);
  }
  for (IfCorner* e = if_corners(); e->contour >= 0; e++) {
    for (int i = 0; i < 2; i++)
      if (e->idx[i] != 255) fit.x[e->idx[i]].fitted = e->x;
    for (int i = 2; i < 4; i++)
      if (e->idx[i] != 255) fit.y[e->idx[i]].fitted = e->y;
  }
}

// A stepping walker over one axis of a contour.
struct Stepper {
  const IfSkeleton& s;
  const IfSkelPoint* pts;
  Span sp;
  Interval& w;
  int next = 0;
  void start() {
    if (sp.count <= 1) return identity(w);
    // Points before the first skeletal point belong to the interval that closes the contour, from
    // the last one to the first.
    set_interval(w, pts[sp.first + sp.count - 1], pts[sp.first]);
  }
  // Must be called for every point number in ascending order, before that point is mapped. The new
  // interval starts at the skeletal point itself, which therefore lands exactly on its fitted
  // value.
  void step(int pn) {
    if (sp.count <= 1 || next >= sp.count || s.points[sp.first + next] != pn) return;
    set_interval(w, pts[sp.first + next], pts[sp.first + (next + 1) % sp.count]);
    next++;
  }
};

void map_points() {
  const IfChar& ch = if_char();
  const ScaleState& st = scale_state();
  int32_t* box = fit.box;
  // The box starts inverted so that the first point sets all four sides.
  box[0] = box[1] = 16383;
  box[2] = box[3] = -16383;
  fit.reversals = 0;
  IfContour c;
  for (bool more = ifont_first_contour(c); more; more = ifont_next_contour(c)) {
    const Span xs = contour_span(ch.x, c.index), ys = contour_span(ch.y, c.index);
    // With fewer than two y skeletal points both axes get an empty span, so x is left unfitted
    // too.
    const bool fitted = ch.has_skeleton && ys.count > 1;
    Stepper sx{ch.x, fit.x, fitted ? xs : Span{}, walk_x}, sy{ch.y, fit.y, fitted ? ys : Span{}, walk_y};
    sx.start();
    sy.start();
    int dir = 0;
    int32_t last_y = 0;
    // The extra round copies the first point into slot np, so the buffer needs np + 1 points. It
    // also lets the closing edge count as a change of direction.
    for (int i = 0; i <= c.np; i++) {
      if (i < c.np) {
        sx.step(i);
        sy.step(i);
        const uint32_t d = if_xform(if_walker_map(if_pack(c.points[2 * i], c.points[2 * i + 1])));
        c.points[2 * i] = if_px(d), c.points[2 * i + 1] = if_py(d);
        box[0] = std::min<int32_t>(box[0], if_px(d)), box[1] = std::min<int32_t>(box[1], if_py(d));
        box[2] = std::max<int32_t>(box[2], if_px(d)), box[3] = std::max<int32_t>(box[3], if_py(d));
      } else {
        c.points[2 * i] = c.points[0], c.points[2 * i + 1] = c.points[1];
      }
      const int32_t y = c.points[2 * i + 1];
      if (i > 0 && y != last_y) {
        // Horizontal steps leave dir alone. A rectangle with heights 0, 0, 10, 10, 0 turns once,
        // and the one added per contour makes 2.
        const int now = y > last_y ? 1 : -1;
        if (dir && now != dir) fit.reversals++;
        dir = now;
      }
      last_y = y;
    }
    fit.reversals++;
  }
  if (ch.contours == 0) std::fill(std::begin(fit.box), std::end(fit.box), 0);
  if (!st.extrema) fit.reversals = 0;
}

}  // namespace

IfDeviceOffset& if_device_offset() { return offset; }
IfFitState& if_fit() { return fit; }

uint32_t if_xform_fixed(uint32_t design) {
  const ScaleState& st = scale_state();
  const int32_t X = design_to_device(if_px(design), st.x, st.kx, st.kx_half);
  const int32_t Y = design_to_device(if_py(design), st.y, st.ky, st.ky_half);
  int32_t dx, dy;
  // Positive orientations are quarter turns and negative ones include a mirror. Scaling is done on
  // the design axes first, so case 2 takes X 30, Y 10 to (-10, 30).
  switch (st.orientation) {
    case 1: dx = X, dy = Y; break;
    case 2: dx = -Y, dy = X; break;
    case 3: dx = -X, dy = -Y; break;
    case 4: dx = Y, dy = -X; break;
    case -1: dx = -X, dy = Y; break;
    case -2: dx = -Y, dy = -X; break;
    case -3: dx = X, dy = -Y; break;
    case -4: dx = Y, dy = X; break;
    default: dx = X, dy = Y; break;
  }
  return if_pack(dx + offset.x, dy + offset.y);
}

uint32_t if_xform_general(uint32_t design) {
  const double* m = scale_state().m;
  const double x = if_px(design), y = if_py(design);
  // Each product is converted to 16 bits on its own before the sum, so the result can differ from
  // converting the sum once.
  const int32_t dx = outline::to_int16(y * m[2]) + outline::to_int16(x * m[0]) + offset.x;
  const int32_t dy = outline::to_int16(y * m[3]) + outline::to_int16(x * m[1]) + offset.y;
  return if_pack(dx, dy);
}

uint32_t if_xform(uint32_t design) {
  return scale_state().orientation ? if_xform_fixed(design) : if_xform_general(design);
}

uint32_t if_xform_inverse(uint32_t device) {
  const ScaleState& st = scale_state();
  const int32_t dx = if_px(device) - offset.x, dy = if_py(device) - offset.y;
  int32_t X, Y;
  switch (st.orientation) {
    case 2: X = dy, Y = -dx; break;
    case 3: X = -dx, Y = -dy; break;
    case 4: X = -dy, Y = dx; break;
    case -1: X = -dx, Y = dy; break;
    case -2: X = -dy, Y = -dx; break;
    case -3: X = dx, Y = -dy; break;
    case -4: X = dy, Y = dx; break;
    default: X = dx, Y = dy; break;
  }
  return if_pack(device_to_design(X, st.x, st.kx), device_to_design(Y, st.y, st.ky));
}

int32_t to_sixteenths(int32_t v, int) {
  const ScaleState& st = scale_state();
  // Half is added to the magnitude, so signs round alike: with half_pixel 32 and shift 6, 10 gives
  // 192 >> 6 = 3 and -10 gives -3.
  const int32_t r = static_cast<int32_t>((static_cast<int64_t>(std::abs(v)) * 16 + st.half_pixel) >> st.shift);
  return v < 0 ? -r : r;
}

int32_t mul_norm16(int32_t a, int16_t b, int16_t& shift) {
  // The lowest values have no positive counterpart, so they are raised by one before the absolute
  // value is taken.
  if (a == INT32_MIN) a = INT32_MIN + 1;
  if (b == INT16_MIN) b = INT16_MIN + 1;
  const bool negative = (a < 0) != (b < 0);
  const uint32_t ua = static_cast<uint32_t>(std::abs(a)), ub = static_cast<uint32_t>(std::abs(b));
  // The 48-bit product from the 16-bit halves of |a|.
  const uint64_t lo = static_cast<uint64_t>(ua & 0xFFFF) * ub;
  const uint64_t hi = static_cast<uint64_t>(ua >> 16) * ub;
  const uint64_t d = hi + (lo >> 16);
  const uint64_t p = d << 16 | (lo & 0xFFFF);
  // The product equals the returned mantissa times 2 to the shift, less any bits dropped. 262144 *
  // 16384 is 2^32, which needs shift 2 to fall below 2^31 and returns 2^30.
  shift = 0;
  if (d > 0x7FFF)
    while (shift < 16 && (p >> shift) >= (1ull << 31)) shift++;
  const int32_t mant = static_cast<int32_t>(p >> shift);
  return negative ? -mant : mant;
}

int32_t mul_div16(int16_t a, int16_t b, int16_t c) {
  if (c == 0) return 0;
  return static_cast<int32_t>(b) * a / c;
}

uint32_t if_walker_map(uint32_t design) {
  return if_pack(walk(walk_x, if_px(design)), walk(walk_y, if_py(design)));
}

// The y axis is completed first because the italic correction of x reads fitted heights, and
// corners needs both axes. map_points runs even without a skeleton, since it also does the device
// transform. A nonzero status returns before any point is rewritten.
uint16_t if_skel_fit_character() {
  IfChar& ch = if_char();
  ScaleState& st = scale_state();
  const IfFaceGlobals& g = if_face();
  fit.nx = fit.ny = 0;
  if (ch.has_skeleton) {
    if (ch.x.count > kMaxSkelPoints || ch.y.count > kMaxSkelPoints) return 610;
    collect(ch.y, fit.y, 1);
    fit.ny = ch.y.count;
    alignment_zones();
    if (!fit_axis(ch.y, g.y, st.y, fit.y, 0)) return 611;
    const int32_t xoff = round_plain(ch.origin_x, st.x, 2) - ch.origin_x;
    collect(ch.x, fit.x, 0);
    fit.nx = ch.x.count;
    if (ch.italic != 0) italic_correction();
    if (!fit_axis(ch.x, g.x, st.x, fit.x, xoff)) return 612;
    if (fit.corners) corners();
  }
  map_points();
  return 0;
}
