// Ghostscript rendering a map drawing (N polylines of 20 points in black
// and in colours given as red, green and blue, and N/10 filled polygons)
// written as device-2 PostScript through the metafile layer, beside cairo's
// PostScript surface drawing the same picture, at 10 000 and 100 000
// lines by default. Each file is rendered at 100 dpi to 24-bit colour,
// alternating the sides; prints best and median seconds, the ratio and the
// peak memory of Ghostscript on each, with the machine's load. --before DIR
// writes the drawing once more with the procedure sets of DIR (another
// version of share/plot), renders it as a third side and compares its
// pixels with ours under the PostScript colour model. --hairlines draws
// every line in black and no polygons: one line state for the whole map.
//   ps_render [--lines N]... [--runs R] [--before DIR] [--hairlines]
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "commands.h"
#include "drawing/colour.h"
#include "mapcomp/layout.h"
#include "plot/metafile/metafile.h"
#include "plot/shared/options.h"

#ifdef HAVE_CAIRO
#include <cairo-ps.h>
#include <cairo.h>
#endif

namespace fs = std::filesystem;

namespace {

constexpr int kLinePoints = 20, kPolygonPoints = 12;
constexpr double kPage = 8.0;  // inches

// A line or polygon in inches and its colour (red, green, blue 0..255;
// black is written as the pen of black ink).
struct Shape {
  std::vector<double> xy;
  int r, g, b;
  bool black;
};

std::vector<Shape> make_drawing(int lines, bool hairlines) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> at(0.5, kPage - 0.5), step(-0.05, 0.05);
  const int colours[4][3] = {{0, 0, 0}, {200, 30, 30}, {30, 120, 200}, {90, 160, 60}};
  std::vector<Shape> d;
  for (int i = 0; i < lines; ++i) {
    Shape s{{}, 0, 0, 0, hairlines || i % 4 == 0};
    const int* c = colours[hairlines ? 0 : i % 4];
    s.r = c[0], s.g = c[1], s.b = c[2];
    double x = at(rng), y = at(rng);
    for (int k = 0; k < kLinePoints; ++k, x += step(rng), y += step(rng)) s.xy.insert(s.xy.end(), {x, y});
    d.push_back(std::move(s));
  }
  return d;
}

std::vector<Shape> make_fills(int count) {
  std::mt19937 rng(13);
  std::uniform_real_distribution<double> at(0.5, kPage - 0.5);
  std::vector<Shape> d;
  for (int i = 0; i < count; ++i) {
    Shape s{{}, 180, 210, 240, false};
    if (i % 2) s.r = 230, s.g = 220, s.b = 170;
    const double cx = at(rng), cy = at(rng);
    for (int k = 0; k < kPolygonPoints; ++k) {
      const double a = k * 2 * M_PI / kPolygonPoints;
      s.xy.insert(s.xy.end(), {cx + 0.1 * std::cos(a), cy + 0.1 * std::sin(a)});
    }
    d.push_back(std::move(s));
  }
  return d;
}

// The drawing through the metafile layer as device-2 PostScript.
void ours(const std::vector<Shape>& fills, const std::vector<Shape>& lines, const std::string& path) {
  opt_reset();
  int status = 0;
  PGEEXT(0.0f, 0.0f, static_cast<float>(kPage), static_cast<float>(kPage));
  std::string name = path;
  UPDMETA(2, name.data(), static_cast<int>(name.size()), status);
  int p[17] = {};
  float units = 0;
  UPDINI(p[0], p[1], units, p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11], p[12], p[13], p[14], p[15],
         p[16]);
  auto dev = [&](double v) { return static_cast<std::int32_t>(v * units); };
  std::vector<std::int32_t> pts;
  std::int32_t colour[3];
  clrvalues black;  // black ink: a process grey
  black.pen = -1;
  black.k = CLR_FULL;
  for (const Shape& s : fills) {
    RGBCLR(static_cast<float>(s.r), static_cast<float>(s.g), static_cast<float>(s.b), 0.0f, colour, status);
    UPDSFC(colour);
    pts.clear();
    for (double v : s.xy) pts.push_back(dev(v));
    UPDPGN(kPolygonPoints, pts.data());
  }
  for (const Shape& s : lines) {
    if (s.black) clr_pack(black, colour);
    else RGBCLR(static_cast<float>(s.r), static_cast<float>(s.g), static_cast<float>(s.b), 0.0f, colour, status);
    UPDSLC(colour);
    pts.clear();
    for (double v : s.xy) pts.push_back(dev(v));
    UPDPLN(kLinePoints, pts.data());
  }
  UPDCLS();
}

