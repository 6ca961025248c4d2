// Colour table: layout, default colours, matching, allocation and the
// colour conversions.
#include <gtest/gtest.h>

#include "drawing/color_table.h"

namespace {

// Checks one shared colour table through set-up, lookup, matching, allocation and release, then
// the standalone colour conversions. ctab_setup divides the slots into reserved, free, gray and
// cube ranges and writes the sizes it really used back through its pointers. After the first test,
// which needs the untouched table, each table test calls ctab_setup for its own layout before
// looking at slots. Matching weighs the slots in use against the cube and returns a slot with its
// distance, or -1.
void colour(int slot, int& r, int& g, int& b) { ctab_get_color(slot, &r, &g, &b); }

// Must run before any set-up in this executable: the table starts empty.
TEST(ColorTable, ADefaultColoursBeforeSetUp) {
  ASSERT_EQ(color_table().is_set_up, 0);
  const int expect[8][3] = {{0, 0, 0},     {255, 255, 255}, {255, 0, 0},   {0, 255, 0},
                            {0, 0, 255},   {0, 255, 255},   {255, 0, 255}, {255, 255, 0}};
  int r, g, b;
  for (int i = 0; i < 8; ++i) {
    colour(i, r, g, b);
    EXPECT_EQ(r, expect[i][0]) << i;
    EXPECT_EQ(g, expect[i][1]) << i;
    EXPECT_EQ(b, expect[i][2]) << i;
  }
  // Slots just outside the eight defaults, on either side, read as black.
  colour(8, r, g, b);
  EXPECT_EQ(r + g + b, 0);
  colour(-1, r, g, b);
  EXPECT_EQ(r + g + b, 0);
  for (int s = 0; s < 4; ++s) EXPECT_EQ(ctab_set_color(s, 1, 2, 3), -1);
  float d = 0;
  EXPECT_EQ(ctab_match(10, 10, 10, &d), -1);
  // 10000 is the distance reported when nothing matches.
  EXPECT_EQ(d, 10000.0f);
}

TEST(ColorTable, PalettePaletteLayout) {
  int gray = 8, cube = 240, total = 256;
  ASSERT_EQ(ctab_setup(8, &gray, &cube, &total, 0, 256), 1);
  const color_table_rec& t = color_table();
  // The cube is cut to the largest whole cube that fits the request: 6 * 6 * 6 = 216, since 7 * 7
  // * 7 = 343 exceeds 240.
  EXPECT_EQ(cube, 216);
  EXPECT_EQ(gray, 8);
  EXPECT_EQ(total, 256);
  EXPECT_EQ(t.cube_side, 6);
  // What the other ranges leave over: 256 - 8 reserved - 8 gray - 216 cube = 24.
  EXPECT_EQ(t.free_count, 24);
  EXPECT_EQ(ctab_free_count(), 24);
  EXPECT_EQ(ctab_cube_size(), 216);
  // The cube's diagonal, where red, green and blue are equal, adds one gray for each of its 6
  // levels.
  EXPECT_EQ(ctab_gray_levels(), 8 + 6);
  EXPECT_EQ(t.low_end, 8);
  EXPECT_EQ(t.free_start, 8);
  EXPECT_EQ(t.free_end, 32);
  EXPECT_EQ(t.gray_start, 32);
  EXPECT_EQ(t.gray_end, 40);
  EXPECT_EQ(t.cube_start, 40);
  EXPECT_EQ(t.cube_end, 256);
  // The searched range covers the free and gray slots, 8 up to but not including 40. Cube slots
  // lie outside it because their index can be computed directly.
  EXPECT_EQ(t.match_start, 8);
  EXPECT_EQ(t.match_end, 40);
  int r, g, b;
  colour(2, r, g, b);  // reserved-low slots hold the default colours
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g + b, 0);
  // Steps of 255 / 7, about 36.43, cut to whole numbers: the third entry is 72.86, so 72. The last
  // one comes out as 254, while the ramp of 16 in the next test reaches 255.
  const int ramp[8] = {0, 36, 72, 109, 145, 182, 218, 254};
  for (int i = 0; i < 8; ++i) {
    colour(32 + i, r, g, b);
    EXPECT_EQ(r, ramp[i]) << i;
    EXPECT_EQ(t.state[size_t(32 + i)], 2);
  }
  const int levels[6] = {0, 51, 102, 153, 204, 255};
  for (int i = 0; i < 6; ++i) {
    colour(40 + i, r, g, b);  // innermost blue
    EXPECT_EQ(b, levels[i]);
    EXPECT_EQ(r, 0);
    // Red is the outermost axis, so one red level is 6 * 6 = 36 slots. A slot is 40 + 36 * red + 6
    // * green + blue, in levels.
    colour(40 + i * 36, r, g, b);
    EXPECT_EQ(r, levels[i]);
  }
  // State 1 marks a cube slot, 2 a gray, reserved or allocated one, and -1 a free one.
  EXPECT_EQ(t.state[40], 1);
  EXPECT_EQ(t.state[8], -1);
  EXPECT_EQ(ctab_cube_index(255, 255, 255), 255);
  EXPECT_EQ(ctab_cube_index(26, 0, 0), 40 + 36);  // nearest level 1
  EXPECT_EQ(ctab_set_color(32, 1, 1, 1), -1);  // gray slot
  EXPECT_EQ(ctab_set_color(100, 1, 1, 1), -1);  // cube slot
  // Slot 31 is the last free slot, right below the gray range, so setting it is allowed.
  EXPECT_EQ(ctab_set_color(31, 1, 1, 1), 1);
}

