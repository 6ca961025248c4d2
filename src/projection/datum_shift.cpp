// DATSHT and its two paths: grid shifts between the North American datums
// (four grid sets, node shifts read on demand from big-endian files) and
// the seven-parameter transformation through geocentric coordinates.
#include "projection/datum_shift.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "projection/angles.h"
#include "projection/prjcmn.h"
#include "vkbase/chars.h"
#include "vkbase/macro.h"
#include "vkbase/messages.h"
#include "vkbase/settings.h"
#include "vkbase/text.h"

namespace {

// Moves a longitude and latitude pair in radians from one datum to another. DATSHT picks the path:
// two negative codes go through geocentric coordinates with the seven-parameter values in prjcmn,
// other pairs through the one or two grid steps that grid_steps lists, worked in degrees. A grid
// set is opened before its first step and stays open; its area table is held in memory, while the
// four nodes around a point are read from disk for each shift. Inverse grid shifts have no data of
// their own and iterate on the forward shift. The sets are global and mutable, so calls must not
// run in parallel.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// One rectangle of the grid, bounds in degrees. first is the 1-based data record of its south-west
// node; nodes follow west to east, row by row northward. dx and dy are derived when the table is
// read.
struct Area {
  std::string name;
  int32_t first = 0;
  double west = 0, south = 0, east = 0, north = 0;
  int32_t columns = 0, rows = 0;
  double dx = 0, dy = 0;
};

// One grid set: its name, its two open files and its area table.
struct GridSet {
  const char* name;
  bool nudge;  // points on an area border are moved inside first
  File def;
  File dat;
  std::vector<Area> areas;
  // Together these two flags make ensure_open try a set once and remember the outcome.
  bool open_tried = false;
  bool open_failed = false;
  int64_t dat_records = 0;  // node records (8 bytes each) the data file holds
};

GridSet nadcon{"nadcon", false, nullptr, nullptr, {}};
GridSet hpgn{"hpgn", false, nullptr, nullptr, {}};
GridSet cnt{"cnt", true, nullptr, nullptr, {}};
GridSet oldisland{"oldisland", false, nullptr, nullptr, {}};

// Built by shifts, so the result does not depend on the byte order of the machine: bytes 0, 0, 1,
// 2 give 258. The casts to unsigned keep the shift by 24 out of the sign bit of an int.
int32_t be_int(const unsigned char* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                              static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]));
}
float be_float(const unsigned char* p) {
  // The four bytes are the bit pattern of a single precision number, so they are copied and not
  // converted.
  uint32_t u = static_cast<uint32_t>(be_int(p));
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

void inform_name(const char* text, const char* name) {
  meschrC(name, 0);
  informC(text, 0);
}

// Open the definition and data files of a set.
void DTUOPN(GridSet& set, int& status) {
  status = 0;
  std::string base = datum_shift_directory() + "/" + set.name;
  File def(std::fopen((base + ".def").c_str(), "rb"));
  if (!def) {
    inform_name("DTUOPN: DEF-file open error (%1%).", set.name);
    status = -1;
    return;
  }
  File dat(std::fopen((base + ".dat").c_str(), "rb"));
  if (!dat) {
    inform_name("DTUOPN: DAT-file open error (%1%).", set.name);
    status = -1;
    return;
  }
  // If the size cannot be found, dat_records becomes 0 and DTURDD then refuses each node.
  int64_t size = -1;
  if (std::fseek(dat.get(), 0, SEEK_END) == 0) size = std::ftell(dat.get());
  // The handles are handed over only when both files are open.
  set.def = std::move(def);
  set.dat = std::move(dat);
  set.dat_records = size > 0 ? size / 8 : 0;
}

// Read every 44-byte area record of the definition file.
void DTUDEF(GridSet& set, int& status) {
  status = 0;
  std::vector<Area> areas;
  if (std::fseek(set.def.get(), 0, SEEK_END) != 0) status = -1;
  long size = status == 0 ? std::ftell(set.def.get()) : -1;
  if (size < 0 || std::fseek(set.def.get(), 0, SEEK_SET) != 0) status = -1;
  // Trailing bytes short of a full record are ignored: 100 bytes hold 2 records.
  long records = size / 44;
  unsigned char rec[44];
  for (long i = 0; status == 0 && i < records; ++i) {
    if (std::fread(rec, 1, 44, set.def.get()) != 44) {
      status = -1;
      break;
    }
    Area a;
    a.name.assign(reinterpret_cast<const char*>(rec), 16);
    a.first = be_int(rec + 16);
    a.west = be_float(rec + 20);
    a.south = be_float(rec + 24);
    a.east = be_float(rec + 28);
    a.north = be_float(rec + 32);
    a.columns = be_int(rec + 36);
    a.rows = be_int(rec + 40);
    // No cell to interpolate in, or an area without finite bounds.
    if (a.columns < 2 || a.rows < 2 || !(std::isfinite(a.west) && std::isfinite(a.east) && a.west < a.east) ||
        !(std::isfinite(a.south) && std::isfinite(a.north) && a.south < a.north)) {
      status = -1;
      break;
    }
    // n columns of nodes enclose n - 1 cells: 41 columns from -100 to -90 are 10 / 40 = 0.25
    // degrees apart. The check above rules out a division by zero.
    a.dx = (a.east - a.west) / (a.columns - 1);
    a.dy = (a.north - a.south) / (a.rows - 1);
    areas.push_back(a);
  }
  if (status != 0) {
    informC("DTUDEF: DEF-file read error.", 0);
    set.def.reset();
    return;
  }
  // Replaced only after a complete read, so a half-read table is not used.
  set.areas = std::move(areas);
}

// First area (1-based) strictly containing the point; 0 when none.
int DTUDAT(const GridSet& set, double lon, double lat) {
  for (size_t i = 0; i < set.areas.size(); ++i) {
    const Area& a = set.areas[i];
    // Where areas overlap the earlier one wins, so the order of the definition file matters. A
    // point exactly on a border belongs to no area.
    if (a.west < lon && lon < a.east && a.south < lat && lat < a.north) return static_cast<int>(i) + 1;
  }
  return 0;
}

// Finds the cell around the point: zero-based column and row of its south-west node and that
// node's position.
void DTUSWP(double lon, double lat, const Area& a, int& column, int& row, double& corner_lon,
            double& corner_lat) {
  // The point lies inside the area, so both fractions are positive.
  // Rounding to single precision may land on the last node: keep a cell.
  const float c = static_cast<float>((lon - a.west) / a.dx), r = static_cast<float>((lat - a.south) / a.dy);
  // With 41 columns a fraction of 39.99999999 rounds to 40, the last node, which has no neighbour
  // to the east; the limit of columns - 2 = 39 keeps column + 1 on the grid.
  column = static_cast<double>(c) > a.columns - 2 ? a.columns - 2 : static_cast<int>(c);
  row = static_cast<double>(r) > a.rows - 2 ? a.rows - 2 : static_cast<int>(r);
  corner_lon = a.west + column * a.dx;
  corner_lat = a.south + row * a.dy;
}

void DTURDD(GridSet& set, const Area& a, int column, int row, double& dlon, double& dlat, int& status) {
  status = 0;
  // A node the data file does not hold is a read error.
  const int64_t record = int64_t{a.first} + int64_t{row} * a.columns + column;
  unsigned char buf[8];
  // Records count from 1 and take 8 bytes. With first = 1 and 10 columns, row 2 and column 3 are
  // record 24, at byte 184. The first test also catches a set that has been closed.
  if (!set.dat || record < 1 || record > set.dat_records ||
      std::fseek(set.dat.get(), static_cast<long>((record - 1) * 8), SEEK_SET) != 0 ||
      std::fread(buf, 1, 8, set.dat.get()) != 8) {
    informC("DTURDD: DAT-file read error.", 0);
    status = -1;
    return;
  }
  dlon = be_float(buf);
  dlat = be_float(buf + 4);
}

// Only the files are closed; the area table stays, and closing a closed set does nothing.
void close_set(GridSet& set) {
  set.def.reset();
  set.dat.reset();
}

// Mode 0 opens the set, -1 closes it, and other values shift the pair, which is in degrees. A
// point outside the areas comes back unchanged with status 0.
void forward(GridSet& set, const int& mode, double* pair, int& status) {
  status = 0;
  if (mode == 0) {
    close_set(set);
    DTUOPN(set, status);
    if (status != 0) return;
    DTUDEF(set, status);
    if (status != 0) close_set(set);
    return;
  }
  if (mode == -1) {
    close_set(set);
    return;
  }
  double lon = pair[0], lat = pair[1];
  if (set.nudge) {
    // DTUDAT wants a point strictly inside, so one on the western border moves east by 1e-10
    // degrees, and likewise for the other sides. The search stops at the first area that moved the
    // point.
    const double e = 1e-10;
    for (const Area& a : set.areas) {
      double lon0 = lon, lat0 = lat;
      if (std::fabs(lon - a.west) <= e && a.south - e <= lat && lat <= a.north + e) lon += e;
      if (std::fabs(lon - a.east) <= e && a.south - e <= lat && lat <= a.north + e) lon -= e;
      if (std::fabs(lat - a.south) <= e && a.west - e <= lon && lon <= a.east + e) lat += e;
      if (std::fabs(lat - a.north) <= e && a.west - e <= lon && lon <= a.east + e) lat -= e;
      if (lon != lon0 || lat != lat0) break;
    }
  }
  int area = DTUDAT(set, lon, lat);
  if (area == 0) return;
  const Area& a = set.areas[area - 1];
  int column, row;
  double node_lon, node_lat;
  DTUSWP(lon, lat, a, column, row, node_lon, node_lat);
  double slon[4], slat[4];
  // Corners run south-west, north-west, north-east, south-east; DTUINT depends on this order.
  const int cols[4] = {column, column, column + 1, column + 1};
  const int rows[4] = {row, row + 1, row + 1, row};
  for (int i = 0; i < 4; ++i) {
    DTURDD(set, a, cols[i], rows[i], slon[i], slat[i], status);
    if (status != 0) {
      // ensure_open does not reopen the set, so later points that fall in an area fail as well.
      close_set(set);
      return;
    }
  }
  double tx = (lon - node_lon) / a.dx, ty = (lat - node_lat) / a.dy;
  double shift_lon = DTUINT(slon, tx, ty);
  double shift_lat = DTUINT(slat, tx, ty);
  // The grid holds seconds of arc, hence 3600. A positive longitude shift points west and is
  // subtracted: 3.6 seconds lower the longitude by 0.001 degrees.
  pair[0] = lon - shift_lon / 3600.0;
  pair[1] = lat + shift_lat / 3600.0;
}

// Searches for the point whose forward shift gives pair, correcting the estimate by the remaining
// error. If the shift adds 0.1 and the target is 10, the estimate goes from 10 to 9.9 and the next
// pass finds no error. A read error leaves pair untouched; after 100 passes the last estimate is
// taken.
void inverse(void (*fwd)(const int&, double*, int&), double* pair, int& status) {
  status = 0;
  double est[2] = {pair[0], pair[1]};
  const int one = 1;
  for (int pass = 0; pass < 100; ++pass) {
    double shifted[2] = {est[0], est[1]};
    fwd(one, shifted, status);
    if (status != 0) return;
    double dlon = shifted[0] - pair[0], dlat = shifted[1] - pair[1];
    if (std::fabs(dlon) <= 1e-10 && std::fabs(dlat) <= 1e-10) break;
    est[0] -= dlon;
    est[1] -= dlat;
  }
  pair[0] = est[0];
  pair[1] = est[1];
}

// Open a set before its first shift in this run; false when it cannot be
// opened (its message has been issued once).
bool ensure_open(GridSet& set) {
  if (!set.open_tried) {
    set.open_tried = true;
    int status = 0;
    double dummy[2] = {0, 0};
    forward(set, 0, dummy, status);
    set.open_failed = status != 0;
  }
  return !set.open_failed;
}

void seven_parameter_path(double* pair) {
  // FLIP tells which side of prjcmn is the source; 1 means side 0.
  int from = prjcmn.FLIP == 1 ? 0 : 1;
  int to = 1 - from;
  double lon = pair[0], lat = pair[1];
  DT7ADJ(lon, lat);
  // The height is taken as 0, and the one that comes out at the end is dropped.
  double llh[3] = {lon, lat, 0.0};
  double xyz[3];
  DT7XYZ(prjcmn.datum_spheroid[from], llh, xyz);
  DT7TRN(prjcmn.datum_shift[from], xyz);
  double negated[7];
  // The source parameters lead to a common frame, and the negated target parameters lead from
  // there to the target. Negating reverses the transformation only to first order: a scale of 1
  // part per million leaves (1 + 1e-6)(1 - 1e-6), which is 1 - 1e-12.
  for (int i = 0; i < 7; ++i) negated[i] = -prjcmn.datum_shift[to][i];
  DT7TRN(negated, xyz);
  DT7LPH(prjcmn.datum_spheroid[to], xyz, llh);
  pair[0] = llh[0];
  pair[1] = llh[1];
}

}  // namespace

