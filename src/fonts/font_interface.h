// The font interface: the one door from the kernel, the screen driver and
// the plot writers into the outline font engine. Fonts are named by number
// (the number in decimal is looked up in the font index); text becomes
// character codes through the code set. Every argument is by reference; a
// text argument is a blank-padded field and its length. Heights, widths and
// positions are in caller units unless said to be dots; statuses are the
// text engine's (0 success).
#pragma once
#include <cstdint>


// The text-mask and output block.
struct FontRasterBlock {
  int output_mode = 0;   // glyph bitmaps not for the screen: 0 none, 1 PostScript, 2 WMF
  int x_resolution = 0;  // device dots per caller unit
  int y_resolution = 0;
  int32_t shade_colour[3] = {};  // restored after a mask box is painted
  int32_t mask_colour[3] = {};
  int device_code = 0;  // 9999: mask bitmaps go to the screen canvas
  int flip_height = 0;  // screen row y goes to flip_height - 1 - y
  float mask_margin = 0;
  float panel_scale = 0;  // percent: caller units x panel_scale / 100 = dots
  int spare[2] = {};
};
FontRasterBlock& font_raster_block();
// Text-mask mode (0 none, 1 grown glyph bitmaps, 2 boxes along the glyphs,
// 3 one box) and outline mode (nonzero: outlines as lines, not panels).
int& raster_mode();
int& outline_mode();

void font_open_system(int& status);
void font_close_system(int& status);
void font_set_resolution(const int& x_resolution, const int& y_resolution, int& status);
void font_get_resolution(int& x_resolution, int& y_resolution);
void font_set_outline_mode(const int& value);
void font_set_raw_codes(const int& raw, const int& ignored);
void font_set_direction(const int& direction);
void font_set_raster(const int& mode, const float& margin, const int& a, const int& b, const int32_t* mask_colour,
                     const int32_t* shade_colour, const float& percent, const float& flip_height,
                     const float& device_code);
void font_glyph_missing(const int& glyph, int& result);
// 0, 2 the number is not in the font index, 3 an IGL font.
void font_select(const int& font, int& status);
// Status 0: the outline engine opens font files itself.
void font_open_file(const int& font, const char* path, int length, int& status);
// 1 when the number names no font and no font set, or a font of type IGL
// (the kernel draws it with a stroke font); else 0.
void font_is_stroke(const int& font, int& result);
// Where drawn glyphs go, passed by the caller with each drawing call and
// named by what each output does; an output left empty is dropped.
struct GlyphOutput {
  // Filled glyph areas and glyph outlines in caller units (the kernel's
  // panels and lines), with the fill pattern and shade colour that mask
  // boxes are painted in.
  void (*area)(const int& n, const float* x, const float* y) = nullptr;
  void (*line)(int& n, const float* x, const float* y) = nullptr;
  int line_points = 0;  // most points of one line call (at least 2)
  void (*fill_pattern)(const int& ipat, const int& iflag) = nullptr;
  void (*shade_colour)(const std::int32_t* clr) = nullptr;
  // Filled glyph polygons in dots (the metafile's polygons).
  void (*polygon)(const int& n, const std::int32_t* points) = nullptr;
  // Glyph paths in dots with their curve types: the outlines, and the boxes
  // of the glyph cells.
  void (*outline_path)(const int& n, const std::int32_t* points, const int& m, const std::uint16_t* codes) = nullptr;
  void (*box_path)(const int& n, const std::int32_t* points, const int& m, const std::uint16_t* codes) = nullptr;
  // A glyph bitmap at (x, y) in dots to the writer of the current device.
  void (*bitmap)(const std::uint16_t* bits, const int& words, const int& rows, const std::int32_t* colour,
                 const int& x, const int& y) = nullptr;
};

// Width of n codes in caller units.
void font_text_box(const int* codes, const int& n, const int& spacing, const float& height, const float& width,
                   const float& slant, const float& angle, const float& gap, float& width_out, int& status);
// Filled glyphs as areas (or lines in outline mode); percent / 100
// turns caller units into dots.
void font_draw_text(const int* codes, const int& n, const int& spacing, const float& height, const float& width,
                    const float& angle, const float& slant, const float& gap, const float& x, const float& y,
                    const float& percent, int& status, const GlyphOutput& out);
// One glyph centred at (x, y).
void font_draw_symbol(const int& code, const float& height, const float& width, const float& angle, const float& x,
                      const float& y, int& status, const GlyphOutput& out);
// Glyph bitmaps on the screen canvas at pixel (x, y).
void font_draw_screen(const int* codes, const int& n, const int& spacing, const float& height, const float& width,
                      const float& angle, const float& slant, const float& gap, const int32_t* colour, const int& x,
                      const int& y, int& status, const GlyphOutput& out);
// Glyph polygons to the output's polygons; height, width, x, y in dots.
void font_draw_meta(const int* codes, const int& n, const int& spacing, const int& height, const int& width,
                    const float& angle, const float& slant, const float& gap, const int& x, const int& y,
                    int& status, const GlyphOutput& out);
// Glyph paths to the output's paths: kind 0 boxes, 1 outlines.
void font_draw_ps(const int* codes, const int& n, const int& spacing, const int& height, const int& width,
                  const float& angle, const float& slant, const float& gap, const int& x, const int& y,
                  const int& kind, int& status, const GlyphOutput& out);
// Glyph bitmaps to the output's bitmaps.
void font_draw_bitmaps(const int* codes, const int& n, const int& spacing, const int& height, const int& width,
                       const float& angle, const float& slant, const float& gap, const int32_t* colour,
                       const int& x, const int& y, int& status, const GlyphOutput& out);
// Where mask bitmaps off the screen canvas go: 0 nowhere, 1 or 2 to the
// output's bitmaps (the PostScript or WMF writer has its file open).
void font_set_output(const int& mode);
int font_get_output();
// The text mask of n codes at (x, y) in caller units, in the current text
// state; the six arguments between are not used.
void font_draw_raster(const int* codes, const int& n, const int& spacing, const int& height, const int& width,
                      const float& angle, const float& slant, const float& gap, const float& x, const float& y,
                      const GlyphOutput& out);
// Advance of one character (dots), kerned with the next code when there
// is one.
void font_text_width(const int& code, const int& next, const int& spacing, const int& height, const int& width,
                     const float& slant, const float& gap, int& advance, int& status);
// The path of the font's file (blanks when the number is no font name):
// status 0 found, 1 not.
void font_file_of(const int& font, char* path, int length, int& status);
// The font's NAME or PS-NAME: 0, 1 no such font, 2 no such variable.
void font_name_of(const int& font, char* value, int length, int& status);
void font_psname_of(const int& font, char* value, int length, int& status);
// The number of a font name: 0, or 1 when it is none.
void font_lookup(const char* name, int length, int& number, int& status);
// The codes of n bytes of text, at most `room` of them.
void font_text_codes(const int& n, const char* text, int length, int* codes, const int& room, int& count);
// The bytes of n codes, blank-padded into the text field.
void font_codes_text(const int& n, const int* codes, int& count, char* text, int length);
void font_stub_a(int& a, int& b, int& c);
void font_stub_b(int& a, int& b, int& c);
void font_stub_c(int& a, int& b, int& c);
void font_stub_d(int& a, int& b);
