// State plane zone lookups, the zone table's rows, the delegation to the
// zone's projection and, with cs2cs installed, a point in every zone
// against the zone's published definition.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "projection/core/core.h"
#include "projection/core/state_plane.h"
#include "support/capture.h"
#include "support/test_support.h"
#include "vkbase/messages.h"

namespace {

constexpr double kDeg = M_PI / 180.0;

struct Lookup {
  int zone, type, error;
  double p[9];
};

Lookup lookup(int zone, int datum) {
  Lookup l{zone, -9, -9, {}};
  SPDATA(l.zone, datum, l.type, l.p, l.error);
  return l;
}

// Packed DMS to radians.
double rad(double packed) {
  double m = std::fabs(packed);
  double d = std::trunc(m / 10000), mi = std::trunc((m - d * 10000) / 100), s = m - d * 10000 - mi * 100;
  double v = (d + mi / 60 + s / 3600) * kDeg;
  return packed < 0 ? -v : v;
}

}  // namespace

TEST(StatePlaneLookup, FipsAndOldCodes) {
  Capture cap;
  Lookup a = lookup(10101, 0);
  EXPECT_EQ(a.error, 0);
  EXPECT_EQ(a.type, 1);
  EXPECT_EQ(a.zone, 101);
  EXPECT_EQ(a.p[0], 6378206.4);
  EXPECT_EQ(a.p[1], 0.006768657997291094);
  EXPECT_EQ(a.p[7], 152400.3048006096);
  for (int datum : {1, 2}) {
    Lookup b = lookup(10101, datum);
    EXPECT_EQ(b.error, 0);
    EXPECT_EQ(b.p[0], 6378137.0);
    EXPECT_EQ(b.p[1], 0.0066943800229);
    EXPECT_EQ(b.p[7], 200000.0);
  }
  // 2500 is a NAD 1983 code only, 2501 a NAD 1927 one.
  EXPECT_EQ(lookup(12500, 1).error, 0);
  EXPECT_EQ(lookup(12500, 2).error, 0);
  Lookup c = lookup(12500, 0);
  EXPECT_EQ(c.error, -1);
  EXPECT_TRUE(cap.has("Zone 2500 was not found.")) << cap.lines.back();
  EXPECT_EQ(lookup(12501, 0).error, 0);
  EXPECT_EQ(lookup(12501, 1).error, -1);
  // Old codes: a multiple of 100 is taken as the zone + 1.
  Lookup d = lookup(3100, 0);
  EXPECT_EQ(d.error, 0);
  EXPECT_EQ(d.zone, 3101);
  EXPECT_EQ(d.p[2], -855000.0);
  Lookup e = lookup(3101, 1);
  EXPECT_EQ(e.p[7], 200000.0);
  // A bad datum index: no FIPS column matches; an old code finds its row
  // and then fails on the datum.
  EXPECT_EQ(lookup(10101, 3).error, -1);
  cap.lines.clear();
  EXPECT_EQ(lookup(3101, 3).error, -2);
  EXPECT_TRUE(cap.has("Bad datum code."));
  // The row without keys is never found.
  EXPECT_EQ(lookup(9999, 0).error, -1);
}

