// Polar stereographic (code 6, ellipsoidal) and oblique stereographic on
// the sphere (code 10).
#include <cmath>

#include "projection/core/core.h"
#include "projection/core/routine.h"

namespace {

// mcs and tcs are filled in and read only when true_scale is set; otherwise the radius comes from
// e4. Forward and inverse must pick the same branch to undo each other.
struct PolarConst {
  double a = 0, e = 0, es = 0, e4 = 1;
  double lon0 = 0, lat_ts = 0, fe = 0, fn = 0;
  double s = 1;  // pole sign
  bool true_scale = false;
  double mcs = 0, tcs = 0;
};

bool polar_setup(const double* p, PolarConst& k, int& status) {
  EarthModel m = select_earth(p);
  PolarConst t;
  t.a = m.a;
  t.e = m.e;
  t.es = m.es;
  t.e4 = e4_coef(t.e);
  t.lon0 = dms_param(p[4], status);
  if (status != 0) return false;
  t.lat_ts = dms_param(p[5], status);
  if (status != 0) return false;
  t.fe = p[6];
  t.fn = p[7];
  // Only the sign of the packed angle matters here, and zero counts as north.
  t.s = p[5] < 0 ? -1.0 : 1.0;
  t.true_scale = std::fabs(p[5]) != 900000.0;
  if (t.true_scale) {
    // Multiplying by the pole sign mirrors a southern latitude to the north, so one set of
    // formulas serves both poles: -71 degrees becomes 71.
    double con = t.s * t.lat_ts;
    double sn = std::sin(con);
    t.mcs = parallel_m(t.e, sn, std::cos(con));
    t.tcs = conformal_t(t.e, con, sn);
  }
  k = t;
  return true;
}

// sin0 and cos0 are those of the centre latitude lat0, kept so they are not recomputed for each
// point.
struct StereoConst {
  double r = 0, lon0 = 0, lat0 = 0, sin0 = 0, cos0 = 1, fe = 0, fn = 0;
};

// Takes a sphere radius instead of an ellipsoid, and as in polar_setup the cache is replaced only
// after both angles convert.
bool stereo_setup(const double* p, StereoConst& k, int& status) {
  StereoConst t;
  t.r = core::sphere_radius(p);
  ang_convert(p[4], 0, 0.0, t.lon0, 0, 0.0, status);
  if (status != 0) return false;
  ang_convert(p[5], 0, 0.0, t.lat0, 0, 0.0, status);
  if (status != 0) return false;
  t.sin0 = std::sin(t.lat0);
  t.cos0 = std::cos(t.lat0);
  t.fe = p[6];
  t.fn = p[7];
  k = t;
  return true;
}

// Separate caches per projection and direction, because each routine is driven by its own caller
// key and a set-up for one must not disturb another.
PolarConst polar_f, polar_i;
StereoConst stereo_f, stereo_i;

}  // namespace

void PF06Z0(int& key, int& zone, const double* params, double* projected, double* geographic,
            int& status) {
  if (!core::ready(key, zone, params, polar_f, polar_setup, "PF06Z0", "Uninitialized transformation.",
                   600, status))
    return;
  const PolarConst& k = polar_f;
  // Longitude difference and latitude are mirrored for the south pole and the sign is undone when
  // storing. At latitude -80, c2 is 80; x comes out as rho * sin(dlon) for both poles, while the
  // sign of the y term flips.
  double c1 = k.s * lon_adjust(geographic[0] - k.lon0);
  double c2 = k.s * geographic[1];
  double t = conformal_t(k.e, c2, std::sin(c2));
  // On the true-scale parallel t equals tcs, so rho is a * mcs, the actual radius of that
  // parallel. The other form scales from the pole itself.
  double rho = k.true_scale ? k.a * k.mcs * t / k.tcs : 2.0 * k.a * t / k.e4;
  status = core::store(projected, k.s * rho * std::sin(c1) + k.fe, k.fn - k.s * rho * std::cos(c1)) ? 0 : -1;
}

