// Mercator projection (code 5) on the ellipsoid.
#include <cmath>

#include "projection/core/core.h"
#include "projection/core/routine.h"

namespace {

struct MercConst {
  double a = 0, e = 0, es = 0;
  double lon0 = 0, lat1 = 0, m1 = 1, fe = 0, fn = 0;
};

// Works on a local copy and assigns the cache last, so an angle that fails to unpack leaves the
// previous constants whole. core::ready then leaves the key alone too.
bool merc_setup(const double* p, MercConst& k, int& status) {
  EarthModel m = select_earth(p);
  MercConst t;
  t.a = m.a;
  t.e = m.e;
  t.es = m.es;
  t.lon0 = dms_param(p[4], status);
  if (status != 0) return false;
  t.lat1 = dms_param(p[5], status);
  if (status != 0) return false;
  double s = std::sin(t.lat1);
  // Radius of the parallel lat1 as a fraction of a: 1 when lat1 is 0, smaller towards the poles.
  // It scales both axes.
  t.m1 = std::cos(t.lat1) / std::sqrt(1.0 - t.es * s * s);
  t.fe = p[6];
  t.fn = p[7];
  k = t;
  return true;
}

// Forward and inverse callers hold separate keys, so sharing one cache would let one direction's
// set-up replace constants the other still counts as current.
MercConst merc_f, merc_i;

}  // namespace

void PF05Z0(int& key, int& zone, const double* params, double* projected, double* geographic,
            int& status) {
  if (!core::ready(key, zone, params, merc_f, merc_setup, "PF05Z0", "Uninitialized transformation.",
                   500, status))
    return;
  const MercConst& k = merc_f;
  double lat = geographic[1];
  // The logarithm below diverges at the poles, so latitudes within 1e-10 radians of them return -1
  // with projected untouched.
  if (std::fabs(std::fabs(lat) - PRJ_HALF_PI) <= 1e-10) {
    status = -1;
    return;
  }
  double t = conformal_t(k.e, lat, std::sin(lat));
  double x = k.fe + k.a * k.m1 * lon_adjust(geographic[0] - k.lon0);
  double y = k.fn - k.a * k.m1 * std::log(t);
  status = core::store(projected, x, y) ? 0 : -1;
}

void PI05Z0(int& key, int& zone, const double* params, double* projected, double* geographic,
            int& status) {
  if (!core::ready(key, zone, params, merc_i, merc_setup, "PI05Z0", "Uninitialized transformation.",
                   500, status))
    return;
  const MercConst& k = merc_i;
  double x = projected[0] - k.fe, y = projected[1] - k.fn;
  // Solves the forward y equation for t; y equal to the false northing gives exp(0) = 1.
  double t = std::exp(-y / (k.a * k.m1));
  double lat = lat_from_t(k.e, t, status);
  if (status != 0) {
    geographic[1] = lat;
    return;
  }
  status = core::store(geographic, lon_adjust(k.lon0 + x / (k.a * k.m1)), lat) ? 0 : -1;
}
