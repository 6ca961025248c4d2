// Cassini (code 46, sphere or ellipsoid) and the Times projection (code 40,
// sphere).
#include <cmath>

#include "projection/additional/additional.h"
#include "projection/conventions.h"

namespace {

// Turns longitude and latitude in radians into Cassini or Times plane coordinates and back. PRJCAS
// repacks the caller's parameters for cassini_core, which uses closed formulas when e^2 is exactly
// 0 and otherwise series built on the meridian distance. Its ellipsoidal inverse finds the
// footpoint latitude on the central meridian first and corrects from there. PRJTIM needs only a
// radius and the offsets. Neither routine keeps anything between calls, so the constants are
// worked out afresh each time.
constexpr double kNearPole = 1.5707963110869332;

double series_n(double es) {
  double r = std::sqrt(1.0 - es);
  return (1.0 - r) / (1.0 + r);
}

}  // namespace

double cassini_w(const double& es, const double& phi) {
  double s = std::sin(phi);
  return std::sqrt(1.0 - es * s * s);
}

double cassini_mdist(const double& a, const double& es, const double& phi) {
  double n = series_n(es), n2 = n * n, n3 = n2 * n, n4 = n3 * n, n5 = n4 * n;
  // Meridian length from the equator to phi. At phi = pi/2 the sines all take multiples of pi and
  // drop out, leaving the first term; with es = 0 the sum is simply a * phi.
  return a * (phi * (1.0 - n + 5.0 / 4.0 * (n2 - n3) + 81.0 / 64.0 * (n4 - n5)) -
              3.0 / 2.0 * (n - n2 + 7.0 / 8.0 * (n3 - n4) + 55.0 / 64.0 * n5) * std::sin(2.0 * phi) +
              15.0 / 16.0 * (n2 - n3 + 3.0 / 4.0 * (n4 - n5)) * std::sin(4.0 * phi) -
              35.0 / 48.0 * (n3 - n4 + 11.0 / 16.0 * n5) * std::sin(6.0 * phi) +
              315.0 / 512.0 * (n4 - n5) * std::sin(8.0 * phi));
}

double cassini_rho(const double& a, const double& es, const double& phi) {
  double w = cassini_w(es, phi);
  return a * (1.0 - es) / (w * w * w);
}

double cassini_nu(const double& a, const double& es, const double& phi) { return a / cassini_w(es, phi); }

double cassini_footpoint(const double& es, const double& mu) {
  double n = series_n(es), n2 = n * n, n3 = n2 * n, n4 = n3 * n;
  return mu + (3.0 * n / 2.0 - 27.0 * n3 / 32.0) * std::sin(2.0 * mu) +
         (21.0 * n2 / 16.0 - 55.0 * n4 / 32.0) * std::sin(4.0 * mu) + (151.0 * n3 / 96.0) * std::sin(6.0 * mu) +
         (1097.0 * n4 / 512.0) * std::sin(8.0 * mu);
}

