// Test driver of the CGM drawing bridge: measures a metafile's extent, or
// draws it onto an output of the metafile layer.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cgm/interp.h"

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
  std::printf("%.4f %.4f %.4f %.4f\n%d\n", x1, y1, x2, y2, r);
  if (r != 0) {
    std::fprintf(stderr, "cgmdraw: \"%s\" could not be measured (the bridge stopped at step %d)\n", path, r);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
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
  // The bridge draws through the graphics kernel, which reaches the
  // metafile layer only through its metafile device; without it nothing
  // could reach OUT, so nothing is opened.
  std::fprintf(stderr,
               "cgmdraw: drawing to an output needs the graphics kernel's metafile device (1041), which this "
               "build lacks; \"%s\" was not written\n",
               argv[2]);
  return 1;
}
