// The screen driver: kernel device operations turned into drawing calls on
// the current canvas, and the reset to device-independent defaults that
// every driver's open performs.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "display/driver/drawing_entries.h"
#include "display/driver/window_entries.h"
#include "fonts/font_interface.h"
#include "graphics/devices.h"
#include "graphics/hardcopy_devices.h"
#include "graphics/igl.h"
#include "graphics/panel_clipping.h"
#include "graphics/text.h"
#include "drawing/patterns.h"
#include "drawing/colour.h"
#include "drawing/polydice.h"
#include "vkbase/base_queries.h"
#include "vkbase/text.h"

using namespace display;

namespace {
// Translates the kernel's numbered device operations into calls on the canvas. The kernel reaches
// it through five routines that screen_driver bundles; all of them read and update the shared
// state from iglcmn(), while panel vertices and the last clipping window live in this namespace.
// Coordinates arrive in units where 100 spans dev_resolution pixels and are scaled just before
// drawing. Control operation 17 has to come first, since it opens the canvas and replaces the
// plain defaults of dumtrm with the screen's abilities; operation 35 then supplies the size that
// the scaling depends on.
constexpr int kTileWords = 2 * SCREEN_PANEL_POINTS;
// Panel vertices in pixels (x, y pairs) or the tile pattern's words.
std::array<float, 2 * SCREEN_PANEL_POINTS> panel_buffer;
// Stays 0 until a panel start sets it to 1, and store_vertex refuses anything below 1, so a vertex
// sent before the first start raises an error instead of being written in front of the buffer.
int panel_counter = 0;  // next free real, from 1 as the kernel counts
// Chosen by the panel start and read only at the last vertex, where it decides between TILEPOLYGON
// and FILLPOLYGON.
int panel_tiled = 0;

// The clipping window the kernel last sent (GDU: left, right, bottom, top).
// Fills the kernel sends unclipped, its clipping being off, are clipped to
// it here, as the page devices keep to the window they are given.
struct ScreenClip {
  // False until graphics operation 54 sends a window, and again after each successful open, so a
  // window from an earlier canvas cannot cut fills on a new one.
  bool set = false;
  // Kept in kernel units, not pixels: clip_panel scales it by the resolution in force when the
  // panel is filled.
  float box[4] = {};
};
ScreenClip screen_clip;

// Three colour words from index, or zeros while erasing.
void colour_words(const void* data, int index, int32_t* out) {
  for (int i = 0; i < 3; ++i) out[i] = iglcmn().erase_mode ? 0 : igl_op_word(data, index + i);
}

// Kernel units to whole pixels, truncated toward zero. With dev_resolution 768, 50 units give 384
// and 0.2 units (1.536 pixels) give 1.
int pix(float v) { return static_cast<int>(v * iglcmn().dev_resolution / 100.0f); }
// Operands are stored as reals, and converting one outside the integer range is undefined in C++.
// NaN and infinities therefore become 0, and the rest is held within plus or minus 2.0e9, which
// fits a 32-bit int.
int trunc_int(float v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::clamp(v, -2.0e9f, 2.0e9f));
}

// The 0 ends up in dev_eps when operation 17 opens the canvas. Graphics operations 49 to 51 are
// still accepted, but they put nothing on it.
void screen_eps_supported(int& flag) { flag = 0; }
void screen_eps_begin(const int*, const float*, float, float, float) {}
void screen_eps_data(int count, const int32_t* words) {
  char text[4097];
  std::memset(text, ' ', 4096);
  const int n = std::clamp(count, 0, 1024);
  STRCH(words, 4 * n, text, 4096);
  int end = 4096;
  while (end > 0 && text[end - 1] == ' ') --end;
  text[end] = '\0';
}
void screen_eps_end() {}
void screen_codeset_check(int& value) { value = ceucchk(); }

void hardware_colour1(int32_t* rec) {
  int status = 0;
  HDWCLR(1, rec, status);
}

// Raises 220-21 for an operation or operand this driver refuses. It does not leave the calling
// routine, so callers return or clean up themselves afterwards.
void fatal_unsupported() { igl_fail(1, 220, 21); }

// Panel step on pixel buffers shared by the screen and the marker recorder:
// store the vertex, or refuse a panel longer than the buffer.
bool store_vertex(float* buffer, int capacity_reals, int& counter, float x, float y) {
  // The counter is 1-based and a vertex takes two reals, so both counter and counter + 1 must lie
  // within the capacity. With a capacity of 8, counter 7 stores the fourth and last vertex;
  // counter 9 is refused.
  if (counter < 1 || counter + 1 > capacity_reals) {
    fatal_unsupported();
    counter = capacity_reals + 2;  // the panel stays refused until its next start
    return false;
  }
  buffer[counter - 1] = x;
  buffer[counter] = y;
  counter += 2;
  return true;
}

