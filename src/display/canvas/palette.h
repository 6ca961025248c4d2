// The screen palette and the display depth: the depth normalised to 4, 8
// or 24 bits, the palette of palette devices built from the colour table,
// its selection into device contexts, animated entries and the raster mode
// of rubber shapes.
#pragma once
#include <cstdint>

#include "display/bridge/driver_lists.h"
#include "win32/win32.h"

namespace display {

DriverStatus set_up_palette(HWND window);
std::int32_t realize_window_palette(HWND window, BOOL force_background);
DriverStatus select_palette(HDC dc, HPALETTE* old);
DriverStatus restore_palette(HDC dc, HPALETTE old);
void free_palette();
std::int32_t no_palette();
UINT nearest_palette_index(COLORREF colour);
std::int32_t palette_color_arrays(std::int32_t* is_palette, std::int32_t* count,
                                  const std::int32_t** red, const std::int32_t** green,
                                  const std::int32_t** blue);
void index_pixels(std::int32_t count, std::int32_t* values);
void rgb_pixels(std::int32_t count, std::int32_t* values);
std::int32_t set_palette_entry(std::int32_t slot, std::int32_t red, std::int32_t green,
                               std::int32_t blue);
DriverStatus normalised_depth(HDC dc, std::int16_t* depth);
std::int32_t cube_side(std::int32_t count);
DriverStatus set_xor_mode(HDC dc, int* old);
// The screen palette (null on devices without one, or before set-up).
HPALETTE screen_palette();

}  // namespace display
