// Clipping a joined-ring polygon piece against a box by crossings: the
// boundary is followed inside the box from each entry to its exit and the
// box's own boundary from each exit to the next entry.
#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "symbols/polydice.h"

namespace {
struct Pt {
  double x = 0, y = 0;
  bool operator==(const Pt&) const = default;
};

struct RingSet {
  std::vector<Pt> v;
  std::vector<size_t> starts{0};  // ring k: v[starts[k]] .. v[starts[k+1]-1]
  DiceBox bounds{0, 0, -1, -1};
  size_t rings() const { return starts.size() - 1; }
  void add_ring(std::span<const Pt> ring) {
    v.insert(v.end(), ring.begin(), ring.end());
    starts.push_back(v.size());
  }
  void compute_bounds() {
    bounds = {v[0].x, v[0].y, v[0].x, v[0].y};
    for (const Pt& p : v) {
      bounds.xmin = std::min(bounds.xmin, p.x), bounds.xmax = std::max(bounds.xmax, p.x);
      bounds.ymin = std::min(bounds.ymin, p.y), bounds.ymax = std::max(bounds.ymax, p.y);
    }
  }
};

constexpr int kEntry = 1, kExit = 3;

// pos runs clockwise round the box from the lower-left corner: 0 to 1 up the left side, 1 to 2
// along the top, 2 to 3 down the right, 3 to 4 back along the bottom. side numbers these sides 0
// to 3, and used marks an entry that a traced ring has already reached.
struct Crossing {
  Pt p;
  double pos = 0;
  size_t ring = 0, seg = 0;
  int kind = 0, side = 0;
  bool used = false;
};

// Splits the point string wherever it returns to its first point P. From P A B P C D E C P come
// the rings P A B P and C D E C. A later ring that is not closed gets P and its own first point
// appended, while a ring cut off by the end of the string stays open, so the code below handles
// both forms.
RingSet read_piece(const DicePolygon& piece) {
  RingSet rs;
  if (piece.count <= 0) return rs;
  auto at = [&](int i) { return Pt{piece.points[size_t(2 * i)], piece.points[size_t(2 * i + 1)]}; };
  const Pt p0 = at(0);
  std::vector<Pt> ring{p0};
  auto finish = [&] {
    // Fewer than four points, counting the closing repeat, enclose no area.
    if (ring.size() >= 4) rs.add_ring(ring);
    ring.clear();
  };
  for (int i = 1; i < piece.count; ++i) {
    const Pt p = at(i);
    if (p == at(i - 1)) continue;
    if (!(p == p0)) {
      ring.push_back(p);
      continue;
    }
    if (!ring.empty() && !(ring.front() == ring.back())) {
      ring.push_back(p0);
      if (!(ring.front() == p0)) ring.push_back(ring.front());
    }
    finish();
  }
  finish();
  if (!rs.v.empty()) rs.compute_bounds();
  return rs;
}

bool ring_contains(const RingSet& rs, size_t k, Pt q);

// The box boundary is traced clockwise from each exit, which needs the
// filled side on the right of every ring: outer rings (at even depth)
// clockwise, the rings inside them counter-clockwise, whatever the input.
void orient(RingSet& rs) {
  for (size_t k = 0; k < rs.rings(); ++k) {
    const size_t s = rs.starts[k], e = rs.starts[k + 1];
    // The sum is twice the signed area, negative for a clockwise ring. The square (0,0), (0,1),
    // (1,1), (1,0) gives -2 and, at depth 0, stays as it is.
    double a = 0;
    for (size_t i = s; i < e; ++i) {
      const Pt p = rs.v[i], q = i + 1 < e ? rs.v[i + 1] : rs.v[s];
      a += p.x * q.y - q.x * p.y;
    }
    // A point of this ring just off its first edge decides its depth.
    const Pt m{(rs.v[s].x + rs.v[s + 1].x) / 2, (rs.v[s].y + rs.v[s + 1].y) / 2};
    int depth = 0;
    for (size_t j = 0; j < rs.rings(); ++j)
      if (j != k && ring_contains(rs, j, m)) ++depth;
    const bool clockwise = a < 0;
    if (clockwise != (depth % 2 == 0)) std::reverse(rs.v.begin() + long(s), rs.v.begin() + long(e));
  }
}

// Crossings of a ray toward +x with ring r; -1 when q is on the ring.
int ray_crossings(const RingSet& rs, size_t r, Pt q) {
  int count = 0;
  {
    const size_t s = rs.starts[r], e = rs.starts[r + 1];
    for (size_t i = s; i < e; ++i) {
      const Pt a = rs.v[i];
      if (a == q) return -1;
      if (i + 1 >= e && rs.v[e - 1] == rs.v[s]) break;
      const Pt c = i + 1 < e ? rs.v[i + 1] : rs.v[s];
      if (a == c) continue;
      // Counting a coordinate equal to q's as above or right makes a vertex level with q count
      // once. For the diamond (0,1), (1,0), (0,-1), (-1,0) and q at (0,0), the edge leaving (1,0)
      // downward counts 1 and the others 0, so q is inside.
      const bool ra = a.x >= q.x, rc = c.x >= q.x, aa = a.y >= q.y, ac = c.y >= q.y;
      if (a.y == q.y && c.y == q.y && ra != rc) return -1;
      if (a.x == q.x && c.x == q.x && aa != ac) return -1;
      if ((!ra && !rc) || aa == ac) continue;
      if (ra && rc) {
        // Both ends lie to the right, so the crossing is certain without computing it. In the next
        // two cases the edge meets the ray's level at a vertex, whose own side decides.
        ++count;
      } else if (a.y == q.y) {
        count += ra;
      } else if (c.y == q.y) {
        count += rc;
      } else {
        const double xe = a.x + (q.y - a.y) * (c.x - a.x) / (c.y - a.y);
        if (std::fabs(xe - q.x) < 1e-15 * std::fabs(q.x)) return -1;
        count += xe > q.x;
      }
    }
  }
  return count;
}

// A result of -1 leaves a remainder of -1, so a point on the ring counts as contained.
bool ring_contains(const RingSet& rs, size_t k, Pt q) { return ray_crossings(rs, k, q) % 2 != 0; }

// Even-odd containment; a point on a ring's boundary is inside.
bool contains(const RingSet& rs, Pt q) {
  const DiceBox& b = rs.bounds;
  if (q.x < b.xmin || q.x > b.xmax || q.y < b.ymin || q.y > b.ymax) return false;
  int count = 0;
  for (size_t r = 0; r < rs.rings(); ++r) {
    const int n = ray_crossings(rs, r, q);
    if (n < 0) return true;
    // A point within a hole has an odd count for both the outer ring and the hole, so the sum is
    // even and the point is outside.
    count += n;
  }
  return count % 2 == 1;
}

// Move `a` along a→b onto the line where the coordinate selected by
// `axis` is `limit`, weighting by the larger part.
void move_onto(Pt& a, const Pt& b, bool on_x, double limit) {
  const double av = on_x ? a.x : a.y, bv = on_x ? b.x : b.y;
  const double ao = on_x ? a.y : a.x, bo = on_x ? b.y : b.x;
  // The two points must differ along the axis. From (0,0) to (10,20) with an x limit of 8, near is
  // 8 and far is 2, so w is 0.8 and the result is (8,16).
  const double whole = bv - av, near = limit - av, far = bv - limit;
  double o = 0;
  if (std::fabs(near) >= std::fabs(far)) {
    const double w = near / whole;
    o = (1 - w) * ao + w * bo;
  } else {
    const double w = far / whole;
    o = w * ao + (1 - w) * bo;
  }
  // The limit is stored as given, not computed, because on_boundary, step and add compare
  // coordinates with the box edges by ==.
  if (on_x)
    a = {limit, o};
  else
    a = {o, limit};
}

bool clip_segment(const DiceBox& b, Pt p, Pt q, Pt& c0, Pt& c1) {
  if ((p.x < b.xmin && q.x < b.xmin) || (p.x > b.xmax && q.x > b.xmax) ||
      (p.y < b.ymin && q.y < b.ymin) || (p.y > b.ymax && q.y > b.ymax))
    return false;
  // Move an end beyond one limit onto it, interpolating from the other end.
  auto pull = [&](bool on_x, double limit, bool low) {
    const Pt p0 = p, q0 = q;
    auto beyond = [&](const Pt& a) { const double v = on_x ? a.x : a.y; return low ? v < limit : v > limit; };
    if (beyond(p)) move_onto(p, q0, on_x, limit);
    if (beyond(q)) move_onto(q, p0, on_x, limit);
  };
  pull(true, b.xmin, true);
  pull(true, b.xmax, false);
  // Clipping in x can put both ends beyond one y limit. In a box from 0 to 1, the segment (-1,0.5)
  // to (0.5,2) becomes (0,1.5) to (0.5,2) and misses the box.
  if ((p.y < b.ymin && q.y < b.ymin) || (p.y > b.ymax && q.y > b.ymax)) return false;
  pull(false, b.ymin, true);
  pull(false, b.ymax, false);
  c0 = p, c1 = q;
  return true;
}

class Clipper {
 public:
  Clipper(const RingSet& rs, const DiceBox& box) : rs_(rs), b_(box) {}

