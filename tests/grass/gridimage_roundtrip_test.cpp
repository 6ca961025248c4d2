// GRASS data sets written by the GRIDIMAGE command (run through qor) read
// back by the raster reader with the same cells, georeference and colours.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gridimage/gridimage_support.h"
#include "image/georef.h"
#include "image/grass/grass.h"
#include "image/single_image.h"

namespace {

namespace fs = std::filesystem;

class GrassRoundTrip : public gitest::Fixture {
 protected:
  std::vector<std::vector<int32_t>> read_back(const std::string& cell) {
    std::vector<std::vector<int32_t>> rows;
    if (img_open_rw(cell.c_str(), 'r', IMG_GRASS, 1) != 1) return rows;
    for (int r = 0; r < img_rows(); ++r) {
      std::vector<int32_t> row(static_cast<size_t>(img_cols()));
      EXPECT_EQ(img_read_row(r, row.data(), img_cols()), 1);
      rows.push_back(row);
    }
    img_close_rw('r');
    return rows;
  }
};

TEST_F(GrassRoundTrip, CellsWorldAndColours) {
  fs::create_directories(dir / "loc" / "m1");
  make_grid("g", "1 2 3\n4 5 300\n", 1, 500, 800, 10);
  testsupport::write_file(dir / "cmap.clr", "1 255 0 0\n2 0 255 0\n3 0 0 255\n");
  testsupport::RunResult r = gridimage({"g", "cmap.clr", "loc:m1:g", "GRASS"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string cell = p("loc/m1/cell/g");
  ASSERT_TRUE(fs::exists(cell)) << r.err;
  EXPECT_EQ(read_back(cell), (std::vector<std::vector<int32_t>>{{1, 2, 3}, {4, 5, 300}}));
  grass_cellhd h;
  ASSERT_EQ(grass_cellhd_read_path(cell.c_str(), h), 1);
  EXPECT_EQ(h.format, 1);
  EXPECT_EQ(h.rows, 2);
  EXPECT_EQ(h.cols, 3);
  EXPECT_DOUBLE_EQ(h.north, 820);
  EXPECT_DOUBLE_EQ(h.ew_res, 10);
  // A grid without a projection file gives projection 0 (an XY location),
  // placed by its header as every other projection: the upper-left cell's
  // centre at (505, 815), not the plain pixel grid.
  EXPECT_EQ(h.proj, 0);
  double w[6];
  ASSERT_EQ(img_world_get(IMG_GRASS, cell.c_str(), w), 1);
  EXPECT_DOUBLE_EQ(w[0], 10);
  EXPECT_DOUBLE_EQ(w[3], -10);
  EXPECT_DOUBLE_EQ(w[4], 505);
  EXPECT_DOUBLE_EQ(w[5], 815);
  grass_colors t;
  ASSERT_EQ(grass_colr_get("g", "m1", t), 1);
  const int32_t cats[3] = {1, 2, 3};
  uint8_t red[3], green[3], blue[3], set[3];
  grass_colors_lookup(cats, red, green, blue, set, 3, t);
  EXPECT_EQ(red[0], 255);
  EXPECT_EQ(green[1], 255);
  EXPECT_EQ(blue[2], 255);
}

TEST_F(GrassRoundTrip, NegativeAndMissingCells) {
  fs::create_directories(dir / "loc" / "m1");
  make_grid("n", "-5 2\n3 *\n");
  testsupport::RunResult r = gridimage({"n", "", "loc:m1:n", "GRASS"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The missing cell comes back missing: the map's null file marks it.
  EXPECT_EQ(read_back(p("loc/m1/cell/n")), (std::vector<std::vector<int32_t>>{{-5, 2}, {3, -2147483647}}));
}

// GRASS itself (grass-core) in the location the test wrote: the mapset
// gets the window file GRASS needs (the map's own header), PERMANENT the
// location's, and `commands` run there; their standard output.
std::string grass_run(const fs::path& location, const std::string& map, const std::string& proj_info,
                      const std::string& commands) {
  const std::string header = testsupport::read_file(location / "m1" / "cellhd" / map);
  fs::create_directories(location / "PERMANENT");
  for (const char* f : {"DEFAULT_WIND", "WIND"}) testsupport::write_file(location / "PERMANENT" / f, header);
  testsupport::write_file(location / "m1" / "WIND", header);
  if (!proj_info.empty()) {
    testsupport::write_file(location / "PERMANENT" / "PROJ_INFO", proj_info);
    testsupport::write_file(location / "PERMANENT" / "PROJ_UNITS",
                            proj_info.find("proj: ll") != std::string::npos
                                ? "unit: degree\nunits: degrees\nmeters: 1.0\n"
                                : "unit: meter\nunits: meters\nmeters: 1.0\n");
  }
  const std::string cmd = "HOME='" + location.parent_path().string() + "' grass '" + (location / "m1").string() +
                          "' --exec sh -c '" + commands + "' 2>/dev/null";
  return gitest::capture(cmd);
}

// The value of KEY=VALUE in `g.region -g` output.
double region_value(const std::string& text, const std::string& key) {
  const size_t at = text.find("\n" + key + "=");
  return at == std::string::npos ? NAN : std::strtod(text.c_str() + at + key.size() + 2, nullptr);
}

// GRASS reads what GRIDIMAGE writes: a geographic grid in seconds, minutes
// or degrees has its header in degrees (seconds once went in as degrees,
// "north: 158415N", which neither GRASS nor IMAGEGRID opens), and only the
// grid's missing cells are null (without a null file GRASS takes every 0
// cell for no data). Float cells go in as v + 0.5 truncated.
TEST_F(GrassRoundTrip, GrassReadsTheMapsWritten) {
  if (!testsupport::have_tool("grass")) GTEST_SKIP() << "grass (grass-core) not installed";
  const std::string ll = "name: Lat/Lon\nproj: ll\ndatum: wgs84\nellps: wgs84\n";
  struct Case {
    const char* name;
    const char* units;
    double xll, yll, cell;  // in the grid's units
    int cell_type;
    const char* rows;
    const char* proj_info_kind;  // "ll", or "" (an XY location)
    const char* grass_cells;
  } cases[] = {
      {"ds", "DS", -279000, 158400, 3, 1, "0 1 *\n2 0 5\n", "ll", "0 1 N \n2 0 5 \n"},
      {"dm", "DM", -4650, 2640, 0.05, 1, "0 1 *\n2 0 5\n", "ll", "0 1 N \n2 0 5 \n"},
      {"dd", "DD", -77.5, 44, 1.0 / 1200, 1, "0 1 *\n2 0 5\n", "ll", "0 1 N \n2 0 5 \n"},
      {"neg", "", 500000, 4100000, 30, 1, "-7 0 *\n0 300 70000\n", "", "-7 0 N \n0 300 70000 \n"},
      {"flt", "", 500000, 4100000, 30, 2, "-279.0 0.0 *\n2.5 -2.7 0.2\n", "", "-278 0 N \n3 -2 0 \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path location = dir / (std::string("loc_") + c.name);
    fs::create_directories(location / "m1");
    make_grid(c.name, c.rows, c.cell_type, c.xll, c.yll, c.cell);
    if (*c.units)
      testsupport::write_file(p(c.name) + "/projection.prj",
                              std::string("Projection GEOGRAPHIC\nUnits ") + c.units + "\nSpheroid WGS84\nParameters\n");
    const std::string target = location.filename().string() + ":m1:" + c.name;
    testsupport::RunResult r = gridimage({c.name, "", target, "GRASS"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string out = grass_run(location, c.name, *c.proj_info_kind ? ll : "",
                                      std::string("g.region raster=") + c.name + " -g; r.out.ascii -h input=" +
                                          c.name + " output=- null_value=N");
    const size_t cells_at = out.find("\n", out.rfind("cells=")) + 1;
    EXPECT_EQ(out.substr(cells_at), c.grass_cells) << out;
    if (*c.units) {
      EXPECT_NEAR(region_value("\n" + out, "w"), -77.5, 1e-9) << out;
      EXPECT_NEAR(region_value("\n" + out, "e"), -77.4975, 1e-9) << out;
      EXPECT_NEAR(region_value("\n" + out, "s"), 44.0, 1e-9) << out;
      EXPECT_NEAR(region_value("\n" + out, "n"), 44.0 + 1.0 / 600, 1e-9) << out;
      // Our own reader takes the map back on the same box.
      grass_cellhd h;
      EXPECT_EQ(grass_cellhd_read_path(p(location.filename().string() + "/m1/cell/" + c.name).c_str(), h), 1);
      EXPECT_NEAR(h.west, -77.5, 1e-9);
      EXPECT_NEAR(h.north, 44.0 + 1.0 / 600, 1e-9);
      EXPECT_NEAR(h.ew_res, 1.0 / 1200, 1e-12);
    }
  }
}

// A map GRASS writes in an XY location (projection 0) comes into a grid on
// its header's box (500000 ... in 30 m cells), not on the plain pixel grid.
TEST_F(GrassRoundTrip, XyMapKeepsItsBox) {
  if (!testsupport::have_tool("grass")) GTEST_SKIP() << "grass (grass-core) not installed";
  const std::string home = "HOME='" + dir.path().string() + "' ";
  gitest::capture(home + "grass -c XY '" + p("xy") + "' -e >/dev/null 2>&1");
  gitest::capture(home + "grass '" + p("xy/PERMANENT") +
                  "' --exec sh -c 'g.region n=4100540 s=4100000 e=500720 w=500000 res=30; "
                  "r.mapcalc \"m = row() * 10 + col()\"; r.compress -u map=m; r.colors map=m color=grey' "
                  ">/dev/null 2>&1");
  ASSERT_NE(testsupport::read_file(dir / "xy" / "PERMANENT" / "cellhd" / "m").find("proj:       0"), std::string::npos);
  const testsupport::RunResult r = testsupport::run_qor({"kestrel", "imagegrid", "xy:PERMANENT:m", "g", "", "1"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string hdr = testsupport::read_file(dir / "g" / "value.hdr");
  for (const char* line : {"NROWS 18\n", "NCOLS 24\n", "ULXMAP 500015\n", "ULYMAP 4100525\n", "XDIM 30\n", "YDIM 30\n"})
    EXPECT_NE(hdr.find(line), std::string::npos) << line << hdr;
}

}  // namespace
