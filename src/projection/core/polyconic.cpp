// Polyconic projection (code 7) on the ellipsoid.
#include <cmath>

#include "projection/core/core.h"
#include "projection/core/routine.h"

namespace {

// ml0 is the meridian distance of lat0 in units of a, which is why the routines multiply it by a
// or add it to y / a. e0 to e3 are the coefficients passed to meridian_dist.
struct PolyConst {
  double a = 0, e = 0, es = 0;
  double e0 = 1, e1 = 0, e2 = 0, e3 = 0;
  double lon0 = 0, lat0 = 0, fe = 0, fn = 0, ml0 = 0;
};

bool poly_setup(const double* p, PolyConst& k, int& status) {
  EarthModel m = select_earth(p);
  PolyConst t;
  t.a = m.a;
  t.e = m.e;
  t.es = m.es;
  t.e0 = m.e0;
  t.e1 = m.e1;
  t.e2 = m.e2;
  t.e3 = m.e3;
  t.lon0 = dms_param(p[4], status);
  if (status != 0) return false;
  t.lat0 = dms_param(p[5], status);
  if (status != 0) return false;
  t.fe = p[6];
  t.fn = p[7];
  t.ml0 = meridian_dist(t.e0, t.e1, t.e2, t.e3, t.lat0);
  k = t;
  return true;
}

PolyConst poly_f, poly_i;

}  // namespace

void PF07Z0(int& key, int& zone, const double* params, double* projected, double* geographic,
            int& status) {
  if (!core::ready(key, zone, params, poly_f, poly_setup, "PF07Z0", "Uninitialized transformation.",
                   700, status))
    return;
  const PolyConst& k = poly_f;
  double lat = geographic[1];
  double dlon = lon_adjust(geographic[0] - k.lon0);
  double x, y;
  // The general formulas divide by sin(lat), so the equator uses their limit: a straight line at y
  // = fn - a * ml0 with x proportional to the longitude difference.
  if (std::fabs(lat) <= 1e-07) {
    x = k.fe + k.a * dlon;
    y = k.fn - k.a * k.ml0;
  } else {
    double s = std::sin(lat), c = std::cos(lat);
    double ml = meridian_dist(k.e0, k.e1, k.e2, k.e3, lat);
    double ms = parallel_m(k.e, s, c);
    // Angle swept along the parallel, which maps to a circular arc of radius a * ms / s. At
    // latitude 30 degrees, a difference of 2 degrees gives E = 1 degree; on the central meridian E
    // is 0 and y reduces to the meridian distance.
    double E = dlon * s;
    x = k.fe + k.a * ms * std::sin(E) / s;
    y = k.fn + k.a * (ml - k.ml0 + ms * (1.0 - std::cos(E)) / s);
  }
  status = core::store(projected, x, y) ? 0 : -1;
}

void PI07Z0(int& key, int& zone, const double* params, double* projected, double* geographic,
            int& status) {
  if (!core::ready(key, zone, params, poly_i, poly_setup, "PI07Z0", "Uninitialized transformation",
                   700, status))
    return;
  const PolyConst& k = poly_i;
  double x = projected[0] - k.fe, y = projected[1] - k.fn;
  // Meridian distance from the equator, in units of a, of the point on the central meridian with
  // this y. Zero matches the forward routine's equator line, so that case is solved directly,
  // which also keeps sin(lat) out of the divisor below.
  double al = k.ml0 + y / k.a;
  if (std::fabs(al) <= 1e-07) {
    status = core::store(geographic, x / k.a + k.lon0, 0.0) ? 0 : -1;
    return;
  }
  double b = al * al + (x / k.a) * (x / k.a);
  // The longitude formula at the end relies on the value lat_polyconic leaves in c, so the call
  // has to come first.
  double c = 0.0;
  double lat = lat_polyconic(k.es, k.e0, k.e1, k.e2, k.e3, al, b, c, status);
  if (status != 0) {
    geographic[1] = lat;
    return;
  }
  // Inverts x = a * ms * sin(E) / s: the arcsine gives E, and dividing by sin(lat) turns it back
  // into the longitude difference.
  status = core::store(geographic, lon_adjust(asin_clamped(x * c / k.a) / std::sin(lat) + k.lon0), lat) ? 0 : -1;
}