// Clips the n points of the panel buffer (pixels, x and y in turn) to the
// clipping window unless the kernel has; false when nothing is left.
bool clip_panel(int& n) {
  const IglCmn& g = iglcmn();
  // Nothing is clipped here before a window has arrived, nor when the kernel's own clipping is on
  // and the device does not claim to clip (dev_clips is 0 after an open), because the points then
  // arrive already cut.
  if (!screen_clip.set || (g.clip_on && !g.dev_clips) || n < 1) return true;
  const float r = g.dev_resolution / 100.0f;
  // Leaves space for the closing point added below and for vertices that clipping inserts, since
  // cutting a corner off a ring can lengthen it.
  const size_t room = 2 * static_cast<size_t>(std::max(n + 1, SCREEN_PANEL_POINTS)) + 8;
  std::vector<float> xs(room), ys(room);
  for (size_t i = 0; i < static_cast<size_t>(n); ++i) xs[i] = panel_buffer[2 * i], ys[i] = panel_buffer[2 * i + 1];
  int m = n;
  // The ring is closed before clipping by repeating its first point when the ends differ, so the
  // edge from last to first is cut too. A square sent as 4 points goes in as 5.
  if (xs[0] != xs[static_cast<size_t>(n - 1)] || ys[0] != ys[static_cast<size_t>(n - 1)])
    xs[static_cast<size_t>(m)] = xs[0], ys[static_cast<size_t>(m)] = ys[0], ++m;
  float box[4];
  for (int i = 0; i < 4; ++i) box[i] = screen_clip.box[i] * r;
  igl_clip_ring(m, xs.data(), ys.data(), box);
  // The clipped ring may have grown, so the count is held to what panel_buffer can take before the
  // points are copied back.
  n = std::clamp(m, 0, SCREEN_PANEL_POINTS);
  for (size_t i = 0; i < static_cast<size_t>(n); ++i) panel_buffer[2 * i] = xs[i], panel_buffer[2 * i + 1] = ys[i];
  return n > 0;
}

// Here count is a step code rather than a length: -1, 0 and 1 start a tiled, plain or patterned
// panel, 2 adds a vertex, and 3 adds the last one and fills. Each start resets the counter, which
// also lifts the refusal left by an overlong panel.
void screen_panel(int count, const void* data) {
  IglCmn& g = iglcmn();
  int32_t a[3], b[3];
  switch (count) {
    case -1: {
      colour_words(data, 4, a);
      colour_words(data, 7, b);
      SETTILEFILLLCOLOR(a, b);
      int pattern = trunc_int(igl_op_real(data, 2));
      int w = pix(igl_op_real(data, 10)), h = pix(igl_op_real(data, 11));
      SETTILEPAT(&pattern, &w, &h);
      panel_counter = 1;
      panel_tiled = 1;
      break;
    }
    case 0:
      colour_words(data, 4, a);
      SETFILLCOLOR(a);
      panel_counter = 1;
      panel_tiled = 0;
      break;
    case 1: {
      // While erasing, the pattern number is forced to 0, just as colour_words yields zeros for
      // the other two kinds of start.
      int pattern = g.erase_mode ? 0 : std::abs(trunc_int(igl_op_real(data, 2)));
      SETFILLPAT(&pattern);
      panel_counter = 1;
      panel_tiled = 0;
      break;
    }
    case 2:
    case 3: {
      const float r = g.dev_resolution / 100.0f;
      // Taken before store_vertex advances the counter, so (c + 1) / 2 includes the vertex being
      // added: the fourth vertex finds c at 7, giving 4 points.
      const int c = panel_counter;
      if (!store_vertex(panel_buffer.data(), static_cast<int>(panel_buffer.size()), panel_counter,
                        igl_op_real(data, 0) * r, igl_op_real(data, 1) * r))
        return;
      if (count == 3) {
        int n = (c + 1) / 2;
        if (!clip_panel(n)) return;
        if (panel_tiled) TILEPOLYGON(&n, panel_buffer.data());
        else FILLPOLYGON(&n, panel_buffer.data());
      }
      break;
    }
    default: break;
  }
}

