// What a PostScript page declares of its drawing, against what Ghostscript
// paints: the bounding box holds all the ink (text, and lines to their
// edges), line widths are whole device dots as exact arithmetic gives
// them, and text on the metafile page is drawn in ink.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "support/pnm.h"
#include "support/test_support.h"

using namespace testsupport;

namespace {

// The four numbers of the document's "%%BoundingBox:" line.
std::vector<double> declared_box(const std::string& doc) {
  std::smatch m;
  if (!std::regex_search(doc, m, std::regex(R"(%%BoundingBox: (-?\d+) (-?\d+) (-?\d+) (-?\d+))"))) return {};
  return {std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])};
}

// Ink on a whole point (an image's edge) is measured up to a few
// thousandths of a point past it.
void expect_holds(const std::vector<double>& declared, const std::vector<double>& painted, const std::string& what) {
  constexpr double slack = 0.01;
  ASSERT_EQ(declared.size(), 4u) << what;
  ASSERT_EQ(painted.size(), 4u) << what;
  EXPECT_LE(declared[0], painted[0] + slack) << what;
  EXPECT_LE(declared[1], painted[1] + slack) << what;
  EXPECT_GE(declared[2], painted[2] - slack) << what;
  EXPECT_GE(declared[3], painted[3] - slack) << what;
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
      // A mask of the glyphs' bitmaps grown by a tenth of an inch.
      {"bitmap mask", "TXFONT 101\nTXSIZE 0 0.5 0.5\nTXTMSK 1 0.1 [-65536 32000 32000]\nMOVE 2 2\nTEXT \"Hgb\"\n"},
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

// The set-up's miter limit holds inside the map's clip: a join sharper than
// the limit is bevelled, one within it mitered, and the declared box holds
// the miter's tip. The illustration form sets no limit, so its reader's
// initial 10 miters the sharp join too, and its box holds that tip.
TEST(PostScriptExtents, JoinsKeepTheMiterLimitInsideTheClip) {
  if (!have_tool("gs")) GTEST_SKIP() << "gs (ghostscript) is not installed";
  const std::string symbols = "line 7 1 line_type=8 width=0.08 join=0 colour=rgb:0,0,0\n";
  const struct {
    const char* what;
    const char* line;
    double top, eps_top;  // the painted top, points
  } cases[] = {
      // 22.6 degrees: a miter of 5.1 half widths, bevelled at the limit
      // of 3.85 (a limit of 10 spikes it to 159 points).
      {"sharp join", "CLINE [1 1 1.2 2 1.4 1]", 144 + 2.88 * 0.196, 144 + 2.88 * 5.099},
      // 43.6 degrees: a miter of 2.69 half widths, below the limit.
      {"mitered join", "CLINE [1 1 1.4 2 1.8 1]", 144 + 2.88 * 2.693, 144 + 2.88 * 2.693},
      {"right-angled join", "CLINE [1 1 1 2 2 2]", 144 + 2.88, 144 + 2.88},
  };
  for (const std::string device : {"ps", "eps"}) {
    for (const auto& c : cases) {
      const std::string what = device + " " + c.what;
      TempDir dir("psmiter");
      const RunResult r = run_mapdraw(dir.path(),
                                      "device " + device + " out.ps\nsymbols set.txt\nset map drawing_units_code 1\n"
                                      "CLNSYM 7\n" + c.line + "\nclose\n",
                                      symbols);
      ASSERT_EQ(r.exit_code, 0) << what << r.err;
      const std::string doc = read_file(dir / "out.ps");
      // The illustration form is drawn behind its prolog.
      if (device == "eps") write_file(dir / "page.ps", read_file(data("plot/ai88_prolog.ps")) + doc + "showpage\n");
      const std::vector<double> painted = ghostscript_box(dir.path(), device == "eps" ? "page.ps" : "out.ps");
      expect_holds(declared_box(doc), painted, what);
      ASSERT_EQ(painted.size(), 4u);
      EXPECT_NEAR(painted[3], device == "eps" ? c.eps_top : c.top, 0.6) << what;
      // The box is the drawing's, not loose by more than a few points.
      EXPECT_LE(declared_box(doc)[3] - painted[3], 5) << what;
    }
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

namespace {

// The width and height in pixels of the first page Ghostscript renders of
// `file` at 36 dots per inch, with A4 as its own default paper.
std::pair<int, int> rendered_size(const TempDir& dir, const std::string& file) {
  const RunResult g = run({tool_path("gs"), "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-sPAPERSIZE=a4", "-r36",
                           "-sDEVICE=pgmraw", "-sOutputFile=size%d.pgm", file},
                          dir.path());
  EXPECT_EQ(g.exit_code, 0) << g.err;
  PnmImage im;
  EXPECT_TRUE(pnm_read(read_file(dir / "size1.pgm"), im)) << file;
  return {im.width, im.height};
}

}  // namespace

// The document carries its page: a letter map is rendered on letter paper
// where the reader's default is A4, also turned; the EPS form carries no
// page, and a document included in another job leaves that job's page alone.
TEST(PostScriptExtents, TheDocumentCarriesItsPageSize) {
  if (!have_tool("gs")) GTEST_SKIP() << "gs (ghostscript) is not installed";
  const std::string calls = "CUNITS 1\nLINE [1 1 7 10]\nclose\n";
  {
    TempDir dir("pspage");
    ASSERT_EQ(run_mapdraw(dir.path(), "device ps out.ps\n" + calls).exit_code, 0);
    const std::string doc = read_file(dir / "out.ps");
    EXPECT_NE(doc.find("%%DocumentMedia: Plain 612 792 0 () ()\n"), std::string::npos);
    EXPECT_EQ(rendered_size(dir, "out.ps"), std::make_pair(306, 396));
    // Included in a job of its own, inside that job's saved state.
    write_file(dir / "job.ps", "%!PS\nsave userdict begin\n" + doc + "\nend restore showpage\n");
    EXPECT_EQ(rendered_size(dir, "job.ps"), std::make_pair(298, 421));
  }
  {
    TempDir dir("pspage");
    ASSERT_EQ(run_mapdraw(dir.path(), "device eps out.eps\n" + calls).exit_code, 0);
    const std::string doc = read_file(dir / "out.eps");
    EXPECT_EQ(doc.find("setpagedevice"), std::string::npos);
    EXPECT_EQ(doc.find("%%DocumentMedia"), std::string::npos);
  }
  {
    // A landscape page window, turned on the paper.
    TempDir dir("pspage");
    write_file(dir / "s.txt", "line 1 1 10 7\n");
    write_file(dir / "o.txt", "PAGX1 0\nPAGY1 0\nPAGX2 11\nPAGY2 8.5\nLANDSCAPE\n");
    const RunResult r = run({bin("plotdrive").string(), "2", "out.ps", "s.txt", "o.txt"}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(rendered_size(dir, "out.ps"), std::make_pair(396, 306));
  }
}

// A text's box is the ink the page draws (font 0 as Times-Roman, measured
// by its own metrics), not the kernel's constant-pitch cell: it holds the
// ink within a few points on every side, upright, turned and in the
// illustration form.
TEST(PostScriptExtents, TheTextBoxIsTheInkOfTheFontDrawn) {
  if (!have_tool("gs")) GTEST_SKIP() << "gs (ghostscript) is not installed";
  const struct {
    const char* what;
    const char* device;
    const char* calls;
  } cases[] = {
      {"upright", "ps", "CTEXT \"Label\"\n"},
      {"descenders", "ps", "CTEXT \"Gamma jpg\"\n"},
      {"turned", "ps", "CTXANG 30\nCTEXT \"Label\"\n"},
      {"illustration form", "eps", "CTEXT \"Label\"\n"},
  };
  for (const auto& c : cases) {
    TempDir dir("pstxbox");
    std::string script = std::string("device ") + c.device + " out.ps\nsymbols set.txt\nset map drawing_units_code 1\n" +
                         "CTXSYM 1\nCMOVE 2 3\n" + c.calls + "close\n";
    const RunResult r = run_mapdraw(dir.path(), script, "text 1 1 font=0 size=0.3,0.3 colour=pen:1\n");
    ASSERT_EQ(r.exit_code, 0) << c.what << r.err;
    const std::string doc = read_file(dir / "out.ps");
    // The illustration program's prolog stands in front of its document.
    if (std::string(c.device) == "eps") write_file(dir / "out.ps", read_file(data("plot/ai88_prolog.ps")) + doc + "showpage\n");
    const std::vector<double> declared = declared_box(doc), painted = ghostscript_box(dir.path(), "out.ps");
    expect_holds(declared, painted, c.what);
    ASSERT_EQ(painted.size(), 4u) << c.what;
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(declared[k], painted[k], 3) << c.what << " side " << k;
  }
}

// The accumulated box is where the page puts the drawing: moved by the
// offsets, turned on a landscape page, also mirrored.
TEST(PostScriptExtents, TheBoxFollowsTheOffsetsAndTheLandscapeTurn) {
  if (!have_tool("gs")) GTEST_SKIP() << "gs (ghostscript) is not installed";
  const std::string page = "PAGX1 0\nPAGY1 0\nPAGX2 8.5\nPAGY2 11\n";
  const struct {
    const char* what;
    std::string options;
  } cases[] = {
      {"offsets", page + "XOFFSET 1\nYOFFSET 0.5\n"},
      {"landscape", page + "LANDSCAPE\n"},
      {"landscape, offsets, mirrored", page + "LANDSCAPE\nXOFFSET 1\nYOFFSET 0.5\nEMULSION\n"},
  };
  for (const auto& c : cases) {
    TempDir dir("psplaced");
    write_file(dir / "s.txt", "width 0.01\nline 0.5 0.5 2.5 0.5 2.5 1.5\n");
    write_file(dir / "o.txt", c.options);
    const RunResult r = run({bin("plotdrive").string(), "2", "out.eps", "s.txt", "o.txt"}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << c.what << r.err;
    const std::vector<double> declared = declared_box(read_file(dir / "out.eps")),
                              painted = ghostscript_box(dir.path(), "out.eps");
    expect_holds(declared, painted, c.what);
    ASSERT_EQ(painted.size(), 4u) << c.what;
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(declared[k], painted[k], 3) << c.what << " side " << k;
  }
}
