// Drawing units, the map-to-page transformation of each slot and the
// window loaders of the graphics kernel.
#include <algorithm>
#include <cmath>

#include "display/driver/drawing_entries.h"
#include "graphics/igl.h"
#include "mapcomp/canvases.h"
#include "mapcomp/graphs.h"
#include "mapcomp/layout.h"
#include "mapcomp/transform.h"
#include "mapslots/records.h"
#include "mapslots/units.h"
#include "host/say.h"
#include "plot/shared/plot_file.h"
#include "projection/prjcmn.h"
#include "projection/project_shapes.h"

namespace {
// The float constant widened to double: it keeps float precision and differs slightly from the
// same digits written as a double.
constexpr double kDegrees = static_cast<double>(57.29578f);

// Plot-file output suspended for the life of the guard when `on`.
struct PlotPause {
  bool on;
  explicit PlotPause(bool suspend) : on(suspend) {
    if (on) PLTSUS(1);
  }
  ~PlotPause() {
    if (on) PLTSUS(0);
  }
  // Copying is ruled out because each copy's destructor would resume the output once more,
  // possibly too early.
  PlotPause(const PlotPause&) = delete;
  PlotPause& operator=(const PlotPause&) = delete;
};

// The kernel's page transformation: page units factor, offset and scale.
void load_page_transformation(const PageSlot& p) {
  // Runs before the guard below exists, so only the offset and scale fall under this pause.
  IGLPGU(p.units_factor);
  PlotPause pause(true);
  TRANSL(p.offset[0], p.offset[1]);
  SCALE(p.scale, p.scale);
}

void reset_model() {
  TRIDNT(1);
  MODELT();
}

// Steps 2 to 6 of the units selection on the current slot.
int select_units(int units) {
  MapSlot& m = mapcmn().cur();
  if (m.image != 0) MAPIMG(m.image);
  reset_model();
  // -1 selects the slot's limits in page units as the window. EDGE takes both x values before the
  // y values, hence the index order 0, 2, 1, 3.
  if (units == -1) {
    const PageSlot& p = pgecmn().cur();
    for (int k = 0; k < 4; ++k) m.working[k] = m.limits[k];
    load_page_transformation(p);
    EDGE(float(m.working[0]), float(m.working[2]), float(m.working[1]), float(m.working[3]));
  }
  // 0 goes back to the previous units. With units 1 and previous 2, it selects 2 and remembers 1,
  // so a second 0 swaps them again. The choice must be read before the next line overwrites
  // previous_units.
  const int u = units == 0 ? m.previous_units : units;
  if (m.units != m.previous_units) m.previous_units = m.units;
  m.units = u;
  int status = 0;
  if (u == 1) PGECHK(status);
  else if (u == 4) GRASET(status);
  else if (u == 2 || u == 3) MAPSET(status);
  if (status != 0) return status;
  if (units == -1) CMAP();
  return 0;
}
}  // namespace

void CUNITS(const int& units, int& status) {
  MapSlot& m = mapcmn().cur();
  // previous_units holds what was in force before a change of units, so copying it back undoes the
  // selection.
  auto fail = [&] {
    TRIDNT(1);
    mapcmn().cur().units = mapcmn().cur().previous_units;
    status = -1;
  };
  if (m.units == -9999) return fail();
  const int entry = cancmn().current;
  if (select_units(units) != 0) return fail();
  const int cls = cancmn().cls[entry];
  // Repeats the selection on the other slots of the same class, so they share their units. A slot
  // that fails here does not make the whole call fail.
  for (int i = 1; i <= kSlots; ++i) {
    if (i == pgecmn().current || cancmn().cls[i] != cls) continue;
    int st = 0;
    CANKUR(i, st);
    if (st != 0) continue;
    if (select_units(units) != 0) TRIDNT(1);
  }
  int st = 0;
  // The loop leaves another canvas current, so the one current on entry is put back.
  CANKUR(entry, st);
  status = 0;
}