void screen_tile(int count, const void* data) {
  // The header holds the pattern number, two values handed to pattab_set in swapped order, and the
  // number of data words. That number is checked against both the buffer and the operation's own
  // length before anything is copied.
  const int n = trunc_int(igl_op_real(data, 3));
  // The data words follow the four header reals within the operation.
  if (n < 0 || n > kTileWords || n > count - 4) return fatal_unsupported();
  // Zero-filled, so a pattern with fewer words than the buffer is followed by zeros rather than
  // stray memory.
  std::array<uint8_t, 4 * kTileWords> bytes{};
  std::memcpy(bytes.data(), static_cast<const char*>(data) + 16, 4 * static_cast<size_t>(n));
  int number = std::abs(trunc_int(igl_op_real(data, 0)));
  // Numbers above 10000 are folded back after the sign is dropped: 10005 and -10005 both define
  // pattern 5, while 10000 itself stays as it is.
  if (number > 10000) number -= 10000;
  pattab_set(number, trunc_int(igl_op_real(data, 2)), trunc_int(igl_op_real(data, 1)), bytes.data());
}

void screen_control(const int& op, const int& value, void* data) {
  IglCmn& g = iglcmn();
  switch (op) {
    case 3: std::fputs("\a\n", stdout); break;
    case 7: {
      int slot = value;
      int32_t rec[3];
      for (int i = 0; i < 3; ++i) rec[i] = igl_op_word(data, i);
      RESETCMAP(&slot, rec);
      break;
    }
    case 15: {
      int flag = g.device_model != 0 ? 1 : 0;
      VKWINCLOSE(&flag);
      break;
    }
    case 17: {
      // igl_open_canvas runs dumtrm first, so the assignments below must follow it or they would
      // be overwritten. A failed open returns straight away and skips the IERRNM(1) that ends the
      // other operations.
      if (!igl_open_canvas()) return;
      screen_clip = ScreenClip{};
      g.tek_input_ok = 1, g.dev_pos_stale = 0, g.polar_valid = 0;
      g.dev_panels = 1, g.fill_flag = 1, g.fill_mode = 0, g.dev_fill_mode = 24, g.pen_quality = 1;
      g.dev_polyparts = 5000, g.dev_tiles = 1, g.tile_on = 0, g.tile_number = 0;
      int32_t pen1[3];
      hardware_colour1(pen1);
      for (int32_t* c : {g.line_colour, g.text_colour, g.shade_colour, g.tile_bg_colour, g.marker_colour})
        std::copy(pen1, pen1 + 3, c);
      g.dev_polylines = 1;
      g.pen_size[0] = g.pen_size[1] = g.pen_cap = g.pen_join = -1.0f;
      g.dev_dashes = 0;
      // Terminal text (output op 2) has no canvas to go to: quality 1 is quality 2.
      g.text_quality[1] = 2, g.text_quality[2] = 2, g.text_quality[3] = 3, g.text_quality[4] = 3;
      SETLINECOLOR(g.line_colour);
      SETFILLCOLOR(g.shade_colour);
      SETTILEFILLLCOLOR(g.shade_colour, g.tile_bg_colour);
      g.dev_text_caps[0] = g.dev_text_caps[1] = 1;
      g.dev_text_cap3 = 1;
      g.dev_font_max = -1;
      g.txenv_state[0] = 1;
      g.dev_clips = 0;
      g.dev_dots = 1;
      screen_eps_supported(g.dev_eps);
      break;
    }
    // Takes the canvas size in pixels and makes the shorter side 100 units. For 1024 by 768,
    // dev_resolution is 768, the width 133.33 units, the height 100 and dev_height_cm 24. The
    // character defaults are 6 by 10 pixels expressed in those units, so they must be recomputed
    // whenever the size changes.
    case 35: {
      const float w = igl_op_real(data, 0), h = igl_op_real(data, 1);
      const float m = std::min(w, h);
      // A size with a zero or negative side is ignored and the former scale kept, since m divides
      // everything below.
      if (!(m > 0)) break;
      const float u = 100.0f / m;
      g.dev_resolution = m;
      igl_hand_down_device();
      g.dev_width = g.dev_max_width = w / m * 100.0f;
      g.dev_height = g.dev_max_height = h / m * 100.0f;
      g.hw_char_default[0] = 6 * u, g.hw_char_default[1] = 10 * u;
      g.hw_char_default[2] = 4 * u, g.hw_char_default[3] = 4 * u;
      g.hw_char_width = 6 * u;
      g.hw_char[0] = 10 * u, g.hw_char[1] = 4 * u, g.hw_char[2] = 4 * u;
      g.dev_height_cm = m / 32.0f;
      // The font engine rasterises outline text at the screen's 32 dots
      // per centimetre, whoever drives the screen.
      int status = 0;
      // 32 dots per centimetre times 2.54 is 81.28, truncated to 81 dots per inch.
      const int dpi = static_cast<int>(32 * 2.54f);
      font_set_resolution(dpi, dpi, status);
      break;
    }
    case 36: GRACONTEXTRESET(); break;
    default:
      // Operation 1 and any number outside 1 to 36 clear the view; the remaining unlisted numbers
      // do nothing.
      if (op < 1 || op > 36 || op == 1) CLEARVIEW();
      break;
  }
  IERRNM(1);
}

