#include "vkbase/random.h"

#include <cstdint>

namespace {
// A 32-bit linear congruential sequence; the top 24 bits give the value.
uint32_t state = 1;
float next() {
  state = state * 1664525u + 1013904223u;
  return static_cast<float>(state >> 8) / 16777216.0f;
}
}  // namespace

float ERAND(const int& seed) {
  if (seed > 0) state = static_cast<uint32_t>(seed) * 2654435761u;
  return next();
}
