// Hotine oblique Mercator (code 53, two-point and azimuth forms) and the
// rectified skew orthomorphic grids of Brunei and Malaysia (code 47).
#include <cmath>
#include <vector>

#include "projection/additional/additional.h"
#include "projection/conventions.h"
#include "vkbase/messages.h"

namespace {

// ---- Hotine oblique Mercator ----

struct HotConst {
  double a = 0, es = 0, e = 0, k0 = 1, fe = 0, fn = 0;
  // Filled by hot_setup. A / B scales the skew coordinates; lon0 is the meridian where the centre
  // line crosses the equator of the auxiliary surface, gamma0 the line's azimuth there, and alpha
  // the angle that turns skew axes into x and y.
  double A = 0, B = 0, E = 0, lon0 = 0, gamma0 = 0, alpha = 0;
};

double t_of(double e, double phi) {
  double s = std::sin(phi);
  // Equals 1 on the equator and falls to 0 at the north pole; at the south pole 1 + s vanishes. On
  // a sphere 30 degrees gives sqrt(0.5 / 1.5) = 0.57735. hot_forward therefore treats the poles
  // separately.
  return std::sqrt(((1.0 - s) / (1.0 + s)) * std::pow((1.0 + e * s) / (1.0 - e * s), e));
}

// Builds the constants from the latitude of origin p[5], which must not be a pole because D
// divides by its cosine. The centre line then comes from two points or from a point and an
// azimuth.
HotConst hot_setup(const double* p) {
  HotConst k;
  k.a = p[0];
  k.es = additional_es(p);
  k.e = std::sqrt(k.es);
  k.k0 = p[2];
  k.fe = p[6];
  k.fn = p[7];
  double phi0 = p[5];
  double s0 = std::sin(phi0), c0 = std::cos(phi0);
  double es = k.es;
  k.B = std::sqrt(1.0 + es * c0 * c0 * c0 * c0 / (1.0 - es));
  k.A = k.a * k.k0 * k.B * std::sqrt(1.0 - es) / (1.0 - es * s0 * s0);
  double t0 = t_of(k.e, phi0);
  double D = k.B * std::sqrt(1.0 - es) / (c0 * std::sqrt(1.0 - es * s0 * s0));
  // D is at least 1 in size in exact arithmetic, and exactly 1 for an origin on the equator.
  // Rounding can leave it just short, which would make the square root below NaN.
  if (D >= 0.0 && D < 1.0) D = 1.0;
  else if (D > -1.0 && D < 0.0) D = -1.0;
  double F = D + (phi0 >= 0 ? 1.0 : -1.0) * std::sqrt(D * D - 1.0);
  k.E = F * std::pow(t0, k.B);
  // Zero in p[12] selects the two-point form, with longitude and latitude pairs in p[8] to p[11];
  // other values select the azimuth form.
  if (p[12] == 0.0) {
    double lon1 = p[8], lat1 = p[9], lon2 = p[10], lat2 = p[11];
    double H1 = std::pow(t_of(k.e, lat1), k.B), H2 = std::pow(t_of(k.e, lat2), k.B);
    double F1 = k.E / H1;
    double G = (F1 - 1.0 / F1) / 2.0;
    double J = (k.E * k.E - H1 * H2) / (k.E * k.E + H1 * H2);
    double P = (H2 - H1) / (H2 + H1);
    double dl = lon1 - lon2;
    // Brings the second longitude within half a turn of the first so that their mean lies between
    // them: 170 and -170 degrees become 170 and 190, with mean 180 instead of 0.
    if (dl < -PRJ_PI) lon2 -= PRJ_TWO_PI;
    else if (dl > PRJ_PI) lon2 += PRJ_TWO_PI;
    k.lon0 = reduce_lon((lon1 + lon2) / 2.0 - std::atan(J * std::tan(k.B * (lon1 - lon2) / 2.0) / P) / k.B);
    double dl1 = reduce_lon(lon1 - k.lon0);
    k.gamma0 = std::atan(std::sin(k.B * dl1) / G);
    k.alpha = std::asin(D * std::sin(k.gamma0));
  } else {
    // The azimuth is given in degrees, unlike the other angles, which are in radians: 30 becomes
    // 0.5236.
    k.alpha = p[3] * 1.5707963267948966 / 90.0;
    double G = (F - 1.0 / F) / 2.0;
    k.gamma0 = std::asin(std::sin(k.alpha) / D);
    k.lon0 = reduce_lon(p[4] - std::asin(G * std::tan(k.gamma0)) / k.B);
  }
  return k;
}

void hot_forward(const HotConst& k, const double* geo, double* xy) {
  double lon = geo[0], lat = geo[1];
  double u, v;
  double ab = k.A / k.B;
  // At the poles Q below would be infinite or zero, so u and v take their limiting values, which
  // do not depend on longitude.
  if (lat >= 1.5707963267948966) {
    v = ab * std::log(std::tan(PRJ_PI / 4.0 - k.gamma0 / 2.0));
    u = ab * PRJ_HALF_PI;
  } else if (lat <= -1.5707963267948966) {
    v = ab * std::log(std::tan(PRJ_PI / 4.0 + k.gamma0 / 2.0));
    u = -ab * PRJ_HALF_PI;
  } else {
    double dl = reduce_lon(lon - k.lon0);
    double Q = k.E / std::pow(t_of(k.e, lat), k.B);
    double S = (Q - 1.0 / Q) / 2.0, T = (Q + 1.0 / Q) / 2.0;
    double V = std::sin(k.B * dl);
    double U = (-V * std::cos(k.gamma0) + S * std::sin(k.gamma0)) / T;
    if (U >= 1.0) v = 4503599627370496.0;
    else if (U <= -1.0) v = -4503599627370496.0;
    else v = ab * std::log((1.0 - U) / (1.0 + U)) / 2.0;
    double cbd = std::cos(k.B * dl);
    if (std::fabs(cbd) < 2.220446049250313e-16) u = k.A * k.B * dl;
    else u = ab * std::atan2(S * std::cos(k.gamma0) + V * std::sin(k.gamma0), cbd);
  }
  // Rotates the skew axes, u along the centre line and v across it, into x and y. u counts from
  // the crossing at lon0, not from the origin latitude p[5], so the false offsets refer to that
  // crossing.
  xy[0] = v * std::cos(k.alpha) + u * std::sin(k.alpha) + k.fe;
  xy[1] = u * std::cos(k.alpha) - v * std::sin(k.alpha) + k.fn;
}

void hot_inverse(const HotConst& k, const double* xy, double* geo) {
  double x = xy[0] - k.fe, y = xy[1] - k.fn;
  // The transpose of the forward rotation; the offsets have to come off first.
  double v = x * std::cos(k.alpha) - y * std::sin(k.alpha);
  double u = y * std::cos(k.alpha) + x * std::sin(k.alpha);
  double ba = k.B / k.A;
  double Q = std::exp(-ba * v);
  double S = (Q - 1.0 / Q) / 2.0, T = (Q + 1.0 / Q) / 2.0;
  double V = std::sin(ba * u);
  double U = (V * std::cos(k.gamma0) + S * std::sin(k.gamma0)) / T;
  // At a pole the longitude is arbitrary, so the line's lon0 is returned; this also avoids the
  // zero divisor in 1 - U or the zero root further down.
  if (U >= 1.0 || U <= -1.0) {
    geo[0] = k.lon0;
    geo[1] = U >= 1.0 ? 1.5707963267948966 : -1.5707963267948966;
    return;
  }
  geo[0] = reduce_lon(k.lon0 - std::atan2(S * std::cos(k.gamma0) - V * std::sin(k.gamma0), std::cos(ba * u)) / k.B);
  double t = std::pow(k.E / std::sqrt((1.0 + U) / (1.0 - U)), 1.0 / k.B);
  // t = 1 gives 0, the equator. The result is a conformal latitude, which geodetic_lat converts by
  // series without iterating.
  double chi = PRJ_HALF_PI - 2.0 * std::atan(t);
  geo[1] = geodetic_lat(k.es, chi);
}

// ---- Rectified skew orthomorphic ----

struct RsoConst {
  int area = 0;
  double lon0 = 0, cg = 0, sg = 0, K = 0;
};

// Shared by both areas. kRsoE enters the formulas as the eccentricity, kRsoB and kRsoC scale and
// shift the isometric latitude, and kRsoL is ln(10) / 2, which turns a log10 into half a natural
// logarithm.
constexpr double kRsoE = 0.08147298098266;
constexpr double kRsoB = 1.00330320918;
constexpr double kRsoC = 2.99133e-06;
constexpr double kRsoL = 1.151292546497023;

// The constants of each set-up, one slot per side: the key of a side
// names its slot (1-based), so both sides of a transformation keep their
// own area.
std::vector<RsoConst> rso_slots;

double rso_atanh_value(double x) { return std::log((1.0 + x) / (1.0 - x)) / 2.0; }

}  // namespace

