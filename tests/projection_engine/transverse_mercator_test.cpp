// Transverse Mercator and UTM: published values, an independent oracle
// (cs2cs, when installed), zone derivation and the routines' statuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "cs2cs_oracle.h"
#include "projection/conventions.h"
#include "projection/core/core.h"
#include "projection/engine.h"
#include "projection/prjcmn.h"
#include "support/capture.h"
#include "support/test_support.h"
#include "vkbase/messages.h"

namespace {

constexpr double kDeg = M_PI / 180.0;

// Geographic degrees to a projected system (metres) through the engine.
int forward(int code, int zone, const double* params15, int spheroid, double lon, double lat,
            double* xy) {
  double in[2] = {lon, lat};
  double sp[15] = {};
  double tp[15];
  for (int i = 0; i < 15; ++i) tp[i] = params15[i];
  int status = -1;
  GTRNZ0(in, 0, 0, sp, 4, 0.0, spheroid, xy, code, zone, tp, 2, 0.0, spheroid, -10, -10, status);
  return status;
}

int inverse(int code, int zone, const double* params15, int spheroid, double x, double y,
            double* lonlat) {
  double in[2] = {x, y};
  double sp[15];
  for (int i = 0; i < 15; ++i) sp[i] = params15[i];
  double tp[15] = {};
  int status = -1;
  GTRNZ0(in, code, zone, sp, 2, 0.0, spheroid, lonlat, 0, 0, tp, 4, 0.0, spheroid, -10, -10, status);
  return status;
}

void reset_keys() {
  PRJSDY(1, 0);
  PRJSDY(2, 0);
}

TEST(TransverseMercator, SnyderClarke1866Example) {
  // Worked example of the standard manual: Clarke 1866, k0 0.9996,
  // central meridian 75 W, 40 30 N 73 30 W.
  reset_keys();
  double p[15] = {6378206.4, 6356583.8, 0.9996, 0, -750000.0, 0, 0, 0};
  double xy[2];
  ASSERT_EQ(forward(9, 62, p, 0, -73.5, 40.5, xy), 0);
  EXPECT_NEAR(xy[0], 127106.5, 0.05);
  EXPECT_NEAR(xy[1], 4484124.4, 0.05);
  double ll[2];
  reset_keys();
  ASSERT_EQ(inverse(9, 62, p, 0, xy[0], xy[1], ll), 0);
  EXPECT_NEAR(ll[0], -73.5, 1e-9);
  EXPECT_NEAR(ll[1], 40.5, 1e-9);
  // The same point as UTM zone 18 on spheroid code 0 (Clarke 1866).
  reset_keys();
  double u[15] = {};
  ASSERT_EQ(forward(1, 18, u, 0, -73.5, 40.5, xy), 0);
  EXPECT_NEAR(xy[0], 627106.5, 0.05);
  EXPECT_NEAR(xy[1], 4484124.4, 0.05);
}

TEST(TransverseMercator, SphereForwardInverse) {
  int key = 0, zone = 61, status = 0;
  double p[15] = {6370997.0, 0.0, 1.0, 0, -750000.0, 0, 1000, 2000};
  double geo[2] = {-73.5 * kDeg, 40.5 * kDeg}, xy[2];
  PF09Z0(key, zone, p, xy, geo, status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(key, 61);
  // Spherical formulas: x = R k0 atanh(B), y = R k0 atan(tan(lat)/cos(dlon)).
  double b = std::cos(geo[1]) * std::sin(1.5 * kDeg);
  EXPECT_NEAR(xy[0], 6370997.0 * std::atanh(b) + 1000, 1e-6);
  EXPECT_NEAR(xy[1], 6370997.0 * std::atan(std::tan(geo[1]) / std::cos(1.5 * kDeg)) + 2000, 1e-6);
  int ikey = 0;
  double back[2];
  PI09Z0(ikey, zone, p, xy, back, status);
  ASSERT_EQ(status, 0);
  EXPECT_NEAR(back[0], geo[0], 1e-12);
  EXPECT_NEAR(back[1], geo[1], 1e-12);
  // 90 degrees from the central meridian on the equator: infinity.
  double far[2] = {15.0 * kDeg, 0.0};
  xy[0] = xy[1] = 123.0;
  PF09Z0(key, zone, p, xy, far, status);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(xy[0], 123.0);
}

TEST(TransverseMercator, BeyondThePoleInverse) {
  int key = 0, zone = 61, status = 0;
  double p[15] = {6378137.0, 0.0066943800229, 0.9996, 0, 300000.0, 0, 0, 0};
  double xy[2] = {1000.0, 10500000.0}, geo[2];
  PI09Z0(key, zone, p, xy, geo, status);
  EXPECT_EQ(status, 0);
  EXPECT_DOUBLE_EQ(geo[1], M_PI / 2);
  EXPECT_NEAR(geo[0], 30.0 * kDeg, 1e-15);
}

TEST(Utm, ZoneDerivationAndStatuses) {
  struct Case {
    double packed_lon;
    int zone;
  };
  const Case cases[] = {{-1770000.0, 1}, {0.0, 31},         {30000.0, 31},
                        {-30000.0, 30},  {1800000.0, 1}, {-1800000.0, 1}};
  for (const Case& c : cases) {
    for (int dir = 0; dir < 2; ++dir) {
      int key = 0, zone = 0, status = -1;
      double p[15] = {0, 0, c.packed_lon, 0};
      double xy[2] = {500000.0, 0.0}, geo[2] = {0.0, 0.0};
      if (dir == 0) PF01Z0(key, zone, p, xy, geo, status);
      else PI01Z0(key, zone, p, xy, geo, status);
      EXPECT_EQ(status, 0);
      EXPECT_EQ(zone, c.zone) << c.packed_lon;
      EXPECT_EQ(key, c.zone);
    }
  }
  for (int bad : {61, -5}) {
    Capture s;
    int key = 0, zone = bad, status = 0;
    double p[15] = {};
    double xy[2], geo[2] = {0, 0};
    PF01Z0(key, zone, p, xy, geo, status);
    EXPECT_EQ(status, 101);
    EXPECT_TRUE(s.has(std::to_string(bad) + " is an illegal zone number."));
  }
  // Southern hemisphere: false northing of ten million metres.
  double south[15] = {6378137.0, 0.0066943800229, 0, -10000.0};
  double north[15] = {6378137.0, 0.0066943800229, 0, 0.0};
  int key = 0, zone = 33, status = 0;
  double geo[2] = {15.0 * kDeg, -10.0 * kDeg}, xs[2], xn[2];
  PF01Z0(key, zone, south, xs, geo, status);
  key = 0;
  PF01Z0(key, zone, north, xn, geo, status);
  EXPECT_NEAR(xs[1] - xn[1], 10000000.0, 1e-6);
  // Code 9 with zone 0: initialises, then refuses.
  Capture s;
  key = 0;
  zone = 0;
  PF09Z0(key, zone, north, xs, geo, status);
  EXPECT_EQ(status, 900);
  EXPECT_TRUE(s.has("Uninitialized transformation."));
}

// cs2cs as an independent oracle for UTM on three spheroids.
std::vector<std::pair<double, double>> cs2cs(const std::string& ellps, int zone, bool south,
                                             const std::vector<std::pair<double, double>>& pts) {
  const auto text = cs2cs_output("tmoracle",
                                 "-f %.6f +proj=longlat +ellps=" + ellps + " +to +proj=utm +zone=" +
                                     std::to_string(zone) + (south ? " +south" : "") + " +ellps=" + ellps,
                                 pts, false);
  std::vector<std::pair<double, double>> out;
  if (!text) return out;
  std::istringstream r(*text);
  double x, y, z;
  while (r >> x >> y >> z) out.emplace_back(x, y);
  return out;
}

TEST(Utm, AgreesWithCs2cs) {
  if (!testsupport::have_tool("cs2cs")) GTEST_SKIP() << "cs2cs (proj-bin) not installed";
  // Clarke 1866, GRS80 and WGS84 from the spheroid table, WGS84 also as
  // explicit axes.
  struct Earth {
    const char* ellps;
    int spheroid;
    double a, es;
  };
  const Earth earths[] = {{"clrk66", 0, 0, 0}, {"GRS80", -8, 0, 0}, {"WGS84", -27, 0, 0},
                          {"WGS84", 0, 6378137.0, 0.00669437999014132}};
  // Points within zone 14 (99 W, 96 W to 102 W), north and south.
  std::vector<std::pair<double, double>> pts;
  for (double dl : {-3.0, -1.2, 0.0, 0.7, 2.9})
    for (double lat : {0.5, 15.0, 38.2, 61.0, 79.5}) pts.emplace_back(-99.0 + dl, lat);
  for (const Earth& e : earths) {
    for (bool south : {false, true}) {
      std::vector<std::pair<double, double>> q = pts;
      if (south)
        for (auto& p : q) p.second = -p.second;
      auto ref = cs2cs(e.ellps, 14, south, q);
      ASSERT_EQ(ref.size(), q.size()) << e.ellps;
      double p[15] = {e.a, e.es, 0, south ? -10000.0 : 0.0};
      for (size_t i = 0; i < q.size(); ++i) {
        reset_keys();
        double xy[2];
        ASSERT_EQ(forward(1, 14, p, e.spheroid, q[i].first, q[i].second, xy), 0);
        EXPECT_NEAR(xy[0], ref[i].first, 0.001) << e.ellps << " " << q[i].first << " " << q[i].second;
        EXPECT_NEAR(xy[1], ref[i].second, 0.001) << e.ellps << " " << q[i].first << " " << q[i].second;
        // Inverse of the oracle's values: the manual's series (meridian
        // distance to e^6) are good to about a millimetre, 1e-8 degree.
        double ll[2];
        ASSERT_EQ(inverse(1, 14, p, e.spheroid, ref[i].first, ref[i].second, ll), 0);
        EXPECT_NEAR(ll[0], q[i].first, 1e-8) << e.ellps << " " << q[i].first << " " << q[i].second;
        EXPECT_NEAR(ll[1], q[i].second, 1e-8) << e.ellps << " " << q[i].first << " " << q[i].second;
        // Our own forward then inverse returns the input to 1e-9 degree
        // within 1.5 degrees of the central meridian (1e-8 to the zone edge).
        double tol = std::fabs(q[i].first + 99.0) <= 1.5 ? 1e-9 : 1e-8;
        ASSERT_EQ(inverse(1, 14, p, e.spheroid, xy[0], xy[1], ll), 0);
        EXPECT_NEAR(ll[0], q[i].first, tol) << e.ellps << " " << q[i].first << " " << q[i].second;
        EXPECT_NEAR(ll[1], q[i].second, tol) << e.ellps << " " << q[i].first << " " << q[i].second;
      }
    }
  }
}

}  // namespace
