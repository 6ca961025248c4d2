// Fonts of the widget toolkit, its dialog units, the readers of small
// monochrome bitmap text files, and the form font settings.
#pragma once
#include <cstdint>

#include "display/bridge/driver_lists.h"
#include "display/bridge/window_wrappers.h"
#include "win32/win32.h"

namespace display {

DriverStatus create_fixed_font(HFONT* font);
DriverStatus set_window_font(HWND window, const HFONT* font);
LRESULT set_item_font(HWND dialog, const HFONT* font, std::int16_t item);
BOOL delete_font(const HFONT* font);

// Character cell of a font on the window: `cw` the average character width,
// `ch` the height.
DriverStatus get_font_units(HWND window, HFONT font, std::int16_t* cw, std::int16_t* ch);
// Dialog units: x in quarters of `cw`, y in eighths of `ch`.
void pixels_to_units(std::int16_t cw, std::int16_t ch, const RECT& pixels, RECT* units);
void units_to_pixels(std::int16_t cw, std::int16_t ch, const RECT& units, RECT* pixels);

// Monochrome bitmaps from X bitmap files; a file whose first line does not
// begin with "#" is read as a comment-header file.
DriverStatus read_bitmap_file(const char* name, HBITMAP* bitmap, int* width, int* height);
DriverStatus read_ini_bitmap(const char* name, HBITMAP* bitmap, int* width, int* height);
std::uint8_t reverse_byte_bits(std::uint8_t b);

// QORTAVOFONTNAME and QORTAVOFONTSIZE: the font of new forms.
DriverStatus set_form_font_settings(const char* face, std::int16_t size);
// `name` holds `size` bytes.
DriverStatus get_form_font_settings(char* name, std::size_t size, std::int16_t* points);

}  // namespace display
