// Type 1 hinting: the Private-dictionary values, and the per-glyph knot
// tables that place every stem edge on the device grid.
#include <algorithm>
#include <cstdlib>

#include "fonts/type1/type1.h"

namespace {

// Builds two knot tables, one for x and one for y, that pair font coordinates with device
// positions so that stems and alignment zones fall on whole pixels. Setters fill the hint values
// of the current target; the stem functions then enter knots, using the scale factors and zone
// positions stored with those values. t1_finish_knots sorts the tables, removes knots that run
// backwards and computes slopes, and t1_knot_map interpolates between knots. The tables are shared
// by the whole program, so one glyph's hints are in force at a time. Device values are in
// sixteenths of a pixel.
constexpr int kKnotCapacity = 50;
// One below the capacity because t1_vstem tests once and then enters two knots: from 48 it may
// reach 50, which still fits.
constexpr int kKnotLimit = 49;
// Takes the place of a removed knot's font coordinate so that sorting moves it behind the knots
// kept. This relies on the coordinates of real knots being smaller.
constexpr int32_t kDropped = 32000;

// Borrowed, not owned: the values must outlive their use as target. With no target set, H() gives
// `fallback`, so the setters have somewhere to write.
T1Hints* hints = nullptr;
T1Hints fallback{};

struct KnotTable {
  T1Knot k[kKnotCapacity];
  int n = 0;
};
KnotTable xt, yt;
// True while both tables are sorted and have slopes; entering a knot clears it.
bool finished = false;

T1Hints& H() { return hints ? *hints : fallback; }

// A factor of 2048 maps one font unit to one device unit. The result is rounded to nearest: 700 at
// factor 32 is 22400, plus 1024 and shifted gives 11. The 64-bit product keeps large coordinates
// from overflowing.
int32_t scaled(int32_t v, int32_t factor) {
  return static_cast<int32_t>((static_cast<int64_t>(v) * factor + 1024) >> 11);
}
// Nearest multiple of 16, with halves going up: 23 gives 16, 24 gives 32 and -8 gives 0.
int32_t round_pixel(int32_t v) { return (v + 8) & ~15; }

// A font coordinate occurs once per table: entering it again replaces its device position, so the
// latest hint wins. Knots stay in order of arrival until t1_finish_knots, and a new one is dropped
// when the table is full.
void add_knot(KnotTable& t, int32_t font, int32_t device) {
  finished = false;
  for (int i = 0; i < t.n; ++i)
    if (t.k[i].font == font) {
      t.k[i].device = device;
      return;
    }
  if (t.n < kKnotCapacity) t.k[t.n++] = T1Knot{font, 0, device};
}

// The length is a parameter of its own because t1_finish_knots also sorts removed entries lying
// beyond the current count.
void shell_sort(KnotTable& t, int n) {
  for (int gap = n / 2; gap > 0; gap /= 2)
    for (int i = gap; i < n; ++i)
      for (int j = i - gap; j >= 0 && t.k[j].font > t.k[j + gap].font; j -= gap) std::swap(t.k[j], t.k[j + gap]);
}

// Both limits belong to the zone, and the first zone that fits wins. z is written just on success.
bool in_zone(const int16_t* zones, int count, int32_t v, int& z) {
  for (int i = 0; 2 * i < count && i < 6; ++i) {
    const int32_t low = zones[2 * i], high = 2 * i + 1 < 12 ? zones[2 * i + 1] : zones[2 * i];
    if (low <= v && v <= high) {
      z = i;
      return true;
    }
  }
  return false;
}
bool in_top_zone(int32_t v) {
  int z;
  return in_zone(H().top_zones, H().top_count, v, z);
}

// Appends values to a zone list, the odd positions of the whole list
// lowered and the even ones raised by the fuzz.
void zone_append(int16_t* zones, int16_t& count, const int32_t* v, int n, int first_position) {
  for (int i = 0; i < n && count < 12; ++i) {
    // Counted from 1 over the whole list, so a split list keeps its parity. With a fuzz of 1, the
    // values -15 0 450 460 become -16 and 1 for the bottom zone and 449 and 461 for the top one.
    const int position = first_position + i + 1;
    const int32_t f = position % 2 == 1 ? v[i] - H().blue_fuzz : v[i] + H().blue_fuzz;
    zones[count++] = static_cast<int16_t>(std::clamp<int32_t>(f, -32768, 32767));
  }
}

// Signed device width of a stem. A width of 26 would round to 32, but inside a window from 14 to
// 30 with width 16 it becomes 16. A width of 5 rounds to 0 and is raised to min_stem, so thin
// stems don't vanish.
int32_t snap_width(int32_t e1, int32_t e2, int32_t factor, const T1Snap* snaps, int count) {
  const int32_t w = scaled(e2 - e1, factor);
  const int32_t m = std::abs(w);
  int32_t c = round_pixel(m);
  for (int i = 0; i < count; ++i)
    if (snaps[i].low < m && m < snaps[i].high) {
      c = snaps[i].width;
      break;
    }
  c = std::max<int32_t>(c, H().min_stem);
  // The sign carries the direction, so a caller can place the second edge on either side of the
  // first, also on a flipped axis.
  return w < 0 ? -c : c;
}

// Divides by 16 with rounding, so 1350 gives 84. The standard widths and stem snaps pass through
// here; the blue values are taken undivided.
int16_t from16(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>((v + 8) >> 4, -32768, 32767)); }

}  // namespace

