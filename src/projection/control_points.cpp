// Least-squares fits of plane transformations to pairs of control points.
// Affine and similarity fits work on points centred on their first point,
// with exact answers for the identity and a pure scale; the projective fit
// linearises the eight coefficients into one system.
#include "projection/control_points.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "vkbase/messages.h"

namespace {

constexpr double kTiny = 1e-13;

// Gaussian elimination without pivoting on an n x n system with `rhs`
// right-hand sides (a is n x (n + rhs), row major); false on a zero pivot.
bool solve(std::vector<double>& a, int n, int rhs) {
  int cols = n + rhs;
  for (int k = 0; k < n; ++k) {
    double p = a[static_cast<size_t>(k * cols + k)];
    if (p == 0.0) return false;
    for (int i = k + 1; i < n; ++i) {
      double f = a[static_cast<size_t>(i * cols + k)] / p;
      for (int j = k; j < cols; ++j) a[static_cast<size_t>(i * cols + j)] -= f * a[static_cast<size_t>(k * cols + j)];
    }
  }
  for (int r = 0; r < rhs; ++r)
    for (int i = n - 1; i >= 0; --i) {
      double s = a[static_cast<size_t>(i * cols + n + r)];
      for (int j = i + 1; j < n; ++j) s -= a[static_cast<size_t>(i * cols + j)] * a[static_cast<size_t>(j * cols + n + r)];
      a[static_cast<size_t>(i * cols + n + r)] = s / a[static_cast<size_t>(i * cols + i)];
    }
  return true;
}

}  // namespace

// Centre both point sets on their first point.
static void ORTCEN(int n, const double* to, const double* from, std::vector<double>& t, std::vector<double>& f) {
  t.assign(to, to + 2 * n);
  f.assign(from, from + 2 * n);
  for (int i = n - 1; i >= 0; --i)
    for (int c = 0; c < 2; ++c) {
      t[static_cast<size_t>(2 * i + c)] -= to[c];
      f[static_cast<size_t>(2 * i + c)] -= from[c];
    }
}

// The exact identity (1) or pure scale (2) on centred points, else 0.
static int ORTEXA(int n, const std::vector<double>& t, const std::vector<double>& f, double& s) {
  bool identity = true;
  for (int i = 0; i < 2 * n && identity; ++i) {
    double big = std::max(std::fabs(t[static_cast<size_t>(i)]), std::fabs(f[static_cast<size_t>(i)]));
    identity = std::fabs(t[static_cast<size_t>(i)] - f[static_cast<size_t>(i)]) <= kTiny * big;
  }
  if (identity) {
    s = 1.0;
    return 1;
  }
  int k = -1;
  double best = 0;
  for (int i = 0; i < 2 * n; ++i)
    if (std::fabs(f[static_cast<size_t>(i)]) > best) {
      best = std::fabs(f[static_cast<size_t>(i)]);
      k = i;
    }
  if (k < 0) return 0;
  s = t[static_cast<size_t>(k)] / f[static_cast<size_t>(k)];
  for (int i = 0; i < 2 * n; ++i) {
    double fi = f[static_cast<size_t>(i)], ti = t[static_cast<size_t>(i)];
    if (std::fabs(fi) <= kTiny) {
      if (std::fabs(ti) > kTiny) return 0;
    } else if (std::fabs(ti) <= kTiny || std::fabs(s * fi - ti) > kTiny * std::fabs(ti)) {
      return 0;
    }
  }
  return 2;
}

// Move the constant terms back to the uncentred points.
static void ORTUNC(double* m, const double* to, const double* from) {
  m[4] = m[4] - m[0] * from[0] - m[2] * from[1] + to[0];
  m[5] = m[5] - m[1] * from[0] - m[3] * from[1] + to[1];
}

static bool ORTSL3(std::vector<double>& a) { return solve(a, 3, 2); }
static bool ORTSL4(std::vector<double>& a) { return solve(a, 4, 1); }
static bool ORTSL8(std::vector<double>& a) { return solve(a, 8, 1); }

