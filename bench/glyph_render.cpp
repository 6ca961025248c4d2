// Glyph bitmaps per second through the rendering interface, beside
// FreeType's monochrome renderer on the same files when it is built in:
//   truetype fresh  DejaVu Sans and Serif, codes 32-126 at 10-48 pixels an
//                   em, each built anew (fx_set_font, fx_get_glyph) and
//                   FT_Load_Glyph + FT_Render_Glyph (mono)
//   truetype cache  the same glyphs fetched again from the warm cache, and
//                   from FreeType's small-bitmap cache
//   type1 fresh     NimbusSans-Regular and NimbusRoman-Regular, their
//                   ASCII glyphs at 10-48 pixels an em
//   glyph_render --agreement  hinted Type 1 bitmaps of every installed URW
//                   font at 14, 16, 24, 48 and 100 pixels an em against
//                   FreeType's: the share of FreeType's ink pixels that
//                   differ (set by one and not the other), the mean width
//                   difference in pixels, the glyphs narrower, and the
//                   glyphs with more than one FreeType pixel farther than
//                   two pixels from any of ours
// Usage: glyph_render [ROUNDS] | --agreement
#include <algorithm>
#include <chrono>
#include <iterator>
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

// The codes list drives each loop, and names or chars runs parallel to it: entry i of each
// describes the same glyph. Type 1 fonts fill names and leave chars empty, TrueType fonts do the
// reverse, so a new font must fill the list that ft_index() reads for its format.
struct Font {
  std::string path;
  // 0x2000 for the TrueType files and 0x1000 for the Type 1 files; it goes to file_font_request()
  // and also picks the lookup in ft_index().
  int format;
  std::vector<int> codes;           // engine codes
  std::vector<std::string> names;   // Type 1 glyph names (FreeType's lookup)
  std::vector<unsigned> chars;      // TrueType character codes
};

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// A zero time prints a rate of 0 instead of dividing by it.
void report(const char* what, const char* who, long glyphs, double s) {
  std::printf("%-16s %-9s %9ld glyphs %8.3f s %10.0f glyphs/s\n", what, who, glyphs, s, s > 0 ? glyphs / s : 0.0);
}

// Sets up the pools, then the configuration, then opens the engine. Callers pair it with
// fx_close() when they want to start over, as main() does between the TrueType and Type 1 runs and
// agreement() does for each size.
bool start_engine() {
  set_ceucchk(1);
  fx_init_pools();
  // Starts from the current settings, so the fields not set below keep their values.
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
  // One round is 39 sizes, 10 to 48 inclusive; with 95 codes that makes 3705 glyphs a font.
  for (int round = 0; round < rounds; ++round)
    for (int ppem = 10; ppem <= 48; ++ppem) {
      FontRequest r = file_font_request(f.path.c_str(), ppem, f.format, 0);
      if (fx_set_font(r)) return false;
      for (int code : f.codes) {
        RenderedChar* c = nullptr;
        const uint16_t s = fx_get_glyph(code, c, 0);
        // Status 607 is accepted like 0 and the glyph still counts, whereas agreement() leaves out
        // a glyph with any nonzero status.
        if (s != 0 && s != 607) {
          std::fprintf(stderr, "glyph_render: %s code %d: status %d\n", f.path.c_str(), code, s);
          return false;
        }
        ++glyphs;
      }
      // Dropping the font here makes the next round build its glyphs again; otherwise later rounds
      // would measure cache hits.
      cache_forget_font(r);
    }
  return true;
}

// Fetches the glyphs of each size again from the warm cache.
bool engine_cached(const Font& f, int rounds, long& glyphs, double& s) {
  // The time starts from zero for each font, so the caller sums it, while glyphs keeps running
  // across fonts.
  s = 0;
  for (int ppem = 10; ppem <= 48; ++ppem) {
    FontRequest r = file_font_request(f.path.c_str(), ppem, f.format, 0);
    if (fx_set_font(r)) return false;
    RenderedChar* c = nullptr;
    // Fills the cache before the clock starts. The status is not looked at here because the timed
    // loop asks for the same codes and checks each one.
    for (int code : f.codes) fx_get_glyph(code, c, 0);
    const Clock::time_point t0 = Clock::now();
    for (int round = 0; round < rounds; ++round)
      for (int code : f.codes) {
        if (const uint16_t st = fx_get_glyph(code, c, 0); st != 0 && st != 607) return false;
        ++glyphs;
      }
    // Adds up the timed loops alone, leaving out font selection and the warming pass.
    s += seconds_since(t0);
    cache_forget_font(r);
  }
  return true;
}

#ifdef HAVE_FREETYPE
// The index i is a position in the parallel lists of Font, not a character code. FreeType returns
// 0 when the face has no such glyph.
FT_UInt ft_index(FT_Face face, const Font& f, size_t i) {
  return f.format == 0x2000 ? FT_Get_Char_Index(face, f.chars[i])
                            : FT_Get_Name_Index(face, const_cast<char*>(f.names[i].c_str()));
}

