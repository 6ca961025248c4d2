// PackBits and LZW coding of TIFF strips (both directions) and the bit
// reversal of FillOrder 2 strips.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "image/tiff/tiff.h"
#include "image/utilities.h"

// ---- bit reversal ------------------------------------------------------------

void img_bit_reverse(int64_t bytes, uint8_t* buffer) {
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
      int r = 0;
      for (int b = 0; b < 8; ++b) r |= ((i >> b) & 1) << (7 - b);
      t[static_cast<size_t>(i)] = static_cast<uint8_t>(r);
    }
    return t;
  }();
  for (int64_t i = 0; i < bytes; ++i) buffer[i] = table[buffer[i]];
}

// ---- PackBits ------------------------------------------------------------------

namespace {
int64_t g_packbits_capacity = 0;
int64_t g_packbits_out = 0;
}  // namespace

void packbits_decode_size(int64_t capacity) { g_packbits_capacity = capacity; }
int64_t packbits_decoded() { return g_packbits_out; }

int64_t packbits_decode_bound(int64_t bytes) { return bytes < 2 ? 0 : bytes / 2 * 128; }

// Decodes until the capacity is filled (the strip's rows are produced);
// bytes after that are ignored. A run past the capacity, or a run or
// literal that the input ends inside, fails.
int packbits_decode(const uint8_t* input, uint8_t* output, int64_t bytes) {
  int64_t remaining = g_packbits_capacity;
  int64_t in = 0, out = 0;
  bool truncated = false;
  while (in < bytes && remaining > 0) {
    const int h = static_cast<int8_t>(input[in++]);
    if (h == -128) continue;
    if (h >= 0) {
      const int64_t n = h + 1;
      if (in + n > bytes) {
        truncated = true;
        break;
      }
      remaining -= n;
      if (remaining >= 0) std::memcpy(output + out, input + in, static_cast<size_t>(n)), out += n;
      in += n;
    } else {
      const int64_t n = 1 - h;
      if (in >= bytes) {
        truncated = true;
        break;
      }
      remaining -= n;
      if (remaining >= 0) std::memset(output + out, input[in], static_cast<size_t>(n)), out += n;
      ++in;
    }
  }
  g_packbits_out = out;
  if (remaining < 0) {
    img_printf("PackBitsDecode Error: Strip Buffer Overrun\n");
    return -1;
  }
  if (truncated) {
    img_printf("PackBitsDecode Error: Strip Data Ends Inside a Run\n");
    return -1;
  }
  return 0;
}

int64_t packbits_encode(const uint8_t* input, uint8_t* output, int64_t bytes) {
  enum State { kBase, kLiteral, kRun, kLiteralRun };
  State state = kBase;
  int64_t o = 0;
  int64_t lit = -1;  // position of the open literal's header
  auto put = [&](int v) { output[o++] = static_cast<uint8_t>(v); };
  int64_t i = 0;
  while (i < bytes) {
    const uint8_t b = input[i];
    int64_t len = 1;
    while (i + len < bytes && input[i + len] == b) ++len;
    i += len;
    for (bool again = true; again;) {
      again = false;
      switch (state) {
        case kBase:
          if (len == 1) {
            lit = o;
            put(0);
            put(b);
            state = kLiteral;
          } else if (len > 128) {
            put(-127);
            put(b);
            len -= 128;
            state = kRun;
            again = true;
          } else {
            put(static_cast<int>(1 - len));
            put(b);
            state = kRun;
          }
          break;
        case kLiteral:
          if (len == 1) {
            put(b);
            if (++output[lit] == 127) state = kBase;
          } else if (len > 128) {
            put(-127);
            put(b);
            len -= 128;
            state = kLiteralRun;
            again = true;
          } else {
            put(static_cast<int>(1 - len));
            put(b);
            state = kLiteralRun;
          }
          break;
        case kRun:
          if (len == 1) {
            lit = o;
            put(0);
            put(b);
            state = kLiteral;
          } else if (len > 128) {
            put(-127);
            put(b);
            len -= 128;
            again = true;
          } else {
            put(static_cast<int>(1 - len));
            put(b);
          }
          break;
        case kLiteralRun:
          if (len == 1 && static_cast<int8_t>(output[o - 2]) == -1 && output[lit] < 126) {
            // Fold the two-byte run into the literal before it.
            const uint8_t r = output[o - 1];
            o -= 2;
            put(r);
            put(r);
            output[lit] = static_cast<uint8_t>(output[lit] + 2);
            state = output[lit] == 127 ? kBase : kLiteral;
          } else {
            state = kRun;
          }
          again = true;
          break;
      }
    }
  }
  return o;
}