  // Returns kDiceInside, kDiceClipped (into out) or kDiceFailed.
  int run(RingSet& out) {
    if (rs_.v.empty() || b_.xmax < b_.xmin || b_.ymax < b_.ymin) return kDiceClipped;
    const DiceBox& r = rs_.bounds;
    if (r.xmin >= b_.xmin && r.xmax <= b_.xmax && r.ymin >= b_.ymin && r.ymax <= b_.ymax) return kDiceInside;
    if (r.xmax < b_.xmin || r.xmin > b_.xmax || r.ymax < b_.ymin || r.ymin > b_.ymax) return kDiceClipped;
    std::vector<size_t> inside_rings;
    // Rings are walked one after another, so cr_ holds the crossings of each ring together and in
    // ring order, which next_in_ring needs.
    for (size_t k = 0; k < rs_.rings(); ++k)
      if (walk_ring(k)) inside_rings.push_back(k);
    const Pt centre{(b_.xmin + b_.xmax) / 2, (b_.ymin + b_.ymax) / 2};
    // With no crossing and no ring inside, the box is taken as wholly filled or wholly empty, and
    // its centre tells which.
    if (cr_.empty() && inside_rings.empty()) {
      if (r.xmin <= b_.xmin && r.xmax >= b_.xmax && r.ymin <= b_.ymin && r.ymax >= b_.ymax && contains(rs_, centre))
        add_box(out);
      return kDiceClipped;
    }
    if (entries_ != exits_) return kDiceFailed;
    if (cr_.size() >= 2) {
      repair();
      if (!trace(out)) return kDiceFailed;
    } else if (corner_flag_) {
      bool all = true;
      // If all four corners are filled, the box itself becomes the outer ring around the rings
      // kept inside it.
      for (int k = 0; k < 4; ++k) all = all && contains(rs_, corner(k));
      if (all) add_box(out);
    }
    for (size_t k : inside_rings)
      out.add_ring(std::span(rs_.v).subspan(rs_.starts[k], rs_.starts[k + 1] - rs_.starts[k]));
    return kDiceClipped;
  }

