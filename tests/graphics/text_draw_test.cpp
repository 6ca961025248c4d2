// Drawing text: recording, placement, the final point, stroke characters,
// the missing-character box and device text at the clipping window.
#include <string>
#include <vector>

#include "graphics/kernel_fixture.h"
#include "graphics/stroke_store.h"
#include "graphics/text.h"

namespace {
std::vector<std::vector<int>> device_texts() {
  std::vector<std::vector<int>> out;
  for (const DriverCall& c : driver_calls())
    if (c.kind == 'O' && c.op == 1) out.push_back(std::vector<int>(c.words.begin(), c.words.end()));
  return out;
}

// Kernel-drawn text of width w and height h in font 0 at (x, y).
void kernel_text(float w, float h, float x, float y) {
  fake_surface();
  INIFNT();
  IglCmn& g = iglcmn();
  g.text_quality[0] = 4;
  g.text_size[0] = w, g.text_size[1] = h;
  g.text_fcursor = 3;
  g.dev_resolution = 100;
  MOVE(x, y);
  driver_calls().clear();
}

void draw(std::vector<int> codes) { ATEXT(static_cast<int>(codes.size()), codes.data()); }
}  // namespace

TEST_F(KernelTest, TextIsRecordedWithItsExtent) {
  kernel_text(2, 3, 10, 10);
  start_capture("t.GRA");
  TEXT(-1, "ABCDE", 5);
  EXPECT_EQ(IERRNM(1), 0);
  end_capture();
  EXPECT_EQ(capture_records("t.GRA"),
            (std::vector<std::string>{"110 0 0", "2 0 2", "20 5 0 65 66 67 68 69"}));
  // The device hears of the placed box too (the extent record's box).
  bool boxed = false;
  for (const DriverCall& c : driver_calls())
    if (c.kind == 'G' && c.op == 57) boxed = c.reals == std::vector<float>{10, 10, 20, 13};
  EXPECT_TRUE(boxed);
  // Errors of the count.
  TEXT(-2, "A", 1);
  EXPECT_EQ(IERRNM(1), 2001);
  const std::vector<int> none;
  ATEXT(-1, none.data());
  EXPECT_EQ(IERRNM(1), 24151);
}

TEST_F(KernelTest, QualityOneLeavesTheTextToTheDevice) {
  kernel_text(2, 3, 10, 10);
  iglcmn().text_quality[0] = 1;
  draw({72, 105});
  ASSERT_EQ(driver_calls().size(), 1u);
  EXPECT_EQ(driver_calls()[0].kind, 'O');
  EXPECT_EQ(driver_calls()[0].op, 2);
  EXPECT_EQ(driver_calls()[0].count, 2);
  EXPECT_FLOAT_EQ(iglcmn().cur_x, 10);
}

TEST_F(KernelTest, FinalPointByTheFinalCursor) {
  kernel_text(2, 2, 50, 50);
  IglCmn& g = iglcmn();
  TXICUR(5);
  draw({65, 66});
  EXPECT_FLOAT_EQ(g.cur_x, 50);
  EXPECT_FLOAT_EQ(g.cur_y, 50);
  // Cursor 1 and final cursor 2: the next text continues the baseline.
  TXICUR(1);
  g.text_fcursor = 2;
  g.char_gap = 0.5f;
  draw({65, 66});
  EXPECT_FLOAT_EQ(g.cur_x, 50 + 2 * 3 + 1);
  EXPECT_FLOAT_EQ(g.cur_y, 50);
  // Final cursor 1: the next line, line_gap + 1 heights down.
  g.text_fcursor = 1;
  g.line_gap = 0.5f;
  MOVE(50, 50);
  draw({65});
  EXPECT_FLOAT_EQ(g.cur_x, 50);
  EXPECT_FLOAT_EQ(g.cur_y, 47);
  // The transformation and the window are the caller's again.
  EXPECT_FLOAT_EQ(g.window[0], 100);
  EXPECT_EQ(g.vec_relative, 0);
}

