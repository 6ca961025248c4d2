// Characters through the rendering interface: engine statuses, the cache,
// TrueType tables and style bits, bitmaps and outline lists, against
// FreeType's renderer where it is installed.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "font_files.h"
#include "fonts/outline/font_select.h"
#include "fonts/outline/scale.h"
#include "fonts/outline/tt_handler.h"
#include "fonts/render.h"
#include "fonts/truetype/tt_instance.h"
#include "fonts/type1/type1.h"
#include "sfnt_writer.h"
#include "support/test_support.h"
#include "vkbase/base_queries.h"

#ifdef HAVE_FREETYPE
#include FT_MODULE_H
#endif

namespace fs = std::filesystem;

namespace {

const fs::path kUrw = "/usr/share/fonts/type1/urw-base35";

// A set pixel in absolute position: x right, y up from the origin.
using Pixel = std::pair<int, int>;

std::set<Pixel> pixels_of(const RenderedChar& c) {
  std::set<Pixel> out;
  const CharMetrics& m = c.metrics;
  const int left = m.origin_x / 16, top = m.origin_y / 16;
  for (int r = 0; r < m.rows; ++r)
    for (int x = 0; x <= m.last_col; ++x)
      if (c.data()[r * m.row_bytes + x / 8] & (0x80 >> (x % 8))) out.insert({left + x, top - r});
  return out;
}

class Render : public ::testing::Test {
 protected:
  testsupport::TempDir dir{"render"};
  EngineConfig saved = engine_config();
  std::string path;
  void SetUp() override {
    set_ceucchk(1);
    ASSERT_EQ(fx_init_pools(), 0);
    EngineConfig c = engine_config();
    c.row_align = 1;
    ASSERT_EQ(fx_configure(c), 0);
    ASSERT_EQ(fx_open(), 0);
  }
  void TearDown() override {
    fx_close();
    engine_config() = saved;
    set_ceucchk(0);
  }
  // A request for a file at ppem pixels an em, 72 dots per inch.
  FontRequest request(const std::string& file, int ppem, int format, int kind = 0) {
    path = file;
    return file_font_request(path.c_str(), ppem, format, kind);
  }
  std::string write(const std::string& name, const std::string& bytes) {
    const std::string p = (dir.path() / name).string();
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  FontRecord* record(const FontRequest& r) {
    FontRecord* rec = nullptr;
    return font_spec_set(r) == 0 && fontrec_get(0, false, rec) == 0 ? rec : nullptr;
  }
};

// Glyph 1 a square of side `side` font units at (100, 0), glyph 2 a
// quadratic bowl: two off-curve points; cmap format 0 maps code 65 to
// glyph 1, 66 to 2, 67 to glyph 0.
std::string square_font(int side, const std::vector<std::pair<std::string, std::string>>& extra = {}) {
  const std::string square = sfnt::simple_glyph({{100, 0}, {100, side}, {100 + side, side}, {100 + side, 0}});
  std::string bowl = sfnt::simple_glyph({{0, 1000}, {0, 0}, {1000, 0}, {1000, 1000}});
  // Points 1 and 2 off the curve.
  const size_t flags = 10 + 2 + 2;
  bowl[flags + 1] = bowl[flags + 2] = 0;
  std::string map0(262, '\0');
  map0[1] = 0;  // format 0
  map0[3] = static_cast<char>(262 & 0xFF);
  map0[2] = static_cast<char>(262 >> 8);
  map0[6 + 65] = 1;
  map0[6 + 66] = 2;
  std::vector<std::pair<std::string, std::string>> tables = {{"cmap", sfnt::cmap({{{3, 1}, map0}})}};
  tables.insert(tables.end(), extra.begin(), extra.end());
  return sfnt::glyph_font({sfnt::simple_glyph({{0, 0}, {10, 10}, {10, 0}}), square, bowl}, 0, tables);
}

// Character identifiers of the Type 1 glyph names, by name.
std::map<std::string, int> type1_ids_by_name() {
  std::map<std::string, int> ids;
  for (int id = 1; id < 8000; ++id)
    if (const int pos = t1_glyph_name_index(static_cast<uint16_t>(id)); pos > 0)
      if (const char* n = t1_glyph_name_at(pos); n && *n) ids.emplace(n, id);
  return ids;
}

}  // namespace

TEST_F(Render, EngineStatusesAndTheCache) {
  EngineConfig c = engine_config();
  c.row_align = 0;
  c.max_open_files = 3;
  EXPECT_EQ(fx_configure(c), 9);
  EXPECT_EQ(engine_config().max_open_files, 3);
  c.row_align = 5;
  c.max_open_files = 4;
  EXPECT_EQ(fx_configure(c), 1);
  EXPECT_EQ(engine_config().max_open_files, 4);

  RenderedChar* ch = nullptr;
  EXPECT_EQ(fx_get_glyph(65, ch, 0), 53);
  EXPECT_EQ(ch, nullptr);

  const std::string font = write("f.ttf", square_font(1024));
  // A name of 62 characters is taken, 63 refused.
  std::string name62 = (dir.path() / "x").string();
  name62 += std::string(62 - name62.size() - 4, 'n') + ".ttf";
  ASSERT_EQ(name62.size(), 62u);
  fs::copy_file(font, name62);
  FontRequest r = request(name62, 20, 0x2000);
  ASSERT_EQ(fx_set_font(r), 0);
  RenderedChar* first = nullptr;
  ASSERT_EQ(fx_get_glyph(65, first, 0), 0);
  const uint16_t count = cache_current()->char_count;
  RenderedChar* again = nullptr;
  ASSERT_EQ(fx_get_glyph(65, again, 0), 0);
  EXPECT_EQ(again, first);
  EXPECT_EQ(cache_current()->char_count, count);
  std::string name63 = name62.substr(0, name62.size() - 4) + "m.ttf";
  FontRequest longer = request(name63, 20, 0x2000);
  EXPECT_EQ(fx_set_font(longer), 51);

  WidthEntry widths[3];
  EXPECT_EQ(fx_widths(65, 3, 11, widths), 71);
  KernPair pairs[1] = {{65, 66, 0}};
  for (int kind : {0, 1, 7}) EXPECT_EQ(fx_kern_pairs(kind, 1, pairs), 97);
  // A code without a glyph, and an output kind not served.
  EXPECT_EQ(fx_get_glyph(67, ch, 0), 64);
  FontRequest quad = request(font, 20, 0x2000, 2);
  ASSERT_EQ(fx_set_font(quad), 0);
  EXPECT_EQ(fx_get_glyph(65, ch, 0), 953);
  FontRequest odd = request(font, 20, 0x2000, 5);
  ASSERT_EQ(fx_set_font(odd), 0);
  EXPECT_EQ(fx_get_glyph(65, ch, 0), 950);
}

TEST_F(Render, SpacesAreWidthOnlyBuiltOrCached) {
  const fs::path dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!fs::exists(dejavu)) GTEST_SKIP() << "DejaVu fonts not installed";
  FontRequest r = request(dejavu.string(), 30, 0x2000);
  ASSERT_EQ(fx_set_font(r), 0);
  for (int pass = 0; pass < 2; ++pass) {
    RenderedChar* ch = nullptr;
    ASSERT_EQ(fx_get_glyph(32, ch, 0), 607) << pass;
    ASSERT_NE(ch, nullptr);
    EXPECT_EQ(ch->metrics.rows, 0);
    EXPECT_EQ(ch->metrics.row_bytes, 0);
    // 651 of 2048 units.
    EXPECT_EQ(ch->metrics.advance, ((1024 + 651 * 8782) / 2048 * 12500 + 6223) / 12447);
  }
}

