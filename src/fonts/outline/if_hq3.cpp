// The fallback of the Intellifont load: a character whose data this
// decoder does not take is looked up again in the library hq3.fnt, under
// the negated typeface number.
#include <cstring>

#include "fonts/outline/font_select.h"
#include "fonts/outline/ifont.h"

uint16_t ifont_load_char_hq(const CharPart& part) {
  const uint16_t status = ifont_load_char(part);
  if (status != 702) return status;
  FontRecord* record = nullptr;
  if (fontrec_get(part.position, false, record) || !record) return 702;
  const int32_t substitute = -record->typeface;
  const FontSpec saved = font_spec();
  uint16_t result = 702;
  if (dir_load("hq3.fnt") == 0) {
    FontRequest request{};
    request.font_number = substitute;
    request.symset = -1;
    FontRecord* hq = nullptr;
    if (font_spec_set(request) == 0 && fontrec_get(0, false, hq) == 0 && hq) {
      PartsState parts{};
      if (ifont_map_char(*hq, part.code, parts, 0) == 0 && parts.count > 0) {
        CharPart found = parts.parts[0];
        found.position = 0;
        if (ifont_load_char(found) == 0) result = 0;
      }
      // Its directory position is hq3.fnt's: the record goes with it.
      fontrec_get(0, true, hq);
    }
  }
  // Back to the engine's own directory and font spec.
  dir_load("if.fnt");
  font_spec() = saved;
  return result;
}
