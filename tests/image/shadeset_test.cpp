// Shade-set colormaps: entries between the lowest and highest defined shade
// symbol, with colour numbers in the index map.
#include <gtest/gtest.h>

#include <vector>

#include "image/colormap.h"
#include "drawing/colour.h"
#include "symbols/shade.h"
#include "support/test_support.h"

#include <string>

namespace {

// Packs the colour from word 2 on and leaves word 1 at zero. A failed ASSERT_EQ here returns from
// this helper only, so the calling test would run on.
void define(int sym, const clrvalues& colour) {
  int32_t rec[CSH_WORDS] = {};
  rec[0] = 8;  // colour fill
  clr_pack(colour, rec + 2);
  ASSERT_EQ(cshputC(sym, 1, rec), 0);
}

TEST(Shadeset, RangeGapsAndProcessColours) {
  cshnewC();
  clrvalues cyan;
  cyan.pen = -1;
  // With pen -1 the colour comes from the components: c at 32000, the others left at their
  // defaults, becomes RGB 0, 255, 255 below.
  cyan.c = 32000;
  define(3, cyan);
  clrvalues hw;
  hw.pen = 2;
  define(4, hw);
  define(7, cyan);
  img_colormap m;
  std::vector<int32_t> index;
  int first = 0, last = 0;
  // Symbols 3 to 7 make five entries and entry 0 comes before them, hence 6. Entry i stands for
  // symbol i + 2, so index[2] is symbol 4 and holds its pen 2.
  ASSERT_EQ(img_colormap_shadeset(m, index, first, last), 6);
  EXPECT_EQ(first, 3);
  EXPECT_EQ(last, 7);
  EXPECT_EQ(index[0], -1);
  EXPECT_EQ((std::vector<int>{m.red[1], m.green[1], m.blue[1]}), (std::vector<int>{0, 255, 255}));
  EXPECT_EQ(index[1], -1);
  EXPECT_EQ(index[2], 2);
  EXPECT_EQ(index[3], -1);  // symbol 5 undefined: black
  EXPECT_EQ(m.red[3] + m.green[3] + m.blue[3], 0);
  EXPECT_EQ(index[4], -1);
  int kind = 0;
  EXPECT_EQ(img_colormap_read("_SHADESET_", m, first, last, kind), 6);
  EXPECT_EQ(kind, 2);
  cshnewC();
  EXPECT_EQ(img_colormap_shadeset(m, index, first, last), -1);
  cshiniC();
}

}  // namespace

namespace {

TEST(Shadeset, WrittenAsColormapFileAndNodataColour) {
  testsupport::TempDir dir("shd");
  cshnewC();
  clrvalues cyan;
  cyan.pen = -1;
  cyan.c = 32000;
  define(2, cyan);
  define(3, cyan);
  const std::string p = (dir / "s.clr").string();
  EXPECT_EQ(img_shadeset_write(p.c_str()), 3);
  // Entry 0 counts in the returned 3 but gets no line.
  EXPECT_EQ(testsupport::read_file(p), "# value red green blue\n\n2 0 255 255\n3 0 255 255\n");
  cshiniC();

  int32_t rec[3];
  clr_pack(cyan, rec);
  ASSERT_EQ(img_nodata_set(3, 0, rec), 1);
  img_colormap m;
  int first = 0, last = 0, kind = 0;
  // The no-data setting is kept between calls, as this read takes no argument for it; its colour
  // lands in entry 0.
  ASSERT_EQ(img_colormap_read("NOMINAL", m, first, last, kind), 17);
  EXPECT_EQ((std::vector<int>{m.red[0], m.green[0], m.blue[0]}), (std::vector<int>{0, 255, 255}));
  img_nodata_set(-1, 0, nullptr);

  char out[1024];
  img_grid_colormap_path((dir / "elev").c_str(), "map", out);
  EXPECT_EQ(std::string(out), (dir / "elev" / "clr.map").string());
}

}  // namespace
