// Code 22, the oblique Mercator on the ellipsoid: set-up messages, the
// sphere's constants, round trips and the independent tool as an oracle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ext_support.h"
#include "projection/extended/extended.h"
#include "vkbase/messages.h"

namespace {

using exttest::kDeg;
using exttest::kPi;
using exttest::Side;

std::string reject_text(const double* p) {
  std::string last;
  mes_set_sink([&](int, const std::string& l) { last = l; });
  const int r = IOBLME(21, 22, p);
  mes_set_sink(nullptr);
  return r == 0 ? last : "accepted";
}

TEST(ExtObliqueMercator, SetUpMessages) {
  const double p0[2] = {0, 0};
  spheroid_setup(0, p0);
  struct Case {
    double phi0, form, phi1, phi2;
    const char* text;
  } cases[] = {
      {kPi / 2, 1, 0.3, 0.5, "Error: (IOBLME) Central point P0 at a pole."},
      {-kPi / 2, -1, 0, 0, "Error: (IOBLME) Central point P0 at a pole."},
      {0.5, 1, 0, 0.5, "Error: (IOBLME) Base point P1 at a pole"},
      {0.5, 1, kPi / 2, 0.5, "Error: (IOBLME) Base point P1 at a pole"},
      {0.5, 1, 0.3, kPi / 2, "Error: (IOBLME) Base point P2 at a pole."},
      {0.5, 1, 0.3, -kPi / 2, "Error: (IOBLME) Base point P2 at a pole."},
      {0.5, 1, 0.3, 0.3 + 1e-8, "Error: (IOBLME) Base point P1 and P2 on the same parallel."},
      {0.0, -1, 0, 0, "Error: (IOBLME) Central point P0 at the equator."},
      {0.0, 1, 0.3, 0.5, "accepted"},
  };
  for (const Case& c : cases) {
    double p[15] = {0};
    p[6] = 1;
    p[8] = c.phi0;
    p[14] = c.form;
    p[2] = -0.2;
    p[3] = c.phi1;
    p[4] = 0.2;
    p[5] = c.phi2;
    EXPECT_EQ(reject_text(p), c.text) << c.phi0 << " " << c.phi1 << " " << c.phi2;
  }
}

// Forward then inverse returns the point, both forms, sphere and ellipsoid;
// the false easting and northing are the image of the natural origin.
TEST(ExtObliqueMercator, RoundTrips) {
  for (int sph : {19, 0, 8}) {
    for (double form : {1.0, -1.0}) {
      Side s(22, sph);
      s.p[6] = 0.9996;
      s.p[8] = 40 * kDeg;
      s.p[9] = 500000;
      s.p[10] = 200000;
      s.p[14] = form;
      s.p[2] = -80 * kDeg;  // two points
      s.p[3] = 35 * kDeg;
      s.p[4] = -70 * kDeg;
      s.p[5] = 45 * kDeg;
      s.p[7] = -75 * kDeg;  // centre and azimuth
      s.p[11] = 30 * kDeg;
      for (double lon : {-85.0, -75.0, -66.0}) {
        for (double lat : {25.0, 40.0, 52.0}) {
          double x = 0, y = 0, l = 0, f = 0;
          ASSERT_EQ(s.fwd(lon * kDeg, lat * kDeg, x, y), 0);
          ASSERT_EQ(s.inv(x, y, l, f), 0);
          EXPECT_NEAR(l, lon * kDeg, 2e-9) << sph << " " << form << " " << lon << " " << lat;
          EXPECT_NEAR(f, lat * kDeg, 2e-9) << sph << " " << form << " " << lon << " " << lat;
        }
      }
    }
  }
}

TEST(ExtObliqueMercator, SphereConstantsAndCentre) {
  // On a sphere with k0 = 1: B = 1, A = a, and the centre of the azimuth
  // form lies on the central line (v = 0), here at x = u sin(alpha).
  for (double phi0 : {0.7, -0.7}) {
    Side s(22, 19);
    s.p[6] = 1;
    s.p[8] = phi0;
    s.p[14] = -1;
    s.p[7] = 0.4;
    s.p[11] = 0.5;
    double x = 0, y = 0;
    ASSERT_EQ(s.fwd(0.4, phi0, x, y), 0);
    // Rotate back by the azimuth: v = x cos(alpha) - y sin(alpha).
    EXPECT_NEAR(x * std::cos(0.5) - y * std::sin(0.5), 0, 1e-6) << phi0;
    // The distance along the line is the arc from the natural origin.
    double l = 0, f = 0;
    ASSERT_EQ(s.inv(0, 0, l, f), 0);
    EXPECT_NEAR(f, 0, 1e-12);
  }
}

TEST(ExtObliqueMercator, LineAtInfinityAndPoles) {
  // On the sphere with k0 = 1 and the centre at 45 N, E = 1; with the
  // central line along the meridian 0 (gamma0 = 0) the point of the
  // equator 90 degrees east or west of it has U = -1 or +1: it lies on the
  // line at infinity and cannot be mapped, the output pair untouched.
  Side line(22);
  line.p[6] = 1;
  line.p[8] = 45 * kDeg;
  line.p[14] = -1;
  line.p[7] = 0;
  line.p[11] = 0;
  for (double lon : {kPi / 2, -kPi / 2}) {
    double x = 1, y = 2;
    EXPECT_EQ(line.fwd(lon, 0, x, y), 11) << lon;
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 2);
  }
  // A little nearer the central line it maps.
  double x = 1, y = 2;
  EXPECT_EQ(line.fwd(kPi / 2 - 1e-3, 0, x, y), 0);