void screen_graphics(const int& op, const int& count, void* data) {
  IglCmn& g = iglcmn();
  switch (op) {
    // Draws from the stored pen position and then moves the pen. The position is kept in units
    // rather than pixels, so the next line starts from the same truncated pixel and rounding does
    // not build up along a chain.
    case 2: {
      int x1 = pix(g.dev_x), y1 = pix(g.dev_y);
      const float x = igl_op_real(data, 0), y = igl_op_real(data, 1);
      int x2 = pix(x), y2 = pix(y);
      DRAWLINE(&x1, &y1, &x2, &y2);
      g.dev_pos_stale = 0;
      g.dev_x = x, g.dev_y = y;
      break;
    }
    case 3: {
      int32_t rec[3] = {};
      if (!g.erase_mode) std::copy(g.line_colour, g.line_colour + 3, rec);
      SETLINECOLOR(rec);
      break;
    }
    case 4: case 5: case 40: case 41: case 43: case 57: break;
    case 7: {
      int32_t rec[3];
      for (int i = 0; i < 3; ++i) rec[i] = igl_op_word(data, i);
      SETLINECOLOR(rec);
      break;
    }
    case 10: screen_panel(count, data); break;
    // The operands are x, y pairs, so half the count is the number of points. Unlike operation 2,
    // they are passed on without scaling and must already be in the canvas's coordinates.
    case 42: {
      int n = count / 2;
      DRAWLINES(&n, static_cast<float*>(data));
      break;
    }
    case 44: {
      int w = pix(igl_op_real(data, 1));
      SETLINEWIDTH(&w);
      break;
    }
    case 45: {
      int x = pix(igl_op_real(data, 0)), y = pix(igl_op_real(data, 1)), s = pix(igl_op_real(data, 2));
      int32_t rec[3];
      colour_words(data, 3, rec);
      DRAWDOT(&x, &y, &s, rec);
      break;
    }
    case 46: case 47: case 48: case 55: igl_polygon_store(op, data); break;
    case 49: {
      int px[7];
      for (int i = 0; i < 7; ++i) px[i] = pix(igl_op_real(data, i));
      screen_eps_begin(px, nullptr, VALOF(1), VALOF(6), g.dev_resolution);
      break;
    }
    case 50: screen_eps_data(count, static_cast<const int32_t*>(data)); break;
    case 51: screen_eps_end(); break;
    case 52: {
      int c = trunc_int(igl_op_real(data, 0));
      SETVKLINECAP(&c);
      // Recorded as well as sent, because SVEGRA saves pen_cap and pen_join from the shared state.
      g.pen_cap = static_cast<float>(c);
      break;
    }
    case 53: {
      int c = trunc_int(igl_op_real(data, 0));
      SETVKLINEJOIN(&c);
      g.pen_join = static_cast<float>(c);
      break;
    }
    // The window is kept twice: unscaled for clip_panel, which cuts fills itself, and as whole
    // pixels for the canvas's own clip edges.
    case 54: {
      int e[4];
      screen_clip.set = true;
      for (int i = 0; i < 4; ++i) screen_clip.box[i] = igl_op_real(data, i);
      for (int i = 0; i < 4; ++i) e[i] = pix(igl_op_real(data, i));
      SETCLIPEDGE(&e[0], &e[1], &e[2], &e[3]);
      break;
    }
    case 56: screen_tile(count, data); break;
    default:
      // Refused with an error rather than falling through, since everything else reaching this
      // branch is taken as a pen move.
      if (op == 6 || op == 8 || op == 9 || (op >= 11 && op <= 39)) return fatal_unsupported();
      g.dev_x = igl_op_real(data, 0), g.dev_y = igl_op_real(data, 1);  // 1 and anything outside 1-57
      g.dev_pos_stale = 1;
      break;
  }
}

}  // namespace

