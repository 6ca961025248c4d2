// Conversion of points, point lists, distances and symbol sizes from the
// current drawing units to page units (and from page units to map and graph
// units) with the current slot's transformation and the display projection.
#include "mapslots/units.h"

#include <algorithm>
#include <cmath>

#include "host/say.h"
#include "mapslots/records.h"
#include "projection/prjcmn.h"
#include "projection/project_shapes.h"

namespace {
// Here k holds the two rows one after the other (a, b, c, d, e, f), not column by column as MMULT
// expects, so a matrix cannot pass between the two without reordering.
void apply(const double* k, double x, double y, double& ox, double& oy) {
  ox = k[0] * x + k[1] * y + k[2];
  oy = k[3] * x + k[4] * y + k[5];
}
}  // namespace

// Forms b times a, so c applies a first and then b. With a moving x by 1 and b scaling by 2, the
// third column comes out as 2 * 1 = 2, giving x' = 2x + 2.
void MMULT(const double* a, const double* b, double* c) {
  // Element (i, j) of a two-row matrix stored column by column.
  auto at = [](const double* m, int i, int j) { return m[(j - 1) * 2 + (i - 1)]; };
  // The product is built in r so that c may be the same array as a or b.
  double r[6];
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 3; ++j) r[(j - 1) * 2 + (i - 1)] = at(b, i, 1) * at(a, 1, j) + at(b, i, 2) * at(a, 2, j);
  // The missing third row counts as (0, 0, 1), so b's own offset is added to the last column only.
  for (int i = 1; i <= 2; ++i) r[4 + (i - 1)] += at(b, i, 3);
  std::copy(r, r + 6, c);
}

// Units 0 means the current slot's units. Code 3 reaches the map branch only that way: passed
// explicitly it leaves the point unchanged, like every code not handled here.
void TRNPGE(const double& x, const double& y, double& px, double& py, const int& units) {
  const int code = mapcmn().cur().units;
  // Both inputs are copied before any output is written, because px and py may refer to x and y.
  const double ix = x, iy = y;
  px = ix, py = iy;
  if (units == 2 || (units == 0 && (code == 2 || code == 3))) {
    apply(trncmn().forward[trncmn().current], ix, iy, px, py);
  } else if (units == 4 || (units == 0 && code == 4)) {
    const GraphSlot& g = gracmn().cur();
    px = g.xscale * ix + g.offset[0];
    py = g.yscale * iy + g.offset[1];
  }
}

// Converts in place when in and out are the same array, since TRNPGE reads both coordinates before
// it writes.
void TRNPGS(const int& n, const double* in, double* out, const int& units) {
  for (int i = 0; i < n; ++i) TRNPGE(in[2 * i], in[2 * i + 1], out[2 * i], out[2 * i + 1], units);
}

void TRNPG2(const int& n, const double* in, float* out, const int& units) {
  for (int i = 0; i < n; ++i) {
    double x = 0, y = 0;
    TRNPGE(in[2 * i], in[2 * i + 1], x, y, units);
    out[2 * i] = float(x), out[2 * i + 1] = float(y);
  }
}

// When no projection applies the points stay as they are, with status 0 and one part (1, n), so a
// caller can't tell this case from a successful projection by the status. Kind 1 is a line, kind 2
// a point, any other kind a box.
void TRNPRJ(double* xy, const int& n, const int& kind, const int& idir, int& parts, int* partspan,
            int& status) {
  status = 0;
  parts = 1;
  if (partspan) partspan[0] = 1, partspan[1] = n;
  const int code = mapcmn().cur().units;
  if (!(code == 2 || code <= 0) || VALPRJ(1, 1) == -1) return;
  if (idir != 1 && idir != 2) {
    say(NONFTL, "BAD IDIR CODE: TRNPRJ");
    return;
  }
  PRJDIR(idir);
  if (kind == 1) {
    int span[2 * PRJARC_MAXPARTS] = {1, n};
    PRJARC(xy, n, parts, partspan ? partspan : span, status);
  } else if (kind == 2) {
    PRJPNT(xy, status);
  } else {
    double scale = 0;
    PRJBOX(xy, scale, status);
  }
  // The direction set by PRJDIR outlives this call, so direction 1 is put back for later users.
  if (idir == 2) PRJDIR(1);
}

double TRNDIS(const double& d) {
  const MapSlot& m = mapcmn().cur();
  return m.units == 2 || m.units == 3 ? d / m.page_per_map : d;
}

double TRNDIS2(const double& d, const double& x, const double& y) {
  const MapSlot& m = mapcmn().cur();
  if (m.units == 3) return d / m.page_per_map;
  if (m.units != 2) return d;
  const double dd = d / m.page_per_map;
  double p[2] = {x, y};
  int parts = 0, status = 0;
  TRNPRJ(p, 1, 2, 1, parts, nullptr, status);
  double box[4] = {x - dd / 2, y - dd / 2, x + dd / 2, y + dd / 2};
  float ratio = 1.0f;
  PRJEXT(box, ratio);
  // A zero ratio leaves the plain scaled distance; otherwise dd = 10 with ratio 2 gives 5.
  return ratio != 0.0f ? dd / ratio : dd;
}

// A negative size is a magnitude to be divided by the slot's scale: -500 at scale 1000 gives 0.5.
float SYMSCL(const float& size) {
  if (size >= 0.0f) return size;
  return float(std::fabs(size) / mapcmn().cur().scale);
}

// Goes through page units and then undoes the graph scaling of TRNPGE. Input already in graph
// units, or in a code not handled, comes back unchanged.
void TRNGPH(const double& x, const double& y, double& gx, double& gy, const int& units) {
  const double ix = x, iy = y;
  gx = ix, gy = iy;
  const int code = mapcmn().cur().units;
  const GraphSlot& g = gracmn().cur();
  double px = ix, py = iy;
  if (units == 2 || (units == 0 && (code == 2 || code == 3))) {
    const double* f = trncmn().forward[trncmn().current];
    px = f[0] * ix + f[1] * iy + f[2];
    py = f[3] * ix + f[4] * iy + f[5];
  } else if (!(units == 1 || (units == 0 && code == 1))) {
    return;
  }
  gx = (px - g.offset[0]) / g.xscale;
  gy = (py - g.offset[1]) / g.yscale;
}

void TRNMAP(const double& x, const double& y, double& mx, double& my, const int& units) {
  const double ix = x, iy = y;
  mx = ix, my = iy;
  const int code = mapcmn().cur().units;
  double px = ix, py = iy;
  if (units == 4 || (units == 0 && code == 4)) {
    const GraphSlot& g = gracmn().cur();
    px = g.xscale * ix + g.offset[0];
    // Page units are the common step: graph input is brought there first, and page input goes
    // straight to the inverse matrix below.
    py = g.yscale * iy + g.offset[1];
  } else if (!(units == 1 || (units == 0 && code < 2))) {
    return;
  }
  const double* v = trncmn().inverse[trncmn().current];
  mx = v[0] * px + v[1] * py + v[2];
  my = v[3] * px + v[4] * py + v[5];
}
