// A grid in seconds of arc (from a DTED cell) written as an image of every
// type that carries georeferencing: readers find the image where they find
// the cell, in degrees.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "convert/dted_fixture.h"
#include "support/test_support.h"

namespace {

using namespace testsupport;

// The origin and the pixel size gdalinfo reports: x, y, width, height.
std::vector<double> origin_and_size(const fs::path& image) {
  std::vector<double> v;
  const std::string text = gdalinfo_lines(image, {"Origin = ", "Pixel Size = "});
  for (std::size_t at = text.find('('); at != std::string::npos; at = text.find('(', at + 1)) {
    double a = 0, b = 0;
    if (std::sscanf(text.c_str() + at, "(%lf,%lf)", &a, &b) != 2) return {};
    v.push_back(a);
    v.push_back(b);
  }
  return v;
}

TEST(GridImageDegrees, AGridInSecondsIsPlacedInDegrees) {
  if (!have_tool("gdalinfo")) GTEST_SKIP() << "gdalinfo (gdal-bin) is not installed";
  TempDir dir("gideg");
  // 30 seconds square at 3 seconds, south-west corner 30 N 100 W: the
  // upper-left cell's corner half a cell beyond the corner post, at
  // 100.000417 W, 30.008750 N, 3/3600 degree a cell.
  write_file(dir / "a.dt1", dted("300000N", "1000000W", "300030N", "0995930W", 30, 30, 11, 11,
                                 [](int p, int q) { return (p * 7 + q * 3) % 200; }));
  ASSERT_EQ(run_qor({"kestrel", "dtedgrid", "a.dt1", "g"}, dir.path()).exit_code, 0);
  // GDAL's own reader of the cell gives where the image belongs.
  const std::vector<double> want = origin_and_size(dir / "a.dt1");
  ASSERT_EQ(want.size(), 4u);
  EXPECT_NEAR(want[0], -100.0 - 1.5 / 3600, 1e-9);
  EXPECT_NEAR(want[1], 30.0 + 31.5 / 3600, 1e-9);
  struct Case {
    const char* type;
    const char* file;
  };
  for (const Case& c : {Case{"TIFF", "o.tif"}, Case{"BMP", "o.bmp"}, Case{"JFIF", "o.jpg"}, Case{"BIL", "o.bil"}}) {
    SCOPED_TRACE(c.type);
    TempDir out("gidegout");
    fs::copy(dir / "g", out / "g", fs::copy_options::recursive);
    const RunResult r = run_qor({"kestrel", "gridimage", "g", "", "o", c.type}, out.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::vector<double> got = origin_and_size(out / c.file);
    ASSERT_EQ(got.size(), 4u);
    // A world file keeps a dozen digits.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-11) << i;
  }
}

}  // namespace
