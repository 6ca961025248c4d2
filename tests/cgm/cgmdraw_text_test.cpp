// Text of metafiles drawn by cgmdraw onto PostScript, where Ghostscript's
// bounding-box device measures the ink: stroke glyphs between their base
// and cap lines, restricted text across its box, and an independent
// producer's axis labels inside theirs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/pnm.h"
#include "support/test_support.h"
#include "text_test_util.h"

using testsupport::run;
using testsupport::TempDir;

namespace {

constexpr double kPoints = 72;  // a PostScript point is 1/72 inch

bool have_tools() { return testsupport::have_tool("gs"); }

bool have_fonts() {
  return std::filesystem::exists(std::filesystem::path(GIS_BIN_DIR).parent_path() / "share" / "cgm" / "mdl03.fnt");
}

// The ink's box (x0, y0, x1, y1) in inches of a metafile drawn onto
// PostScript at a placement; empty on a failure, which the test is told.
std::vector<double> drawn_ink(const TempDir& d, const std::string& metafile, const std::vector<std::string>& place = {}) {
  std::vector<std::string> argv = {testsupport::bin("cgmdraw").string(), "2", "out.ps", metafile};
  argv.insert(argv.end(), place.begin(), place.end());
  auto r = run(argv, d.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  if (r.exit_code != 0) return {};
  const std::vector<double> b = testsupport::ghostscript_box(d.path(), "out.ps");
  if (b.empty()) {
    ADD_FAILURE() << "no bounding box from gs";
    return {};
  }
  return {b[0] / kPoints, b[1] / kPoints, b[2] / kPoints, b[3] / kPoints};
}

// A clear-text metafile of one picture: 8 inches of VDC, 1000 units an
// inch, colour 1 black, with the given body.
std::string picture(const std::string& body) {
  return "BEGMF 'text'; MFVERSION 1; MFELEMLIST 'DRAWINGPLUS';\n"
         "BEGPIC 'p'; SCALEMODE metric 0.0254; VDCEXT 0 0 8000 8000; BEGPICBODY;\n"
         "COLRTABLE 1 0 0 0; " +
         body + "\nENDPIC; ENDMF;\n";
}

// Half the width of a stroke, and a little, in inches.
constexpr double kPen = 0.02;

}  // namespace

TEST(CgmDrawText, GlyphsRunFromTheBaseLineToTheCapLine) {
  if (!have_tools() || !have_fonts()) GTEST_SKIP() << "gs (ghostscript) or the stroke font files missing";
  TempDir d("cgmdt");
  testsupport::write_file(d / "text.cgm", picture("CHARHEIGHT 1000; TEXT 1000 5000 final 'HI';"));
  auto ink = drawn_ink(d, "text.cgm");
  ASSERT_EQ(ink.size(), 4u);
  EXPECT_NEAR(ink[1], 5, kPen);
  EXPECT_NEAR(ink[3], 6, kPen);
  // H starts a little right of the text position (its left bearing).
  EXPECT_GT(ink[0], 1);
  EXPECT_LT(ink[0], 1.3);
}

TEST(CgmDrawText, RestrictedTextFillsItsBox) {
  if (!have_tools() || !have_fonts()) GTEST_SKIP() << "gs (ghostscript) or the stroke font files missing";
  TempDir d("cgmdr");
  // A box 4 inches wide and 1 high at (1, 2).
  testsupport::write_file(d / "box.cgm", picture("CHARHEIGHT 200; RESTRTEXT 4000 1000 (1000, 2000) final 'HI';"));
  auto ink = drawn_ink(d, "box.cgm");
  ASSERT_EQ(ink.size(), 4u);
  EXPECT_NEAR(ink[1], 2, kPen);
  EXPECT_NEAR(ink[3], 3, kPen);
  // Across the box less the glyphs' side bearings, which are alike at
  // both ends of HI.
  EXPECT_GE(ink[0], 1 - kPen);
  EXPECT_LE(ink[2], 5 + kPen);
  EXPECT_GT(ink[2] - ink[0], 0.7 * 4);
  EXPECT_NEAR((ink[0] + ink[2]) / 2, 3, kPen);
}

// The labels of an independent producer's plot, drawn alone: their ink
// lies in the union of their boxes and spans it.
TEST(CgmDrawText, AnIndependentProducersLabelsSitInsideTheirBoxes) {
  if (!have_tools() || !have_fonts() || !testsupport::have_tool("graph"))
    GTEST_SKIP() << "gs (ghostscript), graph (plotutils) or the stroke font files missing";
  TempDir d("cgmdl");
  auto g = cgxtest::plot_metafile(d.path(), "clear_text", "plot.cgm");
  ASSERT_EQ(g.exit_code, 0) << g.err;
  // Everything but the lines and the background rectangle.
  std::string plot = testsupport::read_file(d / "plot.cgm"), labels;
  for (size_t at = 0; at < plot.size();) {
    size_t end = plot.find(';', at);
    if (end == std::string::npos) end = plot.size() - 1;
    std::string el = plot.substr(at, end + 1 - at);
    at = end + 1;
    const size_t first = el.find_first_not_of(" \r\n");
    const std::string word = first == std::string::npos ? "" : el.substr(first, el.find_first_of(" ;", first) - first);
    if (word != "LINE" && word != "RECT") labels += el;
  }
  testsupport::write_file(d / "labels.cgm", labels);
  const auto boxes = cgxtest::label_boxes(plot);
  ASSERT_GE(boxes.size(), 10u);
  double u[4] = {1e30, 1e30, -1e30, -1e30}, height = 0;
  for (const auto& b : boxes) {
    u[0] = std::min(u[0], b.x0), u[1] = std::min(u[1], b.y0);
    u[2] = std::max(u[2], b.x1), u[3] = std::max(u[3], b.y1);
    height = b.y1 - b.y0;
  }
  // The producer's VDC unit in inches, its pictures centred on the page.
  double factor = 0;
  size_t at = plot.find("SCALEMODE metric");
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(std::sscanf(plot.c_str() + at, "SCALEMODE metric %lf", &factor), 1);
  const double inch = factor / 25.4, cx = 4.25, cy = 5.5;
  auto ink = drawn_ink(d, "labels.cgm", {"1", "4.25", "5.5"});
  ASSERT_EQ(ink.size(), 4u);
  const double box[4] = {u[0] * inch + cx, u[1] * inch + cy, u[2] * inch + cx, u[3] * inch + cy};
  const double h = height * inch;
  // Top-aligned labels hang by the font's top line above the cap line.
  EXPECT_GE(ink[0], box[0] - kPen);
  EXPECT_GE(ink[1], box[1] - 0.25 * h);
  EXPECT_LE(ink[2], box[2] + kPen);
  EXPECT_LE(ink[3], box[3] + kPen);
  EXPECT_GT(ink[2] - ink[0], 0.9 * (box[2] - box[0]));
  EXPECT_GT(ink[3] - ink[1], 0.9 * (box[3] - box[1]));
  // The whole plot in either encoding: its labels are its lowest and
  // leftmost ink.
  g = cgxtest::plot_metafile(d.path(), "binary", "plot.bin");
  ASSERT_EQ(g.exit_code, 0) << g.err;
  for (const char* file : {"plot.cgm", "plot.bin"}) {
    SCOPED_TRACE(file);
    auto whole = drawn_ink(d, file, {"1", "4.25", "5.5"});
    ASSERT_EQ(whole.size(), 4u);
    EXPECT_NEAR(whole[0], ink[0], kPen);
    EXPECT_NEAR(whole[1], ink[1], kPen);
  }
}

namespace {

// The runs of columns holding ink (darker than 200) across a raster page,
// apart from each other by at least `gap` columns without any: a word's
// letters that stand apart (a glyph's strokes that meet in a point may
// leave a column or two blank between them).
int ink_columns(const PnmImage& im, int gap) {
  int runs = 0, blank = gap;
  for (int x = 0; x < im.width; ++x) {
    bool inked = false;
    for (int y = 0; y < im.height && !inked; ++y) inked = im.at(x, y) < 200;
    if (inked && blank >= gap) ++runs;
    blank = inked ? 0 : blank + 1;
  }
  return runs;
}

}  // namespace

// A word of the kernel's font 0 from a kernel as it starts, written by its
// CGM device (CHARACTER HEIGHT and the expansion factor of the kernel's
// width over its height) and drawn by cgmdraw, against the same word on
// the kernel's PostScript (Times measured by Times' widths): on the same
// base line, as high, from the pen on, its letters apart, and as wide as
// the kernel's character cells allow, within a quarter of PostScript's
// width; at a wide and at a narrow size.
TEST(CgmDrawText, AWordOfTheKernelsCgmAsWideAsOnPostScript) {
  if (!have_tools() || !have_fonts()) GTEST_SKIP() << "gs (ghostscript) or the stroke font files missing";
  const std::string word = "Hamburg";
  for (const double width : {0.4, 0.24}) {
    SCOPED_TRACE("width " + std::to_string(width));
    TempDir d("cgmword");
    testsupport::write_file(d / "word.txt", "INIFNT\nINCHES\nTRIDNT 1\nTXFONT 0\nTXSIZE 0 " + std::to_string(width) +
                                                " 0.4\nMOVE 1 2\nTEXT \"" + word + "\"\n");
    for (const char* device : {"meta:cgm:word.cgm", "meta:ps:word.ps"}) {
      const auto r = run({testsupport::bin("igl_run").string(), "--device", device, "word.txt"}, d.path());
      ASSERT_EQ(r.exit_code, 0) << device << ": " << r.out << r.err;
    }
    const std::vector<double> ink = drawn_ink(d, "word.cgm");
    ASSERT_EQ(ink.size(), 4u);
    std::vector<double> ps = testsupport::ghostscript_box(d.path(), "word.ps");
    ASSERT_EQ(ps.size(), 4u);
    for (double& v : ps) v /= kPoints;
    EXPECT_NEAR(ink[1], ps[1], kPen) << "the base line";
    EXPECT_NEAR(ink[3], ps[3], kPen) << "the capitals' height";
    EXPECT_GE(ink[0], 1 - kPen) << "from the pen on";
    EXPECT_LT(ink[0], 1 + 0.25 * width) << "within the first character's cell";
    const double cgm_width = ink[2] - ink[0], ps_width = ps[2] - ps[0];
    EXPECT_LE(ink[2], 1 + word.size() * width + kPen) << "inside the kernel's cells";
    EXPECT_NEAR(cgm_width, ps_width, 0.25 * ps_width) << "against PostScript's " << ps_width << " inches";
    // Every letter its own ink.
    const auto page = run({testsupport::tool_path("gs"), "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-r150",
                           "-sDEVICE=pgmraw", "-sOutputFile=-", "out.ps"},
                          d.path());
    PnmImage im;
    ASSERT_TRUE(pnm_read(page.out, im)) << page.err;
    EXPECT_EQ(ink_columns(im, 3), static_cast<int>(word.size()));
  }
}
