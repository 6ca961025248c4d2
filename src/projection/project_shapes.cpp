// Points, arcs and boxes through the display projection: the side's affine
// terms, the engine, the other side's affine terms; arcs split where the
// engine wraps the longitude or a point cannot be projected.
#include "projection/project_shapes.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "projection/engine.h"
#include "projection/prjcmn.h"
#include "vkbase/messages.h"

namespace {

// Carries coordinates from the source side to the target side in three steps: an affine set, the
// engine, a second affine set. FLIP in the shared record decides which side is the source. PRJARC
// applies the chain to a list of vertices and turns crossings and failures into parts, PRJBOX
// measures a box outline sent through PRJARC, and PRJEXT does the same in the reverse direction.
// Results overwrite the input, so a caller that needs the original coordinates must keep a copy.
constexpr int GEOCENTRIC = 49;

// Engine statuses 1 to 8 as the callers report them.
const char* const status_texts[8] = {
    "Illegal input projection",
    "Illegal output projection",
    "Illegal input units",
    "Illegal output units",
    "The input projection and units are incompatible",
    "The output projection and units are incompatible",
    "Illegal input zone",
    "Illegal output zone",
};

// Source and target sides (0-based) of the current direction.
int source_side() { return prjcmn.FLIP == 2 ? 1 : 0; }
int target_side() { return prjcmn.FLIP == 2 ? 0 : 1; }

// The definition language numbers packed degrees-minutes-seconds 6, the
// engine 5; the side keeps the language's code.
int engine_unit(int unit) { return unit == 6 ? 5 : unit; }

}  // namespace

void prj_status_message(int status, bool incompatable) {
  if (status < 1 || status > 8) return;
  std::string text = status_texts[status - 1];
  // The word occurs in both texts, so find succeeds, and both spellings have 12 letters.
  if (incompatable && (status == 5 || status == 6)) text.replace(text.find("incompatible"), 12, "incompatable");
  NONFTL(text.c_str(), static_cast<int>(text.size()), -1);
}

// Source values go in first and target values second, so a change of FLIP alone reverses the
// transformation. Callers apply the affine sets themselves.
void prj_transform(const double* in, double* out, int& status) {
  int s = source_side(), t = target_side();
  GTRNZ0(in, prjcmn.SYS[s], prjcmn.ZONE[s], prjcmn.PPARM[s], engine_unit(prjcmn.IUNIT[s]), prjcmn.RUNIT[s],
         prjcmn.SPHERE[s], out, prjcmn.SYS[t], prjcmn.ZONE[t], prjcmn.PPARM[t], engine_unit(prjcmn.IUNIT[t]),
         prjcmn.RUNIT[t], prjcmn.SPHERE[t], prjcmn.IDAT[s], prjcmn.IDAT[t], status);
}

void PRJAFF(const int& stage, const double* in, double* out) {
  // FLIP 1: side 1 forward, then side 2 forward; FLIP 2: side 2 inverse,
  // then side 1 inverse.
  int set = prjcmn.FLIP == 2 ? (stage == 1 ? 3 : 2) : (stage == 1 ? 0 : 1);
  const double* c = prjcmn.affine[set];
  // Both inputs are read before anything is written, so in and out may be the same array.
  double x = in[0], y = in[1];
  out[0] = c[0] * x + c[1] * y + c[2];
  out[1] = c[3] * x + c[4] * y + c[5];
}

// The point is written back only on status 0, so a point that fails keeps its input coordinates.
// Statuses outside 1 to 8 are returned without a message.
void PRJPNT(double* point, int& status) {
  double work[2], out[2] = {0, 0};
  // Geocentric coordinates bypass the affine set, here for the source side and below for the
  // target side.
  if (prjcmn.SYS[source_side()] != GEOCENTRIC) {
    PRJAFF(1, point, work);
  } else {
    work[0] = point[0];
    work[1] = point[1];
  }
  prj_transform(work, out, status);
  if (status == 0) {
    if (prjcmn.SYS[target_side()] != GEOCENTRIC) {
      PRJAFF(2, out, point);
    } else {
      point[0] = out[0];
      point[1] = out[1];
    }
  } else if (status >= 1 && status <= 8) {
    prj_status_message(status, true);
  }
}

