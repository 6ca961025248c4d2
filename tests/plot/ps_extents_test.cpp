// What a PostScript page declares of its drawing, against what Ghostscript
// paints: the bounding box holds all the ink (text, and lines to their
// edges), line widths are whole device dots as exact arithmetic gives
// them, and text on the metafile page is drawn in ink.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "support/test_support.h"

using namespace testsupport;

namespace {

// The four numbers of the document's "%%BoundingBox:" line.
std::vector<double> declared_box(const std::string& doc) {
  std::smatch m;
  if (!std::regex_search(doc, m, std::regex(R"(%%BoundingBox: (-?\d+) (-?\d+) (-?\d+) (-?\d+))"))) return {};
  return {std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])};
}

void expect_holds(const std::vector<double>& declared, const std::vector<double>& painted, const std::string& what) {
  ASSERT_EQ(declared.size(), 4u) << what;
  ASSERT_EQ(painted.size(), 4u) << what;
  EXPECT_LE(declared[0], painted[0]) << what;
  EXPECT_LE(declared[1], painted[1]) << what;
  EXPECT_GE(declared[2], painted[2]) << what;
  EXPECT_GE(declared[3], painted[3]) << what;
}

TEST(PostScriptExtents, TheDeclaredBoxHoldsTextAndThickLines) {
  if (!have_tool("gs")) GTEST_SKIP() << "gs (ghostscript) is not installed";
  // Device text with descenders, turned and upright, and a thick line
  // ending at the box's corners.
  const std::string symbols =
      "text 1 1 font=0 size=0.3,0.4 colour=pen:1\n"
      "line 1 1 line_type=8 width=0.05 colour=pen:1\n";
  const struct {
    const char* what;
    const char* calls;
  } cases[] = {
      {"upright text", "CTXSYM 1\nCMOVE 2 3\nCTEXT \"Gamma jpg\"\n"},
      {"turned text", "CTXSYM 1\nCTXANG 30\nCMOVE 2 3\nCTEXT \"Gamma jpg\"\n"},
      {"thick line", "CLNSYM 1\nCLINE [2 2 5 2 5 4]\n"},
      {"both", "CTXSYM 1\nCMOVE 1 6\nCTEXT \"Gamma\"\nCLNSYM 1\nCLINE [2 2 5 2]\n"},
  };
  for (const auto& c : cases) {
    TempDir dir("psbox");
    const RunResult r =
        run_mapdraw(dir.path(), std::string("device ps out.ps\nsymbols set.txt\nCUNITS 1\n") + c.calls + "close\n",
                    symbols);
    ASSERT_EQ(r.exit_code, 0) << c.what << r.err;
    expect_holds(declared_box(read_file(dir / "out.ps")), ghostscript_box(dir.path(), "out.ps"), c.what);
  }
}

TEST(PostScriptExtents, TextOfTheKernelsMetafilePageIsInkAndInsideItsBox) {
  if (!have_tool("gs")) GTEST_SKIP() << "gs (ghostscript) is not installed";
  TempDir dir("metatext");
  write_file(dir / "s.txt",
             "INIFNT\nGDUNIT\nWINDOW 0 100 0 129\nVWPORT 0 100 0 129\nTXSIZE 0 5 7.5\nMOVE 20 60\n"
             "TEXT \"Hamburg\"\n");
  const RunResult r = run({bin("igl_run").string(), "--device", "meta:ps:t.ps", "s.txt"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const std::string doc = read_file(dir / "t.ps");
  // The fill colour the text is shown in is black, not the paper's.
  const size_t text = doc.find("(Hamburg) t T");
  ASSERT_NE(text, std::string::npos);
  const size_t colour = doc.rfind(" k\n", text);
  ASSERT_NE(colour, std::string::npos);
  EXPECT_EQ(doc.substr(doc.rfind('\n', colour - 1) + 1, colour - doc.rfind('\n', colour - 1) + 1),
            "0.000 0.000 0.000 1.000 k");
  const std::vector<double> painted = ghostscript_box(dir.path(), "t.ps");
  ASSERT_EQ(painted.size(), 4u) << "no ink";
  expect_holds(declared_box(doc), painted, "metafile text");
}

// Lines of 0.01 to 0.05 inch through a map on the PostScript page: each
// width is a whole number of the device's dots, W x 72 points.
TEST(PostScriptExtents, LineWidthsAreWholeDots) {
  for (const double w : {0.01, 0.02, 0.03, 0.04, 0.05}) {
    TempDir dir("pswidth");
    char symbol[96];
    std::snprintf(symbol, sizeof symbol, "line 1 1 line_type=8 width=%.2f colour=pen:1\n", w);
    const RunResult r = run_mapdraw(dir.path(),
                                    "device ps out.ps\nsymbols set.txt\nMAPEXT 0 0 100 100\nMAPLMT 1 1 8 8\nCUNITS 3\n"
                                    "CLNSYM 1\nCLINE [10 10 90 90]\nclose\n",
                                    symbol);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string doc = read_file(dir / "out.ps");
    // The last width set is the line's; the map's frame lies 7 inches on.
    const std::regex width(R"(\n([0-9.]+) w\n)");
    std::string last;
    for (auto it = std::sregex_iterator(doc.begin(), doc.end(), width); it != std::sregex_iterator(); ++it)
      last = (*it)[1];
    ASSERT_FALSE(last.empty()) << w;
    EXPECT_NEAR(std::stod(last), w * 72, 0.01) << w;
    EXPECT_NE(doc.find("\n576.00 576.00 l\n"), std::string::npos) << w;
  }
}

}  // namespace
