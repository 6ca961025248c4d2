// Scaling to the device: the matrix of a request, its orientation class,
// the axis records and the statuses of impossible transformations.
#include <gtest/gtest.h>

#include <vector>

#include "fonts/outline/scale.h"

namespace {

// The matrix terms of the most recent call of record_transform. Nothing clears them between tests,
// so they mean something only after a request that reached the handler.
std::vector<int32_t> terms;
int transforms = 0;
// Takes the place of a real engine: it keeps the four terms, counts the call and returns 0, so the
// handler itself cannot make a request fail.
uint16_t record_transform(FontRecord&, int32_t a, int32_t b, int32_t c, int32_t d) {
  terms = {a, b, c, d};
  transforms++;
  return 0;
}
const FormatHandler kFile{nullptr, nullptr, record_transform, nullptr, nullptr, nullptr, nullptr};

// 12 points at 300 dots per inch, upright.
FontRequest upright(uint16_t format) {
  // Sizes are in eighths of a point and 0x10000 is 1.0 in 16.16, so 96 is 12 points and gives 12 *
  // 300 / 72 = 50 pixels.
  FontRequest r{};
  r.height_8pt = 96;
  r.width_8pt = 96;
  r.slant_sin = 0x10000;
  r.rot_cos = 0x10000;
  r.dpm_x = r.dpm_y = 300;
  r.scale_x = r.scale_y = 0x10000;
  r.flags = static_cast<uint16_t>(format | 0x480);
  return r;
}

class Scale : public ::testing::Test {
 protected:
  FontRecord rec{};
  void SetUp() override {
    rec.handler = &kFile;
    // scale_request skips a request equal to the last one scaled. Without this call a test could
    // be skipped against the request of the test before it, and the handler would not run.
    scale_forget();
    scale_design() = DesignSpace{};
    scale_design().res_x = scale_design().res_y = 7200;  // Intellifont: 24 design units per device pixel
  }
};

TEST_F(Scale, OrientationClassesAndShear) {
  struct Case {
    int32_t rot_cos, rot_sin, slant_cos;
    int16_t width;
    uint16_t status;
    int orientation;
  } cases[] = {
      {0x10000, 0, 0, 96, 0, 1},       {0, 0x10000, 0, 96, 0, 2},      {0x10000, 0, 0, -96, 0, -1},
      {-0x10000, 0, 0, 96, 0, 3},      {0, -0x10000, 0, 96, 0, 4},     {0x10000, 0, 0x10000, 96, 0, 0},
      {0x10000, 0, -0x10000, 96, 0, 0}, {0x10000, 0, 0x10001, 96, 606, 0},
  };
  for (const auto& c : cases) {
    FontRequest r = upright(0x2000);
    r.rot_cos = c.rot_cos;
    r.rot_sin = c.rot_sin;
    r.slant_cos = c.slant_cos;
    r.width_8pt = c.width;
    EXPECT_EQ(scale_request(r, rec), c.status) << c.rot_cos << " " << c.rot_sin << " " << c.slant_cos;
    // After a refused request the orientation is not compared; the 0 in the 606 row is only a
    // filler.
    if (c.status == 0) {
      EXPECT_EQ(scale_state().orientation, c.orientation) << c.rot_cos << " " << c.rot_sin << " " << c.width;
    }
  }
  // Rotated by 90 degrees: the x axis goes up, the y axis to the left.
  FontRequest r = upright(0x2000);
  r.rot_cos = 0;
  r.rot_sin = 0x10000;
  ASSERT_EQ(scale_request(r, rec), 0);
  EXPECT_EQ(scale_state().m[0], 0);
  EXPECT_EQ(scale_state().m[3], 0);
  EXPECT_LT(scale_state().m[2], 0);
}

TEST_F(Scale, TrueTypeTwelvePointsAtThreeHundredDpi) {
  ASSERT_EQ(scale_request(upright(0x2000), rec), 0);
  EXPECT_EQ(scale_state().m[0], 50.0);
  EXPECT_EQ(terms, (std::vector<int32_t>{50 << 16, 0, 0, 50 << 16}));
  EXPECT_EQ(scale_state().x.units_per_pixel, 20);
  EXPECT_EQ(scale_state().y.units_per_pixel, 20);
  EXPECT_TRUE(scale_state().small_char);
  EXPECT_EQ(scale_state().quality, 3);
  // Type 1 terms go through the font matrix in 17.15.
  ASSERT_EQ(scale_request(upright(0x1000), rec), 0);
  // 50 pixels over 1000 units per em is 0.05, and 0.05 * 32768 = 1638.4, cut to 1638.
  EXPECT_EQ(terms, (std::vector<int32_t>{1638, 0, 0, 1638}));
}

TEST_F(Scale, IntellifontAxisRecordsAndLimits) {
  FontRequest r = upright(0);
  transforms = 0;
  ASSERT_EQ(scale_request(r, rec), 0);
  const ScaleState& s = scale_state();
  EXPECT_EQ(s.m[0], 0.5);
  EXPECT_EQ(s.x.units_per_pixel, 2);
  EXPECT_EQ(s.x.mantissa, 16384);
  EXPECT_EQ(s.x.exponent, 13);
  EXPECT_EQ(s.shift, 0);
  EXPECT_EQ(s.quality, 3);
  EXPECT_EQ(transforms, 0);  // Intellifont is scaled by the engine itself
  int32_t rounded;
  EXPECT_EQ(ifont_pixel_dim(100, s.x, 2, rounded), 50);
  EXPECT_EQ(rounded, 100);
  // At half a pixel per unit -101 gives -50.5, which goes to -51, away from zero. The rounded
  // value is the pixel count times 2 units, here -102.
  EXPECT_EQ(ifont_pixel_dim(-101, s.x, 2, rounded), -51);
  EXPECT_EQ(rounded, -102);
  // Horizontal resolution 0; under one design unit per pixel; a slanted
  // wide character with over one pixel per design unit along x.
  struct Case {
    int32_t dpm_x;
    int res;
    int16_t width;
    int32_t slant_cos;
    uint16_t status;
  } cases[] = {{0, 7200, 96, 0, 608}, {300, 72, 96, 0, 604}, {300, 7200, 150, 0x10000, 603}, {300, 7200, 96, 0, 0}};
  for (const auto& c : cases) {
    scale_design().res_x = scale_design().res_y = c.res;
    r.dpm_x = c.dpm_x;
    r.width_8pt = c.width;
    r.slant_cos = c.slant_cos;
    EXPECT_EQ(scale_request(r, rec), c.status) << c.dpm_x << " " << c.res << " " << c.width;
  }
}

TEST_F(Scale, RequestsAreScaledAgainOnlyWhenTheyDiffer) {
  // Two arrays of equal text at different addresses: the second request counts as different
  // although the names read the same.
  static const char a[] = "a.ttf", b[] = "a.ttf";
  FontRequest r = upright(0x2000);
  r.file_path = a;
  transforms = 0;
  ASSERT_EQ(scale_request(r, rec), 0);
  ASSERT_EQ(scale_request(r, rec), 0);
  EXPECT_EQ(transforms, 1);
  r.file_path = b;
  ASSERT_EQ(scale_request(r, rec), 0);
  EXPECT_EQ(transforms, 2);
  // A failure leaves nothing to skip against.
  r.dpm_x = 0;
  EXPECT_NE(scale_request(r, rec), 0);
  r.dpm_x = 300;
  ASSERT_EQ(scale_request(r, rec), 0);
  // The count rises from 2 to 4: the failed request reached the handler too, and the good one
  // after it was scaled again instead of being skipped as equal to the last success.
  EXPECT_EQ(transforms, 4);
}

TEST(ScaleReorient, PartOrientations) {
  // Odd orientations swap the two pairs of terms and the others only change signs: 1 turns {1, 2,
  // 3, 4} into {3, 4, -1, -2}. Orientation 8, past the eight real ones, clears the matrix.
  struct Case {
    int orientation;
    double out[4];
  } cases[] = {{0, {1, 2, 3, 4}},     {1, {3, 4, -1, -2}}, {2, {-1, -2, 3, 4}}, {3, {-3, -4, -1, -2}},
               {4, {1, 2, -3, -4}},   {5, {3, 4, 1, 2}},   {6, {-1, -2, -3, -4}}, {7, {-3, -4, 1, 2}},
               {8, {0, 0, 0, 0}}};
  for (const auto& c : cases) {
    double m[4] = {1, 2, 3, 4};
    scale_part_orientation = c.orientation;
    scale_reorient(m);
    for (int i = 0; i < 4; i++) EXPECT_EQ(m[i], c.out[i]) << c.orientation << " term " << i;
  }
  // The orientation is a global, so it goes back to 0 for the tests that run later in this
  // process.
  scale_part_orientation = 0;
}

}  // namespace
