// The FreeType side of the glyph process benchmark: rasterises the given
// character codes of a font at PPEM pixels an em with FreeType's monochrome
// renderer and prints each glyph's placement, advance and rows the way
// `glyph_dump bitmap` does. Written with the C library only, so that the
// process loads nothing but FreeType and its dependencies.
//   ft_glyph_dump FONT PPEM CODE ...
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: ft_glyph_dump FONT PPEM CODE ...\n");
    return 2;
  }
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&lib) || FT_New_Face(lib, argv[1], 0, &face) ||
      FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(std::atoi(argv[2])))) {
    std::fprintf(stderr, "ft_glyph_dump: cannot open %s\n", argv[1]);
    return 1;
  }
  for (int i = 3; i < argc; ++i) {
    const long code = std::strtol(argv[i], nullptr, 0);
    if (FT_Load_Char(face, static_cast<FT_ULong>(code), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO)) {
      std::fprintf(stderr, "ft_glyph_dump: character %ld not built\n", code);
      return 1;
    }
    const FT_GlyphSlot g = face->glyph;
    const FT_Bitmap& b = g->bitmap;
    std::printf("glyph %ld left %d top %d width %u rows %u adv %ld\n", code, g->bitmap_left, g->bitmap_top, b.width,
                b.rows, g->advance.x >> 6);
    for (unsigned r = 0; r < b.rows; ++r) {
      const unsigned char* row = b.buffer + static_cast<long>(r) * b.pitch;
      for (unsigned x = 0; x < b.width; ++x) std::putchar((row[x >> 3] & (0x80 >> (x & 7))) ? '#' : '.');
      std::putchar('\n');
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return 0;
}
