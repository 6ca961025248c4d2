// Codes 24 and 25: the bipolar oblique conic and the two-point equidistant,
// against the independent tool and forward-inverse round trips.
#include <gtest/gtest.h>

#include <string>

#include "ext_support.h"
#include "projection_engine/cs2cs_oracle.h"
#include "projection/extended/extended.h"
#include "projection/extended/numeric.h"
#include "vkbase/messages.h"

namespace {

using exttest::kDeg;
using exttest::kPi;
using exttest::Side;

constexpr double R = 6370997.0;

TEST(ExtBipolar, PolesRoundTripAndOracle) {
  Side s(24);
  double x = 5, y = 6;
  EXPECT_EQ(s.fwd(-1.0, kPi / 2, x, y), 11);
  EXPECT_EQ(s.fwd(-1.0, -kPi / 2, x, y), 11);
  EXPECT_EQ(x, 5);
  // Points away from the seam between the cones (where the radius is
  // adjusted and the tool's map is not conformal).
  const double pts[][2] = {{-1.7, 0.3}, {-100 * kDeg, 40 * kDeg}, {-60 * kDeg, -10 * kDeg},
                           {-120 * kDeg, 55 * kDeg}};
  const bool oracle = testsupport::have_tool("proj");
  for (const auto& p : pts) {
    ASSERT_EQ(s.fwd(p[0], p[1], x, y), 0);
    double l = 0, f = 0;
    ASSERT_EQ(s.inv(x, y, l, f), 0);
    // The inverse stops when two radii differ by 10 metres or less.
    EXPECT_NEAR(l, p[0], 10 / R * 3) << p[0] << " " << p[1];
    EXPECT_NEAR(f, p[1], 10 / R * 3) << p[0] << " " << p[1];
    if (oracle) {
      auto ref = exttest::proj_run("+proj=bipc +ns +R=6370997", p[0] / kDeg, p[1] / kDeg);
      ASSERT_TRUE(ref.has_value());
      // The tool rotates to north-up with +ns; our constants are the
      // published seven-digit ones.
      EXPECT_NEAR(x, (*ref)[0], 30) << p[0] << " " << p[1];
      EXPECT_NEAR(y, (*ref)[1], 30) << p[0] << " " << p[1];
    }
  }
  double l = 1, f = 1;
  EXPECT_EQ(s.inv(std::nan(""), 0, l, f), 11);
}

// Conformal everywhere, the seam between the cones included: equal scales
// along meridian and parallel, at right angles.
TEST(ExtBipolar, ConformalAcrossTheSeam) {
  Side s(24);
  const double pts[][2] = {{-75, 5}, {-80, 0}, {-70, 10}, {-100, 40}, {-60, -10}};
  const double d = 1e-6;
  for (const auto& p : pts) {
    const double lam = p[0] * kDeg, phi = p[1] * kDeg;
    double x0 = 0, y0 = 0, xl = 0, yl = 0, xf = 0, yf = 0;
    ASSERT_EQ(s.fwd(lam, phi, x0, y0), 0);
    ASSERT_EQ(s.fwd(lam + d, phi, xl, yl), 0);
    ASSERT_EQ(s.fwd(lam, phi + d, xf, yf), 0);
    const double kx = (xl - x0) / (d * std::cos(phi)), ky = (yl - y0) / (d * std::cos(phi));
    const double hx = (xf - x0) / d, hy = (yf - y0) / d;
    const double k = std::hypot(kx, ky), h = std::hypot(hx, hy);
    EXPECT_NEAR(k / h, 1.0, 1e-5) << p[0] << " " << p[1];
    EXPECT_NEAR((kx * hx + ky * hy) / (k * h), 0.0, 1e-5) << p[0] << " " << p[1];
    EXPECT_NEAR(k / R, 1.0, 0.1) << p[0] << " " << p[1];
  }
}

Side tpeqd(double la, double fa, double lb, double fb) {
  Side s(25);
  s.p[2] = la;
  s.p[3] = fa;
  s.p[4] = lb;
  s.p[5] = fb;
  return s;
}

TEST(ExtTwoPoint, SetUpMessage) {
  std::string last;
  mes_set_sink([&](int, const std::string& l) { last = l; });
  Side s = tpeqd(0.3, 0.1, 0.3, 0.5);
  double x = 0, y = 0;
  EXPECT_EQ(s.fwd(0.3, 0.2, x, y), 12);
  EXPECT_EQ(last, "Error: (I2POIN) Base point A must be west of basepoint B");
  mes_set_sink(nullptr);
}

TEST(ExtTwoPoint, BasePointsMidpointAndAntipode) {
  const double la = -10 * kDeg, fa = 30 * kDeg, lb = 20 * kDeg, fb = 50 * kDeg;
  Side s = tpeqd(la, fa, lb, fb);
  const double z0 = sphere_distance(la, fa, lb, fb);
  double x = 0, y = 0;
  ASSERT_EQ(s.fwd(la, fa, x, y), 0);
  EXPECT_NEAR(x, -z0 * R / 2, 1e-6);
  EXPECT_NEAR(y, 0, 1e-6);
  ASSERT_EQ(s.fwd(lb, fb, x, y), 0);
  EXPECT_NEAR(x, z0 * R / 2, 1e-6);
  EXPECT_NEAR(y, 0, 1e-6);
  // The midpoint of AB, through geocentric vectors.
  const double ax = std::cos(fa) * std::cos(la), ay = std::cos(fa) * std::sin(la), az = std::sin(fa);
  const double bx = std::cos(fb) * std::cos(lb), by = std::cos(fb) * std::sin(lb), bz = std::sin(fb);
  const double mx = ax + bx, my = ay + by, mz = az + bz;
  const double ml = std::atan2(my, mx), mf = std::atan2(mz, std::hypot(mx, my));
  ASSERT_EQ(s.fwd(ml, mf, x, y), 0);
  EXPECT_NEAR(x, 0, 1e-3);
  EXPECT_NEAR(y, 0, 1e-3);
  // The inverse of a point of segment AB is a degenerate triangle.
  double l = 7, f = 8;
  EXPECT_EQ(s.inv(1000, 0, l, f), 11);
  EXPECT_EQ(l, 7);
  // The antipode of the midpoint closes the great circle: status 50, y >= 0.
  ASSERT_EQ(s.fwd(ml + kPi, -mf, x, y), 50);
  EXPECT_GE(y, 0);
}

TEST(ExtTwoPoint, RoundTripAndOracle) {
  const bool oracle = testsupport::have_tool("proj");
  Side s = tpeqd(-10 * kDeg, 30 * kDeg, 20 * kDeg, 50 * kDeg);
  const double pts[][2] = {{-5, 40}, {0, 20}, {30, 60}, {-40, 10}, {15, 35}, {100, -20}};
  for (const auto& p : pts) {
    double x = 0, y = 0, l = 0, f = 0;
    ASSERT_EQ(s.fwd(p[0] * kDeg, p[1] * kDeg, x, y), 0);
    ASSERT_EQ(s.inv(x, y, l, f), 0) << p[0] << " " << p[1];
    EXPECT_NEAR(l, p[0] * kDeg, 1e-9) << p[0] << " " << p[1];
    EXPECT_NEAR(f, p[1] * kDeg, 1e-9) << p[0] << " " << p[1];
    if (oracle) {
      auto ref = exttest::proj_run(
          "+proj=tpeqd +R=6370997 +lon_1=-10 +lat_1=30 +lon_2=20 +lat_2=50", p[0], p[1]);
      ASSERT_TRUE(ref.has_value());
      EXPECT_NEAR(x, (*ref)[0], 0.01) << p[0] << " " << p[1];
      EXPECT_NEAR(y, (*ref)[1], 0.01) << p[0] << " " << p[1];
    }
  }
}

// The inverse on and near the meridians of both base points.
TEST(ExtTwoPoint, InverseNearTheBaseMeridians) {
  if (!testsupport::have_tool("cs2cs")) GTEST_SKIP() << "cs2cs (proj-bin) not installed";
  Side s = tpeqd(-100 * kDeg, 30 * kDeg, -70 * kDeg, 45 * kDeg);
  const std::vector<std::pair<double, double>> geo = {
      {-100, 50},     {-100, 46.2}, {-100.001, 50}, {-99.999, 10}, {-100, 10},
      {-70, 60},      {-70, 30},    {-70.0001, 20}, {-69.999, 50}, {-70, 46.2}};
  std::vector<std::pair<double, double>> xy;
  for (const auto& g : geo) {
    double x = 0, y = 0;
    ASSERT_EQ(s.fwd(g.first * kDeg, g.second * kDeg, x, y), 0) << g.first << " " << g.second;
    xy.emplace_back(x, y);
  }
  const auto text = cs2cs_output("tpeqdinv",
                                 "-f %.12f +proj=tpeqd +R=6370997 +lon_1=-100 +lat_1=30 +lon_2=-70 "
                                 "+lat_2=45 +to +proj=longlat +R=6370997",
                                 xy);
  ASSERT_TRUE(text.has_value());
  const auto ref = pairs_of(*text);
  ASSERT_EQ(ref.size(), geo.size());
  for (size_t i = 0; i < geo.size(); ++i) {
    double l = 0, f = 0;
    ASSERT_EQ(s.inv(xy[i].first, xy[i].second, l, f), 0) << i;
    // On and off the meridians, within a millimetre (1.57e-10 radians).
    EXPECT_NEAR(l, ref[i].first * kDeg, 1e-10) << geo[i].first << " " << geo[i].second;
    EXPECT_NEAR(f, ref[i].second * kDeg, 1e-10) << geo[i].first << " " << geo[i].second;
  }
  // Away from the meridians every point of a wide grid still comes back.
  int back = 0;
  for (double lon = -139; lon <= -30; lon += 7.3)
    for (double lat = -60; lat <= 80; lat += 8.9) {
      double x = 0, y = 0, l = 0, f = 0;
      if (s.fwd(lon * kDeg, lat * kDeg, x, y) != 0 || s.inv(x, y, l, f) != 0) continue;
      EXPECT_NEAR(l, lon * kDeg, 1e-9) << lon << " " << lat;
      EXPECT_NEAR(f, lat * kDeg, 1e-9) << lon << " " << lat;
      ++back;
    }
  EXPECT_GT(back, 200);
}

}  // namespace
