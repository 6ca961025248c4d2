// The canvas numbers of the driver interface and the internal ones, and the
// codes of window types and units on both sides.
#include "display/canvas/canvas_numbers.h"

namespace display {
namespace {

int default_canvas = -1;

}  // namespace

int get_default_canvas() { return default_canvas; }
void set_default_canvas(int number) { default_canvas = number; }
void select_default_canvas(int number) { default_canvas = number; }
int driver_to_canvas_number(int number) {
  return number == kDefaultCanvasId ? default_canvas : number;
}
int canvas_to_driver_number(int number) {
  return number == default_canvas && number != -1 ? kDefaultCanvasId : number;
}
int window_type_from_driver(int type) {
  switch (type) {
    case 1: return 0;
    case 2: return 1;
    default: return type;
  }
}
int window_type_to_driver(int type) {
  switch (type) {
    case 0: return 1;
    case 1: return 2;
    default: return type;
  }
}
int units_from_driver(int units) {
  switch (units) {
    case 1: return 0;
    case 2: return 1;
    default: return units;
  }
}

}  // namespace display
