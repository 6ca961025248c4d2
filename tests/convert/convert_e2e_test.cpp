// kestrel's conversion commands run end to end through the stand-in host:
// command numbers without a command, the sample grid, round trips, the
// messages of failures, and files exchanged with GDAL where it is installed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "support/test_support.h"
#include "vkgridio/gridio.h"
#include "vkgridio/gridtext.h"

using testsupport::read_file;
using testsupport::run_qor;
using testsupport::TempDir;
using testsupport::tool_path;
using testsupport::write_file;
namespace fs = std::filesystem;

namespace {

// Returns the cell rows of an ASCII grid by stepping over its six header lines, ncols to NODATA;
// the text has to contain all six.
std::string body(const std::string& asc) {
  size_t at = 0;
  for (int i = 0; i < 6 && at != std::string::npos; ++i) at = asc.find('\n', at) + 1;
  return asc.substr(at);
}

class KestrelTest : public ::testing::Test {
 protected:
  std::string p(const std::string& n) const { return (dir / n).string(); }
  // A failed read is recorded but does not stop the test; NODATA cells show up as * in the text.
  std::string grid_text(const std::string& g) {
    GridData d;
    EXPECT_EQ(grid_read(g, d), 0) << g;
    return grid_to_text(d);
  }
  // gtest builds a new fixture for each test, so files of one test are not seen by another.
  TempDir dir{"kestrel"};
};

TEST_F(KestrelTest, CommandNumbersWithoutCommandEndAtOnce) {
  for (int32_t n : {0, 11}) {
    fs::path base = dir / ("run" + std::to_string(n));
    // The argument file is the command number alone, as four octets in the machine's own order.
    // The program is given the base name and leaves its status in the .sta file beside it.
    std::ofstream(base.string() + ".arg", std::ios::binary).write(reinterpret_cast<const char*>(&n), 4);
    auto r = testsupport::run({testsupport::bin("kestrel").string(), base.string()}, dir.path());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(base.string() + ".sta").substr(0, 3), "AOK");
  }
}