double rso_atanh(const double& x) { return rso_atanh_value(x); }

void PRJHOT(int& /*key*/, const int& direction, const double* params, const double* in, double* out,
            int& status) {
  // The constants are rebuilt on every call, so the key plays no part and parameters may change
  // freely between calls.
  HotConst k = hot_setup(params);
  if (direction != 0) hot_inverse(k, in, out);
  else hot_forward(k, in, out);
  status = 0;
}

void PRJRSO(int& key, const int& direction, const double* params, const double* in, double* out,
            int& status) {
  // params[14] is read only while the key names no slot; pass 0 to select another area. The earth
  // in params is not used, since its size and shape are built into the constants.
  if (key <= 0 || key > static_cast<int>(rso_slots.size())) {
    RsoConst c;
    if (params[14] == 1.0) {
      // Longitudes are converted from degrees. The 0.6 and 0.8 are the cosine and sine of the skew
      // angle; their squares sum to 1, so the inverse can rotate back with the same pair.
      c = RsoConst{1, 109.68552019444445 / 57.29577951308232, 0.6, 0.8, 6355285.84759};
    } else if (params[14] == 2.0) {
      c = RsoConst{2, 105.236442875 / 57.29577951308232, 0.8, -0.6, 6355282.96576};
    } else {
      fatalC("Undefined Area PPARM(15) in PRJRSO", 0);
    }
    // Reuse a slot holding the same area, else add one.
    int slot = 0;
    for (size_t i = 0; i < rso_slots.size(); ++i)
      if (rso_slots[i].area == c.area) slot = static_cast<int>(i) + 1;
    if (slot == 0) {
      rso_slots.push_back(c);
      slot = static_cast<int>(rso_slots.size());
    }
    key = slot;
  }
  const RsoConst& k = rso_slots[static_cast<size_t>(key - 1)];
  status = 0;
  if (direction == 0) {
    double lon = in[0], lat = in[1];
    double m = (lon - k.lon0) * kRsoB;
    double s = std::sin(lat);
    // Isometric latitude, scaled by kRsoB and shifted by kRsoC; on the equator both logarithms
    // vanish and Q is just kRsoC.
    double Q = (std::log10((1.0 + s) / (1.0 - s)) - kRsoE * std::log10((1.0 + kRsoE * s) / (1.0 - kRsoE * s))) * kRsoL * kRsoB + kRsoC;
    double u = k.K * std::atan2(std::sinh(Q) * k.cg + std::sin(m) * k.sg, std::cos(m));
    double v = k.K * rso_atanh_value((std::sin(m) * k.cg - std::sinh(Q) * k.sg) / std::cosh(Q));
    out[0] = v * k.cg + u * k.sg + (k.area == 2 ? 804670.24 : 0.0);
    out[1] = u * k.cg - v * k.sg;
    return;
  }
  double x = in[0], y = in[1];
  double u = x * k.sg + y * k.cg;
  double v = x * k.cg - y * k.sg;
  if (k.area == 2) {
    // The forward offset of 804670.24 in x, taken out after rotation: times 0.6 it is 482802.144
    // in u, times 0.8 it is 643736.192 in v. Changing one of these numbers means changing all
    // three.
    u += 482802.144;
    v -= 643736.192;
  }
  u /= k.K;
  v /= k.K;
  double Q = (rso_atanh_value((std::sin(u) * k.cg - std::sinh(v) * k.sg) / std::cosh(v)) - kRsoC) / kRsoB;
  // previous starts at 1 so that the first pass runs.
  double phi = 0.0, previous = 1.0;
  // The iteration contracts quickly; a bound keeps a value that never
  // settles (or is not a number) from looping for ever.
  for (int pass = 0; pass < 1000 && std::fabs(phi - previous) >= 2e-10; ++pass) {
    previous = phi;
    double es = kRsoE * std::sin(phi);
    // Solves for (1 + sin phi) / (1 - sin phi), using the last phi in the eccentricity term. The
    // first pass is the spherical answer: Q = 0.5 gives t = 2.718 and phi of about 27.5 degrees.
    double t = std::pow(10.0, kRsoE * std::log10((1.0 + es) / (1.0 - es)) + Q / kRsoL);
    phi = std::asin((t - 1.0) / (t + 1.0));
  }
  out[0] = lon_adjust(std::atan2(std::sinh(v) * k.cg + std::sin(u) * k.sg, std::cos(u)) / kRsoB + k.lon0);
  out[1] = phi;
}
