// Damaged inputs of the file-to-grid commands and of grids read by the
// grid-to-file commands, end to end: a declared size the file cannot hold,
// cells a float grid cannot hold, geometry that disagrees with itself. Each
// run ends with its message, a failing status and no output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "vkgridio/gridtext.h"

using testsupport::read_file;
using testsupport::run_qor;
using testsupport::write_file;
namespace fs = std::filesystem;

namespace {

class DamagedInput : public ::testing::Test {
 protected:
  std::string p(const std::string& n) const { return (dir / n).string(); }
  // Run one command; it must fail with each message and leave `output`
  // absent.
  void expect_refused(const std::vector<std::string>& args, const std::vector<std::string>& messages,
                      const std::string& output) {
    auto r = run_qor(args, dir.path());
    EXPECT_EQ(r.exit_code, 1) << args[1] << " " << args[2] << "\n" << r.err;
    for (const auto& m : messages) EXPECT_NE(r.err.find(m), std::string::npos) << m << "\n" << r.err;
    EXPECT_FALSE(fs::exists(p(output))) << args[2];
  }
  testsupport::TempDir dir{"damaged"};
};

const char kAsciiHeader[] = "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n";

TEST_F(DamagedInput, AsciiGridSizesAndCellsTheGridCannotHold) {
  struct Case {
    const char* text;
    const char* type;
    std::vector<std::string> messages;
  } cases[] = {
      // A billion columns declared in a few bytes: refused before any grid.
      {"ncols 1000000000\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2 3\n", "int",
       {"Unable to read ASCII file in.asc"}},
      {"ncols 50000\nnrows 50000\nxllcorner 0\nyllcorner 0\ncellsize 1\n1\n", "float",
       {"Unable to read ASCII file in.asc"}},
      // Cells that are no number a float grid can hold, refused as an
      // integer grid refuses them.
      {"1 nan 2\n3 4 5\n", "float", {"Bad value nan for a floating-point grid", "Unable to read ASCII file"}},
      {"1 2 inf\n3 4 5\n", "float", {"Bad value inf for a floating-point grid", "Unable to read ASCII file"}},
      {"1 2 3\n-infinity 4 5\n", "float", {"Bad value -infinity for a floating-point grid"}},
      {"1 2 3\n4 1e39 5\n", "float", {"Bad value 1e39 for a floating-point grid"}},
      {"1 2 3\n4 nan 5\n", "int", {"Bad value nan for an integer grid", "Unable to read ASCII file"}},
      // Corners that are no number describe no place.
      {"ncols 3\nnrows 2\nxllcorner nan\nyllcorner 0\ncellsize 1\n1 2 3\n4 5 6\n", "int",
       {"Unable to read header from ASCII file in.asc"}},
      {"ncols 3\nnrows 2\nxllcorner 1e308\nyllcorner 0\ncellsize 1e308\n1 2 3\n4 5 6\n", "int",
       {"Unable to read header from ASCII file in.asc"}},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    if (text.rfind("ncols", 0) != 0) text = kAsciiHeader + text;
    write_file(p("in.asc"), text);
    expect_refused({"kestrel", "asciigrid", "in.asc", "g", c.type}, c.messages, "g");
  }
}

std::string floats(const std::vector<float>& v) {
  return std::string(reinterpret_cast<const char*>(v.data()), v.size() * 4);
}

TEST_F(DamagedInput, FloatGridSizesAndCellsTheGridCannotHold) {
  const std::string header = "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nbyteorder LSBFIRST\n";
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    std::string hdr;
    std::string cells;
    std::vector<std::string> messages;
  } cases[] = {
      {"ncols 1000000000\nnrows 1000\nxllcorner 0\nyllcorner 0\ncellsize 1\n", floats({1, 2, 3, 4}),
       {"Unable to read Floating Point file in.flt"}},
      {header, floats({1, 2, 3}), {"Unable to read Floating Point file in.flt"}},
      {header, floats({1, nan, 3, 4}), {"Bad value nan for a floating-point grid", "Unable to read Floating"}},
      {header, floats({1, 2, 3, -inf}), {"Bad value -inf for a floating-point grid"}},
  };
  for (const Case& c : cases) {
    write_file(p("in.hdr"), c.hdr);
    write_file(p("in.flt"), c.cells);
    expect_refused({"kestrel", "floatgrid", "in.flt", "g"}, c.messages, "g");
  }
}

std::string moss_header(const std::string& east, const std::string& cell = " CELL HEIGHT 1 CELL WIDTH 1\n") {
  return " STUDY AREA\n" + cell + " MBR: NORTH 2 EAST " + east + "\n SOUTH 0 WEST 0\n";
}

TEST_F(DamagedInput, MossCellLinesOfAnyLengthAndSizesTheFileCannotHold) {
  // A valid file with all 200 triples on one line of some 2000 characters.
  std::string line;
  for (int r = 1; r <= 2; ++r)
    for (int c = 1; c <= 100; ++c) line += std::to_string(r) + " " + std::to_string(c) + " " + std::to_string(r * c) + " ";
  ASSERT_GT(line.size(), 511u);
  write_file(p("m.dat"), moss_header("100"));
  write_file(p("m.ex"), line + "\n");
  auto r = run_qor({"kestrel", "mossgrid", "m", "g"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  GridData d;
  ASSERT_EQ(grid_read(p("g"), d), 0);
  ASSERT_EQ(d.cols, 100);
  EXPECT_EQ(d.cells[0], 1);  // row 1 is the top row
  EXPECT_EQ(d.cells[99], 100);
  EXPECT_EQ(d.cells[199], 200);
  fs::remove_all(p("g"));

  // A box of a billion cells for a file of one triple; square cells of a
  // side a thousand times smaller than the other.
  write_file(p("m.ex"), "1 1 5\n");
  write_file(p("m.dat"), moss_header("500000000"));
  expect_refused({"kestrel", "mossgrid", "m", "g"}, {"Unable to read cell values for m"}, "g");
  write_file(p("m.dat"), moss_header("1000", " CELL HEIGHT 2 CELL WIDTH 1000\n"));
  expect_refused({"kestrel", "mossgrid", "m", "g"}, {"Unable to resample grid to square cells"}, "g");
}

// A grid whose header box or cell size disagrees with its columns and rows
// is refused at open: no runaway file of missing cells is written.
TEST_F(DamagedInput, GridsWhoseHeaderDisagreesWithItself) {
  struct Case {
    const char* key;
    const char* value;
  } cases[] = {{"XMAX", "1000000"}, {"YMIN", "-5000000"}, {"CELLX", "0.0001"}, {"NCOLS", "200000000"}};
  for (const Case& c : cases) {
    ASSERT_EQ(grid_from_text(p("g"), "1 2 3\n4 5 6\n"), 0);
    std::string h = read_file(p("g/header.txt"));
    const size_t at = h.find(std::string(c.key) + " ");
    ASSERT_NE(at, std::string::npos);
    h.replace(at, h.find('\n', at) - at, std::string(c.key) + " " + c.value);
    write_file(p("g/header.txt"), h);
    expect_refused({"kestrel", "gridascii", "g", "out.asc"}, {"Unable to open input grid g"}, "out.asc");
    expect_refused({"kestrel", "gridfloat", "g", "out.flt"}, {"Unable to open input grid g"}, "out.flt");
    EXPECT_FALSE(fs::exists(p("out.hdr"))) << c.key;
  }
}

}  // namespace
