// Glyph bitmaps per second through the rendering interface, beside
// FreeType's monochrome renderer on the same files when it is built in:
//   truetype fresh  DejaVu Sans and Serif, codes 32-126 at 10-48 pixels an
//                   em, each built anew (fx_set_font, fx_get_glyph) and
//                   FT_Load_Glyph + FT_Render_Glyph (mono)
//   truetype cache  the same glyphs fetched again from the warm cache, and
//                   from FreeType's small-bitmap cache
//   type1 fresh     NimbusSans-Regular and NimbusRoman-Regular, their
//                   ASCII glyphs at 10-48 pixels an em
// Usage: glyph_render [ROUNDS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fonts/outline/engine_mem.h"
#include "fonts/render.h"
#include "fonts/type1/type1.h"
#include "type1_codes.h"
#include "vkbase/base_queries.h"

#ifdef HAVE_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H
#endif

namespace {

using Clock = std::chrono::steady_clock;

struct Font {
  std::string path;
  int format;
  std::vector<int> codes;           // engine codes
  std::vector<std::string> names;   // Type 1 glyph names (FreeType's lookup)
  std::vector<unsigned> chars;      // TrueType character codes
};

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

void report(const char* what, const char* who, long glyphs, double s) {
  std::printf("%-16s %-9s %9ld glyphs %8.3f s %10.0f glyphs/s\n", what, who, glyphs, s, s > 0 ? glyphs / s : 0.0);
}

bool start_engine() {
  set_ceucchk(1);
  fx_init_pools();
  EngineConfig c = engine_config();
  c.row_align = 1;
  c.bitmap_limit = 8000;
  fx_configure(c);
  if (const uint16_t s = fx_open()) {
    std::fprintf(stderr, "glyph_render: the outline engine did not start (status %d)\n", s);
    return false;
  }
  return true;
}

// Builds every glyph at every size once per round; false on a failure.
bool engine_fresh(const Font& f, int rounds, long& glyphs) {
  for (int round = 0; round < rounds; ++round)
    for (int ppem = 10; ppem <= 48; ++ppem) {
      FontRequest r = file_font_request(f.path.c_str(), ppem, f.format, 0);
      if (fx_set_font(r)) return false;
      for (int code : f.codes) {
        RenderedChar* c = nullptr;
        const uint16_t s = fx_get_glyph(code, c, 0);
        if (s != 0 && s != 607) {
          std::fprintf(stderr, "glyph_render: %s code %d: status %d\n", f.path.c_str(), code, s);
          return false;
        }
        ++glyphs;
      }
      cache_forget_font(r);
    }
  return true;
}

// Fetches the glyphs of each size again from the warm cache.
bool engine_cached(const Font& f, int rounds, long& glyphs, double& s) {
  s = 0;
  for (int ppem = 10; ppem <= 48; ++ppem) {
    FontRequest r = file_font_request(f.path.c_str(), ppem, f.format, 0);
    if (fx_set_font(r)) return false;
    RenderedChar* c = nullptr;
    for (int code : f.codes) fx_get_glyph(code, c, 0);
    const Clock::time_point t0 = Clock::now();
    for (int round = 0; round < rounds; ++round)
      for (int code : f.codes) {
        if (const uint16_t st = fx_get_glyph(code, c, 0); st != 0 && st != 607) return false;
        ++glyphs;
      }
    s += seconds_since(t0);
    cache_forget_font(r);
  }
  return true;
}

#ifdef HAVE_FREETYPE
FT_UInt ft_index(FT_Face face, const Font& f, size_t i) {
  return f.format == 0x2000 ? FT_Get_Char_Index(face, f.chars[i])
                            : FT_Get_Name_Index(face, const_cast<char*>(f.names[i].c_str()));
}

bool ft_fresh(FT_Library lib, const Font& f, int rounds, long& glyphs) {
  FT_Face face;
  if (FT_New_Face(lib, f.path.c_str(), 0, &face)) return false;
  for (int round = 0; round < rounds; ++round)
    for (int ppem = 10; ppem <= 48; ++ppem) {
      FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(ppem));
      for (size_t i = 0; i < f.codes.size(); ++i) {
        if (FT_Load_Glyph(face, ft_index(face, f, i), FT_LOAD_TARGET_MONO) == 0)
          FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO);
        ++glyphs;
      }
    }
  FT_Done_Face(face);
  return true;
}

FT_Error open_face(FTC_FaceID id, FT_Library lib, FT_Pointer, FT_Face* face) {
  return FT_New_Face(lib, static_cast<const char*>(id), 0, face);
}

