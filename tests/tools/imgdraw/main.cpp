// Test driver of row drawing: draws a whole image, its upper-left cell's
// corner at device (0, 0), on a canvas of the image's size at a scale and
// saves the canvas as PNG, or plots it into a PostScript file.
//   imgdraw [--depth 8|24] [--mode 0-3] [--rgb R G B] [--background RRGGBB]
//           [--mono TEXT] [--plot FILE.eps] TYPE IMAGE BAND SCALE OUT.png
// --mono gives the one-bit colours ("MONO_TRN RGB r g b", "MONO_OPQ RGB ... RGB ...")
// of modes 1 and 2.
// --transform d0 d1 d2 d3 d4 d5 (device x = d0 col + d2 row + d4, y = d1 col
// + d3 row + d5), --window X0 Y0 X1 Y1 (the canvas is then X1+1 by Y1+1) and
// --describe DESC1 DESC2 draw through the display (or plot) entry instead of
// the row workers; the transformation defaults to the scale with cell
// centres at scale x (index + 0.5).
//   imgdraw [--depth 8|24] [--background RRGGBB] --replay FILE.gra MODE OUT.png
// replays the drape image recorded after the first opcode 930 of a graphics
// file in replay mode MODE (0-5) on a 512 x 512 canvas, prints the status and
// saves the canvas; exit status 0 only for status 0.
// Exit status 0, or 1 with a message on standard error (2 for a command
// line it cannot take).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "display/canvas/canvas_records.h"
#include "graphics/igl.h"
#include "host/graphics_files.h"
#include "host/startup_records.h"
#include "display/canvas/canvas_windows.h"
#include "display/canvas/color_services.h"
#include "display/canvas/driver_state.h"
#include "display/canvas/palette.h"
#include "image/image.h"
#include "mapcomp/layout.h"
#include "plot/metafile/metafile.h"
#include "rasterdisplay/display_entry.h"
#include "rasterdisplay/image_display.h"
#include "support/plot_device.h"
#include "support/tool_usage.h"
#include "vkbase/messages.h"
#include "win32/win32_testing.h"

namespace {

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "imgdraw: %s\n", why.c_str());
  std::exit(1);
}

const char kUsage[] =
    "usage: imgdraw [--depth 8|24] [--mode 0-3] [--rgb R G B] [--background RRGGBB] [--mono TEXT]\n"
    "               [--transform D0..D5] [--window X0 Y0 X1 Y1] [--describe DESC1 DESC2]\n"
    "               [--plot FILE.eps] TYPE IMAGE BAND SCALE OUT.png\n"
    "       imgdraw [--depth 8|24] [--background RRGGBB] --replay FILE.gra MODE OUT.png\n";

[[noreturn]] void bad_line(const std::string& problem) { tool_usage::bad_line("imgdraw", problem, kUsage); }

long number(const std::string& text, long low, long high) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end || v < low || v > high) bad_line("not a number in " + std::to_string(low) + ".." +
                                                        std::to_string(high) + ": " + text);
  return v;
}

struct options {
  int depth = 24, mode = 0, type = 0, band = 1;
  bool rgb = false;
  int bands[3] = {1, 2, 3};
  COLORREF background = RGB(255, 255, 255);
  std::string plot, image, out, mono = " ";
  double scale = 1;
  bool entry = false;
  bool have_transform = false, have_window = false;
  double transform[6] = {1, 0, 0, 1, 0, 0};
  int window[4] = {0, 0, 0, 0};
  std::string desc1 = " ", desc2 = " ";
  std::string replay;
  int replay_mode = 0;
};

double real(const std::string& text) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end || !std::isfinite(v)) bad_line("not a number: " + text);
  return v;
}

