/*
 * Copies 32-bit words with memmove, so source and target may overlap.
 */
#include "vkbase/word_copy.h"

#include <cstring>

void MOVEI(const int32_t* from, int32_t* to, const int& n) {
  if (n > 0) std::memmove(to, from, sizeof(int32_t) * static_cast<size_t>(n));
}
