// The metafile device: kernel device operations turned into calls of the
// metafile layer (PostScript, CGM or Windows metafile, whichever output was
// opened there), positions in integer device points. The layer's page sets
// the device's surface and character size at open; while plot output is
// suspended only single draws still reach the layer.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "graphics/devices.h"
#include "graphics/file_units.h"
#include "graphics/hardcopy_devices.h"
#include "graphics/text.h"
#include "plot/shared/hardcopy_colours.h"
#include "plot/metafile/metafile.h"
#include "plot/postscript/ps_driver.h"
#include "plot/shared/plot_file.h"
#include "drawing/colour.h"
#include "vkbase/code_pages.h"

namespace {

// Panel vertices in device points (x, y pairs) and the next free integer,
// counted from 1.
std::array<int32_t, 2 * METAFILE_PANEL_POINTS> panel_buffer;
int panel_counter = 0;
// Set when a point of the operation in hand, or of the panel being
// stored, is not a number: such a primitive is not drawn.
bool not_a_number = false;
bool panel_not_a_number = false;

float real_points(float v) { return v * iglcmn().dev_resolution / 100.0f; }
// Whole device points, truncated. A product a rounding error short of a
// whole number of points (5.99999 for 6) gives that number, as exact
// arithmetic would. Every magnitude beyond the layer's range is held at its
// edge, infinities too; a value that is not a number marks the operation.
int32_t points(float v) {
  const double p = static_cast<double>(v) * iglcmn().dev_resolution / 100.0;
  if (std::isnan(p)) {
    not_a_number = true;
    return 0;
  }
  const double whole = std::round(p);
  const double q = std::fabs(p - whole) <= 1e-4 + 1e-6 * std::fabs(p) ? whole : std::trunc(p);
  return static_cast<int32_t>(std::clamp(q, -2.0e9, 2.0e9));
}
int truncated(float v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::clamp(v, -2.0e9f, 2.0e9f));
}
// True, with the kernel's warning, when a point of the operation in hand was
// not a number: the caller then draws nothing.
bool refused() {
  if (!not_a_number) return false;
  not_a_number = false;
  igl_fail(0, 220, 22);
  return true;
}
bool suspended() {
  int flag = 0;
  return PLTQSU(flag) != 0;
}
void copy_words(const void* data, int index, int32_t* out) {
  for (int i = 0; i < 3; ++i) out[i] = igl_op_word(data, index + i);
}

