// Saving the kernel state into arrays and restoring it.
#include <vector>

#include "graphics/kernel_fixture.h"
#include "graphics/text.h"
#include "host/graphics_files.h"

namespace {
std::vector<float> save_all() {
  std::vector<float> s(IGL_SAVE_ALL, 0.0f);
  SVEALL(IGL_SAVE_ALL, s.data());
  return s;
}

}  // namespace

TEST_F(KernelTest, WholeStateNeedsItsWordsAndKeepsTheErrorWord) {
  fake_surface();
  iglcmn().error_word = 1234;
  std::vector<float> s(IGL_SAVE_ALL, 0.0f);
  SVEALL(IGL_SAVE_ALL, s.data());
  EXPECT_EQ(IERRNM(0), 1234);
  EXPECT_EQ(s[0], 1.0f);
  EXPECT_EQ(s[1], 119.0f);
  EXPECT_EQ(s[118], -9999.0f);
  // The blocks in order, each its kind and length.
  for (auto [at, want] : std::vector<std::pair<int, float>>{
           {2, 2}, {3, 42}, {43, -9999}, {44, 3}, {45, 11}, {54, -9999}, {55, 4}, {56, 63}, {117, -9999}})
    EXPECT_EQ(s[static_cast<size_t>(at)], want) << at;
  std::vector<float> short_one(IGL_SAVE_ALL, 0.0f);
  SVEALL(IGL_SAVE_ALL - 1, short_one.data());
  EXPECT_EQ(IERRNM(1), 16401);
  EXPECT_EQ(iglcmn().error_fatal, 1);
}

TEST_F(KernelTest, RestoreGivesBackTheSavedAttributes) {
  fake_surface();
  IglCmn& g = iglcmn();
  g.grain = 1.8f, g.marker_font = 3, g.marker_size[0] = 2, g.marker_size[1] = 5, g.pen_type2 = 7;
  g.text_font = 2, g.text_size[0] = 3, g.text_size[1] = 4, g.char_gap = 0.25f, g.typeset_values[20] = 9;
  g.text_mask_margin = 0.5f, g.marker_mask_colour[2] = 77, g.tile_size[1] = 6, g.pen_cap = 2;
  g.line_colour[0] = 3 << 16;
  const float shifted[6] = {1, 0, 0, 1, 5, 6};
  MTRAN(shifted, 0);
  const std::vector<float> before = save_all();
  // Everything saved changes, and the window too.
  g.grain = 0.2f, g.clip_on = 1, g.marker_font = 0, g.marker_size[0] = g.marker_size[1] = 0;
  g.text_font = 0, g.text_size[0] = g.text_size[1] = 1, g.char_gap = 0, g.typeset_values[20] = 0;
  g.text_mask_margin = 0, g.marker_mask_colour[2] = 0, g.tile_size[1] = 0, g.pen_cap = -1, g.pen_type2 = 0;
  g.line_colour[0] = 1 << 16;
  MTRAN(shifted, 1);
  WINDOW(0, 50, 0, 50);
  RESTOR(before.data(), IGL_SAVE_ALL);
  EXPECT_EQ(IERRNM(1), 0);
  EXPECT_EQ(save_all(), before);
  EXPECT_EQ(g.line_colour[0], 3 << 16);
  EXPECT_FLOAT_EQ(g.matrix[4], 5);
  EXPECT_FLOAT_EQ(g.window[0], 50);  // the window is not part of the state
}

TEST_F(KernelTest, ShortAndDamagedBlocks) {
  fake_surface();
  IglCmn& g = iglcmn();
  g.marker_size[0] = 4, g.marker_size[1] = 9, g.tile_on = 1, g.tile_number = 3, g.pen_size[0] = 2;
  std::vector<float> q(IGL_SAVE_GRAPHICS, 0.0f);
  SVEGRA(IGL_SAVE_GRAPHICS, q.data());
  // An older saver stopped after the shade colour.
  q[1] = 29, q[28] = -9999;
  RESTOR(q.data(), IGL_SAVE_GRAPHICS);
  EXPECT_EQ(IERRNM(1), 0);
  EXPECT_EQ(g.tile_on, 0);
  EXPECT_EQ(g.tile_number, 0);
  EXPECT_EQ(g.pen_size[0], -1.0f);
  EXPECT_EQ(g.pen_join, -1.0f);
  EXPECT_EQ(g.marker_size[1], 4.0f);
  // A length that does not lead to a marker restores nothing of the block.
  g.grain = 0.5f;
  SVEGRA(IGL_SAVE_GRAPHICS, q.data());
  q[0] = 2, q[1] = 30;
  g.grain = 0.7f;
  RESTOR(q.data(), IGL_SAVE_GRAPHICS);
  EXPECT_EQ(IERRNM(1), 15101);
  EXPECT_FLOAT_EQ(g.grain, 0.7f);
  // A length beyond the array is refused, not read.
  q[1] = 1e9f;
  RESTOR(q.data(), IGL_SAVE_GRAPHICS);
  EXPECT_EQ(IERRNM(1), 15101);
}

TEST_F(KernelTest, SavingAndRestoringWhileRecording) {
  fake_surface();
  start_capture("s.GRA");
  std::vector<float> s = save_all();
  RESTOR(s.data(), IGL_SAVE_ALL);
  const float other[3] = {7, 3, -9999};
  RESTOR(other, 3);  // an unknown kind: only recorded
  iglcmn().replay_level = 1;
  RESTOR(s.data(), IGL_SAVE_ALL);  // a replay's own restore is not recorded
  iglcmn().replay_level = 0;
  end_capture();
  EXPECT_EQ(capture_records("s.GRA"), (std::vector<std::string>{"163 0 0", "164 0 0", "151 0 0", "151 0 0"}));
  // The file's header carries the whole state at the start of the recording.
  int channel = 0, status = 0;
  float header[8], state[CP_STATE_MAX];
  CPOPEN(channel, "s.GRA", 5, 1, header, state, status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(state[1], 119.0f);
  EXPECT_EQ(std::vector<float>(state, state + IGL_SAVE_ALL), s);
  CPCLOS(channel);
}