 private:
  // Corner k ends side k on the clockwise way round. The mask lets trace count on past 3 into a
  // second turn.
  Pt corner(int k) const {
    switch (k & 3) {
      case 0: return {b_.xmin, b_.ymax};
      case 1: return {b_.xmax, b_.ymax};
      case 2: return {b_.xmax, b_.ymin};
      default: return {b_.xmin, b_.ymin};
    }
  }
  void add_box(RingSet& out) const {
    const Pt ring[5] = {{b_.xmin, b_.ymin}, {b_.xmin, b_.ymax}, {b_.xmax, b_.ymax}, {b_.xmax, b_.ymin}, {b_.xmin, b_.ymin}};
    out.add_ring(ring);
  }
  bool on_boundary(Pt p) const {
    const bool in_x = p.x >= b_.xmin && p.x <= b_.xmax, in_y = p.y >= b_.ymin && p.y <= b_.ymax;
    return ((p.x == b_.xmin || p.x == b_.xmax) && in_y) || ((p.y == b_.ymin || p.y == b_.ymax) && in_x);
  }
  bool strictly_inside(Pt p) const { return p.x > b_.xmin && p.x < b_.xmax && p.y > b_.ymin && p.y < b_.ymax; }

  void add(Pt p, size_t ring, size_t seg, int kind) {
    Crossing c;
    c.p = p, c.ring = ring, c.seg = seg, c.kind = kind;
    // In a box from 0 to 10, the point (10,4) gets side 2 and position 3 - 0.4 = 2.6. A box of no
    // width or height uses 0 instead of dividing by zero.
    const double w = b_.xmax - b_.xmin, h = b_.ymax - b_.ymin;
    auto frac = [](double num, double den) { return den > 0 ? num / den : 0.0; };
    if (p.x == b_.xmin)
      c.side = 0, c.pos = frac(p.y - b_.ymin, h);
    else if (p.y == b_.ymax)
      c.side = 1, c.pos = 1 + frac(p.x - b_.xmin, w);
    else if (p.x == b_.xmax)
      c.side = 2, c.pos = 3 - frac(p.y - b_.ymin, h);
    else
      c.side = 3, c.pos = 4 - frac(p.x - b_.xmin, w);
    // A point just right of the lower-left corner can round to 4, which is the same place as 0.
    if (c.pos >= 4) c.pos = 0, c.side = 0;
    cr_.push_back(c);
    (kind == kEntry ? entries_ : exits_)++;
  }

