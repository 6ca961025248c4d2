// Extended projection dispatcher: validates the systems, sets up the earth
// model in compro and runs a projection's initialisation, forward or
// inverse routine, re-initialising when the code, zone or spheroid changes.
#include "projection/extended/egctp.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "projection/extended/extended.h"
#include "projection/extended/numeric.h"
#include "vkbase/messages.h"

// Runs one coordinate pair through one of sixteen projections, or copies it when both sides are
// geographic. EGCTP checks codes and units, loads the earth model into compro, initialises the
// projection if needed and calls its forward or inverse through kRoutines. The record compro is
// shared with the projection routines and keeps the model, the scale and the last initialised code
// between calls, so calls depend on the ones before. Its system field starts at 0, which matches
// no projection, so the first projection call initialises.
Compro compro = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    {6378206.4,   6378249.145, 6377397.155, 6378157.5, 6378388.0, 6378135.0, 6377276.3452,
     6378145.0,   6378137.0,   6377563.396, 6377304.063, 6377341.89, 6376896.0, 6378155.0,
     6378160.0,   6378245.0,   6378270.0,   6378166.0, 6378150.0, 6370997.0, 6378206.4,
     6378206.4,   6378166.0,   6378150.0,   6378200.0, 6378155.0, 6378160.0, 6378137.0,
     6356583.8,   6356514.86955, 6356078.96284, 6356772.2, 6356911.94613, 6356750.519915,
     6356075.4133, 6356759.769356, 6356752.31414, 6356256.91, 6356103.039, 6356036.143,
     6355834.8467, 6356773.3205, 6356774.719, 6356863.0188, 6356794.343479, 6356784.283666,
     6356768.337303, 6370997.0, 6356583.8, 6356583.8, 6356784.28, 6356768.33, 6356818.17,
     6356773.32, 6356774.72, 6356752.314245}};

// The initialisations return this 0 directly, and EGCTP turns it into status 12.
int ext_reject(const char* routine, const char* text) {
  MESRTN(routine, static_cast<int>(std::strlen(routine)));
  NONFTL(text, static_cast<int>(std::strlen(text)), -1);
  return 0;
}

