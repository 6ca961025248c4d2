// Throughput of the TrueType scaler: every glyph of DejaVu Sans for the
// codes 32-255 loaded and grid-fitted through the entry points at 12, 16,
// 24 and 48 ppem, beside FreeType's v35 interpreter on the same glyphs when
// FreeType is present. Prints glyphs per second.
//   tt_glyphs [FONT]
// The sweep compares the hinted outlines with FreeType's v35 interpreter
// for the codes 32-126 and 160-255 at every ppem from 8 to 48, and prints
// per font and ppem the glyphs and points that differ (each differing point
// too with -v); --all takes every glyph of the font instead of the codes.
//   tt_glyphs sweep [-v] [--all] [FONT ...]
#include <algorithm>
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
// Repeats the whole glyph list inside the timed part, so one size makes 224 x 200 = 44,800 fits on
// each side. Both sides must use the same count for their rates to compare.
constexpr int kRounds = 200;

std::vector<uint16_t> codes() {
  std::vector<uint16_t> c;
  for (int i = 32; i < 256; ++i) c.push_back(static_cast<uint16_t>(i));
  return c;
}

// Returns the seconds spent fitting, or -1 when the font cannot be opened or sized. Codes are
// mapped to glyph indices before the clock starts, so only fit() is timed. Only fits that return 0
// are added to glyphs.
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
// Mirrors ours() step by step, with the lookup again outside the timing. On -1, main leaves out
// the FreeType line and carries on.
double theirs(const std::string& path, int ppem, long& glyphs) {
  FT_Library lib;
  FT_Face face;
  if (FT_Init_FreeType(&lib)) return -1;
  FT_UInt version = 35;
  FT_Property_Set(lib, "truetype", "interpreter-version", &version);
  // The size is given in 1/64 point, and at 72 dpi a point is one pixel, so ppem 12 is passed as
  // 768 and gives 12 pixels per em. A width of 0 means the same as the height.
  if (FT_New_Face(lib, path.c_str(), 0, &face) || FT_Set_Char_Size(face, 0, ppem * 64, 72, 72)) return -1;
  std::vector<FT_UInt> indices;
  for (uint16_t c : codes()) indices.push_back(FT_Get_Char_Index(face, c));
  const auto start = Clock::now();
  glyphs = 0;
  // FT_LOAD_NO_BITMAP keeps embedded bitmaps from standing in for the outline. Hinting stays on
  // and nothing is rendered, which matches the work of fit().
  for (int r = 0; r < kRounds; ++r)
    for (FT_UInt g : indices)
      if (FT_Load_Glyph(face, g, FT_LOAD_NO_BITMAP) == 0) ++glyphs;
  const double s = std::chrono::duration<double>(Clock::now() - start).count();
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return s;
}

