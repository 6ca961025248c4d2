// Grid library: round trips, windows and resampling, masks, statistics and
// value tables, stacks, deletion, record files and lattices, and the cells
// file as a common GIS reader sees it.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "support/test_support.h"
#include "vkgridio/gridio.h"
#include "vkgridio/gridtext.h"
#include "vkgridio/records.h"
#include "vkstakio/stackio.h"

using testsupport::TempDir;
using testsupport::tool_path;
namespace fs = std::filesystem;

namespace {

// Builds small grids from text and checks what the library gives back, both as whole grids and
// through the analysis window. Most tests write a grid with grid_from_text, act on it through the
// library's calls and compare the result with literal text or numbers. The window and the mask are
// state of the library and not of a handle, so what one call sets changes what later reads return,
// and the fixture clears both around a test. Handles opened for writing are closed before their
// grid is read back. Record files, lattices and the view through GDAL are checked with the same
// temporary directory.
std::string grid_text(const std::string& name) {
  GridData d;
  EXPECT_EQ(grid_read(name, d), 0) << name;
  return grid_to_text(d);
}

// Read the whole analysis window of a grid as text.
std::string window_text(const std::string& name) {
  int type;
  CellLyrDescription desc;
  double cs[2];
  // The callers set the window before this, because the rows read below follow the window and not
  // the grid's own extent.
  int h = CellLyrOpen(name.c_str(), "VALUE", 1, 1, &type, &desc, cs);
  EXPECT_GE(h, 0);
  std::string s;
  // One row of the window is WindowCols() cells wide, which may be more or fewer than the grid
  // has.
  std::vector<float> row(static_cast<size_t>(WindowCols()));
  for (int r = 0; r < WindowRows(); ++r) {
    EXPECT_EQ(GetWindowRowFloat(h, r, row.data()), 0);
    for (size_t c = 0; c < row.size(); ++c) {
      if (c) s += ' ';
      // The cast drops fractions, so this helper suits grids of whole numbers; a missing cell is
      // tested first and becomes a star.
      s += row[c] == MISSINGFLOAT ? std::string("*") : std::to_string(static_cast<int>(row[c]));
    }
    s += '\n';
  }
  CellLyrClose(h);
  return s;
}

// Clears the window and mask on both sides of a test, so that neither a leftover from before nor a
// test that stops at a failed ASSERT can change what the next one reads.
class GridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GridIOInit();
    WindowClear();
    MaskSet("", 1, nullptr);
  }
  void TearDown() override {
    WindowClear();
    MaskSet("", 1, nullptr);
  }
  // Puts the name inside this fixture's temporary directory; gtest builds a new fixture for each
  // test, so grids called "g" in two tests do not meet.
  std::string path(const std::string& n) { return (dir / n).string(); }
  TempDir dir{"gridlib"};
};

TEST_F(GridTest, IntegerAndFloatRoundTripKeepMissingCells) {
  // The largest 32-bit integer is an ordinary value here and must not be taken for a missing cell,
  // which is stored as -2147483647.
  const std::string ints = "xllcorner 10\nyllcorner 20\ncellsize 2\n1 2 *\n-5 2147483647 0\n";
  ASSERT_EQ(grid_from_text(path("i"), ints), 0);
  EXPECT_EQ(grid_text(path("i")), "1 2 *\n-5 2147483647 0\n");
  ASSERT_EQ(grid_from_text(path("f"), "celltype 2\n0.5 * -3.25\n1e30 7 8\n"), 0);
  // 1e30 has no exact float; the nearest one needs nine significant digits to read back as the
  // same float, which gives 1.00000002e+30.
  EXPECT_EQ(grid_text(path("f")), "0.5 * -3.25\n1.00000002e+30 7 8\n");
  double box[4];
  ASSERT_EQ(BndCellRead(path("i").c_str(), box), 0);
  EXPECT_DOUBLE_EQ(box[0], 10);
  EXPECT_DOUBLE_EQ(box[1], 20);
  // The upper corner is derived from the lower one: 10 + 3 columns * 2 = 16, and 20 + 2 rows * 2 =
  // 24.
  EXPECT_DOUBLE_EQ(box[2], 16);
  EXPECT_DOUBLE_EQ(box[3], 24);
  int type;
  double cs[2];
  int bx, by;
  ASSERT_EQ(HdrRead(path("f").c_str(), &type, cs, &bx, &by), 0);
  EXPECT_EQ(type, 2);
  EXPECT_EQ(bx, DefaultBlockXCells());
}

