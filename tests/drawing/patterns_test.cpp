// Pattern files, the pattern table and the one-bit bitmap operations.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/bridge/display_calls.h"
#include "drawing/patterns.h"
#include "support/test_support.h"

namespace {

using testsupport::TempDir;
using bytes = std::vector<uint8_t>;

// The status starts at a value that no case expects, so a reader that failed to set it would show
// up.
struct read_result {
  int status = -99, width = 0, height = 0, count = 0;
  bytes data;
};

// Writes the content to a file and reads it back into a buffer of the given capacity. The data is
// then cut to the reported count, so a comparison covers both the bytes and their number. A
// negative count is taken as 0, as it would otherwise become a huge size.
read_result read_text(const TempDir& dir, const std::string& content, size_t capacity = PATTERN_FILE_MAX_BYTES) {
  const auto path = dir / "pattern";
  testsupport::write_file(path, content);
  read_result r;
  r.data.assign(capacity, 0xEE);
  r.status = read_pattern_file(path.c_str(), r.height, r.width, r.count, r.data);
  r.data.resize(static_cast<size_t>(std::max(r.count, 0)));
  return r;
}

// A BMP file: 1-bit unless `bits` says otherwise; rows given top first, each
// `(width * bits + 31) / 32 * 4` bytes.
struct bmp_spec {
  int width = 8, height = 8, bits = 1, compression = 0;
  bool black_first = false;     // palette colour 0 black
  bool top_down = false;        // negative height, rows stored top first
  bool zero_image_size = false;
  int trailing = 0;             // bytes after the pixel data
  int gap = 0;                  // bytes between palette and pixel data
  bytes rows = {};              // top row first
};

// Builds the file in order: 14-byte file header, 40-byte info header, palette, gap, pixel rows,
// trailing bytes. For the default 8 x 8 at one bit, a row is (8 + 31) / 32 * 4 = 4 bytes, the
// pixel data starts at 14 + 40 + 8 = 62 and takes 32 bytes.
std::string bmp_file(const bmp_spec& s) {
  const size_t row = (static_cast<size_t>(s.width) * static_cast<size_t>(s.bits) + 31) / 32 * 4;
  const int colours = s.bits <= 8 ? 1 << s.bits : 0;
  const uint32_t offset = 14 + 40 + 4 * colours + static_cast<uint32_t>(s.gap);
  const uint32_t image = static_cast<uint32_t>(row * static_cast<size_t>(s.height));
  std::string f;
  // BMP numbers are stored low byte first, and u32 sends its low half first for the same reason.
  auto u16 = [&f](uint32_t v) { f += char(v & 255); f += char((v >> 8) & 255); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
  f += "BM";
  u32(offset + image + static_cast<uint32_t>(s.trailing));
  u32(0);
  u32(offset);
  u32(40);
  u32(static_cast<uint32_t>(s.width));
  // A negative height is how a BMP says that its top row comes first.
  u32(static_cast<uint32_t>(s.top_down ? -s.height : s.height));
  u16(1);
  u16(static_cast<uint32_t>(s.bits));
  u32(static_cast<uint32_t>(s.compression));
  u32(s.zero_image_size ? 0 : image);
  u32(2835);
  u32(2835);
  u32(0);
  u32(0);
  for (int c = 0; c < colours; ++c) {
    // With black_first false, colour 0 is white and the others are black; with it true, colour 0
    // is black and the others white.
    const bool black = (c == 0) == s.black_first;
    u32(black ? 0 : 0xFFFFFF);
  }
  f.append(static_cast<size_t>(s.gap), 'g');
  // Rows that a case leaves out are filled with zeros, so the file always has the pixel bytes its
  // header announces.
  bytes rows = s.rows;
  rows.resize(row * static_cast<size_t>(s.height), 0);
  for (int y = 0; y < s.height; ++y) {
    // A BMP normally starts with its bottom row, so the rows, given top first, are taken from the
    // end.
    const int from = s.top_down ? y : s.height - 1 - y;
    f.append(reinterpret_cast<const char*>(&rows[static_cast<size_t>(from) * row]), row);
  }
  f.append(static_cast<size_t>(s.trailing), 't');
  return f;
}

// Gives 1, 38, 75 and so on modulo 256. As 37 is odd, up to 256 bytes all differ, and a row or
// byte in the wrong place spoils the comparison.
bytes ramp_rows(int n) {
  bytes v;
  for (int i = 0; i < n; ++i) v.push_back(static_cast<uint8_t>(i * 37 + 1));
  return v;
}

// The data is pasted in unchecked, so a case can give too few, too many or malformed bytes for the
// stated size.
std::string xbm(int width, int height, const std::string& data) {
  return "#define p_width " + std::to_string(width) + "\n#define p_height " + std::to_string(height) +
         "\nstatic unsigned char p_bits[] = {\n" + data + "};\n";
}
// The rows use X for a set pixel and a dot for a clear one. The depth counts the characters, so 2
// is the value that reads successfully.
std::string grid(int width, int height, int depth, const std::string& rows) {
  return "!\n" + std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(depth) +
         "\nX\n.\n" + rows;
}
// The words hold 16 pixels each, so a row that is not a multiple of 16 wide ends with padding
// bits.
std::string icon(int width, int height, int depth, const std::string& words) {
  return "/* Format_version=1, Width=" + std::to_string(width) + ", Height=" + std::to_string(height) +
         ", Depth=" + std::to_string(depth) + ", Valid_bits_per_item=16\n */\n" + words;
}

// In this table 2 stands for an unusable header or a size below the minimum, 3 for a side above
// 256, 4 mostly for data that does not match the header, and 5 for an unsupported depth. The
// shortened BMP keeps only 20 of its 32 pixel bytes.
TEST(PatternFile, ResultsOfEachFormat) {
  TempDir dir("pat");
  struct Case {
    const char* what;
    std::string text;
    int status;
  } cases[] = {
      {"xbm width 7", xbm(7, 1, "0x01"), 2},
      {"xbm width 257", xbm(257, 1, "0x01"), 3},
      {"xbm height 0", xbm(8, 0, ""), 2},
      {"xbm height 257", xbm(8, 257, ""), 3},
      {"xbm no height line", "#define p_width 8\n", 2},
      {"xbm no static line", "#define p_width 8\n#define p_height 1\n0x01\n", 2},
      {"xbm bad character", xbm(8, 1, "0x0g"), 4},
      {"xbm too few bytes", xbm(16, 2, "0x01, 0x02"), 4},
      {"xbm too many bytes", xbm(8, 1, "0x01, 0x02"), 4},
      {"grid width 7", grid(7, 1, 2, "XXXXXXX\n"), 2},
      {"grid width 257", grid(257, 1, 2, ""), 3},
      {"grid depth 3", grid(8, 1, 3, "XXXXXXXX\n"), 5},
      {"grid depth 1", grid(8, 1, 1, "XXXXXXXX\n"), 4},
      {"grid two numbers", "!\n8 1\nX\n.\nXXXXXXXX\n", 2},
      {"grid third character", grid(8, 1, 2, "XX.Z..X.\n"), 4},
      {"grid short row", grid(8, 1, 2, "XX.\n"), 4},
      {"grid missing rows", grid(8, 2, 2, "XXXXXXXX\n"), 4},
      {"grid extra row", grid(8, 1, 2, "XXXXXXXX\n........\n"), 4},
      {"grid no blank line", "!\n8 1 2\nX\n", 2},
      {"icon width 7", icon(7, 1, 1, "0x0100\n"), 2},
      {"icon width 257", icon(257, 1, 1, ""), 3},
      {"icon depth 2", icon(16, 1, 2, "0x1234\n"), 5},
      {"icon no depth", "/* Width=16, Height=1\n*/\n0x1234\n", 2},
      {"icon extra word", icon(16, 1, 1, "0x1234, 0x5678\n"), 4},
      {"empty file", "", 2},
      {"not a bmp", "PK\x03\x04 something\n", 2},
      {"bmp width 7", bmp_file({.width = 7}), 2},
      {"bmp width 257", bmp_file({.width = 257, .height = 1}), 3},
      {"bmp 24 bits", bmp_file({.bits = 24}), 5},
      {"bmp run-length", bmp_file({.bits = 8, .compression = 1}), 2},
      {"bmp pixel data cut short", bmp_file({}).substr(0, 14 + 40 + 8 + 20), 4},
  };
  for (const Case& c : cases) {
    const read_result r = read_text(dir, c.text);
    EXPECT_EQ(r.status, c.status) << c.what;
    if (r.status != 0) {
      // A failed read reports no bytes, so a caller going by the count never uses a partly read
      // pattern.
      EXPECT_EQ(r.count, 0) << c.what;
    }
  }
  int h, w, n;
  bytes out(PATTERN_FILE_MAX_BYTES);
  // The reader is called directly here because read_text would create the file first.
  EXPECT_EQ(read_pattern_file((dir / "missing").c_str(), h, w, n, out), 1);
}

// Rows come out with the leftmost pixel in the highest bit and are padded to 4 bytes. XBM has its
// leftmost pixel in the lowest bit, so 0x01 becomes 0x80. A 24-wide icon row fills two words, of
// which three bytes are kept and the fourth is row padding.
TEST(PatternFile, TextFormatsGiveAlignedRows) {
  TempDir dir("pat");
  struct Case {
    const char* what;
    std::string text;
    int width, height;
    bytes expect;
  } cases[] = {
      {"xbm bits reversed", xbm(16, 2, "   0x01, 0x80, 0xff,\n 0x00"), 16, 2, {0x80, 0x01, 0, 0, 0xff, 0x00, 0, 0}},
      {"xbm crlf", "#define p_width 8\r\n#define p_height 1\r\nstatic char p_bits[] = {\r\n0x03};\r\n", 8, 1,
       {0xC0, 0, 0, 0}},
      {"grid 12 x 3", grid(12, 3, 2, "X...........\n...........X\nXXXXXXXXXXXX\n"), 12, 3,
       {0x80, 0x00, 0, 0, 0x00, 0x10, 0, 0, 0xFF, 0xF0, 0, 0}},
      {"grid crlf", "!\r\n8 1 2\r\nX\r\n.\r\nX......X\r\n", 8, 1, {0x81, 0, 0, 0}},
      {"icon high byte first", icon(16, 2, 1, "\t0x1234,0x00ff,\n"), 16, 2, {0x12, 0x34, 0, 0, 0x00, 0xff, 0, 0}},
      {"icon 24 wide drops the word padding", icon(24, 2, 1, "0x1234,0x5600,0xabcd,0xef00\n"), 24, 2,
       {0x12, 0x34, 0x56, 0, 0xab, 0xcd, 0xef, 0}},
      {"icon 32 wide", icon(32, 1, 1, "0x1234,0x5678\n"), 32, 1, {0x12, 0x34, 0x56, 0x78}},
  };
  for (const Case& c : cases) {
    const read_result r = read_text(dir, c.text);
    ASSERT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.width, c.width) << c.what;
    EXPECT_EQ(r.height, c.height) << c.what;
    EXPECT_EQ(r.data, c.expect) << c.what;
  }
}

// A set bit in the result means black whichever way round the palette is, so a file with colour 0
// black comes back inverted. The row's three padding bytes are copied and inverted along with the
// pixels, and the expected data includes them.
TEST(PatternFile, BmpRowsTopFirstFromThePixelData) {
  TempDir dir("pat");
  const bytes rows = ramp_rows(32);  // 8 rows of 4 bytes
  bytes inverted = rows;
  for (uint8_t& b : inverted) b = static_cast<uint8_t>(~b);
  // The expected bytes are held by reference, so rows and inverted must outlive the table.
  struct Case {
    const char* what;
    bmp_spec spec;
    const bytes& expect;
  } cases[] = {
      {"colour 0 white", {.rows = rows}, rows},
      {"colour 0 black", {.black_first = true, .rows = rows}, inverted},
      {"bytes after the pixel data", {.trailing = 7, .rows = rows}, rows},
      {"gap before the pixel data", {.gap = 6, .rows = rows}, rows},
      {"image size 0", {.zero_image_size = true, .rows = rows}, rows},
      {"rows stored top first", {.top_down = true, .rows = rows}, rows},
  };
  for (const Case& c : cases) {
    const read_result r = read_text(dir, bmp_file(c.spec));
    ASSERT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.width, 8) << c.what;
    EXPECT_EQ(r.height, 8) << c.what;
    EXPECT_EQ(r.data, c.expect) << c.what;
  }
}