options parse(int argc, char** argv) {
  options o;
  int i = 1;
  auto need = [&](int n) {
    if (i + n >= argc) bad_line(std::string(argv[i]) + " needs " + std::to_string(n) + " value(s)");
  };
  for (; i < argc && std::string(argv[i]).rfind("--", 0) == 0; ++i) {
    const std::string a = argv[i];
    if (a == "--depth") {
      need(1);
      o.depth = static_cast<int>(number(argv[++i], 1, 24));
      if (o.depth != 8 && o.depth != 24) bad_line("this display offers depths 8 and 24, not " + std::to_string(o.depth));
    } else if (a == "--mode") {
      need(1);
      o.mode = static_cast<int>(number(argv[++i], 0, 3));
    } else if (a == "--rgb") {
      need(3);
      o.rgb = true;
      for (int& b : o.bands) b = static_cast<int>(number(argv[++i], 1, 65535));
    } else if (a == "--background") {
      need(1);
      const std::string t = argv[++i];
      char* end = nullptr;
      const unsigned long v = std::strtoul(t.c_str(), &end, 16);
      if (t.size() != 6 || *end) bad_line("the background is six hexadecimal digits RRGGBB: " + t);
      o.background = RGB((v >> 16) & 255, (v >> 8) & 255, v & 255);
    } else if (a == "--mono") {
      need(1);
      o.mono = argv[++i];
    } else if (a == "--transform") {
      need(6);
      for (double& d : o.transform) d = real(argv[++i]);
      o.entry = o.have_transform = true;
    } else if (a == "--window") {
      need(4);
      for (int& w : o.window) w = static_cast<int>(number(argv[++i], -16384, 16383));
      if (o.window[2] < 0 || o.window[3] < 0) bad_line("the window must end inside the canvas");
      o.entry = o.have_window = true;
    } else if (a == "--describe") {
      need(2);
      o.desc1 = argv[++i];
      o.desc2 = argv[++i];
      o.entry = true;
    } else if (a == "--replay") {
      need(2);
      o.replay = argv[++i];
      o.replay_mode = static_cast<int>(number(argv[++i], 0, 5));
    } else if (a == "--plot") {
      need(1);
      o.plot = argv[++i];
    } else {
      bad_line("unknown option " + a);
    }
  }
  if (!o.replay.empty()) {
    if (argc - i != 1) bad_line("");
    o.out = argv[i];
    return o;
  }
  if (argc - i != 5) bad_line("");
  o.type = static_cast<int>(number(argv[i], 1, 100000));
  o.image = argv[i + 1];
  o.band = static_cast<int>(number(argv[i + 2], 0, 65535));
  char* end = nullptr;
  o.scale = std::strtod(argv[i + 3], &end);
  if (*end || !(o.scale > 0) || o.scale > 1000) bad_line(std::string("the scale must be above 0: ") + argv[i + 3]);
  o.out = argv[i + 4];
  return o;
}

bool failures() { return message_settings().nonfatal_count > 0 || message_settings().error_count > 0; }

// The drawing window with its canvas, of the given size.
HWND make_canvas(const options& o, int width, int height) {
  win32_set_depth(o.depth);
  WNDCLASS wc{};
  wc.lpszClassName = "ImgDraw";
  wc.lpfnWndProc = DefWindowProc;
  wc.hbrBackground = CreateSolidBrush(o.background);
  RegisterClass(&wc);
  HWND win = CreateWindowEx(0, "ImgDraw", "Image", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                            nullptr, nullptr);
  if (!win) fail("cannot make the drawing window");
  if (o.depth == 8) {
    display::set_up_palette(win);
    display::set_display_depth(8);
  } else {
    display::set_display_depth(24);
  }
  display::set_use_backing_store(1);
  if (display::create_canvas_object(win, 1, 0, 0) != 1) fail("cannot make the canvas");
  display::select_canvas(1);
  display::set_color_device(display::kScreenColorDevice);
  return win;
}

