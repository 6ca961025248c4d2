// Numeric helpers of the extended projections: triangles, distances, the
// clamped inverse functions, latitude functions, angle reduction and the
// geocentric conversion, and the stops of the two domain-checked helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "projection/extended/extended.h"
#include "projection/extended/numeric.h"
#include "vkbase/calltable.h"
#include "vkbase/messages.h"

namespace {

constexpr double kPi = 3.141592653589793;

void sphere_model() {
  const double p[2] = {0, 0};
  spheroid_setup(19, p);
}

TEST(ExtNumeric, PlaneTriangleAngles) {
  const double sides[3] = {3, 4, 5};
  double ang[3];
  EXPECT_EQ(plane_triangle_angles(sides, 0.0, ang), 1);
  EXPECT_NEAR(ang[0], 0.6435011087932844, 1e-15);
  EXPECT_NEAR(ang[1], 0.9272952180016122, 1e-15);
  EXPECT_NEAR(ang[2], kPi / 2, 1e-15);
  const double flat[3] = {1, 2, 3};
  double out[3] = {9, 9, 9};
  EXPECT_EQ(plane_triangle_angles(flat, 0.0, out), 0);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 0);
}

TEST(ExtNumeric, SphereTriangleAngles) {
  // The octant triangle: three right angles.
  const double sides[3] = {kPi / 2, kPi / 2, kPi / 2};
  double ang[3];
  ASSERT_EQ(sphere_triangle_angles(sides, 0.0001, ang), 1);
  for (double a : ang) EXPECT_NEAR(a, kPi / 2, 1e-12);
  // Collinear points on a great circle are degenerate.
  const double line[3] = {0.3, 0.5, 0.8};
  EXPECT_EQ(sphere_triangle_angles(line, 0.0001, ang), 0);
  EXPECT_EQ(ang[0] + ang[1] + ang[2], 0);
}

TEST(ExtNumeric, DistancesAndClampedInverses) {
  EXPECT_EQ(sphere_distance(0.3, 0.4, 0.3 - kPi, -0.4), 0);  // antipodal
  EXPECT_EQ(sphere_distance(0.3, 0.4, 0.3, 0.4), 0);
  EXPECT_NEAR(sphere_distance(0, 0, kPi / 2, 0), kPi / 2, 1e-15);
  EXPECT_NEAR(sphere_distance(0, 0, 0, 1.0), 1.0, 1e-15);
  EXPECT_EQ(arccos_clamped(1.0000001), 0);
  EXPECT_NEAR(arccos_clamped(-3), kPi, 1e-15);
  EXPECT_NEAR(arcsin_clamped(-2), -kPi / 2, 1e-15);
  EXPECT_NEAR(arcsin_clamped(0.5), kPi / 6, 1e-15);
  EXPECT_NEAR(arccos_clamped(0.5), kPi / 3, 1e-15);
}

TEST(ExtNumeric, AngleReduction) {
  EXPECT_NEAR(REDANG(3.5 * kPi), -0.5 * kPi, 1e-14);
  EXPECT_EQ(REDANG(kPi), kPi);
  EXPECT_EQ(REDANG(-kPi), -kPi);
  EXPECT_NEAR(REDANG(-7.0), -7.0 + 2 * kPi, 1e-15);
  EXPECT_NEAR(reduce_angle(3.5 * kPi), -0.5 * kPi, 1e-14);
  EXPECT_EQ(reduce_angle(-kPi), -kPi);
  // Values without a reduction end at once.
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(std::isnan(REDANG(inf)));
  EXPECT_TRUE(std::isnan(REDANG(-inf)));
  EXPECT_TRUE(std::isnan(REDANG(std::nan(""))));
  EXPECT_TRUE(std::isnan(reduce_angle(inf)));
  // Far-off values are reduced without a long loop.
  const double big = REDANG(1e6);
  EXPECT_LE(std::fabs(big), kPi);
  EXPECT_NEAR(std::cos(big), std::cos(1e6), 1e-9);
}

