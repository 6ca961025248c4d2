// The point tool's file mode: two projection files as the language writes
// them (no Zone line, units of every kind), pairs through the display
// projection, checked against cs2cs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cs2cs_oracle.h"
#include "support/test_support.h"

namespace {

using Points = std::vector<std::pair<double, double>>;

const char* const kGeoDD = "Projection GEOGRAPHIC\nUnits DD\nSpheroid GRS80\nParameters\n";

struct FileCase {
  const char* name;
  std::string source, target;  // projection files
  std::string cs2cs;           // the same transformation for cs2cs
  Points points;               // in the source file's units
  double tolerance;            // in the target's units
};

testsupport::RunResult project(const testsupport::TempDir& dir, const std::string& source,
                               const std::string& target, const std::string& pairs) {
  testsupport::write_file(dir / "in.prj", source);
  testsupport::write_file(dir / "out.prj", target);
  testsupport::write_file(dir / "pairs.txt", pairs);
  const std::string cmd = testsupport::bin("project_points").string() + " in.prj out.prj < pairs.txt";
  return testsupport::run({"/bin/sh", "-c", cmd}, dir.path());
}

testsupport::RunResult project(const testsupport::TempDir& dir, const std::string& source,
                               const std::string& target, const Points& points) {
  std::ostringstream in;
  in.precision(17);
  for (auto& p : points) in << p.first << " " << p.second << "\n";
  return project(dir, source, target, in.str());
}

TEST(ProjectPoints, FileModeAgreesWithCs2cs) {
  if (!testsupport::have_tool("cs2cs")) GTEST_SKIP() << "cs2cs (proj-bin) not installed";
  const std::string lambert =
      "Projection LAMBERT\nUnits METERS\nSpheroid GRS80\nParameters\n33 0 0\n45 0 0\n-96 0 0\n23 0 0\n0\n0\n";
  const std::string lambert_feet =
      "Projection LAMBERT\nUnits FEET\nSpheroid GRS80\nParameters\n33 0 0\n45 0 0\n-96 0 0\n23 0 0\n0\n0\n";
  const std::string lcc = "+proj=lcc +lat_1=33 +lat_2=45 +lon_0=-96 +lat_0=23 +ellps=GRS80";
  const std::string laea_file =
      "Projection LAMBERT_AZIMUTHAL\nUnits METERS\nParameters\n6370997\n-100 0 0\n45 0 0\n0\n0\n";
  const std::string laea = "+proj=laea +R=6370997 +lon_0=-100 +lat_0=45";
  const std::string sinu_file =
      "Projection SINUSOIDAL\nUnits METERS\nParameters\n6370997\n10 30 0\n1000\n-2000\n";
  const std::string sinu = "+proj=sinu +R=6370997 +lon_0=10.5 +x_0=1000 +y_0=-2000";
  const Points conus = {{-120, 48}, {-96, 23}, {-75.25, 38.5}, {-104.5, 31}, {-88, 45}};
  const Points world = {{-170, 80}, {10.5, 0}, {120, -45}, {-60, 20.75}, {179, -89}};
  const FileCase cases[] = {
      {"conic", kGeoDD, lambert, "+proj=longlat +ellps=GRS80 +to " + lcc, conus, 1e-3},
      {"conic in feet", kGeoDD, lambert_feet, "+proj=longlat +ellps=GRS80 +to " + lcc + " +units=us-ft", conus,
       1e-3},
      {"azimuthal", kGeoDD, laea_file, "+proj=longlat +R=6370997 +to " + laea, conus, 1e-3},
      {"azimuthal inverse", laea_file, kGeoDD, laea + " +to +proj=longlat +R=6370997",
       {{0, 0}, {-1500000, 800000}, {2000000, -2500000}, {300000, 1234567}}, 1e-9},
      {"world", kGeoDD, sinu_file, "+proj=longlat +R=6370997 +to " + sinu, world, 1e-3},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir("pptfile");
    auto r = project(dir, c.source, c.target, c.points);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const Points ours = pairs_of(r.out);
    auto ref = cs2cs_output("pptoracle", "-f %.10f " + c.cs2cs, c.points);
    ASSERT_TRUE(ref.has_value());
    const Points theirs = pairs_of(*ref);
    ASSERT_EQ(ours.size(), c.points.size()) << r.out;
    ASSERT_EQ(theirs.size(), c.points.size()) << *ref;
    for (size_t i = 0; i < ours.size(); ++i) {
      EXPECT_NEAR(ours[i].first, theirs[i].first, c.tolerance) << i;
      EXPECT_NEAR(ours[i].second, theirs[i].second, c.tolerance) << i;
    }
  }
}

// Worst difference between our pairs and cs2cs's for the same points.
double worst_against_cs2cs(const std::string& tag, const Points& ours, const std::string& args,
                           const Points& points) {
  auto ref = cs2cs_output(tag, "-f %.10f " + args, points);
  if (!ref.has_value()) return INFINITY;
  const Points theirs = pairs_of(*ref);
  if (ours.size() != points.size() || theirs.size() != points.size()) return INFINITY;
  double worst = 0;
  for (size_t i = 0; i < ours.size(); ++i)
    worst = std::fmax(worst, std::fmax(std::fabs(ours[i].first - theirs[i].first),
                                       std::fabs(ours[i].second - theirs[i].second)));
  return worst;  // NaN compares false: a non-number never passes
}

// The poles of a sinusoidal file: y' = R pi/2 is the pole (the longitude
// the central meridian's, whatever x' is), as cs2cs finds on the meridian;
// a metre beyond is refused. y' / R once rounded above pi/2 and was refused.
TEST(ProjectPoints, SinusoidalPolesAreReached) {
  if (!testsupport::have_tool("cs2cs")) GTEST_SKIP() << "cs2cs (proj-bin) not installed";
  const std::string sinu_file = "Projection SINUSOIDAL\nUnits METERS\nParameters\n6370997\n10 30 0\n1000\n-2000\n";
  const double pole = 6370997.0 * M_PI / 2;
  const Points meridian = {{1000, -2000 + pole}, {1000, -2000 - pole}};
  testsupport::TempDir dir("pptpole");
  auto r = project(dir, sinu_file, kGeoDD, meridian);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_LT(worst_against_cs2cs("pptpoleoracle", pairs_of(r.out),
                                "+proj=sinu +R=6370997 +lon_0=10.5 +x_0=1000 +y_0=-2000 +to +proj=longlat +R=6370997",
                                meridian),
            1e-9)
      << r.out;
  const Points off = {{1234, -2000 + pole}, {-50000, -2000 - pole}};
  r = project(dir, sinu_file, kGeoDD, off);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const Points ours = pairs_of(r.out);
  ASSERT_EQ(ours.size(), 2u) << r.out;
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_NEAR(ours[i].first, 10.5, 1e-9) << r.out;
    EXPECT_NEAR(ours[i].second, i == 0 ? 90 : -90, 1e-9) << r.out;
  }
  r = project(dir, sinu_file, kGeoDD, Points{{1000, -2000 + pole + 1}, {1000, -2000 - pole - 1}});
  EXPECT_EQ(r.out, "* *\n* *\n");
}

