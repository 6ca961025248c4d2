// Azimuthal projections of the extended package: the stereographic on the
// ellipsoid in oblique or polar view (32) and the gnomonic on the sphere (27).
#include <cmath>

#include "projection/extended/extended.h"
#include "projection/extended/numeric.h"

namespace {

// Converts between longitude and latitude in radians and plane coordinates for two views centred
// on a chosen point. Each initialiser turns its parameter array into a static record that the
// matching forward and inverse functions read, so it must run before them, and a second call
// replaces the first setup. The stereographic functions split into an oblique and a polar branch
// and also take the eccentricity from compro on every call, while the gnomonic ones need only
// their own record. A return of 0 means that the point has no image or no solution.
struct Cstero {
  double lam0, phi1, sin_phi1, cos_phi1;
  bool polar, north, pole_scale;
  double m1, chi1, sin_chi1, cos_chi1, K, cos_chi1_over_K;
  double Kp;  // polar view
};
Cstero cstero;

struct Cgnomo {
  double lam0, phi1, R, sin_phi1, cos_phi1;
};
Cgnomo cgnomo;

constexpr int kMaxSteps = 1000;  // the latitude iterations settle in a few

double conformal_lat(double s, double e) {
  return 2 * std::atan(std::sqrt(((1 + s) / (1 - s)) * std::pow((1 - e * s) / (1 + e * s), e))) -
         EXT_HALF_PI;
}

}  // namespace

// ---- stereographic ----
int ISTERO(const int&, const int&, const double* p) {
  Cstero c{};
  const double a = compro.a, e = compro.e, es = compro.es;
  c.lam0 = p[2];
  c.phi1 = p[3];
  const double k0 = p[6];
  compro.scale = k0;
  c.sin_phi1 = std::sin(c.phi1);
  c.cos_phi1 = std::cos(c.phi1);
  if (p[4] == 0) {
    const double s = c.sin_phi1;
    c.m1 = c.cos_phi1 / std::sqrt(1 - es * s * s);
    c.chi1 = conformal_lat(s, e);
    c.K = 2 * a * k0 * c.m1;
    c.sin_chi1 = std::sin(c.chi1);
    c.cos_chi1 = std::cos(c.chi1);
    c.cos_chi1_over_K = c.cos_chi1 / c.K;
  } else {
    c.polar = true;
    double phic = p[5];
    c.pole_scale = phic == c.phi1;
    c.north = p[4] > 0;
    // A southern view is handled as its northern mirror image, so one set of formulas serves both
    // poles. FSTERO and RSTERO must flip their input and output signs to match.
    if (!c.north) {
      phic = -phic;
      c.lam0 = -c.lam0;
      c.phi1 = -c.phi1;
      c.sin_phi1 = -c.sin_phi1;
    }
    if (!c.pole_scale) {
      const double s = std::sin(phic);
      const double mc = std::cos(phic) / std::sqrt(1 - es * s * s);
      const double tc = std::sqrt(((1 - s) / (1 + s)) * std::pow((1 + e * s) / (1 - e * s), e));
      c.Kp = a * mc / tc;
    } else {
      // At the pole mc and tc both go to 0, so their quotient is replaced by its limit, scaled by
      // k0. With e = 0 this is 2 * a * k0.
      c.Kp = 2 * a * k0 / std::sqrt(std::pow(1 + e, 1 + e) * std::pow(1 - e, 1 - e));
    }
  }
  cstero = c;
  return 1;
}

int FSTERO(const double* g, double* xy) {
  const Cstero& c = cstero;
  const double e = compro.e;
  double lam = g[0], phi = g[1];
  // With lam0 = 10 and lam = 40 degrees in a southern view, both are negated and dl is -30. The x
  // of -rho / 2 then becomes +rho / 2 when the signs are turned back below.
  if (c.polar && !c.north) {
    phi = -phi;
    lam = -lam;
  }
  const double dl = lam - c.lam0;
  const double s = std::sin(phi);
  if (!c.polar) {
    const double chi = conformal_lat(s, e);
    const double den = 1 + c.sin_chi1 * std::sin(chi) + c.cos_chi1 * std::cos(chi) * std::cos(dl);
    // The point opposite the centre has no image.
    if (!(den > 1e-15)) return 0;
    const double A = c.K / (c.cos_chi1 * den);
    xy[0] = A * std::cos(chi) * std::sin(dl);
    xy[1] = A * (c.cos_chi1 * std::sin(chi) - c.sin_chi1 * std::cos(chi) * std::cos(dl));
    return 1;
  }
  // Nor has the pole opposite the view.
  if (!(1 + s > 0)) return 0;
  const double t = std::sqrt(((1 - s) / (1 + s)) * std::pow((1 + e * s) / (1 - e * s), e));
  const double rho = c.Kp * t;
  double x = rho * std::sin(dl), y = -rho * std::cos(dl);
  if (!c.north) {
    x = -x;
    y = -y;
  }
  xy[0] = x;
  xy[1] = y;
  return 1;
}

