// GRASS data sets written by the GRIDIMAGE command (run through qor) read
// back by the raster reader with the same cells, georeference and colours.
#include <gtest/gtest.h>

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
  // A grid without a projection file gives projection 0, which has no
  // georeference of its own: the default transformation stands.
  EXPECT_EQ(h.proj, 0);
  double w[6];
  ASSERT_EQ(img_world_get(IMG_GRASS, cell.c_str(), w), 1);
  EXPECT_DOUBLE_EQ(w[0], 1);
  EXPECT_DOUBLE_EQ(w[5], 1);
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
  EXPECT_EQ(read_back(p("loc/m1/cell/n")), (std::vector<std::vector<int32_t>>{{-5, 2}, {3, 0}}));
}

}  // namespace