void CMAP() {
  const int n = mapcmn().current;
  if (cancmn().cls[n] == 0) return;
  PlotPause pause(n != 1);
  const MapSlot& m = mapcmn().slot[n];
  const int t = trncmn().current;
  const double th = m.angle / kDegrees, s = m.page_per_map;
  const double mx = m.anchor[0], my = m.anchor[1];
  const double px = m.page_anchor[0], py = m.page_anchor[1];
  double* f = trncmn().forward[t];
  // Rows of a rotation by the map angle, a scaling by s and a shift that brings the anchor onto
  // the page anchor. With s = 2, angle 0, anchor (10, 5) and page anchor (1, 1) the shifts are -19
  // and -9, so map point (11, 5) lands at (3, 1).
  f[0] = s * std::cos(th);
  f[1] = -s * std::sin(th);
  f[2] = px - s * (mx * std::cos(th) - my * std::sin(th));
  f[3] = s * std::sin(th);
  f[4] = s * std::cos(th);
  f[5] = py - s * (mx * std::sin(th) + my * std::cos(th));
  // The inverse uses the same formulas with the angle negated, the scale inverted and the two
  // anchors exchanged. s must not be 0.
  const double ti = -th, si = 1.0 / s;
  double* v = trncmn().inverse[t];
  v[0] = si * std::cos(ti);
  v[1] = -si * std::sin(ti);
  v[2] = mx - si * (px * std::cos(ti) - py * std::sin(ti));
  v[3] = si * std::sin(ti);
  v[4] = si * std::cos(ti);
  v[5] = my - si * (px * std::sin(ti) + py * std::cos(ti));
  f77_MAPTRANS(f[0], f[1], f[2], f[3], f[4], f[5], v[0], v[1], v[2], v[3], v[4], v[5]);
  reset_model();
  const int units = mapcmn().slot[t].units;
  // The window is loaded again in the slot's own units; -1 also takes the page branch.
  if (units <= 1) CMPPGE();
  else if (units == 4) CMPGRA();
  else CMPMAP();
  NEWTRN();
}

namespace {
// The page window, limited to the graph limits for a clipped graph.
void load_page_window(bool graph) {
  MapSlot& m = mapcmn().cur();
  PlotPause pause(mapcmn().current != 1);
  const PageSlot& p = pgecmn().cur();
  for (int k = 0; k < 4; ++k) m.working[k] = p.limits[k];
  const GraphSlot& g = gracmn().cur();
  // A clipped graph gets the overlap of page and graph limits.
  if (graph && g.clip != 0) {
    m.working[0] = std::max<double>(m.working[0], g.limits[0]);
    m.working[1] = std::max<double>(m.working[1], g.limits[1]);
    m.working[2] = std::min<double>(m.working[2], g.limits[2]);
    m.working[3] = std::min<double>(m.working[3], g.limits[3]);
  }
  load_page_transformation(p);
  EDGE(float(m.working[0]), float(m.working[2]), float(m.working[1]), float(m.working[3]));
  std::copy(m.working, m.working + 4, m.window);
}
}  // namespace

void CMPPGE() { load_page_window(false); }
void CMPGRA() { load_page_window(true); }