// A font with a long glyph-name table opens within the single-byte pool,
// and builds again after the engine is closed and opened anew.
TEST_F(Render, LargeFontInTheDefaultPoolAndAfterARestart) {
  const fs::path dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!fs::exists(dejavu)) GTEST_SKIP() << "DejaVu fonts not installed";
  fx_close();
  set_ceucchk(0);
  ASSERT_EQ(fx_init_pools(), 0);
  ASSERT_EQ(fx_open(), 0);
  for (int run = 0; run < 2; ++run) {
    FontRequest r = request(dejavu.string(), 30, 0x2000);
    ASSERT_EQ(fx_set_font(r), 0) << run;
    RenderedChar* ch = nullptr;
    ASSERT_EQ(fx_get_glyph(65, ch, 0), 0) << run;
    EXPECT_GT(ch->metrics.rows, 15) << run;
    fx_close();
    ASSERT_EQ(fx_open(), 0);
  }
}

TEST_F(Render, RunListsFillAsTheDirectWalk) {
  const fs::path dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
  if (!fs::exists(dejavu)) GTEST_SKIP() << "DejaVu fonts not installed";
  for (int ppem : {12, 40, 90}) {
    FontRequest direct = request(dejavu.string(), ppem, 0x2000);
    FontRequest runs = request(dejavu.string(), ppem, 0x2000);
    runs.flags |= 0x10;
    for (int code : {'A', 'O', 'g', '%', '@'}) {
      RenderedChar* a = nullptr;
      RenderedChar* b = nullptr;
      ASSERT_EQ(fx_set_font(direct), 0);
      ASSERT_EQ(fx_get_glyph(code, a, 0), 0);
      const std::set<Pixel> want = pixels_of(*a);
      ASSERT_EQ(fx_set_font(runs), 0);
      ASSERT_EQ(fx_get_glyph(code, b, 0), 0);
      EXPECT_EQ(pixels_of(*b), want) << ppem << " " << code;
      EXPECT_FALSE(want.empty());
    }
  }
}

TEST_F(Render, TableCopyStyleBitsAndRowAlignment) {
  // A 7-byte table: the next one starts 8 bytes after it.
  const std::string font = write("seven.ttf", square_font(1024, {{"cvt ", std::string(7, '\1')}, {"prep", "\xB0\x01"}}));
  FontRequest r = request(font, 20, 0x2000);
  ASSERT_EQ(fx_set_font(r), 0);
  FontRecord* rec = record(r);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->style, 0);  // no OS/2, PCLT or post
  int32_t size = 0;
  const uint8_t* copy = tt_table_copy(*rec, size);
  ASSERT_NE(copy, nullptr);
  std::map<std::string, std::pair<uint32_t, uint32_t>> entries;
  for (int i = 0; i < (copy[4] << 8 | copy[5]); ++i) {
    const uint8_t* e = copy + 12 + 16 * i;
    auto be = [](const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; };
    entries[std::string(e, e + 4)] = {be(e + 8), be(e + 12)};
  }
  EXPECT_EQ(entries.count("glyf"), 1u);
  EXPECT_EQ(entries["prep"].first, entries["cvt "].first + 8);
  EXPECT_EQ(static_cast<int64_t>(entries["prep"].first) + 4, size);

  // A fixed-pitch font of 2048 units with advance 1229 is pitch 10; a
  // short OS/2 is not read.
  std::string post(32, '\0');
  post[15] = 1;
  std::string mono = square_font(1024, {{"post", post}, {"OS/2", std::string(20, '\xFF')}});
  const size_t hmtx = mono.find("hmtx");
  const uint32_t at = static_cast<uint8_t>(mono[hmtx + 10]) << 8 | static_cast<uint8_t>(mono[hmtx + 11]);
  mono[at] = static_cast<char>(1229 >> 8);
  mono[at + 1] = static_cast<char>(1229 & 0xFF);
  FontRequest m = request(write("mono.ttf", mono), 20, 0x2000);
  ASSERT_EQ(fx_set_font(m), 0);
  ASSERT_NE(record(m), nullptr);
  EXPECT_EQ(record(m)->style, 16);

  // Rows padded to 4 bytes: 33 pixels take 8 bytes, 32 take 4 (a square
  // of 1024 units at 32 and 33 pixels an em is half as wide).
  EngineConfig c = engine_config();
  c.row_align = 4;
  ASSERT_EQ(fx_configure(c), 0);
  for (auto [ppem, bytes] : {std::pair{64, 4}, std::pair{66, 8}}) {
    FontRequest q = request(font, ppem, 0x2000);
    ASSERT_EQ(fx_set_font(q), 0);
    RenderedChar* ch = nullptr;
    ASSERT_EQ(fx_get_glyph(65, ch, 0), 0);
    EXPECT_EQ(ch->metrics.last_col + 1, ppem / 2);
    EXPECT_EQ(ch->metrics.row_bytes, bytes) << ppem;
    EXPECT_EQ(ch->metrics.rows, ppem / 2);
    EXPECT_EQ(pixels_of(*ch).size(), static_cast<size_t>(ppem / 2 * ppem / 2));
  }
}

