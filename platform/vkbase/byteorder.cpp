// Byte-order conversion in place. The host machine is little-endian.
#include "vkbase/byteorder.h"

#include <bit>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <utility>

// Converts buffers of 2-, 4- and 8-byte values in place between byte orders. The big-endian and
// unconditional converters run reverse_each with the value width fixed at compile time, while the
// little-endian ones do nothing, which holds only because this assertion demands a little-endian
// host. SWR4VN rebuilds each VAX float from its bits instead, as its exponent differs too.
static_assert(std::endian::native == std::endian::little, "the stand-in assumes a little-endian host");

namespace {
template <int N>
void reverse_each(void* values, int count) {
  auto* p = static_cast<unsigned char*>(values);
  for (int i = 0; i < count; ++i, p += N)
    for (int a = 0, b = N - 1; a < b; ++a, --b) std::swap(p[a], p[b]);
}
}  // namespace

void SWI2AA(void* v, const int& n) { reverse_each<2>(v, n); }
void SWI4AA(void* v, const int& n) { reverse_each<4>(v, n); }
void SWI2BN(void* v, const int& n) { reverse_each<2>(v, n); }
void SWI4BN(void* v, const int& n) { reverse_each<4>(v, n); }
void SWR4BN(void* v, const int& n) { reverse_each<4>(v, n); }
void SWD8BN(void* v, const int& n) { reverse_each<8>(v, n); }
void SWI2NB(void* v, const int& n) { reverse_each<2>(v, n); }
void SWI4NB(void* v, const int& n) { reverse_each<4>(v, n); }
void SWR4NB(void* v, const int& n) { reverse_each<4>(v, n); }
void SWD8NB(void* v, const int& n) { reverse_each<8>(v, n); }
void SWI2LN(void*, const int&) {}
void SWI4LN(void*, const int&) {}
void SWR4LN(void*, const int&) {}
void SWI2NL(void*, const int&) {}
void SWI4NL(void*, const int&) {}
void SWR4NL(void*, const int&) {}

// VAX F-floating: 16-bit words in PDP-11 order (high word first, each word
// little-endian); sign, 8-bit exponent biased by 128, hidden bit 0.1f.
void SWR4VN(void* values, const int& count) {
  auto* p = static_cast<unsigned char*>(values);
  for (int i = 0; i < count; ++i, p += 4) {
    // Bytes 80 40 00 00 give raw 0x40800000, with the sign, exponent and fraction now where IEEE
    // single precision keeps them.
    uint32_t raw = static_cast<uint32_t>(p[2]) | (static_cast<uint32_t>(p[3]) << 8) |
                   (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 24);
    uint32_t sign = raw & 0x80000000u;
    uint32_t exp = (raw >> 23) & 0xff;
    uint32_t frac = raw & 0x7fffffu;
    float f;
    if (exp == 0) {
      f = 0.0f;  // zero (reserved operands with the sign set also read as 0)
    } else if (exp <= 2) {
      // Below IEEE's normal range: compute the value directly.
      double m = 1.0 + frac / 8388608.0;
      // A hidden 0.1f with bias 128 equals 1.f with bias 129. Exponents 1 and 2 give 2^-128 and
      // 2^-127 at the least, which a float holds only as subnormals.
      f = static_cast<float>(std::ldexp(m, static_cast<int>(exp) - 129));
      if (sign) f = -f;
    } else {
      // The biases 129 and 127 differ by 2, so raw 0x40800000 with exponent 129 becomes
      // 0x3F800000, which is 1.0.
      uint32_t ieee = sign | ((exp - 2) << 23) | frac;
      std::memcpy(&f, &ieee, 4);
    }
    std::memcpy(p, &f, 4);
  }
}

void SWPBYT(void* bytes, const int& count) {
  auto* p = static_cast<unsigned char*>(bytes);
  // With an odd count the last byte has no partner and stays as it is.
  for (int i = 0; i + 1 < count; i += 2) std::swap(p[i], p[i + 1]);
}

void SWPWRD(void* words, const int& count) {
  auto* p = static_cast<unsigned char*>(words);
  for (int i = 0; i < count; ++i, p += 4) {
    std::swap(p[0], p[2]);
    std::swap(p[1], p[3]);
  }
}
