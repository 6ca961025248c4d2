// Settings of the display driver from the environment: switches, numbers,
// the canvas colour and the crosshair colour.
#pragma once
#include <cstdint>

namespace display {

std::int32_t read_canvas_color();  // 1 dark, 0 light
std::int32_t read_use_backing_store();
std::int32_t read_use_draw_buffer();
std::int32_t read_max_buf_points();
std::int32_t read_max_buf_arcs();
std::int32_t read_mdi_app();
std::int32_t read_geometric_pen();
std::int32_t read_dynamic_pan();
std::int32_t read_crosshair_color();  // a pixel value
std::int32_t read_pan_zoom();
std::int32_t read_window_stats();

// The canvas colour answered in the host's alternate mode (1 at start).
void set_canvas_color_preset(std::int32_t dark);

// Reads the nine settings of the driver's start, in their order, into the
// driver state.
void read_driver_settings();

}  // namespace display