std::string datum_shift_directory() { return product_file("datumshift"); }

// Bilinear interpolation with tx growing east and ty north, both from 0 to 1 across the cell.
// Corner values 1, 2, 4, 3 give 1 + 1 + 0.5 + 0 = 2.5 at the centre.
double DTUINT(const double* n, const double& tx, const double& ty) {
  return n[0] + tx * (n[3] - n[0]) + ty * (n[1] - n[0]) + tx * ty * (n[0] + n[2] - n[1] - n[3]);
}

void DTU(const int& mode, double* pair, int& status) { forward(nadcon, mode, pair, status); }
void DTU2(const int& mode, double* pair, int& status) { forward(hpgn, mode, pair, status); }
void DTU3(const int& mode, double* pair, int& status) { forward(cnt, mode, pair, status); }
void DTU4(const int& mode, double* pair, int& status) { forward(oldisland, mode, pair, status); }
// Each inverse is tied to the forward function of the same grid set and expects that set to be
// open.
void DTUINV(double* pair, int& status) { inverse(DTU, pair, status); }
void DTUIN2(double* pair, int& status) { inverse(DTU2, pair, status); }
void DTUIN3(double* pair, int& status) { inverse(DTU3, pair, status); }
void DTUIN4(double* pair, int& status) { inverse(DTU4, pair, status); }

