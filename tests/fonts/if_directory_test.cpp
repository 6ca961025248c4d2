// Intellifont font directory built from the font index over typeface
// library files written here in their little-endian layout; and the font
// text state.
#include <gtest/gtest.h>

#include <cstring>

#include "fonts/font_index.h"
#include "fonts/if_directory.h"
#include "fonts/text_state.h"
#include "support/capture.h"
#include "support/test_support.h"

using namespace testsupport;

namespace {

// Writes typeface libraries and a font index into a temporary directory, then checks the byte
// block that if_directory_build packs from them. The library writer turns Typeface values into
// file bytes. The build helper reads the index first, since the directory is made from the fonts
// that read leaves behind, and decodes the block into Built, whose name offsets are resolved
// against the saved name area. The last test is separate and exercises the text state through
// whole-struct gets and puts.
struct Typeface {
  int32_t number, offset;
  int16_t size;
};

// A library file: order mark, header records (tag 1, tag 2 = the table's
// offset, the ending tag), then the typeface table and its end.
std::string library(const std::vector<Typeface>& faces, int16_t mark = 68) {
  std::string s;
  // Low byte goes first, and masking an int keeps negatives in two's complement, so -1 becomes FF
  // FF.
  auto i16 = [&](int v) { s += static_cast<char>(v & 0xFF), s += static_cast<char>((v >> 8) & 0xFF); };
  auto i32 = [&](int32_t v) { i16(v & 0xFFFF), i16((v >> 16) & 0xFFFF); };
  i16(mark);
  i16(1), i32(77), i16(0);
  // The table starts at 34: 2 bytes of mark, two 8-byte records, the 6-byte ending record and 10
  // bytes of padding. Changing any of these pieces means changing this sum.
  i16(2), i32(2 + 8 + 8 + 6 + 10), i16(0);
  i16(-1), i32(0);
  s += std::string(10, '\0');  // space before the table
  for (const auto& f : faces) i32(f.number), i32(f.offset), i16(f.size);
  // A typeface number of -1 ends the table, with no offset or size after it.
  i32(-1);
  return s;
}

// The top byte is widened to unsigned before the shift, so a value of 0x80 or more does not shift
// into the sign bit of an int.
int32_t le32(const uint8_t* p) {
  return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
}
// The cast to int16_t sign-extends, so FF FF reads as -1.
int le16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

struct Entry {
  int32_t number;
  int name_offset;
  int32_t offset;
  int size, format;
};

// Holds copies of the names and messages, so a test can check them after the capture has ended.
struct Built {
  std::vector<Entry> entries;
  std::string names;  // the name area
  int size = 0;
  bool none = false;
  std::vector<std::string> messages;
};

// A null result sets none and leaves entries and names empty; size is still whatever the builder
// stored.
Built build(const std::string& index_text, const TempDir& dir) {
  write_file(dir / "fontindex", index_text);
  Built b;
  Capture cap;
  EXPECT_EQ(fontindex_read((dir / "fontindex").string()), 0);
  const uint8_t* d = if_directory_build(b.size);
  b.messages = cap.lines;
  if (!d) {
    b.none = true;
    return b;
  }
  const int count = le32(d);
  EXPECT_GE(b.size, 4 + count * 16);
  // The block is a 4-byte count, then 16 bytes an entry: number at 0, name offset at 4, two zero
  // bytes at 6, typeface offset at 8, size at 12, format at 14. Entry 1 thus starts at byte 20.
  for (int i = 0; i < count; ++i) {
    const uint8_t* e = d + 4 + i * 16;
    b.entries.push_back({le32(e), le16(e + 4), le32(e + 8), le16(e + 12), le16(e + 14)});
    EXPECT_EQ(e[6] | e[7], 0);
  }
  b.names.assign(reinterpret_cast<const char*>(d) + 4 + count * 16, static_cast<size_t>(b.size - 4 - count * 16));
  return b;
}

// Offsets count from the start of the name area, and the string ends at the first zero byte.
std::string name_at(const Built& b, int offset) { return std::string(b.names.c_str() + offset); }

}  // namespace