void ORTAFF(int& n, const double* to, const double* from, double* m, int& status) {
  std::vector<double> t, f;
  ORTCEN(n, to, from, t, f);
  double s = 0;
  int exact = ORTEXA(n, t, f, s);
  if (exact) {
    m[0] = m[3] = s;
    m[1] = m[2] = m[4] = m[5] = 0;
  } else {
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0, su = 0, sv = 0, sxu = 0, syu = 0, sxv = 0, syv = 0;
    for (int i = 0; i < n; ++i) {
      double x = f[static_cast<size_t>(2 * i)], y = f[static_cast<size_t>(2 * i + 1)];
      double u = t[static_cast<size_t>(2 * i)], v = t[static_cast<size_t>(2 * i + 1)];
      sx += x; sy += y; sxx += x * x; syy += y * y; sxy += x * y;
      su += u; sv += v; sxu += x * u; syu += y * u; sxv += x * v; syv += y * v;
    }
    std::vector<double> a = {sxx, sxy, sx, sxu, sxv,
                             sxy, syy, sy, syu, syv,
                             sx,  sy,  static_cast<double>(n), su, sv};
    if (!ORTSL3(a)) {
      status = -1;
      return;
    }
    m[0] = a[3]; m[2] = a[8]; m[4] = a[13];
    m[1] = a[4]; m[3] = a[9]; m[5] = a[14];
  }
  m[6] = m[7] = 0;
  ORTUNC(m, to, from);
  status = 0;
}

void ORTSIM(int& n, const double* to, const double* from, double* c, int& status) {
  std::vector<double> t, f;
  ORTCEN(n, to, from, t, f);
  double s = 0;
  double m[8] = {};
  if (ORTEXA(n, t, f, s)) {
    m[0] = m[3] = s;
  } else {
    // Unknowns a, b, c, d; rows from x' = a x + b y + c and y' = -b x + a y + d.
    std::vector<double> a(4 * 5, 0.0);
    for (int i = 0; i < n; ++i) {
      double x = f[static_cast<size_t>(2 * i)], y = f[static_cast<size_t>(2 * i + 1)];
      double u = t[static_cast<size_t>(2 * i)], v = t[static_cast<size_t>(2 * i + 1)];
      const double r1[5] = {x, y, 1, 0, u}, r2[5] = {y, -x, 0, 1, v};
      for (const double* r : {r1, r2})
        for (int p = 0; p < 4; ++p)
          for (int q = 0; q < 5; ++q) a[static_cast<size_t>(p * 5 + q)] += r[p] * r[q];
    }
    if (!ORTSL4(a)) {
      status = -1;
      return;
    }
    m[0] = m[3] = a[4];
    m[2] = a[9];
    m[1] = -a[9];
    m[4] = a[14];
    m[5] = a[19];
  }
  ORTUNC(m, to, from);
  c[0] = m[0];
  c[1] = m[2];
  c[2] = m[4];
  c[3] = m[5];
  status = 0;
}

void ORTPRJ(int& n, const double* to, const double* from, double* m, int& status) {
  // Unknowns m11 m12 m13 m21 m22 m23 m14 m24:
  // u = m11 x + m12 y + m13 - m14 x u - m24 y u, v likewise.
  std::vector<double> a(8 * 9, 0.0);
  for (int i = 0; i < n; ++i) {
    double x = from[2 * i], y = from[2 * i + 1], u = to[2 * i], v = to[2 * i + 1];
    const double r1[9] = {x, y, 1, 0, 0, 0, -x * u, -y * u, u};
    const double r2[9] = {0, 0, 0, x, y, 1, -x * v, -y * v, v};
    for (const double* r : {r1, r2})
      for (int p = 0; p < 8; ++p)
        for (int q = 0; q < 9; ++q) a[static_cast<size_t>(p * 9 + q)] += r[p] * r[q];
  }
  if (!ORTSL8(a)) {
    status = -1;
    return;
  }
  double s[8];
  for (int p = 0; p < 8; ++p) s[p] = a[static_cast<size_t>(p * 9 + 8)];
  m[0] = s[0]; m[2] = s[1]; m[4] = s[2];
  m[1] = s[3]; m[3] = s[4]; m[5] = s[5];
  m[6] = s[6]; m[7] = s[7];
  status = 0;
}

DgtCommon& dgtcmn() {
  static DgtCommon c;
  return c;
}

void DGINIT() {
  DgtCommon& d = dgtcmn();
  d.M[0] = d.M[3] = 1.0;
  d.M[1] = d.M[2] = d.M[4] = d.M[5] = 0.0;
  d.TRNTYP = 1;
}

