// Symbol-set fixtures through the map drawing driver: symbolised lines on
// a PostScript page measured by Ghostscript, and bad records refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using namespace testsupport;

// Runs the map drawing driver in a temporary directory on a symbol set and a script, then checks
// its exit code, its printed values and the ink box that Ghostscript measures in points, 72 to the
// inch. Each script opens the page and loads set.txt before it selects a symbol. The two drawing
// tests skip without Ghostscript; the refusals need only the driver.
RunResult mapdraw(const TempDir& dir, const std::string& set, const std::string& script) {
  return run_mapdraw(dir.path(), script, set);
}

TEST(SymbolSet, LoadedLineSymbolDrawsTheLine) {
  if (!have_tool("gs")) GTEST_SKIP() << "gs (ghostscript) is not installed";
  TempDir dir("symbolset");
  RunResult r = mapdraw(dir,
                        "# a plain line and a marker\n"
                        "line 5 1 line_type=8 width=0.05 colour=pen:1\n"
                        "marker 2 1 font=0 character=3 size_x=0.2 size_y=0.2 displacement=0,0\n",
                        "device ps out.ps\n"
                        "symbols set.txt\n"
                        "set map drawing_units_code 1\n"
                        "CLNSYM 5\n"
                        "CLINE [1 1 3 1 3 4]\n"
                        "VALCLN 5\n"
                        "VALCLN 15\n"
                        "close\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("CLINE: 0\n"), std::string::npos) << r.out;
  // The width is held in single precision: the float nearest 0.05 prints as 0.05000000075 to ten
  // digits.
  EXPECT_NE(r.out.find("VALCLN: 0.05000000075\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("VALCLN: 28\n"), std::string::npos) << r.out;
  const std::vector<double> box = ghostscript_box(dir.path(), "out.ps");
  // Asserted rather than expected, because the loop below indexes all four values.
  ASSERT_EQ(box.size(), 4u) << "no bounding box from gs";
  // The line spans 1 to 3 inches across and 1 to 4 up, times 72. Half of its 0.05 inch width is
  // 1.8 points, which the tolerance of 3 takes in.
  const double want[4] = {72, 72, 216, 288};  // the line in inches, widened by the pen
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(box[k], want[k], 3) << k;
}

TEST(SymbolSet, LoadedMarkerSymbolDrawsAtItsPoint) {
  if (!have_tool("gs")) GTEST_SKIP() << "gs (ghostscript) is not installed";
  TempDir dir("symbolset");
  // Character 3 of the built-in font, half an inch, at (2, 2) inches.
  RunResult r = mapdraw(dir, "marker 2 1 font=0 character=3 size_x=0.5 size_y=0.5 displacement=0,0\n",
                        "device ps out.ps\nsymbols set.txt\nset map drawing_units_code 1\nCMKSYM 2\nCMARK 2 2 0\n"
                        "close\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::vector<double> box = ghostscript_box(dir.path(), "out.ps");
  ASSERT_EQ(box.size(), 4u) << "no bounding box from gs: the marker drew nothing";
  EXPECT_NEAR((box[0] + box[2]) / 2, 144, 3);
  EXPECT_NEAR(box[2] - box[0], 36, 4);
}

TEST(SymbolSet, BadRecordsFailAndLeaveNoOutput) {
  struct { const char* set; const char* message; } cases[] = {
      {"line 5 1 widht=1\n", "unknown line field widht"},
      {"line 5 1 colour=pen:x\n", "not a number"},
      {"line 1061 1 width=1\n", "out of range"},
      {"line 5 1\nline 6 1\nline 5 2\n", "stand together"},
      {"hatch 1 1 type=1\n", "not loaded here"},
      {"shade 1 1 tyep=1\n", "unknown shade field tyep"},
      {"shade 1 0 type=1\n", "refused"},
  };
  for (auto& c : cases) {
    // A new directory for each case, so an out.ps left by one cannot be taken for the output of
    // the next. The script opens the page before it loads the set, so the refusal must also leave
    // no page behind.
    TempDir dir("symbolset");
    RunResult r = mapdraw(dir, c.set, "device ps out.ps\nsymbols set.txt\nclose\n");
    EXPECT_EQ(r.exit_code, 1) << c.set;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.ps")) << c.set;
  }
}

}  // namespace