TEST(PatternFile, OutputBufferAndRoutineEntry) {
  TempDir dir("pat");
  // 256 x 256 fills the 8192 bytes exactly; one byte less is refused untouched.
  std::string rows;
  // 256 rows of 256 / 8 = 32 bytes make the 8192 values.
  for (int i = 0; i < 256 * 32; ++i) rows += "0x5a,";
  const std::string text = xbm(256, 256, rows);
  EXPECT_EQ(read_text(dir, text).count, 8192);
  const read_result small = read_text(dir, text, 8191);
  EXPECT_EQ(small.status, 3);
  // An 8 x 8 BMP needs 8 rows of 4 bytes, so 31 bytes are one too few; the status is the same as
  // for a text format.
  EXPECT_EQ(read_text(dir, bmp_file({.rows = ramp_rows(32)}), 31).status, 3);

  testsupport::write_file(dir / "p.xbm", xbm(16, 2, "0x01, 0x80, 0xff, 0x00"));
  std::string field = (dir / "p.xbm").string();
  // The name is passed as a fixed-length field with ten trailing blanks, which must not count as
  // part of the path.
  const int len = static_cast<int>(field.size()) + 10;
  field.resize(static_cast<size_t>(len), ' ');
  int h = 0, w = 0, words = 0, status = -1;
  bytes out(PATTERN_FILE_MAX_BYTES);
  READ_PATTERN_FILE_F(field.data(), len, h, w, words, out.data(), status);
  EXPECT_EQ(status, 0);
  // This entry counts 32-bit words, not bytes: two rows of 4 bytes are 2 words.
  EXPECT_EQ(words, 2);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 2);
  const std::string too_long = "/" + std::string(300, 'a');
  READ_PATTERN_FILE_F(too_long.data(), static_cast<int>(too_long.size()), h, w, words, out.data(), status);
  // A name of 301 characters ends like a file that cannot be opened.
  EXPECT_EQ(status, 1);
}

