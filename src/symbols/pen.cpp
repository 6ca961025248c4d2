// Pen value, pen movement and batch drawing.
#include "symbols/pen.h"

#include "display/driver/drawing_entries.h"
#include "graphics/igl.h"
#include "mapslots/records.h"
#include "mapslots/units.h"
#include "projection/prjcmn.h"
#include "symbols/line_symbols.h"

namespace {
float pen_value = 0;           // pencmn
double pen_x = 0, pen_y = 0;   // movdrw
}  // namespace

void PENGET(float& value) { value = pen_value; }
void pen_set_value(float value) { pen_value = value; }
void pen_position(double& x, double& y) {
  x = pen_x;
  y = pen_y;
}

void CMOVE(const double& x, const double& y) {
  double xy[2] = {x, y};
  int parts = 0, status = 0;
  TRNPRJ(xy, 1, 2, 1, parts, nullptr, status);
  if (status != 0) return;  // the projection dropped the point
  double px = 0, py = 0;
  TRNPGE(xy[0], xy[1], px, py, 0);
  MOVE(static_cast<float>(px), static_cast<float>(py));
  // Kept in the caller's units, not page units, because CDRAW passes them to CLINE, which projects
  // and converts for itself. A dropped point leaves the old position.
  pen_x = x;
  pen_y = y;
}

void CDRAW(const double& x, const double& y) {
  const double line[4] = {pen_x, pen_y, x, y};
  int status = 0;
  CLINE(2, line, status);
  // The pen moves on even when the line could not be drawn.
  pen_x = x;
  pen_y = y;
}

void CLNBAT(const int& flag) {
  clncmn_t& t = clncmn();
  // Forgetting the last symbol sent makes the next line send its dash, cap and join again.
  t.pensym = 0;
  t.pensent = 0;
  if (flag == 0) {
    t.batch = 0;
    // Outside a batch all three are on, and units and canvas state are asked for at each line; a
    // batch settles them once, below.
    t.project = t.allcan = t.group = 1;
    return;
  }
  t.batch = flag;
  t.units = static_cast<int>(VALMAP(5));
  if (VALPRJ(1, 1) == -1)
    t.project = 0;
  else
    t.project = t.units == 2 || t.units < 1 ? 1 : 0;
  t.allcan = VALCAN(3) != 0 && VALCAN(4) >= 2 ? 1 : 0;
  t.group = VALOF(121) == 1.0f ? 1 : 0;
}

void BATDRW(const int& flag) {
  CLNBAT(flag);
  int on = flag != 0 ? 1 : 0;
  f77_DRAWBATCHING(on);
}
