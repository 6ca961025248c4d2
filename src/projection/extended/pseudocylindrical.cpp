// Pseudocylindrical world projections on the sphere: Eckert IV (26),
// Mollweide (28), Robinson (29), Eckert VI (31), Craster parabolic (33) and
// the flat-polar quartic (37).
#include <cmath>

#include "projection/extended/extended.h"
#include "projection/extended/numeric.h"

namespace {

// Draws the whole sphere with straight parallels, so that y depends on latitude alone and x is the
// longitude offset times a width for that latitude. Each initialiser stores the central meridian
// and scales derived from compro.a in a static record, and must run before its forward and inverse
// functions. Most forward functions first solve for an auxiliary angle theta by Newton steps,
// while their inverses get theta straight from y, then the latitude, and last the longitude from
// x. Robinson interpolates in node tables instead and iterates in the inverse, and Craster has
// closed formulas both ways.
constexpr double kMaxLat = 1.5707962267948965;  // just short of the pole
constexpr int kMaxSteps = 1000;                 // the Newton loops settle in a few

// cx and cy scale the two plane axes. For the Eckert and quartic projections c is the factor of
// sin(latitude) in the equation for theta.
struct Pseudo {
  double lam0, cx, cy, c;
};
Pseudo ecke4, mollw, ecke6, crast, flatp;

// ky is the y of the pole, where the column kRobY reaches 1, and deg_per_y is the mean number of
// degrees per unit of y, used as a fixed slope by the inverse.
struct Crobin {
  double lam0, r, ky, deg_per_y;
};
Crobin crobin;

// Robinson's nodes at -5, 0, 5, ..., 90 degrees.
constexpr double kRobX[20] = {0.9844, 0.9858, 0.9844, 0.9813, 0.9759, 0.9682, 0.9591,
                              0.9463, 0.9293, 0.9085, 0.8835, 0.8556, 0.8231, 0.7872,
                              0.7489, 0.7084, 0.6636, 0.6125, 0.5641, 0.5246};
// The entry for -5 degrees mirrors the one for 5, so that centred differences also work at the
// equator.
constexpr double kRobY[20] = {-0.062, 0,      0.062,  0.124,  0.186,  0.248,  0.31,
                              0.372,  0.434,  0.4958, 0.5571, 0.6176, 0.6769, 0.7346,
                              0.7903, 0.8435, 0.8936, 0.9394, 0.9761, 1};

// The Eckert IV step divides by cos(theta), which goes to 0 together with the cosine of the
// latitude at the pole.
double bound_lat(double phi) { return std::fabs(phi) > kMaxLat ? std::copysign(kMaxLat, phi) : phi; }

// Values within 1e-6 of magnitude 1 are kept just inside it.
double window(double v) {
  const double m = std::fabs(v);
  return m > 0.999999 && m < 1.000001 ? std::copysign(0.999999, v) : v;
}
double bound(double v, double b) { return std::fabs(v) >= b ? std::copysign(b, v) : v; }
// Needs a magnitude of at most 1, since beyond that the root is not a number. Callers limit v
// beforehand.
double asin_atan(double v) { return std::atan(v / std::sqrt(1 - v * v)); }
bool finite2(const double* p) { return std::isfinite(p[0]) && std::isfinite(p[1]); }

// Stirling interpolation in a node column at node i (latitude 5(i - 1)
// degrees) and fraction p; beyond the last interval it extrapolates from
// the last three nodes, so that 90 degrees gives the last node.
double stirling(const double* col, int i, double p) {
  if (i > 17) {
    // Without this shift, i = 18 would read entry 20 of a column that ends at 19.
    p += i - 17;
    i = 17;
  }
  // Entry i + 1 is the node at 5 * i degrees. At 7.5 degrees i = 1 and p = 0.5, and kRobY gives
  // 0.062 + 0.5 * 0.124 / 2 = 0.093, the second difference being 0.
  return col[i + 1] + p * (col[i + 2] - col[i]) / 2 + p * p * (col[i + 2] - 2 * col[i + 1] + col[i]) / 2;
}

Pseudo set(const double* p, double cx, double cy, double c) { return {p[2], cx, cy, c}; }

// One Newton correction for theta + sin(theta) * (cos(theta) + 2) = k. The divisor is the
// derivative of the left side in factored form.
double eck4_step(double t, double k) {
  return -(t + std::sin(t) * (std::cos(t) + 2) - k) / (2 * std::cos(t) * (1 + std::cos(t)));
}
double eck4_widen(double tol) { return tol + 1e-5; }
double eck6_step(double t, double k) { return -(t + std::sin(t) - k) / (1 + std::cos(t)); }
double eck6_widen(double tol) { return 2 * tol + 1e-6; }

}  // namespace

