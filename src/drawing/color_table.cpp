// The colour table: layout, filling, colour matching, allocation and the
// colour conversions the display and plot drivers share.
#include "drawing/color_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "drawing/colour.h"

namespace {

// Keeps one process-wide table of colour slots, laid out in order as reserved low slots, free
// slots, a gray ramp, a colour cube and reserved high slots. ctab_setup computes that layout and
// fills it, and has to succeed before matching or allocation is useful. Matching computes the cube
// candidate directly and scans the other slots, while allocation hands out empty slots of the free
// range. A slot's state is -1 when empty, 1 for a cube colour and 2 for other stored colours. The
// conversions and distance functions at the end do not touch the table.
color_table_rec table;

struct rgb {
  int r, g, b;
};

// The 64 default colours: 16 named colours, then an 85-step cube.
void default_colours(rgb* list) {
  static const rgb named[16] = {{0, 0, 0},     {255, 255, 255}, {255, 0, 0},   {0, 255, 0},
                                {0, 0, 255},   {0, 255, 255},   {255, 0, 255}, {255, 255, 0},
                                {255, 76, 0},  {51, 255, 0},    {178, 255, 0}, {76, 0, 255},
                                {178, 0, 255}, {255, 0, 127},   {102, 102, 102}, {153, 153, 153}};
  for (int i = 0; i < 16; ++i) list[i] = named[i];
  int n = 16;
  // Red starts at 85, so this adds 3 * 4 * 4 = 48 colours and fills the list to exactly 64; entry
  // 16 is {85, 0, 0}.
  for (int r = 85; r <= 255; r += 85)
    for (int g = 0; g <= 255; g += 85)
      for (int b = 0; b <= 255; b += 85) list[n++] = {r, g, b};
}

// Writes RGB and its HSV form together, because the HSV distances read the stored values and would
// go stale if only RGB changed. The caller checks the slot range.
void store(int slot, int r, int g, int b, int state) {
  table.red[slot] = r;
  table.green[slot] = g;
  table.blue[slot] = b;
  rgb_to_hsv(r, g, b, &table.hue[slot], &table.saturation[slot], &table.value[slot]);
  table.state[slot] = state;
}

// Circular hue difference of two hues (0..1, -1 for greys), 0..0.5.
double hue_diff(double ha, double hb) {
  if (ha == hb) return 0.0;
  // A grey has no hue, so against a coloured one it counts as the largest possible difference; two
  // greys already returned 0.
  if ((ha == -1.0) != (hb == -1.0)) return 0.5;
  double d = std::fabs(ha - hb);
  // Goes the short way round the circle: hues 0.9 and 0.1 differ by 0.2, not 0.8.
  if (d >= 0.5) d = 1.0 - d;
  return d;
}

// The values are the numbers kept in table.match_space and offered by ctab_ask_match_space, so
// they must stay in step with that prompt.
enum Space { S2HSV = 0, SHSV = 1, SRGB = 2, SHUE = 3 };

// Distance of the asked colour (RGB and HSV form) to a slot in one space.
float slot_distance(int space, int r, int g, int b, float h, float s, float v, int slot) {
  float d = 0;
  switch (space) {
    case SRGB: color_distance_rgb(r, g, b, table.red[slot], table.green[slot], table.blue[slot], &d); break;
    case SHSV:
      color_distance_hsv(h, s, v, table.hue[slot], table.saturation[slot], table.value[slot], &d);
      break;
    case SHUE: hue_distance(h, s, v, table.hue[slot], table.saturation[slot], table.value[slot], &d); break;
    default:
      color_distance_2hsv(h, s, v, table.hue[slot], table.saturation[slot], table.value[slot], &d);
      break;
  }
  return d;
}

int clamp_byte(int v) { return std::clamp(v, 0, 255); }

// Nearest slot (first_near: stop at the first one below near_limit).
int match_in(int space, int r, int g, int b, float* distance, bool first_near) {
  r = clamp_byte(r), g = clamp_byte(g), b = clamp_byte(b);
  float h = 0, s = 0, v = 0;
  rgb_to_hsv(r, g, b, &h, &s, &v);
  bool cube = table.cube_count > 0;
  int cube_slot = -1;
  float cube_dist = 0;
  if (cube) {
    // The cube is not scanned: rounding each component to its nearest level gives one candidate
    // slot, which then competes with the scanned ones.
    cube_slot = ctab_cube_index(r, g, b);
    cube_dist = slot_distance(space, r, g, b, h, s, v, cube_slot);
    if (first_near && cube_dist < table.near_limit) {
      *distance = cube_dist;
      return cube_slot;
    }
  }
  float best = 10000.0f;
  int found = -1;
  int end = std::min(table.match_end, table.slot_count);
  for (int i = std::max(table.match_start, 0); i < end; ++i) {
    if (table.state[i] == -1) continue;
    float d = slot_distance(space, r, g, b, h, s, v, i);
    if (first_near && d < table.near_limit) {
      *distance = d;
      return i;
    }
    // The found test accepts the first filled slot whatever its distance, since squared RGB
    // distances can exceed the starting 10000.
    if (found < 0 || d < best) {
      best = d;
      found = i;
    }
  }
  // On a tie the cube slot wins over a scanned one.
  if (cube && cube_dist <= best) {
    best = cube_dist;
    found = cube_slot;
  }
  *distance = best;
  return found;
}

}  // namespace

