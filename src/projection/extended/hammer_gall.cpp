// World projections on the sphere: Hammer-Aitoff (34) and Gall's
// stereographic cylindrical (35).
#include <cmath>

#include "projection/extended/extended.h"
#include "projection/extended/numeric.h"

namespace {
struct Chamme {
  double lam0;
};
Chamme chamme;

struct Cgalls {
  double lam0, x_scale, y_scale;
};
Cgalls cgalls;
}  // namespace

// ---- Hammer-Aitoff ----
int IHAMME(const int&, const int&, const double* p) {
  chamme.lam0 = p[2];
  return 1;
}

int FHAMME(const double* g, double* xy) {
  const double R = compro.a;
  const double h = REDANG(g[0] - chamme.lam0) / 2;
  const double phi = g[1];
  const double den = 1 + std::cos(phi) * std::cos(h);
  // Only the point opposite the centre would make this 0 (the halved
  // longitude keeps it at 1 or more on the boundary meridian).
  if (!(den > 1e-15)) return 0;
  const double D = R * std::sqrt(2 / den);
  xy[0] = 2 * D * std::cos(phi) * std::sin(h);
  xy[1] = D * std::sin(phi);
  return 1;
}

int RHAMME(const double* xy, double* g) {
  const double R = compro.a;
  const double x = xy[0], y = xy[1];
  const double rho = std::sqrt(x * x / 4 + y * y);
  if (rho < 2.220446049250313e-16) {
    g[0] = chamme.lam0;
    g[1] = 0;
    return 1;
  }
  // Beyond twice the radius no point of the sphere maps.
  const double v = rho / (2 * R);
  if (!(v <= 1)) return 0;
  const double z = 2 * std::asin(v);
  g[1] = std::asin(std::sin(z) * y / rho);
  g[0] = chamme.lam0 + 2 * std::atan2(std::sin(z) * x / 2, rho * std::cos(z));
  return 1;
}

// ---- Gall stereographic ----
int IGALLS(const int&, const int&, const double* p) {
  cgalls = {p[2], compro.a / 1.414213562373095, 1.7071067811865475 * compro.a};
  return 1;
}

int FGALLS(const double* g, double* xy) {
  xy[0] = cgalls.x_scale * REDANG(g[0] - cgalls.lam0);
  xy[1] = cgalls.y_scale * std::tan(g[1] / 2);
  return 1;
}

int RGALLS(const double* xy, double* g) {
  g[1] = 2 * std::atan(xy[1] / cgalls.y_scale);
  g[0] = cgalls.lam0 + xy[0] / cgalls.x_scale;
  return 1;
}
