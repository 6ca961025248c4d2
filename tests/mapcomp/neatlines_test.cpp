// Neatline point lists and the neatline polygon in page units.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "convert/kestrel.h"

#include "fixture.h"
#include "mercator_map.h"
#include "mapcomp/neatlines.h"
#include "support/capture.h"
#include "support/test_support.h"
#include "vkbase/user_break.h"

namespace {

// Checks the neatline routines against worked point counts, page positions and the cs2cs tool.
// Each test sets the mode, the box and sometimes a projection name in the shared ntlcmn() record,
// then builds the point list in box coordinates with build() or asks ntlpol for the polygon in
// page units. The record is global, so SetUp resets it before each test. Several tests also hold
// ntlpol to leaving the caller's units code or break section as it found them.
class Neatlines : public MapCompTest {
 protected:
  void SetUp() override {
    MapCompTest::SetUp();
    ntlcmn() = NtlCmn{};
  }
  // Point i lies at xy[2 * i], xy[2 * i + 1] with its code in side[i]. Both vectors are sized from
  // kNeatlinePoints, and n says how much of them the last call filled.
  void build(float margin) {
    NTLBLD(margin, n, xy.data(), side.data(), status);
  }
  int n = 0, status = 0;
  std::vector<double> xy = std::vector<double>(2 * kNeatlinePoints);
  std::vector<int> side = std::vector<int>(kNeatlinePoints);
};

TEST_F(Neatlines, PointListWalksTheBoxWithSideCodes) {
  struct Case {
    double w, h;
    int n, across, up;
  } cases[] = {{10, 10, 489, 121, 121}, {20, 10, 487, 161, 80}};
  for (const Case& c : cases) {
    ntlcmn().mode = 1;
    ntlcmn().box[0] = 0, ntlcmn().box[1] = 0, ntlcmn().box[2] = c.w, ntlcmn().box[3] = c.h;
    build(0);
    ASSERT_EQ(n, c.n) << c.w;
    // Whole steps of 1/485 of the perimeter are laid from each corner. For 10 by 10 the step is 40
    // / 485 = 0.0825, so 121 points fit between two corners, and with four corners and the closing
    // point n = 4 * 121 + 5 = 489. For 20 by 10, 161 and 80 fit, which gives 487.
    const double step = (2 * c.h + 2 * c.w) / 485;
    // Corners and where each side starts, in order.
    const int left = 0, top = c.up + 1, right = top + c.across + 1, bottom = right + c.up + 1;
    EXPECT_EQ(xy[0], 0);
    EXPECT_EQ(xy[1], 0);
    // A corner carries the code of the side that ends there, and the point after it the code of
    // the side that starts. The first point therefore has the bottom side's 4, like the closing
    // point.
    EXPECT_EQ(side[0], 4);
    EXPECT_EQ(xy[2 * top], 0);
    EXPECT_EQ(xy[2 * top + 1], c.h);
    EXPECT_EQ(side[top], 1);
    EXPECT_EQ(xy[2 * right], c.w);
    EXPECT_EQ(xy[2 * right + 1], c.h);
    EXPECT_EQ(side[right], 3);
    EXPECT_EQ(xy[2 * bottom], c.w);
    EXPECT_EQ(xy[2 * bottom + 1], 0);
    EXPECT_EQ(side[bottom], 2);
    EXPECT_EQ(xy[2 * (n - 1)], 0);
    EXPECT_EQ(xy[2 * (n - 1) + 1], 0);
    EXPECT_EQ(side[n - 1], 4);
    EXPECT_DOUBLE_EQ(xy[2 * (left + 1) + 1], step);
    EXPECT_EQ(side[left + 1], 1);
    EXPECT_EQ(side[top + 1], 3);
    EXPECT_DOUBLE_EQ(xy[2 * (top + 1)], step);
    EXPECT_EQ(side[right + 1], 2);
    EXPECT_DOUBLE_EQ(xy[2 * (right + 1) + 1], c.h - step);
    EXPECT_EQ(side[bottom + 1], 4);
    EXPECT_DOUBLE_EQ(xy[2 * (bottom + 1)], c.w - step);
  }
}

TEST_F(Neatlines, MarginsAndNudges) {
  ntlcmn().mode = 1;
  ntlcmn().box[0] = 1234.5, ntlcmn().box[1] = 10, ntlcmn().box[2] = 1300, ntlcmn().box[3] = 20;
  build(0.5f);
  // Margin 0.5 leaves the corner in place, -0.5 moves it inwards by 0.5, and 1.0 moves it outwards
  // by a tiny nudge.
  EXPECT_EQ(xy[0], 1234.5);
  build(-0.5f);
  EXPECT_EQ(xy[0], 1235.0);
  EXPECT_EQ(xy[1], 10.5);
  build(1.0f);
  EXPECT_NEAR(xy[0], 1234.499, 1e-9);
  EXPECT_NEAR(xy[1], 10 - 1e-5, 1e-12);
  // The nudge follows the size of the value: 0.001 at 1234.5, 1e-5 at 10, 1e-8 at 0.05, and 1e-6
  // at zero. The second argument gives its direction.
  EXPECT_DOUBLE_EQ(NTLNUD(0.05, +1), 0.05 + 1.0e-8);
  EXPECT_DOUBLE_EQ(NTLNUD(0, +1), 1.0e-6);
  EXPECT_DOUBLE_EQ(NTLNUD(-1234.5, -1), -1234.501);
}

TEST_F(Neatlines, PolygonInPageUnits) {
  MAPLMT(1, 1, 9, 5);
  // 200 units over a page width of 8 and 100 over a height of 4 both make 25 units to the page
  // unit, so the box fills the limits exactly and its corner 0, 0 falls on page 1, 1.
  MAPEXT(0, 0, 200, 100);
  int st = 0;
  MAPSET(st);
  ASSERT_EQ(st, 0);
  ntlcmn().mode = 1;
  ntlcmn().box[0] = 0, ntlcmn().box[1] = 0, ntlcmn().box[2] = 200, ntlcmn().box[3] = 100;
  const double units = VALMAP(5);
  std::vector<float> x(kNeatlinePoints), y(kNeatlinePoints);
  ntlpol(n, x.data(), y.data(), status);
  ASSERT_EQ(status, 0);
  ASSERT_GT(n, 400);
  for (int i = 0; i < n; ++i) {
    EXPECT_GE(x[i], 1 - 1e-5);
    EXPECT_LE(x[i], 9 + 1e-5);
    EXPECT_GE(y[i], 1 - 1e-5);
    EXPECT_LE(y[i], 5 + 1e-5);
  }
  EXPECT_NEAR(x[0], 1, 1e-5);
    EXPECT_NEAR(y[0], 1, 1e-5);
  EXPECT_EQ(VALMAP(5), units);
}

TEST_F(Neatlines, NoNeatlineCases) {
  std::vector<float> x(kNeatlinePoints), y(kNeatlinePoints);
  ntlcmn().mode = -1;
  ntlpol(n, x.data(), y.data(), status);
  EXPECT_EQ(status, -1);
  // A box of no extent builds nothing (no division by a step of 0).
  ntlcmn().mode = 1;
  ntlpol(n, x.data(), y.data(), status);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(n, 0);
}

TEST_F(Neatlines, LeavesTheCallersBreakSectionOpen) {
  ntlcmn().mode = 1;
  ntlcmn().box[2] = 10, ntlcmn().box[3] = 10;
  std::vector<float> x(kNeatlinePoints), y(kNeatlinePoints);
  BRKSET();
  ntlpol(n, x.data(), y.data(), status);
  EXPECT_EQ(status, 0);
  struct sigaction now {};
  // A null new action makes this a plain query of the SIGINT handler. It has to come before
  // BRKCLR, which ends the section under test.
  sigaction(SIGINT, nullptr, &now);
  EXPECT_NE(now.sa_handler, SIG_DFL) << "the caller's break section was ended";
  BRKCLR();
}

TEST_F(Neatlines, UnusableProjectionFileRestoresUnits) {
  Capture cap;
  ntlcmn().mode = 1;
  ntlcmn().box[2] = 10, ntlcmn().box[3] = 10;
  ntlcmn().projection_name = "/nonexistent/neatline-projection";
  // The units code must come back on the failing path too, so it is read before the call.
  const double units = VALMAP(5);
  std::vector<float> x(kNeatlinePoints), y(kNeatlinePoints);
  ntlpol(n, x.data(), y.data(), status);
  EXPECT_NE(status, 0);
  EXPECT_TRUE(cap.has("Error loading projection information.")) << cap.all();
  EXPECT_EQ(VALMAP(5), units);
}

}  // namespace

