// Driver settings from the environment, the image colour services and the
// colour record.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "display/canvas/color_services.h"
#include "display/canvas/driver_state.h"
#include "display/canvas/palette.h"
#include "display/canvas/driver_settings.h"
#include "win32/win32_testing.h"

using namespace display;

namespace {

// Sets (or with nullptr unsets) a variable for one case.
struct Env {
  // Holds its own copy of the name, since the destructor needs it after the caller's string may be
  // gone.
  std::string name;
  Env(const char* n, const char* value) : name(n) {
    if (value)
      setenv(n, value, 1);
    else
      unsetenv(n);
  }
  // Unsets the variable and does not bring back an earlier value. An inner Env on the same name
  // therefore leaves it unset for the rest of the outer scope.
  ~Env() { unsetenv(name.c_str()); }
};

// The screen of these tests is a true-colour display.
class TrueColour : public testing::Test {
 protected:
  // The depth comes first, so that the reset display, the window and the colour set-up that
  // follows are all made for 24 bits.
  void SetUp() override {
    win32_set_depth(24);
    win32_reset();
    WNDCLASS wc{};
    wc.lpszClassName = "TrueColour";
    wc.lpfnWndProc = DefWindowProc;
    RegisterClass(&wc);
    set_up_palette(CreateWindow("TrueColour", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                nullptr, nullptr));
  }
};

TEST(Settings, SwitchesNumbersAndTheCanvasColour) {
  // Colours decode as plain RGB: a true-colour display, whatever another
  // test left.
  win32_reset();
  set_up_palette(CreateWindowEx(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
  // Switches are matched on their leading characters without regard to case: "whiter" and
  // "offline" count, "whit" and "of" are too short and leave the default. Numbers are read as far
  // as their digits go, so "5000x" is 5000 and "x5000" is 0. An empty value is not the same as an
  // unset one: empty gives 0 points, unset gives the default 12000.
  struct Case {
    const char* name;
    const char* value;
    std::int32_t (*reader)();
    std::int32_t want;
  } cases[] = {
      {"CANVASCOLOR", "white", read_canvas_color, 0},
      {"CANVASCOLOR", "WHITE", read_canvas_color, 0},
      {"CANVASCOLOR", "whiter", read_canvas_color, 0},
      {"CANVASCOLOR", "whit", read_canvas_color, 1},
      {"CANVASCOLOR", nullptr, read_canvas_color, 1},
      {"USEBACKINGSTORE", "OFF", read_use_backing_store, 0},
      {"USEBACKINGSTORE", "offline", read_use_backing_store, 0},
      {"USEBACKINGSTORE", "of", read_use_backing_store, 1},
      {"USEBACKINGSTORE", "", read_use_backing_store, 1},
      {"QORUSEDRAWBUFFER", "Off", read_use_draw_buffer, 0},
      {"VKPEN", "off", read_geometric_pen, 0},
      {"VKPEN", nullptr, read_geometric_pen, 1},
      {"QORPANZOOM", "off", read_pan_zoom, 0},
      {"QORWINDOWSTATS", "offf", read_window_stats, 0},
      {"QORMDIAPP", "On", read_mdi_app, 1},
      {"QORMDIAPP", "o", read_mdi_app, 0},
      {"QORMDIAPP", nullptr, read_mdi_app, 0},
      {"QORMAXBUFPOINTS", "5000x", read_max_buf_points, 5000},
      {"QORMAXBUFPOINTS", " -7", read_max_buf_points, -7},
      {"QORMAXBUFPOINTS", "x5000", read_max_buf_points, 0},
      {"QORMAXBUFPOINTS", "", read_max_buf_points, 0},
      {"QORMAXBUFPOINTS", nullptr, read_max_buf_points, 12000},
      {"QORMAXBUFARCS", nullptr, read_max_buf_arcs, 1500},
      // Only a program named CALDER pans dynamically.
      {"QORDYNAMICPAN", "on", read_dynamic_pan, 0},
      {"CROSSHAIRCOLOR", nullptr, read_crosshair_color, 0xFFFFFF},
      {"CROSSHAIRCOLOR", "mauve", read_crosshair_color, 0xFFFFFF},  // not in the colour file
      {"CROSSHAIRCOLOR", "red", read_crosshair_color, 0x0000FF},    // the product's colour file
  };
  for (const Case& c : cases) {
    // The variable lives for one turn of the loop, so each reader has to look at the environment
    // anew and no case sees the value of another.
    Env e(c.name, c.value);
    EXPECT_EQ(c.reader(), c.want) << c.name << "=" << (c.value ? c.value : "(unset)");
  }
}

TEST_F(TrueColour, CrosshairColourComesFromTheColourFile) {
  // A colour file holding one colour, magenta at half.
  const std::string path = testing::TempDir() + "settings_colors_colorfile";
  {
    // The inner block closes the stream, so the line is on disk before the reader opens the file.
    std::ofstream f(path);
    // Four ink percentages and a name: cyan 0, magenta 50, yellow 0, black 0. Half magenta leaves
    // green at 127.5, cut to 127 or 7F, with red and blue at FF.
    f << "0 50 0 0 orchid\n";
  }
  Env file("VKCOLORFILE", path.c_str());
  {
    Env e("CROSSHAIRCOLOR", "orchid");
    // Without a palette the CMYK colour is a plain RGB value.
    EXPECT_EQ(read_crosshair_color(), 0xFF7FFF);
  }
  {
    Env e("CROSSHAIRCOLOR", "plum");
    EXPECT_EQ(read_crosshair_color(), 0xFFFFFF) << "a name the file lacks";
  }
  std::remove(path.c_str());
}

TEST_F(TrueColour, ColorServicesBeforeAnyDeviceAndOnTheScreen) {
  // The outputs start at -5, a value no answer uses, to show that a call without a device returns
  // -1 and writes nothing.
  std::int32_t d = -5, g = -5, c = -5, f = -5;
  set_color_device(-1);
  EXPECT_EQ(get_color_model(&d, &g, &c, &f), -1);
  EXPECT_EQ(d, -5) << "outputs untouched";
  // The second pixel has bits set above its 24 colour bits; mapping must clear them and leave
  // 0x123456.
  std::int32_t px[2] = {5, 0x7F123456};
  EXPECT_EQ(map_rgb_pixels(2, px), -1);
  set_color_device(kScreenColorDevice);
  // Sets the depth directly, as the model is worked out from the device and the depth: direct
  // colour, no gray or cube slots, and 2 to the power 24 = 16777216 free colours.
  set_display_depth(24);
  EXPECT_EQ(get_color_model(&d, &g, &c, &f), 1);
  EXPECT_EQ(d, 1);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(f, 16777216);
  EXPECT_EQ(map_rgb_pixels(2, px), 1);
  EXPECT_EQ(px[1], 0x123456);
  EXPECT_EQ(map_index_pixels(2, px), 1);
  EXPECT_EQ(px[0], 5) << "index values stay without a palette";
  unsigned char r[1] = {1}, gg[1] = {2}, b[1] = {3};
  std::int32_t out[1];
  // No slot is really allocated on a direct display: the answer is the colour packed with red
  // lowest, 1 + 512 + 196608 = 197121.
  EXPECT_EQ(alloc_image_colors(1, out, r, gg, b, 1), 1);
  EXPECT_EQ(out[0], 1 + 2 * 256 + 3 * 65536);
  float ratio = 0;
  get_color_ratio(&ratio);
  EXPECT_FLOAT_EQ(ratio, 0.75f);
  set_color_device(-1);
}

TEST_F(TrueColour, BuiltInIndexColoursAndCmyk) {
  // Index 249 is the foreground, white on a dark canvas, and the negative index -3 falls back to
  // black.
  struct Case {
    int index;
    int r, g, b;
  } dark[] = {{0, 0, 0, 0}, {1, 255, 255, 255}, {9, 152, 251, 152}, {15, 105, 105, 105},
              {249, 255, 255, 255}, {-3, 0, 0, 0}};
  // Makes the canvas dark even when the variable was set where the tests are run.
  Env e("CANVASCOLOR", nullptr);
  for (const Case& c : dark) {
    std::int16_t r, g, b;
    get_index_rgb(static_cast<std::int16_t>(c.index), &r, &g, &b);
    EXPECT_EQ(r, c.r) << c.index;
    EXPECT_EQ(g, c.g) << c.index;
    EXPECT_EQ(b, c.b) << c.index;
  }
  {
    // On a light canvas the two ends change places: 249 turns black and index 0, the background,
    // turns white.
    Env light("CANVASCOLOR", "white");
    std::int16_t r, g, b;
    get_index_rgb(249, &r, &g, &b);
    EXPECT_EQ(r, 0) << "the foreground of a light canvas is black";
    get_index_rgb(0, &r, &g, &b);
    EXPECT_EQ(r, 255);
  }
  // 32000 is full ink, and negative ink counts as none. Black is added to each ink before the
  // subtraction: 16000 magenta plus 16000 black is full, so green is 0, while red has only the
  // black half and gives 127. Multiplying the two shares would leave green at 63.
  struct Ink {
    std::int16_t c, m, y, k;
    int r, g, b;
  } inks[] = {{0, 0, 0, 0, 255, 255, 255},     {32000, 0, 0, 0, 0, 255, 255},
              {0, 0, 0, 32000, 0, 0, 0},       {-5, 16000, 0, 0, 255, 127, 255},
              {0, 0, 0, -32000, 255, 255, 255}, {0, 16000, 16000, 16000, 127, 0, 0}};
  for (const Ink& i : inks) {
    std::int16_t r, g, b;
    color_cmyk_to_rgb(i.c, i.m, i.y, i.k, &r, &g, &b);
    EXPECT_EQ(r, i.r) << i.c << " " << i.m << " " << i.y << " " << i.k;
    EXPECT_EQ(g, i.g);
    EXPECT_EQ(b, i.b);
  }
}

TEST_F(TrueColour, IndexRecordDecodesAndReadsTheSameAfter) {
  // The caller's words hold their 16-bit halves exchanged: value 1 (index 3)
  // is the high half of the first word.
  std::int32_t record[3] = {0x00030000, 0, 0};
  // The result is a PALETTERGB value, 02 in the high byte, with green as the colour of index 3.
  // The word is checked afterwards because any exchange of its halves must be undone or done on a
  // copy, or a second read would decode another colour.
  EXPECT_EQ(color_record_pixel(record), 0x0200FF00u);
  EXPECT_EQ(record[0], 0x00030000);
  // Here the halves are in plain order. The leading -1 says that four inks follow in place of an
  // index: 0, 0, 32000, 0 is full yellow, that is red and green FF and blue 0.
  std::int16_t cmyk[6] = {-1, 0, 0, 32000, 0, 0};
  EXPECT_EQ(decode_color_record(cmyk), 0x00FFFFu) << "yellow ink without a palette";
}

}  // namespace