// A composite whose second component is damaged fails to build, every time
// alike: the glyph bytes read for its components go back to the font pool.
TEST_F(Render, AFailingCompositeGivesItsComponentsBytesBack) {
  const std::string square = sfnt::simple_glyph({{100, 0}, {100, 500}, {600, 500}, {600, 0}});
  sfnt::Bytes composite, damaged;
  composite.u16(0xFFFF).u16(0).u16(0).u16(0).u16(0);
  composite.u16(0x0001 | 0x0002 | 0x0020).u16(2).u16(0).u16(0);
  composite.u16(0x0001 | 0x0002).u16(3).u16(700).u16(0);
  damaged.u16(1).u16(0).u16(0).u16(0).u16(0).u16(3);  // ends before its instruction length
  std::string map0(262, '\0');
  map0[2] = static_cast<char>(262 >> 8);
  map0[3] = static_cast<char>(262 & 0xFF);
  map0[6 + 65] = 1;
  map0[6 + 66] = 2;
  const std::string font = sfnt::glyph_font({sfnt::simple_glyph({{0, 0}, {10, 10}, {10, 0}}), composite.b, square, damaged.b},
                                            0, {{"cmap", sfnt::cmap({{{3, 1}, map0}})}});
  FontRequest r = request(write("composite.ttf", font), 20, 0x2000);
  ASSERT_EQ(fx_set_font(r), 0);
  RenderedChar* ch = nullptr;
  ASSERT_EQ(fx_get_glyph(66, ch, 0), 0);
  EXPECT_EQ(fx_get_glyph(65, ch, 0), 408);
  const int32_t left = mem_budget(1);
  for (int i = 0; i < 50; ++i) ASSERT_EQ(fx_get_glyph(65, ch, 0), 408) << i;
  EXPECT_EQ(mem_budget(1), left);
}

TEST_F(Render, DamagedFilesAreRefused) {
  const std::string good = square_font(1024);
  std::string short_dir = good.substr(0, 12 + 16 * 2);
  std::string past_end = good;
  // glyf's length beyond the file's end.
  const size_t glyf = past_end.find("glyf");
  past_end[glyf + 12] = '\x7F';
  std::string no_glyf_data = good;
  // loca pointing past the end of glyf: the glyph read gives nothing.
  const size_t loca = no_glyf_data.find("loca");
  const uint32_t at = static_cast<uint8_t>(no_glyf_data[loca + 10]) << 8 | static_cast<uint8_t>(no_glyf_data[loca + 11]);
  no_glyf_data[at + 4 + 2] = '\x40';
  // An em of 0 units.
  std::string no_em = good;
  const size_t head = no_em.find("head");
  const uint32_t head_at = static_cast<uint8_t>(no_em[head + 10]) << 8 | static_cast<uint8_t>(no_em[head + 11]);
  no_em[head_at + 18] = no_em[head_at + 19] = '\0';
  struct Case {
    std::string name, bytes;
    uint16_t status;
  } cases[] = {{"short.ttf", short_dir, 413}, {"past.ttf", past_end, 413}, {"tiny.ttf", std::string("\0\1\0\0", 4), 413},
               {"em0.ttf", no_em, 406}};
  for (const Case& k : cases) {
    FontRequest r = request(write(k.name, k.bytes), 20, 0x2000);
    ASSERT_EQ(fx_set_font(r), 0);
    RenderedChar* ch = nullptr;
    EXPECT_EQ(fx_get_glyph(65, ch, 0), k.status) << k.name;
  }
  FontRequest missing = request((dir.path() / "none.ttf").string(), 20, 0x2000);
  ASSERT_EQ(fx_set_font(missing), 0);
  RenderedChar* ch = nullptr;
  EXPECT_EQ(fx_get_glyph(65, ch, 0), 400);
  FontRequest bad = request(write("glyf.ttf", no_glyf_data), 20, 0x2000);
  ASSERT_EQ(fx_set_font(bad), 0);
  EXPECT_EQ(fx_get_glyph(65, ch, 0), 408);
}

TEST_F(Render, OutlineListsOfEveryKind) {
  const std::string font = write("bowl.ttf", square_font(1024));
  struct Want {
    int kind;
    std::set<int> types;
  } wants[] = {{1, {0, 1}}, {3, {0, 1, 3}}};
  for (const Want& w : wants) {
    FontRequest r = request(font, 100, 0x2000, w.kind);
    ASSERT_EQ(fx_set_font(r), 0);
    RenderedChar* ch = nullptr;
    ASSERT_EQ(fx_get_glyph(66, ch, 0), 0) << w.kind;
    ASSERT_EQ(outline_contour_count(*ch), 1);
    OutlineContour c;
    ASSERT_TRUE(outline_contour(*ch, 0, c));
    std::set<int> types(c.types, c.types + c.segments);
    EXPECT_EQ(types, w.types) << w.kind;
    // The record holds exactly what it uses.
    EXPECT_EQ(ch->block_size, c.segments + 8 * c.points + (10 + 3) + 10) << w.kind;
    if (w.kind == 3) {
      // One quadratic of two off-curve points becomes two cubics, and the
      // contour (flag 0) is reversed once.
      EXPECT_EQ(std::count(c.types, c.types + c.segments, 3), 2);
      EXPECT_EQ(c.flag, 1);
    } else {
      EXPECT_GT(c.segments, 4);
      EXPECT_EQ(c.xy[0], c.xy[2 * c.points - 2]);
    }
  }
}

#ifdef HAVE_FREETYPE
// The pixels of a set with a neighbour outside it.
size_t edge_pixels(const std::set<Pixel>& s) {
  size_t n = 0;
  for (auto [x, y] : s)
    n += !s.count({x - 1, y}) || !s.count({x + 1, y}) || !s.count({x, y - 1}) || !s.count({x, y + 1});
  return n;
}

// The set pixels of FreeType's monochrome bitmap of a glyph, placed as
// pixels_of places ours.
std::set<Pixel> mono_pixels(FT_GlyphSlot glyph) {
  const FT_Bitmap& b = glyph->bitmap;
  std::set<Pixel> out;
  for (unsigned y = 0; y < b.rows; ++y)
    for (unsigned x = 0; x < b.width; ++x)
      if (b.buffer[y * b.pitch + x / 8] & (0x80 >> (x % 8)))
        out.insert({glyph->bitmap_left + static_cast<int>(x), glyph->bitmap_top - static_cast<int>(y)});
  return out;
}

