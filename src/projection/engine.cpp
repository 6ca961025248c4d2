// GTRNZ0, the engine entry: validation, unit conversion, the source inverse,
// the datum shift, the seam and pole handling and the target forward.
#include "projection/engine.h"

#include <cmath>
#include <cstring>

#include "projection/additional/additional.h"
#include "projection/angles.h"
#include "projection/conventions.h"
#include "projection/core/core.h"
#include "projection/datum_shift.h"
#include "projection/extended/egctp.h"
#include "projection/prjcmn.h"
#include "projection/spheroid.h"
#include "vkbase/messages.h"

CrsChk crschk = {0, 0};

namespace {

constexpr double kTol = 1e-5;
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfPi = kPi / 2.0;

int native_unit(int code) { return code == 0 ? 0 : 2; }

void report_int(const char* text, int value) { prj_report_int("GTRNZ0", text, value); }

// A code no projection family handles answers as an uninitialised one.
void unhandled(int code, int& status) {
  prj_report("GTRNZ0", "Uninitialized transformation.");
  status = code * 100;
}

bool same_datum_sets() {
  for (int i = 0; i < 2; ++i)
    if (!DBLEQL(prjcmn.datum_spheroid[0][i], prjcmn.datum_spheroid[1][i])) return false;
  for (int i = 0; i < 7; ++i)
    if (!DBLEQL(prjcmn.datum_shift[0][i], prjcmn.datum_shift[1][i])) return false;
  return true;
}

// Projected (native units) to geographic radians.
void run_inverse(int code, int& key, int& zone, double* params, int unit, int spheroid, int datum,
                 int target_zone, double* target_params, int target_spheroid, double* work,
                 double* out, int& status) {
  status = 0;
  if (code == 2) {
    PI02Z0(key, zone, params, work, out, datum, status);
  } else if (code <= 20) {
    core_inverse(code)(key, zone, params, work, out, status);
  } else if (code >= 22 && code <= 37) {
    EGCTP(key, work, code, zone, params, unit, spheroid, out, 21, target_zone, target_params, 0,
          target_spheroid, status);
    if (status == 50) status = 0;
  } else if (code >= 38 && code <= 55 && code != 45) {
    ADDPRJ_inverse(key, work, code, zone, unit, spheroid, params, out, status);
  } else {
    unhandled(code, status);
  }
}

// Geographic radians to projected (native units).
void run_forward(int code, int& key, int& zone, double* params, int unit, int spheroid, int datum,
                 int source_zone, double* source_params, int source_spheroid, double* work,
                 double* out, int& status) {
  status = 0;
  if (code == 2) {
    PF02Z0(key, zone, params, out, work, datum, status);
  } else if (code <= 20) {
    core_forward(code)(key, zone, params, out, work, status);
  } else if (code >= 22 && code <= 37) {
    int szone = source_zone;
    EGCTP(key, work, 21, szone, source_params, 0, source_spheroid, out, code, zone, params, unit,
          spheroid, status);
    if (status == 50) status = 0;
  } else if (code >= 38 && code <= 55 && code != 45) {
    ADDPRJ_forward(key, work, code, zone, unit, spheroid, params, out, status);
  } else {
    unhandled(code, status);
  }
}

}  // namespace

