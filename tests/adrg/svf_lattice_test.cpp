// SVF and lattice images through the single-image interface, the display
// modes and imgcopy, on files made with the grid library's record and
// lattice calls and on 16-bit TIFFs written by GDAL.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "adrg/adrg_fixtures.h"
#include "image/drivers.h"
#include "image/georef.h"
#include "image/image.h"
#include "image/single_image.h"
#include "vkgridio/records.h"

using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

// Lays the file out as a header record of two 16-bit numbers, rows before columns, written with
// index -1, then one record per row numbered from 1. `values` is row by row and must hold rows *
// cols entries, since each write takes its pointer straight from it.
void make_svf(const fs::path& p, int16_t rows, int16_t cols, const std::vector<int16_t>& values) {
  const int ch = gcreatC(p.c_str());
  ASSERT_GE(ch, 0);
  const int16_t hd[2] = {rows, cols};
  gwriteC(ch, hd, 2, -1);
  for (int r = 0; r < rows; ++r) gwriteC(ch, values.data() + static_cast<size_t>(r) * cols, cols, r + 1);
  gcloseC(ch);
}

// latcreC takes columns before rows, the reverse of this helper's own order, and lattice rows
// count from 1. The range comes from the caller and is not worked out from `values`, which lets a
// test store cells outside it.
void make_lattice(const fs::path& p, int rows, int cols, const std::vector<float>& values, double lo, double hi) {
  int ch = -1;
  ASSERT_EQ(latcreC(p.c_str(), cols, rows, 100.0, 200.0, 5.0, 5.0, &ch), 0);
  ASSERT_EQ(latrngC(ch, lo, hi), 0);
  for (int r = 0; r < rows; ++r) ASSERT_EQ(latwtrC(ch, r + 1, values.data() + static_cast<size_t>(r) * cols, cols), 0);
  latclsC(ch);
}

// Returns the cells row by row; header[0] is the column count and header[1] the row count. A
// failed open gives an empty vector and leaves `header` unset, and a failed row ends the loop
// early, so callers compare the size before using either.
std::vector<float> read_lattice(const fs::path& p, int32_t header[8]) {
  int ch = -1;
  std::vector<float> out;
  if (latopnC(p.c_str(), &ch) != 0) return out;
  lathdrC(ch, header);
  std::vector<float> row(static_cast<size_t>(header[0]));
  for (int r = 0; r < header[1]; ++r) {
    int n = 0;
    if (latrdC(ch, &n, row.data(), header[0]) != 0) break;
    out.insert(out.end(), row.begin(), row.end());
  }
  latclsC(ch);
  return out;
}

// Rows count from 0 here. The 12345 fill makes a cell that the read leaves untouched show up in
// the caller's comparison.
std::vector<int32_t> read_row(int row, int n) {
  std::vector<int32_t> v(static_cast<size_t>(n), 12345);
  EXPECT_EQ(img_read_row(row, v.data(), n), 1) << row;
  return v;
}

// `type` is the output format's number as text: the tests pass 5 for SVF, 6 for a lattice and 7
// for TIFF. The names are relative to `dir`, where the program runs.
int imgcopy(const fs::path& dir, const std::string& in, const std::string& out, const std::string& type) {
  return testsupport::run({testsupport::bin("imgcopy").string(), in, out, type}, dir).exit_code;
}

TEST(Svf, ValuesRowOrderAndDisplayClasses) {
  TempDir t("svf");
  make_svf(t / "a.svf", 3, 2, {0x1234, 7, 1, 2, 3, 0x7FFF});
  ASSERT_EQ(img_open_rw((t / "a.svf").c_str(), 'r', IMG_SVF, 1), 1);
  EXPECT_EQ(img_rows(), 3);
  EXPECT_EQ(img_cols(), 2);
  EXPECT_EQ(img_colors(), 0);
  EXPECT_EQ(read_row(0, 2), (std::vector<int32_t>{0x1234, 7}));
  // The row just read may be asked again; rows may be skipped; an earlier one fails.
  EXPECT_EQ(read_row(0, 2), (std::vector<int32_t>{0x1234, 7}));
  EXPECT_EQ(read_row(2, 2), (std::vector<int32_t>{3, 0x7FFF}));
  int32_t v[2];
  EXPECT_EQ(img_read_row(1, v, 2), -1);
  img_close_rw('r');

  img_handle h;
  ASSERT_EQ(img_open(h, (t / "a.svf").c_str(), IMG_SVF, 1, 1, nullptr, nullptr), 1);
  // The window is first and last column, then first and last row, both ends included: here 2
  // columns by 3 rows.
  ASSERT_EQ(img_window_set(h, IMG_SVF, 0, 1, 0, 2), 1);
  img_window_prepare(h);
  ASSERT_EQ(h.row_transfer(h, 0), 0);
  // The expected classes match the low four bits of the values: 0x1234 gives 4 and 7 stays 7,
  // which fits the colour map of 16 entries.
  EXPECT_EQ(h.row16[0], 4);
  EXPECT_EQ(h.row16[1], 7);
  EXPECT_EQ(h.colormap.count, 16);
  EXPECT_EQ(h.colormap.red[8], 255);
  EXPECT_EQ(h.colormap.green[8], 76);
  img_close(h);
}

