// Test driver of row drawing: draws a whole image, its upper-left cell's
// corner at device (0, 0), on a canvas of the image's size at a scale and
// saves the canvas as PNG, or plots it into a PostScript file.
//   imgdraw [--depth 8|24] [--mode 0-3] [--rgb R G B] [--background RRGGBB]
//           [--mono TEXT] [--plot FILE.eps] TYPE IMAGE BAND SCALE OUT.png
// --mono gives the one-bit colours ("MONO_TRN RGB r g b", "MONO_OPQ RGB ... RGB ...")
// of modes 1 and 2.
// Exit status 0, or 1 with a message on standard error.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "display/canvas.h"
#include "display/canvas_windows.h"
#include "display/color_services.h"
#include "display/driver_state.h"
#include "display/palette.h"
#include "image/image.h"
#include "mapcomp/mapcomp.h"
#include "plot/metafile.h"
#include "rasterdisplay/image_display.h"
#include "support/plot_device.h"
#include "vkbase/messages.h"
#include "win32/win32_testing.h"

namespace {

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "imgdraw: %s\n", why.c_str());
  std::exit(1);
}

long number(const std::string& text, long low, long high) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end || v < low || v > high) fail("not a number in " + std::to_string(low) + ".." +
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
};

options parse(int argc, char** argv) {
  options o;
  int i = 1;
  auto need = [&](int n) {
    if (i + n >= argc) fail(std::string(argv[i]) + " needs " + std::to_string(n) + " value(s)");
  };
  for (; i < argc && std::string(argv[i]).rfind("--", 0) == 0; ++i) {
    const std::string a = argv[i];
    if (a == "--depth") {
      need(1);
      o.depth = static_cast<int>(number(argv[++i], 1, 24));
      if (o.depth != 8 && o.depth != 24) fail("this display offers depths 8 and 24, not " + std::to_string(o.depth));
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
      if (t.size() != 6 || *end) fail("the background is six hexadecimal digits RRGGBB: " + t);
      o.background = RGB((v >> 16) & 255, (v >> 8) & 255, v & 255);
    } else if (a == "--mono") {
      need(1);
      o.mono = argv[++i];
    } else if (a == "--plot") {
      need(1);
      o.plot = argv[++i];
    } else {
      fail("unknown option " + a);
    }
  }
  if (argc - i != 5) fail("usage: imgdraw [--depth 8|24] [--mode 0-3] [--rgb R G B] [--background RRGGBB] "
                          "[--mono TEXT] [--plot FILE.eps] TYPE IMAGE BAND SCALE OUT.png");
  o.type = static_cast<int>(number(argv[i], 1, 100000));
  o.image = argv[i + 1];
  o.band = static_cast<int>(number(argv[i + 2], 0, 65535));
  char* end = nullptr;
  o.scale = std::strtod(argv[i + 3], &end);
  if (*end || !(o.scale > 0) || o.scale > 1000) fail(std::string("the scale must be above 0: ") + argv[i + 3]);
  o.out = argv[i + 4];
  return o;
}

bool failures() { return message_settings().nonfatal_count > 0 || message_settings().error_count > 0; }

}  // namespace

int main(int argc, char** argv) {
  const options o = parse(argc, argv);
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
  const int width = static_cast<int>(w), height = static_cast<int>(hgt);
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
    result = o.rgb ? plot_image_rgb(o.image.c_str(), o.type, 0, 0, width, height, o.scale, o.scale, start, start,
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
  result = o.rgb ? display_image_rows_rgb(o.image.c_str(), o.type, 0, 0, width, height, o.scale, o.scale, start,
                                          start, o.mode, o.bands[0], o.bands[1], o.bands[2], " ", " ")
                 : display_image_rows(o.image.c_str(), o.type, 0, 0, width, height, o.scale, o.scale, start, start,
                                      o.mode, o.band, 0, 0, " ", o.mono.c_str());
  if (result < 0 || failures()) fail("the image could not be drawn");
  if (!win32_save_client(win, o.out)) fail("cannot write " + o.out);
  display::destroy_canvas_object(win);
  return 0;
}
