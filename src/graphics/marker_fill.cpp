// Cutting the recorded drawing of a marker at the boundary of the shaded
// polygon: segment crossings, the inside test, polylines (drawn with POLY)
// and filled outlines (drawn with PANEL, keeping the polygon's islands and
// the outline's own holes).
#include "graphics/marker_fill.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/igl.h"
#include "vkbase/messages.h"
#include "vkbase/vk_memory.h"

int mfill_cross(const float* a, const float* b, float* p, float& t, float& u) {
  const double ax1 = a[0], ay1 = a[1], ax2 = a[2], ay2 = a[3];
  const double bx1 = b[0], by1 = b[1], bx2 = b[2], by2 = b[3];
  const double det = (ay2 - ay1) * (bx2 - bx1) - (by2 - by1) * (ax2 - ax1);
  // Parallel or nearly so: an overlap is not taken as a crossing.
  if (!(std::fabs(det) >= 1e-6)) return 0;
  const double tt = ((by2 - by1) * (ax1 - bx1) - (ay1 - by1) * (bx2 - bx1)) / det;
  const double uu = ((by1 - ay1) * (ax2 - ax1) - (ay2 - ay1) * (bx1 - ax1)) / det;
  if (!(tt > 1e-6 && tt < 1.000001 && uu > 1e-6 && uu < 1.000001)) return 0;
  t = float(tt), u = float(uu);
  p[0] = float(ax1 + tt * (ax2 - ax1));
  p[1] = float(ay1 + tt * (ay2 - ay1));
  return 1;
}

int mfill_inside(const int& n, const float* x, const float* y, const float& px, const float& py) {
  const float p[2] = {px, py};
  int count = 0;
  for (int i = 1; i < n; ++i) {
    const float e[4] = {x[i - 1], y[i - 1], x[i], y[i]};
    count += EDGE_RayIntersects(e, p);
  }
  return count & 1;
}

void mfill_list_init(MfillList& list) {
  list.count = 0, list.head = 0, list.cursor = -1, list.spare = -1, list.crossings = 0;
  std::fill(std::begin(list.next), std::end(list.next), -1);
}

namespace {
bool after(const MfillEntry& a, const MfillEntry& b) {
  return a.key > b.key || (a.key == b.key && a.param > b.param);
}
}  // namespace

void mfill_list_insert(MfillList& list, const MfillEntry& entry) {
  if (list.count < 0 || list.count >= kMfillEntries) return;
  const int at = list.count++;
  list.entries[at] = entry;
  list.next[at] = -1;
  if (at == 0) {
    list.head = 0;
    return;
  }
  if (after(list.entries[list.head], entry)) {
    list.next[at] = list.head;
    list.head = at;
    return;
  }
  int k = list.head;
  while (list.next[k] >= 0 && !after(list.entries[list.next[k]], entry)) k = list.next[k];
  list.next[at] = list.next[k];
  list.next[k] = at;
}

int mfill_list_succ(const MfillList& list, int index) {
  if (index < 0 || index >= kMfillEntries) return list.head;
  const int s = list.next[index];
  return s < 0 ? list.head : s;
}

void mfill_cross_polyline(const XYList& line, const float* edge, MfillList& list) {
  const int n = std::min<int>(line.n, XY_MAXPTS);
  for (int i = 1; i < n; ++i) {
    const float seg[4] = {line.x[i - 1], line.y[i - 1], line.x[i], line.y[i]};
    float p[2], t, u;
    if (!mfill_cross(edge, seg, p, t, u)) continue;
    MfillEntry e;
    e.key = i - 1, e.param = u, e.kind = 1, e.x = p[0], e.y = p[1];
    if (list.count < kMfillEntries) ++list.crossings;
    mfill_list_insert(list, e);
  }
}

