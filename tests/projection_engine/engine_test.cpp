// The engine entry: validation order, unit steps, the same-system shortcut,
// seam and pole handling, keys, and failures that must not pass as success.
#include "projection/engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "projection/conventions.h"
#include "projection/prjcmn.h"
#include "projection/spheroid.h"
#include "support/capture.h"
#include "vkbase/messages.h"

namespace {

// The defaults describe a geographic side in degrees: code 0 with unit 4, and datum -10, for which
// no shift is applied. A test sets just the fields that differ, so a changed default reaches all
// the tests here.
struct Side {
  int code = 0, zone = 0, unit = 4, spheroid = 0, datum = -10;
  double factor = 0.0;
  double params[15] = {};
};

// Both sides are taken by value, so the engine works on copies of the parameters and a test can
// pass the same Side again. The status starts at -99, so a call that never sets it cannot be read
// as success.
int transform(Side s, Side t, double x, double y, double* out) {
  double in[2] = {x, y};
  int status = -99;
  GTRNZ0(in, s.code, s.zone, s.params, s.unit, s.factor, s.spheroid, out, t.code, t.zone, t.params,
         t.unit, t.factor, t.spheroid, s.datum, t.datum, status);
  return status;
}

// The projection keys and prjcmn are shared by the whole process. Without this reset a key stored
// by an earlier test could be read as this test's own result.
void clear_keys() {
  PRJSDY(1, 0);
  PRJSDY(2, 0);
  prjcmn.CENMER = 0.0;
}

TEST(Engine, ValidationOrderAndMessages) {
  clear_keys();
  Side geo, utm;
  utm.code = 1;
  utm.zone = 13;
  utm.unit = 2;
  double out[2];
  struct Case {
    int scode, tcode, sunit, tunit, status;
    const char* text;
  };
  // Statuses 1 to 4 stand for source code, target code, source unit and target unit. Status 12 is
  // for a unit code that is legal in itself but of the wrong kind for its side.
  const Case cases[] = {
      {57, 1, 4, 2, 1, "Illegal source reference code: 57."},
      {0, -1, 4, 2, 2, "Illegal target reference system code: -1."},
      {0, 1, 9, 2, 3, "Illegal source unit code: 9."},
      {0, 1, 4, 8, 4, "Illegal target unit code: 8."},
      {0, 1, 2, 2, 12, "Inconsistant unit codes."},  // metres for a geographic side
      {0, 1, 4, 4, 12, "Inconsistant unit codes."},  // degrees for UTM
  };
  for (const Case& c : cases) {
    Capture cap;
    Side s = geo, t = utm;
    s.code = c.scode;
    t.code = c.tcode;
    s.unit = c.sunit;
    t.unit = c.tunit;
    EXPECT_EQ(transform(s, t, -105.0, 40.0, out), c.status) << c.text;
    EXPECT_TRUE(cap.has(c.text)) << c.text;
  }
  // Starting from -1 shows that PRJGDY really wrote the 0, the value clear_keys left on side 2.
  int key = -1;
  PRJGDY(2, key);
  EXPECT_EQ(key, 0);  // unit failures come before any projection call
}

TEST(Engine, ZoneChecks) {
  clear_keys();
  Capture cap;
  Side albers, geo;
  albers.code = 3;
  albers.unit = 2;
  double out[2];
  // Zone 0 is refused for Albers on either side, with status 7 for the source and 8 for the
  // target. The geographic side also has zone 0, and the second call passes over it to report the
  // target.
  EXPECT_EQ(transform(albers, geo, 0.0, 0.0, out), 7);
  EXPECT_TRUE(cap.has("Illegal source zone number: 0."));
  EXPECT_EQ(transform(geo, albers, -96.0, 40.0, out), 8);
  EXPECT_TRUE(cap.has("Illegal target zone number: 0."));
}

TEST(Engine, SameSystemShortcut) {
  clear_keys();
  Side s, t;
  s.code = t.code = 1;
  s.zone = t.zone = 13;
  // Unit 1 is the US survey foot and unit 2 the metre: 1000 * 1200 / 3937 = 304.8006096, where the
  // international foot would give 304.8 exactly.
  s.unit = 1;
  t.unit = 2;
  double out[2];
  ASSERT_EQ(transform(s, t, 1000.0, 2000.0, out), 0);
  EXPECT_DOUBLE_EQ(out[0], 304.8006096012192);
  EXPECT_DOUBLE_EQ(out[1], 609.6012192024384);
  // Both keys still read 0, so the coordinates were only rescaled and no projection was recorded
  // for either side.
  int key = -1;
  PRJGDY(1, key);
  EXPECT_EQ(key, 0);
  PRJGDY(2, key);
  EXPECT_EQ(key, 0);
}

TEST(Engine, UserDatumsDifferingTakeTheFullPath) {
  clear_keys();
  prjcmn.FLIP = 1;
  for (int side = 0; side < 2; ++side) {
    prjcmn.datum_spheroid[side][0] = 6378137.0;
    prjcmn.datum_spheroid[side][1] = 6356752.314245179;
    for (int i = 0; i < 7; ++i) prjcmn.datum_shift[side][i] = 0.0;
  }
  Side s, t;
  s.code = t.code = 1;
  s.zone = t.zone = 13;
  s.unit = t.unit = 2;
  // Both sides carry the same datum code, so only the axes and shifts held in prjcmn can tell them
  // apart.
  s.datum = t.datum = -9999;
  s.spheroid = t.spheroid = -8;
  double out[2];
  ASSERT_EQ(transform(s, t, 500000.0, 4000000.0, out), 0);
  EXPECT_EQ(out[0], 500000.0);  // identical sets: the shortcut
  EXPECT_EQ(out[1], 4000000.0);
  prjcmn.datum_shift[1][0] = 100.0;  // dx of 100 m on side 2 only
  ASSERT_EQ(transform(s, t, 500000.0, 4000000.0, out), 0);
  // The point lies on zone 13's central meridian, 105 W, where 100 m along the geocentric X axis
  // is about 97 m east-west (100 * sin 105). The bound of 10 m therefore leaves a wide margin.
  EXPECT_GT(std::hypot(out[0] - 500000.0, out[1] - 4000000.0), 10.0);
  // The record outlives the test, so the shift is taken out again.
  prjcmn.datum_shift[1][0] = 0.0;
}

TEST(Engine, GeographicTargetClamp) {
  clear_keys();
  Side s, t;
  s.unit = 4;
  // Unit 0 is radians, so the clamp can be checked directly against pi.
  t.unit = 0;
  double out[2];
  ASSERT_EQ(transform(s, t, -180.0, 10.0, out), 0);
  EXPECT_DOUBLE_EQ(out[0], -(M_PI - 1e-5));
  EXPECT_EQ(crschk.current, 1);
  // An ordinary point after the clamped one shows that the crossing flag is set afresh by the call
  // and does not stay at 1.
  ASSERT_EQ(transform(s, t, 10.0, 10.0, out), 0);
  EXPECT_NEAR(out[0], 10.0 * M_PI / 180, 1e-15);
  EXPECT_EQ(crschk.current, 0);
}

TEST(Engine, GeographicTargetClampFollowsSourceSide) {
  // Transverse Mercator centred on 180 W: a point half a metre east of the
  // central meridian comes out just west of -pi and is put at +pi - 1e-5
  // (the side of the source x); half a metre west stays at -(pi - 1e-5).
  clear_keys();
  Side s, t;
  s.code = 9;
  s.zone = 61;
  s.unit = 2;
  s.params[0] = 6378137.0;
  s.params[1] = 0.00669438;
  s.params[2] = 1.0;
  // The central meridian is packed as DDDMMSS: -1800000 is 180 degrees, 0 minutes, 0 seconds west.
  s.params[4] = -1800000.0;
  t.unit = 0;
  double out[2];
  ASSERT_EQ(transform(s, t, 0.5, 1000000.0, out), 0);
  EXPECT_EQ(out[0], 3.141582653589793);
  EXPECT_EQ(crschk.current, 1);
  ASSERT_EQ(transform(s, t, -0.5, 1000000.0, out), 0);
  EXPECT_EQ(out[0], -3.141582653589793);
}

TEST(Engine, KeysAreStoredAndReused) {
  clear_keys();
  Side geo, utm;
  utm.code = 1;
  utm.zone = 18;
  utm.unit = 2;
  double out[2];
  ASSERT_EQ(transform(geo, utm, -73.5, 40.5, out), 0);
  int key = 0;
  PRJGDY(2, key);
  // For UTM the stored key is the zone number.
  EXPECT_EQ(key, 18);
  double again[2];
  ASSERT_EQ(transform(geo, utm, -73.5, 40.5, again), 0);
  // The comparison is exact: a call that finds its key already stored must give the very same
  // numbers as the one that set it up.
  EXPECT_EQ(out[0], again[0]);
  EXPECT_EQ(out[1], again[1]);
  // Round trip through the engine, both directions, degrees and metres.
  double back[2];
  ASSERT_EQ(transform(utm, geo, out[0], out[1], back), 0);
  // 1e-9 degree is about 0.1 mm on the ground.
  EXPECT_NEAR(back[0], -73.5, 1e-9);
  EXPECT_NEAR(back[1], 40.5, 1e-9);
  // UTM was the source of the last call, so its key is now on side 1 as well.
  PRJGDY(1, key);
  EXPECT_EQ(key, 18);
}

TEST(Engine, SeamWrapsTowardsTheTargetRange) {
  // A longitude beyond the seam range (seam meridian 0) is wrapped by a
  // whole turn and flagged as a crossing.
  clear_keys();
  Side geo, tm;
  tm.code = 9;
  tm.zone = 62;
  tm.unit = 2;
  tm.params[0] = 6378137.0;
  tm.params[1] = 0.00669438;
  tm.params[2] = 1.0;
  // Packed DDDMMSS again, 170 E. The longitude -200 becomes -200 + 360 = 160, ten degrees west of
  // this meridian, so both calls must land on the same point.
  tm.params[4] = 1700000.0;
  double a[2], b[2];
  ASSERT_EQ(transform(geo, tm, -200.0, 10.0, a), 0);
  EXPECT_EQ(crschk.current, 1);
  ASSERT_EQ(transform(geo, tm, 160.0, 10.0, b), 0);
  EXPECT_NEAR(a[0], b[0], 1e-6);
  EXPECT_NEAR(a[1], b[1], 1e-6);
}

TEST(Engine, UninitialisedCodesFail) {
  clear_keys();
  Capture cap;
  Side geo, other;
  other.unit = 2;
  other.zone = 62;
  double out[2];
  // These codes pass the range check and fail later, with the code times 100 as status (21 gives
  // 2100), which cannot be mistaken for the small validation statuses.
  for (int code : {21, 45, 56}) {
    other.code = code;
    EXPECT_EQ(transform(geo, other, 10.0, 10.0, out), code * 100) << code;
  }
}

TEST(Spheroid, CompletesParameters) {
  double p[15] = {6378000.0, 0.0};
  // The code is a variable because SPHDZ0 may change it, as the third case shows.
  int code = -8;
  SPHDZ0(code, 1, p);
  // The negative code replaces the axis passed in, 6378000, with that of spheroid 8.
  EXPECT_EQ(p[0], 6378137.0);
  EXPECT_NEAR(p[1], 0.00669438, 1e-8);
  EXPECT_EQ(prj_spheroid.a, 6378137.0);
  double q[15] = {6378000.0, 0.0};
  code = 3;
  SPHDZ0(code, 1, q);
  // With a positive code an axis that is already given stays as it is.
  EXPECT_EQ(q[0], 6378000.0);
  double r[15] = {0.0, 0.0};
  code = 40;
  SPHDZ0(code, 1, r);
  // Code 40 with no axis given falls back to code 0, Clarke 1866, and the shared prj_spheroid
  // follows.
  EXPECT_EQ(code, 0);
  EXPECT_EQ(r[0], 6378206.4);
  EXPECT_EQ(prj_spheroid.a, 6378206.4);
  EXPECT_NEAR(prj_spheroid.es, 0.006768657997291094, 1e-15);
  double s[15] = {1.0, 0.0};
  code = 40;
  SPHDZ0(code, 1, s);
  // The same code with a nonzero axis is left alone, and so is the axis.
  EXPECT_EQ(code, 40);
  EXPECT_EQ(s[0], 1.0);
}

}  // namespace
