// Map composition through the routine-calling driver: PostScript output
// measured by Ghostscript's bounding-box device, and canvases on the window
// system's default window.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using namespace testsupport;

RunResult mapdraw(const TempDir& dir, const std::string& script) {
  write_file(dir / "script.txt", script);
  return run({bin("mapdraw").string(), "script.txt"}, dir.path());
}

// The high-resolution bounding box Ghostscript measures, in points.
std::vector<double> bbox(const TempDir& dir, const std::string& file) {
  RunResult r = run({tool_path("gs"), "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-sDEVICE=bbox", file}, dir.path());
  const size_t at = r.err.find("%%HiResBoundingBox:");
  std::vector<double> b(4, -1);
  if (at != std::string::npos)
    std::sscanf(r.err.c_str() + at, "%%%%HiResBoundingBox: %lf %lf %lf %lf", &b[0], &b[1], &b[2], &b[3]);
  return b;
}

void expect_box(const std::vector<double>& got, const std::vector<double>& want, const char* what) {
  ASSERT_EQ(got.size(), 4u);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], want[k], 1.5) << what << " " << k;
}

TEST(MapDraw, LineAcrossThePageIsClippedToTheMapWindow) {
  if (!have_tool("gs")) GTEST_SKIP() << "gs (ghostscript) is not installed";
  TempDir dir("mapdraw");
  RunResult r = mapdraw(dir,
                        "device ps out.ps\n"
                        "MAPEXT 0 0 100 100\n"
                        "MAPLMT 1 1 5 5\n"
                        "CUNITS 3\n"
                        "VALMAP 1\n"
                        "MOVE 0 0\n"
                        "DRAW 8.5 8.5\n"
                        "close\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("VALMAP: 0.04\n"), std::string::npos) << r.out;
  expect_box(bbox(dir, "out.ps"), {72, 72, 360, 360}, "clipped to limits 1..5 inches");
}

TEST(MapDraw, RotatedMapTurnsPointsAboutThePageAnchor) {
  if (!have_tool("gs")) GTEST_SKIP() << "gs (ghostscript) is not installed";
  TempDir dir("mapdraw");
  RunResult r = mapdraw(dir,
                        "device ps out.ps\n"
                        "MAPEXT 0 0 100 100\n"
                        "MAPLMT 2 2 6 6\n"
                        "MAPANG 90\n"
                        "CUNITS 3\n"
                        "TRNPG2 2 [0 0 100 0] 2\n"
                        "MOVE 2 2\n"
                        "DRAW 2 6\n"
                        "close\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The map's x axis runs up the page from the anchor at (2, 2).
  EXPECT_NE(r.out.find("TRNPG2: 2 2 2 6\n"), std::string::npos) << r.out;
  expect_box(bbox(dir, "out.ps"), {144, 144, 144, 432}, "the turned axis");
}

TEST(MapDraw, BadScriptsFailAndLeaveNoOutput) {
  TempDir dir("mapdraw");
  for (const char* script : {"device ps out.ps\nNOSUCH 1\n", "device ps out.ps\nMAPEXT 1 2\n",
                             "device ps out.ps\nCANSBX [1 2\n", "device tape x\n"}) {
    RunResult r = mapdraw(dir, script);
    EXPECT_EQ(r.exit_code, 1) << script;
    EXPECT_NE(r.err.find("mapdraw: script.txt:"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out.ps")) << script;
  }
}

TEST(MapDraw, MessagesOfTheLayout) {
  TempDir dir("mapdraw");
  RunResult r = mapdraw(dir,
                        "device ps out.ps\n"
                        "PGESIZ -1 5\n"
                        "MAPPOS 6 0 0 1 0 0\n"
                        "MAPSHT 3 0 0\n"
                        "MAPSET\n"
                        "MAPSET\n"
                        "VALPGE 17\n"
                        "CANZM2 9999 3 8 6 2 1\n"
                        "CANRBX\n"
                        "graxtn 5 0 5 10\n"
                        "VALGRA 3\n"
                        "VALGRA 5\n"
                        "close\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const char* m : {"Page dimensions must be greater than zero.", "Illegal positioning flag",
                        "Illegal shift type"})
    EXPECT_NE(r.err.find(m), std::string::npos) << m << "\n" << r.err;
  EXPECT_EQ(r.err.find("WARNING the Map extent is not defined"), r.err.rfind("WARNING the Map extent is not defined"))
      << "once";
  EXPECT_NE(r.out.find("MAPSET: -1\n"), std::string::npos);
  EXPECT_NE(r.out.find("CANRBX: 2 1 8 6\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("VALGRA: 4\nVALGRA: 6\n"), std::string::npos) << r.out;
}

}  // namespace
