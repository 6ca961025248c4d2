// Code-set file: line forms and statuses, ranges with their carry, the two
// conversions and the glyph a member's font type picks.
#include <gtest/gtest.h>

#include "fonts/code_set.h"
#include "fonts/font_index.h"
#include "support/test_support.h"
#include "vkbase/base_queries.h"

using namespace testsupport;

namespace {

// Loads the text as a code-set file and returns the reader's status. The directory object ends
// with this call, so the tests look only at the table held in memory.
int read_codes(const std::string& text) {
  TempDir dir("codeset");
  write_file(dir / "codeset", text);
  return codeset_read((dir / "codeset").string());
}

// Finds an entry by its code, or gives nullptr. The position is used only when found is set.
const CodesetEntry* entry(uint32_t code) {
  bool found = false;
  const int pos = codeset_search(true, nullptr, 0, code, found);
  return found ? codeset_entry_at(true, pos) : nullptr;
}

}  // namespace

TEST(CodeSet, LinesDefineCodes) {
  ASSERT_EQ(read_codes("'AB' 1 100\n41-43 2 65 33 capitals\nab\n\n/* 44 1 1\n00FF-0101 3 7 9\n00FFFF-010001 4 1\n"), 0);
  struct Case {
    uint32_t code;
    int length, member, glyph, tt_glyph;
  } cases[] = {
      {0x4142, 2, 1, 100, 0}, {0x41, 1, 2, 65, 33},  {0x42, 1, 2, 66, 34},   {0x43, 1, 2, 67, 35},
      {0x00FF, 2, 3, 7, 9},   {0x0100, 2, 3, 8, 10}, {0x0101, 2, 3, 9, 11},  {0x00FFFF, 3, 4, 1, 0},
      {0x000000, 3, 4, 2, 1}, {0x000001, 3, 4, 3, 2},
  };
  for (const auto& c : cases) {
    const CodesetEntry* e = entry(c.code);
    ASSERT_NE(e, nullptr) << std::hex << c.code;
    EXPECT_EQ(e->length, c.length) << std::hex << c.code;
    EXPECT_EQ(e->member, c.member) << std::hex << c.code;
    EXPECT_EQ(e->glyph, c.glyph) << std::hex << c.code;
    EXPECT_EQ(e->tt_glyph, c.tt_glyph) << std::hex << c.code;
  }
  EXPECT_EQ(codeset_count(), 10);
  EXPECT_EQ(entry(0x44), nullptr);
  EXPECT_EQ(entry(0x010000), nullptr);  // the carry went no further
  EXPECT_EQ(codeset_member(0x42), 2);
  // An unknown code falls back to member 1 and glyph 0.
  EXPECT_EQ(codeset_member(0x9999), 1);
  EXPECT_EQ(codeset_glyph(0x9999), 0);
}

// Each bad line sits between two good ones to show where reading stops. Members 0 and 9 give 103,
// which is 100 plus the 3 that codeset_add returns for a bad member. 0000-0100 spans 257 codes and
// gives 8, while a 256-code block is accepted in the next test.
TEST(CodeSet, BadLinesStopWithTheirStatus) {
  struct Case {
    std::string line;
    int status;
  } cases[] = {
      {"41-40 1 1", 7},    {"0000-0100 1 1", 8}, {"4 1 1", 6},          {"'ABCDE' 1 1", 5},
      {"41 X 1", 3},       {"41 9 1", 103},      {"41 1 G", 4},         {"41 1 1 T", 9},
      {"4G 1 1", 6},       {"-41 1 1", 6},       {"41- 1 1", 6},        {"4142434445 1 1", 6},
      {"41 0 1", 103},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_codes("30 1 1\n" + c.line + "\n31 1 1\n"), c.status) << c.line;
    EXPECT_NE(entry(0x30), nullptr) << c.line;  // entries made before stay
    EXPECT_EQ(entry(0x31), nullptr) << c.line;  // reading stopped
  }
  EXPECT_EQ(codeset_read("/nonexistent/codeset"), 2);
}

