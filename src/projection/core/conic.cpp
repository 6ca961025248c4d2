// The conic projections: Albers equal-area (code 3), Lambert conformal
// (code 4) and equidistant conic (code 8), on the ellipsoid (the spherical
// forms follow with e = 0).
#include <cmath>

#include "projection/core/core.h"
#include "projection/core/routine.h"

namespace {

// Maps points to and from a cone for three projections that share one polar layout: a radius rho
// from the apex and an angle theta of n times the longitude difference. Setup derives the
// constants from the parameters, core::ready ties them to a cache per routine, and conic_forward
// or conic_inverse then uses them. The choice of cone is a template argument and changes only the
// relation between latitude and rho. A negative n, for a cone opening the other way, makes rho
// negative too.
constexpr const char* kEqualLatitudes =
    "Equal latitudes for standard parallels on oppositesides of the equator";

// Selects the formulas at compile time in Setup, conic_forward and conic_inverse, where the final
// else is the equidistant case.
enum class Cone { Albers, Lambert, Equidistant };

struct ConicConst {
  double a = 0, e = 0, es = 0;
  double e0 = 1, e1 = 0, e2 = 0, e3 = 0;
  double lon0 = 0, lat0 = 0, fe = 0, fn = 0;
  // Cone constant: the ratio of theta to longitude difference. Setup refuses 0, so the divisions
  // by n elsewhere rely on it.
  double n = 0;
  double c = 0;     // Albers C, Lambert F or equidistant G
  double rho0 = 0;
  double ac = 0;     // a F (Lambert)
  double inv_n = 0;  // 1 / n (Lambert)
  double pole = 0;   // q at the poles (Albers)
};

// A callable object, so that one body can report under the name of the routine using it and build
// its status from the code, such as 301 or 401.
template <Cone K>
struct Setup {
  const char* routine;
  int code;
  bool operator()(const double* p, ConicConst& k, int& status) const {
    EarthModel m = select_earth(p);
    ConicConst t;
    t.a = m.a;
    t.e = m.e;
    t.es = m.es;
    t.e0 = m.e0;
    t.e1 = m.e1;
    t.e2 = m.e2;
    t.e3 = m.e3;
    double lat1 = dms_param(p[2], status);
    if (status != 0) return false;
    double lat2 = dms_param(p[3], status);
    if (status != 0) return false;
    // Opposite parallels make the cone a cylinder: 30 and -30 degrees give m1 = m2 and so n = 0.
    // Two parallels on the equator are caught here as well.
    if (std::fabs(lat1 + lat2) < 1e-10) {
      prj_report(routine, kEqualLatitudes);
      status = code * 100 + 1;
      return false;
    }
    t.lon0 = dms_param(p[4], status);
    if (status != 0) return false;
    t.lat0 = dms_param(p[5], status);
    if (status != 0) return false;
    t.fe = p[6];
    t.fn = p[7];
    double s1 = std::sin(lat1), c1 = std::cos(lat1), s2 = std::sin(lat2), c2 = std::cos(lat2);
    double m1 = parallel_m(t.e, s1, c1), m2 = parallel_m(t.e, s2, c2);
    // With equal parallels the formulas for n become 0 / 0; their limit, sin lat1, is used
    // instead.
    bool differ = std::fabs(lat1 - lat2) >= 1e-10;
    if constexpr (K == Cone::Albers) {
      double q1 = equal_area_q(t.e, s1), q2 = equal_area_q(t.e, s2);
      double q0 = equal_area_q(t.e, std::sin(t.lat0));
      t.n = differ ? (m1 * m1 - m2 * m2) / (q2 - q1) : s1;
      t.c = m1 * m1 + t.n * q1;
      // An origin latitude outside the cone's reach makes the root NaN, which the finiteness test
      // below turns into a failure.
      t.rho0 = t.a * std::sqrt(t.c - t.n * q0) / t.n;
      // With e = 0 this is NaN and escapes the test below; conic_inverse therefore checks e before
      // it reads pole.
      t.pole = 1.0 - (1.0 - t.es) / (2.0 * t.e) * std::log((1.0 - t.e) / (1.0 + t.e));
    } else if constexpr (K == Cone::Lambert) {
      double t1 = conformal_t(t.e, lat1, s1), t2 = conformal_t(t.e, lat2, s2);
      double t0 = conformal_t(t.e, t.lat0, std::sin(t.lat0));
      t.n = differ ? std::log(m1 / m2) / std::log(t1 / t2) : s1;
      t.c = m1 / (t.n * std::pow(t1, t.n));
      t.rho0 = t.a * t.c * std::pow(t0, t.n);
      // Products that stay the same for each point are stored to spare the conversions a
      // multiplication and a division.
      t.ac = t.a * t.c;
      t.inv_n = 1.0 / t.n;
    } else {
      double ml1 = meridian_dist(t.e0, t.e1, t.e2, t.e3, lat1);
      double ml2 = meridian_dist(t.e0, t.e1, t.e2, t.e3, lat2);
      double ml0 = meridian_dist(t.e0, t.e1, t.e2, t.e3, t.lat0);
      // p[8] = 0 selects a single standard parallel, lat1, though p[3] must still unpack and pass
      // the checks above.
      t.n = (p[8] != 0.0 && differ) ? (m1 - m2) / (ml2 - ml1) : s1;
      t.c = m1 / t.n + ml1;
      t.rho0 = t.a * (t.c - ml0);
    }
    // A cone constant of 0 (one standard parallel on the equator) or a
    // degenerate cone gives no usable constants.
    if (t.n == 0.0 || !std::isfinite(t.n) || !std::isfinite(t.c) || !std::isfinite(t.rho0)) {
      status = code * 100 + 2;
      return false;
    }
    // Assigned last, so a failed setup leaves the earlier constants whole.
    k = t;
    return true;
  }
};

// Finds rho from latitude, then turns it by theta. Northing is measured from rho0, so a point at
// lat0 on the central meridian lands on the false origin.
template <Cone K>
int conic_forward(const ConicConst& k, const double* geo, double* xy) {
  double lat = geo[1];
  double rho;
  if constexpr (K == Cone::Albers) {
    double q = equal_area_q(k.e, std::sin(lat));
    double rad = k.c - k.n * q;
    // The radius would be imaginary, so the latitude has no place on this cone.
    if (rad < 0.0) return -1;
    rho = k.a * std::sqrt(rad) / k.n;
  } else if constexpr (K == Cone::Lambert) {
    // The pole on the apex side has rho 0, while the opposite one lies at infinity: with n > 0 the
    // south pole gives a negative product and returns -1.
    if (std::fabs(std::fabs(lat) - PRJ_HALF_PI) <= 1e-10) {
      if (lat * k.n <= 0.0) return -1;
      rho = 0.0;
    } else {
      double t = conformal_t(k.e, lat, std::sin(lat));
      if (t < 0.0) return -1;
      rho = k.ac * std::pow(t, k.n);
    }
  } else {
    rho = k.a * (k.c - meridian_dist(k.e0, k.e1, k.e2, k.e3, lat));
  }
  // The difference is wrapped before scaling by n, which puts the cut of the map opposite lon0.
  double theta = k.n * lon_adjust(geo[0] - k.lon0);
  return core::store(xy, rho * std::sin(theta) + k.fe, k.rho0 - rho * std::cos(theta) + k.fn) ? 0 : -1;
}

template <Cone K>
int conic_inverse(const ConicConst& k, const double* xy, double* geo) {
  double x = xy[0] - k.fe;
  double y = k.rho0 - xy[1] + k.fn;
  // Turns the signs back for negative n. With x = 0 and y = -5, rho is -5 and theta 0; without s,
  // atan2 would give half a turn.
  double s = k.n < 0 ? -1.0 : 1.0;
  double rho = s * std::sqrt(x * x + y * y);
  double theta = rho != 0.0 ? std::atan2(s * x, s * y) : 0.0;
  int status = 0;
  double lat;
  if constexpr (K == Cone::Albers) {
    double con = rho * k.n / k.a;
    double q = (k.c - con * con) / k.n;
    // Near a pole lat_from_q would divide by a vanishing cosine, so q within 1e-07 of its polar
    // value, or beyond it, is taken as the pole.
    if (k.e >= 1e-07 && std::fabs(k.pole) - std::fabs(q) <= 1e-07) {
      lat = q < 0 ? -PRJ_HALF_PI : PRJ_HALF_PI;
    } else {
      lat = lat_from_q(k.e, q, status);
    }
  } else if constexpr (K == Cone::Lambert) {
    // At the apex with n > 0, t is 0 and lat_from_t returns the north pole. With n < 0 the
    // negative exponent would give infinity, so the south pole is set directly.
    if (rho != 0.0 || k.n > 0.0) {
      double t = std::pow(rho / k.ac, k.inv_n);
      lat = lat_from_t(k.e, t, status);
    } else {
      lat = -PRJ_HALF_PI;
    }
  } else {
    // Undoes rho = a (c - ml), leaving the meridian distance for a unit axis.
    lat = lat_from_ml(k.c - rho / k.a, k.e0, k.e1, k.e2, k.e3, status);
  }
  // A failed iteration still stores its latitude, but geo[0] keeps its previous value.
  if (status != 0) {
    geo[1] = lat;
    return status;
  }
  return core::store(geo, lon_adjust(theta / k.n + k.lon0), lat) ? 0 : -1;
}

// One cache per projection and direction, so alternating forward and inverse calls do not
// overwrite each other's constants.
ConicConst albers_f, albers_i, lambert_f, lambert_i, eqdc_f, eqdc_i;

}  // namespace