// The table is shared by the whole process, so the test empties it first and frees it at the end.
// Numbers run from 1 to the count given to pattab_init. Storing outside that range gives 3, while
// fetching gives 2, the same as for an empty place.
TEST(PatternTable, StoreAndFetch) {
  bytes out(64, 0xEE);
  int w = 0, h = 0;
  pattab_free();
  // Two rows of 16 pixels, each padded to 4 bytes; AA BB and CC DD are padding that must not
  // appear in packed output.
  const uint8_t rows[] = {0x01, 0x80, 0xAA, 0xBB, 0xC0, 0x03, 0xCC, 0xDD};
  EXPECT_EQ(pattab_set(1, 16, 2, rows), 1);
  EXPECT_EQ(pattab_get(1, 0, w, h, out), 1);
  ASSERT_EQ(pattab_init(3), 0);
  EXPECT_EQ(pattab_set(1, 0, 2, rows), 2);
  EXPECT_EQ(pattab_set(0, 16, 2, rows), 3);
  EXPECT_EQ(pattab_set(4, 16, 2, rows), 3);
  EXPECT_EQ(pattab_get(2, 0, w, h, out), 2);
  EXPECT_EQ(pattab_get(0, 0, w, h, out), 2);
  EXPECT_EQ(pattab_get(4, 0, w, h, out), 2);
  ASSERT_EQ(pattab_set(2, 16, 2, rows), 0);
  w = 0, h = 5;
  // Width and height both 0 ask for the stored size; with only one of them 0 the request is
  // refused.
  EXPECT_EQ(pattab_get(2, 0, w, h, out), 3);

  w = h = 0;
  // Flag 1 drops the row padding and flag 2 reverses the bits in each byte, so 01 80 C0 03 becomes
  // 80 01 03 C0. The 0xEE after them shows that just four bytes were written.
  ASSERT_EQ(pattab_get(2, 3, w, h, out), 0);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(bytes(out.begin(), out.begin() + 5), (bytes{0x80, 0x01, 0x03, 0xC0, 0xEE}));
  w = h = 0;
  ASSERT_EQ(pattab_get(2, 0, w, h, out), 0);
  EXPECT_EQ(bytes(out.begin(), out.begin() + 8), bytes(rows, rows + 8));

  // Scaled to 8 x 4: every second column, each row twice.
  w = 8, h = 4;
  // Row 0 has columns 7 and 8 set; taking the even columns keeps 8, which becomes column 4, or
  // 0x08. Row 1 has 0, 1, 14 and 15, of which 0 and 14 remain, giving 0x81.
  ASSERT_EQ(pattab_get(2, 1, w, h, out), 0);
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 4);
  EXPECT_EQ(bytes(out.begin(), out.begin() + 4), (bytes{0x08, 0x08, 0x81, 0x81}));
  w = 4096, h = 4096;
  // 4096 is still an allowed side, but the packed rows need 512 * 4096 bytes and the buffer has
  // 64.
  EXPECT_EQ(pattab_get(2, 1, w, h, out), 5);
  w = 4097, h = 1;
  // This size would not fit the buffer either, so the status 4 shows that the limit on a side is
  // checked before the room.
  EXPECT_EQ(pattab_get(2, 1, w, h, out), 4);
  w = h = 0;
  // With padding kept the pattern takes 8 bytes, so a room of 7 is refused.
  EXPECT_EQ(pattab_get(2, 0, w, h, std::span<uint8_t>(out.data(), 7)), 5);

  // The display system reaches the table through its call table.
  int tw = 0, th = 0;
  uint8_t tile[8] = {};
  ASSERT_EQ(display::display_calls().pattab_get(2, 1, &tw, &th, tile), 0);
  EXPECT_EQ(tw, 16);
  EXPECT_EQ(bytes(tile, tile + 4), (bytes{0x01, 0x80, 0xC0, 0x03}));
  tw = 16, th = 2;
  ASSERT_EQ(display::display_calls().pattab_get(2, 1, &tw, &th, tile), 0);  // the asked size fits
  tw = 64, th = 64;
  // 64 x 64 packed needs 512 bytes. The null destination shows that the refusal comes before any
  // row is written.
  EXPECT_EQ(display::display_calls().pattab_get(2, 1, &tw, &th, nullptr), 5);

  int status = -1;
  const int one = 1, sixteen = 16, two = 2, flags = 1;
  PATTAB_SET_F(one, sixteen, two, rows, status);
  EXPECT_EQ(status, 0);
  w = h = 0;
  PATTAB_GET_F(one, flags, w, h, out.data(), status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(bytes(out.begin(), out.begin() + 4), (bytes{0x01, 0x80, 0xC0, 0x03}));
  // Calling init on a table in use replaces it, so the pattern stored under 1 is gone.
  PATTAB_INIT_F(two);
  EXPECT_EQ(pattab_count(), 2);
  PATTAB_GET_F(one, flags, w, h, out.data(), status);
  EXPECT_EQ(status, 2);  // a fresh table is empty
  PATTAB_FREE_F();
  EXPECT_EQ(pattab_count(), 0);
  // Freeing an already empty table is not an error.
  EXPECT_EQ(pattab_free(), 0);
}

