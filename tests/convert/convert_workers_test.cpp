// Workers of GRIDASCII, ASCIIGRID, GRIDFLOAT and FLOATGRID called directly:
// file formats, header rules, the analysis environment and failure cleanup.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

#include "convert/convert.h"
#include "support/test_support.h"
#include "vkbase/messages.h"
#include "vkgridio/gridio.h"
#include "vkgridio/gridtext.h"

using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;
namespace fs = std::filesystem;

namespace {

// An all-zero box stands for no analysis window: the grid is written whole, and the file-to-grid
// workers do not report a window as ignored.
const double kNoWindow[4] = {0, 0, 0, 0};

// Calls the workers in this process, so the message sink, the analysis window and the mask outlast
// a call. SetUp and TearDown reset them around each test.
class ConvertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mes_set_sink([this](int, const std::string& line) { messages += line + "\n"; });
    WindowClear();
  }
  // The sink set in SetUp captures this, so it must be taken out before the fixture is destroyed.
  // Clearing the window and mask keeps one test's environment from the next.
  void TearDown() override {
    mes_set_sink(nullptr);
    WindowClear();
    MaskSet("", 1, nullptr);
  }
  std::string p(const std::string& n) const { return (dir / n).string(); }
  // Uses EXPECT because ASSERT needs a function that returns void. A failed read is recorded, and
  // the text of an unfilled grid is still returned.
  std::string text_of(const std::string& grid) {
    GridData d;
    EXPECT_EQ(grid_read(grid, d), 0) << grid;
    return grid_to_text(d);
  }
  TempDir dir{"convert"};
  std::string messages;
};

TEST_F(ConvertTest, GridAsciiWritesHeaderAndCells) {
  // A cell holding -9999 and a missing cell (*) both come out as -9999, so the file no longer
  // tells them apart.
  ASSERT_EQ(grid_from_text(p("g"), "xllcorner 100\nyllcorner 200.5\ncellsize 10\n1 -9999 *\n4 5 6\n"), 0);
  ASSERT_EQ(GridToAscii(p("g").c_str(), p("g.asc").c_str(), 0, kNoWindow, ""), 0);
  EXPECT_EQ(read_file(p("g.asc")),
            "ncols         3\n"
            "nrows         2\n"
            "xllcorner     100\n"
            "yllcorner     200.5\n"
            "cellsize      10\n"
            "NODATA_value  -9999\n"
            "1 -9999 -9999 \n"
            "4 5 6 \n");
  // Float cells carry seven significant digits: 123.456789 becomes 123.4568.
  ASSERT_EQ(grid_from_text(p("f"), "celltype 2\n0.1 123.456789 *\n"), 0);
  ASSERT_EQ(GridToAscii(p("f").c_str(), p("f.asc").c_str(), 0, kNoWindow, ""), 0);
  std::string f = read_file(p("f.asc"));
  EXPECT_NE(f.find("\n0.1 123.4568 -9999 \n"), std::string::npos) << f;
}

TEST_F(ConvertTest, GridAsciiUsesAnalysisWindowCellSizeAndMask) {
  ASSERT_EQ(grid_from_text(p("g"), "1 2 3 4\n5 6 7 8\n9 10 11 12\n13 14 15 16\n"), 0);
  ASSERT_EQ(grid_from_text(p("m"), "1 1 1 1\n1 * 1 1\n1 1 1 1\n1 1 1 1\n"), 0);
  // The window is xmin, ymin, xmax, ymax, with y upward and rows from the top: {1, 1, 3, 3} takes
  // the middle four cells, 6 7 and 10 11. At cell size 2 the first centre is (1, 3), a corner
  // shared by four cells, and the lower right one, 6, is taken. A window with xmin 3 above xmax 1
  // counts as not set. The mask blanks the 6 in the last case.
  struct Case {
    double cellsize;
    double window[4];
    const char* mask;
    const char* body;
  } cases[] = {
      {0, {1, 1, 3, 3}, "", "6 7 \n10 11 \n"},
      {2, {0, 0, 0, 0}, "", "6 8 \n14 16 \n"},
      {1.0E-12, {3, 0, 1, 4}, "", "1 2 3 4 \n5 6 7 8 \n9 10 11 12 \n13 14 15 16 \n"},  // both not set
      {0, {0, 2, 2, 4}, "m", "1 2 \n5 -9999 \n"},
  };
  for (const Case& c : cases) {
    std::string mask = *c.mask ? p(c.mask) : "";
    ASSERT_EQ(GridToAscii(p("g").c_str(), p("o.asc").c_str(), c.cellsize, c.window, mask.c_str()), 0);
    std::string out = read_file(p("o.asc"));
    // The first "-9999\n" closes the NODATA_value line, the last of the header. Its six characters
    // are skipped, leaving the cells alone.
    EXPECT_EQ(out.substr(out.find("-9999\n") + 6), c.body) << c.cellsize;
  }
}