// Text size from w, h, g shared by the screen and the capture device.
void igl_text_size(int mode, const void* data) {
  // Must precede the reads below, which take the width and height from data.
  if (data == nullptr) return;  // a size number: these devices keep no size table
  IglCmn& g = iglcmn();
  // Two words (width, height), or three with the character gap.
  const float w = igl_op_real(data, 0), h = igl_op_real(data, 1), gap = mode >= 3 ? igl_op_real(data, 2) : 0.0f;
  g.hw_char_width = w;
  g.hw_char[0] = h;
  // The line gap keeps its default proportion to the height. With defaults of 10 high and 4 gap, a
  // height of 20 gives 8. The test avoids dividing by zero before any defaults exist.
  if (g.hw_char_default[1] != 0) g.hw_char[2] = g.hw_char_default[3] * h / g.hw_char_default[1];
  // With two operands the character gap is scaled from the default width in the same way: defaults
  // of 6 and 4 turn a width of 12 into a gap of 8. With three, the caller's gap is used as given.
  g.hw_char[1] = (mode == 2 && g.hw_char_default[0] != 0) ? g.hw_char_default[2] * w / g.hw_char_default[0] : gap;
  g.dev_text_state = static_cast<int>(g.hw_char[1]);
}

// Collects a polygon over several calls: 46 begins it, 47 adds a point, 55 closes a ring and 48
// ends it. Only 47 reads data, so the others may come without operands.
void igl_polygon_store(int op, const void* data) {
  int status = 0;
  switch (op) {
    case 46: polydice_begin(status); break;
    case 47: polydice_point(igl_op_real(data, 0), igl_op_real(data, 1), status); break;
    case 48:
      polydice_end(iglcmn().dev_polyparts, status, vk_panels());
      polydice_hook();
      break;
    case 55: polydice_close(status); break;
    default: break;
  }
}

namespace {
void screen_output(const int& op, const int& value, int* codes, void* data) {
  IglCmn& g = iglcmn();
  switch (op) {
    case 3: g.text_angle = igl_op_real(data, 0); break;
    case 4: g.text_slant = igl_op_real(data, 0); break;
    case 5: igl_text_size(value, data); break;
    case 6: {
      int multibyte = 0, drag = 0;
      screen_codeset_check(multibyte);
      GETDRAGMODE(&drag);
      // Under a multibyte code set or in drag mode 1 the font is not selected at all; the error
      // word reports the refusal, as it does when font_select fails.
      if (multibyte > 0 || drag == 1) {
        g.error_word = 1;
        break;
      }
      int status = 0;
      font_select(value, status);
      if (status != 0) g.error_word = 1;
      break;
    }
    case 7: for (int i = 0; i < 3; ++i) g.text_colour[i] = igl_op_word(codes, i); break;
    default: {
      // Operations 2 to 14 without a case of their own are ignored; 1 and anything outside that
      // range draw text.
      if (op >= 2 && op <= 14) break;
      // The pen in the canvas's pixels as its lines take them: truncated
      // after the scaling (a GDU spans several pixels), and the row
      // counted down from the canvas's height after the truncation, so
      // that a glyph's foot rests on the row a line through the pen takes.
      const int x = pix(g.cur_x);
      const int y = static_cast<int>(std::lround(g.dev_height * g.dev_resolution / 100.0f)) - pix(g.cur_y);
      // Units over 100 times dev_height_cm give centimetres, and dividing by 2.54 gives inches,
      // hence 254. On a 768-pixel canvas the default height of 10 pixels is 1.302 units, or about
      // 0.123 inch.
      const float height = g.dev_height_cm / 254.0f * g.hw_char[0];
      const float width = g.dev_height_cm / 254.0f * g.hw_char_width;
      // The gap as a fraction of the character width, 4 / 6 or about 0.67 for the defaults, and 0
      // when no width is set.
      const float spacing = g.hw_char_width != 0 ? g.hw_char[1] / g.hw_char_width : 0.0f;
      int32_t colour[3] = {};
      if (!g.erase_mode) std::copy(g.text_colour, g.text_colour + 3, colour);
      // Null codes count as no characters, and a longer string is cut at 320.
      const int n = codes ? std::clamp(value, 0, 320) : 0;
      int status = 0;
      font_draw_screen(codes, n, g.text_spacing, height, width, g.text_angle, g.text_slant, spacing, colour, x, y,
                       status, kernel_glyph_output());
      break;
    }
  }
}

// Operations 3 and 7 answer at once with the stored pen position and key 0. Operation 4 gathers
// count picks, so keys needs room for count values and xy for twice as many; other operations
// report nout 0.
void screen_input(const int& op, const int& count, int& nout, int* keys, float* xy, int&) {
  IglCmn& g = iglcmn();
  nout = 0;
  if (op == 3 || op == 7) {
    keys[0] = 0, xy[0] = g.dev_x, xy[1] = g.dev_y, nout = 1;
  } else if (op == 4) {
    const float r = g.dev_resolution / 100.0f;
    for (int i = 0; i < count; ++i) {
      int canvas = 0;
      GETPICKLOCATION(&keys[i], &xy[2 * i], &xy[2 * i + 1], &canvas);
      // Undoes the pixel scaling so that the caller gets kernel units; skipped while the
      // resolution is still 0.
      if (r != 0) xy[2 * i] /= r, xy[2 * i + 1] /= r;
    }
    nout = count;
  }
}

void screen_send() { MAKECURRENT(); }
}  // namespace

