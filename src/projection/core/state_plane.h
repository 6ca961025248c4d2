// State plane coordinate systems (code 2): the zone table of both North
// American datums and the zone lookup.
#pragma once

constexpr int STATE_PLANE_ROWS = 135;

// One zone: FIPS codes under NAD 1927 and NAD 1983 and the old zone code
// (-1 where there is none), the projection type per datum (1 transverse
// Mercator, 2 Lambert conformal conic, 3 polyconic, 4 oblique Mercator) and
// the nine parameters per datum (angles packed DMS, distances in metres).
struct SpZone {
  int fips27;
  int fips83;
  int old_code;
  int type27;
  int type83;
  double p27[9];
  double p83[9];
};
extern const SpZone state_plane_zones[STATE_PLANE_ROWS];

// Look a zone up: above 10000 a FIPS code plus 10000 (searched in the
// datum's column), otherwise an old zone code (a multiple of 100 taken as
// the zone + 1). zone becomes the value searched for. datum 0 NAD 1927,
// 1 or 2 NAD 1983. error 0 found, -1 not found, -2 bad datum index.
void SPDATA(int& zone, const int& datum, int& type, double* params, int& error);