// Moves a longitude at 180 degrees or a latitude at a pole inward by about 1.5e-8 radians, some 10
// cm on the ground. At exactly 180 degrees both arguments of the atan2 for the longitude in DT7LPH
// would vanish.
void DT7ADJ(double& lon, double& lat) {
  const double tol = 1.4901161193847656e-08;
  if (std::fabs(std::fabs(lon) - 3.141592653589793) <= tol)
    lon = lon < 0 ? -3.141592638688632 : 3.141592638688632;
  if (std::fabs(std::fabs(lat) - 1.5707963267948966) <= tol)
    lat = lat < 0 ? -1.5707963118937354 : 1.5707963118937354;
}

// ab holds the two semi-axes, llh longitude, latitude and height. n is the radius of curvature
// across the meridian. At height 0 the equator at longitude 0 gives (a, 0, 0), and a pole gives z
// = b.
void DT7XYZ(const double* ab, const double* llh, double* xyz) {
  double a = ab[0], b = ab[1];
  double e2 = (a + b) * (a - b) / (a * a);
  double sl = std::sin(llh[1]), cl = std::cos(llh[1]);
  double n = a / std::sqrt(1.0 - e2 * sl * sl);
  xyz[0] = (n + llh[2]) * cl * std::cos(llh[0]);
  xyz[1] = (n + llh[2]) * cl * std::sin(llh[0]);
  xyz[2] = ((1.0 - e2) * n + llh[2]) * sl;
}