void t1_hints_defaults(T1Hints& h) {
  h = T1Hints{};
  h.blue_fuzz = 1;
  h.blue_scale = 1298;
  h.blue_shift = 7;
  h.snap_tolerance = 8;
  h.min_stem = 16;
}

void t1_hints_target(T1Hints* h) { hints = h; }

void t1_set_std_hw(int32_t v) { H().std_hw = from16(v); }
void t1_set_std_vw(int32_t v) { H().std_vw = from16(v); }
void t1_set_stem_snap_h(const int32_t* v, int n) {
  n = std::clamp(n, 0, 12);
  for (int i = 0; i < n; ++i) H().stem_snap_h[i] = from16(v[i]);
  H().stem_snap_h_count = static_cast<int16_t>(n);
}
void t1_set_stem_snap_v(const int32_t* v, int n) {
  n = std::clamp(n, 0, 12);
  for (int i = 0; i < n; ++i) H().stem_snap_v[i] = from16(v[i]);
  H().stem_snap_v_count = static_cast<int16_t>(n);
}
void t1_set_blue_values(const int32_t* v, int n) {
  T1Hints& h = H();
  // Starts both lists afresh, including what t1_set_other_blues has appended, so the other blues
  // have to be set after these.
  h.bottom_count = h.top_count = 0;
  zone_append(h.bottom_zones, h.bottom_count, v, std::min(n, 2), 0);
  if (n > 2) zone_append(h.top_zones, h.top_count, v + 2, n - 2, 2);
}
void t1_set_other_blues(const int32_t* v, int n) { zone_append(H().bottom_zones, H().bottom_count, v, n, 0); }
void t1_set_blue_shift(int32_t v) { H().blue_shift = static_cast<int16_t>(std::clamp<int32_t>(v, -32768, 32767)); }
void t1_set_blue_scale(int32_t v) { H().blue_scale = v; }

uint16_t t1_reset_knots() {
  xt.n = yt.n = 0;
  finished = false;
  // Far outer knots on both axes, so points outside the stems are interpolated towards them. On an
  // axis with factor 0 the stem call enters nothing and t1_knot_map scales plainly.
  if (uint16_t s = t1_hstem(-2047, 2047)) return s;
  return t1_vstem(-2047, 2047);
}

// The width of a vertical stem runs along x, hence the snaps of vertical stems here and those of
// horizontal stems for y.
int32_t t1_snap_width_x(int32_t e1, int32_t e2) { return snap_width(e1, e2, H().x_factor, H().snap_v, H().snap_v_count); }
int32_t t1_snap_width_y(int32_t e1, int32_t e2) { return snap_width(e1, e2, H().y_factor, H().snap_h, H().snap_h_count); }

uint16_t t1_vstem(int32_t x1, int32_t x2) {
  const int32_t f = H().x_factor;
  if (f == 0) return 0;
  if (xt.n >= kKnotLimit) return 327;
  const int32_t p = round_pixel(scaled(x1, f));
  add_knot(xt, x1, p);
  // The right edge is measured from the rounded left one, so the stem keeps its snapped width
  // wherever it lands.
  add_knot(xt, x2, p + t1_snap_width_x(x1, x2));
  return 0;
}