TEST_F(KernelTest, StrokeCharactersControlCodesAndMissingOnes) {
  kernel_text(6, 11, 10, 10);
  // Font 0's "A" in its cell, a twelfth of the cell's width clear on
  // either side (the definition runs from side to side of the cell).
  draw({65});
  const std::vector<Stroke> a = device_strokes();
  const std::vector<Stroke> want_a = {{{10.5f, 10}, {13, 21}, {15.5f, 10}}, {{10.5f + 5 / 6.0f, 13}, {15.5f - 5 / 6.0f, 13}}};
  ASSERT_EQ(a.size(), want_a.size());
  for (size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i].size(), want_a[i].size()) << i;
    for (size_t k = 0; k < a[i].size(); ++k) {
      EXPECT_NEAR(a[i][k].first, want_a[i][k].first, 1e-4) << i << " " << k;
      EXPECT_NEAR(a[i][k].second, want_a[i][k].second, 1e-4) << i << " " << k;
    }
  }
  // Code 7 is a symbol of font 0 ...
  driver_calls().clear();
  draw({7});
  EXPECT_FALSE(device_strokes().empty());
  // ... and a blank in a font read from a file.
  const int32_t blank[] = {-101};
  const int32_t bar[] = {-101, 0x0E00 | 0x3E};
  ADDFNT(3, 0, 0, 6, 0, 11, 0, 127);
  AADDCH(3, 32, 1, blank);
  AADDCH(3, 7, 2, bar);
  IglCmn& g = iglcmn();
  g.text_font = 3;
  driver_calls().clear();
  draw({7});
  EXPECT_TRUE(device_strokes().empty());
  EXPECT_EQ(IERRNM(1), 0);
  // An undefined code is a boxed question mark; the rest is drawn.
  g.text_font = 0;
  driver_calls().clear();
  draw({65, 20, 65});
  const std::vector<Stroke> s = device_strokes();
  ASSERT_EQ(s.size(), 7u);
  EXPECT_EQ(s[2], (Stroke{{22, 21}, {16, 21}, {16, 10}, {22, 10}, {22, 21}}));
  EXPECT_EQ(s[4], (Stroke{{19, 12}, {19, 11}}));
  EXPECT_EQ(s[5].front(), (std::pair<float, float>{22.5f, 10}));
  // Before the store is built nothing is drawn.
  chrcmn() = ChrCmn{};
  driver_calls().clear();
  draw({65});
  EXPECT_EQ(IERRNM(1), 29430);
  EXPECT_TRUE(device_strokes().empty());
}

TEST_F(KernelTest, DeviceTextAtTheClippingWindow) {
  fake_surface();
  IglCmn& g = iglcmn();
  g.text_quality[0] = 2;
  g.text_size[0] = 4, g.text_size[1] = 4;
  g.hw_char_width = g.hw_char[0] = 4;
  g.text_fcursor = 3;
  g.text_spacing = 1;
  g.clip_on = 1;
  g.text_dirty = 1;
  EDGE(0, 100, 0, 100);
  txenvt();
  ASSERT_EQ(g.txenv_mode, 1);
  MOVE(200, 50);
  driver_calls().clear();
  draw({65, 66, 67, 68, 69});
  EXPECT_TRUE(device_texts().empty());
  // Six GDU outside the left edge: the first two characters go.
  MOVE(-6, 50);
  driver_calls().clear();
  draw({65, 66, 67, 68, 69});
  EXPECT_EQ(device_texts(), (std::vector<std::vector<int>>{{67, 68, 69}}));
  // The device is at the third character's place when it draws.
  bool moved = false;
  for (const DriverCall& c : driver_calls())
    if (c.kind == 'G' && c.op == 1) moved = c.reals[0] == 2 && c.reals[1] == 50;
  EXPECT_TRUE(moved);
  // Across the right edge the last characters go.
  MOVE(90, 50);
  driver_calls().clear();
  draw({65, 66, 67, 68, 69});
  EXPECT_EQ(device_texts(), (std::vector<std::vector<int>>{{65, 66}}));
}
