// TrueType character maps: the choice of a subtable, the four formats at
// their edges, and every code of the DejaVu fonts against FreeType.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "fonts/truetype/tt_instance.h"
#include "font_files.h"
#include "sfnt_writer.h"
#include "support/test_support.h"


using namespace testsupport;
using sfnt::Bytes;

namespace {

// Without loca and glyf these fonts serve only for opening and code lookups, not for fitting.
std::string font_with_cmap(const std::string& cmap) {
  return sfnt::font({{"head", sfnt::head()}, {"hhea", sfnt::hhea()}, {"maxp", sfnt::maxp({})}, {"cmap", cmap}});
}

std::string format0() {
  Bytes b;
  b.u16(0).u16(262).u16(0);
  // The XOR gives each code its own glyph, different from the code, so a lookup that returned the
  // code unchanged would fail: 0x41 gives 0x14.
  for (int i = 0; i < 256; ++i) b.u8(i ^ 0x55);
  return b.b;
}

// One-byte characters through subheader 0 (glyph = byte + 1 over 0x00-0x7F),
// two-byte characters 0x81 0x40.. through subheader 1.
std::string format2() {
  Bytes b;
  b.u16(2).u16(0).u16(0);
  // A key is the subheader's index times 8, the size of one subheader, so 8 makes 0x81 a lead byte
  // and 0 sends the other bytes to subheader 0.
  for (int i = 0; i < 256; ++i) b.u16(i == 0x81 ? 8 : 0);
  // Subheaders at 518: idRangeOffset counts from its own field (at +6).
  b.u16(0).u16(128).u16(0).u16(2 + 8 * 1);        // to glyph array A (after both headers)
  // Low bytes 0x40 to 0x43, delta 100. The offset field lies at 518 + 8 + 6 = 532, and 532 + 258 =
  // 790 is where B starts, after 16 bytes of headers and 256 of A.
  b.u16(0x40).u16(4).u16(100).u16(2 + 128 * 2);   // to glyph array B (after A)
  for (int i = 0; i < 128; ++i) b.u16(i + 1);     // A
  // The delta is added only to entries other than 0: 0x8140 reads 10 and gives 110, while the gap
  // at 0x8142 stays 0 and does not become 100.
  for (int i = 0; i < 4; ++i) b.u16(i == 2 ? 0 : 10 + i);  // B, one gap
  std::string s = b.b;
  // The length, written as 0 above, can be filled in only now: 798 bytes, big-endian 0x03 0x1E.
  s[2] = static_cast<char>(s.size() >> 8);
  s[3] = static_cast<char>(s.size() & 0xFF);
  return s;
}

// A run of codes, both ends included. Without glyphs a code maps to code + delta; with them there
// is one entry per code.
struct Segment {
  int start, end, delta;
  std::vector<int> glyphs;  // idRangeOffset used when not empty
};

// The caller must give the segments in ascending order, with the one for 0xFFFF last; nothing is
// sorted or added here.
std::string format4(const std::vector<Segment>& segs) {
  const int n = static_cast<int>(segs.size());
  // For the header's search fields: 3 segments give e = 1, range 4 and shift 6 - 4 = 2; 21
  // segments give 4, 32 and 10.
  int e = 0;
  while ((2 << e) <= n) ++e;  // 2^e <= n
  const int range = 2 << e;
  Bytes b;
  b.u16(4).u16(0).u16(0).u16(2 * n).u16(range).u16(e).u16(2 * n - range);
  for (const auto& s : segs) b.u16(s.end);
  b.u16(0);
  for (const auto& s : segs) b.u16(s.start);
  for (const auto& s : segs) b.u16(s.delta & 0xFFFF);
  int glyph_words = 0;
  for (int i = 0; i < n; ++i) {
    if (segs[i].glyphs.empty()) {
      b.u16(0);
    } else {
      // Counted in bytes from this field itself: over the n - i offset words from here on, then
      // over the glyphs of earlier segments. For segment 1 of 3 that is 2 * 2 + 0 = 4.
      b.u16(2 * (n - i) + 2 * glyph_words);
      glyph_words += static_cast<int>(segs[i].glyphs.size());
    }
  }
  for (const auto& s : segs)
    for (int g : s.glyphs) b.u16(g);
  std::string s = b.b;
  s[2] = static_cast<char>(s.size() >> 8);
  s[3] = static_cast<char>(s.size() & 0xFF);
  return s;
}

std::string format6(int first, int count) {
  Bytes b;
  b.u16(6).u16(10 + 2 * count).u16(0).u16(first).u16(count);
  for (int i = 0; i < count; ++i) b.u16(200 + i);
  return b.b;
}

uint16_t lookup(TtMemoryInstance& f, uint16_t code) { return tt_map_code(f.key(), code); }

}  // namespace

