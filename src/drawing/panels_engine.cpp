// Sweep over x: edges are activated at their left end, ordered by y, split
// where they cross, and paired by the even-odd rule into trapezoids.
#include "drawing/panels_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <queue>
#include <vector>

namespace {
// Polygons are cut into trapezoids that reach the caller through a callback. trap_decompose turns
// rings, each an absolute first point followed by deltas, into left-to-right edges, and Sweep::run
// steps from event to event over them; trap_decompose_abs converts absolute points to deltas
// first. Within a step the order is fixed: activate, sort, find crossings, emit spans, retire.
// Edges and the active list live in one static store shared by all calls, so calls must not
// overlap, and the callback must not start another decomposition. A non-zero result can follow
// trapezoids already delivered.
constexpr uint16_t kSplit = 4;

// An edge enters the store with x1 < x2, which the slope comparison and the interpolation rely on.
struct TrapEdge {
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  // ycur and ynext are the heights at the current and next event; xstart is where the open
  // trapezoid on this edge began.
  int32_t ycur = 0, ynext = 0, xstart = 0;
  uint16_t flags = 0;
  // Store index of the other side of the open trapezoid, -1 when none is open. Both sides point at
  // each other and are cleared together.
  int partner = -1;
};

// Storage kept between calls and grown with the largest polygon.
struct Storage {
  std::vector<TrapEdge> edges;  // capacity entries in use as the edge store
  size_t capacity = 0;
  std::vector<int> active;
};
Storage& storage() {
  static Storage s;
  return s;
}

int64_t round_half_away(double v) { return static_cast<int64_t>(v < 0 ? v - 0.5 : v + 0.5); }

int32_t y_at(const TrapEdge& e, int64_t x) {
  // End points are returned exactly, so pieces that meet at a split agree on their corner. In
  // between the height is interpolated: (0,0)-(10,5) at x 4 gives 4 * 5 / 10 = 2.
  if (e.y1 == e.y2 || x == e.x1) return e.y1;
  if (x == e.x2) return e.y2;
  return static_cast<int32_t>(e.y1 + muldiv(x - e.x1, int64_t(e.y2) - e.y1, int64_t(e.x2) - e.x1));
}

class Sweep {
 public:
  Sweep(Storage& s, size_t k, TrapCallback cb, void* context)
      : s_(s), edges_(s.edges), free_(k), cb_(cb), context_(context) {}

  // Needs k of at least 1, since the first event is read from the queue without a test.
  int run(size_t k) {
    for (size_t i = 0; i < k; ++i) {
      edges_[i].partner = -1;
      pending_.push({edges_[i].x1, static_cast<int>(i)});
    }
    x_cur_ = pending_.top().first;
    std::vector<int>& active = s_.active;
    active.clear();
    while (!pending_.empty() || !active.empty()) {
      // Activate.
      for (int a : active) edges_[size_t(a)].ycur = y_at(edges_[size_t(a)], x_cur_);
      // Pieces split off at the previous event start exactly at x_cur_, so the comparison must
      // include equality.
      while (!pending_.empty() && pending_.top().first <= x_cur_) {
        const int e = pending_.top().second;
        pending_.pop();
        if (active.size() >= s_.capacity) return 3;
        TrapEdge& ed = edges_[size_t(e)];
        ed.ycur = ed.ynext = y_at(ed, x_cur_);
        active.push_back(e);
      }
      // Sorted afresh at every event, because edges that met at x_cur_ leave it in a different
      // order.
      std::sort(active.begin(), active.end(), [this](int a, int b) { return below(a, b); });
      // Next event, lowered to the first crossing of neighbours.
      if (active.empty()) {
        // In a gap between separate shapes the sweep jumps to the next start.
        x_next_ = pending_.top().first;
      } else {
        x_next_ = INT64_MAX;
        for (int a : active) x_next_ = std::min<int64_t>(x_next_, edges_[size_t(a)].x2);
        if (!pending_.empty()) x_next_ = std::min<int64_t>(x_next_, pending_.top().first);
        if (!find_crossings()) return 3;
      }
      // Must run before the retiring below, as it closes trapezoids on edges that end at x_next_.
      spans();
      // Retire.
      std::erase_if(active, [this](int a) { return edges_[size_t(a)].x2 <= x_next_; });
      x_cur_ = x_next_;
    }
    return 0;
  }