// Every float cell is written exactly as "%.7g " writes it: ties, the
// rounding into the next decade, both style boundaries, the smallest and
// largest magnitudes, signed zeros, infinities, NaN and a spread of
// arbitrary bit patterns over every exponent.
TEST_F(ConvertTest, GridAsciiFloatCellsAsPrintfWritesThem) {
  // At seven digits both 1234567.5 and 1234568.5 print as 1234568, since exact ties go to the even
  // digit.
  std::vector<float> v = {1234567.5f, 1234568.5f, 8388607.5f, 0.5f, 2.5f, 0.000125f, 9.9999995e-5f,
                          1e-4f, 0.0001234567f, 9999999.0f, 1e7f, 1.0000005e7f, 123456789.0f, 1e-13f,
                          9.9999e-14f, 1e-30f, 1.4e-45f, 1.17549435e-38f, 3.4028235e38f, 9.2233715e18f,
                          9.223373e18f, 0.0f, -0.0f, -1.5f, -1e-5f, std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), 1.0f,
                          100.0f, 0.1f, 123.456789f, -6543.21f};
  // A fixed seed gives the same bit patterns on every run, so a failing row can be reproduced. The
  // unsigned arithmetic wraps at 32 bits.
  uint32_t state = 12345;
  while (v.size() < 2000) {
    state = state * 1664525u + 1013904223u;
    float f = std::bit_cast<float>(state);
    // MISSINGFLOAT is left out because it marks a missing cell, which is not written in the "%.7g"
    // form. NaN patterns stay in, as NaN compares unequal to everything.
    if (f != MISSINGFLOAT) v.push_back(f);
  }
  // The loop stops at exactly 2000 values, so 50 columns give 40 full rows with none left over.
  const int cols = 50, rows = static_cast<int>(v.size()) / cols;
  CellLyrDescription desc = CellLyrDescriptionMake(2);
  double cs[2] = {1, 1}, box[4] = {0, 0, static_cast<double>(cols), static_cast<double>(rows)};
  // The grid is made through the row calls so that the float bits go in directly, without passing
  // through text and its rounding.
  int h = CellLyrCreate(p("f").c_str(), 3, 1, &desc, cs, box);
  ASSERT_GE(h, 0);
  ASSERT_EQ(PrivateWindowSet(h, box, cs, nullptr), 0);
  for (int r = 0; r < rows; ++r) ASSERT_EQ(PutWindowRow(h, r, &v[static_cast<size_t>(r) * cols]), 0);
  ASSERT_EQ(CellLyrClose(h), 0);
  WindowClear();
  ASSERT_EQ(GridToAscii(p("f").c_str(), p("f.asc").c_str(), 0, kNoWindow, ""), 0);
  std::string expect;
  char buf[64];
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      std::snprintf(buf, sizeof buf, "%.7g ", static_cast<double>(v[static_cast<size_t>(r) * cols + c]));
      expect += buf;
    }
    expect += "\n";
  }
  const std::string got = read_file(p("f.asc"));
  size_t body = 0;
  // Steps over the six header lines; each pass lands on the first character after a newline.
  for (int i = 0; i < 6; ++i) body = got.find('\n', body) + 1;
  // Equal lengths are required first, so that the row comparison below covers the whole body with
  // nothing extra after it.
  ASSERT_EQ(got.size() - body, expect.size());
  // Compares row by row so that a failure shows one row and its number, not all 40. The last
  // character is a newline, so i ends at expect.size().
  for (size_t i = 0, line = 0; i < expect.size(); i = expect.find('\n', i) + 1, ++line) {
    const size_t end = expect.find('\n', i);
    ASSERT_EQ(got.substr(body + i, end - i), expect.substr(i, end - i)) << "row " << line;
  }
}

