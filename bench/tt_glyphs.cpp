// Throughput of the TrueType scaler: every glyph of DejaVu Sans for the
// codes 32-255 loaded and grid-fitted through the entry points at 12, 16,
// 24 and 48 ppem, beside FreeType's v35 interpreter on the same glyphs when
// FreeType is present. Prints glyphs per second.
//   tt_glyphs [FONT]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fonts/truetype/tt_instance.h"

#ifdef HAVE_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#endif

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 20;

std::vector<uint16_t> codes() {
  std::vector<uint16_t> c;
  for (int i = 32; i < 256; ++i) c.push_back(static_cast<uint16_t>(i));
  return c;
}

double ours(const std::string& path, int ppem, long& glyphs) {
  bool opened = false;
  TtMemoryInstance font = TtMemoryInstance::from_file(path, opened);
  if (!opened || font.open_font(3, 1) != 0 || font.set_ppem(ppem) != 0) return -1;
  std::vector<uint16_t> indices;
  for (uint16_t c : codes()) indices.push_back(tt_map_code(font.key(), c));
  const auto start = Clock::now();
  glyphs = 0;
  for (int r = 0; r < kRounds; ++r)
    for (uint16_t g : indices)
      if (font.fit(g, true) == 0) ++glyphs;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

#ifdef HAVE_FREETYPE
double theirs(const std::string& path, int ppem, long& glyphs) {
  FT_Library lib;
  FT_Face face;
  if (FT_Init_FreeType(&lib)) return -1;
  FT_UInt version = 35;
  FT_Property_Set(lib, "truetype", "interpreter-version", &version);
  if (FT_New_Face(lib, path.c_str(), 0, &face) || FT_Set_Char_Size(face, 0, ppem * 64, 72, 72)) return -1;
  std::vector<FT_UInt> indices;
  for (uint16_t c : codes()) indices.push_back(FT_Get_Char_Index(face, c));
  const auto start = Clock::now();
  glyphs = 0;
  for (int r = 0; r < kRounds; ++r)
    for (FT_UInt g : indices)
      if (FT_Load_Glyph(face, g, FT_LOAD_NO_BITMAP) == 0) ++glyphs;
  const double s = std::chrono::duration<double>(Clock::now() - start).count();
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return s;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  for (int ppem : {12, 16, 24, 48}) {
    long n = 0;
    const double s = ours(path, ppem, n);
    if (s < 0) {
      std::fprintf(stderr, "tt_glyphs: cannot open %s\n", path.c_str());
      return 1;
    }
    std::printf("ppem %2d  scaler   %10.0f glyphs/s\n", ppem, n / s);
#ifdef HAVE_FREETYPE
    long m = 0;
    const double t = theirs(path, ppem, m);
    if (t > 0) std::printf("ppem %2d  FreeType %10.0f glyphs/s\n", ppem, m / t);
#endif
  }
  return 0;
}
