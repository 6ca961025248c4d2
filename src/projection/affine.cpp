// Affine transformation routines.
#include "projection/affine.h"

#include <algorithm>
#include <cmath>

namespace {
enum { A11, A21, A12, A22, A13, A23 };
}

// Both results are formed before either is stored, so xo and yo may be the same variables as x and
// y.
void AFFAPL(const double* m, const double& x, const double& y, double& xo, double& yo, const int&) {
  const double nx = m[A11] * x + m[A12] * y + m[A13];
  const double ny = m[A21] * x + m[A22] * y + m[A23];
  xo = nx;
  yo = ny;
}

// Divides the adjugate by the determinant and works in b, so inverse may be the same array as m. A
// scale of 2 with an x shift of 4 gives a scale of 0.5 and a shift of -8 / 4 = -2.
void AFFINV(const double* m, double* inverse, int& status) {
  const double det = m[A22] * m[A11] - m[A12] * m[A21];
  if (det == 0.0) {
    status = 1;
    return;
  }
  double b[6];
  b[A11] = m[A22] / det;
  b[A12] = -m[A12] / det;
  b[A13] = (m[A23] * m[A12] - m[A13] * m[A22]) / det;
  b[A21] = -m[A21] / det;
  b[A22] = m[A11] / det;
  b[A23] = (m[A13] * m[A21] - m[A23] * m[A11]) / det;
  std::copy_n(b, 6, inverse);
  status = 0;
}

// Solves by elimination without forming the inverse. Both diagonal terms must be nonzero, so a
// quarter turn reports status 1 here although AFFINV can invert it.
void AFFPNV(const double* m, const double& xp, const double& yp, double& x, double& y, int& status) {
  if (m[A11] == 0.0 || m[A22] == 0.0) {
    status = 1;
    return;
  }
  const double r = m[A21] / m[A11];
  const double d = m[A22] - m[A12] * r;
  if (d == 0.0) {
    status = 1;
    return;
  }
  // Subtracting r times the first equation removes x and leaves y alone.
  const double yy = (yp - r * xp + r * m[A13] - m[A23]) / d;
  x = (xp - m[A12] * yy - m[A13]) / m[A11];
  y = yy;
  status = 0;
}

// Signs survive: terms 4 and -8 become 0.5 and -1.
void AFFNRM(const double* m, double* normalised, int& status) {
  const double big = std::max({std::fabs(m[A12]), std::fabs(m[A11]), std::fabs(m[A21]), std::fabs(m[A22])});
  if (big == 0.0) {
    status = 1;
    return;
  }
  double out[6];
  out[A11] = m[A11] / big;
  out[A21] = m[A21] / big;
  out[A12] = m[A12] / big;
  out[A22] = m[A22] / big;
  out[A13] = 0.0;
  out[A23] = 0.0;
  std::copy_n(out, 6, normalised);
  status = 0;
}