TEST_F(ConvertTest, GridAsciiFailuresLeaveNoFile) {
  EXPECT_EQ(GridToAscii(p("none").c_str(), p("o.asc").c_str(), 0, kNoWindow, ""), -1);
  ASSERT_EQ(grid_from_text(p("g"), "1 2\n3 4\n5 6\n"), 0);
  EXPECT_EQ(GridToAscii(p("g").c_str(), p("no/such/dir.asc").c_str(), 0, kNoWindow, ""), -2);
  // A cells file cut after the first row: the grid is refused at open.
  fs::resize_file(dir / "g" / "value.bil", 8);
  // The eight bytes kept are one row of two 4-byte cells, out of 24 for the three rows.
  EXPECT_EQ(GridToAscii(p("g").c_str(), p("o.asc").c_str(), 0, kNoWindow, ""), -1);
  EXPECT_FALSE(fs::exists(p("o.asc")));
  // A cells file that opens and cannot be read: the rows fail.
  fs::remove(dir / "g" / "value.bil");
  fs::create_directory(dir / "g" / "value.bil");
  // Here the open succeeds and the failure comes later, so the status is -6 and not -1, and no
  // partial text may remain.
  EXPECT_EQ(GridToAscii(p("g").c_str(), p("o.asc").c_str(), 0, kNoWindow, ""), -6);
  EXPECT_FALSE(fs::exists(p("o.asc")));
}

TEST_F(ConvertTest, AsciiHeadersCornersCentresAndComments) {
  write_file(p("a.asc"), "ncols 3\nnrows 2\nxllcorner 10\nyllcorner 20\ncellsize 2\nNODATA_value -1\n1 2 -1\n4 5 6\n");
  // Should read as the same grid as a.asc. Keywords may be in either case, share a line or have
  // their value on the next one, and a comment runs to the end of its line even among the cells. A
  // centre of 11 less half the cell size of 2 gives the corner 10, and the later XLLCORNER 99 does
  // not replace it. Cells are counted, not lines, so a row may break anywhere.
  write_file(p("b.asc"),
             "/* a comment line\nNCOLS 3 NROWS\n2\nXLLCENTER 11 YLLCENTER 21 XLLCORNER 99\n"
             "CELLSIZE 2 NODATA_VALUE -1\n1 2 /* in the cells\n-1 4 5 6\n");
  ASSERT_EQ(AsciiToGrid(p("a.asc").c_str(), p("ga").c_str(), 1, 0, kNoWindow, ""), 0);
  ASSERT_EQ(AsciiToGrid(p("b.asc").c_str(), p("gb").c_str(), 1, 0, kNoWindow, ""), 0);
  EXPECT_EQ(text_of(p("ga")), "1 2 *\n4 5 6\n");
  EXPECT_EQ(text_of(p("gb")), text_of(p("ga")));
  // The text form above shows no origin or cell size, so the boxes are compared separately.
  double a[4], b[4];
  BndCellRead(p("ga").c_str(), a);
  BndCellRead(p("gb").c_str(), b);
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(a[i], b[i]);
  // The third value is xmax: corner 10 plus 3 columns of 2.
  EXPECT_DOUBLE_EQ(a[2], 16);
  // Without NODATA_value, -9999 is missing; integer cells truncate.
  write_file(p("c.asc"), "ncol 4 nrow 1 xllcorner 0 yllcorner 0 cellsize 1\n-9999 2.9 -2.9 7\n");
  // NCOL and NROW without the S are accepted too.
  ASSERT_EQ(AsciiToGrid(p("c.asc").c_str(), p("gc").c_str(), 1, 0, kNoWindow, ""), 0);
  EXPECT_EQ(text_of(p("gc")), "* 2 -2 7\n");
  ASSERT_EQ(AsciiToGrid(p("c.asc").c_str(), p("gf").c_str(), 2, 0, kNoWindow, ""), 0);
  // The text form prints nine digits, which shows that the float nearest 2.9 is 2.9000001.
  EXPECT_EQ(text_of(p("gf")), "* 2.9000001 -2.9000001 7\n");
}

