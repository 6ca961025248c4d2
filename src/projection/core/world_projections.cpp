// World projections on the sphere: sinusoidal (16), equirectangular (17),
// Miller cylindrical (18) and Van der Grinten (19).
#include <cmath>

#include "projection/core/core.h"
#include "projection/core/routine.h"

namespace {

// Converts points between longitude and latitude in radians and plane coordinates on a sphere,
// with one forward (PF) and one inverse (PI) routine for each of four projections. A routine first
// calls prepare_f or prepare_i, which hands world_setup and a cache slot to core::ready, and
// returns if that fails; after that it works from the cached constants and not from params.
// Forward and inverse slots are separate. Where a routine assigns no status on its success path,
// the value left by the preparation stands.
struct WorldConst {
  double r = 0, lon0 = 0, lat1 = 0, fe = 0, fn = 0;
};

template <int Code>
bool world_setup(const double* p, WorldConst& k, int& status) {
  // Built in a local so that a bad angle leaves the cached constants untouched.
  WorldConst t;
  t.r = p[0] > 0.0 ? p[0] : 6370997.0;
  t.lon0 = dms_param(p[4], status);
  if (status != 0) return false;
  // Only the equirectangular projection has a latitude of true scale; for the others lat1 stays 0
  // and p[5] is not read.
  if constexpr (Code == 17) {
    t.lat1 = dms_param(p[5], status);
    if (status != 0) return false;
  }
  t.fe = p[6];
  t.fn = p[7];
  k = t;
  return true;
}

// Indexed by projection code less 16, so Van der Grinten (19) uses slot 3.
WorldConst cache_f[4], cache_i[4];

template <int Code>
bool prepare_f(int& key, int zone, const double* params, int& status, const char* routine) {
  return core::ready(key, zone, params, cache_f[Code - 16], world_setup<Code>, routine,
                     "Uninitialized transformation.", Code * 100, status);
}
template <int Code>
bool prepare_i(int& key, int zone, const double* params, int& status, const char* routine,
               const char* text = "Uninitialized transformation.") {
  return core::ready(key, zone, params, cache_i[Code - 16], world_setup<Code>, routine, text,
                     Code * 100, status);
}

// Magnitude of v with the sign of like; a like of zero counts as positive.
double sign_of(double v, double like) { return like < 0 ? -std::fabs(v) : std::fabs(v); }

// The latitude y' / R of the cylindrical inverses. y' = R pi/2 divides to a
// bit above pi/2 in floating point; a latitude within the pole tolerance
// (1e-10) beyond a pole is that pole, so that the pole can be reached.
double cylinder_latitude(double y, double r) {
  const double lat = y / r;
  return std::fabs(lat) > PRJ_HALF_PI && std::fabs(lat) - PRJ_HALF_PI <= 1e-10 ? sign_of(PRJ_HALF_PI, lat) : lat;
}

// Van der Grinten forward steps 4 to 6 for a point off the axes: writes X
// and returns the squared y radicand w (negative: no y).
double vdg_xy(double r, double dlon, double lat, double& X) {
  // lat must be off the equator and the poles and dlon must not be 0: s is a divisor below and
  // dlon one in al. The callers handle those cases themselves.
  double theta = asin_clamped(std::fabs(lat) / PRJ_HALF_PI);
  // For dlon = pi/2 this is 0.5 * (2 - 0.5) = 0.75; at dlon = pi it is 0.
  double al = 0.5 * std::fabs(PRJ_PI / dlon - dlon / PRJ_PI);
  double s = std::sin(theta), c = std::cos(theta);
  double g = c / (s + c - 1.0);
  double m = g * (2.0 / s - 1.0);
  double m2 = m * m, a2 = al * al;
  double con = PRJ_PI * r * (al * (g - m2) + std::sqrt(a2 * (g - m2) * (g - m2) - (m2 + a2) * (g * g - m2))) / (m2 + a2);
  X = sign_of(con, dlon);
  double u = std::fabs(X / (PRJ_PI * r));
  return 1.0 - u * u - 2.0 * al * u;
}

}  // namespace

void PF16Z0(int& key, int& zone, const double* params, double* projected, double* geographic,
            int& status) {
  if (!prepare_f<16>(key, zone, params, status, "PF16Z0")) return;
  const WorldConst& k = cache_f[0];
  double dlon = lon_adjust(geographic[0] - k.lon0);
  status = core::store(projected, k.fe + k.r * dlon * std::cos(geographic[1]), k.fn + k.r * geographic[1]) ? 0 : -1;
}