 private:
  // Order of the active list: by y, then by slope, then by store position.
  bool below(int a, int b) const {
    const TrapEdge& e = edges_[size_t(a)];
    const TrapEdge& f = edges_[size_t(b)];
    if (e.ycur != f.ycur) return e.ycur < f.ycur;
    // Compares slopes by cross-multiplying, without division; both widths are positive. Rise 1
    // over 4 against 1 over 2 gives 2 < 4, so the flatter edge lies below.
    const int64_t l = (int64_t(f.x2) - f.x1) * (int64_t(e.y2) - e.y1);
    const int64_t r = (int64_t(e.x2) - e.x1) * (int64_t(f.y2) - f.y1);
    if (l != r) return l < r;
    return a < b;
  }

  // Walk the active pairs bottom to top; split crossing neighbours and
  // bring the next event forward to the crossing.
  bool find_crossings() {
    const std::vector<int>& active = s_.active;
    for (;;) {
      // Repeated on each pass, because a split lowers x_next_ and the heights there change.
      for (int a : active) edges_[size_t(a)].ynext = y_at(edges_[size_t(a)], x_next_);
      bool again = false;
      for (size_t i = 0; i + 1 < active.size(); ++i) {
        TrapEdge& lo = edges_[size_t(active[i])];
        TrapEdge& up = edges_[size_t(active[i + 1])];
        // Neighbours need a split when their order is reversed at x_next_, or when they touch
        // there and both go on. After a split both end at x_next_, so the touching test no longer
        // catches them.
        if (!(up.ynext < lo.ynext || (up.ynext == lo.ynext && lo.x2 > x_next_ && up.x2 > x_next_)))
          continue;
        int64_t ix = 0, iy = 0;
        if (!intersect(lo, up, ix, iy)) continue;
        x_next_ = ix;
        if (free_ + 2 >= edges_.size()) return false;
        split(active[i + 1], ix, iy);
        split(active[i], ix, iy);
        // A crossing at the current x makes this step zero wide; the new pieces are activated at
        // the same x in the next round.
        if (x_next_ == x_cur_) return true;
        again = true;
        break;
      }
      if (!again) return true;
    }
  }

  bool intersect(const TrapEdge& l, const TrapEdge& r, int64_t& ix, int64_t& iy) const {
    // Edges that share a start or an end point meet there already and need no split.
    if ((l.x1 == r.x1 && l.y1 == r.y1) || (l.x2 == r.x2 && l.y2 == r.y2)) return false;
    const bool lh = l.y1 == l.y2, rh = r.y1 == r.y2;
    if (lh && rh) return false;
    if (lh) {
      iy = l.y1;
      ix = r.x2 + muldiv(int64_t(l.y1) - r.y2, int64_t(r.x1) - r.x2, int64_t(r.y1) - r.y2);
    } else if (rh) {
      iy = r.y1;
      ix = l.x2 + muldiv(int64_t(r.y1) - l.y2, int64_t(l.x1) - l.x2, int64_t(l.y1) - l.y2);
    } else {
      // d is zero for parallel edges. The products are formed in double and only the final point
      // is rounded to integers.
      const double d = (double(r.x2) - r.x1) * (double(l.y1) - l.y2) - (double(l.x2) - l.x1) * (double(r.y1) - r.y2);
      if (d == 0) return false;
      const double a = double(l.x1) * l.y2 - double(l.y1) * l.x2;
      const double b = double(r.x1) * r.y2 - double(r.x2) * r.y1;
      ix = round_half_away(((double(l.x2) - l.x1) * b - (double(r.x2) - r.x1) * a) / d);
      iy = round_half_away(((double(r.y1) - r.y2) * a - (double(l.y1) - l.y2) * b) / d);
    }
    // Rounded heights can swap order slightly before the true crossing, so a result up to 2 units
    // late is pulled back. With x_next_ at 100, 102 becomes 100 and 103 is rejected.
    if (ix > x_next_ && ix - x_next_ <= 2) ix = x_next_;
    return x_cur_ <= ix && ix <= x_next_;
  }

