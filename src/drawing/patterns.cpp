// The pattern table (numbered area-fill tiles shared by every output device)
// and the pattern file reader with its four formats.
#include "drawing/patterns.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "host/call_slot.h"
#include "vkbase/text.h"

namespace {

// Keeps one-bit tiles in a process-wide table and also turns pattern files into the same kind of
// padded rows. Table calls need pattab_init first; pattab_set then stores a copy of a tile, and
// pattab_get copies it out, scaled, packed or bit-reversed on request. File reading is separate
// and leaves the table alone: read_pattern_file picks a format by the first character, and the
// text readers check the header, then push bytes through a row_writer that pads rows and counts
// output. The routine-style entries at the end wrap both halves and turn a null buffer into an
// empty span.
struct pattern_entry {
  int32_t used = 0;
  int32_t width = 0;
  bitmap1 bitmap;  // align 4, rows owned by the table
};

// The table exists while `table_live` is set; entries are numbered from 1.
std::vector<pattern_entry> g_table;
bool table_live = false;

}  // namespace

int pattab_free() {
  g_table.clear();
  // clear() keeps the vector's capacity, so this asks for the memory back as well.
  g_table.shrink_to_fit();
  table_live = false;
  return 0;
}

int pattab_init(int n) {
  // Dropping the old table first means a second init discards every stored pattern, even when the
  // new allocation then fails.
  pattab_free();
  try {
    // A negative n becomes 0, which gives a live table without entries: pattab_set then returns 3
    // rather than 1.
    g_table.resize(static_cast<size_t>(std::max(n, 0)));
  } catch (const std::bad_alloc&) {
    pattab_free();
    return 1;
  } catch (const std::length_error&) {
    pattab_free();
    return 1;
  }
  table_live = true;
  return 0;
}

int pattab_count() { return table_live ? static_cast<int>(g_table.size()) : 0; }

int pattab_set(int number, int width, int height, const uint8_t* rows) {
  if (!table_live) return 1;
  if (width <= 0 || height <= 0) return 2;
  if (number < 1 || number > static_cast<int>(g_table.size())) return 3;
  // The tile is built in a local and moved in at the end, so a failed allocation leaves the
  // entry's previous pattern intact.
  bitmap1 b;
  if (bitmap_init(b, width, height, 4, nullptr) != 0) return 4;
  // The caller's rows must already be padded to 4 bytes: a tile 10 wide and 3 high reads 12 bytes,
  // not 6. With null rows the tile stays as bitmap_init left it.
  if (rows)
    std::memcpy(b.rows, rows, static_cast<size_t>(b.row_bytes) * static_cast<size_t>(height));
  pattern_entry& e = g_table[static_cast<size_t>(number - 1)];
  e.bitmap = std::move(b);
  e.width = width;
  e.used = 1;
  return 0;
}