TEST(IfDirectory, EntriesFromTheLibraries) {
  TempDir dir("ifdir");
  std::vector<Typeface> many;
  for (int i = 0; i < 70; ++i) many.push_back({1000 + i, 5000 + 10 * i, static_cast<int16_t>(100 + i)});
  write_file(dir / "lib.typ", library({{5, 4000, 300}, {6, 4300, 200}}, 83));
  write_file(dir / "many.typ", library(many, 85));
  // Replacing the first byte turns the mark from 68 into 88, leaving the rest of the file well
  // formed.
  write_file(dir / "bad.typ", "X" + library({{5, 1, 1}}).substr(1));
  // Thirty bytes keep the header records whole but end before the table at 34.
  write_file(dir / "short.typ", library({{5, 1, 1}}).substr(0, 30));
  const std::string d = dir.path().string() + "/";
  // Eight index lines give seven entries, as the TRUETYPE font gets none. Font m asks for 1069,
  // the last of 70 faces, so its offset is 5000 + 10 * 69 = 5690 and its size 169.
  const Built b = build("INTELLIFONT u5 " + d + "lib.typ 5\n" + "TRUETYPE t /t.ttf\n" +
                            "INTELLIFONT u9 " + d + "lib.typ 9\n" + "INTELLIFONT m " + d + "many.typ 1069\n" +
                            "INTELLIFONT x " + d + "bad.typ 5\n" + "INTELLIFONT s " + d + "short.typ 5\n" +
                            "INTELLIFONT n " + d + "none.typ 5\n" + "INTELLIFONT u6 " + d + "lib.typ 6\n",
                        dir);
  ASSERT_FALSE(b.none);
  ASSERT_EQ(b.entries.size(), 7u);
  // List order: newest font first.
  struct Want {
    int32_t number;
    std::string file;
    int32_t offset;
    int size, format;
  } want[] = {
      {6, "lib.typ", 4300, 200, 0x1000}, {5, "none.typ", 0, 0, 0},   {5, "short.typ", 0, 0, 0},
      {5, "bad.typ", 0, 0, 0},           {1069, "many.typ", 5690, 169, 0x2000},
      {9, "lib.typ", 0, 0, 0x1000},      {5, "lib.typ", 4000, 300, 0x1000},
  };
  for (size_t i = 0; i < b.entries.size(); ++i) {
    EXPECT_EQ(b.entries[i].number, want[i].number) << i;
    EXPECT_EQ(name_at(b, b.entries[i].name_offset), d + want[i].file) << i;
    EXPECT_EQ(b.entries[i].offset, want[i].offset) << i;
    EXPECT_EQ(b.entries[i].size, want[i].size) << i;
    EXPECT_EQ(b.entries[i].format, want[i].format) << i;
  }
  // Each library once in the name area, read once.
  EXPECT_EQ(static_cast<size_t>(b.size), 4 + 7 * 16 + (d.size() * 5 + 8 + 9 + 10 + 8 + 9));
  EXPECT_EQ(b.messages, (std::vector<std::string>{"FONTINDEX: UNABLE TO OPEN " + d + "none.typ",
                                                  "FONTINDEX: INVALID FONT FILE " + d + "short.typ",
                                                  "FONTINDEX: INVALID FONT FILE " + d + "bad.typ"}));
  // The fonts carry their places too.
  const IndexFont& u5 = *fontindex_fonts().back();
  EXPECT_EQ(u5.directory_offset, 4000);
  EXPECT_EQ(u5.byte_order, 0x1000);
}

TEST(IfDirectory, EmptyAndOverfull) {
  TempDir dir("ifdir");
  Built b = build("TRUETYPE t /t.ttf\n", dir);
  ASSERT_FALSE(b.none);
  // With no Intellifont fonts the block is just the zero count, which differs from the null result
  // below.
  EXPECT_EQ(b.size, 4);
  EXPECT_TRUE(b.entries.empty());

  // Unopenable libraries, one a font: the name area passes 4096 bytes.
  std::string text;
  // Each path takes 203 or 204 bytes with its zero, so 25 of them need 5090.
  for (int i = 0; i < 25; ++i)
    text += "INTELLIFONT f" + std::to_string(i) + " /" + std::string(200, 'p') + std::to_string(i) + " 1\n";
  b = build(text, dir);
  EXPECT_TRUE(b.none);
  EXPECT_EQ(b.size, 0);
  // One library name shared by two spellings would be two files here.
  EXPECT_NE(path_compare_nocase("/fonts/LIB.TYP", "/fonts/lib.typ"), 0);
  EXPECT_EQ(path_compare_nocase("/fonts/lib.typ", "/fonts/lib.typ"), 0);
}

TEST(TextState, ZeroUntilStartAndCopiedWhole) {
  FontTextState s;
  // The fill pattern shows that the get overwrites every byte; the zero check also needs the
  // defaults not to have been set earlier in the process.
  std::memset(&s, 0x55, sizeof s);
  text_state_get(s);
  const FontTextState zero{};
  EXPECT_EQ(std::memcmp(&s, &zero, sizeof s), 0);
  text_state_set_defaults();
  text_state_get(s);
  EXPECT_EQ(s.map_codes, 1);
  EXPECT_EQ(s.height, 12.0f);
  EXPECT_EQ(s.nominal_size, 1);
  EXPECT_EQ(s.vertical_gap, 0.2f);
  s.angle = 1.5f;
  s.direction = 3;
  text_state_put(s);
  // Two round trips through separate structs must return the same bytes, including fields the test
  // never names.
  FontTextState again{};
  text_state_get(again);
  text_state_put(again);
  FontTextState last{};
  text_state_get(last);
  EXPECT_EQ(std::memcmp(&last, &s, sizeof s), 0);
}
