// Van der Grinten I (code 51, with the cubic inverse) and Hammer-Aitoff
// (code 52), both on a sphere.
#include <cmath>

#include "projection/additional/additional.h"
#include "projection/conventions.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

// Corrects by a single turn: 4 becomes about -2.28, while values beyond three pi stay out of
// range. Exactly pi or -pi is left alone.
double wrap_once(double v) {
  if (v > kPi) return v - kTwoPi;
  if (v < -kPi) return v + kTwoPi;
  return v;
}

// A zero in like counts as positive.
double with_sign(double v, double like) { return like < 0 ? -std::fabs(v) : std::fabs(v); }

}  // namespace

void PRJVG1(int& /*key*/, const int& direction, const double* p, const double* in, double* out, int& status) {
  const double eps = 1.4901161193847656e-08;
  double R = p[0], lon0 = p[4];
  // The definition's false easting and northing (positions 10 and 11).
  double fe = p[9], fn = p[10];
  status = 0;
  if (direction == 0) {
    double lat = in[1];
    double dl = wrap_once(in[0] - lon0);
    // The sine of the construction angle, for example 0.5 at latitude 45 degrees. The cap keeps
    // rounding from making the square root below negative.
    double pp = std::fabs(2.0 * lat / kPi);
    if (pp > 1.0) pp = 1.0;
    double c = std::sqrt(1.0 - pp * pp);
    double x, y;
    // The equator, the central meridian and the poles have their own short forms, because the
    // general one divides by pp and by dl and degenerates at the poles.
    if (std::fabs(lat) < eps) {
      x = R * dl;
      y = 0.0;
    } else if (std::fabs(dl) < eps) {
      x = 0.0;
      y = with_sign(kPi * R * pp / (1.0 + c), lat);
    } else if (std::fabs(std::fabs(lat) - kPi / 2.0) < eps) {
      x = 0.0;
      y = with_sign(kPi * R, lat);
    } else {
      double A = std::fabs(kPi / dl - dl / kPi) / 2.0;
      double G = c / (pp + c - 1.0);
      double P = G * (2.0 / pp - 1.0);
      double Q = A * A + G;
      double P2 = P * P, A2 = A * A;
      // A, G and P are built from magnitudes, so the quadrant is put back from the signs of dl and
      // lat.
      x = with_sign(kPi * R * (A * (G - P2) + std::sqrt(A2 * (G - P2) * (G - P2) - (P2 + A2) * (G * G - P2))) / (P2 + A2), dl);
      y = with_sign(kPi * R * (P * Q - A * std::sqrt((A2 + 1.0) * (P2 + A2) - Q * Q)) / (P2 + A2), lat);
    }
    out[0] = x + fe;
    out[1] = y + fn;
    return;
  }
  double x = in[0] - fe, y = in[1] - fn;
  if (std::fabs(x) < eps && std::fabs(y) < eps) {
    out[0] = lon0;
    out[1] = 0.0;
    return;
  }
  // Scales the map so that its bounding circle has radius 1; the cubic for the latitude is then
  // set up in these units.
  double X = x / (kPi * R), Y = y / (kPi * R);
  double X2 = X * X, Y2 = Y * Y, r2 = X2 + Y2;
  double c1 = -std::fabs(Y) * (1.0 + r2);
  double c2 = c1 - 2.0 * Y2 + X2;
  double c3 = -2.0 * c1 + 1.0 + 2.0 * Y2 + r2 * r2;
  double d = Y2 / c3 + (2.0 * c2 * c2 * c2 / (c3 * c3 * c3) - 9.0 * c1 * c2 / (c3 * c3)) / 27.0;
  double a1 = (c1 - c2 * c2 / (3.0 * c3)) / c3;
  double m1 = 2.0 * std::sqrt(-a1 / 3.0);
  if (a1 * m1 == 0.0) {
    out[0] = 0.0;
    out[1] = 0.0;
    return;
  }
  double arg = 3.0 * d / (a1 * m1);
  // Rounding may carry the cosine slightly outside -1 to 1, where acos has no answer.
  if (std::fabs(arg) > 1.0) arg = arg < 0 ? -1.0 : 1.0;
  double th1 = std::acos(arg) / 3.0;
  // The closed formula divides by X, so a point on the central meridian takes lon0 directly.
  double lon = std::fabs(X) < eps ? lon0
                                  : kPi * (r2 - 1.0 + std::sqrt(1.0 + 2.0 * (X2 - Y2) + r2 * r2)) / (2.0 * X) + lon0;
  // Picks one root of the cubic by its trigonometric solution, the added angle being pi/3, and
  // gives it the sign of Y.
  double lat = std::fabs(Y) < eps ? 0.0 : with_sign(kPi * (-m1 * std::cos(th1 + 1.0471975511965976) - c2 / (3.0 * c3)), Y);
  out[0] = wrap_once(lon);
  out[1] = lat;
}

// Works on half the longitude difference and doubles x afterwards. Unlike PRJVG1 it applies no
// false easting or northing.
void PRJHA(int& /*key*/, const int& direction, const double* p, const double* in, double* out, int& status) {
  double R = p[0], lon0 = p[4];
  status = 0;
  if (direction == 0) {
    double dl = wrap_once(in[0] - lon0);
    double cl = std::cos(in[1]);
    // With dl within half a turn the cosine of its half is not negative, so the denominator stays
    // at 1 or more. At the centre k is 1.
    double k = std::sqrt(2.0 / (1.0 + cl * std::cos(dl / 2.0)));
    out[0] = 2.0 * R * k * cl * std::sin(dl / 2.0);
    out[1] = R * k * std::sin(in[1]);
    return;
  }
  double x = in[0], y = in[1];
  double rho = std::sqrt((x / 2.0) * (x / 2.0) + y * y);
  // Written as a negation so that NaN is caught along with zero; both return the centre and avoid
  // the division by rho below.
  if (!(rho * 2.220446049250313e-16 < rho)) {
    out[0] = lon0;
    out[1] = 0.0;
    return;
  }
  double arg = rho / (2.0 * R);
  // A rho beyond 2R has no arcsine; the limit makes z equal to pi.
  if (std::fabs(arg) > 1.0) arg = arg < 0 ? -1.0 : 1.0;
  double z = 2.0 * std::asin(arg);
  out[0] = wrap_once(2.0 * std::atan2(std::sin(z) * x / 2.0, rho * std::cos(z)) + lon0);
  double s = std::sin(z) * y / rho;
  if (std::fabs(s) > 1.0) s = s < 0 ? -1.0 : 1.0;
  out[1] = std::asin(s);
}