int pattab_get(int number, int flags, int& width, int& height, std::span<uint8_t> out) {
  if (!table_live) return 1;
  if (number < 1 || number > static_cast<int>(g_table.size())) return 2;
  pattern_entry& e = g_table[static_cast<size_t>(number - 1)];
  if (!e.used) return 2;
  // Both sizes 0 ask for the stored size; a single 0 is ambiguous and refused.
  if ((width == 0) != (height == 0)) return 3;
  const bool stored = width == 0 && height == 0;
  bitmap1 scaled;
  const bitmap1* src = &e.bitmap;
  int w = e.width;
  const bool packed = flags & 1;
  if (!stored && width > 0 && height > 0) {
    // Refuse a scaled pattern that cannot fit before making it.
    const int64_t row = packed ? (int64_t{width} + 7) / 8 : (int64_t{width} + 31) / 32 * 4;
    if (width <= PATTERN_SCALE_MAX && height <= PATTERN_SCALE_MAX &&
        row * height > static_cast<int64_t>(out.size()))
      return 5;
  }
  if (!stored) {
    // The working bitmap starts from the entry's own rows and alignment, and bitmap_scale then
    // brings it to the requested size.
    if (bitmap_init(scaled, e.width, e.bitmap.height, e.bitmap.align, e.bitmap.rows) != 0 ||
        bitmap_scale(scaled, e.width, width, height) != 0)
      return 4;
    src = &scaled;
    w = width;
  }
  // Packed output drops the padding at the end of each row, so the copy below steps by row_out in
  // the output but by row_bytes in the source.
  const size_t row_out = packed ? static_cast<size_t>((w + 7) / 8) : static_cast<size_t>(src->row_bytes);
  const size_t total = row_out * static_cast<size_t>(src->height);
  // Catches what the early test does not cover, above all the stored size, before anything is
  // written.
  if (total > out.size()) return 5;
  for (int y = 0; y < src->height; ++y)
    std::memcpy(&out[static_cast<size_t>(y) * row_out], src->rows + static_cast<size_t>(y) * src->row_bytes,
                row_out);
  // Reversal works on the caller's copy, so the table keeps its leftmost-bit-first order.
  if (flags & 2)
    for (size_t i = 0; i < total; ++i) out[i] = reverse_bits(out[i]);
  // The size is reported back only on success and only when the caller passed zeros.
  if (stored) {
    width = e.width;
    height = e.bitmap.height;
  }
  return 0;
}

int pattab_get(int number, int flags, int* width, int* height, unsigned char* bits) {
  if (!width || !height) return 3;
  size_t capacity = PATTERN_FILE_MAX_BYTES;
  // The span is sized from the request, using the same row formula as the span version: 100 by 50
  // unpacked gives 16 * 50 = 800 bytes. Other requests keep the 8192 default, and a null buffer
  // becomes an empty span, which ends in result 5.
  if (*width > 0 && *height > 0 && *width <= PATTERN_SCALE_MAX && *height <= PATTERN_SCALE_MAX) {
    const size_t row = (flags & 1) ? static_cast<size_t>(*width + 7) / 8 : static_cast<size_t>(*width + 31) / 32 * 4;
    capacity = row * static_cast<size_t>(*height);
  }
  return pattab_get(number, flags, *width, *height, std::span<uint8_t>(bits, bits ? capacity : 0));
}

// ---- pattern files ----------------------------------------------------------