TEST_F(ConvertTest, AsciiHeaderAndCellFailures) {
  // Status -3 is a header that cannot be used and -6 is cells that cannot be read. Three cells for
  // a 2 by 2 grid give -6 without a message, while 5000000000, too large for a 32-bit integer, is
  // named in one.
  struct Case {
    const char* text;
    int status;
    const char* message;
  } cases[] = {
      {"ncols 2 nrows abc\n1 2\n", -3, "Keyword NROWS missing its value\n"},
      {"ncols 2 nrows 1 xllcorner 0 cellsize 1\n1 2\n", -3, ""},  // no y origin
      {"ncols 2 nrows 2 xllcorner 0 yllcorner 0 cellsize 1\n1 2 3\n", -6, ""},
      {"ncols 2 nrows 1 xllcorner 0 yllcorner 0 cellsize 1\n1 5000000000\n", -6,
       "Bad value 5000000000 for an integer grid\n"},
      {"ncols 1e12 nrows 1 xllcorner 0 yllcorner 0 cellsize 1\n1\n", -3, ""},
      // The 17th keyword is read as the first cell value.
      {"a 1 b 1 c 1 d 1 e 1 f 1 g 1 h 1 i 1 j 1 ncols 1 nrows 1 xllcorner 0 yllcorner 0 cellsize 1 k 1 "
       "nodata_value 5\n3\n",
       -6, ""},
  };
  for (const Case& c : cases) {
    // The sink only appends, so the text of the previous case has to go before an exact
    // comparison.
    messages.clear();
    write_file(p("x.asc"), c.text);
    EXPECT_EQ(AsciiToGrid(p("x.asc").c_str(), p("gx").c_str(), 1, 0, kNoWindow, ""), c.status) << c.text;
    EXPECT_EQ(messages, c.message) << c.text;
    EXPECT_FALSE(fs::exists(p("gx"))) << c.text;
  }
  EXPECT_EQ(AsciiToGrid(p("none.asc").c_str(), p("gx").c_str(), 1, 0, kNoWindow, ""), -1);
}

TEST_F(ConvertTest, AsciiReportsIgnoredEnvironment) {
  write_file(p("a.asc"), "ncols 1 nrows 1 xllcorner 0 yllcorner 0 cellsize 1\n1\n");
  double window[4] = {0, 0, 5, 5};
  ASSERT_EQ(AsciiToGrid(p("a.asc").c_str(), p("g").c_str(), 1, 2.0, window, "msk"), 0);
  EXPECT_EQ(messages, "Mask msk is ignored\ncellsize is ignored\nwindow is ignored\n");
  messages.clear();
  // A cell size of 1.0E-12 counts as not set. With no header file the status is -11, and no
  // message is given.
  ASSERT_EQ(FloatToGrid(p("none.flt").c_str(), p("h").c_str(), 1.0E-12, kNoWindow, ""), -11);
  EXPECT_EQ(messages, "");
}

TEST_F(ConvertTest, AsciiRoundTripsExactly) {
  // The integer cells reach the top of the 32-bit range and include -9998, next to the missing
  // value. The float cells take the smallest normal and the largest magnitudes and a negative
  // zero.
  const char* grids[] = {"xllcorner -5.25\nyllcorner 3\ncellsize 0.25\n1 -2147483646 2147483647\n* 0 -9998\n",
                         "celltype 2\ncellsize 30\n0.1 -1.17549435e-38 3.40282347e+38\n* 123.456789 -0\n"};
  for (const char* g : grids) {
    ASSERT_EQ(grid_from_text(p("src"), g), 0);
    int type;
    // The type is read from the source, since the ASCII file does not record it and AsciiToGrid
    // must be told.
    HdrRead(p("src").c_str(), &type, nullptr, nullptr, nullptr);
    ASSERT_EQ(GridToAscii(p("src").c_str(), p("a.asc").c_str(), 0, kNoWindow, ""), 0);
    ASSERT_EQ(AsciiToGrid(p("a.asc").c_str(), p("back").c_str(), type, 0, kNoWindow, ""), 0);
    if (type == 1) {
      EXPECT_EQ(text_of(p("back")), text_of(p("src")));
    } else {
      // Seven significant digits: the values come back rounded to them.
      EXPECT_EQ(text_of(p("back")), "0.100000001 -1.17549393e-38 3.40282306e+38\n* 123.456802 -0\n");
    }
    // Digits are lost only on the first write: writing the returned grid gives the same text
    // again.
    ASSERT_EQ(GridToAscii(p("back").c_str(), p("b.asc").c_str(), 0, kNoWindow, ""), 0);
    EXPECT_EQ(read_file(p("b.asc")), read_file(p("a.asc")));
    CellLyrDelete(p("back").c_str());
  }
}

