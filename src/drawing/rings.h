// Ring splitting: a polygon boundary that returns to a vertex it already
// visited is cut into simple rings, one after the other in x and y.
//
// Sizes: a call writes at most n + n / 3 points (every ring has at least
// three points, plus its closing point when asked) and at most n / 3 ring
// lengths, and never more than kMaxRings rings: cutting stops there and
// the rings found are kept. The input array (n interleaved x, y pairs) is
// work space and is changed.
#pragma once

constexpr int kMaxRings = 5000;

// Flags are 0 or not 0: remove consecutive duplicate points first; write
// each ring closed (its first point repeated at its end); move the outer
// ring (the widest or tallest) to the front; orient the outer ring so that
// its signed sum of (x[i+1] - x[i]) (y[i+1] + y[i]) is not below 0 and the
// others so that theirs is below 0.
void RNGSPI(const int& n, int* points, int& count, int* lengths, int* x, int* y,
            const int& remove_duplicates, const int& closed, const int& outer_first,
            const int& orient);
void RNGSPR(const int& n, float* points, int& count, int* lengths, float* x, float* y,
            const int& remove_duplicates, const int& closed, const int& outer_first,
            const int& orient);

// Move count words, correct when the two stretches overlap.
void rng_move_ints(const int* from, int* to, int count);
void rng_move_reals(const float* from, float* to, int count);