color_table_rec& color_table() { return table; }

// The counts pointed to are requests on entry and the granted sizes on return. With total 256, low
// 16, gray 32, cube 216 and high 0, the room is 240, so gray shrinks to 24, the cube keeps side 6
// and no free slots remain.
int ctab_setup(int low, int* gray_io, int* cube_io, int* total_io, int high, int limit) {
  int gray = *gray_io, cube = *cube_io, total = *total_io;
  if (low < 0 || low > limit) low = 0;
  if (high < 0 || high > limit) high = 0;
  if (total <= 0 || total > limit) total = limit;
  if (total > CTAB_MAX_SLOTS) total = CTAB_MAX_SLOTS;
  if (total < 0) total = 0;
  // The reserved ranges never reach past the table.
  low = std::min(low, total);
  high = std::min(high, total - low);
  if (gray < 2) gray = 0;
  int room = total - low - high;
  // The cube has priority: when both do not fit, the gray ramp gives up slots first.
  if (room < cube + gray) gray = room - cube;
  // A cube larger than the room left takes all of it, leaving no gray ramp.
  if (gray < 0) gray = 0;
  if (cube > room) cube = room;
  if (total <= 8) cube = 0;
  int side = 0;
  if (cube < 8) {
    cube = 0;
  } else {
    // Only a perfect cube can be indexed by three equal levels, so 200 becomes 5 * 5 * 5 = 125 and
    // the rest goes to the free range. The minimum of 8 gives a side of at least 2, which keeps
    // side - 1 below from being zero.
    side = static_cast<int>(ctab_cube_root(static_cast<unsigned>(cube)));
    cube = side * side * side;
  }
  int free = std::max(total - cube - gray - low - high, 0);

  // Cleared while the layout changes, and left at 0 if the arrays cannot be allocated.
  table.is_set_up = 0;
  table.slot_count = total;
  table.low_count = low;
  table.free_count = free;
  table.gray_count = gray;
  table.cube_count = cube;
  table.cube_side = side;
  table.low_end = low;
  table.free_start = low;
  table.free_end = low + free;
  table.gray_start = table.free_end;
  table.gray_end = table.gray_start + gray;
  table.cube_start = table.gray_end;
  table.cube_end = table.cube_start + cube;
  *total_io = total;
  *gray_io = gray;
  *cube_io = cube;

  try {
    auto n = static_cast<size_t>(total);
    table.red.assign(n, 0);
    table.green.assign(n, 0);
    table.blue.assign(n, 0);
    table.hue.assign(n, 0.0f);
    table.saturation.assign(n, 0.0f);
    table.value.assign(n, 0.0f);
    table.state.assign(n, -1);
    table.lock.assign(n, 0);
  } catch (const std::bad_alloc&) {
    return -1;
  }

  if (low > 0) {
    rgb list[64];
    default_colours(list);
    // Runs while is_set_up is still 0; ctab_set_color lets it through because the arrays are
    // already sized. More than 64 low slots repeat the defaults.
    for (int i = 0; i < low; ++i) ctab_set_color(i, list[i % 64].r, list[i % 64].g, list[i % 64].b);
  }
  if (gray >= 2) {
    float step = 255.0f / static_cast<float>(gray - 1);
    for (int i = 0; i < gray; ++i) {
      float level = static_cast<float>(i) * step;
      int v = static_cast<int>(level);
      store(table.gray_start + i, v, v, v, 2);
    }
  }
  if (cube > 0) {
    float step = 255.0f / static_cast<float>(side - 1);
    std::vector<int> levels(static_cast<size_t>(side));
    for (int i = 0; i < side; ++i) {
      float level = static_cast<float>(i) * step;
      levels[static_cast<size_t>(i)] = static_cast<int>(level);
    }
    for (int i = 0; i < side; ++i)
      for (int j = 0; j < side; ++j)
        for (int k = 0; k < side; ++k)
          store(table.cube_start + (i * side + j) * side + k, levels[size_t(i)], levels[size_t(j)],
                levels[size_t(k)], 1);
    for (int v = 0; v < 256; ++v) {
      // Adding 0.5 rounds to the nearest level. With side 6 the step is 51, so 100 gives 2.46 and
      // level 2, stored as 72 for red, 12 for green and 2 for blue.
      float q = static_cast<float>(v) / step + 0.5f;
      int level = static_cast<int>(q);
      table.red_level[v] = level * side * side;
      table.green_level[v] = level * side;
      table.blue_level[v] = level;
    }
  }
  // With a cube the scan leaves out the reserved low slots; without one it starts at 0 and may
  // return them. Cube slots lie past match_end and are reached by index only.
  table.match_start = cube > 0 ? table.free_start : 0;
  table.match_end = table.gray_end;
  table.is_set_up = 1;
  return 1;
}