// True when our hinted outline has FreeType's points, in the same place.
bool same_outline(const TtFittedOutline& f, const FT_Outline& o) {
  bool same = f.contours == o.n_contours && f.points == o.n_points;
  for (int32_t p = 0; same && p < f.points; ++p)
    same = f.x[p] - f.origin() == o.points[p].x && f.y[p] == o.points[p].y;
  return same;
}

// True when every edge of the outline is horizontal or vertical.
bool straight_axes(const FT_Outline& o) {
  for (int c = 0, first = 0; c < o.n_contours; first = o.contours[c++] + 1)
    for (int p = first; p <= o.contours[c]; ++p) {
      const int q = p == o.contours[c] ? first : p + 1;
      if (!(o.tags[p] & 1) || (o.points[p].x != o.points[q].x && o.points[p].y != o.points[q].y)) return false;
    }
  return true;
}

// Bitmaps of the DejaVu fonts at sizes without the dropout pass, wherever
// the hinted outlines agree with FreeType's: glyphs of horizontal and
// vertical edges have FreeType's monochrome pixels at the same place.
// Curves are flattened to within about a sixteenth of a pixel, and a pixel
// centre exactly on a left edge stays outside (FreeType takes it), so
// other glyphs may differ in at most an eighth of their edge pixels.
TEST_F(Render, DejaVuBitmapsAgainstFreeType) {
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_UInt version = 35;
  ASSERT_EQ(FT_Property_Set(lib, "truetype", "interpreter-version", &version), 0);
  int compared = 0, skipped = 0, exact = 0;
  const bool any = each_dejavu_face(lib, [&](const std::string& name, const std::string& file, FT_Face face) {
    bool opened = false;
    TtMemoryInstance scaler = TtMemoryInstance::from_file(file, opened);
    ASSERT_TRUE(opened);
    ASSERT_EQ(scaler.open_font(3, 1), 0);
    for (int ppem : {77, 120}) {
      FontRequest r = request(file, ppem, 0x2000);
      ASSERT_EQ(fx_set_font(r), 0);
      ASSERT_EQ(scaler.set_ppem(ppem), 0);
      ASSERT_EQ(FT_Set_Char_Size(face, 0, ppem * 64, 72, 72), 0);
      for (unsigned code = 33; code < 256; code += 7) {
        const FT_UInt g = FT_Get_Char_Index(face, code);
        if (g == 0 || (code >= 127 && code < 160)) continue;
        const std::string where = name + " ppem " + std::to_string(ppem) + " code " + std::to_string(code);
        ASSERT_EQ(FT_Load_Glyph(face, g, FT_LOAD_TARGET_MONO), 0) << where;
        ASSERT_EQ(scaler.fit(static_cast<int>(g), true), 0) << where;
        const TtFittedOutline f = scaler.outline();
        const FT_Outline& o = face->glyph->outline;
        if (!same_outline(f, o)) {
          ++skipped;
          continue;
        }
        ASSERT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO), 0) << where;
        const std::set<Pixel> want = mono_pixels(face->glyph);
        RenderedChar* ch = nullptr;
        ASSERT_EQ(fx_get_glyph(static_cast<int>(code), ch, 0), 0) << where;
        const std::set<Pixel> got = pixels_of(*ch);
        size_t differ = 0;
        for (const Pixel& p : got) differ += !want.count(p);
        for (const Pixel& p : want) differ += !got.count(p);
        EXPECT_LE(differ, std::max<size_t>(2, edge_pixels(want) / 8)) << where;
        exact += differ == 0;
        if (straight_axes(o)) {
          EXPECT_EQ(differ, 0u) << where;
        }
        ++compared;
      }
    }
  });
  FT_Done_FreeType(lib);
  if (!any) GTEST_SKIP() << "DejaVu fonts are not installed";
  EXPECT_GT(compared, 4 * skipped);
  EXPECT_GT(exact, compared / 4);
}

// The bitmap's box holds every column the fill inks: where the hinted
// outline is FreeType's, the right-most column FreeType inks lies inside
// the bitmap (the box is sized with the half pixel on both axes), and the
// box is no wider than FreeType's bitmap plus one blank column.
TEST_F(Render, DejaVuBitmapBoxesHoldTheRightMostInkedColumn) {
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_UInt version = 35;
  ASSERT_EQ(FT_Property_Set(lib, "truetype", "interpreter-version", &version), 0);
  int compared = 0;
  const bool any = each_dejavu_face(lib, [&](const std::string& name, const std::string& file, FT_Face face) {
    bool opened = false;
    TtMemoryInstance scaler = TtMemoryInstance::from_file(file, opened);
    ASSERT_TRUE(opened);
    ASSERT_EQ(scaler.open_font(3, 1), 0);
    for (int ppem : {48, 96, 128}) {
      FontRequest r = request(file, ppem, 0x2000);
      ASSERT_EQ(fx_set_font(r), 0);
      ASSERT_EQ(scaler.set_ppem(ppem), 0);
      ASSERT_EQ(FT_Set_Char_Size(face, 0, ppem * 64, 72, 72), 0);
      for (unsigned code = 33; code < 127; ++code) {
        const FT_UInt g = FT_Get_Char_Index(face, code);
        if (g == 0) continue;
        const std::string where = name + " ppem " + std::to_string(ppem) + " code " + std::to_string(code);
        ASSERT_EQ(FT_Load_Glyph(face, g, FT_LOAD_TARGET_MONO), 0) << where;
        ASSERT_EQ(scaler.fit(static_cast<int>(g), true), 0) << where;
        const TtFittedOutline f = scaler.outline();
        const FT_Outline& o = face->glyph->outline;
        if (!same_outline(f, o)) continue;
        ASSERT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO), 0) << where;
        const FT_Bitmap& b = face->glyph->bitmap;
        int right = INT32_MIN;
        for (unsigned y = 0; y < b.rows; ++y)
          for (unsigned x = 0; x < b.width; ++x)
            if (b.buffer[y * b.pitch + x / 8] & (0x80 >> (x % 8)))
              right = std::max(right, face->glyph->bitmap_left + static_cast<int>(x));
        if (right == INT32_MIN) continue;
        RenderedChar* ch = nullptr;
        ASSERT_EQ(fx_get_glyph(static_cast<int>(code), ch, 0), 0) << where;
        const int last = ch->metrics.origin_x / 16 + ch->metrics.last_col;
        EXPECT_GE(last, right) << where;
        EXPECT_LE(last, face->glyph->bitmap_left + static_cast<int>(b.width)) << where;
        ++compared;
      }
    }
  });
  FT_Done_FreeType(lib);
  if (!any) GTEST_SKIP() << "DejaVu fonts are not installed";
  EXPECT_GT(compared, 200);
}