// p holds three shifts in the units of xyz, three rotations in seconds of arc and a scale in parts
// per million. A positive rz turns the axes, not the point: 1 second with x = 6378137 lowers y by
// about 30.9.
void DT7TRN(const double* p, double* xyz) {
  const double sec = 4.84813681109536e-6;
  double rx = p[3] * sec, ry = p[4] * sec, rz = p[5] * sec;
  double s = 1.0 + p[6] * 1e-6;
  // Copied first because each result needs the old values of the other two.
  double x = xyz[0], y = xyz[1], z = xyz[2];
  xyz[0] = s * (x + rz * y - ry * z) + p[0];
  xyz[1] = s * (y - rz * x + rx * z) + p[1];
  xyz[2] = s * (z + ry * x - rx * y) + p[2];
}

// Gets the latitude in one step from the auxiliary angle mu, without iterating.
void DT7LPH(const double* ab, const double* xyz, double* llh) {
  double a = ab[0], b = ab[1];
  double f = (a - b) / a;
  double e2 = (2.0 - f) * f;
  double x = xyz[0], y = xyz[1], z = xyz[2];
  double p = std::sqrt(x * x + y * y);
  double r = std::sqrt(x * x + y * y + z * z);
  double mu = std::atan2(z * ((1.0 - f) + e2 * a / r), p);
  double smu = std::sin(mu), cmu = std::cos(mu);
  // Half-angle form of atan2(y, x): for x = 0 and y = p it is 2 * atan2(1, 1), or 90 degrees.
  double lon = 2.0 * std::atan2(y, x + p);
  double lat = std::atan2(z * (1.0 - f) + e2 * a * smu * smu * smu, (1.0 - f) * (p - e2 * a * cmu * cmu * cmu));
  double sl = std::sin(lat);
  llh[0] = lon;
  llh[1] = lat;
  // This form of the height does not divide by cos(lat), so it also holds near the poles.
  llh[2] = p * std::cos(lat) + z * sl - a * std::sqrt(1.0 - e2 * sl * sl);
}