TEST(TtCmap, Selection) {
  TtMemoryInstance f(font_with_cmap(sfnt::cmap({{{3, 1}, format6(0x20, 95)}})));
  // The font has only a (3, 1) subtable, and after the failed open a lookup must still give glyph
  // 0.
  EXPECT_EQ(f.open_font(1, 0), TT_NO_CMAP_ENCODING);
  EXPECT_EQ(lookup(f, 0x20), 0);
  EXPECT_EQ(f.open_font(3, 1), 0);
  EXPECT_EQ(lookup(f, 0x20), 200);
  // 0xFFFF selects no character map: the open succeeds, and the map chosen by the previous open
  // must not stay in use.
  EXPECT_EQ(f.open_font(0xFFFF, 0), 0);
  EXPECT_EQ(lookup(f, 0x20), 0);

  Bytes bad;
  // A format 12 header: the (3, 1) entry is found, but its format is refused.
  bad.u16(12).u16(0).u32(16).u32(0);
  TtMemoryInstance g(font_with_cmap(sfnt::cmap({{{3, 1}, bad.b}})));
  EXPECT_EQ(g.open_font(3, 1), TT_CMAP_FORMAT);
  TtMemoryInstance none(sfnt::font({{"head", sfnt::head()}, {"hhea", sfnt::hhea()}, {"maxp", sfnt::maxp({})}}));
  EXPECT_EQ(none.open_font(3, 1), TT_TABLE_MISSING);
}

TEST(TtCmap, FormatsAtTheirEdges) {
  // In the last segment 0xFFFF + 1 wraps to glyph 0 in 16 bits; the 0 in the glyph list leaves
  // 0xA1 unmapped inside a covered range.
  const std::vector<Segment> small = {{0x20, 0x7E, 10, {}}, {0xA0, 0xA3, 0, {5, 0, 7, 8}}, {0xFFFF, 0xFFFF, 1, {}}};
  std::vector<Segment> many;
  // Each range has its own delta, so a wrongly chosen segment shows: 0x1330 is in segment 19 and
  // gives 0x1330 + 0x13 = 0x1343.
  for (int i = 0; i < 20; ++i) many.push_back({0x100 * i + 0x10, 0x100 * i + 0x30, i, {}});
  many.push_back({0xFFFF, 0xFFFF, 0, {}});
  // No segment reaches 0xFFFF, so 0x9000 lies past every end code and the search has to stop at
  // the last segment.
  std::vector<Segment> unended = {{0x20, 0x7E, 10, {}}};
  struct Case {
    std::string sub;
    uint16_t code, glyph;
  } cases[] = {
      {format0(), 0x41, 0x41 ^ 0x55}, {format0(), 0xFF, 0xFF ^ 0x55}, {format0(), 0x100, 0},
      {format2(), 0x4100, 0},         {format2(), 0x0041, 0x42},      {format2(), 0x0000, 1},
      {format2(), 0x0081, 0},         {format2(), 0x8140, 110},
      {format2(), 0x8143, 113},       {format2(), 0x8142, 0},         {format2(), 0x8150, 0},
      {format4(small), 0x20, 0x2A},   {format4(small), 0x7E, 0x88},   {format4(small), 0x7F, 0},
      {format4(small), 0xA0, 5},      {format4(small), 0xA1, 0},      {format4(small), 0xA3, 8},
      {format4(small), 0xFFFF, 0},    {format4(many), 0x10, 0x10},    {format4(many), 0x1330, 0x1343},
      {format4(many), 0x1331, 0},     {format4(many), 0x0F, 0},       {format4(unended), 0x9000, 0},
      {format6(0x20, 95), 0x20, 200}, {format6(0x20, 95), 0x7E, 294}, {format6(0x20, 95), 0x7F, 0},
      {format6(0x20, 95), 0x1F, 0},
  };
  for (const auto& c : cases) {
    TtMemoryInstance f(font_with_cmap(sfnt::cmap({{{3, 1}, c.sub}})));
    ASSERT_EQ(f.open_font(3, 1), 0);
    EXPECT_EQ(lookup(f, c.code), c.glyph) << "format " << int(c.sub[1]) << " code " << std::hex << c.code;
  }
  // Every code of the larger table agrees with a plain search.
  TtMemoryInstance f(font_with_cmap(sfnt::cmap({{{3, 1}, format4(many)}})));
  ASSERT_EQ(f.open_font(3, 1), 0);
  // A uint16_t counter would wrap after 0xFFFF and the loop would not end.
  for (uint32_t code = 0; code <= 0xFFFF; ++code) {
    uint16_t want = 0;
    for (const auto& s : many)
      if (static_cast<int>(code) >= s.start && static_cast<int>(code) <= s.end) {
        want = static_cast<uint16_t>(code + s.delta);
        break;
      }
    ASSERT_EQ(lookup(f, static_cast<uint16_t>(code)), want) << code;
  }
}