void DGMATX(int& mode, int& type, double* matrix) {
  DgtCommon& d = dgtcmn();
  if (mode == 1) {
    if (type < 1 || type > 3) FATAL("Invalid TRNTYP (DGMATX)", 23, -1);
    d.TRNTYP = type;
    std::copy(matrix, matrix + 8, d.M);
  } else if (mode == 2) {
    std::copy(d.M, d.M + 8, matrix);
    type = d.TRNTYP;
  }
}

void dg_apply(const double* M, int type, double x, double y, double& xo, double& yo) {
  xo = M[0] * x + M[2] * y + M[4];
  yo = M[1] * x + M[3] * y + M[5];
  if (type == 2) {
    double w = M[6] * x + M[7] * y + 1.0;
    xo /= w;
    yo /= w;
  }
}

void DGTRAN(int& n, const double* to, const double* from, int& type, double& scale, double& inverse_rms,
            double& rms, double* inverse_residuals, double* residuals, int& status) {
  if (type < 1 || type > 3) FATAL("Invalid TRNTYP (DGTRAN)", 23, -1);
  // Fit into a scratch matrix: a failed fit leaves the current one as it was.
  double m[8] = {};
  if (type == 1) {
    ORTAFF(n, to, from, m, status);
  } else if (type == 3) {
    double c[4] = {};
    ORTSIM(n, to, from, c, status);
    m[0] = m[3] = c[0];
    m[2] = c[1];
    m[1] = -c[1];
    m[4] = c[2];
    m[5] = c[3];
  } else {
    ORTPRJ(n, to, from, m, status);
  }
  if (status != 0) return;
  DgtCommon& d = dgtcmn();
  std::copy(m, m + 8, d.M);
  d.TRNTYP = type;
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    double xo, yo;
    dg_apply(m, type, from[2 * i], from[2 * i + 1], xo, yo);
    residuals[i] = std::hypot(xo - to[2 * i], yo - to[2 * i + 1]);
    sum += residuals[i] * residuals[i];
  }
  rms = n > 0 ? std::sqrt(sum / n) : 0.0;
  if (type == 1) {
    scale = std::sqrt(std::fabs(m[3] * m[0] - m[2] * m[1]));
  } else if (type == 3) {
    scale = std::sqrt(m[0] * m[0] + m[2] * m[2]);
  } else {
    // Mean ratio of distances from the first point; points that coincide
    // with the first "from" point carry no ratio and are skipped.
    double acc = 0;
    int k = 0;
    for (int i = 1; i < n; ++i) {
      double df = std::hypot(from[2 * i] - from[0], from[2 * i + 1] - from[1]);
      if (df == 0.0) continue;
      acc += std::hypot(to[2 * i] - to[0], to[2 * i + 1] - to[1]) / df;
      ++k;
    }
    scale = k > 0 ? acc / k : 0.0;
  }
  if (scale == 0.0) scale = 1e-36;
  if (type == 3) {
    inverse_rms = rms / scale;
    return;
  }
  double isum = 0;
  if (type == 1) {
    double inv[8] = {};
    int st = 0;
    ORTAFF(n, from, to, inv, st);
    for (int i = 0; i < n; ++i) {
      double xo = 0, yo = 0;
      if (st == 0) dg_apply(inv, 1, to[2 * i], to[2 * i + 1], xo, yo);
      inverse_residuals[i] = st == 0 ? std::hypot(xo - from[2 * i], yo - from[2 * i + 1]) : 0.0;
      isum += inverse_residuals[i] * inverse_residuals[i];
    }
  } else {
    double m11 = m[0], m21 = m[1], m12 = m[2], m22 = m[3], m13 = m[4], m23 = m[5], m14 = m[6], m24 = m[7];
    for (int i = 0; i < n; ++i) {
      double u = to[2 * i], v = to[2 * i + 1];
      double W = (m22 * m11 - m21 * m12) + (m24 * m21 - m22 * m14) * u + (m14 * m12 - m24 * m11) * v;
      double x = ((m22 - m23 * m24) * u + (m13 * m24 - m12) * v + (m23 * m12 - m22 * m13)) / W;
      double y = ((m14 * m23 - m21) * u + (m11 - m13 * m14) * v + (m13 * m21 - m23 * m11)) / W;
      inverse_residuals[i] = std::hypot(x - from[2 * i], y - from[2 * i + 1]);
      isum += inverse_residuals[i] * inverse_residuals[i];
    }
  }
  inverse_rms = n > 0 ? std::sqrt(isum / n) : 0.0;
}
