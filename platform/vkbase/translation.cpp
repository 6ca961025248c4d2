// Message translation (identity) and the alarm timer (no alarms).
#include "vkbase/translation.h"

#include <algorithm>
#include <cstring>

namespace {
int domain = 0;
}

void i18ndomC(int d) { domain = d; }

void i18nsubC(const char* text, char* out, int size) {
  if (!out || size <= 0) return;
  const char* s = text ? text : "";
  // One byte is kept for the terminator: "abcdef" with size 4 comes out as "abc". A null text is
  // treated as empty.
  const std::size_t n = std::min<std::size_t>(std::strlen(s), static_cast<std::size_t>(size - 1));
  std::memcpy(out, s, n);
  out[n] = 0;
}

int i18n_domain() { return domain; }

void almtimer() {}
