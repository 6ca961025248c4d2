// Test driver of the CGM drawing bridge: measures a metafile's extent, or
// draws it through the graphics kernel's metafile device onto an output of
// the metafile layer.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "cgm/interp/interp.h"
#include "graphics/devices.h"
#include "graphics/file_units.h"
#include "graphics/igl.h"
#include "graphics/stroke_store.h"
#include "mapcomp/layout.h"
#include "support/plot_device.h"
#include "support/tool_usage.h"
#include "vkbase/messages.h"

namespace {

const char kUsage[] =
    "usage: cgmdraw --measure FILE\n"
    "       cgmdraw CODE OUT FILE [SCALE X Y] [--page W H]\n"
    "  --measure  print the extent of FILE's last picture in inches (x1 y1 x2 y2)\n"
    "             and the bridge's result\n"
    "  CODE       output device code of the metafile layer (2 to 8)\n"
    "  OUT        output file\n"
    "  SCALE X Y  placement on the page in inches (1 0 0 by default)\n"
    "  --page W H page size in inches (8.5 by 11 by default)\n";

int usage(const char* problem) {
  std::fprintf(stderr, "cgmdraw: %s\n%s", problem, kUsage);
  return 2;
}

bool number(const char* text, double& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtod(text, &end);
  return end != text && *end == '\0' && errno == 0;
}

bool readable(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

int measure(const char* path) {
  if (!readable(path)) {
    std::fprintf(stderr, "cgmdraw: cannot read \"%s\": %s\n", path, std::strerror(errno));
    return 1;
  }
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int r = cgx_draw_file(path, 1, 0, 0, x1, y1, x2, y2, 1);
  if (r != 0) {
    std::fprintf(stderr, "cgmdraw: \"%s\" could not be measured (the bridge stopped at step %d)\n", path, r);
    return 1;
  }
  // The interpreter reports what it cannot read and goes on: the extent it
  // measured is then not the file's.
  const MessageSettings& m = message_settings();
  if (m.nonfatal_count > 0 || m.error_count > 0) {
    std::fprintf(stderr, "cgmdraw: measuring \"%s\" reported failures\n", path);
    return 1;
  }
  std::printf("%.4f %.4f %.4f %.4f\n", x1, y1, x2, y2);
  return 0;
}

std::string number_text(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

// Open OUT on the page, select the kernel's metafile device with the world
// in inches on the page, draw, and close. A failed drawing leaves no output.
int draw(int code, const std::string& out, const char* path, const double* place, const double* page) {
  const float w = static_cast<float>(page[0]), h = static_cast<float>(page[1]);
  PGEEXT(0.0f, 0.0f, w, h);
  std::string error;
  if (!plot_output_open(code, out, "",
                        {"PAGX1 0", "PAGY1 0", "PAGX2 " + number_text(w), "PAGY2 " + number_text(h)}, error)) {
    std::fprintf(stderr, "cgmdraw: %s\n", error.c_str());
    return 1;
  }
  UIOINI();
  INIFNT();  // the stroke font the kernel's text draws with
  int type = 1041;
  NEWDEV(type, 1);
  const int open_error = IERRNM(1);
  bool ok = open_error == 0 && type == 1041;
  int result = 0;
  if (ok) {
    const IglCmn& g = iglcmn();
    GDUNIT();
    // The page, w by h inches, from the device's corner: a device larger
    // than the page (the WMF and EMF drivers' is 100 inches square) draws
    // it at its own size. dev_height_cm is the length of 100 GDU.
    const float per_inch = 254.0f / g.dev_height_cm;
    WINDOW(0.0f, w, 0.0f, h);
    VWPORT(0.0f, std::min(w * per_inch, g.dev_width), 0.0f, std::min(h * per_inch, g.dev_height));
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    result = cgx_draw_file(path, place[0], place[1], place[2], x1, y1, x2, y2, 0);
  }
  int none[3] = {};
  DDCNTL(15, 0, none);
  const MessageSettings& m = message_settings();
  if (!ok) {
    std::fprintf(stderr, "cgmdraw: the metafile device could not be opened on \"%s\" (kernel error %d)\n",
                 out.c_str(), open_error);
  } else if (result != 0) {
    std::fprintf(stderr, "cgmdraw: \"%s\" could not be drawn (the bridge stopped at step %d)\n", path, result);
  } else if (m.nonfatal_count > 0 || m.error_count > 0) {
    std::fprintf(stderr, "cgmdraw: drawing \"%s\" reported failures\n", path);
  } else if (!std::filesystem::exists(out)) {
    std::fprintf(stderr, "cgmdraw: nothing was written to \"%s\"\n", out.c_str());
  } else {
    return 0;
  }
  std::remove(out.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  tool_usage::help(argc, argv, kUsage);
  if (argc == 3 && std::strcmp(argv[1], "--measure") == 0) return measure(argv[2]);
  if (argc < 4) return usage("too few arguments");
  double code = 0;
  if (!number(argv[1], code) || code < 2 || code > 8 || code != static_cast<int>(code))
    return usage("the device code must be one of the metafile layer's, 2 to 8");
  int at = 4;
  double place[3] = {1, 0, 0}, page[2] = {8.5, 11};
  if (at < argc && std::strcmp(argv[at], "--page") != 0) {
    if (argc - at < 3) return usage("SCALE needs X and Y");
    for (double& v : place)
      if (!number(argv[at++], v)) return usage("SCALE, X and Y must be numbers");
    if (!(place[0] > 0)) return usage("SCALE must be above 0");
  }
  if (at < argc) {
    if (std::strcmp(argv[at], "--page") != 0 || argc - at != 3) return usage("unexpected arguments");
    for (int k = 0; k < 2; ++k)
      if (!number(argv[at + 1 + k], page[k]) || !(page[k] > 0)) return usage("the page size must be above 0");
  }
  if (!readable(argv[3])) {
    std::fprintf(stderr, "cgmdraw: cannot read \"%s\": %s\n", argv[3], std::strerror(errno));
    return 1;
  }
  return draw(static_cast<int>(code), argv[2], argv[3], place, page);
}
