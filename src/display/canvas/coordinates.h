// Conversion between page or map coordinates, kernel units and the device
// pixels of a canvas's drawing window, with the canvas's transformations:
// K the kernel forward transformation stored as K11, K21, K12, K22, K13,
// K23 (Ki its inverse, the same way), M the map-to-page transformation
// stored as M11, M12, M13, M21, M22, M23 (Mi its inverse).
#pragma once
#include <cstdint>

#include "win32/win32.h"

namespace display {

struct PixelScale {
  float f;          // pixels per kernel unit: the smaller client side / 100
  std::int16_t height;  // client height H
};
struct DevicePoint {
  std::int16_t column, row;
};
struct PagePoint {
  float x, y;
};
struct MapPoint {
  double x, y;
};

PixelScale canvas_scale(HWND window);
float canvas_min_side(HWND window);
std::int16_t page_length_to_pixels(HWND window, float value, const float k[6]);
DevicePoint page_to_device(HWND window, float x, float y, const float k[6]);
DevicePoint map_to_device(HWND window, double x, double y, const double m[6], const float k[6]);
PagePoint device_to_page(HWND window, std::int16_t column, std::int16_t row, const float k[6],
                         const float ki[6]);
MapPoint device_to_map(HWND window, std::int16_t column, std::int16_t row, const float k[6],
                       const float ki[6], const double mi[6]);
DevicePoint world_to_device(HWND window, int units, double x, double y, const double m[6],
                            const float k[6]);
MapPoint device_to_world(HWND window, int units, std::int16_t column, std::int16_t row,
                         const float k[6], const float ki[6], const double mi[6]);
std::int16_t length_to_pixels(HWND window, int units, float length, const double m[6],
                              const float k[6]);

}  // namespace display
