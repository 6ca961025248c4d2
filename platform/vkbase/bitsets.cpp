// Bit sets: a vector of 32-bit words plus the value of every bit beyond it.
// On a record file: record rec = {bits beyond (0 or 1), word count}, record
// rec + 1 = the words, bit n in word (n-1)/32 at position (n-1)%32.
#include "vkbase/bitsets.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <vector>

#include "vkbase/record_files.h"

namespace {

// The words vector covers only the bits stored so far; rest stands for each word beyond it. This
// lets a set have endlessly many ones after BITNOT without storing them.
struct Bits {
  std::vector<uint32_t> words;
  uint32_t rest = 0;  // 0 or 0xFFFFFFFF
  uint32_t word(size_t i) const { return i < words.size() ? words[i] : rest; }
};

// Slot 0 stays null so that handle 0 can mean "no set". Slots hold pointers, so growth of the
// vector leaves each Bits object where it was.
std::vector<std::unique_ptr<Bits>> sets(1);

Bits* get(int h) {
  if (h < 1 || h >= static_cast<int>(sets.size())) return nullptr;
  return sets[static_cast<size_t>(h)].get();
}

int take(std::unique_ptr<Bits> b) {
  // Reuses the lowest closed slot before growing, so the number of a closed set can come back for
  // a new one.
  for (size_t i = 1; i < sets.size(); ++i)
    if (!sets[i]) {
      sets[i] = std::move(b);
      return static_cast<int>(i);
    }
  sets.push_back(std::move(b));
  return static_cast<int>(sets.size() - 1);
}

// Builds a new set and leaves both operands as they are. The shorter one is extended with its rest
// word, and op is applied to the rest words too, so the result also holds beyond the stored words.
// A bad handle gives 0.
template <class Op>
int combine(int a, int b, Op op) {
  Bits* x = get(a);
  Bits* y = get(b);
  if (!x || !y) return 0;
  auto r = std::make_unique<Bits>();
  size_t n = std::max(x->words.size(), y->words.size());
  r->words.resize(n);
  for (size_t i = 0; i < n; ++i) r->words[i] = op(x->word(i), y->word(i));
  r->rest = op(x->rest, y->rest);
  return take(std::move(r));
}

}  // namespace

void BITCRE(int& set, int& status) {
  set = take(std::make_unique<Bits>());
  status = 0;
}

void BITCLS(int& set) {
  if (get(set)) sets[static_cast<size_t>(set)].reset();
  set = 0;
}

void BITCLR(const int& set) {
  if (Bits* b = get(set)) {
    b->words.clear();
    b->rest = 0;
  }
}

void BITSET(const int& set, const int& n, const int& value) {
  Bits* b = get(set);
  if (!b || n < 1) return;
  size_t i = static_cast<size_t>(n - 1) / 32;
  uint32_t mask = 1u << ((n - 1) % 32);
  if (i >= b->words.size()) {
    // A bit beyond the stored words that already has the wanted value needs no storage. In an
    // empty set, clearing bit 100 does nothing, while setting it grows the vector to 4 words, the
    // new ones filled with rest so their other bits keep their values.
    if (((b->rest & mask) != 0) == (value != 0)) return;
    b->words.resize(i + 1, b->rest);
  }
  if (value)
    b->words[i] |= mask;
  else
    b->words[i] &= ~mask;
}

int BITGET(const int& set, const int& n) {
  Bits* b = get(set);
  if (!b || n < 1) return 0;
  size_t i = static_cast<size_t>(n - 1) / 32;
  return (b->word(i) >> ((n - 1) % 32)) & 1u;
}

int BITNXT(const int& set, const int& from) {
  Bits* b = get(set);
  if (!b) return 0;
  long long n = from < 1 ? 1 : from;
  size_t i = static_cast<size_t>(n - 1) / 32;
  // Drops the bits below the starting one: from 35 gives word 1 and a shift of 2, which masks out
  // bits 33 and 34.
  uint32_t w = b->word(i) & (~0u << ((n - 1) % 32));
  for (;;) {
    if (w) {
      long long bit = static_cast<long long>(i) * 32 + std::countr_zero(w) + 1;
      return bit > 0x7FFFFFFF ? 0 : static_cast<int>(bit);
    }
    if (++i >= b->words.size() && !b->rest) return 0;
    // Past the stored words rest is all ones here, so the first bit of that word is the answer.
    if (i >= b->words.size()) {
      long long bit = static_cast<long long>(i) * 32 + 1;
      return bit > 0x7FFFFFFF ? 0 : static_cast<int>(bit);
    }
    w = b->words[i];
  }
}

