// Grid library, buffered row writes: the files of a grid do not depend on
// the order its rows were written in, and a grid still being written can be
// read through a second handle.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "vkgridio/gridio.h"

using testsupport::read_file;
using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

class BufferedGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GridIOInit();
    WindowClear();
    MaskSet("", 1, nullptr);
  }
  void TearDown() override { WindowClear(); }
  std::string path(const std::string& n) const { return (dir / n).string(); }
  TempDir dir{"gridbuf"};
};

// Cell (r, c) of a test grid as raw 32-bit cells: a spread of values with
// repeats (so value counts and runs matter) and some missing cells.
std::vector<uint32_t> test_row(int type, int r, int cols) {
  std::vector<uint32_t> row(static_cast<size_t>(cols));
  for (int c = 0; c < cols; ++c) {
    const bool missing = (r * cols + c) % 17 == 0;
    const int v = (r * 7 + c / 3 * 13) % 1000 - 100;
    if (type == 1) row[static_cast<size_t>(c)] = static_cast<uint32_t>(missing ? GRID_NODATA_INT : v);
    else row[static_cast<size_t>(c)] = std::bit_cast<uint32_t>(missing ? MISSINGFLOAT : v * 0.25f);
  }
  return row;
}

// Write a whole grid row by row, top down or bottom up.
void write_grid(const std::string& name, int type, int cols, int rows, bool reverse) {
  CellLyrDescription d = CellLyrDescriptionMake(type);
  const double cs[2] = {10, 10}, box[4] = {1000, 2000, 1000 + 10.0 * cols, 2000 + 10.0 * rows};
  const int h = CellLyrCreate(name.c_str(), 2, 1, &d, cs, box);
  ASSERT_GE(h, 0);
  for (int i = 0; i < rows; ++i) {
    const int r = reverse ? rows - 1 - i : i;
    ASSERT_EQ(PutWindowRow(h, r, test_row(type, r, cols).data()), 0) << r;
  }
  ASSERT_EQ(CellLyrClose(h), 0);
}

TEST_F(BufferedGridTest, RowOrderDoesNotChangeStatisticsValueTableOrHeaders) {
  // 300 columns make chunks of 873 rows: 2000 rows span three of them.
  const int cols = 300, rows = 2000;
  for (int type : {1, 2}) {
    SCOPED_TRACE(type);
    const std::string down = path(type == 1 ? "down1" : "down2"), up = path(type == 1 ? "up1" : "up2");
    write_grid(down, type, cols, rows, false);
    write_grid(up, type, cols, rows, true);
    for (const char* file : {"statistics.txt", "header.txt", "value.hdr", "value.bil"}) {
      SCOPED_TRACE(file);
      ASSERT_TRUE(fs::exists(fs::path(down) / file));
      EXPECT_EQ(read_file(fs::path(down) / file), read_file(fs::path(up) / file));
    }
    EXPECT_EQ(fs::exists(fs::path(down) / "vat.txt"), type == 1);
    EXPECT_EQ(fs::exists(fs::path(up) / "vat.txt"), type == 1);
    if (type == 1) {
      EXPECT_EQ(read_file(fs::path(down) / "vat.txt"), read_file(fs::path(up) / "vat.txt"));
    }
    double mn = 0, mx = 0, mean = 0, sd = 0;
    ASSERT_EQ(StaGetDbl(down.c_str(), &mn, &mx, &mean, &sd), 0);
    EXPECT_DOUBLE_EQ(mn, type == 1 ? -100 : -25);
    EXPECT_DOUBLE_EQ(mx, type == 1 ? 899 : 224.75);
  }
}