namespace {

struct file_closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

// Reads text lines of any length; a CR before the newline is dropped, so
// files written with either line ending read alike.
bool next_line(std::FILE* f, std::string& line) {
  line.clear();
  int c;
  // Tells an empty line, which is returned, from the end of the file. A last line without a
  // newline still counts.
  bool any = false;
  while ((c = std::fgetc(f)) != EOF) {
    any = true;
    if (c == '\n') break;
    line.push_back(static_cast<char>(c));
  }
  if (!any) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// The number just after `word` in `line` ("%d"), or false.
bool number_after(const std::string& line, const char* word, int& value) {
  const size_t at = line.find(word);
  if (at == std::string::npos) return false;
  // %d skips blanks, so "width 16" and "Width=16" both yield 16.
  return std::sscanf(line.c_str() + at + std::strlen(word), "%d", &value) == 1;
}

TableSlotOf<BmpPatternReader> bmp_reader{"BMP pattern reader", "bmp_pattern_read"};

// Collects pattern rows: `data` bytes of pixels then zero bytes up to the
// next multiple of 4, and refuses anything beyond `height` rows.
class row_writer {
 public:
  row_writer(std::span<uint8_t> out, int width, int height)
      : out_(out), data_(static_cast<size_t>((width + 7) / 8)),
        row_((data_ + 3) / 4 * 4), total_(row_ * static_cast<size_t>(height)) {}
  // Must be checked before the first put(), which guards only against total_ and not against the
  // size of the span.
  bool fits() const { return total_ <= out_.size(); }
  size_t data_bytes() const { return data_; }
  size_t count() const { return at_; }
  bool complete() const { return at_ == total_; }
  // Stores one data byte and the row padding after the row's last one.
  bool put(uint8_t byte) {
    if (at_ >= total_) return false;
    out_[at_++] = byte;
    // For width 10, data_ is 2 and row_ is 4, so every second byte is followed by two zeros.
    // Padding therefore counts toward at_ and complete().
    if (++col_ == data_) {
      for (size_t i = data_; i < row_; ++i) out_[at_++] = 0;
      col_ = 0;
    }
    return true;
  }

 private:
  std::span<uint8_t> out_;
  size_t data_, row_, total_;
  size_t at_ = 0, col_ = 0;
};

// Hands each blank- or comma-separated token of a line to `take`; stops
// early with its non-zero result.
template <typename Take>
int each_token(std::string& line, Take take) {
  char* save = nullptr;
  // strtok_r writes terminators into the line, so its text is used up afterwards; callers refill
  // it with next_line.
  for (char* t = strtok_r(line.data(), " ,", &save); t; t = strtok_r(nullptr, " ,", &save)) {
    int value = 0;
    const int r = parse_hex_token(t, value);
    if (r == 1) return 4;
    // A negative result marks a token to pass over, while 1 rejects the whole file as bad data.
    if (r < 0) continue;
    if (const int s = take(value)) return s;
  }
  return 0;
}

// The width comes from the line already read by read_pattern_file and the height from the very
// next one. Pixel values are taken from the lines after the one starting with "static ".
int read_xbm(std::FILE* f, const std::string& first, int& width, int& height, std::optional<row_writer>& w,
             std::span<uint8_t> out) {
  std::string line;
  if (!number_after(first, "width", width)) return 2;
  if (!next_line(f, line) || !number_after(line, "height", height)) return 2;
  if (const int s = pattern_size_result(width, height)) return s;
  w.emplace(out, width, height);
  if (!w->fits()) return 3;
  bool found = false;
  while (!found && next_line(f, line)) found = line.compare(0, 7, "static ") == 0;
  if (!found) return 2;
  while (next_line(f, line)) {
    // X bitmaps put the leftmost pixel in the lowest bit, so 0x01 has to become 0x80.
    const int s = each_token(line, [&](int v) { return w->put(reverse_bits(static_cast<uint8_t>(v))) ? 0 : 4; });
    if (s) return s;
  }
  return w->complete() ? 0 : 4;
}

// The opening line only selects this format; sizes and depth come from the second line, then one
// line each gives the ink and blank characters.
int read_grid(std::FILE* f, int& width, int& height, std::optional<row_writer>& w, std::span<uint8_t> out) {
  std::string line;
  int depth = 0;
  if (!next_line(f, line) || std::sscanf(line.c_str(), "%d %d %d", &width, &height, &depth) != 3)
    return 2;
  if (const int s = pattern_size_result(width, height)) return s;
  if (depth < 2) return 4;
  if (depth > 2) return 5;
  w.emplace(out, width, height);
  if (!w->fits()) return 3;
  if (!next_line(f, line) || line.empty()) return 2;
  const char ink = line[0];
  if (!next_line(f, line) || line.empty()) return 2;
  const char blank = line[0];
  while (next_line(f, line)) {
    // Longer lines are accepted and their extra characters ignored.
    if (line.size() < static_cast<size_t>(width)) return 4;
    uint8_t byte = 0;
    for (int x = 0; x < width; ++x) {
      const char c = line[static_cast<size_t>(x)];
      if (c != ink && c != blank) return 4;
      if (c == ink) byte = static_cast<uint8_t>(byte | (0x80 >> (x % 8)));
      // A byte is flushed when full or at the row's end: width 10 writes after x = 7 and x = 9,
      // the second holding two pixels in its top bits.
      if (x % 8 == 7 || x == width - 1) {
        if (!w->put(byte)) return 4;
        byte = 0;
      }
    }
  }
  // Too many rows already failed in put(); this catches a file that ends too early.
  return w->complete() ? 0 : 4;
}

int read_icon(std::FILE* f, const std::string& first, int& width, int& height, std::optional<row_writer>& w,
              std::span<uint8_t> out) {
  std::string line;
  int depth = 0;
  if (!number_after(first, "Width=", width) || !number_after(first, "Height=", height) ||
      !number_after(first, "Depth=", depth))
    return 2;
  if (const int s = pattern_size_result(width, height)) return s;
  if (depth != 1) return 5;
  w.emplace(out, width, height);
  if (!w->fits()) return 3;
  if (!next_line(f, line)) return 2;
  // Rows are whole 16-bit words; a row of an odd number of bytes drops the
  // word's last byte, which is padding.
  const size_t data = w->data_bytes();
  // Width 17 needs 3 data bytes but occupies 4 in the file, so the fourth is skipped and put()
  // adds the output padding itself.
  const size_t row_words_bytes = (data + 1) / 2 * 2;
  size_t col = 0;
  auto take_byte = [&](uint8_t b) {
    bool ok = true;
    if (col < data) ok = w->put(b);
    if (++col == row_words_bytes) col = 0;
    return ok;
  };
  while (next_line(f, line)) {
    const int s = each_token(line, [&](int v) {
      // The high byte of each word holds the left pixels, so it goes first.
      const bool ok = take_byte(static_cast<uint8_t>(v >> 8)) && take_byte(static_cast<uint8_t>(v));
      return ok ? 0 : 4;
    });
    if (s) return s;
  }
  return w->complete() ? 0 : 4;
}

}  // namespace

int pattern_size_result(int width, int height) {
  if (width < 8 || height < 1) return 2;
  if (width > 256 || height > 256) return 3;
  return 0;
}

void set_bmp_pattern_reader(BmpPatternReader reader) { bmp_reader = reader; }

int read_pattern_file(const char* path, int& height, int& width, int& byte_count,
                      std::span<uint8_t> out) {
  height = width = byte_count = 0;
  if (!path) return 1;
  file_ptr f(std::fopen(path, "r"));
  if (!f) return 1;
  std::string first;
  if (!next_line(f.get(), first) || first.empty()) return 2;
  // Sizes are read into locals so that the caller's values stay 0 on any failure. Note that this
  // function's parameters put height before width, unlike the readers it calls.
  int w = 0, h = 0;
  size_t count = 0;
  int status;
  std::optional<row_writer> rows;
  switch (first[0]) {
    case '#': status = read_xbm(f.get(), first, w, h, rows, out); break;
    case '!': status = read_grid(f.get(), w, h, rows, out); break;
    case '/': status = read_icon(f.get(), first, w, h, rows, out); break;
    default:
      // The BMP reader works from the path, so the text handle is closed before it runs.
      f.reset();
      status = bmp_reader ? bmp_reader(path, w, h, count, out) : 2;
      break;
  }
  if (status != 0) return status;
  // Only the text readers create a row_writer; the BMP reader has set count itself.
  if (rows) count = rows->count();
  width = w;
  height = h;
  byte_count = static_cast<int>(count);
  return 0;
}

// ---- routine-style entries --------------------------------------------------

void PATTAB_INIT_F(const int& n) { pattab_init(n); }
void PATTAB_FREE_F() { pattab_free(); }

void PATTAB_SET_F(const int& number, const int& width, const int& height, const uint8_t* rows,
                  int& status) {
  status = pattab_set(number, width, height, rows);
}

void PATTAB_GET_F(const int& number, const int& flags, int& width, int& height, uint8_t* out,
                  int& status, size_t capacity) {
  status = pattab_get(number, flags, width, height, std::span<uint8_t>(out, out ? capacity : 0));
}

void READ_PATTERN_FILE_F(const char* path, int length, int& height, int& width, int& words,
                         uint8_t* out, int& status, size_t capacity) {
  words = 0;
  std::string name = f772c(path, length);
  // A path cut to fit would name another file.
  if (name.size() > 256) {
    status = 1;
    return;
  }
  int bytes = 0;
  status = read_pattern_file(name.c_str(), height, width, bytes,
                             std::span<uint8_t>(out, out ? capacity : 0));
  // Text-format rows are multiples of 4 bytes, so the division is exact for them; after a failure
  // the count is 0.
  words = bytes / 4;
}
