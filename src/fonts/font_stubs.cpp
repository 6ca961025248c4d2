// STAND-IN until the font engine's resolution setting and output mode are built.
#include "fonts/font_stubs.h"

#include <algorithm>
#include <map>

#include "vkbase/text.h"

namespace {
// Keeps the resolution, the output mode and a table of known fonts in file-level variables, and
// answers the font calls from them without drawing a glyph. Setters overwrite this state and
// getters read it back. Font lookups go through a map that font_stub_add fills, so it has to run
// before font_select or font_psname_of can succeed. Advances are worked out from the arguments
// alone, and the drawing calls that take a status just set it.
int g_x_resolution = 0;
int g_y_resolution = 0;
}  // namespace

void font_set_resolution(const int& x_resolution, const int& y_resolution, int& status) {
  g_x_resolution = x_resolution;
  g_y_resolution = y_resolution;
  status = 0;
}

void font_get_resolution(int& x_resolution, int& y_resolution) {
  x_resolution = g_x_resolution;
  y_resolution = g_y_resolution;
}

namespace {
int g_output = 0;
}  // namespace

void font_set_output(const int& mode) { g_output = mode; }
int font_get_output() { return g_output; }

namespace {
struct StubFont {
  std::string psname;
  bool selectable = false;
};
std::map<int, StubFont> g_fonts;
}  // namespace

// Adding a number again replaces both its name and its selectable flag.
void font_stub_add(int font, const std::string& psname, bool selectable) { g_fonts[font] = {psname, selectable}; }
void font_stub_clear() { g_fonts.clear(); }

void font_select(const int& font, int& status) {
  auto it = g_fonts.find(font);
  // The end test comes first because the entry may only be read when found. A known font with
  // selectable false gets -1, as an unknown one does.
  status = it != g_fonts.end() && it->second.selectable ? 0 : -1;
}

void font_psname_of(const int& font, char* name, int length, int& status) {
  auto it = g_fonts.find(font);
  status = it != g_fonts.end() ? 0 : -1;
  // An unknown font passes an empty string, since its iterator cannot be dereferenced.
  c2f77(status == 0 ? it->second.psname : std::string(), name, length);
}

void font_text_codes(const int& n, const char* text, int length, int* codes, int& count) {
  // Negative counts become 0: n 10 with length 4 gives 4, n -1 gives 0 and the loop does not run.
  count = std::max(0, std::min(n, length));
  // The cast keeps bytes above 127 positive where char is signed: 0xE9 becomes 233, not -23.
  for (int i = 0; i < count; ++i) codes[i] = static_cast<unsigned char>(text[i]);
}

void font_text_width(const int&, const int&, const int& spacing, const int&, const int& width,
                     const float&, const float& gap, int& advance, int& status) {
  // The product is cut toward zero: width 15 with gap 0.25 gives 18.75, so 18.
  advance = spacing == 1 ? static_cast<int>(static_cast<float>(width) * (gap + 1.0f)) : width;
  status = 0;
}

void font_draw_ps(const int*, const int&, const int&, const int&, const int&, const float&, const float&,
                  const float&, const int&, const int&, const int&, int& status) {
  status = 0;
}

void font_draw_bitmaps(const int*, const int&, const int&, const int&, const int&, const float&, const float&,
                       const float&, const std::int32_t*, const int&, const int&, const int&, int& status) {
  status = 0;
}

void font_draw_raster(const int*, const int&, const int&, const int&, const int&, const float&, const float&,
                      const float&, const int&, const int&) {}

void font_draw_screen(const char*, const int&, const int&, const float&, const float&, const float&,
                      const float&, const float&, const int32_t*, const int&, const int&, int& status) {
  status = 2;
}

// STAND-INS until the rest of the font interface is built.
void font_set_direction(const int&) {}
void font_set_raw_codes(const int&, const int&) {}
void font_set_raster(const int&, const float&, const int&, const int&, const int32_t*, const int32_t*, const float&,
                     const float&, const float&) {}

void font_draw_text(const int*, const int&, const int&, const float&, const float&, const float&, const float&,
                    const float&, const float&, const float&, const float&, int& status) {
  status = 1;
}

void font_draw_symbol(const int&, const float&, const float&, const float&, const float&, const float&,
                      int& status) {
  status = 1;
}

void font_text_box(const int*, const int&, const int&, const float&, const float&, const float&, const float&,
                   const float&, float& width_out, int& status) {
  width_out = 0;
  status = 1;
}