TEST(StatePlaneTable, TellingRowsAndTheRowsWhoseDefinitionsDiffer) {
  struct Row {
    int fips;
    double p[7];  // P3..P9, NAD 1927
  };
  const Row rows[] = {
      {101, {-855000.0, 0.99996, 0, 0, 303000.0, 152400.3048006096, 0}},
      {5010, {-1760000.0, 1.0, 535000.0, 515000.0, 510000.0, 914401.8288036576, 0}},
      {5300, {-1700000.0, 1.0, -141600.0, -141600.0, -141600.0, 152400.3048006096, 95169.31165862332}},
      {407, {-1182000.0, 1.0, 342500.0, 335200.0, 340800.0, 1276106.450596901, 1268253.006858014}},
      {5001, {-1334000.0, 0.9999, 0, -365211.6315, 570000.0, 5000000.0, -5000000.0}},
      {5400, {1444455.50254, 132820.87887, 50000.0, 50000.0, 0, 0, 0}},
  };
  for (const Row& r : rows) {
    Lookup l = lookup(10000 + r.fips, 0);
    ASSERT_EQ(l.error, 0) << r.fips;
    for (int i = 0; i < 7; ++i) EXPECT_NEAR(l.p[i + 2], r.p[i], 1e-8 * std::max(1.0, std::fabs(r.p[i]))) << r.fips << " P" << i + 3;
  }
  EXPECT_EQ(lookup(10101, 1).p[7], 200000.0);
  EXPECT_EQ(lookup(15010, 1).p[7], 1000000.0);

  std::set<int> differ;
  int nad27 = 0, nad83 = 0;
  for (const SpZone& z : state_plane_zones) {
    if (z.fips27 != -1) {
      EXPECT_EQ(z.p27[0], 6378206.4) << z.fips27;
    }
    if (z.fips83 != -1) {
      EXPECT_EQ(z.p83[0], 6378137.0) << z.fips83;
    }
    nad27 += z.fips27 != -1;
    nad83 += z.fips83 != -1;
    for (int i = 2; i < 7; ++i)
      if (std::fabs(z.p27[i] - z.p83[i]) > 1e-9) differ.insert(z.fips83);
  }
  EXPECT_EQ(nad27, 134);
  EXPECT_EQ(nad83, 134);
  const std::set<int> expect = {1701, 1702, 1703, 1801, 1900, 2112, 2113, 2301, 2302, 2500, 2502, 2503, 2600,
                                2602, 2900, 3101, 3104, 3900, 3902, 4100, 4202, 4901, 4902, 4903, 4904};
  EXPECT_EQ(differ, expect);
  // The old Michigan zones keep their transverse Mercator shape under NAD
  // 1983, typed Lambert in 2102 and 2103; 2101 has no false easting there.
  EXPECT_EQ(lookup(12102, 1).type, 2);
  EXPECT_EQ(lookup(12101, 1).type, 1);
  EXPECT_EQ(lookup(12101, 1).p[7], 0.0);
}

