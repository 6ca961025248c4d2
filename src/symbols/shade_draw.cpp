// Shade layer drawing: CSHDRW.
#include "symbols/shade_draw.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/igl.h"
#include "graphics/text.h"
#include "mapslots/records.h"
#include "plot/shared/plot_file.h"
#include "drawing/colour.h"
#include "graphics/marker_recorder.h"
#include "symbols/marker_symbols.h"
#include "symbols/pen.h"
#include "symbols/shade.h"
#include "symbols/tile_bitmaps.h"
#include "vkbase/messages.h"
#include "vkbase/random.h"
#include "vkbase/stores.h"
#include "vkbase/text.h"
#include "vkfeat/segments.h"

namespace {

constexpr float kGone = -999.999f;   // marks a repeated point
constexpr int kSlices = 2000;        // crossings of one hatch stroke
constexpr int kTwists = 500;         // crossings the untwist search keeps
constexpr double kMaxSteps = 1.0e6;  // lines or dashes across a polygon
constexpr double kMaxCells = 1.0e7;  // positions of a dot or marker grid

// A polygon goes to the kernel as one panel, or point by point when long.
void panel_out(int n, const float* x, const float* y) {
  if (n < 1000) {
    PANEL(n, x, y);
    return;
  }
  POLSTR();
  for (int i = 0; i < n; ++i) POLEDG(x[i], y[i]);
  POLEND();
}

struct Ring {
  int first = 0, last = 0;  // 0-based point indexes
};

// Drop repeated points (each point equal to its successor) and find the
// rings: each ring returns to point 1.
std::vector<Ring> prepare_rings(int& n, float* x, float* y) {
  std::vector<Ring> rings;
  if (n <= 5) {
    rings.push_back({0, n - 1});
    return rings;
  }
  for (int i = 0; i + 1 < n; ++i)
    if (x[i + 1] == x[i] && y[i + 1] == y[i]) x[i] = kGone, y[i] = kGone;
  int kept = 0;
  for (int i = 0; i < n; ++i) {
    if (x[i] == kGone && y[i] == kGone) continue;
    x[kept] = x[i], y[kept] = y[i];
    ++kept;
  }
  n = kept;
  int last = 0;
  for (int j = 4; j <= n; ++j) {
    if (x[j - 1] != x[0] || y[j - 1] != y[0]) continue;
    if (last == 0) rings.push_back({0, j - 1});
    else if (j - last >= 5) rings.push_back({last, j - 2});
    last = j;
  }
  return rings;
}

struct Twist {
  double x = 0, y = 0;
  int ia = 0, ib = 0;  // 1-based segment numbers
};

// Correct self-crossings of a ring that lie within a few segments of each
// other (points S..E, 1-based).
void untwist(int s, int e, float* x, float* y) {
  const int step = std::clamp((e - s) / 5, 10, 500);
  std::vector<Twist> t;
  for (int i = s; i <= e - 1 && static_cast<int>(t.size()) < kTwists; ++i) {
    for (int j = i + 2; j <= i + step && j < e && static_cast<int>(t.size()) < kTwists; ++j) {
      if (i == s && j == e - 1) continue;
      double a[2] = {}, b[2] = {};
      int code = 0;
      DCROSS(x[i - 1], y[i - 1], x[i], y[i], x[j - 1], y[j - 1], x[j], y[j], 0.0, a, b, code);
      if (code == 1) t.push_back({a[0], a[1], i, j});
    }
  }
  for (size_t k = 0; k + 1 < t.size(); ++k)
    if (t[k + 1].ia == t[k].ia) std::swap(t[k], t[k + 1]), ++k;
  t.push_back({});  // the zero entry after the last
  auto move_to = [&](int p, double mx, double my) {
    x[p - 1] = static_cast<float>(mx), y[p - 1] = static_cast<float>(my);
  };
  for (size_t k = 0; k + 1 < t.size();) {
    const Twist& a = t[k];
    const Twist& b = t[k + 1];
    const double mx = (a.x + b.x) / 2, my = (a.y + b.y) / 2;
    if (b.ia != 0 && a.ia == b.ia) {
      move_to(a.ib, mx, my);
      k += 2;
    } else if (b.ia != 0 && a.ib == b.ib) {
      move_to(b.ia, mx, my);
      k += 2;
    } else if (b.ia > a.ia && b.ib < a.ib) {
      move_to(b.ia, mx, my);
      move_to(a.ib, mx, my);
      k += 2;
    } else {
      std::swap(x[a.ia], x[a.ib - 1]);
      std::swap(y[a.ia], y[a.ib - 1]);
      ++k;
    }
  }
}

// The rotated frame of the hatch direction.
struct Frame {
  float cosa = 1, sina = 0;
  float v(float x, float y) const { return x * cosa + y * sina; }
  float u(float x, float y) const { return -x * sina + y * cosa; }
  void line(float v1, float v2, float uu) const {
    MOVE(v1 * cosa - uu * sina, v1 * sina + uu * cosa);
    DRAW(v2 * cosa - uu * sina, v2 * sina + uu * cosa);
  }
};

struct Hatch {
  Frame f;
  int kind = 2;
  float w1 = 0, g1 = 0, s1 = 0, v0 = 0;
};

// Dashes along one span from a to b at across-position uu; flip 1 when a
// lies below b.
void dashes(const Hatch& h, float a, float b, float uu, int flip) {
  const float s1 = h.s1, w1 = h.w1;
  float r = (a - h.v0) / s1;
  r = (r - std::trunc(r)) * s1;
  // The phase is taken in 0..S1 on both sides of V0, so that the dashes of
  // every polygon keep to one pattern.
  if (r < 0) r += s1;
  if (flip == 1) {
    if (w1 > r) h.f.line(a, std::min(a - r + w1, b), uu);
    const float t0 = a + s1 - r;
    const int steps = static_cast<int>(std::trunc((b - t0 + s1) / s1));
    for (int k = 0; k < steps; ++k) {
      const float t = t0 + static_cast<float>(k) * s1;
      h.f.line(t, std::min(t + w1, b), uu);
    }
    return;
  }
  float t = 0, e = 0;
  if (w1 > r) t = a, e = a - r;
  else t = a - r + w1, e = t - w1;
  if (b > t) return;
  if (b > e) e = b;
  h.f.line(t, e, uu);
  const float t0 = e - h.g1;
  const int steps = t0 >= b ? static_cast<int>(std::trunc((t0 - b) / s1)) + 1 : 0;
  for (int k = 0; k < steps; ++k) {
    t = t0 - static_cast<float>(k) * s1;
    h.f.line(t, std::max(t - w1, b), uu);
  }
}

// One hatch stroke at across-position uu over the polygon's edges.
void stroke(const Hatch& h, int n, const float* x, const float* y, float uu, int flip) {
  std::vector<float> slice;
  for (int i = 0; i + 1 < n; ++i) {
    const float ua = h.f.u(x[i], y[i]), va = h.f.v(x[i], y[i]);
    const float ub = h.f.u(x[i + 1], y[i + 1]), vb = h.f.v(x[i + 1], y[i + 1]);
    if (!((ua <= uu && uu < ub) || (ub <= uu && uu < ua))) continue;
    const float v = ub == ua ? (va + vb) / 2 : va - (ua - uu) * (va - vb) / (ua - ub);
    if (static_cast<int>(slice.size()) >= kSlices) FATAL("Slice array overflow", 20, -1);
    slice.insert(std::upper_bound(slice.begin(), slice.end(), v, std::greater<float>()), v);
  }
  // Two crossings at one place (an edge walked there and back) cancel.
  std::vector<float> kept;
  for (size_t i = 0; i < slice.size();) {
    if (i + 1 < slice.size() && std::fabs(slice[i] - slice[i + 1]) <= 0.0001f) {
      i += 2;
      continue;
    }
    kept.push_back(slice[i++]);
  }
  if (flip == 1) std::reverse(kept.begin(), kept.end());
  for (size_t i = 0; i + 1 < kept.size(); i += 2) {
    if (h.kind == 2) h.f.line(kept[i], kept[i + 1], uu);
    else dashes(h, kept[i], kept[i + 1], uu, flip);
  }
}

// The parameters of a dot or marker grid.
struct Grid {
  Frame f;
  int kind = 4;
  float wmax = 0, w1 = 0, w2 = 0, s1 = 0, s2 = 0, o1 = 0, o2 = 0, pw = 0;
};

// The seed of a jittered grid: the same extent gives the same pattern. The
// seed from the grid's first position is 0 or negative left of or below
// the origin, which would not start a sequence; such seeds are folded onto
// positive ones above those of the other side.
int jitter_seed(float v0) {
  const double s = std::trunc(static_cast<double>(v0) * 10) + 1;
  const double folded = s > 0 ? s : 1073741824.0 - s;
  return static_cast<int>(std::min(folded, 2147483647.0));
}

// The ring store the clipped replay reads: {first, last} point of each ring.
struct RingStore {
  int store = 0;
  explicit RingStore(const std::vector<Ring>& rings) {
    int st = 0;
    MEMCRE(store, 2, st);
    for (size_t i = 0; i < rings.size(); ++i) {
      const int32_t r[2] = {rings[i].first, rings[i].last};
      MEMPUT(store, static_cast<int>(i) + 1, r, st);
    }
  }
  ~RingStore() { MEMDEL(store); }
  RingStore(const RingStore&) = delete;
  RingStore& operator=(const RingStore&) = delete;
};

// Dots or markers on a grid over the polygon: the marker is recorded once
// through the marker device, then drawn whole where it is clear inside the
// polygon and replayed clipped where it touches the boundary.
void marker_fill(const Grid& g, int n, const float* x, const float* y, const int32_t* rec,
                 const std::vector<Ring>& rings, float umin, float umax, float vmin, float vmax, int& status) {
  const int32_t* colour = rec + 2;
  const bool dots = g.kind <= 5;
  const double cx = (static_cast<double>(VALPGE(11)) + VALPGE(9)) / 2;
  const double cy = (static_cast<double>(VALPGE(12)) + VALPGE(10)) / 2;
  int32_t mrec[18] = {};
  mrec[0] = rec[6];
  mrec[1] = rec[1];
  std::copy(colour, colour + 3, mrec + 2);
  mrec[5] = std::bit_cast<int32_t>(dots ? g.wmax : g.w1);
  mrec[6] = std::bit_cast<int32_t>(dots ? g.wmax : g.w2);
  mrec[7] = rec[14], mrec[8] = rec[15], mrec[9] = rec[16];
  mrec[10] = std::bit_cast<int32_t>(g.pw);
  mrec[11] = rec[18], mrec[12] = rec[19];

  PLTSUS(1);
  int save_type = 0, save_driver = 0;
  MRKCPON(save_type, save_driver);
  mrkrec_reset(cx - VALPGE(9), cy - VALPGE(10));
  if (dots) mrkrec_dot(g.wmax, colour);
  else CMKDRW(cx, cy, mrec, status);
  MRKCPOF(save_type, save_driver);
  int32_t pen0[3];
  int st = 0;
  HDWCLR(0, pen0, st);
  MRKCLR(pen0);
  PLTSUS(0);

  umin -= g.s2, umax += g.s2, vmin -= g.s1, vmax += g.s1;
  const float u0 = g.s2 * std::trunc(umin / g.s2) + g.o2;
  const float v0 = g.s1 * std::trunc(vmin / g.s1) + g.o1;
  const bool jitter = g.kind == 5 || g.kind == 7;
  if (jitter) ERAND(jitter_seed(v0));
  const int nu = static_cast<int>(std::trunc((umax - u0 + g.s2) / g.s2));
  const int nv = static_cast<int>(std::trunc((vmax - v0 + g.s1) / g.s1));
  const RingStore store(rings);
  const int nring = static_cast<int>(rings.size());
  status = 0;
  for (int iu = 0; iu < nu && status != -1; ++iu) {
    const float u = u0 + static_cast<float>(iu) * g.s2;
    for (int iv = 0; iv < nv; ++iv) {
      const float v = v0 + static_cast<float>(iv) * g.s1;
      float xp = v * g.f.cosa - u * g.f.sina, yp = v * g.f.sina + u * g.f.cosa;
      if (jitter) {
        xp += (ERAND(0) - 0.5f) * g.s1 * 0.75f;
        yp += (ERAND(0) - 0.5f) * g.s2 * 0.75f;
      }
      int r = -1;
      mrkrec_test(n, x, y, xp, yp, r);
      if (r == 1) {
        if (dots) DRWDOT(xp, yp, g.wmax, colour);
        else CMKDRW(xp, yp, mrec, st);
      } else if (r == 0) {
        TILPAN(0, 0);
        SHDCLR(colour);
        FILPAN(0, 0);
        mrkrec_replay(n, x, y, xp, yp, store.store, nring, status);
        if (status == -1) break;
      }
    }
  }
  mrkrec_clear();
}

void fill_attributes(const int32_t* shade, int pattern) {
  TILPAN(0, 0);
  SHDCLR(shade);
  FILPAN(pattern, 0);
}

}  // namespace