  // The edge ends at (ix, iy); what lay beyond becomes a pending piece.
  void split(int e, int64_t ix, int64_t iy) {
    TrapEdge& ed = edges_[size_t(e)];
    // The rest is copied before the end is overwritten below. An edge already ending at ix leaves
    // no rest, which avoids a zero-length piece.
    if (ed.x2 != ix) {
      TrapEdge piece;
      piece.x1 = int32_t(ix), piece.y1 = int32_t(iy), piece.x2 = ed.x2, piece.y2 = ed.y2;
      piece.flags = ed.flags | kSplit;
      edges_[free_] = piece;
      pending_.push({piece.x1, static_cast<int>(free_)});
      ++free_;
    }
    ed.x2 = int32_t(ix), ed.y2 = int32_t(iy);
    ed.flags |= kSplit;
  }

  void emit(const TrapEdge& e, const TrapEdge& f, int64_t a, int64_t b) const {
    if (a == b) return;
    int32_t xs[4], ys[4];
    xs[0] = xs[1] = int32_t(a), xs[2] = xs[3] = int32_t(b);
    // Two horizontals give a rectangle in the order left-low, right-low, right-high, left-high.
    // Other shapes start left-low and go up the left side first.
    if (e.y1 == e.y2 && f.y1 == f.y2) {
      const int32_t lo = std::min(e.y1, f.y1), hi = std::max(e.y1, f.y1);
      xs[1] = int32_t(b), xs[3] = int32_t(a);
      ys[0] = lo, ys[1] = lo, ys[2] = hi, ys[3] = hi;
    } else {
      const int32_t ea = y_at(e, a), fa = y_at(f, a), eb = y_at(e, b), fb = y_at(f, b);
      ys[0] = std::min(ea, fa), ys[1] = std::max(ea, fa);
      ys[2] = std::max(eb, fb), ys[3] = std::min(eb, fb);
    }
    const int four = 4;
    // The corner arrays are local to this call, so a callback that keeps the points must copy
    // them.
    cb_(context_, four, xs, ys);
  }

  void spans() {
    const std::vector<int>& active = s_.active;
    int prev_upper = -1;
    // Even-odd filling: the space between edges 0 and 1, 2 and 3 and so on is inside.
    for (size_t i = 0; i + 1 < active.size(); i += 2) {
      const int l = active[i], u = active[i + 1];
      TrapEdge& lo = edges_[size_t(l)];
      TrapEdge& up = edges_[size_t(u)];
      const bool lo_ends = lo.x2 <= x_next_, up_ends = up.x2 <= x_next_;
      // While the same two edges stay paired the trapezoid just grows across events, and is
      // emitted once when either edge ends.
      if (lo.partner == u && up.partner == l) {
        if (lo_ends || up_ends) {
          emit(lo, up, lo.xstart, x_next_);
          lo.partner = up.partner = -1;
        }
      } else {
        if (lo.partner >= 0) {
          TrapEdge& p = edges_[size_t(lo.partner)];
          emit(lo, p, lo.xstart, prev_upper == l ? x_next_ : x_cur_);
          p.partner = lo.partner = -1;
        }
        if (up.partner >= 0) {
          TrapEdge& q = edges_[size_t(up.partner)];
          // The old partner may have retired already. Its entry stays in the store, so its height
          // can still be read.
          emit(up, q, up.xstart, x_cur_);
          q.partner = up.partner = -1;
        }
        // A pair ending together is emitted at once; any other new pair is left open from x_cur_.
        if (lo_ends && up_ends) {
          emit(lo, up, x_cur_, x_next_);
        } else {
          lo.partner = u, up.partner = l;
          lo.xstart = up.xstart = int32_t(x_cur_);
        }
      }
      prev_upper = u;
    }
  }

  Storage& s_;
  std::vector<TrapEdge>& edges_;
  size_t free_;
  TrapCallback cb_;
  void* context_;
  int64_t x_cur_ = 0, x_next_ = 0;
  using Pending = std::pair<int32_t, int>;
  std::priority_queue<Pending, std::vector<Pending>, std::greater<>> pending_;
};
}  // namespace