TEST_F(BufferedGridTest, BlockOrderDoesNotChangeCellsStatisticsOrValueTable) {
  // Blocks of 256 x 32 over 700 x 150 cells: partial blocks on the right and
  // at the bottom. Written strip by strip (rows of blocks fill in memory) and
  // bottom block first (every block changes rows already in the file).
  const int cols = 700, rows = 150, bx = 256, by = 32;
  for (int type : {1, 2}) {
    SCOPED_TRACE(type);
    const std::string byrow = path(type == 1 ? "row1" : "row2");
    write_grid(byrow, type, cols, rows, false);
    std::vector<std::vector<uint32_t>> cells;
    for (int r = 0; r < rows; ++r) cells.push_back(test_row(type, r, cols));
    for (bool reverse : {false, true}) {
      SCOPED_TRACE(reverse);
      const std::string name = path(std::string(reverse ? "rev" : "fwd") + std::to_string(type));
      CellLyrDescription d = CellLyrDescriptionMake(type);
      const double cs[2] = {10, 10}, box[4] = {1000, 2000, 1000 + 10.0 * cols, 2000 + 10.0 * rows};
      const int h = CellLyrCreateTiled(name.c_str(), 2, 1, &d, cs, box, bx, by);
      ASSERT_GE(h, 0);
      const int nbx = (cols + bx - 1) / bx, nby = (rows + by - 1) / by;
      for (int k = 0; k < nbx * nby; ++k) {
        const int i = reverse ? nbx * nby - 1 - k : k, t = i / nbx, u = i % nbx;
        const int w = std::min(bx, cols - u * bx), hgt = std::min(by, rows - t * by);
        std::vector<const void*> ptrs;
        for (int j = 0; j < hgt; ++j) ptrs.push_back(cells[static_cast<size_t>(t * by + j)].data() + u * bx);
        ASSERT_EQ(PutWindowRectangle(h, u * bx, t * by, w, hgt, ptrs.data()), 0);
      }
      ASSERT_EQ(CellLyrClose(h), 0);
      for (const char* file : {"statistics.txt", "value.bil", "vat.txt"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(fs::exists(fs::path(byrow) / file), fs::exists(fs::path(name) / file));
        if (fs::exists(fs::path(byrow) / file)) {
          EXPECT_EQ(read_file(fs::path(byrow) / file), read_file(fs::path(name) / file));
        }
      }
    }
  }
}

TEST_F(BufferedGridTest, SecondHandleReadsRowsWrittenSoFar) {
  // 50 columns and 40 rows fit one chunk: nothing would reach the file
  // before the close without the second handle.
  const int cols = 50, rows = 40;
  for (int type : {1, 2}) {
    SCOPED_TRACE(type);
    const std::string name = path(type == 1 ? "g1" : "g2");
    CellLyrDescription d = CellLyrDescriptionMake(type);
    const double cs[2] = {1, 1}, box[4] = {0, 0, cols, rows};
    const int w = CellLyrCreate(name.c_str(), 2, 1, &d, cs, box);
    ASSERT_GE(w, 0);
    for (int r = 0; r < 10; ++r) ASSERT_EQ(PutWindowRow(w, r, test_row(type, r, cols).data()), 0);

    int t = 0;
    double rcs[2];
    const int h = CellLyrOpen(name.c_str(), "VALUE", 1, 1, &t, nullptr, rcs);
    ASSERT_GE(h, 0);
    EXPECT_EQ(t, type);
    std::vector<uint32_t> got(static_cast<size_t>(cols));
    for (int r = 0; r < 10; ++r) {
      ASSERT_EQ(GetWindowRow(h, r, got.data()), 0) << r;
      EXPECT_EQ(got, test_row(type, r, cols)) << r;
    }
    // Rows written while the second handle is open reach it as well.
    for (int r = 10; r < rows; ++r) {
      ASSERT_EQ(PutWindowRow(w, r, test_row(type, r, cols).data()), 0);
      ASSERT_EQ(GetWindowRow(h, r, got.data()), 0) << r;
      EXPECT_EQ(got, test_row(type, r, cols)) << r;
    }
    EXPECT_EQ(CellLyrClose(h), 0);
    ASSERT_EQ(CellLyrClose(w), 0);

    // The finished grid holds every row, with its statistics.
    const int again = CellLyrOpen(name.c_str(), "VALUE", 1, 1, &t, nullptr, rcs);
    ASSERT_GE(again, 0);
    for (int r = 0; r < rows; ++r) {
      ASSERT_EQ(GetWindowRow(again, r, got.data()), 0);
      EXPECT_EQ(got, test_row(type, r, cols)) << r;
    }
    CellLyrClose(again);
    double mn = 0, mx = 0;
    EXPECT_EQ(StaGetDbl(name.c_str(), &mn, &mx, nullptr, nullptr), 0);
    EXPECT_LT(mn, mx);
  }
}

}  // namespace
