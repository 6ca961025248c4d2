// The New Zealand map grid (code 42) and the modified stereographic grid of
// Alaska (code 44): complex polynomials around a fixed origin; and the
// series between geodetic and conformal latitude they share.
#include <cmath>
#include <complex>

#include "projection/additional/additional.h"
#include "projection/conventions.h"

namespace {

using cplx = std::complex<double>;

// New Zealand map grid (International 1924, origin 41 S 173 E).
constexpr double kNzA = 6378388.0;
// Both directions of the New Zealand grid use this shortened constant, so degrees and radians
// cancel on a round trip. Changing it in one place alone would shift the results.
constexpr double kNzDeg = 57.295779515;
constexpr double kNzFe = 2510000.0;
constexpr double kNzFn = 6023150.0;
constexpr double kNzLat = -41.0;
constexpr double kNzLon = 173.0;

// Powers 1 to 10 of the latitude difference. There is no constant term, so the origin maps to 0.
const double nz_a[10] = {0.6399175073,  -0.1358797613, 0.063294409, -0.02526853, 0.0117879,
                         -0.0055161,    0.0026906,     -0.001333,   0.00067,     -0.00034};
const cplx nz_b[6] = {{0.7557853228, 0.0},       {0.249204646, 0.003371507}, {-0.001541739, 0.041058560},
                      {-0.10162907, 0.01727609}, {-0.26623489, -0.36249218}, {-0.6870983, -1.1651967}};
// Approximate inverse of nz_b, used for a starting value that nz_inverse then refines. The first
// terms are reciprocals: 1 / 0.7557853228 is about 1.3231270.
const cplx nz_c[6] = {{1.3231270439, 0.0},       {-0.577245789, -0.007809598}, {0.508307513, -0.112208952},
                      {-0.15094762, 0.18200602}, {1.01418179, 1.64497696},     {1.9660549, 2.5127645}};
// Inverse series of nz_a, in powers 1 to 9.
const double nz_d[9] = {1.5627014243, 0.5185406398, -0.03333098, -0.1052906, -0.0368594,
                        0.007317,     0.01220,      0.00394,     -0.0013};

// Alaska: centre 64 N 152 W; coefficients of the Clarke 1866 form.
constexpr double kAkLat = 1.117010721276371;
constexpr double kAkLon = -2.652900463031381;
const cplx ak_ab[6] = {{0.9945303, 0.0},        {0.0052083, -0.0027404}, {0.0072721, 0.0048181},
                       {-0.0151089, -0.1932526}, {0.0642675, -0.1381226}, {0.3582802, -0.2884586}};

// Turns the latitude difference into an isometric one by the real series, joins it with the
// longitude difference as one complex number, and sends that through the polynomial nz_b.
void nz_forward(const double* geo, double* xy) {
  // The series expects units of 100000 arc seconds: 40 S is one degree from the origin and gives
  // 3600 / 100000 = 0.036.
  double dphi = (geo[1] * kNzDeg - kNzLat) * 3600.0 / 100000.0;
  double dpsi = 0.0, pw = 1.0;
  for (double a : nz_a) {
    pw *= dphi;
    dpsi += a * pw;
  }
  double dlam = lon_adjust(geo[0] - kNzLon / kNzDeg);
  // Latitude is the real part and longitude the imaginary one, which is why easting comes from
  // z.imag() and northing from z.real() below.
  cplx zeta(dpsi, dlam), z(0.0, 0.0), zp(1.0, 0.0);
  for (const cplx& b : nz_b) {
    zp *= zeta;
    z += b * zp;
  }
  xy[0] = kNzFe + kNzA * z.imag();
  xy[1] = kNzFn + kNzA * z.real();
}

void nz_inverse(const double* xy, double* geo) {
  cplx z((xy[1] - kNzFn) / kNzA, (xy[0] - kNzFe) / kNzA);
  if (z.real() == 0.0 && z.imag() == 0.0) {
    geo[0] = kNzLon / kNzDeg;
    geo[1] = kNzLat / kNzDeg;
    return;
  }
  cplx zeta(0.0, 0.0), zp(1.0, 0.0);
  for (const cplx& c : nz_c) {
    zp *= z;
    zeta += c * zp;
  }
  // Two Newton steps on nz_b, written as one quotient: the sum of (n-1) b zeta^n plus z, over the
  // sum of n b zeta^(n-1). Both sums must use the old zeta, so it is replaced after the inner
  // loop.
  for (int step = 0; step < 2; ++step) {
    cplx num = z, den(0.0, 0.0), pw(1.0, 0.0);  // pw = zeta^(n-1)
    for (int n = 1; n <= 6; ++n) {
      den += static_cast<double>(n) * nz_b[n - 1] * pw;
      pw *= zeta;  // now zeta^n
      if (n >= 2) num += static_cast<double>(n - 1) * nz_b[n - 1] * pw;
    }
    zeta = num / den;
  }
  double dpsi = zeta.real(), dlam = zeta.imag();
  double dphi = 0.0, pw = 1.0;
  for (double d : nz_d) {
    pw *= dpsi;
    dphi += d * pw;
  }
  // Undoes the scaling of the forward series: 0.036 becomes 1 degree, hence 40 S.
  geo[1] = (dphi * 100000.0 / 3600.0 + kNzLat) / kNzDeg;
  geo[0] = lon_adjust(kNzLon / kNzDeg + dlam);
}

double ak_reduce(double lon) { return reduce_lon(lon); }

// Projects the conformal latitude stereographically about the centre, then bends the result with
// the complex polynomial ak_ab. No false easting or northing is added, so the centre maps to (0,
// 0).
void ak_forward(double a, double es, const double* geo, double* xy) {
  double chi = conformal_lat(es, geo[1]);
  double chi1 = conformal_lat(es, 64.0 * 0.017453292519943295);
  double dl = ak_reduce(geo[0] - kAkLon);
  // At the centre the denominator is 2 and k is 1. It falls to zero at the point opposite the
  // centre, which has no image.
  double k = 2.0 / (1.0 + std::sin(chi1) * std::sin(chi) + std::cos(chi1) * std::cos(chi) * std::cos(dl));
  cplx w(k * std::cos(chi) * std::sin(dl), k * (std::cos(chi1) * std::sin(chi) - std::sin(chi1) * std::cos(chi) * std::cos(dl)));
  cplx z(0.0, 0.0), pw(1.0, 0.0);
  for (const cplx& c : ak_ab) {
    pw *= w;
    z += c * pw;
  }
  xy[0] = a * z.real();
  xy[1] = a * z.imag();
}

// Newton's method recovers the stereographic point from the polynomial, then the spherical inverse
// and geodetic_lat give the position. Starting at w works because the first coefficient,
// 0.9945303, is close to 1.
void ak_inverse(double a, double es, const double* xy, double* geo) {
  cplx w(xy[0] / a, xy[1] / a), zeta = w;
  for (int count = 1;; ++count) {
    cplx f(0.0, 0.0), df(0.0, 0.0), pw(1.0, 0.0);  // pw = zeta^(j-1)
    for (int j = 1; j <= 6; ++j) {
      df += static_cast<double>(j) * ak_ab[j - 1] * pw;
      pw *= zeta;
      f += ak_ab[j - 1] * pw;
    }
    f -= w;
    cplx delta = -f / df;
    // Tested before the step is applied, so the last small delta is dropped and at most 49
    // corrections are made.
    if (std::abs(delta) <= 1e-08 || count >= 50) break;
    zeta += delta;
  }
  double rho = std::abs(zeta);
  // At the centre the direction is undefined and the formula for s would divide by zero.
  if (rho <= 1e-08) {
    geo[0] = kAkLon;
    geo[1] = kAkLat;
    return;
  }
  double chi1 = conformal_lat(es, 64.0 * 0.017453292519943295);
  // Angular distance from the centre on the sphere: a rho of 2 gives 90 degrees.
  double c = 2.0 * std::atan(rho / 2.0);
  double s = std::cos(c) * std::sin(chi1) + zeta.imag() * std::sin(c) * std::cos(chi1) / rho;
  // Rounding can push s just past 1, where asin would return NaN.
  if (std::fabs(s) > 1.0) s = s < 0 ? -1.0 : 1.0;
  double chi = std::asin(s);
  geo[0] = ak_reduce(kAkLon + std::atan2(zeta.real() * std::sin(c),
                                         rho * std::cos(chi1) * std::cos(c) - std::sin(chi1) * zeta.imag() * std::sin(c)));
  geo[1] = geodetic_lat(es, chi);
}

}  // namespace

