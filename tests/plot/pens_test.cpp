// Pen definition files and CMYKB calibration curves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plot/shared/pens.h"
#include "support/test_support.h"
#include "drawing/colour.h"

namespace {

// Loads pen definitions and calibration curves from files and checks the colours that come out.
// This helper packs a record holding only a pen number, passes it through pen_lookup and unpacks
// the result, so a test sees the colour that replaces the pen. Components run from 0 to 32000 for
// 0 to 100 percent. The pen table is shared state that lasts from one call to the next.
clrvalues resolve(int pen) {
  std::int32_t in[3], out[3];
  clrvalues v;
  v.pen = static_cast<std::int16_t>(pen);
  clr_pack(v, in);
  pen_lookup(216, in, out);
  return clr_unpack(out);
}

TEST(PenFile, ModelsAndChecks) {
  testsupport::TempDir dir("pen");
  std::string file = (dir / "pens.clr").string();
  testsupport::write_file(file,
                          "PEN 5 CMYK 10 20 30 40\n"
                          "PEN 6 CMYK 10 20 30 80\n"  // Y + K above 100: dropped
                          "pen 7 rgb 128 128 128\n"
                          "PEN 8 HLS 0 100 100\n"
                          "PEN 9000 RGB 1 2 3\n"
                          "PEN 10 XYZ 1 2 3\n"
                          "PEN 11 RGB 1\n" +
                              std::string(300, 'P') + "\n");
  pen_read_named(file.c_str());
  clrvalues p5 = resolve(5);  // C 50, M 60, Y 70 as R, G, B and back
  EXPECT_EQ(p5.pen, -1);
  // Black is added to each ink: 10 + 40 = 50 percent, or 16000 of 32000. The tolerance of 130 is
  // just over one step of 1/255, about 125.5.
  EXPECT_NEAR(p5.c, 16000, 130);
  EXPECT_NEAR(p5.m, 19200, 130);
  EXPECT_NEAR(p5.y, 22400, 130);
  EXPECT_EQ(p5.k, 0);
  // A dropped, out-of-range, unknown-model, incomplete or undefined pen resolves to solid black.
  for (int pen : {6, 9000, 10, 11, 12}) {
    clrvalues v = resolve(pen);
    EXPECT_EQ(v.k, 32000) << pen;  // black
    EXPECT_EQ(v.c, 0);
  }
  clrvalues grey = resolve(7);
  EXPECT_EQ(grey.c, 0);
  EXPECT_GT(grey.k, 0);
  clrvalues red = resolve(8);
  EXPECT_EQ(red.c, 0);
  EXPECT_EQ(red.m, 32000);
  // CMYK records pass unchanged.
  std::int32_t in[3], out[3];
  clrvalues v;
  v.pen = -1;
  v.c = 123;
  clr_pack(v, in);
  pen_lookup(216, in, out);
  EXPECT_EQ(clr_unpack(out).c, 123);
  int status = 0;
  pen_store(0, 8192, 1, 1, 1, status);
  EXPECT_EQ(status, 1);
  pen_store(1, 3, 101, 0, 0, status);
  EXPECT_EQ(status, 3);
  pen_store_pending(0, 4, 1, 2, 3, status);
  EXPECT_EQ(status, 0);
  // A pen already pending is not overwritten; the second store is refused with 2.
  pen_store_pending(0, 4, 9, 9, 9, status);
  EXPECT_EQ(status, 2);
  // Static, so that the lambda can use it without a capture; it is therefore cleared before use.
  static std::vector<int> sent;
  sent.clear();
  int list[3] = {4, -1, 4};
  pen_send_list(3, list, [](int pen, int, int, int) { sent.push_back(pen); });
  // The -1 is skipped, and the repeated 4 is not sent again because the first sending used up its
  // pending colour.
  EXPECT_EQ(sent, (std::vector<int>{4}));
  std::string missing = (dir / "none.clr").string();
  pen_read_named(missing.c_str());
  // Reading a missing file still clears the earlier pens, so pen 5 is now black.
  EXPECT_EQ(resolve(5).k, 32000);
}

TEST(Calibration, CurvesFromTheFile) {
  testsupport::TempDir dir("cal");
  std::string file = (dir / "cal.txt").string();
  testsupport::write_file(file,
                          "# cyan\n"
                          "C\n50 40\n100 100\n60 30\n"
                          "magenta\n0 10\n"
                          "Y\n0 10\n50 60\n"
                          "\n");
  ASSERT_EQ(cmykb_read(file.c_str()), 0);
  float in[4] = {25, 40, 0, 33}, out[4];
  cmykb_apply(in, out);
  // Halfway between an implied (0, 0) and (50, 40).
  EXPECT_FLOAT_EQ(out[0], 20.0f);
  EXPECT_FLOAT_EQ(out[1], 40.0f);  // one point: unchanged
  EXPECT_FLOAT_EQ(out[2], 10.0f);
  EXPECT_FLOAT_EQ(out[3], 33.0f);  // no black curve
  in[0] = 75;
  cmykb_apply(in, out);
  // 40 + 25/50 * 60 = 70, straight from (50, 40) to (100, 100): the point 60 30, which goes
  // backwards, was left out.
  EXPECT_FLOAT_EQ(out[0], 70.0f);
  float yellow[4] = {0, 10, 50, 60};
  EXPECT_FLOAT_EQ(cmykb_curve(yellow, 2, 75.0f), 80.0f);  // toward (100, 100)
  EXPECT_EQ(cmykb_read((dir / "none").string().c_str()), 1);
}

}  // namespace
