// Code 30: the cylindrical equal-area projection in its normal, oblique
// (two points, or centre and azimuth) and transverse aspects, on the sphere
// and on the ellipsoid.
#include <cmath>

#include "projection/extended/extended.h"
#include "projection/extended/numeric.h"

namespace {

// Maps longitude and latitude to equal-area cylindrical coordinates and back, choosing formulas by
// aspect and by whether compro describes a sphere or an ellipsoid. ICYLIN reads the parameters,
// reduces the oblique forms to the pole of their central great circle and stores the constants in
// ccylin. FCYLIN and RCYLIN only read that record, but RCYLIN also takes the scale from compro, so
// the two belong to the same initialisation. On the ellipsoid, latitudes pass through an auxiliary
// latitude beta, and the oblique aspects add a short sine series along the central line.
struct Ccylin {
  bool normal, oblique, transverse, two_point, centre_azimuth;
  double lamp, phip, sin_phip, cos_phip, tan_phip;
  double betap, sin_betap, cos_betap, qp;
  double A, B, C, B2, C4;
  double r_cos_s, r_over_cos_s;  // sphere, normal
  double rk0, r_over_k0, r_over_2k0, qp_r_over_2k0;
};
Ccylin ccylin;

constexpr int kMaxSteps = 1000;

// Series of the ellipsoidal oblique aspects for Clarke 1866 and for the
// International 1924 spheroid (a0..a3, b0..b3, c0..c3).
constexpr double kRows[2][12] = {
    {0.9991507126, -0.0008471537, 2.1283e-06, -5.4e-09, -0.000141209, -0.0001411258, 8.39e-08,
     6e-10, -4.35e-08, -5.79e-08, -1.44e-08, 0},
    {0.9991565046, -0.0008413907, 2.0994e-06, -5.3e-09, -0.0001402483, -0.0001401661, 8.27e-08,
     6e-10, -4.29e-08, -5.71e-08, -1.42e-08, 0}};
constexpr double kEsRow[2] = {0.006768657997291094, 0.006722670022333322};

// The coefficients for the eccentricity in force: the quadratic in e
// squared through the two tabulated spheroids and the sphere (A = 1, B = C
// = 0), exact at all three.
void series(double es, double phip, double& A, double& B, double& C) {
  const double e1 = kEsRow[0], e2 = kEsRow[1];
  // Each weight is 1 at its own node and 0 at the other two; at es = e1, for instance, l1 is 1
  // while l0 and l2 vanish. The sphere's row is 1 followed by zeros, so l0 enters only the first
  // coefficient.
  const double l0 = (es - e1) * (es - e2) / (e1 * e2);
  const double l1 = es * (es - e2) / (e1 * (e1 - e2));
  const double l2 = es * (es - e1) / (e2 * (e2 - e1));
  double r[12];
  for (int i = 0; i < 12; ++i) r[i] = (i == 0 ? l0 : 0) + l1 * kRows[0][i] + l2 * kRows[1][i];
  const double u = 2 * phip;
  const double c1 = std::cos(u), c2 = std::cos(2 * u), c3 = std::cos(3 * u);
  A = r[0] + r[1] * c1 + r[2] * c2 + r[3] * c3;
  B = r[4] + r[5] * c1 + r[6] * c2 + r[7] * c3;
  C = r[8] + r[9] * c1 + r[10] * c2 + r[11] * c3;
}

// Longitude and latitude of the pole of the great circle through two points.
void two_point_pole(double lam1, double phi1, double lam2, double phi2, double& lamp, double& phip) {
  // For points at longitude 0, latitude 45 and longitude 90, latitude 0 this gives longitude 0 and
  // latitude -45, which is 90 degrees from both.
  lamp = std::atan2(std::cos(phi1) * std::sin(phi2) * std::cos(lam1) -
                        std::sin(phi1) * std::cos(phi2) * std::cos(lam2),
                    std::sin(phi1) * std::cos(phi2) * std::sin(lam2) -
                        std::cos(phi1) * std::sin(phi2) * std::sin(lam1));
  phip = std::atan(-std::cos(lamp - lam1) / std::tan(phi1));
}

// Brings down values up to 3 pi, so 450 degrees becomes 90 and 270 becomes -90; values below -pi
// are returned as they are.
double reduce_pole_lon(double l) {
  if (l > EXT_TWO_PI) l -= EXT_TWO_PI;
  if (l > EXT_PI) l -= EXT_TWO_PI;
  return l;
}

}  // namespace

