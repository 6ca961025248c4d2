// Grid rotation: quarter, half and three-quarter turns, tiles that do not
// fill the output, value tables that follow the grid, refused angles.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "convert/convert.h"
#include "support/test_support.h"
#include "vkgridio/gridio.h"
#include "vkgridio/gridtext.h"

namespace fs = std::filesystem;

namespace {

// Turns small grids with GridRotate and compares the result with known cells, corners and value
// tables. The tests make a grid in a temporary directory, turn it into a second one there, and
// read that back through grid_read, so a missing cell comes back as NaN. The all-zero box in none,
// with a cell size of 0, turns the whole grid at its own cell size. The last test needs a process
// of its own, because it raises a break.
class RotateTest : public ::testing::Test {
 protected:
  std::string p(const std::string& n) const { return (dir / n).string(); }
  std::string text_of(const std::string& g) {
    GridData d;
    EXPECT_EQ(grid_read(g, d), 0);
    return grid_to_text(d);
  }
  testsupport::TempDir dir{"rotate"};
  const double none[4] = {0, 0, 0, 0};
};

TEST_F(RotateTest, QuarterHalfAndThreeQuarterTurns) {
  ASSERT_EQ(grid_from_text(p("g"), "xllcorner 10\nyllcorner 20\ncellsize 2\n1 2 3\n4 5 6\n"), 0);
  // Positive angles turn clockwise about the lower left corner, here (10, 20). The grid is 6 wide
  // and 4 high, so 90 gives x 10 to 14 and y 14 to 20, while -90 gives x 6 to 10 and y 20 to 26.
  struct Case {
    int angle;
    const char* text;
    double box[4];
  } cases[] = {
      {90, "4 1\n5 2\n6 3\n", {10, 14, 14, 20}},
      {-270, "4 1\n5 2\n6 3\n", {10, 14, 14, 20}},
      {-90, "3 6\n2 5\n1 4\n", {6, 20, 10, 26}},
      {270, "3 6\n2 5\n1 4\n", {6, 20, 10, 26}},
      {180, "6 5 4\n3 2 1\n", {4, 16, 10, 20}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(GridRotate(p("g").c_str(), p("r").c_str(), c.angle, 0, none), 0) << c.angle;
    EXPECT_EQ(text_of(p("r")), c.text) << c.angle;
    double b[4];
    ASSERT_EQ(BndCellRead(p("r").c_str(), b), 0);
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(b[i], c.box[i]) << c.angle << " " << i;
  }
  EXPECT_EQ(GridRotate(p("g").c_str(), p("bad").c_str(), 45, 0, none), -3);
  EXPECT_FALSE(fs::exists(p("bad")));
  EXPECT_EQ(GridRotate(p("nothing").c_str(), p("bad").c_str(), 90, 0, none), -1);
}

TEST_F(RotateTest, TilesThatDoNotFillTheOutput) {
  // Blocks of 4 x 2 give tiles of 4 x 4 covering two block rows; a 7 x 5
  // grid turned needs partial tiles in both directions and a remainder row.
  GridData d;
  d.cols = 7;
  d.rows = 5;
  for (int i = 0; i < 35; ++i) d.cells.push_back(i == 10 ? std::nan("") : i);
  CellLyrDescription desc = CellLyrDescriptionMake(1);
  double cs[2] = {1, 1}, box[4] = {0, 0, 7, 5};
  int h = CellLyrCreateTiled(p("g").c_str(), 3, 6, &desc, cs, box, 4, 2);
  ASSERT_GE(h, 0);
  for (int r = 0; r < 5; ++r) {
    int32_t row[7];
    for (int c = 0; c < 7; ++c) row[c] = r * 7 + c == 10 ? GRID_NODATA_INT : r * 7 + c;
    ASSERT_EQ(PutWindowRow(h, r, row), 0);
  }
  ASSERT_EQ(CellLyrClose(h), 0);
  for (int angle : {90, 180, 270}) {
    ASSERT_EQ(GridRotate(p("g").c_str(), p("r").c_str(), angle, 0, none), 0);
    GridData r;
    ASSERT_EQ(grid_read(p("r"), r), 0);
    ASSERT_EQ(r.cols, angle == 180 ? 7 : 5);
    ASSERT_EQ(r.rows, angle == 180 ? 5 : 7);
    for (int i = 0; i < r.rows; ++i)
      for (int j = 0; j < r.cols; ++j) {
        // Finds the source cell of output row i, column j. The missing cell 10 lies at row 1,
        // column 3, so it must turn up at (3, 3) after 90 and 180, and at (3, 1) after 270.
        int sr, sc;
        if (angle == 90) sr = 4 - j, sc = i;
        else if (angle == 180) sr = 4 - i, sc = 6 - j;
        else sr = j, sc = 6 - i;
        double want = sr * 7 + sc == 10 ? std::nan("") : sr * 7 + sc;
        double got = r.cells[static_cast<size_t>(i * r.cols + j)];
        if (std::isnan(want)) EXPECT_TRUE(std::isnan(got));
        else EXPECT_EQ(got, want) << angle << " " << i << " " << j;
      }
  }
}

TEST_F(RotateTest, ValueTableItemsFollowAndResamplingFirst) {
  ASSERT_EQ(grid_from_text(p("g"), "1 1 2 2\n1 1 2 2\n"), 0);
  int t;
  ASSERT_EQ(VatOpen(p("g").c_str(), 2, &t), 0);
  VatItemDef def{9, 6, 2, 0, 6, ""};
  ASSERT_EQ(VatAddItem2(t, "NAME", " ", &def), 0);
  VatItemDef got;
  VatItmfmtGet(t, "NAME", &got);
  ASSERT_EQ(VatItemUpdate(t, 2, &got, 0, 0, "two"), 0);
  VatClose(t);
  // Cell size 2 first merges each 2 x 2 block, giving the row "1 2"; the quarter turn then stands
  // it up as a column.
  ASSERT_EQ(GridRotate(p("g").c_str(), p("r").c_str(), 90, 2, none), 0);
  EXPECT_EQ(text_of(p("r")), "1\n2\n");
  ASSERT_EQ(VatOpen(p("r").c_str(), 1, &t), 0);
  ASSERT_EQ(VatItmfmtGet(t, "NAME", &got), 0);
  char text[16];
  ASSERT_EQ(VatValueGet(t, 2, &got, nullptr, text), 0);
  EXPECT_STREQ(text, "two");
  VatClose(t);
  // A float grid has no table and gets none.
  ASSERT_EQ(grid_from_text(p("f"), "celltype 2\n0.5 1.5\n"), 0);
  ASSERT_EQ(GridRotate(p("f").c_str(), p("rf").c_str(), 180, 0, none), 0);
  EXPECT_EQ(text_of(p("rf")), "1.5 0.5\n");
  EXPECT_EQ(VatExist(p("rf").c_str()), 0);
}

}  // namespace

namespace {

// A break from the user stops the rotation and leaves no output (run in a
// child process: the break stays caught for the rest of the run).
TEST(RotateBreakTest, UserBreakEndsTheTurnWithoutOutput) {
  testsupport::TempDir dir{"rotbreak"};
  const std::string in = (dir / "g").string(), out = (dir / "r").string();
  ASSERT_EQ(grid_from_text(in, "1 2\n3 4\n"), 0);
  auto child = [&]() {
    GridIOInit();
    // GridIOInit has to come first: with no handler in place, SIGINT would end the child before it
    // could report an exit code.
    std::raise(SIGINT);
    const double none[4] = {0, 0, 0, 0};
    int rc = IsBrkCatched() ? GridRotate(in.c_str(), out.c_str(), 90, 0, none) : 0;
    // _Exit runs no destructors, so the child does not remove the directory it shares with the
    // parent. A break that went uncaught leaves rc at 0 and fails as well.
    std::_Exit(rc == -99 && !fs::exists(out) ? 0 : 1);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
