// State plane forward and inverse (code 2): look the zone up, build the
// parameter set of the zone's projection and let that projection's routine
// carry the point.
#include "projection/core/state_plane.h"

#include <algorithm>
#include <cstring>

#include "projection/conventions.h"
#include "projection/core/core.h"
#include "vkbase/messages.h"

namespace {

void report(const char* text) { NONFTL(text, static_cast<int>(std::strlen(text)), -1); }

// The delegated routine of a zone type, forward or inverse.
CoreProjection delegate(int type, bool forward) {
  switch (type) {
    case 2: return forward ? PF04Z0 : PI04Z0;
    case 3: return forward ? PF07Z0 : PI07Z0;
    case 4: return forward ? PF20Z0 : PI20Z0;
    default: return forward ? PF09Z0 : PI09Z0;
  }
}

// The 15 parameters of the delegated projection from a zone's nine.
void build(int type, const double* p, double* set) {
  std::fill(set, set + 15, 0.0);
  set[0] = p[0];
  set[1] = p[1];
  switch (type) {
    case 2:  // Lambert conformal conic
      set[2] = p[5];
      set[3] = p[4];
      set[4] = p[2];
      set[5] = p[6];
      set[6] = p[7];
      set[7] = p[8];
      break;
    case 3:  // polyconic
      set[4] = p[2];
      set[5] = p[3];
      set[6] = p[4];
      set[7] = p[5];
      break;
    case 4:  // oblique Mercator, azimuth form
      set[2] = p[3];
      set[3] = p[5];
      set[4] = p[2];
      set[5] = p[6];
      set[6] = p[7];
      set[7] = p[8];
      set[12] = 1.0;
      break;
    default:  // transverse Mercator
      set[2] = p[3];
      set[4] = p[2];
      set[5] = p[6];
      set[6] = p[7];
      set[7] = p[8];
      break;
  }
}

void state_plane(bool forward, int& key, int& zone, const double* params, double* projected,
                 double* geographic, int& datum, int& status) {
  status = 0;
  int local = zone;
  if (datum != 1 && datum != 2 && datum != 3) {
    report(forward ? "Output Datum not set" : "Input Datum not set");
    status = 201;
    return;
  }
  int type = 0, error = 0;
  double p[9];
  SPDATA(local, datum - 1, type, p, error);
  if (error != 0) {
    status = 201;
    return;
  }
  if (params[0] != 0.0) p[0] = params[0];
  if (params[1] != 0.0) p[1] = params[1];
  // The key names only the zone, and a zone number means other constants on
  // the other datum: a change of datum or earth forces a new set-up.
  static double last[2][3] = {{0, 0, 0}, {0, 0, 0}};
  double* seen = last[forward ? 1 : 0];
  if (seen[0] != datum || seen[1] != p[0] || seen[2] != p[1]) {
    key = 0;
    seen[0] = datum;
    seen[1] = p[0];
    seen[2] = p[1];
  }
  double set[15];
  build(type, p, set);
  CoreProjection routine = delegate(type, forward);
  routine(key, zone, set, projected, geographic, status);
  if (status != 0) return;
  key = zone;
  if (key == 0) {
    prj_report(forward ? "PF02Z0" : "PI02Z0", "Uninitialized transformation.");
    status = 200;
    return;
  }
  routine(key, zone, set, projected, geographic, status);
}

}  // namespace

void SPDATA(int& zone, const int& datum, int& type, double* params, int& error) {
  error = 0;
  int row = -1;
  if (zone > 10000) {
    zone -= 10000;
    for (int i = 0; i < STATE_PLANE_ROWS && row < 0; ++i) {
      const SpZone& z = state_plane_zones[i];
      if (zone == -1) break;  // -1 marks a missing key, never a zone
      if ((datum == 0 && z.fips27 == zone) || ((datum == 1 || datum == 2) && z.fips83 == zone)) row = i;
    }
  } else {
    if (zone % 100 == 0) zone += 1;
    for (int i = 0; i < STATE_PLANE_ROWS; ++i)
      if (zone != -1 && state_plane_zones[i].old_code == zone) row = i;
  }
  if (row < 0) {
    MESINT(zone);
    report("Zone %1% was not found.");
    error = -1;
    return;
  }
  const SpZone& z = state_plane_zones[row];
  if (datum == 0) {
    type = z.type27;
    std::copy(z.p27, z.p27 + 9, params);
  } else if (datum == 1 || datum == 2) {
    type = z.type83;
    std::copy(z.p83, z.p83 + 9, params);
  } else {
    report("Bad datum code.");
    error = -2;
  }
}

void PF02Z0(int& key, int& zone, const double* params, double* projected, double* geographic,
            int& datum, int& status) {
  state_plane(true, key, zone, params, projected, geographic, datum, status);
}

void PI02Z0(int& key, int& zone, const double* params, double* projected, double* geographic,
            int& datum, int& status) {
  state_plane(false, key, zone, params, projected, geographic, datum, status);
}
