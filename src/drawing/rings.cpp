// Ring splitting for integer and real coordinates.
#include "drawing/rings.h"

#include <algorithm>
#include <cstring>

namespace {

template <class T>
void move_words(const T* from, T* to, int count) {
  // The guard keeps a zero or negative count from turning into a huge size_t; memmove is needed
  // because remove_points shifts data within one array.
  if (count > 0) std::memmove(to, from, static_cast<std::size_t>(count) * sizeof(T));
}

template <class T>
bool same_point(const T* p, int a, int b) {
  // Exact comparison: real coordinates that differ only by rounding do not match, and a NaN
  // matches nothing.
  return p[2 * a] == p[2 * b] && p[2 * a + 1] == p[2 * b + 1];
}

// Remove points [from, to) of m points; returns the new count.
template <class T>
int remove_points(T* p, int m, int from, int to) {
  move_words(p + 2 * to, p + 2 * from, 2 * (m - to));
  return m - (to - from);
}

// Works in place on p, which is left holding only the points not cut away. With `closed`, each
// ring repeats its first point, so x and y can need more than n entries: A B C A D E A has 7
// points but writes two rings of 4.
template <class T>
void split(int n, T* p, int& count, int* lengths, T* x, T* y, bool dedup, bool closed,
           bool outer_first, bool orient) {
  count = 0;
  int m = std::max(n, 0);
  if (dedup) {
    for (int i = 0; i + 1 < m;) {
      if (same_point(p, i, i + 1))
        m = remove_points(p, m, i + 1, i + 2);
      else
        ++i;
    }
  }

  // Cut: each return to an earlier vertex closes the loop since it.
  int written = 0;
  for (int k = 0; k < m && count < kMaxRings;) {
    // Points before k are pairwise distinct, since earlier matches were cut, so at most one j
    // fits.
    int j = k - 1;
    while (j >= 0 && !same_point(p, j, k)) --j;
    if (j < 0) {
      ++k;
      continue;
    }
    // A gap of 1 or 2 is a repeated point or a there-and-back spike; it is removed without being
    // written as a ring.
    if (k - j > 2) {
      int last = closed ? k : k - 1;
      for (int i = j; i <= last; ++i) {
        x[written] = p[2 * i];
        y[written] = p[2 * i + 1];
        ++written;
      }
      lengths[count++] = last - j + 1;
    }
    // Point k survives at index j, so the shared vertex can close further loops. A B C D B E A
    // yields B C D B, leaves A B E A, and resumes at E.
    m = remove_points(p, m, j, k);
    k = j + 1;
  }
  if (count == 0 || (count == 1 && !orient)) return;

  // The outer ring: the first, replaced by any later one wider or taller.
  int outer = 0;
  double outer_w = 0.0, outer_h = 0.0;
  int start = 0, outer_start = 0;
  for (int r = 0; r < count; ++r) {
    int len = lengths[r];
    T* rx = x + start;
    T* ry = y + start;
    T x0 = *std::min_element(rx, rx + len), x1 = *std::max_element(rx, rx + len);
    T y0 = *std::min_element(ry, ry + len), y1 = *std::max_element(ry, ry + len);
    double w = static_cast<double>(x1) - x0, h = static_cast<double>(y1) - y0;
    if (r == 0 || w > outer_w || h > outer_h) {
      outer = r;
      outer_w = w;
      outer_h = h;
      outer_start = start;
    }
    start += len;
  }

  if (orient) {
    start = 0;
    for (int r = 0; r < count; ++r) {
      int len = lengths[r];
      T* rx = x + start;
      T* ry = y + start;
      // Twice the signed area, positive for clockwise with y upward: (0,0) (0,1) (1,1) (1,0) gives
      // 2. Doubles avoid integer overflow.
      double s = 0.0;
      for (int i = 0; i + 1 < len; ++i)
        s += (static_cast<double>(rx[i + 1]) - rx[i]) * (static_cast<double>(ry[i + 1]) + ry[i]);
      if (!closed && len > 0)
        s += (static_cast<double>(rx[0]) - rx[len - 1]) *
             (static_cast<double>(ry[0]) + ry[len - 1]);
      bool negative = s < 0.0;
      // The outer ring ends up with a sum of at least zero, the others at most zero.
      if (r == outer ? negative : !negative) {
        std::reverse(rx, rx + len);
        std::reverse(ry, ry + len);
      }
      start += len;
    }
  }

  // Reversal happened within each ring's block, so outer_start still holds. Lengths 4, 5, 6 with
  // outer 2 become 6, 4, 5.
  if (outer_first && count > 1 && outer != 0) {
    int end = outer_start + lengths[outer];
    std::rotate(x, x + outer_start, x + end);
    std::rotate(y, y + outer_start, y + end);
    std::rotate(lengths, lengths + outer, lengths + outer + 1);
  }
}

}  // namespace

// The caller's points are overwritten, and lengths needs room for kMaxRings entries.
void RNGSPI(const int& n, int* points, int& count, int* lengths, int* x, int* y,
            const int& remove_duplicates, const int& closed, const int& outer_first,
            const int& orient) {
  split(n, points, count, lengths, x, y, remove_duplicates != 0, closed != 0, outer_first != 0,
        orient != 0);
}

void RNGSPR(const int& n, float* points, int& count, int* lengths, float* x, float* y,
            const int& remove_duplicates, const int& closed, const int& outer_first,
            const int& orient) {
  split(n, points, count, lengths, x, y, remove_duplicates != 0, closed != 0, outer_first != 0,
        orient != 0);
}

// Here count is in single values, not points, and the ranges may overlap.
void rng_move_ints(const int* from, int* to, int count) { move_words(from, to, count); }
void rng_move_reals(const float* from, float* to, int count) { move_words(from, to, count); }