#ifdef HAVE_CAIRO
// The same picture on cairo's PostScript surface, a letter page, lines
// 0.72 points wide.
void cairo_picture(const std::vector<Shape>& fills, const std::vector<Shape>& lines, const std::string& path) {
  cairo_surface_t* surface = cairo_ps_surface_create(path.c_str(), 612, 792);
  cairo_t* cr = cairo_create(surface);
  cairo_translate(cr, 0, 792);
  cairo_scale(cr, 72, -72);
  auto trace = [&](const Shape& s) {
    cairo_move_to(cr, s.xy[0], s.xy[1]);
    for (size_t i = 2; i < s.xy.size(); i += 2) cairo_line_to(cr, s.xy[i], s.xy[i + 1]);
  };
  for (const Shape& s : fills) {
    cairo_set_source_rgb(cr, s.r / 255.0, s.g / 255.0, s.b / 255.0);
    trace(s);
    cairo_close_path(cr);
    cairo_fill(cr);
  }
  cairo_set_line_width(cr, 0.01);
  for (const Shape& s : lines) {
    cairo_set_source_rgb(cr, s.r / 255.0, s.g / 255.0, s.b / 255.0);
    trace(s);
    cairo_stroke(cr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
}
#endif

std::vector<std::string> render(const std::string& ps, const std::string& out, bool fast_colour = false) {
  std::vector<std::string> a{"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=png16m", "-r100"};
  if (fast_colour) a.push_back("-dUseFastColor");
  a.push_back("-sOutputFile=" + out);
  a.push_back(ps);
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  int runs = 5;
  std::string before;
  bool hairlines = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--lines") == 0 && i + 1 < argc) sizes.push_back(std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--before") == 0 && i + 1 < argc) before = fs::absolute(argv[++i]).string();
    else if (std::strcmp(argv[i], "--hairlines") == 0) hairlines = true;
    else {
      std::fprintf(stderr, "usage: ps_render [--lines N]... [--runs R] [--before DIR] [--hairlines]\n");
      return 2;
    }
  }
  if (sizes.empty()) sizes = {10000, 100000};
  if (runs < 1) return 2;
  if (!bench::run("command -v gs")) {
    std::fprintf(stderr, "ps_render: Ghostscript (gs) is not installed\n");
    return 1;
  }
  const fs::path dir = fs::temp_directory_path() / ("ps_render." + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path here = fs::current_path();
  std::printf("load %s\n", bench::load().c_str());
  int rc = 0;
  for (int n : sizes) {
    const std::vector<Shape> lines = make_drawing(n, hairlines), fills = make_fills(hairlines ? 0 : n / 10);
    const std::string mine = (dir / "ours.ps").string(), earlier = (dir / "before.ps").string();
    const std::string theirs = (dir / "cairo.ps").string();
    ours(fills, lines, mine);
    if (!before.empty()) {
      fs::current_path(before);
      ours(fills, lines, earlier);
      fs::current_path(here);
    }
#ifdef HAVE_CAIRO
    cairo_picture(fills, lines, theirs);
#endif
    bench::Side own, peer, old;
    for (int r = 0; r < runs; ++r) {
      own.add(bench::measure(render(mine, (dir / "ours.png").string())));
#ifdef HAVE_CAIRO
      peer.add(bench::measure(render(theirs, (dir / "cairo.png").string())));
#endif
      if (!before.empty()) old.add(bench::measure(render(earlier, (dir / "before.png").string())));
    }
    const std::string what = std::to_string(n) + " lines, gs 100 dpi";
#ifdef HAVE_CAIRO
    bench::print_sides(what, own, peer);
    if (!before.empty()) bench::print_sides(std::to_string(n) + " lines, before", old, peer);
#else
    std::printf("%-28s ours %8.4f s (median %8.4f, %6.1f MB); cairo not found (libcairo2-dev): no peer\n",
                what.c_str(), own.best(), own.median(), own.peak_mb);
    if (!before.empty()) std::printf("%-28s before %8.4f s (median %8.4f)\n", "", old.best(), old.median());
#endif
    std::printf("%-28s our file %.1f MB, cairo's %.1f MB\n", "", fs::file_size(mine) / 1e6,
                fs::exists(theirs) ? fs::file_size(theirs) / 1e6 : 0.0);
    if (!before.empty()) {
      const std::string a = (dir / "a.png").string(), b = (dir / "b.png").string();
      const bool same = bench::measure(render(mine, a, true)).seconds >= 0 &&
                        bench::measure(render(earlier, b, true)).seconds >= 0 && bench::run("cmp " + a + " " + b);
      std::printf("%-28s pixels beside the earlier procedure sets: %s\n", "", same ? "identical" : "DIFFERENT");
      if (!same) rc = 1;
    }
    if (own.failed) rc = 1;
  }
  std::printf("load %s\n", bench::load().c_str());
  if (!std::getenv("PS_RENDER_KEEP")) fs::remove_all(dir);
  return rc;
}