// Hinted Type 1 bitmaps of the URW fonts over printable ASCII against
// FreeType's hinted monochrome ones, as a loose bound that both grid
// fittings meet: the advance widths are the font's, each glyph's box lies
// within two pixels of FreeType's on every side, and wherever FreeType sets
// a pixel ours sets one within two pixels of it. (The two differ by whole
// rows and columns where their rules differ: the first stem-snap window
// that holds a stem decides its width here, so Nimbus Sans's 3.5-pixel bars
// of "z" at 48 pixels take 3 rows, FreeType's 4; equally spaced stems keep
// the first gap. How many pixels agree is measured by the glyph_render
// bench, not asserted.)
TEST_F(Render, UrwType1HintedBitmapsAgainstFreeType) {
  const std::pair<const char*, int> cases[] = {
      {"NimbusSans-Regular.t1", 24}, {"NimbusSans-Regular.t1", 48},  {"NimbusSans-Regular.t1", 100},
      {"NimbusRoman-Regular.t1", 24}, {"NimbusRoman-Regular.t1", 48}, {"NimbusRoman-Regular.t1", 100},
      {"C059-Roman.t1", 14},
  };
  for (const auto& c : cases)
    if (!fs::exists(kUrw / c.first)) GTEST_SKIP() << "fonts-urw-base35 not installed";
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  const std::map<std::string, int> ids = type1_ids_by_name();
  constexpr int kNear = 2;
  for (const auto& [file, ppem] : cases) {
    const fs::path font = kUrw / file;
    const std::string at = std::string(file) + " at " + std::to_string(ppem);
    FT_Face face;
    ASSERT_EQ(FT_New_Face(lib, font.c_str(), 0, &face), 0) << at;
    FontRequest r = request(font.string(), ppem, 0x1000);
    ASSERT_EQ(fx_set_font(r), 0) << at;
    ASSERT_EQ(FT_Set_Char_Size(face, 0, ppem * 64, 72, 72), 0) << at;
    int glyphs = 0;
    for (unsigned code = 33; code < 127; ++code) {
      const FT_UInt g = FT_Get_Char_Index(face, code);
      char name[64] = "";
      if (g == 0 || FT_Get_Glyph_Name(face, g, name, sizeof name) != 0 || !ids.count(name)) continue;
      const std::string where = at + " " + name;
      ASSERT_EQ(FT_Load_Glyph(face, g, FT_LOAD_NO_SCALE), 0) << where;
      const long units = face->glyph->advance.x;
      ASSERT_EQ(FT_Load_Glyph(face, g, FT_LOAD_TARGET_MONO), 0) << where;
      ASSERT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO), 0) << where;
      const std::set<Pixel> want = mono_pixels(face->glyph);
      RenderedChar* ch = nullptr;
      ASSERT_EQ(fx_get_glyph(ids.at(name), ch, 0), 0) << where;
      const std::set<Pixel> got = pixels_of(*ch);
      const long em = face->units_per_EM;
      EXPECT_NEAR(ch->metrics.advance, ((units * 8782 + em / 2) / em * 12500 + 6223) / 12447, 1) << where;
      ASSERT_FALSE(got.empty()) << where;
      const auto box = [](const std::set<Pixel>& px) {
        std::array<int, 4> b{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (auto [x, y] : px) b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x), std::max(b[3], y)};
        return b;
      };
      const auto ours = box(got), theirs = box(want);
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(ours[k], theirs[k], kNear) << where << " box side " << k;
      int bare = 0;
      for (auto [x, y] : want) {
        bool near = false;
        for (int dx = -kNear; dx <= kNear && !near; ++dx)
          for (int dy = -kNear; dy <= kNear && !near; ++dy) near = got.count({x + dx, y + dy}) > 0;
        bare += !near;
      }
      // At most a hairline's lone tip.
      EXPECT_LE(bare, 1) << where << ": FreeType's pixels with no ink of ours near them";
      ++glyphs;
    }
    FT_Done_Face(face);
    EXPECT_GT(glyphs, 90) << at;
  }
  FT_Done_FreeType(lib);
}