void PI06Z0(int& key, int& zone, const double* params, double* projected, double* geographic,
            int& status) {
  if (!core::ready(key, zone, params, polar_i, polar_setup, "PI06Z0", "Uninitialized transformation.",
                   600, status))
    return;
  const PolarConst& k = polar_i;
  // Applies the pole sign after removing the false origin, so the rest works as if for the north;
  // the latitude is mirrored back when it is written.
  double x = k.s * (projected[0] - k.fe), y = k.s * (projected[1] - k.fn);
  double rho = std::sqrt(x * x + y * y);
  // The forward rho formula solved for t, branch for branch.
  double t = k.true_scale ? rho * k.tcs / (k.a * k.mcs) : rho * k.e4 / (2.0 * k.a);
  double lat = lat_from_t(k.e, t, status);
  // A failed solution hands back its latitude, mirrored to the right hemisphere, and leaves
  // geographic[0] alone.
  if (status != 0) {
    geographic[1] = k.s * lat;
    return;
  }
  double lon = rho == 0.0 ? k.s * k.lon0 : lon_adjust(k.s * std::atan2(x, -y) + k.lon0);
  status = core::store(geographic, lon, k.s * lat) ? 0 : -1;
}

void PF10Z0(int& key, int& zone, const double* params, double* projected, double* geographic,
            int& status) {
  if (!core::ready(key, zone, params, stereo_f, stereo_setup, "PF10Z0", "Uninitialized transformation",
                   1000, status))
    return;
  const StereoConst& k = stereo_f;
  double lat = geographic[1];
  double dlon = lon_adjust(geographic[0] - k.lon0);
  double sl = std::sin(lat), cl = std::cos(lat), cd = std::cos(dlon);
  // Cosine of the angular distance from the centre. It is -1 at the antipode, where ks would
  // divide by zero, so that point is refused with -1.
  double g = k.sin0 * sl + k.cos0 * cl * cd;
  if (std::fabs(g + 1.0) <= 1e-10) {
    status = -1;
    return;
  }
  // Scale factor that is 1 at the centre (g = 1) and 2 at a quarter circle away (g = 0).
  double ks = 2.0 / (1.0 + g);
  status = core::store(projected, k.fe + k.r * ks * cl * std::sin(dlon),
                       k.fn + k.r * ks * (k.cos0 * sl - k.sin0 * cl * cd))
               ? 0
               : -1;
}

void PI10Z0(int& key, int& zone, const double* params, double* projected, double* geographic,
            int& status) {
  if (!core::ready(key, zone, params, stereo_i, stereo_setup, "PI10Z0", "Uninitialized transformation",
                   1000, status))
    return;
  const StereoConst& k = stereo_i;
  double x = projected[0] - k.fe, y = projected[1] - k.fn;
  double rho = std::sqrt(x * x + y * y);
  // Angular distance from the centre. A rho of 2 * r gives 2 * atan(1), or 90 degrees, matching
  // the forward routine's ks of 2 there.
  double z = 2.0 * std::atan(rho / (2.0 * k.r));
  double sz = std::sin(z), cz = std::cos(z);
  double lon = k.lon0;
  // The latitude formula divides by rho, so the centre is answered directly; status is already 0
  // from core::ready.
  if (rho <= 1e-10) {
    geographic[0] = lon;
    geographic[1] = k.lat0;
    return;
  }
  double lat = asin_clamped(cz * k.sin0 + y * sz * k.cos0 / rho);
  // With the centre at a pole cos0 vanishes and the general longitude formula loses both its
  // arguments, so the longitude is read from the direction of x and y, with y reversed between the
  // poles.
  if (std::fabs(std::fabs(k.lat0) - PRJ_HALF_PI) <= 1e-10) {
    lon = k.lat0 >= 0 ? lon_adjust(k.lon0 + std::atan2(x, -y)) : lon_adjust(k.lon0 - std::atan2(-x, y));
  } else {
    double con = cz - k.sin0 * std::sin(lat);
    // When both arguments of atan2 vanish the direction is undefined, and lon keeps the central
    // meridian it started with.
    if (!(std::fabs(con) <= 1e-10 && std::fabs(x) <= 1e-10))
      lon = lon_adjust(k.lon0 + std::atan2(x * sz * k.cos0, con * rho));
  }
  status = core::store(geographic, lon, lat) ? 0 : -1;
}