void open_device() {
  IglCmn& g = iglcmn();
  dumtrm();
  int p1 = 0, p2 = 0, p4 = 0, p5 = 0, p6 = 0, p7 = 0, p8 = 0, p9 = 0, p10 = 0, p11 = 0, p12 = 0, p13 = 0,
      p14 = 0, p15 = 0, p16 = 0, p17 = 0;
  float p3 = 0;
  UPDINI(p1, p2, p3, p4, p5, p6, p7, p8, p9, p10, p11, p12, p13, p14, p15, p16, p17);
  // A layer with no output opened has no page: nothing can be drawn.
  if (p1 <= 0 || p2 <= 0 || !(p3 > 0)) return igl_fail(1, 223, 99);
  g.dev_clips = p15;
  g.dev_resolution = static_cast<float>(std::min(p1, p2));
  g.tek_input_ok = p4, g.dev_pos_stale = 0, g.polar_valid = 0, g.dev_groups = 1;
  g.dev_panels = p5, g.fill_flag = 0, g.fill_mode = 0, g.dev_fill_mode = 24, g.pen_quality = 1;
  g.dev_polyparts = p16, g.dev_tiles = p17, g.tile_on = 0, g.tile_number = 0;
  int32_t pen0[3] = {}, pen1[3] = {};
  int status = 0;
  // Lines, fills, text and markers start in the drawing colour, as on
  // every other device: hardcopy colour 0 is the paper's, which only the
  // tile background starts in.
  HDWCLR(0, pen0, status);
  std::copy(pen0, pen0 + 3, g.tile_bg_colour);
  HDWCLR(1, pen1, status);
  for (int32_t* c : {g.line_colour, g.shade_colour, g.text_colour, g.marker_colour}) std::copy(pen1, pen1 + 3, c);
  g.dev_polylines = 1;
  g.pen_size[0] = g.pen_size[1] = 0.0f;
  g.dev_width = g.dev_max_width = static_cast<float>(p1) / g.dev_resolution * 100.0f;
  g.dev_height = g.dev_max_height = static_cast<float>(p2) / g.dev_resolution * 100.0f;
  g.dev_dashes = p6 ? 999999999 : 0;
  // A metafile has no terminal text (output op 2): quality 1 draws as 2, or
  // as 4 where the device writes no text of its own.
  const int quality[4] = {2, 2, 3, 3}, plain[4] = {4, 4, 4, 4};
  std::copy(p8 ? quality : plain, (p8 ? quality : plain) + 4, g.text_quality + 1);
  HCCINI(p11 ? 2 : 1, p12, p13, p14, status);
  g.dev_height_cm = g.dev_resolution / p3 * 2.54f;
  // Characters 0.07 inch high.
  const float h = 0.07f / (g.dev_height_cm / 254.0f);
  g.hw_char_default[0] = 0.6f * h, g.hw_char_default[1] = h;
  g.hw_char_default[2] = g.hw_char_default[3] = 0.4f * h;
  g.hw_char_width = 0.6f * h;
  g.hw_char[0] = h, g.hw_char[1] = g.hw_char[2] = 0.4f * h;
  g.dev_text_caps[0] = g.dev_text_caps[1] = p8;
  g.dev_text_cap3 = p8;
  g.dev_font_max = 1;
  g.txenv_state[0] = p8;
  g.dev_dots = p9;
  g.dev_eps = p10;
  panel_counter = 0;
  // The PostScript writer paints a text mask's box with the kernel's panels.
  ps_set_mask_painting(kernel_glyph_output());
  // The output starts in the kernel's line colour, not in a default of its
  // own (a CGM's is its reader's foreground colour).
  int32_t line[3];
  std::copy(g.line_colour, g.line_colour + 3, line);
  UPDSLC(line);
}

void meta_control(const int& op, const int& value, void* data) {
  switch (op) {
    case 2: UPDHCP(); break;
    case 7: {
      int32_t record[3];  // the colour module swaps its halves in place
      copy_words(data, 0, record);
      HCCMAP(value, record);
      break;
    }
    case 15: UPDCLS(); break;
    case 17: open_device(); break;
    default:
      if (op == 1 || op < 1 || op > 36) UPDNPG();
      break;
  }
}

// One step of a panel: the start steps set the fill, every step stores its
// vertex, the end step fills. A panel longer than the buffer is refused
// whole, never stored past its end.
void meta_panel(int count, const void* data) {
  int32_t a[3], b[3];
  switch (count) {
    case -1:
      copy_words(data, 4, a);
      copy_words(data, 7, b);
      UPDSTL(truncated(igl_op_real(data, 2)), points(igl_op_real(data, 11)), points(igl_op_real(data, 10)), a, b);
      panel_counter = 1;
      break;
    case 0:
      copy_words(data, 4, a);
      UPDSFC(a);
      UPDPED(truncated(igl_op_real(data, 3)));
      panel_counter = 1;
      break;
    case 1:
      UPDSFP(truncated(igl_op_real(data, 2)));
      UPDPED(truncated(igl_op_real(data, 3)));
      panel_counter = 1;
      break;
    case 2:
    case 3: break;
    default: return;
  }
  if (panel_counter < 1 || panel_counter + 1 > static_cast<int>(panel_buffer.size())) {
    if (panel_counter > 0) igl_fail(1, 220, 21);
    panel_counter = 0;  // refused until the next start step
    return;
  }
  if (count < 2) panel_not_a_number = false;
  panel_buffer[static_cast<size_t>(panel_counter - 1)] = points(igl_op_real(data, 0));
  panel_buffer[static_cast<size_t>(panel_counter)] = points(igl_op_real(data, 1));
  panel_not_a_number = panel_not_a_number || not_a_number;
  not_a_number = false;
  panel_counter += 2;
  if (count == 3) {
    const int n = panel_counter / 2;
    panel_counter = 0;
    not_a_number = panel_not_a_number;
    panel_not_a_number = false;
    if (!refused() && !suspended()) UPDPGN(n, panel_buffer.data());
  }
}

