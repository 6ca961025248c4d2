// CGM interpreter: record reader of the character encoding. Finds whether
// the file is a byte stream or fixed-length lines with line ends that are
// not metafile data, refills the record buffer with metafile characters,
// and applies the tilde substitutions declared in the opening characters.
#include <cstring>

#include "cgm/interp/interp.h"

namespace {
constexpr int kEsc = 0x1B;
constexpr int kTilde = '~';
constexpr int kScan = 256;
constexpr int kEndSignal = 128;

// Length of each line-end kind (CR, LF, CR LF, none).
int end_length(int kind) { return kind == 2 ? 2 : kind == 3 ? 0 : 1; }

// The line end of `kind` at the file's current position.
bool line_end_here(FILE* f, int kind) {
  int a = std::fgetc(f);
  if (kind == 0) return a == '\r';
  if (kind == 1) return a == '\n';
  return a == '\r' && std::fgetc(f) == '\n';
}

void store(CgxContext& cx, int& n, int c) {
  int i = n++;
  cx.record[i >> 2] |= static_cast<uint32_t>(c & 0xFF) << (24 - 8 * (i & 3));
}
}  // namespace

void cgx_char_records(CgxContext& cx, FILE* f, int& status) {
  status = 0;
  CgxCharReader& r = cx.chr;
  if (std::fseek(f, 0, SEEK_SET) != 0) {
    status = kCgxSeekError;
    return;
  }
  int q = 0, kind = 3;
  bool after_cr = false;
  for (int pos = 0; pos < kScan; ++pos) {
    int c = std::fgetc(f);
    if (c == EOF) break;
    if (c == '\n') {
      kind = after_cr ? 2 : 1;
      q = after_cr ? pos - 1 : pos;
      break;
    }
    if (c == '\r') {
      if (after_cr) break;
      after_cr = true;
      continue;
    }
    if (after_cr) {
      kind = 0;
      q = pos - 1;
      break;
    }
  }
  if (q <= 0) kind = 3, q = 0;
  int e = end_length(kind);
  for (int k = 1; k <= 4 && q > 0; ++k) {
    if (std::fseek(f, static_cast<long>(k) * (q + e) + q, SEEK_SET) != 0 || !line_end_here(f, kind)) {
      q = 0;
      kind = 3;
    }
  }
  e = end_length(kind);
  r.kind = kind;
  r.q = q > 0 ? q : 80;
  r.s = q > 0 ? q + e : 80;
  r.buf.assign(static_cast<size_t>(r.s), 0);
  r.pos = r.avail = 0;
  if (std::fseek(f, 0, SEEK_SET) != 0) status = kCgxSeekError;
}

int cgx_char_refill(CgxContext& cx) {
  CgxCharReader& r = cx.chr;
  if (r.buf.empty()) r.buf.assign(static_cast<size_t>(r.s), 0);
  r.pos = r.avail = 0;
  if (!cx.file) return -1;
  size_t n = std::fread(r.buf.data(), 1, r.buf.size(), cx.file);
  if (n < r.buf.size() && std::ferror(cx.file)) {
    r.error = true;
    return -1;
  }
  if (n == 0) return -1;
  r.avail = n == r.buf.size() ? static_cast<size_t>(r.q) : std::min(static_cast<size_t>(r.q), n);
  return r.buf[0];
}

int cgx_char_next(CgxContext& cx, bool& end) {
  CgxCharReader& r = cx.chr;
  for (;;) {
    if (r.pos >= r.avail && cgx_char_refill(cx) < 0) {
      end = r.end = true;
      return kEndSignal;
    }
    int c = r.buf[r.pos++];
    ++r.consumed;
    // Bytes above 127 are data as they are; only 7-bit characters can be
    // declared ignored.
    if (c != kTilde && c < 128 && r.subst[c] == -2) continue;
    return c;
  }
}

void cgx_char_unread(CgxContext& cx) {
  CgxCharReader& r = cx.chr;
  if (r.pos > 0 && !r.end) {
    --r.pos;
    --r.consumed;
  }
}

int cgx_char_declare(CgxContext& cx, int c) {
  int stands;
  if (c == '>')
    stands = kTilde;
  else if (c == '?')
    stands = 127;
  else if (c >= 64 && c <= 96)
    stands = c - 64;
  else
    return 1;
  cx.chr.subst[c] = static_cast<int16_t>(stands);
  cx.chr.subst[stands] = -2;
  return 0;
}

long cgx_char_fill(CgxContext& cx, int& status) {
  status = 0;
  CgxCharReader& r = cx.chr;
  r.consumed = 0;
  bool& end = r.end;
  if (r.opened && end) {
    status = -24;  // a failed fill leaves the buffer as it was
    return 0;
  }
  cx.record.fill(0);
  int n = 0;
  const int room = cx.record_bytes;
  if (!r.opened) {
    r.opened = true;
    end = false;
    for (int16_t& s : r.subst) s = -1;
    // Opening characters up to the string terminator, declaring the
    // substitutions they name; the rest is stored as metafile data.
    while (!end) {
      int c = cgx_char_next(cx, end);
      if (end) break;
      if (c == kEsc) {
        if (cgx_char_next(cx, end) != '\\') status = -19;
        break;
      }
      if (c == kTilde) {
        int d = cgx_char_next(cx, end);
        if (end) break;
        if (d < 128 && r.subst[d] == kEsc) {
          if (cgx_char_next(cx, end) != '\\') status = -19;
          break;
        }
        if (d >= 128 || cgx_char_declare(cx, d)) {
          status = -19;
          break;
        }
        continue;
      }
      if (n < room) store(cx, n, c);
    }
  }
  while (status == 0 && !end && n < room) {
    int c = cgx_char_next(cx, end);
    if (end) break;
    if (c != kTilde) {
      store(cx, n, c);
      continue;
    }
    int d = cgx_char_next(cx, end);
    if (end) {
      store(cx, n, kTilde);
      break;
    }
    if (d < 128 && r.subst[d] >= 0) {
      store(cx, n, r.subst[d]);
    } else {
      store(cx, n, kTilde);
      if (n < room)
        store(cx, n, d);
      else
        cgx_char_unread(cx);
    }
  }
  // Only the characters read count as data; the reader's end signal that
  // fills the rest is never taken for a character.
  cx.buffer_bits = 8L * n;
  if (end) cx.at_eof = true;
  if (status == 0 && r.error) status = -7;
  return r.consumed;
}