// Lists the set pixels of the first row only. Column x is bit 7 - x % 8 of byte x / 8, and the
// width must not exceed the row.
std::vector<int> columns_set(const bitmap1& b, int width) {
  std::vector<int> v;
  for (int x = 0; x < width; ++x)
    if ((b.rows[x / 8] >> (7 - x % 8)) & 1) v.push_back(x);
  return v;
}

// Output column i takes source column i * old / new, with no blending. Going from 16 to 8, ink in
// 9 and 15 is lost because only even columns are read; going from 4096 to 16, column 256 lands in
// 1 and 4095 is never read.
TEST(Bitmap, ScaleTakesNearestColumns) {
  struct Case {
    int old_width, new_width;
    std::vector<int> ink;   // source columns set
    std::vector<int> out;   // output columns set
  } cases[] = {
      {16, 8, {0, 2, 4, 6, 9, 15}, {0, 1, 2, 3}},                 // takes 0, 2, 4, ...
      {16, 32, {0, 3, 15}, {0, 1, 6, 7, 30, 31}},                 // each column twice
      {4096, 8, {0, 512, 1024, 3584}, {0, 1, 2, 7}},              // steps of 512 do not wrap
      {4096, 16, {256, 4095}, {1}},                               // steps of 256
  };
  for (const Case& c : cases) {
    bitmap1 b;
    // Without rows from the caller, the bitmap allocates its own. They have to start cleared, as
    // the next line only adds bits.
    ASSERT_EQ(bitmap_init(b, c.old_width, 1, 4, nullptr), 0);
    for (int x : c.ink) b.rows[x / 8] = static_cast<uint8_t>(b.rows[x / 8] | (0x80 >> (x % 8)));
    ASSERT_EQ(bitmap_scale(b, c.old_width, c.new_width, 1), 0) << c.old_width << " -> " << c.new_width;
    EXPECT_EQ(b.owns_rows, 1);
    EXPECT_EQ(columns_set(b, c.new_width), c.out) << c.old_width << " -> " << c.new_width;
    bitmap_free(b);
  }
  bitmap1 b;
  ASSERT_EQ(bitmap_init(b, 16, 2, 4, nullptr), 0);
  EXPECT_EQ(bitmap_scale(b, 16, 4097, 2), 1);
  EXPECT_EQ(bitmap_scale(b, 16, 16, 4097), 1);
  // The two refusals leave the bitmap usable, and scaling to the size it already has succeeds.
  EXPECT_EQ(bitmap_scale(b, 16, 16, 2), 0);
}

