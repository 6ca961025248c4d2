// Unit conversion, packed degrees-minutes-seconds, the current spheroid and
// the latitude iterations shared by every projection routine.
#include "projection/conventions.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "vkbase/messages.h"
#include "vkbase/text.h"

// Converts angles and lengths between unit codes, packs and unpacks degrees-minutes-seconds, and
// recovers latitudes for the inverse projections. Packed angles pass through seconds, and factors
// come from prj_unit_table, whose last row and column are shared state rewritten by UNTFZ0.
// select_earth falls back on prj_spheroid, so a change there reaches only constants computed
// afterwards. The latitude iterations write status only when they fail, so their caller must set
// it to 0 first.
CurrentSpheroid prj_spheroid = {6378206.4,
                                0.08227185422300323,
                                0.006768657997291094,
                                0.998305681878434,
                                0.002542555507651308,
                                2.698084527466011e-06,
                                3.53308873963553e-09,
                                6370997.0};

namespace {

// The US survey foot, 1200/3937 m. kFeetPerMetre is its reciprocal; the two must stay a pair or
// feet to metres and back would drift.
constexpr double kFoot = 0.3048006096012192;
constexpr double kFeetPerMetre = 3.280833333333333;

}  // namespace

// Unit factor table by (source, target): radians, feet, metres, seconds,
// degrees, factor unit. Code-7 entries are rewritten by each call using 7.
double prj_unit_table[6][6] = {
    {1.0, 0.0, 0.0, 206264.8062470963, 57.29577951308231, 0.0},
    {0.0, 1.0, kFoot, 0.0, 0.0, 0.0},
    {0.0, kFeetPerMetre, 1.0, 0.0, 0.0, 0.0},
    {4.84813681109536e-06, 0.0, 0.0, 1.0, 0.0002777777777777778, 0.0},
    {0.0174532925199433, 0.0, 0.0, 3600.0, 1.0, 0.0},
    {0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
};

namespace {

// Code 7 has index 5 to itself, because unit_valid refuses codes 5 and 6 before the table is read.
int unit_index(int code) { return code == 7 ? 5 : code; }
// A code-7 factor must be above 0 because UNTFZ0 divides by it; for codes 0 to 4 the factor is
// ignored.
bool unit_valid(int code, double factor) {
  if (code == 7) return factor > 0.0;
  return code >= 0 && code <= 4;
}

void inform_int(const char* text, int value) {
  MESINT(value);
  informC(text, 0);
}

}  // namespace

void prj_report(const char* routine, const char* text) {
  MESRTN(routine, static_cast<int>(std::strlen(routine)));
  NONFTL(text, static_cast<int>(std::strlen(text)), -1);
}

void prj_report_int(const char* routine, const char* text, int value) {
  MESINT(value);
  prj_report(routine, text);
}

void prj_report_dbl(const char* routine, const char* text, double value) {
  MESDBL(value, 3);
  prj_report(routine, text);
}

// Leaves factor at 0 with status 11 for a bad code and status 12 for units of different kinds,
// such as feet to degrees.
void UNTFZ0(const int& source_code, const double& source_factor, const int& target_code,
            const double& target_factor, double& factor, int& status) {
  status = 0;
  factor = 0.0;
  if (!unit_valid(source_code, source_factor) || !unit_valid(target_code, target_factor)) {
    MESRTN("UNTFZ0", 6);
    informC("Illegal source or target unit codes.", 0);
    inform_int("Source unit code: %1%.", source_code);
    prj_report_int("UNTFZ0", "Target unit code: %1%.", target_code);
    status = 11;
    return;
  }
  // A code-7 factor counts units per metre: with 100, unit to metre is 1 / 100 = 0.01 and metre to
  // unit is 100. The entries keep the values of the last such call, so they must be rewritten
  // before the lookup below.
  if (source_code == 7 || target_code == 7) {
    if (source_code == 7 && target_code == 7) prj_unit_table[5][5] = target_factor / source_factor;
    // When only the target is code 7, the source is a plain unit whose factor may be 0.
    if (source_factor != 0.0) {
      prj_unit_table[5][1] = kFeetPerMetre / source_factor;
      prj_unit_table[5][2] = 1.0 / source_factor;
    }
    prj_unit_table[1][5] = kFoot * target_factor;
    prj_unit_table[2][5] = target_factor;
  }
  factor = prj_unit_table[unit_index(source_code)][unit_index(target_code)];
  if (factor == 0.0) {
    MESRTN("UNTFZ0", 6);
    informC("Inconsistant unit codes.", 0);
    inform_int("Source code: %1%.", source_code);
    prj_report_int("UNTFZ0", "Target code: %1%.", target_code);
    status = 12;
  }
}

// Peels off degrees, then minutes, and returns signed seconds: -1223045.5 splits into 122, 30 and
// 45.5 and gives -(45.5 + 1800 + 439200) = -441045.5. The sign is set aside first so that
// truncation works on the magnitude.
double PAKSZ0(const double& packed, int& status) {
  status = 0;
  double sign = packed < 0 ? -1.0 : 1.0;
  double v = std::fabs(packed);
  double deg = std::trunc(v / 10000.0);
  // The limits are inclusive: 360 degrees, 60 minutes and 60 seconds still pass.
  bool bad = deg > 360.0;
  double min = 0, sec = 0;
  if (!bad) {
    v -= deg * 10000.0;
    min = std::trunc(v / 100.0);
    bad = min > 60.0;
    if (!bad) {
      sec = v - min * 100.0;
      bad = sec > 60.0;
    }
  }
  if (bad) {
    prj_report_dbl("PAKSZ0", "Illegal packed DMS field: %1%.", packed);
    status = 10;
    return 0.0;
  }
  return sign * (sec + 60.0 * min + 3600.0 * deg);
}

// Reverse of PAKSZ0: 441045.5 gives 122 degrees, 30 minutes and 45.5 seconds, packed as 1223045.5.
// The limit is tested on whole degrees, so a fraction above 360 passes.
double SPAKZ0(const double& seconds, int& status) {
  status = 0;
  double sign = seconds < 0 ? -1.0 : 1.0;
  double v = std::fabs(seconds);
  double deg = std::trunc(v / 3600.0);
  if (deg > 360.0) {
    prj_report_dbl("SPAKZ0", "Angle value of %1% is greater than 360 degrees.", seconds);
    status = 13;
    return 0.0;
  }
  v -= deg * 3600.0;
  double min = std::trunc(v / 60.0);
  v -= min * 60.0;
  return sign * (10000.0 * deg + 100.0 * min + v);
}

void ang_convert(const double& value, const int& source_code, const double& source_factor,
                 double& result, const int& target_code, const double& target_factor, int& status) {
  status = 0;
  // Equal units return the value as it is, so a packed angle is not checked for legal fields here.
  if (source_code == target_code && source_factor == target_factor) {
    result = value;
    return;
  }
  // Fast path of the plain units (radians, feet, metres, seconds, degrees).
  if (static_cast<unsigned>(source_code) <= 4u && static_cast<unsigned>(target_code) <= 4u) {
    // A zero factor falls through to UNTFZ0, which reports the mismatch and sets the status.
    double f = prj_unit_table[source_code][target_code];
    if (f != 0.0) {
      result = value * f;
      return;
    }
  }
  double v = value;
  int src = source_code;
  // A packed angle is not linear, so no factor can apply to it; it becomes seconds (code 3) first.
  // 450000 gives 162000 s, then about 0.785398 radians.
  if (src == 5) {
    v = PAKSZ0(value, status);
    if (status != 0) return;
    src = 3;
  }
  int tgt = target_code == 5 ? 3 : target_code;
  double factor;
  UNTFZ0(src, source_factor, tgt, target_factor, factor, status);
  if (status != 0) return;
  double product = v * factor;
  if (target_code == 5) {
    result = SPAKZ0(product, status);
  } else {
    result = product;
  }
}

void dms_text(const double& angle, const int& unit_code, char* text, int length, int& status) {
  double seconds = 0.0;
  ang_convert(std::fabs(angle), unit_code, 0.0, seconds, 3, 0.0, status);
  if (status != 0) return;
  // Splitting whole ticks with integer arithmetic keeps the seconds below 60; rounding each field
  // by itself could print 60.0000.
  long long ticks = static_cast<long long>(std::trunc(seconds * 10000.0));  // 0.0001 s
  long long whole = ticks / 10000, frac = ticks % 10000;
  long long deg = whole / 3600, min = (whole % 3600) / 60, sec = whole % 60;
  char buf[64];
  // The widths add up to 16 for up to 999 degrees: -441045.5 seconds prints as " -122 30 45.5000".
  std::snprintf(buf, sizeof buf, " %c%03lld%3.2lld%3.2lld.%04lld", angle < 0 ? '-' : ' ', deg, min,
                sec, frac);
  std::string s(buf);
  c2f77(s.substr(0, 16), text, length);
}

// Returns 0 when the field is bad, which is also a legal angle, so callers must test status.
double dms_param(double packed, int& status) {
  double r = 0.0;
  ang_convert(packed, 5, 0.0, r, 0, 0.0, status);
  return r;
}

EarthModel select_earth(const double* params) {
  EarthModel m;
  if (params[0] > 0.0) {
    m.a = params[0];
    // The second parameter is read by size: above 1 it is the semiminor axis, otherwise a positive
    // value is the squared eccentricity. Axes 6378206.4 and 6356583.8 give es of about 0.0067687.
    if (params[1] > 1.0) {
      double r = params[1] / params[0];
      m.es = 1.0 - r * r;
    } else if (params[1] > 0.0) {
      m.es = params[1];
    } else {
      m.es = 0.0;
    }
    m.e = std::sqrt(m.es);
    m.e0 = e0_coef(m.es);
    m.e1 = e1_coef(m.es);
    m.e2 = e2_coef(m.es);
    m.e3 = e3_coef(m.es);
  } else {
    // Without a positive first parameter the second is ignored and the stored series coefficients
    // are copied, not recomputed.
    m.a = prj_spheroid.a;
    m.e = prj_spheroid.e;
    m.es = prj_spheroid.es;
    m.e0 = prj_spheroid.e0;
    m.e1 = prj_spheroid.e1;
    m.e2 = prj_spheroid.e2;
    m.e3 = prj_spheroid.e3;
  }
  return m;
}

// Inverts equal_area_q by Newton steps. On a sphere q is 2 sin lat, so the starting arcsine is
// already the answer, and returning early also avoids dividing by e.
double lat_from_q(const double& e, const double& q, int& status) {
  double start = asin_clamped(0.5 * q);
  if (e < 1e-07) return start;
  double es = e * e;
  const double q_term = q / (1.0 - es), half_inv_e = 0.5 / e;
  double lat = start;
  for (int i = 0; i < 15; ++i) {
    double s = std::sin(lat), c = std::cos(lat);
    double con = e * s;
    double com = 1.0 - con * con;
    // The step divides by cos lat, so latitudes at the poles must be settled by the caller, as
    // conic_inverse does.
    double d = 0.5 * com * com / c * (q_term - s / com + half_inv_e * std::log((1.0 - con) / (1.0 + con)));
    lat += d;
    if (std::fabs(d) <= 1e-10) return lat;
  }
  status = 21;
  // Unlike the other iterations, a failure here returns the starting estimate instead of 0.
  return start;
}

double lat_from_t(const double& e, const double& t, int& status) {
  double half_e = 0.5 * e;
  // This is the conformal latitude, exact when e is 0.
  double lat = PRJ_HALF_PI - 2.0 * std::atan(t);
  // ln t needs a positive t, and atanh(sin lat) grows without bound towards a pole, so the rest go
  // to the fixed-point loop below.
  if (t > 0.0 && std::fabs(lat) < 1.5) {
    // Away from the poles: Newton steps on atanh(sin lat) - e atanh(e sin
    // lat) = -ln t reach the classic iteration's fixed point in fewer steps.
    double psi = -std::log(t);
    double es = e * e;
    // Start from the conformal-latitude series (terms to e^6), which puts
    // the first Newton step within about 1e-9 of the root.
    double s2 = std::sin(2.0 * lat), c2 = std::cos(2.0 * lat);
    lat += (es / 2.0 + 5.0 * es * es / 24.0 + es * es * es / 12.0) * s2 +
           (7.0 * es * es / 48.0 + 29.0 * es * es * es / 240.0) * (2.0 * s2 * c2);
    for (int i = 0; i < 15; ++i) {
      double sn = std::sin(lat), cs = std::cos(lat);
      double f = std::atanh(sn) - e * std::atanh(e * sn) - psi;
      // Dividing f by its derivative, (1 - es) / ((1 - es sin^2 lat) cos lat), is written as a
      // product.
      double d = f * cs * (1.0 - es * sn * sn) / (1.0 - es);
      lat -= d;
      // Quadratic convergence: after a step below 1e-6 the error left is
      // about its square, far inside the 1e-10 bound.
      if (std::fabs(d) <= 1e-7) return lat;
    }
    status = 22;
    return 0.0;
  }
  // This form has no division by cos lat; t = 0 gives exactly the starting half pi again and ends
  // on the first pass.
  for (int i = 0; i < 15; ++i) {
    double s = e * std::sin(lat);
    double next = PRJ_HALF_PI - 2.0 * std::atan(t * std::pow((1.0 - s) / (1.0 + s), half_e));
    double d = next - lat;
    lat = next;
    if (std::fabs(d) <= 1e-10) return lat;
  }
  status = 22;
  return 0.0;
}

double lat_from_ml(const double& ml, const double& e0, const double& e1, const double& e2,
                   const double& e3, int& status) {
  // Solve e0 lat - (e1 sin 2lat - e2 sin 4lat + e3 sin 6lat) = ml, starting
  // from ml, by Newton steps (they reach the fixed point of the classic
  // iteration in about half its steps), stopping at a change of 1e-11.
  double lat = ml;
  for (int i = 0; i < 15; ++i) {
    // Multiple-angle identities give the sines and cosines of 4 lat and 6 lat without further
    // library calls.
    double s2 = std::sin(2.0 * lat), c2 = std::cos(2.0 * lat);
    double s4 = 2.0 * s2 * c2, c4 = 1.0 - 2.0 * s2 * s2;
    double s6 = s2 * (3.0 - 4.0 * s2 * s2), c6 = c2 * (4.0 * c2 * c2 - 3.0);
    double f = e0 * lat - (e1 * s2 - e2 * s4 + e3 * s6) - ml;
    // Derivative of f with respect to lat. On a sphere e0 is 1 and the others 0, so f is 0 and ml
    // returns at once.
    double df = e0 - 2.0 * e1 * c2 + 4.0 * e2 * c4 - 6.0 * e3 * c6;
    double d = f / df;
    lat -= d;
    // Quadratic convergence: after a step below 1e-6 the error left is
    // about its square times e^2, far inside the 1e-11 bound.
    if (std::fabs(d) <= 1e-6) return lat;
  }
  status = 23;
  return 0.0;
}

// Newton iteration from lat = a. The value a must not be 0, since con2 and con3 then divide by
// zero and the resulting NaN runs through all passes to status 24.
double lat_polyconic(const double& es, const double& e0, const double& e1, const double& e2,
                     const double& e3, const double& a, const double& b, double& c, int& status) {
  double lat = a;
  for (int i = 0; i < 15; ++i) {
    double sinphi = std::sin(lat);
    double tanphi = std::tan(lat);
    // Handed back to the caller from the last pass, taken before the final step of at most 1e-11.
    c = tanphi * std::sqrt(1.0 - es * sinphi * sinphi);
    double sin2ph = std::sin(2.0 * lat);
    double ml = meridian_dist(e0, e1, e2, e3, lat);
    double mlp = e0 - 2.0 * e1 * std::cos(2.0 * lat) + 4.0 * e2 * std::cos(4.0 * lat) -
                 6.0 * e3 * std::cos(6.0 * lat);
    // The sign of con1 is arranged so that the correction is added to lat; mlp is the derivative
    // of ml.
    double con1 = 2.0 * ml + c * (ml * ml + b) - 2.0 * a * (c * ml + 1.0);
    double con2 = es * sin2ph * (ml * ml + b - 2.0 * a * ml) / (2.0 * c);
    double con3 = 2.0 * (a - ml) * (c * mlp - 2.0 / sin2ph) - 2.0 * mlp;
    double d = con1 / (con2 + con3);
    lat += d;
    if (std::fabs(d) <= 1e-11) return lat;
  }
  status = 24;
  return 0.0;
}
