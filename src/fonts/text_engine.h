// The text engine: lays strings of character codes out along the four text
// paths (spacing, kerning, expansion), measures them, and makes the glyph
// outlines, bitmaps and boxes the font interface draws. It also starts the
// font engine: code set, font index, Intellifont directory and rendering
// interface.
//
// The engine works in device dots: `res_x`, `res_y` are dots per inch, one
// point is 0.01383 inch, glyph metrics come in 8782 units an em. Metrics are
// requested upright at a nominal size; outlines and bitmaps at the true
// size and rotated by the text angle. Until the engine is started, and with
// a resolution of 0, the measuring and glyph operations answer 1.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "drawing/patterns.h"

// The polygons of one glyph: points in dots, already at the glyph's
// position, and one 16-bit type a point (0 move, 1 line, 2 and 3 curves).
struct ContourPolygon {
  std::vector<float> xy;  // x, y pairs
  std::vector<uint16_t> types;
  int points() const { return static_cast<int>(xy.size() / 2); }
};
struct ContourList {
  std::vector<ContourPolygon> polygons;
};

// A glyph's bitmap: its reference point on the device (dots), the blank
// margins (pixels) and the bits (rows padded to 2 bytes).
struct GlyphRaster {
  float x_origin = 0, y_origin = 0;
  int left = 0, right = 0, top = 0, bottom = 0;
  bitmap1 bitmap;
};

constexpr int kMaxGlyphContours = 72;

// 0 started; 1 code set, 2 font index not read; 4, 5 the rendering
// interface refused its configuration or opening.
int text_engine_start(int max_open_files);
int text_engine_stop();
bool text_engine_started();
int text_set_resolution(int x, int y);
void text_get_resolution(int& x, int& y);
// 0, 2 the name is no font, 3 an IGL font.
int text_select_name(const std::string& name);
int text_select_names(const std::vector<std::string>& names);

// The unrotated extent x0, y0, x1, y1 of n codes; 0 or 1.
int text_extent(int n, const int* codes, float box[4]);
// The place of each of n codes, offset by (x, y); 0 or 1.
int text_positions(int n, const int* codes, float x, float y, std::vector<float>& xs, std::vector<float>& ys);
// The mask polygon of n codes (fill 0: one rectangle of 5 points; else an
// outline that follows the glyph boxes) widened by the margin: 0; -1 when
// no glyph has a box; 1.
int text_mask_box(int n, const int* codes, float x, float y, int fill, float margin, std::vector<float>& bx,
                  std::vector<float>& by);
// min x, min y, max x, max y of a glyph at (x, y): 0; -1 glyph 0; 1 a space
// or no outline.
int glyph_box(int code, float x, float y, float box[4]);
// Kind 0 filled polygons, 1 outline kind 1, 2 with curve types; kind + 10
// one polygon a contour. 0 (out valid until the next call); 1 bad kind or
// no size, 2 no glyph, 4 too many contours.
int glyph_contours(int kind, int code, float x, float y, const ContourList*& out);
// 0 (an empty raster for glyph 0); -1 a space; 2 no glyph, 3 no bitmap, 4
// padding, 5 growing failed.
int glyph_bitmap(int code, float x, float y, int grow, GlyphRaster& out);
int glyph_missing(int code);
// 1 when the name is no font and no font-set name of the font index, or a
// font of type IGL; else 0.
int font_number_is_stroke(const std::string& name);

// The steps of the layout, for the operations above and their tests.
int text_make_request(int member, int upright);
int text_advances(int n, const int* codes, std::vector<float>& p, std::vector<float>& c);
bool glyph_advance(int code, float& advance, float& height, float& bottom);
int text_kerning(int n, const int* codes, std::vector<float>& k);
int text_expand(int n, std::vector<float>& p);
int text_rotate(int n, std::vector<float>& x, std::vector<float>& y);
void path_replace_first(std::string& path, const std::string& old_word, const std::string& new_word);
