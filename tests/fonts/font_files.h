// The DejaVu fonts of fonts-dejavu-core that the oracle tests read, those
// of them that are installed.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

inline std::vector<std::string> dejavu_fonts() {
  std::vector<std::string> found;
  for (const char* name : {"DejaVuSans.ttf", "DejaVuSansMono.ttf", "DejaVuSerif.ttf"}) {
    const std::string path = std::string("/usr/share/fonts/truetype/dejavu/") + name;
    if (std::filesystem::exists(path)) found.push_back(path);
  }
  return found;
}

#ifdef HAVE_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H

// Calls fn(name, path, face) with each installed DejaVu font opened by
// FreeType; false when none is installed or one cannot be opened.
template <class Fn>
bool each_dejavu_face(FT_Library lib, Fn fn) {
  const std::vector<std::string> fonts = dejavu_fonts();
  for (const std::string& path : fonts) {
    FT_Face face;
    if (FT_New_Face(lib, path.c_str(), 0, &face) != 0) return false;
    fn(std::filesystem::path(path).filename().string(), path, face);
    FT_Done_Face(face);
  }
  return !fonts.empty();
}
#endif

// Without FreeType at configure time the tests that compare with it are
// still listed, and report themselves skipped. `kind` is TEST or TEST_F.
#define FREETYPE_ABSENT_TEST(kind, suite, name) \
  kind(suite, name) { GTEST_SKIP() << "FreeType (libfreetype-dev) was not found when the tests were built"; }
