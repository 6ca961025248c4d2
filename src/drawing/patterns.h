// One-bit bitmaps, the process-wide pattern table of area-fill tiles, and the
// reader of pattern files (X bitmap text, character grid, word-list icon text
// and 1-bit BMP).
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// A one-bit bitmap: rows top first, most significant bit leftmost, a set bit
// is ink. `rows` points either at caller memory (owns_rows 0) or at the
// record's own storage (owns_rows 1). Move-only, so the pointer never
// outlives the storage it names.
struct bitmap1 {
  int32_t align = 0;      // row alignment in bytes: 1, 2 or 4
  int32_t row_bytes = 0;  // align * ceil(width / (8 * align))
  int32_t height = 0;
  int32_t owns_rows = 0;
  uint8_t* rows = nullptr;
  std::vector<uint8_t> storage;  // the rows when owned

  bitmap1() = default;
  bitmap1(bitmap1&&) = default;
  bitmap1& operator=(bitmap1&&) = default;
  bitmap1(const bitmap1&) = delete;
  bitmap1& operator=(const bitmap1&) = delete;
};

// Largest pattern a file yields: 256 rows of 32 bytes.
constexpr size_t PATTERN_FILE_MAX_BYTES = 8192;
// Largest size a pattern is scaled to.
constexpr int PATTERN_SCALE_MAX = 4096;

int bitmap_init(bitmap1& b, int width, int height, int align, uint8_t* rows);
int bitmap_free(bitmap1& b);
int bitmap_invert(bitmap1& b);
int bitmap_margins(const bitmap1& b, int flag, int& left, int& right, int& top, int& bottom);
int bitmap_pad(bitmap1& b, int fill, int n, int& left, int& right, int& top, int& bottom);
int bitmap_grow(bitmap1& b, int flag, int steps);
int bitmap_scale(bitmap1& b, int old_width, int new_width, int new_height);
uint8_t reverse_bits(uint8_t byte);
int parse_hex_token(const char* token, int& value);

// Pattern table. Results: 0 success; pattab_set 1 no table, 2 width or
// height not positive, 3 number outside the table, 4 no memory; pattab_get
// 1 no table, 2 no pattern under that number, 3 exactly one size 0,
// 4 scaling failed, 5 the output does not fit the caller's buffer.
int pattab_init(int n);
int pattab_free();
int pattab_set(int number, int width, int height, const uint8_t* rows);
int pattab_get(int number, int flags, int& width, int& height, std::span<uint8_t> out);
// The entry of the display system's call table: the caller's buffer holds
// the pattern's byte count, at most 8192 bytes in the stored size and the
// asked size's rows when scaled.
int pattab_get(int number, int flags, int* width, int* height, unsigned char* bits);
int pattab_count();

// Pattern file reader: 0 success, 1 cannot open, 2 not a pattern file or a
// malformed header, 3 width or height above 256 (or the pattern does not fit
// `out`), 4 bad data, 5 unsupported depth. Rows come out 4-byte aligned.
int read_pattern_file(const char* path, int& height, int& width, int& byte_count,
                      std::span<uint8_t> out);
// Width and height check of a file pattern: 0 fits, 2 too small, 3 too big.
int pattern_size_result(int width, int height);
// The reader of one-bit BMP pattern files, which belongs to the image
// library; it is filled at program start. Without it a file that is not a
// text pattern is not a pattern file (2). `count` receives the byte count.
using BmpPatternReader = int (*)(const char* path, int& width, int& height, size_t& count,
                                 std::span<uint8_t> out);
void set_bmp_pattern_reader(BmpPatternReader reader);

// Routine-style entries. The output buffers are taken to hold `capacity`
// bytes (the 8192 of a file pattern unless the caller says otherwise).
void PATTAB_INIT_F(const int& n);
void PATTAB_FREE_F();
void PATTAB_SET_F(const int& number, const int& width, const int& height, const uint8_t* rows,
                  int& status);
void PATTAB_GET_F(const int& number, const int& flags, int& width, int& height, uint8_t* out,
                  int& status, size_t capacity = PATTERN_FILE_MAX_BYTES);
void READ_PATTERN_FILE_F(const char* path, int length, int& height, int& width, int& words,
                         uint8_t* out, int& status, size_t capacity = PATTERN_FILE_MAX_BYTES);