TEST_F(ConvertTest, FloatHeaderNames) {
  // The results fit a cut at the first dot among the last four characters of the file name: x.y.z
  // loses .y.z, while elev.flt loses .flt. A dot in a directory name, as in v.1, is not a cut.
  struct Case {
    const char* name;
    const char* header;
  } cases[] = {{"elev.flt", "elev.hdr"}, {"dem.bil", "dem.hdr"}, {"elev", "elev.hdr"}, {"x.y.z", "x.hdr"},
               {"a.b.c", "a.hdr"},       {"ab.c", "ab.hdr"},     {"/data/v.1/z", "/data/v.1/z.hdr"},
               {"/data/v.1/zz.f", "/data/v.1/zz.hdr"}};
  for (const Case& c : cases) {
    std::string want = c.header[0] == '/' ? c.header : fs::absolute(c.header).string();
    EXPECT_EQ(float_header_name(c.name), want) << c.name;
  }
}

// The cells of a float file in the given order; VAX F-floating words are the
// IEEE bits of 4 x v with their two 16-bit halves swapped.
std::string float_bytes(const std::vector<float>& v, int order) {
  std::string s;
  for (float x : v) {
    // Multiplying by 4 adds 2 to the exponent. For 1.5 the word is that of 6, 0x40C00000; swapped
    // halves give 0x000040C0, stored as C0 40 00 00.
    uint32_t b = std::bit_cast<uint32_t>(order == 3 ? x * 4 : x);
    if (order == 3) b = (b << 16) | (b >> 16);
    // Shifts put the lowest byte first whatever the host's own order. Order 2 then reverses all
    // four bytes.
    unsigned char c[4] = {static_cast<unsigned char>(b), static_cast<unsigned char>(b >> 8),
                          static_cast<unsigned char>(b >> 16), static_cast<unsigned char>(b >> 24)};
    if (order == 2) std::swap(c[0], c[3]), std::swap(c[1], c[2]);
    s.append(reinterpret_cast<char*>(c), 4);
  }
  return s;
}

TEST_F(ConvertTest, FloatFilesInEveryByteOrder) {
  const std::vector<float> cells = {1.5f, -9999, 0.25f, -3, 1e10f, 2};
  const char* orders[] = {"", "byteorder LSBFIRST\n", "BYTEORDER msbfirst\n", "byteorder VMS_FFLOAT\n"};
  // Codes for float_bytes, matching orders by index. A header without BYTEORDER is read as
  // LSBFIRST.
  int codes[] = {1, 1, 2, 3};
  for (int i = 0; i < 4; ++i) {
    write_file(p("v.hdr"), std::string("ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n") + orders[i]);
    write_file(p("v.flt"), float_bytes(cells, codes[i]));
    ASSERT_EQ(FloatToGrid(p("v.flt").c_str(), p("g").c_str(), 0, kNoWindow, ""), 0) << orders[i];
    EXPECT_EQ(text_of(p("g")), "1.5 * 0.25\n-3 1e+10 2\n") << orders[i];
    CellLyrDelete(p("g").c_str());
  }
}

