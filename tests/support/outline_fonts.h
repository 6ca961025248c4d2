// The outline font engine started for a test: a code set of the Latin-1
// characters (each code its own glyph number, for TrueType too) and a font
// index of the caller's lines, written into a scratch directory. The engine
// is stopped, its text state cleared and the files forgotten when the
// object goes away.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fonts/code_set.h"
#include "fonts/font_index.h"
#include "fonts/font_interface.h"
#include "fonts/text_state.h"

class OutlineFonts {
 public:
  OutlineFonts(const std::filesystem::path& dir, const std::string& index_lines) {
    const std::string codeset = (dir / "codeset").string(), index = (dir / "fontindex").string();
    std::ofstream(codeset) << "20-FF 1 32 32\n";
    std::ofstream(index) << index_lines;
    setenv("VKCODESET", codeset.c_str(), 1);
    setenv("VKFONTINDEX", index.c_str(), 1);
    int st = 0;
    font_close_system(st);  // an engine the kernel start opened
    font_open_system(status);
  }
  ~OutlineFonts() {
    int st = 0;
    font_close_system(st);
    text_state_put(FontTextState{});  // as before any start
    fontindex_clear();
    codeset_clear();
    unsetenv("VKCODESET");
    unsetenv("VKFONTINDEX");
  }
  OutlineFonts(const OutlineFonts&) = delete;
  OutlineFonts& operator=(const OutlineFonts&) = delete;
  int status = -1;
};

// The DejaVu Serif file of fonts-dejavu-core, or "" when it is not installed.
inline std::string dejavu_serif() {
  const std::string p = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
  return std::filesystem::exists(p) ? p : std::string();
}