// Refines theta in place until a correction falls within the tolerance; that last correction is
// not applied. If the steps do not settle, the tolerance is loosened rather than giving up at
// once. On failure final_tolerance is left unset.
bool widening_newton(double& theta, double (*step)(double, double), double k, double tolerance,
                     double (*widen)(double), int& steps, double& final_tolerance) {
  steps = 0;
  int counter = 0;
  for (;;) {
    const double d = step(theta, k);
    if (!std::isfinite(d) || steps > 100 * kMaxSteps) return false;
    if (std::fabs(d) <= tolerance) break;
    theta += d;
    ++steps;
    // The 26th correction since the last change widens the tolerance, for example from 6e-5 to
    // 7e-5 for Eckert IV and from 1e-6 to 3e-6 for Eckert VI.
    if (++counter > 25) {
      tolerance = widen(tolerance);
      counter = 0;
    }
  }
  final_tolerance = tolerance;
  return true;
}

// ---- Eckert IV ----
int IECKE4(const int&, const int&, const double* p) {
  // The last constant is the left side of the theta equation at 90 degrees, pi / 2 + 2, so the
  // pole falls at theta = 90. The width factor 1 + cos(theta) is then 1 against 2 at the equator,
  // which makes the pole a line half as long.
  ecke4 = set(p, 0.4222382 * compro.a, 1.3265004 * compro.a, 3.5707963);
  return 1;
}
int FECKE4(const double* g, double* xy) {
  const Pseudo& c = ecke4;
  if (!finite2(g)) return 0;
  const double phi = bound_lat(g[1]);
  double theta = phi / 2, tol;
  int steps;
  if (!widening_newton(theta, eck4_step, c.c * std::sin(phi), 6e-5, eck4_widen, steps, tol)) return 0;
  xy[0] = c.cx * REDANG(g[0] - c.lam0) * (1 + std::cos(theta));
  xy[1] = c.cy * std::sin(theta);
  return 1;
}
int RECKE4(const double* xy, double* g) {
  const Pseudo& c = ecke4;
  // A y beyond the pole line is drawn back to just inside it, not refused.
  const double theta = asin_atan(bound(xy[1] / c.cy, 0.9999999));
  const double s2 = bound((theta + std::sin(theta) * (std::cos(theta) + 2)) / c.c, 0.9999999);
  g[1] = asin_atan(s2);
  g[0] = c.lam0 + xy[0] / (c.cx * (1 + std::cos(theta)));
  return 1;
}

// ---- Mollweide ----
int IMOLLW(const int&, const int&, const double* p) {
  mollw = set(p, 0.9003163 * compro.a, 1.414213562373095 * compro.a, EXT_PI);
  return 1;
}
int FMOLLW(const double* g, double* xy) {
  const Pseudo& c = mollw;
  if (!finite2(g)) return 0;
  const double phi = g[1];
  // t stands for twice theta. Near a pole the numerator and 1 + cos(t) both go to 0, and each step
  // then closes only about a third of the remaining gap.
  double t = phi;
  for (int step = 0;; ++step) {
    const double d = -(t + std::sin(t) - EXT_PI * std::sin(phi)) / (1 + std::cos(t));
    if (!std::isfinite(d) || step > kMaxSteps) return 0;
    if (std::fabs(d) <= 1e-5) break;
    t += d;
  }
  const double theta = t / 2;
  xy[0] = c.cx * REDANG(g[0] - c.lam0) * std::cos(theta);
  xy[1] = c.cy * std::sin(theta);
  return 1;
}
int RMOLLW(const double* xy, double* g) {
  const Pseudo& c = mollw;
  double s = xy[1] / c.cy;
  if (!std::isfinite(s)) return 0;
  if (std::fabs(s) >= 1) {
    // A y past the edge by less than 1e-5 of cy counts as rounding and is put on the edge.
    if (!(std::fabs(s) - 1 < 1e-5)) return 0;
    s = std::copysign(1.0, xy[1]);
  }
  // Holding s at 0.999999 leaves the root in the longitude formula at about 0.0014 instead of 0.
  s = window(s);
  const double theta = asin_atan(s);
  double v = (2 * theta + std::sin(2 * theta)) / EXT_PI;
  if (std::fabs(v) >= 1) {
    g[1] = std::copysign(EXT_HALF_PI, xy[1]);
    g[0] = c.lam0;
    return 1;
  }
  v = window(v);
  g[1] = asin_atan(v);
  g[0] = c.lam0 + xy[0] / (c.cx * std::sqrt(1 - s * s));
  return 1;
}