TEST(Bitmap, InitPadMarginsAndFree) {
  // The only ink is 0x40 in the second byte of row 0, which is column 8 + 1 = 9. That leaves 9
  // columns to its left, 16 - 10 = 6 to its right, no row above and one below.
  uint8_t glyph[4] = {0x00, 0x40, 0x00, 0x00};  // 16 wide, 2 rows, alignment 2
  bitmap1 b;
  EXPECT_EQ(bitmap_init(b, 0, 2, 2, glyph), 1);
  EXPECT_EQ(bitmap_init(b, 16, 2, 3, glyph), 2);
  ASSERT_EQ(bitmap_init(b, 16, 2, 2, glyph), 0);
  // Rows passed in by the caller are used in place and stay the caller's; padding later moves the
  // bitmap to rows of its own.
  EXPECT_EQ(b.owns_rows, 0);
  EXPECT_EQ(b.row_bytes, 2);
  int l = 0, r = 0, t = 0, bo = 0;
  EXPECT_EQ(bitmap_margins(b, 0, l, r, t, bo), 0);
  EXPECT_EQ(std::vector<int>({l, r, t, bo}), std::vector<int>({9, 6, 0, 1}));
  EXPECT_EQ(bitmap_margins(b, 1, l, r, t, bo), 0);  // clear pixels as ink
  EXPECT_EQ(std::vector<int>({l, r, t, bo}), std::vector<int>({0, 0, 0, 0}));

  // On entry the four values are the margins already present, on return the pixels added. Three
  // columns are wanted at each side, but whole 2-byte units are added, hence 16; rows need no
  // rounding, so 3 go above and below.
  l = r = t = bo = 0;
  ASSERT_EQ(bitmap_pad(b, 0, 3, l, r, t, bo), 0);
  EXPECT_EQ(std::vector<int>({l, r, t, bo}), std::vector<int>({16, 16, 3, 3}));
  EXPECT_EQ(b.row_bytes, 6);
  EXPECT_EQ(b.height, 8);
  EXPECT_EQ(b.owns_rows, 1);
  EXPECT_EQ(b.rows[3 * 6 + 2 + 1], 0x40);  // the old ink, moved down 3 rows and over 2 bytes
  l = r = t = bo = 5;
  // Margins of 5 already meet the wanted 3, so there is nothing to add and the result is -1.
  EXPECT_EQ(bitmap_pad(b, 0, 3, l, r, t, bo), -1);
  l = r = 8;
  t = bo = 0;
  ASSERT_EQ(bitmap_pad(b, 1, 1, l, r, t, bo), 0);  // filled with ones
  EXPECT_EQ(std::vector<int>({l, r, t, bo}), std::vector<int>({0, 0, 1, 1}));
  EXPECT_EQ(b.rows[0], 0xFF);

  EXPECT_EQ(bitmap_invert(b), 0);
  EXPECT_EQ(b.rows[0], 0x00);
  EXPECT_EQ(bitmap_free(b), 0);
  EXPECT_EQ(b.rows, nullptr);
  EXPECT_EQ(b.row_bytes, 0);
  // The first free cleared the row pointer, so a second one finds nothing to release and says so
  // with 1.
  EXPECT_EQ(bitmap_free(b), 1);

  bitmap1 blank;
  ASSERT_EQ(bitmap_init(blank, 12, 3, 1, nullptr), 0);
  EXPECT_EQ(bitmap_margins(blank, 0, l, r, t, bo), -1);
  // Without any ink the left margin is the whole stored row: 12 pixels occupy 2 bytes, or 16
  // columns.
  EXPECT_EQ(l, 16);
}