namespace {
struct Box {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
Box box_of(const float* x, const float* y, int from, int to) {
  Box b{x[from], y[from], x[from], y[from]};
  for (int i = from + 1; i <= to; ++i) {
    b.x0 = std::min(b.x0, x[i]), b.x1 = std::max(b.x1, x[i]);
    b.y0 = std::min(b.y0, y[i]), b.y1 = std::max(b.y1, y[i]);
  }
  return b;
}
Box edge_box(float xa, float ya, float xb, float yb) {
  return {std::min(xa, xb), std::min(ya, yb), std::max(xa, xb), std::max(ya, yb)};
}
// Each box's far side beyond the other's near side, on both axes.
bool overlap(const Box& a, const Box& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }

// Draw one finished polyline piece.
void draw_piece(const XYList& piece, bool length_test) {
  if (piece.n < 1) return;
  if (length_test) {
    const bool long_enough =
        piece.n > 2 || (piece.n == 2 && std::hypot(piece.x[1] - piece.x[0], piece.y[1] - piece.y[0]) > 1e-5);
    if (!long_enough) return;
  }
  MOVE(piece.x[0], piece.y[0]);
  POLY(piece.n, piece.x, piece.y);
}
}  // namespace

int mfill_clip_polyline(MfillList& list, XYList& line, const int& n, const float* x, const float* y) {
  mfill_list_init(list);
  const int np = std::clamp<int>(line.n, 0, XY_MAXPTS);
  if (np < 1) return 0;
  for (int k = 0; k < np; ++k) {
    MfillEntry e;
    e.key = k, e.param = 0.0f, e.kind = 2, e.x = line.x[k], e.y = line.y[k];
    mfill_list_insert(list, e);
  }
  const Box lb = box_of(line.x, line.y, 0, np - 1);
  for (int j = 1; j < n; ++j) {
    if (!overlap(edge_box(x[j - 1], y[j - 1], x[j], y[j]), lb)) continue;
    const float edge[4] = {x[j - 1], y[j - 1], x[j], y[j]};
    mfill_cross_polyline(line, edge, list);
  }
  if (list.crossings == 0) return 0;

  const int head = list.head;
  const MfillEntry& first = list.entries[head];
  XY_Init(line);
  int c = 0;
  if (mfill_inside(n, x, y, first.x, first.y)) {
    XY_Insert(line, first.x, first.y);
    c = 1;
  }
  for (int k = mfill_list_succ(list, head); k != head; k = mfill_list_succ(list, k)) {
    const MfillEntry& e = list.entries[k];
    if (e.kind == 1) {
      XY_Insert(line, e.x, e.y);
      ++c;
    } else if (c == 1) {
      XY_Insert(line, e.x, e.y);
    }
    if (c > 1) {
      draw_piece(line, true);
      XY_Init(line);
      c = 0;
    }
  }
  if (c > 0) draw_piece(line, false);
  return 1;
}

namespace {
struct Pt {
  float x = 0, y = 0;
};
bool same(Pt a, Pt b) { return a.x == b.x && a.y == b.y; }

// One crossing of a shade ring edge with a marker loop segment: the edge
// runs from ring vertex j, the segment from loop vertex i (both from 0).
struct Row {
  Pt p;
  int ring = 0, loop = 0, j = 0, i = 0;
  float t = 0, u = 0;
};

constexpr int kMaxRows = 99, kMaxLoops = 9, kMaxPinches = 9, kMaxInner = 9;

// The closed ring first..last as a cyclic sequence (its closing repeat
// dropped).
std::vector<Pt> cyclic(const float* x, const float* y, int first, int last) {
  std::vector<Pt> pts;
  if (last > first && x[first] == x[last] && y[first] == y[last]) --last;
  for (int k = first; k <= last; ++k) pts.push_back({x[k], y[k]});
  return pts;
}

// A point of a loop off its vertices (a lobe's first point is the pinch).
Pt probe(const std::vector<Pt>& loop) { return {(loop[0].x + loop[1].x) / 2, (loop[0].y + loop[1].y) / 2}; }

// Collects one output polygon with its holes; `full` once a point did not fit.
struct Output {
  XYList list{};
  bool full = false;
  void add(Pt p) {
    if (XY_Insert(list, p.x, p.y) != 0) full = true;
  }
  Pt first() const { return {list.x[0], list.y[0]}; }
  bool inside(Pt p) const { return XY_PtInside(list, p.x, p.y) == 1; }
  // A whole ring, closed by its first point, then back to the output's start.
  void add_ring(const std::vector<Pt>& ring) {
    const Pt start = first();
    for (Pt p : ring) add(p);
    add(ring.front());
    add(start);
  }
};

// Releases the ring bit set on every return.
struct BitSet {
  int handle = bitcreC();
  ~BitSet() { bitclsC(handle); }
  BitSet() = default;
  BitSet(const BitSet&) = delete;
  BitSet& operator=(const BitSet&) = delete;
};

class OutlineClip {
 public:
  OutlineClip(const XYList& m, int n, const float* x, const float* y, int rings, int nring)
      : m_(m), n_(n), x_(x), y_(y), rings_(rings), nring_(nring) {}
  int run();