// mode 1 forward, 2 inverse; earth = (a, e^2); rec: 1 false easting, 2 false
// northing, 3 central meridian, 6 latitude of origin.
void cassini_core(const int& mode, const double* earth, const double* rec, const double* in, double* out,
                  int& status) {
  status = 0;
  double a = earth[0], es = earth[1];
  double fe = rec[0], fn = rec[1], lon0 = rec[2], phi0 = rec[5];
  if (mode == 1) {
    double lat = in[1];
    // The tangent must stay finite, so a pole is pulled in to kNearPole. Its cosine, about
    // 1.57e-8, still clears the 1e-8 test.
    if (std::fabs(std::cos(lat)) < 1e-08) lat = lat < 0 ? -kNearPole : kNearPole;
    double dl = reduce_lon(in[0] - lon0);
    double x, y;
    if (es == 0.0) {
      double B = std::sin(dl) * std::cos(lat);
      x = std::fabs((1.0 + B) * (1.0 - B)) < 1e-08 ? a * (B < 0 ? -kNearPole : kNearPole) : a * std::asin(B);
      y = a * (std::atan2(std::tan(lat), std::cos(dl)) - phi0);
    } else {
      double M0 = cassini_mdist(a, es, phi0), M = cassini_mdist(a, es, lat);
      double N = cassini_nu(a, es, lat);
      double ep2 = es / (1.0 - es);
      double tl = std::tan(lat);
      // The series runs in A, the longitude difference shrunk by the cosine of the latitude, so
      // its error grows away from the central meridian. On that meridian A = 0 leaves x = 0 and y
      // = M - M0.
      double T = tl * tl, C = ep2 * std::cos(lat) * std::cos(lat), A = dl * std::cos(lat);
      double A2 = A * A;
      x = N * (A - T * A2 * A / 6.0 - (8.0 - T + 8.0 * C) * T * A2 * A2 * A / 120.0);
      y = M - M0 + N * tl * (A2 / 2.0 + (5.0 - T + 6.0 * C) * A2 * A2 / 24.0);
    }
    out[0] = x + fe;
    out[1] = y + fn;
  } else if (mode == 2) {
    double x = in[0] - fe, y = in[1] - fn;
    if (es == 0.0) {
      double D = y / a + phi0;
      out[0] = reduce_lon(std::atan2(std::tan(x / a), std::cos(D)) + lon0);
      out[1] = std::asin(std::cos(x / a) * std::sin(D));
      return;
    }
    double M1 = cassini_mdist(a, es, phi0) + y;
    // Dividing by the quarter meridian makes mu proportional to distance: 0 at the equator, pi/2
    // at the pole. cassini_footpoint then turns it into a latitude.
    double mu = M1 * PRJ_PI / (2.0 * cassini_mdist(a, es, PRJ_HALF_PI));
    double phi1 = cassini_footpoint(es, mu);
    // Both the tangent and the division by cos(phi1) below need a footpoint off the pole.
    if (std::fabs(std::cos(phi1)) < 1e-08) phi1 = phi1 < 0 ? -kNearPole : kNearPole;
    double t1 = std::tan(phi1);
    double T1 = t1 * t1, N1 = cassini_nu(a, es, phi1), R1 = cassini_rho(a, es, phi1), D = x / N1;
    double D2 = D * D;
    out[0] = reduce_lon(lon0 + (D - T1 * D2 * D / 3.0 + (1.0 + 3.0 * T1) * T1 * D2 * D2 * D / 15.0) / std::cos(phi1));
    out[1] = phi1 - (N1 * t1 / R1) * (D2 / 2.0 - (1.0 + 3.0 * T1) * D2 * D2 / 24.0);
  }
}

void PRJCAS(int& /*key*/, const int& direction, const double* p, const double* in, double* out, int& status) {
  // A second parameter of 0, or one equal to the semi-major axis, gives e^2 = 0 and so selects the
  // spherical formulas.
  double earth[2] = {p[0], additional_es(p)};
  double rec[15] = {};
  rec[0] = p[9];
  rec[1] = p[10];
  rec[2] = p[2];
  rec[5] = p[3];
  const int mode = direction != 0 ? 2 : 1;
  cassini_core(mode, earth, rec, in, out, status);
  status = 0;
}

void PRJTIM(int& /*key*/, const int& direction, const double* p, const double* in, double* out,
            int& /*status*/) {
  const double pi = 3.1415926535898;
  const double K = 1.0 + std::sin(pi / 180.0 * 45.0);
  double R = p[0] > 0.0 ? p[0] : prj_spheroid.radius;
  double lon0 = p[2], fe = p[9], fn = p[10];
  if (direction == 0) {
    double t = std::tan(in[1] / 2.0);
    // On the northern half t runs from 0 at the equator to 1 at the pole, so S goes from 0 to 0.5
    // and the half-width from 2.33246 R to 1.789071 R. The pole is therefore drawn as a line.
    double S = std::sin(t * pi / 4.0);
    S *= S;
    out[0] = (in[0] - lon0) / pi * (2.33246 - 1.086778 * S) * R + fe;
    out[1] = t * R * K + fn;
    return;
  }
  double x = in[0] - fe, y = in[1] - fn;
  // y depends on latitude alone, so the latitude is recovered first; the width that x must be
  // divided by follows from it.
  double phi = 2.0 * std::atan(y / (R * K));
  double t = std::tan(phi / 2.0);
  double S = std::sin(t * pi / 4.0);
  S *= S;
  double lon = x * pi / ((2.33246 - 1.086778 * S) * R) + lon0;
  if (lon > pi) lon -= 2.0 * pi;
  else if (lon < -pi) lon += 2.0 * pi;
  out[0] = lon;
  out[1] = phi;
}