TEST(ColorTable, LayoutLimits) {
  struct Case {
    // low, high and limit are plain inputs; gray, cube and total are requests that set-up may
    // change, and the out_ fields hold what they must become.
    int low, gray, cube, total, high, limit;
    int out_total, out_gray, out_cube;
  } cases[] = {
      {0, 0, 0, 0, 0, 100, 100, 0, 0},           // total 0 becomes the limit
      {0, 0, 0, 500, 0, 100, 100, 0, 0},         // above the limit as well
      {0, 0, 0, 0, 0, 10000, 8192, 0, 0},        // at most 8192 slots
      {0, 4, 7, 64, 0, 64, 64, 4, 0},            // cube of 7: none
      {0, 4, 64, 8, 0, 8, 8, 0, 0},              // total of 8: no cube; gray yields
      {0, 16, 200, 256, 0, 256, 256, 16, 125},   // side 5
      {0, 1, 0, 32, 0, 32, 32, 0, 0},            // gray of 1 is none
      {8, 8, 0, 4, 0, 10, 4, 0, 0},              // reserved slots never pass the table
  };
  for (const Case& c : cases) {
    // Copies, because ctab_setup overwrites them and the messages below still need the row's own
    // request.
    int gray = c.gray, cube = c.cube, total = c.total;
    ASSERT_EQ(ctab_setup(c.low, &gray, &cube, &total, c.high, c.limit), 1);
    EXPECT_EQ(total, c.out_total) << c.total;
    EXPECT_EQ(gray, c.out_gray) << c.total;
    EXPECT_EQ(cube, c.out_cube) << c.total;
    const color_table_rec& t = color_table();
    EXPECT_LE(t.cube_end, t.slot_count);
    // Without a cube there is no diagonal to add, so only the gray ramp counts.
    EXPECT_EQ(ctab_gray_levels(), t.cube_count > 0 ? t.gray_count + t.cube_side : t.gray_count);
  }
  int gray = 16, cube = 0, total = 64;
  ctab_setup(0, &gray, &cube, &total, 0, 64);
  int r, g, b;
  ctab_get_color(color_table().gray_end - 1, &r, &g, &b);
  EXPECT_EQ(r, 255);  // a ramp of 16 ends at 255
  // Slot 64 is one past the end of a 64-slot table and reads as black.
  ctab_get_color(64, &r, &g, &b);
  EXPECT_EQ(r + g + b, 0);
}

