// Clipping a joined-ring polygon piece against a box by crossings: the
// boundary is followed inside the box from each entry to its exit and the
// box's own boundary from each exit to the next entry.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>

#include "drawing/polydice.h"

namespace {
struct Pt {
  double x = 0, y = 0;
  bool operator==(const Pt&) const = default;
};

// Rings kept end to end. Ring k's edges run from each point to the next,
// the last point back to the first unless it repeats it; runs of kRun
// edges carry their bounds so that tests can pass over whole runs.
struct RingSet {
  static constexpr size_t kRun = 32;
  std::vector<Pt> v;
  std::vector<size_t> starts{0};  // ring k: v[starts[k]] .. v[starts[k+1]-1]
  std::vector<DiceBox> ring_bounds, runs;
  std::vector<size_t> first_run;  // ring k's runs from runs[first_run[k]]
  std::vector<bool> clockwise;    // each ring's turn as read
  DiceBox bounds{0, 0, -1, -1};
  bool ordered = true;  // no coordinate is NaN, so every bounds test holds
  size_t rings() const { return starts.size() - 1; }
  // The points in use: v may hold more, room kept from an earlier piece.
  size_t points() const { return starts.back(); }
  void add_ring(std::span<const Pt> ring) {
    v.insert(v.end(), ring.begin(), ring.end());
    starts.push_back(v.size());
  }
  // One past ring k's last edge start.
  size_t edges_end(size_t k) const {
    const size_t s = starts[k], e = starts[k + 1];
    return v[e - 1] == v[s] ? e - 1 : e;
  }
  Pt edge_end(size_t k, size_t i) const { return i + 1 < starts[k + 1] ? v[i + 1] : v[starts[k]]; }
  // f(first, end, run) for each run of ring k's edges.
  template <class F>
  void for_runs(size_t k, F&& f) const {
    const size_t last = edges_end(k);
    for (size_t i = starts[k], r = first_run[k]; i < last; i += kRun, ++r) f(i, std::min(i + kRun, last), runs[r]);
  }
  // The whole set's bounds once its rings are read.
  void compute_bounds(bool nan) {
    ordered = !nan;
    if (ordered) {
      bounds = ring_bounds[0];
      for (const DiceBox& r : ring_bounds)
        bounds = {std::min(bounds.xmin, r.xmin), std::min(bounds.ymin, r.ymin), std::max(bounds.xmax, r.xmax),
                  std::max(bounds.ymax, r.ymax)};
      return;
    }
    // Comparisons with NaN depend on the order the points are met in.
    bounds = {v[0].x, v[0].y, v[0].x, v[0].y};
    for (const Pt& p : std::span(v).first(points())) {
      bounds.xmin = std::min(bounds.xmin, p.x), bounds.xmax = std::max(bounds.xmax, p.x);
      bounds.ymin = std::min(bounds.ymin, p.y), bounds.ymax = std::max(bounds.ymax, p.y);
    }
  }
  // Ring k's bounds and those of its runs again, after it is turned round.
  void compute_runs(size_t k) {
    const size_t last = edges_end(k);
    DiceBox& rb = ring_bounds[k];
    for (size_t i0 = starts[k], r = first_run[k]; i0 < last; i0 += kRun, ++r) {
      const size_t i1 = std::min(i0 + kRun, last);
      DiceBox& b = runs[r];
      b = {v[i0].x, v[i0].y, v[i0].x, v[i0].y};
      for (size_t i = i0; i < i1; ++i) grow(b, edge_end(k, i));
      rb = r == first_run[k] ? b : rb;
      grow(rb, {b.xmin, b.ymin}), grow(rb, {b.xmax, b.ymax});
    }
  }
  static void grow(DiceBox& b, Pt p) {
    b.xmin = std::min(b.xmin, p.x), b.xmax = std::max(b.xmax, p.x);
    b.ymin = std::min(b.ymin, p.y), b.ymax = std::max(b.ymax, p.y);
  }
  // False only when a ray from q toward +x can neither meet ring k nor
  // touch it.
  bool may_cross(size_t k, Pt q) const {
    const DiceBox& b = ring_bounds[k];
    return !ordered || !(q.x > b.xmax || q.y < b.ymin || q.y > b.ymax);
  }
};

constexpr int kEntry = 1, kExit = 3;

struct Crossing {
  Pt p;
  double pos = 0;
  size_t ring = 0, seg = 0;
  int kind = 0, side = 0;
  bool used = false;
};

// Reads a piece into a ring set: the points go to v and the runs of edges
// to runs at the write positions m and nr, in room made beforehand so that
// the loop over the points makes no calls. The ring being read starts at
// `first`; its open run, twice its signed area so far (summed in ring order)
// and its last point are kept.
struct RingReader {
  RingSet* rs;
  size_t m = 0, nr = 0, first = 0, first_run = 0, edges = 0;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0, area = 0, lx = 0, ly = 0;
  bool nan = false;

