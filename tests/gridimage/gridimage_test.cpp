// GRIDIMAGE through the image library's writers: the rules that pick names,
// depth, colours and refused combinations, and grids and stacks written as
// images end to end, read back by GDAL and netpbm where they are installed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "convert/gridimage.h"
#include "image/single_image.h"
#include "support/test_support.h"
#include "vkgridio/gridio.h"
#include "vkgridio/gridtext.h"
#include "vkstakio/stackio.h"

#include "gridimage/gridimage_support.h"

using testsupport::read_file;
using testsupport::RunResult;
using testsupport::write_file;
namespace fs = std::filesystem;

// Tests the image conversion at two levels. The first group calls the rule functions directly with
// tables of inputs and expected results: refused combinations, sample depth, colour repetition,
// truncation and output names. The second runs the whole command on grids and stacks in a scratch
// directory and compares files, messages and exit status, reading bytes itself where the layout
// matters. Outside tools confirm the images where they are installed; a test without its tool ends
// as skipped, usually after its own checks have run. Failing runs are also checked for what they
// leave on disk, since a leftover image would block the next run of the same name.
TEST(GridImageRules, RefusedCombinations) {
  struct Case {
    int type, option, bands, depth, result;
  };
  // A result of 0 accepts the combination and -1 refuses it. Neighbouring entries differ in one
  // number to show the deciding one: type 14 takes 1 or 3 bands but not 2, and type 7 with option
  // 4 takes 1-bit samples but not 8-bit ones. Types 4 and 13 are refused even with option 0 and a
  // single 8-bit band.
  const Case cases[] = {
      {4, 0, 1, 8, -1},  {13, 0, 1, 8, -1}, {1, 0, 1, 1, 0},    {1, 0, 3, 1, -1},  {2, 0, 1, 8, 0},
      {2, 0, 3, 8, 0},   {2, 0, 2, 8, -1},  {2, 1, 1, 8, 0},    {14, 0, 1, 8, 0},  {14, 0, 2, 8, -1},
      {14, 0, 3, 8, 0},  {14, 1, 1, 8, 0},  {14, 1, 1, 16, -1}, {14, 2, 1, 8, -1}, {14, 4, 1, 1, -1},
      {7, 4, 1, 1, 0},   {7, 4, 1, 8, -1},  {7, 5, 1, 16, 0},   {3, 5, 1, 8, -1},  {8, 1, 1, 8, -1},
      {9, 1, 1, 8, -1},  {11, 1, 1, 8, -1}, {3, 1, 1, 8, -1},   {1, 1, 1, 1, -1},  {15, 75, 1, 8, 0},
      {1000, 3, 1, 8, 0}, {8, 0, 3, 32, 0}, {7, 0, 5, 16, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OutputImageCheck(c.type, c.option, c.bands, c.depth), c.result)
        << "type " << c.type << " option " << c.option << " bands " << c.bands << " depth " << c.depth;
}

// Depth is chosen after the fraction is cut off: 1.9 counts as 1 and fits 1 bit, and -2.7 counts
// as 2 and takes 8 bits. The signed answer differs once the minimum falls below 0: -1 to 1 takes 1
// bit by magnitude but 16 signed, and -32769 takes 16 by magnitude but 32 signed.
TEST(GridImageRules, DepthFromRange) {
  struct Case {
    float minimum, maximum;
    int depth;         // unsigned samples: by the largest magnitude
    int signed_depth;  // signed samples
  };
  // Below 0 signed samples take 16 bits from -32768 to 32767, else 32.
  const Case cases[] = {{0, 1, 1, 1},           {0, 0, 1, 1},          {0, 1.9f, 1, 1},       {0, 2, 8, 8},
                        {0, 255, 8, 8},         {0, 256, 16, 16},      {0, 65535, 16, 16},    {0, 65536, 32, 32},
                        {-300, 10, 16, 16},     {-1, 1, 1, 16},        {-2, 1, 8, 16},        {-70000, 5, 32, 32},
                        {-2.7f, 2.7f, 8, 16},   {-32768, 32767, 16, 16}, {-32769, 0, 16, 32}, {-1, 32768, 16, 32},
                        {-40000, 5, 16, 32}};
  for (const Case& c : cases) {
    EXPECT_EQ(gridimage::image_depth(c.minimum, c.maximum, false), c.depth) << c.minimum << " " << c.maximum;
    EXPECT_EQ(gridimage::image_depth(c.minimum, c.maximum, true), c.signed_depth) << c.minimum << " " << c.maximum;
  }
  // The types listed as storing a sign include 7, 8 and 11, whose names end in .tif, .bil and .bsq
  // in the name table below. The others hold no value below 0, so for them the sign cannot be kept
  // at any depth.
  for (int type : {7, 8, 9, 11, 12}) EXPECT_TRUE(gridimage::stores_sign(type)) << type;
  for (int type : {1, 2, 3, 4, 14, 15, 1002}) EXPECT_FALSE(gridimage::stores_sign(type)) << type;
}

TEST(GridImageRules, ColourMapRepeatsOverTheIndexes) {
  // A colour map over 10..13: values in range keep their colour, above it the
  // colours repeat, below it the distance from the first index counts.
  const int expect[][2] = {{10, 10}, {13, 13}, {14, 10}, {15, 11}, {255, 11}, {9, 11},
                           {8, 12},  {7, 13},  {6, 10},  {0, 12}};
  // With four colours starting at 10, the source is 10 plus the distance from 10 modulo 4. Index
  // 255 is 245 away, remainder 1, so it takes colour 11; index 0 is 10 away, remainder 2, so it
  // takes 12.
  for (const auto& e : expect) EXPECT_EQ(gridimage::colormap_source_index(e[0], 10, 13), e[1]) << e[0];
  // A map that covers 0 to 255 has nothing to repeat, and an index keeps its own colour.
  EXPECT_EQ(gridimage::colormap_source_index(200, 0, 255), 200);
}

TEST(GridImageRules, FloatCellsTruncateTowardZero) {
  EXPECT_EQ(gridimage::float_cell_truncated(2.7f), 2);
  EXPECT_EQ(gridimage::float_cell_truncated(-2.7f), -2);
  // Values beyond 32 bits stop at the nearest limit. A plain cast of such a float to int is
  // undefined in C++, so the limit has to be applied before converting.
  EXPECT_EQ(gridimage::float_cell_truncated(3e10f), 2147483647);
  // The lowest int is written as a subtraction because the literal 2147483648 does not fit in an
  // int.
  EXPECT_EQ(gridimage::float_cell_truncated(-3e10f), -2147483647 - 1);
}

TEST(GridImageRules, OutputNamesGetTheirExtension) {
  testsupport::TempDir dir("giname");
  struct Case {
    int type, single;
    const char* name;
    const char* result;
  };
  // The second number is 1 for a single grid and 0 for a stack, which for type 3 decides between
  // .gis and .lan. Type 2 gets no extension at all. Type 7 keeps t.bil as well as t.TIF, while for
  // type 11 the unknown ending in s.d stays and .bsq follows it.
  const Case cases[] = {
      {3, 1, "a", "a.gis"},         {3, 0, "a", "a.lan"},          {2, 1, "sun", "sun"},
      {2, 1, "sun.x", "sun.x"},     {7, 1, "t.tif", "t.tif"},      {7, 1, "t.bil", "t.bil"},
      {7, 1, "t.TIF", "t.TIF"},     {7, 1, "t", "t.tif"},          {14, 1, "b", "b.bmp"},
      {8, 0, "s", "s.bil"},         {11, 1, "s.d", "s.d.bsq"},     {15, 1, "j", "j.jpg"},
      {1, 1, "r", "r.rlc"},
  };
  for (const Case& c : cases) {
    // OutputImageName changes the name in place, so the buffer must have room for the extension
    // beyond the path itself.
    char name[300];
    std::snprintf(name, sizeof name, "%s/%s", dir.path().c_str(), c.name);
    EXPECT_EQ(OutputImageName(c.type, c.single, name), 0) << c.name;
    EXPECT_EQ(fs::path(name).filename().string(), c.result) << c.name;
  }
  write_file(dir / "here.gis", "x");
  char name[300];
  std::snprintf(name, sizeof name, "%s/here", dir.path().c_str());
  // The extension is added before the file is looked for, so a refused name comes back complete
  // and a message can name the file that is in the way.
  EXPECT_EQ(OutputImageName(3, 1, name), -1);
  EXPECT_EQ(fs::path(name).filename().string(), "here.gis");
}

// Adds nothing to the shared fixture but a suite name. GoogleTest builds a new fixture object,
// with its own TempDir member, for each test, so grid names such as a and g can be used again.
class GridImageTest : public gitest::Fixture {};

TEST_F(GridImageTest, TypeNotSpecified) {
  make_grid("g", "1 2\n3 4\n");
  RunResult r = gridimage({"g", "", "out", "0"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("Output Image type not specified"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(p("out")));
  // World files are named after the image with a w added, so outw is what a run that went too far
  // would also leave.
  EXPECT_FALSE(fs::exists(p("outw")));
}

TEST_F(GridImageTest, FloatGridToBilWithMissingCells) {
  // 70000 makes the image 32 bits deep; -2.7 is kept as -2, a missing cell as 0.
  make_grid("f", "2.7 -2.7 *\n70000 0.5 -0.5\n", 2, 100, 200, 10);
  RunResult r = gridimage({"f", "", "f.bil", "BIL"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("Converting Grid to Image ... "), std::string::npos);
  const std::string bil = read_file(p("f.bil"));
  // Six cells of 4 bytes make 24; the exact size also shows that no header or row padding is mixed
  // into the samples.
  ASSERT_EQ(bil.size(), 24u);
  std::vector<int32_t> v(6);
  std::memcpy(v.data(), bil.data(), 24);
  // Cutting toward zero turns both 0.5 and -0.5 into 0, where rounding down would give -1 for the
  // second.
  EXPECT_EQ(v, (std::vector<int32_t>{2, -2, 0, 70000, 0, 0}));
  const std::string hdr = read_file(p("f.hdr"));
  EXPECT_NE(hdr.find("NBITS         32"), std::string::npos) << hdr;
  // World file: cell size 10, centre of the upper-left cell.
  EXPECT_EQ(gitest::numbers(read_file(p("f.bilw"))), (std::vector<double>{10, 0, 0, -10, 105, 215}));
  const std::string stx = read_file(p("f.stx"));
  EXPECT_EQ(stx.substr(0, 2), "1 ") << stx;
  if (!testsupport::have_tool("gdal_translate")) GTEST_SKIP() << "gdal-bin not installed";
  const std::vector<double> cells = gitest::numbers(gitest::gdal_cells(p("f.bil")));
  ASSERT_EQ(cells.size(), 6u);
  EXPECT_EQ(cells[0], 2);
  // Cells 1 and 2, the negative and the missing one, are left out of the comparison through GDAL;
  // the bytes read directly above cover them.
  EXPECT_EQ(std::vector<double>(cells.begin() + 3, cells.end()), (std::vector<double>{70000, 0, 0}));
  const std::string info = gitest::gdalinfo(p("f.bil"));
  // The corner in GDAL's terms is 200 + 2 * 10 = 220, 5 above the cell centre named in the world
  // file.
  EXPECT_NE(info.find("Origin = (100.000000000000000,220.000000000000000)"), std::string::npos) << info;
}

TEST_F(GridImageTest, ErdasNamesForGridAndStack) {
  make_grid("a", "1 2 3\n4 5 6\n");
  make_grid("b", "10 20 30\n40 50 60\n");
  make_stack("s", {"a", "b"});
  RunResult r = gridimage({"a", "", "one", "ERDAS"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(fs::exists(p("one.gis")));
  // The same type and the same kind of plain name now get .lan, because the input is a stack and
  // not a single grid.
  r = gridimage({"s", "", "two", "ERDAS"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(fs::exists(p("two.lan")));
  if (!testsupport::have_tool("gdal_translate")) GTEST_SKIP() << "gdal-bin not installed";
  EXPECT_EQ(gitest::gdal_cells(p("one.gis")), "1 2 3\n4 5 6\n");
  // Band 2 must hold the second grid of the stack, which shows that the layer order is kept.
  EXPECT_EQ(gitest::gdal_cells(p("two.lan"), 2), "10 20 30\n40 50 60\n");
  const std::string info = gitest::gdalinfo(p("two.lan"));
  EXPECT_NE(info.find("Band 2"), std::string::npos) << info;
}

TEST_F(GridImageTest, StackToBipAndBsqKeepsBandsAndStatistics) {
  make_grid("a", "1 2\n3 4\n");
  make_grid("b", "100 200\n300 400\n");
  make_stack("s", {"a", "b"});
  for (const char* type : {"BIP", "BSQ"}) {
    const std::string out = std::string("s_") + type;
    RunResult r = gridimage({"s", "", out, type});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string name = p(out + (type[1] == 'I' ? ".bip" : ".bsq"));
    const std::string stx = read_file(name.substr(0, name.size() - 4) + ".stx");
    // A statistics line starts with the band number, its minimum and its maximum, so band 1 reads
    // 1 1 4 and band 2 reads 2 100 400.
    EXPECT_NE(stx.find("1 1 4"), std::string::npos) << stx;
    EXPECT_NE(stx.find("2 100 400"), std::string::npos) << stx;
    // Only the rest of this round is dropped, so that the second type is converted and its
    // statistics checked without GDAL as well.
    if (!testsupport::have_tool("gdal_translate")) continue;
    EXPECT_EQ(gitest::gdal_cells(name, 1), "1 2\n3 4\n") << type;
    EXPECT_EQ(gitest::gdal_cells(name, 2), "100 200\n300 400\n") << type;
  }
  if (!testsupport::have_tool("gdal_translate")) GTEST_SKIP() << "gdal_translate (gdal-bin) is not installed: the bands were not read back";
}

TEST_F(GridImageTest, BmpStoresTheBottomRowFirstWithWrappedColours) {
  // Rows 10 11 (top), 12 13, 14 9 (bottom); colours over 10..13.
  make_grid("g", "10 11\n12 13\n14 9\n");
  write_file(p("c.clr"), "10 255 0 0\n11 0 255 0\n12 0 0 255\n13 255 255 0\n");
  RunResult r = gridimage({"g", p("c.clr"), "img", "BMP"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string bmp = read_file(p("img.bmp"));
  // A BMP with a full palette has 54 bytes of headers and 256 entries of 4 bytes ahead of its
  // pixels; the size is asserted first because the code below indexes into that range.
  ASSERT_GT(bmp.size(), 54u + 1024u);
  uint32_t offset = 0;
  // Bytes 10 to 13 of a BMP file give the position of the first pixel.
  std::memcpy(&offset, bmp.data() + 10, 4);
  // Stored row 0 is the grid's bottom row; rows are padded to 4 bytes.
  EXPECT_EQ(static_cast<uint8_t>(bmp[offset]), 14);
  EXPECT_EQ(static_cast<uint8_t>(bmp[offset + 1]), 9);
  // Two pixels padded to 4 bytes put the third stored row at offset 8, and that row is the grid's
  // top one, starting with 10.
  EXPECT_EQ(static_cast<uint8_t>(bmp[offset + 8]), 10);
  auto colour = [&](int i) {
    const size_t at = 54 + 4 * static_cast<size_t>(i);  // blue, green, red, 0
    return std::vector<int>{static_cast<uint8_t>(bmp[at + 2]), static_cast<uint8_t>(bmp[at + 1]),
                            static_cast<uint8_t>(bmp[at])};
  };
  EXPECT_EQ(colour(10), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(colour(13), (std::vector<int>{255, 255, 0}));
  // The palette follows the same repetition as colormap_source_index: 14 and 6 are both 4 away
  // from 10 and take its colour, while 15, 9 and 255 land on that of 11.
  EXPECT_EQ(colour(14), colour(10));
  EXPECT_EQ(colour(15), colour(11));
  EXPECT_EQ(colour(9), colour(11));
  EXPECT_EQ(colour(6), colour(10));
  EXPECT_EQ(colour(255), colour(11));
  if (!testsupport::have_tool("gdal_translate")) GTEST_SKIP() << "gdal-bin not installed";
  EXPECT_EQ(gitest::gdal_cells(p("img.bmp")), "10 11\n12 13\n14 9\n");
  const std::string info = gitest::gdalinfo(p("img.bmp"));
  EXPECT_NE(info.find("15: 0,255,0,255"), std::string::npos) << info;
}

TEST_F(GridImageTest, ColourMapRefusedForStacksAndDeepGrids) {
  make_grid("a", "1 2\n3 4\n");
  // A single cell of 300 is past 255, so the whole image becomes 16 bits deep and can no longer be
  // an indexed colour image.
  make_grid("deep", "1 2\n3 300\n");
  make_stack("s", {"a", "a"});
  RunResult r = gridimage({"s", "GRAY", "s.bil", "BIL"});
  // For a stack, and for the deep grid further down, losing the colour map is only reported: the
  // image is written, the command succeeds, and no .clr file appears beside it.
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("Output image has multiple bands\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Output image cannot store colormap"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(p("s.bil")));
  EXPECT_FALSE(fs::exists(p("s.clr")));
  r = gridimage({"deep", "GRAY", "d.bil", "BIL"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("Output image depth is greater than 8"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Output image cannot store colormap"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(p("d.bil")));
  EXPECT_FALSE(fs::exists(p("d.clr")));
  // A colour map file that cannot be opened is a different matter from one that does not suit the
  // image: the conversion fails and no image may remain.
  r = gridimage({"a", p("missing.clr"), "m.bil", "BIL"});
  EXPECT_NE(r.err.find("Error in converting colormap"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Unable to open input colormap file " + p("missing.clr")), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(p("m.bil")));
}

TEST_F(GridImageTest, InvalidCombinationsWriteNothing) {
  make_grid("a", "1 2\n3 4\n");
  make_grid("bits", "0 1\n1 0\n");
  make_stack("s2", {"a", "a"});
  struct Case {
    const char* grid;
    const char* out;
    const char* type;
    const char* option;
    const char* file;
  };
  // Two inputs fail on their two bands, and BIL on an option it does not take. TIFF with option 4
  // fails on depth, since that option needs 1-bit samples and a grid of 1 to 4 takes 8. Type 13 is
  // refused whatever the input, and its expected file has no extension.
  const Case cases[] = {{"s2", "r", "RLC", "0", "r.rlc"},  {"s2", "b", "BMP", "0", "b.bmp"},
                        {"bits", "b4", "BMP", "4", "b4.bmp"}, {"a", "t4", "TIFF", "4", "t4.tif"},
                        {"a", "l", "BIL", "1", "l.bil"},   {"a", "adrg", "13", "0", "adrg"}};
  for (const Case& c : cases) {
    RunResult r = gridimage({c.grid, "", c.out, c.type, c.option});
    EXPECT_NE(r.err.find("Invalid combination of output image parameters"), std::string::npos) << c.type << r.err;
    EXPECT_FALSE(fs::exists(p(c.file))) << c.file;
  }
}

// Options a type does not define are refused before anything runs: TIFF
// takes 0, 1 and the compression codes of its writer, JFIF 0 and 1, SUN
// none below 0.
TEST_F(GridImageTest, OptionsTheTypeDoesNotDefineAreRefused) {
  make_grid("a", "1 2\n3 4\n");
  // The scratch directory holds just the grid before the runs. Comparing the full listing
  // afterwards finds any leftover file, whatever its name, and with one entry the order of the
  // listing does not matter.
  const std::vector<std::string> before = {"a"};
  struct Case {
    const char* type;
    const char* option;
    const char* says;
  } refused[] = {{"TIFF", "7", "option 7 is not an option of TIFF images (0, 1, 2, 4, 5 or 32773)"},
                 {"TIFF", "8", "option 8 is not an option of TIFF images"},
                 {"TIFF", "99", "option 99 is not an option of TIFF images"},
                 {"TIFF", "-1", "option -1 is not an option of TIFF images"},
                 {"JFIF", "1000", "option 1000 is not an option of JFIF images (0 or 1)"},
                 {"15", "2", "option 2 is not an option of JFIF images"},
                 {"SUN", "-3", "option -3 is not an option of SUN images (0 or above)"}};
  for (const Case& c : refused) {
    RunResult r = gridimage({"a", "", "o", c.type, c.option});
    // Status 5, with a message starting with qor:, sets these refusals apart from those of the
    // conversion itself, which end with 1 and a text starting with Error:.
    EXPECT_EQ(r.exit_code, 5) << c.type << " " << c.option << r.err;
    EXPECT_NE(r.err.find(std::string("qor: ") + c.says), std::string::npos) << r.err;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, before) << c.type << " " << c.option;
  }
  // The defined TIFF options of an 8-bit grid, as libtiff reads them back.
  const std::pair<const char*, const char*> written[] = {
      {"0", "None"}, {"1", "PackBits"}, {"2", "PackBits"}, {"5", "LZW"}, {"32773", "PackBits"}};
  // Options 1, 2 and 32773 all read back as PackBits, so the option number is not simply copied
  // into the file as its compression code.
  for (const auto& [option, scheme] : written) {
    const std::string out = std::string("t") + option + ".tif";
    RunResult r = gridimage({"a", "", out, "TIFF", option});
    EXPECT_EQ(r.exit_code, 0) << option << r.err;
    if (!testsupport::have_tool("tiffinfo")) continue;
    RunResult info = testsupport::run({testsupport::tool_path("tiffinfo"), p(out)}, dir.path());
    EXPECT_NE(info.out.find(std::string("Compression Scheme: ") + scheme), std::string::npos) << option << info.out;
  }
  if (!testsupport::have_tool("tiffinfo")) GTEST_SKIP() << "tiffinfo (libtiff-tools) is not installed: the compressions were not read back";
}

TEST_F(GridImageTest, ExistingOutputIsLeftAlone) {
  make_grid("a", "1 2\n3 4\n");
  write_file(p("x.bil"), "keep");
  // Only x is given, yet the existing x.bil is found: the check is made on the name with its
  // extension, and the message shows that name.
  RunResult r = gridimage({"a", "", "x", "BIL"});
  EXPECT_NE(r.err.find("Output image x.bil already exists"), std::string::npos) << r.err;
  EXPECT_EQ(read_file(p("x.bil")), "keep");
}

TEST_F(GridImageTest, MissingInputsAreNamed) {
  RunResult r = gridimage({p("nothing"), "", "x", "BIL"});
  EXPECT_NE(r.err.find("Unable to open Grid / Stack " + p("nothing")), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(p("x.bil")));
}

TEST_F(GridImageTest, ReadErrorRemovesThePartialImage) {
  make_grid("a", "1 2\n3 4\n5 6\n7 8\n");
  // A cells file that opens and cannot be read.
  fs::remove(p("a") + "/value.bil");
  // The old file has to be removed first, because a directory cannot be created over it. On Linux
  // a directory can be opened for reading, but reading from it fails, so the error comes after the
  // output has been started.
  fs::create_directory(p("a") + "/value.bil");
  RunResult r = gridimage({"a", "", "cut", "BIL"});
  EXPECT_NE(r.err.find("Error in reading input row"), std::string::npos) << r.err;
  EXPECT_EQ(r.exit_code, 1);
  // Neither the image nor the header written beside it stays.
  EXPECT_FALSE(fs::exists(p("cut.bil")));
  EXPECT_FALSE(fs::exists(p("cut.hdr")));
  // The failed run leaves nothing that stops the next one.
  make_grid("a", "1 2\n3 4\n5 6\n7 8\n");
  r = gridimage({"a", "", "cut", "BIL"});
  EXPECT_EQ(r.err.find("already exists"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(p("cut.bil")));
}

// Every refusal of GRIDIMAGE and of its IMAGINE and GRASS workers is a
// failed command for the host; a good conversion and its informational
// lines are not.
TEST_F(GridImageTest, EveryFailureEndsWithAFailingStatus) {
  make_grid("a", "1 2\n3 4\n");
  make_grid("z", "0 0\n0 0\n");
  make_stack("s2", {"a", "a"});
  write_file(p("x.bil"), "keep");
  write_file(p("old.img"), "keep");
  // A GRASS output is named location:mapset:name, and loc:m1:there stands for the file
  // loc/m1/cell/there. Making that file beforehand sets up the case of an existing data set.
  fs::create_directories(dir / "loc" / "m1" / "cell");
  write_file(dir / "loc" / "m1" / "cell" / "there", "keep");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::string none = p("nothing");
  const Case cases[] = {
      {{none, "", "o1", "BIL"}, "Unable to open Grid / Stack " + none},
      {{"a", "", "o2", "0"}, "Output Image type not specified"},
      {{"a", "", "x", "BIL"}, "Output image x.bil already exists"},
      {{"a", "", "o3", "13"}, "Invalid combination of output image parameters"},
      {{"s2", "", "o4", "BMP"}, "Invalid combination of output image parameters"},
      {{"a", p("none.clr"), "o5", "TIFF"}, "Unable to open input colormap file " + p("none.clr")},
      {{none, "", "o6", "IMAGINE"}, "Unable to open Grid / Stack " + none},
      {{"a", "", "old", "IMAGINE"}, "Output image file exists."},
      {{"z", "", "o7", "IMAGINE"}, "Invalid input data"},
      {{"s2", "", "loc:m1:s2", "GRASS"}, "Input s2 is a stack, input must be a grid"},
      {{"a", "", "plainname", "GRASS"}, "plainname is an invalid GRASS name"},
      {{"a", "", "loc:m1:there", "GRASS"}, "The output GRASS data set already exists"},
  };
  for (const Case& c : cases) {
    RunResult r = gridimage(c.args);
    // A message alone is not enough: a script that calls the command sees just the status, so each
    // case asks for status 1 as well as the text.
    EXPECT_EQ(r.exit_code, 1) << c.message << "\n" << r.err;
    EXPECT_NE(r.err.find("Error: " + c.message), std::string::npos) << r.err;
  }
  // The refused runs that aimed at existing files must not have touched them; their content shows
  // it, which a mere existence check would not.
  EXPECT_EQ(read_file(p("x.bil")), "keep");
  EXPECT_EQ(read_file(p("old.img")), "keep");

  RunResult r = gridimage({"a", "", "good", "BIL"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("Converting Grid to Image ... "), std::string::npos) << r.err;
  // Progress lines go to the error stream too, so an empty stream cannot be the sign of success;
  // the absence of the word Error is.
  EXPECT_EQ(r.err.find("Error"), std::string::npos) << r.err;
}

// A grid whose name holds a blank is written with its own extent, not that
// of the grid named by its first word.
TEST_F(GridImageTest, GridNameWithABlank) {
  make_grid("my grid", "1 2\n3 4\n", 1, 0, 0, 10);
  // A decoy named by the first word, with another size, origin and cell size. Had it been read
  // instead, the world file would give a cell size of 1 and a centre of 500.5, 500.5.
  make_grid("my", "7 8 9\n", 1, 500, 500, 1);
  RunResult r = gridimage({"my grid", "", "mg", "BIL"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(p("mg.bil")), std::string("\x01\x02\x03\x04", 4));
  // From the right grid, the centre is 0 + 5 = 5 across and 2 * 10 - 5 = 15 up.
  EXPECT_EQ(gitest::numbers(read_file(p("mg.bilw"))), (std::vector<double>{10, 0, 0, -10, 5, 15}));
  r = gridimage({"my grid", "", "mg", "IMAGINE"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  if (testsupport::have_tool("gdalinfo")) {
    const std::string info = gitest::gdalinfo(p("mg.img"));
    EXPECT_NE(info.find("Size is 2, 2"), std::string::npos) << info;
  }
}

TEST_F(GridImageTest, SunRasterWithColoursReadByNetpbm) {
  make_grid("g", "0 1 2\n3 2 1\n");
  write_file(p("c.clr"), "0 0 0 0\n1 255 0 0\n2 0 255 0\n3 0 0 255\n");
  RunResult r = gridimage({"g", p("c.clr"), "sun.ras", "SUN"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(fs::exists(p("sun.ras")));
  EXPECT_TRUE(fs::exists(p("sun.rasw")));
  if (!testsupport::have_tool("rasttopnm")) GTEST_SKIP() << "netpbm not installed";
  const std::string ppm = gitest::capture("rasttopnm " + p("sun.ras") + " 2>/dev/null");
  ASSERT_EQ(ppm.substr(0, 2), "P6") << ppm.substr(0, 20);
  // Takes the last 18 bytes, 2 rows of 3 pixels with 3 colour bytes, so the length of the text
  // header in front does not matter.
  const std::string pixels = ppm.substr(ppm.size() - 18);
  // The length is passed along because the bytes include zeros, which would otherwise end the
  // string at once. The pixels are black, red, green, then blue, green, red, the colours of 0 1 2
  // and 3 2 1.
  const std::string want("\0\0\0\xff\0\0\0\xff\0\0\0\xff\0\xff\0\xff\0\0", 18);
  EXPECT_EQ(pixels, want);
}

TEST_F(GridImageTest, OneBitGridToRunLengthImage) {
  make_grid("bits", "0 1 1 0 1 1 1 0\n1 * 0 1 1 0 0 0\n");
  RunResult r = gridimage({"bits", "", "runs", "RLC"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_TRUE(fs::exists(p("runs.rlc")));
  // The image library is used directly as the reader. Its calls take no handle and work on the
  // image it has open, so opening must come first and closing after the last row.
  ASSERT_EQ(img_open_rw(p("runs.rlc").c_str(), 'r', 1, 1), 1);
  std::string rows;
  for (int row = 0; row < img_rows(); ++row) {
    std::vector<int32_t> v(static_cast<size_t>(img_cols()));
    ASSERT_EQ(img_read_row(row, v.data(), img_cols()), 1);
    for (int32_t x : v) rows += std::to_string(x);
    rows += "\n";
  }
  img_close_rw('r');
  // The missing cell, second in the lower row, comes back as 0, since one bit leaves no value to
  // mark it with.
  EXPECT_EQ(rows, "01101110\n10011000\n");
}

TEST_F(GridImageTest, FlatGridToJpeg) {
  std::string rows;
  // JPEG loses detail, but a flat image has none to lose, so exact cells can be expected here. 16
  // by 16 also fills whole 8 by 8 blocks, with no partial block at the edge.
  for (int r = 0; r < 16; ++r) rows += "100 100 100 100 100 100 100 100 100 100 100 100 100 100 100 100\n";
  make_grid("flat", rows);
  RunResult r = gridimage({"flat", "", "flat", "JFIF"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_TRUE(fs::exists(p("flat.jpg")));
  EXPECT_TRUE(fs::exists(p("flat.jpgw")));
  if (!testsupport::have_tool("gdalinfo")) GTEST_SKIP() << "gdal-bin not installed";
  EXPECT_EQ(gitest::gdal_cells(p("flat.jpg")), rows);
}

TEST_F(GridImageTest, StackOfMoreThanTwentyLayersIsRefused) {
  make_grid("a", "1 2\n");
  make_stack("s21", std::vector<std::string>(21, "a"));
  // Twenty layers is the most that is accepted; testing 20 beside 21 pins the limit from both
  // sides.
  make_stack("s20", std::vector<std::string>(20, "a"));
  RunResult r = gridimage({"s21", "", "s21", "BIL"});
  EXPECT_NE(r.err.find("Stack s21 has more than 20 layers"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(p("s21.bil")));
  r = gridimage({"s20", "", "s20", "BIL"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Bands 1 to 10 have statistics; the file holds all 20 bands.
  const std::string stx = read_file(p("s20.stx"));
  // The line for band 10 reads 10 1 2, its number, minimum and maximum, and the next check makes
  // sure that no such line follows for band 11.
  EXPECT_NE(stx.find("10 1 2"), std::string::npos) << stx;
  EXPECT_EQ(stx.find("11 1 2"), std::string::npos) << stx;
  // Twenty bands of 2 cells at 1 byte each make 40 bytes, so the bands without statistics are
  // still in the image.
  EXPECT_EQ(fs::file_size(p("s20.bil")), 20u * 2u);
}

// BIL, BIP and BSQ images carry the grid's coordinate system: its value.prj
// beside the header as IMAGE.prj. GDAL then places an image of a DTED grid
// (seconds of arc) where GDAL places the DTED cell itself. TIFF output
// carries the world file alone.
TEST_F(GridImageTest, StandardImagesCarryTheGridsCoordinateSystem) {
  if (!testsupport::have_tool("gdal_translate")) GTEST_SKIP() << "gdal-bin not installed";
  write_file(p("e.asc"), "ncols 3\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2 3\n4 5 6\n7 8 9\n");
  // Makes a DTED cell of one degree with 121 posts a side, 30 seconds of arc apart. Posts sit on
  // the degree lines, so the outer edge lies half a post, 1/240 or 0.0041666667 degree, beyond
  // them. The cell values do not matter, only the position.
  ASSERT_EQ(std::system(("cd '" + dir.path().string() +
                         "' && gdal_translate -q -of DTED -a_srs EPSG:4326 -outsize 121 121 -a_ullr -100.0041666667 "
                         "31.0041666667 -98.9958333333 29.9958333333 e.asc n30.dt0 >/dev/null 2>&1")
                            .c_str()),
            0);
  RunResult r = testsupport::run_qor({"kestrel", "dtedgrid", "n30.dt0", "dted"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_TRUE(std::filesystem::exists(p("dted/value.prj")));
  const std::vector<std::string> corners = {"Upper Left", "Lower Right"};
  const std::string want = testsupport::gdalinfo_lines(p("n30.dt0"), corners);
  // Guards the comparisons below: if GDAL gave no corner lines at all, two empty texts would agree
  // and prove nothing.
  ASSERT_FALSE(want.empty());
  for (const char* type : {"BIL", "BIP", "BSQ"}) {
    const std::string out = std::string("d") + type;
    r = gridimage({"dted", "", out, type});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string ext = type == std::string("BIL") ? ".bil" : type == std::string("BIP") ? ".bip" : ".bsq";
    // The coordinate system must arrive as an exact copy of the grid's file, not as a rewritten
    // equivalent.
    EXPECT_EQ(read_file(p(out + ".prj")), read_file(p("dted/value.prj"))) << type;
    // Compares the corners as GDAL prints them for the image and for the DTED cell, so an offset
    // of half a post or a wrong unit would show.
    EXPECT_EQ(testsupport::gdalinfo_lines(p(out + ext), corners), want) << type;
    EXPECT_NE(gitest::gdalinfo(p(out + ext)).find("GEOGCRS"), std::string::npos) << type;
  }
  r = gridimage({"dted", "", "dt", "TIFF"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(std::filesystem::exists(p("dt.prj")));
  // A grid without a coordinate system gives a standard image without one.
  make_grid("plain", "1 2\n3 4\n");
  r = gridimage({"plain", "", "pl", "BIL"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(std::filesystem::exists(p("pl.prj")));
}