// The bottom zones are tried first with the lower edge, then the top zones with the upper edge.
// One edge is aligned and the other is set from it by the snapped width; without a zone the lower
// edge is rounded as in t1_vstem.
uint16_t t1_hstem(int32_t y1, int32_t y2) {
  T1Hints& h = H();
  const int32_t f = h.y_factor;
  if (f == 0) return 0;
  const int32_t a = std::min(y1, y2), b = std::max(y1, y2);
  auto knot = [&](int32_t font, int32_t device) -> bool {
    if (yt.n >= kKnotLimit) return false;
    add_knot(yt, font, device);
    return true;
  };
  // Below this scale overshoot is suppressed: both limits of the zone get the same position, so
  // round and flat shapes line up.
  const bool small = std::abs(f) < h.blue_scale;
  // A hint of 20 or 21 units with one edge in a zone is an edge hint (a
  // ghost stem): it aligns that edge only, since its other edge is no edge
  // of the glyph. Given a pixel of its own, that other edge would stretch
  // whatever lies between the two (the feet of serifs on the baseline, the
  // top of an arch below the x-height) to a whole pixel and join it to its
  // neighbours.
  const bool ghost = b - a == 20 || b - a == 21;
  int z = 0;
  if (in_zone(h.bottom_zones, h.bottom_count, a, z)) {
    const int32_t low = h.bottom_zones[2 * z], high = h.bottom_zones[std::min(2 * z + 1, 11)];
    int32_t P = h.zone_pos[z];
    const int32_t da = scaled(a, f);
    if (small) {
      if (!knot(low, P) || !knot(high, P)) return 327;
    } else if (std::abs(da - P) < h.overshoot_limit) {
      // A small overshoot is flattened too, but just within blue_shift units of the flat edge.
      if (!knot(high - h.blue_shift, P) || !knot(high, P)) return 327;
    } else {
      if (!knot(high, P)) return 327;
      int32_t q = round_pixel(da);
      // An overshoot large enough to show must differ from the flat edge by at least one whole
      // pixel; the next line does the same for a downward y axis.
      if (f > 0 && P - da < 16) q = P - 16;
      if (f < 0 && da - P < 16) q = P + 16;
      if (!knot(a, q)) return 327;
      // The upper edge is now measured from the overshooting edge, which keeps the stem's
      // thickness.
      P = q;
    }
    int zb;
    if (!ghost && !in_zone(h.bottom_zones, h.bottom_count, b, zb) && !knot(b, P + t1_snap_width_y(a, b))) return 327;
    return 0;
  }
  if (in_zone(h.top_zones, h.top_count, b, z)) {
    const int32_t low = h.top_zones[2 * z], high = h.top_zones[std::min(2 * z + 1, 11)];
    int32_t P = h.zone_pos[6 + z];
    const int32_t o = scaled(b - low, f);
    const int32_t db = scaled(b, f);
    if (small) {
      if (!knot(low, P) || !knot(high, P)) return 327;
    } else if (std::abs(o) < h.overshoot_limit) {
      if (!knot(low, P) || !knot(low + h.blue_shift, P)) return 327;
    } else {
      if (!knot(low, P)) return 327;
      int32_t q = round_pixel(db);
      if (f > 0 && db - P < 16) q = P + 16;
      if (f < 0 && P - db < 16) q = P - 16;
      if (!knot(b, q)) return 327;
      P = q;
    }
    int za;
    // The edges are passed upper first, so the snapped width is negative and leads down from the
    // aligned edge.
    if (!ghost && !in_zone(h.top_zones, h.top_count, a, za) && !knot(a, P + t1_snap_width_y(b, a))) return 327;
    return 0;
  }
  const int32_t p = round_pixel(scaled(a, f));
  if (!knot(a, p) || !knot(b, p + t1_snap_width_y(a, b))) return 327;
  return 0;
}

uint16_t t1_vstem3(const int32_t edges[6]) {
  if (H().x_factor == 0) return 0;
  int32_t e[6];
  std::copy(edges, edges + 6, e);
  std::sort(e, e + 6);
  // The three stems replace the x knots entered so far, the outer ones of t1_reset_knots included.
  xt.n = 0;
  finished = false;
  if (uint16_t s = t1_vstem(e[0], e[1])) return s;
  if (uint16_t s = t1_vstem(e[2], e[3])) return s;
  const int32_t w1 = e[1] - e[0], w2 = e[3] - e[2], w3 = e[5] - e[4];
  const int32_t m1 = e[0] + w1 / 2, m2 = e[2] + w2 / 2, m3 = e[4] + w3 / 2;
  // With equal outer stems and evenly spaced middles, the third stem mirrors the first so both
  // counters come out equal. First and second stems at 16, 32, 64 and 80 put the third at 80 + 32
  // = 112 and 112 + 16 = 128; rounding it alone could miss that by a pixel.
  if (w1 == w3 && m2 - m1 == m3 - m2) {
    // Device positions of the four knots just entered, by font position.
    auto dev = [](int32_t font) {
      for (int i = 0; i < xt.n; ++i)
        if (xt.k[i].font == font) return xt.k[i].device;
      return 0;
    };
    const int32_t k1 = dev(e[0]), k2 = dev(e[1]), k3 = dev(e[2]), k4 = dev(e[3]);
    if (xt.n >= kKnotLimit) return 327;
    const int32_t d5 = k4 + (k3 - k2);
    add_knot(xt, e[4], d5);
    add_knot(xt, e[5], d5 + (k2 - k1));
    return 0;
  }
  return t1_vstem(e[4], e[5]);
}

