// Image colour services and the colour record (graphics/win32/driver/color).
#include "display/canvas/color_services.h"

#include <algorithm>
#include <cstring>

#include "display/canvas/driver_state.h"
#include "display/canvas/palette.h"
#include "display/canvas/driver_settings.h"
#include "drawing/color_table.h"

namespace display {
namespace {

// Selects the path for the general entries: the screen code runs for kScreenColorDevice, and a
// hardcopy routine runs for kHardcopyColorDevice if its pointer is set. Everything else answers
// -1, including the initial value here, so a device must be chosen before colours are asked for.
std::int32_t color_device = -1;
HardcopyColors hardcopy;
float color_ratio = 0.75f;

struct Rgb {
  int r, g, b;
};

// Built-in colours of indices 0 to 15; 0 and 1 follow the canvas colour.
const Rgb kBuiltIn[16] = {{0, 0, 0},       {255, 255, 255}, {255, 0, 0},     {0, 255, 0},
                          {0, 0, 255},     {0, 255, 255},   {255, 0, 255},   {255, 255, 0},
                          {255, 165, 0},   {152, 251, 152}, {127, 255, 0},   {0, 0, 128},
                          {160, 32, 240},  {255, 20, 147},  {192, 192, 192}, {105, 105, 105}};

// Works without a colour table. Negative indices give black, and indices above 248 share the
// foreground colour of index 1, which is white on a dark canvas and black otherwise.
Rgb built_in(int index) {
  bool dark = read_canvas_color() == 1;
  Rgb fg = dark ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
  if (index < 0) return {0, 0, 0};
  if (index == 0) return dark ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
  if (index == 1 || index > 248) return fg;
  if (index < 16) return kBuiltIn[index];
  if (index < 32) {
    // Sixteen gray levels from black to white.
    int level = (index - 16) * 17;
    // Index 16 gives 0 and index 31 gives 15 * 17 = 255, so the ramp reaches both ends exactly.
    return {level, level, level};
  }
  // A 6 x 6 x 6 cube of channels in steps of 51, red slowest.
  int k = std::min(index - 32, 215);
  // Index 100 gives k = 68, hence 68 / 36 = 1, 11 % 6 = 5 and 68 % 6 = 2, which is (51, 255, 102).
  // The clamp to 215 makes index 248 repeat the white of 247.
  return {(k / 36) * 51, ((k / 6) % 6) * 51, (k % 6) * 51};
}

}  // namespace

std::int32_t begin_image_colors() { return 0; }

// The number is stored unchecked; an unknown one shows up later as -1 from the entries that branch
// on it.
std::int32_t set_color_device(std::int32_t device) {
  color_device = device;
  return 0;
}

// The whole table is replaced, so a pointer left null here turns off its entry even if an earlier
// table had it.
void select_hardcopy_colors(const HardcopyColors& routines) {
  hardcopy = routines;
  color_device = kHardcopyColorDevice;
}

std::int32_t get_color_device() { return color_device; }

std::int32_t get_9999_color_model(std::int32_t* direct, std::int32_t* gray, std::int32_t* cube,
                                  std::int32_t* free_slots) {
  // From 24 bits up a pixel holds its colour directly, so all 256 * 256 * 256 values count as
  // free; below that the colour table is asked.
  if (get_display_depth() >= 24) {
    *direct = 1;
    *gray = 0;
    *cube = 0;
    *free_slots = 16777216;
  } else {
    *direct = 0;
    *gray = ctab_gray_levels();
    *cube = ctab_cube_size();
    *free_slots = ctab_free_count();
  }
  return 1;
}

std::int32_t get_color_model(std::int32_t* direct, std::int32_t* gray, std::int32_t* cube,
                             std::int32_t* free_slots) {
  // The screen function writes through its pointers without testing them, so all four are tested
  // here first.
  if (!direct || !gray || !cube || !free_slots) return -1;
  if (color_device == kScreenColorDevice) return get_9999_color_model(direct, gray, cube, free_slots);
  if (color_device == kHardcopyColorDevice && hardcopy.image_model) {
    // The routine has no gray output, so gray is set to 0 here. Its own return value is not passed
    // on.
    hardcopy.image_model(direct, cube, free_slots);
    *gray = 0;
    return 1;
  }
  return -1;
}

std::int32_t get_color_ratio(float* ratio) {
  if (ratio) *ratio = color_ratio;
  return 0;
}

void set_color_ratio(float ratio) {
  // A negative ratio, or a NaN, fails this test and leaves the previous ratio in force.
  if (ratio >= 0) color_ratio = ratio;
}

std::int32_t allocate_9999_image_colors(std::int32_t count, std::int32_t* pixels,
                                        const unsigned char* red, const unsigned char* green,
                                        const unsigned char* blue) {
  for (std::int32_t i = 0; i < count; ++i) {
    if (no_palette()) {
      // Red sits in the lowest byte: (255, 128, 0) packs to 255 + 128 * 256 = 33023.
      pixels[i] = red[i] + green[i] * 256 + blue[i] * 65536;
    } else {
      float distance = 0;
      pixels[i] = ctab_match(red[i], green[i], blue[i], &distance);
    }
  }
  return 1;
}

std::int32_t alloc_image_colors(std::int32_t count, std::int32_t* pixels, const unsigned char* red,
                                const unsigned char* green, const unsigned char* blue,
                                std::int32_t keep) {
  if (color_device == kScreenColorDevice) {
    // The release has to come before the matching, or it could drop slots that the new pixels
    // refer to. The hardcopy branch ignores `keep`.
    if (keep == 0) ctab_release_unlocked();
    return allocate_9999_image_colors(count, pixels, red, green, blue);
  }
  if (color_device == kHardcopyColorDevice && hardcopy.alloc_colors) {
    hardcopy.alloc_colors(count, pixels, red, green, blue);
    return 1;
  }
  return -1;
}

// On the hardcopy device this request goes to the routine called free_colors, with the same count
// and array that index_pixels gets on the screen.
std::int32_t map_index_pixels(std::int32_t count, std::int32_t* values) {
  if (color_device == kScreenColorDevice) {
    index_pixels(count, values);
    return 1;
  }
  if (color_device == kHardcopyColorDevice && hardcopy.free_colors) {
    hardcopy.free_colors(count, values);
    return 1;
  }
  return -1;
}

std::int32_t map_rgb_pixels(std::int32_t count, std::int32_t* values) {
  if (color_device == kScreenColorDevice) {
    rgb_pixels(count, values);
    return 1;
  }
  if (color_device == kHardcopyColorDevice && hardcopy.pack_colors) {
    hardcopy.pack_colors(count, values);
    return 1;
  }
  return -1;
}

std::int32_t get_index_rgb(std::int16_t index, std::int16_t* red, std::int16_t* green,
                           std::int16_t* blue) {
  Rgb c;
  // With a palette the live colour table answers, so changed entries are seen; the built-in
  // colours serve only when there is none.
  if (!no_palette()) {
    int r = 0, g = 0, b = 0;
    ctab_get_color(index, &r, &g, &b);
    c = {r, g, b};
  } else {
    c = built_in(index);
  }
  *red = static_cast<std::int16_t>(c.r);
  *green = static_cast<std::int16_t>(c.g);
  *blue = static_cast<std::int16_t>(c.b);
  return 1;
}

std::int32_t color_cmyk_to_rgb(std::int16_t cyan, std::int16_t magenta, std::int16_t yellow,
                               std::int16_t black, std::int16_t* red, std::int16_t* green,
                               std::int16_t* blue) {
  int r = 0, g = 0, b = 0;
  cmyk_to_rgb(cyan, magenta, yellow, black, &r, &g, &b);
  *red = static_cast<std::int16_t>(r);
  *green = static_cast<std::int16_t>(g);
  *blue = static_cast<std::int16_t>(b);
  return 1;
}

// The top byte tells GDI how to read the result: 2 marks an RGB value to be matched in the
// palette, 1 a palette index, and 0 a plain RGB value.
std::uint32_t decode_color_record(const std::int16_t v[6]) {
  if (v[0] >= 0) {
    std::int16_t r, g, b;
    get_index_rgb(v[0], &r, &g, &b);
    // Built-in index 2, pure red, becomes 0x020000FF. The masks keep each channel inside its own
    // byte.
    return 0x02000000u + (static_cast<std::uint32_t>(b & 0xFF) << 16) +
           (static_cast<std::uint32_t>(g & 0xFF) << 8) + static_cast<std::uint32_t>(r & 0xFF);
  }
  // Negative inks count as zero. The sixth value of the record is never read.
  auto ink = [](std::int16_t x) { return x < 0 ? 0 : static_cast<int>(x); };
  int r = 0, g = 0, b = 0;
  cmyk_to_rgb(ink(v[1]), ink(v[2]), ink(v[3]), ink(v[4]), &r, &g, &b);
  if (no_palette())
    return static_cast<std::uint32_t>(b) * 65536u + static_cast<std::uint32_t>(g) * 256u +
           static_cast<std::uint32_t>(r);
  float distance = 0;
  int slot = ctab_match(r, g, b, &distance);
  // A new slot is allocated only when matching finds none; if that fails too, slot 0 is used. Slot
  // 5 returns 0x01000005.
  if (slot < 0) slot = ctab_alloc_color(r, g, b);
  return 0x01000000u + static_cast<std::uint32_t>(slot < 0 ? 0 : slot);
}

void swap_color_halves(std::int32_t record[3]) {
  for (int i = 0; i < 3; ++i) {
    // The unsigned copy makes the right shift fill with zeros, so a negative word does not smear
    // its sign over the upper half. 0x00020001 becomes 0x00010002, and a second call undoes the
    // first.
    auto u = static_cast<std::uint32_t>(record[i]);
    record[i] = static_cast<std::int32_t>((u << 16) | (u >> 16));
  }
}

std::uint32_t color_record_pixel(std::int32_t record[3]) {
  swap_color_halves(record);
  std::int16_t values[6];
  // Three 32-bit words fill the six 16-bit values exactly. On little-endian Windows the low half
  // of each word comes first, which is why the halves are exchanged beforehand.
  std::memcpy(values, record, sizeof values);
  std::uint32_t pixel = decode_color_record(values);
  swap_color_halves(record);
  return pixel;
}

}  // namespace display