// Points over UTM zone 14 and its neighbours, both hemispheres.
const Points kZone14 = {{-99, 30}, {-100.5, 45.25}, {-97.2, 10.5}, {-101.9, 60}, {-98.25, -33.5}};

std::string geographic_with(const std::string& datum_lines) {
  return "Projection GEOGRAPHIC\nUnits DD\n" + datum_lines + "Parameters\n";
}
std::string utm14_with(const std::string& datum_lines) {
  return "Projection UTM\nZone 14\nUnits METERS\n" + datum_lines + "Parameters\n";
}

// Named datums of the datum parameter file, a user-defined one and NONE,
// each side's datum values kept apart: both sides' values once went to
// the first side, so every pair came out as -nan with exit 0.
TEST(ProjectPoints, FileModeDatumsAgreeWithCs2cs) {
  if (!testsupport::have_tool("cs2cs")) GTEST_SKIP() << "cs2cs (proj-bin) not installed";
  // The datum parameter file's records with their published shifts to
  // WGS 84, for cs2cs as position-vector values (the engine's rotations
  // turn the frame: the same rotation with the other sign).
  struct Named {
    const char* name;
    const char* earth;  // cs2cs ellipsoid
    const char* towgs84;
  };
  const Named named[] = {
      {"WGS72", "+a=6378135 +rf=298.26", "0,0,4.5,0,0,0.554,0.2263"},
      {"AUA", "+a=6378160 +rf=298.25", "-133,-48,148"},
      {"AUG", "+a=6378160 +rf=298.25", "-134,-48,149"},
      {"ANO", "+a=6378160 +rf=298.25", "-491,-22,435"},
      {"EUR", "+ellps=intl", "-87,-98,-121"},
      {"ED50", "+ellps=intl", "-87,-98,-121"},
      {"OGB", "+ellps=airy", "375,-111,431"},
      {"TOY", "+ellps=bessel", "-148,507,685"},
      {"CAP", "+a=6378249.145 +rf=293.465", "-136,-108,-292"},
      {"SAD69", "+a=6378160 +rf=298.25", "-57,1,-41"},
      {"PUK", "+ellps=krass", "28,-130,-95"},
  };
  const std::string wgs84_utm = utm14_with("Datum WGS84\n");
  const std::string to_wgs84_utm = " +to +proj=utm +zone=14 +ellps=WGS84 +towgs84=0,0,0";
  struct DatumCase {
    std::string name, source, target, cs2cs;
  };
  std::vector<DatumCase> cases = {
      {"WGS84 both sides", geographic_with("Datum WGS84\n"), wgs84_utm,
       "+proj=longlat +ellps=WGS84 +to +proj=utm +zone=14 +ellps=WGS84"},
      {"WGS84 to WGS72", geographic_with("Datum WGS84\n"), utm14_with("Datum WGS72\n"),
       "+proj=longlat +ellps=WGS84 +towgs84=0,0,0 +to +proj=utm +zone=14 +a=6378135 +rf=298.26 "
       "+towgs84=0,0,4.5,0,0,0.554,0.2263"},
      {"user-defined, seven values", geographic_with("Datum USER_DEFINED 100 -50 20 1 2 3 4\nSpheroid CLARKE1866\n"),
       wgs84_utm, "+proj=longlat +ellps=clrk66 +towgs84=100,-50,20,-1,-2,-3,4" + to_wgs84_utm},
      {"user-defined, three values and axes",
       geographic_with("Datum USER_DEFINED -87 -98 -121\nParameters 6378388 6356911.94613\n"), wgs84_utm,
       "+proj=longlat +ellps=intl +towgs84=-87,-98,-121" + to_wgs84_utm},
      {"user-defined, the same on both sides",
       geographic_with("Datum USER_DEFINED 100 -50 20\nSpheroid CLARKE1866\n"),
       utm14_with("Datum USER_DEFINED 100 -50 20\nSpheroid CLARKE1866\n"),
       "+proj=longlat +ellps=clrk66 +to +proj=utm +zone=14 +ellps=clrk66"},
      {"NONE", geographic_with("Datum NONE\nSpheroid GRS80\n"), utm14_with("Datum ED50\n"),
       "+proj=longlat +ellps=GRS80 +to +proj=utm +zone=14 +ellps=intl"},
  };
  for (const Named& n : named)
    cases.push_back({n.name, geographic_with(std::string("Datum ") + n.name + "\n"), wgs84_utm,
                     std::string("+proj=longlat ") + n.earth + " +towgs84=" + n.towgs84 + to_wgs84_utm});
  for (const DatumCase& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir("pptdatum");
    auto r = project(dir, c.source, c.target, kZone14);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out.find("nan"), std::string::npos) << r.out;
    EXPECT_LT(worst_against_cs2cs("pptdatumoracle", pairs_of(r.out), c.cs2cs, kZone14), 1e-3) << r.out;
  }
}

