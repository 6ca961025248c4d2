// Transverse Mercator (code 9) on the ellipsoid and the sphere, and UTM
// (code 1), which builds a transverse Mercator parameter set from its zone.
#include <cmath>

#include "projection/conventions.h"
#include "projection/core/core.h"

namespace {

// Converts points between longitude and latitude in radians and transverse Mercator eastings and
// northings, with closed formulas on the sphere and truncated series on the ellipsoid. An entry
// point first brings a cached constant set up to date, which happens when key is 0 or differs from
// zone, and then transforms one point. Forward and inverse keep separate caches. The UTM entry
// points have no constants of their own: they build a parameter array and pass it to PF09Z0 or
// PI09Z0, so they share those caches with direct callers.
struct TmConst {
  double a = 0, es = 0, esp = 0;
  double e0 = 1, e1 = 0, e2 = 0, e3 = 0;
  double k0 = 1, lon0 = 0, lat0 = 0, fe = 0, fn = 0, ml0 = 0;
  bool sphere = false;
};

// Fills a local set and copies it to c only at the end, so a bad packed angle leaves the cached
// constants as they were.
bool tm_setup(const double* params, TmConst& c, int& status) {
  EarthModel m = select_earth(params);
  TmConst t;
  t.a = m.a;
  t.es = m.es;
  t.e0 = m.e0;
  t.e1 = m.e1;
  t.e2 = m.e2;
  t.e3 = m.e3;
  t.k0 = params[2];
  t.lon0 = dms_param(params[4], status);
  if (status != 0) return false;
  t.lat0 = dms_param(params[5], status);
  if (status != 0) return false;
  t.fe = params[6];
  t.fn = params[7];
  // Meridian distance of the latitude of origin; tm_forward subtracts it and tm_inverse adds it
  // back, so the origin gets northing fn.
  t.ml0 = t.a * meridian_dist(t.e0, t.e1, t.e2, t.e3, t.lat0);
  t.sphere = m.e < 1e-05;
  if (!t.sphere) t.esp = t.es / (1.0 - t.es);
  c = t;
  return true;
}

// The common key protocol: initialise when needed, then refuse a zone of 0.
bool tm_ready(int& key, int zone, const double* params, TmConst& c, const char* routine,
              int& status) {
  status = 0;
  if (key == 0 || key != zone) {
    if (!tm_setup(params, c, status)) return false;
    // Set only after a successful setup, so a failed one is tried again on the next call.
    key = zone;
  }
  // key can still be 0 here only if zone is 0, since the branch above has just copied zone into
  // it.
  if (key == 0) {
    prj_report(routine, "Uninitialized transformation.");
    status = 900;
    return false;
  }
  return true;
}

int tm_forward(const TmConst& c, const double* geographic, double* projected) {
  double lon = geographic[0], lat = geographic[1];
  double dlon = lon_adjust(lon - c.lon0);
  double sinphi = std::sin(lat), cosphi = std::cos(lat);
  if (c.sphere) {
    double b = cosphi * std::sin(dlon);
    // On the equator 90 degrees from the central meridian b is 1 or -1 and the logarithm below is
    // infinite; the point is refused and projected stays unwritten.
    if (std::fabs(std::fabs(b) - 1.0) <= 1e-10) return -1;
    double x = 0.5 * c.a * c.k0 * std::log((1.0 + b) / (1.0 - b)) + c.fe;
    double arg = cosphi * std::cos(dlon) / std::sqrt(1.0 - b * b);
    if (arg > 1.0) arg = 1.0;
    if (arg < -1.0) arg = -1.0;
    double con = std::acos(arg);
    // acos yields 0 to pi, so the hemisphere has to come from the sign of lat.
    if (lat < 0) con = -con;
    projected[0] = x;
    projected[1] = c.a * c.k0 * (con - c.lat0) + c.fn;
    return 0;
  }
  // Both series run in powers of al, up to the fifth for x and the sixth for y, so accuracy falls
  // off with distance from the central meridian.
  double al = cosphi * dlon;
  double als = al * al;
  double cc = c.esp * cosphi * cosphi;
  double tq = sinphi / cosphi;
  double t = tq * tq;
  double con = 1.0 - c.es * sinphi * sinphi;
  double n = c.a / std::sqrt(con);
  double ml = c.a * meridian_dist(c.e0, c.e1, c.e2, c.e3, lat);
  projected[0] = c.k0 * n * al *
                     (1.0 + als / 6.0 *
                                (1.0 - t + cc + als / 20.0 * (5.0 - 18.0 * t + t * t + 72.0 * cc - 58.0 * c.esp))) +
                 c.fe;
  projected[1] =
      c.k0 * (ml - c.ml0 +
              n * tq *
                  (als * (0.5 + als / 24.0 *
                                    (5.0 - t + 9.0 * cc + 4.0 * cc * cc +
                                     als / 30.0 * (61.0 - 58.0 * t + t * t + 600.0 * cc - 330.0 * c.esp))))) +
      c.fn;
  return 0;
}

int tm_inverse(const TmConst& c, const double* projected, double* geographic) {
  double x = projected[0] - c.fe, y = projected[1] - c.fn;
  if (c.sphere) {
    double f = std::exp(x / (c.a * c.k0));
    double g = 0.5 * (f - 1.0 / f);
    double temp = c.lat0 + y / (c.a * c.k0);
    double h = std::cos(temp);
    double lat = asin_clamped(std::sqrt((1.0 - h * h) / (1.0 + g * g)));
    if (temp < 0) lat = -lat;
    // atan2 has no direction when both arguments are zero, so the central meridian is returned.
    geographic[0] = (g == 0.0 && h == 0.0) ? c.lon0 : lon_adjust(std::atan2(g, h) + c.lon0);
    geographic[1] = lat;
    return 0;
  }
  int status = 0;
  // Footpoint latitude: the point on the central meridian with this northing. The series further
  // down corrects it for the distance x. On failure the returned phi is still stored and the
  // longitude is left alone.
  double phi = lat_from_ml((c.ml0 + y / c.k0) / c.a, c.e0, c.e1, c.e2, c.e3, status);
  if (status != 0) {
    geographic[1] = phi;
    return status;
  }
  if (std::fabs(phi) >= PRJ_HALF_PI) {
    geographic[1] = y < 0 ? -PRJ_HALF_PI : PRJ_HALF_PI;
    geographic[0] = c.lon0;
    return 0;
  }
  double sinphi = std::sin(phi), cosphi = std::cos(phi);
  double tanphi = sinphi / cosphi;
  double cc = c.esp * cosphi * cosphi;
  double cs = cc * cc;
  double t = tanphi * tanphi;
  double ts = t * t;
  double con = 1.0 - c.es * sinphi * sinphi;
  double n = c.a / std::sqrt(con);
  double r = n * (1.0 - c.es) / con;
  double d = x / (n * c.k0);
  double ds = d * d;
  geographic[1] = phi - (n * tanphi * ds / r) *
                            (0.5 - ds / 24.0 *
                                       (5.0 + 3.0 * t + 10.0 * cc - 4.0 * cs - 9.0 * c.esp -
                                        ds / 30.0 * (61.0 + 90.0 * t + 298.0 * cc + 45.0 * ts - 252.0 * c.esp - 3.0 * cs)));
  geographic[0] = lon_adjust(
      c.lon0 + (d * (1.0 - ds / 6.0 *
                               (1.0 + 2.0 * t + cc - ds / 20.0 * (5.0 - 2.0 * cc + 28.0 * t - 3.0 * cs + 8.0 * c.esp + 24.0 * ts))) /
                cosphi));
  return 0;
}

TmConst forward_cache;
TmConst inverse_cache;

// UTM zone from a packed longitude; false on a bad packed angle.
bool utm_zone_from_lon(double packed, int& zone, int& status) {
  double deg = 0.0;
  ang_convert(packed, 5, 0.0, deg, 4, 0.0, status);
  if (status != 0) return false;
  int z = static_cast<int>(std::trunc(deg / 6.0));
  // Truncation goes toward zero, so eastern longitudes need one added and western ones do not. For
  // 3 degrees z is 0 and the zone is 30 + 1 = 31; for -3 z is also 0 but the zone is 30, hence the
  // test on deg itself.
  int add = z < 0 ? 0 : z > 0 ? 1 : (deg >= 0 ? 1 : 0);
  int zn = (z + 30) % 60 + add;
  if (zn < 0) zn += 60;
  // -180 degrees gives z = -30 and zn = 0; it is the western edge of zone 1.
  if (zn == 0) zn = 1;
  zone = zn;
  return true;
}

void utm(int& key, int& zone, const double* params, double* projected, double* geographic,
         int& status, CoreProjection tm, const char* routine, const char* uninit) {
  status = 0;
  if (!(key != 0 && key == zone)) {
    // zone is the caller's variable, so a derived zone is handed back and matches key on the next
    // call.
    if (zone == 0) {
      if (!utm_zone_from_lon(params[2], zone, status)) return;
    } else if (zone < 1 || zone > 60) {
      prj_report_int(routine, "%1% is an illegal zone number.", zone);
      status = 101;
      return;
    }
    double set[15] = {};
    set[0] = params[0];
    set[1] = params[1];
    set[2] = 0.9996;
    set[3] = 0.0;
    // Zones are 6 degrees wide, so zone 31 is centred on 6 * 31 - 183 = 3 degrees east.
    double cm = 6.0 * zone - 183.0;
    ang_convert(cm, 4, 0.0, set[4], 5, 0.0, status);
    if (status != 0) return;
    set[5] = 0.0;
    set[6] = 500000.0;
    set[7] = params[3] < 0 ? 10000000.0 : 0.0;
    // A key of 0 forces tm to set up its constants from set.
    key = 0;
    tm(key, zone, set, projected, geographic, status);
    if (status != 0) return;
    key = zone;
  }
  if (key == 0) {
    prj_report(routine, uninit);
    status = 100;
    return;
  }
  // key equals zone here, so tm skips its setup and does not read params, whose layout is not that
  // of code 9.
  tm(key, zone, params, projected, geographic, status);
}

}  // namespace

void PF09Z0(int& key, int& zone, const double* params, double* projected, double* geographic,
            int& status) {
  if (!tm_ready(key, zone, params, forward_cache, "PF09Z0", status)) return;
  status = tm_forward(forward_cache, geographic, projected);
}

void PI09Z0(int& key, int& zone, const double* params, double* projected, double* geographic,
            int& status) {
  if (!tm_ready(key, zone, params, inverse_cache, "PI09Z0", status)) return;
  status = tm_inverse(inverse_cache, projected, geographic);
}

void PF01Z0(int& key, int& zone, const double* params, double* projected, double* geographic,
            int& status) {
  utm(key, zone, params, projected, geographic, status, PF09Z0, "PF01Z0",
      "Uninitialized transformation.");
}

void PI01Z0(int& key, int& zone, const double* params, double* projected, double* geographic,
            int& status) {
  utm(key, zone, params, projected, geographic, status, PI09Z0, "PI01Z0",
      "Uninitialized tranformation.");
}
