// Code 24: the bipolar oblique conic conformal projection of the Americas
// on the sphere, with its fixed published constants.
#include <cmath>

#include "projection/extended/extended.h"
#include "projection/extended/numeric.h"

namespace {

// Moves points between longitude and latitude on a sphere of radius compro.a and the map, using
// two oblique cones, one about each pole, that meet along a common line. IBIPOL fills the shared
// cbipol and has to run before FBIPOL and RBIPOL, which only read it. The forward picks a cone by
// the azimuth at pole B, finds the point in axes centred on the join and then rotates it. The
// inverse undoes the rotation, picks the cone by the sign of xp and iterates for the radius.
struct Cbipol {
  double lamB, sinB, cosB;  // pole B
  double lamA, sinA, cosA;  // pole A
  double n, inv_n, FR, T, rhoc, zAB, AzBA, AzAB, sin_psi, cos_psi;
};
Cbipol cbipol;

constexpr double kLamA = 1.9198621;  // magnitude of the longitude of pole A
constexpr int kMaxSteps = 1000;      // the radius settles in a few steps

// Values within 1e-6 of magnitude 1 are kept just inside it.
double clamp_unit(double v) {
  // 1.0000005 becomes 0.999999, so a later 1 - w * w stays positive; 1.5 passes through unchanged
  // and still ends as not a number.
  const double m = std::fabs(v);
  return m > 0.999999 && m < 1.000001 ? std::copysign(0.999999, v) : v;
}

}  // namespace

int IBIPOL(const double*) {
  const double R = compro.a;
  Cbipol& c = cbipol;
  c.lamB = -0.3489494;
  c.sinB = c.cosB = 0.7071067811865475;
  c.lamA = -kLamA;
  c.sinA = std::sin(-0.3490658);
  c.cosA = std::cos(-0.3490658);
  c.n = 0.63056;
  c.inv_n = 1 / c.n;
  c.FR = 1.89725 * R;
  c.T = 1.27247;
  c.rhoc = 1.20709 * R;
  c.zAB = 1.8151424;
  c.AzBA = 1.8226183;
  c.AzAB = 0.8165004;
  c.sin_psi = std::sin(0.7997093);
  c.cos_psi = std::cos(0.7997093);
  return 1;
}

int FBIPOL(const double* g, double* xy) {
  const Cbipol& c = cbipol;
  const double lam = g[0], phi = g[1];
  // Both azimuths need tan(phi), so the geographic poles are refused. The negated comparison, here
  // and below, also refuses a value that is not a number.
  if (!(std::fabs(std::cos(phi)) >= 1e-7)) return 0;
  double xp, yp;
  double cz = c.sinB * std::sin(phi) + c.cosB * std::cos(phi) * std::cos(c.lamB - lam);
  if (!(1 - cz * cz >= 0)) return 0;
  const double zB = std::atan(std::sqrt(1 - cz * cz) / cz);
  const double AzB = std::atan2(std::sin(c.lamB - lam),
                                c.cosB * std::tan(phi) - c.sinB * std::cos(c.lamB - lam));
  // In this branch theta runs from 0 up to 0.63056 * (1.8226183 + pi), about 3.13 and so below pi.
  // xp is therefore never negative, which is the sign RBIPOL tests to choose the same cone.
  if (AzB <= c.AzBA) {
    const double rho = c.FR * std::pow(std::tan(zB / 2), c.n);
    const double w = (std::pow(std::tan((c.zAB - zB) / 2), c.n) + std::pow(std::tan(zB / 2), c.n)) / c.T;
    if (!(1 - w * w >= 0)) return 0;
    const double alpha = std::atan(std::sqrt(1 - w * w) / w);
    const double theta = c.n * (c.AzBA - AzB);
    const double r = std::fabs(theta) < alpha ? rho / std::cos(alpha - theta) : rho;
    xp = r * std::sin(theta);
    yp = r * std::cos(theta) - c.rhoc;
  } else {
    const double dl = lam + kLamA;
    cz = c.sinA * std::sin(phi) + c.cosA * std::cos(phi) * std::cos(dl);
    if (!(1 - cz * cz >= 0)) return 0;
    const double zA = std::atan(std::sqrt(1 - cz * cz) / cz);
    const double AzA = std::atan2(std::sin(dl), c.cosA * std::tan(phi) - c.sinA * std::cos(dl));
    const double rho = c.FR * std::pow(std::tan(zA / 2), c.n);
    const double w = (std::pow(std::tan((c.zAB - zA) / 2), c.n) + std::pow(std::tan(zA / 2), c.n)) / c.T;
    if (!(1 - w * w >= 0)) return 0;
    const double alpha = std::atan(std::sqrt(1 - w * w) / w);
    const double theta = c.n * (c.AzAB - AzA);
    const double r = std::fabs(theta) < alpha ? rho / std::cos(alpha + theta) : rho;
    xp = r * std::sin(theta);
    yp = c.rhoc - r * std::cos(theta);
  }
  xy[0] = -xp * c.cos_psi - yp * c.sin_psi;
  xy[1] = xp * c.sin_psi - yp * c.cos_psi;
  return 1;
}

int RBIPOL(const double* xy, double* g) {
  const Cbipol& c = cbipol;
  if (!std::isfinite(xy[0]) || !std::isfinite(xy[1])) return 0;
  // The forward's rotation matrix is orthogonal, so its transpose undoes it.
  const double xp = -xy[0] * c.cos_psi + xy[1] * c.sin_psi;
  const double yp = -xy[0] * c.sin_psi - xy[1] * c.cos_psi;
  const bool cone_b = xp >= 0;
  const double u = cone_b ? c.rhoc + yp : c.rhoc - yp;
  // This rho is the forward's r, already divided by the cosine; the loop looks for the forward's
  // rho, starting from the same value.
  const double rho = std::hypot(xp, u);
  const double theta = std::atan2(xp, u);
  double r = rho, z = 0;
  for (int step = 0;; ++step) {
    if (step > kMaxSteps || !std::isfinite(r)) return 0;
    z = 2 * std::atan(std::pow(r / c.FR, c.inv_n));
    const double w =
        clamp_unit((std::pow(std::tan(z / 2), c.n) + std::pow(std::tan((c.zAB - z) / 2), c.n)) / c.T);
    const double alpha = std::atan(std::sqrt(1 - w * w) / w);
    // At or beyond alpha the forward left the radius unadjusted, so the z just computed stands.
    if (!(std::fabs(theta) < alpha)) break;
    const double r2 = cone_b ? rho * std::cos(alpha - theta) : rho * std::cos(alpha + theta);
    if (!(std::fabs(r2 - r) > 10)) break;
    r = r2;
  }
  double lam, phi;
  if (cone_b) {
    const double Az = c.AzBA - theta / c.n;
    const double s = clamp_unit(c.sinB * std::cos(z) + c.cosB * std::sin(z) * std::cos(Az));
    phi = std::asin(s);
    lam = c.lamB - std::atan2(std::sin(Az), c.cosB / std::tan(z) - c.sinB * std::cos(Az));
  } else {
    const double Az = c.AzAB - theta / c.n;
    const double s = clamp_unit(c.sinA * std::cos(z) + c.cosA * std::sin(z) * std::cos(Az));
    phi = std::asin(s);
    lam = std::atan2(std::sin(Az), c.cosA / std::tan(z) - c.sinA * std::cos(Az)) - kLamA;
  }
  g[0] = lam;
  g[1] = phi;
  return 1;
}
