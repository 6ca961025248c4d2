// Shade lines of layer polygons: the start of one polygon in the shade-line
// state of the symbol routines, and its interior segments with the pieces
// that touch joined into one. Also the registration of these entries, the
// shape cache and the growable arrays into the symbol routines' call table.
#include "symbols/layer_gaps.h"

#include <cmath>

#include "layers/layer_entries.h"
#include "symbols/gap_shading.h"
#include "symbols/gap_structures.h"
#include "vkbase/growable_arrays.h"

namespace {
// Ends of two segments on one line closer than this are one segment.
constexpr double kJoin = 5e-11;

struct LookAhead {
  bool held = false;
  double x1 = 0, x2 = 0, y = 0;
  int status = 0;
};
LookAhead& ahead() {
  static LookAhead a;
  return a;
}
}  // namespace

void LGPSTA(const int& cursor, const double& width, const double& separation, const double& angle,
            const double& offset, const float& limit, double& first, int& status) {
  ahead().held = false;
  GAPINI();
  gap_free_lists();
  double box[4] = {0, 0, 0, 0}, xy[4] = {0, 0, 0, 0};
  int type = 0, ring_start = 0, count = 0;
  LYRSHP(cursor, 2, type, 0.0, box, ring_start, count, xy, status);
  if (status != 0) return;
  gapcmn().ring_mode = 0;
  gap_begin(box, width, separation, angle, offset, limit, 1.0f, first, status);
}

void LGPNXT(const int& cursor, double& x1, double& x2, double& y, int& status) {
  LookAhead& a = ahead();
  do {
    if (a.held) {
      a.held = false;
      x1 = a.x1, x2 = a.x2, y = a.y, status = a.status;
    } else {
      GAPNXT(cursor, x1, x2, y, status);
    }
    if (status != 0) return;
    for (;;) {
      a.held = true;
      GAPNXT(cursor, a.x1, a.x2, a.y, a.status);
      if (a.status != 0 || a.y != y || std::fabs(a.x1 - x2) >= kJoin) break;
      x2 = a.x2;
      a.held = false;
    }
    // A piece without length lies where a line crosses the line that leads
    // from a donut's first point to an inner ring and back, inside a hole:
    // it is no part of the interior.
  } while (std::fabs(x2 - x1) < kJoin);
}

void lyr_register_gap_calls() {
  GapCalls c;
  c.lyrshp = LYRSHP;
  c.lyrpts = LYRPTS;
  c.lgpsta = LGPSTA;
  c.lgpnxt = LGPNXT;
  c.arraycreint = [](int& h, int& s) { ARRAYCREINT(0, 0, h, s); };
  c.arraycredble = [](int& h, int& s) { ARRAYCREDBLE(0, 0, h, s); };
  c.arrayputint = ARRAYPUTINT;
  c.arrayputdble = ARRAYPUTDBLE;
  c.arraygetint = ARRAYGETINT;
  c.arraygetdble = ARRAYGETDBLE;
  c.arraycloseint = ARRAYCLOSEINT;
  c.arrayclosedble = ARRAYCLOSEDBLE;
  gap_register_calls(c);
}