void PI16Z0(int& key, int& zone, const double* params, double* projected, double* geographic,
            int& status) {
  if (!prepare_i<16>(key, zone, params, status, "PI16Z0")) return;
  const WorldConst& k = cache_i[0];
  double x = projected[0] - k.fe, y = projected[1] - k.fn;
  double lat = cylinder_latitude(y, k.r);
  // Stored before the range test, so a 1601 return still delivers the latitude, while the
  // longitude is untouched.
  geographic[1] = lat;
  if (std::fabs(lat) > PRJ_HALF_PI) {
    status = 1601;
    return;
  }
  // A parallel shrinks to a point at the pole, so x carries no longitude and the division by
  // cos(lat) would blow up.
  if (std::fabs(std::fabs(lat) - PRJ_HALF_PI) <= 1e-10) {
    geographic[0] = k.lon0;
  } else {
    geographic[0] = lon_adjust(k.lon0 + x / (k.r * std::cos(lat)));
  }
}

void PF17Z0(int& key, int& zone, const double* params, double* projected, double* geographic,
            int& status) {
  if (!prepare_f<17>(key, zone, params, status, "PF17Z0")) return;
  const WorldConst& k = cache_f[1];
  double dlon = lon_adjust(geographic[0] - k.lon0);
  // cos(lat1) fixes one x scale for the whole map, where the sinusoidal takes the cosine of the
  // point's own latitude.
  status = core::store(projected, k.fe + k.r * dlon * std::cos(k.lat1), k.fn + k.r * geographic[1]) ? 0 : -1;
}

void PI17Z0(int& key, int& zone, const double* params, double* projected, double* geographic,
            int& status) {
  if (!prepare_i<17>(key, zone, params, status, "PI17Z0")) return;
  const WorldConst& k = cache_i[1];
  double x = projected[0] - k.fe, y = projected[1] - k.fn;
  double lat = cylinder_latitude(y, k.r);
  geographic[1] = lat;
  if (std::fabs(lat) > PRJ_HALF_PI) {
    status = 1701;
    return;
  }
  double lon = lon_adjust(k.lon0 + x / (k.r * std::cos(k.lat1)));
  if (!std::isfinite(lon)) {  // latitude of true scale at a pole
    status = -1;
    return;
  }
  geographic[0] = lon;
}

void PF18Z0(int& key, int& zone, const double* params, double* projected, double* geographic,
            int& status) {
  if (!prepare_f<18>(key, zone, params, status, "PF18Z0")) return;
  const WorldConst& k = cache_f[2];
  double dlon = lon_adjust(geographic[0] - k.lon0);
  // The latitude is shrunk by 2.5 / 2 = 1.25 inside a Mercator formula and the result stretched by
  // 1.25. A pole gives tan(45 + 36 degrees), about 6.31, so y stays finite at about 2.30 radii.
  double y = k.fn + 1.25 * k.r * std::log(std::tan(PRJ_PI / 4.0 + geographic[1] / 2.5));
  status = core::store(projected, k.fe + k.r * dlon, y) ? 0 : -1;
}

void PI18Z0(int& key, int& zone, const double* params, double* projected, double* geographic,
            int& status) {
  if (!prepare_i<18>(key, zone, params, status, "PI18Z0")) return;
  const WorldConst& k = cache_i[2];
  double x = projected[0] - k.fe, y = projected[1] - k.fn;
  double lon = lon_adjust(k.lon0 + x / k.r);
  // Undoes the forward formula step by step: y = 0 gives atan(1) = pi/4 and so latitude 0.
  double lat = 2.5 * std::atan(std::exp(y / k.r / 1.25)) - 2.5 * PRJ_PI / 4.0;
  status = core::store(geographic, lon, lat) ? 0 : -1;
}

void PF19Z0(int& key, int& zone, const double* params, double* projected, double* geographic,
            int& status) {
  if (!prepare_f<19>(key, zone, params, status, "PF19Z0")) return;
  const WorldConst& k = cache_f[3];
  double lat = geographic[1];
  double dlon = lon_adjust(geographic[0] - k.lon0);
  // The equator is a straight line at true scale, and vdg_xy would divide by sin(theta) = 0 there.
  if (std::fabs(lat) <= 1e-10) {
    projected[0] = k.fe + k.r * dlon;
    projected[1] = k.fn;
    return;
  }
  double theta = asin_clamped(std::fabs(lat) / PRJ_HALF_PI);
  // On the central meridian and at the poles x is 0. A pole has theta = pi/2, so tan(pi/4) = 1
  // puts it pi radii from the centre.
  if (std::fabs(dlon) <= 1e-10 || std::fabs(std::fabs(lat) - PRJ_HALF_PI) <= 1e-10) {
    projected[0] = k.fe;
    projected[1] = k.fn + sign_of(PRJ_PI * k.r * std::tan(0.5 * theta), lat);
    return;
  }
  double X;
  double w = vdg_xy(k.r, dlon, lat, X);
  projected[0] = k.fe + X;
  // No real y exists; x has already been written, y is left alone.
  if (w < 0.0) {
    status = -1;
    return;
  }
  projected[1] = k.fn + sign_of(PRJ_PI * k.r * std::sqrt(w), lat);
}