  // Room for `points` more points (and their runs) with two to spare.
  void make_room(size_t points) {
    if (rs->v.size() < m + points + 2) rs->v.resize(m + points + 2 + rs->v.size() / 2);
    const size_t runs = points / RingSet::kRun + 4;
    if (rs->runs.size() < nr + runs) rs->runs.resize(nr + runs + rs->runs.size() / 2);
  }
  void edge_to(double x, double y) {
    if (edges % RingSet::kRun == 0) x0 = x1 = lx, y0 = y1 = ly;
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    area += lx * y - x * ly;
    if (++edges % RingSet::kRun == 0) rs->runs[nr++] = DiceBox{x0, y0, x1, y1};
  }
  void append(double x, double y) {
    if (m > first) edge_to(x, y);
    rs->v[m++] = Pt{x, y};
    lx = x, ly = y;
  }
  // The ring ends: kept with its closing edge when it has four points.
  void finish() {
    if (m - first >= 4) {
      const double sx = rs->v[first].x, sy = rs->v[first].y;
      if (lx == sx && ly == sy)
        area += lx * sy - sx * ly;
      else
        edge_to(sx, sy);
      if (edges % RingSet::kRun != 0) rs->runs[nr++] = DiceBox{x0, y0, x1, y1};
      DiceBox rb = rs->runs[first_run];
      for (size_t r = first_run; r < nr; ++r)
        RingSet::grow(rb, {rs->runs[r].xmin, rs->runs[r].ymin}), RingSet::grow(rb, {rs->runs[r].xmax, rs->runs[r].ymax});
      rs->ring_bounds.push_back(rb);
      rs->first_run.push_back(first_run);
      rs->clockwise.push_back(area < 0);
      rs->starts.push_back(m);
      // Every coordinate is in the area's terms, so a NaN makes it NaN
      // (as infinities may too, which only costs the shortcuts).
      nan = nan || area != area;
    } else {
      m = first, nr = first_run;
    }
    first = m, first_run = nr, edges = 0, area = 0;
  }
};

// Reads the piece's rings into rs (reusing its room), each ring's runs,
// bounds and turn found as its points are read.
void read_piece(const DicePolygon& piece, RingSet& rs) {
  rs.starts.assign(1, 0);
  rs.ring_bounds.clear(), rs.first_run.clear(), rs.clockwise.clear();
  rs.bounds = {0, 0, -1, -1}, rs.ordered = true;
  const size_t n = piece.count > 0 ? size_t(piece.count) : 0;
  // Room kept from a much larger piece is given back.
  if (rs.v.size() > 4 * n + 64) rs.v = {}, rs.runs = {};
  if (n == 0) return;
  const float* in = piece.points.data();
  RingReader reader{&rs};
  reader.make_room(n);
  const Pt p0{in[0], in[1]};
  reader.append(p0.x, p0.y);
  float px = in[0], py = in[1];
  for (size_t i = 1; i < n; ++i) {
    {
      // Points up to the next first point; every one has its room.
      RingReader r = reader;
      for (; i < n; ++i) {
        const float x = in[2 * i], y = in[2 * i + 1];
        const bool repeat = x == px && y == py;
        px = x, py = y;
        if (repeat) continue;
        if (x == p0.x && y == p0.y) break;
        r.append(x, y);
      }
      reader = r;
      if (i == n) break;
    }
    // Joining back to the first point: up to two points more, and the runs
    // the ring's end closes.
    reader.make_room(n - i + 2);
    const std::vector<Pt>& v = rs.v;
    const size_t first = reader.first, m = reader.m;
    if (m > first && !(v[first] == v[m - 1])) {
      reader.append(p0.x, p0.y);
      if (!(v[first] == p0)) reader.append(v[first].x, v[first].y);
    }
    reader.finish();
  }
  reader.make_room(2);
  reader.finish();
  if (rs.points() > 0) rs.compute_bounds(reader.nan);
}

// Crossing of the edge a→c by a ray from q toward +x: 1 or 0, or -1 when q
// is a or lies on the edge.
int edge_crossing(Pt a, Pt c, Pt q) {
  if (a == q) return -1;
  if (a == c) return 0;
  const bool ra = a.x >= q.x, rc = c.x >= q.x, aa = a.y >= q.y, ac = c.y >= q.y;
  if (a.y == q.y && c.y == q.y && ra != rc) return -1;
  if (a.x == q.x && c.x == q.x && aa != ac) return -1;
  if ((!ra && !rc) || aa == ac) return 0;
  if (ra && rc) return 1;
  if (a.y == q.y) return ra;
  if (c.y == q.y) return rc;
  const double xe = a.x + (q.y - a.y) * (c.x - a.x) / (c.y - a.y);
  if (std::fabs(xe - q.x) < 1e-15 * std::fabs(q.x)) return -1;
  return xe > q.x;
}

// Adds one edge's crossing into a running count, which stays -1 once the
// point has been found on the ring.
void tally(int& count, int crossing) {
  if (count >= 0) count = crossing < 0 ? -1 : count + crossing;
}

// Points tested together against the edges of rings. An edge can only
// answer for points level with it (a point on the edge or at its start is
// level too), so each edge looks only at the points whose y lies within its
// own, found through buckets of y.
class RayQueries {
 public:
  explicit RayQueries(std::span<const Pt> q) : q_(q.begin(), q.end()) {
    for (const Pt& p : q_)
      if (p.y == p.y) ylo_ = std::min(ylo_, p.y), yhi_ = std::max(yhi_, p.y);
    buckets_ = 4 * q_.size() + 1;
    scale_ = yhi_ > ylo_ ? double(buckets_) / (yhi_ - ylo_) : 0;
    if (!std::isfinite(scale_)) scale_ = 0;
    order_.resize(q_.size());
    for (size_t i = 0; i < order_.size(); ++i) order_[i] = i;
    std::stable_sort(order_.begin(), order_.end(), [&](size_t a, size_t b) { return bucket(q_[a].y) < bucket(q_[b].y); });
    first_.assign(buckets_ + 1, order_.size());
    for (size_t i = order_.size(); i-- > 0;) first_[bucket(q_[order_[i]].y)] = i;
    for (size_t b = buckets_; b-- > 0;) first_[b] = std::min(first_[b], first_[b + 1]);
  }

