// Sliders: a horizontal scroll-bar control between labels of its lowest and
// highest value, holding a whole number or a real number moved in steps.
#pragma once
#include <cstdint>

#include "display/bridge/driver_lists.h"
#include "win32/win32.h"

namespace display {

constexpr int kSliderList = 2;
constexpr std::int16_t kSliderTag = 89;

struct SliderRecord {
  std::int16_t bar = 0;
  std::int32_t form = 0;
  HWND window = nullptr;
  std::int32_t whole = 0;
  float value = 0, low = 0, high = 0, step = 0;
  std::int32_t position = 0, range_low = 0, range_high = 0, position_step = 0;
  std::int16_t low_label = 0, high_label = 0;
  std::int16_t tag = kSliderTag;
};

DriverStatus slider_add(int form, std::int16_t bar, int whole, float low, float high, float step,
                        float value);
DriverStatus slider_add_labels(int form, std::int16_t low_label, std::int16_t high_label,
                               std::int16_t bar, int row, int column, int width);
DriverStatus slider_scroll(HWND bar, int code, int thumb);
DriverStatus slider_set_value(int form, std::int16_t bar, float value);
DriverStatus slider_get_value(int form, std::int16_t bar, float* value);
// The value as text into `buffer` of `size` bytes.
DriverStatus slider_get_text(int form, std::int16_t bar, char* buffer, int size);
DriverStatus sliders_destroy(int form);
int slider_is_member(int control);
int slider_is_low_label(int control);
// 1 for the bar or the high-value label of a slider of the form.
int is_slider_bar_or_high_label(int form, int control);

}  // namespace display
