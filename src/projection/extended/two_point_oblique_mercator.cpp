// Code 22: the oblique Mercator on the ellipsoid, defined by two points of
// its central line or by the centre and the azimuth of the central line.
#include <cmath>

#include "projection/extended/extended.h"
#include "projection/extended/numeric.h"

namespace {

// IOBLME fills this one set of constants and FOBLME and ROBLME only read it, so the setup must run
// first, and a second setup replaces the projection for both directions. The g0 pair turns the
// graticule onto the central line; the ac pair turns the (u, v) axes into map axes.
struct Coblme {
  double B, A, E;
  double lam0;  // longitude of the origin
  double gam0;
  double sin_ac, cos_ac;
  double sin_g0, cos_g0;
  double a_over_b, a_over_2b, one_over_b;
};
Coblme coblme;

bool near(double value, double target) { return std::fabs(value - target) < 1e-7; }
bool at_pole(double lat) { return near(lat, EXT_HALF_PI) || near(lat, -EXT_HALF_PI); }
// Arc sine through atan2: v = 1 gives atan2(1, 0), a quarter turn. A value beyond 1 in size makes
// the root NaN, so callers must keep v in range.
double asin2(double v) { return std::atan2(v, std::sqrt(1 - v * v)); }

}  // namespace

int IOBLME(const int&, const int&, const double* p) {
  const char* name = "IOBLME";
  // The work happens on a copy that is stored at the end, so a rejected setup leaves the previous
  // constants in place.
  Coblme c = coblme;
  const double phi0 = p[8];
  if (at_pole(phi0)) return ext_reject(name, "Central point P0 at a pole.");
  const double k0 = p[6];
  compro.scale = k0;
  compro.false_easting = p[9];
  compro.false_northing = p[10];

  const double es = compro.es, a = compro.a;
  const double s = std::sin(phi0), co = std::cos(phi0);
  c.B = std::sqrt(1 + es * co * co * co * co / (1 - es));
  c.A = c.B * k0 * a * std::sqrt(1 - es) / (1 - es * s * s);
  const double t0 = BT0(phi0);
  double D = c.B * std::sqrt(1 - es) / (co * std::sqrt(1 - es * s * s));
  // On the equator B is 1 / sqrt(1 - es), which makes D exactly 1 on paper; rounding can land just
  // below that and turn the root of D * D - 1 into NaN.
  if (D < 1) D = 1;
  // The root takes the sign of the origin's latitude, so that a southern
  // centre lies on its central line.
  double F = D + std::copysign(std::sqrt(D * D - 1), phi0);

  if (p[14] > 0) {
    const double lam1 = p[2], phi1 = p[3], phi2 = p[5];
    double lam2 = p[4];
    if (at_pole(phi1) || near(phi1, 0)) return ext_reject(name, "Base point P1 at a pole");
    if (at_pole(phi2)) return ext_reject(name, "Base point P2 at a pole.");
    // Equal latitudes make L equal H, so P would be zero, and P is the divisor in the origin's
    // longitude.
    if (std::fabs(phi1 - phi2) < 1e-7)
      return ext_reject(name, "Base point P1 and P2 on the same parallel.");
    c.E = F * std::pow(t0, c.B);
    const double H = std::pow(BT0(phi1), c.B);
    const double L = std::pow(BT0(phi2), c.B);
    const double Fp = c.E / H;
    const double G = (Fp - 1 / Fp) / 2;
    const double J = (c.E * c.E - L * H) / (c.E * c.E + L * H);
    const double P = (L - H) / (L + H);
    const double d = lam1 - lam2;
    if (d < -EXT_PI) lam2 -= EXT_TWO_PI;
    else if (d > EXT_PI) lam2 += EXT_TWO_PI;
    c.lam0 = (lam1 + lam2) / 2 - std::atan(J * std::tan(c.B * d / 2) / P) / c.B;
    c.gam0 = std::atan(std::sin(c.B * REDANG(lam1 - c.lam0)) / G);
    c.sin_ac = D * std::sin(c.gam0);
    c.cos_ac = std::sqrt(1 - c.sin_ac * c.sin_ac);
  } else {
    if (std::fabs(phi0) < 1e-7) return ext_reject(name, "Central point P0 at the equator.");
    const double lamc = p[7], alpha = p[11];
    c.E = F * std::pow(t0, c.B);
    const double G = (F - 1 / F) / 2;
    // D is at least 1, so the quotient stays within -1 to 1 and asin2 gets a valid sine.
    c.gam0 = asin2(std::sin(alpha) / D);
    c.lam0 = lamc - asin2(G * std::tan(c.gam0)) / c.B;
    c.sin_ac = std::sin(alpha);
    c.cos_ac = std::cos(alpha);
  }
  c.sin_g0 = std::sin(c.gam0);
  c.cos_g0 = std::cos(c.gam0);
  c.a_over_b = c.A / c.B;
  c.a_over_2b = c.A / (2 * c.B);
  c.one_over_b = 1 / c.B;
  coblme = c;
  return 1;
}

