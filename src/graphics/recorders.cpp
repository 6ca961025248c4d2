// Drivers that draw nothing: the picture-change watcher and the
// graphics-file capture device, and the driver table the programs use.
#include <algorithm>
#include <cstring>

#include "graphics/devices.h"
#include "graphics/igl.h"
#include "graphics/pictures.h"
#include "host/display_settings.h"
#include "host/graphics_files.h"

IglDriver screen_driver();

namespace {
float real_at(const void* data, int index) {
  float v;
  std::memcpy(&v, static_cast<const char*>(data) + 4 * index, 4);
  return v;
}

void move_to(const void* data, int stale) {
  IglCmn& g = iglcmn();
  g.dev_x = real_at(data, 0), g.dev_y = real_at(data, 1);
  g.dev_pos_stale = stale;
}

void point_input(const int& op, const int&, int& nout, int* keys, float* xy, int&) {
  nout = 0;
  if (op == 3 || op == 7) keys[0] = 0, xy[0] = iglcmn().dev_x, xy[1] = iglcmn().dev_y, nout = 1;
}

void watch_graphics(const int& op, const int&, void* data) {
  if (op == 2) {
    PICMCH();
    move_to(data, 0);
  } else if (op == 5) {
    PICMCH();
    iglcmn().dev_x = real_at(data, 0), iglcmn().dev_y = real_at(data, 1);
  } else if (op == 10 || op == 42 || op == 45) {
    PICMCH();
  } else if (op < 2 || op > 45) {
    move_to(data, 1);
  }
}

void watch_output(const int& op, const int&, int*, void*) {
  if (op == 6) iglcmn().error_word = 1;
  else if (op < 2 || op > 14) PICMCH();
}

void capture_control(const int& op, const int&, void*) {
  IglCmn& g = iglcmn();
  if (op == 15) return clocap();
  if (op != 17) return;
  int size[3] = {};
  int d = 0;
  DVISIZ(size, d);
  const float w = size[1] < 1 ? 50000.0f : static_cast<float>(size[1]);
  const float h = size[2] < 1 ? 50000.0f : static_cast<float>(size[2]);
  const float dpi = d < 1 ? 500.0f : static_cast<float>(d);
  g.dev_resolution = std::min(w, h);
  dumtrm();
  g.tek_input_ok = 0, g.dev_pos_stale = 0, g.polar_valid = 0;
  g.dev_panels = 1, g.dev_polyparts = -1, g.fill_flag = 1, g.fill_mode = 1, g.pen_quality = 1, g.dev_fill_mode = 1;
  g.dev_width = g.dev_max_width = w / g.dev_resolution * 100.0f;
  g.dev_height = g.dev_max_height = h / g.dev_resolution * 100.0f;
  g.dev_dashes = 999999999;
  g.text_quality[1] = 1, g.text_quality[2] = 2, g.text_quality[3] = 3, g.text_quality[4] = 3;
  for (int32_t* c : {g.line_colour, g.text_colour, g.marker_colour}) c[0] = 1, c[1] = 0, c[2] = 0;
  const float u = 100.0f / g.dev_resolution;
  g.hw_char_default[0] = 6 * u, g.hw_char_default[1] = 10 * u, g.hw_char_default[2] = 4 * u;
  g.hw_char_default[3] = 4 * u;
  g.hw_char[0] = 10, g.hw_char[1] = 4 * u, g.hw_char[2] = 4 * u;
  g.hw_char_width = 6;
  g.dev_height_cm = g.dev_resolution / dpi * 2.54f;
  g.dev_text_caps[0] = g.dev_text_caps[1] = 1;
  g.dev_text_cap3 = 1;
  g.dev_font_max = 1;
  g.txenv_state[0] = 1;
}

void capture_graphics(const int& op, const int&, void* data) {
  if (op == 2) move_to(data, 0);
  else if (op < 3 || op > 29) move_to(data, 1);
}

void capture_output(const int& op, const int& value, int* codes, void* data) {
  IglCmn& g = iglcmn();
  if (op == 3) g.text_angle = real_at(data, 0);
  else if (op == 4) g.text_slant = real_at(data, 0);
  else if (op == 5) {
    igl_text_size(value, data);
    g.hw_char_width *= g.dev_resolution / 100.0f;
    g.hw_char[0] *= g.dev_resolution / 100.0f;
  } else if (op == 7) {
    std::copy(codes, codes + 3, g.text_colour);
  }
}
}  // namespace

void clocap() {
  IglCmn& g = iglcmn();
  if (!g.capture_open) return igl_fail(1, 159, 21);
  CPCLOS(0);
  g.capture_open = 0;
  g.capture_on = 0;
}

void igl_install_drivers() {
  igl_set_driver(100, screen_driver());
  igl_set_driver(106, {capture_control, point_input, capture_graphics, capture_output, nullptr});
  igl_set_driver(108, {nullptr, point_input, watch_graphics, watch_output, nullptr});
  igl_install_terminal_drivers();
}
