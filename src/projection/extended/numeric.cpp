// Numeric helpers shared by the extended projections (conformal and authalic
// latitudes, spherical and plane triangles, clamped arcsine and arccosine)
// and the eccentricity-free latitude, angle and geocentric helpers.
#include "projection/extended/numeric.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "projection/extended/extended.h"
#include "vkbase/messages.h"

namespace {
// Reduce by whole turns; far-off values are first brought near the range
// so that the loop stays short, and an infinite angle has no reduction.
double reduce_turns(double a) {
  if (std::isnan(a)) return a;
  if (std::isinf(a)) return std::numeric_limits<double>::quiet_NaN();
  if (std::fabs(a) > 64 * EXT_PI) a = std::remainder(a, EXT_TWO_PI);
  return a;
}
}  // namespace

// Both ends of the range are kept, so pi stays pi and -pi stays -pi. An angle of 3.5 pi goes
// through 1.5 pi to -0.5 pi. Not-a-number fails the comparison and comes back unchanged.
double REDANG(const double& angle) {
  double a = reduce_turns(angle);
  while (std::fabs(a) > EXT_PI) a += a > EXT_PI ? -EXT_TWO_PI : EXT_TWO_PI;
  return a;
}

double reduce_angle(const double& angle) {
  double a = reduce_turns(angle);
  for (;;) {
    if (a < -EXT_PI) a += EXT_TWO_PI;
    else if (a > EXT_PI) a -= EXT_TWO_PI;
    else return a;
  }
}

double BT0(const double& latitude) {
  const double e = compro.e;
  const double s = std::sin(latitude);
  const double t2 = ((1 - s) / (1 + s)) * std::pow((1 + e * s) / (1 - e * s), e);
  // The negated test also catches not-a-number, which a plain t2 <= 0 would let through.
  if (!(t2 > 0)) fatalC(" .BT0.E0", 0);
  return std::sqrt(t2);
}

// Replaces an iteration by a four-term sine series added to the conformal latitude chi. The
// coefficients c1 to c4 in compro must already belong to the earth model in force.
double lat_from_t_series(const double& t) {
  const double chi = EXT_HALF_PI - 2 * std::atan(t);
  return chi + compro.c1 * std::sin(2 * chi) + compro.c2 * std::sin(4 * chi) +
         compro.c3 * std::sin(6 * chi) + compro.c4 * std::sin(8 * chi);
}

double authalic_q(const double& latitude) {
  const double e = compro.e;
  const double s = std::sin(latitude);
  // Without eccentricity the expression has the limit 2 sin(latitude).
  if (e < 1e-7) return 2 * s;
  const double es = compro.es;
  return (1 - es) * (s / (1 - es * s * s) - (1 / (2 * e)) * std::log((1 - e * s) / (1 + e * s)));
}

double COMBET(const double& d, const double& latitude) {
  const double v = authalic_q(latitude) / d;
  const double w = 1 - v * v;
  if (!(w >= 0)) fatalC(" COMBET.E1", 0);
  // A ratio of exactly 1 makes w zero; the quotient is then infinite and its arctangent is the
  // right angle wanted.
  return std::atan(v / std::sqrt(w));
}

double lat_from_authalic(const double& beta) {
  const double es = compro.es;
  const double e4 = es * es;
  return beta + es * ((0.333333333333 + 0.172222222222 * es + 0.102579365079 * e4) *
                          std::sin(2 * beta) +
                      (0.0638888888889 + 0.0664021164021 * es) * es * std::sin(4 * beta) +
                      0.0167768959436 * e4 * std::sin(6 * beta));
}

double sphere_distance(const double& lon1, const double& lat1, const double& lon2,
                       const double& lat2) {
  const double c = std::cos(lon2 - lon1) * std::cos(lat2) * std::cos(lat1) +
                   std::sin(lat2) * std::sin(lat1);
  const double w = 1 - c * c;
  if (!(w > 0)) return 0;
  // The two-argument arctangent keeps distances beyond a quarter turn right, where c is negative.
  return std::atan2(std::sqrt(w), c);
}

