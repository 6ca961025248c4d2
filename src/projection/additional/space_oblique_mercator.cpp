// Space oblique Mercator for the Landsat orbits (code 39): orbit constants by
// satellite and path, Fourier coefficients by Simpson's rule, forward by a
// search for the transformed longitude, inverse by fixed-point iteration.
#include <cmath>

#include "projection/additional/additional.h"
#include "projection/conventions.h"

namespace {

constexpr double kRad = 0.017453292519943295;

// Everything derived from one definition: sa and ca belong to the orbit's inclination, w, q, t, u
// and xj combine it with the eccentricity, and a2, a4, b, c1 and c3 are the Fourier coefficients.
struct SomConst {
  double a = 0, es = 0, fe = 0, fn = 0;
  int satellite = 0, path = 0;
  double sa = 0, ca = 0, p21 = 0;
  double w = 0, q = 0, t = 0, u = 0, xj = 0;
  double a2 = 0, a4 = 0, b = 0, c1 = 0, c3 = 0;
};

// Working state for the whole file. som_init has to fill it before som_series, som_forward or
// som_inverse read it.
SomConst som;

// Satellites up to 3 have 251 paths round the earth, later ones 233. Path 1 of satellite 1 gives
// 128.87 - 360 / 251, about 127.44 degrees.
double node_longitude(const SomConst& k) {
  if (k.satellite <= 3) return 128.87 * kRad - (PRJ_TWO_PI / 251.0) * k.path;
  return 129.30 * kRad - (PRJ_TWO_PI / 233.0) * k.path;
}

// Evaluates the integrands of the five coefficients at one angle. lamp comes in as degrees and is
// left in radians, so a caller must set it afresh each time.
void som_series(double& fb, double& fa2, double& fa4, double& fc1, double& fc3, double& lamp) {
  const SomConst& k = som;
  lamp *= kRad;
  double S = std::sin(lamp) * std::sin(lamp);
  double s = k.p21 * k.sa * std::cos(lamp) * std::sqrt((1.0 + k.t * S) / ((1.0 + k.w * S) * (1.0 + k.q * S)));
  double h = std::sqrt((1.0 + k.q * S) / (1.0 + k.w * S)) *
             ((1.0 + k.w * S) / ((1.0 + k.q * S) * (1.0 + k.q * S)) - k.p21 * k.ca);
  double sq = std::sqrt(k.xj * k.xj + s * s);
  fb = (h * k.xj - s * s) / sq;
  fa2 = fb * std::cos(2.0 * lamp);
  fa4 = fb * std::cos(4.0 * lamp);
  double fc = s * (h + k.xj) / sq;
  fc1 = fc * std::cos(lamp);
  fc3 = fc * std::cos(3.0 * lamp);
}

// The order matters: the inclination and eccentricity terms must be stored before the first add,
// because som_series reads them from the shared state.
void som_init(const double* p) {
  SomConst& k = som;
  k.a = p[0];
  k.es = p[1];
  // The small addition guards truncation: 2.99999999 still becomes 3.
  k.satellite = static_cast<int>(p[2] + 1e-07);
  k.path = static_cast<int>(p[3] + 1e-07);
  k.fe = p[6];
  k.fn = p[7];
  double alpha;
  if (k.satellite <= 3) {
    alpha = 99.092 * kRad;
    k.p21 = 103.2669323 / 1440.0;
  } else {
    alpha = 98.2 * kRad;
    k.p21 = 98.8841202 / 1440.0;
  }
  k.sa = std::sin(alpha);
  k.ca = std::cos(alpha);
  double es = k.es;
  double e2c = es * k.ca * k.ca, e2s = es * k.sa * k.sa;
  double r = (1.0 - e2c) / (1.0 - es);
  k.w = r * r - 1.0;
  k.q = e2s / (1.0 - es);
  k.t = (2.0 - es) * e2s / ((1.0 - es) * (1.0 - es));
  k.u = e2c / (1.0 - es);
  k.xj = (1.0 - es) * (1.0 - es) * (1.0 - es);
  double sb = 0, sa2 = 0, sa4 = 0, sc1 = 0, sc3 = 0;
  double fb, fa2, fa4, fc1, fc3, lam;
  auto add = [&](double deg, double weight) {
    lam = deg;
    som_series(fb, fa2, fa4, fc1, fc3, lam);
    sb += weight * fb;
    sa2 += weight * fa2;
    sa4 += weight * fa4;
    sc1 += weight * fc1;
    sc3 += weight * fc3;
  };
  // Simpson's rule over 0 to 90 degrees in steps of 9, with end weights 1, odd nodes 4 and even
  // nodes 2. The weights add up to 30.
  add(0.0, 1.0);
  for (double d = 9.0; d <= 81.0; d += 18.0) add(d, 4.0);
  for (double d = 18.0; d <= 72.0; d += 18.0) add(d, 2.0);
  add(90.0, 1.0);
  // Dividing by 30 gives the mean of the integrand, and the coefficient of order n is 2/n times
  // its mean. That makes the divisors 30 for a2, 60 for a4, 15 for c1 and 45 for c3, while b is
  // the plain mean.
  k.a2 = sa2 / 30.0;
  k.a4 = sa4 / 60.0;
  k.b = sb / 30.0;
  k.c1 = sc1 / 15.0;
  k.c3 = sc3 / 45.0;
}

// The same slope term as in som_series, but for an angle in radians.
double s_of(const SomConst& k, double lam) {
  double S = std::sin(lam) * std::sin(lam);
  return k.p21 * k.sa * std::cos(lam) * std::sqrt((1.0 + k.t * S) / ((1.0 + k.w * S) * (1.0 + k.q * S)));
}

// Searches for the transformed longitude first, derives the transformed latitude from it, and then
// sums the Fourier terms.
void som_forward(const double* geo, double* xy) {
  const SomConst& k = som;
  double lon = geo[0], lat = geo[1];
  double radln = lon - node_longitude(k);
  // Keeps the latitude just short of the poles, where the tangent would blow up.
  const double lim = (1.0 - 1e-07) * PRJ_HALF_PI;
  if (lat > lim) lat = lim;
  if (lat < -lim) lat = -lim;
  double tlamp = lat >= 0 ? PRJ_HALF_PI : 1.5 * PRJ_PI;
  const double rlm = PRJ_PI * (1.0 / 248.0 + 0.5161290322580645);
  const double rlm2 = rlm + PRJ_TWO_PI;
  double next = tlamp, xlamp = 0.0;
  for (int n = 0;;) {
    double scl = std::cos(radln + k.p21 * tlamp) >= 0 ? 1.0 : -1.0;
    // atan answers within a quarter turn of zero, so this offset selects the branch: a start of
    // pi/2 gives 0 when the cosine is positive and pi when it is negative.
    double xlamt = tlamp - scl * std::sin(tlamp) * PRJ_HALF_PI;
    double cur = tlamp;
    for (int l = 0;;) {
      xlamp = radln + k.p21 * cur;
      double c = std::cos(xlamp);
      // The next line divides by c; near zero the current value is taken as the answer.
      if (std::fabs(c) < 1e-07) {
        next = cur;
        break;
      }
      next = std::atan((std::tan(lat) * (1.0 - k.es) * k.sa + std::sin(xlamp) * k.ca) / c) + xlamt;
      if (std::fabs(std::fabs(cur) - std::fabs(next)) < 1e-07) break;
      cur = next;
      if (++l > 100) break;
    }
    ++n;
    // Accepts a longitude inside the one-turn window from rlm to rlm2. Otherwise the search
    // restarts from 5 pi/2 or pi/2, with three attempts at most.
    if (n >= 3 || (rlm < next && next < rlm2)) break;
    if (next <= rlm) tlamp = 2.5 * PRJ_PI;
    else if (next >= rlm2) tlamp = PRJ_HALF_PI;
  }
  double tlam = next;
  double sl = std::sin(lat), cl = std::cos(lat);
  // Relies on xlamp as left by the last inner pass, so it belongs to the longitude just found.
  double dp = asin_clamped(((1.0 - k.es) * k.ca * sl - k.sa * cl * std::sin(xlamp)) / std::sqrt(1.0 - k.es * sl * sl));
  double tphi = std::log(std::tan(dp / 2.0 + PRJ_PI / 4.0));
  double s = s_of(k, tlam);
  double d = std::sqrt(k.xj * k.xj + s * s);
  xy[0] = k.a * (k.b * tlam + k.a2 * std::sin(2.0 * tlam) + k.a4 * std::sin(4.0 * tlam) - tphi * s / d) + k.fe;
  xy[1] = k.a * (k.c1 * std::sin(tlam) + k.c3 * std::sin(3.0 * tlam) + tphi * k.xj / d) + k.fn;
}

void som_inverse(const double* xy, double* geo) {
  const SomConst& k = som;
  double x = xy[0] - k.fe, y = xy[1] - k.fn;
  double tlon = (x / k.a) / k.b;
  double s = 0.0;
  // Each pass feeds the previous longitude into the Fourier terms and solves the x and y equations
  // for a new one, until the change is below 1e-07 or 100 passes are done.
  for (int i = 0; i < 100; ++i) {
    double sav = tlon;
    s = s_of(k, sav);
    tlon = (x / k.a + (y / k.a) * s / k.xj - k.a2 * std::sin(2.0 * sav) - k.a4 * std::sin(4.0 * sav) -
            (s / k.xj) * (k.c1 * std::sin(sav) + k.c3 * std::sin(3.0 * sav))) / k.b;
    if (std::fabs(tlon - sav) < 1e-07) break;
  }
  double sd = std::sin(tlon);
  double fac = std::exp(std::sqrt(1.0 + s * s / (k.xj * k.xj)) * (y / k.a - k.c1 * sd - k.c3 * std::sin(3.0 * tlon)));
  double tlat = 2.0 * (std::atan(fac) - PRJ_PI / 4.0);
  // Steps off the quarter turn, since tan and the division by cos(tlon) follow. sd keeps the sine
  // from before the step.
  if (std::fabs(std::cos(tlon)) < 1e-07) tlon -= 1e-07;
  double K = std::sin(tlat), K2 = K * K;
  double llon = std::atan(((1.0 - K2 / (1.0 - k.es)) * std::tan(tlon) * k.ca -
                           K * k.sa * std::sqrt((1.0 + k.q * sd * sd) * (1.0 - K2) - K2 * k.u) / std::cos(tlon)) /
                          (1.0 - K2 * (1.0 + k.u)));
  double sl = llon >= 0 ? 1.0 : -1.0;
  double sc = std::cos(tlon) >= 0 ? 1.0 : -1.0;
  // Where cos(tlon) is negative, this moves llon by half a turn into the proper quadrant: 0.5
  // becomes 0.5 - pi, about -2.64.
  llon -= PRJ_HALF_PI * (1.0 - sc) * sl;
  double lat;
  if (std::fabs(k.sa) < 1e-07) {
    lat = asin_clamped(K / std::sqrt((1.0 - k.es) * (1.0 - k.es) + k.es * K2));
  } else {
    lat = std::atan((std::tan(tlon) * std::cos(llon) - k.ca * std::sin(llon)) / ((1.0 - k.es) * k.sa));
  }
  // Takes out the earth's rotation during the orbit and adds the node, reversing how som_forward
  // builds radln and xlamp.
  geo[0] = lon_adjust(llon - k.p21 * tlon + node_longitude(k));
  geo[1] = lat;
}

}  // namespace

// Recomputes all constants on each call, so definitions can alternate freely at the cost of the
// Simpson sums.
void PRJSOM(int& /*key*/, const int& direction, const double* params, const double* in, double* out,
            int& status) {
  som_init(params);
  if (direction != 0) som_inverse(in, out);
  else som_forward(in, out);
  status = 0;
}