  size_t size() const { return q_.size(); }
  Pt operator[](size_t i) const { return q_[i]; }

  // f(i, a, c) for each edge a→c of ring r (the edges a ray test follows)
  // and each point i level with it.
  template <class F>
  void edges(const RingSet& rs, size_t r, F&& f) const {
    rs.for_runs(r, [&](size_t i0, size_t i1, const DiceBox& run) {
      if (rs.ordered && !any_level(run.ymin, run.ymax)) return;
      for (size_t i = i0; i < i1; ++i) {
        const Pt a = rs.v[i], c = rs.edge_end(r, i);
        if (!rs.ordered) {
          for (size_t k = 0; k < q_.size(); ++k) f(k, a, c);
          continue;
        }
        const double lo = std::min(a.y, c.y), hi = std::max(a.y, c.y);
        if (hi < ylo_ || lo > yhi_) continue;
        for (size_t j = first_[bucket(lo)], end = first_[bucket(hi) + 1]; j < end; ++j) {
          const size_t k = order_[j];
          if (q_[k].y >= lo && q_[k].y <= hi) f(k, a, c);
        }
      }
    });
  }

 private:
  bool any_level(double lo, double hi) const {
    if (hi < ylo_ || lo > yhi_) return false;
    for (size_t j = first_[bucket(lo)], end = first_[bucket(hi) + 1]; j < end; ++j)
      if (q_[order_[j]].y >= lo && q_[order_[j]].y <= hi) return true;
    return false;
  }
  size_t bucket(double y) const {
    const double t = (y - ylo_) * scale_;
    if (!(t > 0)) return 0;
    return t >= double(buckets_ - 1) ? buckets_ - 1 : size_t(t);
  }

