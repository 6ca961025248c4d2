// The cgmdraw driver: measuring metafiles of the writer and of an
// independent producer, and its failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "support/test_support.h"

using testsupport::run;
using testsupport::TempDir;

namespace {
std::string cgmdraw() { return testsupport::bin("cgmdraw").string(); }

// The four extents and the result of a measure run.
std::vector<double> measured(const std::string& out) {
  double v[5] = {};
  if (std::sscanf(out.c_str(), "%lf %lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3], &v[4]) != 5) return {};
  return {v, v + 5};
}
}  // namespace

TEST(CgmDraw, MeasuresTheSampleInEveryEncoding) {
  TempDir d("cgmdm");
  for (const char* enc : {"binary", "character", "cleartext"}) {
    SCOPED_TRACE(enc);
    ASSERT_EQ(run({testsupport::bin("cgmsample").string(), enc, "s.cgm"}, d.path()).exit_code, 0);
    auto r = run({cgmdraw(), "--measure", "s.cgm"}, d.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto v = measured(r.out);
    ASSERT_EQ(v.size(), 5u) << r.out;
    // The character encoding keeps the metric factor to 1/1024.
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(v[k], k < 2 ? 0 : 8, 0.005);
    EXPECT_EQ(v[4], 0);
    if (std::string(enc) == "binary") {
      EXPECT_EQ(r.out, "0.0000 0.0000 8.0000 8.0000\n0\n");
    }
  }
}

TEST(CgmDraw, AnIndependentProducersDrawingMeasuresAlikeInBothEncodings) {
  if (!testsupport::have_tool("graph")) GTEST_SKIP() << "graph (plotutils) not installed";
  TempDir d("cgmdg");
  testsupport::write_file(d / "data.txt", "0 0\n1 1\n2 0.5\n3 2\n");
  std::vector<std::string> outs;
  for (const char* encoding : {"clear_text", "binary"}) {
    auto g = run({"/bin/sh", "-c",
                  std::string("CGM_MAX_VERSION=1 CGM_ENCODING=") + encoding +
                      " graph -T cgm --page-size letter -m 1 -S 3 data.txt > out.cgm"},
                 d.path());
    ASSERT_EQ(g.exit_code, 0) << g.err;
    auto r = run({cgmdraw(), "--measure", "out.cgm"}, d.path());
    ASSERT_EQ(r.exit_code, 0) << encoding << r.err;
    outs.push_back(r.out);
  }
  EXPECT_EQ(outs[0], outs[1]);
  auto v = measured(outs[0]);
  ASSERT_EQ(v.size(), 5u);
  EXPECT_GT(v[2] - v[0], 7.5);  // a letter page's plot, about 8 inches wide
}

TEST(CgmDraw, FailuresAreReportedAndWriteNothing) {
  TempDir d("cgmdf");
  testsupport::write_file(d / "junk.cgm", "this is no metafile at all\n");
  ASSERT_EQ(run({testsupport::bin("cgmsample").string(), "binary", "s.cgm"}, d.path()).exit_code, 0);
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* message;
  } cases[] = {
      {{"--measure", "missing.cgm"}, 1, "cannot read \"missing.cgm\""},
      {{"--measure", "junk.cgm"}, 1, "could not be measured"},
      {{"9", "out.eps", "s.cgm"}, 2, "2 to 8"},
      {{"2", "out.eps", "s.cgm", "1", "0"}, 2, "SCALE needs X and Y"},
      {{"2", "out.eps", "s.cgm", "--page", "0", "11"}, 2, "page size"},
      {{"2", "out.eps", "missing.cgm"}, 1, "cannot read"},
      {{"2", "out.eps", "s.cgm"}, 1, "metafile device (1041)"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {cgmdraw()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto r = run(argv, d.path());
    EXPECT_EQ(r.exit_code, c.code) << c.args[0] << " " << c.args[1];
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(d / "out.eps"));
}
