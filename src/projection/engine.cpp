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

// Projected (native units) to geographic radians. `core` is the core
// routine of the code (codes 1 to 20 other than 2), or null.
[[gnu::always_inline]] inline void run_inverse(int code, CoreProjection core, int& key, int& zone,
                                               double* params, int unit, int spheroid, int datum, int target_zone,
                                               double* target_params, int target_spheroid, double* work,
                                               double* out, int& status) {
  status = 0;
  if (core) {
    core(key, zone, params, work, out, status);
  } else if (code == 2) {
    PI02Z0(key, zone, params, work, out, datum, status);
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
[[gnu::always_inline]] inline void run_forward(int code, CoreProjection core, int& key, int& zone,
                                               double* params, int unit, int spheroid, int datum, int source_zone,
                                               double* source_params, int source_spheroid, double* work,
                                               double* out, int& status) {
  status = 0;
  if (core) {
    core(key, zone, params, out, work, status);
  } else if (code == 2) {
    PF02Z0(key, zone, params, out, work, datum, status);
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

CoreProjection core_routine(int code, bool inverse) {
  if (code == 2) return nullptr;
  return inverse ? core_inverse(code) : core_forward(code);
}

// Parameters 1 and 2 of a side from the spheroid table (SPHDZ0 returns at
// once for a side that has its axes and a table code of 0 or more).
void complete_spheroid(int& spheroid, int code, double* params) {
  if (spheroid >= 0 && params[0] != 0.0) return;
  SPHDZ0(spheroid, code, params);
}

// The seam and pole handling of a geographic pair (lon, lat) for the target
// code, with (x, y) the source pair in its native units.
[[gnu::always_inline]] inline void seam(int tcode, double meridian, double x, double y, double& lon,
                                        double& lat) {
  if (tcode == 0) {
    if (lon < -kPi + kTol || lon > kPi - kTol) {
      if (x > kTol) lon = kPi - kTol;
      else if (x < kTol) lon = -(kPi - kTol);
      crschk.current = 1;
    }
    return;
  }
  const double lonmax = meridian + kPi, lonmin = meridian - kPi;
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
}

// The datum step on a geographic pair; false (status 9) when the shift
// failed.
bool shift_datum(int sdatum, int tdatum, double* pair, int& status) {
  int dstatus = 0;
  DATSHT(sdatum, tdatum, pair, dstatus);
  if (dstatus == 0) return true;
  status = GTRNZ0_DATUM_FAILED;
  return false;
}

// One unit step as ang_convert_fast takes it for these codes and factors:
// a copy, a product with the table's factor, or (packed angles, factor
// units, inconsistent pairs) the general conversion.
struct UnitStep {
  enum Kind : uint8_t { Copy, Scale, General } kind = General;
  double factor = 0.0;
  double apply(double v) const { return kind == Copy ? v : v * factor; }
};

UnitStep unit_step(int from, double from_factor, int to, double to_factor) {
  UnitStep u;
  if (from == to && from_factor == to_factor) {
    u.kind = UnitStep::Copy;
  } else if (static_cast<unsigned>(from) <= 4u && static_cast<unsigned>(to) <= 4u &&
             prj_unit_table[from][to] != 0.0) {
    u.kind = UnitStep::Scale;
    u.factor = prj_unit_table[from][to];
  }
  return u;
}

// The scalar arguments of a call; a plan is made for one set of them.
struct Args {
  int32_t codes[10];  // source code, zone, unit, spheroid; target the same; datums
  double sfac, tfac;
  bool operator==(const Args& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};

// What the arguments alone decide: the checks, the unit steps, the
// same-system shortcut, the zone checks and the projection routines. A
// plan is `fast` only when every step it covers succeeds without a message
// and needs nothing beyond the arguments; any other call takes the
// general path, step by step.
struct Plan {
  Args args{};
  bool made = false;
  bool fast = false;
  bool shortcut = false;
  bool shift = false;  // the datum step has work to do
  UnitStep in, direct, out;
  double zero = 0.0;  // the target unit check's value
  CoreProjection source_core = nullptr, target_core = nullptr;
};

bool handled(int code) {
  return (code >= 1 && code <= 20) || (code >= 22 && code <= 37) || (code >= 38 && code <= 55 && code != 45);
}

Plan make_plan(const Args& a) {
  Plan p;
  p.args = a;
  p.made = true;
  const int scode = a.codes[0], szone = a.codes[1], sunit = a.codes[2];
  const int tcode = a.codes[4], tzone = a.codes[5], tunit = a.codes[6];
  const int sdatum = a.codes[8], tdatum = a.codes[9];
  if (scode < 0 || scode > 56 || tcode < 0 || tcode > 56) return p;
  if (sunit < 0 || sunit > 7 || tunit < 0 || tunit > 7) return p;
  if ((scode == 49 && sunit == 2) || (tcode == 49 && tunit == 2)) return p;
  // Named and user-defined datums compare the display projection's datum
  // sets, which can change between calls.
  if (sdatum == -8888 || sdatum == -9999 || tdatum == -8888 || tdatum == -9999) return p;
  const int snative = native_unit(scode), tnative = native_unit(tcode);
  p.in = unit_step(sunit, a.sfac, snative, a.tfac);
  const UnitStep zero = unit_step(tnative, a.sfac, tunit, a.tfac);
  if (p.in.kind == UnitStep::General || zero.kind == UnitStep::General) return p;
  p.zero = zero.apply(0.0);
  if (scode == tcode && szone == tzone && sdatum == tdatum && szone != 0) {
    p.direct = unit_step(sunit, a.sfac, tunit, a.tfac);
    p.shortcut = true;
    p.fast = p.direct.kind != UnitStep::General;
    return p;
  }
  if (scode != 0 && (!handled(scode) || (szone <= 60 && scode != 1))) return p;
  if (tcode != 0 && (!handled(tcode) || (tzone <= 60 && tcode != 1))) return p;
  p.out = unit_step(tnative, a.sfac, tunit, a.tfac);
  if (p.out.kind == UnitStep::General) return p;
  p.source_core = scode == 0 ? nullptr : core_routine(scode, true);
  p.target_core = tcode == 0 ? nullptr : core_routine(tcode, false);
  p.shift = sdatum != -10 && tdatum != -10;
  p.fast = true;
  return p;
}

Plan plan;

// The general path: every check, conversion and report in turn.
void general(const double* in, int scode, int szone, double* source_params, int sunit, double sfac, int ssph,
             double* out, int tcode, int tzone, double* target_params, int tunit, double tfac, int tsph,
             int sdatum, int tdatum, double meridian, int& status) {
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
    run_inverse(scode, core_routine(scode, true), key, szone, source_params, sunit, ssph, sdatum, tzone,
                target_params, tsph, work, out, status);
    PRJSDY(slot1, key);
    if (status != 0) return;
  }

  if (!shift_datum(sdatum, tdatum, out, status)) return;

  seam(tcode, meridian, work[0], work[1], out[0], out[1]);
  if (tcode != 0) {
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
    run_forward(tcode, core_routine(tcode, false), key, tzone, target_params, tunit, tsph, tdatum, szone,
                source_params, ssph, work, out, status);
    PRJSDY(slot2, key);
    if (status != 0) return;
  }

  if (packed_target) return;
  ang_convert_fast(out[0], tnative, sfac, out[0], tunit, tfac, status);
  if (status != 0) return;
  ang_convert_fast(out[1], tnative, sfac, out[1], tunit, tfac, status);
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

  const double meridian = prjcmn.CENMER;
  crschk.current = 0;

  const Args args{{scode, szone, sunit, ssph, tcode, tzone, tunit, tsph, sdatum, tdatum}, sfac, tfac};
  if (!plan.made || !(plan.args == args)) plan = make_plan(args);

  complete_spheroid(ssph, scode, source_params);
  complete_spheroid(tsph, tcode, target_params);

  if (!plan.fast) {
    general(in, scode, szone, source_params, sunit, sfac, ssph, out, tcode, tzone, target_params, tunit, tfac,
            tsph, sdatum, tdatum, meridian, status);
    return;
  }

  // The plan's path: the same steps, each known to succeed up to the
  // projection routines and the datum shift.
  double work[2] = {plan.in.apply(in[0]), plan.in.apply(in[1])};
  out[0] = plan.zero;
  if (plan.shortcut) {
    out[0] = plan.direct.apply(in[0]);
    out[1] = plan.direct.apply(in[1]);
    return;
  }

  if (scode == 0) {
    out[0] = work[0];
    out[1] = work[1];
  } else {
    int key = prjcmn.DIRTY[1];
    run_inverse(scode, plan.source_core, key, szone, source_params, sunit, ssph, sdatum, tzone, target_params,
                tsph, work, out, status);
    prjcmn.DIRTY[1] = key;
    if (status != 0) return;
  }

  if (plan.shift && !shift_datum(sdatum, tdatum, out, status)) return;

  seam(tcode, meridian, work[0], work[1], out[0], out[1]);
  if (tcode != 0) {
    work[0] = out[0];
    work[1] = out[1];
    int key = prjcmn.DIRTY[2];
    run_forward(tcode, plan.target_core, key, tzone, target_params, tunit, tsph, tdatum, szone, source_params,
                ssph, work, out, status);
    prjcmn.DIRTY[2] = key;
    if (status != 0) return;
  }

  out[0] = plan.out.apply(out[0]);
  out[1] = plan.out.apply(out[1]);
}
