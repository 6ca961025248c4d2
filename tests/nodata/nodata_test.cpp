// Missing cells through images, end to end through qor: the no-data value
// an image declares (BIL/BIP/BSQ NODATA, TIFF GDAL_NODATA, IMAGINE layer
// no-data, GRASS null files) comes into a grid as missing cells, GRIDIMAGE
// declares the value it writes missing cells as, and BIL headers that would
// place a grid wrongly are refused. GDAL and GRASS are the judges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "gridimage/gridimage_support.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using testsupport::read_file;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::write_file;

namespace {

using gitest::capture;

// Cells as text, top row first: a number per cell, "*" for a missing one.
using Cells = std::vector<std::string>;

std::string cell_text(double v) {
  if (std::isnan(v)) return "*";
  char b[40];
  std::snprintf(b, sizeof b, "%.10g", v);
  return b;
}

// GDAL's no-data line for band 1 ("" when the image declares none).
std::string gdal_nodata(const fs::path& file) {
  const std::string info = capture("gdalinfo '" + file.string() + "' 2>/dev/null");
  const size_t at = info.find("NoData Value=");
  return at == std::string::npos ? "" : info.substr(at + 13, info.find('\n', at) - at - 13);
}

// The cells of band 1 as GDAL reads them in the file's row order (XYZ lines
// follow the rows whichever way the image is placed), its no-data cells as "*".
Cells gdal_cells(const fs::path& file) {
  const std::string declared = gdal_nodata(file);
  const bool has_nodata = !declared.empty();
  const double nodata = has_nodata ? std::strtod(declared.c_str(), nullptr) : 0;
  std::istringstream in(capture("gdal_translate -q -b 1 -of XYZ '" + file.string() + "' /vsistdout/ 2>/dev/null"));
  std::string x, y, z;
  Cells out;
  while (in >> x >> y >> z) {
    const double v = std::strtod(z.c_str(), nullptr);
    // gdalinfo prints a float no-data value to float precision (-3.4028235e+38).
    const bool missing = std::isnan(v) || (has_nodata && std::fabs(v - nodata) <= 1e-7 * std::fabs(nodata));
    out.push_back(missing ? "*" : cell_text(v));
  }
  return out;
}

class NoData : public ::testing::Test {
 protected:
  TempDir dir{"nodata"};
  fs::path p(const std::string& n) const { return dir / n; }
  RunResult qor(const std::vector<std::string>& args) { return testsupport::run_qor(args, dir.path()); }
  RunResult imagegrid(const std::string& image, const std::string& grid) {
    return qor({"kestrel", "imagegrid", image, grid, "", "1"});
  }
  // An ASCII grid of 4 x 3 cells from (100, 200), cells of 10.
  fs::path ascii(const std::string& name, const std::string& rows, const std::string& nodata = "-32000") {
    write_file(p(name), "ncols 4\nnrows 3\nxllcorner 100\nyllcorner 200\ncellsize 10\nNODATA_value " + nodata + "\n" +
                            rows);
    return p(name);
  }
};

const char kRows[] = "1 2 -32000 4\n0 -32000 7 8\n9 10 11 -32000\n";

// Images GDAL writes with a no-data value, and a float BIL written here whose
// missing cells are NaN and declared so: each becomes a grid whose missing
// cells are where GDAL finds the image's no-data cells.
TEST_F(NoData, ImageGridTakesDeclaredNoDataAsMissingCells) {
  if (!testsupport::have_tool("gdal_translate")) GTEST_SKIP() << "gdal-bin not installed";
  const fs::path src = ascii("a.asc", kRows);
  const fs::path bytes = ascii("b.asc", "1 2 255 4\n0 255 7 8\n9 10 11 255\n", "255");
  struct Case {
    const char* image;
    const char* options;
    const fs::path& source;
  };
  const Case cases[] = {
      {"e16.bil", "-of EHdr -ot Int16", src},
      {"e32.bsq", "-of EHdr -ot Int32 -co INTERLEAVE=BSQ", src},
      {"f32.bil", "-of EHdr -ot Float32", src},
      {"t16.tif", "-of GTiff -ot Int16", src},
      {"t8.tif", "-of GTiff -ot Byte", bytes},
      {"h16.img", "-of HFA -ot Int16", src},
      {"hf.img", "-of HFA -ot Float32", src},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    ASSERT_EQ(std::system(("gdal_translate -q " + std::string(c.options) + " '" + c.source.string() + "' '" +
                           p(c.image).string() + "' >/dev/null 2>&1")
                              .c_str()),
              0);
    ASSERT_NE(gdal_nodata(p(c.image)), "");
  }
  // A float BIL whose no-data value is NaN, as GDAL writes one.
  const float nan = std::nanf("");
  const float f[12] = {1.5f, nan, 3, 4, 5, 6, nan, 8, 9, 10, 11, nan};
  write_file(p("nan.bil"), std::string(reinterpret_cast<const char*>(f), sizeof f));
  write_file(p("nan.hdr"), "BYTEORDER I\nLAYOUT BIL\nNROWS 3\nNCOLS 4\nNBANDS 1\nNBITS 32\nPIXELTYPE FLOAT\n"
                           "ULXMAP 105\nULYMAP 225\nXDIM 10\nYDIM 10\nNODATA nan\n");
  ASSERT_EQ(gdal_nodata(p("nan.bil")), "nan");
  int n = 0;
  for (const char* image : {"e16.bil", "e32.bsq", "f32.bil", "t16.tif", "t8.tif", "h16.img", "hf.img", "nan.bil"}) {
    SCOPED_TRACE(image);
    const std::string grid = "g" + std::to_string(n++);
    const RunResult r = imagegrid(image, grid);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    Cells want = gdal_cells(p(image));
    // Cells are integers: the float image's 1.5 is 1.
    if (want[0] == "1.5") want[0] = "1";
    EXPECT_EQ(gdal_cells(p(grid) / "value.bil"), want);
    EXPECT_EQ(std::count(want.begin(), want.end(), "*"), 3);
  }
}

// GRIDIMAGE writes missing cells as 0 and declares 0 as no data where the
// type has a place for it, unless a real cell is written as 0 as well (a
// cell of 0, a float cell of 0.5): then GDAL finds no no-data value and a
// warning says why. A grid without missing cells declares nothing.
TEST_F(NoData, GridImageDeclaresTheValueOfMissingCells) {
  if (!testsupport::have_tool("gdalinfo")) GTEST_SKIP() << "gdal-bin not installed";
  struct Grid {
    const char* name;
    const char* rows;
    const char* kind;
    bool declared;
  };
  const Grid grids[] = {
      {"miss", "1 2 -32000 4\n5 -32000 7 8\n9 10 11 -32000\n", "INT", true},
      {"zero", kRows, "INT", false},
      {"half", "1.5 2 -32000 4\n0.5 -32000 7 8\n9 10 11 -32000\n", "FLOAT", false},
      {"full", "1 2 3 4\n5 6 7 8\n9 10 11 12\n", "INT", false},
      {"flt", "1.5 2 -32000 4\n5 -32000 7 8\n9 10 11 -32000\n", "FLOAT", true},
  };
  for (const Grid& g : grids) {
    ascii(std::string(g.name) + ".asc", g.rows);
    ASSERT_EQ(qor({"kestrel", "asciigrid", std::string(g.name) + ".asc", g.name, g.kind}).exit_code, 0);
  }
  struct Type {
    const char* type;
    const char* ext;
  };
  for (const Type& t : {Type{"TIFF", ".tif"}, Type{"BIL", ".bil"}, Type{"BIP", ".bip"}, Type{"BSQ", ".bsq"},
                        Type{"IMAGINE", ".img"}}) {
    for (const Grid& g : grids) {
      SCOPED_TRACE(std::string(t.type) + " " + g.name);
      const std::string image = std::string(g.name) + "_" + t.type + t.ext;
      const RunResult r = qor({"kestrel", "gridimage", g.name, "", image, t.type});
      ASSERT_EQ(r.exit_code, 0) << r.err;
      EXPECT_EQ(gdal_nodata(p(image)), g.declared ? "0" : "");
      const bool warned = r.out.find("has missing cells and cells of 0") != std::string::npos ||
                          r.err.find("has missing cells and cells of 0") != std::string::npos;
      EXPECT_EQ(warned, !g.declared && std::string(g.name) != "full") << r.out << r.err;
      // GDAL finds the grid's missing cells where the grid has them (the
      // float cell 1.5 is written as 1).
      if (g.declared) {
        Cells want = gdal_cells(p(g.name) / "value.bil");
        std::replace(want.begin(), want.end(), std::string("1.5"), std::string("1"));
        EXPECT_EQ(gdal_cells(p(image)), want);
      }
    }
  }
}

// BIL headers that would place the grid wrongly without a word: an empty
// ULXMAP (the map position dropped), a pixel size of 0 or below (a
// mirrored grid). Each is refused naming the keyword, and no grid is left.
// A pixel size of 0.0002625 reaches the grid with every digit.
TEST_F(NoData, BilHeaderGeoreference) {
  const std::string head = "BYTEORDER I\nLAYOUT BIL\nNROWS 3\nNCOLS 4\nNBANDS 1\nNBITS 8\n";
  struct Case {
    const char* lines;
    const char* message;
  };
  const Case refused[] = {
      {"ULXMAP\nULYMAP 40.25\nXDIM 10\nYDIM 10\n", "keyword ULXMAP has no value"},
      {"ULXMAP -100\nULYMAP 40.25\nXDIM -10\nYDIM 10\n", "XDIM -10 is not a pixel size above 0"},
      {"ULXMAP -100\nULYMAP 40.25\nXDIM 10\nYDIM -10\n", "YDIM -10 is not a pixel size above 0"},
      {"ULXMAP -100\nULYMAP 40.25\nXDIM 0\nYDIM 10\n", "XDIM 0 is not a pixel size above 0"},
      {"ULXMAP -100\nULYMAP 40.25\nXDIM 10\nYDIM 10\nNODATA\n", "keyword NODATA has no value"},
  };
  int n = 0;
  for (const Case& c : refused) {
    SCOPED_TRACE(c.lines);
    const std::string image = "r" + std::to_string(n) + ".bil", grid = "r" + std::to_string(n++);
    write_file(p(image), std::string(12, '\1'));
    write_file(p(grid + ".hdr"), head + c.lines);
    const RunResult r = imagegrid(image, grid);
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << r.out << r.err;
    EXPECT_FALSE(fs::exists(p(grid)));
  }
  write_file(p("fine.bil"), std::string(12, '\1'));
  write_file(p("fine.hdr"), head + "ULXMAP -100.5\nULYMAP 40.25\nXDIM 0.0002625\nYDIM 0.0002625\n");
  const RunResult r = imagegrid("fine.bil", "fine");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string header = read_file(p("fine") / "header.txt");
  const size_t at = header.find("CELLX ");
  ASSERT_NE(at, std::string::npos) << header;
  EXPECT_EQ(std::strtod(header.c_str() + at + 6, nullptr), 0.0002625) << header;
  if (!testsupport::have_tool("gdalinfo")) GTEST_SKIP() << "gdal-bin not installed";
  const std::string info = capture("gdalinfo '" + (p("fine") / "value.bil").string() + "'");
  EXPECT_NE(info.find("Pixel Size = (0.000262500000000,-0.000262500000000)"), std::string::npos) << info;
  // The corner half a pixel out from the centre ULXMAP, ULYMAP name.
  const size_t origin = info.find("Origin = (");
  ASSERT_NE(origin, std::string::npos) << info;
  char* end = nullptr;
  EXPECT_EQ(std::strtod(info.c_str() + origin + 10, &end), -100.5 - 0.0002625 / 2) << info;
  EXPECT_EQ(std::strtod(end + 1, nullptr), 40.25 + 0.0002625 / 2) << info;
}

// GRASS 8 in a scratch XY location of its own.
class GrassNulls : public NoData {
 protected:
  std::string grass(const std::string& commands) {
    const std::string home = "HOME='" + dir.path().string() + "' ";
    if (!fs::exists(p("xy")))
      capture(home + "grass -c XY '" + p("xy").string() + "' -e >/dev/null 2>&1");
    return capture(home + "grass '" + p("xy/PERMANENT").string() + "' --exec sh -c '" + commands + "' 2>/dev/null");
  }
  // GRASS's cells of a map, "*" for null, top row first.
  Cells grass_cells(const std::string& map) {
    std::istringstream in(grass("r.out.ascii -h input=" + map + " output=- null_value=*"));
    Cells out;
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
  }
};

// Maps GRASS 8 writes with null cells: its default packed null file (rows
// stored as they are and rows packed), the plain one, and a map whose null
// file was removed, whose cells of 0 GRASS reads as nulls (the nulls and the
// real zeros alike). A grid made from each holds GRASS's cells, nulls missing.
TEST_F(GrassNulls, ImageGridReadsTheNullFile) {
  if (!testsupport::have_tool("grass") || !testsupport::have_tool("gdal_translate"))
    GTEST_SKIP() << "grass (grass-core) or gdal-bin not installed";
  struct Case {
    const char* map;
    const char* make;  // GRASS commands after the map is written
    const char* misc;  // the file that marks its nulls
  };
  const Case cases[] = {
      {"packed", "", "nullcmpr"},
      {"plain", "GRASS_COMPRESS_NULLS=0 r.null -z map=plain", "null"},
      {"nofile", "r.null -r map=nofile", ""},
  };
  const std::string rule = "if(col() < 60 || row() == 3 || (row() * col()) % 7 == 0, null(), col() % 5)";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.map);
    grass(std::string("g.region n=20 s=0 e=120 w=0 res=1; r.mapcalc \"") + c.map + " = " + rule +
          "\"; r.compress -u map=" + c.map + "; " + c.make);
    const fs::path misc = p("xy/PERMANENT/cell_misc") / c.map;
    for (const char* f : {"null", "nullcmpr"})
      EXPECT_EQ(fs::exists(misc / f), std::string(f) == c.misc) << f;
    const Cells want = grass_cells(c.map);
    ASSERT_EQ(want.size(), 2400u);
    EXPECT_GT(std::count(want.begin(), want.end(), "*"), 0);
    const RunResult r = imagegrid(std::string("xy:PERMANENT:") + c.map, c.map);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(gdal_cells(p(c.map) / "value.bil"), want);
  }
}