void CMPMAP() {
  int dynamic = 0;
  f77_GETDYNPAN(dynamic);
  PlotPause pause(mapcmn().current != 1);
  MapSlot& m = mapcmn().cur();
  const PageSlot& p = pgecmn().cur();
  const double s = m.page_per_map;
  double* w = m.working;
  // Turns the slot's page limits into unrotated map units: limits 1 to 9 with origin 1 and s = 0.5
  // give 0 to 16.
  w[0] = (m.limits[0] - m.origin[0]) / s;
  w[1] = (m.limits[1] - m.origin[1]) / s;
  w[2] = (m.limits[2] - m.origin[0]) / s;
  w[3] = (m.limits[3] - m.origin[1]) / s;
  // Dynamic panning adds a full window on each side, so 0 to 16 becomes -16 to 32, three times the
  // width.
  if (dynamic == 1) {
    const double ww = w[2] - w[0], hh = w[3] - w[1];
    w[0] -= ww, w[1] -= hh, w[2] += ww, w[3] += hh;
  }
  const bool straight = std::fabs(m.angle) < 5.0e-8;
  // The extent can cut the window only when the map is not turned, because only then are its sides
  // parallel to those of the page.
  if (m.clip != 0 && straight) {
    w[0] = std::max(w[0], m.extent[0]);
    w[1] = std::max(w[1], m.extent[1]);
    w[2] = std::min(w[2], m.extent[2]);
    w[3] = std::min(w[3], m.extent[3]);
  }
  load_page_transformation(p);
  float x1 = float(w[0] * s + m.origin[0]), x2 = float(w[2] * s + m.origin[0]);
  float y1 = float(w[1] * s + m.origin[1]), y2 = float(w[3] * s + m.origin[1]);
  // Under dynamic panning the page limits are not applied, as they would cut off the margin just
  // added.
  if (dynamic != 1) {
    x1 = std::max(x1, p.limits[0]);
    y1 = std::max(y1, p.limits[1]);
    x2 = std::min(x2, p.limits[2]);
    y2 = std::min(y2, p.limits[3]);
  }
  EDGE(x1, x2, y1, y2);
  if (straight) {
    std::copy(w, w + 4, m.window);
    return;
  }
  // For a turned map the window is the box around the four limit corners taken to map units. The
  // box starts inside out so that the first corner replaces all four values.
  double box[4] = {9.9e39, 9.9e39, -9.9e39, -9.9e39};
  const float* l = m.limits;
  const double corners[4][2] = {{l[0], l[1]}, {l[2], l[1]}, {l[2], l[3]}, {l[0], l[3]}};
  for (const auto& c : corners) {
    double x = 0, y = 0;
    TRNMAP(c[0], c[1], x, y, 1);
    box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
    box[2] = std::max(box[2], x), box[3] = std::max(box[3], y);
  }
  std::copy(box, box + 4, m.window);
}

// Returns the kernel's position in the current units. Codes 1 and -1 keep the page values, 4 goes
// on to graph units, and the rest go from page to map and then through the projection.
void CWHERE(double& x, double& y) {
  float fx = 0, fy = 0;
  WHERE(fx, fy);
  x = fx, y = fy;
  const int code = mapcmn().cur().units;
  if (code != 1 && code != 4 && code != -1) {
    double mx = 0, my = 0;
    TRNMAP(x, y, mx, my, 1);
    double p[2] = {mx, my};
    int parts = 0, status = 0;
    TRNPRJ(p, 1, 2, 2, parts, nullptr, status);
    x = p[0], y = p[1];
  } else if (code == 4) {
    // Copies keep the input apart from x and y, which the same call also receives as its outputs.
    const double px = x, py = y;
    TRNGPH(px, py, x, y, 1);
  }
}

namespace {
// The current slot's forward coefficients, column by column.
void forward_columns(double* a) {
  const double* f = trncmn().forward[trncmn().current];
  // forward is stored row by row, so the order 0, 3, 1, 4, 2, 5 gives the columns that MMULT is
  // handed in TRNRAS.
  const double cols[6] = {f[0], f[3], f[1], f[4], f[2], f[5]};
  std::copy(cols, cols + 6, a);
}
}  // namespace

void TRNRAS(double* m, int* rect) {
  float t[6];
  GETTRN(t, rect);
  double k[6], a[6];
  for (int i = 0; i < 6; ++i) k[i] = t[i];
  forward_columns(a);
  MMULT(a, k, m);
}

// Unlike TRNRAS, hands back the two transformations separately, in a and g, and leaves combining
// them to the caller.
void TRNRST(double* a, double* g, int& h, int* rect) {
  forward_columns(a);
  float t[6];
  GETTRR(t, h, rect);
  for (int i = 0; i < 6; ++i) g[i] = t[i];
}
