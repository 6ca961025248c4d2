// Equidistant conic (codes 54 and 55) and Bonne (code 41) on the ellipsoid,
// with the closed-form footpoint latitude they share.
#include <cmath>
#include <cstring>
#include <vector>

#include "projection/additional/additional.h"
#include "projection/conventions.h"

namespace {

// Projects with the equidistant conic and with Bonne, whose parallels are circular arcs placed by
// meridian distance. The forward routines turn latitude into that distance and then into a radius;
// the inverses rebuild the radius, get the distance back, divide it by this factor and pass the
// result to footpoint, so no iteration is needed. PRJEQC computes its constants on each call,
// while PRJBON keeps them in bonne_slots and hands the caller a key to them.
double rect_divisor(double es) { return 1.0 - es / 4.0 - 3.0 * es * es / 64.0 - 5.0 * es * es * es / 256.0; }

// Footpoint latitude of a rectifying latitude mu.
double footpoint(double es, double mu) {
  double r = std::sqrt(1.0 - es);
  double e1 = (1.0 - r) / (1.0 + r);
  double e2 = e1 * e1, e3 = e2 * e1, e4 = e3 * e1;
  // Adds the difference between geodetic and rectifying latitude as a sine series: with e^2 =
  // 0.00669438, mu = 45 degrees becomes about 45.144 degrees.
  return mu + (3.0 * e1 / 2.0 - 27.0 * e3 / 32.0) * std::sin(2.0 * mu) +
         (21.0 * e2 / 16.0 - 55.0 * e4 / 32.0) * std::sin(4.0 * mu) + (151.0 * e3 / 96.0) * std::sin(6.0 * mu) +
         (1097.0 * e4 / 512.0) * std::sin(8.0 * mu);
}

double m_of(double es, double phi) {
  double s = std::sin(phi);
  return std::cos(phi) / std::sqrt(1.0 - es * s * s);
}

// Bonne's constants; one slot per set-up so that each side of a
// transformation keeps its own (the side's key names its slot).
struct BonneConst {
  // The raw parameters are kept so that a later set-up with the same values can find this slot.
  double params[15];
  double a = 0, e = 0, es = 0, e0 = 1, e1 = 0, e2 = 0, e3 = 0;
  double lon0 = 0, phi1 = 0, fe = 0, fn = 0, m1 = 0, ml1 = 0;
};
std::vector<BonneConst> bonne_slots;

BonneConst bonne_setup(const double* p) {
  BonneConst k;
  // Copies 15 values, so p must point to at least that many.
  std::memcpy(k.params, p, sizeof k.params);
  const EarthModel earth = select_earth(p);
  k.a = earth.a;
  k.e = earth.e;
  k.es = earth.es;
  k.e0 = earth.e0;
  k.e1 = earth.e1;
  k.e2 = earth.e2;
  k.e3 = earth.e3;
  k.lon0 = p[2];
  k.phi1 = p[3];
  k.fe = p[9];
  k.fn = p[10];
  k.m1 = parallel_m(k.e, std::sin(k.phi1), std::cos(k.phi1));
  k.ml1 = meridian_dist(k.e0, k.e1, k.e2, k.e3, k.phi1);
  return k;
}

}  // namespace

double eqc_mdist(const double& es, const double& phi) {
  double e4 = es * es, e6 = e4 * es;
  // e0 is the same polynomial as rect_divisor; the two must stay equal, or the inverse will not
  // return the latitude the forward routine was given.
  double e0 = 1.0 - es / 4.0 - 3.0 * e4 / 64.0 - 5.0 * e6 / 256.0;
  double e1 = 3.0 * es / 8.0 + 3.0 * e4 / 32.0 + 45.0 * e6 / 1024.0;
  double e2 = 15.0 * e4 / 256.0 + 45.0 * e6 / 1024.0;
  double e3 = 35.0 * e6 / 3072.0;
  return e0 * phi - e1 * std::sin(2.0 * phi) + e2 * std::sin(4.0 * phi) - e3 * std::sin(6.0 * phi);
}