// A grid's missing cells go into a GRASS map's null file and come back
// missing; GRASS reads them as nulls.
TEST_F(GrassNulls, RoundTripKeepsMissingCells) {
  if (!testsupport::have_tool("gdal_translate")) GTEST_SKIP() << "gdal-bin not installed";
  fs::create_directories(p("loc/m1"));
  ascii("m.asc", kRows);
  ASSERT_EQ(qor({"kestrel", "asciigrid", "m.asc", "m", "INT"}).exit_code, 0);
  RunResult r = qor({"kestrel", "gridimage", "m", "", "loc:m1:m", "GRASS"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  r = imagegrid("loc:m1:m", "back");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const Cells want{"1", "2", "*", "4", "0", "*", "7", "8", "9", "10", "11", "*"};
  EXPECT_EQ(gdal_cells(p("m") / "value.bil"), want);
  EXPECT_EQ(gdal_cells(p("back") / "value.bil"), want);
}

// A map in GRASS 8's compressed cell files is refused naming the
// compression, by IMAGEGRID (no grid left) and by the image library's row
// reading for any other reader (imgcopy).
TEST_F(GrassNulls, CompressedMapsAreRefusedWithTheCause) {
  if (!testsupport::have_tool("grass")) GTEST_SKIP() << "grass (grass-core) not installed";
  struct Case {
    const char* compressor;
    const char* name;
  };
  for (const Case& c : {Case{"ZLIB", "zlib"}, Case{"LZ4", "lz4"}, Case{"ZSTD", "zstd"}}) {
    SCOPED_TRACE(c.name);
    const std::string map = std::string("c_") + c.name;
    grass(std::string("g.region n=20 s=0 e=30 w=0 res=1; GRASS_COMPRESSOR=") + c.compressor + " r.mapcalc \"" + map +
          " = col()\"");
    ASSERT_NE(read_file(p("xy/PERMANENT/cellhd") / map).find("compressed:"), std::string::npos);
    const std::string cause = std::string("is compressed (") + c.name + "): not supported";
    const RunResult r = imagegrid("xy:PERMANENT:" + map, map);
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(cause), std::string::npos) << r.out << r.err;
    EXPECT_FALSE(fs::exists(p(map)));
    const RunResult copy =
        testsupport::run({testsupport::bin("imgcopy").string(), "xy:PERMANENT:" + map, "copy.bil", "8"}, dir.path());
    EXPECT_NE(copy.exit_code, 0);
    EXPECT_NE((copy.out + copy.err).find(cause), std::string::npos) << copy.out << copy.err;
    EXPECT_FALSE(fs::exists(p("copy.bil")));
  }
}

}  // namespace
