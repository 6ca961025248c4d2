// Markers: recording, drawing, default size, the marker attributes and the
// outline-capture bracket.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "graphics/devices.h"
#include "graphics/kernel_fixture.h"
#include "graphics/stroke_store.h"
#include "graphics/text.h"
#include "support/pnm.h"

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

// Font 0's markers +, X and O on the screen, each beside the text of its
// letter at the same size, read back through netpbm: a marker is centred
// on its point and fills the marker's width (X and O its height too), while
// the letter set as text keeps a twelfth of its cell clear on either side.
// Font 0's cell is 6 units by 11: its centre, taken at a whole unit, lies
// half a unit above the middle of X and O and a unit above that of +.
TEST_F(KernelTest, StrokeMarkersFillTheirSizeWhereTheirLettersAsTextKeepClear) {
  if (!testsupport::have_tool("pngtopnm")) GTEST_SKIP() << "netpbm (pngtopnm) is not installed";
  constexpr float kSize = 18, kMarkerRow = 50, kTextRow = 15;
  const struct {
    const char* letter;
    int code;
    float x;       // the marker's point, GDU
    float height;  // of the symbol's ink, font units
    float middle;  // of the symbol's ink from the point, font units
  } symbols[] = {{"+", '+', 20, 6, -1}, {"X", 'X', 50, 11, -0.5f}, {"O", 'O', 80, 11, -0.5f}};
  const std::string size = std::to_string(kSize) + " " + std::to_string(kSize);
  std::string script = "GDUNIT\nWINDOW 0 100 0 100\nVWPORT 0 100 0 100\nINIFNT\nMRKFNT 0\nMRKSIZ " + size +
                       "\nTXFONT 0\nTXSIZE 0 " + size + "\n";
  for (const auto& s : symbols) {
    script += "MARKER " + std::to_string(s.x) + " " + std::to_string(kMarkerRow) + " " + std::to_string(s.code) + "\n";
    script += "MOVE " + std::to_string(s.x - kSize / 2) + " " + std::to_string(kTextRow) + "\nTEXT \"" + s.letter +
              "\"\n";
  }
  script += "GET dev_resolution\n";
  const testsupport::RunResult r = run_script(script, {"--device", "screen:m.png"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  ASSERT_EQ(r.out.rfind("OUT ", 0), 0u) << r.out;
  const double res = std::stod(r.out.substr(4)) / 100;  // pixels a GDU
  const testsupport::RunResult p = testsupport::run({testsupport::tool_path("pngtopnm"), "m.png"}, dir.path());
  PnmImage im;
  ASSERT_TRUE(pnm_read(p.out, im)) << p.err;
  // The inked span, GDU, of the part of the picture within `half` GDU of
  // (x, y): left, bottom, right, top.
  auto ink = [&](float x, float y, float half) {
    std::vector<double> box = {1e9, 1e9, -1e9, -1e9};
    for (int row = 0; row < im.height; ++row)
      for (int col = 0; col < im.width; ++col) {
        const double gx = col / res, gy = (im.height - 1 - row) / res;
        if (std::fabs(gx - x) > half || std::fabs(gy - y) > half) continue;
        if (im.at(col, row, 0) < 128 && im.at(col, row, 1) < 128 && im.at(col, row, 2) < 128) continue;
        box[0] = std::min(box[0], gx), box[1] = std::min(box[1], gy);
        box[2] = std::max(box[2], gx), box[3] = std::max(box[3], gy);
      }
    return box;
  };
  const double px = 2.5 / res;  // the canvas's ends of a stroke, to a pixel or two
  const float unit = kSize / 11;
  for (const auto& s : symbols) {
    SCOPED_TRACE(s.letter);
    const std::vector<double> m = ink(s.x, kMarkerRow, 14);
    ASSERT_LT(m[0], m[2]) << "no marker";
    EXPECT_NEAR(m[0], s.x - kSize / 2, px) << "the marker's left";
    EXPECT_NEAR(m[2], s.x + kSize / 2, px) << "the marker's right";
    EXPECT_NEAR(m[3] - m[1], s.height * unit, px) << "the marker's height";
    EXPECT_NEAR((m[1] + m[3]) / 2, kMarkerRow + s.middle * unit, px) << "the marker's middle";
    const std::vector<double> t = ink(s.x, kTextRow + kSize / 2, 14);
    ASSERT_LT(t[0], t[2]) << "no text";
    EXPECT_NEAR(t[0], s.x - kSize / 2 + kSize / 12, px) << "the letter's left";
    EXPECT_NEAR(t[2], s.x + kSize / 2 - kSize / 12, px) << "the letter's right";
  }
}