TEST(Bitmap, GrowAndShrink) {
  // Rows of 24 pixels with alignment 1 are 3 bytes long, so six rows fill the 18 bytes set here.
  auto make = [](bitmap1& b, std::initializer_list<std::pair<int, int>> ink, uint8_t fill = 0) {
    ASSERT_EQ(bitmap_init(b, 24, 6, 1, nullptr), 0);
    std::memset(b.rows, fill, 18);
    for (auto [x, y] : ink) b.rows[y * 3 + x / 8] = static_cast<uint8_t>(b.rows[y * 3 + x / 8] | (0x80 >> (x % 8)));
  };
  // Pixels are listed row by row from the left, and the expected lists must follow the same order.
  auto ink_of = [](const bitmap1& b) {
    std::vector<std::pair<int, int>> v;
    for (int y = 0; y < b.height; ++y)
      for (int x = 0; x < 24; ++x)
        if ((b.rows[y * 3 + x / 8] >> (7 - x % 8)) & 1) v.push_back({x, y});
    return v;
  };
  bitmap1 b;
  make(b, {{8, 2}});  // at a byte edge: the neighbours lie in the byte to the left
  ASSERT_EQ(bitmap_grow(b, 0, 1), 0);
  EXPECT_EQ(ink_of(b), (std::vector<std::pair<int, int>>{
                           {7, 1}, {8, 1}, {9, 1}, {7, 2}, {8, 2}, {9, 2}, {7, 3}, {8, 3}, {9, 3}}));
  // The second argument chooses which pixels spread: 0 the set ones, 1 the clear ones, which
  // shrinks the ink. Only the centre of the 3 x 3 block has no clear neighbour.
  ASSERT_EQ(bitmap_grow(b, 1, 1), 0);  // shrinking takes it back to one pixel
  EXPECT_EQ(ink_of(b), (std::vector<std::pair<int, int>>{{8, 2}}));
  make(b, {{0, 0}});
  ASSERT_EQ(bitmap_grow(b, 0, 2), 0);  // corner: nothing outside the bitmap
  // A distance of 2 from the corner reaches columns and rows 0 to 2, so 9 pixels are set.
  EXPECT_EQ(ink_of(b).size(), 9u);
  make(b, {}, 0xFF);
  // Positions outside the bitmap do not count as clear; otherwise the ink would be eaten away from
  // the edges.
  ASSERT_EQ(bitmap_grow(b, 1, 3), 0);  // all ones stays
  EXPECT_EQ(ink_of(b).size(), 24u * 6u);
  EXPECT_EQ(bitmap_grow(b, 0, 0), 2);
}

