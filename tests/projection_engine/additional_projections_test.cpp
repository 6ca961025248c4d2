// The additional projections (codes 38 to 55) behind ADDPRJ: the
// dispatcher's routing and messages, an independent oracle (cs2cs, when
// installed), fixed points of the national grids and the per-side state.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "cs2cs_oracle.h"
#include "projection/additional/additional.h"
#include "projection/engine.h"
#include "projection/prjcmn.h"
#include "support/capture.h"
#include "support/test_support.h"
#include "vkbase/messages.h"

namespace {

constexpr double kDeg = M_PI / 180.0;
constexpr double kClarkeA = 6378206.4, kClarkeB = 6356583.8;

struct Add {
  int code;
  std::array<double, 15> params;
};

void fill(const Add& a, double* p) {
  for (int i = 0; i < 15; ++i) p[i] = a.params[i];
}

// Degrees in, metres out (and back), through the dispatcher with a fresh key.
int afwd(const Add& a, double lon, double lat, double* xy, int key = 0) {
  double p[15];
  fill(a, p);
  double geo[2] = {lon * kDeg, lat * kDeg};
  int zone = 62, status = 0;
  ADDPRJ_forward(key, geo, a.code, zone, 2, 0, p, xy, status);
  return status;
}

int ainv(const Add& a, double x, double y, double* ll, int key = 0) {
  double p[15];
  fill(a, p);
  double xy[2] = {x, y};
  int zone = 62, status = 0;
  ADDPRJ_inverse(key, xy, a.code, zone, 2, 0, p, ll, status);
  ll[0] /= kDeg;
  ll[1] /= kDeg;
  return status;
}

TEST(AdditionalDispatcher, RoutingAndMessages) {
  Capture q;
  double p[15] = {};
  double in[2] = {0.1, 0.2}, out[2] = {7, 8};
  int key = 0, zone = 62, status = 0;
  ADDPRJ_forward(key, in, 37, zone, 2, 0, p, out, status);
  EXPECT_EQ(status, -1);
  EXPECT_TRUE(q.has("Projection flag out ot range."));
  EXPECT_EQ(out[0], 7);
  for (int code : {45, 56}) {
    status = 5;
    ADDPRJ_inverse(key, in, code, zone, 2, 0, p, out, status);
    EXPECT_EQ(status, 5);
    EXPECT_EQ(out[0], 7);
  }
  // Codes 54 and 55 are the same routine.
  Add e54{54, {kClarkeA, kClarkeB, -96 * kDeg, 23 * kDeg, 29.5 * kDeg, 45.5 * kDeg, 0, 0, 0, 0, 0, 0, 0, 0, 1}};
  Add e55 = e54;
  e55.code = 55;
  double a[2], b[2];
  ASSERT_EQ(afwd(e54, -75, 35, a), 0);
  ASSERT_EQ(afwd(e55, -75, 35, b), 0);
  EXPECT_EQ(a[0], b[0]);
  EXPECT_EQ(a[1], b[1]);
  // Code 38 runs the polar stereographic routines (packed DMS parameters).
  Add ups{38, {6378388.0, 0.006722670022333, 0, 0, -1000000, -710000}};
  ASSERT_EQ(afwd(ups, 150, -75, a), 0);
  EXPECT_NEAR(a[0], -1540033.6, 0.1);
  EXPECT_NEAR(a[1], -560526.4, 0.1);
  // Times leaves the caller's status as it was.
  status = 77;
  double geo[2] = {0.1, 0.2};
  double tp[15] = {6370997.0};
  ADDPRJ_forward(key, geo, 40, zone, 2, 0, tp, out, status);
  EXPECT_EQ(status, 77);
}

struct Oracle {
  const char* name;
  Add add;
  std::string earth, target;
  std::vector<std::pair<double, double>> points;
  double fwd_tol, inv_tol;
};

std::vector<std::pair<double, double>> cs2cs(const Oracle& c) {
  const auto text =
      cs2cs_output("addoracle", "-f %.9f +proj=longlat " + c.earth + " +to " + c.target + " " + c.earth, c.points);
  std::vector<std::pair<double, double>> out;
  if (!text) return out;
  std::istringstream r(*text);
  double x, y, z;
  while (r >> x >> y >> z) out.emplace_back(x, y);
  return out;
}

TEST(AdditionalProjections, AgreeWithCs2cs) {
  if (!testsupport::have_tool("cs2cs")) GTEST_SKIP() << "cs2cs (proj-bin) not installed";
  const double R = 6370997.0;
  const std::string clarke = "+ellps=clrk66";
  const std::string sphere = "+R=6370997";
  const std::vector<std::pair<double, double>> usa = {{-96, 23}, {-75, 35}, {-120.5, 48.7}, {-80.2, 25.1}, {-70, 44}};
  const std::vector<std::pair<double, double>> world = {{0, 0}, {-75, 35}, {120, -45}, {170, -60}, {-179, 80}, {45.5, -12.25}};
  const Oracle cases[] = {
      {"space oblique mercator", {39, {kClarkeA, 0.006768657997291094, 5, 15}}, clarke, "+proj=lsat +lsat=5 +path=15",
       {{-75, 40}, {-80, 45}, {-70, 30}}, 0.001, 1e-6},  // inverse stops at 1e-7 radian
      {"bonne", {41, {kClarkeA, kClarkeB, -90 * kDeg, 40 * kDeg, 0, 0, 0, 0, 0, 1000, 2000}}, clarke,
       "+proj=bonne +lat_1=40 +lon_0=-90 +x_0=1000 +y_0=2000", usa, 0.001, 1e-7},
      {"new zealand", {42, {}}, "+ellps=intl", "+proj=nzmg", {{173, -41}, {174.76, -36.85}, {168.5, -46.4}, {178, -38.6}},
       0.001, 1e-9},
      {"alaska", {44, {kClarkeA, kClarkeB}}, clarke, "+proj=alsk", {{-152, 64}, {-150, 61.2}, {-165, 60}, {-141, 69}},
       0.05, 1e-6},  // the inverse stops at a Newton step of 1e-8 (about 6 cm)
      {"cassini", {46, {kClarkeA, 0.006768657997291094, -100 * kDeg, 30 * kDeg, 0, 0, 0, 0, 0, 100, 200}}, clarke,
       "+proj=cass +lat_0=30 +lon_0=-100 +x_0=100 +y_0=200", {{-100, 30}, {-98, 40}, {-103, 35}, {-101, 20}}, 0.01, 2e-6},
      {"cassini sphere", {46, {R, 0, -100 * kDeg, 30 * kDeg}}, sphere, "+proj=cass +lat_0=30 +lon_0=-100",
       {{-100, 30}, {-90, 40}, {-110, 60}, {-101, -20}}, 0.001, 1e-9},
      {"van der grinten", {51, {R, 0, 0, 0, 10 * kDeg, 0, 0, 0, 0, 300, 400}}, sphere,
       "+proj=vandg +lon_0=10 +x_0=300 +y_0=400", world, 0.001, 1e-9},
      {"hammer", {52, {R, 0, 0, 0, 10 * kDeg}}, sphere, "+proj=hammer +lon_0=10", world, 0.001, 1e-9},
      {"oblique mercator", {53, {kClarkeA, kClarkeB, 0.9996, 30.0, -100 * kDeg, 40 * kDeg, 500, 600, 0, 0, 0, 0, 1}},
       clarke, "+proj=omerc +lat_0=40 +lonc=-100 +alpha=30 +k=0.9996 +no_uoff +x_0=500 +y_0=600",
       {{-100, 40}, {-95, 43}, {-105, 37}, {-98, 50}}, 0.001, 1e-8},
      {"equidistant conic", {55, {kClarkeA, kClarkeB, -96 * kDeg, 23 * kDeg, 29.5 * kDeg, 45.5 * kDeg, 10, 20, 0, 0, 0, 0, 0, 0, 1}},
       clarke, "+proj=eqdc +lat_1=29.5 +lat_2=45.5 +lat_0=23 +lon_0=-96 +x_0=10 +y_0=20", usa, 0.001, 1e-7},
  };
  for (const Oracle& c : cases) {
    auto ref = cs2cs(c);
    ASSERT_EQ(ref.size(), c.points.size()) << c.name;
    for (size_t i = 0; i < ref.size(); ++i) {
      auto [lon, lat] = c.points[i];
      double xy[2], ll[2];
      ASSERT_EQ(afwd(c.add, lon, lat, xy), 0) << c.name;
      EXPECT_NEAR(xy[0], ref[i].first, c.fwd_tol) << c.name << " " << lon << " " << lat;
      EXPECT_NEAR(xy[1], ref[i].second, c.fwd_tol) << c.name << " " << lon << " " << lat;
      ASSERT_EQ(ainv(c.add, xy[0], xy[1], ll), 0) << c.name;
      EXPECT_NEAR(ll[0], lon, c.inv_tol) << c.name << " " << lon << " " << lat;
      EXPECT_NEAR(ll[1], lat, c.inv_tol) << c.name << " " << lon << " " << lat;
    }
  }
}

TEST(AdditionalProjections, ObliqueMercatorTwoPointForm) {
  // The central line runs through both points: they come out on one line
  // through the origin of u (v = 0), at the oracle's unrotated u.
  if (!testsupport::have_tool("cs2cs")) GTEST_SKIP() << "cs2cs (proj-bin) not installed";
  Oracle c{"two points",
           {53, {kClarkeA, kClarkeB, 0.9996, 0, 0, 40 * kDeg, 0, 0, -105 * kDeg, 38 * kDeg, -92 * kDeg, 44 * kDeg, 0}},
           "+ellps=clrk66",
           "+proj=omerc +lat_0=40 +lat_1=38 +lon_1=-105 +lat_2=44 +lon_2=-92 +k=0.9996 +no_uoff +no_rot",
           {{-105, 38}, {-92, 44}, {-95, 43}},
           0.001,
           1e-8};
  auto ref = cs2cs(c);
  ASSERT_EQ(ref.size(), 3u);
  double p1[2], p2[2], p3[2];
  ASSERT_EQ(afwd(c.add, -105, 38, p1), 0);
  ASSERT_EQ(afwd(c.add, -92, 44, p2), 0);
  ASSERT_EQ(afwd(c.add, -95, 43, p3), 0);
  double alpha = std::atan2(p1[0], p1[1]);
  EXPECT_NEAR(std::atan2(p2[0], p2[1]), alpha, 1e-12);
  EXPECT_NEAR(std::hypot(p1[0], p1[1]), ref[0].first, 0.001);
  EXPECT_NEAR(std::hypot(p2[0], p2[1]), ref[1].first, 0.001);
  // Any other point: unrotate with the same angle and compare (u, v).
  double u = p3[1] * std::cos(alpha) + p3[0] * std::sin(alpha);
  double v = p3[0] * std::cos(alpha) - p3[1] * std::sin(alpha);
  EXPECT_NEAR(u, ref[2].first, 0.001);
  EXPECT_NEAR(v, ref[2].second, 0.001);
  double ll[2];
  ASSERT_EQ(ainv(c.add, p3[0], p3[1], ll), 0);
  EXPECT_NEAR(ll[0], -95, 1e-8);
  EXPECT_NEAR(ll[1], 43, 1e-8);
  // Points at 170 E and 170 W: the second counts as 190 E; the central line
  // still runs through both.
  Add am{53, {kClarkeA, kClarkeB, 1.0, 0, 0, 50 * kDeg, 0, 0, 170 * kDeg, 48 * kDeg, -170 * kDeg, 52 * kDeg, 0}};
  double q1[2], q2[2];
  ASSERT_EQ(afwd(am, 170, 48, q1), 0);
  ASSERT_EQ(afwd(am, -170, 52, q2), 0);
  double dir1 = std::atan2(q1[0], q1[1]), dir2 = std::atan2(q2[0], q2[1]);
  EXPECT_NEAR(std::remainder(dir1 - dir2, M_PI), 0.0, 1e-12);
  ASSERT_EQ(ainv(am, q2[0], q2[1], ll), 0);
  EXPECT_NEAR(ll[0], -170, 1e-8);
  EXPECT_NEAR(ll[1], 52, 1e-8);
}

TEST(AdditionalProjections, FixedPoints) {
  double xy[2], ll[2];
  // New Zealand map grid: the false origin is the grid's origin exactly.
  Add nz{42, {}};
  ASSERT_EQ(ainv(nz, 2510000.0, 6023150.0, ll), 0);
  EXPECT_DOUBLE_EQ(ll[0] * kDeg, 173 / 57.295779515);
  EXPECT_DOUBLE_EQ(ll[1] * kDeg, -41 / 57.295779515);
  double geo[2] = {173 / 57.295779515, -41 / 57.295779515};
  double p[15] = {};
  int key = 0, zone = 62, status = 0;
  ADDPRJ_forward(key, geo, 42, zone, 2, 0, p, xy, status);
  EXPECT_NEAR(xy[0], 2510000.0, 1e-6);
  EXPECT_NEAR(xy[1], 6023150.0, 1e-6);
  EXPECT_EQ(key, 1);
  // Alaska grid: the centre maps to (0, 0) and back; e^2 or b alike.
  Add ak{44, {kClarkeA, kClarkeB}};
  ASSERT_EQ(afwd(ak, -152, 64, xy), 0);
  EXPECT_NEAR(xy[0], 0, 1e-6);
  EXPECT_NEAR(xy[1], 0, 1e-6);
  ASSERT_EQ(ainv(ak, 0, 0, ll), 0);
  EXPECT_DOUBLE_EQ(ll[0] * kDeg, -2.652900463031381);
  EXPECT_DOUBLE_EQ(ll[1] * kDeg, 1.117010721276371);
  double es = ((kClarkeA + kClarkeB) / kClarkeA) * ((kClarkeA - kClarkeB) / kClarkeA);
  double xb[2];
  ASSERT_EQ(afwd(Add{44, {kClarkeA, es}}, -160, 58, xb), 0);
  ASSERT_EQ(afwd(ak, -160, 58, xy), 0);
  EXPECT_DOUBLE_EQ(xy[0], xb[0]);
  // Alaska E.
  Add ake{48, {}};
  ASSERT_EQ(afwd(ake, -170, 55, xy), 0);
  EXPECT_NEAR(xy[0], -1256744.8, 0.1);
  EXPECT_NEAR(xy[1], -143164.4, 0.1);
  ASSERT_EQ(ainv(ake, xy[0], xy[1], ll), 0);
  EXPECT_NEAR(ll[0], -170, 1e-9);
  EXPECT_NEAR(ll[1], 55, 1e-9);
  ASSERT_EQ(afwd(ake, -150, 60, xy), 0);
  EXPECT_NEAR(xy[0], 0, 1e-6);
  // Space oblique Mercator: 2.9999999 counts as satellite 3 (251 paths).
  double s3[2], s29[2];
  ASSERT_EQ(afwd(Add{39, {kClarkeA, 0.006768657997291094, 3, 20}}, -80, 40, s3), 0);
  ASSERT_EQ(afwd(Add{39, {kClarkeA, 0.006768657997291094, 2.9999999, 20}}, -80, 40, s29), 0);
  EXPECT_EQ(s3[0], s29[0]);
  ASSERT_EQ(ainv(Add{39, {kClarkeA, 0.006768657997291094, 3, 20}}, s3[0], s3[1], ll), 0);
  EXPECT_NEAR(ll[0], -80, 1e-5);
  EXPECT_NEAR(ll[1], 40, 1e-5);
  // Times (its own constants 2.33246 and 1.086778): the equator at the
  // central meridian is the false origin, y = R K tan(lat/2), round trip.
  Add tim2{40, {6370997.0, 0, 20 * kDeg, 0, 0, 0, 0, 0, 0, 100, 200}};
  ASSERT_EQ(afwd(tim2, 20, 0, xy), 0);
  EXPECT_NEAR(xy[0], 100, 1e-9);
  EXPECT_NEAR(xy[1], 200, 1e-9);
  ASSERT_EQ(afwd(tim2, 80, 40, xy), 0);
  EXPECT_NEAR(xy[1], 200 + 6370997.0 * (1 + std::sin(3.1415926535898 / 4)) * std::tan(20 * kDeg), 1e-6);
  ASSERT_EQ(ainv(tim2, xy[0], xy[1], ll), 0);
  EXPECT_NEAR(ll[0], 80, 1e-9);
  EXPECT_NEAR(ll[1], 40, 1e-9);
  // Times: not reduced forward, wrapped once inverse.
  Add tim{40, {6370997.0}};
  ASSERT_EQ(afwd(tim, 4 / kDeg, 10, xy), 0);
  ASSERT_EQ(ainv(tim, xy[0], xy[1], ll), 0);
  EXPECT_NEAR(ll[0] * kDeg, 4 - 2 * 3.1415926535898, 1e-12);
  // Hammer and Van der Grinten I at the origin of the plane.
  ASSERT_EQ(ainv(Add{52, {6370997.0, 0, 0, 0, 10 * kDeg}}, 0, 0, ll), 0);
  EXPECT_NEAR(ll[0], 10, 1e-12);
  ASSERT_EQ(ainv(Add{51, {6370997.0, 0, 0, 0, 10 * kDeg}}, 0, 0, ll), 0);
  EXPECT_NEAR(ll[0], 10, 1e-12);
}

// Near the pole the Cassini inverse's longitude series grows without
// bound; a far-off longitude is still reduced into one turn, and quickly.
TEST(AdditionalProjections, CassiniInverseNearThePoleEnds) {
  const Add cass{46, {kClarkeA, 0.006768657997291094, -100 * kDeg, 30 * kDeg}};
  int mapped = 0;
  for (double y = 6.60e6; y <= 6.76e6; y += 2e3) {
    for (double x : {-3e6, 2.5e5, 3e6}) {
      double ll[2] = {0, 0};
      if (ainv(cass, x, y, ll) != 0) continue;
      ++mapped;
      EXPECT_LE(std::fabs(ll[0]), 180.0) << x << " " << y;
    }
  }
  EXPECT_GT(mapped, 0);
}

TEST(AdditionalProjections, GeocentricPackedTriple) {
  double xy[2];
  Add g{49, {6378137.0, 0.00669437999014}};
  ASSERT_EQ(afwd(g, 0, 0, xy), 0);
  unsigned char bytes[16];
  std::memcpy(bytes, xy, 16);
  float f[3];
  std::memcpy(f, bytes, 12);
  EXPECT_EQ(f[0], 6378137.0f);
  EXPECT_EQ(f[1], 0.0f);
  EXPECT_EQ(f[2], 0.0f);
  uint32_t last;
  std::memcpy(&last, bytes + 12, 4);
  EXPECT_EQ(last, 0u);
  double ll[2];
  ASSERT_EQ(afwd(g, 0, -90, xy), 0);
  ASSERT_EQ(ainv(g, xy[0], xy[1], ll), 0);
  EXPECT_EQ(ll[0], 0.0);
  EXPECT_NEAR(ll[1], -90, 1e-6);
  // Through the engine, metres on the geocentric side: the bytes survive.
  double in[2] = {12.5, 47.25}, out[2], back[2];
  double sp[15] = {}, tp[15] = {6378137.0, 0.00669437999014};
  int status = -1;
  PRJSDY(1, 0);
  PRJSDY(2, 0);
  GTRNZ0(in, 0, 0, sp, 4, 0.0, 0, out, 49, 62, tp, 2, 0.0, 0, -10, -10, status);
  ASSERT_EQ(status, 0);
  GTRNZ0(out, 49, 62, tp, 2, 0.0, 0, back, 0, 0, sp, 4, 0.0, 0, -10, -10, status);
  ASSERT_EQ(status, 0);
  EXPECT_NEAR(back[0], 12.5, 1e-5);
  EXPECT_NEAR(back[1], 47.25, 1e-5);
}

TEST(AdditionalProjections, LocalSystemFollowsTheDefinition) {
  Add loc{50, {6378137.0, 0.00669437999014, 0, 0, 0, 0, 0, 10 * kDeg, 45 * kDeg}};
  double xy[2], ll[2];
  ASSERT_EQ(afwd(loc, 10, 45, xy), 0);
  EXPECT_NEAR(xy[0], 0, 1e-6);
  EXPECT_NEAR(xy[1], 0, 1e-6);
  ASSERT_EQ(ainv(loc, 0, 0, ll), 0);
  EXPECT_NEAR(ll[0], 10, 1e-12);
  EXPECT_NEAR(ll[1], 45, 1e-12);
  ASSERT_EQ(afwd(loc, 10.01, 45.01, xy), 0);
  ASSERT_EQ(ainv(loc, xy[0], xy[1], ll), 0);
  EXPECT_NEAR(ll[0], 10.01, 1e-6);
  EXPECT_NEAR(ll[1], 45.01, 1e-6);
  // A new definition with another origin takes that origin.
  Add other = loc;
  other.params[7] = -70 * kDeg;
  other.params[8] = -30 * kDeg;
  ASSERT_EQ(afwd(other, -70, -30, xy), 0);
  EXPECT_NEAR(xy[0], 0, 1e-6);
  EXPECT_NEAR(xy[1], 0, 1e-6);
}

TEST(AdditionalProjections, PerSideConstants) {
  // Bonne: two definitions, each side keeps its own constants by its key.
  Add b1{41, {kClarkeA, kClarkeB, -90 * kDeg, 40 * kDeg}};
  Add b2{41, {kClarkeA, kClarkeB, 10 * kDeg, -30 * kDeg}};
  double p1[15], p2[15];
  fill(b1, p1);
  fill(b2, p2);
  int k1 = 0, k2 = 0, zone = 62, status = 0;
  double geo[2] = {-85 * kDeg, 42 * kDeg}, xy1[2], xy1b[2], xy2[2];
  ADDPRJ_forward(k1, geo, 41, zone, 2, 0, p1, xy1, status);
  double geo2[2] = {12 * kDeg, -25 * kDeg};
  ADDPRJ_forward(k2, geo2, 41, zone, 2, 0, p2, xy2, status);
  EXPECT_NE(k1, k2);
  ADDPRJ_forward(k1, geo, 41, zone, 2, 0, p1, xy1b, status);
  EXPECT_EQ(xy1[0], xy1b[0]);
  EXPECT_EQ(xy1[1], xy1b[1]);
  double back[2];
  ADDPRJ_inverse(k2, xy2, 41, zone, 2, 0, p2, back, status);
  EXPECT_NEAR(back[0] / kDeg, 12, 1e-7);
  EXPECT_NEAR(back[1] / kDeg, -25, 1e-7);
  // Bonne inverse at the pole: the central meridian, no NaN.
  double pole[2] = {-85 * kDeg, 90 * kDeg}, pxy[2], pll[2];
  ADDPRJ_forward(k1, pole, 41, zone, 2, 0, p1, pxy, status);
  EXPECT_EQ(pxy[0], 0.0);
  ADDPRJ_inverse(k1, pxy, 41, zone, 2, 0, p1, pll, status);
  EXPECT_EQ(status, 0);
  EXPECT_NEAR(pll[0], -90 * kDeg, 1e-12);
  EXPECT_NEAR(pll[1], 90 * kDeg, 1e-9);
  // RSO: area 1 on one side and area 2 on the other.
  double r1[15] = {}, r2[15] = {};
  r1[14] = 1.0;
  r2[14] = 2.0;
  int s1 = 0, s2 = 0;
  double g[2] = {110 * kDeg, 4.5 * kDeg}, a1[2], a2[2], a1b[2];
  ADDPRJ_forward(s1, g, 47, zone, 2, 0, r1, a1, status);
  ADDPRJ_forward(s2, g, 47, zone, 2, 0, r2, a2, status);
  ADDPRJ_forward(s1, g, 47, zone, 2, 0, r1, a1b, status);
  EXPECT_EQ(a1[0], a1b[0]);
  EXPECT_NE(a1[0], a2[0]);
  // Area 2 at its central longitude on the equator: the skew terms cancel
  // in x, leaving the grid's x offset.
  double c2[2] = {105.236442875 / 57.29577951308232, 0.0}, xo[2];
  ADDPRJ_forward(s2, c2, 47, zone, 2, 0, r2, xo, status);
  EXPECT_NEAR(xo[0], 804670.24, 1e-6);
  double rb[2];
  ADDPRJ_inverse(s2, a2, 47, zone, 2, 0, r2, rb, status);
  EXPECT_NEAR(rb[0] / kDeg, 110, 1e-8);
  EXPECT_NEAR(rb[1] / kDeg, 4.5, 1e-8);
  // Equidistant conic with one standard parallel on the equator fails.
  double e[15] = {kClarkeA, kClarkeB, 0, 0, 0, 0};
  double out[2] = {5, 5};
  int ek = 0;
  ADDPRJ_forward(ek, geo, 54, zone, 2, 0, e, out, status);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(out[0], 5);
}

TEST(AdditionalProjectionsDeath, UndefinedRsoArea) {
  double r[15] = {};
  r[14] = 3.0;
  double g[2] = {0, 0}, o[2];
  int key = 0, zone = 62, status = 0;
  EXPECT_EXIT(ADDPRJ_forward(key, g, 47, zone, 2, 0, r, o, status), testing::ExitedWithCode(3),
              "Undefined Area PPARM\\(15\\) in PRJRSO");
}

TEST(AdditionalProjections, FailureReachesTheEngine) {
  // The engine no longer passes an additional projection's failure as
  // success.
  double in[2] = {10, 10}, out[2];
  double sp[15] = {}, tp[15] = {kClarkeA, kClarkeB, 0, 0, 0, 0};
  int status = 0;
  PRJSDY(1, 0);
  PRJSDY(2, 0);
  GTRNZ0(in, 0, 0, sp, 4, 0.0, 0, out, 54, 62, tp, 2, 0.0, 0, -10, -10, status);
  EXPECT_EQ(status, -1);
}

}  // namespace
