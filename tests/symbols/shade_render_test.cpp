// Shade symbols drawn through the PostScript driver, rendered by
// Ghostscript and measured against the polygon with Shapely.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/pnm.h"
#include "support/test_support.h"

using namespace testsupport;

namespace {

constexpr int kDpi = 100;

// The square 1..5 with the island 2.5..3.5 as joined rings, and a square
// 6..8 by 1..3 with the island 6.5..7.5 by 1.5..2.5.
const char kHoled[] = "[1 1 1 5 5 5 5 1 1 1 2.5 2.5 3.5 2.5 3.5 3.5 2.5 3.5 2.5 2.5 1 1]";
const char kSmall[] = "[6 1 6 3 8 3 8 1 6 1 6.5 1.5 7.5 1.5 7.5 2.5 6.5 2.5 6.5 1.5 6 1]";

// For the inked pixels of the holed square: the number outside it grown by
// a margin, the inked share of it shrunk by the margin, and the number in
// the band of a given width just inside its boundary.
const char kCheck[] = R"PY(
import sys
from shapely.geometry import Polygon, Point
from shapely.prepared import prep
poly = Polygon([(1, 1), (1, 5), (5, 5), (5, 1)], [[(2.5, 2.5), (3.5, 2.5), (3.5, 3.5), (2.5, 3.5)]])
dpi, margin, band = float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
grown, shrunk = prep(poly.buffer(margin)), poly.buffer(-margin)
inner, rim = prep(shrunk), prep(poly.difference(poly.buffer(-band)))
outside = inside = near = 0
for line in open(sys.argv[1]):
    p = Point(*map(float, line.split()))
    if not grown.contains(p):
        outside += 1
    elif inner.contains(p):
        inside += 1
    if rim.contains(p):
        near += 1
print(outside, inside / dpi ** 2 / shrunk.area, near)
)PY";

struct Rendered {
  PnmImage img;
  std::string inked;  // "x y" in inches of each dark pixel left of 5.5 inches
};

// Draw the script's shading through mapdraw onto PostScript and render it.
void render(const TempDir& dir, const std::string& set, const std::string& calls, Rendered& out) {
  RunResult r = run_mapdraw(dir.path(), "device ps out.ps\nMAPEXT 0 0 8.5 11\nCUNITS 1\nsymbols set.txt\n" + calls + "close\n",
                            set);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  RunResult g = run({tool_path("gs"), "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-sDEVICE=ppmraw",
                     "-r" + std::to_string(kDpi), "-sOutputFile=out.ppm", "out.ps"},
                    dir.path());
  ASSERT_EQ(g.exit_code, 0) << g.err;
  ASSERT_TRUE(pnm_read(read_file(dir / "out.ppm"), out.img));
  char line[64];
  for (int y = 0; y < out.img.height; ++y)
    for (int x = 0; x < int(5.5 * kDpi); ++x)
      if (out.img.at(x, y, 0) < 128) {
        std::snprintf(line, sizeof line, "%.4f %.4f\n", (x + 0.5) / kDpi, (out.img.height - y - 0.5) / kDpi);
        out.inked += line;
      }
}

struct Measure {
  int outside = -1, near = -1;
  double share = 0;
};
// Shapely's measure of the inked pixels; false when there is no Shapely.
bool measure(const TempDir& dir, const Rendered& r, double margin, double band, Measure& m) {
  const std::string python = python_with("shapely", dir.path());
  if (python.empty()) return false;
  write_file(dir / "inked.txt", r.inked);
  write_file(dir / "check.py", kCheck);
  RunResult c = run({python, "check.py", "inked.txt", std::to_string(kDpi), std::to_string(margin),
                     std::to_string(band)},
                    dir.path());
  EXPECT_EQ(c.exit_code, 0) << c.err;
  EXPECT_EQ(std::sscanf(c.out.c_str(), "%d %lf %d", &m.outside, &m.share, &m.near), 3) << c.out;
  return true;
}

TEST(ShadeRender, HatchesInkOnlyThePolygonLessItsIslandAndFillsKeepTheHole) {
  if (!have_tool("gs")) GTEST_SKIP() << "gs (ghostscript) is not installed";
  TempDir dir("shaderender");
  Rendered r;
  // Hatch lines 0.02 inch wide every 0.1 inch at 45 degrees, and a red fill.
  render(dir,
         "shade 60 1 type=2 angle=45 width=0,0.02 gap=0,0.08 pen_width=0.02 colour=pen:1\n"
         "shade 61 1 type=8 colour=rgb:255,0,0\n",
         std::string("CSHSYM 60\nCPOLY ") + kHoled + "\nCSHSYM 61\nCPOLY " + kSmall + "\n", r);
  if (HasFatalFailure()) return;
  auto pixel = [&](double x, double y, int c) { return r.img.at(int(x * kDpi), r.img.height - 1 - int(y * kDpi), c); };
  // The fill: red in the ring, white in the hole.
  EXPECT_GT(pixel(6.25, 2, 0), 200);
  EXPECT_LT(pixel(6.25, 2, 1), 80);
  EXPECT_LT(pixel(6.25, 2, 2), 80);
  for (int c = 0; c < 3; ++c) EXPECT_GT(pixel(7, 2, c), 240) << c;

  ASSERT_FALSE(r.inked.empty()) << "no hatch lines";
  Measure m;
  if (!measure(dir, r, 0.02 + 1.5 / kDpi, 0.05, m)) GTEST_SKIP() << "no Python 3 with shapely (python3-shapely)";
  EXPECT_EQ(m.outside, 0) << "ink outside the polygon or inside the island";
  // Width over period; Ghostscript inks every pixel a line touches, which
  // widens each line by about a pixel.
  EXPECT_NEAR(m.share, (0.02 + 1.0 / kDpi) / 0.1, 0.05) << "line width over period";
}

