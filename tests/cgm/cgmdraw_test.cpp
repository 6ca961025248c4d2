// The cgmdraw driver: measuring metafiles of the writer and of an
// independent producer, drawing them through the kernel's metafile device
// into PostScript read by Ghostscript, and its failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "interp_read_util.h"
#include "support/pnm.h"
#include "support/test_support.h"

using testsupport::have_tool;
using testsupport::read_file;
using testsupport::run;
using testsupport::TempDir;
using testsupport::tool_path;

namespace {
std::string cgmdraw() { return testsupport::bin("cgmdraw").string(); }

// The extent (x1 y1 x2 y2) a measure run prints.
std::vector<double> measured(const std::string& out) {
  double v[4] = {};
  if (std::sscanf(out.c_str(), "%lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3]) != 4) return {};
  return {v, v + 4};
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
    ASSERT_EQ(v.size(), 4u) << r.out;
    // The character encoding keeps the metric factor to 1/1024.
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(v[k], k < 2 ? 0 : 8, 0.005);
    if (std::string(enc) == "binary") {
      EXPECT_EQ(r.out, "0.0000 0.0000 8.0000 8.0000\n");  // the extent alone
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
  ASSERT_EQ(v.size(), 4u);
  EXPECT_GT(v[2] - v[0], 7.5);  // a letter page's plot, about 8 inches wide
}

TEST(CgmDraw, FailuresAreReportedAndWriteNothing) {
  TempDir d("cgmdf");
  testsupport::write_file(d / "junk.cgm", "this is no metafile at all\n");
  ASSERT_EQ(run({testsupport::bin("cgmsample").string(), "binary", "s.cgm"}, d.path()).exit_code, 0);
  // Errors the interpreter reports and reads on after: version 4, and a
  // VDC extent of equal corners.
  using cgxtest::Bin;
  testsupport::write_file(d / "v4.cgm", Bin().el(0, 1, Bin::str("m")).el(1, 1, Bin::u16(4)).picture("p").end());
  Bin zero;
  zero.begin().el(0, 3, Bin::str("p")).el(2, 6, std::string(8, '\0')).el(0, 4).el(0, 5);
  testsupport::write_file(d / "zero.cgm", zero.end());
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* message;
  } cases[] = {
      {{"--measure", "missing.cgm"}, 1, "cannot read \"missing.cgm\""},
      {{"--measure", "junk.cgm"}, 1, "could not be measured"},
      {{"--measure", "v4.cgm"}, 1, "v4.cgm is a CGM version 4 file: not supported\nError in CGM: Incorrect metafile version."},
      {{"2", "out.eps", "v4.cgm"}, 1, "v4.cgm is a CGM version 4 file: not supported\nError in CGM: Incorrect metafile version."},
      {{"--measure", "zero.cgm"}, 1, "Invalid VDC extent."},
      {{"2", "out.eps", "zero.cgm"}, 1, "Invalid VDC extent."},
      {{"9", "out.eps", "s.cgm"}, 2, "2 to 8"},
      {{"2", "out.eps", "s.cgm", "1", "0"}, 2, "SCALE needs X and Y"},
      {{"2", "out.eps", "s.cgm", "--page", "0", "11"}, 2, "page size"},
      {{"2", "out.eps", "missing.cgm"}, 1, "cannot read"},
      {{"2", "no/such/dir/out.eps", "s.cgm"}, 1, "cannot create"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {cgmdraw()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto r = run(argv, d.path());
    EXPECT_EQ(r.exit_code, c.code) << c.args[0] << " " << c.args[1];
    EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << r.out << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(d / "out.eps"));
}

// The sample's 2 x 2 cell array declared 2 x 200 (its data holds two rows),
// and 0 x 2: the drawing fails with the interpreter's message and writes
// nothing, where before the cells were dropped and the run exited 0.
TEST(CgmDraw, CellArraysOfImpossibleSizeFailTheDrawing) {
  TempDir d("cgmcells");
  ASSERT_EQ(run({testsupport::bin("cgmsample").string(), "binary", "s.cgm"}, d.path()).exit_code, 0);
  const std::string good = read_file(d / "s.cgm");
  // The cell array's element (class 4, id 9) and its nx, ny after three points.
  size_t at = 0, cells = std::string::npos;
  while (at + 4 <= good.size()) {
    const unsigned h = static_cast<unsigned char>(good[at]) << 8 | static_cast<unsigned char>(good[at + 1]);
    size_t head = 2, length = h & 31;
    if (length == 31) head = 4, length = (static_cast<unsigned char>(good[at + 2]) << 8 | static_cast<unsigned char>(good[at + 3])) & 0x7fff;
    if ((h >> 12) == 4 && ((h >> 5) & 127) == 9) cells = at + head + 12;
    at += head + length + (length & 1);
  }
  ASSERT_NE(cells, std::string::npos);
  for (const std::string& size : {std::string("\x00\x02\x00\xc8", 4), std::string("\x00\x00\x00\x02", 4)}) {
    std::string bad = good;
    bad.replace(cells, 4, size);
    testsupport::write_file(d / "bad.cgm", bad);
    auto r = run({cgmdraw(), "3", "out.ps", "bad.cgm"}, d.path());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("cell array of a size its data does not hold"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(d / "out.ps"));
  }
}

namespace {

// A PostScript file rendered in grey by Ghostscript at `dpi`.
PnmImage render(const TempDir& d, const std::string& ps, int dpi) {
  auto r = run({tool_path("gs"), "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-r" + std::to_string(dpi),
                "-sDEVICE=pgmraw", "-sOutputFile=render.pgm", ps},
               d.path());
  EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
  PnmImage image;
  EXPECT_TRUE(pnm_read(read_file(d / "render.pgm"), image)) << ps;
  return image;
}

bool ink(const PnmImage& im, int x, int y) { return im.at(x, y) < 200 && x >= 0 && y >= 0 && x < im.width; }

struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};
Box ink_box(const PnmImage& im) {
  Box b;
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < im.width; ++x)
      if (ink(im, x, y)) b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y), b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
  return b;
}

// The share of a's ink pixels with ink of b within one pixel, after the two
// ink boxes are aligned at their corners.
double covered(const PnmImage& a, const PnmImage& b) {
  const Box ba = ink_box(a), bb = ink_box(b);
  const int dx = bb.x0 - ba.x0, dy = bb.y0 - ba.y0;
  long total = 0, near = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      if (!ink(a, x, y)) continue;
      ++total;
      bool found = false;
      for (int v = -1; v <= 1 && !found; ++v)
        for (int u = -1; u <= 1 && !found; ++u) found = ink(b, x + dx + u, y + dy + v);
      near += found;
    }
  return total ? static_cast<double>(near) / static_cast<double>(total) : 0.0;
}

}  // namespace

// A drawing of an independent producer (markers, filled polygons, lines)
// drawn through cgmdraw matches the producer's own PostScript of the data.
TEST(CgmDraw, AnIndependentProducersDrawingMatchesItsOwnPostScript) {
  if (!have_tool("graph") || !have_tool("gs")) GTEST_SKIP() << "graph (plotutils) or gs not installed";
  TempDir d("cgmdp");
  testsupport::write_file(d / "a.txt", "0 0\n1 1\n2 0.5\n3 2\n");
  testsupport::write_file(d / "b.txt", "0.5 1.5\n1.5 2.5\n2.5 1.8\n");
  const std::string plot = " --page-size letter -g 0 -x 0 3 -y 0 3 -m 0 -S 3 a.txt -m 1 -q 0.5 b.txt -m 2 a.txt";
  auto g = run({"/bin/sh", "-c", "graph -T ps" + plot + " > own.ps"}, d.path());
  ASSERT_EQ(g.exit_code, 0) << g.err;
  const PnmImage own = render(d, "own.ps", 72);
  for (const char* encoding : {"clear_text", "binary"}) {
    SCOPED_TRACE(encoding);
    g = run({"/bin/sh", "-c", std::string("CGM_MAX_VERSION=1 CGM_ENCODING=") + encoding + " graph -T cgm" + plot +
                                  " > in.cgm"},
            d.path());
    ASSERT_EQ(g.exit_code, 0) << g.err;
    // The producer's pictures are centred on their origin: the page's centre.
    auto r = run({testsupport::bin("cgmdraw").string(), "2", "out.eps", "in.cgm", "1", "4.25", "5.5"}, d.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const PnmImage drawn = render(d, "out.eps", 72);
    EXPECT_GE(covered(drawn, own), 0.95);
    EXPECT_GE(covered(own, drawn), 0.95);
  }
}

// The plot drivers' test card as the CGM driver writes it in its three
// encodings draws alike through cgmdraw.
TEST(CgmDraw, TheCardDrawsAlikeInEveryEncoding) {
  if (!have_tool("gs")) GTEST_SKIP() << "gs not installed";
  TempDir d("cgmdc");
  std::vector<PnmImage> renders;
  std::vector<std::string> samples;
  for (const char* code : {"4", "5", "6"}) {
    SCOPED_TRACE(code);
    auto p = run({testsupport::bin("plotdrive").string(), code, "card.cgm", testsupport::data("plot/card.txt").string()},
                 d.path());
    ASSERT_EQ(p.exit_code, 0) << p.err;
    auto r = run({testsupport::bin("cgmdraw").string(), "2", "card.eps", "card.cgm"}, d.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    renders.push_back(render(d, "card.eps", 40));
    samples.push_back(renders.back().samples);
  }
  // Clear text and binary keep every coordinate; the character encoding
  // keeps the metric factor to 1/1024, so its edges may move by a pixel.
  EXPECT_EQ(samples[1], samples[2]);
  EXPECT_GE(covered(renders[0], renders[2]), 0.95);
  EXPECT_GE(covered(renders[2], renders[0]), 0.95);
  EXPECT_GT(ink_box(renders[2]).x1, 0) << "something was drawn";
}

namespace {

// A page rendered in colour by Ghostscript at 40 dots per inch.
PnmImage render_colour(const TempDir& d, const std::string& file, bool crop) {
  std::vector<std::string> argv = {tool_path("gs"), "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-dUseFastColor",
                                   "-r40", "-sDEVICE=ppmraw", "-sOutputFile=colour.ppm"};
  if (crop) argv.push_back("-dEPSCrop");
  argv.push_back(file);
  auto r = run(argv, d.path());
  EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
  PnmImage image;
  EXPECT_TRUE(pnm_read(read_file(d / "colour.ppm"), image)) << file;
  return image;
}

struct Rgb {
  int c[3];
};
// The colour at (x, y) inches from a corner at column x0 and row y0 of the
// image (y upward), at `dpi` pixels an inch.
Rgb colour_at(const PnmImage& im, double x0, double y0, double dpi, double x, double y) {
  const int col = static_cast<int>(x0 + x * dpi), row = static_cast<int>(y0 - y * dpi);
  return {{im.at(col, row, 0), im.at(col, row, 1), im.at(col, row, 2)}};
}

bool magenta(const PnmImage& im, int x, int y) {
  return im.at(x, y, 0) > 200 && im.at(x, y, 1) < 80 && im.at(x, y, 2) > 200;
}

// Places on the card (inches) of its fills, its hardware-pen fill and its
// clipped line, inside and outside the clip (the card's dot is left out:
// a metafile keeps no dots).
constexpr double kSpots[][2] = {{2.5, 2.5}, {1.0, 0.8}, {2.5, 1.0}, {4.0, 0.8}, {1.5, 1.9},
                                {3.5, 1.9}, {4.5, 2.0}, {1.5, 1.2}};

}  // namespace

// The card as the CGM driver writes it, drawn by cgmdraw, has the colours
// of the card the PostScript driver writes at the same places: pen 5 in its
// pen colour from the shipped pen file, and the magenta line cut at the
// clip rectangle, nothing of it beyond.
TEST(CgmDraw, TheCardKeepsThePostScriptCardsPensAndClip) {
  if (!have_tool("gs")) GTEST_SKIP() << "gs not installed";
  TempDir d("cgmdk");
  const std::string card = testsupport::data("plot/card.txt").string();
  ASSERT_EQ(run({testsupport::bin("plotdrive").string(), "2", "card.ps", card}, d.path()).exit_code, 0);
  ASSERT_EQ(run({testsupport::bin("plotdrive").string(), "6", "card.cgm", card}, d.path()).exit_code, 0);
  auto r = run({cgmdraw(), "2", "drawn.eps", "card.cgm"}, d.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The PostScript card cropped to its 5 by 3 inches; the drawn card at the
  // lower left corner of a letter page.
  const PnmImage ps = render_colour(d, "card.ps", true), drawn = render_colour(d, "drawn.eps", false);
  ASSERT_GT(ps.width, 0);
  ASSERT_GT(drawn.width, 0);
  for (const auto& s : kSpots) {
    const Rgb want = colour_at(ps, 0, ps.height - 1, 40, s[0], s[1]);
    const Rgb got = colour_at(drawn, 0, drawn.height - 1, 40, s[0], s[1]);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got.c[c], want.c[c], 3) << s[0] << " " << s[1] << " channel " << c;
  }
  int beyond = 0, within = 0;
  for (int y = 0; y < drawn.height; ++y)
    for (int x = 0; x < drawn.width; ++x)
      if (magenta(drawn, x, y)) ++(x > 2.5 * 40 + 1 ? beyond : within);
  EXPECT_GT(within, 20);
  EXPECT_EQ(beyond, 0) << "magenta beyond the clip rectangle";
}

// LibreOffice reads the same metafile with the same pen colours where the
// PostScript card has them; the card is located on its page by the red
// band (4.5 inches wide, its top-left corner at 0.25, 2.75 on the card).
TEST(CgmDraw, LibreOfficeReadsTheCardsPenColours) {
  if (!have_tool("soffice") || !have_tool("gs")) GTEST_SKIP() << "LibreOffice or Ghostscript is not installed";
  TempDir d("cgmdl");
  const std::string card = testsupport::data("plot/card.txt").string();
  ASSERT_EQ(run({testsupport::bin("plotdrive").string(), "2", "card.ps", card}, d.path()).exit_code, 0);
  ASSERT_EQ(run({testsupport::bin("plotdrive").string(), "6", "card.cgm", card}, d.path()).exit_code, 0);
  auto lo = run({tool_path("soffice"), "-env:UserInstallation=file://" + (d / "lo").string(), "--headless",
                 "--convert-to", "pdf", "card.cgm"},
                d.path());
  ASSERT_EQ(lo.exit_code, 0) << lo.err;
  ASSERT_TRUE(std::filesystem::exists(d / "card.pdf")) << lo.out << lo.err;
  const PnmImage ps = render_colour(d, "card.ps", true), page = render_colour(d, "card.pdf", false);
  ASSERT_GT(page.width, 0);
  int x0 = page.width, x1 = -1, y0 = page.height;
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x)
      if (page.at(x, y, 0) > 200 && page.at(x, y, 1) < 60 && page.at(x, y, 2) < 60)
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y);
  ASSERT_GT(x1, x0) << "the red band";
  const double dpi = (x1 - x0 + 1) / 4.5;
  // The filled places (the reader paints its own background elsewhere).
  for (int k : {0, 1, 2, 3, 4}) {
    const double* s = kSpots[k];
    const Rgb want = colour_at(ps, 0, ps.height - 1, 40, s[0], s[1]);
    const Rgb got = colour_at(page, x0 - 0.25 * dpi, y0 + 2.75 * dpi, dpi, s[0], s[1]);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got.c[c], want.c[c], 8) << s[0] << " " << s[1] << " channel " << c;
  }
}

