// The cgmdraw driver: measuring metafiles of the writer and of an
// independent producer, drawing them through the kernel's metafile device
// into PostScript read by Ghostscript, and its failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "support/pnm.h"
#include "support/test_support.h"

using testsupport::have_tool;
using testsupport::read_file;
using testsupport::run;
using testsupport::TempDir;
using testsupport::tool_path;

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
      {{"2", "no/such/dir/out.eps", "s.cgm"}, 1, "cannot create"},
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
