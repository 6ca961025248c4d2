// Shared pieces of the projection routines: unit conversion, packed
// degrees-minutes-seconds, the current spheroid, earth-model selection,
// series coefficients and latitude iterations (written once, used by all).
#pragma once
#include <cmath>
#include <cstdint>

// Packed DMS angle: degrees x 10000 + minutes x 100 + seconds.
void ang_convert(const double& value, const int& source_code, const double& source_factor,
                 double& result, const int& target_code, const double& target_factor, int& status);
void UNTFZ0(const int& source_code, const double& source_factor, const int& target_code,
            const double& target_factor, double& factor, int& status);
// The unit factor table behind UNTFZ0 (rows and columns: radians, feet,
// metres, seconds, degrees, factor unit).
extern double prj_unit_table[6][6];

// ang_convert with its common cases inline (equal units, plain units);
// everything else goes to ang_convert itself.
inline void ang_convert_fast(const double& value, int source_code, double source_factor, double& result,
                             int target_code, double target_factor, int& status) {
  if (source_code == target_code && source_factor == target_factor) {
    result = value;
    status = 0;
    return;
  }
  if (static_cast<unsigned>(source_code) <= 4u && static_cast<unsigned>(target_code) <= 4u) {
    double f = prj_unit_table[source_code][target_code];
    if (f != 0.0) {
      result = value * f;
      status = 0;
      return;
    }
  }
  ang_convert(value, source_code, source_factor, result, target_code, target_factor, status);
}

double PAKSZ0(const double& packed, int& status);
double SPAKZ0(const double& seconds, int& status);
// 16-character angle text " -DDD MM SS.ssss" (present for completeness).
void dms_text(const double& angle, const int& unit_code, char* text, int length, int& status);

// The engine's current spheroid (Clarke 1866 at load), rewritten by the
// spheroid step; the projection routines only read it.
struct CurrentSpheroid {
  double a;
  double e;
  double es;
  double e0, e1, e2, e3;
  double radius;  // sphere radius of the spherical-only projections
};
extern CurrentSpheroid prj_spheroid;

// Earth model chosen from parameters 1 and 2 (or the current spheroid).
struct EarthModel {
  double a = 0, e = 0, es = 0;
  double e0 = 1, e1 = 0, e2 = 0, e3 = 0;
};
EarthModel select_earth(const double* params);

// Convert a packed DMS parameter to radians; status 10 on a bad field.
double dms_param(double packed, int& status);

// Report a projection routine's failure: routine name, then the text at the
// non-fatal level. The integer form pushes one integer placeholder first.
void prj_report(const char* routine, const char* text);
void prj_report_int(const char* routine, const char* text, int value);
void prj_report_dbl(const char* routine, const char* text, double value);

constexpr double PRJ_PI = 3.141592653589793;
constexpr double PRJ_HALF_PI = 1.5707963267948966;
constexpr double PRJ_TWO_PI = 6.283185307179586;

// ---- numeric routines (standard series and iterations) ----

inline double lon_adjust(const double& lon) {
  if (std::fabs(lon) > 31.399999618530273) return PRJ_TWO_PI;
  double x = lon;
  while (std::fabs(x) > PRJ_PI) x -= x < 0 ? -PRJ_TWO_PI : PRJ_TWO_PI;
  return x;
}
inline double asin_clamped(const double& x) {
  double v = x;
  if (std::fabs(v) > 1.0) v = v > 0 ? 1.0 : -1.0;
  return std::asin(v);
}
inline double e0_coef(const double& es) { return 1.0 - 0.25 * es * (1.0 + es / 16.0 * (3.0 + 1.25 * es)); }
inline double e1_coef(const double& es) { return 0.375 * es * (1.0 + 0.25 * es * (1.0 + 0.46875 * es)); }
inline double e2_coef(const double& es) { return 0.05859375 * es * es * (1.0 + 0.75 * es); }
inline double e3_coef(const double& es) { return es * es * es * (35.0 / 3072.0); }
inline double e4_coef(const double& e) {
  return std::sqrt(std::pow(1.0 + e, 1.0 + e) * std::pow(1.0 - e, 1.0 - e));
}
inline double conformal_t(const double& e, const double& lat, const double& sinlat) {
  double con = e * sinlat;
  return std::tan(0.5 * (PRJ_HALF_PI - lat)) / std::pow((1.0 - con) / (1.0 + con), 0.5 * e);
}
// e1 sin 2x - e2 sin 4x + e3 sin 6x, from one sine and cosine of 2x.
inline double meridian_terms(double e1, double e2, double e3, double lat) {
  double s2 = std::sin(2.0 * lat), c2 = std::cos(2.0 * lat);
  double s4 = 2.0 * s2 * c2;
  double s6 = s2 * (3.0 - 4.0 * s2 * s2);
  return e1 * s2 - e2 * s4 + e3 * s6;
}
inline double meridian_dist(const double& e0, const double& e1, const double& e2, const double& e3,
                            const double& lat) {
  return e0 * lat - meridian_terms(e1, e2, e3, lat);
}
inline double parallel_m(const double& e, const double& sinlat, const double& coslat) {
  double con = e * sinlat;
  return coslat / std::sqrt(1.0 - con * con);
}
// Snyder's authalic q, from the sine of the latitude.
inline double equal_area_q(const double& e, const double& sinlat) {
  if (e < 1e-07) return 2.0 * sinlat;
  double con = e * sinlat;
  return (1.0 - e * e) * (sinlat / (1.0 - con * con) - (0.5 / e) * std::log((1.0 - con) / (1.0 + con)));
}
double lat_from_q(const double& e, const double& q, int& status);
double lat_from_t(const double& e, const double& t, int& status);
double lat_from_ml(const double& ml, const double& e0, const double& e1, const double& e2,
                   const double& e3, int& status);
double lat_polyconic(const double& es, const double& e0, const double& e1, const double& e2,
                     const double& e3, const double& a, const double& b, double& c, int& status);
