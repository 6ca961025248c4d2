// The modal input loop through which driver requests wait for the user,
// the message pumps that keep the screen alive between requests, and the
// records of a new window's size and place.
#pragma once
#include <cstdint>

#include "display/bridge/driver_lists.h"
#include "display/bridge/modal_events.h"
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
// Dispatches what is queued, never waits.
void pump_messages();
// Drops queued mouse-button messages.
void flush_mouse_messages();

}  // namespace display
