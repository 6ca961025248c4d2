// The point tool's file mode: two projection files as the language writes
// them (no Zone line, units of every kind), pairs through the display
// projection, checked against cs2cs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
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
