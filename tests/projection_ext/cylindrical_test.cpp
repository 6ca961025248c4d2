// Code 30, the cylindrical equal-area family: aspect rules and messages,
// the normal aspect against the independent tool, and round trips of the
// oblique and transverse aspects on sphere and ellipsoid.
#include <gtest/gtest.h>

#include <string>

#include "ext_support.h"
#include "projection/extended/extended.h"
#include "projection/extended/numeric.h"
#include "vkbase/messages.h"

namespace {

using exttest::kDeg;
using exttest::kPi;
using exttest::Side;

constexpr double R = 6370997.0;

TEST(ExtCylindrical, AspectAndSpheroidMessages) {
  std::string last;
  mes_set_sink([&](int, const std::string& l) { last = l; });
  Side bad(30);
  bad.p[14] = 0.5;
  double x = 0, y = 0;
  EXPECT_EQ(bad.fwd(0, 0, x, y), 12);
  EXPECT_EQ(last, "Error: (ICYLIN) Incorrect aspect or type.");
  Side two(30, 21);
  two.p[14] = 1;
  two.p[2] = -1.0;
  two.p[3] = 0.3;
  two.p[4] = 0.5;
  two.p[5] = 0.8;
  two.p[6] = 1;
  EXPECT_EQ(two.fwd(0, 0, x, y), 12);
  EXPECT_EQ(last, "Error: (ICYLIN) Incorrect spheriod code.");
  mes_set_sink(nullptr);
}

TEST(ExtCylindrical, NormalAspect) {
  Side s(30);
  s.p[2] = 0.2;
  s.p[3] = 0;
  double x = 0, y = 0;
  ASSERT_EQ(s.fwd(0.7, 0.5, x, y), 0);
  EXPECT_NEAR(x, R * 0.5, 1e-6);
  EXPECT_NEAR(y, R * std::sin(0.5), 1e-6);
  Side t(30);
  t.p[3] = 30 * kDeg;
  ASSERT_EQ(t.fwd(0.5, 0.5, x, y), 0);
  EXPECT_NEAR(y, R / std::cos(30 * kDeg) * std::sin(0.5), 1e-6);
  EXPECT_NEAR(x, R * std::cos(30 * kDeg) * 0.5, 1e-6);
  // Ellipsoid, parallel 0: k0 = 1 and the pole at (R / 2) qp.
  Side e(30, 0);
  e.p[3] = 0;
  ASSERT_EQ(e.fwd(0.1, kPi / 2, x, y), 0);
  const double half_pi = kPi / 2;
  EXPECT_EQ(compro.scale, 1.0);
  EXPECT_NEAR(y, compro.a / 2 * authalic_q(half_pi), 1e-6);

  if (!testsupport::have_tool("proj")) GTEST_SKIP() << "proj (proj-bin) not installed";
  // The sphere, GRS 1980 and WGS 84 (whose semi-minor axis differs from
  // GRS 1980's by 0.1 mm and from the core table's row 27 by a metre).
  for (int sph : {19, 8, 27}) {
    Side c(30, sph);
    c.p[2] = -30 * kDeg;
    c.p[3] = 25 * kDeg;
    const std::string earth = sph == 19  ? "+R=6370997"
                              : sph == 8 ? "+a=6378137 +b=6356752.31414"
                                         : "+ellps=WGS84";
    const std::string args = "+proj=cea " + earth + " +lon_0=-30 +lat_ts=25";
    std::vector<std::array<double, 2>> pts;
    for (double lat : {-80.0, -20.0, 0.0, 45.0, 89.0})
      for (double lon : {-170.0, 10.0, 140.0}) pts.push_back({lon, lat});
    const auto ref = exttest::proj_batch(args, pts);
    for (size_t i = 0; i < pts.size(); ++i) {
      const auto [lon, lat] = pts[i];
      ASSERT_EQ(c.fwd(lon * kDeg, lat * kDeg, x, y), 0);
      ASSERT_TRUE(ref[i].has_value());
      EXPECT_NEAR(x, (*ref[i])[0], 1e-3) << sph << " " << lon << " " << lat;
      EXPECT_NEAR(y, (*ref[i])[1], 1e-3) << sph << " " << lon << " " << lat;
      double l = 0, f = 0;
      ASSERT_EQ(c.inv(x, y, l, f), 0);
      EXPECT_NEAR(l, lon * kDeg, 1e-12);
      EXPECT_NEAR(f, lat * kDeg, sph == 19 ? 1e-12 : 1e-8) << sph << " " << lat;
    }
  }
}

TEST(ExtCylindrical, ObliqueTwoPoints) {
  for (int sph : {19, 0}) {
    Side s(30, sph);
    s.p[14] = 1;
    s.p[2] = -1.0;
    s.p[3] = 0.3;
    s.p[4] = 0.5;
    s.p[5] = 0.8;
    s.p[6] = 1;
    double x = 0, y = 0;
    // The two points lie on the central line.
    ASSERT_EQ(s.fwd(-1.0, 0.3, x, y), 0);
    EXPECT_NEAR(y, 0, 1e-3) << sph;
    ASSERT_EQ(s.fwd(0.5, 0.8, x, y), 0);
    EXPECT_NEAR(y, 0, 1e-3) << sph;
    for (double lon : {-1.5, -0.4, 0.2, 1.0}) {
      for (double lat : {-0.6, 0.0, 0.5, 1.2}) {
        double l = 0, f = 0;
        ASSERT_EQ(s.fwd(lon, lat, x, y), 0);
        ASSERT_EQ(s.inv(x, y, l, f), 0);
        EXPECT_NEAR(l, lon, 1e-9) << sph << " " << lon << " " << lat;
        EXPECT_NEAR(f, lat, 1e-9) << sph << " " << lon << " " << lat;
      }
    }
  }
}

TEST(ExtCylindrical, CentreAzimuthAndTransverse) {
  for (int sph : {19, 0}) {
    Side s(30, sph);
    s.p[14] = -1;
    s.p[7] = 0.3;
    s.p[8] = 0.6;
    s.p[11] = 0.8;
    s.p[6] = 0.9;
    for (double lon : {-0.5, 0.3, 1.1}) {
      for (double lat : {-0.7, 0.1, 0.6, 1.3}) {
        double x = 0, y = 0, l = 0, f = 0;
        ASSERT_EQ(s.fwd(lon, lat, x, y), 0);
        ASSERT_EQ(s.inv(x, y, l, f), 0);
        EXPECT_NEAR(l, lon, 1e-9) << sph << " " << lon << " " << lat;
        EXPECT_NEAR(f, lat, 1e-9) << sph << " " << lon << " " << lat;
      }
    }
    double x = 0, y = 0;
    ASSERT_EQ(s.fwd(0.3, 0.6, x, y), 0);  // the centre is on the central line
    EXPECT_NEAR(y, 0, 1e-3) << sph;
  }
  // Sphere, centre on the quarter meridian: transverse about it.
  Side t(30);
  t.p[14] = -1;
  t.p[7] = kPi / 2;
  t.p[8] = 0.4;
  t.p[6] = 1;
  double x = 5, y = 5, l = 0, f = 0;
  ASSERT_EQ(t.fwd(kPi / 2, 0.4, x, y), 0);
  EXPECT_NEAR(x, 0, 1e-6);
  EXPECT_NEAR(y, 0, 1e-6);
  ASSERT_EQ(t.inv(0, 0, l, f), 0);
  EXPECT_NEAR(l, kPi / 2, 1e-12);
  EXPECT_NEAR(f, 0.4, 1e-12);
  ASSERT_EQ(t.fwd(kPi / 2 + 0.3, 0.9, x, y), 0);
  ASSERT_EQ(t.inv(x, y, l, f), 0);
  EXPECT_NEAR(l, kPi / 2 + 0.3, 1e-12);
  EXPECT_NEAR(f, 0.9, 1e-12);
}

// Equal area on the ellipsoid's oblique aspect: the area of a small cell
// on the map equals its area on the ellipsoid (to the series' accuracy),
// for the tabulated spheroids (0, 4), another (8) and no eccentricity (-19).
TEST(ExtCylindrical, EllipsoidObliqueIsEqualArea) {
  for (int sph : {0, 4, 8, -19}) {
    Side s(30, sph);
    s.p[14] = -1;
    s.p[7] = 0.3;
    s.p[8] = 0.6;
    s.p[11] = 0.8;
    s.p[6] = 1;
    const double lon = 0.5, lat = 0.9, d = 1e-5;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    ASSERT_EQ(s.fwd(lon, lat, x0, y0), 0);
    ASSERT_EQ(s.fwd(lon + d, lat, x1, y1), 0);
    ASSERT_EQ(s.fwd(lon, lat + d, x2, y2), 0);
    const double map_area = std::fabs((x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0));
    const double a = compro.a, es = compro.es, sl = std::sin(lat);
    const double w = 1 - es * sl * sl;
    const double m = a * (1 - es) / std::pow(w, 1.5), n = a / std::sqrt(w);
    const double true_area = m * d * n * std::cos(lat) * d;
    EXPECT_NEAR(map_area / true_area, 1.0, 1e-6) << sph;
  }
}

}  // namespace
