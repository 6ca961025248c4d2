#include "vkbase/bit_maps.h"

#include <cstring>

void INIMAP(int32_t* map, const int& bits) {
  if (bits > 0) std::memset(map, 0, sizeof(int32_t) * static_cast<size_t>((bits + 31) / 32));
}

void SETMAP(int32_t* map, const int& n, const int& value) {
  if (n < 1) return;
  const uint32_t bit = 1u << ((n - 1) % 32);
  uint32_t& w = reinterpret_cast<uint32_t&>(map[(n - 1) / 32]);
  w = value ? (w | bit) : (w & ~bit);
}

int GETMAP(const int32_t* map, const int& n) {
  if (n < 1) return 0;
  return (static_cast<uint32_t>(map[(n - 1) / 32]) >> ((n - 1) % 32)) & 1u;
}

void MOVEI(const int32_t* from, int32_t* to, const int& n) {
  if (n > 0) std::memmove(to, from, sizeof(int32_t) * static_cast<size_t>(n));
}
