// The package entry: system and unit checks, the earth model, when a
// projection is initialised again, the statuses and the output on failure.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ext_support.h"
#include "projection/extended/extended.h"
#include "projection/extended/numeric.h"
#include "support/capture.h"
#include "vkbase/messages.h"

namespace {

using exttest::kPi;
using exttest::Side;

TEST(ExtDispatcher, CheckSystems) {
  struct Case {
    int sc, su, tc, tu, expected;
  } cases[] = {
      {23, 3, 21, 0, 3}, {21, 2, 23, 2, 3}, {21, 0, 38, 2, 2}, {45, 2, 21, 0, 1},
      {45, 2, 21, 5, 1}, {21, 0, 21, 0, 0}, {21, 0, 30, 7, 0}, {30, 1, 21, 0, 0},
      {30, 2, 21, 1, 4}, {21, 0, 20, 2, 2}, {21, 1, 21, 0, 3}, {21, 0, 37, 3, 4},
  };
  for (const Case& c : cases)
    EXPECT_EQ(check_systems(c.sc, c.su, c.tc, c.tu), c.expected)
        << c.sc << " " << c.su << " " << c.tc << " " << c.tu;
}

TEST(ExtDispatcher, SpheroidSetup) {
  double p[15] = {0};
  EXPECT_EQ(spheroid_setup(8, p), 1);
  EXPECT_EQ(compro.a, 6378137.0);
  EXPECT_NEAR(compro.a * std::sqrt(1 - compro.es), 6356752.31414, 1e-6);
  EXPECT_EQ(compro.ellipsoid, 1);
  EXPECT_EQ(compro.spheroid, 8);
  const double e2 = compro.es, e4 = e2 * e2, e6 = e4 * e2, e8 = e4 * e4;
  EXPECT_DOUBLE_EQ(compro.c1, 0.5 * e2 + 0.20833333 * e4 + 0.0361 * e8 + 0.083333 * e6);
  EXPECT_DOUBLE_EQ(compro.c4, 0.027 * e8);
  EXPECT_DOUBLE_EQ(compro.e_half, compro.e / 2);

  p[0] = 6378137;
  p[1] = 0.00669438;
  spheroid_setup(8, p);
  EXPECT_NEAR(compro.es, 0.00669438, 1e-15);
  p[1] = 6356752.314;
  spheroid_setup(8, p);
  EXPECT_NEAR(compro.a * std::sqrt(1 - compro.es), 6356752.314, 1e-6);

  spheroid_setup(19, p);  // code 19 ignores the parameters: the sphere
  EXPECT_EQ(compro.a, 6370997.0);
  EXPECT_EQ(compro.ellipsoid, 0);
  EXPECT_EQ(compro.es, 0);
  EXPECT_EQ(compro.c1, 0);

  double q[15] = {0};
  spheroid_setup(-19, q);  // the same row on the ellipsoid path
  EXPECT_EQ(compro.a, 6370997.0);
  EXPECT_EQ(compro.ellipsoid, 1);
  EXPECT_EQ(compro.es, 0);
  spheroid_setup(11, q);  // the package's own row 11
  EXPECT_EQ(compro.a, 6377341.89);
  spheroid_setup(-5, q);
  EXPECT_EQ(compro.a, 6378135.0);
  EXPECT_EQ(compro.spheroid, -5);
  q[0] = 6400000;
  q[1] = -0.5;  // a negative e squared is taken as a sphere
  spheroid_setup(3, q);
  EXPECT_EQ(compro.es, 0);
  q[0] = 0;
  spheroid_setup(99, q);  // beyond the table: its first row
  EXPECT_EQ(compro.a, 6378206.4);
}

TEST(ExtDispatcher, StatusesOfTheEntry) {
  double p[15] = {0}, geo[15] = {0};
  const double in[2] = {0.1, 0.2};
  double out[2] = {7, 8};
  int key = 0, zone = -62, status = -1;
  EGCTP(key, in, 21, zone, geo, 0, 19, out, 21, 0, p, 0, 19, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out[0], 0.1);
  EXPECT_EQ(out[1], 0.2);
  EXPECT_EQ(zone, 62);  // the source zone's magnitude, in place

  out[0] = out[1] = 5;
  EGCTP(key, in, 23, zone, p, 3, 19, out, 21, 0, geo, 0, 19, status);
  EXPECT_EQ(status, 3);
  EGCTP(key, in, 21, zone, geo, 2, 19, out, 23, 62, p, 2, 19, status);
  EXPECT_EQ(status, 3);
  EGCTP(key, in, 21, zone, geo, 0, 19, out, 38, 62, p, 2, 19, status);
  EXPECT_EQ(status, 2);
  EGCTP(key, in, 45, zone, p, 2, 19, out, 21, 0, geo, 9, 19, status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out[0], 5);  // untouched on every check failure
}

TEST(ExtDispatcher, InverseLongitudeIsReduced) {
  // Gall's inverse gives lambda0 + x / (R / sqrt 2); an x of 3.5 pi times
  // that scale comes back as -0.5 pi, and exactly pi stays pi.
  Side s(35);
  s.p[2] = 0;
  const double scale = 6370997.0 / 1.414213562373095;
  double lon = 0, lat = 0;
  ASSERT_EQ(s.inv(3.5 * kPi * scale, 0, lon, lat), 0);
  EXPECT_NEAR(lon, -0.5 * kPi, 1e-12);
  ASSERT_EQ(s.inv(kPi * scale, 0, lon, lat), 0);
  EXPECT_EQ(lon, kPi);
}

TEST(ExtDispatcher, InitialisesWhenCodeZoneOrSpheroidChanges) {
  // Mollweide's central meridian shows which parameters are in force.
  Side s(28);
  double x = 0, y = 0;
  s.p[2] = 0;
  ASSERT_EQ(s.fwd(0.5, 0, x, y), 0);
  const double x0 = x;
  s.p[2] = 0.5;  // same zone: the old constants stay
  ASSERT_EQ(s.fwd(0.5, 0, x, y), 0);
  EXPECT_EQ(x, x0);
  s.zone += 1;  // new zone: initialised again
  ASSERT_EQ(s.fwd(0.5, 0, x, y), 0);
  EXPECT_NEAR(x, 0, 1e-9);

  // Different spheroid codes on the two sides: every forward call
  // initialises (the parameters take effect at once).
  const double in[2] = {0.5, 0};
  double out[2];
  double geo[15] = {0};
  int status = -1, gzone = 0;
  s.p[2] = 0;
  EGCTP(s.key, in, 21, gzone, geo, 0, 8, out, 28, s.zone, s.p.data(), 2, 19, status);
  ASSERT_EQ(status, 0);
  EXPECT_NEAR(out[0], x0, 1e-6);
  s.p[2] = 0.5;
  EGCTP(s.key, in, 21, gzone, geo, 0, 8, out, 28, s.zone, s.p.data(), 2, 19, status);
  ASSERT_EQ(status, 0);
  EXPECT_NEAR(out[0], 0, 1e-9);

  // Another code in between forces a new initialisation of this one.
  Side other(35);
  ASSERT_EQ(other.fwd(0.1, 0.1, x, y), 0);
  s.p[2] = 0;
  ASSERT_EQ(s.fwd(0.5, 0, x, y), 0);
  EXPECT_NEAR(x, x0, 1e-6);
}

TEST(ExtDispatcher, FailedInitialisationIsNotReused) {
  Capture cap;
  Side s(36);  // simple conic, one parallel on the equator
  s.p[2] = 0;
  s.p[3] = 0;
  s.p[14] = 1;
  double x = 11, y = 12;
  EXPECT_EQ(s.fwd(0.1, 0.1, x, y), 12);
  EXPECT_EQ(x, 11);
  EXPECT_EQ(y, 12);
  ASSERT_EQ(cap.lines.size(), 1u);
  EXPECT_EQ(cap.lines[0], "Error: (ISCONI) A standard parallel is on the equator.");
  // The same zone again: set up again (and rejected again), not run.
  EXPECT_EQ(s.fwd(0.1, 0.1, x, y), 12);
  EXPECT_EQ(cap.lines.size(), 2u);
  // Mended parameters under the same zone take effect.
  s.p[3] = 0.5;
  EXPECT_EQ(s.fwd(0.1, 0.1, x, y), 0);
}

TEST(ExtDispatcher, ProjectionFailureAndNonNumbers) {
  Side s(27);  // gnomonic about (0, 0)
  double x = 1, y = 2;
  EXPECT_EQ(s.fwd(kPi / 2, 0, x, y), 11);  // on the horizon
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 2);
  EXPECT_EQ(s.fwd(std::nan(""), 0.1, x, y), 11);
  EXPECT_EQ(x, 1);
  Side m(28);
  EXPECT_EQ(m.fwd(0.1, std::numeric_limits<double>::infinity(), x, y), 11);
  EXPECT_EQ(m.fwd(std::numeric_limits<double>::infinity(), 0.1, x, y), 11);
}

}  // namespace