// Each part is a first vertex and a count. With five vertices of which the third fails and no
// crossing, vertices 1 and 2 give (1, 2), and vertex 4 opens a second part that ends as (4, 2).
void PRJARC(double* points, const int& n, int& nparts, int* parts, int& status) {
  crschk.current = crschk.previous = 0;
  int first_failure = 0, count = 0, last_failed = 0;
  bool pending = false;
  nparts = 1;
  parts[0] = 1;
  parts[1] = n;
  // Both a crossing and a failed run open a part; at the limit the arc is
  // truncated (a failed run is held to the same bound as a crossing).
  auto open_part = [&](int first) {
    if (nparts == PRJARC_MAXPARTS) {
      MESINT(nparts);
      const char* text = "ARC crossing the horizon > %1% times, truncating";
      NONFTL(text, static_cast<int>(std::strlen(text)), -1);
      return false;
    }
    parts[2 * (nparts - 1) + 1] = count;
    parts[2 * nparts] = first;
    ++nparts;
    count = 0;
    return true;
  };
  for (int i = 1; i <= n; ++i) {
    double* p = points + 2 * (i - 1);
    double work[2], out[2] = {0, 0};
    PRJAFF(1, p, work);
    int st = 0;
    prj_transform(work, out, st);
    // The kept flag moves only when a vertex succeeds, so this compares with the last projected
    // vertex, even across a run of failures.
    if (st == 0 && crschk.current != crschk.previous) {
      if (!open_part(i)) break;
    }
    if (st == 0) {
      // Waiting for the next success means a failed run opens one part however long it is, and
      // none at the end of the arc. If a crossing has just opened a part at the same vertex, that
      // part stays empty and is dropped below.
      if (pending) {
        if (!open_part(last_failed + 1)) break;
        pending = false;
      }
      PRJAFF(2, out, p);
      ++count;
      crschk.previous = crschk.current;
    } else if (st >= 1 && st <= 8) {
      // These statuses concern the definitions of the sides rather than one vertex, so the loop
      // ends after a single message.
      prj_status_message(st, false);
      break;
    } else {
      if (first_failure == 0) first_failure = st;
      last_failed = i;
      pending = true;
    }
  }
  parts[2 * (nparts - 1) + 1] = count;
  if (nparts == 1) {
    if (count < 2) nparts = 0;
  } else {
    int kept = 0;
    for (int k = 0; k < nparts; ++k) {
      // Parts of fewer than two vertices form no line. Packing in place works because the kept
      // index never passes k.
      if (parts[2 * k + 1] < 2) continue;
      parts[2 * kept] = parts[2 * k];
      parts[2 * kept + 1] = parts[2 * k + 1];
      ++kept;
    }
    nparts = kept;
  }
  status = first_failure;
}

void PRJBOX(double* box, double& scale, int& status) {
  double xmin = box[0], ymin = box[1], xmax = box[2], ymax = box[3];
  // Half and quarter steps put three points between the corners of each edge, since a straight
  // edge may curve once projected. A width of 8 from x = 0 gives x = 0, 2, 4, 6 and 8.
  double hx = (xmax - xmin) / 2, hy = (ymax - ymin) / 2, qx = hx / 2, qy = hy / 2;
  double pts[32] = {xmin,           ymin,      xmin,           ymin + qy, xmin,           ymin + hy,
                    xmin,           ymin + hy + qy, xmin,      ymax,      xmin + qx,      ymax,
                    xmin + hx,      ymax,      xmin + qx + hx, ymax,      xmax,           ymax,
                    xmax,           ymax - qy, xmax,           ymax - hy, xmax,           ymax - hy - qy,
                    xmax,           ymin,      xmax - qx,      ymin,      xmax - hx,      ymin,
                    xmax - hx - qx, ymin};
  int n = 16, nparts = 0;
  int parts[2 * PRJARC_MAXPARTS];
  PRJARC(pts, n, nparts, parts, status);
  // With no usable part the box is left as it came, and the caller sees scale 1 and status 0.
  if (nparts == 0) {
    status = 0;
    scale = 1.0;
    return;
  }
  double ext[4] = {9.999e35, 9.999e35, -9.999e35, -9.999e35};
  for (int i = 0; i < 16; ++i) {
    ext[0] = std::min(ext[0], pts[2 * i]);
    ext[1] = std::min(ext[1], pts[2 * i + 1]);
    ext[2] = std::max(ext[2], pts[2 * i]);
    ext[3] = std::max(ext[3], pts[2 * i + 1]);
  }
  double nw = ext[2] - ext[0], nh = ext[3] - ext[1];
  // A side without extent counts as ratio 1, which avoids a division by zero. A 10 by 10 box that
  // becomes 20 by 30 gives 2 and 3, so scale is 2.5.
  double sx = (nw != 0.0 && xmin != xmax) ? nw / (xmax - xmin) : 1.0;
  double sy = (nh != 0.0 && ymin != ymax) ? nh / (ymax - ymin) : 1.0;
  scale = (sx + sy) / 2;
  std::copy(ext, ext + 4, box);
}

void PRJEXT(double* box, float& ratio) {
  ratio = 1.0f;
  if (VALPRJ(1, 1) == -1) return;
  double ordered[4] = {std::min(box[0], box[2]), std::min(box[1], box[3]), std::max(box[0], box[2]),
                       std::max(box[1], box[3])};
  // The reverse direction takes side 2 coordinates into side 1. PRJDIR drops the engine's keys
  // whenever the direction really changes.
  PRJDIR(2);
  double scale = 1.0;
  int status = 0;
  PRJBOX(ordered, scale, status);
  // PRJBOX gives side 1 size over side 2 size and this inverts it, so a scale of 2.5 yields 0.4.
  ratio = static_cast<float>(1.0 / scale);
  PRJDIR(1);
  std::copy(ordered, ordered + 4, box);
}

void PRJCRQ(int& flag) { flag = crschk.current != crschk.previous ? 1 : 0; }

void PRJCRZ() { crschk.current = crschk.previous = 0; }