TEST_F(KestrelTest, SampleGridToAscii) {
  auto r = run_qor({"kestrel", "gridascii", testsupport::data("../../samples/elev").string(), p("elev.asc")}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string a = read_file(p("elev.asc"));
  // Cut at NODATA, the comparison covers the first five header lines.
  EXPECT_EQ(a.substr(0, a.find("NODATA")), "ncols         24\nnrows         18\nxllcorner     500000\n"
                                             "yllcorner     4100000\ncellsize      30\n");
  EXPECT_EQ(body(a).substr(0, 12), "-9999 -9999 ");
}

TEST_F(KestrelTest, AsciiToGridToFloatAndBack) {
  // The header gives the centre of the lower left cell; with cell size 1 its corner is at 0, 10,
  // which the window below relies on. -1 marks the cell without data.
  write_file(p("in.asc"),
             "ncols 4\nnrows 3\nxllcenter 0.5\nyllcenter 10.5\ncellsize 1\nnodata_value -1\n"
             "1 2 3 4\n5 -1 7 8\n9 10 11 12.75\n");
  auto r = run_qor({"kestrel", "asciigrid", "in.asc", "g", "float"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(grid_text(p("g")), "1 2 3 4\n5 * 7 8\n9 10 11 12.75\n");
  r = run_qor({"kestrel", "gridfloat", "g", "g.flt"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("Converting grid to floating point file ...."), std::string::npos);
  r = run_qor({"kestrel", "floatgrid", "g.flt", "h"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The grid must survive the way out to a float file and back unchanged, the * cell included.
  EXPECT_EQ(grid_text(p("h")), grid_text(p("g")));
  // The analysis window cuts the output; ASCIIGRID only notes it.
  r = run_qor({"kestrel", "gridascii", "h", "w.asc", "--window", "1", "10", "3", "12"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The window runs from x 1 to 3 and y 10 to 12, which leaves columns 2 and 3 of the two lower
  // rows. The empty cell is written as -9999, not as the -1 of the input.
  EXPECT_EQ(body(read_file(p("w.asc"))), "-9999 7 \n10 11 \n");
  // This mask has just two cells, so if it were applied, the 4 by 3 result below could not come
  // out whole.
  ASSERT_EQ(grid_from_text(p("m"), "xllcorner 0\nyllcorner 10\ncellsize 1\n1 1\n"), 0);
  r = run_qor({"kestrel", "asciigrid", "in.asc", "i", "int", "--mask", "m", "--cellsize", "2"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("Mask m is ignored\ncellsize is ignored\n"), std::string::npos) << r.err;
  // All twelve cells are there at the old size, and 12.75 has been cut to 12, not rounded to 13.
  EXPECT_EQ(grid_text(p("i")), "1 2 3 4\n5 * 7 8\n9 10 11 12\n");
}

TEST_F(KestrelTest, FailuresGiveOneMessageAndNoOutput) {
  // Each case names the command line, the complete error output and a file that must not exist
  // afterwards. For GRIDFLOAT that file is the header.
  struct Case {
    std::vector<std::string> args;
    std::string message;
    std::string absent;
  } cases[] = {
      {{"gridascii", "nothing", "o.asc"}, "Error: Unable to open input grid nothing\n", "o.asc"},
      {{"asciigrid", "bad.asc", "g", "int"}, "Keyword NROWS missing its value\n"
                                             "Error: Unable to read header from ASCII file bad.asc\n", "g"},
      {{"asciigrid", "short.asc", "g", "int"}, "Error: Unable to read ASCII file short.asc\n", "g"},
      {{"floatgrid", "v.flt", "g"}, "Keyword BYTEORDER has incorrect value\n"
                                    "Acceptable values are MSBFIRST, LSBFIRST or VMS_FFLOAT\n"
                                    "Error: Unable to read header for Floating Point file v.flt\n", "g"},
      {{"floatgrid", "none.flt", "g"}, "Error: Unable to open header for Floating Point file none.flt\n", "g"},
      {{"gridfloat", "nothing", "o.flt"}, "Error: Unable to open input grid nothing\n", "o.hdr"},
  };
  // abc is no number, so NROWS counts as having no value.
  write_file(p("bad.asc"), "ncols 2\nnrows abc\n1 2\n");
  // Two by two cells need four values and there are three, so the header is read and the cells
  // fail.
  write_file(p("short.asc"), "ncols 2 nrows 2 xllcorner 0 yllcorner 0 cellsize 1\n1 2 3\n");
  write_file(p("v.hdr"), "ncols 1 nrows 1 xllcorner 0 yllcorner 0 cellsize 1 byteorder IEEE\n");
  // Four octets are enough for the single cell, which leaves the byte order as the reason for the
  // failure.
  write_file(p("v.flt"), "1234");
  for (const Case& c : cases) {
    std::vector<std::string> args = {"kestrel"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = run_qor(args, dir.path());
    EXPECT_EQ(r.exit_code, 1) << c.args[0];
    // Comparing the whole error output also shows that no further message follows.
    EXPECT_EQ(r.err, c.message) << c.args[0];
    EXPECT_FALSE(fs::exists(p(c.absent))) << c.args[0];
  }
}

TEST_F(KestrelTest, FilesExchangedWithGdal) {
  const std::string translate = tool_path("gdal_translate"), info = tool_path("gdallocationinfo");
  // Without the GDAL tools the test is skipped, not failed.
  if (translate.empty() || info.empty()) GTEST_SKIP() << "gdal-bin not installed";
  // The source has an empty cell and a large value, so NODATA and the number format are tested in
  // both directions.
  ASSERT_EQ(grid_from_text(p("src"), "xllcorner 100\nyllcorner 50\ncellsize 10\n1 2 3\n4 * 600000\n"), 0);
  // GDAL writes an ASCII grid: ASCIIGRID reads the same cells.
  auto r = testsupport::run({translate, "-q", "-of", "AAIGrid", p("src/value.bil"), p("gdal.asc")}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  r = run_qor({"kestrel", "asciigrid", "gdal.asc", "a", "int"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(grid_text(p("a")), grid_text(p("src")));
  // GDAL's float cells with the header the float grid format uses.
  r = testsupport::run({translate, "-q", "-of", "EHdr", "-ot", "Float32", p("src/value.bil"), p("gdal.flt")},
                       dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // This has to come after gdal_translate, whose EHdr driver writes a gdal.hdr of its own. The
  // NODATA value given here is the one that turns the empty cell back into *.
  write_file(p("gdal.hdr"), "ncols 3\nnrows 2\nxllcorner 100\nyllcorner 50\ncellsize 10\n"
                            "NODATA_value -2147483647\nbyteorder LSBFIRST\n");
  r = run_qor({"kestrel", "floatgrid", "gdal.flt", "f"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(grid_text(p("f")), "1 2 3\n4 * 600000\n");
  // What GRIDASCII and GRIDFLOAT write opens in GDAL with the same values.
  ASSERT_EQ(run_qor({"kestrel", "gridascii", "src", "out.asc"}, dir.path()).exit_code, 0);
  ASSERT_EQ(run_qor({"kestrel", "gridfloat", "src", "out.flt"}, dir.path()).exit_code, 0);
  // The points are cell centres: from the corner 100, 50 with cells of 10, the point 105, 65 lies
  // in the first column of the top row, 125, 55 in the third of the bottom row, and 115, 55 in the
  // empty cell.
  struct Probe {
    const char* file;
    const char* x;
    const char* y;
    const char* value;
  } probes[] = {{"out.asc", "105", "65", "1"}, {"out.asc", "125", "55", "600000"}, {"out.asc", "115", "55", "-9999"},
                {"out.flt", "105", "65", "1"}, {"out.flt", "125", "55", "600000"}, {"out.flt", "115", "55", "-9999"}};
  for (const Probe& q : probes) {
    r = testsupport::run({info, "-valonly", "-geoloc", p(q.file), q.x, q.y}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, std::string(q.value) + "\n") << q.file << " " << q.x << " " << q.y;
  }
}

}  // namespace
