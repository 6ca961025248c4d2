// The polygon fill store and its dicing: a polygon within the device's
// point limit is one panel; a larger one is cut by halving its box (or,
// with QORPOLYDICE set, decomposed into trapezoids).
#include "drawing/polydice.h"

#include <cmath>
#include <memory>
#include <new>

#include "drawing/rings.h"
#include "drawing/panels_engine.h"
#include "vkbase/settings.h"

namespace {
constexpr int kStep = 5000;      // points the store grows by
constexpr int kPanelMax = 5000;  // most points of one panel

struct Store {
  DicePolygon poly;
  int capacity = 0;
  std::vector<float> x, y;  // the panel being emitted
  bool ready = false;
  bool trapezoids = false;
};
Store& store() {
  static Store s;
  return s;
}

void panel(const PolydicePanels& out, const int& n, const float* x, const float* y) {
  if (out.panel) out.panel(out.context, n, x, y);
}

// Spread the points into the store's x and y arrays.
Store& load_xy(const DicePolygon& p) {
  Store& s = store();
  s.x.resize(size_t(p.count)), s.y.resize(size_t(p.count));
  for (int i = 0; i < p.count; ++i) s.x[size_t(i)] = p.points[size_t(2 * i)], s.y[size_t(i)] = p.points[size_t(2 * i + 1)];
  return s;
}

void emit(const DicePolygon& p, const PolydicePanels& out) {
  Store& s = load_xy(p);
  panel(out, p.count, s.x.data(), s.y.data());
}

// Halve a box across its longer side (the height on ties): the first half
// is the left or upper part. False when the cut no longer shrinks it.
bool halve(DiceBox& first, DiceBox& second) {
  const float w = float(first.xmax - first.xmin), h = float(first.ymax - first.ymin);
  second = first;
  if (h < w) {
    const double cut = float(float(first.xmin) + 0.5012781f * w);
    if (!(cut > first.xmin && cut < first.xmax)) return false;
    first.xmax = cut, second.xmin = cut;
  } else {
    const double cut = float(float(first.ymin) + 0.5012781f * h);
    if (!(cut > first.ymin && cut < first.ymax)) return false;
    first.ymin = cut, second.ymax = cut;
  }
  return true;
}

// The whole stored polygon as simple rings, filled as trapezoids.
int trapezoids(const PolydicePanels& out) {
  Store& s = store();
  const DicePolygon& p = s.poly;
  std::vector<float> work(p.points.begin(), p.points.begin() + 2 * p.count);
  const size_t room = size_t(p.count) + size_t(p.count) / 3 + 8;
  std::vector<float> rx(room), ry(room);
  std::vector<int> lengths(size_t(std::max(p.count / 3, kMaxRings)) + 1);
  int rings = 0;
  RNGSPR(p.count, work.data(), rings, lengths.data(), rx.data(), ry.data(), 1, 1, 1, 1);
  if (rings <= 0) return 0;
  // Beyond the ring table, or beyond what 32-bit micro-units hold.
  if (rings >= kMaxRings) return 3;
  size_t total = 0;
  for (int r = 0; r < rings; ++r) total += size_t(lengths[size_t(r)]);
  std::vector<int32_t> ix(total), iy(total);
  auto micro = [](double v, int32_t& out) {
    const double m = std::trunc(v * 1e6);
    if (!(std::fabs(m) <= 2147483647.0)) return false;
    out = static_cast<int32_t>(m);
    return true;
  };
  size_t at = 0;
  for (int r = 0; r < rings; ++r) {
    for (int k = 0; k < lengths[size_t(r)]; ++k, ++at) {
      if (std::fabs(rx[at]) >= 2147.48f || std::fabs(ry[at]) >= 2147.48f) return 3;
      const float dx = k == 0 ? rx[at] : rx[at] - rx[at - 1];
      const float dy = k == 0 ? ry[at] : ry[at] - ry[at - 1];
      if (!micro(dx, ix[at]) || !micro(dy, iy[at])) return 3;
    }
  }
  auto each = [](void* context, const int& n, const int32_t* x, const int32_t* y) {
    return polydice_trapezoid(n, x, y, *static_cast<PolydicePanels*>(context));
  };
  PolydicePanels sink = out;
  return trap_decompose(rings, lengths.data(), ix.data(), iy.data(), each, &sink);
}

struct Job {
  std::shared_ptr<DicePolygon> piece;
  DiceBox box;
};

int dice(int limit, const PolydicePanels& out) {
  Store& s = store();
  // The store takes part as a piece that is never released or reused.
  const std::shared_ptr<DicePolygon> whole(&s.poly, [](DicePolygon*) {});
  DiceBox b0;
  auto first = std::make_shared<DicePolygon>(dice_copy_bounds(s.poly, b0));
  std::vector<Job> stack;
  DiceBox second;
  if (!halve(b0, second)) return trapezoids(out);
  stack.push_back({first, second});
  stack.push_back({first, b0});
  first.reset();
  while (!stack.empty()) {
    Job job = std::move(stack.back());
    stack.pop_back();
    const bool last_user = job.piece.get() != &s.poly && job.piece.use_count() == 1;
    std::shared_ptr<DicePolygon> result = last_user ? job.piece : std::make_shared<DicePolygon>();
    int r = dice_clip_polygon(*job.piece, job.box, *result);
    if (r == kDiceInside) result = job.piece;
    if (r == kDiceFailed) {
      result = std::make_shared<DicePolygon>();
      r = dice_clip_polygon(s.poly, job.box, *result);
      if (r == kDiceInside) result = whole;
      if (r == kDiceFailed) return trapezoids(out);
    }
    if (result->count <= limit && result->count <= kPanelMax) {
      if (result->count >= 3) emit(*result, out);
      continue;
    }
    DiceBox half;
    if (!halve(job.box, half)) return trapezoids(out);
    stack.push_back({result, half});
    stack.push_back({result, job.box});
  }
  return 0;
}
}  // namespace

