// PRJSCM: define a side of the display projection.
#include "projection/display_definition.h"

#include "projection/language.h"
#include "projection/prjcmn.h"
#include "projection/projection_file.h"
#include "vkbase/macro.h"
#include "vkbase/messages.h"

// Fetches a projection definition, from the named data set or typed at the prompt, into local
// variables and hands them to PRJINI for the given side. PRJDIR and PRJSSD are called with that
// side before the fetch and with 1 after it. A failed fetch or an unknown projection skips PRJINI
// and gives status -1.
void PRJSCM(const int& side, const int& check, const int& itype, const char* name, int length,
            int& status) {
  status = 0;
  int pending = 0;
  PRJGCF(pending);
  // Leaves with status 0 before PRJDIR and PRJSSD are touched; a check other than 1 defines
  // regardless of the pending flag.
  if (check == 1 && pending == 0) return;
  if (side != 1 && side != 2) {
    mesrtnC("PRJSCM");
    fatalC("Bad IOPT code. Must be 1 OR 2.", 0);
  }
  PRJDIR(side);
  PRJSSD(side);

  int flip = 0, quadrant = 0, projection = 0, zone = 0, units = 0, zunits = 0, spheroid = 0;
  int densify = 0, generalize = 0, datum = 0, st = 0;
  double xshift = 0, yshift = 0, units_factor = 0, zunits_factor = 0, ddist = 0, gdist = 0;
  double params[15] = {};
  char zname[40], format[80];
  if (itype >= 0 && itype <= 6) {
    // The 40 and 80 passed here must match the sizes of zname and format.
    prj_hook_call0(name, length, itype, flip, xshift, yshift, quadrant, projection, zone, units,
                   units_factor, zunits, zunits_factor, zname, 40, spheroid, params, format, 80,
                   densify, ddist, generalize, gdist, datum, st);
  } else if (itype == 2003) {
    VRXPRM("Project", 7);
    PRJPRS(flip, xshift, yshift, quadrant, projection, zone, units, units_factor, zunits,
           zunits_factor, zname, 40, spheroid, params, format, 80, densify, ddist, generalize, gdist,
           0, datum, st);
  } else {
    mesrtnC("PRJSCM");
    fatalC("Bad ITYPE code.", 0);
  }
  if (st != 0) {
    nonftlC("Error defining the Projection", 0);
    status = -1;
  } else if (projection == 45) {
    // Code 45 arrives with st 0, so it needs its own test; GTRNZ0 has no routine for it either.
    nonftlC("Projection is UNKNOWN", 0);
    status = -1;
  } else {
    PRJINI(flip, xshift, yshift, quadrant, projection, zone, units, units_factor, zunits,
           zunits_factor, zname, 40, spheroid, params, densify, ddist, generalize, gdist, side, datum,
           st);
    if (st != 0) status = -1;
  }
  // Failed definitions reach these calls too, so side 2 never stays set on return from here.
  PRJDIR(1);
  PRJSSD(1);
}
