// Hotine oblique Mercator (code 20): parameter checks, fixed points of the
// sphere, the Alaska zone 1 check point and, with cs2cs installed, both
// forms of the central line against an independent implementation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "projection/core/core.h"
#include "support/capture.h"
#include "support/test_support.h"
#include "vkbase/messages.h"

namespace {

constexpr double kDeg = M_PI / 180.0;
constexpr double kFoot = 0.3048006096012192;

// Degrees as packed DMS.
double dms(double deg) {
  double m = std::fabs(deg) * 3600.0;
  double d = std::trunc(m / 3600), mi = std::trunc((m - d * 3600) / 60), s = m - d * 3600 - mi * 60;
  double v = d * 10000 + mi * 100 + s;
  return deg < 0 ? -v : v;
}

// Format B: centre and azimuth (degrees).
std::vector<double> form_b(double a, double es, double k0, double alpha, double lonc, double lat0, double x0,
                           double y0, double flag = 1.0) {
  std::vector<double> p(15, 0.0);
  p[0] = a;
  p[1] = es;
  p[2] = k0;
  p[3] = dms(alpha);
  p[4] = dms(lonc);
  p[5] = dms(lat0);
  p[6] = x0;
  p[7] = y0;
  p[12] = flag;
  return p;
}

// Format A: two points on the central line (degrees).
std::vector<double> form_a(double a, double es, double k0, double lat0, double lon1, double lat1, double lon2,
                           double lat2, double x0, double y0) {
  std::vector<double> p(15, 0.0);
  p[0] = a;
  p[1] = es;
  p[2] = k0;
  p[5] = dms(lat0);
  p[6] = x0;
  p[7] = y0;
  p[8] = dms(lon1);
  p[9] = dms(lat1);
  p[10] = dms(lon2);
  p[11] = dms(lat2);
  return p;
}

int fwd(const std::vector<double>& p, double lon, double lat, double* xy, int zone = 62) {
  int key = 0, status = 0;
  double g[2] = {lon * kDeg, lat * kDeg};
  PF20Z0(key, zone, p.data(), xy, g, status);
  return status;
}

int inv(const std::vector<double>& p, double x, double y, double* ll, int zone = 62) {
  int key = 0, status = 0;
  double xy[2] = {x, y};
  PI20Z0(key, zone, p.data(), xy, ll, status);
  ll[0] /= kDeg;
  ll[1] /= kDeg;
  return status;
}

constexpr double kClarkeA = 6378206.4, kClarkeEs = 0.006768657997291094;

}  // namespace

TEST(ObliqueMercator, RejectedCentralLines) {
  Capture cap;
  double xy[2] = {0, 0}, ll[2] = {0, 0};
  // Format B with the centre on the equator: silent forward, reported inverse.
  auto b0 = form_b(kClarkeA, kClarkeEs, 1.0, 30, -100, 0, 0, 0);
  EXPECT_EQ(fwd(b0, -100, 10, xy), 2002);
  EXPECT_TRUE(cap.lines.empty());
  EXPECT_EQ(inv(b0, 0, 0, ll), 2002);
  EXPECT_TRUE(cap.has("Improper parameter.")) << (cap.lines.empty() ? "" : cap.lines.back());
  // A rejected set leaves the key at 0.
  int key = 0, zone = 62, status = 0;
  double g[2] = {0, 0};
  PF20Z0(key, zone, b0.data(), xy, g, status);
  EXPECT_EQ(key, 0);
  // Format A: both points on one parallel, the first on the equator, the
  // origin at a pole.
  EXPECT_EQ(fwd(form_a(kClarkeA, kClarkeEs, 1, 40, -110, 45, -90, 45, 0, 0), -100, 45, xy), 2002);
  EXPECT_EQ(fwd(form_a(kClarkeA, kClarkeEs, 1, 40, -110, 0, -90, 45, 0, 0), -100, 45, xy), 2002);
  EXPECT_EQ(fwd(form_a(kClarkeA, kClarkeEs, 1, 90, -110, 35, -90, 45, 0, 0), -100, 45, xy), 2002);
  // Zone 0: initialised, then refused.
  cap.lines.clear();
  EXPECT_EQ(fwd(form_b(kClarkeA, kClarkeEs, 1.0, 30, -100, 40, 0, 0), -100, 40, xy, 0), 2000);
  EXPECT_TRUE(cap.has("Uninitialized transformation."));
}