void PF03Z0(int& key, int& zone, const double* params, double* projected, double* geographic,
            int& status) {
  // If core::ready returns false no point is projected and geographic is not read here.
  if (!core::ready(key, zone, params, albers_f, Setup<Cone::Albers>{"PF03Z0", 3}, "PF03Z0",
                   "Uninitialized transformation", 300, status))
    return;
  status = conic_forward<Cone::Albers>(albers_f, geographic, projected);
}

// The status may be 21 from lat_from_q as well as 0 or -1.
void PI03Z0(int& key, int& zone, const double* params, double* projected, double* geographic,
            int& status) {
  if (!core::ready(key, zone, params, albers_i, Setup<Cone::Albers>{"PI03Z0", 3}, "PI03Z0",
                   "Uninitialized transformation", 300, status))
    return;
  status = conic_inverse<Cone::Albers>(albers_i, projected, geographic);
}

// A status of -1 here includes the pole away from the apex.
void PF04Z0(int& key, int& zone, const double* params, double* projected, double* geographic,
            int& status) {
  if (!core::ready(key, zone, params, lambert_f, Setup<Cone::Lambert>{"PF04Z0", 4}, "PF04Z0",
                   "Uninitialized transformation", 400, status))
    return;
  status = conic_forward<Cone::Lambert>(lambert_f, geographic, projected);
}

