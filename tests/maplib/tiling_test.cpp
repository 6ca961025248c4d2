// Tiling schemes: regular and adaptive writers, the tile queries and the
// handle and current-scheme interfaces.
#include <gtest/gtest.h>

#include <string>

#include "maplib/core/tiling.h"
#include "support/test_support.h"
#include "vkfeat/fixtures.h"
#include "vkbase/bitsets.h"
#include "vkbase/record_files.h"

namespace {

using testsupport::TempDir;

std::string bits(int set) {
  std::string r;
  for (int b = BITNXT(set, 1); b > 0; b = BITNXT(set, b + 1)) r += (r.empty() ? "" : " ") + std::to_string(b);
  return r;
}

struct Regular : testing::Test {
  TempDir dir{"tiling"};
  std::string path = (dir / "tiles.ts").string();
  tiling_ptr s;
  void SetUp() override {
    const double extent[4] = {0, 0, 100, 50};
    ASSERT_EQ(Tiling_Default(path.c_str(), "lib", extent, 2), 0);
    int err = -1;
    s = tiling_read(path.c_str(), &err);
    ASSERT_TRUE(s) << err;
  }
};

TEST_F(Regular, CountsBoxesAndLocations) {
  // The header is stored big-endian: xmax 100.0 begins 0x40 0x59, levels 2
  // ends with 0x02.
  int32_t head[10];
  int n = 0, st = 0;
  VHEADR(s->file, head, 10, n, st);
  ASSERT_EQ(n, 10);
  const auto* bytes = reinterpret_cast<const unsigned char*>(head);
  EXPECT_EQ(bytes[16], 0x40);
  EXPECT_EQ(bytes[17], 0x59);
  EXPECT_EQ(bytes[35], 0x02);
  EXPECT_EQ(bytes[39], 0x07);  // highest node 2 * 4 - 1
  EXPECT_EQ(Tiling_Information(*s, 1), 4);
  EXPECT_EQ(Tiling_Information(*s, 2), 2);
  struct Case {
    int tile;
    double box[4];
  } cases[] = {{1, {50, 25, 100, 50}}, {2, {50, 0, 100, 25}}, {3, {0, 25, 50, 50}}, {4, {0, 0, 50, 25}}};
  for (const Case& c : cases) {
    double box[4];
    ASSERT_EQ(tiling_ctx_tile_box(*s, c.tile, box), 0);
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(box[i], c.box[i]) << "tile " << c.tile << " side " << i;
  }
  double box[4];
  EXPECT_EQ(tiling_ctx_tile_box(*s, 0, box), 6);
  EXPECT_EQ(tiling_ctx_tile_box(*s, 5, box), 6);

  char loc[256];
  ASSERT_EQ(tiling_ctx_tile_location(*s, 3, loc, sizeof loc), 0);
  EXPECT_EQ(std::string(loc), (dir / "tile_3").string());
  EXPECT_EQ(tiling_ctx_tile_location(*s, 3, loc, 7), 7);  // "tile_3" stored in 2 words
  EXPECT_EQ(tiling_ctx_tile_location(*s, 3, loc, 8), 7);  // the joined path does not fit either
  EXPECT_EQ(tiling_ctx_tile_location(*s, 9, loc, sizeof loc), 6);
}

TEST_F(Regular, OverlapQueries) {
  struct Case {
    double box[4];
    int single;        // expected negative answer, 0 none
    const char* bits;  // expected set otherwise
  } cases[] = {
      {{60, 5, 70, 10}, -2, nullptr},             // inside tile 2
      {{40, 30, 60, 40}, 0, "1 3"},               // across tiles 1 and 3
      {{200, 200, 300, 300}, 0, ""},              // outside: no set at all
      {{-1, -1, 101, 51}, 0, "1 2 3 4"},          // around the extent
      {{10, 10, 90, 40}, 0, "1 2 3 4"},           // across the centre
  };
  for (const Case& c : cases) {
    int r = tiling_ctx_overlap_box(*s, c.box);
    if (c.single) {
      EXPECT_EQ(r, c.single);
    } else if (*c.bits == '\0') {
      EXPECT_EQ(r, 0);
    } else {
      ASSERT_GT(r, 0);
      EXPECT_EQ(bits(r), c.bits);
      BITCLS(r);
    }
  }
}

TEST(Tiling, LevelZeroAndFlatExtent) {
  TempDir dir("tiling");
  std::string p = (dir / "t0.ts").string();
  const double extent[4] = {0, 0, 10, 10};
  ASSERT_EQ(Tiling_Default(p.c_str(), "x", extent, 0), 0);
  tiling_ptr s = tiling_read(p.c_str(), nullptr);
  ASSERT_TRUE(s);
  EXPECT_EQ(tiling_ctx_overlap_box(*s, extent), -1);
  const double flat[4] = {0, 5, 10, 5};
  EXPECT_EQ(Tiling_Default((dir / "flat.ts").c_str(), "x", flat, 1), 0);
}

TEST(Tiling, WriterArgumentsAreFatal) {
  TempDir dir("tiling");
  std::string p = (dir / "t.ts").string();
  const double extent[4] = {0, 0, 10, 10}, empty[4] = {0, 5, 10, 4};
  EXPECT_EXIT(Tiling_Default(p.c_str(), "x", extent, 22), testing::ExitedWithCode(3), "Illegal level\\.");
  EXPECT_EXIT(Tiling_Default(p.c_str(), "  ", extent, 1), testing::ExitedWithCode(3), "Blank location\\.");
  EXPECT_EXIT(Tiling_Default(p.c_str(), "x", empty, 1), testing::ExitedWithCode(3), "Empty Extent\\.");
}

TEST(Tiling, ReadFailures) {
  TempDir dir("tiling");
  int err = 0;
  EXPECT_FALSE(tiling_read((dir / "none.ts").c_str(), &err));
  EXPECT_EQ(err, 2);
  // A record file of another type.
  std::string other = (dir / "other").string();
  int f = 0, st = 0;
  VCREAT(f, other.c_str(), static_cast<int>(other.size()), 7, 2, 1, 2, 0, st);
  ASSERT_EQ(st, 0);
  VCLOSE(f);
  EXPECT_FALSE(tiling_read(other.c_str(), &err));
  EXPECT_EQ(err, 3);
  // A scheme whose tile set promises more tiles than it has locations.
  std::string p = (dir / "tiles.ts").string();
  const double extent[4] = {0, 0, 10, 10};
  ASSERT_EQ(Tiling_Default(p.c_str(), "x", extent, 1), 0);
  // One more location record than the tile set has tiles.
  int rec = 0;
  int32_t extra = 0x20202020;
  int type = 0, kind = 0;
  VOPEN(f, p.c_str(), static_cast<int>(p.size()), 2, type, kind, st);
  ASSERT_EQ(st, 0);
  VWRITE(f, &extra, 1, rec, st);
  VCLOSE(f);
  EXPECT_FALSE(tiling_read(p.c_str(), &err));
  EXPECT_EQ(err, 4);
}

TEST(Tiling, HandlesAndCurrentScheme) {
  TempDir dir("tiling");
  std::string p = (dir / "tiles.ts").string();
  const double extent[4] = {0, 0, 100, 50};
  ASSERT_EQ(Tiling_Default(p.c_str(), "x", extent, 2), 0);
  int opened[TILING_HANDLES];
  for (int i = 0; i < TILING_HANDLES; ++i) {
    int st = -9;
    TILING_OPEN_F(opened[i], p.c_str(), static_cast<int>(p.size()), st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(opened[i], i);
  }
  int h = -7, st = 0;
  TILING_OPEN_F(h, p.c_str(), static_cast<int>(p.size()), st);
  EXPECT_EQ(st, -4);
  EXPECT_EQ(h, -7);
  char text[20];
  TILING_TILELOCATION_F(opened[5], 2, text, 7, st);
  EXPECT_EQ(st, -2);
  TILING_TILELOCATION_F(opened[5], 9, text, sizeof text, st);
  EXPECT_EQ(st, -1);
  EXPECT_EQ(TILING_QUERY_F(opened[5], 1), 4);
  EXPECT_EQ(&FHANDLE2TILING(opened[5]), &FHANDLE2TILING(5));
  for (int i = 0; i < TILING_HANDLES; ++i) TILING_CLOSE_F(opened[i]);
  EXPECT_EXIT(TILING_QUERY_F(3, 1), testing::ExitedWithCode(3), "Bad tiling handle 3\\.");
  EXPECT_EXIT(TILING_CLOSE_F(100), testing::ExitedWithCode(3), "Bad tiling handle 100\\.");

  double box[4];
  EXPECT_EQ(tiling_info(0), 0);
  EXPECT_EXIT(tiling_extent(box), testing::ExitedWithCode(3),
              "No tiling scheme currently loaded\\.");
  EXPECT_EQ(tiling_load((dir / "none").c_str()), -1);
  ASSERT_EQ(tiling_load(p.c_str()), 0);
  EXPECT_EQ(tiling_info(0), 1);
  EXPECT_EQ(tiling_info(2), 2);
  EXPECT_EXIT(tiling_info(7), testing::ExitedWithCode(3), "Illegal information code 7\\.");
  EXPECT_EQ(tiling_tile_box(4, box), 0);
  EXPECT_EQ(tiling_tile_box(5, box), -1);
  // The coverage builder of this system fails, so the conversion ends with
  // the coverage deleted.
  std::string cover = (dir / "tilecov").string();
  EXPECT_EQ(tiling_2_cover(cover.c_str()), -1);
  EXPECT_FALSE(std::filesystem::exists(cover));
  tiling_unload();
  EXPECT_EQ(tiling_info(0), 0);
}

}  // namespace

namespace {

// Three points closer together than 1/1024 of the extent near (10, 10) and
// one at (90, 90), weight 5 each.
const char* kPoints =
    "COVERAGE\n"
    "LAB 1 0 10 10\n"
    "LAB 2 0 10.01 10.02\n"
    "LAB 3 0 10.02 10.01\n"
    "LAB 4 0 90 90\n"
    "TABLE .PAT\n"
    "ITEM W 4 5 5 0 1\n"
    "ROW 5\nROW 5\nROW 5\nROW 5\n";

TEST(Tiling, AdaptiveSchemes) {
  TempDir dir("tiling");
  std::string cover = (dir / "pts").string(), err;
  ASSERT_EQ(feat_load_text(kPoints, cover, err), 0) << err;
  const double extent[4] = {0, 0, 100, 100};
  struct Case {
    int limit;
    int tiles, levels;
  } cases[] = {
      // The near points split off from the far one, then fold into one
      // point when a split leaves a half empty: that node stays one tile
      // though its weight is over the limit.
      {8, 2, 1},
      {20, 1, 0},  // the limit covers every weight: the extent is one tile
  };
  for (const Case& c : cases) {
    std::string p = (dir / ("a" + std::to_string(c.limit) + ".ts")).string();
    ASSERT_EQ(Tiling_Adaptive(p.c_str(), "lib", cover.c_str(), "W", c.limit, extent), 0);
    tiling_ptr s = tiling_read(p.c_str(), nullptr);
    ASSERT_TRUE(s);
    EXPECT_EQ(Tiling_Information(*s, 1), c.tiles) << c.limit;
    EXPECT_EQ(Tiling_Information(*s, 2), c.levels) << c.limit;
  }
  tiling_ptr s = tiling_read((dir / "a8.ts").c_str(), nullptr);
  double box[4];
  ASSERT_EQ(tiling_ctx_tile_box(*s, 2, box), 0);  // node 3: the lower half along x
  EXPECT_DOUBLE_EQ(box[0], 0);
  EXPECT_DOUBLE_EQ(box[2], 50);
  EXPECT_DOUBLE_EQ(box[3], 100);

  // Two points below the extent's lower corner, apart along y: every split
  // sends both to the lower half and leaves the upper half an empty tile,
  // until the node at depth 20, which is kept whole.
  std::string below = (dir / "below").string();
  ASSERT_EQ(feat_load_text("COVERAGE\nLAB 1 0 -1000 -1000\nLAB 2 0 -1000 -500\nTABLE .PAT\n"
                           "ITEM W 4 5 5 0 1\nROW 5\nROW 5\n",
                           below, err),
            0)
      << err;
  std::string deep = (dir / "deep.ts").string();
  ASSERT_EQ(Tiling_Adaptive(deep.c_str(), "lib", below.c_str(), "W", 1, extent), 0);
  s = tiling_read(deep.c_str(), nullptr);
  ASSERT_TRUE(s);
  EXPECT_EQ(Tiling_Information(*s, 1), 21);
  EXPECT_EQ(Tiling_Information(*s, 2), 20);

  EXPECT_EQ(Tiling_Adaptive((dir / "x.ts").c_str(), "lib", (dir / "none").c_str(), "W", 8, extent), 2);
  EXPECT_EQ(Tiling_Adaptive((dir / "x.ts").c_str(), "lib", cover.c_str(), "NOPE", 8, extent), 9);
}

}  // namespace