bool ft_fresh(FT_Library lib, const Font& f, int rounds, long& glyphs) {
  FT_Face face;
  if (FT_New_Face(lib, f.path.c_str(), 0, &face)) return false;
  for (int round = 0; round < rounds; ++round)
    for (int ppem = 10; ppem <= 48; ++ppem) {
      // A width of 0 tells FreeType to use the height for both directions.
      FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(ppem));
      for (size_t i = 0; i < f.codes.size(); ++i) {
        // FreeType returns 0 for success, so rendering follows only a load that worked.
        if (FT_Load_Glyph(face, ft_index(face, f, i), FT_LOAD_TARGET_MONO) == 0)
          FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO);
        ++glyphs;
      }
    }
  FT_Done_Face(face);
  return true;
}

// Called by the cache manager when it needs a face it does not hold. The id is the pointer to the
// path's characters that ft_cached() passes in, so that string must stay in place and unchanged as
// long as the manager lives.
FT_Error open_face(FTC_FaceID id, FT_Library lib, FT_Pointer, FT_Face* face) {
  return FT_New_Face(lib, static_cast<const char*>(id), 0, face);
}

bool ft_cached(FT_Library lib, const Font& f, int rounds, long& glyphs, double& s) {
  FTC_Manager manager;
  FTC_SBitCache cache;
  // The three zeros select FreeType's default limits for faces, sizes and bytes.
  if (FTC_Manager_New(lib, 0, 0, 0, open_face, nullptr, &manager) || FTC_SBitCache_New(manager, &cache)) return false;
  FT_Face face;
  const auto id = reinterpret_cast<FTC_FaceID>(const_cast<char*>(f.path.c_str()));
  // The manager owns this face and releases it in FTC_Manager_Done(), so it must not be passed to
  // FT_Done_Face().
  if (FTC_Manager_LookupFace(manager, id, &face)) return false;
  // Glyph indices are looked up once, ahead of the clock, so that the timed loop holds cache
  // lookups only.
  std::vector<FT_UInt> indices;
  for (size_t i = 0; i < f.codes.size(); ++i) indices.push_back(ft_index(face, f, i));
  s = 0;
  for (int ppem = 10; ppem <= 48; ++ppem) {
    FTC_ImageTypeRec type{id, 0, static_cast<FT_UInt>(ppem), FT_LOAD_TARGET_MONO | FT_LOAD_RENDER};
    FTC_SBit sbit;
    // Untimed warming pass for this size, matching the one in engine_cached().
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

// Pixels of a glyph, (x, y) with y up, from the rendering interface.
std::vector<std::pair<int, int>> engine_pixels(const RenderedChar& c) {
  std::vector<std::pair<int, int>> out;
  const CharMetrics& m = c.metrics;
  // The origin is divided by 16 to get whole pixels: an origin_x of 32 puts the first column at x
  // = 2.
  const int left = m.origin_x / 16, top = m.origin_y / 16;
  for (int r = 0; r < m.rows; ++r)
    for (int x = 0; x <= m.last_col; ++x)
      if (c.data()[r * m.row_bytes + x / 8] & (0x80 >> (x % 8))) out.emplace_back(left + x, top - r);
  return out;
}

// Gives the same coordinates as engine_pixels(), so the two lists can be compared pixel by pixel.
// It reads the slot's current bitmap, which must already be rendered in mono, one bit a pixel; the
// next load into the face replaces it.
std::vector<std::pair<int, int>> ft_pixels(FT_GlyphSlot g) {
  std::vector<std::pair<int, int>> out;
  const FT_Bitmap& b = g->bitmap;
  for (unsigned y = 0; y < b.rows; ++y)
    for (unsigned x = 0; x < b.width; ++x)
      if (b.buffer[y * b.pitch + x / 8] & (0x80 >> (x % 8)))
        out.emplace_back(g->bitmap_left + static_cast<int>(x), g->bitmap_top - static_cast<int>(y));
  return out;
}

// Width of the inked columns, not the advance: ink from x = 3 to x = 7 gives 5. The empty case
// must be tested before the subtraction, as hi - lo would overflow with the starting values.
int width_of(const std::vector<std::pair<int, int>>& px) {
  int lo = INT32_MAX, hi = INT32_MIN;
  for (const auto& p : px) lo = std::min(lo, p.first), hi = std::max(hi, p.first);
  return px.empty() ? 0 : hi - lo + 1;
}

int agreement(FT_Library lib) {
  std::vector<std::string> fonts;
  const std::filesystem::path dir = "/usr/share/fonts/type1/urw-base35";
  if (!std::filesystem::exists(dir)) {
    std::fprintf(stderr, "glyph_render: the URW fonts are not installed\n");
    return 1;
  }
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".t1") fonts.push_back(e.path().string());
  // Directory order is unspecified; sorting keeps the rows of the table in the same order from run
  // to run.
  std::sort(fonts.begin(), fonts.end());
  std::printf("%-32s %5s %8s %8s %6s %9s %6s\n", "font", "ppem", "glyphs", "differ", "width", "narrower", "apart");
  for (const std::string& path : fonts) {
    FT_Face face;
    if (FT_New_Face(lib, path.c_str(), 0, &face)) continue;
    for (int ppem : {14, 16, 24, 48, 100}) {
      // Each size gets a newly started engine, closed again after its glyphs are compared.
      if (!start_engine()) return 1;
      FontRequest r = file_font_request(path.c_str(), ppem, 0x1000, 0);
      if (fx_set_font(r)) return 1;
      FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(ppem));
      long ink = 0, differ = 0, width = 0;
      int glyphs = 0, narrower = 0, apart = 0;
      for (const auto& [id, name] : ascii_type1_glyphs()) {
        if (name == "space") continue;
        const FT_UInt g = FT_Get_Name_Index(face, const_cast<char*>(name.c_str()));
        RenderedChar* c = nullptr;
        // Index 0 is FreeType's missing glyph. A glyph that either side cannot supply is left out
        // of all the totals, so both are measured over the same set.
        if (g == 0 || fx_get_glyph(id, c, 0) != 0) continue;
        if (FT_Load_Glyph(face, g, FT_LOAD_TARGET_MONO) || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO)) continue;
        auto ours = engine_pixels(*c), theirs = ft_pixels(face->glyph);
        // The symmetric difference below needs both lists in the same order.
        std::sort(ours.begin(), ours.end());
        std::sort(theirs.begin(), theirs.end());
        std::vector<std::pair<int, int>> diff;
        // A pixel shifted on one side counts twice: ours at x = 0 and 1 against theirs at 1 and 2
        // differ in two pixels for two of ink, or 100%. The share can therefore pass 100%.
        std::set_symmetric_difference(ours.begin(), ours.end(), theirs.begin(), theirs.end(), std::back_inserter(diff));
        ink += static_cast<long>(theirs.size());
        differ += static_cast<long>(diff.size());
        // Negative when ours is narrower: 5 against 6 adds -1 to width and 1 to narrower. Wider
        // and narrower glyphs cancel in the mean, which is why narrower is counted separately.
        const int dw = width_of(ours) - width_of(theirs);
        width += dw;
        narrower += dw < 0;
        // FreeType's ink farther than two pixels from any of ours.
        int bare = 0;
        for (const auto& [x, y] : theirs) {
          bool near = false;
          // The distance is taken on each axis separately, so a pixel 2 across and 2 up is still
          // near, while one 3 across is not. With no pixels of ours, every FreeType pixel is bare.
          for (const auto& [u, v] : ours) near = near || (std::abs(u - x) <= 2 && std::abs(v - y) <= 2);
          bare += !near;
        }
        apart += bare > 1;
        ++glyphs;
      }
      fx_close();
      std::printf("%-32s %5d %8d %7.2f%% %+6.3f %9d %6d\n", std::filesystem::path(path).filename().c_str(), ppem,
                  glyphs, ink ? 100.0 * static_cast<double>(differ) / static_cast<double>(ink) : 0.0,
                  glyphs ? static_cast<double>(width) / glyphs : 0.0, narrower, apart);
    }
    FT_Done_Face(face);
  }
  return 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--agreement") {