int ctab_init(int low, int* cube, int* total, int high, int limit) {
  int gray = 0;
  return ctab_setup(low, &gray, cube, total, high, limit);
}

int ctab_set_color(int slot, int red, int green, int blue) {
  if (!table.is_set_up && table.red.empty()) return -1;
  // Only low and free slots can be set. The gray ramp and cube stay fixed, as ctab_cube_index
  // relies on the cube colours sitting where setup put them.
  if (slot < 0 || slot >= table.free_end || slot >= table.slot_count) return -1;
  store(slot, red, green, blue, 2);
  return 1;
}

int ctab_set_background(int red, int green, int blue) { return ctab_set_color(0, red, green, blue); }

void ctab_get_color(int slot, int* red, int* green, int* blue) {
  *red = *green = *blue = 0;
  // Before setup the default colours answer for slots below basic_count; any other slot reads as
  // black.
  if (!table.is_set_up) {
    if (slot < 0 || slot >= table.basic_count) return;
    rgb list[64];
    default_colours(list);
    *red = list[slot].r, *green = list[slot].g, *blue = list[slot].b;
    return;
  }
  if (slot < 0 || slot >= table.slot_count) return;
  *red = table.red[size_t(slot)];
  *green = table.green[size_t(slot)];
  *blue = table.blue[size_t(slot)];
}

void CTAB_GET_COLOR_F(const int& slot, int& red, int& green, int& blue) { ctab_get_color(slot, &red, &green, &blue); }
void CTAB_GET_BACKGROUND_F(int& red, int& green, int& blue) { ctab_get_color(0, &red, &green, &blue); }

