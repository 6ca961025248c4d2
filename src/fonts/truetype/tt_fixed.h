// Fixed-point arithmetic of the TrueType scaler: 16.16 factors, 2.30 ratios,
// 2.14 vectors and 26.6 distances, on signed 32-bit values. Saturating
// results are 0x7FFFFFFF, or 0x80000001 when negative.
#pragma once
#include <cstdint>

constexpr int32_t kTtSatPos = 0x7FFFFFFF;
constexpr int32_t kTtSatNeg = static_cast<int32_t>(0x80000001u);
constexpr int32_t kFixOne = 0x10000;
constexpr int32_t kFracOne = 0x40000000;

int64_t tt_mul64(int32_t a, int32_t b);
// To nearest, halves away from zero; saturates (a zero divisor by the
// dividend's sign).
int32_t tt_div64(int64_t dividend, int32_t c);
int32_t tt_mul_div(int32_t a, int32_t b, int32_t c);
int32_t tt_mul_div16(int32_t a, int16_t b, int16_t c);
int32_t tt_fix_mul(int32_t a, int32_t b);
int32_t tt_fix_div(int32_t a, int32_t b);
int32_t tt_frac_mul(int32_t a, int32_t b);
int32_t tt_frac_div(int32_t a, int32_t b);
int32_t tt_frac_sqrt(int32_t a);
// a x b / 2^14 with a 2.14 b, on magnitudes, rounded, sign after.
int32_t tt_mul_f14(int32_t a, int32_t b);
// (a x b + 8192) >> 14 of two 2.14 values.
int32_t tt_dot_f14(int32_t a, int32_t b);
// The MUL and DIV instructions on 26.6 values.
int32_t tt_mul_26_6(int32_t a, int32_t b);
int32_t tt_div_26_6(int32_t a, int32_t b);
