// Type 1 fonts (text, hexadecimal and segmented binary files): the reader's
// clear part, Private values and Subrs at open, then the CharStrings of the
// glyphs asked for, run through the hinting at two sizes.
#include <vector>

#include "font_target.h"
#include "fonts/type1/type1.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Glyph identifiers of the first glyph names the engine knows.
  static const std::vector<int> codes = [] {
    std::vector<int> v;
    for (int id = 1; id < 8000 && v.size() < 32; ++id)
      if (t1_glyph_name_index(static_cast<uint16_t>(id)) > 0) v.push_back(id);
    return v;
  }();
  fuzz::run([&] {
    fuzz::render_font(fuzz::put(data, size, "in.pfb"), 0x1000, codes.data(), static_cast<int>(codes.size()));
  });
  return 0;
}