TEST(ExtNumeric, LatitudeFunctionsOnSphereAndEllipsoid) {
  sphere_model();
  EXPECT_EQ(BT0(0.0), 1.0);
  EXPECT_EQ(lat_from_t_series(1.0), 0.0);
  EXPECT_TRUE(std::isinf(BT0(-kPi / 2)));
  // Without eccentricity q is 2 sin(latitude), so COMBET is the latitude.
  EXPECT_NEAR(authalic_q(0.7), 2 * std::sin(0.7), 1e-15);
  EXPECT_NEAR(COMBET(authalic_q(kPi / 2), 0.7), 0.7, 1e-12);

  const double p[2] = {0, 0};
  spheroid_setup(8, p);  // 6378137 / 6356752.31414
  EXPECT_EQ(compro.ellipsoid, 1);
  for (double lat : {-1.2, -0.4, 0.0, 0.3, 0.9, 1.4}) {
    // The series inverts the conformal function to a few 1e-9 rad.
    EXPECT_NEAR(lat_from_t_series(BT0(lat)), lat, 5e-9) << lat;
    const double qp = authalic_q(kPi / 2);
    EXPECT_NEAR(lat_from_authalic(COMBET(qp, lat)), lat, 5e-9) << lat;
    EXPECT_NEAR(t_of_latitude(compro.e, lat), BT0(lat), 1e-15) << lat;
  }
  const double lat = 0.6;
  EXPECT_NEAR(COMBET(authalic_q(lat), lat), kPi / 2, 1e-15);
  EXPECT_EQ(t_of_latitude(0.0, 0.0), 1.0);
  EXPECT_EQ(t_of_latitude(0.08, kPi / 2), 0.0);
}

TEST(ExtNumeric, GeocentricConversion) {
  const double a = 6378137, es = 0.00669438;
  const int to_xyz = 0, to_geo = 1;
  double lon = 0, lat = 0, x = 0, y = 0, z = 0;
  GEOCEN(to_xyz, lon, lat, x, y, z, a, es);
  EXPECT_NEAR(x, a, 1e-6);
  EXPECT_NEAR(y, 0, 1e-9);
  EXPECT_NEAR(z, 0, 1e-9);
  lon = lat = 9;
  GEOCEN(to_geo, lon, lat, x, y, z, a, es);
  EXPECT_EQ(lon, 0);
  EXPECT_NEAR(lat, 0, 1e-15);
  lon = 0;
  lat = kPi / 2;
  GEOCEN(to_xyz, lon, lat, x, y, z, a, es);
  EXPECT_NEAR(x, 0, 1e-6);
  EXPECT_EQ(y, 0);
  EXPECT_NEAR(z, a * std::sqrt(1 - es), 1e-6);
  x = y = 0;
  GEOCEN(to_geo, lon, lat, x, y, z, a, es);
  EXPECT_EQ(lon, 0);
  EXPECT_NEAR(lat, kPi / 2, 1e-15);
  // A general point goes there and back.
  lon = -1.1;
  lat = 0.8;
  GEOCEN(to_xyz, lon, lat, x, y, z, a, es);
  double lon2 = 0, lat2 = 0;
  GEOCEN(to_geo, lon2, lat2, x, y, z, a, es);
  EXPECT_NEAR(lon2, -1.1, 1e-14);
  EXPECT_NEAR(lat2, 0.8, 1e-12);
  EXPECT_EQ(nearly_equal(1, 1 + 1e-9), 1);
  EXPECT_EQ(nearly_equal(1, 1 + 1e-7), 0);
  EXPECT_EQ(nearly_equal(1e-30, 0), 0);
  EXPECT_EQ(nearly_equal(0, 0), 1);
}

// A stand-in exit handler: reports the status it was given and ends.
void test_exit_handler(int& status) {
  std::fprintf(stderr, "exit handler %d\n", status);
  std::exit(status == 3 ? 7 : 8);
}

// The two domain-checked helpers end the run with their stop text, through
// the exit handler at the fatal level.
TEST(ExtNumericDeath, StopsEndTheRunThroughTheExitHandler) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        register_slot(CallTable::Base, 65, test_exit_handler);
        sphere_model();
        BT0(kPi / 2);
      },
      testing::ExitedWithCode(7), "BT0.E0(.|\n)*exit handler 3");
  EXPECT_EXIT(
      {
        register_slot(CallTable::Base, 65, test_exit_handler);
        sphere_model();
        COMBET(1.0, 1.0);
      },
      testing::ExitedWithCode(7), "COMBET.E1(.|\n)*exit handler 3");
}

TEST(ExtNumericDeath, StopsEndTheRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        sphere_model();
        BT0(kPi / 2);
      },
      testing::ExitedWithCode(3), "BT0.E0");
  EXPECT_EXIT(
      {
        sphere_model();
        COMBET(1.0, 1.0);  // q = 2 sin(1) > 1
      },
      testing::ExitedWithCode(3), "COMBET.E1");
}

}  // namespace