TEST(ShadeRender, DotFillsClipTheDotsOnTheBoundary) {
  if (!have_tool("gs")) GTEST_SKIP() << "gs (ghostscript) is not installed";
  TempDir dir("dotrender");
  Rendered r;
  // Dots 0.2 inch across every 0.3 inch, centred 0.05 inch outside the
  // square's sides and inside the island's.
  render(dir, "shade 63 1 type=4 width=0.2,0.2 gap=0.1,0.1 offset=0.05,0.05 colour=pen:1\n",
         std::string("CSHSYM 63\nCPOLY ") + kHoled + "\n", r);
  if (HasFatalFailure()) return;
  ASSERT_FALSE(r.inked.empty()) << "no dots";
  Measure m;
  if (!measure(dir, r, 1.5 / kDpi, 0.04, m)) GTEST_SKIP() << "no Python 3 with shapely (python3-shapely)";
  EXPECT_EQ(m.outside, 0) << "whole dots drawn across the boundary";
  EXPECT_GT(m.near, 200) << "the cut dots along the boundary are drawn";
  EXPECT_NEAR(m.share, 3.14159 * 0.01 / 0.09, 0.06) << "dot area over cell area";
}

TEST(ShadeRender, AMissingTileBitmapFillsWithTheSubstituteRepeatedOverThePolygon) {
  if (!have_tool("gs")) GTEST_SKIP() << "gs (ghostscript) is not installed";
  TempDir dir("tilerender");
  Rendered r;
  render(dir, "shade 62 1 type=10 tile=missing.bmp width=0.5,0.5 colour=rgb:0,0,255\n",
         "CSHSYM 62\nCPOLY [1 1 1 3 3 3 3 1 1 1]\n", r);
  if (HasFatalFailure()) return;
  const PnmImage& img = r.img;
  // Blue ink only within the square, in the same amount in each of its
  // four quarters (the 0.5 inch tile repeats).
  long outside = 0, quarter[4] = {};
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      if (!(img.at(x, y, 2) > 128 && img.at(x, y, 0) < 128)) continue;
      const double px = (x + 0.5) / kDpi, py = (img.height - y - 0.5) / kDpi;
      if (px < 0.98 || px > 3.02 || py < 0.98 || py > 3.02) ++outside;
      else ++quarter[(px >= 2) + 2 * (py >= 2)];
    }
  EXPECT_EQ(outside, 0);
  EXPECT_GT(quarter[0], 100);
  for (int q = 1; q < 4; ++q) EXPECT_NEAR(double(quarter[q]), double(quarter[0]), 0.1 * quarter[0]) << q;
}

// Every kind of area layer inks the polygon, and only it, at the share its
// widths and periods give, with the layer's pen and with no pen at all
// (the pen is zero until set, and a zero pen width takes it).
TEST(ShadeRender, EveryAreaLayerInksThePolygonWithAndWithoutAPen) {
  if (!have_tool("gs")) GTEST_SKIP() << "gs (ghostscript) is not installed";
  struct Case {
    const char* layer;
    const char* pen;
    double share, tolerance;  // inked share of the polygon; 0 for only "some"
  };
  // A pixel widens every line by about 0.01 inch. Hatches: (width + 0.01) /
  // period; with a pen of 0.01 a 0.02 line is six strokes 0.0033 apart at
  // 45 degrees, 0.0267 wide. Dashes: their share along the line times that.
  const Case cases[] = {
      {"type=8", "0", 1.0, 0.02},
      {"type=8", "0.01", 1.0, 0.02},
      {"type=2 angle=45 width=0,0.02 gap=0,0.08", "0", 0.3, 0.05},
      {"type=2 angle=45 width=0,0.02 gap=0,0.08", "0.01", 0.367, 0.05},
      {"type=3 angle=0 width=0.05,0.02 gap=0.05,0.08", "0", 0.6 * 0.3, 0.05},
      {"type=3 angle=0 width=0.05,0.02 gap=0.05,0.08", "0.01", 0.6 * 0.3, 0.05},
      {"type=4 width=0.2,0.2 gap=0.1,0.1", "0", 3.14159 * 0.01 / 0.09, 0.06},
      {"type=4 width=0.2,0.2 gap=0.1,0.1", "0.01", 3.14159 * 0.01 / 0.09, 0.06},
      {"type=6 marker_font=0 pattern=79 width=0.2,0.2 gap=0.1,0.1", "0", 0, 0},
      {"type=6 marker_font=0 pattern=79 width=0.2,0.2 gap=0.1,0.1", "0.01", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.layer) + " pen_width=" + c.pen);
    TempDir dir("arealayers");
    Rendered r;
    render(dir, std::string("shade 60 1 ") + c.layer + " colour=pen:1 pen_width=" + c.pen + "\n",
           std::string("CSHSYM 60\nCPOLY ") + kHoled + "\n", r);
    if (HasFatalFailure()) return;
    ASSERT_FALSE(r.inked.empty()) << "nothing drawn";
    Measure m;
    if (!measure(dir, r, 0.02 + 1.5 / kDpi, 0.05, m)) GTEST_SKIP() << "no Python 3 with shapely (python3-shapely)";
    EXPECT_EQ(m.outside, 0) << "ink outside the polygon or inside the island";
    if (c.share > 0) EXPECT_NEAR(m.share, c.share, c.tolerance);
    else EXPECT_GT(m.share, 0.01);
  }
}

}  // namespace