// Uses the half-angle formula with the semiperimeter s. Sides 3, 4, 5 give s = 6 and d = 3, 2, 1;
// for the third angle q = 3 * 2 / (1 * 6) = 1, so it is 2 * atan(1) = 90 degrees.
int plane_triangle_angles(const double* sides, const double&, double* angles) {
  const double s = (sides[0] + sides[1] + sides[2]) / 2;
  const double d[3] = {s - sides[0], s - sides[1], s - sides[2]};
  double out[3];
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3, k = (i + 2) % 3;
    const double q = d[j] * d[k] / (d[i] * s);
    if (!(d[i] > 0) || !(q > 0)) {
      std::fill(angles, angles + 3, 0.0);
      return 0;
    }
    out[i] = 2 * std::atan(std::sqrt(q));
  }
  // The results are copied only after all three angles have passed, so the caller gets a full set
  // or zeros.
  std::copy(out, out + 3, angles);
  return 1;
}

int sphere_triangle_angles(const double* sides, const double& tolerance, double* angles) {
  const double s = (sides[0] + sides[1] + sides[2]) / 2;
  double out[3];
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3, k = (i + 2) % 3;
    // q is the squared sine of half the angle opposite side i. Three sides of 90 degrees give s =
    // 135 and q = 0.5, hence an angle of 90 degrees. The tolerance turns away triangles that are
    // nearly flat, where q nears 0 or 1.
    const double q = std::sin(sides[j] - s) * std::sin(sides[k] - s) /
                     (std::sin(sides[j]) * std::sin(sides[k]));
    if (!(q >= tolerance) || !(1 - q >= tolerance)) {
      std::fill(angles, angles + 3, 0.0);
      return 0;
    }
    out[i] = 2 * std::atan(std::sqrt(q) / std::sqrt(1 - q));
  }
  std::copy(out, out + 3, angles);
  return 1;
}

// Input beyond 1 in magnitude, as rounding can produce, acts as 1 with its sign: 1.2 gives 0 and
// -1.2 gives pi.
double arccos_clamped(const double& x) {
  const double w = std::fabs(x) > 1 ? 1.0 : std::fabs(x);
  return std::atan2(std::sqrt(1 - w * w), x);
}

double arcsin_clamped(const double& x) {
  const double w = std::fabs(x) > 1 ? 1.0 : std::fabs(x);
  return std::atan2(x, std::sqrt(1 - w * w));
}

void gauss_radius(const double& latitude) {
  // compro.a is replaced only for ellipsoid code 0 with the switch on. An initialiser that copied
  // the radius earlier keeps its old value.
  if (compro.ellipsoid != 0 || compro.gauss_switch == 0) return;
  const int row = std::clamp(std::abs(compro.gauss_spheroid), 0, 27);
  const double a = compro.sphrds[row], b = compro.sphrds[28 + row];
  const double c = std::cos(latitude);
  // The radius runs from b at the equator, where the cosine is 1, to a * a / b at the poles.
  compro.a = (a * a / b) / (1 + ((a * a - b * b) / (b * b)) * c * c);
}

double t_of_latitude(const double& e, const double& latitude) {
  const double s = std::sin(latitude);
  return std::sqrt(std::pow((1 + e * s) / (1 - e * s), e) * (1 - s) / (1 + s));
}

int nearly_equal(const double& a, const double& b) {
  const double big = std::max(std::fabs(a), std::fabs(b));
  // The tolerance is relative to the larger value, so against 0 only an exact 0 counts as equal.
  return std::fabs(a - b) <= 1.4901161193847656e-08 * big ? 1 : 0;
}

void GEOCEN(const int& direction, double& longitude, double& latitude, double& x, double& y,
            double& z, const double& a, const double& es) {
  if (direction == 0) {
    const double s = std::sin(latitude);
    const double n = a / std::sqrt(1 - es * s * s);
    x = n * std::cos(latitude) * std::cos(longitude);
    y = n * std::cos(latitude) * std::sin(longitude);
    z = (1 - es) * n * s;
    return;
  }
  const double p = std::sqrt(x * x + y * y);
  const double zero = 0;
  longitude = nearly_equal(p, zero) ? 0 : std::atan2(y, x);
  const double b = a * std::sqrt(1 - es);
  // For a point on the surface theta is the reduced latitude, which makes the formula below exact
  // without iteration.
  const double theta = std::atan2(a * z, b * p);
  const double st = std::sin(theta), ct = std::cos(theta);
  latitude = std::atan2(z + (es * a / std::sqrt(1 - es)) * st * st * st, p - es * a * ct * ct * ct);
}