TEST_F(GridTest, RectanglesAndBlocksRoundTrip) {
  CellLyrDescription d = CellLyrDescriptionMake(1);
  double cs[2] = {1, 1}, box[4] = {0, 0, 5, 4};
  // A grid of 5 columns and 4 rows cut into blocks of 2 x 2 cells.
  int h = CellLyrCreateTiled(path("t").c_str(), 3, 6, &d, cs, box, 2, 2);
  ASSERT_GE(h, 0);
  ASSERT_EQ(PrivateWindowSet(h, box, cs, nullptr), 0);
  // Part blocks count: 5 columns in blocks of 2 need 3 blocks across, and 4 rows need exactly 2.
  EXPECT_EQ(LyrWindowXBlocks(h), 3);
  EXPECT_EQ(LyrWindowYBlocks(h), 2);
  // Block (1, 1) covers columns 2-3, rows 2-3; a rectangle the top left.
  int32_t b0[2] = {11, 12}, b1[2] = {13, 14};
  const void* blk[2] = {b0, b1};
  ASSERT_EQ(PutWindowBlock(h, 1, 1, blk), 0);
  int32_t r0[3] = {1, 2, 3}, r1[3] = {4, 5, 6};
  const void* rect[2] = {r0, r1};
  // The arguments are first column, first row, width and height, with one pointer for each row.
  ASSERT_EQ(PutWindowRectangle(h, 0, 0, 3, 2, rect), 0);
  // Writes that reach beyond the window are cut at its edge.
  int32_t e0[2] = {7, 8};
  const void* edge[1] = {e0};
  // Starts at column 4, the last one, so the 7 is stored and the 8 falls outside the window and is
  // dropped.
  ASSERT_EQ(PutWindowRectangle(h, 4, 3, 2, 1, edge), 0);
  int32_t o0[4], o1[4];
  void* out[2] = {o0, o1};
  // Columns 1 to 4 of rows 2 and 3 span both blocks and the cut rectangle. The first row reads
  // missing, 11, 12, missing and the second missing, 13, 14, 7; cells no call has written come
  // back as missing.
  ASSERT_EQ(GetWindowRectangle(h, 1, 2, 4, 2, out), 0);
  EXPECT_EQ(o0[0], GRID_NODATA_INT);
  EXPECT_EQ(o0[1], 11);
  EXPECT_EQ(o1[2], 14);
  EXPECT_EQ(o1[3], 7);
  ASSERT_EQ(CellLyrClose(h), 0);
  EXPECT_EQ(grid_text(path("t")), "1 2 3 * *\n4 5 6 * *\n* * 11 12 *\n* * 13 14 7\n");
}

TEST_F(GridTest, WindowColumnsAndRowsAlignToCells) {
  ASSERT_EQ(grid_from_text(path("g"), "xllcorner 0.5\nyllcorner 0\n1 2 3 4\n5 6 7 8\n9 10 11 12\n"), 0);
  int type;
  CellLyrDescription desc;
  double cs[2];
  int h = CellLyrOpen(path("g").c_str(), "VALUE", 1, 1, &type, &desc, cs);
  ASSERT_GE(h, 0);
  struct Case {
    double box[4];
    int cols, rows;
    double aligned[4];
  } cases[] = {
      {{0.5, 0, 4.5, 3}, 4, 3, {0.5, 0, 4.5, 3}},    // the grid itself
      {{1.0, 0.2, 2.7, 2.9}, 3, 3, {0.5, 0, 3.5, 3}},  // grown to whole cells
      // shrunk by a fiftieth of a cell on every side: still whole cells
      {{1.52, 1.02, 3.48, 2.98}, 2, 2, {1.5, 1, 3.5, 3}},
  };
  // With cell edges at 0.5, 1.5 and so on, the second box, x from 1.0 to 2.7, reaches into columns
  // 0 to 2 and grows to 0.5 to 3.5. In the third, 1.52 and 3.48 move outwards to 1.5 and 3.5,
  // which gives 2 columns.
  for (const Case& c : cases) {
    double out[4];
    ASSERT_EQ(WindowSet(c.box, cs, out), 0);
    EXPECT_EQ(WindowCols(), c.cols);
    EXPECT_EQ(WindowRows(), c.rows);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], c.aligned[i], 1e-9);
  }
  // Equal left and right edges enclose no column, and such a box is refused instead of being grown
  // to one cell.
  double empty[4] = {3, 0, 3, 2};
  EXPECT_LT(WindowSet(empty, cs, nullptr), 0);
  CellLyrClose(h);
}