int ctab_cube_size() { return table.cube_count; }
int ctab_free_count() { return table.free_count; }
// The cube's diagonal, where red, green and blue are equal, adds one gray per level: a ramp of 24
// and side 6 give 30. Black and white may be counted twice.
int ctab_gray_levels() { return table.cube_count > 0 ? table.gray_count + table.cube_side : table.gray_count; }

// Meaningful only while there is a cube, since setup fills the level tables only then; match_in
// checks cube_count first. With cube_start 40 and side 6, (100, 100, 100) gives 40 + 72 + 12 + 2 =
// 126.
int ctab_cube_index(int red, int green, int blue) {
  red = clamp_byte(red), green = clamp_byte(green), blue = clamp_byte(blue);
  return table.cube_start + table.red_level[red] + table.green_level[green] + table.blue_level[blue];
}

// Largest s whose cube is not above n: 215 gives 5 and 216 gives 6. Integer steps avoid the
// rounding of a floating-point root, and the 64-bit product cannot wrap for a 32-bit n.
unsigned ctab_cube_root(unsigned n) {
  unsigned long long s = 0;
  while ((s + 1) * (s + 1) * (s + 1) <= n) ++s;
  return static_cast<unsigned>(s);
}

int ctab_match(int red, int green, int blue, float* distance) {
  // A match_space outside 0 to 3 falls back to S2HSV, so a number typed into ctab_ask_match_space
  // needs no check there.
  int space = (table.match_space >= 0 && table.match_space <= 3) ? table.match_space : S2HSV;
  return match_in(space, red, green, blue, distance, false);
}
int ctab_match_2hsv(int r, int g, int b, float* d) { return match_in(S2HSV, r, g, b, d, false); }
int ctab_match_hsv(int r, int g, int b, float* d) { return match_in(SHSV, r, g, b, d, false); }
int ctab_match_rgb(int r, int g, int b, float* d) { return match_in(SRGB, r, g, b, d, false); }
int ctab_match_hue(int r, int g, int b, float* d) { return match_in(SHUE, r, g, b, d, false); }

// Takes the first slot closer than near_limit, cube candidate first and then the scan in slot
// order; if none is that close, it ends as the nearest match would.
int ctab_match_first(int red, int green, int blue, float* distance) {
  int space = (table.match_space >= 0 && table.match_space <= 3) ? table.match_space : S2HSV;
  return match_in(space, red, green, blue, distance, true);
}

// Takes the lowest empty free slot, or returns -1 when none is left. Equal colours are not shared,
// so asking twice uses two slots, and the lock is left as it was.
int ctab_alloc_color(int red, int green, int blue) {
  for (int i = table.free_start; i < table.free_end && i < table.slot_count; ++i) {
    if (table.state[size_t(i)] == -1) {
      store(i, red, green, blue, 2);
      return i;
    }
  }
  return -1;
}

int ctab_alloc_colors(int n, int* slots, const unsigned char* red, const unsigned char* green,
                      const unsigned char* blue) {
  int done = 0;
  for (; done < n; ++done) {
    int s = ctab_alloc_color(red[done], green[done], blue[done]);
    // Stops at the first failure and keeps what was allocated; only the first `done` entries of
    // slots are written.
    if (s < 0) break;
    slots[done] = s;
  }
  return done;
}

// Only the state is reset. The old colour stays readable through ctab_get_color until the slot is
// reused, but matching skips it.
void ctab_release_unlocked() {
  for (int i = table.free_start; i < table.free_end && i < table.slot_count; ++i)
    if (table.lock[size_t(i)] == 0) table.state[size_t(i)] = -1;
}

void ctab_release_all() {
  for (int i = table.free_start; i < table.free_end && i < table.slot_count; ++i) {
    table.lock[size_t(i)] = 0;
    table.state[size_t(i)] = -1;
  }
}