  // One segment of a ring walk; `second` is the repeat walk, which stops
  // once the state goes inside.
  void step(size_t ring, size_t seg, Pt p, Pt q, bool second) {
    Pt c0, c1;
    if (!clip_segment(b_, p, q, c0, c1)) {
      state_ = 4, inside_ = false;
      return;
    }
    const bool along = !(c0 == c1) && ((c0.x == c1.x && (c0.x == b_.xmin || c0.x == b_.xmax)) ||
                                       (c0.y == c1.y && (c0.y == b_.ymin || c0.y == b_.ymax)));
    if (along) {
      if (!(c0 == p)) state_ = 1;
      if (!(c1 == q)) {
        if (state_ == 2) add(c0, ring, seg, kExit);
        if (state_ == 3) add(mem_, ring, mem_seg_, kExit);
        state_ = 4, inside_ = false;
        return;
      }
      if (state_ == 2) mem_ = c0, mem_seg_ = seg, state_ = 3;
      if (state_ == 3) {
        // A ring running anticlockwise along a side has its filled right-hand side outside the
        // box: heading down the left side, right is toward smaller x. The pending exit then holds,
        // and the ring counts as coming from outside.
        const bool against = (c0.x == c1.x && c0.x == b_.xmin && c1.y < c0.y) ||
                             (c0.y == c1.y && c0.y == b_.ymin && c1.x > c0.x) ||
                             (c0.x == c1.x && c0.x == b_.xmax && c1.y > c0.y) ||
                             (c0.y == c1.y && c0.y == b_.ymax && c1.x < c0.x);
        if (against) corner_flag_ = false, add(mem_, ring, mem_seg_, kExit), state_ = 1;
      } else if (state_ == 4) {
        state_ = 1;
      } else if (state_ == 5) {
        state_ = 0;
      }
      return;
    }
    if (c0 == c1) {
      if (c0 == q) {
        if (state_ == 2) mem_ = q, mem_seg_ = seg, state_ = 3;
        else if (state_ == 4) state_ = 1;
        else if (state_ == 5) state_ = 0;
        return;
      }
      if (state_ == 2) add(c0, ring, seg, kExit);
      if (state_ == 3) add(mem_, ring, mem_seg_, kExit);
      state_ = 4, inside_ = false;
      return;
    }
    if (!(c0 == p)) {
      if (state_ == 4 || state_ == 5) add(c0, ring, seg, kEntry);
    } else if (on_boundary(p)) {
      if (state_ == 1 || state_ == 4) add(p, ring, seg, kEntry);
    } else if (strictly_inside(p) && state_ == 1) {
      add(p, ring, seg, kEntry);
    }
    state_ = 2;
    if (second) return;
    if (!(c1 == q)) {
      add(c1, ring, seg, kExit);
      state_ = 4, inside_ = false;
    } else if (on_boundary(q)) {
      mem_ = q, mem_seg_ = seg, state_ = 3;
    }
  }