// The shared state is reset before the window is tried, so even a failed open leaves the defaults
// of dumtrm behind. RASINI is called only once the window has started, and either failure raises
// 223-99.
bool igl_open_canvas() {
  dumtrm();
  int model = iglcmn().device_model, status = 0, unused = 0;
  VKWININIT(&model, &status);
  // The raster binding answers 1 when it is ready.
  if (status != 0 || RASINI(&unused) != 1) {
    igl_fail(1, 223, 99);
    return false;
  }
  return true;
}

void DXXXX(const int& op, const int& value, void* data) { screen_control(op, value, data); }

// Sets the state to a device that can do almost nothing: no panels, polylines, dots or clipping,
// and text quality 1 throughout. A driver's open must call this first and then switch on what it
// supports, as control operation 17 does.
void dumtrm() {
  IglCmn& g = iglcmn();
  const int32_t pen1[3] = {1 << 16, 0, 0};
  for (int32_t* c : {g.line_colour, g.text_colour, g.shade_colour, g.tile_bg_colour}) std::copy(pen1, pen1 + 3, c);
  g.dev_dashes = -1;
  g.tek_gin_state = 0;
  g.dev_panels = 0, g.dev_polylines = 0;
  g.dev_clips = g.dev_groups = g.dev_dots = g.dev_eps = 0;
  g.fill_flag = 1;
  g.pen_size[0] = g.pen_size[1] = g.pen_cap = g.pen_join = -1.0f;
  g.fill_mode = g.dev_fill_mode = g.pen_quality = g.dev_polyparts = g.dev_tiles = g.tile_on = g.tile_number = 0;
  g.tile_size[0] = g.tile_size[1] = 0;
  g.buf_started = 1;
  g.buf_prefix[0] = 0;
  for (int i = 1; i <= 4; ++i) g.text_quality[i] = 1;
  g.hw_char_sizes = 0;
  g.dev_text_caps[0] = g.dev_text_caps[1] = g.dev_text_cap3 = 0;
  g.txenv_state[0] = g.txenv_state[1] = g.txenv_state[2] = 0;
  std::fill(g.marker_colour, g.marker_colour + 3, 0);
  g.dev_text_state = 0;
  g.txenv_sent[0] = g.txenv_sent[1] = 0;
  g.text_direction[0] = 0;
  // Only device type 0 gets a fixed scale here. At 780 pixels per 100 units its character defaults
  // come to 11 by 14 pixels, with gaps of 3 and 8.
  if (g.device_type == 0) {
    g.dev_height_cm = 1.0f;
    g.dev_resolution = 780.0f;
    g.hw_char_default[0] = 1.4102564f, g.hw_char_default[1] = 1.7948718f;
    g.hw_char_default[2] = 0.384615f, g.hw_char_default[3] = 1.025641f;
  }
  std::fill(g.hw_char_ratio, g.hw_char_ratio + 4, 1.0f);
  // Both sides must be at least 100 units, as the scaling in control operation 35 makes them. If
  // either falls short, for instance at 0 before any size is known, the device becomes a 100 by
  // 100 square.
  if (g.dev_width < 100 || g.dev_height < 100) g.dev_width = g.dev_height = g.dev_max_width = g.dev_max_height = 100.0f;
}

// The routines are matched to the members of IglDriver by position, so their order here must
// follow that structure.
IglDriver screen_driver() { return {screen_control, screen_input, screen_graphics, screen_output, screen_send}; }