// Status 22 means that lat_from_t did not settle within its passes.
void PI04Z0(int& key, int& zone, const double* params, double* projected, double* geographic,
            int& status) {
  if (!core::ready(key, zone, params, lambert_i, Setup<Cone::Lambert>{"PI04Z0", 4}, "PI04Z0",
                   "Uninitialized transformation.", 400, status))
    return;
  status = conic_inverse<Cone::Lambert>(lambert_i, projected, geographic);
}

// The only pair here whose setup reads params[8], so its parameter array needs at least nine
// values.
void PF08Z0(int& key, int& zone, const double* params, double* projected, double* geographic,
            int& status) {
  if (!core::ready(key, zone, params, eqdc_f, Setup<Cone::Equidistant>{"PF08Z0", 8}, "PF08Z0",
                   "Uninitialized transformation.", 800, status))
    return;
  status = conic_forward<Cone::Equidistant>(eqdc_f, geographic, projected);
}

// Status 23 comes from lat_from_ml when the latitude does not converge.
void PI08Z0(int& key, int& zone, const double* params, double* projected, double* geographic,
            int& status) {
  if (!core::ready(key, zone, params, eqdc_i, Setup<Cone::Equidistant>{"PI08Z0", 8}, "PI08Z0",
                   "Uninitialized transformation.", 800, status))
    return;
  status = conic_inverse<Cone::Equidistant>(eqdc_i, projected, geographic);
}
