// Decomposition of a polygon of one or more rings (even-odd rule, 32-bit
// integer coordinates) into trapezoids whose parallel sides are vertical.
#pragma once
#include <cstdint>

// Receives every trapezoid as n (4) corner points, with the context the
// caller passed to the decomposition.
using TrapCallback = int (*)(void* context, const int& n, const int32_t* x, const int32_t* y);

// p * q / r: small operands exactly, truncated toward zero; large ones to
// the nearest integer, halves away from zero.
int64_t muldiv(int64_t p, int64_t q, int64_t r);

// Rings delta-coded: each ring's first point absolute, every following
// point the difference to its predecessor. Result 0 done, 2 no storage,
// 3 the sweep failed.
int trap_decompose(const int& rings, const int* counts, const int32_t* x, const int32_t* y,
                   TrapCallback callback, void* context = nullptr);
// The same with absolute coordinates; at most 20 000 points (else 1).
int trap_decompose_abs(const int& rings, const int* counts, const int32_t* x, const int32_t* y,
                       TrapCallback callback, void* context = nullptr);