// Type 1 bitmaps of the URW fonts from 24 to 100 pixels an em: FreeType's
// unhinted box within one pixel at small sizes. The stems here are
// snapped to whole pixels, so a glyph of several stems may be a pixel
// narrower for each (up to ppem / 30 pixels), and the pixel counts follow
// FreeType's unhinted ones only roughly: within 10 % from 50 pixels an em
// on (the three 4.2-pixel stems of Nimbus Sans's "m" at 50 pixels take 4
// each, on flat tops at the font's height).
TEST_F(Render, UrwType1BitmapsAgainstFreeType) {
  const fs::path font = kUrw / "NimbusSans-Regular.t1", roman = kUrw / "NimbusRoman-Regular.t1";
  if (!fs::exists(font) || !fs::exists(roman)) GTEST_SKIP() << "fonts-urw-base35 not installed";
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  const std::map<std::string, int> ids = type1_ids_by_name();
  int compared = 0;
  for (const fs::path& file : {font, roman}) {
    FT_Face face;
    ASSERT_EQ(FT_New_Face(lib, file.c_str(), 0, &face), 0);
    for (int ppem : {24, 50, 100}) {
      FontRequest r = request(file.string(), ppem, 0x1000);
      ASSERT_EQ(fx_set_font(r), 0);
      ASSERT_EQ(FT_Set_Char_Size(face, 0, ppem * 64, 72, 72), 0);
      for (const char* name : {"A", "B", "O", "a", "e", "g", "m", "s", "five", "ampersand", "Q", "W"}) {
        const std::string where = file.filename().string() + " ppem " + std::to_string(ppem) + " " + name;
        const FT_UInt g = FT_Get_Name_Index(face, const_cast<char*>(name));
        ASSERT_NE(g, 0u) << where;
        ASSERT_EQ(FT_Load_Glyph(face, g, FT_LOAD_NO_HINTING), 0) << where;
        ASSERT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO), 0) << where;
        const FT_Bitmap& b = face->glyph->bitmap;
        RenderedChar* ch = nullptr;
        ASSERT_EQ(fx_get_glyph(ids.at(name), ch, 0), 0) << where;
        const std::set<Pixel> got = pixels_of(*ch);
        int x0 = INT32_MAX, x1 = INT32_MIN, y0 = INT32_MAX, y1 = INT32_MIN;
        for (auto [x, y] : got) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        const int near = std::max(1, ppem / 30);
        EXPECT_NEAR(x0, face->glyph->bitmap_left, near) << where;
        EXPECT_NEAR(x1, face->glyph->bitmap_left + static_cast<int>(b.width) - 1, near) << where;
        EXPECT_NEAR(y1, face->glyph->bitmap_top, near) << where;
        EXPECT_NEAR(y0, face->glyph->bitmap_top - static_cast<int>(b.rows) + 1, near) << where;
        if (ppem >= 50) {
          const double unhinted = static_cast<double>(mono_pixels(face->glyph).size());
          EXPECT_NEAR(static_cast<double>(got.size()), unhinted, 0.1 * unhinted) << where;
        }
        ++compared;
      }
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  EXPECT_GT(compared, 0);
}
// The enclosed white regions (closed counters: white joined across edges
// only) and the separate pieces of ink (joined across corners too) of a
// set of pixels.
std::pair<int, int> counters_and_pieces(const std::set<Pixel>& ink) {
  if (ink.empty()) return {0, 0};
  int x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
  for (auto [x, y] : ink) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  // A blank border, so that all white outside the glyph is one region.
  --x0, --y0, ++x1, ++y1;
  std::set<Pixel> seen;
  const auto flood = [&](Pixel from, bool inked, bool corners) {
    std::vector<Pixel> todo{from};
    seen.insert(from);
    while (!todo.empty()) {
      const auto [x, y] = todo.back();
      todo.pop_back();
      for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) {
          const Pixel q{x + dx, y + dy};
          if ((dx == 0 && dy == 0) || (!corners && dx != 0 && dy != 0)) continue;
          if (q.first < x0 || q.first > x1 || q.second < y0 || q.second > y1) continue;
          if (ink.count(q) == static_cast<size_t>(inked) && seen.insert(q).second) todo.push_back(q);
        }
    }
  };
  flood({x0, y0}, false, false);
  int counters = 0, pieces = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if (!seen.count({x, y})) {
        const bool inked = ink.count({x, y}) > 0;
        (inked ? pieces : counters) += 1;
        flood({x, y}, inked, inked);
      }
  return {counters, pieces};
}

// The top row of the piece of ink that holds the lowest pixel: a letter's
// body, without the dot of an i.
int body_top(const std::set<Pixel>& ink) {
  if (ink.empty()) return INT32_MIN;
  Pixel low = *ink.begin();
  for (const Pixel& p : ink)
    if (p.second < low.second) low = p;
  std::set<Pixel> seen{low};
  std::vector<Pixel> todo{low};
  int top = low.second;
  while (!todo.empty()) {
    const auto [x, y] = todo.back();
    todo.pop_back();
    top = std::max(top, y);
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        if (ink.count({x + dx, y + dy}) && seen.insert({x + dx, y + dy}).second) todo.push_back({x + dx, y + dy});
  }
  return top;
}

// Lower-case letters at the sizes of map labels keep their counters open
// and their dots apart: FreeType's hinted and unhinted monochrome bitmaps
// are a loose bound (no more closed counters than the larger of their two
// counts, no fewer pieces of ink than the smaller, a body no taller than
// the taller of theirs), not a pixel target.
// Serif feet on the baseline and the tops of arches are placed by edge
// hints there, and must not be stretched into whole rows that close the
// counters of n, m, h and k or join the dot of an i to its stem. The bowl
// of an a is hinted by a hint set of its own, which must not keep the top
// stem of the set before it (that stem squeezed the bowl into the
// terminal). Where FreeType fills a counter the letter has (the bowl of a
// or the loop of g at the smallest sizes), showing it is no fault: the
// counters of the letter's outline, drawn large, bound the count as well.
// Left out are the cases where, at x-heights of 4 to 7 pixels, the strokes
// made whole pixels leave no free row between the terminal of an a or the
// hook of a g and the bowl, and the ear of C059's g a row high.
TEST_F(Render, UrwType1SmallLettersKeepTheirCounters) {
  const char* const fonts[] = {"NimbusRoman-Regular.t1", "NimbusRoman-Bold.t1", "C059-Roman.t1",
                               "NimbusSans-Regular.t1"};
  for (const char* f : fonts)
    if (!fs::exists(kUrw / f)) GTEST_SKIP() << "fonts-urw-base35 not installed";
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  const std::map<std::string, int> ids = type1_ids_by_name();
  const std::set<std::tuple<std::string, int, char>> left_out = {
      {"NimbusSans-Regular.t1", 10, 'a'}, {"NimbusSans-Regular.t1", 10, 'g'}, {"NimbusRoman-Bold.t1", 13, 'a'},
      {"C059-Roman.t1", 12, 'a'},         {"C059-Roman.t1", 8, 'g'},          {"C059-Roman.t1", 13, 'g'}};
  const std::string letters = "abdeghikmnopqu";
  const auto dump = [](const std::set<Pixel>& px) {
    int x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    for (auto [x, y] : px) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    std::string out;
    for (int y = y1; y >= y0; --y) {
      out += "\n  ";
      for (int x = x0; x <= x1; ++x) out += px.count({x, y}) ? '#' : '.';
    }
    return out;
  };
  for (const char* file : fonts) {
    const fs::path font = kUrw / file;
    FT_Face face;
    ASSERT_EQ(FT_New_Face(lib, font.c_str(), 0, &face), 0) << file;
    std::map<char, int> designed;  // counters of each letter's outline
    ASSERT_EQ(FT_Set_Char_Size(face, 0, 100 * 64, 72, 72), 0) << file;
    for (const char letter : letters) {
      const std::string name(1, letter);
      ASSERT_EQ(FT_Load_Glyph(face, FT_Get_Name_Index(face, const_cast<char*>(name.c_str())), FT_LOAD_NO_HINTING), 0);
      ASSERT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO), 0) << file << " " << name;
      designed[letter] = counters_and_pieces(mono_pixels(face->glyph)).first;
    }
    for (int ppem : {8, 10, 11, 12, 13, 14}) {
      FontRequest r = request(font.string(), ppem, 0x1000);
      ASSERT_EQ(fx_set_font(r), 0) << file;
      ASSERT_EQ(FT_Set_Char_Size(face, 0, ppem * 64, 72, 72), 0) << file;
      for (const char letter : letters) {
        const std::string name(1, letter);
        const std::string where = std::string(file) + " at " + std::to_string(ppem) + " " + name;
        if (left_out.count({file, ppem, letter})) continue;
        const FT_UInt g = FT_Get_Name_Index(face, const_cast<char*>(name.c_str()));
        ASSERT_NE(g, 0u) << where;
        std::set<Pixel> theirs[2];
        for (int k = 0; k < 2; ++k) {
          ASSERT_EQ(FT_Load_Glyph(face, g, k == 0 ? FT_LOAD_TARGET_MONO : FT_LOAD_NO_HINTING), 0) << where;
          ASSERT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO), 0) << where;
          theirs[k] = mono_pixels(face->glyph);
        }
        RenderedChar* ch = nullptr;
        ASSERT_EQ(fx_get_glyph(ids.at(name), ch, 0), 0) << where;
        const std::set<Pixel> ours = pixels_of(*ch);
        const auto [counters, pieces] = counters_and_pieces(ours);
        const auto hinted = counters_and_pieces(theirs[0]), unhinted = counters_and_pieces(theirs[1]);
        const std::string shown =
            dump(ours) + "\nFreeType's hinted:" + dump(theirs[0]) + "\nunhinted:" + dump(theirs[1]);
        EXPECT_LE(counters, std::max({hinted.first, unhinted.first, designed[letter]}))
            << where << ": closed counters" << shown;
        EXPECT_GE(pieces, std::min(hinted.second, unhinted.second)) << where << ": pieces of ink" << shown;
        EXPECT_LE(body_top(ours), std::max(body_top(theirs[0]), body_top(theirs[1])))
            << where << ": body above FreeType's" << shown;
      }
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
}