TEST(StatePlaneProjection, DatumCheckAndDelegation) {
  Capture cap;
  double params[15] = {};
  double geo[2] = {-86.0 * kDeg, 32.0 * kDeg}, xy[2] = {0, 0};
  int key = 0, zone = 10101, datum = 4, status = 0;
  PF02Z0(key, zone, params, xy, geo, datum, status);
  EXPECT_EQ(status, 201);
  EXPECT_TRUE(cap.has("Output Datum not set"));
  EXPECT_EQ(key, 0);
  cap.lines.clear();
  PI02Z0(key, zone, params, xy, geo, datum, status);
  EXPECT_EQ(status, 201);
  EXPECT_TRUE(cap.has("Input Datum not set"));
  datum = 1;
  zone = 12500;
  PF02Z0(key, zone, params, xy, geo, datum, status);
  EXPECT_EQ(status, 201);
  EXPECT_EQ(zone, 12500);  // the caller's zone is never changed

  // Each zone type reaches its projection's routine with the built set.
  struct Case {
    int zone;
    CoreProjection forward;
    double lon, lat;
  };
  const Case cases[] = {{15400, PF07Z0, 144.8, 13.5}, {15001, PF20Z0, -134.0, 55.0},
                        {10101, PF09Z0, -85.5, 31.5}, {10301, PF04Z0, -92.5, 35.5}};
  for (const Case& c : cases) {
    datum = 1;
    zone = c.zone;
    key = 0;
    double g[2] = {c.lon * kDeg, c.lat * kDeg}, sp[2] = {0, 0};
    PF02Z0(key, zone, params, sp, g, datum, status);
    ASSERT_EQ(status, 0) << c.zone;
    EXPECT_EQ(key, c.zone);
    double back[2] = {0, 0};
    int k2 = 0;
    PI02Z0(k2, zone, params, sp, back, datum, status);
    ASSERT_EQ(status, 0);
    EXPECT_NEAR(back[0], g[0], 1e-10);
    EXPECT_NEAR(back[1], g[1], 1e-10);
    // The same point through the delegated routine on a set built by hand.
    Lookup l = lookup(c.zone, 0);
    double set[15] = {l.p[0], l.p[1]};
    if (l.type == 3) {
      set[4] = l.p[2]; set[5] = l.p[3]; set[6] = l.p[4]; set[7] = l.p[5];
    } else if (l.type == 4) {
      set[2] = l.p[3]; set[3] = l.p[5]; set[4] = l.p[2]; set[5] = l.p[6]; set[6] = l.p[7]; set[7] = l.p[8];
      set[12] = 1.0;
    } else if (l.type == 2) {
      set[2] = l.p[5]; set[3] = l.p[4]; set[4] = l.p[2]; set[5] = l.p[6]; set[6] = l.p[7]; set[7] = l.p[8];
    } else {
      set[2] = l.p[3]; set[4] = l.p[2]; set[5] = l.p[6]; set[6] = l.p[7]; set[7] = l.p[8];
    }
    int k3 = 0, z3 = 77;
    double d[2] = {0, 0};
    c.forward(k3, z3, set, d, g, status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(d[0], sp[0]) << c.zone;
    EXPECT_EQ(d[1], sp[1]) << c.zone;
  }

  // A user spheroid in parameters 1 and 2 replaces the table's.
  double sphere[15] = {6370997.0, -1.0};
  double g[2] = {-85.5 * kDeg, 31.5 * kDeg}, a[2], b[2];
  key = 0;
  zone = 10101;
  PF02Z0(key, zone, params, a, g, datum, status);
  key = 0;
  PF02Z0(key, zone, sphere, b, g, datum, status);
  EXPECT_EQ(status, 0);
  EXPECT_GT(std::hypot(a[0] - b[0], a[1] - b[1]), 100.0);

  // NAD 1983 rows 2102 and 2103 are typed Lambert with a transverse
  // Mercator shape: equal standard parallels, the Lambert routine's failure.
  key = 0;
  zone = 12102;
  datum = 2;
  g[0] = -85.7 * kDeg;
  g[1] = 43.0 * kDeg;
  PF02Z0(key, zone, params, a, g, datum, status);
  EXPECT_EQ(status, 401);
}

// A point in every zone against its EPSG definition through cs2cs.
TEST(StatePlaneProjection, EveryZoneAgreesWithItsPublishedDefinition) {
  if (!testsupport::have_tool("cs2cs")) GTEST_SKIP() << "cs2cs (proj-bin) is not installed";
  std::ifstream in(testsupport::data("stateplane/zone_crs.txt"));
  ASSERT_TRUE(in.good());
  testsupport::TempDir tmp("stateplane");
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    int datum = 0, fips = 0, crs = 0;
    f >> datum >> fips >> crs;
    int idx = datum == 27 ? 0 : 1;
    Lookup l = lookup(10000 + fips, idx);
    ASSERT_EQ(l.error, 0) << line;
    // Near the zone's origin: a little east of its meridian and north of
    // its origin latitude.
    double lon = rad(l.p[2]) / kDeg + 0.4;
    double lat = (l.type == 3 ? rad(l.p[3]) : rad(l.p[6])) / kDeg + 0.6;
    if (l.type == 2) lat = rad(l.p[5]) / kDeg + 0.3;  // the southern standard parallel
    double params[15] = {};
    double g[2] = {lon * kDeg, lat * kDeg}, sp[2] = {0, 0};
    int key = 0, zone = 10000 + fips, dat = idx + 1, status = 0;
    PF02Z0(key, zone, params, sp, g, dat, status);
    ASSERT_EQ(status, 0) << line;

    // cs2cs reads latitude and longitude and answers in the system's own
    // unit, easting first.
    std::string base = datum == 27 ? "EPSG:4267" : "EPSG:4269";
    char buf[256];
    std::snprintf(buf, sizeof buf, "echo '%.12f %.12f' | cs2cs -f %%.6f %s EPSG:%d 2>/dev/null", lat, lon,
                  base.c_str(), crs);
    FILE* p = popen(buf, "r");
    ASSERT_NE(p, nullptr);
    double e = 0, n = 0;
    int got = std::fscanf(p, "%lf %lf", &e, &n);
    pclose(p);
    ASSERT_EQ(got, 2) << buf;
    // The system's unit: NAD 1927 systems are in US survey feet.
    double unit = datum == 27 ? 0.3048006096012192 : 1.0;
    EXPECT_NEAR(e * unit, sp[0], 0.01) << line;
    EXPECT_NEAR(n * unit, sp[1], 0.01) << line;
    ++checked;
  }
  EXPECT_GT(checked, 240);
}

TEST(StatePlaneProjection, SameZoneOnTheOtherDatumIsSetUpAgain) {
  Capture cap;
  double params[15] = {};
  const double lon = -86.0 * kDeg, lat = 32.0 * kDeg;
  auto project = [&](int datum, int& key) {
    int zone = 10101, status = 0;
    double g[2] = {lon, lat}, xy[2] = {0, 0};
    PF02Z0(key, zone, params, xy, g, datum, status);
    EXPECT_EQ(status, 0);
    return std::pair<double, double>(xy[0], xy[1]);
  };
  int fresh27 = 0, fresh83 = 0;
  auto nad27 = project(1, fresh27);
  auto nad83 = project(2, fresh83);
  ASSERT_GT(std::fabs(nad27.first - nad83.first), 1.0);  // the datums differ by far more than a metre
  // One key carried from NAD 1927 to NAD 1983 and back, as a display side keeps it.
  int key = 0;
  EXPECT_EQ(project(1, key), nad27);
  EXPECT_EQ(project(2, key), nad83);
  EXPECT_EQ(project(1, key), nad27);
}
