// Stereographic (32), gnomonic (27), Hammer-Aitoff (34), Gall (35) and the
// simple conic (36): their special points and failures, round trips, and
// the independent tool as an oracle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ext_support.h"
#include "projection/extended/extended.h"
#include "projection/extended/numeric.h"
#include "vkbase/messages.h"

namespace {

// Checks five map projections by running points forward and back and, where the proj tool is
// installed, by comparing the plane coordinates with its output. A test writes projection
// parameters into the p array of a Side by index, then calls fwd and inv, which return a status
// and fill their last two arguments. Special points and refusals have expected values written in
// the tests, so they run without the tool. Each test reports itself skipped only at its end, after
// those checks have run. Angles are radians for a Side but degrees in point lists and tool
// arguments.
constexpr const char* kNoProj = "proj (proj-bin) is not installed: the projections were not compared with it";

using exttest::kDeg;
using exttest::kPi;
using exttest::Side;

// Sphere radius in metres. It must equal the +R value in the tool arguments, since expected
// coordinates below are multiples of it.
constexpr double R = 6370997.0;

// Round trips and, when the tool is installed, its map of the same points.
void check(Side& s, const std::string& oracle, const std::vector<std::array<double, 2>>& pts,
           double metres, double radians) {
  // Forward results stay in the order of pts, because the tool's answers are matched to them by
  // index.
  std::vector<std::array<double, 2>> xy;
  for (const auto& [lon, lat] : pts) {
    double x = 0, y = 0, l = 0, f = 0;
    // A failed ASSERT here leaves only this helper; the calling test carries on with its next
    // statement.
    ASSERT_EQ(s.fwd(lon * kDeg, lat * kDeg, x, y), 0) << s.code << " " << lon << " " << lat;
    ASSERT_EQ(s.inv(x, y, l, f), 0) << s.code << " " << lon << " " << lat;
    EXPECT_NEAR(f, lat * kDeg, radians) << s.code << " " << lon << " " << lat;
    // Longitudes a full turn apart count as equal: 190 degrees in and -170 back differ by 360,
    // which the remainder reduces to 0.
    EXPECT_NEAR(std::remainder(l - lon * kDeg, 2 * kPi), 0, radians) << s.code << " " << lon << " " << lat;
    xy.push_back({x, y});
  }
  if (oracle.empty() || !testsupport::have_tool("proj")) return;
  const auto ref = exttest::proj_batch(oracle, pts);
  for (size_t i = 0; i < pts.size(); ++i) {
    ASSERT_TRUE(ref[i].has_value()) << oracle;
    EXPECT_NEAR(xy[i][0], (*ref[i])[0], metres) << s.code << " " << pts[i][0] << " " << pts[i][1];
    EXPECT_NEAR(xy[i][1], (*ref[i])[1], metres) << s.code << " " << pts[i][0] << " " << pts[i][1];
  }
}

TEST(ExtStereographic, ObliqueOnSphereAndEllipsoid) {
  Side eq(32, -19);  // the 6370997 sphere on the ellipsoid path, e = 0
  eq.p[2] = 0;
  eq.p[3] = 0;
  eq.p[6] = 1;
  double x = 9, y = 9, l = 0, f = 0;
  ASSERT_EQ(eq.fwd(0, 0, x, y), 0);
  EXPECT_NEAR(x, 0, 1e-9);
  EXPECT_NEAR(y, 0, 1e-9);
  // The offset is 0.005 m long, about 8e-10 radian on this sphere. The exact comparisons therefore
  // hold only if the centre itself is returned, not a computed position near it.
  ASSERT_EQ(eq.inv(0.004, -0.003, l, f), 0);  // within 0.01 m: the centre
  EXPECT_EQ(l, 0);
  EXPECT_EQ(f, 0);
  ASSERT_EQ(eq.fwd(kPi / 2, 0, x, y), 0);
  // A quarter turn from the centre gives 2 R tan(45 degrees), which is 12741994 m.
  EXPECT_NEAR(x, 2 * R, 1e-6);  // K = 2 a k0 on the equatorial view
  EXPECT_EQ(eq.fwd(kPi, 0, x, y), 11);  // the point opposite the centre

  Side s(32, 0);
  s.p[2] = -100 * kDeg;
  s.p[3] = 40 * kDeg;
  s.p[6] = 0.9999;
  check(s, "+proj=stere +a=6378206.4 +b=6356583.8 +lat_0=40 +lon_0=-100 +k_0=0.9999",
        {{-100, 40}, {-90, 45}, {-120, 20}, {-60, 70}, {-100, -10}, {0, 30}}, 1e-3, 1e-9);
  if (!testsupport::have_tool("proj")) GTEST_SKIP() << kNoProj;
}

TEST(ExtStereographic, PolarViews) {
  Side n(32, 8);
  n.p[2] = -45 * kDeg;
  n.p[3] = kPi / 2;
  // In both polar setups p[4] carries the sign of the pole held in p[3]. Here p[5] pairs with
  // +lat_ts=70 in the tool arguments.
  n.p[4] = 1;
  n.p[5] = 70 * kDeg;
  n.p[6] = 1;
  check(n, "+proj=stere +a=6378137 +b=6356752.31414 +lat_0=90 +lat_ts=70 +lon_0=-45",
        {{-45, 60}, {0, 80}, {100, 45}, {-170, 89}, {30, -30}}, 1e-3, 1e-9);
  double x = 0, y = 0;
  EXPECT_EQ(n.fwd(0, -kPi / 2, x, y), 11);  // the opposite pole

  // South view, true scale at the pole with k0 = 0.994.
  Side s(32, 8);
  s.p[2] = 0.2;
  s.p[3] = -kPi / 2;
  s.p[4] = -1;
  // With p[5] at the pole itself, the scale comes from p[6], matching +k_0=0.994 below.
  s.p[5] = -kPi / 2;
  s.p[6] = 0.994;
  ASSERT_EQ(s.fwd(0.7, -kPi / 2, x, y), 0);
  EXPECT_NEAR(x, 0, 1e-9);
  EXPECT_NEAR(y, 0, 1e-9);
  ASSERT_EQ(s.fwd(0.2 + 0.5, -1.2, x, y), 0);
  const double rho = std::hypot(x, y);
  // Longitude 0.7 lies 0.5 east of the central meridian 0.2. In the south view that meridian runs
  // up the map, so y is plus rho times the cosine.
  EXPECT_NEAR(x, rho * std::sin(0.5), 1e-6);
  EXPECT_NEAR(y, rho * std::cos(0.5), 1e-6);
  double l = 0, f = 0;
  ASSERT_EQ(s.inv(0, 0, l, f), 0);
  // Every longitude meets at the pole, so the inverse answers with the central meridian.
  EXPECT_NEAR(l, 0.2, 1e-15);
  EXPECT_EQ(f, -kPi / 2);
  check(s, "+proj=stere +a=6378137 +b=6356752.31414 +lat_0=-90 +lon_0=11.459155902616464 +k_0=0.994",
        {{11, -60}, {100, -80}, {-120, -45}, {170, -89}}, 1e-3, 1e-9);
  EXPECT_EQ(s.fwd(0.3, kPi / 2, x, y), 11);
  if (!testsupport::have_tool("proj")) GTEST_SKIP() << kNoProj;
}

TEST(ExtGnomonic, HorizonCentreAndOracle) {
  Side s(27);
  s.p[2] = 0.5;
  s.p[3] = 0.6;
  double x = 3, y = 4, l = 0, f = 0;
  ASSERT_EQ(s.fwd(0.5, 0.6, x, y), 0);
  EXPECT_NEAR(x, 0, 1e-9);
  EXPECT_NEAR(y, 0, 1e-9);
  ASSERT_EQ(s.inv(2, 2, l, f), 0);  // within the 10 square metres: the centre
  EXPECT_EQ(l, 0.5);
  EXPECT_EQ(f, 0.6);
  // Marker value: the two refused calls below must leave x as it was.
  x = 3;
  EXPECT_EQ(s.fwd(0.5, 0.6 - kPi / 2, x, y), 11);  // 90 degrees away
  EXPECT_EQ(s.fwd(0.5 + kPi, -0.6, x, y), 11);     // beyond the horizon
  EXPECT_EQ(x, 3);
  check(s, "+proj=gnom +R=6370997 +lon_0=28.64788975654116 +lat_0=34.37746770784939",
        {{28, 34}, {40, 50}, {0, 20}, {70, 60}, {-10, 10}}, 1e-3, 1e-9);
  if (!testsupport::have_tool("proj")) GTEST_SKIP() << kNoProj;
}

TEST(ExtHammerAitoff, SpecialPointsAndOracle) {
  Side s(34);
  s.p[2] = 0.3;
  double x = 0, y = 0, l = 0, f = 0;
  ASSERT_EQ(s.fwd(0.3, kPi / 2, x, y), 0);
  EXPECT_NEAR(x, 0, 1e-6);
  EXPECT_NEAR(y, R * std::sqrt(2.0), 1e-6);
  // The point opposite the centre lies on the boundary: the halved
  // longitude difference keeps the denominator at 1.
  ASSERT_EQ(s.fwd(0.3 + kPi, 0, x, y), 0);
  // With the difference halved to 90 degrees, the denominator is 1 + cos(90 degrees) = 1, and x is
  // about 18019900 m.
  EXPECT_NEAR(x, 2 * std::sqrt(2.0) * R, 1e-6);
  EXPECT_NEAR(y, 0, 1e-6);
  ASSERT_EQ(s.inv(0, 0, l, f), 0);
  EXPECT_EQ(l, 0.3);
  EXPECT_EQ(f, 0);
  EXPECT_EQ(s.inv(0, 2.5 * R, l, f), 11);  // beyond twice the radius
  check(s, "+proj=hammer +R=6370997 +lon_0=17.188733853924695",
        {{17, 0}, {100, 45}, {-150, -60}, {190, 80}, {0, -89}}, 1e-3, 1e-9);
  if (!testsupport::have_tool("proj")) GTEST_SKIP() << kNoProj;
}

TEST(ExtGall, Oracle) {
  Side s(35);
  s.p[2] = -0.4;
  check(s, "+proj=gall +R=6370997 +lon_0=-22.918311805232928",
        {{0, 0}, {100, 45}, {-150, -60}, {150, 89}, {-22.9, -89}}, 1e-3, 1e-12);
  if (!testsupport::have_tool("proj")) GTEST_SKIP() << kNoProj;
}

TEST(ExtSimpleConic, FormsHemispheresAndOracle) {
  std::string last;
  // The sink holds a reference to the local string, so it must be removed before the test returns.
  // An ASSERT added before the removal could return early and leave it installed.
  mes_set_sink([&](int, const std::string& m) { last = m; });
  double x = 0, y = 0, l = 0, f = 0;
  Side eq(36);
  eq.p[3] = 0;
  eq.p[14] = 1;
  EXPECT_EQ(eq.fwd(0, 0.1, x, y), 12);
  EXPECT_EQ(last, "Error: (ISCONI) A standard parallel is on the equator.");
  Side same(36);
  same.p[3] = 0.5;
  // Parallels of equal size on opposite sides of the equator are refused with the same message as
  // identical ones.
  same.p[5] = -0.5;
  same.p[14] = -1;
  EXPECT_EQ(same.fwd(0, 0.6, x, y), 12);
  EXPECT_EQ(last, "Error: (ISCONI) The two standard parallels are equal.");
  mes_set_sink(nullptr);

  Side one(36);
  one.p[2] = 0.2;
  one.p[3] = 0.5;
  // Form 1 uses the single parallel in p[3]; form -1 uses two, in p[3] and p[5].
  one.p[14] = 1;
  EXPECT_EQ(one.fwd(0.3, -0.1, x, y), 11);  // the other hemisphere
  ASSERT_EQ(one.fwd(0.3, 0, x, y), 0);        // the equator is accepted
  ASSERT_EQ(one.fwd(0.2, 0.5, x, y), 0);      // origin: first parallel, centre
  EXPECT_NEAR(x, 0, 1e-9);
  EXPECT_NEAR(y, 0, 1e-9);

  // The tool's equidistant conic puts its origin at latitude 0: compare
  // positions relative to the image of the first parallel's centre.
  struct Form {
    // These names count from one, so p4 goes into p[3] and p6 into p[5]. Both are radians and must
    // match the degrees in the tool arguments: 0.4 is 22.918.
    double p4, p6, form;
    const char* oracle;
  } forms[] = {
      {0.5, 0, 1, "+proj=eqdc +R=6370997 +lat_1=28.64788975654116 +lat_2=28.64788975654116 +lon_0=10"},
      {0.4, 0.9, -1, "+proj=eqdc +R=6370997 +lat_1=22.918311805232928 +lat_2=51.56620156177409 +lon_0=10"},
      {-0.4, -0.9, -1, "+proj=eqdc +R=6370997 +lat_1=-22.918311805232928 +lat_2=-51.56620156177409 +lon_0=10"},
  };
  for (const Form& fm : forms) {
    Side s(36);
    s.p[2] = 10 * kDeg;
    s.p[3] = fm.p4;
    s.p[5] = fm.p6;
    s.p[14] = fm.form;
    // Moves the test latitudes into the hemisphere of the parallels, as the other one is refused.
    const double sign = fm.p4 > 0 ? 1 : -1;
    std::vector<std::array<double, 2>> pts = {{10, fm.p4 / kDeg}, {40, 30 * sign}, {-30, 60 * sign},
                                              {100, 10 * sign}, {10, 85 * sign}};
    std::vector<std::array<double, 2>> xy;
    for (const auto& [lon, lat] : pts) {
      ASSERT_EQ(s.fwd(lon * kDeg, lat * kDeg, x, y), 0);
      ASSERT_EQ(s.inv(x, y, l, f), 0);
      EXPECT_NEAR(l, lon * kDeg, 1e-12);
      EXPECT_NEAR(f, lat * kDeg, 1e-12);
      xy.push_back({x, y});
    }
    if (!testsupport::have_tool("proj")) continue;
    const auto ref = exttest::proj_batch(fm.oracle, pts);
    // Point 0 is the reference that both sides subtract, so comparing it with itself would prove
    // nothing.
    for (size_t i = 1; i < pts.size(); ++i) {
      ASSERT_TRUE(ref[i].has_value());
      EXPECT_NEAR(xy[i][0] - xy[0][0], (*ref[i])[0] - (*ref[0])[0], 1e-3) << fm.p4 << " " << i;
      EXPECT_NEAR(xy[i][1] - xy[0][1], (*ref[i])[1] - (*ref[0])[1], 1e-3) << fm.p4 << " " << i;
    }
  }
  if (!testsupport::have_tool("proj")) GTEST_SKIP() << kNoProj;
}

}  // namespace