const DicePolygon& polydice_store() { return store().poly; }

void polydice_begin(int& status) {
  Store& s = store();
  if (!s.ready) {
    s.trapezoids = KEVO_getenv("QORPOLYDICE") != nullptr;
    try {
      s.poly.points.resize(2 * kStep);
      s.x.reserve(kStep), s.y.reserve(kStep);
      s.capacity = kStep;
      s.ready = true;
    } catch (const std::bad_alloc&) {
      s.capacity = 0;
    }
  }
  s.poly.count = 0;
  status = 0;
}

void polydice_point(const float& x, const float& y, int& status) {
  Store& s = store();
  // Without its first buffers (or room to grow) the store takes no point.
  if (!s.ready) {
    status = 11;
    return;
  }
  if (s.poly.count >= s.capacity) {
    try {
      s.poly.points.resize(2 * size_t(s.capacity + kStep));
    } catch (const std::bad_alloc&) {
      status = 11;
      return;
    }
    s.capacity += kStep;
  }
  s.poly.points[size_t(2 * s.poly.count)] = x;
  s.poly.points[size_t(2 * s.poly.count + 1)] = y;
  ++s.poly.count;
  status = 0;
}

void polydice_close(int& status) {
  status = 0;
  const DicePolygon& p = store().poly;
  if (p.count == 0) return;
  const float fx = p.points[0], fy = p.points[1];
  if (p.points[size_t(2 * p.count - 2)] != fx || p.points[size_t(2 * p.count - 1)] != fy) polydice_point(fx, fy, status);
}

void polydice_hook() {}

void polydice_end(const int& maxpts, int& status, const PolydicePanels& out) {
  Store& s = store();
  const int limit = maxpts < 1 ? kPanelMax : maxpts;
  status = 0;
  if (s.poly.count <= limit && s.poly.count <= kPanelMax) {
    emit(s.poly, out);
    return;
  }
  status = s.trapezoids ? trapezoids(out) : dice(limit, out);
}

void polydice_shade(int32_t* layer, int& status, PolydiceShader shade) {
  const DicePolygon& p = store().poly;
  Store& s = load_xy(p);
  if (shade) shade(p.count, s.x.data(), s.y.data(), layer, status);
  polydice_hook();
}

int polydice_trapezoid(const int& n, const int32_t* ixs, const int32_t* iys, const PolydicePanels& out) {
  float xs[10], ys[10];
  const int m = std::min(n, 10);
  for (int i = 0; i < m; ++i) xs[i] = float(ixs[i]) * 1e-6f, ys[i] = float(iys[i]) * 1e-6f;
  panel(out, m, xs, ys);
  return 0;
}
