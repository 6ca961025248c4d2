// Canvas coordinate conversion. The client area is read at every call, so
// a resized window converts with its new size at once; truncation is
// toward zero throughout.
#include "display/canvas/coordinates.h"

#include <algorithm>

#include "display/bridge/xlib.h"

namespace display {
namespace {
// Stored positions of the kernel coefficients.
enum { K11, K21, K12, K22, K13, K23 };
// Stored positions of the map coefficients.
enum { M11, M12, M13, M21, M22, M23 };

// A failed query yields an empty rectangle, so the callers see zero scale and zero height instead
// of leftover values.
RECT client(HWND window) {
  RECT r{0, 0, 0, 0};
  if (!get_client_rect(window, &r)) r = RECT{0, 0, 0, 0};
  return r;
}
}  // namespace

// The shorter side spans 100 page units, which keeps the scale equal on both axes. An 800 by 600
// client area gives 6 pixels per unit and height 600.
PixelScale canvas_scale(HWND window) {
  RECT r = client(window);
  return PixelScale{static_cast<float>(std::min(r.right, r.bottom)) / 100.0f,
                    static_cast<std::int16_t>(r.bottom)};
}

float canvas_min_side(HWND window) {
  RECT r = client(window);
  return static_cast<float>(std::min(r.right, r.bottom));
}

// Only the vertical kernel terms K22 and K23 are applied, and the result is not flipped against
// the window height.
std::int16_t page_length_to_pixels(HWND window, float value, const float k[6]) {
  PixelScale s = canvas_scale(window);
  return static_cast<std::int16_t>((k[K22] * value + k[K23]) * s.f);
}

DevicePoint page_to_device(HWND window, float x, float y, const float k[6]) {
  PixelScale s = canvas_scale(window);
  float X = k[K11] * x + k[K12] * y + k[K13];
  float Y = k[K21] * x + k[K22] * y + k[K23];
  // Device rows grow downward, so y is taken from the height after truncation. With an identity
  // kernel, scale 6 and height 600, y = 10.3 gives 600 - 61 = 539; truncating after the
  // subtraction would give 538.
  return DevicePoint{static_cast<std::int16_t>(static_cast<int>(s.f * X)),
                     static_cast<std::int16_t>(s.height - static_cast<int>(s.f * Y))};
}

// The map step runs in double and narrows to float only for page coordinates, so large map values
// lose less precision.
DevicePoint map_to_device(HWND window, double x, double y, const double m[6], const float k[6]) {
  double px = m[M11] * x + m[M12] * y + m[M13];
  double py = m[M21] * x + m[M22] * y + m[M23];
  return page_to_device(window, static_cast<float>(px), static_cast<float>(py), k);
}

PagePoint device_to_page(HWND window, std::int16_t column, std::int16_t row, const float k[6],
                         const float ki[6]) {
  PixelScale s = canvas_scale(window);
  // A client area with a zero side has no scale: the page origin.
  if (s.f == 0.0f) return PagePoint{0.0f, 0.0f};
  // The kernel offset is removed here, so only the four linear terms of `ki` are used and its own
  // offsets are not read.
  float d = column / s.f - k[K13];
  float e = (s.height - row) / s.f - k[K23];
  return PagePoint{ki[K11] * d + ki[K12] * e, ki[K21] * d + ki[K22] * e};
}

MapPoint device_to_map(HWND window, std::int16_t column, std::int16_t row, const float k[6],
                       const float ki[6], const double mi[6]) {
  PagePoint p = device_to_page(window, column, row, k, ki);
  // Unlike the kernel inverse, `mi` must carry its own offsets, since M13 and M23 are added here.
  return MapPoint{mi[M11] * p.x + mi[M12] * p.y + mi[M13], mi[M21] * p.x + mi[M22] * p.y + mi[M23]};
}

DevicePoint world_to_device(HWND window, int units, double x, double y, const double m[6],
                            const float k[6]) {
  // Units 1 means map coordinates; every other value is taken as page coordinates, and `m` is then
  // not read.
  if (units == 1) return map_to_device(window, x, y, m, k);
  return page_to_device(window, static_cast<float>(x), static_cast<float>(y), k);
}

MapPoint device_to_world(HWND window, int units, std::int16_t column, std::int16_t row,
                         const float k[6], const float ki[6], const double mi[6]) {
  if (units == 1) return device_to_map(window, column, row, k, ki, mi);
  PagePoint p = device_to_page(window, column, row, k, ki);
  return MapPoint{p.x, p.y};
}

std::int16_t length_to_pixels(HWND window, int units, float length, const double m[6],
                              const float k[6]) {
  // Subtracting the converted origin cancels the offsets of both transforms. Only the column
  // difference counts, so a negative length can give a negative result, and since each end is
  // truncated separately the answer can differ by a pixel from the scaled length.
  DevicePoint a = world_to_device(window, units, length, 0.0, m, k);
  DevicePoint b = world_to_device(window, units, 0.0, 0.0, m, k);
  return static_cast<std::int16_t>(a.column - b.column);
}

}  // namespace display