// Replay of the drape image that follows the first opcode 930 of a file.
int replay(const options& o) {
  HWND win = make_canvas(o, 512, 512);
  CPINI();
  float header[8], state[CP_STATE_MAX];
  int channel = 0, status = 0;
  CPOPEN(channel, o.replay.data(), static_cast<int>(o.replay.size()), 1, header, state, status);
  if (status != 0) fail("cannot open the graphics file " + o.replay);
  std::vector<int32_t> data(IGL_RECORD_WORDS);
  int command = 0, ni = 0, nr = 0;
  do {
    CPREAD(channel, command, ni, nr, data.data(), static_cast<int>(data.size()), status);
  } while (status == 0 && command != 930 && command != -1);
  const double identity[6] = {1, 0, 0, 1, 0, 0};
  IMGRPL(o.replay_mode, channel, identity, 0, status);
  CPCLOS(channel);
  std::printf("status %d\n", status);
  if (status == 0 && !win32_save_client(win, o.out)) fail("cannot write " + o.out);
  display::destroy_canvas_object(win);
  return status == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  tool_usage::help(argc, argv, kUsage);
  const options o = parse(argc, argv);
  if (!o.replay.empty()) return replay(o);
  int rows = 0, cols = 0;
  {
    img_handle h;
    if (img_open(h, o.image.c_str(), o.type, o.rgb ? o.bands[0] : o.band, 0, " ", " ") < 0)
      fail("cannot open image " + o.image);
    rows = h.rows;
    cols = h.cols;
    img_close_free(h);
  }
  const double w = std::floor(cols * o.scale + 0.5), hgt = std::floor(rows * o.scale + 0.5);
  const double limit = o.plot.empty() ? 16384 : 1e6;  // a canvas, or plot device units
  if (w < 1 || hgt < 1 || w > limit || hgt > limit)
    fail("the drawing would be " + std::to_string(static_cast<long>(w)) + " x " +
         std::to_string(static_cast<long>(hgt)) + " units, outside 1.." + std::to_string(static_cast<long>(limit)));
  int width = static_cast<int>(w), height = static_cast<int>(hgt);
  options e = o;
  if (e.entry) {
    if (!e.have_transform) {
      const double t[6] = {o.scale, 0, 0, o.scale, o.scale / 2, o.scale / 2};
      std::copy(t, t + 6, e.transform);
    }
    if (e.have_window) {
      width = e.window[2] + 1;
      height = e.window[3] + 1;
    } else {
      const int win[4] = {0, 0, width - 1, height - 1};
      std::copy(win, win + 4, e.window);
    }
  }
  // Through the entry: IMGDSP, or IMGPLT with the device height.
  auto through_entry = [&](int device_height) {
    int status = 0;
    const int len = static_cast<int>(e.image.size()), l1 = static_cast<int>(e.desc1.size()),
              l2 = static_cast<int>(e.desc2.size());
    const int rgb = e.rgb ? 1 : 0;
    const int m1 = e.rgb ? e.bands[0] : e.mode, m2 = e.rgb ? e.bands[1] : 0, m3 = e.rgb ? e.bands[2] : 0;
    if (device_height > 0)
      IMGPLT(e.type, e.image.c_str(), len, rgb, e.band, m1, m2, m3, e.transform, device_height, e.window,
             e.desc1.c_str(), l1, e.desc2.c_str(), l2, status);
    else
      IMGDSP(e.type, e.image.c_str(), len, rgb, e.band, m1, m2, m3, e.transform, e.window, e.desc1.c_str(), l1,
             e.desc2.c_str(), l2, status);
    if (status != 0) std::fprintf(stderr, "imgdraw: status %d\n", status);
    return status == 0 ? 1 : -1;
  };
  // Cell centres at scale × (index + 0.5): the window starts half a cell out.
  const double start = -0.5;
  int result;
  if (!o.plot.empty()) {
    PlotDevice device;
    std::string error;
    if (!plot_device_open(2, o.plot, "", device, error)) fail(error);
    if (!(device.units_per_inch > 0)) fail("the plot device reports no unit size");
    // The page is the image's box; device rows count down from its top.
    PGEEXT(0.0f, 0.0f, static_cast<float>(width / device.units_per_inch),
           static_cast<float>(height / device.units_per_inch));
    display::set_color_device(display::kHardcopyColorDevice);
    const int dev_h = height;
    result = e.entry ? through_entry(dev_h) : o.rgb ? plot_image_rgb(o.image.c_str(), o.type, 0, 0, width, height, o.scale, o.scale, start, start,
                                    dev_h, o.mode, o.bands[0], o.bands[1], o.bands[2], " ", " ")
                   : plot_image(o.image.c_str(), o.type, 0, 0, width, height, o.scale, o.scale, start, start, dev_h,
                                o.mode, o.band, 0, 0, " ", o.mono.c_str());
    UPDCLS();
    if (result < 0 || failures()) {
      std::filesystem::remove(o.plot);
      fail("the image could not be plotted");
    }
    if (!std::filesystem::exists(o.plot)) fail("nothing was written to " + o.plot);
    return 0;
  }
  HWND win = make_canvas(o, width, height);
  result = e.entry ? through_entry(0) : o.rgb ? display_image_rows_rgb(o.image.c_str(), o.type, 0, 0, width, height, o.scale, o.scale, start,
                                          start, o.mode, o.bands[0], o.bands[1], o.bands[2], " ", " ")
                 : display_image_rows(o.image.c_str(), o.type, 0, 0, width, height, o.scale, o.scale, start, start,
                                      o.mode, o.band, 0, 0, " ", o.mono.c_str());
  if (result < 0 || failures()) fail("the image could not be drawn");
  if (!win32_save_client(win, o.out)) fail("cannot write " + o.out);
  display::destroy_canvas_object(win);
  return 0;
}