TEST(ObliqueMercator, SphereWithTheCentralLineDueEast) {
  // lat0 45, alpha 90 on a sphere: B = 1, D = sqrt 2, gamma0 = pi/4, so the
  // natural origin lies on the equator 90 degrees west of the centre and
  // the oblique poles at 45 N, 180 degrees from the centre.
  auto p = form_b(6370997.0, 0.0, 1.0, 90, 10, 45, 1000, 2000);
  double ll[2], xy[2];
  ASSERT_EQ(inv(p, 1000, 2000, ll), 0);
  EXPECT_NEAR(ll[0], -80.0, 1e-9);
  EXPECT_NEAR(ll[1], 0.0, 1e-9);
  EXPECT_EQ(fwd(p, -170, 45, xy), -1);
  // The centre lies on the central line at u = A atan(...)/B from the
  // natural origin: on the sphere a quarter of a great circle.
  ASSERT_EQ(fwd(p, 10, 45, xy), 0);
  EXPECT_NEAR(std::hypot(xy[0] - 1000, xy[1] - 2000), 6370997.0 * M_PI / 2, 1e-6);
  // Any nonzero switch selects format B.
  auto half = form_b(6370997.0, 0.0, 1.0, 90, 10, 45, 1000, 2000, 0.5);
  double xy2[2];
  ASSERT_EQ(fwd(half, 20, 50, xy), 0);
  ASSERT_EQ(fwd(p, 20, 50, xy2), 0);
  EXPECT_EQ(xy[0], xy2[0]);
  EXPECT_EQ(xy[1], xy2[1]);
  // The north pole is a finite point.
  ASSERT_EQ(fwd(p, 0, 90, xy), 0);
  EXPECT_TRUE(std::isfinite(xy[0]) && std::isfinite(xy[1]));
}

TEST(ObliqueMercator, AlaskaZoneOneCheckPoints) {
  // The NAD 1927 definition of Alaska zone 1 and the geodetic survey's
  // values (US survey feet).
  std::vector<double> p(15, 0.0);
  p[0] = kClarkeA;
  p[1] = kClarkeEs;
  p[2] = 0.9999;
  p[3] = -365211.6315;
  p[4] = -1334000.0;
  p[5] = 570000.0;
  p[6] = 5000000.0;
  p[7] = -5000000.0;
  p[12] = 1.0;
  struct Pt {
    double lon, lat, e, n;
  };
  const Pt pts[] = {{-134.0, 55.0, 2615716.535, 1156768.938},
                    {-(133 + 40.0 / 60), 57.0, 2685642.815, 1887198.473},
                    {-(141 + 30.0 / 60), 60.5, 1275974.313, 3248584.184}};
  for (const Pt& t : pts) {
    double xy[2], ll[2];
    ASSERT_EQ(fwd(p, t.lon, t.lat, xy), 0);
    EXPECT_NEAR(xy[0] / kFoot, t.e, 0.002);
    EXPECT_NEAR(xy[1] / kFoot, t.n, 0.002);
    ASSERT_EQ(inv(p, t.e * kFoot, t.n * kFoot, ll), 0);
    EXPECT_NEAR(ll[0], t.lon, 1e-8);
    EXPECT_NEAR(ll[1], t.lat, 1e-8);
  }
}

namespace {

// cs2cs from geographic degrees on Clarke 1866 to an oblique Mercator
// definition; false when the tool is missing or fails.
bool oracle(const std::string& def, double lon, double lat, double& x, double& y) {
  char cmd[512];
  std::snprintf(cmd, sizeof cmd,
                "echo '%.12f %.12f' | cs2cs -f %%.6f +proj=longlat +ellps=clrk66 +to %s +ellps=clrk66 "
                "2>/dev/null",
                lon, lat, def.c_str());
  FILE* p = popen(cmd, "r");
  if (!p) return false;
  int got = std::fscanf(p, "%lf %lf", &x, &y);
  pclose(p);
  return got == 2;
}

}  // namespace