TEST(TtCmap, GlyphDumpReportsAMissingEncoding) {
  TempDir dir("ttcmap");
  write_file(dir / "f.ttf", font_with_cmap(sfnt::cmap({{{3, 1}, format6(0x20, 95)}})));
  // Codes go in as hexadecimal and come out in decimal: 20 and 41 are printed as 32 and 65.
  // Without the encoding the tool still prints a line per code, with glyph 0, but exits with 1.
  auto r = run({bin("glyph_dump").string(), "cmap", (dir / "f.ttf").string(), "1", "0", "20", "41"}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "select 0x1406\n32 0\n65 0\n");
  EXPECT_NE(r.err.find("0x1406"), std::string::npos) << r.err;
  r = run({bin("glyph_dump").string(), "cmap", (dir / "f.ttf").string(), "3", "1", "20", "41"}, dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "select 0x0\n32 200\n65 233\n");
  r = run({bin("glyph_dump").string(), "cmap", (dir / "missing.ttf").string(), "3", "1", "20"}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
}

// A format-2 subtable of one- and two-byte codes as fontTools builds it:
// every code maps to the glyph fontTools' own reading gives.
TEST(TtCmap, FormatTwoAgainstFontTools) {
  TempDir dir("ttcmap2");
  const std::string py = python_with("fontTools", dir.path());
  if (py.empty()) GTEST_SKIP() << "python3-fonttools not installed";
  // Two-byte codes whose bytes add up to a multiple of 5 are left out, which puts gaps inside the
  // ranges, and k % 399 + 1 keeps the others off glyph 0. The expected text comes from the saved
  // font read back, in the layout glyph_dump prints.
  write_file(dir / "make.py", R"(from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable
names = ['.notdef'] + ['g%d' % i for i in range(1, 400)]
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(names)
fb.setupCharacterMap({0x41: 'g1'})
empty = TTGlyphPen(None).glyph()
fb.setupGlyf({n: empty for n in names})
fb.setupHorizontalMetrics({n: (500, 0) for n in names})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({'familyName': 'Two', 'styleName': 'Regular'})
fb.setupOS2()
fb.setupPost()
m = {}
for c in range(0x20, 0x7F):
    m[c] = names[c - 0x1F]
for c in range(0xA1, 0xE0):
    m[c] = names[c - 0x40]
k = 200
for hi in (0x81, 0x82, 0xE0):
    for lo in list(range(0x40, 0x7F)) + list(range(0x80, 0x90)):
        if (hi + lo) % 5:
            m[(hi << 8) | lo] = names[k % 399 + 1]
            k += 1
sub = CmapSubtable.newSubtable(2)
sub.platformID, sub.platEncID, sub.language = 3, 2, 0
sub.cmap = m
fb.font['cmap'].tables = [sub]
fb.save('f2.ttf')
f = TTFont('f2.ttf')
t = f['cmap'].getcmap(3, 2)
assert t.format == 2
with open('expected.txt', 'w') as out:
    out.write('select 0x0\n')
    for code in range(65536):
        name = t.cmap.get(code)
        out.write('%d %d\n' % (code, f.getGlyphID(name) if name else 0))
)");
  auto made = run({py, (dir / "make.py").string()}, dir.path());
  ASSERT_EQ(made.exit_code, 0) << made.err;
  auto r = run({bin("glyph_dump").string(), "cmap", (dir / "f2.ttf").string(), "3", "2", "--all"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string want = read_file(dir / "expected.txt");
  ASSERT_EQ(r.out.size(), want.size());
  // EXPECT_EQ would print both texts, 65537 lines each, on a mismatch.
  EXPECT_TRUE(r.out == want);
  EXPECT_NE(want.find("\n65 34\n"), std::string::npos);  // 'A', a one-byte character
}

#ifdef HAVE_FREETYPE
TEST(TtCmap, DejaVuAgainstFreeType) {
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  // A failed ASSERT in the lambda returns from the lambda only, so the library is still released
  // below.
  const bool any = each_dejavu_face(lib, [&](const std::string& name, const std::string& path, FT_Face face) {
    for (auto [platform, encoding] : {std::pair{3, 1}, std::pair{1, 0}}) {
      FT_CharMap map = nullptr;
      for (int i = 0; i < face->num_charmaps; ++i)
        if (face->charmaps[i]->platform_id == platform && face->charmaps[i]->encoding_id == encoding)
          map = face->charmaps[i];
      ASSERT_NE(map, nullptr) << name;
      ASSERT_EQ(FT_Set_Charmap(face, map), 0);
      auto r = run({bin("glyph_dump").string(), "cmap", path, std::to_string(platform), std::to_string(encoding), "--all"},
                   std::filesystem::temp_directory_path());
      ASSERT_EQ(r.exit_code, 0) << r.err;
      std::istringstream out(r.out);
      std::string line;
      std::getline(out, line);
      ASSERT_EQ(line, "select 0x0");
      unsigned code = 0, glyph = 0, lines = 0;
      while (out >> code >> glyph) {
        ASSERT_EQ(glyph, FT_Get_Char_Index(face, code)) << name << " (" << platform << "," << encoding << ") " << code;
        ++lines;
      }
      // The loop also ends at the first text that is not a number, so only the count catches
      // output that stops early.
      EXPECT_EQ(lines, 65536u);
    }
  });
  FT_Done_FreeType(lib);
  if (!any) GTEST_SKIP() << "DejaVu fonts are not installed";
}
#else
FREETYPE_ABSENT_TEST(TEST, TtCmap, DejaVuAgainstFreeType)
#endif
