// The switch of the drawing entries: while active they record their
// primitives into the feature being captured, starting with its
// attributes while those are pending; polylines are scaled to the capture
// size. Feature capture (above the display system) sets the switch and the
// routines that record; each answers 1 recorded, 0 not.
#pragma once
#include <cstdint>

namespace display {

struct CaptureSwitch {
  std::int32_t active = 0;
  std::int32_t attrs_pending = 0;
  std::int32_t width = 0, height = 0;
  int (*simple_command)(int opcode, int value) = nullptr;
  int (*two_point_command)(int opcode, int x1, int y1, int x2, int y2) = nullptr;
  int (*multi_point_command)(int opcode, int n, const std::int32_t* points) = nullptr;
};
CaptureSwitch& capture_switch();

}  // namespace display
