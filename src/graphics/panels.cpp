// Open polylines point by point, filled panels (by the device or as hatch
// lines), multi-part polygons and the hatch patterns.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "graphics/devices.h"
#include "graphics/igl.h"
#include "graphics/panel_clipping.h"
#include "drawing/polydice.h"

namespace {
constexpr int kCrossings = 50;  // most crossings of one hatch line

// The xs then the ys of a call, as recorded.
std::vector<float> xs_then_ys(int n, const float* x, const float* y) {
  std::vector<float> rec(x, x + n);
  rec.insert(rec.end(), y, y + n);
  return rec;
}

// Copies the bits, not the rounded value, because the operation 10 record mixes reals with integer
// colour words in one array.
void put_real(int32_t* words, int at, float v) { std::memcpy(&words[at], &v, 4); }

// Send the ring to a device that fills: operation 10 once per vertex.
void device_panel(int n, const float* x, const float* y) {
  const IglCmn& g = iglcmn();
  int kind = 0;
  float third = 0, flag = float(g.fill_flag != 0);
  if (g.fill_mode != 0) {
    kind = 1, third = float(g.fill_mode);
  } else if (g.tile_number != 0 && g.dev_tiles) {
    kind = -1, third = float(g.tile_number), flag = float(g.tile_on != 0);
  } else if (g.tile_number != 0) {
    flag = float(g.tile_on != 0);
  }
  for (int i = 0; i < n; ++i) {
    int32_t words[12] = {};
    put_real(words, 0, x[i]);
    put_real(words, 1, y[i]);
    put_real(words, 2, third);
    put_real(words, 3, flag);
    std::copy(g.shade_colour, g.shade_colour + 3, words + 4);
    std::copy(g.tile_bg_colour, g.tile_bg_colour + 3, words + 7);
    put_real(words, 10, g.tile_size[0]);
    put_real(words, 11, g.tile_size[1]);
    DDGRPH(10, i == 0 ? kind : i == n - 1 ? 3 : 2, words);
  }
}

// Multi-part polygons go straight to a device that takes them.
bool device_polygons() {
  // Both settings are needed. With any other dev_polyparts the parts are gathered in the polygon
  // store, and POLEND hands that value to it.
  const IglCmn& g = iglcmn();
  return g.dev_panels != 0 && g.dev_polyparts == -1;
}

void record_if_capturing(int op, int nr, const float* reals) {
  if (iglcmn().capture_on) PSCAP(op, 0, nullptr, nr, reals);
}

// One step of the polygon store; a failure raises the routine's error.
void store_step(int op, void (*step)(int&)) {
  int status = 0;
  step(status);
  if (status != 0) igl_fail(1, op, 1);
}
}  // namespace

// The box is x low, x high, y low, y high. CLIPAN tests its second array, so x and y change places
// for the two x edges. Each pass works on the result of the one before, and a ring that has
// vanished skips the rest.
void igl_clip_ring(int& n, float* x, float* y, const float* box) {
  if (n > 0) CLIPAN(n, x, y, box[2], 0);
  if (n > 0) CLIPAN(n, y, x, box[0], 0);
  if (n > 0) CLIPAN(n, x, y, box[3], 1);
  if (n > 0) CLIPAN(n, y, x, box[1], 1);
}

void POLY(const int& n, const float* x, const float* y) {
  IglCmn& g = iglcmn();
  if (n < 1 || n > IGL_PANEL_POINTS || (n == 1 && !g.skip_next)) return igl_fail(1, 3, 1);
  const std::vector<float> rec = xs_then_ys(n, x, y);
  PSCAP(3, 0, nullptr, 2 * n, rec.data());
  {
    IglAbsolute absolute;
    float px = 0, py = 0;
    if (absolute.was_relative()) WHERE(px, py);
    // In relative mode each pair is a step from the point before: from (10, 10) the steps (1, 0)
    // and (0, 2) draw to (11, 10) and (11, 12).
    for (int i = 0; i < n; ++i) {
      if (absolute.was_relative())
        px += x[i], py += y[i];
      else
        px = x[i], py = y[i];
      DRAW(px, py);
    }
  }
  igl_done(3);
}

