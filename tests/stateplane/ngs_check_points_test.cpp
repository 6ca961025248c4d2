// The published state-plane check points of both North American datums,
// forward and inverse through the engine, in US survey feet.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "projection/engine.h"
#include "projection/prjcmn.h"
#include "vkbase/messages.h"

namespace {

constexpr double kFoot = 0.3048006096012192;  // metres per US survey foot

struct CheckPoint {
  int datum;  // 1 NAD 1927, 2 NAD 1983
  int fips;
  double lon, lat;  // degrees
  double east, north;  // US survey feet
  std::string label;
};

// "-134d00'00.000" as degrees.
double dms(const std::string& s) {
  double d = 0, m = 0, sec = 0;
  char c1 = 0, c2 = 0;
  std::istringstream in(s);
  in >> d >> c1 >> m >> c2 >> sec;
  double mag = std::fabs(d) + m / 60.0 + sec / 3600.0;
  return s[0] == '-' ? -mag : mag;
}

std::vector<CheckPoint> load() {
  std::vector<CheckPoint> pts;
  std::ifstream in(std::string(GIS_TEST_DATA) + "/stateplane/stateplane-ngs.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    std::string datum, units, lon, lat;
    CheckPoint p;
    f >> datum >> p.fips >> units >> lon >> lat >> p.east >> p.north;
    std::getline(f, p.label);
    p.datum = datum == "NAD27" ? 1 : 2;
    p.lon = dms(lon);
    p.lat = dms(lat);
    p.label = datum + " " + std::to_string(p.fips) + p.label;
    pts.push_back(p);
  }
  return pts;
}

// Spheroid codes of the datums' earths: Clarke 1866 and GRS 1980.
int spheroid_of(int datum) { return datum == 1 ? 0 : 8; }

// The NAD 1927 Lambert zones of Michigan lie on Clarke 1866 enlarged to the
// state's mean elevation; that earth is given as the side's parameters 1
// and 2, which replace the zone table's.
void earth_of(const CheckPoint& p, double* params) {
  if (p.datum == 1 && p.fips >= 2111 && p.fips <= 2113) {
    double a = 20926631.531 * kFoot, b = 20855688.674 * kFoot;
    params[0] = a;
    params[1] = 1.0 - (b / a) * (b / a);
  }
}

}  // namespace

TEST(StatePlaneCheckPoints, ForwardAndInverseAgreeWithThePublishedValues) {
  std::vector<CheckPoint> pts = load();
  ASSERT_FALSE(pts.empty()) << "no check points in " GIS_TEST_DATA "/stateplane/stateplane-ngs.txt";
  ASSERT_EQ(pts.size(), 490u);
  double worst_fwd = 0, worst_inv = 0;
  int last_datum = 0;
  for (const CheckPoint& p : pts) {
    // The engine's keys name the zone only: a zone met again on the other
    // datum is a new definition, whose keys start cleared.
    if (p.datum != last_datum) {
      PRJSDY(1, 0);
      PRJSDY(2, 0);
      last_datum = p.datum;
    }
    double geo_params[15] = {}, sp_params[15] = {};
    earth_of(p, sp_params);
    int geo = 0, geo_zone = 61, deg = 4, feet = 1, sp = 2, zone = 10000 + p.fips;
    int sph = spheroid_of(p.datum), status = -1;
    double factor = 0;
    double in[2] = {p.lon, p.lat}, out[2] = {0, 0};
    GTRNZ0(in, geo, geo_zone, geo_params, deg, factor, sph, out, sp, zone, sp_params, feet, factor, sph,
           p.datum, p.datum, status);
    ASSERT_EQ(status, 0) << p.label;
    double dfwd = std::hypot(out[0] - p.east, out[1] - p.north);
    worst_fwd = std::max(worst_fwd, dfwd);
    EXPECT_LT(dfwd, 0.002) << p.label << ": " << out[0] << " " << out[1];

    double xy[2] = {p.east, p.north}, ll[2] = {0, 0};
    double sp2[15] = {}, geo2[15] = {};
    earth_of(p, sp2);
    GTRNZ0(xy, sp, zone, sp2, feet, factor, sph, ll, geo, geo_zone, geo2, deg, factor, sph, p.datum,
           p.datum, status);
    ASSERT_EQ(status, 0) << p.label;
    // The inverse's error as a ground distance in feet.
    double r = 6371000.0 / kFoot;
    double dn = (ll[1] - p.lat) * M_PI / 180.0 * r;
    double de = (ll[0] - p.lon) * M_PI / 180.0 * r * std::cos(p.lat * M_PI / 180.0);
    double dinv = std::hypot(dn, de);
    worst_inv = std::max(worst_inv, dinv);
    EXPECT_LT(dinv, 0.002) << p.label << ": " << ll[0] << " " << ll[1];
  }
  RecordProperty("worst_forward_ft", std::to_string(worst_fwd));
  RecordProperty("worst_inverse_ft", std::to_string(worst_inv));
}