// Composites whose components are scaled, mirrored or turned, and
// composites of such composites, against FreeType's monochrome bitmaps as
// a loose bound: ours agree with its hinted or its unhinted bitmap in most
// of their pixels, stand within two pixels of it on every side and have no
// hole where both of its bitmaps are solid (the variable font's glyphs
// overlap their contours, which the non-zero winding rule fills). Each
// font's plain glyphs are rows as well, as the yardstick of the bound.
// AdobeVFPrototype is shipped under the SIL Open Font License (the notice
// and the licence are in AdobeVFPrototype-OFL.txt beside it).
TEST_F(Render, TransformedCompositesAgainstFreeType) {
  const std::string noto = "/usr/share/fonts/truetype/noto/NotoSansMono-Regular.ttf";
  const std::string proto = testsupport::data("fonts/AdobeVFPrototype.ttf").string();
  const struct {
    const std::string& file;
    int ppem;
    unsigned code;
    const char* what;
  } cases[] = {
      {noto, 100, 0x02C2, "a turned composite of a composite"},
      {noto, 100, 0x02B4, "a scaled composite of a mirrored composite"},
      {noto, 100, 0x02B6, "a scaled composite of a mirrored composite"},
      {noto, 100, 0x1D44, "a scaled composite of a turned composite"},
      {noto, 100, 'a', "a plain glyph"},
      {proto, 24, ']', "'[' turned half round"},
      {proto, 24, '}', "'{' turned half round"},
      {proto, 24, ')', "'(' turned half round"},
      {proto, 24, '\\', "'/' mirrored"},
      {proto, 24, '[', "a plain glyph"},
      {proto, 60, ']', "'[' turned half round, its bars over its stem"},
      {proto, 60, '[', "a plain glyph, its bars over its stem"},
  };
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  // FreeType's own TrueType hinting (not its automatic hinter), which
  // rounds a component's offset to the grid in x and y as the format asks.
  FT_UInt version = 35;
  ASSERT_EQ(FT_Property_Set(lib, "truetype", "interpreter-version", &version), 0);
  std::string missing;
  for (const auto& c : cases) {
    const std::string where = fs::path(c.file).filename().string() + " ppem " + std::to_string(c.ppem) + " U+" +
                              [&] { char h[8]; std::snprintf(h, sizeof h, "%04X", c.code); return std::string(h); }() +
                              " (" + c.what + ")";
    if (!fs::exists(c.file)) {
      missing = c.file;
      continue;
    }
    FT_Face face;
    ASSERT_EQ(FT_New_Face(lib, c.file.c_str(), 0, &face), 0) << where;
    ASSERT_EQ(FT_Set_Char_Size(face, 0, c.ppem * 64, 72, 72), 0) << where;
    const FT_UInt g = FT_Get_Char_Index(face, c.code);
    ASSERT_NE(g, 0u) << where;
    std::set<Pixel> theirs[2];
    for (int k = 0; k < 2; ++k) {
      ASSERT_EQ(FT_Load_Glyph(face, g, k == 0 ? FT_LOAD_TARGET_MONO | FT_LOAD_NO_AUTOHINT : FT_LOAD_NO_HINTING), 0) << where;
      ASSERT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO), 0) << where;
      theirs[k] = mono_pixels(face->glyph);
    }
    FT_Done_Face(face);
    FontRequest r = request(c.file, c.ppem, 0x2000);
    ASSERT_EQ(fx_set_font(r), 0) << where;
    RenderedChar* ch = nullptr;
    ASSERT_EQ(fx_get_glyph(static_cast<int>(c.code), ch, 0), 0) << where;
    const std::set<Pixel> ours = pixels_of(*ch);
    const auto box = [](const std::set<Pixel>& s) {
      std::array<int, 4> b{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
      for (auto [x, y] : s) b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x), std::max(b[3], y)};
      return b;
    };
    double best = 0;
    int off = INT32_MAX;
    for (const std::set<Pixel>& t : theirs) {
      size_t both = 0;
      for (const Pixel& p : ours) both += t.count(p);
      const size_t either = ours.size() + t.size() - both;
      best = std::max(best, either ? static_cast<double>(both) / either : 0.0);
      const std::array<int, 4> a = box(ours), b = box(t);
      int worst = 0;
      for (int s = 0; s < 4; ++s) worst = std::max(worst, std::abs(a[s] - b[s]));
      off = std::min(off, worst);
    }
    EXPECT_GE(best, 0.85) << where << ": the share of pixels ours and FreeType's have in common";
    // Solid in both of FreeType's bitmaps, with its four neighbours.
    size_t holes = 0;
    for (const Pixel& p : theirs[0]) {
      const auto [x, y] = p;
      bool solid = true;
      for (const Pixel& q : {p, Pixel{x - 1, y}, Pixel{x + 1, y}, Pixel{x, y - 1}, Pixel{x, y + 1}})
        solid = solid && theirs[0].count(q) && theirs[1].count(q);
      holes += solid && !ours.count(p);
    }
    EXPECT_EQ(holes, 0u) << where << ": pixels solid in FreeType's bitmaps and empty in ours";
    EXPECT_LE(off, 2) << where << ": pixels between our box and FreeType's";
  }
  FT_Done_FreeType(lib);
  if (!missing.empty()) GTEST_SKIP() << missing << " is not installed (fonts-noto-mono)";
}
#else
FREETYPE_ABSENT_TEST(TEST_F, Render, DejaVuBitmapsAgainstFreeType)
FREETYPE_ABSENT_TEST(TEST_F, Render, DejaVuBitmapBoxesHoldTheRightMostInkedColumn)
FREETYPE_ABSENT_TEST(TEST_F, Render, UrwType1BitmapsAgainstFreeType)
FREETYPE_ABSENT_TEST(TEST_F, Render, UrwType1SmallLettersKeepTheirCounters)
FREETYPE_ABSENT_TEST(TEST_F, Render, TransformedCompositesAgainstFreeType)
#endif

