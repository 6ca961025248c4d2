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

// Hatch lines 0.02 inch wide every 0.1 inch at 45 degrees over the square
// 1..5 with the island 2.5..3.5, and a red fill of the square 6..8 by 1..3
// with the island 6.5..7.5 by 1.5..2.5; both polygons as joined rings.
const char kSet[] =
    "shade 60 1 type=2 angle=45 width=0,0.02 gap=0,0.08 pen_width=0.02 colour=pen:1\n"
    "shade 61 1 type=8 colour=rgb:255,0,0\n";
const char kScript[] =
    "device ps out.ps\nMAPEXT 0 0 8.5 11\nCUNITS 1\nsymbols set.txt\n"
    "CSHSYM 60\nCPOLY [1 1 1 5 5 5 5 1 1 1 2.5 2.5 3.5 2.5 3.5 3.5 2.5 3.5 2.5 2.5 1 1]\n"
    "CSHSYM 61\nCPOLY [6 1 6 3 8 3 8 1 6 1 6.5 1.5 7.5 1.5 7.5 2.5 6.5 2.5 6.5 1.5 6 1]\nclose\n";

// Counts the inked pixels outside the hatched polygon grown by a margin,
// and the inked share of the polygon shrunk by it.
const char kCheck[] = R"PY(
import sys
from shapely.geometry import Polygon, Point
from shapely.prepared import prep
poly = Polygon([(1, 1), (1, 5), (5, 5), (5, 1)], [[(2.5, 2.5), (3.5, 2.5), (3.5, 3.5), (2.5, 3.5)]])
margin = 0.02 + 1.5 / float(sys.argv[2])
grown, shrunk = prep(poly.buffer(margin)), poly.buffer(-margin)
inner = prep(shrunk)
outside = inside = 0
for line in open(sys.argv[1]):
    p = Point(*map(float, line.split()))
    if not grown.contains(p):
        outside += 1
    elif inner.contains(p):
        inside += 1
print(outside, inside / (float(sys.argv[2]) ** 2) / shrunk.area)
)PY";

TEST(ShadeRender, HatchesInkOnlyThePolygonLessItsIslandAndFillsKeepTheHole) {
  if (!have_tool("gs")) GTEST_SKIP() << "gs (ghostscript) is not installed";
  TempDir dir("shaderender");
  write_file(dir / "set.txt", kSet);
  write_file(dir / "script.txt", kScript);
  RunResult r = run({bin("mapdraw").string(), "script.txt"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  RunResult g = run({tool_path("gs"), "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-sDEVICE=ppmraw",
                     "-r" + std::to_string(kDpi), "-sOutputFile=out.ppm", "out.ps"},
                    dir.path());
  ASSERT_EQ(g.exit_code, 0) << g.err;
  PnmImage img;
  ASSERT_TRUE(pnm_read(read_file(dir / "out.ppm"), img));
  auto pixel = [&](double x, double y, int c) { return img.at(int(x * kDpi), img.height - 1 - int(y * kDpi), c); };

  // The fill: red in the ring, white in the hole.
  EXPECT_GT(pixel(6.25, 2, 0), 200);
  EXPECT_LT(pixel(6.25, 2, 1), 80);
  EXPECT_LT(pixel(6.25, 2, 2), 80);
  for (int c = 0; c < 3; ++c) EXPECT_GT(pixel(7, 2, c), 240) << c;

  // The hatches, left of x = 5.5 inches.
  std::string inked;
  char line[64];
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < int(5.5 * kDpi); ++x)
      if (img.at(x, y, 0) < 128) {
        std::snprintf(line, sizeof line, "%.4f %.4f\n", (x + 0.5) / kDpi, (img.height - y - 0.5) / kDpi);
        inked += line;
      }
  ASSERT_FALSE(inked.empty()) << "no hatch lines";
  const std::string python = python_with("shapely", dir.path());
  if (python.empty()) GTEST_SKIP() << "no Python 3 with shapely (python3-shapely)";
  write_file(dir / "inked.txt", inked);
  write_file(dir / "check.py", kCheck);
  RunResult c = run({python, "check.py", "inked.txt", std::to_string(kDpi)}, dir.path());
  ASSERT_EQ(c.exit_code, 0) << c.err;
  int outside = -1;
  double share = 0;
  ASSERT_EQ(std::sscanf(c.out.c_str(), "%d %lf", &outside, &share), 2) << c.out;
  EXPECT_EQ(outside, 0) << "ink outside the polygon or inside the island";
  // Width over period; Ghostscript inks every pixel a line touches, which
  // widens each line by about a pixel.
  EXPECT_NEAR(share, (0.02 + 1.0 / kDpi) / 0.1, 0.05) << "line width over period";
}

TEST(ShadeRender, AMissingTileBitmapFillsWithTheSubstituteRepeatedOverThePolygon) {
  if (!have_tool("gs")) GTEST_SKIP() << "gs (ghostscript) is not installed";
  TempDir dir("tilerender");
  write_file(dir / "set.txt", "shade 62 1 type=10 tile=missing.bmp width=0.5,0.5 colour=rgb:0,0,255\n");
  write_file(dir / "script.txt",
             "device ps out.ps\nMAPEXT 0 0 8.5 11\nCUNITS 1\nsymbols set.txt\nCSHSYM 62\n"
             "CPOLY [1 1 1 3 3 3 3 1 1 1]\nclose\n");
  RunResult r = run({bin("mapdraw").string(), "script.txt"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  RunResult g = run({tool_path("gs"), "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-sDEVICE=ppmraw",
                     "-r" + std::to_string(kDpi), "-sOutputFile=out.ppm", "out.ps"},
                    dir.path());
  ASSERT_EQ(g.exit_code, 0) << g.err;
  PnmImage img;
  ASSERT_TRUE(pnm_read(read_file(dir / "out.ppm"), img));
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

}  // namespace
