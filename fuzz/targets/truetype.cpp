// TrueType fonts: the tables copied at open, the font and cvt programs at
// each size, and the glyphs (simple and composite, hinted) of the
// character codes asked for.
#include "font_target.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int codes[] = {32, 33, 48, 65, 66, 67, 72, 97, 98, 103, 121, 0xC5, 0xE9};
  fuzz::run([&] { fuzz::render_font(fuzz::put(data, size, "in.ttf"), 0x2000, codes, sizeof codes / sizeof *codes); });
  return 0;
}
