// Markers: recording, drawing, default size, the marker attributes and the
// outline-capture bracket.
#include <algorithm>
#include <string>
#include <vector>

#include "graphics/devices.h"
#include "graphics/kernel_fixture.h"
#include "graphics/stroke_store.h"
#include "graphics/text.h"

namespace {
void marker_device() {
  fake_surface();
  dumtrm();
  INIFNT();
  iglcmn().dev_resolution = 100;
  EDGE(0, 100, 0, 100);
  CLIP();
  driver_calls().clear();
}

// The span of everything drawn: min x, min y, max x, max y.
std::vector<float> drawn_span() {
  std::vector<float> s = {1e9f, 1e9f, -1e9f, -1e9f};
  for (const Stroke& k : device_strokes())
    for (auto [x, y] : k) {
      s[0] = std::min(s[0], x), s[1] = std::min(s[1], y);
      s[2] = std::max(s[2], x), s[3] = std::max(s[3], y);
    }
  return s;
}

bool any_draw() {
  return std::any_of(driver_calls().begin(), driver_calls().end(),
                     [](const DriverCall& c) { return c.kind == 'G' && c.op == 2; });
}
}  // namespace

TEST_F(KernelTest, MarkersDrawCentredAndPutTheTextStateBack) {
  marker_device();
  IglCmn& g = iglcmn();
  g.text_size[0] = 9, g.text_font = 0, g.text_quality[0] = 2;
  const float d = g.hw_char_default[1];
  // Symbol 1 of font 0 is the square of its cell; width 0 takes the
  // device's default character height.
  MARKER(50, 50, 1);
  std::vector<float> s = drawn_span();
  EXPECT_NEAR(s[2] - s[0], d, 1e-4);
  EXPECT_NEAR(s[3] - s[1], d, 1e-4);
  EXPECT_NEAR((s[0] + s[2]) / 2, 50, 1e-4);
  EXPECT_EQ(g.text_size[0], 9);
  EXPECT_EQ(g.text_quality[0], 2);
  EXPECT_EQ(g.in_marker, 0);
  // A size of its own.
  MRKSIZ(6, 11);
  driver_calls().clear();
  MARKER(50, 50, 1);
  s = drawn_span();
  EXPECT_NEAR(s[2] - s[0], 6, 1e-4);
  EXPECT_NEAR(s[3] - s[1], 11, 1e-4);
  // Outside the clipping window nothing is drawn.
  driver_calls().clear();
  MARKER(150, 50, 1);
  EXPECT_FALSE(any_draw());
}

TEST_F(KernelTest, MarkersOfFileFontsAreRecordedAsTheirDrawing) {
  marker_device();
  IglCmn& g = iglcmn();
  const int32_t box[] = {-101, 0x030E, 0x6E63, 0x0380};
  for (int font : {5, 25}) {
    ADDFNT(font, 0, 0, 6, 0, 11, 0, 10);
    AADDCH(font, 1, 4, box);
  }
  start_capture("m.GRA");
  MRKFNT(5);
  MARKER(50, 50, 1);
  MARKER(150, 50, 1);  // outside: recorded, not drawn
  MRKFNT(25);
  NOCLIP();
  MARKER(40, 40, 1);
  end_capture();
  const std::vector<std::string> r = capture_records("m.GRA");
  EXPECT_EQ(std::count(r.begin(), r.end(), "27 1 2 1"), 2);
  EXPECT_TRUE(std::find(r.begin(), r.end(), "164 0 0") != r.end());  // font 25's drawing
  EXPECT_GT(std::count_if(r.begin(), r.end(), [](const std::string& l) { return l.rfind("3 0 ", 0) == 0; }), 0);
  // The window and clipping come back after a marker of font 25.
  EXPECT_EQ(g.clip_on, 0);
  EXPECT_FLOAT_EQ(g.edge[0], 100);
  EXPECT_EQ(g.tile_on, 0);
}

TEST_F(KernelTest, MarkerMaskAndTheOutlineCapture) {
  marker_device();
  IglCmn& g = iglcmn();
  start_capture("k.GRA");
  const int32_t clr[3] = {0, 0, 0};
  MRKMSK(0, 0, clr);  // unchanged: nothing
  MRKMSK(0, 0.5f, clr);
  MRKMSK(0, 0.5f, clr);
  end_capture();
  EXPECT_EQ(capture_records("k.GRA"), (std::vector<std::string>{"942 4 1 0 0 0 0"}));
  EXPECT_EQ(g.marker_mask_margin, 0.5f);
  // The capture sends everything to the outline recorder and gives back
  // the device, with clipping on and the device's own polyline word.
  g.driver = 100, g.device_type = 9999, g.dev_polylines = 0;
  NOCLIP();
  int type = 0, driver = 0;
  MRKCPON(type, driver);
  EXPECT_EQ(g.driver, 109);
  EXPECT_EQ(g.dev_polylines, 1);
  EXPECT_EQ(g.clip_on, 0);
  MRKCPOF(type, driver);
  EXPECT_EQ(g.driver, 100);
  EXPECT_EQ(g.device_type, 9999);
  EXPECT_EQ(g.clip_on, 1);
  EXPECT_EQ(g.dev_polylines, 0);
}