TEST_F(ConvertTest, FloatHeaderAndCellFailures) {
  write_file(p("v.flt"), float_bytes({1, 2, 3, 4}, 1));
  write_file(p("v.hdr"), "ncols 2 nrows 2 xllcorner 0 yllcorner 0 cellsize 1 byteorder IEEE\n");
  EXPECT_EQ(FloatToGrid(p("v.flt").c_str(), p("g").c_str(), 0, kNoWindow, ""), -3);
  EXPECT_EQ(messages, "Keyword BYTEORDER has incorrect value\nAcceptable values are MSBFIRST, LSBFIRST or VMS_FFLOAT\n");
  // A line that starts with a digit ends the header.
  write_file(p("v.hdr"), "ncols 2 nrows 2 xllcorner 0\n9 yllcorner 0 cellsize 1\n");
  // The second line begins with 9, so its yllcorner is not taken as a keyword and the header lacks
  // a y origin.
  EXPECT_EQ(FloatToGrid(p("v.flt").c_str(), p("g").c_str(), 0, kNoWindow, ""), -3);
  write_file(p("v.hdr"), "ncols 2 nrows 3 xllcorner 0 yllcorner 0 cellsize 1\n");
  // Three rows of two cells need 24 bytes and the file holds 16.
  EXPECT_EQ(FloatToGrid(p("v.flt").c_str(), p("g").c_str(), 0, kNoWindow, ""), -6);
  EXPECT_FALSE(fs::exists(p("g")));
  write_file(p("w.hdr"), "ncols 2 nrows 2 xllcorner 0 yllcorner 0 cellsize 1\n");
  // The header is there and only the float file is missing, which gives -1; a missing header gives
  // -11.
  EXPECT_EQ(FloatToGrid(p("w.flt").c_str(), p("g").c_str(), 0, kNoWindow, ""), -1);
}

TEST_F(ConvertTest, GridFloatWritesHeaderAndLittleEndianCells) {
  ASSERT_EQ(grid_from_text(p("g"), "xllcorner 5\nyllcorner 6\ncellsize 0.5\n1 *\n-2 3\n"), 0);
  ASSERT_EQ(GridToFloat(p("g").c_str(), p("out.x.bil").c_str(), 0, kNoWindow, ""), 0);
  // Only .bil is dropped from out.x.bil. The byteorder line follows the six lines that the ASCII
  // form also has.
  EXPECT_EQ(read_file(p("out.x.hdr")),
            "ncols         2\nnrows         2\nxllcorner     5\nyllcorner     6\ncellsize      0.5\n"
            "NODATA_value  -9999\nbyteorder     LSBFIRST\n");
  EXPECT_EQ(read_file(p("out.x.bil")), float_bytes({1, -9999, -2, 3}, 1));
  EXPECT_EQ(messages, "Converting grid to floating point file ....\n");
  // And back: the same grid as floats.
  ASSERT_EQ(FloatToGrid(p("out.x.bil").c_str(), p("back").c_str(), 0, kNoWindow, ""), 0);
  EXPECT_EQ(text_of(p("back")), "1 *\n-2 3\n");
  int type;
  HdrRead(p("back").c_str(), &type, nullptr, nullptr, nullptr);
  // The source grid held integers; a float file always comes back as a float grid.
  EXPECT_EQ(type, 2);
  ASSERT_EQ(GridToFloat(p("back").c_str(), p("again.flt").c_str(), 0, kNoWindow, ""), 0);
  EXPECT_EQ(read_file(p("again.flt")), read_file(p("out.x.bil")));
}

TEST_F(ConvertTest, GridFloatFailures) {
  ASSERT_EQ(grid_from_text(p("g"), "1 2\n3 4\n"), 0);
  // The header cannot be made in a directory that does not exist, which gives -11; a float file
  // that cannot be made gives -2.
  EXPECT_EQ(GridToFloat(p("g").c_str(), p("nodir/o.flt").c_str(), 0, kNoWindow, ""), -11);
  fs::create_directory(p("d.flt"));  // the float file cannot be made; its header goes too
  EXPECT_EQ(GridToFloat(p("g").c_str(), p("d.flt").c_str(), 0, kNoWindow, ""), -2);
  EXPECT_FALSE(fs::exists(p("d.hdr")));
  fs::remove(dir / "g" / "value.bil");
  fs::create_directory(dir / "g" / "value.bil");  // opens, and cannot be read
  EXPECT_EQ(GridToFloat(p("g").c_str(), p("o.flt").c_str(), 0, kNoWindow, ""), -6);
  EXPECT_FALSE(fs::exists(p("o.flt")));
  EXPECT_FALSE(fs::exists(p("o.hdr")));
}

}  // namespace
