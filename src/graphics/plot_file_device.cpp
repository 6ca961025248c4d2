// The plot-file device: the kernel's drawing written into the plot file
// being written (pen, move, draw, panel and text records, positions in
// inches), and the device's pens: hardware pen numbers as they are, CMYK
// colours as the nearest entry of a small colour table.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "fonts/font_interface.h"
#include "graphics/devices.h"
#include "graphics/file_units.h"
#include "graphics/hardcopy_devices.h"
#include "graphics/text.h"
#include "host/display_settings.h"
#include "plot/shared/plot_file.h"
#include "drawing/color_table.h"
#include "drawing/colour.h"
#include "vkbase/byteorder.h"

namespace {

// --- Pens --------------------------------------------------------------------
struct PlotColours {
  int mono = 0, direct = 0, table_ready = 0;
  std::vector<char> in_use;  // table entries a colour was matched to
};
PlotColours colours;

int table_size() { return static_cast<int>(colours.in_use.size()); }

// The table: entries 0-4 white, black, red, green, blue, sized from the
// display settings (0 means 1024, at least 5).
bool plot_colour_table_init() {
  int n = 0, unused = 0;
  DVICLR(n, unused);
  if (n == 0) n = 1024;
  n = std::clamp(n, 5, CTAB_MAX_SLOTS);
  int cube = 0, total = n;
  if (ctab_init(0, &cube, &total, 0, n) < 0 || total < 5) return false;
  const int rgb[5][3] = {{255, 255, 255}, {0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  for (int i = 0; i < 5; ++i)
    if (ctab_set_color(i, rgb[i][0], rgb[i][1], rgb[i][2]) < 0) return false;
  colours.in_use.assign(static_cast<size_t>(total), 0);
  return true;
}

// The six half-words of a record in native order: pen, C, M, Y, K, percentage.
struct Halves {
  int16_t v[6];
};
Halves halves_of(const int32_t* record) {
  int32_t words[3] = {record[0], record[1], record[2]};
  SWPWRD(words, 3);
  Halves h{};
  std::memcpy(h.v, words, sizeof h.v);
  return h;
}

// --- Device state --------------------------------------------------------------
struct Pens {
  int line = 0, text = 0, written = 0;
};
Pens pens;

float inches(float v) { return v * iglcmn().dev_height_cm / 254.0f; }
bool suspended() {
  int flag = 0;
  return PLTQSU(flag) != 0;
}
void draw(float x, float y, int code) { PLTDRW(inches(x), inches(y), code); }
// The pen of the colour record at word `index` of an operation.
int table_pen(const void* data, int index) {
  int32_t record[3];
  for (int i = 0; i < 3; ++i) record[i] = igl_op_word(data, index + i);
  int pen = 0;
  plot_colour_index(record, pen);
  return pen;
}
// A line or text pen: pen 0 is taken as 1.
int pen_of(const void* data, int index) {
  const int pen = table_pen(data, index);
  return pen == 0 ? 1 : pen;
}
void write_pen(int pen) {
  PLTPEN(pen);
  pens.written = pen;
}
// Before a line: the line pen, unless output is suspended.
void pen_change() {
  if (pens.written != pens.line && !suspended()) write_pen(pens.line);
}

void plot_graphics(const int& op, const int& count, void* data);

void open_device() {
  IglCmn& g = iglcmn();
  dumtrm();
  int status = 0;
  plot_colour_init(status);
  int32_t pen0[3] = {};
  HDWCLR(0, pen0, status);
  for (int32_t* c : {g.line_colour, g.text_colour, g.shade_colour}) std::copy(pen0, pen0 + 3, c);
  g.dev_font_max = 1;
  // Output op 2 would go to the terminal line, not the plot: quality 1 is 2.
  g.text_quality[1] = 2, g.text_quality[2] = 2, g.text_quality[3] = 3, g.text_quality[4] = 4;
  int size[3] = {}, per_inch = 0;
  DVISIZ(size, per_inch);
  const int w = size[1], h = size[2], model = g.device_model % 4;
  if (w > 0 && h > 0 && per_inch > 0) {
    const float m = static_cast<float>(std::min(w, h));
    g.dev_resolution = m;
    g.dev_height_cm = m / static_cast<float>(per_inch) * 2.54f;
    g.dev_width = g.dev_max_width = static_cast<float>(w) / m * 100.0f;
    g.dev_height = g.dev_max_height = static_cast<float>(h) / m * 100.0f;
    g.dev_panels = model == 2 ? 1 : 0;
    g.dev_polyparts = g.dev_panels ? 5000 : 0;
    g.pen_quality = 1;
  } else {
    g.dev_height = g.dev_max_height = 100.0f;
    if (model == 1 || model == 2) {
      const bool large = g.device_model > 4;
      g.dev_width = g.dev_max_width = large ? 370.37f : 310.3f;
      g.dev_resolution = large ? 27000.0f : 17400.0f;
      g.dev_height_cm = large ? 137.16f : 88.392f;
    }
    if (model == 2) g.dev_panels = 1, g.dev_polyparts = 5000, g.pen_quality = 1;
  }
  // Characters 0.07 inch high.
  const float c = 0.07f / (g.dev_height_cm / 254.0f);
  g.hw_char_default[0] = 0.6f * c, g.hw_char_default[1] = c;
  g.hw_char_default[2] = g.hw_char_default[3] = 0.4f * c;
  g.hw_char_width = 0.6f * c;
  g.hw_char[0] = c, g.hw_char[1] = g.hw_char[2] = 0.4f * c;
  pens = Pens{};
  // Outline text the plot file cannot name is drawn by the kernel into it
  // as panels and lines: the font engine builds its glyphs at the plot's
  // dots per inch, as the metafile layer's set-up does for its devices
  // (not as the echo of another device, whose glyphs keep its own).
  if (g.driver == 102 && g.dev_height_cm > 0) {
    int status = 0;
    const int dpi = static_cast<int>(g.dev_resolution * 2.54f / g.dev_height_cm + 0.5f);
    font_set_resolution(dpi, dpi, status);
  }
  g.dev_text_caps[0] = g.dev_text_caps[1] = 1;
  g.dev_pos_stale = 0;
  g.tek_alpha = 0;
  PLTBEG();
  PLTDRW(0.0f, 0.0f, 3);
}

void plot_control(const int& op, const int& value, void* data) {
  IglCmn& g = iglcmn();
  if (op < 1 || op > 36) return igl_fail(1, 613, 1);
  switch (op) {
    case 1:
    case 16: {
      float home[2] = {g.viewport[1], g.viewport[2] - (g.hw_char[2] + g.hw_char[0])};
      plot_graphics(1, 2, home);
      g.cur_x = home[0], g.cur_y = home[1];
      g.polar_valid = 0;
      break;
    }
    case 7: {
      int32_t record[3];
      for (int i = 0; i < 3; ++i) record[i] = igl_op_word(data, i);
      plot_colour_map(value, record);
      break;
    }
    case 15: PLTDRW(0.0f, 0.0f, 999); break;
    case 17: open_device(); break;
    default: break;
  }
}

// Panel steps: the start records the fill (the pen, or the pattern) and the
// outline flag, then a record per vertex and the end.
void plot_panel(int count, const void* data) {
  const float x = igl_op_real(data, 0), y = igl_op_real(data, 1), flag = igl_op_real(data, 3);
  switch (count) {
    case 0:
    case 1: {
      if (flag == 1.0f && pens.written != pens.line) write_pen(pens.line);
      // The glyphs of text the kernel draws take their pen as text does
      // (pen 0 as 1), so that text in the default colour shows; other
      // panels keep pen 0, the paper's colour.
      const int pen = count == 0 ? (emtext_drawing() ? pen_of(data, 4) : table_pen(data, 4)) : 0;
      const float fill = count == 0 ? static_cast<float>(pen) : igl_op_real(data, 2);
      PLTDRW(fill, flag, 10);
      draw(x, y, 11);
      break;
    }
    case 2: draw(x, y, 11); break;
    case 3: draw(x, y, 12); break;
    default: break;  // tile panels and the like: nothing
  }
}

// The highest graphics operation any device takes.
constexpr int kLastGraphicsOp = 57;

void plot_graphics(const int& op, const int& count, void* data) {
  IglCmn& g = iglcmn();
  if (op < 1 || op > kLastGraphicsOp) return igl_fail(1, 614, 1);
  // Clip edges, pen size, cap and join, text boxes and the other operations
  // above the polyline have no plot-file record: the kernel has clipped
  // before the device sees a line, so they are no error here.
  if (op > 42) return;
  switch (op) {
    case 1:
      g.dev_x = igl_op_real(data, 0), g.dev_y = igl_op_real(data, 1);
      g.dev_pos_stale = 1;
      break;
    case 2:
      if (g.dev_pos_stale) {
        pen_change();
        draw(g.dev_x, g.dev_y, 3);
        g.dev_pos_stale = 0;
      }
      g.dev_x = igl_op_real(data, 0), g.dev_y = igl_op_real(data, 1);
      draw(g.dev_x, g.dev_y, 2);
      break;
    case 7: pens.line = pen_of(data, 0); break;
    case 10: plot_panel(count, data); break;
    case 42: {
      const int n = count / 2;
      if (n < 1) break;
      pen_change();
      draw(igl_op_real(data, 0), igl_op_real(data, 1), 3);
      for (int k = 1; k < n; ++k) draw(igl_op_real(data, 2 * k), igl_op_real(data, 2 * k + 1), 2);
      g.dev_x = igl_op_real(data, 2 * n - 2), g.dev_y = igl_op_real(data, 2 * n - 1);
      break;
    }
    default: igl_fail(1, 614, 11); break;
  }
}

void plot_text(int count, const int* codes) {
  const IglCmn& g = iglcmn();
  if (pens.written != pens.text && !suspended()) write_pen(pens.text);
  if (count < 1 || codes == nullptr) return;
  // Texts are cut to the kernel's longest.
  const int n = std::min(count, HARDCOPY_TEXT_CHARS);
  char text[HARDCOPY_TEXT_CHARS];
  std::fill(std::begin(text), std::end(text), ' ');
  IATCHR(n, codes, text, HARDCOPY_TEXT_CHARS);
  PLTSYM(inches(g.dev_x), inches(g.dev_y), inches(g.hw_char[0]), text, HARDCOPY_TEXT_CHARS,
         g.text_angle * 57.29747f, n);
}

void plot_text_size(int mode, const void* data) {
  IglCmn& g = iglcmn();
  const float w = igl_op_real(data, 0), h = igl_op_real(data, 1);
  const float* d = g.hw_char_default;
  g.hw_char_width = w;
  g.hw_char[0] = h;
  if (d[1] != 0) g.hw_char[2] = d[3] / d[1] * h;
  if (mode == 2 && d[0] != 0)
    g.hw_char[1] = d[2] / d[0] * w;
  else
    g.error_word = 1;
  // A size out of the device's proportion: the kernel draws the text.
  if (d[1] != 0 && std::fabs(w - d[0] / d[1] * h) > g.epsilon) g.error_word = 1;
}

void plot_output(const int& op, const int& value, int* codes, void* data) {
  IglCmn& g = iglcmn();
  if (op < 1 || op > 7) return igl_fail(1, 615, 1);
  if (value < 0) return igl_fail(1, 615, 2);
  switch (op) {
    case 1: plot_text(value, codes); break;
    case 2:
      if (codes) tek_line_out(value, codes);
      break;
    case 3: g.text_angle = igl_op_real(data, 0); break;
    case 4: igl_fail(0, 615, 11); break;
    case 5: plot_text_size(value, data); break;
    case 6:
      if (g.text_font < 0 || g.text_font > g.dev_font_max) igl_fail(1, 615, 21);
      break;
    case 7:
      if (codes) pens.text = pen_of(codes, 0);
      break;
    default: break;
  }
}

void no_input(const int&, const int&, int& nout, int*, float*, int&) { nout = 0; }

}  // namespace

void plot_colour_init(int& status) {
  status = 0;
  if (colours.mono) return;
  if (!plot_colour_table_init()) {
    status = -1;
    return;
  }
  colours.table_ready = 1;
}

void plot_colour_map(const int& index, const int32_t* record) {
  if (colours.mono || !colours.table_ready || index < 0 || index >= table_size()) return;
  const Halves h = halves_of(record);
  if (h.v[0] >= 0) return;
  int r = 0, gr = 0, b = 0;
  cmyk_to_rgb(h.v[1], h.v[2], h.v[3], h.v[4], &r, &gr, &b);
  ctab_set_color(index, r, gr, b);
}

void plot_colour_index(const int32_t* record, int& pen) {
  const Halves h = halves_of(record);
  if (colours.mono) {
    pen = 1;
  } else if (colours.direct) {
    unsigned char bytes[4] = {255, 0, 0, 0};
    if (h.v[0] < 0) {
      for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(std::clamp(h.v[1 + i] / 320, 0, 255));
    } else {
      std::memcpy(&bytes[1], h.v, 1);
    }
    int32_t value = 0;
    std::memcpy(&value, bytes, 4);
    pen = value;
  } else if (h.v[0] >= 0) {
    pen = h.v[0];
  } else if (!colours.table_ready) {
    pen = 0;  // no table: the caller's default pen
  } else {
    int r = 0, gr = 0, b = 0;
    cmyk_to_rgb(h.v[1], h.v[2], h.v[3], h.v[4], &r, &gr, &b);
    float distance = 0;
    const int slot = ctab_match(r, gr, b, &distance);
    pen = std::max(slot, 0);
    if (slot >= 0 && slot < table_size()) colours.in_use[static_cast<size_t>(slot)] = 1;
  }
}

void plot_colour_mono(int& status) {
  if (colours.table_ready) {
    status = -1;
    return;
  }
  colours.mono = 1;
  status = 0;
}

void plot_colour_direct_on() { colours.direct = 1; }
void plot_colour_direct_off() { colours.direct = 0; }
void plot_colour_reset() { colours = PlotColours{}; }

IglDriver plot_file_driver() { return {plot_control, no_input, plot_graphics, plot_output, nullptr}; }
