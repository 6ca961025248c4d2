// Polylines per second through the canvas drawing operations (draw buffer
// and backing store on) on a 2000 x 2000 canvas, beside cairo's image
// surface drawing the same lines unantialiased at width 1 when it is present.
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "display/canvas/canvas_records.h"
#include "display/canvas/canvas_ops.h"
#include "display/canvas/driver_state.h"
#include "display/canvas/canvas_lines.h"
#include "win32/win32_testing.h"

#ifdef HAVE_CAIRO
#include <cairo.h>
#endif

namespace {

// Times one list of polylines through two renderers. main builds the list once and hands the same
// const reference to ours and then, under HAVE_CAIRO, to theirs, so both draw identical points.
// Each starts its clock after its own setup, stops it after a final flush and returns kLines
// divided by the seconds.
constexpr int kSide = 2000;
constexpr int kLines = 100000;

using Clock = std::chrono::steady_clock;

// The fixed seed makes the list repeat from run to run. Each line is a flat x, y, x, y sequence of
// 2 to 50 points, a random walk clamped to the canvas: x = 1990 with a step of 30 becomes 1999.
std::vector<std::vector<float>> random_lines() {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> count(2, 50), coord(0, kSide - 1), step(-40, 40);
  std::vector<std::vector<float>> lines(kLines);
  for (auto& l : lines) {
    const int n = count(rng);
    int x = coord(rng), y = coord(rng);
    for (int i = 0; i < n; ++i) {
      l.push_back(static_cast<float>(x));
      l.push_back(static_cast<float>(y));
      x = std::clamp(x + step(rng), 0, kSide - 1);
      y = std::clamp(y + step(rng), 0, kSide - 1);
    }
  }
  return lines;
}

double ours(const std::vector<std::vector<float>>& lines) {
  WNDCLASS wc{};
  wc.lpszClassName = "BenchCanvas";
  wc.lpfnWndProc = DefWindowProc;
  RegisterClass(&wc);
  HWND w = CreateWindowEx(0, "BenchCanvas", "", WS_POPUP | WS_VISIBLE, 0, 0, kSide, kSide,
                          nullptr, nullptr, nullptr, nullptr);
  display::set_use_backing_store(1);
  display::set_use_draw_buffer(1);
  display::set_max_buf_points(12000);
  display::set_max_buf_arcs(1500);
  // A canvas that cannot be created shows up as a rate of 0.
  if (display::create_canvas_object(w, 1, 0, 0) != 1) return 0;
  display::select_canvas(1);
  display::set_line_color_all(RGB(200, 0, 0));
  display::set_line_width(1);
  const auto t0 = Clock::now();
  // Two floats make a point, so 100 floats are passed as 50 points.
  for (const auto& l : lines)
    display::canvas_polyline(static_cast<int>(l.size() / 2), l.data(), 1);
  // Flushed before the clock is read, so that lines still buffered count in the time.
  display::flush_line_buffer();
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  display::destroy_canvas_object(w);
  return kLines / s;
}

#ifdef HAVE_CAIRO
double theirs(const std::vector<std::vector<float>>& lines) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSide, kSide);
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_line_width(cr, 1);
  cairo_set_source_rgb(cr, 0.8, 0, 0);
  const auto t0 = Clock::now();
  for (const auto& l : lines) {
    // Whole cairo coordinates lie on pixel edges; the half moves them to pixel centres, so a
    // horizontal line at y = 10 covers exactly 10 to 11.
    cairo_move_to(cr, l[0] + 0.5, l[1] + 0.5);
    for (size_t i = 2; i < l.size(); i += 2) cairo_line_to(cr, l[i] + 0.5, l[i + 1] + 0.5);
    // Stroking also clears the path, so the next polyline starts afresh.
    cairo_stroke(cr);
  }
  cairo_surface_flush(surface);
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return kLines / s;
}
#endif

}  // namespace

int main() {
  const auto lines = random_lines();
  std::printf("canvas_polyline: %.0f polylines/s\n", ours(lines));
#ifdef HAVE_CAIRO
  std::printf("cairo:           %.0f polylines/s\n", theirs(lines));
#else
  std::printf("cairo:           not built (install libcairo2-dev)\n");
#endif
  return 0;
}
