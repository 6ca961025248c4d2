// Projective fits whose control points repeat the first one: the mean
// distance ratio skips them instead of dividing by zero.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "projection/control_points.h"

TEST(ControlPoints, ProjectiveScaleSkipsPointsOnTheFirst) {
  // "to" = 2 x "from"; point 3 repeats point 1.
  std::vector<double> from = {0, 0, 10, 0, 0, 0, 0, 10, 10, 10, 5, 3};
  std::vector<double> to;
  for (double v : from) to.push_back(2 * v);
  int n = static_cast<int>(from.size() / 2), type = 2, status = -9;
  double scale = 0, irms = 0, rms = 0;
  std::vector<double> ires(static_cast<size_t>(n)), res(static_cast<size_t>(n));
  DGTRAN(n, to.data(), from.data(), type, scale, irms, rms, ires.data(), res.data(), status);
  ASSERT_EQ(status, 0);
  EXPECT_TRUE(std::isfinite(scale));
  EXPECT_NEAR(scale, 2.0, 1e-9);
  EXPECT_NEAR(rms, 0.0, 1e-9);
}
