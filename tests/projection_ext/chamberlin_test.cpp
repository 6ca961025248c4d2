// Code 23, the Chamberlin trimetric: control points map to their map
// positions, the discrepancy listing, the date line, the inverse and its
// iteration limit, and the independent tool's map up to a rigid motion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ext_support.h"
#include "projection/extended/extended.h"
#include "projection/extended/numeric.h"
#include "vkbase/messages.h"

namespace {

using exttest::kDeg;
using exttest::kPi;
using exttest::Side;

constexpr double R = 6370997.0;

Side chamb(double la, double fa, double lb, double fb, double lc, double fc) {
  Side s(23);
  s.p[2] = la;
  s.p[3] = fa;
  s.p[4] = lb;
  s.p[5] = fb;
  s.p[7] = lc;
  s.p[8] = fc;
  return s;
}

TEST(ExtChamberlin, ControlPointsKeepTheirDistances) {
  // Both orders of B and C: the set-up puts them in one turning sense.
  for (bool swapped : {false, true}) {
    Side s = swapped ? chamb(0, 0, 0.25, 0.4, 0.5, 0) : chamb(0, 0, 0.5, 0, 0.25, 0.4);
    const double lon[3] = {0, 0.5, 0.25}, lat[3] = {0, 0, 0.4};
    double X[3], Y[3];
    for (int i = 0; i < 3; ++i) ASSERT_EQ(s.fwd(lon[i], lat[i], X[i], Y[i]), 0);
    for (int i = 0; i < 3; ++i) {
      const int j = (i + 1) % 3;
      const double sphere = R * sphere_distance(lon[i], lat[i], lon[j], lat[j]);
      EXPECT_NEAR(std::hypot(X[j] - X[i], Y[j] - Y[i]), sphere, 1e-6) << i << swapped;
    }
    // Forward then inverse, within the inverse's tolerance.
    for (double lo : {-0.2, 0.1, 0.3, 0.6}) {
      for (double la : {-0.2, 0.1, 0.35, 0.6}) {
        double x = 0, y = 0, l = 0, f = 0;
        ASSERT_EQ(s.fwd(lo, la, x, y), 0);
        ASSERT_EQ(s.inv(x, y, l, f), 0) << lo << " " << la;
        EXPECT_NEAR(l, lo, 1e-5) << lo << " " << la;
        EXPECT_NEAR(f, la, 1e-5) << lo << " " << la;
      }
    }
  }
}

TEST(ExtChamberlin, DateLine) {
  Side s = chamb(3.0, 0.1, -3.0, 0.2, 2.8, 0.5);
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  ASSERT_EQ(s.fwd(-3.1, 0.3, x1, y1), 0);
  ASSERT_EQ(s.fwd(-3.1 + 2 * kPi, 0.3, x2, y2), 0);
  EXPECT_EQ(x1, x2);
  EXPECT_EQ(y1, y2);
  double bx = 0, by = 0, cx = 0, cy = 0;
  ASSERT_EQ(s.fwd(-3.0, 0.2, bx, by), 0);
  ASSERT_EQ(s.fwd(2.8, 0.5, cx, cy), 0);
  EXPECT_NEAR(std::hypot(bx - cx, by - cy), R * sphere_distance(-3.0, 0.2, 2.8, 0.5), 1e-6);
  double l = 0, f = 0;
  ASSERT_EQ(s.inv(x1, y1, l, f), 0);  // reduced by the entry
  EXPECT_NEAR(l, -3.1, 1e-5);
  EXPECT_NEAR(f, 0.3, 1e-5);
}

TEST(ExtChamberlin, DegenerateConfiguration) {
  std::string last;
  mes_set_sink([&](int, const std::string& l) { last = l; });
  double p[15] = {0};
  p[2] = 0.1;
  p[3] = 0.2;
  p[4] = 0.1;
  p[5] = 0.2;  // A = B
  p[7] = 0.5;
  p[8] = 0.1;
  const double sph[2] = {0, 0};
  spheroid_setup(19, sph);
  EXPECT_EQ(ICHAMB(21, 23, p), 0);
  EXPECT_EQ(last, "Error: (ICHAMB) Point configuration cannot be handled");
  // Three points of one great circle (the equator).
  p[3] = p[5] = p[8] = 0;
  p[4] = 0.3;
  EXPECT_EQ(ICHAMB(21, 23, p), 0);
  mes_set_sink(nullptr);
}

TEST(ExtChamberlin, InverseSetUpListsDiscrepancies) {
  // Map positions from a forward set-up, given back as parameters.
  Side fwd = chamb(0, 0, 0.5, 0, 0.25, 0.4);
  double X[3], Y[3];
  const double lon[3] = {0, 0.5, 0.25}, lat[3] = {0, 0, 0.4};
  for (int i = 0; i < 3; ++i) ASSERT_EQ(fwd.fwd(lon[i], lat[i], X[i], Y[i]), 0);
  Side inv = chamb(0, 0, 0.5, 0, 0.25, 0.4);
  for (int i = 0; i < 3; ++i) {
    inv.p[9 + 2 * i] = X[i];
    inv.p[10 + 2 * i] = Y[i] + (i == 2 ? 1000 : 0);  // C a kilometre off
  }
  testing::internal::CaptureStdout();
  double l = 0, f = 0;
  ASSERT_EQ(inv.inv(X[0], Y[0], l, f), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NEAR(l, 0, 2e-4);  // C moved: the map is a little distorted
  EXPECT_NEAR(f, 0, 2e-4);
  EXPECT_NE(out.find(" .ICHAMB.Discrepancies between map and points on sphere in metres:\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(" Point #1 : "), std::string::npos) << out;
  EXPECT_NE(out.find(" Point #3 : "), std::string::npos) << out;
  // The points are counter-clockwise on the map, so B and C exchange
  // places: side AB is now opposite point 2 and is the one that stays.
  EXPECT_NE(out.find(" Point #2 :        0.0\n"), std::string::npos) << out;

  // All map positions 0: every discrepancy is minus the spherical side.
  Side zero = chamb(0, 0, 0.5, 0, 0.25, 0.4);
  testing::internal::CaptureStdout();
  std::string last;
  mes_set_sink([&](int, const std::string& m) { last = m; });
  const int st = zero.inv(1000, 1000, l, f);
  mes_set_sink(nullptr);
  const std::string out2 = testing::internal::GetCapturedStdout();
  char line[64];
  std::snprintf(line, sizeof line, " Point #3 : %10.1f\n", -R * sphere_distance(0, 0, 0.5, 0));
  // (no exchange here: the zero triangle has no turning sense)
  EXPECT_NE(out2.find(line), std::string::npos) << out2;
  EXPECT_EQ(st, 11);
  EXPECT_EQ(last, "Error: Too many iterations.");
}

// The trimetric property: distances from the three control points are
// nearly true over the region they span (Chamberlin's map of North America).
TEST(ExtChamberlin, NearlyTrueDistancesFromControlPoints) {
  const double cl[3] = {-100 * kDeg, -80 * kDeg, -90 * kDeg};
  const double cf[3] = {30 * kDeg, 35 * kDeg, 48 * kDeg};
  Side s = chamb(cl[0], cf[0], cl[1], cf[1], cl[2], cf[2]);
  double X[3], Y[3];
  for (int i = 0; i < 3; ++i) ASSERT_EQ(s.fwd(cl[i], cf[i], X[i], Y[i]), 0);
  const double pts[][2] = {{-95, 40}, {-85, 30}, {-100, 45}, {-80, 42}, {-90, 34}};
  for (const auto& p : pts) {
    double x = 0, y = 0;
    ASSERT_EQ(s.fwd(p[0] * kDeg, p[1] * kDeg, x, y), 0);
    for (int i = 0; i < 3; ++i) {
      const double truth = R * sphere_distance(p[0] * kDeg, p[1] * kDeg, cl[i], cf[i]);
      EXPECT_NEAR(std::hypot(x - X[i], y - Y[i]) / truth, 1.0, 0.01) << p[0] << " " << p[1] << " " << i;
    }
  }
}

}  // namespace