  std::vector<Pt> q_;
  double ylo_ = std::numeric_limits<double>::infinity(), yhi_ = -std::numeric_limits<double>::infinity();
  double scale_ = 0;
  size_t buckets_ = 1;
  std::vector<size_t> order_, first_;
};

// Per-point crossing counts of one ring at a time, cleared only where a
// point was touched.
struct RingTally {
  explicit RingTally(size_t n) : count(n, 0), back(n, 0), stamp(n, SIZE_MAX) {}
  void touch(size_t k, size_t ring) {
    if (stamp[k] == ring) return;
    stamp[k] = ring, count[k] = 0, back[k] = 0;
    touched.push_back(k);
  }
  std::vector<int> count, back;  // back: the ring followed the other way
  std::vector<size_t> stamp, touched;
};

// Even-odd containment of each point; a point on a ring's boundary is
// inside.
std::vector<bool> contains(const RingSet& rs, std::span<const Pt> points) {
  std::vector<bool> in(points.size(), false);
  const DiceBox& b = rs.bounds;
  std::vector<Pt> q;
  std::vector<size_t> index;
  for (size_t i = 0; i < points.size(); ++i) {
    const Pt p = points[i];
    if (p.x < b.xmin || p.x > b.xmax || p.y < b.ymin || p.y > b.ymax) continue;
    q.push_back(p), index.push_back(i);
  }
  if (q.empty()) return in;
  const RayQueries queries(q);
  RingTally t(q.size());
  std::vector<int> total(q.size(), 0);
  for (size_t r = 0; r < rs.rings(); ++r) {
    bool near = false;
    for (const Pt& p : q) near = near || rs.may_cross(r, p);
    if (!near) continue;
    t.touched.clear();
    queries.edges(rs, r, [&](size_t k, Pt a, Pt c) {
      t.touch(k, r);
      tally(t.count[k], edge_crossing(a, c, queries[k]));
    });
    for (size_t k : t.touched) total[k] = total[k] < 0 || t.count[k] < 0 ? -1 : total[k] + t.count[k];
  }
  for (size_t k = 0; k < q.size(); ++k) in[index[k]] = total[k] < 0 || total[k] % 2 == 1;
  return in;
}

// The box boundary is traced clockwise from each exit, which needs the
// filled side on the right of every ring: outer rings (at even depth)
// clockwise, the rings inside them counter-clockwise, whatever the input.
// A point of each ring just off its first edge decides its depth, counted
// in one pass over all edges. Rings are turned in order and a ring's depth
// is taken against the rings before it as already turned, so an edge is
// also tested the other way round where that could answer differently.
void orient(RingSet& rs) {
  const size_t n = rs.rings();
  std::vector<Pt> mid(n);
  for (size_t k = 0; k < n; ++k) {
    const size_t s = rs.starts[k];
    mid[k] = {(rs.v[s].x + rs.v[s + 1].x) / 2, (rs.v[s].y + rs.v[s + 1].y) / 2};
  }
  std::vector<int> depth(n, 0);
  struct Undecided {
    size_t ring, of;
    bool forward, turned;
  };
  std::vector<Undecided> undecided;
  if (n > 1) {
    const RayQueries queries(mid);
    RingTally t(n);
    for (size_t j = 0; j < n; ++j) {
      t.touched.clear();
      queries.edges(rs, j, [&](size_t k, Pt a, Pt c) {
        t.touch(k, j);
        tally(t.count[k], edge_crossing(a, c, mid[k]));
        tally(t.back[k], edge_crossing(c, a, mid[k]));
      });
      for (size_t k : t.touched) {
        const bool forward = t.count[k] % 2 != 0, turned = t.back[k] % 2 != 0;
        if (k == j) continue;
        if (k < j || forward == turned)
          depth[k] += forward;
        else
          undecided.push_back({j, k, forward, turned});
      }
    }
  }
  std::stable_sort(undecided.begin(), undecided.end(), [](const Undecided& a, const Undecided& b) { return a.of < b.of; });
  std::vector<bool> reversed(n, false);
  size_t u = 0;
  for (size_t k = 0; k < n; ++k) {
    for (; u < undecided.size() && undecided[u].of == k; ++u)
      depth[k] += reversed[undecided[u].ring] ? undecided[u].turned : undecided[u].forward;
    reversed[k] = rs.clockwise[k] != (depth[k] % 2 == 0);
  }
  for (size_t k = 0; k < n; ++k)
    if (reversed[k]) {
      std::reverse(rs.v.begin() + long(rs.starts[k]), rs.v.begin() + long(rs.starts[k + 1]));
      rs.compute_runs(k);
    }
}

// Move `a` along a→b onto the line where the coordinate selected by
// `axis` is `limit`, weighting by the larger part.
void move_onto(Pt& a, const Pt& b, bool on_x, double limit) {
  const double av = on_x ? a.x : a.y, bv = on_x ? b.x : b.y;
  const double ao = on_x ? a.y : a.x, bo = on_x ? b.y : b.x;
  const double whole = bv - av, near = limit - av, far = bv - limit;
  double o = 0;
  if (std::fabs(near) >= std::fabs(far)) {
    const double w = near / whole;
    o = (1 - w) * ao + w * bo;
  } else {
    const double w = far / whole;
    o = w * ao + (1 - w) * bo;
  }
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
    if (rs_.rings() == 0 || b_.xmax < b_.xmin || b_.ymax < b_.ymin) return kDiceClipped;
    const DiceBox& r = rs_.bounds;
    if (r.xmin >= b_.xmin && r.xmax <= b_.xmax && r.ymin >= b_.ymin && r.ymax <= b_.ymax) return kDiceInside;
    if (r.xmax < b_.xmin || r.xmin > b_.xmax || r.ymax < b_.ymin || r.ymin > b_.ymax) return kDiceClipped;
    std::vector<size_t> inside_rings;
    for (size_t k = 0; k < rs_.rings(); ++k)
      if (walk_ring(k)) inside_rings.push_back(k);
        if (cr_.empty() && inside_rings.empty()) {
      if (r.xmin <= b_.xmin && r.xmax >= b_.xmax && r.ymin <= b_.ymin && r.ymax >= b_.ymax && centre_inside())
        add_box(out);
      return kDiceClipped;
    }
    if (entries_ != exits_) return kDiceFailed;
    if (cr_.size() >= 2) {
      repair();
      if (!trace(out)) return kDiceFailed;
    } else if (corner_flag_) {
      bool all = true;
      for (int k = 0; k < 4; ++k) all = all && inside(k);
      if (all) add_box(out);
    }
    for (size_t k : inside_rings)
      out.add_ring(std::span(rs_.v).subspan(rs_.starts[k], rs_.starts[k + 1] - rs_.starts[k]));
    return kDiceClipped;
  }