void CSHDRW(const int& n_in, float* x, float* y, int32_t* rec, int& status) {
  status = 0;
  int n = n_in;
  const int kind = rec[0];
  if (n < 4 || (n == 4 && x[1] == x[2] && y[1] == y[2]) || kind == 0) return;
  float parm[12];
  for (int i = 1; i <= 11; ++i) parm[i] = std::bit_cast<float>(rec[6 + i]);
  const int32_t* colour = rec + 2;

  std::vector<Ring> rings;
  if (kind >= 4 && kind <= 7) {
    rings = prepare_rings(n, x, y);
    if (n <= 10000)
      for (const Ring& r : rings) untwist(r.first + 1, r.last + 1, x, y);
  }

  if (kind == 1) {
    int32_t pen0[3];
    int st = 0;
    HDWCLR(0, pen0, st);
    fill_attributes(pen0, rec[1]);
    panel_out(n, x, y);
    return;
  }
  if (kind == 8) {
    fill_attributes(colour, 0);
    panel_out(n, x, y);
    return;
  }
  if (kind >= 9 && kind <= 11) {
    char name[16];
    STRCH(rec + 23, 16, name, 16);
    int tile = 0;
    CSHTLD(name, 16, tile);
    SHDCLR(colour);
    TILBCL(rec + 20);
    FILPAN(0, 0);
    if (kind == 9) tile = -tile;
    if (kind == 11) tile += 10000;
    TILPAN(tile, 0);
    TILSIZ(parm[2], parm[3]);
    panel_out(n, x, y);
    return;
  }

  if (!(parm[3] + parm[5] > 0 && parm[2] + parm[4] >= 0)) return;
  float ang = parm[1] + VALCSH(14);
  if (static_cast<int>(VALMAP(5)) == 2) ang += static_cast<float>(VALMAP(6));
  ang *= 0.017453292f;
  Hatch h;
  h.kind = kind;
  h.f.cosa = std::cos(ang), h.f.sina = std::sin(ang);
  LINCLR(colour);
  DASHPT(rec[5]);
  float pen = 0;
  PENGET(pen);
  const float w1 = parm[2] > 0 ? parm[2] : pen, w2 = parm[3] > 0 ? parm[3] : pen;
  const float wmax = std::max(w1, w2);
  const float g1 = parm[4], g2 = parm[5], o1 = parm[6], o2 = parm[7];
  const bool grid = kind >= 4;
  const float s1 = g1 + (grid ? wmax : w1), s2 = g2 + (grid ? wmax : w2);
  const float pw = parm[11] > 0 ? parm[11] : pen;
  // Hatch lines with no pen at all are drawn one stroke per line at the
  // line's own width; with a pen they are built from strokes of that pen.
  const bool hatch = kind == 2 || kind == 3;
  const bool penless = hatch && pw <= 0;
  if (penless) PENSIZ(w2, w2);
  else PENSIZ(pw, pw);
  PENCAP(rec[18]);
  PENLJN(rec[19]);
  int nstrk = 1;
  float d = 0;
  if (hatch && !penless && w2 > pw) {
    const float m = std::max(std::fabs(h.f.cosa), std::fabs(h.f.sina));
    d = m * m * pw * 0.75f;
    if (static_cast<double>(w2) / d > kMaxSteps) return;  // a pen far too thin for the line
    nstrk = static_cast<int>(w2 / d) + 1;
    d = w2 / static_cast<float>(nstrk);
  }
  std::vector<float> xs(x, x + n), ys(y, y + n);
  float umin = 1.0e32f, umax = -1.0e32f, vmin = 1.0e32f, vmax = -1.0e32f;
  for (int i = 0; i < n; ++i) {
    const float u = h.f.u(xs[i], ys[i]), v = h.f.v(xs[i], ys[i]);
    umin = std::min(umin, u), umax = std::max(umax, u);
    vmin = std::min(vmin, v), vmax = std::max(vmax, v);
  }
  if (kind < 2 || kind > 7) return;  // other kinds set the pen and draw nothing

  if (kind <= 3) {
    // A period of 0 or less across the lines (or along the dashes) would
    // never step over the polygon, and one far below the polygon's extent
    // would not end in time: the layer draws nothing.
    if (s2 <= 0 || (kind == 3 && s1 <= 0)) return;
    if ((umax - umin + 2 * s2) / s2 > kMaxSteps || (kind == 3 && (vmax - vmin) / s1 > kMaxSteps)) return;
    h.w1 = w1, h.g1 = g1, h.s1 = s1;
    umin -= s2, umax += s2;
    float u0 = s2 * std::trunc(umin / s2) + o2;
    if (s1 > 0) h.v0 = s1 * std::trunc(vmin / s1) + o1;
    if (u0 < umin) u0 += s2 * std::ceil((umin - u0) / s2);
    int flip = 0;
    const int lines = u0 <= umax ? static_cast<int>(std::floor((umax - u0) / s2)) + 1 : 0;
    for (int line = 0; line < lines; ++line) {
      const float u = u0 + static_cast<float>(line) * s2;
      for (int k = 0; k < nstrk; ++k) {
        stroke(h, n, xs.data(), ys.data(), u + static_cast<float>(k) * d, flip);
        flip = 1 - flip;
      }
    }
    return;
  }

  // Dots and markers on a grid; a period of 0 or less, or one far below the
  // polygon's extent, draws nothing.
  if (s1 <= 0 || s2 <= 0) return;
  if ((umax - umin + 2 * s2) / s2 * ((vmax - vmin + 2 * s1) / s1) > kMaxCells) return;
  const Grid grid_of{h.f, kind, wmax, w1, w2, s1, s2, o1, o2, pw};
  marker_fill(grid_of, n, x, y, rec, rings, umin, umax, vmin, vmax, status);
}
