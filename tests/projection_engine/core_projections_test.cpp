// The core projections of codes 3 to 19 through the engine entry: worked
// examples of the standard manual, an independent oracle (cs2cs, when
// installed), round trips and the statuses of the awkward points.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "cs2cs_oracle.h"
#include "projection/core/core.h"
#include "projection/engine.h"
#include "projection/prjcmn.h"
#include "support/capture.h"
#include "support/test_support.h"
#include "vkbase/messages.h"

namespace {

constexpr double kDeg = M_PI / 180.0;

struct Proj {
  int code;
  int spheroid;
  std::array<double, 15> params;  // first positions; the rest 0
};

void fill(const Proj& p, double* out) {
  for (int i = 0; i < 15; ++i) out[i] = p.params[i];
}

int fwd(const Proj& p, double lon, double lat, double* xy) {
  PRJSDY(1, 0);
  PRJSDY(2, 0);
  double in[2] = {lon, lat}, sp[15] = {}, tp[15];
  fill(p, tp);
  int status = -99;
  GTRNZ0(in, 0, 0, sp, 4, 0.0, 0, xy, p.code, 62, tp, 2, 0.0, p.spheroid, -10, -10, status);
  return status;
}

int inv(const Proj& p, double x, double y, double* ll) {
  PRJSDY(1, 0);
  PRJSDY(2, 0);
  double in[2] = {x, y}, sp[15], tp[15] = {};
  fill(p, sp);
  int status = -99;
  GTRNZ0(in, p.code, 62, sp, 2, 0.0, p.spheroid, ll, 0, 0, tp, 4, 0.0, 0, -10, -10, status);
  return status;
}

// Direct calls of a code's routines (no engine clamping at poles and
// seams): degrees in and out, a fresh key each time.
int dfwd(const Proj& p, double lon, double lat, double* xy) {
  double prm[15];
  fill(p, prm);
  int key = 0, zone = 62, status = -99;
  double geo[2] = {lon * kDeg, lat * kDeg};
  core_forward(p.code)(key, zone, prm, xy, geo, status);
  return status;
}

int dinv(const Proj& p, double x, double y, double* ll) {
  double prm[15];
  fill(p, prm);
  int key = 0, zone = 62, status = -99;
  double xy[2] = {x, y};
  core_inverse(p.code)(key, zone, prm, xy, ll, status);
  ll[0] /= kDeg;
  ll[1] /= kDeg;
  return status;
}

// Worked examples of the standard manual of map projections.
TEST(CoreProjections, PublishedExamples) {
  struct Example {
    const char* name;
    Proj proj;
    double lon, lat, x, y, tol;
  };
  const double r40 = 40 * kDeg, rm100 = -100 * kDeg;
  const Example examples[] = {
      {"albers", {3, 0, {0, 0, 293000, 453000, -960000, 230000}}, -75, 35, 1885472.7, 1535925.0, 0.05},
      {"lambert", {4, 0, {0, 0, 330000, 450000, -960000, 230000}}, -75, 35, 1894410.9, 1564649.5, 0.05},
      {"polyconic", {7, 0, {0, 0, 0, 0, -960000, 300000}}, -75, 40, 1776774.5, 1319657.8, 0.05},
      {"mercator", {5, 0, {0, 0, 0, 0, -1800000, 0}}, -75, 35, 11688673.7, 4139145.6, 0.1},
      {"polar stereographic", {6, -4, {0, 0, 0, 0, -1000000, -710000}}, 150, -75, -1540033.6, -560526.4, 0.05},
      {"stereographic", {10, 0, {1, 0, 0, 0, rm100, r40}}, -75, 30, 0.3807224, -0.1263802, 5e-8},
      {"lambert azimuthal", {11, 0, {3, 0, 0, 0, -1000000, 400000}}, 100, -20, -4.2339303, 4.0257775, 5e-8},
      {"azimuthal equidistant", {12, 0, {3, 0, 0, 0, -1000000, 400000}}, 100, -20, -5.8311398, 5.5444634, 5e-8},
      {"orthographic", {14, 0, {1, 0, 0, 0, -1000000, 400000}}, -110, 30, -0.1503837, -0.1651911, 5e-8},
  };
  for (const Example& e : examples) {
    double xy[2], ll[2];
    ASSERT_EQ(fwd(e.proj, e.lon, e.lat, xy), 0) << e.name;
    EXPECT_NEAR(xy[0], e.x, e.tol) << e.name;
    EXPECT_NEAR(xy[1], e.y, e.tol) << e.name;
    ASSERT_EQ(inv(e.proj, xy[0], xy[1], ll), 0) << e.name;
    EXPECT_NEAR(ll[0], e.lon, 1e-9) << e.name;
    EXPECT_NEAR(ll[1], e.lat, 1e-9) << e.name;
  }
}

struct OracleCase {
  const char* name;
  Proj proj;
  std::string earth;  // cs2cs earth of both sides
  std::string target; // cs2cs projection
  std::vector<std::pair<double, double>> points;
  // Inverse of the oracle's values: the meridian-distance series and the
  // Van der Grinten iteration (stopping at 1e-10 radian) hold 1e-8 degree.
  double inverse_tol = 1e-9;
  double code_tol() const { return proj.code == 19 ? 1e-8 : 1e-9; }
};

std::vector<std::pair<double, double>> cs2cs(const OracleCase& c) {
  const auto text =
      cs2cs_output("coreoracle", "-f %.9f +proj=longlat " + c.earth + " +to " + c.target + " " + c.earth, c.points);
  if (!text) return {};
  return pairs_of(*text);
}

TEST(CoreProjections, AgreeWithCs2csAndRoundTrip) {
  if (!testsupport::have_tool("cs2cs")) GTEST_SKIP() << "cs2cs (proj-bin) not installed";
  const double R = 6370997.0;
  const std::string sphere = "+R=6370997";
  const std::vector<std::pair<double, double>> usa = {
      {-96, 23}, {-75, 35}, {-120.5, 48.7}, {-80.2, 25.1}, {-100, 60}, {-70, 44}, {-125, 30}};
  const std::vector<std::pair<double, double>> hemi = {
      {-100, 40}, {-60, 10}, {-140, 70}, {-100, -10}, {-30, 45}, {-170, 20}, {-100.5, 89}};
  const std::vector<std::pair<double, double>> world = {
      {0, 0}, {-75, 35}, {120, -45}, {179, 80}, {-179, -60}, {10, 89}, {45.5, -12.25}};
  const OracleCase cases[] = {
      {"albers", {3, 0, {0, 0, 293000, 453000, -960000, 230000, 1000, 2000}}, "+ellps=clrk66",
       "+proj=aea +lat_1=29.5 +lat_2=45.5 +lat_0=23 +lon_0=-96 +x_0=1000 +y_0=2000", usa},
      {"albers south", {3, -8, {0, 0, -200000, -400000, 1300000, -300000}}, "+ellps=GRS80",
       "+proj=aea +lat_1=-20 +lat_2=-40 +lat_0=-30 +lon_0=130", {{130, -30}, {115, -20}, {150, -40}, {140, -10}}},
      {"lambert", {4, -8, {0, 0, 330000, 450000, -960000, 230000, 500000}}, "+ellps=GRS80",
       "+proj=lcc +lat_1=33 +lat_2=45 +lat_0=23 +lon_0=-96 +x_0=500000", usa},
      {"lambert one parallel", {4, 0, {0, 0, 400000, 400000, -960000, 400000}}, "+ellps=clrk66",
       "+proj=lcc +lat_1=40 +lat_0=40 +lon_0=-96", usa},
      {"equidistant conic", {8, 0, {0, 0, 293000, 453000, -960000, 230000, 0, 0, 1}}, "+ellps=clrk66",
       "+proj=eqdc +lat_1=29.5 +lat_2=45.5 +lat_0=23 +lon_0=-96", usa, 1e-8},
      {"equidistant conic one parallel", {8, 0, {0, 0, 400000, 100000, -960000, 230000, 0, 0, 0}}, "+ellps=clrk66",
       "+proj=eqdc +lat_1=40 +lat_2=40 +lat_0=23 +lon_0=-96", usa, 1e-8},
      {"polyconic", {7, 0, {0, 0, 0, 0, -960000, 300000, 100, 200}}, "+ellps=clrk66",
       "+proj=poly +lat_0=30 +lon_0=-96 +x_0=100 +y_0=200", usa, 1e-8},
      {"mercator", {5, -8, {0, 0, 0, 0, -1800000, 300000, 10, 20}}, "+ellps=GRS80",
       "+proj=merc +lon_0=-180 +lat_ts=30 +x_0=10 +y_0=20", {{-75, 35}, {120, -45}, {10, 80}, {-179, -84}}},
      // WGS84 from the spheroid table (code 27): northings within a
      // millimetre of the ellipsoid's definition up to 80 degrees.
      {"mercator wgs84", {5, -27, {0, 0, 0, 0, 0, 0}}, "+ellps=WGS84", "+proj=merc",
       {{0, 45}, {20, 80}, {-120, -60}, {179, 10}}},
      {"polar stereographic south", {6, -4, {0, 0, 0, 0, -1000000, -710000}}, "+ellps=intl",
       "+proj=stere +lat_0=-90 +lat_ts=-71 +lon_0=-100", {{150, -75}, {-100, -60}, {0, -89.5}, {45, -80}}},
      {"polar stereographic north", {6, -8, {0, 0, 0, 0, -450000, 900000, 2000000, 2000000}}, "+ellps=GRS80",
       "+proj=stere +lat_0=90 +lat_ts=90 +lon_0=-45 +x_0=2000000 +y_0=2000000",
       {{0, 80}, {-45, 60}, {170, 75}, {-120, 89.9}}},
      {"stereographic", {10, 0, {R, 0, 0, 0, -100 * kDeg, 40 * kDeg, 10, 20}}, sphere,
       "+proj=stere +lat_0=40 +lon_0=-100 +x_0=10 +y_0=20", hemi},
      {"lambert azimuthal", {11, 0, {R, 0, 0, 0, -1000000, 400000, 10, 20}}, sphere,
       "+proj=laea +lat_0=40 +lon_0=-100 +x_0=10 +y_0=20", hemi},
      {"azimuthal equidistant", {12, 0, {R, 0, 0, 0, -1000000, 400000}}, sphere,
       "+proj=aeqd +lat_0=40 +lon_0=-100", hemi},
      {"gnomonic", {13, 0, {R, 0, 0, 0, -1000000, 400000}}, sphere, "+proj=gnom +lat_0=40 +lon_0=-100",
       {{-100, 40}, {-80, 30}, {-120, 60}, {-90, 80}, {-100.5, 10}}},
      {"orthographic", {14, 0, {R, 0, 0, 0, -1000000, 400000}}, sphere, "+proj=ortho +lat_0=40 +lon_0=-100",
       {{-100, 40}, {-60, 20}, {-140, 70}, {-100, -10}, {-170, 45}}},
      {"perspective", {15, 0, {R, 0, 500000, 0, -770000, 390000}}, sphere,
       "+proj=nsper +h=500000 +lat_0=39 +lon_0=-77", {{-74, 41.5}, {-77, 39}, {-80, 35}, {-70, 45}}},
      {"sinusoidal", {16, 0, {R, 0, 0, 0, 300000, 0, 1000, -1000}}, sphere,
       "+proj=sinu +lon_0=30 +x_0=1000 +y_0=-1000", world},
      {"equirectangular", {17, 0, {R, 0, 0, 0, 300000, 600000}}, sphere, "+proj=eqc +lat_ts=60 +lon_0=30", world},
      {"miller", {18, 0, {R, 0, 0, 0, -1800000}}, sphere, "+proj=mill +lon_0=-180", world},
      {"van der grinten", {19, 0, {R, 0, 0, 0, 0, 0, 100, 200}}, sphere, "+proj=vandg +x_0=100 +y_0=200",
       {{0, 0}, {-75, 35}, {120, -45}, {179, 80}, {-160, 50}, {45.5, -12.25}, {30, 75}, {-5, 60}}, 1e-8},
  };
  for (const OracleCase& c : cases) {
    auto ref = cs2cs(c);
    ASSERT_EQ(ref.size(), c.points.size()) << c.name;
    for (size_t i = 0; i < c.points.size(); ++i) {
      auto [lon, lat] = c.points[i];
      double xy[2], ll[2];
      ASSERT_EQ(fwd(c.proj, lon, lat, xy), 0) << c.name << " " << lon << " " << lat;
      EXPECT_NEAR(xy[0], ref[i].first, 0.001) << c.name << " " << lon << " " << lat;
      EXPECT_NEAR(xy[1], ref[i].second, 0.001) << c.name << " " << lon << " " << lat;
      ASSERT_EQ(inv(c.proj, ref[i].first, ref[i].second, ll), 0) << c.name << " " << lon << " " << lat;
      EXPECT_NEAR(ll[0], lon, c.inverse_tol) << c.name << " " << lon << " " << lat;
      EXPECT_NEAR(ll[1], lat, c.inverse_tol) << c.name << " " << lon << " " << lat;
      // Our forward then our inverse returns the input.
      ASSERT_EQ(inv(c.proj, xy[0], xy[1], ll), 0) << c.name << " " << lon << " " << lat;
      EXPECT_NEAR(ll[0], lon, 1e-9) << c.name << " " << lon << " " << lat;
      EXPECT_NEAR(ll[1], lat, c.code_tol()) << c.name << " " << lon << " " << lat;
    }
  }
}

TEST(CoreProjections, ParameterAndDomainStatuses) {
  Capture q;
  double xy[2] = {7, 7}, ll[2] = {7, 7};
  // Standard parallels of equal size on both sides of the equator.
  for (int code : {3, 4, 8}) {
    Proj p{code, 0, {0, 0, 300000, -300000, -960000, 0, 0, 0, 1}};
    EXPECT_EQ(dfwd(p, -96, 40, xy), code * 100 + 1) << code;
    EXPECT_EQ(dinv(p, 0, 0, ll), code * 100 + 1) << code;
  }
  EXPECT_TRUE(q.has("Equal latitudes for standard parallels on oppositesides of the equator"));
  // Equal parallels are accepted (n = sin 30).
  EXPECT_EQ(dfwd(Proj{4, 0, {0, 0, 300000, 300000, -960000}}, -96, 40, xy), 0);
  // An equidistant cone with its one standard parallel on the equator has no
  // cone constant: a failure status, not infinities.
  EXPECT_EQ(dfwd(Proj{8, 0, {0, 0, 0, 300000, -960000}}, -96, 40, xy), 802);
  // Lambert: the far pole projects to infinity, the near pole to the apex.
  Proj lcc{4, 0, {6378206.4, 0.006768657997291094, 330000, 450000, -960000, 230000, 1000, 2000}};
  EXPECT_EQ(dfwd(lcc, -96, -90, xy), -1);
  ASSERT_EQ(dfwd(lcc, -50, 90, xy), 0);
  EXPECT_NEAR(xy[0], 1000, 1e-6);
  // Mercator at the poles.
  Proj merc{5, 0, {6378137.0, 0.00669438, 0, 0, 0, 0}};
  EXPECT_EQ(dfwd(merc, 10, 90, xy), -1);
  EXPECT_EQ(dfwd(merc, 10, -90, xy), -1);
  ASSERT_EQ(dfwd(merc, 10, 89.9, xy), 0);
  EXPECT_GT(xy[1], 1.5e7);
  // Stereographic antipode; gnomonic horizon; orthographic far side;
  // perspective hidden points and the visible disc.
  const double R = 6370997.0;
  EXPECT_EQ(dfwd(Proj{10, 0, {R, 0, 0, 0, 0, 0}}, 180, 0, xy), -1);
  EXPECT_EQ(dfwd(Proj{11, 0, {R, 0, 0, 0, 0, 0}}, 180, 0, xy), -1);
  EXPECT_EQ(dfwd(Proj{12, 0, {R, 0, 0, 0, 0, 0}}, 180, 0, xy), -1);
  EXPECT_EQ(dfwd(Proj{13, 0, {R, 0, 0, 0, 0, 0}}, 90, 0, xy), -1);
  ASSERT_EQ(dfwd(Proj{14, 0, {R, 0, 0, 0, 0, 0}}, 90, 0, xy), 0);
  EXPECT_NEAR(std::hypot(xy[0], xy[1]), R, 1e-6);
  EXPECT_EQ(dfwd(Proj{14, 0, {R, 0, 0, 0, 0, 0}}, 90.001, 0, xy), -1);
  Proj nsper{15, 0, {R, 0, R, 0, 0, 0}};  // P = 2
  EXPECT_EQ(dfwd(nsper, 61, 0, xy), -1);
  EXPECT_EQ(dfwd(nsper, 59, 0, xy), 0);
  EXPECT_EQ(dinv(nsper, R * std::sqrt(1.0 / 3.0) * 1.0001, 0, ll), 1502);
  // Clamped inverses: equal-area beyond 2R, equidistant beyond pi R,
  // orthographic beyond R.
  ASSERT_EQ(dinv(Proj{11, 0, {R, 0, 0, 0, 0, 300000}}, 0, -3 * R, ll), 0);
  EXPECT_NEAR(ll[1], -30, 1e-9);
  ASSERT_EQ(dinv(Proj{12, 0, {R, 0, 0, 0, 0, 0}}, 4 * R, 0, ll), 0);
  EXPECT_NEAR(std::fabs(ll[0]), 180, 1e-6);
  ASSERT_EQ(dinv(Proj{14, 0, {R, 0, 0, 0, 0, 0}}, 2 * R, 0, ll), 0);
  EXPECT_NEAR(ll[0], 90, 1e-9);
  // Polar aspect: a point east of the centre has longitude lon0 + 90.
  ASSERT_EQ(dinv(Proj{12, 0, {R, 0, 0, 0, 100000, 900000}}, 1000, 0, ll), 0);
  EXPECT_NEAR(ll[0], 100, 1e-9);
  // Sinusoidal and equirectangular beyond the poles.
  EXPECT_EQ(dinv(Proj{16, 0, {R}}, 0, 1.6 * R, ll), 1601);
  EXPECT_EQ(dinv(Proj{17, 0, {R}}, 0, -2 * R, ll), 1701);
  // Van der Grinten outside its circle, and the manual's non-converging point.
  EXPECT_EQ(dinv(Proj{19, 0, {R}}, 3 * R, 2 * R, ll), 1901);
  double vx[2];
  ASSERT_EQ(dfwd(Proj{19, 0, {R}}, -0.0618 / kDeg, -1.4113 / kDeg, vx), 0);
  EXPECT_EQ(dinv(Proj{19, 0, {R}}, vx[0], vx[1], ll), -1);
  // A zone of 0 runs the initialisation and then refuses.
  int key = 0, zone = 0, status = 0;
  double p[15] = {R};
  double g[2] = {0, 0}, o[2];
  PF16Z0(key, zone, p, o, g, status);
  EXPECT_EQ(status, 1600);
  PI19Z0(key, zone, p, o, g, status);
  EXPECT_EQ(status, 1900);
}

TEST(CoreProjections, SpecialPoints) {
  const double R = 6370997.0;
  double xy[2], ll[2];
  // Polar stereographic south: the false origin is the pole, at the
  // negated longitude below the pole.
  Proj ps{6, 0, {6378388.0, 0.006722670022333, 0, 0, -1000000, -700000, 5, 6}};
  ASSERT_EQ(dinv(ps, 5, 6, ll), 0);
  EXPECT_NEAR(ll[1], -90, 1e-12);
  EXPECT_NEAR(ll[0], 100, 1e-9);
  // Polyconic on the equator and its inverse.
  Proj poly{7, 0, {6378206.4, 0.006768657997291094, 0, 0, -960000, 300000}};
  ASSERT_EQ(dfwd(poly, -90, 0, xy), 0);
  EXPECT_NEAR(xy[0], 6378206.4 * 6 * kDeg, 1e-6);
  ASSERT_EQ(dinv(poly, xy[0], xy[1], ll), 0);
  EXPECT_NEAR(ll[1], 0, 1e-12);
  // Van der Grinten: the pole is at pi R on the central meridian, the
  // equator is linear.
  Proj vdg{19, 0, {R, 0, 0, 0, 0, 0, 10, 20}};
  ASSERT_EQ(dfwd(vdg, 0, 90, xy), 0);
  EXPECT_NEAR(xy[1], 20 + M_PI * R, 1e-6);
  ASSERT_EQ(dfwd(vdg, 37, 90, xy), 0);
  EXPECT_NEAR(xy[0], 10, 1e-9);
  ASSERT_EQ(dinv(vdg, 10 + R, 20, ll), 0);
  EXPECT_NEAR(ll[0], 1 / kDeg, 1e-9);
  EXPECT_EQ(ll[1], 0);
  ASSERT_EQ(dinv(vdg, 10, 20 + M_PI * R, ll), 0);
  EXPECT_NEAR(ll[1], 90, 1e-9);
  // Lambert with both parallels south (n < 0): the apex is the south pole.
  Proj slcc{4, 0, {6378206.4, 0.006768657997291094, -300000, -450000, 0, -230000}};
  ASSERT_EQ(dfwd(slcc, 0, -90, xy), 0);
  ASSERT_EQ(dinv(slcc, xy[0], xy[1], ll), 0);
  EXPECT_DOUBLE_EQ(ll[1], -90);
  // Stereographic with parameter 1 = 0: the current record's sphere radius
  // (6370997 for the Clarke 1866 record): a point 90 degrees from the
  // centre lies at 2R.
  ASSERT_EQ(dfwd(Proj{10, 0, {0, 0, 0, 0, 0, 0}}, 90, 0, xy), 0);
  EXPECT_NEAR(xy[0], 2 * 6370997.0, 1e-6);
  // Lambert azimuthal: 90 degrees from the centre lies at R sqrt 2.
  ASSERT_EQ(dfwd(Proj{11, 0, {R, 0, 0, 0, 0, 0, 5, 6}}, 90, 0, xy), 0);
  EXPECT_NEAR(xy[0], 5 + R * std::sqrt(2.0), 1e-6);
  EXPECT_NEAR(xy[1], 6, 1e-6);
  // Sinusoidal at the pole, and its inverse of the pole.
  ASSERT_EQ(dfwd(Proj{16, 0, {R, 0, 0, 0, 100000, 0, 7}}, 130, 90, xy), 0);
  EXPECT_NEAR(xy[0], 7, 1e-6);
  ASSERT_EQ(dinv(Proj{16, 0, {R, 0, 0, 0, 100000}}, 1234, R * M_PI / 2 * (1 - 1e-15), ll), 0);
  EXPECT_DOUBLE_EQ(ll[0], 10);
  EXPECT_NEAR(ll[1], 90, 1e-12);
  // y' = R pi/2 itself (y' / R rounds above pi/2) is the pole, for the
  // sinusoidal and the equirectangular; a metre beyond is refused.
  for (const double y : {R * M_PI / 2, -R * M_PI / 2}) {
    SCOPED_TRACE(y);
    ASSERT_EQ(dinv(Proj{16, 0, {R, 0, 0, 0, 100000, 0, 0, 500}}, 1234, y + 500, ll), 0);
    EXPECT_DOUBLE_EQ(ll[0], 10);
    EXPECT_DOUBLE_EQ(ll[1], y > 0 ? 90 : -90);
    ASSERT_EQ(dinv(Proj{17, 0, {R}}, 0, y, ll), 0);
    EXPECT_DOUBLE_EQ(ll[1], y > 0 ? 90 : -90);
    EXPECT_EQ(dinv(Proj{16, 0, {R}}, 0, y + (y > 0 ? 1 : -1), ll), 1601);
    EXPECT_EQ(dinv(Proj{17, 0, {R}}, 0, y + (y > 0 ? 1 : -1), ll), 1701);
  }
  // Miller at 45 degrees.
  ASSERT_EQ(dfwd(Proj{18, 0, {R}}, 0, 45, xy), 0);
  EXPECT_NEAR(xy[1], 1.25 * R * std::log(std::tan(M_PI / 4 + M_PI / 10)), 1e-6);
  // Equirectangular with true scale at 60: half the sinusoidal equator x.
  double sx[2];
  ASSERT_EQ(dfwd(Proj{17, 0, {R, 0, 0, 0, 0, 600000}}, 50, 10, xy), 0);
  ASSERT_EQ(dfwd(Proj{16, 0, {R}}, 50, 0, sx), 0);
  EXPECT_NEAR(xy[0], sx[0] / 2, 1e-6);
}

}  // namespace