// ---- LZW decoding ----------------------------------------------------------------

namespace {

constexpr int kTable = 8101;

struct LzwTables {
  std::vector<uint16_t> prefix, suffix;
  std::vector<uint8_t> stack;
};
std::unique_ptr<LzwTables> g_lzw;
int64_t g_lzw_capacity = 0;

}  // namespace

int lzw_decode_alloc(int64_t capacity) {
  g_lzw_capacity = capacity;
  if (g_lzw) return 0;
  try {
    auto t = std::make_unique<LzwTables>();
    t->prefix.assign(kTable, 0);
    t->suffix.assign(kTable, 0);
    t->stack.assign(kTable, 0);
    g_lzw = std::move(t);
  } catch (const std::bad_alloc&) {
    img_printf("Unable to allocate memory");
    return -1;
  }
  return 0;
}

void lzw_decode_free() { g_lzw.reset(); }

// Codes are at least 9 bits and none stands for more than 3840 bytes (the
// longest string the table can hold).
int64_t lzw_decode_bound(int64_t bytes) { return bytes < 2 ? 0 : bytes * 8 / 9 * 3840; }

int64_t lzw_decode(const uint8_t* input, uint8_t* output, int64_t bytes) {
  if (!g_lzw) return 0;
  LzwTables& t = *g_lzw;
  const int64_t capacity = g_lzw_capacity;
  int64_t out = 0;
  int64_t bit = 0;  // input position in bits
  const int64_t total_bits = bytes * 8;
  auto read_code = [&](int width) -> int {
    if (bit + width > total_bits) {
      img_printf("END-OF-INFORMATION code is missing\n");
      bit = total_bits;
      return 257;
    }
    int code = 0;
    for (int k = 0; k < width; ++k, ++bit) code = code << 1 | ((input[bit >> 3] >> (7 - (bit & 7))) & 1);
    return code;
  };
  auto emit = [&](int code, uint8_t& first) -> bool {
    int sp = 0;
    int c = code;
    while (c > 257) {
      if (sp >= kTable - 1) return false;
      t.stack[static_cast<size_t>(sp++)] = static_cast<uint8_t>(t.suffix[static_cast<size_t>(c)]);
      c = t.prefix[static_cast<size_t>(c)];
    }
    if (c > 255) return false;  // Clear or EOI inside a string: corrupt
    first = static_cast<uint8_t>(c);
    t.stack[static_cast<size_t>(sp++)] = first;
    while (sp > 0) {
      const uint8_t v = t.stack[static_cast<size_t>(--sp)];
      if (out < capacity) output[out++] = v;
    }
    return true;
  };
  for (;;) {
    // One code stream.
    int width = 9, mask = 511, next = 0;
    int old = -1;
    uint8_t first = 0;
    bit = (bit + 7) & ~int64_t{7};
    for (;;) {
      // The strip's bytes are all produced: what follows is not read.
      if (out >= capacity) return out;
      if (next >= mask && width < 12) {
        ++width;
        mask = 2 * mask + 1;
      }
      int code = read_code(width);
      if (code == 257) break;
      if (code == 256) {
        for (int i = 0; i < 258; ++i) {
          t.prefix[static_cast<size_t>(i)] = static_cast<uint16_t>(i);
          t.suffix[static_cast<size_t>(i)] = static_cast<uint16_t>(i);
        }
        width = 9;
        mask = 511;
        next = 258;
        code = read_code(width);
        if (code == 257 || out >= capacity) break;
        if (code > 255) return out;  // a string code right after Clear: corrupt
        output[out++] = static_cast<uint8_t>(code);
        old = code;
        first = static_cast<uint8_t>(code);
        continue;
      }
      if (old < 0 || next < 258) return out;  // a stream must start with Clear
      uint8_t new_first = 0;
      if (code >= next) {
        if (code > next) return out;  // a code not yet defined: corrupt
        // The string of the code about to be defined: old + its first byte.
        int sp_len = 0;
        int c = old;
        while (c > 257 && sp_len < kTable - 2) {
          t.stack[static_cast<size_t>(sp_len++)] = static_cast<uint8_t>(t.suffix[static_cast<size_t>(c)]);
          c = t.prefix[static_cast<size_t>(c)];
        }
        if (c > 255) return out;
        new_first = static_cast<uint8_t>(c);
        t.stack[static_cast<size_t>(sp_len++)] = new_first;
        while (sp_len > 0) {
          const uint8_t v = t.stack[static_cast<size_t>(--sp_len)];
          if (out < capacity) output[out++] = v;
        }
        if (out < capacity) output[out++] = first;
      } else if (!emit(code, new_first)) {
        return out;
      }
      // A full table without a Clear ends the strip's data.
      if (next >= 4096) return out;
      t.prefix[static_cast<size_t>(next)] = static_cast<uint16_t>(old);
      t.suffix[static_cast<size_t>(next)] = new_first;
      ++next;
      first = new_first;
      old = code;
    }
    // After an end code another stream follows when more than four bytes
    // remain; corrupt codes end the decoding instead.
    bit = (bit + 7) & ~int64_t{7};
    if (bytes - bit / 8 <= 4) break;
  }
  return out;
}