// Builds a closed ring in device coordinates, clips it if the device does not, then lets the
// device fill it or hatches it through EMPANL. Relative mode accepts two points because the
// current position is the third vertex.
void PANEL(const int& n, const float* x, const float* y) {
  IglCmn& g = iglcmn();
  if (n < (g.vec_relative ? 2 : 3) || n > IGL_PANEL_POINTS) return igl_fail(1, 7, 1);
  if (g.capture_on) {
    const std::vector<float> rec = xs_then_ys(n, x, y);
    PSCAP(7, 0, nullptr, 2 * n, rec.data());
  }
  float wx = 0, wy = 0;
  WHERE(wx, wy);
  {
    IglAbsolute absolute;
    MOVE(wx, wy);
    // The ring: every vertex, the start vertex in relative mode, the
    // closing vertex, and room for what clipping adds.
    const int vertices = n + (absolute.was_relative() ? 1 : 0);
    // Every element is written before it is read: left uncleared.
    const size_t room = 2 * static_cast<size_t>(std::max(vertices + 1, IGL_PANEL_POINTS)) + 8;
    const std::unique_ptr<float[]> ring_x = std::make_unique_for_overwrite<float[]>(room);
    const std::unique_ptr<float[]> ring_y = std::make_unique_for_overwrite<float[]>(room);
    float* const rx = ring_x.get();
    float* const ry = ring_y.get();
    int m = 0;
    if (absolute.was_relative()) {
      float px = wx, py = wy;
      TRAN2(px, py, rx[0], ry[0]);
      m = 1;
      for (int i = 0; i < n; ++i, ++m) {
        px += x[i], py += y[i];
        TRAN2(px, py, rx[static_cast<size_t>(m)], ry[static_cast<size_t>(m)]);
      }
    } else {
      for (; m < n; ++m) TRAN2(x[m], y[m], rx[static_cast<size_t>(m)], ry[static_cast<size_t>(m)]);
    }
    // Copying the first vertex makes the closure exact, which CLIPAN needs as it compares ring
    // ends without a tolerance.
    rx[static_cast<size_t>(m)] = rx[0], ry[static_cast<size_t>(m)] = ry[0];
    ++m;
    if (g.clip_on && !g.dev_clips) {
      // The edges are stored high before low, while igl_clip_ring wants low before high.
      const float box[4] = {g.edge[1], g.edge[0], g.edge[3], g.edge[2]};
      igl_clip_ring(m, rx, ry, box);
      m = std::clamp(m, 0, static_cast<int>(room));
    }
    if (m > 0) {
      if (g.pen_quality == 1 && (g.dev_panels || g.dev_tiles)) {
        device_panel(m, rx, ry);
      } else {
        const int saved = g.fill_mode;
        // A device without panels has no solid fill, so mode 0 is hatched with pattern 24 in the
        // shade colour. The caller's mode is put back after EMPANL, which reads it from the common
        // state.
        if (g.dev_panels == 0 && g.fill_mode == 0) {
          int32_t colour[3] = {g.shade_colour[0], g.shade_colour[1], g.shade_colour[2]};
          DDGRPH(7, 3, colour);
          g.fill_mode = 24;
        }
        float crossings[kCrossings];
        EMPANL(m, rx, ry, kCrossings, crossings);
        g.fill_mode = saved;
      }
    }
    // Filling moves the pen, so it goes back to where the call found it.
    MOVE(wx, wy);
  }
  igl_done(7);
}

// Opens a multi-part polygon. POLEDG then adds the vertices, POLCHK closes a part and POLEND
// finishes and fills. All four choose between device and store by the same test, so the settings
// behind it must not change in between.
void POLSTR() {
  record_if_capturing(920, 0, nullptr);
  if (device_polygons()) {
    float none[2] = {0, 0};
    DDGRPH(46, 0, none);
  } else {
    IERRNM(1);
    store_step(920, polydice_begin);
  }
  igl_done(920);
}

void POLEDG(const float& x, const float& y) {
  const float rec[2] = {x, y};
  record_if_capturing(921, 2, rec);
  if (device_polygons()) {
    float p[2] = {x, y};
    DDGRPH(47, 2, p);
  } else if (iglcmn().error_word == 0) {
    int status = 0;
    polydice_point(x, y, status);
    if (status != 0) igl_fail(1, 921, 1);
  }
  igl_done(921);
}

void POLCHK() {
  record_if_capturing(923, 0, nullptr);
  if (device_polygons()) {
    float none[2] = {0, 0};
    DDGRPH(55, 0, none);
  } else if (iglcmn().error_word == 0) {
    store_step(923, polydice_close);
  }
  igl_done(923);
}

void POLEND() {
  record_if_capturing(922, 0, nullptr);
  if (device_polygons()) {
    float none[2] = {0, 0};
    DDGRPH(48, 0, none);
  } else if (iglcmn().error_word == 0) {
    int status = 0;
    // The store's finished panels come back through vk_panels into PANEL. The hook runs before the
    // status is looked at, so a failure does not skip it.
    polydice_end(iglcmn().dev_polyparts, status, vk_panels());
    polydice_hook();
    if (status != 0) igl_fail(1, 922, 1);
  }
  igl_done(922);
}

void PATERN(const int& n, const float& angle, const float& spacing) {
  const float rec[2] = {angle, spacing};
  PSCAP(288, 1, &n, 2, rec);
  IglCmn& g = iglcmn();
  if (n < 0 || n > 24) {
    igl_fail(1, 288, 1);
  } else if (!(spacing > 0.0f)) {
    igl_fail(1, 288, 3);
  } else {
    // EMPANL passes the stored angle straight to sin and cos, so angle_factor has to bring it to
    // radians.
    g.pattern_a[n] = g.angle_factor * angle;
    g.pattern_b[n] = g.gdu_per_unit * spacing;
  }
  igl_done(288);
}