// Series in the squared eccentricity, kept to its fourth power. With es 0 the latitude comes back
// unchanged, and the equator and the poles stay where they are.
double conformal_lat(const double& es, const double& phi) {
  double e4 = es * es, e6 = e4 * es, e8 = e6 * es;
  return phi - (es / 2.0 + 5.0 * e4 / 24.0 + 3.0 * e6 / 32.0 + 281.0 * e8 / 5760.0) * std::sin(2.0 * phi) +
         (5.0 * e4 / 48.0 + 7.0 * e6 / 80.0 + 697.0 * e8 / 11520.0) * std::sin(4.0 * phi) -
         (13.0 * e6 / 480.0 + 461.0 * e8 / 13440.0) * std::sin(6.0 * phi) +
         (1237.0 * e8 / 161280.0) * std::sin(8.0 * phi);
}

// Reverse series of conformal_lat, cut at the same power, so a round trip agrees to within the
// dropped terms.
double geodetic_lat(const double& es, const double& chi) {
  double e4 = es * es, e6 = e4 * es, e8 = e6 * es;
  return chi + (es / 2.0 + 5.0 * e4 / 24.0 + e6 / 12.0 + 13.0 * e8 / 360.0) * std::sin(2.0 * chi) +
         (7.0 * e4 / 48.0 + 29.0 * e6 / 240.0 + 811.0 * e8 / 11520.0) * std::sin(4.0 * chi) +
         (7.0 * e6 / 120.0 + 81.0 * e8 / 1120.0) * std::sin(6.0 * chi) +
         (4279.0 * e8 / 161280.0) * std::sin(8.0 * chi);
}

// Sets key to 1 and takes nothing from the parameters, as the grid has its own fixed earth. Any
// nonzero direction means inverse.
void PRJNZG(int& key, const int& direction, const double* /*params*/, const double* in, double* out,
            int& status) {
  key = 1;
  if (direction != 0) nz_inverse(in, out);
  else nz_forward(in, out);
  status = 0;
}

// The semi-major axis comes straight from the parameters, while the squared eccentricity goes
// through additional_es.
void PRJASK(int& /*key*/, const int& direction, const double* params, const double* in, double* out,
            int& status) {
  double a = params[0], es = additional_es(params);
  if (direction != 0) ak_inverse(a, es, in, out);
  else ak_forward(a, es, in, out);
  status = 0;
}
