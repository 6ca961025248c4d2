// Drivers that draw nothing: the picture-change watcher and the
// graphics-file capture device, and the driver table the programs use.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/devices.h"
#include "graphics/hardcopy_devices.h"
#include "graphics/igl.h"
#include "graphics/marker_recorder.h"
#include "graphics/pictures.h"
#include "host/display_settings.h"
#include "host/graphics_files.h"
#include "display/driver/drawing_entries.h"
#include "mapslots/records.h"
#include "drawing/colour.h"

// Builds the callback tables for devices 106, 108 and 109, which send no drawing to a screen, and
// registers them with the other drivers in igl_install_drivers. Each table routes control, point
// input, graphics and output calls by an op number. The callbacks share the kernel state in
// iglcmn(), above all the device position, which the graphics callbacks update and point_input
// reads back. The marker recorder also keeps a panel between calls: a start step must come before
// its points, and a closing step sends it out.
IglDriver screen_driver();

namespace {
// The index counts 4-byte reals. The memcpy lets operands arrive as untyped memory of any
// alignment.
float real_at(const void* data, int index) {
  float v;
  std::memcpy(&v, static_cast<const char*>(data) + 4 * index, 4);
  return v;
}

// Callers pass stale 0 after a drawn line (op 2) and 1 for the ops that fall through to a plain
// move.
void move_to(const void* data, int stale) {
  IglCmn& g = iglcmn();
  g.dev_x = real_at(data, 0), g.dev_y = real_at(data, 1);
  g.dev_pos_stale = stale;
}

// Only ops 3 and 7 yield a point: key 0 at the current device position. Other ops report none and
// leave keys and xy untouched.
void point_input(const int& op, const int&, int& nout, int* keys, float* xy, int&) {
  nout = 0;
  if (op == 3 || op == 7) keys[0] = 0, xy[0] = iglcmn().dev_x, xy[1] = iglcmn().dev_y, nout = 1;
}

// PICMCH runs before the position changes, so it still sees the old one. Op 5 sets the position
// but leaves the stale mark as it was; ops from 2 to 45 not named here do nothing.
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

// The marker recorder: a panel grows as it needs, up to the kernel's
// longest panel and its repeated first point.
constexpr size_t kMarkPanelReals = 2 * (IGL_PANEL_POINTS + 10);
// Scaled x, y pairs of the panel being gathered. It survives between calls and is emptied by a
// start step.
std::vector<float> mark_panel;
// One-based index of the next x in mark_panel. Zero means points are dropped until a start step
// sets it to 1.
int mark_counter = 0;

// Factor from device units to recorder units. A height of 25.4 cm with ratio 1 gives 0.1, so 100
// units become 10. A zero page value falls back to ratio 1 rather than dividing by zero.
float mark_units() {
  const float page = VALPGE(1);
  const float ratio = page != 0 ? VALPGE(4) / page : 1.0f;
  return iglcmn().dev_height_cm / 254.0f * ratio;
}

// Only op 17 sets anything up. If the canvas cannot be opened it returns at once and skips the
// IERRNM call at the end, which other ops do reach.
void mark_control(const int& op, const int&, void*) {
  IglCmn& g = iglcmn();
  if (op == 17) {
    if (!igl_open_canvas()) return;
    int status = 0;
    g.tek_input_ok = 1, g.dev_pos_stale = 0, g.polar_valid = 0;
    g.dev_panels = 1, g.fill_flag = 1, g.fill_mode = 1, g.dev_fill_mode = 1, g.pen_quality = 1;
    g.dev_polylines = 1;
    g.pen_size[0] = g.pen_size[1] = 0.0f;
    g.dev_dashes = 0;
    g.text_quality[1] = 1, g.text_quality[2] = 2, g.text_quality[3] = 3, g.text_quality[4] = 3;
    int32_t pen1[3] = {};
    HDWCLR(1, pen1, status);
    for (int32_t* c : {g.line_colour, g.text_colour, g.shade_colour, g.marker_colour}) std::copy(pen1, pen1 + 3, c);
    display::SETLINECOLOR(g.line_colour);
    display::SETFILLCOLOR(g.shade_colour);
    g.dev_text_caps[0] = g.dev_text_caps[1] = 1;
    g.dev_text_cap3 = 1;
    g.dev_font_max = 0;
    g.txenv_state[0] = 1;
    g.dev_clips = 0;
    g.dev_dots = 1;
  }
  IERRNM(1);
}

// The count selects the step: 0 starts with a colour, 1 starts with a pattern, 2 adds a point, and
// 3 adds the last point and sends the polygon.
void mark_panel_step(int count, const void* data) {
  IglCmn& g = iglcmn();
  if (count == 0) {
    int32_t c[3];
    for (int i = 0; i < 3; ++i) {
      // The colour words follow four leading reals, at indexes 4 to 6; erase mode replaces them
      // with zeros.
      std::memcpy(&c[i], static_cast<const char*>(data) + 4 * (4 + i), 4);
      if (g.erase_mode) c[i] = 0;
    }
    mrkrec_fill_colour(c);
    mark_counter = 1;
    mark_panel.clear();
  } else if (count == 1) {
    mrkrec_fill_pattern(g.erase_mode ? 0 : std::abs(static_cast<int>(real_at(data, 2))));
    mark_counter = 1;
    mark_panel.clear();
  } else if (count == 2 || count == 3) {
    if (mark_counter < 1) return;
    // Room is checked for both coordinates, so a pair is never split.
    if (mark_panel.size() + 2 > kMarkPanelReals) {
      igl_fail(1, 220, 21);
      mark_counter = 0;  // refused until the next start
      return;
    }
    const float u = mark_units();
    mark_panel.push_back(real_at(data, 0) * u);
    mark_panel.push_back(real_at(data, 1) * u);
    // The counter before this point gives the number of points: for the third it is 5, and (5 + 1)
    // / 2 = 3.
    const int c = mark_counter;
    mark_counter += 2;
    if (count == 3) mrkrec_polygon((c + 1) / 2, mark_panel.data());
  }
}

void mark_graphics(const int& op, const int& count, void* data) {
  IglCmn& g = iglcmn();
  const float u = mark_units();
  switch (op) {
    case 2: {
      const float x = real_at(data, 0), y = real_at(data, 1);
      // The segment starts at the old position, so it is built before dev_x and dev_y change.
      // Those stay in unscaled device units.
      const float xy[4] = {g.dev_x * u, g.dev_y * u, x * u, y * u};
      mrkrec_line(2, xy);
      g.dev_pos_stale = 0;
      g.dev_x = x, g.dev_y = y;
      break;
    }
    // Accepted without effect; listing them keeps them out of the default branch.
    case 3: case 4: case 5: case 40: case 41: case 45: break;
    case 7: {
      int32_t c[3];
      std::memcpy(c, data, sizeof c);
      mrkrec_line_colour(c);
      break;
    }
    case 10: mark_panel_step(count, data); break;
    case 42: {
      // The count is in reals, two per point: 7 gives 3 points, and a negative count gives none.
      const int n = std::max(count / 2, 0);
      std::vector<float> xy(2 * static_cast<size_t>(n));
      for (size_t i = 0; i < xy.size(); ++i) xy[i] = real_at(data, static_cast<int>(i)) * u;
      mrkrec_line(n, xy.data());
      break;
    }
    case 43: mrkrec_put6(real_at(data, 0) * u); break;
    case 44: mrkrec_put7(real_at(data, 0) * u); break;
    case 52: mrkrec_put9(static_cast<int>(real_at(data, 0))); break;
    case 53: mrkrec_put8(static_cast<int>(real_at(data, 0))); break;
    default:
      // These ops raise an error; what remains, below 2 or above 53, is taken as a move.
      if (op == 6 || op == 8 || op == 9 || (op >= 11 && op <= 39) || (op >= 46 && op <= 51))
        return igl_fail(1, 220, 21);
      move_to(data, 1);
      break;
  }
}

void capture_control(const int& op, const int&, void*) {
  IglCmn& g = iglcmn();
  if (op == 15) return clocap();
  if (op != 17) return;
  int size[3] = {};
  int d = 0;
  DVISIZ(size, d);
  // Sizes below 1 get defaults. With all three defaults the height is 50000 / 500 * 2.54 = 254 cm.
  const float w = size[1] < 1 ? 50000.0f : static_cast<float>(size[1]);
  const float h = size[2] < 1 ? 50000.0f : static_cast<float>(size[2]);
  const float dpi = d < 1 ? 500.0f : static_cast<float>(d);
  g.dev_resolution = std::min(w, h);
  dumtrm();
  g.tek_input_ok = 0, g.dev_pos_stale = 0, g.polar_valid = 0;
  g.dev_panels = 1, g.dev_polyparts = -1, g.fill_flag = 1, g.fill_mode = 1, g.pen_quality = 1, g.dev_fill_mode = 1;
  // The shorter side becomes 100 units: 4000 by 2000 steps gives a width of 200 and a height of
  // 100.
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
    // These two are kept in device steps, as op 17 sets them with plain 6 and 10, so the scaling
    // to units is undone here.
    g.hw_char_width *= g.dev_resolution / 100.0f;
    g.hw_char[0] *= g.dev_resolution / 100.0f;
  } else if (op == 7) {
    std::copy(codes, codes + 3, g.text_colour);
  }
}
}  // namespace

// The page values are set before CPCLOS, while the file is still open. Without an open capture it
// fails and changes no flags.
void clocap() {
  IglCmn& g = iglcmn();
  if (!g.capture_open) return igl_fail(1, 159, 21);
  cp_set_page_values(VALPGE(6), VALPGE(4));
  CPCLOS(0);
  g.capture_open = 0;
  g.capture_on = 0;
}

void igl_install_drivers() {
  igl_set_driver(100, screen_driver());
  igl_set_driver(102, plot_file_driver());
  igl_set_driver(107, metafile_driver());
  // Slots are control, point input, graphics and output, then one unused here. The watcher has no
  // control callback and the marker recorder no output callback.
  igl_set_driver(106, {capture_control, point_input, capture_graphics, capture_output, nullptr});
  igl_set_driver(108, {nullptr, point_input, watch_graphics, watch_output, nullptr});
  igl_set_driver(109, {mark_control, point_input, mark_graphics, nullptr, nullptr});
  igl_install_terminal_drivers();
}