TEST(ColorTable, CubeWinsTiesAndFarColoursFindNothing) {
  int gray = 0, cube = 216, total = 256;
  ASSERT_EQ(ctab_setup(8, &gray, &cube, &total, 0, 256), 1);
  // Puts an exact copy of a cube colour in free slot 8. The cube's own entry is 40 + 36 + 2 * 6 +
  // 3 = 91, so both are at distance 0 and the lookups below must prefer the cube.
  int slot = ctab_alloc_color(51, 102, 153);
  EXPECT_EQ(slot, 8);
  float d = -1;
  int cube_slot = ctab_cube_index(51, 102, 153);
  EXPECT_EQ(ctab_match_rgb(51, 102, 153, &d), cube_slot);
  EXPECT_EQ(d, 0.0f);
  EXPECT_EQ(ctab_match(51, 102, 153, &d), cube_slot);
  EXPECT_EQ(ctab_match_first(51, 102, 153, &d), cube_slot);
  // An allocated colour closer than the cube is found by the search.
  int near = ctab_alloc_color(10, 20, 30);
  EXPECT_EQ(ctab_match_rgb(10, 20, 30, &d), near);
  EXPECT_EQ(ctab_match_first(10, 20, 30, &d), near);
  EXPECT_EQ(d, 0.0f);

  // A side-2 cube with nothing else in use.
  gray = 0, cube = 8, total = 16;
  ASSERT_EQ(ctab_setup(0, &gray, &cube, &total, 0, 16), 1);
  EXPECT_EQ(color_table().cube_side, 2);
  // The levels are only 0 and 255, so the nearest corner is 3 * 127 * 127 = 48387 away in squared
  // distance, beyond the 10000 limit.
  EXPECT_EQ(ctab_match_rgb(128, 128, 128, &d), -1);
  EXPECT_EQ(d, 10000.0f);
  EXPECT_EQ(ctab_match_rgb(250, 0, 0, &d), ctab_cube_index(255, 0, 0));
  // Distances are squared: (255 - 250) * (255 - 250) = 25.
  EXPECT_EQ(d, 25.0f);
}

TEST(ColorTable, AllocationAndRelease) {
  int gray = 0, cube = 0, total = 12;
  ASSERT_EQ(ctab_setup(8, &gray, &cube, &total, 0, 12), 1);
  EXPECT_EQ(ctab_free_count(), 4);
  int slots[6] = {};
  unsigned char r[6] = {1, 2, 3, 4, 5, 6}, g[6] = {}, b[6] = {};
  // Six colours are asked for but only slots 8 to 11 are free, so the result is the number
  // actually placed.
  EXPECT_EQ(ctab_alloc_colors(6, slots, r, g, b), 4);
  EXPECT_EQ(slots[0], 8);
  EXPECT_EQ(slots[3], 11);
  EXPECT_EQ(ctab_alloc_color(9, 9, 9), -1);
  // The lock keeps slot 9 in use through the next release, while 8, 10 and 11 become free.
  color_table().lock[9] = 1;
  ctab_release_unlocked();
  EXPECT_EQ(color_table().state[9], 2);
  EXPECT_EQ(color_table().state[8], -1);
  EXPECT_EQ(ctab_alloc_color(7, 7, 7), 8);
  // The same colour gets a second slot rather than sharing the first, and the search steps over
  // locked slot 9.
  EXPECT_EQ(ctab_alloc_color(7, 7, 7), 10);
  ctab_release_all();
  EXPECT_EQ(color_table().state[9], -1);
  EXPECT_EQ(color_table().lock[9], 0);
  EXPECT_EQ(color_table().state[0], 2);  // reserved slots untouched
  // Without a cube the whole table below the gray end is searched.
  float d = 0;
  // Reserved slot 2 holds the default red, so this match shows that reserved slots take part here.
  EXPECT_EQ(ctab_match_rgb(255, 0, 0, &d), 2);
  EXPECT_EQ(d, 0.0f);
  EXPECT_EQ(ctab_set_background(10, 20, 30), 1);
  int rr, gg, bb;
  // The macro takes the variables themselves, not their addresses.
  CTAB_GET_BACKGROUND_F(rr, gg, bb);
  EXPECT_EQ(gg, 20);
}