int RSTERO(const double* xy, double* g) {
  const Cstero& c = cstero;
  const double e = compro.e;
  double x = xy[0], y = xy[1];
  if (!std::isfinite(x) || !std::isfinite(y)) return 0;
  if (!c.polar) {
    const double rho = std::hypot(x, y);
    double chi, lam;
    // Both formulas below need a direction from the centre, and the latitude divides by rho, so a
    // point this close is taken as the centre itself.
    if (rho < 0.01) {
      chi = c.chi1;
      lam = c.lam0;
    } else {
      const double ce = 2 * std::atan(rho * c.cos_chi1_over_K);
      chi = std::asin(std::cos(ce) * c.sin_chi1 + y * std::sin(ce) * c.cos_chi1 / rho);
      lam = c.lam0 + std::atan2(x * std::sin(ce),
                                rho * c.cos_chi1 * std::cos(ce) - y * c.sin_chi1 * std::sin(ce));
    }
    double phi = chi;
    for (int step = 0;; ++step) {
      if (step > kMaxSteps) return 0;
      const double s = std::sin(phi);
      // The latitude stands on both sides of the equation, so it is found by repeated substitution
      // starting from chi. With e = 0 the power is 1 and the first pass already returns chi.
      const double next =
          2 * std::atan(std::tan(EXT_PI / 4 + chi / 2) * std::pow((1 + e * s) / (1 - e * s), e / 2)) -
          EXT_HALF_PI;
      const bool done = !(std::fabs(next - phi) > 1e-9);
      phi = next;
      if (done) break;
    }
    g[0] = lam;
    g[1] = phi;
    return 1;
  }
  if (!c.north) {
    x = -x;
    y = -y;
  }
  const double rho = std::hypot(x, y);
  double lam, phi;
  if (rho < 0.01) {
    lam = c.lam0;
    phi = c.phi1;
  } else {
    const double t = rho / c.Kp;
    phi = EXT_HALF_PI - 2 * std::atan(t);
    for (int step = 0;; ++step) {
      if (step > kMaxSteps) return 0;
      const double s = std::sin(phi);
      const double next =
          EXT_HALF_PI - 2 * std::atan(t * std::pow((1 - e * s) / (1 + e * s), e / 2));
      const bool done = !(std::fabs(next - phi) > 1e-9);
      phi = next;
      if (done) break;
    }
    lam = reduce_angle(c.lam0 + std::atan2(x, -y));
  }
  if (!c.north) {
    phi = -phi;
    lam = -lam;
  }
  g[0] = lam;
  g[1] = phi;
  return 1;
}

// ---- gnomonic ----
int IGNOMO(const int&, const int&, const double* p) {
  cgnomo = {p[2], p[3], compro.a, std::sin(p[3]), std::cos(p[3])};
  return 1;
}

int FGNOMO(const double* geo, double* xy) {
  const Cgnomo& c = cgnomo;
  const double dl = geo[0] - c.lam0, phi = geo[1];
  double g = c.sin_phi1 * std::sin(phi) + c.cos_phi1 * std::cos(phi) * std::cos(dl);
  // g is the cosine of the angular distance from the centre. Rounding may carry it slightly past
  // 1, which is pulled back, while a larger excess is refused.
  if (g > 1) {
    if (!(g - 1 < 1e-6)) return 0;
    g = 1;
  }
  if (g < -1) {
    if (!(g + 1 > -1e-6)) return 0;
    g = -1;
  }
  // On or beyond the horizon (rounding included, a right angle from the
  // centre gives a cosine of about 1e-17) there is no image.
  if (!(g > 1e-12)) return 0;
  xy[0] = c.R * std::cos(phi) * std::sin(dl) / g;
  xy[1] = c.R * (c.cos_phi1 * std::sin(phi) - c.sin_phi1 * std::cos(phi) * std::cos(dl)) / g;
  return 1;
}

int RGNOMO(const double* xy, double* geo) {
  const Cgnomo& c = cgnomo;
  const double x = xy[0], y = xy[1];
  // Points less than sqrt(10), about 3.16 units, from the centre return the centre, which also
  // keeps rho from being 0 in the division below.
  if (x * x + y * y < 10) {
    geo[0] = c.lam0;
    geo[1] = c.phi1;
    return 1;
  }
  const double rho = std::hypot(x, y);
  const double cc = std::atan(rho / c.R);
  double s = std::cos(cc) * c.sin_phi1 + y * std::sin(cc) * c.cos_phi1 / rho;
  // The limit also holds results away from the poles: asin(0.9999999) is about 0.026 degrees short
  // of 90.
  if (std::fabs(s) > 0.9999999) s = std::copysign(0.9999999, s);
  geo[1] = std::asin(s);
  geo[0] = c.lam0 + std::atan2(x * std::sin(cc), rho * c.cos_phi1 * std::cos(cc) - y * c.sin_phi1 * std::sin(cc));
  return 1;
}