uint16_t t1_hstem3(const int32_t edges[6]) {
  if (H().y_factor == 0) return 0;
  int32_t e[6];
  std::copy(edges, edges + 6, e);
  std::sort(e, e + 6);
  for (int i = 0; i < 6; i += 2)
    if (uint16_t s = t1_hstem(e[i], e[i + 1])) return s;
  return 0;
}

// Has to run after the last stem and before t1_knot_map, which needs sorted knots and slopes. A
// repeated call with no new knots returns at once.
void t1_finish_knots() {
  if (finished) return;
  finished = true;
  shell_sort(xt, xt.n);
  shell_sort(yt, yt.n);
  const int d = H().y_factor < 0 ? -1 : 1;
  const int length = yt.n;
  // Repeated because removing a knot makes two others neighbours that have not been compared yet.
  // It stops when a pass removes nothing or at most two knots are left.
  for (;;) {
    bool dropped = false;
    int kept = yt.n;
    int prev = 0;
    for (int i = 1; i < yt.n; ++i) {
      T1Knot& k = yt.k[i];
      T1Knot& p = yt.k[prev];
      const bool backwards = d > 0 ? k.device < p.device : k.device > p.device;
      if (!backwards) {
        prev = i;
        continue;
      }
      dropped = true;
      --kept;
      // Of two knots in conflict the later one goes, unless it alone lies in a top zone. With 430
      // at 224 and 450 at 208, and just 450 in a zone, 430 is dropped and the aligned height
      // survives.
      if (in_top_zone(k.font) && !in_top_zone(p.font)) {
        p.font = kDropped;
        prev = i;
      } else {
        k.font = kDropped;
      }
    }
    if (!dropped) break;
    shell_sort(yt, length);
    yt.n = kept;
    if (yt.n <= 2) break;
  }
  for (KnotTable* t : {&xt, &yt})
    for (int i = 0; i + 1 < t->n; ++i) {
      const int32_t df = t->k[i + 1].font - t->k[i].font;
      // Device units per font unit times 2048, from this knot to the next. The last knot needs
      // none, as t1_knot_map uses the plain factor beyond it.
      t->k[i].slope = df == 0 ? 0
                              : static_cast<int32_t>((static_cast<int64_t>(t->k[i + 1].device - t->k[i].device) * 2048) / df);
    }
}

// Between two knots the lower one's slope applies: with 0 at 0 and 100 at 32 the slope is 655, and
// 50 maps to 16. A coordinate equal to a knot gets its device position exactly, free of rounding
// in the slope.
int32_t t1_knot_map(bool y_table, int32_t v) {
  const KnotTable& t = y_table ? yt : xt;
  const int32_t factor = y_table ? H().y_factor : H().x_factor;
  if (t.n == 0) return scaled(v, factor);
  // Beyond the first or the last knot a coordinate moves with that knot.
  if (v <= t.k[0].font) return t.k[0].device + scaled(v - t.k[0].font, factor);
  const T1Knot& last = t.k[t.n - 1];
  if (v >= last.font) return last.device + scaled(v - last.font, factor);
  int i = 1;
  while (t.k[i].font < v) ++i;
  if (t.k[i].font == v) return t.k[i].device;
  const T1Knot& p = t.k[i - 1];
  return p.device + static_cast<int32_t>((static_cast<int64_t>(v - p.font) * p.slope + 1024) >> 11);
}

int t1_knot_count(bool y_table) { return (y_table ? yt : xt).n; }
// Points into the shared table, so the contents change with the next stem or reset.
const T1Knot* t1_knots(bool y_table) { return (y_table ? yt : xt).k; }