TEST(ColourConversions, DistancesAndHsv) {
  float h, s, v;
  rgb_to_hsv(255, 0, 0, &h, &s, &v);
  EXPECT_EQ(h, 0.0f);
  rgb_to_hsv(0, 255, 0, &h, &s, &v);
  EXPECT_FLOAT_EQ(h, 1.0f / 3.0f);
  rgb_to_hsv(0, 0, 0, &h, &s, &v);
  // Black has no hue, which is reported as -1; real hues are fractions of a turn, such as 1/3 for
  // green.
  EXPECT_EQ(h, -1.0f);
  EXPECT_EQ(s, 0.0f);
  float hr, sr, vr, hg, sg, vg, hy, sy, vy;
  rgb_to_hsv(255, 0, 0, &hr, &sr, &vr);
  rgb_to_hsv(0, 255, 0, &hg, &sg, &vg);
  rgb_to_hsv(128, 128, 128, &hy, &sy, &vy);
  float d = 0;
  color_distance_2hsv(hr, sr, vr, hg, sg, vg, &d);
  EXPECT_NEAR(d, 4.0 / 3.0, 1e-5);
  color_distance_2hsv(hy, sy, vy, hr, sr, vr, &d);
  // Gray has no hue, so the hue term counts as a full 1. Saturation differs by 1 and value by 1 -
  // 128/255, about 0.498.
  EXPECT_NEAR(d, 1 + 1 + (1 - 128.0 / 255), 1e-5);
  color_distance_hsv(hr, sr, vr, hg, sg, vg, &d);
  // Hue alone differs, by 1/3, and the difference is squared.
  EXPECT_NEAR(d, 1.0 / 9.0, 1e-6);
  hue_distance(hr, sr, vr, hg, sg, vg, &d);
  EXPECT_NEAR(d, 120.0, 1e-3);
  rgb_to_hsv(255, 0, 51, &hy, &sy, &vy);  // hue 348: circular distance 12
  hue_distance(hr, sr, vr, hy, sy, vy, &d);
  EXPECT_NEAR(d, 12.0, 1e-3);
  color_distance_rgb(0, 0, 0, 1, 2, 3, &d);
  // 1 + 4 + 9 = 14, with no square root taken.
  EXPECT_EQ(d, 14.0f);
  float c, m, y;
  rgb_to_cmy(0.25, 1.0, 0.0, &c, &m, &y);
  EXPECT_EQ(c, 0.75f);
  EXPECT_EQ(m, 0.0f);
  EXPECT_EQ(y, 1.0f);
}

TEST(ColourConversions, CmykToRgb) {
  // Full ink is 32000. The rows fit adding black to each ink, capping at full, and scaling the
  // rest to 255: 1000 + 20000 leaves 11000 / 32000 * 255 = 87.66, cut to 87.
  struct Case {
    int c, m, y, k, r, g, b;
  } cases[] = {
      {0, 0, 0, 0, 255, 255, 255},          {32000, 0, 0, 0, 0, 255, 255},
      {16000, 16000, 16000, 0, 127, 127, 127}, {32000, 32000, 32000, 32000, 0, 0, 0},
      {1000, 0, 0, 20000, 87, 95, 95},      // black laid over each ink
      {0, 16000, 16000, 16000, 127, 0, 0},  // dark red with its grey as black stays red
      {-500, -1, 0, 0, 255, 255, 255},      // negative inks count as 0
      {40000, 0, 0, 0, 0, 255, 255},        // beyond full ink stays in range
  };
  for (const Case& t : cases) {
    // No row expects -1, so a channel left unwritten fails the check.
    int r = -1, g = -1, b = -1;
    cmyk_to_rgb(t.c, t.m, t.y, t.k, &r, &g, &b);
    EXPECT_EQ(r, t.r) << t.c << " " << t.k;
    EXPECT_EQ(g, t.g) << t.c << " " << t.k;
    EXPECT_EQ(b, t.b) << t.c << " " << t.k;
  }
}

TEST(ColourConversions, SmallIntegerHelpers) {
  // Roots round down, with the step from 5 to 6 exactly at 216.
  const unsigned roots[][2] = {{0, 0}, {1, 1}, {7, 1}, {8, 2}, {200, 5}, {215, 5}, {216, 6}, {240, 6}};
  for (auto& r : roots) EXPECT_EQ(ctab_cube_root(r[0]), r[1]) << r[0];
  // Zero has no logarithm; the helper returns 0 for it, the same as for 1.
  const unsigned logs[][2] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {255, 7}, {256, 8}};
  for (auto& l : logs) EXPECT_EQ(floor_log2(l[0]), int(l[1])) << l[0];
}

}  // namespace