  Side s(22, 0);
  s.p[6] = 1;
  s.p[8] = 45 * kDeg;
  s.p[14] = -1;
  s.p[7] = 0;
  s.p[11] = 0;  // the central line runs north: gamma0 = 0
  double l = 0, f = 0;
  ASSERT_EQ(s.fwd(0.3, kPi / 2, x, y), 0);  // the pole takes the general limit
  ASSERT_EQ(s.inv(x, y, l, f), 0);
  EXPECT_NEAR(f, kPi / 2, 1e-9);
  double x2 = 0, y2 = 0;
  ASSERT_EQ(s.fwd(0.3, kPi / 2 - 1e-6, x2, y2), 0);
  EXPECT_NEAR(x2, x, 10.0);
  EXPECT_NEAR(y2, y, 10.0);
}

// The independent tool's oblique Mercator without its centre offset: the
// azimuth form, rectified by the azimuth.
TEST(ExtObliqueMercator, AgreesWithOracle) {
  if (!testsupport::have_tool("proj")) GTEST_SKIP() << "proj (proj-bin) not installed";
  for (double lat0 : {40.0, -35.0}) {
    Side s(22, 0);  // Clarke 1866
    s.p[6] = 0.9996;
    s.p[8] = lat0 * kDeg;
    s.p[14] = -1;
    s.p[7] = -75 * kDeg;
    s.p[11] = 30 * kDeg;
    char args[256];
    std::snprintf(args, sizeof args,
                  "+proj=omerc +a=6378206.4 +b=6356583.8 +lat_0=%g +lonc=-75 +alpha=30 "
                  "+k_0=0.9996 +no_uoff",
                  lat0);
    std::vector<std::array<double, 2>> pts;
    for (double lon : {-80.0, -75.0, -70.0})
      for (double dlat : {-5.0, 0.0, 6.0}) pts.push_back({lon, lat0 + dlat});
    const auto ref = exttest::proj_batch(args, pts);
    for (size_t i = 0; i < pts.size(); ++i) {
      const auto [lon, lat] = pts[i];
      ASSERT_TRUE(ref[i].has_value());
      double x = 0, y = 0;
      ASSERT_EQ(s.fwd(lon * kDeg, lat * kDeg, x, y), 0);
      EXPECT_NEAR(x, (*ref[i])[0], 0.01) << lat0 << " " << lon << " " << lat;
      EXPECT_NEAR(y, (*ref[i])[1], 0.01) << lat0 << " " << lon << " " << lat;
    }
  }
}

// The two-point form: the tool places its origin elsewhere, so compare
// positions relative to the image of one point.
TEST(ExtObliqueMercator, TwoPointFormAgreesWithOracleUpToOrigin) {
  if (!testsupport::have_tool("proj")) GTEST_SKIP() << "proj (proj-bin) not installed";
  for (double lat0 : {40.0, -35.0}) {
    Side s(22, 0);
    s.p[6] = 0.9996;
    s.p[8] = lat0 * kDeg;
    s.p[14] = 1;
    s.p[2] = -80 * kDeg;
    s.p[3] = (lat0 - 5) * kDeg;
    s.p[4] = -70 * kDeg;
    s.p[5] = (lat0 + 5) * kDeg;
    char args[300];
    std::snprintf(args, sizeof args,
                  "+proj=omerc +a=6378206.4 +b=6356583.8 +lat_0=%g +lon_1=-80 +lat_1=%g "
                  "+lon_2=-70 +lat_2=%g +k_0=0.9996 +no_uoff",
                  lat0, lat0 - 5, lat0 + 5);
    const std::vector<std::array<double, 2>> pts = {
        {-75, lat0}, {-80, lat0 - 5}, {-70, lat0 + 5}, {-85, lat0 + 8}, {-66, lat0 - 9}};
    const auto ref = exttest::proj_batch(args, pts);
    double x0 = 0, y0 = 0;
    ASSERT_EQ(s.fwd(pts[0][0] * kDeg, pts[0][1] * kDeg, x0, y0), 0);
    ASSERT_TRUE(ref[0].has_value());
    for (size_t i = 1; i < pts.size(); ++i) {
      double x = 0, y = 0;
      ASSERT_EQ(s.fwd(pts[i][0] * kDeg, pts[i][1] * kDeg, x, y), 0);
      ASSERT_TRUE(ref[i].has_value());
      EXPECT_NEAR(x - x0, (*ref[i])[0] - (*ref[0])[0], 0.01) << lat0 << " " << i;
      EXPECT_NEAR(y - y0, (*ref[i])[1] - (*ref[0])[1], 0.01) << lat0 << " " << i;
    }
  }
}

}  // namespace