namespace {

using namespace testsupport;

// Points as "x y" lines through cs2cs; its answers.
std::vector<double> cs2cs(const TempDir& dir, const std::vector<double>& xy, const std::string& from,
                          const std::string& to) {
  std::string in;
  char line[80];
  for (size_t k = 0; k < xy.size(); k += 2) {
    std::snprintf(line, sizeof line, "%.12f %.12f\n", xy[k], xy[k + 1]);
    in += line;
  }
  write_file(dir / "in.txt", in);
  RunResult r = run({tool_path("cs2cs"), "-f", "%.6f", from, "+to", to, "in.txt"}, dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<double> out;
  std::istringstream s(r.out);
  // cs2cs prints a height after x and y, which is read and dropped. A line that does not parse
  // ends the loop, and the caller's size check then fails.
  for (double x, y, z; s >> x >> y >> z;) out.push_back(x), out.push_back(y);
  return out;
}

TEST_F(Neatlines, ProjectionFileBoxIsProjectedThenTakenToThePage) {
  if (!have_tool("cs2cs")) GTEST_SKIP() << "cs2cs (proj-bin) is not installed";
  TempDir dir("neatline");
  write_file(dir / "dd.prj", "Projection GEOGRAPHIC\nUnits DD\nParameters\n");
  const double extent[] = {-1200000, 4800000, 1200000, 6500000};
  const float limits[] = {1, 1, 9, 7};
  const MercatorMap map(extent, limits);
  reg_prj_calls();
  int st = 0;
  ntlcmn().mode = 2;
  // On this sphere the box spans about 1.11 million metres either side of zero and 5.62 to 6.44
  // million northwards, so it lies inside the map extent.
  ntlcmn().box[0] = -10, ntlcmn().box[1] = 45, ntlcmn().box[2] = 10, ntlcmn().box[3] = 50;
  ntlcmn().projection_name = (dir / "dd").string();
  const double units = VALMAP(5);
  std::vector<float> x(kNeatlinePoints), y(kNeatlinePoints);
  ntlpol(n, x.data(), y.data(), status);
  ASSERT_EQ(status, 0);
  // Rebuilds the same list in degrees, so that point i of xy is the source of point i of the
  // polygon and cs2cs can project it independently.
  build(0);
  const std::vector<double> want = cs2cs(dir, std::vector<double>(xy.begin(), xy.begin() + 2 * n),
                                         "+proj=longlat +R=6370997", "+proj=merc +R=6370997");
  ASSERT_EQ(want.size(), 2 * static_cast<size_t>(n));
  CUNITS(2, st);
  for (int i = 0; i < n; ++i) {
    double px = 0, py = 0;
    TRNPGE(want[2 * i], want[2 * i + 1], px, py, 2);
    EXPECT_NEAR(x[i], px, 1e-4) << i;
    EXPECT_NEAR(y[i], py, 1e-4) << i;
  }
  CUNITS(static_cast<int>(units), st);
  // Side 1 is as it was.
  EXPECT_EQ(prjcmn.SYS[0], 0);
  EXPECT_EQ(prjcmn.ZONE[0], 61);
}

}  // namespace