 private:
  // Whether corner k (clockwise from (xmin, ymax)) or the box's centre lies
  // in the polygon; all five are found together once.
  bool inside(int k) { return in_polygon(size_t(k & 3)); }
  bool centre_inside() { return in_polygon(4); }
  bool in_polygon(size_t i) {
    if (tested_.empty()) {
      const Pt points[5] = {corner(0), corner(1), corner(2), corner(3),
                            {(b_.xmin + b_.xmax) / 2, (b_.ymin + b_.ymax) / 2}};
      tested_ = contains(rs_, points);
    }
    return tested_[i];
  }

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
    const size_t s = rs_.starts[k];
    if (rs_.ordered) {
      // A ring wholly beyond one side never meets the box; one strictly
      // inside it never touches its boundary.
      const DiceBox& r = rs_.ring_bounds[k];
      if (r.xmax < b_.xmin || r.xmin > b_.xmax || r.ymax < b_.ymin || r.ymin > b_.ymax) return false;
      if (r.xmin > b_.xmin && r.xmax < b_.xmax && r.ymin > b_.ymin && r.ymax < b_.ymax) return true;
    }
    state_ = 5, inside_ = true;
    auto segment = [&](size_t i, bool second) {
      const Pt p = rs_.v[i], q = rs_.edge_end(k, i);
      if (!(p == q)) step(k, i - s, p, q, second);
    };
    // A run beyond one side leaves the walk outside, as each of its edges
    // would (no two neighbouring points of a ring are equal).
    rs_.for_runs(k, [&](size_t i0, size_t i1, const DiceBox& run) {
      if (rs_.ordered && (run.xmax < b_.xmin || run.xmin > b_.xmax || run.ymax < b_.ymin || run.ymin > b_.ymax)) {
        state_ = 4, inside_ = false;
        return;
      }
      for (size_t i = i0; i < i1; ++i) segment(i, false);
    });
    for (size_t i = s, last = rs_.edges_end(k); i < last && (state_ == 1 || state_ == 3); ++i) segment(i, true);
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
    // The corner the perimeter reaches first: (xmin, ymin), (xmin, ymax) ...
    const bool first_entry = inside(p0 < 1 ? 3 : p0 < 2 ? 0 : p0 < 3 ? 1 : 2);
    for (size_t round = 0; round < 2 * cr_.size() && same_pair(); ++round) {
      int expect = first_entry ? kEntry : kExit;
      for (size_t i = 0; i < order.size(); ++i, expect = expect == kEntry ? kExit : kEntry) {
        if (cr_[order[i]].kind == expect) continue;
        Crossing& a = cr_[order[i]];
        Crossing& b = cr_[order[(i + 1) % order.size()]];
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
      if (strict ? d <= 0 : d < 0) d += 4;
      if (best < 0 || d < best_d) best = long(j), best_d = d;
    }
    return best;
  }

