// Segments per second through the kernel's LINE and PANEL, with clipping
// on, solid and dashed, drawn by the screen driver on a 2000 x 2000 canvas,
// beside cairo's image surface drawing the same lines and panels
// unantialiased at width 1 with the same clip rectangle and dashes when it
// is present.
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "display/canvas/canvas_records.h"
#include "display/bridge/display_calls.h"
#include "display/canvas/driver_state.h"
#include "display/canvas/canvas_lines.h"
#include "display/canvas/palette.h"
#include "graphics/devices.h"
#include "graphics/file_units.h"
#include "graphics/igl.h"
#include "win32/win32_testing.h"

#ifdef HAVE_CAIRO
#include <cairo.h>
#endif

namespace {

constexpr int kSide = 2000;
constexpr int kLines = 100000;
constexpr int kPanels = 10000;
constexpr float kClip[4] = {5, 95, 5, 95};  // GDU: x min, x max, y min, y max
constexpr int kDashPattern = 2;

using Clock = std::chrono::steady_clock;

struct Shape {
  std::vector<float> x, y;  // GDU
};

// Each shape is a random walk: a start anywhere in 0 to 100, then steps of up to 2 GDU on each
// axis. The fixed seed repeats the same shapes on every run, so figures can be compared.
std::vector<Shape> random_shapes(int count, int min_points, int max_points, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> n_points(min_points, max_points);
  std::uniform_real_distribution<float> coord(0, 100), step(-2, 2);
  std::vector<Shape> shapes(static_cast<size_t>(count));
  for (Shape& s : shapes) {
    const int n = n_points(rng);
    float x = coord(rng), y = coord(rng);
    for (int i = 0; i < n; ++i) {
      s.x.push_back(x), s.y.push_back(y);
      // Clamping keeps the walk on the canvas; from 99 a step of 1.5 lands on 100, not 100.5.
      x = std::clamp(x + step(rng), 0.0f, 100.0f);
      y = std::clamp(y + step(rng), 0.0f, 100.0f);
    }
  }
  return shapes;
}

// A line of n points has n - 1 segments, while a panel has n because its closing edge counts: five
// points make 4 or 5. Both sides divide this same total by their time, so clipped segments count
// too.
long segments(const std::vector<Shape>& lines, const std::vector<Shape>& panels) {
  long n = 0;
  for (const Shape& s : lines) n += static_cast<long>(s.x.size()) - 1;
  for (const Shape& s : panels) n += static_cast<long>(s.x.size());
  return n;
}

void screen_resize(const int& width, const int& height, const int&) {
  float size[2] = {static_cast<float>(width), static_cast<float>(height)};
  DXXXX(35, 0, size);
}

// Sets up the palette, driver, window and canvas before the clock starts, so only drawing is
// timed. Returns 0 if the canvas cannot be created.
double ours(const std::vector<Shape>& lines, const std::vector<Shape>& panels, bool dashed) {
  display::set_up_palette(CreateWindowEx(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
  display::display_calls() = display::default_display_calls();
  UIOINI();
  igl_install_drivers();
  int type = 9999;
  NEWDEV(type, 1);
  WNDCLASS wc{};
  wc.lpszClassName = "BenchKernelCanvas";
  wc.lpfnWndProc = DefWindowProc;
  RegisterClass(&wc);
  HWND w = CreateWindowEx(0, "BenchKernelCanvas", "", WS_POPUP | WS_VISIBLE, 0, 0, kSide, kSide, nullptr, nullptr,
                          nullptr, nullptr);
  display::set_use_backing_store(1);
  display::set_use_draw_buffer(1);
  if (display::create_canvas_object(w, 2, 0, 0) != 1) return 0;
  // The canvas has to be selected before the resize and the kernel calls below, which do not name
  // the canvas they are meant for.
  display::select_canvas(2);
  screen_resize(kSide, kSide, 2);
  GDUNIT();
  // Window and viewport both run from 0 to 100, so the shapes' coordinates serve directly as GDU.
  WINDOW(0, 100, 0, 100);
  VWPORT(0, 100, 0, 100);
  EDGE(kClip[0], kClip[1], kClip[2], kClip[3]);
  CLIP();
  DASHPT(dashed ? kDashPattern : 0);
  const auto t0 = Clock::now();
  for (const Shape& s : lines) {
    int n = static_cast<int>(s.x.size());
    LINE(n, s.x.data(), s.y.data());
  }
  for (const Shape& s : panels) PANEL(static_cast<int>(s.x.size()), s.x.data(), s.y.data());
  // Flushed before the clock is read, so that lines still held in the buffer are part of the
  // measured time.
  display::flush_line_buffer();
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  // A kernel error is only reported on stderr; the speed is still returned.
  if (const int err = IERRNM(1)) std::fprintf(stderr, "kernel error %d\n", err);
  display::destroy_canvas_object(w);
  return static_cast<double>(segments(lines, panels)) / seconds;
}

#ifdef HAVE_CAIRO
// Draws the same shapes with the path built point by point, scaling each coordinate to pixels
// inside the timed loops. Every shape needs at least one point, since element 0 is read
// unconditionally.
double theirs(const std::vector<Shape>& lines, const std::vector<Shape>& panels, bool dashed) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSide, kSide);
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_line_width(cr, 1);
  cairo_set_source_rgb(cr, 0.8, 0, 0);
  // 2000 pixels over 100 GDU makes 20 pixels per GDU.
  const double px = kSide / 100.0;
  // cairo wants a corner with width and height, so the minimum and maximum pairs are converted: 5
  // to 95 GDU becomes a start at 100 and an extent of 1800 pixels.
  cairo_rectangle(cr, kClip[0] * px, kClip[2] * px, (kClip[1] - kClip[0]) * px, (kClip[3] - kClip[2]) * px);
  cairo_clip(cr);
  // At 20 pixels per GDU this is 16 pixels on and 8 off. Dashes affect strokes only, so the filled
  // panels look the same in both modes.
  const double dashes[2] = {0.8 * px, 0.4 * px};
  if (dashed) cairo_set_dash(cr, dashes, 2, 0);
  const auto t0 = Clock::now();
  for (const Shape& s : lines) {
    cairo_move_to(cr, s.x[0] * px, s.y[0] * px);
    for (size_t i = 1; i < s.x.size(); ++i) cairo_line_to(cr, s.x[i] * px, s.y[i] * px);
    // Stroking also clears the path, so the next line starts afresh and each one is drawn by its
    // own call.
    cairo_stroke(cr);
  }
  for (const Shape& s : panels) {
    cairo_move_to(cr, s.x[0] * px, s.y[0] * px);
    for (size_t i = 1; i < s.x.size(); ++i) cairo_line_to(cr, s.x[i] * px, s.y[i] * px);
    cairo_close_path(cr);
    cairo_fill(cr);
  }
  // Completes any pending drawing before the clock is read, matching the flush on the kernel side.
  cairo_surface_flush(surface);
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return static_cast<double>(segments(lines, panels)) / seconds;
}
#endif

}  // namespace

// An argument "solid" or "dashed" runs that kind alone (for profiling).
int main(int argc, char** argv) {
  // Left empty, both kinds run; a word other than the two names matches neither, and nothing is
  // printed.
  const std::string only = argc > 1 ? argv[1] : "";
  // The minimums of 2 and 3 points guarantee at least one segment in a line and three edges in a
  // panel. Both kinds and both drawers share these shapes.
  const auto lines = random_shapes(kLines, 2, 50, 7);
  const auto panels = random_shapes(kPanels, 3, 20, 11);
  for (bool dashed : {false, true}) {
    const char* kind = dashed ? "dashed" : "solid";
    if (!only.empty() && only != kind) continue;
    std::printf("kernel + screen (%s): %.0f segments/s\n", kind, ours(lines, panels, dashed));
#ifdef HAVE_CAIRO
    std::printf("cairo (%s):           %.0f segments/s\n", kind, theirs(lines, panels, dashed));
#else
    std::printf("cairo:                 not built (install libcairo2-dev)\n");
#endif
  }
  return 0;
}
