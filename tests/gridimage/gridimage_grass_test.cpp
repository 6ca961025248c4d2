// GRIDIMAGE to GRASS data sets: cell widths and formats by range, cells in
// GRASS's byte order, the cell header's projection, the category file from
// the value table, and the refusals that leave existing data alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "gridimage/gridimage_support.h"

using testsupport::read_file;
using testsupport::RunResult;
using testsupport::write_file;
namespace fs = std::filesystem;

namespace {

// Runs gridimage on small grids built in a scratch folder and reads back the GRASS files it leaves
// under loc/m1. An output name such as loc:m1:g0 maps to files called g0 in the mapset's cell,
// cellhd and cats folders, which the tests open as raw bytes or text. SetUp must make the mapset
// folder first, because the program refuses a mapset that is not there. A data set that exists is
// refused too, so tests that expect success give each output a name not yet used in that mapset.
class GridGrassTest : public gitest::Fixture {
 protected:
  void SetUp() override { fs::create_directories(dir / "loc" / "m1"); }
  std::string cell(const std::string& map) { return read_file(dir / "loc" / "m1" / "cell" / map); }
  std::string header(const std::string& map) { return read_file(dir / "loc" / "m1" / "cellhd" / map); }
  // Going through unsigned char keeps a byte such as 0x80 at 128 where a signed char would give
  // -128, so cells compare as plain numbers.
  static std::vector<int> bytes(const std::string& s) {
    std::vector<int> v;
    for (unsigned char c : s) v.push_back(c);
    return v;
  }
  // Gives the text from the first place the label occurs up to the end of that line. A missing
  // label gives an empty string, so the caller's comparison fails without substr throwing.
  static std::string line_of(const std::string& text, const std::string& label) {
    const size_t at = text.find(label);
    return at == std::string::npos ? "" : text.substr(at, text.find('\n', at) - at);
  }
};

TEST_F(GridGrassTest, CellWidthAndFormatByRange) {
  struct Case {
    const char* rows;
    int cell_type;
    const char* format;
    std::vector<uint8_t> cells;
  };
  // The format number is the cell width in bytes less one. 300 needs two bytes, 1 * 256 + 44.
  // 70000 is 0x011170 and would fit in three, yet gets four, and the missing cell beside it is
  // written as 0. The rounding matches adding one half and cutting toward zero: -2.7 becomes -2.2,
  // then -2.
  const std::vector<Case> cases = {
      {"0 200\n", 1, "format:     0", {0, 200}},
      {"0 300\n", 1, "format:     1", {0, 0, 1, 44}},
      // Four bytes, most significant first; a negative cell keeps its sign in
      // the top bit and its magnitude in the rest.
      {"-5 10\n", 1, "format:     3", {0x80, 0, 0, 5, 0, 0, 0, 10}},
      {"* 70000\n", 1, "format:     3", {0, 0, 0, 0, 0, 1, 0x11, 0x70}},
      // Float cells are rounded: 2.5 gives 3, -2.7 gives -2.
      {"2.5 -2.7\n", 2, "format:     3", {0, 0, 0, 3, 0x80, 0, 0, 2}},
  };
  int i = 0;
  for (const Case& c : cases) {
    const std::string g = "g" + std::to_string(i++);
    make_grid(g, c.rows, c.cell_type);
    RunResult r = gridimage({g, "", "loc:m1:" + g, "GRASS"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("Converting ... "), std::string::npos);
    EXPECT_EQ(line_of(header(g), "format:"), c.format) << c.rows;
    EXPECT_EQ(line_of(header(g), "compressed:"), "compressed: 0");
    // The whole file is compared, so a header, row padding or a trailing byte would fail here as
    // well as a wrong cell.
    EXPECT_EQ(bytes(cell(g)), std::vector<int>(c.cells.begin(), c.cells.end())) << c.rows;
  }
}

TEST_F(GridGrassTest, ProjectionOfTheCellHeader) {
  struct Case {
    const char* prj;
    const char* proj;
    const char* zone;
  };
  // The zone is carried over for UTM and State Plane and is 0 in the other cases. Albers stands
  // for a projection without a code of its own here and gets 99, while a grid with no projection
  // file gets 0.
  const Case cases[] = {
      {"Projection UTM\nZone 17\nUnits METERS\nSpheroid CLARKE1866\nParameters\n", "proj:       1", "zone:       17"},
      {"Projection STATEPLANE\nZone 3101\nUnits FEET\nDatum NAD27\nParameters\n", "proj:       2", "zone:       3101"},
      {"Projection GEOGRAPHIC\nUnits DD\nParameters\n", "proj:       3", "zone:       0"},
      {"Projection ALBERS\nUnits METERS\nSpheroid CLARKE1866\nParameters\n29 30 0.0\n45 30 0.0\n-96 0 0.0\n"
       "23 0 0.0\n0.0\n0.0\n",
       "proj:       99", "zone:       0"},
      {"", "proj:       0", "zone:       0"},
  };
  int i = 0;
  for (const Case& c : cases) {
    const std::string g = "p" + std::to_string(i++);
    // Two rows of cell size 1 from a lower-left corner at 10, 20 put the north edge at 20 + 2 = 22
    // and the west edge at 10.
    make_grid(g, "1 2\n3 4\n", 1, 10, 20, 1);
    if (*c.prj) write_file(p(g) + "/projection.prj", c.prj);
    RunResult r = gridimage({g, "", "loc:m1:" + g, "GRASS"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string h = header(g);
    EXPECT_EQ(line_of(h, "proj:"), c.proj) << c.prj;
    EXPECT_EQ(line_of(h, "zone:"), c.zone) << c.prj;
    // Latitude-longitude headers add the hemisphere letter.
    EXPECT_EQ(line_of(h, "north:").substr(0, 14), "north:      22");
    EXPECT_EQ(line_of(h, "west:").substr(0, 14), "west:       10");
  }
}

TEST_F(GridGrassTest, CategoriesFromTheValueTable) {
  make_grid("c", "0 3\n7 3\n");
  write_file(p("c") + "/vat.txt",
             "VAT 1\nITEM VALUE 4 10 1 0\nITEM COUNT 4 10 1 0\nITEM CATEGORY 16 16 2 0\n"
             "RECORD 0 1\n= water\nRECORD 3 2\n= forest land\nRECORD 7 1\n= rock\n");
  RunResult r = gridimage({"c", "", "loc:m1:cmap", "GRASS"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The number in the first line is not the count of records: three records with values 0, 3 and 7
  // give 7. Values without a record, such as 1 and 2, get no line.
  EXPECT_EQ(read_file(dir / "loc" / "m1" / "cats" / "cmap"),
            "# 7 categories\ncmap\n \n0.00 0.00 0.00 0.00\n0:water\n3:forest land\n7:rock\n");
  make_grid("d", "2 7\n");
  write_file(p("d") + "/vat.txt",
             "VAT 1\nITEM VALUE 4 10 1 0\nITEM COUNT 4 10 1 0\nITEM CATEGORY 8 8 2 0\n"
             "RECORD 2 1\n= low\nRECORD 7 1\n= high\n");
  ASSERT_EQ(gridimage({"d", "", "loc:m1:d", "GRASS"}).exit_code, 0);
  // The count follows the range of values, not the highest one: 2 to 7 gives 7 - 2 + 1 = 6.
  EXPECT_EQ(read_file(dir / "loc" / "m1" / "cats" / "d").substr(0, 15), "# 6 categories\n");
  // No CATEGORY item, no category file.
  make_grid("e", "1 2\n");
  ASSERT_EQ(gridimage({"e", "", "loc:m1:e", "GRASS"}).exit_code, 0);
  EXPECT_FALSE(fs::exists(dir / "loc" / "m1" / "cats" / "e"));
}

TEST_F(GridGrassTest, RefusalsLeaveDataAlone) {
  make_grid("a", "1 2\n");
  make_stack("s", {"a"});
  RunResult r = gridimage({"s", "", "loc:m1:s", "GRASS"});
  EXPECT_NE(r.err.find("Error: Input s is a stack, input must be a grid"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "loc" / "m1" / "cell" / "s"));

  ASSERT_EQ(gridimage({"a", "", "loc:m1:a", "GRASS"}).exit_code, 0);
  // Taken after the first successful run. Grid b has the same shape but other values, so an
  // overwrite would show in the bytes though not in the file size.
  const std::string before = cell("a");
  make_grid("b", "9 9\n");
  r = gridimage({"b", "", "loc:m1:a", "GRASS"});
  EXPECT_NE(r.err.find("Error: The output GRASS data set already exists"), std::string::npos) << r.err;
  EXPECT_EQ(cell("a"), before);

  r = gridimage({"a", "", "plainname", "GRASS"});
  EXPECT_NE(r.err.find("plainname is an invalid GRASS name"), std::string::npos) << r.err;

  r = gridimage({"a", p("none.clr"), "loc:m1:x", "GRASS"});
  EXPECT_NE(r.err.find("Unable to open input colormap file " + p("none.clr")), std::string::npos) << r.err;
  // A colour file that cannot be opened must stop the run with no cell file left behind.
  EXPECT_FALSE(fs::exists(dir / "loc" / "m1" / "cell" / "x"));

  // A mapset that does not exist cannot take the cell file.
  r = gridimage({"a", "", "loc:nomapset:x", "GRASS"});
  EXPECT_NE(r.err.find("Unable to open " + p("loc") + "/nomapset/cell/x for write"), std::string::npos) << r.err;
}

TEST_F(GridGrassTest, ReadErrorRemovesTheDataSet) {
  make_grid("t", "1 2\n3 4\n5 6\n");
  // A cells file that opens and cannot be read.
  fs::remove(p("t") + "/value.bil");
  // On Linux a folder can be opened for reading but reads from it fail, so the error comes while
  // rows are being copied, not at the open.
  fs::create_directory(p("t") + "/value.bil");
  RunResult r = gridimage({"t", "", "loc:m1:t", "GRASS"});
  EXPECT_NE(r.err.find("Error in reading input row"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "loc" / "m1" / "cell" / "t"));
  EXPECT_FALSE(fs::exists(dir / "loc" / "m1" / "cellhd" / "t"));
  // The next run is not refused.
  make_grid("t", "1 2\n3 4\n5 6\n");
  // Uses the same output name as the failed run, so a data set left behind would bring the
  // "already exists" refusal.
  r = gridimage({"t", "", "loc:m1:t", "GRASS"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir / "loc" / "m1" / "cell" / "t"));
}

}  // namespace