// Compares every glyph of the sweep's codes; false when a font cannot be read.
bool sweep_font(FT_Library lib, const std::string& path, bool verbose, bool all, long totals[4]) {
  FT_Face face;
  bool opened = false;
  TtMemoryInstance font = TtMemoryInstance::from_file(path, opened);
  if (!opened || font.open_font(3, 1) != 0 || FT_New_Face(lib, path.c_str(), 0, &face)) return false;
  const std::string name = path.substr(path.find_last_of('/') + 1);
  std::vector<uint16_t> sweep;
  for (uint16_t c : codes())
    if (c < 127 || c >= 160) sweep.push_back(c);
  // From here the list holds glyph indices instead of character codes, so the mapping below is
  // skipped and the "code" printed in messages is the index itself.
  if (all) {
    sweep.clear();
    for (FT_Long g = 0; g < face->num_glyphs; ++g) sweep.push_back(static_cast<uint16_t>(g));
  }
  for (int ppem = 8; ppem <= 48; ++ppem) {
    long glyphs = 0, bad_glyphs = 0, points = 0, bad_points = 0;
    if (font.set_ppem(ppem) != 0 || FT_Set_Char_Size(face, 0, ppem * 64, 72, 72)) return false;
    for (uint16_t code : sweep) {
      TtKey& k = font.key();
      // The index from our own mapping is also handed to FreeType, so both load the same glyph and
      // a difference in character mapping does not show up here.
      const uint16_t g = all ? code : tt_map_code(k, code);
      ++glyphs;
      const int st = font.fit(g, true);
      // A failure on either side counts the glyph as differing and adds none of its points. A
      // printed status of 0x0 means our fit succeeded and FreeType's load failed.
      if (st != 0 || FT_Load_Glyph(face, g, FT_LOAD_NO_BITMAP)) {
        std::printf("%s %d code %X glyph %u: status 0x%X\n", name.c_str(), ppem, code, g, static_cast<unsigned>(st));
        ++bad_glyphs;
        continue;
      }
      const TtFittedOutline f = font.outline();
      const int32_t* cx = f.x;
      const int32_t* cy = f.y;
      const int32_t n = f.points;
      const FT_Outline& o = face->glyph->outline;
      bool differs = false;
      const long advance = f.advance();
      // A differing advance marks the glyph, but its points are still compared.
      if (advance != face->glyph->advance.x) {
        differs = true;
        if (verbose)
          std::printf("%s %d code %X glyph %u: advance %ld, FreeType %ld\n", name.c_str(), ppem, code, g, advance,
                      static_cast<long>(face->glyph->advance.x));
      }
      const int32_t contours = f.contours;
      // Points are paired by index, so unequal counts end the comparison for this glyph. The point
      // count is ignored when there are no contours. The glyph is counted here because the
      // continue skips the count at the end of the loop.
      if (contours != o.n_contours || (contours > 0 && n != o.n_points)) {
        std::printf("%s %d code %X glyph %u: %d contours %d points, FreeType %d and %d\n", name.c_str(), ppem, code,
                    g, contours, n, o.n_contours, o.n_points);
        ++bad_glyphs;
        continue;
      }
      for (int c = 0; c < contours; ++c)
        if (f.last[c] != o.contours[c]) differs = true;
      // FreeType places the outline relative to the origin phantom point,
      // which a glyph program may have moved.
      const int32_t ox = f.origin();
      for (int32_t p = 0; contours > 0 && p < n; ++p) {
        ++points;
        // Only the lowest flag bit, on or off the curve, is compared, since FreeType keeps other
        // information in the higher tag bits. The origin shifts x alone: with an origin of 6, our
        // x of 70 matches FreeType's 64.
        if (cx[p] - ox == o.points[p].x && cy[p] == o.points[p].y && (f.on[p] & 1) == (o.tags[p] & 1)) continue;
        ++bad_points;
        differs = true;
        if (verbose)
          std::printf("%s %d code %X glyph %u point %d: %d %d %d, FreeType %ld %ld %d\n", name.c_str(), ppem, code, g,
                      p, cx[p] - ox, cy[p], f.on[p] & 1, static_cast<long>(o.points[p].x), static_cast<long>(o.points[p].y),
                      o.tags[p] & 1);
      }
      // Counts a glyph once, however many of its points differ.
      if (differs) ++bad_glyphs;
    }
    std::printf("%-20s ppem %2d  glyphs %4ld differ %3ld  points %6ld differ %4ld\n", name.c_str(), ppem, glyphs,
                bad_glyphs, points, bad_points);
    // The order is glyphs, differing glyphs, points, differing points, as the final line of
    // sweep() reads them. Sums run over sizes and fonts, so a glyph counts once for each of the 41
    // sizes.
    totals[0] += glyphs;
    totals[1] += bad_glyphs;
    totals[2] += points;
    totals[3] += bad_points;
  }
  FT_Done_Face(face);
  return true;
}

// Returns 0 even when outlines differ; 1 means that FreeType did not start or a font failed.
// Arguments other than the two options are taken as font paths.
int sweep(int argc, char** argv) {
  bool verbose = false, all = false;
  std::vector<std::string> fonts;
  for (int i = 2; i < argc; ++i) {
    if (std::string(argv[i]) == "-v") verbose = true;
    else if (std::string(argv[i]) == "--all") all = true;
    else fonts.push_back(argv[i]);
  }
  if (fonts.empty())
    for (const char* f : {"DejaVuSans.ttf", "DejaVuSansMono.ttf", "DejaVuSerif.ttf"})
      fonts.push_back(std::string("/usr/share/fonts/truetype/dejavu/") + f);
  FT_Library lib;
  if (FT_Init_FreeType(&lib)) {
    std::fprintf(stderr, "tt_glyphs: FreeType does not start\n");
    return 1;
  }
  FT_UInt version = 35;
  FT_Property_Set(lib, "truetype", "interpreter-version", &version);
  long totals[4] = {0, 0, 0, 0};
  for (const std::string& f : fonts)
    if (!sweep_font(lib, f, verbose, all, totals)) {
      std::fprintf(stderr, "tt_glyphs: cannot open %s\n", f.c_str());
      FT_Done_FreeType(lib);
      return 1;
    }
  FT_Done_FreeType(lib);
  // The lower bound of 1 avoids dividing by zero when nothing was compared.
  std::printf("all: glyphs %ld differ %ld (%.2f%%)  points %ld differ %ld (%.3f%%)\n", totals[0], totals[1],
              100.0 * totals[1] / std::max(1L, totals[0]), totals[2], totals[3],
              100.0 * totals[3] / std::max(1L, totals[2]));
  return 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  // The word is tested before it can be a path, so a font file of that name needs a form such as
  // ./sweep.
  if (argc > 1 && std::string(argv[1]) == "sweep") {
#ifdef HAVE_FREETYPE
    return sweep(argc, argv);
#else
    std::fprintf(stderr, "tt_glyphs: the sweep needs FreeType, which this build lacks\n");
    return 1;
#endif
  }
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
