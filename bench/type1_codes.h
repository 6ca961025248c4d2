// The engine's identifiers of the glyph names that the standard encoding
// gives the printable ASCII codes 32-126, with the names, in identifier
// order: what the glyph benchmarks ask a Type 1 font for.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "fonts/type1/type1.h"

inline std::vector<std::pair<int, std::string>> ascii_type1_glyphs() {
  std::vector<std::pair<int, std::string>> out;
  for (int id = 1; id < 8000; ++id) {
    const int pos = t1_glyph_name_index(static_cast<uint16_t>(id));
    const char* n = pos > 0 ? t1_glyph_name_at(pos) : nullptr;
    if (!n || !*n) continue;
    for (int code = 32; code <= 126; ++code)
      if (const char* s = t1_standard_name(code); s && std::string(s) == n) {
        out.emplace_back(id, n);
        break;
      }
  }
  return out;
}