 private:
  bool working_copy(int& result);
  bool split_loops();
  bool find_rows();
  bool link_chains();
  void walk_chain(const std::vector<int>& chain, Output& out) const;
  int no_rows();
  int emit_chains();
  void add_holes(Output& out, std::vector<bool>& inner_used, size_t own_loop) const;
  void emit(const std::vector<Output>& outs) const;

  const XYList& m_;
  int n_;
  const float *x_, *y_;
  int rings_, nring_;
  BitSet crossed_;
  XYList work_{};
  std::vector<std::vector<Pt>> loops_, shade_;
  std::vector<int> loop_rows_;
  std::vector<bool> lobe_;  // a further loop beside the first (a pinched lobe), not a hole in it
  std::vector<Row> rows_;
  std::vector<std::vector<int>> chains_;  // pairs (entry row 2q, exit row 2q + 1)
  std::vector<bool> inner_;
};

bool OutlineClip::working_copy(int& result) {
  const int last = std::min<int>(m_.n, XY_MAXPTS) - 1;
  auto pt = [&](int k) { return Pt{m_.x[k], m_.y[k]}; };
  // Pinches: pairs of equal points at least four apart.
  std::vector<std::pair<int, int>> pairs;
  if (last < 9) {
    pairs.push_back({0, last});
  } else {
    for (int h = 0; h <= last - 5; ++h) {
      const int o0 = h + 4;
      for (int o = o0; o <= last && h <= last; ++o) {
        if (!same(pt(o), pt(h))) continue;
        if (int(pairs.size()) == kMaxPinches) return result = 1, false;
        pairs.push_back({h, o});
        ++h;
      }
    }
  }
  if (pairs.size() >= 2 && pairs[0].first == 0 && pairs[0].second < last && pairs[1].first < pairs[0].second) {
    const char text[] = "marker contains self-crossing loops, try a larger marker size.";
    informC(text, int(sizeof text) - 1);
    return result = -1, false;
  }
  XY_Copy(m_, work_);
  work_.n = last + 1;
  if (pairs.size() >= 2 && pairs[1].first <= pairs[0].second) {
    // Start the copy at the pinch, so that the loops split there.
    const int shift = pairs[0].second - pairs.back().second;
    const int start = last - shift;
    if (start > 0 && start < last) {
      XY_Init(work_);
      for (int k = start; k < last; ++k) XY_Insert(work_, m_.x[k], m_.y[k]);
      for (int k = 0; k <= start; ++k) XY_Insert(work_, m_.x[k], m_.y[k]);
    }
  }
  return true;
}

bool OutlineClip::split_loops() {
  const int last = work_.n - 1;
  auto pt = [&](int k) { return Pt{work_.x[k], work_.y[k]}; };
  std::vector<int> returns;
  for (int k = 1; k <= last; ++k)
    if (same(pt(k), pt(0))) returns.push_back(k);
  if (returns.empty() || returns.back() != last) returns.push_back(last + 1);
  loops_.push_back(cyclic(work_.x, work_.y, 0, std::min(returns[0], last)));
  for (size_t r = 1; r < returns.size(); ++r) {
    const int s = returns[r - 1] + 1, e = std::min(returns[r] - 1, last);
    if (e - s < 1) continue;
    // An island entered from the first point closes on itself; a lobe of a
    // pinched outline runs through the first point.
    std::vector<Pt> loop = same(pt(s), pt(e)) ? cyclic(work_.x, work_.y, s, e) : cyclic(work_.x, work_.y, s - 1, e);
    if (loop.size() < 3) continue;
    if (int(loops_.size()) == kMaxLoops) return false;
    loops_.push_back(std::move(loop));
  }
  loop_rows_.assign(loops_.size(), 0);
  if (loops_[0].size() < 3) return false;
  XYList first{};
  for (Pt p : loops_[0]) XY_Insert(first, p.x, p.y);
  lobe_.assign(loops_.size(), false);
  for (size_t l = 1; l < loops_.size(); ++l) {
    const Pt p = probe(loops_[l]);
    lobe_[l] = !XY_PtInside(first, p.x, p.y);
  }
  return true;
}

bool OutlineClip::find_rows() {
  const Box ob = box_of(work_.x, work_.y, 0, std::max(work_.n - 2, 0));
  shade_.assign(1, {});  // rings are numbered from 1
  for (int r = 1; r <= nring_; ++r) {
    int32_t rec[2] = {};
    if (memgetC(rings_, r, rec) != 0) break;  // no more rings in the store
    std::vector<Pt> ring;
    const int first = std::max(rec[0], 0), last = std::min(rec[1], n_ - 1);
    if (last > first) ring = cyclic(x_, y_, first, last);
    shade_.push_back(ring);
    const size_t ring_start = rows_.size();
    const int len = int(ring.size());
    for (int j = 0; len >= 3 && j < len; ++j) {
      const Pt a = ring[size_t(j)], b = ring[size_t((j + 1) % len)];
      if (!overlap(edge_box(a.x, a.y, b.x, b.y), ob)) continue;
      const float edge[4] = {a.x, a.y, b.x, b.y};
      const size_t edge_start = rows_.size();
      for (size_t l = 0; l < loops_.size(); ++l) {
        const std::vector<Pt>& loop = loops_[l];
        const int ll = int(loop.size());
        for (int i = 0; i < ll; ++i) {
          const Pt c = loop[size_t(i)], d = loop[size_t((i + 1) % ll)];
          const float seg[4] = {c.x, c.y, d.x, d.y};
          Row row;
          float p[2];
          if (!mfill_cross(edge, seg, p, row.t, row.u)) continue;
          if (int(rows_.size()) == kMaxRows) return false;
          row.p = {p[0], p[1]}, row.ring = r, row.loop = int(l), row.j = j, row.i = i;
          rows_.push_back(row);
          ++loop_rows_[l];
        }
      }
      // Along the edge in order of position.
      for (size_t k = edge_start + 1; k < rows_.size(); ++k)
        for (size_t q = k; q > edge_start && rows_[q - 1].t > rows_[q].t + 1e-5f; --q) std::swap(rows_[q - 1], rows_[q]);
    }
    const size_t got = rows_.size() - ring_start;
    if (got % 2) return false;  // crossings that do not pair up along the ring
    if (got > 0) bitsetC(crossed_.handle, r, 1);
    // Rows pair as (enters the outline, leaves it) along the ring.
    if (got >= 2 && XY_PtInside(work_, ring[0].x, ring[0].y))
      std::rotate(rows_.begin() + long(ring_start), rows_.begin() + long(ring_start) + 1, rows_.end());
  }
  return true;
}

bool OutlineClip::link_chains() {
  const int pairs = int(rows_.size() / 2);
  std::vector<bool> used(size_t(pairs), false);
  auto pos = [](const Row& r) { return float(r.i) + r.u; };
  for (int start = 0; start < pairs; ++start) {
    if (used[size_t(start)]) continue;
    std::vector<int> chain{start};
    used[size_t(start)] = true;
    for (int cur = start;;) {
      const Row& exit = rows_[size_t(2 * cur + 1)];
      const float a = pos(exit), len = float(loops_[size_t(exit.loop)].size());
      // The next crossing along the outline where the ring enters it again.
      int best = -1;
      float best_d = 0;
      for (int q = 0; q < pairs; ++q) {
        const Row& e = rows_[size_t(2 * q)];
        if (used[size_t(q)] || e.loop != exit.loop) continue;
        float d = pos(e) - a;
        if (d < -1e-5f) d += len;
        if (best < 0 || best_d - 1e-5f > d) best = q, best_d = d;
      }
      const Row& s = rows_[size_t(2 * start)];
      float ds = pos(s) - a;
      if (ds < 1e-5f) ds += len;
      if (s.loop == exit.loop && (best < 0 || best_d + 1e-5f > ds)) break;
      if (best < 0) return false;
      chain.push_back(best);
      used[size_t(best)] = true;
      cur = best;
    }
    bool inner = true;
    for (int q : chain)
      for (int k : {2 * q, 2 * q + 1})
        if (rows_[size_t(k)].ring == 1 || rows_[size_t(k)].loop == 0 || lobe_[size_t(rows_[size_t(k)].loop)])
          inner = false;
    chains_.push_back(std::move(chain));
    inner_.push_back(inner);
  }
  return std::count(inner_.begin(), inner_.end(), true) <= kMaxInner;
}

// Points of a cyclic sequence after position `from` up to position `to`
// (one turn further when `to` lies behind `from`).
void walk(const std::vector<Pt>& seq, float from, float to, float behind, Output& out) {
  const int len = int(seq.size());
  if (to < from - behind) to += float(len);
  for (int k = int(std::floor(from)) + 1; k <= int(std::floor(to)); ++k) out.add(seq[size_t(k % len)]);
}

void OutlineClip::walk_chain(const std::vector<int>& chain, Output& out) const {
  for (size_t c = 0; c < chain.size(); ++c) {
    const Row& in = rows_[size_t(2 * chain[c])];
    const Row& leave = rows_[size_t(2 * chain[c] + 1)];
    const Row& next = rows_[size_t(2 * chain[(c + 1) % chain.size()])];
    out.add(in.p);
    walk(shade_[size_t(in.ring)], float(in.j) + in.t, float(leave.j) + leave.t, 0.0f, out);
    out.add(leave.p);
    walk(loops_[size_t(leave.loop)], float(leave.i) + leave.u, float(next.i) + next.u, 1e-5f, out);
  }
  out.add(rows_[size_t(2 * chain[0])].p);
}

void OutlineClip::add_holes(Output& out, std::vector<bool>& inner_used, size_t own_loop) const {
  for (size_t c = 0; c < chains_.size(); ++c) {
    if (!inner_[c] || inner_used[c] || !out.inside(rows_[size_t(2 * chains_[c][0])].p)) continue;
    inner_used[c] = true;
    const Pt start = out.first();
    walk_chain(chains_[c], out);
    out.add(start);
  }
  for (int r = 2; r < int(shade_.size()); ++r) {
    const std::vector<Pt>& ring = shade_[size_t(r)];
    if (ring.size() < 3 || bitgetC(crossed_.handle, r)) continue;
    if (out.inside(ring[0]) && XY_PtInside(work_, ring[0].x, ring[0].y)) out.add_ring(ring);
  }
  for (size_t l = 1; l < loops_.size(); ++l)
    if (l != own_loop && !lobe_[l] && loop_rows_[l] == 0 && out.inside(probe(loops_[l]))) out.add_ring(loops_[l]);
}

void OutlineClip::emit(const std::vector<Output>& outs) const {
  for (const Output& o : outs) PANEL(o.list.n - 1, o.list.x, o.list.y);
}

int OutlineClip::emit_chains() {
  std::vector<Output> outs;
  std::vector<bool> inner_used(chains_.size(), false);
  for (size_t c = 0; c < chains_.size(); ++c) {
    if (inner_[c]) continue;
    outs.emplace_back();
    walk_chain(chains_[c], outs.back());
    add_holes(outs.back(), inner_used, 0);
  }
  const bool chained = !outs.empty();
  if (!chained) {
    // Only islands and holes cross: the outer boundary is whichever of the
    // outline or the outer ring lies wholly inside the other.
    Output o;
    const std::vector<Pt>& outer = loops_[0];
    if (loop_rows_[0] == 0 && mfill_inside(n_, x_, y_, outer[0].x, outer[0].y)) {
      for (Pt p : outer) o.add(p);
      o.add(outer[0]);
    } else if (shade_.size() > 1 && shade_[1].size() >= 3 && !bitgetC(crossed_.handle, 1) &&
               XY_PtInside(work_, shade_[1][0].x, shade_[1][0].y)) {
      for (Pt p : shade_[1]) o.add(p);
      o.add(shade_[1][0]);
    }
    if (o.list.n > 0) {
      add_holes(o, inner_used, 0);
      outs.push_back(o);
    }
  }
  // Lobes clear of the boundary and inside the polygon are pieces of their
  // own (the first loop too, when the boundary crosses only other lobes).
  for (size_t l = chained ? 0 : 1; l < loops_.size(); ++l) {
    const Pt p = probe(loops_[l]);
    if (!(l == 0 || lobe_[l]) || loop_rows_[l] != 0 || !mfill_inside(n_, x_, y_, p.x, p.y)) continue;
    Output o;
    for (Pt q : loops_[l]) o.add(q);
    o.add(loops_[l][0]);
    add_holes(o, inner_used, l);
    outs.push_back(o);
  }
  for (const Output& o : outs)
    if (o.full) return 1;
  emit(outs);
  return 1;
}

int OutlineClip::no_rows() {
  Output o;
  if (n_ > 0 && XY_PtInside(work_, x_[0], y_[0])) {
    // The outline holds the whole polygon.
    for (int k = 0; k < n_; ++k) o.add({x_[k], y_[k]});
    for (size_t l = 1; l < loops_.size(); ++l)
      if (!lobe_[l] && o.inside(probe(loops_[l]))) o.add_ring(loops_[l]);
    if (!o.full) emit({o});
    return 1;
  }
  for (int k = 0; k < work_.n; ++k) o.add({work_.x[k], work_.y[k]});
  bool holes = false;
  for (int r = 2; r < int(shade_.size()); ++r) {
    const std::vector<Pt>& ring = shade_[size_t(r)];
    if (ring.size() >= 3 && o.inside(ring[0])) o.add_ring(ring), holes = true;
  }
  if (!holes) return 0;
  if (!o.full) emit({o});
  return 1;
}

int OutlineClip::run() {
  if (m_.n < 4) return 0;
  int result = 1;
  if (!working_copy(result)) return result;
  if (!split_loops()) return 1;
  if (!find_rows()) return 1;
  if (rows_.empty()) return no_rows();
  if (!link_chains()) return 1;
  return emit_chains();
}
}  // namespace

int mfill_clip_polygon(const XYList& m, const int& n, const float* x, const float* y, const int& rings,
                       const int& nring) {
  OutlineClip clip(m, n, x, y, rings, nring);
  return clip.run();
}
