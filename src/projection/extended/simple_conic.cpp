// Code 36: the simple (equidistant) conic on the sphere with one or two
// standard parallels, in either hemisphere.
#include <cmath>

#include "projection/extended/extended.h"
#include "projection/extended/numeric.h"

namespace {
// Maps one hemisphere onto a cone whose parallels are evenly spaced arcs. The initialiser works
// with absolute latitudes and fills a static record with the cone constant n and the radii; the
// forward and inverse functions read it and restore the hemisphere through the sign of y and of
// the latitude. A rejected setup leaves the earlier record in place.
struct Csconi {
  double lam0;
  bool north;
  double Ry;
  bool one;  // one standard parallel
  double p1, n, cot_p1, r_cot_p1, G;
};
Csconi csconi;
}  // namespace

int ISCONI(const int&, const int&, const double* p) {
  const char* name = "ISCONI";
  Csconi c{};
  const double R = compro.a;
  c.lam0 = p[2];
  c.north = p[3] > 0;
  c.Ry = c.north ? R : -R;
  c.one = p[14] > 0;
  c.p1 = std::fabs(p[3]);
  if (c.one) {
    c.n = std::sin(c.p1);
    // Refuses parallels within about a millionth of a radian of the equator before the division by
    // the sine.
    if (std::fabs(std::cos(c.p1)) > 1e6 * std::fabs(std::sin(c.p1)))
      return ext_reject(name, "A standard parallel is on the equator.");
    c.cot_p1 = std::cos(c.p1) / std::sin(c.p1);
    c.r_cot_p1 = R * c.cot_p1;
  } else {
    const double p2 = std::fabs(p[5]);
    // Equal parallels leave the cone constant without a value.
    if (p2 == c.p1) return ext_reject(name, "The two standard parallels are equal.");
    // G is the arc radius of the first parallel on a unit sphere. Parallels at 30 and 60 degrees
    // give G = 0.5236 / 0.4226 = 1.239 and n = 0.866 / 1.239 = 0.699.
    c.G = (p2 - c.p1) / (1 - std::cos(p2) / std::cos(c.p1));
    c.n = std::cos(c.p1) / c.G;
  }
  csconi = c;
  return 1;
}

int FSCONI(const double* g, double* xy) {
  const Csconi& c = csconi;
  const double phi = g[1];
  // The hemisphere opposite the first standard parallel is refused, but the equator itself passes.
  if ((c.north && phi < 0) || (!c.north && phi > 0)) return 0;
  const double p = std::fabs(phi);
  const double theta = c.n * (g[0] - c.lam0);
  double xp, yp;
  if (c.one) {
    const double r = c.cot_p1 - (p - c.p1);
    xp = r * std::sin(theta);
    yp = c.cot_p1 - r * std::cos(theta);
  } else {
    const double r = c.G - p + c.p1;
    xp = r * std::sin(theta);
    yp = c.G - r * std::cos(theta);
  }
  xy[0] = compro.a * xp;
  xy[1] = c.Ry * yp;
  return 1;
}

int RSCONI(const double* xy, double* g) {
  const Csconi& c = csconi;
  const double R = compro.a;
  const double x = xy[0];
  const double yp = c.north ? xy[1] : -xy[1];
  double p, lam;
  if (c.one) {
    const double u = c.r_cot_p1 - yp;
    p = c.cot_p1 + c.p1 - std::hypot(x, u) / R;
    lam = c.lam0 + std::atan2(x, u) / c.n;
  } else {
    const double u = c.G * R - yp;
    p = c.G - std::hypot(u, x) / R + c.p1;
    lam = c.lam0 + std::atan2(x, u) / c.n;
  }
  g[0] = lam;
  g[1] = c.north ? p : -p;
  return 1;
}