TEST(CodeSet, AddStatusesAndFullTable) {
  ASSERT_EQ(codeset_clear(), 0);
  const uint8_t b[4] = {0x20, 0, 0, 0};
  EXPECT_EQ(codeset_add(b, 1, 1, 1, 1, nullptr, -1), 4);
  EXPECT_EQ(codeset_add(b, 0, 1, 1, 1, nullptr, 1), 2);
  EXPECT_EQ(codeset_add(b, 5, 1, 1, 1, nullptr, 1), 2);
  EXPECT_EQ(codeset_add(b, 1, 9, 1, 1, nullptr, 1), 3);
  // A count of 0 is accepted and still makes one entry, which is why the total further down starts
  // from 2.
  EXPECT_EQ(codeset_add(b, 1, 1, 5, 1, nullptr, 0), 0);
  // An equal key goes before the older entry.
  EXPECT_EQ(codeset_add(b, 1, 2, 6, 1, nullptr, 1), 0);
  EXPECT_EQ(entry(0x20)->glyph, 6);
  uint8_t wide[4] = {1, 0, 0, 0};
  // Each pass adds 256 codes under a different second byte, so no keys repeat: 2 + 62 * 256 =
  // 15874 entries.
  for (int i = 0; i < 62; ++i) {
    wide[1] = static_cast<uint8_t>(i);
    ASSERT_EQ(codeset_add(wide, 4, 1, 0, 0, nullptr, 256), 0);
  }
  EXPECT_EQ(codeset_count(), 2 + 62 * 256);
  wide[1] = 200;
  // The block does not fit whole: the status is 1, but the table is filled up to its limit rather
  // than left as it was.
  EXPECT_EQ(codeset_add(wide, 4, 1, 0, 0, nullptr, 256), 1);
  EXPECT_EQ(codeset_count(), kCodesetMaxEntries);
}

TEST(CodeSet, Conversions) {
  const uint8_t text[] = {0x81, 0x40, 0x41};
  ASSERT_EQ(codeset_clear(), 0);
  // With an empty table each byte becomes its own code.
  EXPECT_EQ(codeset_text_codes(3, text), (std::vector<uint32_t>{0x81, 0x40, 0x41}));
  ASSERT_EQ(read_codes("8140 1 10\n'ABC' 1 11\n4142 1 12\n"), 0);
  EXPECT_EQ(codeset_text_codes(3, text), (std::vector<uint32_t>{0x8140, 0x41}));
  const uint8_t abcd[] = {'A', 'B', 'C', 'D', 'A', 'B'};
  // The longest match wins: ABC is taken before AB, D has no entry and stands alone, and the final
  // AB matches 4142.
  EXPECT_EQ(codeset_text_codes(6, abcd), (std::vector<uint32_t>{0x414243, 0x44, 0x4142}));
  const uint32_t codes[] = {0x8140, 0x41, 0x1234, 0x414243};
  // 0x1234 has no entry and is left out, whereas the single byte 0x41 is written although it has
  // none either.
  EXPECT_EQ(codeset_codes_text(4, codes), (std::vector<uint8_t>{0x81, 0x40, 0x41, 'A', 'B', 'C'}));

  struct Room {
    int code_set, room;
  } rooms[] = {{0, 5}, {13, 10}, {22, 10}, {-150, 5}, {7, 5}};
  // The code set changes only the room: 13 and 22 double 5 to 10, the others leave it at 5. The
  // conversion gives the same codes throughout.
  for (const auto& r : rooms) {
    set_ceucchk(r.code_set);
    EXPECT_EQ(codeset_text_room(5), r.room) << r.code_set;
    EXPECT_EQ(codeset_text_codes(3, text), (std::vector<uint32_t>{0x8140, 0x41})) << r.code_set;
  }
  set_ceucchk(0);
}

TEST(CodeSet, GlyphFollowsTheMemberFontType) {
  TempDir dir("codeset");
  write_file(dir / "fontindex", "TRUETYPE tt /a.ttf\nPOSTSCRIPT ps /b.pfb\n");
  ASSERT_EQ(fontindex_read((dir / "fontindex").string()), 0);
  ASSERT_EQ(read_codes("41 1 65 36\n42 2 66 37\n"), 0);
  EXPECT_EQ(codeset_glyph(0x41), 65);  // nothing selected
  // Position in the list is the member number: member 1 becomes TrueType and takes the second
  // glyph, 36, while member 2 is PostScript and keeps the first, 66.
  ASSERT_EQ(fontindex_select(2, {"tt", "ps"}), 0);
  EXPECT_EQ(codeset_glyph(0x41), 36);
  EXPECT_EQ(codeset_glyph(0x42), 66);
  // The font type is looked up at each query, so member 1 goes back to 65 without the code set
  // being read again.
  ASSERT_EQ(fontindex_select(1, {"ps"}), 0);
  EXPECT_EQ(codeset_glyph(0x41), 65);
}

// Runs the same conversions through the command-line tool. A code-set file that cannot be read
// exits with 1 and prints nothing on standard output, and an argument that is not hexadecimal
// exits with 2.
TEST(GlyphDump, CodesAndBytes) {
  TempDir dir("glyphdump");
  write_file(dir / "codeset", "8140 1 10\n");
  const std::string gd = bin("glyph_dump").string(), cs = (dir / "codeset").string();
  auto r = run({gd, "codes", cs, "81", "40", "41"}, dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "0x8140 0x41\n");
  r = run({gd, "bytes", cs, "8140", "41", "1234"}, dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "81 40 41\n");
  write_file(dir / "bad", "41-40 1 1\n");
  r = run({gd, "codes", (dir / "bad").string(), "41"}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("Cannot open VKCODESET file"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  r = run({gd, "codes", cs, "zz"}, dir.path());
  EXPECT_EQ(r.exit_code, 2);
}
