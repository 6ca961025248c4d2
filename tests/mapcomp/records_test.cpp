// Page, map and canvas records, drawing units and transformations.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mapcomp/fixture.h"
#include "projection/prjcmn.h"
#include "support/capture.h"

namespace {

// The loops read the records as the fixture leaves them, before anything is drawn or set, so a
// changed default shows up with its item code.
TEST_F(MapCompTest, StartValuesOfTheRecords) {
  struct Case {
    int code;
    double value;
  };
  for (Case c : std::vector<Case>{{1, 1}, {4, 1}, {6, 1}, {15, 1}, {16, 1}, {20, 1}, {21, 1}, {17, 0}})
    EXPECT_EQ(VALPGE(c.code), c.value) << "VALPGE " << c.code;
  for (Case c : std::vector<Case>{{1, 1}, {5, 1}, {13, 1}, {16, 1}, {30, 2}, {31, 2}, {37, 9.99e35},
                                  {38, 9.99e35}, {39, -9.99e35}, {40, -9.99e35}})
    EXPECT_EQ(VALMAP(c.code), c.value) << "VALMAP " << c.code;
  for (Case c : std::vector<Case>{{1, 20}, {2, 1}, {3, 1}, {4, 1}, {5, 9999}, {6, 1}, {7, 2}})
    EXPECT_EQ(VALCAN(c.code), c.value) << "VALCAN " << c.code;
  // The new device type is handed down before VALCAN(4) is read again; the loop above got 1 for
  // the same code.
  iglcmn().device_type = 0;
  igl_hand_down_device();
  EXPECT_EQ(VALCAN(4), 0) << "no device: the default canvas is not counted";
}

// Each EXPECT_EXIT runs its call in a child process, so exit code 3 ends only the child. The
// parentheses are escaped because the text is matched as a regular expression.
TEST_F(MapCompTest, BadItemCodesEndTheRun) {
  EXPECT_EXIT(VALPGE(0), testing::ExitedWithCode(3), "BAD KINFO \\(VALPGE\\)");
  EXPECT_EXIT(VALPGE(22), testing::ExitedWithCode(3), "BAD KINFO \\(VALPGE\\)");
  EXPECT_EXIT(VALMAP(43), testing::ExitedWithCode(3), "BAD KINFO \\(VALMAP\\)");
  EXPECT_EXIT(VALCAN(8), testing::ExitedWithCode(3), "BAD KINFO \\(VALCAN\\)");
  EXPECT_EXIT(VALGRA(12), testing::ExitedWithCode(3), "BAD KINFO \\(VALGRA\\)");
}

TEST_F(MapCompTest, SlotSelectionIgnoresNumbersOutOfRange) {
  trnkur(0);
  trnkur(21);
  pgekur(21);
  MAPKUR(0);
  EXPECT_EQ(trncmn().current, 1);
  EXPECT_EQ(pgecmn().current, 1);
  EXPECT_EQ(mapcmn().current, 1);
  // Slots 2 and 3 both get values other than the default, so TRNCLR(3) must be seen to reset slot
  // 3 and leave its neighbour alone.
  mapcmn().slot[2].scale = 7;
  mapcmn().slot[3].scale = 9;
  pgecmn().slot[3].scale = 4;
  trncmn().forward[3][0] = 5;
  TRNCLR(3);
  EXPECT_EQ(mapcmn().slot[2].scale, 7);
  EXPECT_EQ(mapcmn().slot[3].scale, 1);
  EXPECT_EQ(pgecmn().slot[3].scale, 1);
  EXPECT_EQ(trncmn().forward[3][0], 5) << "coefficients stay";
}

TEST_F(MapCompTest, MapToPageCoefficients) {
  // A reference into the current slot: the coefficients follow changes made through it only after
  // another CMAP.
  MapSlot& m = mapcmn().cur();
  m.page_per_map = 0.5;
  CMAP();
  EXPECT_EQ(std::vector<double>(trncmn().forward[1], trncmn().forward[1] + 6),
            (std::vector<double>{0.5, 0, 0, 0, 0.5, 0}));
  EXPECT_EQ(std::vector<double>(trncmn().inverse[1], trncmn().inverse[1] + 6),
            (std::vector<double>{2, 0, 0, 0, 2, 0}));
  m.angle = 90;
  m.anchor[0] = 3, m.anchor[1] = 4;
  m.page_anchor[0] = 1, m.page_anchor[1] = 2;
  CMAP();
  const double s = 0.5, px = 1, py = 2, mx = 3, my = 4;
  // With these numbers the offsets are 1 + 0.5 * 4 = 3 and 2 - 0.5 * 3 = 0.5, so the map anchor
  // (3, 4) lands on x = -0.5 * 4 + 3 = 1, y = 0.5 * 3 + 0.5 = 2, the page anchor.
  const double want[6] = {0, -s, px + s * my, s, 0, py - s * mx};
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(trncmn().forward[1][k], want[k], 1e-7) << k;
  // In units 1 a point would pass TRNPGE unchanged, so the round trip needs map units to exercise
  // both coefficient sets.
  m.units = 2;
  double x = 0, y = 0, bx = 0, by = 0;
  TRNPGE(10, -7, x, y, 0);
  TRNMAP(x, y, bx, by, 1);
  EXPECT_NEAR(bx, 10, 1e-9);
  EXPECT_NEAR(by, -7, 1e-9);
}

TEST_F(MapCompTest, MatrixProductAndPointConversions) {
  // MMULT orders its six numbers differently from the forward array: the identity has its ones at
  // 0 and 3, while forward keeps its scale at 0 and 4.
  const double id[6] = {1, 0, 0, 1, 0, 0};
  const double m[6] = {2, 3, 5, 7, 11, 13};
  double c[6];
  MMULT(id, m, c);
  EXPECT_EQ(std::vector<double>(c, c + 6), std::vector<double>(m, m + 6));
  MMULT(m, id, c);
  EXPECT_EQ(std::vector<double>(c, c + 6), std::vector<double>(m, m + 6));
  MapSlot& map = mapcmn().cur();
  map.page_per_map = 0.001;
  CMAP();
  double x = 0, y = 0;
  TRNPGE(1000, 2000, x, y, 0);
  EXPECT_EQ(x, 1000) << "page units pass unchanged";
  TRNPGE(1000, 2000, x, y, 2);
  EXPECT_DOUBLE_EQ(x, 1.0);
  EXPECT_DOUBLE_EQ(y, 2.0);
  map.units = 3;
  // A page distance becomes a map distance: 2 / 0.001 = 2000.
  EXPECT_DOUBLE_EQ(TRNDIS(2.0), 2000);
  map.scale = 24000;
  // A negative size is returned as its magnitude over the map scale; a positive one is kept.
  EXPECT_FLOAT_EQ(SYMSCL(-100.0f), 100.0f / 24000);
  EXPECT_EQ(SYMSCL(0.25f), 0.25f);
}

TEST_F(MapCompTest, UnitsZeroTogglesBackToThePreviousCode) {
  MAPEXT(0, 0, 100, 100);
  int status = 1;
  CUNITS(2, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(VALMAP(5), 2);
  CUNITS(0, status);
  EXPECT_EQ(VALMAP(5), 1);
  CUNITS(0, status);
  EXPECT_EQ(VALMAP(5), 2);
  // With this value in the record even the valid code 1 is refused.
  mapcmn().cur().units = -9999;
  CUNITS(1, status);
  EXPECT_EQ(status, -1);
}

TEST_F(MapCompTest, BadProjectionDirectionLeavesThePoints) {
  prjcmn.SYS[0] = prjcmn.SYS[1] = 1;
  mapcmn().cur().units = 2;
  double xy[2] = {5, 6};
  int parts = 0, span[2] = {0, 0}, status = 9;
  Capture cap;
  TRNPRJ(xy, 1, 2, 3, parts, span, status);
  EXPECT_TRUE(cap.has("BAD IDIR CODE: TRNPRJ")) << cap.all();
  // The bad direction is reported by message alone: status is still cleared from 9, and the point
  // is returned as one part.
  EXPECT_EQ(status, 0);
  EXPECT_EQ(xy[0], 5);
  EXPECT_EQ(xy[1], 6);
  EXPECT_EQ(parts, 1);
  EXPECT_EQ(span[1], 1);
}

TEST_F(MapCompTest, RotatedMapWindowIsTheBoxOfTheTurnedLimits) {
  MAPLMT(0, 0, 4, 2);
  MAPEXT(0, 0, 4, 2);
  MAPSCL(1.0);  // one map inch a page inch
  int status = 0;
  CUNITS(3, status);
  // At 90 degrees a map point (x, y) draws at (-y, x), so page x 0..4 becomes map y 0..-4 and page
  // y 0..2 becomes map x 0..2.
  MAPANG(90);
  // The limits turned back about the lower-left anchor: x 0..2, y -4..0.
  EXPECT_NEAR(VALMAP(23), 0, 1e-6);
  EXPECT_NEAR(VALMAP(24), -4, 1e-6);
  EXPECT_NEAR(VALMAP(25), 2, 1e-6);
  EXPECT_NEAR(VALMAP(26), 0, 1e-6);
}

}  // namespace
