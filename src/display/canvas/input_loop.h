// The modal input loop through which driver requests wait for the user,
// the message pumps that keep the screen alive between requests, and the
// placement of new canvas windows on the screen.
#pragma once
#include <cstdint>

#include "display/bridge/driver_lists.h"
#include "win32/win32.h"

namespace display {

// Size of a new window: kind 1 = the height is the outer height, any other
// kind = a menu bar's height is added.
struct window_size {
  std::int32_t kind;
  std::int32_t width;
  std::int32_t height;
};

// Where a new window goes: code -99999 unset, -1 cascade, 0 absolute,
// 1 to 6 relative to a reference, 11 to 19 alignment points.
struct window_placement {
  std::int32_t code;
  std::int32_t x, y;
  std::int32_t reference;
  std::int32_t anchor;
  std::int32_t dx, dy;
};

// Dispatches messages until a handler posts an input event; returns it.
void wait_for_input(std::int16_t* canvas, std::int16_t* key, std::int16_t* x, std::int16_t* y);
void post_input_event(std::int16_t canvas, std::int16_t key, std::int16_t x, std::int16_t y);
// Dispatches what is queued, never waits.
void pump_messages();
// Drops queued mouse-button messages.
void flush_mouse_messages();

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
