/*
 * Keeps flags in word arrays owned by the caller and finds substrings in text fields. Bit access
 * goes through one shared range check, so a number outside the map reads as clear and is never
 * written. The search for the next set bit probes one number at a time through GETMAP.
 */
#include "vkbase/bit_maps.h"

#include <string_view>

namespace {
bool inside(int n, int words) { return n >= 1 && n <= 32 * words; }
uint32_t bit(int n) { return uint32_t{1} << ((n - 1) % 32); }
}  // namespace

void INIMAP(int32_t* map, const int& words) {
  for (int k = 0; k < words; ++k) map[k] = 0;
}

void SETMAP(const int& n, int32_t* map, const int& words) {
  if (inside(n, words)) map[(n - 1) / 32] = static_cast<int32_t>(static_cast<uint32_t>(map[(n - 1) / 32]) | bit(n));
}

int GETMAP(const int& n, const int32_t* map, const int& words) {
  return inside(n, words) && (static_cast<uint32_t>(map[(n - 1) / 32]) & bit(n)) != 0 ? 1 : 0;
}

void NXTMAP(const int& start, int& next, const int32_t* map, const int& words) {
  for (int n = start < 1 ? 1 : start; n <= 32 * words; ++n) {
    if (GETMAP(n, map, words)) {
      next = n;
      return;
    }
  }
  next = 0;
}

int WIDX(const char* text, int length, const char* pattern, int count) {
  if (length < 1 || count < 1) return 0;
  const size_t at = std::string_view(text, static_cast<size_t>(length)).find(std::string_view(pattern, static_cast<size_t>(count)));
  // find counts from 0, so a match at offset 0 becomes position 1.
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}