int ICYLIN(const int&, const int&, const double* p) {
  const char* name = "ICYLIN";
  Ccylin c{};
  // Only the oblique and transverse aspects use this factor, and they divide by it. The normal
  // aspect on the sphere never reads it, and on the ellipsoid it is replaced below.
  compro.scale = p[6];
  const double form = p[14];
  // The form is compared exactly, so 0, 1 and -1 are the only values accepted.
  if (form == 0) c.normal = true;
  else if (form == 1.0) c.oblique = c.two_point = true;
  else if (form == -1.0) {
    if (std::fabs(std::fabs(p[7]) - EXT_HALF_PI) < 1e-7) c.transverse = true;
    else c.oblique = c.centre_azimuth = true;
  } else {
    return ext_reject(name, "Incorrect aspect or type.");
  }
  if (c.two_point && compro.spheroid == 21) return ext_reject(name, "Incorrect spheriod code.");

  const double R = compro.a;
  const double phis = p[3];
  if (compro.ellipsoid == 0) {
    if (c.normal) {
      c.lamp = p[2];
      c.r_cos_s = R * std::cos(phis);
      c.r_over_cos_s = R / std::cos(phis);
    } else if (c.two_point) {
      two_point_pole(p[2], p[3], p[4], p[5], c.lamp, c.phip);
    } else if (c.centre_azimuth) {
      const double phic = p[8], alpha = p[11];
      c.phip = arcsin_clamped(std::cos(phic) * std::sin(alpha));
      c.lamp = std::atan2(-std::cos(alpha), -std::sin(alpha) * std::sin(phic)) + p[7];
    } else {
      c.lamp = p[7];
      c.phip = p[8];
    }
    if (c.oblique) {
      // The sphere formulas measure longitude from the meridian 90 degrees east of the pole, not
      // from the pole's own.
      c.lamp = reduce_pole_lon(c.lamp + EXT_HALF_PI);
      // Both poles define the same great circle, so a southern one is exchanged for its antipode:
      // latitude -45 with shifted longitude 90 becomes latitude 45 with longitude -90.
      if (c.phip < 0) {
        c.phip = -c.phip;
        c.lamp = reduce_pole_lon(c.lamp + EXT_PI);
      }
    }
  } else {
    // The ellipsoid has no transverse aspect of its own: a centre on the
    // quarter meridians is an oblique aspect about that centre.
    if (c.transverse) {
      c.transverse = false;
      c.oblique = c.centre_azimuth = true;
    }
    const double half_pi = EXT_HALF_PI;
    c.qp = authalic_q(half_pi);
    if (c.normal) {
      c.lamp = p[2];
      const double s = std::sin(phis);
      // The scale follows from the standard parallel: at 30 degrees with es = 0.0067687 it is
      // about 0.86676. It must be set before k0 is read below.
      compro.scale = std::cos(phis) / std::sqrt(1 - compro.es * s * s);
    } else {
      if (c.two_point) {
        const double b1 = COMBET(c.qp, p[3]), b2 = COMBET(c.qp, p[5]);
        two_point_pole(p[2], b1, p[4], b2, c.lamp, c.betap);
      } else {
        const double betac = COMBET(c.qp, p[8]), alpha = p[11];
        c.lamp = std::atan2(-std::cos(alpha), -std::sin(alpha) * std::sin(betac)) + p[7];
        c.betap = arcsin_clamped(std::cos(betac) * std::sin(alpha));
      }
      c.sin_betap = std::sin(c.betap);
      c.cos_betap = std::cos(c.betap);
      // The series is expressed in geodetic latitude, so the pole's beta is converted back first.
      c.phip = lat_from_authalic(c.betap);
      series(compro.es, c.phip, c.A, c.B, c.C);
    }
    const double k0 = compro.scale;
    c.r_over_2k0 = R / (2 * k0);
    c.qp_r_over_2k0 = c.qp * R / (2 * k0);
    // Factors from differentiating the series B sin(2 lp) + C sin(4 lp) with respect to lp.
    c.B2 = 2 * c.B;
    c.C4 = 4 * c.C;
  }
  const double k0 = compro.scale;
  c.rk0 = R * k0;
  c.r_over_k0 = R / k0;
  c.sin_phip = std::sin(c.phip);
  c.cos_phip = std::cos(c.phip);
  c.tan_phip = std::tan(c.phip);
  // A rejected set of parameters returns before this point and leaves the previous record in
  // place, though compro.scale may already have changed.
  ccylin = c;
  return 1;
}