bool ft_cached(FT_Library lib, const Font& f, int rounds, long& glyphs, double& s) {
  FTC_Manager manager;
  FTC_SBitCache cache;
  if (FTC_Manager_New(lib, 0, 0, 0, open_face, nullptr, &manager) || FTC_SBitCache_New(manager, &cache)) return false;
  FT_Face face;
  const auto id = reinterpret_cast<FTC_FaceID>(const_cast<char*>(f.path.c_str()));
  if (FTC_Manager_LookupFace(manager, id, &face)) return false;
  std::vector<FT_UInt> indices;
  for (size_t i = 0; i < f.codes.size(); ++i) indices.push_back(ft_index(face, f, i));
  s = 0;
  for (int ppem = 10; ppem <= 48; ++ppem) {
    FTC_ImageTypeRec type{id, 0, static_cast<FT_UInt>(ppem), FT_LOAD_TARGET_MONO | FT_LOAD_RENDER};
    FTC_SBit sbit;
    for (FT_UInt g : indices) FTC_SBitCache_Lookup(cache, &type, g, &sbit, nullptr);
    const Clock::time_point t0 = Clock::now();
    for (int round = 0; round < rounds; ++round)
      for (FT_UInt g : indices) {
        FTC_SBitCache_Lookup(cache, &type, g, &sbit, nullptr);
        ++glyphs;
      }
    s += seconds_since(t0);
  }
  FTC_Manager_Done(manager);
  return true;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::vector<Font> tt, t1;
  for (const char* name : {"DejaVuSans.ttf", "DejaVuSerif.ttf"}) {
    Font f{std::string("/usr/share/fonts/truetype/dejavu/") + name, 0x2000, {}, {}, {}};
    for (unsigned c = 32; c <= 126; ++c) f.codes.push_back(static_cast<int>(c)), f.chars.push_back(c);
    if (std::filesystem::exists(f.path)) tt.push_back(f);
  }
  for (const char* name : {"NimbusSans-Regular.t1", "NimbusRoman-Regular.t1"}) {
    Font f{std::string("/usr/share/fonts/type1/urw-base35/") + name, 0x1000, {}, {}, {}};
    for (const auto& [id, name] : ascii_type1_glyphs()) {
      f.codes.push_back(id);
      f.names.push_back(name);
    }
    if (std::filesystem::exists(f.path)) t1.push_back(f);
  }
  if (tt.empty() && t1.empty()) {
    std::fprintf(stderr, "glyph_render: neither the DejaVu nor the URW fonts are installed\n");
    return 1;
  }
  if (!start_engine()) return 1;
  long glyphs = 0;
  Clock::time_point t0 = Clock::now();
  for (const Font& f : tt)
    if (!engine_fresh(f, rounds, glyphs)) return 1;
  if (!tt.empty()) report("truetype fresh", "engine", glyphs, seconds_since(t0));
  glyphs = 0;
  double s = 0, total = 0;
  for (const Font& f : tt) {
    if (!engine_cached(f, rounds * 20, glyphs, s)) return 1;
    total += s;
  }
  if (!tt.empty()) report("truetype cache", "engine", glyphs, total);
  // The Type 1 reader keeps every glyph it reads: a fresh font pool.
  fx_close();
  if (!start_engine()) return 1;
  glyphs = 0;
  t0 = Clock::now();
  for (const Font& f : t1)
    if (!engine_fresh(f, rounds, glyphs)) return 1;
  if (!t1.empty()) report("type1 fresh", "engine", glyphs, seconds_since(t0));
  fx_close();
#ifdef HAVE_FREETYPE
  FT_Library lib;
  if (FT_Init_FreeType(&lib)) return 1;
  glyphs = 0;
  t0 = Clock::now();
  for (const Font& f : tt) ft_fresh(lib, f, rounds, glyphs);
  if (!tt.empty()) report("truetype fresh", "freetype", glyphs, seconds_since(t0));
  glyphs = 0;
  total = 0;
  for (const Font& f : tt) {
    ft_cached(lib, f, rounds * 20, glyphs, s);
    total += s;
  }
  if (!tt.empty()) report("truetype cache", "freetype", glyphs, total);
  glyphs = 0;
  t0 = Clock::now();
  for (const Font& f : t1) ft_fresh(lib, f, rounds, glyphs);
  if (!t1.empty()) report("type1 fresh", "freetype", glyphs, seconds_since(t0));
  FT_Done_FreeType(lib);
#endif
  return 0;
}