// ---- Robinson ----
int IROBIN(const int&, const int&, const double* p) {
  crobin.lam0 = p[2];
  crobin.r = compro.a;
  crobin.ky = compro.a * 1.5707963267948966;
  crobin.deg_per_y = 90 / crobin.ky;
  // The offsets are kept in compro, not in the record: FROBIN adds them and RROBIN takes them off.
  compro.false_easting = p[9];
  compro.false_northing = p[10];
  return 1;
}
int FROBIN(const double* g, double* xy) {
  const Crobin& c = crobin;
  if (!finite2(g)) return 0;
  // Counts latitude in steps of 5 degrees, so the whole part picks the node and the rest is the
  // fraction. The cap at 90 degrees keeps i at 18 or less.
  const double q = std::fmin(std::fabs(g[1]), EXT_HALF_PI) / 0.08726646259971647;
  const int i = static_cast<int>(q);
  const double p = q - i;
  const double y = c.ky * stirling(kRobY, i, p);
  xy[0] = c.r * stirling(kRobX, i, p) * REDANG(g[0] - c.lam0) + compro.false_easting;
  xy[1] = (g[1] < 0 ? -y : y) + compro.false_northing;
  return 1;
}
int RROBIN(const double* xy, double* g) {
  const Crobin& c = crobin;
  if (!finite2(xy)) return 0;
  const double xp = xy[0] - compro.false_easting;
  double yp = xy[1] - compro.false_northing;
  double s = yp / c.ky;
  if (std::fabs(s) >= 0.9999999) {
    // Keeping s below 1 holds the first i at 17, so that i + 2 is at most 19, the last entry. yp
    // is changed too, so that the correction loop aims at the same point.
    s = std::copysign(0.9999999, s);
    yp = c.ky * s;
  }
  // First estimate in degrees from the node intervals.
  double d = 90 * s;
  int i = static_cast<int>(std::fabs(d / 5));
  double t;
  // Walks down while the point lies below node i + 1. With s = 0.5571 the start is i = 10, whose
  // node value 0.6176 is too high; i = 9 matches exactly, so t = 0 and d = 45 degrees.
  for (;;) {
    double D = kRobY[i + 2] - kRobY[i];
    if (D > -1e-6 && D < 1e-6) D = 1e-6;
    const double cc = kRobY[i + 2] - 2 * kRobY[i + 1] + kRobY[i];
    const double u = 2 * (std::fabs(s) - kRobY[i + 1]) / D;
    const double w = cc * u / D;
    // Approximate solution of the quadratic interpolation for the fraction, as a short series in
    // w.
    t = u * (1 - w * (1 - 2 * w));
    if (!(t < 0 && i > 1)) break;
    --i;
  }
  d = 5 * i + t;
  if (yp < 0) d = -d;
  // Correct until the latitude's y lies within a metre of the point's.
  double p;
  for (int count = 0;;) {
    p = std::fabs(d / 5);
    i = static_cast<int>(p);
    p -= i;
    double yv = c.ky * stirling(kRobY, i, p);
    if (yp < 0) yv = -yv;
    // Applied before the test, so the round that passes still refines d.
    d -= (yv - yp) * c.deg_per_y;
    if (++count > 40) return 0;
    if (!(std::fabs(yv - yp) > 1)) break;
  }
  g[1] = d / 57.29577951308232;
  g[0] = c.lam0 + xp / (c.r * stirling(kRobX, i, p));
  return 1;
}

