// Tests of the shared projection computations: packed DMS, unit factors,
// longitude reduction and the latitude iterations.
#include "projection/conventions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/capture.h"
#include "vkbase/messages.h"

namespace {

TEST(Conventions, PackedDms) {
  struct Case {
    double packed;
    double seconds;
    int status;
  };
  // Packed angles hold degrees times 10000, minutes times 100 and seconds, so 453030.5 is 45 30
  // 30.5, or 162000 + 1800 + 30.5 = 163830.5 seconds. The limits are inclusive: 60 seconds and 360
  // degrees pass, while 60.5 seconds, 61 minutes and 361 degrees give status 10 and a result of 0.
  const Case cases[] = {
      {3600000.0, 1296000.0, 0}, {600.0, 360.0, 0},    {60.0, 60.0, 0},
      {-1230000.0, -442800.0, 0}, {3610000.0, 0.0, 10}, {6100.0, 0.0, 10},
      {60.5, 0.0, 10},            {453030.5, 163830.5, 0},
  };
  for (const Case& c : cases) {
    Capture cap;
    // Seeded with a value no case expects, so a success passes only if the call itself writes 0.
    int status = -5;
    double s = PAKSZ0(c.packed, status);
    EXPECT_EQ(status, c.status) << c.packed;
    EXPECT_DOUBLE_EQ(s, c.seconds) << c.packed;
    if (c.status == 10) {
      EXPECT_TRUE(cap.has("Illegal packed DMS field:")) << c.packed;
    }
  }
  int status = 0;
  EXPECT_DOUBLE_EQ(SPAKZ0(-442800.0, status), -1230000.0);
  EXPECT_EQ(status, 0);
  Capture cap;
  SPAKZ0(361.0 * 3600.0, status);
  EXPECT_EQ(status, 13);
  EXPECT_TRUE(cap.has("is greater than 360 degrees."));
}

TEST(Conventions, UnitConversion) {
  int status = -1;
  double r = 0;
  ang_convert(450000.0, 5, 0.0, r, 0, 0.0, status);
  EXPECT_EQ(status, 0);
  EXPECT_NEAR(r, M_PI / 4, 1e-15);
  ang_convert(100.0, 1, 0.0, r, 2, 0.0, status);
  EXPECT_DOUBLE_EQ(r, 30.48006096012192);
  ang_convert(45.5, 4, 0.0, r, 5, 0.0, status);
  EXPECT_DOUBLE_EQ(r, 453000.0);
  // Factor unit: 2 units per metre, into feet.
  ang_convert(10.0, 7, 2.0, r, 1, 0.0, status);
  EXPECT_DOUBLE_EQ(r, 5.0 * 3.280833333333333);
  // As a target, the factor multiplies metres: 10 * 3 = 30. With a factor on both sides the value
  // goes through metres, 10 / 2 * 4 = 20.
  ang_convert(10.0, 2, 0.0, r, 7, 3.0, status);
  EXPECT_DOUBLE_EQ(r, 30.0);
  ang_convert(10.0, 7, 2.0, r, 7, 4.0, status);
  EXPECT_DOUBLE_EQ(r, 20.0);
  {
    Capture cap;
    // Metres to degrees mixes a length with an angle, which has its own status, apart from the 11
    // below.
    ang_convert(1.0, 2, 0.0, r, 4, 0.0, status);
    EXPECT_EQ(status, 12);
    EXPECT_TRUE(cap.has("Inconsistant unit codes."));
    EXPECT_TRUE(cap.has("Target code: 4."));
  }
  {
    Capture cap;
    // Code 7 is accepted above; the factor of 0 makes it illegal here.
    ang_convert(1.0, 7, 0.0, r, 2, 0.0, status);
    EXPECT_EQ(status, 11);
    EXPECT_TRUE(cap.has("Illegal source or target unit codes."));
    EXPECT_TRUE(cap.has("Source unit code: 7."));
  }
  // Same code and factor: copied unchecked, even an illegal packed value.
  ang_convert(3610000.0, 5, 0.0, r, 5, 0.0, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(r, 3610000.0);
  double f = 0;
  UNTFZ0(6, 0.0, 2, 0.0, f, status);
  EXPECT_EQ(status, 11);
}

TEST(Conventions, NumericRoutines) {
  EXPECT_DOUBLE_EQ(lon_adjust(4.0), 4.0 - 2 * M_PI);
  EXPECT_DOUBLE_EQ(lon_adjust(-4.0), 2 * M_PI - 4.0);
  EXPECT_DOUBLE_EQ(lon_adjust(40.0), 2 * M_PI);
  EXPECT_DOUBLE_EQ(asin_clamped(1.5), M_PI / 2);
  int status = 0;
  EXPECT_EQ(lat_from_t(0.0, 1.0, status), 0.0);
  EXPECT_EQ(status, 0);
  // The iterations invert their forward quantities on GRS80.
  const double es = 0.00669438002290, e = std::sqrt(es);
  double e0 = e0_coef(es), e1 = e1_coef(es), e2 = e2_coef(es), e3 = e3_coef(es);
  for (double deg : {-80.0, -33.3, 0.0, 12.5, 45.0, 71.0}) {
    double lat = deg * M_PI / 180;
    double s = std::sin(lat);
    EXPECT_NEAR(lat_from_t(e, conformal_t(e, lat, s), status), lat, 1e-11);
    EXPECT_NEAR(lat_from_ml(meridian_dist(e0, e1, e2, e3, lat), e0, e1, e2, e3, status), lat, 1e-11);
    // The forward q is written out here; it divides by e, so it needs a nonzero eccentricity.
    double q = (1 - es) * (s / (1 - es * s * s) - 1 / (2 * e) * std::log((1 - e * s) / (1 + e * s)));
    EXPECT_NEAR(lat_from_q(e, q, status), lat, 1e-10);
    EXPECT_EQ(status, 0);
  }
  // Non-convergence: a NaN never settles.
  status = 0;
  // 0.0 is also the right answer for the equator, so only the status tells a failure apart.
  EXPECT_EQ(lat_from_ml(NAN, e0, e1, e2, e3, status), 0.0);
  EXPECT_EQ(status, 23);
}

TEST(Conventions, DmsText) {
  char text[16];
  int status = 0;
  dms_text(-1230512.25, 5, text, 16, status);
  EXPECT_EQ(status, 0);
  // The text fills all 16 characters with no room for a terminator, so the length must be given.
  EXPECT_EQ(std::string(text, 16), " -123 05 12.2500");
}

}  // namespace
