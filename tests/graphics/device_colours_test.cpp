// A fresh kernel draws its lines, markers and panels in one drawing colour
// on every device: black on the hardcopy page, the screen's pen 1 on the
// screen. Each output is read back by an independent reader.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/pnm.h"
#include "support/test_support.h"

using namespace testsupport;

namespace {

// Two lines around a marker, then a panel, in inches on a letter page.
std::string script(const std::string& device) {
  return "device " + device +
         "\nCUNITS 1\nLINE [1 4 4 4]\nMARKER 2 2 3\nLINE [1 5 4 5]\nPANEL [1 6 3 6 3 8 1 8]\nclose\n";
}

// The darkest grey in a window of rows and columns around (x, y).
int darkest(const PnmImage& im, int x, int y, int reach = 2) {
  int low = 255;
  for (int dy = -reach; dy <= reach; ++dy)
    for (int dx = -reach; dx <= reach; ++dx) low = std::min(low, im.at(x + dx, y + dy));
  return low;
}

// The first page of a PostScript or PDF file in grey at 36 dots per inch.
bool grey_page(const TempDir& dir, const std::string& file, PnmImage& im) {
  const RunResult g = run({tool_path("gs"), "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-r36", "-sDEVICE=pgmraw",
                           "-sOutputFile=out.pgm", file},
                          dir.path());
  return g.exit_code == 0 && pnm_read(read_file(dir / "out.pgm"), im);
}

// The colours of the strokes and fills an SVG file paints.
std::set<std::string> painted_colours(const std::string& svg) {
  std::set<std::string> found;
  const std::regex paint(R"((stroke|fill)(="|:)(#[0-9A-Fa-f]{6}|black|white))");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), paint); it != std::sregex_iterator(); ++it)
    found.insert((*it)[3].str() == "black" ? "#000000" : (*it)[3].str() == "white" ? "#FFFFFF" : (*it)[3].str());
  return found;
}

TEST(DeviceColours, PostScriptLinesAroundAMarkerAndAPanelAreBlack) {
  if (!have_tool("gs")) GTEST_SKIP() << "gs (ghostscript) is not installed";
  TempDir dir("devcolps");
  const RunResult r = run_mapdraw(dir.path(), script("ps out.ps"));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  PnmImage im;
  ASSERT_TRUE(grey_page(dir, "out.ps", im));
  // Rows from the bottom of the page at 36 dots per inch.
  const auto row = [&](double inches) { return im.height - static_cast<int>(inches * 36); };
  EXPECT_LT(darkest(im, 90, row(4)), 80) << "the line before the marker";
  EXPECT_LT(darkest(im, 90, row(5)), 80) << "the line after the marker";
  EXPECT_LT(darkest(im, 72, row(7), 0), 80) << "the panel";
  EXPECT_EQ(darkest(im, 200, 100, 0), 255) << "the paper";
}

TEST(DeviceColours, WindowsMetafilesPaintEverythingBlack) {
  for (const char* kind : {"wmf", "emf"}) {
    const bool wmf = std::string(kind) == "wmf";
    const char* reader = wmf ? "wmf2svg" : "emf2svg-conv";
    if (!have_tool(reader)) GTEST_SKIP() << reader << " is not installed";
    TempDir dir("devcolwmf");
    const std::string out = std::string("out.") + kind;
    const RunResult r = run_mapdraw(dir.path(), script(std::string(kind) + " " + out));
    ASSERT_EQ(r.exit_code, 0) << kind << r.err;
    const RunResult s = wmf ? run({tool_path(reader), out}, dir.path())
                            : run({tool_path(reader), "-i", out, "-o", "out.svg"}, dir.path());
    ASSERT_EQ(s.exit_code, 0) << kind << s.err;
    const std::string svg = wmf ? s.out : read_file(dir / "out.svg");
    EXPECT_EQ(painted_colours(svg), std::set<std::string>{"#000000"}) << kind << "\n" << svg;
  }
}

// A kernel CGM carries its paper as BACKGROUND COLOUR and its line colour:
// LibreOffice paints black lines, marker and panel on white, where it took
// black for the background before.
TEST(DeviceColours, LibreOfficeReadsACgmAsBlackOnWhitePaper) {
  if (!have_tool("soffice") || !have_tool("gs")) GTEST_SKIP() << "LibreOffice or Ghostscript is not installed";
  TempDir dir("devcolcgm");
  const RunResult r = run_mapdraw(dir.path(), script("cgm out.cgm"));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const RunResult lo = run({tool_path("soffice"), "-env:UserInstallation=file://" + (dir / "lo").string(),
                            "--headless", "--convert-to", "pdf", "out.cgm"},
                           dir.path());
  ASSERT_EQ(lo.exit_code, 0) << lo.err;
  PnmImage im;
  ASSERT_TRUE(grey_page(dir, "out.pdf", im));
  // LibreOffice scales the picture onto a page of its own, which may cut
  // off its foot: the ink is found as bands of dark rows, from the top the
  // panel and the two lines.
  int ink = 0, paper = 0;
  std::vector<int> dark_rows;
  for (int y = 0; y < im.height; ++y) {
    bool dark = false;
    for (int x = 0; x < im.width; ++x) {
      (im.at(x, y) < 80 ? ink : im.at(x, y) > 240 ? paper : ink) += 1;
      dark = dark || im.at(x, y) < 80;
    }
    if (dark) dark_rows.push_back(y);
  }
  EXPECT_GT(paper, 20 * ink) << "a white page";
  int bands = dark_rows.empty() ? 0 : 1;
  for (size_t i = 1; i < dark_rows.size(); ++i) bands += dark_rows[i] > dark_rows[i - 1] + 1;
  EXPECT_GE(bands, 3) << "the panel and both lines in black";
  ASSERT_FALSE(dark_rows.empty());
  EXPECT_GT(dark_rows[1], dark_rows[0]) << "the panel is more than a line";
}

TEST(DeviceColours, TheScreenFillsAPanelInItsDrawingColour) {
  if (!have_tool("pngtopnm")) GTEST_SKIP() << "pngtopnm (netpbm) is not installed";
  TempDir dir("devcolscr");
  const RunResult r = run_mapdraw(dir.path(), "device screen 300 300\nCUNITS 1\nLINE [0.2 0.2 2.8 0.2]\n"
                                              "PANEL [0.5 0.5 2 0.5 2 2 0.5 2]\nsave out.png\nclose\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const RunResult p = run({"/bin/sh", "-c", "pngtopnm out.png | ppmtopgm > out.pgm"}, dir.path());
  ASSERT_EQ(p.exit_code, 0) << p.err;
  PnmImage im;
  ASSERT_TRUE(pnm_read(read_file(dir / "out.pgm"), im));
  ASSERT_GT(im.height, 250);
  // The panel in the colour the line has, not the palette's entry 24.
  int line = 0;
  for (int y = 0; y < im.height; ++y) line = std::max(line, im.at(150, y));
  EXPECT_GT(line, 200);
  EXPECT_EQ(im.at(100, im.height - 100), line);
}

}  // namespace
