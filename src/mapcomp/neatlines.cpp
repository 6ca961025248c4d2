// Neatline settings, point list and its page polygon.
#include "mapcomp/neatlines.h"

#include <cmath>
#include <cstdint>
#include "mapcomp/transform.h"
#include "mapslots/records.h"
#include "mapslots/units.h"
#include "vkbase/messages.h"
#include "projection/display_definition.h"
#include "projection/prjcmn.h"
#include "projection/project_shapes.h"
#include "vkbase/text.h"

NtlCmn& ntlcmn() {
  static NtlCmn record;
  return record;
}

void NTLSET(int& status) {
  // Mode -1 means there is no neatline to build. Mode 0 takes the box afresh from the current map
  // on each call; other modes keep the stored box.
  NtlCmn& n = ntlcmn();
  if (n.mode == -1) {
    status = -1;
    return;
  }
  if (n.mode == 0)
    for (int k = 0; k < 4; ++k) n.box[k] = VALMAP(9 + k);
  status = 0;
}

double NTLNUD(const double& v, const int& dir) {
  // The nudge is near the seventh significant digit: 1234 has a logarithm of 3.09, so e is -3 and
  // it moves by 0.001. Below 1 the extra -1 makes truncation round down: 0.05 gives e = -8.
  int e = -6;
  if (v != 0) {
    float l = static_cast<float>(std::log10(std::fabs(v)));
    if (l < 0) l -= 1;
    e = static_cast<int>(std::trunc(l)) - 6;
  }
  return v + dir * std::pow(10.0, e);
}

void NTLBLD(const float& margin, int& n, double* xy, int* side, int&) {
  const NtlCmn& c = ntlcmn();
  double xmin = c.box[0], ymin = c.box[1], xmax = c.box[2], ymax = c.box[3];
  // A margin of exactly 1 only nudges the box outwards; a negative one shrinks it, so -2 turns 0
  // to 100 into 2 to 98. Others leave it alone.
  if (margin == 1.0f) {
    xmin = NTLNUD(xmin, -1), ymin = NTLNUD(ymin, -1);
    xmax = NTLNUD(xmax, +1), ymax = NTLNUD(ymax, +1);
  } else if (margin < 0) {
    xmin -= margin, ymin -= margin, xmax += margin, ymax += margin;
  }
  n = 0;
  const double w = xmax - xmin, h = ymax - ymin;
  // Limits the list to 485 steps plus 5 corner points, which the caller's arrays must hold. A
  // square gets 121 steps a side, 489 points in all.
  const double step = (2 * h + 2 * w) / 485;
  // A box of no extent (or turned inside out) has no border to walk.
  if (!(w >= 0 && h >= 0 && step > 0 && std::isfinite(step))) return;
  const int across = static_cast<int>(std::trunc(w / step)), up = static_cast<int>(std::trunc(h / step));
  auto add = [&](double x, double y, int s) {
    xy[2 * n] = x, xy[2 * n + 1] = y, side[n] = s;
    ++n;
  };
  // Walks left side, top, right side and bottom back to the start. Corners are added on their own
  // because the truncated step counts may stop short of them.
  add(xmin, ymin, 4);
  for (int i = 1; i <= up; ++i) add(xmin, ymin + i * step, 1);
  add(xmin, ymax, 1);
  for (int i = 1; i <= across; ++i) add(xmin + i * step, ymax, 3);
  add(xmax, ymax, 3);
  for (int i = 1; i <= up; ++i) add(xmax, ymax - i * step, 2);
  add(xmax, ymin, 2);
  for (int i = 1; i <= across; ++i) add(xmax - i * step, ymin, 4);
  add(xmin, ymin, 4);
}

void ntlpol(int& n, float* x, float* y, int& status) {
  n = 0;
  NTLSET(status);
  if (status != 0) return;
  const NtlCmn& c = ntlcmn();
  // Units and projection are changed for the build, so each exit after a change must put them
  // back.
  const int units = static_cast<int>(std::trunc(VALMAP(5)));
  int st = 0;
  CUNITS(c.mode == 0 || c.mode == 1 ? 3 : 2, st);
  auto restore_units = [&] { CUNITS(units, st); };

  const std::string file = f772c(c.projection_name.data(), static_cast<int>(c.projection_name.size()));
  const bool projected = !file.empty();
  int32_t saved[PRJSAVE_WORDS] = {};
  if (projected) {
    char input[128];
    PRJNAM(input, sizeof input, 1);
    if (f772c(input, sizeof input) == "OFF") {
      restore_units();
      status = -1;
      return;
    }
    PRJSAV(1, saved);
    PRJSCM(1, 0, 0, file.data(), static_cast<int>(file.size()), status);
    if (status != 0) {
      static const char text[] = "Error loading projection information.";
      NONFTL(text, sizeof text - 1, -1);
      PRJRST(1, saved);
      restore_units();
      return;
    }
  }
  double xy[2 * kNeatlinePoints];
  int side[kNeatlinePoints];
  NTLBLD(0.0f, n, xy, side, st);
  for (int i = 0; i < n; ++i) {
    double* p = xy + 2 * i;
    if (projected) {
      PRJDIR(1);
      PRJPNT(p, st);
    }
    double px = 0, py = 0;
    TRNPGE(p[0], p[1], px, py, 2);
    x[i] = static_cast<float>(px), y[i] = static_cast<float>(py);
  }
  if (projected) PRJRST(1, saved);
  restore_units();
  // An empty box also counts as failure, so status 0 means there are points.
  if (n == 0) status = -1;
}