// ---- LZW encoding ------------------------------------------------------------------

namespace {

struct Slot {
  const uint8_t* text = nullptr;
  uint16_t length = 0;
  int16_t code = -1;
};

struct LzwEncoder {
  std::array<Slot, kTable> slots{};
  std::array<uint8_t, 256> bytes{};
  int next = 258, width = 9, limit = 511;
  uint8_t* out = nullptr;
  int64_t pos = 0;
  int free_bits = 8;

  LzwEncoder() {
    for (int i = 0; i < 256; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  }
  void reset() {
    width = 9;
    limit = 511;
    next = 258;
    for (Slot& s : slots) s = Slot{};
    for (int i = 0; i < 256; ++i) slots[static_cast<size_t>(i + 1)] = Slot{&bytes[static_cast<size_t>(i)], 1, static_cast<int16_t>(i)};
    // Codes 256 and 257 hold slots that never match a lookup.
    slots[257] = Slot{nullptr, 0, 256};
    slots[258] = Slot{nullptr, 0, 257};
  }
  void write(int code) {
    for (int k = width - 1; k >= 0; --k) {
      if (free_bits == 8) out[pos] = 0;
      if ((code >> k) & 1) out[pos] = static_cast<uint8_t>(out[pos] | (1 << (free_bits - 1)));
      if (--free_bits == 0) {
        ++pos;
        free_bits = 8;
      }
    }
    if (next > limit && width < 12) {
      ++width;
      limit = 2 * limit + 1;
    }
  }
  // The code of the string, or -1 after entering it with the next free code.
  int lookup(const uint8_t* s, int n) {
    int h = 0;
    for (int i = 0; i < n; ++i) h = (h * 256 + s[i] + 1) % kTable;
    for (int k = 1;; ++k) {
      Slot& slot = slots[static_cast<size_t>(h)];
      if (slot.code < 0) {
        slot = Slot{s, static_cast<uint16_t>(n), static_cast<int16_t>(next++)};
        return -1;
      }
      if (slot.length == n && slot.text && std::memcmp(slot.text, s, static_cast<size_t>(n)) == 0) return slot.code;
      // After many probes step by one: the table is never more than half full,
      // so an empty slot is always reached.
      if (k > 64) h = (h + 1) % kTable;
      else h = h < 258 ? (h + 258) % kTable : static_cast<int>((h + int64_t{k} * k) % kTable);
    }
  }
};

}  // namespace

int64_t img_lzw_encode(const uint8_t* input, uint8_t* output, int64_t bytes) {
  static LzwEncoder enc;
  enc.out = output;
  enc.pos = 0;
  enc.free_bits = 8;
  output[0] = 0;
  enc.reset();
  enc.write(256);
  if (bytes > 0) {
    const uint8_t* s = input;
    int n = 1;
    int prev = input[0];
    for (int64_t i = 1; i < bytes; ++i) {
      const int code = n < 0xFFFF ? enc.lookup(s, n + 1) : -1;
      if (code < 0) {
        enc.write(prev);
        s = input + i;
        n = 1;
        prev = input[i];
        if (enc.next == 4094) {
          enc.write(256);
          enc.reset();
        }
      } else {
        prev = code;
        ++n;
      }
    }
    ++enc.next;
    enc.write(prev);
  }
  enc.write(257);
  return enc.pos + (enc.free_bits < 8 ? 1 : 0);
}
