// Markers: one symbol of the marker font drawn centred on a point as a
// one-character text with the marker's own font, size, angle, colour and
// mask, the text state put back afterwards; the marker attributes; and the
// bracket that sends drawing to the marker outline recorder.
#include <algorithm>
#include <cmath>
#include <vector>

#include "fonts/font_interface.h"
#include "graphics/stroke_fonts.h"
#include "graphics/igl.h"
#include "graphics/text.h"
#include "graphics/text_internal.h"
#include "host/graphics_files.h"

namespace {
constexpr int kMarker = 27, kExtentOnly = -9999;
constexpr int kOutlineRecorder = 109;

// The polyline word each open capture found, put back when it ends.
std::vector<int> capture_polylines;

// The point lies inside the clipping window.
bool visible(float x, float y) {
  float gx = 0, gy = 0;
  TRAN2(x, y, gx, gy);
  float x2 = gx, y2 = gy;
  int start_moved = 0, end_moved = 0, rejected = 0;
  clip2(gx, gy, x2, y2, start_moved, end_moved, rejected);
  return !rejected && !start_moved && !end_moved;
}
}  // namespace

void MARKER(const float& x, const float& y, const int& n) {
  IglCmn& g = iglcmn();
  float lo_x = 0, lo_y = 0, hi_x = 0, hi_y = 0;
  igl_world_point(g.edge[1], g.edge[3], lo_x, lo_y);
  igl_world_point(g.edge[0], g.edge[2], hi_x, hi_y);
  const int clip_was = g.clip_on;
  float bounds[4];
  CPBNDC(bounds[0], bounds[1], bounds[2], bounds[3]);
  int stroke = 0;
  font_is_stroke(g.marker_font, stroke);
  const bool recorded = !stroke || (g.marker_font >= 0 && g.marker_font <= 19);
  if (recorded) {
    const float at[2] = {x, y};
    PSCAP(kMarker, 1, &n, 2, at);
  }
  if (visible(x, y)) {
    float save[IGL_SAVE_TEXT];
    svetxt(IGL_SAVE_TEXT, save);
    g.text_font = g.marker_font;
    TILPAN(0, 0);
    std::copy(g.marker_colour, g.marker_colour + 3, g.text_colour);
    g.text_mask_mode = g.marker_mask_mode;
    g.text_mask_margin = g.marker_mask_margin;
    std::copy(g.marker_mask_colour, g.marker_mask_colour + 3, g.text_mask_colour);
    g.text_world = 1;
    // The symbol's size: the device's default character height when the
    // marker has no width of its own.
    const float angle = g.marker_angle * g.angle_factor;
    const bool by_default = g.marker_size[0] == 0.0f;
    const float d = g.hw_char_default[1];
    float a = 0, s = 0, extent_w = g.marker_size[0], extent_h = g.marker_size[1];
    if (by_default) TX2GDU(0, d, d, angle, 0.0f, extent_w, extent_h, a, s);
    if (by_default && recorded) {
      g.text_size[0] = g.text_size[1] = d;
    } else if (by_default) {
      g.text_size[0] = extent_w, g.text_size[1] = extent_h;
    } else if (recorded) {
      TX2GDU(1, g.marker_size[0], g.marker_size[1], angle, 0.0f, g.text_size[0], g.text_size[1], a, s);
    } else {
      g.text_size[0] = g.marker_size[0], g.text_size[1] = g.marker_size[1];
    }
    TXANGL(g.marker_angle);
    const int quality = g.text_quality[0];
    g.text_quality[0] = 4;
    g.text_cursor[0] = g.text_cursor[1] = 0;
    g.text_fcursor = 3;
    g.text_dirty = 1;
    g.in_marker = 1;
    g.text_slant = 0;
    MOVE(x, y);
    font_set_raw_codes(1, 0);
    ATEXT(1, &n);
    font_set_raw_codes(0, 0);
    const float extent[4] = {x - extent_w / 2, y - extent_h / 2, x + extent_w / 2, y + extent_h / 2};
    RESTOR(save, IGL_SAVE_TEXT);
    g.in_marker = 0;
    g.text_quality[0] = quality;
    CPBNDN(bounds[0], bounds[1], bounds[2], bounds[3]);
    PSCAP(kExtentOnly, 0, nullptr, 4, extent);
  }
  if (!recorded) {
    EDGE(lo_x, hi_x, lo_y, hi_y);
    g.clip_on = clip_was;
  }
  igl_done(kMarker);
}

void MRKFNT(const int& font) {
  PSCAP(131, 1, &font, 0, nullptr);
  if (font < 0)
    igl_fail(1, 131, 1);
  else
    iglcmn().marker_font = font;
  igl_done(131);
}

void MRKSIZ(const float& w, const float& h) {
  const float rec[2] = {w, h};
  PSCAP(628, 0, nullptr, 2, rec);
  iglcmn().marker_size[0] = w, iglcmn().marker_size[1] = h;
  igl_done(628);
}

void MRKANG(const float& angle) {
  PSCAP(627, 0, nullptr, 1, &angle);
  iglcmn().marker_angle = angle;
  igl_done(627);
}

void MRKMSK(const int& mode, const float& margin, const int32_t* clr) {
  IglCmn& g = iglcmn();
  set_mask(942, mode, margin, clr, g.marker_mask_mode, g.marker_mask_margin, g.marker_mask_colour);
}

void MRKCPON(int& save_type, int& save_driver) {
  IglCmn& g = iglcmn();
  save_type = g.device_type;
  save_driver = g.driver;
  g.device_type = g.driver = kOutlineRecorder;
  igl_hand_down_device();
  NOCLIP();
  capture_polylines.push_back(g.dev_polylines);
  g.dev_polylines = 1;
}

void MRKCPOF(const int& save_type, const int& save_driver) {
  IglCmn& g = iglcmn();
  g.device_type = save_type;
  g.driver = save_driver;
  igl_hand_down_device();
  CLIP();
  // The device's own polyline word comes back with the device.
  if (!capture_polylines.empty()) {
    g.dev_polylines = capture_polylines.back();
    capture_polylines.pop_back();
  }
}
