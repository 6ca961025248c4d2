// The font interface over the text engine, the font index and the code set.
#include "fonts/font_interface.h"

#include <string>

#include "fonts/font_index.h"
#include "fonts/text_engine.h"
#include "vkbase/text.h"

namespace {
std::string number_name(int font) { return std::to_string(font); }
}  // namespace

void font_is_stroke(const int& font, int& result) { result = font_number_is_stroke(number_name(font)); }

void font_file_of(const int& font, char* path, int length, int& status) {
  int type = 0, number = 0;
  std::string file;
  status = fontindex_find_font(number_name(font), type, file, number) == 0 ? 0 : 1;
  c2f77(status == 0 ? file : std::string(), path, length);
}

void font_open_file(const int&, const char*, int, int& status) { status = 0; }