void meta_tile(int count, const void* data) {
  const int n = truncated(igl_op_real(data, 3));
  // The data words follow the four header reals within the operation.
  if (n < 0 || n > count - 4) return igl_fail(1, 220, 21);
  std::vector<int32_t> words(static_cast<size_t>(n) + 1);
  for (int i = 0; i < n; ++i) words[static_cast<size_t>(i)] = igl_op_word(data, 4 + i);
  int number = std::abs(truncated(igl_op_real(data, 0)));
  if (number > 10000) number -= 10000;
  UPDLTL(number, truncated(igl_op_real(data, 2)), truncated(igl_op_real(data, 1)), words.data());
}

void meta_graphics(const int& op, const int& count, void* data) {
  IglCmn& g = iglcmn();
  switch (op) {
    case 2: {
      const float x = igl_op_real(data, 0), y = igl_op_real(data, 1);
      const int32_t seg[4] = {points(g.dev_x), points(g.dev_y), points(x), points(y)};
      if (!refused()) UPDPLN(2, seg);
      if (g.dev_pos_stale && !suspended()) g.dev_pos_stale = 0;
      g.dev_x = x, g.dev_y = y;
      break;
    }
    case 4: UPDDSH(count); break;
    case 5: {
      const float x = igl_op_real(data, 0), y = igl_op_real(data, 1);
      const int32_t px = points(x), py = points(y);
      if (!refused() && !suspended()) UPDMRK(px, py, count, g.hw_char[0], g.text_angle);
      g.dev_x = x, g.dev_y = y;
      break;
    }
    case 7: {
      int32_t c[3];
      copy_words(data, 0, c);
      UPDSLC(c);
      break;
    }
    case 10: meta_panel(count, data); break;
    case 40: UPDGBG(); break;
    case 41: UPDGND(); break;
    case 42: {
      const int n = count / 2;
      if (n < 1) break;
      if (!suspended()) {
        std::vector<int32_t> p(2 * static_cast<size_t>(n));
        for (int i = 0; i < 2 * n; ++i) p[static_cast<size_t>(i)] = points(igl_op_real(data, i));
        if (!refused()) UPDPLN(n, p.data());
      }
      g.dev_x = igl_op_real(data, 2 * n - 2), g.dev_y = igl_op_real(data, 2 * n - 1);
      break;
    }
    case 44: {
      const int32_t width = points(igl_op_real(data, 1));
      if (!refused()) UPDSLW(width);
      break;
    }
    case 45: {
      int32_t c[3];
      copy_words(data, 3, c);
      const int32_t x = points(igl_op_real(data, 0)), y = points(igl_op_real(data, 1));
      const int32_t size = points(igl_op_real(data, 2));
      if (!refused()) UPDDOT(x, y, size, c);
      break;
    }
    case 46: case 47: case 48: case 55: igl_polygon_store(op, data); break;
    case 49: {
      int32_t box[4];
      for (int i = 0; i < 4; ++i) box[i] = points(igl_op_real(data, 3 + i));
      const int32_t x = points(igl_op_real(data, 0)), y = points(igl_op_real(data, 1));
      if (!refused()) UPDEPB(x, y, igl_op_real(data, 2), box);
      break;
    }
    case 50: UPDEPI(count, static_cast<const int32_t*>(data)); break;
    case 51: UPDEPE(); break;
    case 52: UPDCAP(truncated(igl_op_real(data, 0))); break;
    case 53: UPDJON(truncated(igl_op_real(data, 0))); break;
    case 54: {
      const int32_t x1 = points(igl_op_real(data, 0)), y1 = points(igl_op_real(data, 2));
      const int32_t x2 = points(igl_op_real(data, 1)), y2 = points(igl_op_real(data, 3));
      if (!refused()) UPDCLP(x1, y1, x2, y2);
      break;
    }
    case 56: meta_tile(count, data); break;
    case 57: {
      const int32_t x1 = points(igl_op_real(data, 0)), y1 = points(igl_op_real(data, 1));
      const int32_t x2 = points(igl_op_real(data, 2)), y2 = points(igl_op_real(data, 3));
      if (!refused()) UPDTXB(x1, y1, x2, y2);
      break;
    }
    default:
      if (op == 1 || op < 1 || op > 57) {
        g.dev_x = igl_op_real(data, 0), g.dev_y = igl_op_real(data, 1);
        g.dev_pos_stale = 1;
      }
      break;  // 3, 6, 8, 9, 11-39 and 43: nothing
  }
}