void PRJEQC(int& /*key*/, const int& direction, const double* p, const double* in, double* out,
            int& status) {
  double a = p[0], es = additional_es(p);
  // The false easting and northing sit at positions 6 and 7 here, not at 9 and 10 as for Bonne.
  double lon0 = p[2], phi0 = p[3], phi1 = p[4], phi2 = p[5], fe = p[6], fn = p[7];
  double ml0 = a * eqc_mdist(es, phi0), ml1 = a * eqc_mdist(es, phi1), m1 = m_of(es, phi1);
  double n;
  // p[14], not the projection code, chooses between two standard parallels and one.
  if (p[14] != 0.0) {
    double ml2 = a * eqc_mdist(es, phi2), m2 = m_of(es, phi2);
    // ml1 and ml2 already carry the factor a, so the a in front cancels it. Parallels at equal
    // distances either side of the equator, such as 30 and -30 degrees, give m1 = m2 and n = 0,
    // which is refused below.
    n = a * (m1 - m2) / (ml2 - ml1);
  } else {
    n = std::sin(phi1);
  }
  // One standard parallel on the equator (or two equal ones) leave no cone.
  if (n == 0.0 || !std::isfinite(n)) {
    status = -1;
    return;
  }
  // G is the distance from equator to cone apex along the meridian, divided by a. On a sphere with
  // one parallel at 30 degrees, n = 0.5 and G = 0.5236 + 0.8660 / 0.5 = 2.2557.
  double G = ml1 / a + m1 / n;
  double rho0 = a * G - ml0;
  status = 0;
  if (direction == 0) {
    double theta = n * reduce_lon(in[0] - lon0);
    double rho = a * (G - eqc_mdist(es, in[1]));
    out[0] = rho * std::sin(theta) + fe;
    out[1] = rho0 - rho * std::cos(theta) + fn;
    return;
  }
  double x = in[0] - fe, y = in[1] - fn;
  // For a southern cone n, rho0 and rho are negative. Both arguments change sign to match;
  // otherwise a point on the central meridian would get theta = pi instead of 0.
  double theta = n >= 0 ? std::atan2(x, rho0 - y) : std::atan2(-x, y - rho0);
  double rho = std::sqrt((rho0 - y) * (rho0 - y) + x * x);
  if (n < 0) rho = -rho;
  double mu = (G - rho / a) / rect_divisor(es);
  out[0] = reduce_lon(theta / n + lon0);
  out[1] = footpoint(es, mu);
}

void PRJBON(int& key, const int& direction, const double* p, const double* in, double* out, int& status) {
  // A key within range skips the set-up and p is not read, so a caller changing parameters must
  // pass 0 again. Keys are 1-based.
  if (key <= 0 || key > static_cast<int>(bonne_slots.size())) {
    BonneConst c = bonne_setup(p);
    int slot = 0;
    for (size_t i = 0; i < bonne_slots.size() && slot == 0; ++i)
      if (std::memcmp(bonne_slots[i].params, p, sizeof c.params) == 0 && bonne_slots[i].a == c.a &&
          bonne_slots[i].es == c.es)
        slot = static_cast<int>(i) + 1;
    if (slot == 0) {
      if (bonne_slots.size() >= 64) bonne_slots.clear();  // bounded: old keys then set up again
      bonne_slots.push_back(c);
      slot = static_cast<int>(bonne_slots.size());
    }
    key = slot;
  }
  // The reference is taken after any push_back, which could have moved the slots.
  const BonneConst& k = bonne_slots[static_cast<size_t>(key - 1)];
  status = 0;
  double a = k.a;
  if (direction == 0) {
    double lat = in[1];
    double dl = lon_adjust(in[0] - k.lon0);
    double sl = std::sin(lat);
    double m = parallel_m(k.e, sl, std::cos(lat));
    double x, y;
    // With the standard parallel on the equator the apex lies at infinity and sin(phi1) would be a
    // zero divisor, so the parallels become straight lines.
    if (k.phi1 == 0.0) {
      x = a * m * dl;
      y = a * meridian_dist(k.e0, k.e1, k.e2, k.e3, lat);
    } else {
      double ml = a * meridian_dist(k.e0, k.e1, k.e2, k.e3, lat);
      double top = a * k.m1 / std::sin(k.phi1);
      double rho = top + a * k.ml1 - ml;
      // The angle is chosen so that the arc rho * E equals a * m * dl, the true length along the
      // parallel.
      double E = a * m * dl / rho;
      x = std::fabs(sl) > 1.0 - 1e-10 ? 0.0 : rho * std::sin(E);
      y = top - rho * std::cos(E);
    }
    out[0] = x + k.fe;
    out[1] = y + k.fn;
    return;
  }
  double x = in[0] - k.fe, y = in[1] - k.fn;
  double phi, lon;
  if (k.phi1 == 0.0) {
    phi = footpoint(k.es, y / (a * rect_divisor(k.es)));
    double cphi = std::cos(phi), sphi = std::sin(phi);
    lon = x * std::sqrt(1.0 - k.es * sphi * sphi) / (a * cphi);
  } else {
    // For a southern standard parallel top and rho are negative; s restores rho's sign and keeps
    // the arctangent in the right quadrant.
    double s = k.phi1 >= 0 ? 1.0 : -1.0;
    double top = a * k.m1 / std::sin(k.phi1);
    double rho = s * std::sqrt((top - y) * (top - y) + x * x);
    double ml = top + a * k.ml1 - rho;
    phi = footpoint(k.es, ml / (a * rect_divisor(k.es)));
    double m = parallel_m(k.e, std::sin(phi), std::cos(phi));
    lon = rho * std::atan2(s * x, s * (top - y)) / (a * m);
  }
  // At a pole every longitude is the same point: take the central meridian
  // instead of dividing by a vanishing parallel radius.
  if (!std::isfinite(lon) || std::fabs(std::fabs(phi) - PRJ_HALF_PI) <= 1e-10) lon = 0.0;
  out[0] = lon_adjust(lon + k.lon0);
  out[1] = phi;
}
