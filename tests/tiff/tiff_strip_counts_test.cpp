// TIFF files without StripByteCounts: GDAL writes an image, tiffcp lays out
// its strips (depths whose rows end inside a byte, chunky and planar bands,
// one strip or several, PackBits and LZW with the directory after the data)
// and tiffset removes tag 279. IMAGEGRID then gives every cell GDAL reads
// from the original.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tiff_helpers.h"
#include "vkgridio/gridtext.h"

using namespace tifftest;
using testsupport::write_file;

namespace {

// An ASCII grid of 13 x 7 cells (rows end inside a byte at every depth
// below 8) with values below `limit`, different for each seed.
std::string ascii_grid(int limit, int seed) {
  std::ostringstream t;
  t << "ncols 13\nnrows 7\nxllcorner 0\nyllcorner 0\ncellsize 1\n";
  for (int r = 0; r < 7; ++r) {
    for (int c = 0; c < 13; ++c) t << (c ? " " : "") << (r * 5 + c * 3 + seed * 7 + (r * c) % 4) % limit;
    t << "\n";
  }
  return t.str();
}

struct Layout {
  std::string what;
  std::string gdal;    // options of gdal_translate
  std::string tiffcp;  // options of tiffcp
  int bands;
  int limit;  // cell values below it
};
void PrintTo(const Layout& l, std::ostream* os) { *os << l.what; }

class TiffStripCounts : public ::testing::TestWithParam<Layout> {};

}  // namespace

TEST_P(TiffStripCounts, FileWithoutByteCountsGivesGdalsCells) {
  for (const char* tool : {"gdal_translate", "gdalbuildvrt", "tiffcp", "tiffset"})
    if (!have(tool)) GTEST_SKIP() << tool << " not installed";
  const Layout& c = GetParam();
  testsupport::TempDir dir("tiffcounts");
  const std::string d = dir.path().string();
  std::string sources;
  for (int b = 1; b <= c.bands; ++b) {
    const std::string name = d + "/b" + std::to_string(b) + ".asc";
    write_file(name, ascii_grid(c.limit, b));
    sources += " '" + name + "'";
  }
  ASSERT_EQ(sh("gdalbuildvrt -q -separate '" + d + "/src.vrt'" + sources), 0) << c.what;
  ASSERT_EQ(sh("gdal_translate -q " + c.gdal + " '" + d + "/src.vrt' '" + d + "/orig.tif'"), 0) << c.what;
  ASSERT_EQ(sh("tiffcp " + c.tiffcp + " '" + d + "/orig.tif' '" + d + "/bare.tif'"), 0) << c.what;
  ASSERT_EQ(sh("tiffset -u 279 '" + d + "/bare.tif'"), 0) << c.what;
  write_file(dir / "bare.tifw", "1\n0\n0\n-1\n0.5\n6.5\n");
  // The last band of a multi-band image, so that a band mix-up shows.
  const int band = c.bands;
  const std::vector<double> want = gdal_band(d + "/orig.tif", band, d);
  ASSERT_EQ(want.size(), 13u * 7u) << c.what;
  const testsupport::RunResult r = testsupport::run_qor(
      {"kestrel", "imagegrid", "bare.tif", "g", "", std::to_string(c.bands > 1 ? band : 0), "1"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << c.what << "\n" << r.err;
  EXPECT_EQ(r.err.find("Overrun"), std::string::npos) << c.what << "\n" << r.err;
  GridData g;
  ASSERT_EQ(grid_read((dir / "g").string(), g), 0) << c.what;
  EXPECT_EQ(g.cells, want) << c.what;
}

namespace {
const Layout kLayouts[] = {
    {"1 bit, one strip", "-ot Byte -co NBITS=1", "-c none", 1, 2},
    {"1 bit, strips of two rows", "-ot Byte -co NBITS=1", "-c none -r 2", 1, 2},
    {"2 bits", "-ot Byte -co NBITS=2", "-c none", 1, 4},
    {"4 bits", "-ot Byte -co NBITS=4", "-c none -r 3", 1, 16},
    {"16 bits", "-ot UInt16", "-c none", 1, 60000},
    {"three chunky bands", "-ot Byte -co INTERLEAVE=PIXEL", "-c none", 3, 256},
    {"three planar bands", "-ot Byte", "-c none -p separate", 3, 256},
    {"three planar bands in strips", "-ot Byte", "-c none -p separate -r 3", 3, 256},
    {"PackBits, one strip before the directory", "-ot Byte", "-c packbits", 1, 256},
    {"PackBits, three chunky bands", "-ot Byte -co INTERLEAVE=PIXEL", "-c packbits", 3, 256},
    {"LZW, one strip before the directory", "-ot Byte", "-c lzw", 1, 256},
};
}  // namespace

INSTANTIATE_TEST_SUITE_P(Layouts, TiffStripCounts, ::testing::ValuesIn(kLayouts));
