// Graph frames: a rectangle of graph values mapped onto a rectangle of the
// page with independent scales on x and y.
#include <algorithm>
#include <cmath>

#include "graphics/igl.h"
#include "mapcomp/canvases.h"
#include "mapcomp/graphs.h"
#include "mapcomp/layout.h"
#include "mapcomp/transform.h"
#include "mapslots/records.h"
#include "host/say.h"

// Maps a graph extent onto page limits with a scale and an offset per axis. The setters store into
// the current graph slot, then GRASET derives the transformation and GRACPY passes the settings to
// the other canvases of the same class. Limits mode 1 follows the page size, mode 2 keeps the
// limits given.
void GRALMT(const float& x1, const float& y1, const float& x2, const float& y2) {
  GraphSlot& g = gracmn().cur();
  g.limits_mode = 2;
  if (x1 + y1 + x2 + y2 == 0.0f) {
    g.limits_mode = 1;
  } else if (x2 - x1 == 0.0f && y2 - y1 == 0.0f) {
    say(NONFTL, " Zero area for GRAPHLIMITS");
    return;
  }
  g.limits[0] = std::min(x1, x2), g.limits[1] = std::min(y1, y2);
  g.limits[2] = std::max(x1, x2), g.limits[3] = std::max(y1, y2);
  int status = 0;
  GRASET(status);
  GRACPY();
}

void graclp(const int& flag) {
  gracmn().cur().clip = flag;
  int status = 0;
  GRASET(status);
  GRACPY();
}

void graxtn(const double& x1, const double& y1, const double& x2, const double& y2) {
  GraphSlot& g = gracmn().cur();
  // Corners are not sorted, so a reversed extent gives a negative scale and a mirrored axis.
  g.extent[0] = x1, g.extent[1] = y1, g.extent[2] = x2, g.extent[3] = y2;
  // Lets a still undefined extent be warned about once more.
  g.warned = 0;
  int status = 0;
  GRASET(status);
  GRACPY();
}

void GRASET(int& status) {
  if (VALOF(1) < 3.0f) {
    status = -1;
    return;
  }
  PGECHK(status);
  if (status != 0) {
    say(NONFTL, "The Page transformation is in error");
    return;
  }
  GraphSlot& g = gracmn().cur();
  double* e = g.extent;
  // An undefined extent is stored inside out, with its low corner at the upper bound.
  if (e[0] >= kNotDefined && e[1] >= kNotDefined && e[2] <= -kNotDefined && e[3] <= -kNotDefined) {
    if (g.warned == 0) say(WARN, "WARNING the Graph extent is not defined");
    g.warned = 1;
    status = -1;
    return;
  }
  const PageSlot& p = pgecmn().cur();
  float* l = g.limits;
  // Taken anew on each call, so a changed page size carries through.
  if (g.limits_mode == 1) {
    l[0] = l[1] = 0.0f;
    l[2] = p.size[0], l[3] = p.size[1];
  }
  for (int k = 0; k < 2; ++k) {
    if (std::fabs(e[k + 2] - e[k]) == 0.0) {
      // A zero range is widened by 5 percent of the value, at least 1: 100 becomes about 95 to
      // 105, and 0 becomes -1 to 1.
      const double pad = std::max(double(0.05f) * e[k], 1.0);
      e[k] -= pad;
      e[k + 2] += pad;
    }
  }
  if (l[0] < 0 || l[2] > p.size[0] || l[1] < 0 || l[3] > p.size[1]) {
    say(WARN, "WARNING graph limits exceeds pagesize, clipping graph limits to pagesize");
    l[0] = std::max(l[0], 0.0f), l[1] = std::max(l[1], 0.0f);
    l[2] = std::min(l[2], p.size[0]), l[3] = std::min(l[3], p.size[1]);
  }
  const double dx = e[2] - e[0], dy = e[3] - e[1];
  const double lx = l[2] - l[0], ly = l[3] - l[1];
  if (std::fabs(lx) > 0 && std::fabs(ly) > 0) {
    g.xscale = 1.0 / (dx / lx);
    g.yscale = 1.0 / (dy / ly);
  } else {
    say(NONFTL, " Error in GRAPHLIMITS (zero area) ");
  }
  // Places the extent's first corner on the low limit: extent 10 to 60 on limits 1 to 11 gives
  // scale 0.2 and offset -1, so 60 lands on 11.
  g.offset[0] = l[0] - g.xscale * e[0];
  g.offset[1] = l[1] - g.yscale * e[1];
  CMAP();
  status = 0;
}

void GRACPY() {
  const GraCmn& gc = gracmn();
  CanCmn& c = cancmn();
  const int s = c.current;
  if (gc.current == 0 || s < 1 || s > kSlots || c.cls[s] == 0 || VALCAN(3) == 0) return;
  for (int i = 1; i <= kSlots; ++i) {
    if (i == s || c.cls[i] != c.cls[s]) continue;
    int status = 0;
    // GRASET and MAPSET work on the current slot, so each target is selected first. Scales are
    // derived there from its own page, not copied.
    CANKUR(i, status);
    if (status != 0) continue;
    const GraphSlot& from = gracmn().slot[s];
    GraphSlot& to = gracmn().slot[i];
    std::copy(from.extent, from.extent + 4, to.extent);
    std::copy(from.limits, from.limits + 4, to.limits);
    to.limits_mode = from.limits_mode;
    to.clip = from.clip;
    to.warned = from.warned;
    GRASET(status);
    MAPSET(status);
  }
  int status = 0;
  CANKUR(s, status);
}

