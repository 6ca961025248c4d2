// Points far beyond the page on the kernel's metafile device: each output
// holds them at the edge of its range on the side they lie, whatever their
// magnitude, as Ghostscript, libwmf and emf2svg read the files back.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/test_support.h"

using namespace testsupport;

namespace {

// 100 kernel units across the letter page: 10 units is 0.85 inch.
const std::string kPage = "GDUNIT\nWINDOW 0 100 0 129\nVWPORT 0 100 0 129\nMOVE 10 10\n";

RunResult draw(const TempDir& dir, const std::string& device, const std::string& script) {
  write_file(dir / "s.txt", kPage + script);
  return run({bin("igl_run").string(), "--device", device, "s.txt"}, dir.path());
}

TEST(CoordinateLimits, PostScriptHoldsEveryMagnitudeAtTheLayersEdge) {
  const struct {
    const char* to;
    const char* line;  // the segment's end as written
    int side;          // where the ink runs from the start: 1 right, -1 left, -2 down
  } cases[] = {
      {"1e20 20", "479996148.03 122.40 l", 1},
      {"1e308 20", "479996148.03 122.40 l", 1},
      {"-1e308 20", "-479996148.03 122.40 l", -1},
      {"20 -1e308", "122.40 -479996148.03 l", -2},
  };
  const bool gs = have_tool("gs");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    TempDir dir("pslimits");
    const RunResult r = draw(dir, "meta:ps:t.ps", std::string("DRAW ") + c.to + "\n");
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::string doc = read_file(dir / "t.ps");
    EXPECT_NE(doc.find("61.20 61.20 m\n" + std::string(c.line) + "\n"), std::string::npos)
        << doc.substr(doc.find("%%EndSetup"));
    if (!gs) continue;
    const std::vector<double> box = ghostscript_box(dir.path(), "t.ps");
    ASSERT_EQ(box.size(), 4u) << "no ink";
    // The start, 61.2 points in, is one end of the ink; the other lies at
    // the page's edge on the far point's side.
    switch (c.side) {
      case 1:
        EXPECT_NEAR(box[0], 61.2, 1);
        EXPECT_NEAR(box[2], 612, 1);
        EXPECT_LT(box[3], 63);
        break;
      case -1:
        EXPECT_NEAR(box[0], 0, 1);
        EXPECT_NEAR(box[2], 61.2, 1);
        EXPECT_LT(box[3], 63);
        break;
      default:
        EXPECT_NEAR(box[1], 0, 1);
        EXPECT_NEAR(box[3], 61.2, 1);
        EXPECT_LT(box[2], 63);
        break;
    }
  }
  // A coordinate that is not a number is refused with the kernel's error,
  // and so is the line that starts from it; no page is written.
  TempDir dir("psnan");
  const RunResult r = draw(dir, "meta:ps:t.ps", "DRAW -nan 20\nDRAW 30 30\n");
  EXPECT_EQ(r.exit_code, 3) << r.out << r.err;
  EXPECT_EQ(r.out, "ERR 22022\nERR 22022\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "t.ps"));
  if (!gs) GTEST_SKIP() << "gs (ghostscript) is not installed: the pages were not read back";
}

// The first drawn segment's two ends as the reader's SVG gives them.
std::vector<double> first_segment(const std::string& svg) {
  std::smatch m;
  if (!std::regex_search(svg, m, std::regex(R"re((?:<polyline points|<path d)="([^"]*)")re"))) return {};
  const std::string pts = m[1];
  std::vector<double> v;
  const std::regex number(R"(-?[0-9]+(\.[0-9]+)?)");
  for (auto it = std::sregex_iterator(pts.begin(), pts.end(), number); it != std::sregex_iterator(); ++it)
    v.push_back(std::stod(it->str()));
  return v;
}

// A line to 70 units right of the page's corner and one as far left (on
// the metafile page a unit is an inch: beyond a WMF's 16 bits at its 500
// units an inch), then back towards the page.
TEST(CoordinateLimits, WindowsMetafilesKeepFarPointsOnTheirSide) {
  for (const char* kind : {"wmf", "emf"}) {
    const bool wmf = std::string(kind) == "wmf";
    const char* reader = wmf ? "wmf2svg" : "emf2svg-conv";
    if (!have_tool(reader)) GTEST_SKIP() << reader << " is not installed: a picture was not read back";
    for (const int x : {70, -70}) {
      SCOPED_TRACE(std::string(kind) + " to " + std::to_string(x));
      TempDir dir("wmflimits");
      const std::string out = std::string("t.") + kind;
      const RunResult r = draw(dir, "meta:" + std::string(kind) + ":" + out,
                               "DRAW " + std::to_string(x) + " 10\nDRAW 50 50\n");
      ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
      const RunResult svg = wmf ? run({tool_path(reader), "-o", "t.svg", out}, dir.path())
                                : run({tool_path(reader), "-i", out, "-o", "t.svg"}, dir.path());
      ASSERT_EQ(svg.exit_code, 0) << svg.err;
      const std::vector<double> v = first_segment(read_file(dir / "t.svg"));
      ASSERT_GE(v.size(), 4u);
      // Level, and running towards the far point, never round to the other side.
      EXPECT_NEAR(v[1], v[3], 0.01);
      if (x > 0)
        EXPECT_GT(v[2], v[0]);
      else
        EXPECT_LT(v[2], v[0]);
    }
  }
}

}  // namespace