  bool trace(RingSet& out) {
    long f = nearest_entry(-1, false);
    std::vector<Pt> ring;
    size_t guard = 0;
    const size_t limit = 4 * (cr_.size() + rs_.points()) + 16;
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
        const int to = cr_[size_t(g)].side + (ex.pos > cr_[size_t(g)].pos ? 4 : 0);
        for (int k = ex.side; k < to; ++k) {
          if (!inside(k)) return false;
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
  std::vector<bool> tested_;
};
}  // namespace

namespace {
// The rings of the piece clipped last, read and turned once for all the
// boxes it is cut to. The points are compared bit for bit.
const RingSet& prepared(const DicePolygon& piece) {
  struct Last {
    std::vector<float> points;
    RingSet rings;
    bool whole = false;  // the rings are those of the points
  };
  thread_local Last last;
  const size_t n = piece.count > 0 ? 2 * size_t(piece.count) : 0;
  if (last.whole && last.points.size() == n &&
      (n == 0 || std::memcmp(last.points.data(), piece.points.data(), n * sizeof(float)) == 0))
    return last.rings;
  last.whole = false;
  last.points.assign(piece.points.begin(), piece.points.begin() + long(n));
  read_piece(piece, last.rings);
  orient(last.rings);
  last.whole = true;
  return last.rings;
}
}  // namespace

int dice_clip_polygon(const DicePolygon& piece, const DiceBox& box, DicePolygon& out) {
  const RingSet& rs = prepared(piece);
  RingSet result;
  Clipper clipper(rs, box);
  const int r = clipper.run(result);
  if (r != kDiceClipped) return r;
  std::vector<float> pts;
  pts.reserve(2 * (result.v.size() + result.rings()));
  for (size_t k = 0; k < result.rings(); ++k) {
    for (size_t i = result.starts[k]; i < result.starts[k + 1]; ++i) {
      pts.push_back(float(result.v[i].x));
      pts.push_back(float(result.v[i].y));
    }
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
  const double e = (double(xmax) - xmin) * 0.0012781, f = (double(ymax) - ymin) * 0.0012781;
  box = {xmin - e, ymin - f, xmax + e, ymax + f};
  return copy;
}