  // Walk ring k; true when it never left the box.
  bool walk_ring(size_t k) {
    const size_t s = rs_.starts[k], e = rs_.starts[k + 1];
    state_ = 5, inside_ = true;
    auto segment = [&](size_t i, bool second) {
      const Pt p = rs_.v[i], q = i + 1 < e ? rs_.v[i + 1] : rs_.v[s];
      if (!(p == q)) step(k, i - s, p, q, second);
    };
    const size_t last = rs_.v[e - 1] == rs_.v[s] ? e - 1 : e;
    for (size_t i = s; i < last; ++i) segment(i, false);
    // A ring that ends on the boundary leaves open whether it enters or leaves there, so its
    // segments are walked again until one settles it.
    for (size_t i = s; i < last && (state_ == 1 || state_ == 3); ++i) segment(i, true);
    return inside_;
  }

  std::vector<size_t> by_position() const {
    std::vector<size_t> order(cr_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return cr_[a].pos < cr_[b].pos; });
    return order;
  }

  // Neighbours along the perimeter of one kind: swap positions so that
  // entries and exits alternate as the first corner says.
  void repair() {
    std::vector<size_t> order = by_position();
    auto same_pair = [&] {
      for (size_t i = 0; i < order.size(); ++i)
        if (cr_[order[i]].kind == cr_[order[(i + 1) % order.size()]].kind) return true;
      return false;
    };
    if (!same_pair()) return;
    const double p0 = cr_[order[0]].pos;
    // This corner comes just before the first crossing. The box boundary is filled from an exit to
    // the next entry, so a filled corner means that an entry must come first.
    const Pt c = p0 < 1 ? Pt{b_.xmin, b_.ymin} : p0 < 2 ? Pt{b_.xmin, b_.ymax} : p0 < 3 ? Pt{b_.xmax, b_.ymax} : Pt{b_.xmax, b_.ymin};
    const bool first_entry = contains(rs_, c);
    for (size_t round = 0; round < 2 * cr_.size() && same_pair(); ++round) {
      int expect = first_entry ? kEntry : kExit;
      for (size_t i = 0; i < order.size(); ++i, expect = expect == kEntry ? kExit : kEntry) {
        if (cr_[order[i]].kind == expect) continue;
        Crossing& a = cr_[order[i]];
        Crossing& b = cr_[order[(i + 1) % order.size()]];
        // Only the place on the perimeter is exchanged; the points stay. Entry, entry, exit, exit
        // from a filled corner becomes entry, exit, entry, exit in one swap.
        std::swap(a.pos, b.pos);
        std::swap(a.side, b.side);
        break;
      }
      order = by_position();
    }
  }

  // The next crossing of the same ring after crossing i, in ring order.
  size_t next_in_ring(size_t i) const {
    for (size_t j = i + 1; j < cr_.size(); ++j)
      if (cr_[j].ring == cr_[i].ring) return j;
    for (size_t j = 0; j < i; ++j)
      if (cr_[j].ring == cr_[i].ring) return j;
    return i;
  }

  // The unused entry nearest after position `from`; `strict` makes a
  // distance of 0 count as a full turn.
  long nearest_entry(double from, bool strict) const {
    long best = -1;
    double best_d = 0;
    for (size_t j = 0; j < cr_.size(); ++j) {
      if (cr_[j].kind != kEntry || cr_[j].used) continue;
      double d = cr_[j].pos - from;
      // From 2.6 an entry at 0.5 is 1.9 ahead, after the wrap of 4.
      if (strict ? d <= 0 : d < 0) d += 4;
      if (best < 0 || d < best_d) best = long(j), best_d = d;
    }
    return best;
  }

