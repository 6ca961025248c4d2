// The screen palette (graphics/win32/driver/palette and sysmode).
#include "display/canvas/palette.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "display/canvas/color_services.h"
#include "display/canvas/driver_state.h"
#include "display/canvas/driver_settings.h"
#include "display/bridge/xlib.h"
#include "drawing/color_table.h"

namespace display {
namespace {

// Manages the one logical palette through which drawing reaches a palette display, and answers
// neutrally on displays without one. set_up_palette measures the device, publishes the depth to
// the driver state and, on a palette device, builds the palette from the shared colour table.
// Drawing code then brackets its work on a DC with select_palette and restore_palette, while
// set_palette_entry changes the colour table and the live palette together. Helpers convert pixel
// values, and set_xor_mode picks the raster operation for erasable drawing.
constexpr const char* kPaletteModule = "graphics/win32/driver/palette";
constexpr const char* kSysModeModule = "graphics/win32/driver/sysmode";

// palette_device tells what the display can do and palette whether one was made; a palette device
// with fewer than 256 entries has the first without the second, so code that uses the handle tests
// both.
struct PaletteState {
  bool set_up = false;
  bool palette_device = false;
  HPALETTE palette = nullptr;
  std::vector<unsigned char> logical;  // LOGPALETTE with its entries
  std::int16_t depth = 0;
  std::int32_t size = 0;
};

PaletteState& ps() {
  static PaletteState s;
  return s;
}

void failed(const char* module, int line, const char* call) {
  report_api_error(module, line, call, GetLastError());
}

// The logical palette of `size` entries from the colour table; no palette
// below 256 entries.
DriverStatus create_screen_palette(std::int16_t depth) {
  PaletteState& s = ps();
  // LOGPALETTE already declares one entry, so this leaves room for one more than size.
  s.logical.assign(sizeof(LOGPALETTE) + static_cast<std::size_t>(s.size) * sizeof(PALETTEENTRY), 0);
  auto* lp = reinterpret_cast<LOGPALETTE*>(s.logical.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = static_cast<WORD>(s.size);
  // The handle stays null here, and selecting or realizing then becomes a successful no-op.
  if (s.size < 256) return 0;
  int gray = 8, cube = s.size - 16, total = s.size;
  ctab_setup(8, &gray, &cube, &total, 0, 1 << depth);
  // Slots 0 and 1 follow the canvas colour: white and black on a light canvas, black and white on
  // a dark one.
  if (read_canvas_color() == 0) {
    ctab_set_color(0, 255, 255, 255);
    ctab_set_color(1, 0, 0, 0);
  } else {
    ctab_set_color(0, 0, 0, 0);
    ctab_set_color(1, 255, 255, 255);
  }
  const color_table_rec& t = color_table();
  for (std::int32_t i = 0; i < s.size; ++i) {
    PALETTEENTRY& e = lp->palPalEntry[i];
    e.peRed = static_cast<BYTE>(t.red[i] & 0xFF);
    e.peGreen = static_cast<BYTE>(t.green[i] & 0xFF);
    e.peBlue = static_cast<BYTE>(t.blue[i] & 0xFF);
    // AnimatePalette changes only entries flagged PC_RESERVED, so the flag marks the slots from
    // free_start up to, but not including, free_end.
    e.peFlags = (i >= t.free_start && i < t.free_end) ? PC_RESERVED : 0;
  }
  s.palette = CreatePalette(lp);
  if (!s.palette) failed(kPaletteModule, __LINE__, "CreatePalette");
  return 1;
}

}  // namespace

HPALETTE screen_palette() { return ps().palette; }

// Takes the larger of bits per pixel and planes, then rounds up to 4, 8 or 24. One bit on 4 planes
// gives 4, while 16 and 32 bits both give 24.
DriverStatus normalised_depth(HDC dc, std::int16_t* depth) {
  int bits = GetDeviceCaps(dc, BITSPIXEL), planes = GetDeviceCaps(dc, PLANES);
  int d = bits < planes ? planes : bits;
  if (d >= 1 && d <= 3) d = 4;
  else if (d >= 5 && d <= 7) d = 8;
  else if (d > 8) d = 24;
  if (depth) *depth = static_cast<std::int16_t>(d);
  return 1;
}

DriverStatus set_up_palette(HWND window) {
  PaletteState& s = ps();
  // A repeated call frees the earlier palette first, since its handle is about to be overwritten.
  if (s.set_up) free_palette();
  HDC dc = nullptr;
  get_window_dc(window, &dc);
  normalised_depth(dc, &s.depth);
  // create_image takes its pixel depth from this word, so set-up has to come before images are
  // made.
  set_display_depth(s.depth);
  s.palette_device = (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) != 0;
  if (s.palette_device) {
    s.size = GetDeviceCaps(dc, SIZEPALETTE);
    create_screen_palette(s.depth);
  } else {
    s.size = 1 << std::min<int>(s.depth, 24);
  }
  release_window_dc(window, dc);
  set_color_device(kScreenColorDevice);
  s.set_up = true;
  // Asks for a repaint, so that the window's contents are drawn again under the new palette.
  invalidate_window(window);
  return 1;
}

// Answers the number of entries RealizePalette remapped, 0 on failure, or 1 when there is no
// palette to realize. The window is invalidated even if nothing was remapped.
std::int32_t realize_window_palette(HWND window, BOOL force_background) {
  PaletteState& s = ps();
  if (!s.palette_device || !s.palette) return 1;
  HDC dc = GetDC(window);
  HPALETTE old = SelectPalette(dc, s.palette, force_background);
  UINT n = RealizePalette(dc);
  InvalidateRect(window, nullptr, TRUE);
  if (old) SelectPalette(dc, old, FALSE);
  ReleaseDC(window, dc);
  return n == GDI_ERROR ? 0 : static_cast<std::int32_t>(n);
}

// On a display without a palette, *old is not written, so callers should start it at null;
// restore_palette skips a null handle. Failed GDI calls are reported, but the answer is still 1.
DriverStatus select_palette(HDC dc, HPALETTE* old) {
  if (!dc) return 0;
  PaletteState& s = ps();
  if (!s.palette_device || !s.palette) return 1;
  HPALETTE previous = SelectPalette(dc, s.palette, FALSE);
  if (!previous) failed(kPaletteModule, __LINE__, "SelectPalette");
  if (RealizePalette(dc) == GDI_ERROR) failed(kPaletteModule, __LINE__, "RealizePalette");
  if (old) *old = previous;
  return 1;
}

DriverStatus restore_palette(HDC dc, HPALETTE old) {
  if (!dc) return 0;
  if (ps().palette_device && old && !SelectPalette(dc, old, FALSE))
    failed(kPaletteModule, __LINE__, "SelectPalette");
  return 1;
}

// Does nothing before set-up or on a second call. palette_device, size and depth keep their last
// values, so no_palette answers as before.
void free_palette() {
  PaletteState& s = ps();
  if (!s.set_up) return;
  if (s.palette) DeleteObject(s.palette);
  s.palette = nullptr;
  s.logical.clear();
  s.set_up = false;
}

std::int32_t no_palette() { return ps().palette_device ? 0 : 1; }

// Index 0 is also the answer when there is no palette.
UINT nearest_palette_index(COLORREF colour) {
  return ps().palette_device && ps().palette ? GetNearestPaletteIndex(ps().palette, colour) : 0;
}

// Without a palette device the three colour pointers are left unset, so callers must check the
// answer before reading them. Otherwise they point into the colour table itself and are not the
// caller's to free.
std::int32_t palette_color_arrays(std::int32_t* is_palette, std::int32_t* count,
                                  const std::int32_t** red, const std::int32_t** green,
                                  const std::int32_t** blue) {
  if (!ps().palette_device) {
    *is_palette = 0;
    *count = 0;
    return 0;
  }
  const color_table_rec& t = color_table();
  *is_palette = 1;
  *count = 256;
  *red = t.red.data();
  *green = t.green.data();
  *blue = t.blue.data();
  return 1;
}

// Turns an index into the PALETTEINDEX form: 5 becomes 0x01000005. Index 0 and values above 255 or
// below 0 become -1; without a palette device the values stay as they are.
void index_pixels(std::int32_t count, std::int32_t* values) {
  if (!ps().palette_device) return;
  for (std::int32_t i = 0; i < count; ++i)
    values[i] = values[i] >= 1 && values[i] <= 255 ? 0x01000000 + values[i] : -1;
}

// Drops the high byte, which in a COLORREF selects palette treatment: 0x02FF8040 becomes
// 0x00FF8040.
void rgb_pixels(std::int32_t count, std::int32_t* values) {
  for (std::int32_t i = 0; i < count; ++i) values[i] &= 0x00FFFFFF;
}

std::int32_t set_palette_entry(std::int32_t slot, std::int32_t red, std::int32_t green,
                               std::int32_t blue) {
  PaletteState& s = ps();
  if (!s.palette_device || !s.palette) return 0;
  // The fixed and the animatable slots only.
  const color_table_rec& t = color_table();
  if (slot < 0 || slot >= t.free_end || slot >= s.size) return 0;
  ctab_set_color(slot, red, green, blue);
  PALETTEENTRY e{};
  // A failed read is only reported, because colours and flags are filled in below anyway.
  if (GetPaletteEntries(s.palette, static_cast<UINT>(slot), 1, &e) != 1)
    failed(kPaletteModule, __LINE__, "GetPaletteEntries");
  e.peRed = static_cast<BYTE>(red);
  e.peGreen = static_cast<BYTE>(green);
  e.peBlue = static_cast<BYTE>(blue);
  e.peFlags = PC_RESERVED;
  AnimatePalette(s.palette, static_cast<UINT>(slot), 1, &e);
  return 1;
}

// The largest b whose cube fits in n, at most 20: 240 gives 6, since 216 fits and 343 does not.
// Zero and negative n give 0.
std::int32_t cube_side(std::int32_t n) {
  if (n > 8000) return 20;
  std::int32_t b = 0;
  while ((b + 1) * (b + 1) * (b + 1) <= n) ++b;
  return b;
}

DriverStatus set_xor_mode(HDC dc, int* old) {
  static bool read = false;
  static std::uint32_t crosshair = 0;
  static std::int32_t dark = 0;
  // The settings are kept from the first call, so read_driver_settings has to run before it. They
  // are read again only while the kept crosshair value is 1.
  if (!read || crosshair == 1) {
    crosshair = get_crosshair_color();
    dark = get_dark_canvas();
    read = true;
  }
  int mode;
  // Either operation restores the screen when the same line is drawn twice; the choice keeps the
  // line visible on the background. On black, XOR shows a nonzero pen in its own colour, and
  // NOTXOR turns a black pen white. On white, XOR turns a white pen black, and NOTXOR shows other
  // pens in their own colour.
  if (dark)
    mode = crosshair != 0 ? R2_XORPEN : R2_NOTXORPEN;
  else
    mode = crosshair == 0xFFFFFF ? R2_XORPEN : R2_NOTXORPEN;
  int previous = SetROP2(dc, mode);
  if (!previous) failed(kSysModeModule, __LINE__, "SetROP2");
  if (old) *old = previous;
  return 1;
}

}  // namespace display
