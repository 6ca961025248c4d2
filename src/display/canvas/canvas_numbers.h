// The driver interface names the default canvas, the one VKWININIT opened,
// by number 9999, and counts window types and units from 1; internally
// canvases keep their own numbers and the codes count from 0.
#pragma once

namespace display {

constexpr int kDefaultCanvasId = 9999;

int get_default_canvas();
void set_default_canvas(int number);
void select_default_canvas(int number);
int driver_to_canvas_number(int number);
int canvas_to_driver_number(int number);
int window_type_from_driver(int type);
int window_type_to_driver(int type);
int units_from_driver(int units);

}  // namespace display
