// World projections on the sphere (Eckert IV and VI, Mollweide, Robinson,
// Craster, flat-polar quartic): the rules of their iterations and inverse
// bounds, round trips, and the independent tool as an oracle.
#include <gtest/gtest.h>

#include <string>

#include "ext_support.h"
#include "projection/extended/extended.h"
#include "projection/extended/numeric.h"

namespace {

using exttest::kDeg;
using exttest::kPi;
using exttest::Side;

constexpr double R = 6370997.0;

// Corrections of constant size show how the tolerance widens.
double step_65(double, double) { return 6.5e-5; }
double step_75(double, double) { return 7.5e-5; }
double widen_1e5(double tol) { return tol + 1e-5; }
double step_nan(double, double) { return std::nan(""); }

TEST(ExtPseudocylindrical, WideningToleranceRule) {
  double theta = 0, tol = 0;
  int steps = 0;
  ASSERT_TRUE(widening_newton(theta, step_65, 0, 6e-5, widen_1e5, steps, tol));
  EXPECT_EQ(steps, 26);
  EXPECT_NEAR(tol, 7e-5, 1e-18);
  ASSERT_TRUE(widening_newton(theta, step_75, 0, 6e-5, widen_1e5, steps, tol));
  EXPECT_EQ(steps, 52);
  EXPECT_NEAR(tol, 8e-5, 1e-18);
  EXPECT_FALSE(widening_newton(theta, step_nan, 0, 6e-5, widen_1e5, steps, tol));
}

struct World {
  int code;
  const char* oracle;
  double lat_limit;  // latitudes tested up to this (degrees)
  double tolerance;  // round trip, radians
  double metres;     // against the oracle
};

const World kWorld[] = {
    // Eckert IV stops its Newton loop when the correction is at most 6e-5
    // (not applying it): its angle, and so its map, is that coarse.
    {26, "+proj=eck4", 89, 1e-4, 700},
    {28, "+proj=moll", 89, 1e-5, 80},
    {31, "+proj=eck6", 89, 1e-6, 10},
    {33, "+proj=crast", 90, 1e-12, 3},
    {37, "+proj=mbtfpq", 90, 1e-6, 10},
};

TEST(ExtPseudocylindrical, RoundTripsAndOracle) {
  const bool oracle = testsupport::have_tool("proj");
  for (const World& w : kWorld) {
    Side s(w.code);
    s.p[2] = 20 * kDeg;
    std::vector<std::array<double, 2>> pts, xy;
    for (double lon : {-160.0, -90.0, 0.0, 20.0, 75.0, 199.0})
      for (double lat : {-w.lat_limit, -60.0, -15.0, 0.0, 30.0, 71.0, w.lat_limit})
        pts.push_back({lon, lat});
    for (const auto& [lon, lat] : pts) {
      double x = 0, y = 0, l = 0, f = 0;
      ASSERT_EQ(s.fwd(lon * kDeg, lat * kDeg, x, y), 0) << w.code << " " << lon << " " << lat;
      ASSERT_EQ(s.inv(x, y, l, f), 0) << w.code << " " << lon << " " << lat;
      EXPECT_NEAR(f, lat * kDeg, w.tolerance) << w.code << " " << lon << " " << lat;
      EXPECT_NEAR(std::remainder(l - lon * kDeg, 2 * kPi), 0, w.tolerance / std::cos(lat * kDeg))
          << w.code << " " << lon << " " << lat;
      xy.push_back({x, y});
    }
    if (!oracle) continue;
    const auto ref = exttest::proj_batch(std::string(w.oracle) + " +R=6370997 +lon_0=20", pts);
    for (size_t i = 0; i < pts.size(); ++i) {
      ASSERT_TRUE(ref[i].has_value());
      EXPECT_NEAR(xy[i][0], (*ref[i])[0], w.metres) << w.code << " " << pts[i][0] << " " << pts[i][1];
      EXPECT_NEAR(xy[i][1], (*ref[i])[1], w.metres) << w.code << " " << pts[i][0] << " " << pts[i][1];
    }
  }
  if (!oracle) GTEST_SKIP() << "proj (proj-bin) is not installed: the projections were not compared with it";
}

TEST(ExtPseudocylindrical, EckertIVAtThePole) {
  Side s(26);
  double xn = 0, yn = 0, xs = 0, ys = 0;
  ASSERT_EQ(s.fwd(0.5, kPi / 2, xn, yn), 0);
  ASSERT_EQ(s.fwd(0.5, -kPi / 2, xs, ys), 0);
  EXPECT_NEAR(yn, 1.3265004 * R, 1.0);
  EXPECT_EQ(ys, -yn);
  // The pole line, (1 + cos theta) = 1, to the loop's coarse angle.
  EXPECT_NEAR(xn, 0.4222382 * R * 0.5, 1000);
  EXPECT_EQ(xs, xn);
}

TEST(ExtPseudocylindrical, MollweideBounds) {
  Side s(28);
  const double cy = 1.414213562373095 * R, cx = 0.9003163 * R;
  double x = 0, y = 0, l = 5, f = 6;
  ASSERT_EQ(s.fwd(1.0, 0, x, y), 0);
  EXPECT_EQ(y, 0);
  EXPECT_NEAR(x, cx, 1e-6);
  ASSERT_EQ(s.fwd(0.3, kPi / 2, x, y), 0);
  EXPECT_NEAR(y, cy, 1.0);
  EXPECT_EQ(s.inv(0, cy * 1.00002, l, f), 11);
  EXPECT_EQ(l, 5);
  ASSERT_EQ(s.inv(0, cy * 1.000005, l, f), 0);
  // s is taken as 1, then kept just inside; v rounds into the same window.
  EXPECT_NEAR(f, std::asin(0.999999), 1e-12);
  ASSERT_EQ(s.inv(0, -cy * 1.000005, l, f), 0);
  EXPECT_LT(f, 1.5);
}

TEST(ExtPseudocylindrical, EckertVIBounds) {
  Side s(31);
  const double cy = 2 * R / 2.267508, c = 2.5707963;
  // theta with (theta + sin theta) / C = target
  auto theta_for = [&](double target) {
    double t = 1.5;
    for (int i = 0; i < 60; ++i) t -= (t + std::sin(t) - c * target) / (1 + std::cos(t));
    return t;
  };
  double l = 0, f = 0;
  ASSERT_EQ(s.inv(0, cy * theta_for(1.00005), l, f), 0);
  EXPECT_EQ(f, kPi / 2);
  ASSERT_EQ(s.inv(0, -cy * theta_for(1.00005), l, f), 0);
  EXPECT_EQ(f, -kPi / 2);
  EXPECT_EQ(s.inv(0, cy * theta_for(1.001), l, f), 11);
}

TEST(ExtPseudocylindrical, RobinsonNodesAndInverse) {
  Side s(29);
  s.p[2] = 0;
  s.p[9] = 1000;
  s.p[10] = -2000;
  const double ky = R * 1.5707963267948966;
  double x = 0, y = 0;
  ASSERT_EQ(s.fwd(0, 45 * kDeg, x, y), 0);
  EXPECT_NEAR(y, ky * 0.5571 - 2000, 1e-6);
  EXPECT_NEAR(x, 1000, 1e-9);
  ASSERT_EQ(s.fwd(0, -47.5 * kDeg, x, y), 0);
  const double y475 = 0.5571 + 0.5 * (0.6176 - 0.4958) / 2 + 0.25 * (0.6176 - 2 * 0.5571 + 0.4958) / 2;
  EXPECT_NEAR(y, -ky * y475 - 2000, 1e-6);
  ASSERT_EQ(s.fwd(kPi, kPi / 2, x, y), 0);
  EXPECT_NEAR(y, ky - 2000, 1e-6);
  EXPECT_NEAR(x, R * 0.5246 * kPi + 1000, 1e-6);
  ASSERT_EQ(s.fwd(1.0, 0, x, y), 0);
  EXPECT_NEAR(x, R * 0.9858 + 1000, 1e-6);
  for (double lat : {-89.0, -62.5, -10.0, 0.0, 3.0, 33.3, 47.5, 80.0, 89.9}) {
    for (double lon : {-170.0, 0.0, 100.0}) {
      double l = 0, f = 0;
      ASSERT_EQ(s.fwd(lon * kDeg, lat * kDeg, x, y), 0);
      ASSERT_EQ(s.inv(x, y, l, f), 0) << lat;
      // The correction stops within a metre of the point's y.
      EXPECT_NEAR(f, lat * kDeg, 2.0 / R) << lat;
      EXPECT_NEAR(l, lon * kDeg, 1e-4) << lat << " " << lon;
    }
  }
}

TEST(ExtPseudocylindrical, RobinsonAgreesWithOracleScaled) {
  if (!testsupport::have_tool("proj")) GTEST_SKIP() << "proj (proj-bin) not installed";
  // Ours is the published map enlarged: x by 0.9858 / 0.8487, y by
  // (pi / 2) / 1.3523; the tool's table and interpolation differ a little.
  Side s(29);
  for (double lat : {-70.0, -20.0, 12.5, 45.0, 65.0}) {
    for (double lon : {-120.0, 60.0}) {
      double x = 0, y = 0;
      ASSERT_EQ(s.fwd(lon * kDeg, lat * kDeg, x, y), 0);
      auto ref = exttest::proj_run("+proj=robin +R=6370997", lon, lat);
      ASSERT_TRUE(ref.has_value());
      EXPECT_NEAR(x / (0.9858 / 0.8487) / (*ref)[0], 1.0, 2e-3) << lat << " " << lon;
      EXPECT_NEAR(y / (1.5707963267948966 / 1.3523) / (*ref)[1], 1.0, 2e-3) << lat << " " << lon;
    }
  }
}

TEST(ExtPseudocylindrical, CrasterInverseBeyondThePoles) {
  Side s(33);
  const double cy = 3.06998 * R;
  double x = 0, y = 0, l = 3, f = 4;
  ASSERT_EQ(s.fwd(0, kPi / 2, x, y), 0);
  EXPECT_NEAR(y, cy / 2, 1e-6);  // the pole line
  ASSERT_EQ(s.inv(0, y, l, f), 0);
  EXPECT_NEAR(f, kPi / 2, 1e-12);
  // Above the pole line (and above Cy) there is no latitude.
  EXPECT_EQ(s.inv(0, cy * 0.6, l, f), 11);
  EXPECT_EQ(s.inv(0, -cy * 1.5, l, f), 11);
  EXPECT_NEAR(f, kPi / 2, 1e-12);  // untouched
}

TEST(ExtPseudocylindrical, IterationsStopOnNonNumbers) {
  for (int code : {26, 28, 31, 37}) {
    Side s(code);
    double x = 1, y = 2;
    EXPECT_EQ(s.fwd(0.1, std::nan(""), x, y), 11) << code;
    EXPECT_EQ(s.fwd(0.1, std::numeric_limits<double>::infinity(), x, y), 11) << code;
    EXPECT_EQ(x, 1);
  }
  Side r(29);
  double l = 0, f = 0;
  EXPECT_EQ(r.inv(0, std::nan(""), l, f), 11);
}

}  // namespace
