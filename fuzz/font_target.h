// Font files through the outline engine as the text layers reach it: the
// font is set at a small size (overshoots suppressed, stems of a pixel)
// and at a large one, and every character asked for is built and measured.
#pragma once
#include <string>

#include "fonts/render.h"

namespace fuzz {

inline void render_font(const std::string& path, int format, const int* codes, int count) {
  if (fx_init_pools() != 0 || fx_open() != 0) return;
  for (const int ppem : {11, 60}) {
    FontRequest r = file_font_request(path.c_str(), ppem, format, 0);
    if (fx_set_font(r) != 0) continue;
    for (int i = 0; i < count; ++i) {
      RenderedChar* ch = nullptr;
      fx_get_glyph(codes[i], ch, 0);
      WidthEntry w[1];
      fx_widths(codes[i], 1, 1, w);
    }
  }
  fx_close();
}

}  // namespace fuzz