TEST_F(GridTest, ReadsOutsideTheGridAreMissingAndCoarserWindowsResample) {
  ASSERT_EQ(grid_from_text(path("g"), "1 2 3 4\n5 6 7 8\n9 10 11 12\n13 14 15 16\n"), 0);
  double cs[2] = {1, 1};
  // Three columns by two rows, of which the upper row lies above the grid and the left column to
  // its left; only the cells 1 and 2 are left.
  double wide[4] = {-1, 3, 2, 5};
  ASSERT_EQ(WindowSet(wide, cs, nullptr), 0);
  EXPECT_EQ(window_text(path("g")), "* * *\n* 1 2\n");
  // Cell size 2: each window cell takes the grid cell under its centre.
  double all[4] = {0, 0, 4, 4}, two[2] = {2, 2};
  // The first window cell has its centre at (1, 3), the corner shared by 1, 2, 5 and 6. The tie
  // goes to the cell on the right and below, hence 6.
  ASSERT_EQ(WindowSet(all, two, nullptr), 0);
  EXPECT_EQ(window_text(path("g")), "6 8\n14 16\n");
  // A finer window repeats cells.
  double half[2] = {0.5, 0.5}, corner[4] = {0, 3, 1, 4};
  // The window is the top left grid cell alone, and its four half-size cells all lie within it.
  ASSERT_EQ(WindowSet(corner, half, nullptr), 0);
  EXPECT_EQ(window_text(path("g")), "1 1\n1 1\n");
}

TEST_F(GridTest, MaskedCellsReadAsMissing) {
  ASSERT_EQ(grid_from_text(path("g"), "1 2 3\n4 5 6\n"), 0);
  ASSERT_EQ(grid_from_text(path("m"), "1 * 1\n* 1 1\n"), 0);
  // The mask hides a cell where the mask grid is missing, here the second of the first row and the
  // first of the second row. The values at its other cells are all 1.
  ASSERT_EQ(MaskSet(path("m").c_str(), 1, nullptr), 0);
  double box[4] = {0, 0, 3, 2}, cs[2] = {1, 1};
  ASSERT_EQ(WindowSet(box, cs, nullptr), 0);
  EXPECT_EQ(window_text(path("g")), "1 * 3\n* 5 6\n");
  // Masking acts on reading and leaves the stored cells alone, so 2 and 4 return when the mask is
  // taken off.
  MaskSet("", 1, nullptr);
  EXPECT_EQ(window_text(path("g")), "1 2 3\n4 5 6\n");
}