  bool trace(RingSet& out) {
    long f = nearest_entry(-1, false);
    std::vector<Pt> ring;
    size_t guard = 0;
    // Caps the number of steps, so crossings that do not link back to the start end as a failure
    // and not as an endless loop.
    const size_t limit = 4 * (cr_.size() + rs_.v.size()) + 16;
    while (f >= 0) {
      size_t e = size_t(f);
      ring.clear();
      for (;;) {
        if (++guard > limit) return false;
        const Crossing& en = cr_[e];
        const size_t x = next_in_ring(e);
        const Crossing& ex = cr_[x];
        if (ex.kind != kExit) return false;
        last_exit_ = ex.pos;
        ring.push_back(en.p);
        const size_t s = rs_.starts[en.ring], m = rs_.starts[en.ring + 1] - s;
        const bool closed = rs_.v[s + m - 1] == rs_.v[s];
        const size_t segs = closed ? m - 1 : m;
        // Adds the ring vertices between the two crossings, wrapping at the end: from segment 2 to
        // segment 0 of four, vertices 3 and 0.
        if (en.seg != ex.seg) {
          size_t j = en.seg + 1;
          for (size_t n = 0; n <= m; ++n) {
            if (j >= segs) j = 0;
            ring.push_back(rs_.v[s + j]);
            if (j == ex.seg) break;
            ++j;
          }
        }
        ring.push_back(ex.p);
        const long g = nearest_entry(ex.pos, true);
        if (g < 0) return false;
        cr_[size_t(g)].used = true;
        // Adding 4 carries the count past the lower-left corner. An exit at 2.6 on side 2 and an
        // entry at 0.5 on side 0 give corners 2 and 3, lower right and lower left.
        const int to = cr_[size_t(g)].side + (ex.pos > cr_[size_t(g)].pos ? 4 : 0);
        for (int k = ex.side; k < to; ++k) {
          // An unfilled corner means the crossings contradict the polygon, so the clip is given
          // up.
          if (!contains(rs_, corner(k))) return false;
          ring.push_back(corner(k));
        }
        if (g == f) {
          ring.push_back(cr_[size_t(f)].p);
          break;
        }
        e = size_t(g);
      }
      out.add_ring(ring);
      f = nearest_entry(last_exit_, false);
    }
    return true;
  }

  const RingSet& rs_;
  DiceBox b_;
  std::vector<Crossing> cr_;
  int entries_ = 0, exits_ = 0, state_ = 5;
  bool inside_ = true, corner_flag_ = true;
  Pt mem_;
  size_t mem_seg_ = 0;
  double last_exit_ = 0;
};
}  // namespace

int dice_clip_polygon(const DicePolygon& piece, const DiceBox& box, DicePolygon& out) {
  RingSet rs = read_piece(piece);
  orient(rs);
  RingSet result;
  Clipper clipper(rs, box);
  const int r = clipper.run(result);
  // kDiceInside and kDiceFailed leave out untouched. A clipped result may have no points, when
  // nothing lies in the box.
  if (r != kDiceClipped) return r;
  std::vector<float> pts;
  pts.reserve(2 * (result.v.size() + result.rings()));
  for (size_t k = 0; k < result.rings(); ++k) {
    for (size_t i = result.starts[k]; i < result.starts[k + 1]; ++i) {
      pts.push_back(float(result.v[i].x));
      pts.push_back(float(result.v[i].y));
    }
    // Returns to the first point after each later ring, the joined form that read_piece splits
    // again.
    if (k > 0) pts.push_back(pts[0]), pts.push_back(pts[1]);
  }
  out.count = static_cast<int>(pts.size() / 2);
  out.points = std::move(pts);
  return kDiceClipped;
}

DicePolygon dice_copy_bounds(const DicePolygon& from, DiceBox& box) {
  DicePolygon copy;
  copy.count = from.count;
  if (from.count <= 0) return copy;
  copy.points.assign(from.points.begin(), from.points.begin() + 2 * from.count);
  float xmin = copy.points[0], xmax = xmin, ymin = copy.points[1], ymax = ymin;
  for (int i = 1; i < from.count; ++i) {
    xmin = std::min(xmin, copy.points[size_t(2 * i)]), xmax = std::max(xmax, copy.points[size_t(2 * i)]);
    ymin = std::min(ymin, copy.points[size_t(2 * i + 1)]), ymax = std::max(ymax, copy.points[size_t(2 * i + 1)]);
  }
  // Widens the box on each side by a share of the extent: a width of 100 adds 0.12781 left and
  // right. An empty piece returns earlier and leaves box as it was.
  const double e = (double(xmax) - xmin) * 0.0012781, f = (double(ymax) - ymin) * 0.0012781;
  box = {xmin - e, ymin - f, xmax + e, ymax + f};
  return copy;
}
