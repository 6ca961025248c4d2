// ADDPRJ: routes a pair through one of the additional projections; codes 38
// and 43 reuse the core polar stereographic and transverse Mercator.
#include <cmath>
#include <cstring>

#include "projection/additional/additional.h"
#include "projection/conventions.h"
#include "projection/core/core.h"
#include "vkbase/messages.h"

namespace {

// Routes a coordinate pair to the projection routine its code selects and holds two helpers the
// routines share, for e^2 and for wrapping longitudes. The two public entry points differ only in
// the direction flag they hand to dispatch, which sends codes 38 and 43 to the core routines and
// looks the others up here.
AdditionalProjection routine_of(int code) {
  switch (code) {
    case 39: return PRJSOM;
    case 40: return PRJTIM;
    case 41: return PRJBON;
    case 42: return PRJNZG;
    case 44: return PRJASK;
    case 46: return PRJCAS;
    case 47: return PRJRSO;
    case 48: return PRJAKE;
    case 49: return PRJGCN;
    case 50: return PRJLOC;
    case 51: return PRJVG1;
    case 52: return PRJHA;
    case 53: return PRJHOT;
    case 54:
    case 55: return PRJEQC;
    default: return nullptr;
  }
}

void dispatch(int& key, const double* in, const int& code, int& zone, const double* params,
              double* out, int& status, int direction) {
  if (code <= 37) {
    nonftlC("Projection flag out ot range.", 0);
    status = -1;
    return;
  }
  // The input is copied so that a caller may pass the same array as input and output.
  double pair[2] = {in[0], in[1]};
  if (code == 38 || code == 43) {
    // The argument order changes with the direction: the projected pair goes first and the
    // geographic pair second in both calls.
    if (direction == 1)
      (code == 38 ? PI06Z0 : PI09Z0)(key, zone, params, pair, out, status);
    else
      (code == 38 ? PF06Z0 : PF09Z0)(key, zone, params, out, pair, status);
    return;
  }
  if (code == 45 || code > 55) return;
  AdditionalProjection r = routine_of(code);
  if (!r) {
    prj_report("ADDPRJ", "Uninitialized transformation.");
    status = code * 100;
    return;
  }
  r(key, direction, params, pair, out, status);
}

}  // namespace

double additional_es(const double* params) {
  double a = params[0], b = params[1];
  if (b < 1.0) return b;
  // Factored form of (a^2 - b^2)/a^2, which avoids subtracting two large squares: 6378137 and
  // 6356752.314 give 1.996647 * 0.00335281 = 0.00669438.
  return ((a + b) / a) * ((a - b) / a);
}

double reduce_lon(double lon) {
  // An infinite value would never leave the loops below, so it is returned as it came, as is a
  // NaN.
  if (!std::isfinite(lon)) return lon;
  // A far-off value is first brought near the range: subtracting whole
  // turns one at a time would take without end.
  if (std::fabs(lon) > 64 * PRJ_PI) lon = std::remainder(lon, PRJ_TWO_PI);
  while (lon > PRJ_PI) lon -= PRJ_TWO_PI;
  while (lon < -PRJ_PI) lon += PRJ_TWO_PI;
  return lon;
}

// Unit and spheroid codes are ignored here: the routines in this folder work in radians and in the
// length unit of params[0].
void ADDPRJ_inverse(int& key, const double* in, const int& code, int& zone, const int&, const int&,
                    const double* params, double* out, int& status) {
  dispatch(key, in, code, zone, params, out, status, 1);
}

void ADDPRJ_forward(int& key, const double* in, const int& code, int& zone, const int&, const int&,
                    const double* params, double* out, int& status) {
  dispatch(key, in, code, zone, params, out, status, 0);
}