int64_t muldiv(int64_t p, int64_t q, int64_t r) {
  if (r == 0) return 0;
  const bool negative = ((p < 0) != (q < 0)) != (r < 0);
  const int64_t ap = std::llabs(p), aq = std::llabs(q), ar = std::llabs(r);
  int64_t v = 0;
  // Small operands use integer division and truncate, larger ones are rounded in double: 7 * 5 /
  // 10 gives 3, 40000 * 5 / 30000 gives 7. Working on magnitudes makes negative results mirror
  // positive ones.
  if (ap < 32768 && aq < 32768 && ar < 65536)
    v = ap * aq / ar;
  else
    v = static_cast<int64_t>(double(ap) * double(aq) / double(ar) + 0.5);
  return negative ? -v : v;
}

int trap_decompose(const int& rings, const int* counts, const int32_t* x, const int32_t* y,
                   TrapCallback callback, void* context) {
  Storage& s = storage();
  size_t n = 0;
  for (int r = 0; r < rings; ++r) n += size_t(std::max(counts[r], 0));
  if (n > s.capacity) {
    // The active list can hold every edge at once: a polygon of any size
    // (or with many edges crossing one x) sweeps without running out.
    const size_t c = n + n / 16;
    try {
      s.edges.resize(c + 1);
      s.active.reserve(c);
    } catch (const std::bad_alloc&) {
      return 2;
    }
    // Set only after both allocations succeed, so a failed growth leaves the old capacity in force
    // for later calls.
    s.capacity = c;
  }
  size_t k = 0, at = 0;
  for (int r = 0; r < rings; ++r) {
    const int m = counts[r];
    if (m <= 1) {
      // A ring of one point has no edges, but its point must be skipped to keep the next ring
      // aligned.
      at += size_t(std::max(m, 0));
      continue;
    }
    const int64_t fx = x[at], fy = y[at];
    int64_t px = fx, py = fy;
    auto add = [&](int64_t ax, int64_t ay, int64_t bx, int64_t by) {
      // Vertical edges are dropped, since the sides of the trapezoids cover them. The square 0,0
      // with deltas 10,0 then 0,10 then -10,0 keeps two horizontals and yields one rectangle.
      if (ax == bx) return;
      TrapEdge& e = s.edges[k++];
      e = TrapEdge{};
      if (ax < bx)
        e.x1 = int32_t(ax), e.y1 = int32_t(ay), e.x2 = int32_t(bx), e.y2 = int32_t(by);
      else
        e.x1 = int32_t(bx), e.y1 = int32_t(by), e.x2 = int32_t(ax), e.y2 = int32_t(ay);
    };
    for (int i = 1; i < m; ++i) {
      const int64_t qx = px + x[at + size_t(i)], qy = py + y[at + size_t(i)];
      add(px, py, qx, qy);
      px = qx, py = qy;
    }
    // Closes the ring. If the last point repeats the first, the edge has no width and add drops
    // it.
    add(px, py, fx, fy);
    at += size_t(m);
  }
  // Fewer than two edges enclose nothing; this also keeps run from reading an empty queue.
  if (k < 2) return 0;
  Sweep sweep(s, k, callback, context);
  return sweep.run(k);
}

int trap_decompose_abs(const int& rings, const int* counts, const int32_t* x, const int32_t* y,
                       TrapCallback callback, void* context) {
  constexpr size_t kMaxPoints = 20000;
  size_t n = 0;
  for (int r = 0; r < rings; ++r) n += size_t(std::max(counts[r], 0));
  // Refused before any trapezoid is delivered.
  if (n > kMaxPoints) return 1;
  static std::vector<int32_t> dx, dy;
  dx.resize(n), dy.resize(n);
  size_t at = 0;
  for (int r = 0; r < rings; ++r) {
    for (int i = 0; i < counts[r]; ++i, ++at) {
      // The first point of each ring stays absolute: 5, 8, 6 becomes 5, 3, -2.
      dx[at] = i == 0 ? x[at] : x[at] - x[at - 1];
      dy[at] = i == 0 ? y[at] : y[at] - y[at - 1];
    }
  }
  return trap_decompose(rings, counts, dx.data(), dy.data(), callback, context);
}
