// The rendering interface of the outline engine: engine start and end, the
// current font request, and the characters, widths and kerning values
// answered for it. Every operation returns a 16-bit status (0 success).
#pragma once
#include <cstdint>

#include "fonts/outline/char_build.h"
#include "fonts/outline/engine_mem.h"

struct KernPair {
  uint16_t first, second;
  int16_t value;
};

struct WidthEntry {
  int16_t advance;
  int16_t escapement;
};

uint16_t fx_init_pools();
uint16_t fx_configure(const EngineConfig& config);
uint16_t fx_open();
uint16_t fx_close();
uint16_t fx_set_font(FontRequest& request);
// 0 or 607 with a record (607: a width and no outline); another status
// without.
uint16_t fx_get_glyph(int code, RenderedChar*& out, int16_t width);
// Builds the character without the cache; the caller frees the record
// with fx_free_glyph.
uint16_t fx_make_glyph(int code, RenderedChar*& out, int16_t width);
void fx_free_glyph(RenderedChar* record);
uint16_t fx_widths(int first, int count, int room, WidthEntry* out);
uint16_t fx_kern_pairs(int kind, int count, KernPair* pairs);
uint16_t fx_forget_font(FontRequest& request);

// A request for a font file (format 0x1000 or 0x2000) at ppem pixels an
// em: resolution in dots per inch (72), upright, symbol set 0, output kind.
FontRequest file_font_request(const char* path, int ppem, int format, int kind);