namespace {
struct Step {
  GridSet* set;
  bool inverse;
};

// The grid shifts from one North American datum to another, in order; none
// for a pair that shares no grid.
std::vector<Step> grid_steps(int s, int t) {
  if ((s == 1 || s == 4) && t == 2) return {{&nadcon, false}};
  if (s == 2 && (t == 1 || t == 4)) return {{&nadcon, true}};
  if (s == 2 && t == 3) return {{&hpgn, false}};
  if (s == 3 && t == 2) return {{&hpgn, true}};
  // Datum 2 is the hub: 1 to 3 goes through it with two forward steps, and the way back takes the
  // inverse steps in reverse order.
  if (s == 1 && t == 3) return {{&nadcon, false}, {&hpgn, false}};
  if (s == 3 && t == 1) return {{&hpgn, true}, {&nadcon, true}};
  if (s == 11 && t == 12) return {{&cnt, false}};
  if (s == 12 && t == 11) return {{&cnt, true}};
  if (s == 5 && t == 2) return {{&oldisland, false}};
  if (s == 2 && t == 5) return {{&oldisland, true}};
  return {};
}
}  // namespace

bool datums_share_a_method(int source_datum, int target_datum) {
  const int s = source_datum, t = target_datum;
  // Must stay in line with the branches of DATSHT. -10 goes with any datum, because DATSHT then
  // leaves the pair alone.
  return s == -10 || t == -10 || (s < 0 && t < 0) || s == t || !grid_steps(s, t).empty();
}

void DATSHT(const int& source_datum, const int& target_datum, double* pair, int& status) {
  status = 0;
  int s = source_datum, t = target_datum;
  if (s == -10 || t == -10) return;
  // Tested before s == t, because two equal negative codes may still carry different parameters.
  // Identical parameters skip the path, so the pair is not disturbed by rounding.
  if (s < 0 && t < 0) {
    bool same = true;
    for (int i = 0; i < 2 && same; ++i) same = DBLEQL(prjcmn.datum_spheroid[0][i], prjcmn.datum_spheroid[1][i]);
    for (int i = 0; i < 7 && same; ++i) same = DBLEQL(prjcmn.datum_shift[0][i], prjcmn.datum_shift[1][i]);
    if (!same) seven_parameter_path(pair);
    return;
  }
  if (s == t) return;
  // The grid files and their functions work in degrees, the caller in radians.
  double deg[2] = {pair[0] * 57.29577951308232, pair[1] * 57.29577951308232};
  const std::vector<Step> steps = grid_steps(s, t);
  if (steps.empty()) {
    char prompt[32];
    VRXGPR(prompt, 32);
    CHRCAS(prompt, 32);
    // Only under this prompt is the missing method reported; in either case the pair stays as it
    // was and status is 0.
    if (f772c(prompt, 32) == "PROJECT")
      errorC("Input and output datums do not share a common transformation method.", 0);
    return;
  }
  for (const Step& st : steps) {
    int rc = 0;
    if (!ensure_open(*st.set)) {
      rc = -1;
    } else if (st.inverse) {
      // inverse needs a plain function, so the set is mapped to the one that shifts with it.
      inverse(st.set == &nadcon ? DTU : st.set == &hpgn ? DTU2 : st.set == &cnt ? DTU3 : DTU4, deg, rc);
    } else {
      forward(*st.set, 1, deg, rc);
    }
    if (rc != 0) {
      // The steps stop here, but the pair is still written below. If the second of two steps fails
      // it holds the result of the first, so the caller has to look at status.
      status = 1;
      break;
    }
  }
  pair[0] = deg[0] * 0.017453292519943295;
  pair[1] = deg[1] * 0.017453292519943295;
}
