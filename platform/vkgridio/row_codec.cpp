// Compressed rows of 32-bit values: run and literal packets (row_codec.h).
#include "vkgridio/row_codec.h"

#include <vector>

namespace {

// Packs rows of 32-bit values into run and literal packets and unpacks them again. CompressRow
// writes through a ByteSink and DecompressRow reads through byte_at; both place bytes in words by
// shifts, so the stream does not depend on the host's byte order. The word limit here starts at 0
// and binds decompression alone: UpdateCompBuffer has to be called before a stream of one or more
// words is accepted.
int g_buffer_words = 0;

uint8_t byte_at(const int32_t* words, int64_t i) {
  return static_cast<uint8_t>(static_cast<uint32_t>(words[i / 4]) >> (8 * (3 - i % 4)));
}

class ByteSink {
 public:
  ByteSink(int32_t* words, int capacity) : words_(words), limit_(int64_t{capacity} * 4) {}
  bool put(uint8_t b) {
    if (at_ >= limit_) return false;
    uint32_t& w = reinterpret_cast<uint32_t&>(words_[at_ / 4]);
    if (at_ % 4 == 0) w = 0;
    w |= uint32_t{b} << (8 * (3 - at_ % 4));
    ++at_;
    return true;
  }
  bool put_value(int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    return put(u >> 24) && put(u >> 16) && put(u >> 8) && put(u);
  }
  int words() const { return static_cast<int>((at_ + 3) / 4); }

 private:
  int32_t* words_;
  int64_t limit_;
  int64_t at_ = 0;
};

}  // namespace

int UpdateCompBuffer(int words) {
  if (words < 1) return -1;
  g_buffer_words = words;
  return 0;
}

int DecompressRow(const int32_t* words, int count, int cols, int kind, int32_t* out) {
  if (kind != 1 || count < 0 || cols < 0 || count > g_buffer_words || (count > 0 && !words) || !out) return -1;
  const int64_t n = int64_t{count} * 4;
  int64_t i = 0;
  int done = 0;
  auto value = [&](int64_t at) {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v = v << 8 | byte_at(words, at + k);
    return static_cast<int32_t>(v);
  };
  while (i < n) {
    const uint8_t h = byte_at(words, i++);
    if (h == 0) break;
    const int run = h & 0x7F;
    if (run == 0) return -1;
    const bool repeat = h & 0x80;
    const int64_t need = repeat ? 4 : int64_t{run} * 4;
    // Both limits are tested before values are copied: with cols 5 and 3 values done, a run of 3
    // is refused.
    if (i + need > n || done + run > cols) return -1;
    for (int k = 0; k < run; ++k) out[done + k] = value(repeat ? i : i + 4 * k);
    done += run;
    i += need;
  }
  for (; i < n; ++i)
    if (byte_at(words, i) != 0) return -1;
  return done == cols ? 0 : -1;
}

int CompressRow(const int32_t* values, int cols, int32_t* words, int capacity, int& count) {
  count = 0;
  if (cols < 0 || capacity < 0 || (cols > 0 && (!values || !words))) return -1;
  ByteSink sink(words, capacity);
  int i = 0;
  while (i < cols) {
    int run = 1;
    while (i + run < cols && run < 127 && values[i + run] == values[i]) ++run;
    // A pair already pays: a repeat packet takes 5 bytes, a packet of two literals 9.
    if (run >= 2) {
      if (!sink.put(static_cast<uint8_t>(0x80 | run)) || !sink.put_value(values[i])) return -1;
      i += run;
      continue;
    }
    // Literals up to the next pair of equal values.
    int lit = 1;
    while (i + lit < cols && lit < 127 && !(i + lit + 1 < cols && values[i + lit] == values[i + lit + 1])) ++lit;
    // For 7 8 9 9 the scan stops at lit 2, giving header 2 with 7 and 8; the next turn codes the
    // nines under header 0x82.
    if (!sink.put(static_cast<uint8_t>(lit))) return -1;
    for (int k = 0; k < lit; ++k)
      if (!sink.put_value(values[i + k])) return -1;
    i += lit;
  }
  // The last word's unused bytes are zero: each word is cleared when begun.
  count = sink.words();
  return 0;
}
