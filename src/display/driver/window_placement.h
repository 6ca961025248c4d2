// The placement of new canvas windows on the screen.
#pragma once
#include <cstdint>

#include "display/canvas/input_loop.h"

namespace display {

DriverStatus default_window_size(int code, window_size* size);
// The outer rectangle of a new window; may rewrite the size record.
DriverStatus initial_window_rect(window_size* size, const window_placement* placement, RECT* rect);
// Helpers, exposed for the tests of placement.
void outer_window_size(window_size* size, std::int16_t* w, std::int16_t* h);
DriverStatus window_position(const window_placement* placement, std::int16_t w, std::int16_t h,
                             std::int16_t* x, std::int16_t* y);
std::int16_t next_cascade_position();
DriverStatus reference_anchor(const window_placement* placement, std::int16_t* ax,
                              std::int16_t* ay, std::int16_t* rw, std::int16_t* rh);
DriverStatus place_by_code(int code, std::int16_t ax, std::int16_t ay, std::int16_t rw,
                           std::int16_t rh, std::int16_t ox, std::int16_t oy, std::int16_t w,
                           std::int16_t h, std::int16_t* x, std::int16_t* y);

}  // namespace display