void ctab_ask_match_space() {
  std::printf("enter match space, 0 == 2HSV, 1 == HSV, 2 == RGB 3 == HUE\n");
  std::fflush(stdout);
  int space = 0;
  if (std::scanf("%d", &space) == 1) table.match_space = space;
}

void rgb_to_hsv(int red, int green, int blue, float* hue, float* saturation, float* value) {
  double r = red / 255.0, g = green / 255.0, b = blue / 255.0;
  double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  *value = static_cast<float>(mx);
  // Black has no maximum to divide by, so its saturation is set to 0, which also gives it the grey
  // hue of -1.
  double s = mx == 0.0 ? 0.0 : (mx - mn) / mx;
  *saturation = static_cast<float>(s);
  if (s == 0.0) {
    *hue = -1.0f;
    return;
  }
  *hue = static_cast<float>(hue_of(r, g, b, mx, mn) / 360.0);
}

// Squared distance without the root, which keeps the order of matches: a difference of 5 in red
// alone gives 25.
void color_distance_rgb(int ra, int ga, int ba, int rb, int gb, int bb, float* distance) {
  long dr = ra - rb, dg = ga - gb, db = ba - bb;
  *distance = static_cast<float>(dr * dr + dg * dg + db * db);
}

// A sum of absolute differences in which hue weighs most: opposite hues add 2, a grey against a
// colour adds 1, and saturation and value add at most 1 each. Hues 0.9 and 0.1 add 0.8.
void color_distance_2hsv(float ha, float sa, float va, float hb, float sb, float vb, float* distance) {
  double e;
  if (ha == hb)
    e = 0.0;
  else if ((ha == -1.0f) != (hb == -1.0f))
    e = 0.5;
  else
    e = 2.0 * hue_diff(ha, hb);
  *distance = static_cast<float>(2.0 * e + std::fabs(double(sa) - sb) + std::fabs(double(va) - vb));
}

// Sum of squares, so hue counts for little: its difference is at most 0.5 and adds at most 0.25,
// against 1 each for saturation and value.
void color_distance_hsv(float ha, float sa, float va, float hb, float sb, float vb, float* distance) {
  double d = hue_diff(ha, hb), ds = double(sa) - sb, dv = double(va) - vb;
  *distance = static_cast<float>(d * d + ds * ds + dv * dv);
}

// Looks at hue alone, in degrees from 0 to 180; colours differing only in brightness are at
// distance 0.
void hue_distance(float ha, float, float, float hb, float, float, float* distance) {
  *distance = static_cast<float>(hue_diff(ha, hb) * 360.0);
}

void cmyk_to_rgb(int cyan, int magenta, int yellow, int black, int* red, int* green, int* blue) {
  const double per_level = 125.4902f;  // 32000 / 255 as a 32-bit float
  // Black is laid over each ink, as a printer and PostScript lay it: a
  // colour whose grey part was taken out as black comes back as it was
  // (the larger of black and the ink would turn dark red into grey).
  auto level = [&](int ink) {
    int t = std::min(std::max(ink, 0) + std::max(black, 0), 32000);
    // The divisor is slightly above 32000 / 255, so without the small addition no ink at all would
    // truncate to 254. Ink 16000 with black 8000 leaves 8000, which gives 63.
    int c = static_cast<int>((32000 - t) / per_level + 0.0001);
    return std::clamp(c, 0, 255);
  };
  *red = level(cyan);
  *green = level(magenta);
  *blue = level(yellow);
}

void rgb_to_cmy(double r, double g, double b, float* c, float* m, float* y) {
  *c = static_cast<float>(1.0 - r);
  *m = static_cast<float>(1.0 - g);
  *y = static_cast<float>(1.0 - b);
}

// Counts halvings until 1 is reached: 1000 gives 9. Both 0 and 1 give 0.
int floor_log2(unsigned n) {
  int k = 0;
  while (n > 1) {
    n /= 2;
    ++k;
  }
  return k;
}
