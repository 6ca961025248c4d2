// STAND-IN until the font engine's resolution setting and output mode are
// built: the resolution and the output mode the drivers give are kept and
// can be read back.
#pragma once

#include <cstdint>
#include <string>

// Set the glyph resolution in device units per inch; status 0.
void font_set_resolution(const int& x_resolution, const int& y_resolution, int& status);
// The resolution last set (0, 0 before any).
void font_get_resolution(int& x_resolution, int& y_resolution);
// Which driver receives glyph bitmaps: 0 none, 1 PostScript, 2 WMF/EMF.
void font_set_output(const int& mode);
int font_get_output();

// STAND-INS until the font engine's text interface is built: no font is
// known but those a test adds, codes are the text's bytes, a character's
// advance is its width (times gap + 1 at fixed pitch) and no glyph is drawn.
void font_select(const int& font, int& status);
void font_psname_of(const int& font, char* name, int length, int& status);
void font_text_codes(const int& n, const char* text, int length, int* codes, int& count);
void font_text_width(const int& code, const int& next, const int& spacing, const int& height,
                     const int& width, const float& slant, const float& gap, int& advance,
                     int& status);
void font_draw_ps(const int* codes, const int& n, const int& spacing, const int& height,
                  const int& width, const float& angle, const float& slant, const float& gap,
                  const int& x, const int& y, const int& mode, int& status);
void font_draw_bitmaps(const int* codes, const int& n, const int& spacing, const int& height,
                       const int& width, const float& angle, const float& slant, const float& gap,
                       const std::int32_t* colour, const int& x, const int& y, const int& mode,
                       int& status);
void font_draw_raster(const int* codes, const int& n, const int& spacing, const int& height,
                      const int& width, const float& angle, const float& slant, const float& gap,
                      const int& x, const int& y);
// Make a font known: its PostScript name, and whether selecting it works.
void font_stub_add(int font, const std::string& psname, bool selectable);
void font_stub_clear();
// STAND-IN until outline text reaches the canvas: draws nothing, status 2.
void font_draw_screen(const char* text, const int& count, const int& spacing, const float& height,
                      const float& width, const float& angle, const float& slant, const float& gap,
                      const int32_t* colour, const int& x, const int& y, int& status);

// STAND-INS until the rest of the font interface is built: outline drawing
// and measuring draw nothing and answer status 1.
void font_set_direction(const int& direction);
void font_set_raw_codes(const int& raw, const int& ignored);
void font_set_raster(const int& mode, const float& margin, const int& a, const int& b, const int32_t* mask_colour,
                     const int32_t* shade_colour, const float& percent, const float& flip_height,
                     const float& device_code);
void font_draw_text(const int* codes, const int& n, const int& spacing, const float& height, const float& width,
                    const float& angle, const float& slant, const float& gap, const float& x, const float& y,
                    const float& percent, int& status);
void font_draw_symbol(const int& code, const float& height, const float& width, const float& angle,
                      const float& x, const float& y, int& status);
void font_text_box(const int* codes, const int& n, const int& spacing, const float& height, const float& width,
                   const float& slant, const float& angle, const float& gap, float& width_out, int& status);
