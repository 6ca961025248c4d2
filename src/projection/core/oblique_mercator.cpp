// Hotine oblique Mercator (code 20) on the ellipsoid: the central line by
// two points on it (format A) or by its centre and azimuth (format B).
#include <cmath>

#include "projection/conventions.h"
#include "projection/core/core.h"
#include "projection/core/routine.h"

namespace {

constexpr double EPSLN = 1e-10;

// lonc is filled in format B alone, and lon1 to lat2 in format A alone. Both formats end in the
// same bl, al, el, lon0 and the sines and cosines of gamma0 and alpha, which are what the point
// routines read.
struct OmConst {
  double a = 0, e = 0, es = 0;
  double k0 = 1, lat0 = 0, x0 = 0, y0 = 0;
  double bl = 0, al = 0, el = 0;  // Snyder's B, A and E
  double alpha = 0, gamma0 = 0, lon0 = 0;
  double lonc = 0, lon1 = 0, lat1 = 0, lon2 = 0, lat2 = 0;
  double singam = 0, cosgam = 0, sinaz = 0, cosaz = 0;
};

// Zero counts as positive, so a centre on the equator takes the northern root in om_setup.
double sign_of(double v) { return v < 0 ? -1.0 : 1.0; }

// False (status 2002, reported by the inverse only) on a central line the
// projection cannot take.
bool om_setup(const double* params, OmConst& c, int& status, bool report) {
  OmConst t;
  // Any non-zero value selects centre and azimuth. State plane zones of type 4 get here with 1.0
  // in this slot.
  bool format_b = params[12] != 0.0;
  EarthModel m = select_earth(params);
  t.a = m.a;
  t.e = m.e;
  t.es = m.es;
  t.k0 = params[2];
  t.lat0 = dms_param(params[5], status);
  if (status != 0) return false;
  t.x0 = params[6];
  t.y0 = params[7];

  double s0 = std::sin(t.lat0), c0 = std::cos(t.lat0);
  double con = 1.0 - t.es * s0 * s0;
  double com = std::sqrt(1.0 - t.es);
  t.bl = std::sqrt(1.0 + t.es * std::pow(c0, 4.0) / (1.0 - t.es));
  t.al = t.a * t.k0 * t.bl * com / con;
  double t0 = conformal_t(t.e, t.lat0, s0);
  double d = t.bl * com / (c0 * std::sqrt(con));
  double f = d * d - 1.0;
  // In exact arithmetic d is at least 1; rounding can bring d * d - 1 just below zero, hence the
  // clamp before the root. A southern lat0 takes the smaller root d - sqrt(d * d - 1), the
  // reciprocal of the northern one.
  f = d + (f > 0.0 ? std::sqrt(f) : 0.0) * sign_of(t.lat0);
  t.el = f * std::pow(t0, t.bl);

  // Returning through here skips the assignment to c, so the cached constants of an earlier set-up
  // survive a refused one.
  auto reject = [&]() {
    if (report) prj_report("PI20Z0", "Improper parameter.");
    status = 2002;
    return false;
  };

  if (format_b) {
    t.alpha = dms_param(params[3], status);
    if (status != 0) return false;
    t.lonc = dms_param(params[4], status);
    if (status != 0) return false;
    // f and 1 / f are the two roots from above, so g is plus or minus sqrt(d * d - 1), with the
    // sign of lat0.
    double g = 0.5 * (f - 1.0 / f);
    // gamma0 is the azimuth of the central line where it meets the equator of the intermediate
    // sphere; lon0 is the longitude of that crossing, found by stepping back from lonc.
    t.gamma0 = asin_clamped(std::sin(t.alpha) / d);
    t.lon0 = t.lonc - asin_clamped(g * std::tan(t.gamma0)) / t.bl;
    if (std::fabs(t.lat0) <= EPSLN || std::fabs(std::fabs(t.lat0) - PRJ_HALF_PI) <= EPSLN) return reject();
  } else {
    t.lon1 = dms_param(params[8], status);
    if (status != 0) return false;
    t.lat1 = dms_param(params[9], status);
    if (status != 0) return false;
    t.lon2 = dms_param(params[10], status);
    if (status != 0) return false;
    t.lat2 = dms_param(params[11], status);
    if (status != 0) return false;
    double h = std::pow(conformal_t(t.e, t.lat1, std::sin(t.lat1)), t.bl);
    double l = std::pow(conformal_t(t.e, t.lat2, std::sin(t.lat2)), t.bl);
    // f is reused here: from now on it belongs to the first point, not to the centre latitude, and
    // el already holds what was needed of the old value.
    f = t.el / h;
    double g = 0.5 * (f - 1.0 / f);
    double j = (t.el * t.el - l * h) / (t.el * t.el + l * h);
    double p = (l - h) / (l + h);
    double dlon = t.lon1 - t.lon2;
    // Brings the two longitudes onto the same turn before they are averaged. With lon1 at -170
    // degrees and lon2 at 170, dlon is -340, so lon2 becomes -190; the difference is then 20 and
    // the mean -180, not 0.
    if (dlon < -PRJ_PI) t.lon2 -= PRJ_TWO_PI;
    if (dlon > PRJ_PI) t.lon2 += PRJ_TWO_PI;
    dlon = t.lon1 - t.lon2;
    t.lon0 = 0.5 * (t.lon1 + t.lon2) - std::atan(j * std::tan(0.5 * t.bl * dlon) / p) / t.bl;
    dlon = lon_adjust(t.lon1 - t.lon0);
    t.gamma0 = std::atan(std::sin(t.bl * dlon) / g);
    // The reverse of format B, where gamma0 comes from alpha: here the two points fix gamma0 first
    // and the azimuth at the centre follows from it.
    t.alpha = asin_clamped(d * std::sin(t.gamma0));
    // Equal latitudes make l equal h, so p is zero and the lon0 formula has no usable value. The
    // test can follow the arithmetic because t is still local and is dropped on refusal.
    if (std::fabs(t.lat1 - t.lat2) <= EPSLN || std::fabs(t.lat1) <= EPSLN ||
        std::fabs(std::fabs(t.lat1) - PRJ_HALF_PI) <= EPSLN ||
        std::fabs(std::fabs(t.lat0) - PRJ_HALF_PI) <= EPSLN)
      return reject();
  }
  // gamma0 turns points in the skew system of the central line, while alpha turns the resulting us
  // and vs onto the map axes, so both pairs are kept.
  t.singam = std::sin(t.gamma0);
  t.cosgam = std::cos(t.gamma0);
  t.sinaz = std::sin(t.alpha);
  t.cosaz = std::cos(t.alpha);
  c = t;
  return true;
}

int om_forward(const OmConst& c, const double* geographic, double* projected) {
  double lon = geographic[0], lat = geographic[1];
  double dlon = lon_adjust(lon - c.lon0);
  double vl = std::sin(c.bl * dlon);
  double ul, us;
  if (std::fabs(std::fabs(lat) - PRJ_HALF_PI) > EPSLN) {
    // s and t are the hyperbolic sine and cosine of log(q), so t is at least 1 and a safe divisor
    // for ul.
    double q = c.el / std::pow(conformal_t(c.e, lat, std::sin(lat)), c.bl);
    double s = 0.5 * (q - 1.0 / q);
    double t = 0.5 * (q + 1.0 / q);
    ul = (s * c.singam - vl * c.cosgam) / t;
    double con = std::cos(c.bl * dlon);
    // Near a quarter turn from lon0 the quotient below would divide by almost zero, so us is taken
    // straight from the longitude difference.
    if (std::fabs(con) < 1e-07) {
      us = c.al * c.bl * dlon;
    } else {
      us = c.al * std::atan((s * c.cosgam + vl * c.singam) / con) / c.bl;
      // atan covers only half a turn; a negative cosine means the point lies in the other half,
      // which is PRJ_PI * al / bl further along the line.
      if (con < 0) us += PRJ_PI * c.al / c.bl;
    }
  } else {
    // At a pole conformal_t is zero or unbounded, so ul and us use their limits, which don't
    // depend on longitude.
    ul = lat >= 0 ? c.singam : -c.singam;
    us = c.al * lat / c.bl;
  }
  // ul of plus or minus 1 would make the logarithm below infinite; such a point lies infinitely
  // far from the central line.
  if (std::fabs(std::fabs(ul) - 1.0) <= EPSLN) return -1;
  double vs = 0.5 * c.al * std::log((1.0 - ul) / (1.0 + ul)) / c.bl;
  double x = c.x0 + vs * c.cosaz + us * c.sinaz;
  double y = c.y0 + us * c.cosaz - vs * c.sinaz;
  if (!core::store(projected, x, y)) return -1;
  return 0;
}

// Undoes om_forward step by step: rotate x and y back by alpha to vs and us, recover ul, then the
// latitude from ul and the longitude from s and vl.
int om_inverse(const OmConst& c, const double* projected, double* geographic) {
  double x = projected[0] - c.x0, y = projected[1] - c.y0;
  double vs = x * c.cosaz - y * c.sinaz;
  double us = y * c.cosaz + x * c.sinaz;
  double q = std::exp(-c.bl * vs / c.al);
  double s = 0.5 * (q - 1.0 / q);
  double t = 0.5 * (q + 1.0 / q);
  double vl = std::sin(c.bl * us / c.al);
  double ul = (vl * c.cosgam + s * c.singam) / t;
  // At a pole the quotient under the root below breaks down and longitude has no meaning, so lon0
  // is returned with status 0.
  if (std::fabs(std::fabs(ul) - 1.0) < EPSLN) {
    geographic[0] = c.lon0;
    geographic[1] = ul < 0 ? -PRJ_HALF_PI : PRJ_HALF_PI;
    return 0;
  }
  double ts = std::pow(c.el / std::sqrt((1.0 + ul) / (1.0 - ul)), 1.0 / c.bl);
  int status = 0;
  double lat = lat_from_t(c.e, ts, status);
  // Written before the status test, so a failed latitude solution still leaves its value here
  // while geographic[0] keeps what the caller had.
  geographic[1] = lat;
  if (status != 0) return status;
  // atan2 gets the cosine with its sign, so no separate half-turn correction like the one in
  // om_forward is needed.
  geographic[0] = lon_adjust(c.lon0 - std::atan2(s * c.cosgam - vl * c.singam, std::cos(c.bl * us / c.al)) / c.bl);
  return 0;
}

OmConst forward_cache;
OmConst inverse_cache;

}  // namespace

void PF20Z0(int& key, int& zone, const double* params, double* projected, double* geographic, int& status) {
  // core::ready calls a set-up with three arguments, so the lambda supplies the report flag. With
  // false, a refused central line still returns 2002 but prints nothing.
  auto setup = [](const double* p, OmConst& c, int& st) { return om_setup(p, c, st, false); };
  if (!core::ready(key, zone, params, forward_cache, setup, "PF20Z0", "Uninitialized transformation.", 2000,
                   status))
    return;
  status = om_forward(forward_cache, geographic, projected);
}

void PI20Z0(int& key, int& zone, const double* params, double* projected, double* geographic, int& status) {
  auto setup = [](const double* p, OmConst& c, int& st) { return om_setup(p, c, st, true); };
  if (!core::ready(key, zone, params, inverse_cache, setup, "PI20Z0", "Uninitialized transformation.", 2000,
                   status))
    return;
  status = om_inverse(inverse_cache, projected, geographic);
}