TEST_F(GridTest, StatisticsAndValueTableAfterClose) {
  ASSERT_EQ(grid_from_text(path("g"), "3 3 7\n* 7 3\n"), 0);
  double mn, mx, mean, sd;
  // The missing cell is left out of the count: 3, 3, 7, 7 and 3 sum to 23, and 23 / 5 = 4.6. The
  // squares average 125 / 5 = 25, so the variance is 25 - 4.6 * 4.6 = 3.84, divided by n and not
  // by n - 1.
  ASSERT_EQ(StaGetDbl(path("g").c_str(), &mn, &mx, &mean, &sd), 0);
  EXPECT_DOUBLE_EQ(mn, 3);
  EXPECT_DOUBLE_EQ(mx, 7);
  EXPECT_DOUBLE_EQ(mean, 4.6);
  EXPECT_NEAR(sd, std::sqrt(3.84), 1e-12);
  float fmn;
  // The float variant takes null for results the caller does not want.
  ASSERT_EQ(StaGet(path("g").c_str(), &fmn, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(fmn, 3.0f);
  int t;
  ASSERT_EQ(VatOpen(path("g").c_str(), 1, &t), 0);
  // One record for each distinct value, in rising order and numbered from 1; the missing cell gets
  // none.
  ASSERT_EQ(VatNRecords(t), 2);
  int v, n;
  VatVvalueGet(t, 1, &v);
  VatCvalueGet(t, 1, &n);
  EXPECT_EQ(v, 3);
  EXPECT_EQ(n, 3);
  VatVvalueGet(t, 2, &v);
  VatCvalueGet(t, 2, &n);
  EXPECT_EQ(v, 7);
  EXPECT_EQ(n, 2);
  VatClose(t);
  // A float grid has statistics but no value table.
  ASSERT_EQ(grid_from_text(path("f"), "celltype 2\n0.5 1.5\n"), 0);
  EXPECT_EQ(StaGetDbl(path("f").c_str(), &mn, &mx, &mean, &sd), 0);
  EXPECT_EQ(VatExist(path("f").c_str()), 0);
  EXPECT_LT(VatOpen(path("f").c_str(), 1, &t), 0);
}

TEST_F(GridTest, ValueTableItemsSurviveMerge) {
  ASSERT_EQ(grid_from_text(path("a"), "1 2\n2 3\n"), 0);
  int t;
  ASSERT_EQ(VatOpen(path("a").c_str(), 2, &t), 0);
  VatItemDef def{9, 8, 2, 0, 8, ""};
  ASSERT_EQ(VatAddItem2(t, "CATEGORY", " ", &def), 0);
  // An item name can be added once; the second call must fail and leave the first item in use.
  EXPECT_LT(VatAddItem2(t, "CATEGORY", " ", &def), 0);
  VatItemDef got;
  // Item names are matched without regard to case. The definition filled in here is also what the
  // update below needs to find the item in a record.
  ASSERT_EQ(VatItmfmtGet(t, "category", &got), 0);
  EXPECT_EQ(got.type, 2);
  EXPECT_EQ(got.width, 8);
  int rec;
  // Turns a cell value into its record number. The values are 1, 2 and 3, so value 2 is record 2,
  // and 5 has no record.
  ASSERT_EQ(VatRecnoGet(t, 2, &rec), 0);
  EXPECT_EQ(rec, 2);
  EXPECT_LT(VatRecnoGet(t, 5, &rec), 0);
  // The text is longer than the item's width of 8 and is cut to its first eight characters,
  // "forest a".
  ASSERT_EQ(VatItemUpdate(t, 2, &got, 0, 0, "forest and more"), 0);
  ASSERT_EQ(VatClose(t), 0);
  // Reports whether a table carries items beyond the value and count: 1 for this grid, 0 for the
  // new one that has had none added.
  EXPECT_EQ(IsValueExp(path("a").c_str()), 1);
  ASSERT_EQ(grid_from_text(path("b"), "2 2 3\n"), 0);
  EXPECT_EQ(IsValueExp(path("b").c_str()), 0);
  // Records are joined by cell value and not by position: value 2 is record 2 in the source but
  // record 1 in this grid, and its text must follow it.
  ASSERT_EQ(VatMerge(path("b").c_str(), path("a").c_str()), 0);
  ASSERT_EQ(VatOpen(path("b").c_str(), 1, &t), 0);
  ASSERT_EQ(VatItmfmtGet(t, "CATEGORY", &got), 0);
  char text[64];
  // A text item gives no number, so the pointer for the numeric result may be null.
  ASSERT_EQ(VatValueGet(t, 1, &got, nullptr, text), 0);
  EXPECT_STREQ(text, "forest a");
  int n;
  VatCvalueGet(t, 1, &n);
  EXPECT_EQ(n, 2);
  VatClose(t);
}

TEST_F(GridTest, ScratchGridDeletedLeavesNothing) {
  char name[256];
  // This hands out a free name and creates nothing; the grid appears with CellLyrCreate.
  ASSERT_EQ(CellLyrScratchName(name), 0);
  EXPECT_FALSE(fs::exists(name));
  CellLyrDescription d = CellLyrDescriptionMake(2);
  double cs[2] = {1, 1}, box[4] = {0, 0, 2, 2};
  int h = CellLyrCreate(name, 3, 1, &d, cs, box);
  ASSERT_GE(h, 0);
  EXPECT_TRUE(CellLyrExists(name));
  // The channel is closed before the grid is deleted.
  ASSERT_EQ(CellLyrChannelClose(h), 0);
  ASSERT_EQ(CellLyrDelete(name), 0);
  EXPECT_FALSE(fs::exists(name));
  // Never removes a directory that is no grid.
  fs::create_directory(path("plain"));
  testsupport::write_file(dir / "plain" / "keep.txt", "x");
  EXPECT_LT(CellLyrDelete(path("plain").c_str()), 0);
  EXPECT_TRUE(fs::exists(dir / "plain" / "keep.txt"));
  // Mode 2 refuses an existing grid, mode 3 replaces it.
  ASSERT_EQ(grid_from_text(path("g"), "1\n"), 0);
  EXPECT_LT(CellLyrCreate(path("g").c_str(), 2, 1, &d, cs, box), 0);
  h = CellLyrCreate(path("g").c_str(), 3, 1, &d, cs, box);
  ASSERT_GE(h, 0);
  CellLyrClose(h);
}

TEST_F(GridTest, EightBitAccessAndRuns) {
  ASSERT_EQ(grid_from_text(path("g"), "0 0 0 7 * 300\n"), 0);
  int type;
  CellLyrDescription desc;
  double cs[2];
  int h = CellLyrOpen(path("g").c_str(), "VALUE", 1, 1, &type, &desc, cs);
  ASSERT_GE(h, 0);
  EXPECT_EQ(CellLyr8BitAccessOK(h), 0);  // 300 does not fit a byte
  // Average length of equal runs in the row: 0 0 0, 7, missing and 300 make 4 runs over 6 cells,
  // so 6 / 4 = 1.5.
  EXPECT_NEAR(desc.run_length, 1.5f, 1e-6);
  uint8_t bytes[6];
  // In byte form 255 stands both for a missing cell and for a value that does not fit, so the two
  // cannot be told apart afterwards.
  ASSERT_EQ(GetWindowRow8(h, 0, bytes), 0);
  EXPECT_EQ(bytes[3], 7);
  EXPECT_EQ(bytes[4], 255);
  EXPECT_EQ(bytes[5], 255);
  int n;
  int16_t len[6];
  uint8_t val[6];
  ASSERT_EQ(GetWindowRowRuns8(h, 0, &n, len, val), 0);
  // Runs are formed after the change to bytes, so the missing cell and 300 join in one run of 255.
  // That gives 3 runs where the grid itself has 4.
  ASSERT_EQ(n, 3);
  EXPECT_EQ(len[0], 3);
  EXPECT_EQ(len[2], 2);
  EXPECT_EQ(val[2], 255);
  CellLyrClose(h);
  CellLyrDescription d = CellLyrDescriptionMake(1);
  double box[4] = {0, 0, 4, 1}, one[2] = {1, 1};
  int w = CellLyrCreate(path("b").c_str(), 3, 1, &d, one, box);
  ASSERT_GE(w, 0);
  int16_t l2[2] = {3, 1};
  uint8_t v2[2] = {9, 255};
  // The lengths 3 + 1 fill the row of 4 cells, and a 255 is written as a missing cell.
  ASSERT_EQ(PutWindowRowRuns8(w, 0, 2, l2, v2), 0);
  ASSERT_EQ(CellLyrClose(w), 0);
  EXPECT_EQ(grid_text(path("b")), "9 9 9 *\n");
}

TEST_F(GridTest, ResampleAndClipUsesNearestCells) {
  ASSERT_EQ(grid_from_text(path("g"), "1 2 3 4\n5 6 7 8\n"), 0);
  double cs[2] = {2, 2}, box[4] = {0, 0, 4, 2};
  // The new centres, (1, 1) and (3, 1), lie on corners between cells and take the one to the right
  // and below, as window reads do: 6 and 8.
  ASSERT_EQ(ResampleAndClipGrid(cs, box, path("g").c_str(), path("r").c_str()), 0);
  EXPECT_EQ(grid_text(path("r")), "6 8\n");
  double none[4] = {0, 0, 0, 0}, half[2] = {0.5, 0.5};
  // A box of zeros stands for the whole grid, so 4 x 2 cells of size 1 become 8 x 4 of size 0.5.
  ASSERT_EQ(ResampleAndClipGrid(half, none, path("g").c_str(), path("h").c_str()), 0);
  GridData d;
  ASSERT_EQ(grid_read(path("h"), d), 0);
  EXPECT_EQ(d.cols, 8);
  EXPECT_EQ(d.rows, 4);
  // Cells are stored row by row from the top; this is the last of them, in the lower right corner.
  EXPECT_EQ(d.cells[3 * 8 + 7], 8);
}

TEST_F(GridTest, StacksListTheirLayers) {
  ASSERT_EQ(grid_from_text(path("sc1"), "xllcorner 0\n1 2\n"), 0);
  ASSERT_EQ(grid_from_text(path("sc2"), "xllcorner 1\n3 4\n"), 0);
  GridNameList names;
  // The layer names are the stack's name, a "c" and a number from 1, which is why the grids above
  // are called sc1 and sc2.
  ASSERT_EQ(StackLyrNamesGenerate(path("s").c_str(), 2, names), 0);
  EXPECT_EQ(names[1], path("sc2"));
  ASSERT_EQ(StackMake(path("s").c_str(), "INDEX", 1, 2, 0, names), 0);
  EXPECT_TRUE(GenStackExists(path("s").c_str()));
  EXPECT_FALSE(CellLyrExists(path("s").c_str()));
  EXPECT_EQ(GenStackNLayers(path("s").c_str()), 2);
  GridNameList got;
  EXPECT_EQ(GenStackNamesRead(path("s").c_str(), got), 2);
  EXPECT_EQ(got, names);
  double box[4], cs[2];
  ASSERT_EQ(GenStackBnd(path("s").c_str(), box), 0);
  // The layers span x from 0 to 2 and from 1 to 3; the stack's right edge is the farther one.
  EXPECT_DOUBLE_EQ(box[2], 3);
  ASSERT_EQ(GenStackCellSize(path("s").c_str(), cs), 0);
  EXPECT_DOUBLE_EQ(cs[0], 1);
  // A stack is not made when one of its layers does not exist.
  names.push_back(path("nothing"));
  EXPECT_LT(StackMake(path("s2").c_str(), "INDEX", 1, 3, 0, names), 0);
}

TEST_F(GridTest, RecordFilesAndLattices) {
  std::string svf = path("x.svf");
  int ch = gcreatC(svf.c_str());
  ASSERT_GE(ch, 0);
  int16_t hdr[2] = {2, 3}, row[3] = {1, -2, 300};
  ASSERT_EQ(gwriteC(ch, hdr, 2, -1), 0);
  // Ends the header's record, so that the row begins a new one.
  ASSERT_EQ(gskipC(ch), 0);
  ASSERT_EQ(gwriteC(ch, row, 3, 2), 0);
  ASSERT_EQ(gcloseC(ch), 0);
  ch = gopenC(svf.c_str());
  ASSERT_GE(ch, 0);
  int16_t in[3] = {0, 0, 0};
  EXPECT_EQ(greadC(ch, in, 2), -1);
  EXPECT_EQ(in[1], 3);
  // Moves on from the header's record; the next values read are the row's.
  EXPECT_EQ(gskipC(ch), 0);
  EXPECT_EQ(greadC(ch, in, 2), 1);  // one value of the record left unread
  EXPECT_EQ(in[1], -2);
  // The unread 300 is not handed out by this call: the short read before has given up the rest of
  // its record, and the file ends after it.
  EXPECT_EQ(greadC(ch, in, 3), -2);  // end of file
  gcloseC(ch);
  EXPECT_LT(gopenC(path("missing").c_str()), 0);

  std::string lat = path("x.lat");
  int lc;
  ASSERT_EQ(latcreC(lat.c_str(), 2, 2, 100, 200, 10, 20, &lc), 0);
  // The range is stored as given and not worked out from the rows, whose values run from 1 to 4.5.
  ASSERT_EQ(latrngC(lc, -1, 5), 0);
  float r1[2] = {1, 2}, r2[2] = {3, 4.5f};
  ASSERT_EQ(latwtrC(lc, 1, r1, 2), 0);
  ASSERT_EQ(latwtrC(lc, 2, r2, 2), 0);
  ASSERT_EQ(latclsC(lc), 0);
  ASSERT_EQ(latopnC(lat.c_str(), &lc), 0);
  // The header comes as eight 32-bit words. The first two are integers, and the later ones checked
  // here hold the bits of floats, so they are bit-cast; a conversion would turn 100 into
  // 1120403456.
  int32_t h[8];
  ASSERT_EQ(lathdrC(lc, h), 0);
  EXPECT_EQ(h[0], 2);
  EXPECT_EQ(h[1], 2);
  EXPECT_EQ(std::bit_cast<float>(h[2]), 100.0f);
  EXPECT_EQ(std::bit_cast<float>(h[5]), 20.0f);
  EXPECT_EQ(std::bit_cast<float>(h[6]), -1.0f);
  EXPECT_EQ(std::bit_cast<float>(h[7]), 5.0f);
  int rowno;
  float vals[2];
  // Rows come back in file order, each with its number counted from 1, so the second needs two
  // reads and a third read fails.
  ASSERT_EQ(latrdC(lc, &rowno, vals, 2), 0);
  ASSERT_EQ(latrdC(lc, &rowno, vals, 2), 0);
  EXPECT_EQ(rowno, 2);
  EXPECT_EQ(vals[1], 4.5f);
  EXPECT_LT(latrdC(lc, &rowno, vals, 2), 0);
  latclsC(lc);
  EXPECT_LT(latopnC(svf.c_str(), &lc), 0);
}

// A grid is opened only when its header and cells file agree: a box or
// cell size that spans other columns or rows than the header's, or a cells
// file shorter than the declared cells, is refused at open (the grid still
// exists, so that it can be replaced or deleted).
TEST_F(GridTest, InconsistentGridsAreRefusedAtOpen) {
  // The good grid is 3 x 2 cells of size 1. Each case breaks one relation: XMAX of 1000000 asks
  // for a million columns where NCOLS says 3, and YMAX of 3.5 gives no whole number of rows.
  struct Case {
    const char* key;
    const char* value;
  } cases[] = {{"XMAX", "1000000"}, {"YMAX", "3.5"}, {"CELLY", "1e-9"}, {"NROWS", "1000000000"},
               {"CELLX", "-1"}, {"NCOLS", "0"}, {"cut", ""}};
  for (const Case& c : cases) {
    const std::string g = path("g");
    // Written anew each round over the grid the round before has damaged, so that a case carries
    // one fault only.
    ASSERT_EQ(grid_from_text(g, "1 2 3\n4 5 6\n"), 0) << c.key;
    if (std::string(c.key) == "cut") {
      // Six cells of 4 bytes take 24 bytes, so the last cell is lost.
      fs::resize_file(dir / "g" / "value.bil", 20);
    } else {
      std::string h = testsupport::read_file(g + "/header.txt");
      // The newline and the space around the key make it match a whole word at the start of a
      // line; the added 1 steps past that newline. The key must therefore stand below the first
      // line.
      const size_t at = h.find(std::string("\n") + c.key + " ") + 1;
      h.replace(at, h.find('\n', at) - at, std::string(c.key) + " " + c.value);
      testsupport::write_file(g + "/header.txt", h);
    }
    int type = 0;
    double cs[2], box[4];
    CellLyrDescription d;
    EXPECT_LT(CellLyrOpen(g.c_str(), "VALUE", 1, 1, &type, &d, cs), 0) << c.key;
    // The cut case leaves the header intact, and the box is asked of the header, so no failure is
    // expected there.
    if (std::string(c.key) != "cut") {
      EXPECT_NE(BndCellRead(g.c_str(), box), 0) << c.key;
    }
    EXPECT_EQ(CellLyrExists(g.c_str()), 1) << c.key;
  }
  // The damaged grid is replaced as any grid is.
  ASSERT_EQ(grid_from_text(path("g"), "7 8\n"), 0);
  EXPECT_EQ(grid_text(path("g")), "7 8\n");
}

// A lattice opens only when the file holds every row its header declares.
TEST_F(GridTest, LatticeRowsMustFitTheFile) {
  const std::string lat = path("x.lat");
  int lc = 0;
  ASSERT_EQ(latcreC(lat.c_str(), 3, 2, 0, 0, 1, 1, &lc), 0);
  float r[3] = {1, 2, 3};
  ASSERT_EQ(latwtrC(lc, 1, r, 3), 0);
  ASSERT_EQ(latwtrC(lc, 2, r, 3), 0);
  ASSERT_EQ(latclsC(lc), 0);
  // The whole file must open first, so that the refusals below come from the damage alone.
  ASSERT_EQ(latopnC(lat.c_str(), &lc), 0);
  latclsC(lc);
  fs::resize_file(lat, fs::file_size(lat) - 1);
  EXPECT_LT(latopnC(lat.c_str(), &lc), 0);
  // A header declaring 2^28 columns in a file of a few bytes.
  std::string bytes = testsupport::read_file(lat);
  const uint32_t huge = 1u << 28;
  // The column count sits in bytes 4 to 7. With 2 rows of 2^28 floats the declared size is 2^31
  // bytes, one more than a signed 32-bit integer holds.
  std::memcpy(bytes.data() + 4, &huge, 4);
  testsupport::write_file(lat, bytes);
  EXPECT_LT(latopnC(lat.c_str(), &lc), 0);
}

TEST_F(GridTest, CellsFileOpensInGdalAsTheSameGrid) {
  const std::string gdalinfo = tool_path("gdalinfo"), locinfo = tool_path("gdallocationinfo");
  // Without the GDAL programs there is nothing to compare with, so the test is skipped and does
  // not fail.
  if (gdalinfo.empty() || locinfo.empty()) GTEST_SKIP() << "gdal-bin not installed";
  ASSERT_EQ(grid_from_text(path("g"), "xllcorner 100\nyllcorner 200\ncellsize 10\n1 2 3\n4 * 6\n"), 0);
  ASSERT_EQ(grid_from_text(path("f"), "celltype 2\nxllcorner 1000\nyllcorner 50\n1.5 *\n"), 0);
  auto info = testsupport::run({gdalinfo, (dir / "g" / "value.bil").string()}, dir.path());
  ASSERT_EQ(info.exit_code, 0) << info.err;
  EXPECT_NE(info.out.find("Size is 3, 2"), std::string::npos) << info.out;
  // GDAL names the top left corner, while the grid text gives the lower left: 200 + 2 rows * 10 =
  // 220.
  EXPECT_NE(info.out.find("Origin = (100.000000000000000,220.000000000000000)"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Type=Int32"), std::string::npos);
  EXPECT_NE(info.out.find("NoData Value=-2147483647"), std::string::npos);
  struct Probe {
    std::string grid;
    std::string x, y, value;
  } probes[] = {{"g", "125", "205", "6"}, {"g", "105", "215", "1"}, {"f", "1000.5", "50.5", "1.5"}};
  // Each point lies inside a cell: (125, 205) is column (125 - 100) / 10 = 2 and row (220 - 205) /
  // 10 = 1, both counted from 0 and cut to whole numbers, which holds 6.
  for (const Probe& p : probes) {
    auto r = testsupport::run({locinfo, "-valonly", "-geoloc", (dir / p.grid / "value.bil").string(), p.x, p.y},
                              dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, p.value + "\n");
  }
  auto f = testsupport::run({gdalinfo, (dir / "f" / "value.bil").string()}, dir.path());
  EXPECT_NE(f.out.find("Type=Float32"), std::string::npos) << f.out;
}

}  // namespace
