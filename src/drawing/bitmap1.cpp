// One-bit bitmap operations: wrapping rows in a record, inverting, finding
// and widening blank margins, growing or shrinking the ink, and nearest-
// neighbour scaling. The font engine uses them to embolden glyphs; the
// pattern table to scale tiles.
#include <algorithm>
#include <cstring>
#include <new>

#include "drawing/patterns.h"

namespace {

// Works on one-bit images packed eight pixels to a byte, leftmost pixel in the highest bit, with
// each row padded to the record's alignment. bitmap_init either borrows the caller's rows or
// allocates cleared ones; padding and scaling build a fresh block and hand it to own_rows, so
// afterwards the record owns its rows. Inverting and growing change the rows in place, borrowed
// ones included. Widths come from row_bytes, so padding bits count as pixels except in scaling,
// which is told the real width. Margins found by bitmap_margins are the input of bitmap_pad, which
// makes room before bitmap_grow thickens the ink.
int row_bytes_for(int64_t width, int align) {
  const int64_t bits = 8 * int64_t{align};
  // Rounds up to whole alignment units: width 17 with align 2 gives 2 * ((17 + 15) / 16) = 4
  // bytes.
  return static_cast<int>(align * ((width + bits - 1) / bits));
}

// The record takes the rows as its own, releasing any it owned before.
void own_rows(bitmap1& b, std::vector<uint8_t>&& rows) {
  // The move must come before data() is read, since rows has to point into the block the record
  // now holds.
  b.storage = std::move(rows);
  b.rows = b.storage.data();
  b.owns_rows = 1;
}

// Turns a failed allocation into false, so callers can return an error code while the record still
// has its old rows.
bool make_block(std::vector<uint8_t>& v, size_t size, uint8_t fill) {
  try {
    v.assign(size, fill);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// No bounds check here; callers keep x and y inside the block. For x = 10 it reads byte 1 and
// shifts by 5.
inline int pixel(const uint8_t* rows, int rb, int x, int y) {
  return (rows[static_cast<size_t>(y) * rb + x / 8] >> (7 - x % 8)) & 1;
}

// Decides one pixel of a grow (want 1) or shrink (want 0) pass: true when a
// neighbour inside the bitmap has the value `want`.
bool neighbour_is(const uint8_t* rows, int rb, int height, int x, int y, int want) {
  static const int dx[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
  static const int dy[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
  const int w = rb * 8;
  for (int k = 0; k < 8; ++k) {
    const int nx = x + dx[k], ny = y + dy[k];
    // Positions outside the bitmap are skipped, not taken as clear, so shrinking does not eat ink
    // merely because it touches the border.
    if (nx < 0 || ny < 0 || nx >= w || ny >= height) continue;
    if (pixel(rows, rb, nx, ny) == want) return true;
  }
  return false;
}

}  // namespace

// Returns 1 for a bad size, 2 for a bad alignment and 3 when memory runs out. The first two leave
// the record untouched; the last resets it to empty.
int bitmap_init(bitmap1& b, int width, int height, int align, uint8_t* rows) {
  if (width <= 0 || height <= 0) return 1;
  if (align != 1 && align != 2 && align != 4) return 2;
  const int rb = row_bytes_for(width, align);
  b.align = align;
  b.height = height;
  b.row_bytes = rb;
  if (rows) {
    // Borrowed rows must outlive their use through the record, and must hold row_bytes * height
    // bytes laid out with this alignment.
    b.storage.clear();
    b.rows = rows;
    b.owns_rows = 0;
    return 0;
  }
  std::vector<uint8_t> v;
  if (!make_block(v, static_cast<size_t>(rb) * static_cast<size_t>(height), 0)) {
    b = bitmap1{};
    return 3;
  }
  own_rows(b, std::move(v));
  return 0;
}

int bitmap_free(bitmap1& b) {
  if (!b.rows) return 1;
  b = bitmap1{};
  return 0;
}

int bitmap_invert(bitmap1& b) {
  if (!b.rows) return 0;
  const size_t n = static_cast<size_t>(b.row_bytes) * static_cast<size_t>(b.height);
  for (size_t i = 0; i < n; ++i) b.rows[i] = static_cast<uint8_t>(~b.rows[i]);
  return 0;
}

// With flag 0 the set bits are ink, otherwise the clear bits are. For 2 bytes a row and ink in
// columns 3 to 9, left is 3 and right is 16 - 10 = 6.
int bitmap_margins(const bitmap1& b, int flag, int& left, int& right, int& top, int& bottom) {
  const int w = b.row_bytes * 8;
  const int ink = flag == 0 ? 1 : 0;
  int first_col = w, last_col = -1, first_row = -1, last_row = -1;
  for (int y = 0; b.rows && y < b.height; ++y) {
    for (int x = 0; x < w; ++x) {
      if (pixel(b.rows, b.row_bytes, x, y) != ink) continue;
      first_col = std::min(first_col, x);
      last_col = std::max(last_col, x);
      if (first_row < 0) first_row = y;
      last_row = y;
    }
  }
  left = first_col;
  if (last_col < 0) {
    // With no ink at all, left and right are both the full width and top and bottom the full
    // height, so opposite margins overlap.
    right = w;
    top = bottom = b.height;
    return -1;
  }
  right = w - (last_col + 1);
  top = first_row;
  bottom = b.height - 1 - last_row;
  return 0;
}

// Widens each margin that is below n. On success the four arguments come back as the pixels added
// on each side, not as the new margins; on -1 or 1 they and the record are unchanged.
int bitmap_pad(bitmap1& b, int fill, int n, int& left, int& right, int& top, int& bottom) {
  if (left >= n && right >= n && top >= n && bottom >= n) return -1;
  auto need = [n](int margin) { return margin < n ? n - margin : 0; };
  auto to_bytes = [&b](int pixels) {
    const int bytes = (pixels + 7) / 8;
    // Side padding is whole alignment units, so old rows can be copied bytewise without shifting
    // bits. With n = 10, left = 3 and align 2, the 7 missing pixels become 2 bytes, or 16 pixels.
    return (bytes + b.align - 1) / b.align * b.align;
  };
  const int lb = to_bytes(need(left)), rbytes = to_bytes(need(right));
  const int tr = need(top), br = need(bottom);
  const int new_rb = lb + b.row_bytes + rbytes;
  const int new_h = tr + b.height + br;
  std::vector<uint8_t> v;
  if (!make_block(v, static_cast<size_t>(new_rb) * static_cast<size_t>(new_h), fill ? 0xFF : 0))
    return 1;
  for (int y = 0; b.rows && y < b.height; ++y)
    std::memcpy(&v[static_cast<size_t>(y + tr) * new_rb + lb],
                b.rows + static_cast<size_t>(y) * b.row_bytes, static_cast<size_t>(b.row_bytes));
  own_rows(b, std::move(v));
  b.row_bytes = new_rb;
  b.height = new_h;
  left = lb * 8;
  right = rbytes * 8;
  top = tr;
  bottom = br;
  return 0;
}

// Flag 0 sets clear pixels that touch a set one; any other flag clears set pixels that touch a
// clear one. Each step moves the outline by one pixel, diagonals included, and cannot pass the
// bitmap's edge.
int bitmap_grow(bitmap1& b, int flag, int steps) {
  const int rb = b.row_bytes, h = b.height;
  const size_t size = static_cast<size_t>(rb) * static_cast<size_t>(std::max(h, 0));
  std::vector<uint8_t> work;
  if (!make_block(work, size, 0)) return 1;
  if (steps <= 0) return 2;
  if (!b.rows || size == 0) return 0;
  const bool grow = flag == 0;
  for (int pass = 0; pass < steps; ++pass) {
    // Decisions read b.rows while changes go to work; writing in place would let a pixel changed
    // in this pass spread further in the same pass.
    std::memcpy(work.data(), b.rows, size);
    for (int y = 0; y < h; ++y) {
      const uint8_t* row = b.rows + static_cast<size_t>(y) * rb;
      for (int xb = 0; xb < rb; ++xb) {
        const uint8_t byte = row[xb];
        bool edges_only = false;  // a zero byte between zero bytes: inner pixels stay clear
        if (grow) {
          if (byte == 0xFF) continue;
          // Bits 1 to 6 have all their neighbours in this byte and the ones above and below, so
          // only bits 0 and 7 can touch ink in the next byte columns.
          edges_only = byte == 0 && (y == 0 || row[xb - rb] == 0) && (y == h - 1 || row[xb + rb] == 0);
        } else if (byte == 0) {
          continue;
        }
        for (int bit = 0; bit < 8; ++bit) {
          if (edges_only && bit != 0 && bit != 7) continue;
          const int x = xb * 8 + bit;
          const int p = (byte >> (7 - bit)) & 1;
          if (grow ? p != 0 : p == 0) continue;
          if (!neighbour_is(b.rows, rb, h, x, y, grow ? 1 : 0)) continue;
          uint8_t& out = work[static_cast<size_t>(y) * rb + xb];
          const uint8_t mask = static_cast<uint8_t>(0x80 >> bit);
          out = grow ? static_cast<uint8_t>(out | mask) : static_cast<uint8_t>(out & ~mask);
        }
      }
    }
    std::memcpy(b.rows, work.data(), size);
  }
  return 0;
}

int bitmap_scale(bitmap1& b, int old_width, int new_width, int new_height) {
  if (new_width > PATTERN_SCALE_MAX || new_height > PATTERN_SCALE_MAX) return 1;
  if (new_width <= 0 || new_height <= 0 || old_width <= 0 || !b.rows || b.height <= 0) return 1;
  // Same size returns early, so borrowed rows stay borrowed.
  if (new_width == old_width && new_height == b.height) return 0;
  const int new_rb = row_bytes_for(new_width, b.align);
  std::vector<uint8_t> v;
  if (!make_block(v, static_cast<size_t>(new_rb) * static_cast<size_t>(new_height), 0)) return 1;
  // Source column and row of every output column and row, from steps that
  // accumulate the float ratio and carry its fraction. The steps are held
  // as full integers: a ratio of 256 or more must not wrap.
  auto sources = [](int old_size, int new_size, int limit) {
    std::vector<int> src(static_cast<size_t>(new_size));
    // For 10 columns to 4 the step is 2.5 and the sources are 0, 2, 5, 7; for 2 to 4 it is 0.5 and
    // they are 0, 0, 1, 1.
    const float step = static_cast<float>(old_size) / static_cast<float>(new_size);
    float acc = step;
    int at = 0;
    for (int i = 0; i < new_size; ++i) {
      // The clamp keeps the source inside the rows when rounding, or an old_width wider than the
      // row, would step past the end.
      src[static_cast<size_t>(i)] = std::min(at, limit - 1);
      const int whole = static_cast<int>(acc);
      acc = acc - static_cast<float>(whole) + step;
      at += whole;
    }
    return src;
  };
  const std::vector<int> sx = sources(old_width, new_width, std::min(old_width, b.row_bytes * 8));
  const std::vector<int> sy = sources(b.height, new_height, b.height);
  for (int y = 0; y < new_height; ++y) {
    uint8_t* out = &v[static_cast<size_t>(y) * new_rb];
    for (int x = 0; x < new_width; ++x)
      if (pixel(b.rows, b.row_bytes, sx[static_cast<size_t>(x)], sy[static_cast<size_t>(y)]))
        out[x / 8] = static_cast<uint8_t>(out[x / 8] | (0x80 >> (x % 8)));
  }
  own_rows(b, std::move(v));
  b.row_bytes = new_rb;
  b.height = new_height;
  return 0;
}

// Mirrors the bit order: 0x16 becomes 0x68.
uint8_t reverse_bits(uint8_t byte) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i)
    if (byte & (1 << i)) r = static_cast<uint8_t>(r | (0x80 >> i));
  return r;
}

// Skipping 'x' and separators lets "0x1F," give 31, the leading 0 adding nothing. A foreign
// character returns 1 and leaves value alone; a null or digitless token returns -1 with value 0.
// Past eight significant digits only the low 32 bits remain.
int parse_hex_token(const char* token, int& value) {
  uint32_t v = 0;
  bool digit = false;
  for (const char* p = token; p && *p; ++p) {
    const char c = *p;
    if (c == '\n' || c == '\r' || c == ' ' || c == '\t' || c == 'x' || c == ',' || c == '}' ||
        c == ';')
      continue;
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return 1;
    v = v * 16 + static_cast<uint32_t>(d);
    digit = true;
  }
  value = static_cast<int>(v);
  return digit ? 0 : -1;
}