namespace {

constexpr int kGeographic = 21;

struct Routines {
  int (*init)(const int&, const int&, const double*);
  int (*forward)(const double*, double*, int&);
  int (*inverse)(const double*, double*);
};

// The lambda drops the case flag so that all forwards share one signature; having no captures, it
// converts to a plain function pointer.
#define EXT_ROUTINES(name) \
  {I##name, [](const double* g, double* p, int&) { return F##name(g, p); }, R##name}

// Indexed by code minus 22, so the order of the rows is binding. check_systems keeps other codes
// away from the table.
const Routines kRoutines[16] = {
    EXT_ROUTINES(OBLME),  // 22
    EXT_ROUTINES(CHAMB),  // 23
    {[](const int&, const int&, const double* p) { return IBIPOL(p); },
     [](const double* g, double* p, int&) { return FBIPOL(g, p); }, RBIPOL},  // 24
    {I2POIN, F2POIN, R2POIN},                                                 // 25
    EXT_ROUTINES(ECKE4),                                                      // 26
    EXT_ROUTINES(GNOMO),                                                      // 27
    EXT_ROUTINES(MOLLW),                                                      // 28
    EXT_ROUTINES(ROBIN),                                                      // 29
    EXT_ROUTINES(CYLIN),                                                      // 30
    EXT_ROUTINES(ECKE6),                                                      // 31
    EXT_ROUTINES(STERO),                                                      // 32
    EXT_ROUTINES(CRAST),                                                      // 33
    EXT_ROUTINES(HAMME),                                                      // 34
    EXT_ROUTINES(GALLS),                                                      // 35
    EXT_ROUTINES(SCONI),                                                      // 36
    EXT_ROUTINES(FLATP),                                                      // 37
};
#undef EXT_ROUTINES

bool unit_allowed(int code, int unit) {
  if (code == kGeographic) return unit == 0;
  return unit == 1 || unit == 2 || unit == 7;
}

}  // namespace

int check_systems(const int& source_code, const int& source_unit, const int& target_code,
                  const int& target_unit) {
  int r = 0;
  // Later tests overwrite earlier ones: a source code of 40 with unit 5 first sets 3 and ends as
  // 1, and a bad target unit hides a bad source unit.
  if (!unit_allowed(source_code, source_unit)) r = 3;
  if (!unit_allowed(target_code, target_unit)) r = 4;
  if (source_code == kGeographic && target_code == kGeographic) return r;
  if (source_code == kGeographic) {
    if (target_code < 21 || target_code > 37) r = 2;
  } else if (source_code < 21 || source_code > 37) {
    r = 1;
  }
  return r;
}

int spheroid_setup(const int& code, const double* params) {
  double a, b;
  // A positive first parameter takes precedence over the table, except for code 19, which ignores
  // the parameters.
  if (params[0] > 0 && code != 19) {
    a = params[0];
    // Parameter 2 is the semi-minor axis, or else e squared (a negative one
    // would make the eccentricity imaginary and is taken as a sphere).
    b = params[1] >= 1 ? params[1] : a * std::sqrt(1 - std::fmax(params[1], 0.0));
  } else {
    // Codes beyond the table fall back to its first row.
    int row = std::abs(code);
    if (row > 27) row = 0;
    compro.gauss_switch = 0;
    // The one code that clears the ellipsoid flag, which is what projections such as the
    // cylindrical one branch on. It returns early because the derivation below would set the flag
    // again.
    if (code == 19) {
      compro.a = compro.sphrds[19];
      compro.es = compro.e = compro.e_half = 0;
      compro.c1 = compro.c2 = compro.c3 = compro.c4 = 0;
      compro.ellipsoid = 0;
      compro.spheroid = code;
      return 1;
    }
    a = compro.sphrds[row];
    b = compro.sphrds[28 + row];
  }
  compro.a = a;
  // Row 0 gives about 0.0067687, the first eccentricity tabulated for the cylindrical series.
  compro.es = (a * a - b * b) / (a * a);
  compro.e = std::sqrt(compro.es);
  compro.e_half = compro.e / 2;
  const double e2 = compro.es, e4 = e2 * e2, e6 = e2 * e4, e8 = e4 * e4;
  compro.c1 = 0.5 * e2 + 0.20833333 * e4 + 0.0361 * e8 + 0.083333 * e6;
  compro.c2 = 0.14583333 * e4 + 0.0704 * e8 + 0.120833 * e6;
  compro.c3 = 0.072 * e8 + 0.05833 * e6;
  compro.c4 = 0.027 * e8;
  compro.ellipsoid = 1;
  compro.spheroid = code;
  return 1;
}

void EGCTP(int& key, const double* in, const int& source_code, int& source_zone,
           const double* source_params, const int& source_unit, const int& source_spheroid,
           double* out, const int& target_code, const int& target_zone,
           const double* target_params, const int& target_unit, const int& target_spheroid,
           int& status) {
  status = 0;
  status = check_systems(source_code, source_unit, target_code, target_unit);
  if (status != 0) return;
  spheroid_setup(source_spheroid, source_params);
  bool spheroid_changed = false;
  // The forward works on the target's earth model. The comparison is with the source code stored a
  // moment ago, not with the previous call, so differing codes repeat the initialisation for every
  // forward point.
  if (source_code == kGeographic && compro.spheroid != target_spheroid) {
    spheroid_setup(target_spheroid, target_params);
    spheroid_changed = true;
  }
  source_zone = std::abs(source_zone);
  if (source_code == kGeographic && target_code == kGeographic) {
    out[0] = in[0];
    out[1] = in[1];
    return;
  }

  const bool forward = source_code == kGeographic;
  const int k = forward ? target_code : source_code;
  const int zone = forward ? target_zone : source_zone;
  const double* params = forward ? target_params : source_params;
  // The checks above leave k between 22 and 37 here.
  const Routines& r = kRoutines[k - 22];

  bool initialise = spheroid_changed && forward;
  if (compro.system != k) {
    initialise = true;
    compro.system = k;
  }
  // Changed parameters are not noticed by any of these tests; a caller that alters them has to
  // pass a key different from the zone to force a new initialisation.
  if (key != zone) initialise = true;
  key = zone;

  int ok_init = 1;
  if (initialise) ok_init = r.init(source_code, target_code, params);
  if (ok_init != 1) {
    // Leave the code uninitialised so that the next call sets it up again
    // instead of running on half-set constants.
    compro.system = 0;
    status = 12;
    return;
  }

  // Results go to a local pair first, so a failed projection leaves out as it was.
  double result[2] = {out[0], out[1]};
  int ok = 0;
  int case_flag = 1;
  if (forward) {
    ok = r.forward(in, result, case_flag);
  } else {
    ok = r.inverse(in, result);
    // Inverse routines add an offset to a central longitude without reducing the sum, as RBIPOL
    // and RCYLIN do.
    if (ok == 1) result[0] = REDANG(result[0]);
  }
  // A pair without a value is a failure, not a result.
  if (ok == 1 && !(std::isfinite(result[0]) && std::isfinite(result[1]))) ok = 0;
  if (ok != 1) {
    status = 11;
    return;
  }
  out[0] = result[0];
  out[1] = result[1];
  // Set after out has been written, so a caller must not treat every nonzero status as a failure.
  if (forward && k == 25 && case_flag == 2) status = 50;
}
