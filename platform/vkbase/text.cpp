// Converters between blank-padded text fields, terminated strings and packed words.
#include "vkbase/text.h"

#include <algorithm>
#include <cstring>

// Trailing NUL bytes count as blanks too, and a negative length gives 0, so callers can use the
// result as a size without checking it.
int LENCHR(const char* text, int length) {
  int n = std::max(length, 0);
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\0')) --n;
  return n;
}

void f772cee(const char* text, int length, char* out, int outsize) {
  if (outsize <= 0) return;
  int n = std::min(LENCHR(text, length), outsize - 1);
  // The regions may overlap, since `out` may be `text` itself, which rules out memcpy.
  std::memmove(out, text, static_cast<size_t>(n));
  out[n] = '\0';
}

std::string f772c(const char* text, int length) {
  return std::string(text, static_cast<size_t>(LENCHR(text, length)));
}

void c2f77(std::string_view str, char* text, int length) {
  if (length <= 0) return;
  size_t n = std::min(str.size(), static_cast<size_t>(length));
  std::memmove(text, str.data(), n);
  std::memset(text + n, ' ', static_cast<size_t>(length) - n);
}

void cee2f77(const char* str, char* text, int length) {
  // A null string becomes an empty view, which leaves the field all blanks.
  c2f77(str ? std::string_view(str) : std::string_view(), text, length);
}

void CHRSTR(const char* text, int count, int32_t* words) {
  // There is always one word past the full ones: 4 characters give 2 words, the second all blanks,
  // so `words` needs room for count/4+1.
  int nwords = std::max(count, 0) / 4 + 1;
  for (int w = 0; w < nwords; ++w) {
    uint32_t v = 0;
    for (int b = 0; b < 4; ++b) {
      int i = w * 4 + b;
      // Going through unsigned char keeps a byte above 127 from sign-extending over its
      // neighbours. "AB" packs to 0x20204241.
      unsigned char c = i < count ? static_cast<unsigned char>(text[i]) : ' ';
      v |= static_cast<uint32_t>(c) << (8 * b);
    }
    words[w] = static_cast<int32_t>(v);
  }
}

void STRCH(const int32_t* words, int count, char* text, int length) {
  for (int i = 0; i < length; ++i) {
    if (i < count) {
      uint32_t v = static_cast<uint32_t>(words[i / 4]);
      text[i] = static_cast<char>((v >> (8 * (i % 4))) & 0xff);
    } else {
      text[i] = ' ';
    }
  }
}