TEST(Svf, BadHeadersAndRowsWrittenOutOfOrderFail) {
  TempDir t("svf");
  // The column count stays a valid 2, so the row count alone has to cause the refusal.
  for (int16_t rows : {int16_t{0}, int16_t{-1}}) {
    const int ch = gcreatC((t / "bad.svf").c_str());
    const int16_t hd[2] = {rows, 2};
    gwriteC(ch, hd, 2, -1);
    gcloseC(ch);
    img_handle h;
    EXPECT_EQ(img_open(h, (t / "bad.svf").c_str(), IMG_SVF, 1, 0, nullptr, nullptr), -1) << rows;
    img_close(h);
  }

  const std::string out = (t / "w.svf").string();
  img_size_desc size;
  size.bits = 16;
  size.rows = 3;
  size.cols = 2;
  size.bands = 1;
  img_header_desc header{};
  ASSERT_EQ(img_header_build(IMG_SVF, 1, 0, nullptr, size, nullptr, header), 0);
  ASSERT_EQ(img_open_rw(out.c_str(), 'w', IMG_SVF, 1), 1);
  ASSERT_EQ(img_header_write(IMG_SVF, header, nullptr), 1);
  const int32_t row[2] = {5, 6};
  // Row 2 is the last of three, so rows may be skipped going forward, but going back to row 1
  // fails. Success is 0 here, while img_read_row reports it as 1.
  EXPECT_EQ(img_write_row(2, row, 2), 0);
  EXPECT_EQ(img_write_row(1, row, 2), -1);
  img_close_rw('w');
}

// The size must come from the header alone, as no row is ever written. Unequal counts would expose
// swapped rows and columns.
TEST(Svf, HeaderOnlyFileGivesTheSize) {
  TempDir t("svf");
  const int16_t hd[2] = {12, 34};
  ASSERT_EQ(svf_header_file_write((t / "h.svf").c_str(), hd), 1);
  int rows = 0, cols = 0;
  ASSERT_EQ(img_size_get(IMG_SVF, (t / "h.svf").c_str(), rows, cols), 1);
  EXPECT_EQ(rows, 12);
  EXPECT_EQ(cols, 34);
}

TEST(Svf, RoundTripOfGdalSixteenBitTiff) {
  if (!testsupport::have_tool("gdal_translate") || !testsupport::have_tool("gdalinfo"))
    GTEST_SKIP() << "gdal-bin is not installed";
  TempDir t("svf");
  std::string raw;
  for (int r = 0; r < 40; ++r)
    for (int c = 0; c < 70; ++c) {
      // The largest value is 39000 + 2553 + 4660 = 46213, so nothing wraps at 16 bits. From row
      // 28, column 3 (32771) on, values pass 32767 and must survive the trip although SVF cells
      // are handled as int16_t elsewhere in these tests.
      const uint16_t v = static_cast<uint16_t>(r * 1000 + c * 37 + 0x1234);
      raw.push_back(static_cast<char>(v & 0xFF));
      raw.push_back(static_cast<char>(v >> 8));
    }
  testsupport::write_file(t / "s.bil", raw);
  testsupport::write_file(t / "s.hdr", "BYTEORDER I\nLAYOUT BIL\nNROWS 40\nNCOLS 70\nNBANDS 1\nNBITS 16\n");
  ASSERT_EQ(testsupport::run({testsupport::tool_path("gdal_translate"), "-q", "-ot", "UInt16", "-of", "GTiff", "s.bil",
                              "s.tif"},
                             t.path())
                .exit_code,
            0);
  ASSERT_EQ(imgcopy(t.path(), "s.tif", "s.svf", "5"), 0);
  ASSERT_EQ(imgcopy(t.path(), "s.svf", "back.tif", "7"), 0);
  const auto theirs = adrgtest::checksums(t / "s.tif");
  // Without this check two empty checksum lists would compare equal and the test would pass on
  // nothing.
  ASSERT_EQ(theirs.size(), 1u);
  EXPECT_EQ(adrgtest::checksums(t / "back.tif"), theirs);
}

