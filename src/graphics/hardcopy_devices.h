// The kernel's hardcopy devices: the metafile device (type 1041, driver
// 107), which hands every operation to the metafile layer in device points,
// and the plot-file device (type 1039, driver 102), which writes the
// drawing into the plot file in inches with pens from its colour table.
#pragma once
#include <cstdint>
#include <cstring>

#include "graphics/igl.h"

// Word `index` of a device operation's array, as a real or an integer.
inline float igl_op_real(const void* data, int index) {
  float v;
  std::memcpy(&v, static_cast<const char*>(data) + 4 * index, 4);
  return v;
}
inline int32_t igl_op_word(const void* data, int index) {
  int32_t v;
  std::memcpy(&v, static_cast<const char*>(data) + 4 * index, 4);
  return v;
}

IglDriver metafile_driver();
IglDriver plot_file_driver();

// Points of the metafile panel buffer: the kernel's longest panel, its
// repeated first point and what clipping adds. Longer panels are refused.
constexpr int METAFILE_PANEL_POINTS = 5010;
// Characters of one text on the plot-file and metafile devices.
constexpr int HARDCOPY_TEXT_CHARS = 320;

// Pens of the plot-file device. Colour records hold a hardware pen, or a
// CMYK colour that becomes the nearest pen of the device's colour table.
void plot_colour_init(int& status);
void plot_colour_map(const int& index, const int32_t* record);
void plot_colour_index(const int32_t* record, int& pen);
void plot_colour_mono(int& status);
void plot_colour_direct_on();
void plot_colour_direct_off();
// Forget the modes and the table (a fresh device state, for tests).
void plot_colour_reset();
