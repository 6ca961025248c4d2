// Fixed-point operations shared by the TrueType scaler and interpreter.
#include "fonts/truetype/tt_fixed.h"

#include <cstdlib>

namespace {

// The negative limit is -INT32_MAX, so a saturated value can be negated without overflow.
int32_t saturate(bool negative) { return negative ? kTtSatNeg : kTtSatPos; }

// Product shifted right by `shift` with the bit below added; 0 when either
// factor is 0; saturating.
int32_t mul_shift(int32_t a, int32_t b, int shift) {
  // Halves go up, not away from zero: with a shift of 16, 3 x 0x8000 (1.5) gives 2 and -3 x 0x8000
  // gives -1.
  if (a == 0 || b == 0) return 0;
  const int64_t p = static_cast<int64_t>(a) * b;
  const int64_t r = (p + (int64_t{1} << (shift - 1))) >> shift;
  if (r > INT32_MAX || r < -INT32_MAX) return saturate(r < 0);
  return static_cast<int32_t>(r);
}

}  // namespace

int64_t tt_mul64(int32_t a, int32_t b) { return static_cast<int64_t>(a) * b; }

// Works on magnitudes and puts the sign back last, so rounding is symmetric: 7 / 2 gives (7 + 1) /
// 2 = 4, and -7 / 2 gives -4.
int32_t tt_div64(int64_t dividend, int32_t c) {
  const bool negative = (dividend < 0) != (c < 0);
  if (c == 0) return saturate(dividend < 0);
  // Magnitudes: the dividend fits in 64 bits unsigned, the divisor in 32.
  const uint64_t n = dividend < 0 ? 0 - static_cast<uint64_t>(dividend) : static_cast<uint64_t>(dividend);
  // Widened before negation, because the magnitude of INT32_MIN doesn't fit in 32 bits.
  const uint64_t d = c < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(c)) : static_cast<uint64_t>(c);
  if (n > UINT64_MAX - d / 2) return saturate(negative);
  const uint64_t q = (n + d / 2) / d;
  if (q > static_cast<uint64_t>(INT32_MAX)) return saturate(negative);
  return negative ? -static_cast<int32_t>(q) : static_cast<int32_t>(q);
}

// The product keeps all 64 bits, so only the final quotient can saturate.
int32_t tt_mul_div(int32_t a, int32_t b, int32_t c) { return tt_div64(tt_mul64(a, b), c); }

int32_t tt_mul_div16(int32_t a, int16_t b, int16_t c) { return tt_div64(tt_mul64(a, b), c); }

int32_t tt_fix_mul(int32_t a, int32_t b) { return mul_shift(a, b, 16); }

// Multiplied rather than shifted, as a may be negative. 3 / 2 gives 196608 / 2 = 98304, which is
// 1.5 in 16.16.
int32_t tt_fix_div(int32_t a, int32_t b) { return tt_div64(static_cast<int64_t>(a) * kFixOne, b); }

int32_t tt_frac_mul(int32_t a, int32_t b) { return mul_shift(a, b, 30); }

int32_t tt_frac_div(int32_t a, int32_t b) { return tt_div64(static_cast<int64_t>(a) * kFracOne, b); }

int32_t tt_frac_sqrt(int32_t a) {
  if (a < 0) return kTtSatNeg;
  // sqrt(a / 2^30) x 2^30 = sqrt(a x 2^30), to nearest.
  const uint64_t v = static_cast<uint64_t>(a) << 30;
  // Finds the root bit by bit from the highest power of 4 not above v. At the end r is the root
  // rounded down and x the remainder v - r * r.
  uint64_t r = 0, bit = uint64_t{1} << 62, x = v;
  while (bit > x) bit >>= 2;
  while (bit) {
    if (x >= r + bit) {
      x -= r + bit;
      r = (r >> 1) + bit;
    } else {
      r >>= 1;
    }
    bit >>= 2;
  }
  // For a = 2, v is 2^31, r is 46340 and x is 88048; x exceeds r, so the result is 46341.
  if (x > r) ++r;  // remainder above r: nearer the next root
  return static_cast<int32_t>(r);
}

// Differs from tt_dot_f14 on negative halves: -1 x 8192 gives -1 here and 0 there.
int32_t tt_mul_f14(int32_t a, int32_t b) {
  const bool negative = (a < 0) != (b < 0);
  const uint64_t m = static_cast<uint64_t>(std::llabs(a)) * static_cast<uint64_t>(std::llabs(b));
  const uint64_t r = (m + 8192) >> 14;
  const int64_t v = static_cast<int64_t>(r);
  return static_cast<int32_t>(negative ? -v : v);
}

int32_t tt_dot_f14(int32_t a, int32_t b) { return static_cast<int32_t>((static_cast<int64_t>(a) * b + 8192) >> 14); }

int32_t tt_mul_26_6(int32_t a, int32_t b) {
  // 46340 squared plus 32 still fits in 32 bits, so the plain int product can't overflow within
  // this bound.
  if (std::abs(static_cast<int64_t>(a)) <= 46340 && std::abs(static_cast<int64_t>(b)) <= 46340)
    return (a * b + 32) >> 6;
  const bool negative = (a < 0) != (b < 0);
  const uint64_t m = static_cast<uint64_t>(std::llabs(a)) * static_cast<uint64_t>(std::llabs(b));
  const uint64_t r = (m + 32) >> 6;
  // Large products keep their low 32 bits and wrap; they don't saturate as tt_div64 does.
  const int64_t v = static_cast<int64_t>(r & 0xFFFFFFFFu);
  return static_cast<int32_t>(static_cast<uint32_t>(negative ? -v : v));
}

// Truncates towards zero, where tt_div64 rounds: 100 / 150 is 6400 / 150 = 42, not 43.
int32_t tt_div_26_6(int32_t a, int32_t b) {
  const bool negative = (a < 0) != (b < 0);
  if (b == 0) return saturate(a < 0);
  if (std::abs(static_cast<int64_t>(a)) <= 0x2000000) return static_cast<int32_t>(static_cast<int64_t>(a) * 64 / b);
  const int64_t q = static_cast<int64_t>(a) * 64 / b;
  if (q > INT32_MAX || q < -INT32_MAX) return saturate(negative);
  return static_cast<int32_t>(q);
}