int FCYLIN(const double* g, double* xy) {
  const Ccylin& c = ccylin;
  const double phi = g[1];
  // Reducing the difference keeps points just across the 180 degree meridian next to their
  // neighbours on the map.
  const double dl = REDANG(g[0] - c.lamp);
  double x, y;
  if (compro.ellipsoid == 0) {
    if (c.normal) {
      x = c.r_cos_s * dl;
      y = c.r_over_cos_s * std::sin(phi);
    } else if (c.oblique) {
      x = c.rk0 * std::atan2(c.cos_phip * std::tan(phi) + c.sin_phip * std::sin(dl), std::cos(dl));
      y = c.r_over_k0 * (c.sin_phip * std::sin(phi) - c.cos_phip * std::cos(phi) * std::sin(dl));
    } else {
      x = c.r_over_k0 * std::cos(phi) * std::sin(dl);
      // phip holds the origin latitude in the transverse aspect, not a pole.
      y = c.rk0 * (std::atan2(std::tan(phi), std::cos(dl)) - c.phip);
    }
  } else if (c.normal) {
    x = c.rk0 * dl;
    y = c.r_over_2k0 * authalic_q(phi);
  } else {
    const double beta = COMBET(c.qp, phi);
    const double cb = std::cos(beta), sb = std::sin(beta);
    // Longitude along the central line. dl is counted from the pole's own meridian here, so sine
    // and cosine change places compared with the sphere's formula.
    const double lp = std::atan2(c.cos_betap * sb - c.sin_betap * std::cos(dl) * cb, std::sin(dl) * cb);
    x = c.rk0 * (c.A * lp + c.B * std::sin(2 * lp) + c.C * std::sin(4 * lp));
    // The divisor is the derivative of the x series: what x gains in length along the line, y
    // gives up, and the area is preserved.
    y = c.qp_r_over_2k0 * (c.cos_betap * std::cos(dl) * cb + c.sin_betap * sb) /
        (c.A + c.B2 * std::cos(2 * lp) + c.C4 * std::cos(4 * lp));
  }
  xy[0] = x;
  xy[1] = y;
  return 1;
}

int RCYLIN(const double* xy, double* g) {
  const Ccylin& c = ccylin;
  const double R = compro.a;
  const double x = xy[0], y = xy[1];
  const double k0 = compro.scale;
  double lam, phi;
  if (compro.ellipsoid == 0) {
    if (c.normal) {
      phi = arcsin_clamped(y / c.r_over_cos_s);
      lam = c.lamp + x / c.r_cos_s;
    } else if (c.oblique) {
      const double D = y * k0 / R;
      // When D exceeds 1 in magnitude the root is not a number and neither is the longitude,
      // although the routine still returns 1; EGCTP tests the pair for this.
      const double s = std::sqrt(1 - D * D);
      const double L = x / (R * k0);
      phi = arcsin_clamped(c.cos_phip * std::sin(L) * s + c.sin_phip * D);
      lam = c.lamp + std::atan2(c.sin_phip * std::sin(L) * s - c.cos_phip * D, std::cos(L) * s);
    } else {
      const double D = y / (R * k0) + c.phip;
      const double E = x * k0 / R;
      const double s = std::sqrt(1 - E * E);
      phi = arcsin_clamped(std::sin(D) * s);
      lam = c.lamp + std::atan2(E, std::cos(D) * s);
    }
  } else if (c.normal) {
    const double beta = arcsin_clamped(y / (c.r_over_2k0 * c.qp));
    phi = lat_from_authalic(beta);
    lam = c.lamp + x / c.rk0;
  } else {
    if (!std::isfinite(x) || !std::isfinite(y)) return 0;
    const double L = x / c.rk0;
    // Solves the x series for lp by repeated substitution. B and C are tiny, so for the tabulated
    // spheroids each step cuts the error by a factor of more than a thousand.
    double lp = L / c.A, lpp;
    for (int step = 0;; ++step) {
      if (step > kMaxSteps) return 0;
      lpp = (L - c.B * std::sin(2 * lp) - c.C * std::sin(4 * lp)) / c.A;
      if (!(std::fabs(lpp - lp) > 1e-10)) break;
      lp = lpp;
    }
    const double F = c.A + c.B2 * std::cos(2 * lp) + c.C4 * std::cos(4 * lp);
    // Multiplying by F undoes the forward's division, and it needs the converged lp.
    const double bp = arcsin_clamped(y * F / c.qp_r_over_2k0);
    // Rotates from the pole's frame back to the geographic one, still in beta; the geodetic
    // latitude comes last.
    const double beta = arcsin_clamped(c.cos_betap * std::sin(lpp) * std::cos(bp) + c.sin_betap * std::sin(bp));
    lam = c.lamp + std::atan2(std::cos(lpp) * std::cos(bp),
                              c.cos_betap * std::sin(bp) - c.sin_betap * std::sin(lpp) * std::cos(bp));
    phi = lat_from_authalic(beta);
  }
  g[0] = lam;
  g[1] = phi;
  return 1;
}