void GTRNZ0(const double* in, const int& source_code, const int& source_zone, double* source_params,
            const int& source_unit, const double& source_factor, const int& source_spheroid,
            double* out, const int& target_code, const int& target_zone, double* target_params,
            const int& target_unit, const double& target_factor, const int& target_spheroid,
            const int& source_datum, const int& target_datum, int& status) {
  int scode = source_code, szone = source_zone, sunit = source_unit, ssph = source_spheroid;
  int tcode = target_code, tzone = target_zone, tunit = target_unit, tsph = target_spheroid;
  int sdatum = source_datum, tdatum = target_datum;
  double sfac = source_factor, tfac = target_factor;
  status = 0;

  double meridian = 0.0;
  PRJGCM(meridian);
  double lonmax = meridian + kPi, lonmin = meridian - kPi;
  crschk.current = 0;

  SPHDZ0(ssph, scode, source_params);
  SPHDZ0(tsph, tcode, target_params);

  if (scode < 0 || scode > 56) {
    report_int("Illegal source reference code: %1%.", scode);
    status = 1;
    return;
  }
  if (tcode < 0 || tcode > 56) {
    report_int("Illegal target reference system code: %1%.", tcode);
    status = 2;
    return;
  }
  if (sunit < 0 || sunit > 7) {
    report_int("Illegal source unit code: %1%.", sunit);
    status = 3;
    return;
  }
  if (tunit < 0 || tunit > 7) {
    report_int("Illegal target unit code: %1%.", tunit);
    status = 4;
    return;
  }

  int snative = native_unit(scode), tnative = native_unit(tcode);
  // A geocentric side in metres carries a packed triple in the pair's
  // bytes: it is copied, never converted.
  bool packed_source = scode == 49 && sunit == 2;
  bool packed_target = tcode == 49 && tunit == 2;
  double work[2];
  if (packed_source) {
    std::memcpy(work, in, sizeof work);
  } else {
    ang_convert_fast(in[0], sunit, sfac, work[0], snative, tfac, status);
    if (status != 0) return;
    ang_convert_fast(in[1], sunit, sfac, work[1], snative, tfac, status);
    if (status != 0) return;
  }
  ang_convert_fast(0.0, tnative, sfac, out[0], tunit, tfac, status);
  if (status != 0) return;

  if (scode == tcode && szone == tzone && sdatum == tdatum &&
      !((sdatum == -8888 || sdatum == -9999) && !same_datum_sets()) && szone != 0) {
    ang_convert_fast(in[0], sunit, sfac, out[0], tunit, tfac, status);
    if (status != 0) return;
    ang_convert_fast(in[1], sunit, sfac, out[1], tunit, tfac, status);
    return;
  }

  // Source to geographic.
  if (scode == 0) {
    out[0] = work[0];
    out[1] = work[1];
  } else {
    if (szone <= 60 && scode != 1) {
      report_int("Illegal source zone number: %1%.", szone);
      status = 7;
      return;
    }
    int key = 0;
    const int slot1 = 1;
    PRJGDY(slot1, key);
    run_inverse(scode, key, szone, source_params, sunit, ssph, sdatum, tzone, target_params, tsph,
                work, out, status);
    PRJSDY(slot1, key);
    if (status != 0) return;
  }

  int dstatus = 0;
  DATSHT(sdatum, tdatum, out, dstatus);
  if (dstatus != 0) {
    status = GTRNZ0_DATUM_FAILED;
    return;
  }

  double x = work[0], y = work[1];
  double& lon = out[0];
  double& lat = out[1];
  if (tcode == 0) {
    if (lon < -kPi + kTol || lon > kPi - kTol) {
      if (x > kTol) lon = kPi - kTol;
      else if (x < kTol) lon = -(kPi - kTol);
      crschk.current = 1;
    }
  } else {
    if (lonmin - kTol < lon && lon < lonmin + kTol) {
      lon = x > kTol ? lonmax - kTol : x < -kTol ? lonmin + kTol : kTol;
    } else if (lon < lonmin - kTol) {
      lon += kTwoPi;
      crschk.current = 1;
    } else if (lonmax - kTol < lon && lon < lonmax + kTol) {
      lon = x < -kTol ? lonmin + kTol : x > kTol ? lonmax - kTol : -kTol;
    } else if (lon > lonmax + kTol) {
      lon -= kTwoPi;
      crschk.current = 1;
    }
    if (-kHalfPi - kTol < lat && lat < -kHalfPi + kTol) {
      lat = y > kTol ? kHalfPi - kTol : y < -kTol ? -(kHalfPi - kTol) : kTol;
    } else if (lat < -kHalfPi - kTol) {
      lat += kTwoPi;
      crschk.current = 1;
    } else if (kHalfPi - kTol < lat && lat < kHalfPi + kTol) {
      lat = y < -kTol ? -(kHalfPi - kTol) : y > kTol ? kHalfPi - kTol : -kTol;
    } else if (lat > kHalfPi + kTol) {
      lat -= kTwoPi;
      crschk.current = 1;
    }

    // Geographic to target.
    work[0] = out[0];
    work[1] = out[1];
    if (tzone <= 60 && tcode != 1) {
      report_int("Illegal target zone number: %1%.", tzone);
      status = 8;
      return;
    }
    int key = 0;
    const int slot2 = 2;
    PRJGDY(slot2, key);
    run_forward(tcode, key, tzone, target_params, tunit, tsph, tdatum, szone, source_params, ssph,
                work, out, status);
    PRJSDY(slot2, key);
    if (status != 0) return;
  }

  if (packed_target) return;
  ang_convert_fast(out[0], tnative, sfac, out[0], tunit, tfac, status);
  if (status != 0) return;
  ang_convert_fast(out[1], tnative, sfac, out[1], tunit, tfac, status);
}
