// The GDI metafile writer: draws into a Windows metafile (device 7, with the
// placeable header in front) or an enhanced metafile (device 8) and writes
// the finished file in place or through a scratch file. y runs up in the
// callers' coordinates and down in the metafile's.
#pragma once
#include <cstdint>
#include <string>

#include "win32/win32.h"

struct WmfState {
  HDC dc = nullptr;
  // The placeable header, kept from open to close.
  std::uint32_t key = 0x9AC6CDD7u;
  std::int16_t handle = 0, left = 0, top = 0, right = 0, bottom = 0, inch = 0;
  std::uint32_t reserved = 0;
  HPEN pen = nullptr;
  HBRUSH brush = nullptr, pattern = nullptr;
  COLORREF pen_colour = 0, fill_colour = 0, pattern_text = 0, pattern_bk = 0;
  DWORD cap = PS_ENDCAP_SQUARE, join = PS_JOIN_MITER;
  std::int16_t width = 1;
  int page_height = 0;
  int extent[2] = {0, 0};
  int resolution = 500;
  HBRUSH old_brush = nullptr;
  HPEN old_pen = nullptr;
  std::int16_t device = 7;
};
WmfState& wmf_state();

int wmf_open(const char* file, int device, int resolution, int x1, int y1, int x2, int y2);
int wmf_close(const char* output, const char* scratch, int no_name);
void wmf_set_extent(int x, int y);
void wmf_polyline(int n, const std::int32_t* points);
void wmf_pen_color(COLORREF colour);
void wmf_pen_width(std::int16_t width);
void wmf_pen_cap(DWORD cap);
void wmf_pen_join(DWORD join);
void wmf_fill_color(COLORREF colour);
void wmf_pattern_bitmap(HBITMAP bitmap);
void wmf_pattern_colors(COLORREF text, COLORREF background);
void wmf_polygon(int n, const std::int32_t* points, int fill_mode, int outline);
void wmf_dot(const std::int32_t* point, int size);
void wmf_image(int x, int y, int width, int height, int columns, int rows, const std::int32_t* values);
void wmf_glyph(const std::uint16_t* bits, int words_per_row, int rows, int x, int y, COLORREF colour);
void wmf_clip_rect(const RECT& rect);
// XOR of the ten 16-bit words before the header's checksum.
std::uint16_t wmf_checksum(const WmfState& s);
