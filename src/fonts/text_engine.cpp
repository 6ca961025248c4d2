// The text engine over the rendering interface.
#include "fonts/text_engine.h"

#include "fonts/font_index.h"

int font_number_is_stroke(const std::string& name) {
  if (fontindex_known(name) != 0) return 1;
  int type = 0, number = 0;
  std::string path;
  return fontindex_find_font(name, type, path, number) == 0 && type == FONT_IGL ? 1 : 0;
}