// The grid shifts between the North American datums, on grid sets made
// here with one longitude shift at every node (so that cs2cs gives the same
// shift as a prime meridian) and no latitude shift.
TEST(ProjectPoints, FileModeGridDatumsAgreeWithCs2cs) {
  if (!testsupport::have_tool("cs2cs")) GTEST_SKIP() << "cs2cs (proj-bin) not installed";
  testsupport::TempDir home("ppthome");
  const auto sets = home.path() / "share" / "datumshift";
  testsupport::fs::create_directories(sets);
  // Longitude shifts in seconds of arc, positive west.
  auto write_set = [&](const std::string& name, float shift) {
    auto be = [](std::string& s, uint32_t v) {
      for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    auto be_float = [&](std::string& s, float f) {
      uint32_t u;
      std::memcpy(&u, &f, sizeof u);
      be(s, u);
    };
    const int columns = 19, rows = 61;  // -106 to -88, -40 to 80: one by two degrees
    std::string def = "AREA            ", dat;
    be(def, 1);
    for (float v : {-106.0f, -40.0f, -88.0f, 80.0f}) be_float(def, v);
    be(def, columns);
    be(def, rows);
    for (int i = 0; i < columns * rows; ++i) {
      be_float(dat, shift);
      be_float(dat, 0.0f);
    }
    testsupport::write_file(sets / (name + ".def"), def);
    testsupport::write_file(sets / (name + ".dat"), dat);
  };
  write_set("nadcon", 3.6f);     // 0.001 degrees west
  write_set("hpgn", 7.2f);       // 0.002
  write_set("cnt", -10.8f);      // 0.003 east
  write_set("oldisland", 18.0f); // 0.005 west
  const std::string nad27 = "Datum NAD27\n", nad83 = "Datum NAD83\n";
  const std::string utm83 = " +to +proj=utm +zone=14 +ellps=GRS80";
  struct GridCase {
    const char* name;
    std::string source, target, cs2cs;
  } cases[] = {
      {"NAD27 to NAD83", geographic_with(nad27), utm14_with(nad83), "+proj=longlat +ellps=clrk66 +pm=-0.001" + utm83},
      {"NAD83 to NAD27", geographic_with(nad83), utm14_with(nad27),
       "+proj=longlat +ellps=GRS80 +to +proj=utm +zone=14 +ellps=clrk66 +pm=-0.001"},
      {"NAD27 to HPGN", geographic_with(nad27), utm14_with("Datum HPGN\n"),
       "+proj=longlat +ellps=clrk66 +pm=-0.003" + utm83},
      {"HPGN to NAD27", geographic_with("Datum HPGN\n"), utm14_with(nad27),
       "+proj=longlat +ellps=GRS80 +to +proj=utm +zone=14 +ellps=clrk66 +pm=-0.003"},
      {"NAD83 to HPGN", geographic_with(nad83), utm14_with("Datum HPGN\n"),
       "+proj=longlat +ellps=GRS80 +pm=-0.002" + utm83},
      {"NAD27 CNT to NAD83 CNT", geographic_with("Datum NAD27 CNT\n"), utm14_with("Datum NAD83 CNT\n"),
       "+proj=longlat +ellps=clrk66 +pm=0.003" + utm83},
      {"OLD_HAWAIIAN to NAD83", geographic_with("Datum OLD_HAWAIIAN\n"), utm14_with(nad83),
       "+proj=longlat +ellps=clrk66 +pm=-0.001" + utm83},
      {"ALASKAN_ISLANDS to NAD83", geographic_with("Datum ALASKAN_ISLANDS\n"), utm14_with(nad83),
       "+proj=longlat +ellps=clrk66 +pm=-0.005" + utm83},
      {"NAD83 to NAD83", geographic_with(nad83), utm14_with(nad83), "+proj=longlat +ellps=GRS80" + utm83},
  };
  for (const GridCase& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir("pptgrid");
    testsupport::write_file(dir / "in.prj", c.source);
    testsupport::write_file(dir / "out.prj", c.target);
    std::ostringstream in;
    in.precision(17);
    for (auto& p : kZone14) in << p.first << " " << p.second << "\n";
    testsupport::write_file(dir / "pairs.txt", in.str());
    const std::string cmd = testsupport::bin("project_points").string() + " in.prj out.prj < pairs.txt";
    auto r = testsupport::run({"/bin/sh", "-c", cmd}, dir.path(), {"QORHOME=" + home.path().string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_LT(worst_against_cs2cs("pptgridoracle", pairs_of(r.out), c.cs2cs, kZone14), 1e-3) << r.out;
  }
}

// Angular units the language names but numbers apart from the engine:
// packed DMS (DDDMMSS.SS) and decimal minutes, as source and as target.
TEST(ProjectPoints, FileModeAngularUnits) {
  const std::string dms = "Projection GEOGRAPHIC\nUnits DMS\nSpheroid GRS80\nParameters\n";
  const std::string dm = "Projection GEOGRAPHIC\nUnits DM\nSpheroid GRS80\nParameters\n";
  const std::string ds = "Projection GEOGRAPHIC\nUnits DS\nSpheroid GRS80\nParameters\n";
  struct UnitCase {
    const char* name;
    std::string source, target;
    std::pair<double, double> in, out;
    double tolerance;
  };
  const UnitCase cases[] = {
      {"DMS in", dms, kGeoDD, {-1003000.0, 402115.0}, {-100.5, 40.35416666666667}, 1e-12},
      {"DMS out", kGeoDD, dms, {-100.5, 40.35416666666667}, {-1003000.0, 402115.0}, 1e-6},
      {"DM in", dm, kGeoDD, {-6030.0, 2421.25}, {-100.5, 40.354166666666667}, 1e-12},
      // The display projection scales seconds to minutes by 0.01666666.
      {"DM out", kGeoDD, dm, {-100.5, 40.0}, {-6030.0 * 0.9999996, 2400.0 * 0.9999996}, 1e-9},
      {"DS in", ds, kGeoDD, {-361800.0, 144000.0}, {-100.5, 40.0}, 1e-12},
  };
  for (const UnitCase& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir("pptunits");
    auto r = project(dir, c.source, c.target, {c.in});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Points out = pairs_of(r.out);
    ASSERT_EQ(out.size(), 1u) << r.out << r.err;
    EXPECT_NEAR(out[0].first, c.out.first, c.tolerance);
    EXPECT_NEAR(out[0].second, c.out.second, c.tolerance);
  }
}

TEST(ProjectPoints, FileModeFailures) {
  testsupport::TempDir dir("pptfail");
  // A missing or unusable projection file stops the run with a message.
  testsupport::write_file(dir / "bad.prj", "Projection NOSUCH\nParameters\n");
  for (const char* target : {"missing.prj", "bad.prj"}) {
    SCOPED_TRACE(target);
    testsupport::write_file(dir / "in.prj", kGeoDD);
    const std::string cmd = testsupport::bin("project_points").string() + " in.prj " + target + " < /dev/null";
    auto r = testsupport::run({"/bin/sh", "-c", cmd}, dir.path());
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.err.find(std::string("no usable projection in ") + target), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // A pair the engine refuses (the far side of an orthographic view) and
  // a line that is no pair each give "* *"; the others are projected.
  const std::string ortho =
      "Projection ORTHOGRAPHIC\nUnits METERS\nParameters\n6370997\n-100 0 0\n45 0 0\n0\n0\n";
  auto r = project(dir, kGeoDD, ortho, std::string("-100 45\n80 -45\nnot a pair\n\n-100 45\n"));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const Points out = pairs_of(r.out);
  ASSERT_EQ(out.size(), 4u) << r.out;
  std::istringstream lines(r.out);
  std::string line;
  for (int i = 0; std::getline(lines, line); ++i) {
    if (i == 1 || i == 2) {
      EXPECT_EQ(line, "* *");
    } else {
      EXPECT_NEAR(out[i].first, 0.0, 1e-6) << line;
      EXPECT_NEAR(out[i].second, 0.0, 1e-6) << line;
    }
  }
}

// A pair of datums the engine has no shift between (each would pass
// unshifted, tens of metres off) is refused with both datums named, and
// nothing is printed; pairs it shifts or needs not shift are projected.
TEST(ProjectPoints, FileModeRefusesDatumsWithoutAShift) {
  struct Case {
    const char* source;
    const char* target;
    bool refused;
  };
  const Case cases[] = {
      {"NAD27", "WGS84", true},   {"WGS84", "NAD27", true}, {"NAD83", "WGS72", true},
      {"NAD27", "NAD83", false},  {"WGS84", "WGS84", false}, {"NONE", "NAD27", false},
  };
  for (const Case& c : cases) {
    for (bool utm : {false, true}) {
      SCOPED_TRACE(std::string(c.source) + " to " + c.target + (utm ? " UTM" : ""));
      testsupport::TempDir dir("pptnoshift");
      const std::string target = std::string("Datum ") + c.target + "\n";
      auto r = project(dir, geographic_with(std::string("Datum ") + c.source + "\n"),
                       utm ? utm14_with(target) : geographic_with(target), "-99 30\n");
      if (c.refused) {
        EXPECT_NE(r.exit_code, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(std::string("no datum shift from ") + c.source + " to " + c.target), std::string::npos)
            << r.err;
      } else {
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(pairs_of(r.out).size(), 1u) << r.out << r.err;
      }
    }
  }
}

// Geographic latitudes beyond the poles, infinities, NaNs and hexadecimal
// texts are no pair to project ("* *", as cs2cs prints): "0 91" once became
// a UTM point some 30,000 km south.
TEST(ProjectPoints, FileModeRefusesLatitudesBeyondThePolesAndNonNumbers) {
  testsupport::TempDir dir("pptrange");
  const std::string utm = "Projection UTM\nZone 31\nUnits METERS\nSpheroid GRS80\nParameters\n";
  const std::string dms = "Projection GEOGRAPHIC\nUnits DMS\nSpheroid GRS80\nParameters\n";
  struct Case {
    const char* name;
    std::string source;
    const char* line;
    bool refused;
  } cases[] = {
      {"north of the pole", kGeoDD, "0 91", true},         {"south of the pole", kGeoDD, "3 -90.5", true},
      {"NaN longitude", kGeoDD, "nan 10", true},           {"infinite latitude", kGeoDD, "3 inf", true},
      {"hexadecimal longitude", kGeoDD, "0x10 5", true},   {"hexadecimal latitude", kGeoDD, "3 0x10", true},
      {"packed DMS past the pole", dms, "0 910000", true}, {"an ordinary point", kGeoDD, "3 45", false},
      {"packed DMS", dms, "30000 450000", false},          {"signed", kGeoDD, "+3 +45", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto one = project(dir, c.source, utm, std::string(c.line) + "\n");
    ASSERT_EQ(one.exit_code, 0) << one.err;
    if (c.refused) {
      EXPECT_EQ(one.out, "* *\n");
    } else {
      const Points p = pairs_of(one.out);
      ASSERT_EQ(p.size(), 1u) << one.out;
      EXPECT_NEAR(p[0].first, 500000.0, 1.0);
      EXPECT_NEAR(p[0].second, 4982950.4, 1.0);
    }
  }
  if (testsupport::have_tool("cs2cs")) {
    auto ref = cs2cs_output("pptrangeoracle", "-f %.3f +proj=longlat +ellps=GRS80 +to +proj=utm +zone=31 +ellps=GRS80",
                            Points{{0, 91}, {3, 45}});
    ASSERT_TRUE(ref.has_value());
    EXPECT_EQ(ref->substr(0, 1), "*") << *ref;
  }
}

// Geographic pairs the display projection would not carry where they are:
// a longitude beyond the one turn the engine takes back (1e308 once came
// out as a finite point), the far pole of a Lambert cone (moved off the
// pole by the engine, it came out 2.7e10 m south), a pole moved off for
// any projected target, and a longitude beyond a half turn for a
// geographic target (held at the seam). cs2cs refuses the first two.
TEST(ProjectPoints, FileModeRefusesPairsOutOfRange) {
  testsupport::TempDir dir("pptdomain");
  const std::string lambert =
      "Projection LAMBERT\nUnits METERS\nSpheroid GRS80\nParameters\n33 0 0\n45 0 0\n-96 0 0\n23 0 0\n0\n0\n";
  const std::string lcc = "+proj=longlat +ellps=GRS80 +to +proj=lcc +lat_1=33 +lat_2=45 +lon_0=-96 +lat_0=23 +ellps=GRS80";
  const std::string rad = "Projection GEOGRAPHIC\nUnits RADIANS\nSpheroid GRS80\nParameters\n";
  struct Case {
    const char* name;
    std::string source, target;
    const char* line;
    bool refused;
  } cases[] = {
      {"longitude 1e308", kGeoDD, lambert, "1e308 30", true},
      {"longitude -1e308", kGeoDD, lambert, "-1e308 30", true},
      {"longitude past one turn", kGeoDD, lambert, "541 30", true},
      {"longitude taken back by one turn", kGeoDD, lambert, "264 30", false},
      {"far pole of the cone", kGeoDD, lambert, "-96 -90", true},
      {"near pole of the cone", kGeoDD, lambert, "-96 90", true},
      {"a second from the far pole", kGeoDD, lambert, "-96 -89.99972", true},
      {"near the far pole", kGeoDD, lambert, "-96 -89.9", false},
      {"far pole in radians", rad, lambert, "0 -1.5707963267948966", true},
      {"longitude past the seam, geographic target", kGeoDD, kGeoDD, "190 30", true},
      {"on the seam, geographic target", kGeoDD, kGeoDD, "180 30", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = project(dir, c.source, c.target, std::string(c.line) + "\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    if (c.refused) {
      EXPECT_EQ(r.out, "* *\n");
    } else {
      const Points p = pairs_of(r.out);
      ASSERT_EQ(p.size(), 1u) << r.out;
      EXPECT_TRUE(std::isfinite(p[0].first) && std::isfinite(p[0].second)) << r.out;
    }
  }
  if (testsupport::have_tool("cs2cs")) {
    auto ref = cs2cs_output("pptdomainoracle", "-f %.3f " + lcc, Points{{1e308, 30}, {-96, -90}, {-96, -89.9}});
    ASSERT_TRUE(ref.has_value());
    const Points theirs = pairs_of(*ref);
    ASSERT_EQ(theirs.size(), 3u) << *ref;
    std::istringstream lines(*ref);
    std::string first, second;
    std::getline(lines, first);
    std::getline(lines, second);
    EXPECT_EQ(first.substr(0, 1), "*") << *ref;
    EXPECT_EQ(second.substr(0, 1), "*") << *ref;
    // Near the far pole both give the same (large) point.
    auto ours = project(dir, kGeoDD, lambert, std::string("-96 -89.9\n"));
    const Points p = pairs_of(ours.out);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_NEAR(p[0].second, theirs[2].second, 1e-3 * std::fabs(theirs[2].second) * 1e-6) << *ref;
  }
}

// Pairs stream through: the peak memory of a million pairs is within a few
// megabytes of a thousand's, and each line's result does not depend on
// how many follow it.
TEST(ProjectPoints, FileModeStreamsItsPairs) {
  if (!testsupport::fs::exists("/usr/bin/time")) GTEST_SKIP() << "/usr/bin/time (package time) not installed";
  testsupport::TempDir dir("pptstream");
  const std::string utm = "Projection UTM\nZone 14\nUnits METERS\nSpheroid GRS80\nParameters\n";
  testsupport::write_file(dir / "in.prj", kGeoDD);
  testsupport::write_file(dir / "out.prj", utm);
  // The same thousand pairs, once and a thousand times over.
  std::string thousand;
  for (int i = 0; i < 1000; ++i)
    thousand += std::to_string(-101.5 + (i % 37) * 0.1) + " " + std::to_string(10.0 + (i % 53) * 0.5) + "\n";
  testsupport::write_file(dir / "small.txt", thousand);
  {
    std::ofstream big(dir / "big.txt");
    for (int k = 0; k < 1000; ++k) big << thousand;
  }
  auto peak_kb = [&](const std::string& input, const std::string& output) {
    const std::string cmd = "/usr/bin/time -f %M " + testsupport::bin("project_points").string() +
                            " in.prj out.prj < " + input + " > " + output;
    const auto r = testsupport::run({"/bin/sh", "-c", cmd}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return std::atol(r.err.c_str());
  };
  const long small = peak_kb("small.txt", "small.out"), big = peak_kb("big.txt", "big.out");
  ASSERT_GT(small, 0);
  EXPECT_LT(big - small, 4 * 1024) << "peak " << small << " kB for 10^3 pairs, " << big << " kB for 10^6";
  const std::string once = testsupport::read_file(dir / "small.out");
  const std::string all = testsupport::read_file(dir / "big.out");
  ASSERT_EQ(all.size(), 1000 * once.size());
  EXPECT_EQ(all.substr(0, once.size()), once);
  EXPECT_EQ(all.substr(all.size() - once.size()), once);
  EXPECT_EQ(std::count(once.begin(), once.end(), '*'), 0) << once.substr(0, 200);
}

}  // namespace
