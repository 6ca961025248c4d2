// Thick polylines drawn as bundles of thin strokes through DRAW: the
// broad-nib zigzag and concentric outlines with rounded ends.
#include <algorithm>
#include <cmath>
#include <vector>

#include "graphics/igl.h"

namespace {
struct Vec {
  double x = 0, y = 0;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(double k, Vec a) { return {k * a.x, k * a.y}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
double length(Vec a) { return std::hypot(a.x, a.y); }
Vec unit(Vec a) {
  const double l = length(a);
  return l > 0 ? Vec{a.x / l, a.y / l} : Vec{};
}
Vec right_normal(Vec a) { return {a.y, -a.x}; }

// Most samples of one segment and most outlines of one line.
constexpr double kMaxSamples = 100000;
constexpr int kMaxOutlines = 10000;

void draw(Vec p) { DRAW(float(p.x), float(p.y)); }

// The points with segments not longer than epsilon left out.
std::vector<Vec> points_of(int n, const float* x, const float* y) {
  std::vector<Vec> p;
  for (int i = 0; i < n; ++i) {
    const Vec v{x[i], y[i]};
    if (p.empty() || length(v - p.back()) > iglcmn().epsilon) p.push_back(v);
  }
  return p;
}

void zigzag(const std::vector<Vec>& p, int nstep, double step) {
  const Vec nib = (step * nstep) * Vec{0.8660254, 0.5};
  double sign = 1;
  SKIP();
  for (size_t i = 0; i + 1 < p.size(); ++i) {
    const Vec dir = p[i + 1] - p[i];
    const double len = length(dir);
    const Vec u = unit(dir);
    const double ds = std::max(step, len / kMaxSamples);
    for (double d = 0; d <= len; d += ds) {
      draw(p[i] + d * u + sign * nib);
      sign = -sign;
    }
  }
}

// One closed outline at distance d: forward along one side, back along the
// other, rounded at both ends.
void outline(const std::vector<Vec>& p, double d) {
  const int n = static_cast<int>(p.size());
  std::vector<int> walk;
  for (int i = 0; i < n; ++i) walk.push_back(i);
  for (int i = n - 2; i >= 0; --i) walk.push_back(i);
  SKIP();
  Vec first{};
  bool have_first = false;
  auto to = [&](Vec q) {
    if (!have_first) first = q, have_first = true;
    draw(q);
  };
  for (size_t k = 0; k + 1 < walk.size(); ++k) {
    const Vec at = p[static_cast<size_t>(walk[k])];
    const Vec next = p[static_cast<size_t>(walk[k + 1])];
    const Vec prev = k == 0 ? p[1] : p[static_cast<size_t>(walk[k - 1])];
    const Vec pin = k == 0 ? unit(at - p[1]) : unit(at - prev);
    const Vec uout = unit(next - at);
    const double lin = length(at - prev), lout = length(next - at);
    Vec m = 0.5 * (pin + uout);
    m = length(m) < iglcmn().epsilon ? Vec{-pin.y, pin.x} : unit(m);
    const Vec b = right_normal(m);
    const Vec nu = right_normal(uout);
    if (pin.y * m.x - pin.x * m.y < -0.25881904) {
      Vec v = right_normal(pin);
      for (int turn = 0; turn < 12; ++turn) {
        to(at + d * v);
        v = {v.x * 0.8660254 - v.y * 0.5, v.x * 0.5 + v.y * 0.8660254};
        if (dot(v, nu) > 0.95) break;
      }
      to(at + d * nu);
    } else {
      const double c = dot(m, pin), shorter = std::min(lin, lout), longer = std::max(lin, lout);
      if (std::fabs(c) * shorter >= d) {
        to(at + (d / c) * b);
      } else if (longer < d) {
        to(at + d * b);
      } else {
        to(at - shorter * pin + d * right_normal(pin));
        to(at + shorter * uout + d * nu);
      }
    }
  }
  if (have_first) draw(first);
}
}  // namespace

void FATLIN(const int& n, const float* x, const float* y, const int& nstep, const float& step, const int& pentype) {
  if (n < 1) return;
  const std::vector<Vec> p = points_of(n, x, y);
  // Without a positive step neither sampling loop can advance: the centre
  // line alone is drawn.
  if (!(step > 0.0f)) {
    SKIP();
    for (const Vec& q : p) draw(q);
    return;
  }
  if (pentype == 2) return zigzag(p, nstep, step);
  SKIP();
  std::vector<float> cx, cy;
  for (const Vec& q : p) cx.push_back(float(q.x)), cy.push_back(float(q.y));
  POLY(static_cast<int>(cx.size()), cx.data(), cy.data());
  if (p.size() < 2) return;
  const int outlines = std::min(nstep, kMaxOutlines);
  for (int k = 1; k <= outlines; ++k) outline(p, k * double(step));
}
