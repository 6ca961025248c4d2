// Kernel text in an outline font: drawn through the font interface as
// panels inside the placed text box, measured by the font's advances, and
// markers of an outline font centred on their point.
#include <algorithm>
#include <memory>

#include "graphics/kernel_fixture.h"
#include "graphics/text.h"
#include "support/outline_fonts.h"

namespace {
// The box of every panel vertex the device received: min x, min y, max x,
// max y; empty (min above max) when none came.
std::vector<float> panel_box() {
  std::vector<float> b = {1e9f, 1e9f, -1e9f, -1e9f};
  for (const DriverCall& c : driver_calls())
    if (c.kind == 'G' && c.op == 10) {
      b[0] = std::min(b[0], c.reals[0]), b[1] = std::min(b[1], c.reals[1]);
      b[2] = std::max(b[2], c.reals[0]), b[3] = std::max(b[3], c.reals[1]);
    }
  return b;
}

class OutlineText : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    if (dejavu_serif().empty()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    fonts = std::make_unique<OutlineFonts>(dir.path(), "TRUETYPE 101 " + dejavu_serif() + "\n");
    ASSERT_EQ(fonts->status, 0);
    fake_surface();
    IglCmn& g = iglcmn();
    g.dev_panels = 1;
    g.pen_quality = 1;  // panels go to the device whole
    g.dev_resolution = 300;
    g.dev_height_cm = 2.54f;
    int st = 0;
    font_set_resolution(300, 300, st);
    g.text_quality[0] = 4;
    g.text_font = 101;
    g.text_size[0] = g.text_size[1] = 10;
    g.text_spacing = 2;
    g.text_fcursor = 3;
    driver_calls().clear();
  }
  void TearDown() override {
    fonts.reset();
    KernelTest::TearDown();
  }
  std::unique_ptr<OutlineFonts> fonts;
};
}  // namespace

TEST_F(OutlineText, TextIsDrawnInsideItsBox) {
  int stroke = 1;
  font_is_stroke(101, stroke);
  ASSERT_EQ(stroke, 0);
  MOVE(20, 20);
  float box[4], xs[4], ys[4];
  TXBOX(4, "Hill", 4, box, xs, ys);
  EXPECT_GT(box[2] - box[0], 10);  // proportional: the font's advances
  EXPECT_LT(box[2] - box[0], 40);
  driver_calls().clear();
  TEXT(4, "Hill", 4);
  EXPECT_EQ(IERRNM(1), 0);
  const std::vector<float> p = panel_box();
  ASSERT_LT(p[0], p[2]) << "no panels drawn";
  EXPECT_GE(p[0], box[0] - 0.5f);
  EXPECT_LE(p[2], box[2] + 0.5f);
  EXPECT_GE(p[1], box[1] - 0.5f);
  EXPECT_LE(p[3], box[3] + 0.5f);
  EXPECT_GT(p[3] - p[1], 5);  // capitals about 0.7 of the height
  EXPECT_FLOAT_EQ(iglcmn().cur_x, 20);  // final cursor 3: back at the start
}

TEST_F(OutlineText, OutlineMarkersAreCentredOnTheirPoint) {
  IglCmn& g = iglcmn();
  g.marker_font = 101;
  EDGE(0, 100, 0, 100);
  CLIP();
  MRKSIZ(12, 12);
  driver_calls().clear();
  MARKER(50, 40, 'H');
  const std::vector<float> p = panel_box();
  ASSERT_LT(p[0], p[2]) << "no panels drawn";
  EXPECT_NEAR((p[0] + p[2]) / 2, 50, 1.0);
  EXPECT_NEAR((p[1] + p[3]) / 2, 40, 1.0);
  EXPECT_EQ(g.text_font, 101);  // the text state as it was
}
