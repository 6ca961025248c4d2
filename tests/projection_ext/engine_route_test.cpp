// The extended projections reached through the engine entry: geographic
// degrees to a projection in metres (or feet) and back, and the
// two-point equidistant's flagged case passing as success.
#include <gtest/gtest.h>

#include <cmath>

#include "ext_support.h"
#include "projection/engine.h"
#include "projection/prjcmn.h"

namespace {

using exttest::kDeg;
using exttest::kPi;

struct EngineSide {
  int code = 0, zone = 0, unit = 4, spheroid = 19, datum = -10;
  double factor = 0.0;
  double params[15] = {};
};

int transform(EngineSide s, EngineSide t, double x, double y, double* out) {
  double in[2] = {x, y};
  int status = -99;
  GTRNZ0(in, s.code, s.zone, s.params, s.unit, s.factor, s.spheroid, out, t.code, t.zone,
         t.params, t.unit, t.factor, t.spheroid, s.datum, t.datum, status);
  return status;
}

TEST(ExtThroughEngine, MollweideThereAndBack) {
  PRJSDY(1, 0);
  PRJSDY(2, 0);
  EngineSide geo, moll;
  moll.code = 28;
  moll.zone = 61;
  moll.unit = 2;
  moll.params[2] = 0.3;  // central meridian, radians

  // The same point straight through the package entry.
  exttest::Side direct(28);
  direct.p[2] = 0.3;
  double dx = 0, dy = 0;
  ASSERT_EQ(direct.fwd(40 * kDeg, 50 * kDeg, dx, dy), 0);

  double out[2] = {0, 0};
  ASSERT_EQ(transform(geo, moll, 40, 50, out), 0);
  EXPECT_NEAR(out[0], dx, 1e-6);
  EXPECT_NEAR(out[1], dy, 1e-6);
  double back[2] = {0, 0};
  ASSERT_EQ(transform(moll, geo, out[0], out[1], back), 0);
  EXPECT_NEAR(back[0], 40, 1e-4);
  EXPECT_NEAR(back[1], 50, 1e-4);

  // In feet the engine converts; the package sees metres.
  EngineSide feet = moll;
  feet.unit = 1;
  double f[2] = {0, 0};
  ASSERT_EQ(transform(geo, feet, 40, 50, f), 0);
  EXPECT_NEAR(f[0] * 0.3048006096012192, dx, 1e-5);
}

TEST(ExtThroughEngine, FlaggedTwoPointCaseIsSuccess) {
  PRJSDY(1, 0);
  PRJSDY(2, 0);
  EngineSide geo, tp;
  tp.code = 25;
  tp.zone = 62;
  tp.unit = 2;
  tp.params[2] = -0.5;
  tp.params[3] = 0;
  tp.params[4] = 0.5;
  tp.params[5] = 0;
  double out[2] = {0, 0};
  // The antipode of the midpoint of A and B (both on the equator).
  EXPECT_EQ(transform(geo, tp, 180, 0, out), 0);
  EXPECT_GE(out[1], 0);
}

}  // namespace