int FOBLME(const double* g, double* xy) {
  const Coblme& c = coblme;
  const double dl = REDANG(g[0] - c.lam0);
  const double phi = g[1];
  double u, v;
  if (EXT_HALF_PI - std::fabs(phi) > 1e-7) {
    const double Q = c.E / std::pow(BT0(phi), c.B);
    const double S = (Q - 1 / Q) / 2, T = (Q + 1 / Q) / 2;
    const double V = std::sin(c.B * dl);
    const double U = (S * c.sin_g0 - V * c.cos_g0) / T;
    // U at 1 or -1 sends the logarithm to infinity, so the point is refused and xy stays
    // unwritten.
    if (std::fabs(std::fabs(U) - 1) < 1e-7) return 0;
    v = c.a_over_2b * std::log((1 - U) / (1 + U));
    // atan2 keeps the quadrant, so points more than a quarter turn from lam0 still get the right
    // u.
    u = c.a_over_b * std::atan2(S * c.cos_g0 + V * c.sin_g0, std::cos(c.B * dl));
  } else {
    // The poles take the limits of the general formulas, which the inverse
    // maps back to the poles.
    u = c.a_over_b * phi;
    v = phi >= 0 ? c.a_over_b * std::log(std::tan(EXT_PI / 4 - c.gam0 / 2))
                 : c.a_over_b * std::log(std::tan(EXT_PI / 4 + c.gam0 / 2));
  }
  xy[0] = v * c.cos_ac + u * c.sin_ac + compro.false_easting;
  xy[1] = u * c.cos_ac - v * c.sin_ac + compro.false_northing;
  return 1;
}

int ROBLME(const double* xy, double* g) {
  const Coblme& c = coblme;
  const double xp = xy[0] - compro.false_easting, yp = xy[1] - compro.false_northing;
  const double v = xp * c.cos_ac - yp * c.sin_ac;
  const double u = yp * c.cos_ac + xp * c.sin_ac;
  // Undoes the logarithm of FOBLME: a point on the central line has v = 0, hence Q = 1, S = 0 and
  // T = 1.
  const double Q = std::exp(-v / c.a_over_b);
  const double S = (Q - 1 / Q) / 2, T = (Q + 1 / Q) / 2;
  const double V = std::sin(u / c.a_over_b);
  const double U = (V * c.cos_g0 + S * c.sin_g0) / T;
  // At a pole the longitude is arbitrary, so lam0 is returned. The test also keeps 1 - U and 1 + U
  // away from zero in the quotient below.
  if (std::fabs(std::fabs(U) - 1) < 1e-7) {
    g[0] = c.lam0;
    g[1] = U >= 0 ? EXT_HALF_PI : -EXT_HALF_PI;
    return 1;
  }
  // FOBLME has Q = E / t^B, so t is (E / Q)^(1 / B); the root of (1 + U) / (1 - U) stands for Q.
  const double t = std::pow(c.E / std::sqrt((1 + U) / (1 - U)), 1 / c.B);
  g[1] = lat_from_t_series(t);
  g[0] = c.lam0 - std::atan2(S * c.cos_g0 - V * c.sin_g0, std::cos(u / c.a_over_b)) / c.B;
  return 1;
}
