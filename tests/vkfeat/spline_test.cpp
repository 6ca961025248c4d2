// Smoothing a line: the curve keeps the line's points and stays within the
// tolerance of the polyline it returns.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vkfeat/spline.h"

namespace {

// Smooths a straight line and a right angle with SPLINE and checks the points that come back. Room
// is counted in points and each takes two doubles, so 500 points fill the 1000 values of out. Too
// little room or a zero tolerance gives status -1.
TEST(Spline, SmoothsCornersKeepsPointsAndRespectsRoom) {
  std::vector<double> out(1000);
  int m = 0, st = 9;
  const double straight[6] = {0, 0, 1, 0, 5, 0};
  SPLINE(3, straight, 0.01, 500, m, out.data(), st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(m, 3) << "a straight line needs no more points";

  const double corner[6] = {0, 0, 10, 0, 10, 10};
  SPLINE(3, corner, 0.01, 500, m, out.data(), st);
  ASSERT_EQ(st, 0);
  EXPECT_GT(m, 10);
  EXPECT_EQ(out[0], 0.0);
  EXPECT_EQ(out[2 * m - 1], 10.0);
  bool kept = false;
  for (int i = 0; i < m; ++i) kept = kept || (out[2 * i] == 10.0 && out[2 * i + 1] == 0.0);
  EXPECT_TRUE(kept) << "the corner point is on the curve";
  double sharpest = 0;
  for (int i = 1; i + 1 < m; ++i) {
    const double a = std::atan2(out[2 * i + 1] - out[2 * i - 1], out[2 * i] - out[2 * i - 2]);
    const double b = std::atan2(out[2 * i + 3] - out[2 * i + 1], out[2 * i + 2] - out[2 * i]);
    // remainder brings the turn into the range -pi to pi: going from 179 to -179 degrees counts as
    // 2, not 358.
    sharpest = std::max(sharpest, std::fabs(std::remainder(b - a, 2 * M_PI)));
  }
  EXPECT_LT(sharpest * 180 / M_PI, 15.0) << "the right angle is rounded off in small turns";

  SPLINE(3, corner, 1e-6, 20, m, out.data(), st);
  EXPECT_EQ(st, -1) << "more points than the room";
  EXPECT_EQ(m, 0);
  SPLINE(3, corner, 0.0, 500, m, out.data(), st);
  EXPECT_EQ(st, -1) << "no tolerance";
}

}  // namespace