#ifdef HAVE_FREETYPE
    FT_Library lib;
    if (FT_Init_FreeType(&lib)) return 1;
    const int status = agreement(lib);
    FT_Done_FreeType(lib);
    return status;
#else
    std::fprintf(stderr, "glyph_render: built without FreeType\n");
    return 1;
#endif
  }
  // Text that is not a number reads as 0 and is raised to 1 round; without an argument there are
  // 3.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::vector<Font> tt, t1;
  for (const char* name : {"DejaVuSans.ttf", "DejaVuSerif.ttf"}) {
    Font f{std::string("/usr/share/fonts/truetype/dejavu/") + name, 0x2000, {}, {}, {}};
    // For TrueType the engine code and the character code are the same number, pushed together to
    // keep the lists parallel.
    for (unsigned c = 32; c <= 126; ++c) f.codes.push_back(static_cast<int>(c)), f.chars.push_back(c);
    if (std::filesystem::exists(f.path)) tt.push_back(f);
  }
  for (const char* name : {"NimbusSans-Regular.t1", "NimbusRoman-Regular.t1"}) {
    Font f{std::string("/usr/share/fonts/type1/urw-base35/") + name, 0x1000, {}, {}, {}};
    for (const auto& [id, name] : ascii_type1_glyphs()) {
      f.codes.push_back(id);
      f.names.push_back(name);
    }
    // A font that is not installed is dropped, and the run goes on with the others.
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
    // Cached fetches run 20 times the rounds, so the default 3 gives 60 passes over the codes at
    // each size.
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
  // Same fonts, sizes and rounds as the engine's run above, so the two rates can be set side by
  // side.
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