// Colours with a grey part, which the interpreter hands the kernel with that
// part as black, reach the Windows metafiles as the CGM holds them.
TEST(CgmDraw, ColoursWithAGreyPartKeepTheirSaturationInWindowsMetafiles) {
  if (!have_tool("emf2svg-conv") || !have_tool("wmf2svg")) GTEST_SKIP() << "emf2svg-conv or wmf2svg is not installed";
  TempDir d("cgmdsat");
  // Green, maroon and navy: each has a name of its own in wmf2svg's output.
  testsupport::write_file(d / "c.txt",
                          "page 4 2\nfcolor 0 128 0\nfill 0.5 0.5 1 0.5 1 1 0.5 1\n"
                          "fcolor 128 0 0\nfill 1.5 0.5 2 0.5 2 1 1.5 1\n"
                          "fcolor 0 0 128\nfill 2.5 0.5 3 0.5 3 1 2.5 1\n");
  ASSERT_EQ(run({testsupport::bin("plotdrive").string(), "6", "c.cgm", "c.txt"}, d.path()).exit_code, 0);
  ASSERT_EQ(run({cgmdraw(), "8", "c.emf", "c.cgm"}, d.path()).exit_code, 0);
  ASSERT_EQ(run({tool_path("emf2svg-conv"), "-i", "c.emf", "-o", "c.svg"}, d.path()).exit_code, 0);
  const std::string emf = read_file(d / "c.svg");
  for (const char* fill : {"fill=\"#008000\"", "fill=\"#800000\"", "fill=\"#000080\""})
    EXPECT_NE(emf.find(fill), std::string::npos) << fill << "\n" << emf;
  ASSERT_EQ(run({cgmdraw(), "7", "c.wmf", "c.cgm"}, d.path()).exit_code, 0);
  const auto w = run({tool_path("wmf2svg"), "c.wmf"}, d.path());
  ASSERT_EQ(w.exit_code, 0) << w.err;
  for (const char* fill : {"fill:green", "fill:maroon", "fill:navy"})
    EXPECT_NE(w.out.find(fill), std::string::npos) << fill << "\n" << w.out;
}