TEST(Bitmap, ReverseBitsAndHexTokens) {
  EXPECT_EQ(reverse_bits(0x01), 0x80);
  EXPECT_EQ(reverse_bits(0xA0), 0x05);
  EXPECT_EQ(reverse_bits(0x3C), 0x3C);
  // Result 0 is a number, 1 a malformed token and -1 the end of the data. The 0x prefix may be
  // missing but not in capitals, and a closing brace directly after the digits still leaves a
  // valid number.
  struct Case {
    const char* token;
    int result, value;
  } cases[] = {{"0x3c", 0, 60}, {"0XFF", 1, 0}, {"ab};", 0, 171}, {"\t0x00ff,", 0, 255},
               {"}", -1, 0},    {"0x1g", 1, 0}, {"{", 1, 0}};
  for (const Case& c : cases) {
    int v = 0;
    EXPECT_EQ(parse_hex_token(c.token, v), c.result) << c.token;
    if (c.result == 0) {
      EXPECT_EQ(v, c.value) << c.token;
    }
  }
}

// Files written by netpbm from a PBM read back with the PBM's pixels.
TEST(PatternFile, NetpbmFilesReadBack) {
  TempDir dir("pat");
  struct Size {
    int w, h;
  } sizes[] = {{16, 3}, {32, 5}, {13, 4}, {48, 2}};
  for (const Size& s : sizes) {
    std::string pbm = "P1\n" + std::to_string(s.w) + " " + std::to_string(s.h) + "\n";
    // Row 0 repeats 1 0 0 1 0 and row 1 repeats 0 1 0 0 1, so mirrored bits or exchanged rows
    // would change the text.
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x)
        pbm += std::string((x * 7 + y * 3) % 5 < 2 ? "1" : "0") + (x + 1 < s.w ? " " : "\n");
    testsupport::write_file(dir / "in.pbm", pbm);
    struct Tool {
      const char* name;
      bool needs16;
    } tools[] = {{"pbmtoxbm", false}, {"pbmtosunicon", true}, {"ppmtobmp", false}};
    for (const Tool& t : tools) {
      // The icon format stores words of 16 pixels, so the 13-wide size is left out for that tool.
      if (t.needs16 && s.w % 16 != 0) continue;
      // Skipping leaves the whole test, so the remaining tools and sizes are not tried either.
      if (!testsupport::have_tool(t.name)) GTEST_SKIP() << t.name << " is not installed";
      const auto made = testsupport::run({testsupport::tool_path(t.name), "in.pbm"}, dir.path());
      ASSERT_EQ(made.exit_code, 0) << t.name << made.err;
      testsupport::write_file(dir / "out", made.out);
      const auto back = testsupport::run({testsupport::bin("read_pattern").string(), "out"}, dir.path());
      ASSERT_EQ(back.exit_code, 0) << t.name << " " << s.w << "x" << s.h << ": " << back.err;
      // The comparison is on the text, so read_pattern has to print the same PBM layout, including
      // blanks and line ends.
      EXPECT_EQ(back.out, pbm) << t.name << " " << s.w << "x" << s.h;
    }
  }
}

// The program passes the reader's status on as its exit code, 5 for the depth of 3, and keeps
// standard output empty, so whatever takes its output gets no partial picture.
TEST(PatternFile, DriverFailsWithMessageAndNoOutput) {
  TempDir dir("pat");
  testsupport::write_file(dir / "bad", grid(8, 1, 3, "XXXXXXXX\n"));
  const auto r = testsupport::run({testsupport::bin("read_pattern").string(), "bad"}, dir.path());
  EXPECT_EQ(r.exit_code, 5);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("unsupported depth"), std::string::npos) << r.err;
}

}  // namespace