int BITCNT(const int& set, const int& n) {
  Bits* b = get(set);
  if (!b || n < 1) return 0;
  // Counts the set bits among 1..n. For n = 70 that is two full words plus the low 6 bits of the
  // third; word() supplies rest where nothing is stored.
  size_t full = static_cast<size_t>(n) / 32;
  int count = 0;
  for (size_t i = 0; i < full; ++i) count += std::popcount(b->word(i));
  int tail = n % 32;
  if (tail) count += std::popcount(b->word(full) & ((1u << tail) - 1));
  return count;
}

void BITNOT(const int& set) {
  if (Bits* b = get(set)) {
    for (auto& w : b->words) w = ~w;
    b->rest = ~b->rest;
  }
}

int BITAND(const int& a, const int& b) { return combine(a, b, [](uint32_t x, uint32_t y) { return x & y; }); }
int BITOR(const int& a, const int& b) { return combine(a, b, [](uint32_t x, uint32_t y) { return x | y; }); }
int BITXOR(const int& a, const int& b) { return combine(a, b, [](uint32_t x, uint32_t y) { return x ^ y; }); }

int BITCPY(const int& from) {
  Bits* b = get(from);
  if (!b) return 0;
  return take(std::make_unique<Bits>(*b));
}

void BITWTR(const int& file, const int& rec, const int& set, int& status) {
  Bits* b = get(set);
  status = -1;
  if (!b) return;
  int32_t head[2] = {b->rest ? 1 : 0, static_cast<int32_t>(b->words.size())};
  SWI4FN(file, head, 2);
  VWRITR(file, rec, head, 2, status);
  if (status != 0) return;
  // SWI4FN works on this copy, so the set in memory keeps its own word values.
  std::vector<int32_t> w(b->words.begin(), b->words.end());
  SWI4FN(file, w.data(), static_cast<int>(w.size()));
  VWRITR(file, rec + 1, w.data(), static_cast<int>(w.size()), status);
}

void BITRDR(const int& file, const int& rec, int& set, int& status) {
  set = 0;
  int32_t head[2] = {};
  int n = 0;
  VREADR(file, rec, head, 2, n, status);
  if (status != 0) return;
  SWI4TN(file, head, 2);
  if (n != 2 || head[1] < 0) {
    status = -1;
    return;
  }
  // The word record must be as long as the count says before anything is
  // sized from it: a damaged count never asks for more than the file holds.
  int stored = 0;
  // A null buffer of size 0 is passed because just the stored length is wanted here.
  VREADR(file, rec + 1, nullptr, 0, stored, status);
  if (status != 0) return;
  if (stored != head[1]) {
    status = -1;
    return;
  }
  auto b = std::make_unique<Bits>();
  b->rest = head[0] ? ~0u : 0u;
  std::vector<int32_t> w(static_cast<size_t>(head[1]));
  VREADR(file, rec + 1, w.data(), head[1], n, status);
  if (status != 0) return;
  if (n != head[1]) {
    status = -1;
    return;
  }
  SWI4TN(file, w.data(), head[1]);
  b->words.assign(w.begin(), w.end());
  // Reached only when both records were read in full; on the earlier returns set stays 0 and no
  // slot is taken.
  set = take(std::move(b));
}

// Gives the lowest clear bit, but only if a set bit follows it. With bits 1, 2 and 5 set the
// result is 3; with just 1 and 2 set it is 0.
int BITLOW(const int& set) {
  Bits* b = get(set);
  if (!b) return 0;
  // Runs one step past the stored words so that rest is examined too.
  for (size_t i = 0; i <= b->words.size(); ++i) {
    const uint32_t w = ~b->word(i);
    if (!w) continue;
    const long long bit = static_cast<long long>(i) * 32 + std::countr_zero(w) + 1;
    // Leaves room for n + 1 below to fit in an int.
    if (bit >= 0x7FFFFFFF) return 0;
    const int n = static_cast<int>(bit);
    return BITNXT(set, n + 1) ? n : 0;
  }
  return 0;
}