// Interior styles as the metafile says: an EMPTY ellipse of an independent
// producer leaves its inside (and its label) to show, a HOLLOW area shows
// its boundary in the fill colour, a SOLID one is filled.
TEST(CgmDraw, EmptyInteriorsStayEmptyAndHollowOnesShowTheirBoundary) {
  if (!have_tool("gs")) GTEST_SKIP() << "gs (ghostscript) is not installed";
  TempDir d("cgmdint");
  testsupport::write_file(d / "h.cgm",
                          "BEGMF 'hollow';\nMFVERSION 1;\nMFELEMLIST 'DRAWINGPLUS';\nBEGPIC 'p';\n"
                          "SCALEMODE METRIC 0.0635;\nCOLRMODE DIRECT;\nVDCEXT 0,0 1600,800;\nBEGPICBODY;\n"
                          "INTSTYLE HOLLOW;\nFILLCOLR 255 0 0;\nPOLYGON 200,200 600,200 600,600 200,600;\n"
                          "INTSTYLE SOLID;\nFILLCOLR 0 0 255;\nPOLYGON 1000,200 1400,200 1400,600 1000,600;\n"
                          "ENDPIC;\nENDMF;\n");
  auto r = run({cgmdraw(), "2", "h.ps", "h.cgm"}, d.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // At 72 dots per inch a pixel is a point; rows count from the top.
  PnmImage h = render(d, "h.ps", 72);
  ASSERT_GT(h.height, 200);
  const auto at = [](const PnmImage& im, int x, int y) { return im.at(x, im.height - 1 - y); };
  EXPECT_EQ(at(h, 72, 72), 255) << "inside the hollow square";
  EXPECT_LT(std::min(at(h, 36, 72), at(h, 35, 72)), 200) << "the hollow square's boundary";
  EXPECT_LT(at(h, 216, 72), 100) << "inside the solid square";
  if (!have_tool("pic2plot")) GTEST_SKIP() << "pic2plot (plotutils) is not installed";
  r = run({"/bin/sh", "-c",
           "printf '.PS\\nbox fill 0.5 \"Gr\"\\nellipse \"Label\"\\n.PE\\n' > e.pic && "
           "CGM_MAX_VERSION=1 CGM_ENCODING=binary pic2plot -T cgm --page-size letter e.pic > e.cgm"},
          d.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  r = run({cgmdraw(), "2", "e.ps", "e.cgm", "1", "4.25", "5.5"}, d.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  PnmImage e = render(d, "e.ps", 72);
  // The grey box, 251.8 to 306 by 377.8 to 414 points, then the ellipse
  // beside it around (360, 396), its label at the centre.
  EXPECT_NEAR(at(e, 260, 410), 140, 30) << "inside the grey box";
  for (const auto& [x, y] : {std::pair{340, 405}, std::pair{380, 388}, std::pair{345, 386}})
    EXPECT_EQ(at(e, x, y), 255) << "inside the empty ellipse at " << x << " " << y;
  int label = 0;
  for (int x = 330; x <= 390; ++x)
    for (int y = 390; y <= 402; ++y) label += at(e, x, y) < 128;
  EXPECT_GT(label, 10) << "the label shows";
}

// Thin lines of a CGM keep their width through the interpreter: the
// PostScript page draws each as wide as its 300 steps an inch allow, where
// the interpreter's default 1024-dot workstation made every one of them
// 1/1024 of the page.
TEST(CgmDraw, ThinLinesKeepTheirWidth) {
  if (!have_tool("gs")) GTEST_SKIP() << "gs (ghostscript) is not installed";
  const struct {
    const char* width;
    int dots;  // rows of ink at 300 dots per inch
  } cases[] = {{"0.0025", 1}, {"0.005", 1}, {"0.01", 3}, {"0.02", 6}};
  for (const auto& c : cases) {
    TempDir d("cgmdthin");
    testsupport::write_file(d / "t.txt", std::string("page 8.5 11\nlcolor 0 0 0\nwidth ") + c.width + "\nline 1 1 7 1\n");
    ASSERT_EQ(run({testsupport::bin("plotdrive").string(), "6", "t.cgm", "t.txt"}, d.path()).exit_code, 0);
    auto r = run({cgmdraw(), "2", "t.ps", "t.cgm"}, d.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const PnmImage im = render(d, "t.ps", 300);
    int rows = 0;
    for (int y = 0; y < im.height; ++y) rows += im.at(4 * 300, y) < 128;
    // Ghostscript paints every pixel a stroke touches: one row more at most.
    EXPECT_GE(rows, c.dots) << c.width;
    EXPECT_LE(rows, c.dots + 1) << c.width;
  }
}