void PI19Z0(int& key, int& zone, const double* params, double* projected, double* geographic,
            int& status) {
  if (!prepare_i<19>(key, zone, params, status, "PI19Z0", "Uninitialized transformation")) return;
  const WorldConst& k = cache_i[3];
  double x = projected[0] - k.fe, y = projected[1] - k.fn;
  double pr = PRJ_PI * k.r;
  double Y = std::fabs(y / pr);
  // Starting value for the iteration. It works on the magnitude of the latitude, and the sign of y
  // is put back when the result is stored.
  double lat = 2.0 * std::atan(Y);
  if (std::fabs(x) <= 1e-10) {
    geographic[0] = k.lon0;
    // Inverts y = pi R tan(theta / 2) and then theta = asin(2 lat / pi).
    geographic[1] = sign_of(PRJ_HALF_PI * std::sin(2.0 * std::atan(Y)), y);
    return;
  }
  if (std::fabs(y) <= 1e-10) {
    geographic[0] = lon_adjust(k.lon0 + x / k.r);
    geographic[1] = 0.0;
    return;
  }
  // The whole sphere maps into a circle of radius pi R, so a point outside it has no source.
  if (std::sqrt(x * x + y * y) > pr) {
    status = 1901;
    return;
  }
  double X = std::fabs(x / pr);
  // The longitude needs no iteration. On the rim, X = 0.6 and Y = 0.8 make C zero, so the offset
  // from lon0 is pi.
  double C = (1.0 - X * X - Y * Y) / (2.0 * X);
  double lon = lon_adjust(k.lon0 + sign_of(PRJ_PI * (std::sqrt(C * C + 1.0) - C), x));
  geographic[0] = lon;
  for (int i = 0; i < 35; ++i) {
    double corr;
    // Up to Y = 0.7 the correction is the quotient of two closed expressions; nearer the poles the
    // other branch runs the forward formulas on the trial latitude and compares heights.
    if (Y <= 0.7) {
      double theta = asin_clamped(lat / PRJ_HALF_PI);
      double s = std::sin(theta), c = std::cos(theta);
      double g = c / (c + s - 1.0);
      double p = Y / s - 1.0 / (c + 1.0);
      double q = 2.0 - s;
      double t = std::tan(0.5 * theta);
      double num = (X * X + Y * Y - 2.0 * p * q * g - t * t) * PRJ_PI * c;
      double den = 4.0 * (((2.0 * c * c + 1.0) / c + (c - s) * q / (c + s - 1.0)) * p * g +
                          (Y * c / (1.0 - c) + t) * q * g / (c + 1.0) - (t * t + 1.0) * t);
      corr = num / den;
      lat -= corr;
    } else {
      double dl = lon_adjust(lon - k.lon0);
      double fy;
      if (std::fabs(lat) <= 1e-10) {
        fy = 0.0;
      } else if (std::fabs(dl) <= 1e-10) {
        fy = pr * std::tan(0.5 * asin_clamped(std::fabs(lat) / PRJ_HALF_PI));
      } else {
        double Xf;
        double w = vdg_xy(k.r, dl, lat, Xf);
        // The absolute value keeps the root real for a trial latitude at which PF19Z0 would return
        // -1.
        fy = sign_of(pr * std::sqrt(std::fabs(w)), lat);
      }
      // Moves lat by the missing share of the remaining height: if the target lies halfway between
      // fy and pr, lat covers half its distance to the pole.
      corr = ((std::fabs(y) - fy) / (pr - fy)) * (PRJ_HALF_PI - lat);
      lat += corr;
    }
    if (!std::isfinite(lat)) break;
    if (std::fabs(corr) < 1e-10) {
      geographic[1] = sign_of(lat, y);
      return;
    }
  }
  // Reached after 35 passes without convergence or on a non-finite latitude; by then the longitude
  // is stored but the latitude is not.
  status = -1;
}
