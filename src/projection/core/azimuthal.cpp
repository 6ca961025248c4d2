// Azimuthal projections on the sphere: Lambert equal-area (11), azimuthal
// equidistant (12), gnomonic (13), orthographic (14) and the general
// vertical near-side perspective (15).
#include <cmath>

#include "projection/core/core.h"
#include "projection/core/routine.h"

namespace {

// Projects points between a sphere and a plane touching it at a chosen centre, for five azimuthal
// projections that differ only in how distance from the centre is scaled. Each entry point made by
// AZIMUTHAL passes through core::ready with its own cached constants and azim_setup, then calls
// azim_forward or azim_inverse. The projection code is a template argument, so the branches are
// settled at compile time. Points without an image return a nonzero status.
struct AzimConst {
  double r = 0, lon0 = 0, lat0 = 0, fe = 0, fn = 0, sin0 = 0, cos0 = 1;
  double p = 1;  // 1 + h / R (code 15)
};

// Fills a local copy and assigns k only at the end, so a bad packed angle leaves the cached
// constants untouched.
template <int Code>
bool azim_setup(const double* params, AzimConst& k, int& status) {
  AzimConst t;
  // The default radius is this literal, not prj_spheroid.radius, so changing the current spheroid
  // has no effect here.
  t.r = params[0] > 0.0 ? params[0] : 6370997.0;
  if constexpr (Code == 15) t.p = 1.0 + params[2] / t.r;
  t.lon0 = dms_param(params[4], status);
  if (status != 0) return false;
  t.lat0 = dms_param(params[5], status);
  if (status != 0) return false;
  t.fe = params[6];
  t.fn = params[7];
  t.sin0 = std::sin(t.lat0);
  t.cos0 = std::cos(t.lat0);
  k = t;
  return true;
}

// g is the cosine of the angular distance from the centre, and ks stretches the orthographic x and
// y to the chosen projection.
template <int Code>
int azim_forward(const AzimConst& k, const double* geo, double* xy) {
  double dlon = lon_adjust(geo[0] - k.lon0);
  double sl = std::sin(geo[1]), cl = std::cos(geo[1]), cd = std::cos(dlon);
  double g = k.sin0 * sl + k.cos0 * cl * cd;
  double ks;
  if constexpr (Code == 11) {
    // The point opposite the centre maps to a whole circle, and the divisor 1 + g would be 0.
    if (g == -1.0) return -1;
    ks = std::sqrt(2.0 / (1.0 + g));
  } else if constexpr (Code == 12) {
    // z / sin z is 0 / 0 at the centre, where its limit is 1; at the opposite point it has no
    // limit.
    bool at_end = std::fabs(std::fabs(g) - 1.0) < 1e-10;
    if (at_end && g < 0) return -1;
    if (at_end) {
      ks = 1.0;
    } else {
      double z = std::acos(g);
      ks = z / std::sin(z);
    }
  } else if constexpr (Code == 13) {
    if (g <= 1e-10) return -1;
    ks = 1.0 / g;
  } else if constexpr (Code == 14) {
    // The tolerance keeps points on the horizon whose g is slightly negative by rounding.
    if (g <= 0.0 && std::fabs(g) > 1e-10) return -1;
    ks = 1.0;
  } else {
    // Only the cap seen from the viewpoint is mapped. With p = 2 the horizon is at g = 0.5, or 60
    // degrees, where ks is 1 / 1.5.
    if (g < 1.0 / k.p) return -1;
    ks = (k.p - 1.0) / (k.p - g);
  }
  return core::store(xy, k.fe + k.r * ks * cl * std::sin(dlon),
                     k.fn + k.r * ks * (k.cos0 * sl - k.sin0 * cl * cd))
             ? 0
             : -1;
}

template <int Code>
int azim_inverse(const AzimConst& k, const double* xy, double* geo) {
  double x = xy[0] - k.fe, y = xy[1] - k.fn;
  double rh = std::sqrt(x * x + y * y);
  double z;
  if constexpr (Code == 11) {
    double t = rh / (2.0 * k.r);
    // Distances beyond the edge of the map are pulled back to it instead of failing.
    if (std::fabs(t) > 1.0) t = t < 0 ? -1.0 : 1.0;
    z = 2.0 * asin_clamped(t);
  } else if constexpr (Code == 12) {
    if (rh > PRJ_PI * k.r) rh = PRJ_PI * k.r;
    z = rh / k.r;
  } else if constexpr (Code == 13) {
    z = std::atan(rh / k.r);
  } else if constexpr (Code == 14) {
    z = asin_clamped(rh / k.r);
  } else {
    double r = rh / k.r;
    // This is the horizon radius, where the root below reaches 0: for p = 2 it is sqrt(1/3), about
    // 0.577, matching sin 60 / 1.5 in azim_forward.
    if (r > std::sqrt((k.p - 1.0) / (k.p + 1.0))) return 1502;
    double sz = (k.p - std::sqrt(1.0 - r * r * (k.p + 1.0) / (k.p - 1.0))) / ((k.p - 1.0) / r + r / (k.p - 1.0));
    z = asin_clamped(sz);
  }
  double sz = std::sin(z), cz = std::cos(z);
  double lon = k.lon0;
  // The centre must leave before the divisions by rh below.
  if (rh <= 1e-10) {
    geo[0] = lon;
    geo[1] = k.lat0;
    return 0;
  }
  double lat = asin_clamped(cz * k.sin0 + y * sz * k.cos0 / rh);
  // With a polar centre cos0 is practically 0 and the general formula loses the direction, so
  // longitude comes straight from x and y.
  if (std::fabs(std::fabs(k.lat0) - PRJ_HALF_PI) <= 1e-10) {
    lon = k.lat0 >= 0 ? lon_adjust(k.lon0 + std::atan2(x, -y)) : lon_adjust(k.lon0 - std::atan2(-x, y));
  } else {
    double c = cz - k.sin0 * std::sin(lat);
    // When both are near 0 the point is a pole, where longitude is undefined, so lon0 stays.
    if (!(std::fabs(c) <= 1e-10 && std::fabs(x) <= 1e-10))
      lon = lon_adjust(k.lon0 + std::atan2(x * sz * k.cos0, c * rh));
  }
  return core::store(geo, lon, lat) ? 0 : -1;
}

// Slots are indexed by Code - 11, and the directions are kept apart so that initializing one does
// not disturb the other.
AzimConst cache_f[5], cache_i[5];

template <int Code>
void forward(int& key, int& zone, const double* params, double* projected, double* geographic,
             int& status, const char* routine) {
  if (!core::ready(key, zone, params, cache_f[Code - 11], azim_setup<Code>, routine,
                   "Uninitialized transformation.", Code * 100, status))
    return;
  status = azim_forward<Code>(cache_f[Code - 11], geographic, projected);
}

template <int Code>
void inverse(int& key, int& zone, const double* params, double* projected, double* geographic,
             int& status, const char* routine) {
  if (!core::ready(key, zone, params, cache_i[Code - 11], azim_setup<Code>, routine,
                   "Uninitialized transformation.", Code * 100, status))
    return;
  status = azim_inverse<Code>(cache_i[Code - 11], projected, geographic);
}

}  // namespace

// Pastes the number into both names and the reported routine text: 11 gives PF11Z0 and PI11Z0.
#define AZIMUTHAL(nn)                                                                               \
  void PF##nn##Z0(int& key, int& zone, const double* params, double* projected, double* geographic, \
                  int& status) {                                                                    \
    forward<nn>(key, zone, params, projected, geographic, status, "PF" #nn "Z0");                   \
  }                                                                                                 \
  void PI##nn##Z0(int& key, int& zone, const double* params, double* projected, double* geographic, \
                  int& status) {                                                                    \
    inverse<nn>(key, zone, params, projected, geographic, status, "PI" #nn "Z0");                   \
  }

AZIMUTHAL(11)
AZIMUTHAL(12)
AZIMUTHAL(13)
AZIMUTHAL(14)
AZIMUTHAL(15)