// The driver's rows are the engine's pixels: glyphs of widths on and off a
// byte's edge, listed by `glyph_dump bitmap` and read back, against the
// same characters built in process.
TEST_F(Render, DriverRowsAreTheEnginesPixels) {
  const std::string d = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!fs::exists(d)) GTEST_SKIP() << "DejaVu Sans not installed";
  const std::vector<int> codes{87, 109, 105, 64, 46};
  for (int ppem : {9, 48, 131}) {
    std::vector<std::string> argv{testsupport::bin("glyph_dump").string(), "bitmap", d, std::to_string(ppem)};
    for (int code : codes) argv.push_back(std::to_string(code));
    const testsupport::RunResult run = testsupport::run(argv, dir.path());
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::map<int, std::set<Pixel>> listed;
    std::istringstream in(run.out);
    std::string line;
    while (std::getline(in, line)) {
      int code = 0, left = 0, top = 0, width = 0, rows = 0, adv = 0;
      ASSERT_EQ(std::sscanf(line.c_str(), "glyph %d left %d top %d width %d rows %d adv %d", &code, &left, &top,
                            &width, &rows, &adv),
                6)
          << line;
      std::set<Pixel>& px = listed[code];
      for (int r = 0; r < rows; ++r) {
        ASSERT_TRUE(std::getline(in, line));
        ASSERT_EQ(static_cast<int>(line.size()), width) << code;
        for (int x = 0; x < width; ++x)
          if (line[x] == '#') px.insert({left + x, top - r});
      }
    }
    FontRequest r = request(d, ppem, 0x2000);
    ASSERT_EQ(fx_set_font(r), 0);
    for (int code : codes) {
      RenderedChar* c = nullptr;
      ASSERT_EQ(fx_get_glyph(code, c, 0), 0) << code;
      EXPECT_EQ(listed[code], pixels_of(*c)) << "ppem " << ppem << " code " << code;
    }
  }
}

TEST(RenderTool, BitmapAndType1Listings) {
  const fs::path dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const fs::path urw = kUrw / "NimbusSans-Regular.t1";
  if (!fs::exists(dejavu) || !fs::exists(urw)) GTEST_SKIP() << "fonts not installed";
  testsupport::TempDir dir("glyph_dump");
  auto run = [&](const std::vector<std::string>& args, std::string& out) {
    std::vector<std::string> argv{testsupport::bin("glyph_dump").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    const testsupport::RunResult r = testsupport::run(argv, dir.path());
    out = r.out + r.err;
    return r.exit_code;
  };
  std::string out;
  const std::string d = dejavu.string(), u = urw.string();
  ASSERT_EQ(run({"bitmap", d, "12", "108", "32"}, out), 0) << out;
  EXPECT_EQ(out.substr(0, out.find('\n')), "glyph 108 left 1 top 10 width 1 rows 10 adv 2450");
  std::string rows;
  for (int i = 0; i < 10; ++i) rows += "#\n";
  EXPECT_NE(out.find("\n" + rows + "glyph 32 left 0 top 0 width 0 rows 0 adv 2804\n"), std::string::npos) << out;
  ASSERT_EQ(run({"t1", u, "--charstring", "A"}, out), 0) << out;
  EXPECT_EQ(out.substr(0, out.find('\n')), "\t17 667 hsbw");
  ASSERT_EQ(run({"t1", u, "--widths"}, out), 0) << out;
  EXPECT_NE(out.find("\nB 667\n"), std::string::npos);
  struct Bad {
    std::vector<std::string> args;
    std::string message;
  } bad[] = {{{"bitmap", d, "0", "65"}, "not a size in pixels"},
             {{"bitmap", d, "12", "--kind", "2", "65"}, "not an output kind"},
             {{"bitmap", "/nonexistent.ttf", "12", "65"}, "cannot open font"},
             {{"bitmap", d, "12", "1"}, "character 1 not built (status 64)"},
             {{"t1", u, "--charstring", "nosuchglyph"}, "no glyph nosuchglyph"},
             {{"t1", d, "--widths"}, "not a Type 1 font"}};
  for (const Bad& b : bad) {
    EXPECT_NE(run(b.args, out), 0) << b.args[0];
    EXPECT_NE(out.find(b.message), std::string::npos) << b.message << ": " << out;
  }
}