TEST(ObliqueMercator, BothFormsAgreeWithAnIndependentImplementation) {
  if (!testsupport::have_tool("cs2cs")) GTEST_SKIP() << "cs2cs (proj-bin) is not installed";
  // Format B against the oracle's natural-origin form, rotated by the
  // azimuth like ours.
  struct Case {
    std::vector<double> params;
    std::string def;
    std::vector<std::pair<double, double>> points;
  };
  const Case form_b_cases[] = {
      {form_b(kClarkeA, kClarkeEs, 0.9996, 30, -100, 40, 500000, 1000000),
       "+proj=omerc +no_uoff +lat_0=40 +lonc=-100 +alpha=30 +gamma=30 +k=0.9996 +x_0=500000 +y_0=1000000",
       {{-100, 40}, {-103.5, 37.2}, {-96, 44.5}, {-101, 41}}},
      {form_b(kClarkeA, kClarkeEs, 1.0, -36.8698976, -133.6666667, 57, 5000000, -5000000),
       "+proj=omerc +no_uoff +lat_0=57 +lonc=-133.6666667 +alpha=-36.8698976 +gamma=-36.8698976 +k=1 "
       "+x_0=5000000 +y_0=-5000000",
       {{-134, 55}, {-131, 56}}},
  };
  for (const Case& c : form_b_cases) {
    for (auto [lon, lat] : c.points) {
      double ex = 0, ey = 0, xy[2] = {0, 0}, ll[2] = {0, 0};
      ASSERT_TRUE(oracle(c.def, lon, lat, ex, ey)) << c.def;
      ASSERT_EQ(fwd(c.params, lon, lat, xy), 0);
      EXPECT_NEAR(xy[0], ex, 1e-3) << c.def << " at " << lon << " " << lat;
      EXPECT_NEAR(xy[1], ey, 1e-3) << c.def << " at " << lon << " " << lat;
      ASSERT_EQ(inv(c.params, ex, ey, ll), 0);
      EXPECT_NEAR(ll[0], lon, 1e-8);
      EXPECT_NEAR(ll[1], lat, 1e-8);
    }
  }
  // Format A: the oracle's two-point form moves its origin along the line
  // when it rotates, so compare with its unrotated (u, v) form: distances
  // from the natural origin and between the points do not depend on the
  // rotation.
  const Case form_a_cases[] = {
      {form_a(kClarkeA, kClarkeEs, 0.9996, 40, -110, 35, -95, 45, 0, 0),
       "+proj=omerc +no_rot +no_uoff +lat_0=40 +lon_1=-110 +lat_1=35 +lon_2=-95 +lat_2=45 +k=0.9996",
       {{-100, 40}, {-108, 36}, {-97, 44}, {-102, 42}}},
      // The central line crosses the 180th meridian.
      {form_a(kClarkeA, kClarkeEs, 1.0, 52, 170, 50, -170, 55, 0, 0),
       "+proj=omerc +no_rot +no_uoff +lat_0=52 +lon_1=170 +lat_1=50 +lon_2=-170 +lat_2=55 +k=1",
       {{178, 52}, {-178, 53}, {172, 50.5}, {-172, 54.5}}},
  };
  for (const Case& c : form_a_cases) {
    std::vector<std::pair<double, double>> ours, theirs;
    for (auto [lon, lat] : c.points) {
      double ex = 0, ey = 0, xy[2] = {0, 0}, ll[2] = {0, 0};
      ASSERT_TRUE(oracle(c.def, lon, lat, ex, ey)) << c.def;
      ASSERT_EQ(fwd(c.params, lon, lat, xy), 0);
      ours.emplace_back(xy[0], xy[1]);
      theirs.emplace_back(ex, ey);
      EXPECT_NEAR(std::hypot(xy[0], xy[1]), std::hypot(ex, ey), 1e-3) << c.def << " at " << lon << " " << lat;
      ASSERT_EQ(inv(c.params, xy[0], xy[1], ll), 0);
      EXPECT_NEAR(ll[0], lon, 1e-8);
      EXPECT_NEAR(ll[1], lat, 1e-8);
    }
    for (size_t i = 1; i < ours.size(); ++i)
      EXPECT_NEAR(std::hypot(ours[i].first - ours[0].first, ours[i].second - ours[0].second),
                  std::hypot(theirs[i].first - theirs[0].first, theirs[i].second - theirs[0].second), 1e-3)
          << c.def;
  }
}