void meta_text(int count, const int* codes) {
  const IglCmn& g = iglcmn();
  const int n = std::min(count, HARDCOPY_TEXT_CHARS);
  if (n < 1 || codes == nullptr || (n == 1 && codes[0] == ' ')) return;
  const float px = g.dev_clips ? g.cur_x : g.dev_x, py = g.dev_clips ? g.cur_y : g.dev_y;
  const float height = real_points(g.hw_char[0]), width = real_points(g.hw_char_width);
  const float spacing = g.hw_char_width != 0 ? g.hw_char[1] / g.hw_char_width : 0.0f;
  int32_t colour[3] = {};
  if (!g.erase_mode) std::copy(g.text_colour, g.text_colour + 3, colour);
  char text[HARDCOPY_TEXT_CHARS];
  std::fill(std::begin(text), std::end(text), ' ');
  IATCHR(n, codes, text, HARDCOPY_TEXT_CHARS);
  CPGCNVTUN(text, HARDCOPY_TEXT_CHARS, n);
  const int32_t x = points(px), y = points(py);
  if (refused()) return;
  UPDTXT(text, HARDCOPY_TEXT_CHARS, n, g.text_spacing, height, width, g.text_angle, g.text_slant, spacing, colour,
         x, y);
}

void meta_output(const int& op, const int& value, int* codes, void* data) {
  IglCmn& g = iglcmn();
  switch (op) {
    case 3: g.text_angle = igl_op_real(data, 0); break;
    case 4: g.text_slant = igl_op_real(data, 0); break;
    case 5: igl_text_size(value, data); break;
    case 6: {
      int status = 0;
      UPDFNT(value, status);
      if (status != 0) g.error_word = 1;
      break;
    }
    case 7:
      if (codes)
        for (int i = 0; i < 3; ++i) g.text_colour[i] = igl_op_word(codes, i);
      break;
    default:
      if (op == 1 || op < 1 || op > 14) meta_text(value, codes);
      break;  // 2 and 8-14: nothing
  }
}

void meta_input(const int& op, const int& count, int& nout, int* keys, float* xy, int&) {
  const IglCmn& g = iglcmn();
  nout = 0;
  if (op == 3 || op == 7) {
    keys[0] = 0, xy[0] = g.dev_x, xy[1] = g.dev_y, nout = 1;
  } else if (op == 4) {
    const float r = g.dev_resolution / 100.0f;
    for (int i = 0; i < count; ++i) {
      int x = 0, y = 0;
      UPDLOC(keys[i], x, y);
      xy[2 * i] = r != 0 ? static_cast<float>(x) / r : 0.0f;
      xy[2 * i + 1] = r != 0 ? static_cast<float>(y) / r : 0.0f;
    }
    nout = std::max(count, 0);
  }
}

}  // namespace

IglDriver metafile_driver() { return {meta_control, meta_input, meta_graphics, meta_output, nullptr}; }
