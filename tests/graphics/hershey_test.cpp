// Stroke text against independent glyph data: a stroke font file made from
// Hershey glyphs, drawn through igl_run on the trace, must draw exactly the
// Hershey polylines, scaled to the text size and placed along the baseline.
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/kernel_fixture.h"

namespace {
const std::string kGlyphs = "/usr/share/hershey-fonts/futural.jhf";

using Path = std::vector<std::pair<double, double>>;

// Polylines from the trace: a move starts one, draws extend it.
std::vector<Path> traced(const std::string& out) {
  std::vector<Path> paths;
  std::istringstream in(out);
  std::string kind;
  for (std::string line; std::getline(in, line);) {
    std::istringstream l(line);
    int op = 0, count = 0;
    double x = 0, y = 0;
    // The fake's own lines, such as "FAKE 100 G 2 2", fail here because G is not a number, so a
    // stroke is not counted twice.
    if (!(l >> kind >> op >> count >> x >> y) || kind != "G" || (op != 1 && op != 2)) continue;
    if (op == 1 || paths.empty()) paths.push_back({});
    paths.back().push_back({x, y});
  }
  // A move followed directly by another move leaves a path of one point. The oracle lists
  // polylines only, so such paths must go before the counts are compared.
  std::erase_if(paths, [](const Path& p) { return p.size() < 2; });
  return paths;
}

// The oracle's polylines: "x,y x,y ..." a line.
std::vector<Path> expected(const std::string& out) {
  std::vector<Path> paths;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    Path p;
    std::istringstream l(line);
    for (std::string pt; l >> pt;) p.push_back({std::stod(pt.substr(0, pt.find(','))), std::stod(pt.substr(pt.find(',') + 1))});
    // An empty line would still add an empty path here, whereas traced drops short ones.
    paths.push_back(p);
  }
  return paths;
}
}  // namespace

TEST_F(KernelTest, StrokeTextDrawsTheHersheyPolylines) {
  if (!std::filesystem::exists(kGlyphs)) GTEST_SKIP() << "no Hershey glyphs (hershey-fonts-data)";
  if (!testsupport::have_tool("python3")) GTEST_SKIP() << "python3 is not installed";
  const std::string script = std::string(GIS_SOURCE_DIR) + "/tests/graphics/hershey_font.py";
  const std::string python = testsupport::tool_path("python3");
  // The font is written as FNT007 in the scratch directory, where igl_run also runs, so that
  // TXFONT 7 can find it.
  auto made = testsupport::run({python, script, "font", kGlyphs, (dir / "FNT007").string()}, dir.path());
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const std::string text = "Quartz glyph, 42!";
  // The script below repeats these four numbers as text in TXSIZE and MOVE; change both places
  // together, or the oracle places its strokes elsewhere.
  const double w = 6.3, h = 8.4, x = 3, y = 40;
  // Window and viewport are both 0 to 200 by 0 to 100, so a world unit equals a device unit and
  // the traced coordinates compare directly with the oracle's.
  auto r = run_script("FAKE 100\ndumtrm\nSET driver 100\nSET dev_width 200\nSET dev_height 100\n"
                      "SET dev_resolution 100\nGDUNIT\nWINDOW 0 200 0 100\nVWPORT 0 200 0 100\nINIFNT\n"
                      "TXFONT 7\nTXPROP\nTXSIZE 0 6.3 8.4\nSET text_quality 4 4 4 4 4\nMOVE 3 40\nTEXT \"" +
                          text + "\"\n",
                      {"--trace"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out.find("ERR"), std::string::npos) << r.out;
  auto want = testsupport::run({python, script, "strokes", kGlyphs, text, std::to_string(w), std::to_string(h),
                                std::to_string(x), std::to_string(y)},
                               dir.path());
  ASSERT_EQ(want.exit_code, 0) << want.err;
  const std::vector<Path> got = traced(r.out), wanted = expected(want.out);
  // The counts are asserted, not just expected, because the loops below index both lists with the
  // same subscripts.
  ASSERT_EQ(got.size(), wanted.size()) << r.out;
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i].size(), wanted[i].size()) << "polyline " << i;
    for (size_t k = 0; k < got[i].size(); ++k) {
      // The kernel works in single precision and the numbers pass through text on both sides, so
      // they are compared within a tolerance.
      EXPECT_NEAR(got[i][k].first, wanted[i][k].first, 1e-3) << i << " " << k;
      EXPECT_NEAR(got[i][k].second, wanted[i][k].second, 1e-3) << i << " " << k;
    }
  }
}