// ---- Eckert VI ----
int IECKE6(const int&, const int&, const double* p) {
  const double cx = compro.a / 2.267508;
  ecke6 = set(p, cx, 2 * cx, 2.5707963);
  return 1;
}
int FECKE6(const double* g, double* xy) {
  const Pseudo& c = ecke6;
  if (!finite2(g)) return 0;
  const double phi = bound_lat(g[1]);
  double theta = phi, tol;
  int steps;
  if (!widening_newton(theta, eck6_step, c.c * std::sin(phi), 1e-6, eck6_widen, steps, tol)) return 0;
  xy[0] = c.cx * REDANG(g[0] - c.lam0) * (1 + std::cos(theta));
  xy[1] = c.cy * theta;
  return 1;
}
int RECKE6(const double* xy, double* g) {
  const Pseudo& c = ecke6;
  const double theta = xy[1] / c.cy;
  double s = (theta + std::sin(theta)) / c.c;
  if (!std::isfinite(s)) return 0;
  if (std::fabs(s) > 1) {
    // A small excess over the pole line is taken as the pole, and a larger one has no latitude.
    if (std::fabs(s) - 1 > 0.0001) return 0;
    g[1] = std::copysign(EXT_HALF_PI, xy[1]);
  } else {
    g[1] = asin_atan(window(s));
  }
  g[0] = c.lam0 + xy[0] / (c.cx * (1 + std::cos(theta)));
  return 1;
}

// ---- Craster parabolic ----
int ICRAST(const int&, const int&, const double* p) {
  crast = set(p, 0.9772049 * compro.a, 3.06998 * compro.a, 0);
  return 1;
}
int FCRAST(const double* g, double* xy) {
  const Pseudo& c = crast;
  // The width factor falls from 1 at the equator to 2 * cos(60) - 1 = 0 at 90 degrees, so the
  // poles are points.
  xy[0] = c.cx * (2 * std::cos(0.666666666666667 * g[1]) - 1) * REDANG(g[0] - c.lam0);
  xy[1] = c.cy * std::sin(0.333333333333333 * g[1]);
  return 1;
}
int RCRAST(const double* xy, double* g) {
  const Pseudo& c = crast;
  // The poles lie at y = Cy sin(30 degrees); beyond them there is no
  // latitude (the arcsine would give up to three times a right angle).
  const double s = xy[1] / c.cy;
  if (!(std::fabs(s) <= 0.5 + 1e-12)) return 0;
  // The tolerance on s lets the arcsine pass 30 degrees by a hair, so the tripled angle is cut at
  // the pole.
  const double phi = std::fmax(-EXT_HALF_PI,
                               std::fmin(EXT_HALF_PI, arcsin_clamped(s) / 0.333333333333333));
  g[1] = phi;
  g[0] = c.lam0 + xy[0] / (c.cx * (2 * std::cos(0.666666666666667 * phi) - 1));
  return 1;
}

// ---- Flat-polar quartic ----
int IFLATP(const int&, const int&, const double* p) {
  // The last constant is sin(45) + 1, the left side of the equation at theta = 90 degrees, so that
  // angle belongs to the pole.
  flatp = set(p, compro.a / 3.2004124, 1.8747583 * compro.a, 1.7071067);
  return 1;
}
int FFLATP(const double* g, double* xy) {
  const Pseudo& c = flatp;
  if (!finite2(g)) return 0;
  const double k = c.c * std::sin(g[1]);
  double theta = g[1];
  // Solves sin(theta / 2) + sin(theta) = k by Newton steps, starting from the latitude.
  for (int step = 0;; ++step) {
    const double d =
        (k - std::sin(theta / 2) - std::sin(theta)) / (std::cos(theta / 2) / 2 + std::cos(theta));
    if (!std::isfinite(d) || step > kMaxSteps) return 0;
    if (std::fabs(d) <= 1e-6) break;
    theta += d;
  }
  xy[0] = c.cx * (1 + 2 * std::cos(theta) / std::cos(theta / 2)) * REDANG(g[0] - c.lam0);
  xy[1] = c.cy * std::sin(theta / 2);
  return 1;
}
int RFLATP(const double* xy, double* g) {
  const Pseudo& c = flatp;
  const double h = arcsin_clamped(xy[1] / c.cy);
  const double theta = 2 * h;
  // y / cy is sin(theta / 2), so the sum is the forward equation read backwards and needs no
  // iteration.
  g[1] = arcsin_clamped((std::sin(theta) + xy[1] / c.cy) / c.c);
  g[0] = c.lam0 + xy[0] / (c.cx * (1 + 2 * std::cos(theta) / std::cos(h)));
  return 1;
}