TEST(Lattice, LevelsInRangeAndOnTheDisplay) {
  TempDir t("lat");
  make_lattice(t / "a.lat", 1, 3, {2048.5f, 5000.0f, 0.0f}, 0.0, 4095.0);
  ASSERT_EQ(img_open_rw((t / "a.lat").c_str(), 'r', IMG_LATTICE, 1), 1);
  // Over a range of 0 to 4095 a level is one unit wide and the fraction is dropped, so 2048.5
  // reads as 2048. 5000 lies above the range and reads as -9999.
  EXPECT_EQ(read_row(0, 3), (std::vector<int32_t>{2048, -9999, 0}));
  img_close_rw('r');

  img_handle h;
  ASSERT_EQ(img_open(h, (t / "a.lat").c_str(), IMG_LATTICE, 1, 1, nullptr, nullptr), 1);
  ASSERT_EQ(img_window_set(h, IMG_LATTICE, 0, 2, 0, 0), 1);
  img_window_prepare(h);
  ASSERT_EQ(h.row_transfer(h, 0), 0);
  // Levels 0 to 4095 are spread over 0 to 255 with the fraction dropped: 2048 * 255 / 4095 is
  // 127.5, giving 127, where dividing by 16 would give 128. The cell outside the range takes index
  // 0.
  EXPECT_EQ(h.row8[0], 127);
  EXPECT_EQ(h.row8[1], 0);
  EXPECT_EQ(h.colormap.count, 256);
  img_close(h);
}

// Values that are not numbers lie outside any range; a range with an
// infinite end gives every value level 0. Through IMAGEGRID as well.
TEST(Lattice, NotANumberAndInfiniteRanges) {
  TempDir t("lat");
  // An infinite bound makes the width of the range infinite, and infinity divided by infinity is
  // itself not a number, so the level 0 expected for an infinite cell can't come from plain
  // scaling.
  const float nan = std::nanf(""), inf = INFINITY;
  struct Case {
    std::vector<float> values;
    double lo, hi;
    std::vector<int32_t> levels;
  } cases[] = {{{nan, 1.0f, 5000.0f}, 0.0, 4095.0, {-9999, 1, -9999}},
               {{0.0f, 1e30f, inf}, 0.0, inf, {0, 0, 0}},
               {{-inf, 7.0f, nan}, -inf, inf, {0, 0, -9999}}};
  for (const Case& c : cases) {
    make_lattice(t / "a.lat", 1, 3, c.values, c.lo, c.hi);
    ASSERT_EQ(img_open_rw((t / "a.lat").c_str(), 'r', IMG_LATTICE, 1), 1);
    EXPECT_EQ(read_row(0, 3), c.levels);
    img_close_rw('r');
    // Every case writes to the same grid name, so the previous case's output is cleared first.
    fs::remove_all(t / "g");
    const auto r = testsupport::run_qor({"kestrel", "imagegrid", "a.lat", "g", "#", "0"}, t.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // "runtime error" is the wording of the undefined behaviour sanitizer, which by default
    // reports and carries on, so the exit code alone would not reveal a bad conversion of such a
    // value to an integer.
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
  }
}

TEST(Lattice, CopyKeepsValuesWithinOneLevel) {
  TempDir t("lat");
  const struct {
    const char* what;
    std::vector<float> values;
    double lo, hi;
  } cases[] = {{"spread", {-10.0f, 3.25f, 30.7f, 0.0f, 12.5f, -9.99f}, -10.0, 30.7},
               {"empty range", {7.0f, 7.0f, 7.0f, 7.0f, 7.0f, 7.0f}, 7.0, 7.0}};
  for (const auto& c : cases) {
    make_lattice(t / "in.lat", 2, 3, c.values, c.lo, c.hi);
    ASSERT_EQ(imgcopy(t.path(), "in.lat", "out.lat", "6"), 0) << c.what;
    int32_t header[8];
    const std::vector<float> got = read_lattice(t / "out.lat", header);
    // Has to stop the test on a mismatch: read_lattice returns fewer cells when a read fails, and
    // then `header` may not be filled.
    ASSERT_EQ(got.size(), c.values.size()) << c.what;
    EXPECT_EQ(header[0], 3);
    EXPECT_EQ(header[1], 2);
    // One level of the 4095 steps, plus a little for float rounding: about 0.00995 for the spread
    // of 40.7. For the empty range only the 0.00001 remains, so 7 must come back practically
    // unchanged.
    const double step = (c.hi - c.lo) / 4095 + 1e-5;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.values[i], step) << c.what << " " << i;
  }
}

}  // namespace
