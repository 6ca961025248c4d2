// TrueType glyph loading: simple, empty, damaged and composite glyphs from
// small fonts written here, and the unhinted outlines of the DejaVu fonts
// against FreeType.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "fonts/truetype/tt_instance.h"
#include "font_files.h"
#include "sfnt_writer.h"
#include "support/test_support.h"


using namespace testsupport;
using sfnt::Bytes;

namespace {

struct Outline {
  int status;
  std::vector<std::pair<int, int>> points;  // with the four phantom points
  int contours;
};

// The outline of one glyph fit, or of the last of several fits in a row.
Outline fit(const std::string& font, std::vector<int> glyphs, int ppem = 2048, bool hint = false) {
  TtMemoryInstance f(font);
  Outline o{f.open_font(0xFFFF, 0), {}, 0};
  if (o.status == 0) o.status = f.set_ppem(ppem);
  for (int glyph : glyphs)
    if (o.status == 0 || glyph == glyphs.back()) o.status = f.fit(glyph, hint);
  if (o.status) return o;
  TtKey& k = f.key();
  const auto* cx = reinterpret_cast<const int32_t*>(k.blocks[3] + k.layout[1].cx);
  const auto* cy = reinterpret_cast<const int32_t*>(k.blocks[3] + k.layout[1].cy);
  for (int32_t i = 0; i < k.zones[1].points; ++i) o.points.emplace_back(cx[i] / 64, cy[i] / 64);
  o.contours = k.zones[1].contours;
  return o;
}

Outline fit(const std::string& font, int glyph, int ppem = 2048, bool hint = false) {
  return fit(font, std::vector<int>{glyph}, ppem, hint);
}

// Component records: flags, glyph, a1, a2 and, with WE_HAVE_A_SCALE, the
// 2.14 scale.
std::string composite(const std::vector<std::tuple<int, int, int, int>>& parts, int scale = 0x4000) {
  Bytes g;
  g.u16(0xFFFF).u16(0).u16(0).u16(0).u16(0);
  for (size_t i = 0; i < parts.size(); ++i) {
    auto [flags, glyph, a1, a2] = parts[i];
    g.u16(flags | 0x0001 | (i + 1 < parts.size() ? 0x0020 : 0)).u16(glyph).u16(a1).u16(a2);
    if (flags & 0x0008) g.u16(scale);
  }
  return g.b;
}

// The font with a 16-bit field of one of its tables set.
std::string patched(std::string font, const std::string& tag, size_t offset, int value) {
  const size_t entry = font.find(tag);
  const size_t at = (static_cast<uint8_t>(font[entry + 10]) << 8 | static_cast<uint8_t>(font[entry + 11])) + offset;
  font[at] = static_cast<char>(value >> 8);
  font[at + 1] = static_cast<char>(value);
  return font;
}

std::string with_depth(const std::string& font, int depth) { return patched(font, "maxp", 30, depth); }

}  // namespace

TEST(TtGlyph, SimpleEmptyAndDamaged) {
  const std::string tri = sfnt::simple_glyph({{100, 0}, {500, 0}, {300, 400}});
  Bytes two_contours;
  two_contours.raw(sfnt::simple_glyph({{100, 0}, {500, 0}, {300, 400}}, 20));  // 20 contours > maxContours 4
  Bytes bad;
  bad.u16(0xFFFE).u16(0).u16(0).u16(0).u16(0);
  const std::string font = sfnt::glyph_font({tri, "", bad.b, two_contours.b, tri.substr(0, 16)});
  // At 2048 ppem one font unit is one pixel.
  Outline o = fit(font, 0);
  ASSERT_EQ(o.status, 0);
  EXPECT_EQ(o.contours, 1);
  EXPECT_EQ(o.points, (std::vector<std::pair<int, int>>{{100, 0}, {500, 0}, {300, 400}, {0, 0}, {1000, 0}, {0, 0}, {100, 0}}));
  o = fit(font, 1);  // loca length 0
  ASSERT_EQ(o.status, 0);
  EXPECT_EQ(o.contours, 1);
  EXPECT_EQ(o.points.size(), 5u);
  EXPECT_EQ(o.points[0], std::make_pair(0, 0));
  EXPECT_EQ(o.points[2], std::make_pair(1000, 0));
  EXPECT_EQ(fit(font, 2).status, TT_GLYPH_FORMAT);
  EXPECT_EQ(fit(font, 3).status, TT_GLYPH_CONTOURS);
  EXPECT_EQ(fit(font, 4).status, TT_TABLE_MISSING);  // shorter than its coordinates
  // Cut anywhere (header, end points, instructions, flags, coordinates),
  // the glyph fails without a read past its bytes.
  const std::string program = sfnt::simple_glyph({{100, 0}, {500, 0}, {300, 400}}, 1, {0x01, 0x01});
  for (size_t cut = 1; cut < program.size(); ++cut)
    EXPECT_EQ(fit(sfnt::glyph_font({program.substr(0, cut)}), 0).status, TT_TABLE_MISSING) << cut;
}

TEST(TtGlyph, Composites) {
  const std::string tri = sfnt::simple_glyph({{100, 0}, {500, 0}, {300, 400}});
  const std::string square = sfnt::simple_glyph({{0, 0}, {200, 0}, {200, 200}, {0, 200}});
  const std::string font = sfnt::glyph_font({
      tri, square,
      composite({{0x0002, 0, 0, 0}, {0x0002 | 0x0200, 1, 1000, 50}}),  // xy offsets, USE_MY_METRICS
      composite({{0x0002, 0, 0, 0}, {0x0000, 1, 2, 3}}),               // point matching: 3 onto 2
      composite({{0x0002, 0, 0, 0}, {0x0000, 1, 9, 0}}),               // a point not loaded
      composite({{0x0002, 0, 0, 0}, {0x0002, 6, 0, 0}}),               // a failing component
      Bytes().u16(0xFFFE).u16(0).u16(0).u16(0).u16(0).b,              // numberOfContours -2
  });
  Outline o = fit(font, 2);
  ASSERT_EQ(o.status, 0);
  EXPECT_EQ(o.contours, 2);
  ASSERT_EQ(o.points.size(), 11u);
  EXPECT_EQ(o.points[3], std::make_pair(1000, 50));
  EXPECT_EQ(o.points[5], std::make_pair(1200, 250));
  // The component's origin and advance, without its offset.
  EXPECT_EQ(o.points[7], std::make_pair(0, 0));
  EXPECT_EQ(o.points[8], std::make_pair(1000, 0));
  o = fit(font, 3);
  ASSERT_EQ(o.status, 0);
  EXPECT_EQ(o.points[2], o.points[6]);
  EXPECT_EQ(fit(font, 4).status, TT_GLYPH_POINTS);
  EXPECT_EQ(fit(font, 5).status, TT_GLYPH_FORMAT);  // the component's status
  // A glyph beyond numberOfHMetrics: the last pair's advance, and its left
  // side bearing from the array after the pairs (here -50).
  o = fit(patched(patched(font, "hhea", 34, 1), "hmtx", 4, -50), 1);
  ASSERT_EQ(o.status, 0);
  EXPECT_EQ(o.points[4], std::make_pair(50, 0));
  EXPECT_EQ(o.points[5], std::make_pair(1050, 0));
}

// A font whose em is 0 units, or whose cvt reaches past the end of the
// file, is refused when it is opened.
TEST(TtGlyph, FontsWithoutAnEmOrWithACvtPastTheirEndAreRefused) {
  const std::string square = sfnt::simple_glyph({{0, 0}, {200, 0}, {200, 200}, {0, 200}});
  const std::string font = sfnt::glyph_font({square}, 0, {{"cvt ", Bytes().u16(40).u16(80).b}});
  // The open's status; a font that opens is also set to a size and fitted.
  const auto opened = [](const std::string& f) {
    TtMemoryInstance font(f);
    const int status = font.open_font(0xFFFF, 0);
    if (status == 0 && font.set_ppem(12) == 0) font.fit(0, true);
    return status;
  };
  EXPECT_EQ(opened(font), 0);
  EXPECT_EQ(opened(patched(font, "head", 18, 0)), TT_BAD_HEAD);
  for (uint32_t length : {0x100u, 0x7FFFFFF0u, 0xFFFFFFFEu}) {
    std::string far = font;
    const size_t entry = far.find("cvt ");
    for (int k = 0; k < 4; ++k) far[entry + 12 + k] = static_cast<char>(length >> (24 - 8 * k));
    EXPECT_EQ(opened(far), TT_TABLE_UNREADABLE) << length;
  }
}

TEST(TtGlyph, NestedScaledAndOversizedComposites) {
  const std::string square = sfnt::simple_glyph({{0, 0}, {200, 0}, {200, 200}, {0, 200}});
  std::vector<std::pair<int, int>> twelve;
  for (int i = 0; i < 12; ++i) twelve.emplace_back(i * 10, i % 2 ? 100 : 0);
  Bytes damaged;
  damaged.u16(1).u16(0).u16(0).u16(0).u16(0).u16(3);  // ends before its instruction length
  const std::string font = sfnt::glyph_font({
      square,
      composite({{0x0002, 0, 100, 0}}),                              // 1: the square at x 100
      composite({{0x0002, 0, 0, 0}, {0x0002, 1, 1000, 50}}),         // 2: 1 inside, placed at (1000, 50)
      composite({{0x0002, 2, 0, 0}}),                                // 3: three levels
      composite({{0x0002 | 0x0008, 0, 400, 0}}, 0x2000),             // 4: scale 0.5, offset 400
      composite({{0x0002, 0, 0, 0}, {0x0002, 0, 0, 0}, {0x0002, 0, 0, 0}, {0x0002, 0, 0, 0},
                 {0x0002, 0, 0, 0}}),                                 // 5: 5 contours > 4
      composite({{0x0002 | 0x0008, 5, 0, 0}}, 0x2000),               // 6: fails scaled
      composite({{0x0002 | 0x0008, 7, 0, 0}}, 0x2000),               // 7: itself, forever
      composite({{0x0002 | 0x0008, 9, 0, 0}}, 0x2000),               // 8: a damaged component, scaled
      damaged.b,
      sfnt::simple_glyph(twelve),
      composite({{0x0002, 10, 0, 0}, {0x0002, 10, 0, 0}}),          // 11: 24 points + 4 > 20
      sfnt::simple_glyph({{100, 0}, {500, 0}, {300, 400}}),
      composite({{0x0002, 12, 0, 0}, {0x0000, 0, 2, 0}}),           // 13: the square's 0 on point 2
      composite({{0x0002, 0, 0, 0}, {0x0002, 13, 1000, 0}}),        // 14: 13 inside
      composite({{0x0002 | 0x0008 | 0x0800, 0, 400, 0}}, 0x2000),    // 15: 4 with a scaled offset
      composite({{0x0002 | 0x0008 | 0x1800, 0, 400, 0}}, 0x2000),    // 16: both offset flags
  });
  // A composite inside a composite is placed as a whole by its own record,
  // its own components by theirs.
  Outline o = fit(font, 2);
  ASSERT_EQ(o.status, 0);
  EXPECT_EQ(o.contours, 2);
  EXPECT_EQ(o.points, (std::vector<std::pair<int, int>>{{0, 0}, {200, 0}, {200, 200}, {0, 200}, {1100, 50},
                                                        {1300, 50}, {1300, 250}, {1100, 250},
                                                        {0, 0}, {1000, 0}, {0, 0}, {0, 0}}));
  // Point matching inside it counts from its own first point.
  o = fit(font, 14);
  ASSERT_EQ(o.status, 0);
  EXPECT_EQ(std::vector(o.points.begin() + 4, o.points.begin() + 11),
            (std::vector<std::pair<int, int>>{{1100, 0}, {1500, 0}, {1300, 400}, {1300, 400}, {1500, 400},
                                              {1500, 600}, {1300, 600}}));
  // Nesting within maxComponentDepth, and one level beyond it.
  EXPECT_EQ(fit(with_depth(font, 3), 3).status, 0);
  EXPECT_EQ(fit(with_depth(font, 2), 3).status, TT_GLYPH_POINTS);
  EXPECT_EQ(fit(font, 7).status, TT_GLYPH_POINTS);
  // WE_HAVE_A_SCALE 0.5: the points are halved; the offset is halved only
  // with SCALED_COMPONENT_OFFSET (and not when UNSCALED_COMPONENT_OFFSET
  // is set too).
  for (auto [glyph, offset] : {std::pair{4, 400}, {15, 200}, {16, 400}}) {
    o = fit(font, glyph);
    ASSERT_EQ(o.status, 0) << glyph;
    EXPECT_EQ(o.points[0], std::make_pair(offset, 0)) << glyph;
    EXPECT_EQ(o.points[2], std::make_pair(offset + 100, 100)) << glyph;
  }
  // Components past the glyph zone's capacity fail instead of writing
  // past it; so does a damaged component, and neither leaves its scale to
  // the next glyph.
  EXPECT_EQ(fit(font, 5).status, TT_GLYPH_CONTOURS);
  EXPECT_EQ(fit(font, 11).status, TT_GLYPH_POINTS);
  EXPECT_EQ(fit(font, 8).status, TT_TABLE_MISSING);
  for (int failing : {6, 8}) {
    o = fit(font, {failing, 0});
    ASSERT_EQ(o.status, 0);
    EXPECT_EQ(o.points[2], std::make_pair(200, 200)) << failing;
  }
}

TEST(TtGlyph, GridFittingAndItsInhibition) {
  // xMin 30 with a left side bearing of 0 puts the origin 30 units left of
  // the square, advance 1000: at 12 ppem neither phantom is on a pixel.
  const std::string square = sfnt::simple_glyph({{30, 0}, {230, 0}, {230, 200}, {30, 200}}, 1, {0x01, 0xB1, 0, 64, 0x38});
  std::string font = sfnt::glyph_font({square});
  Bytes hmtx;
  hmtx.u16(1000).u16(0);
  font.replace(font.rfind(hmtx.b.substr(0, 2) + std::string("\0\x1E", 2)), 4, hmtx.b);
  for (bool inhibited : {false, true}) {
    std::string f = font;
    if (inhibited) f = sfnt::glyph_font({square}, 0, {{"prep", Bytes().code({0xB1, 1, 1, 0x8E}).b}});  // INSTCTRL
    TtMemoryInstance i(f);
    ASSERT_EQ(i.open_font(0xFFFF, 0), 0);
    ASSERT_EQ(i.set_ppem(12), 0);
    ASSERT_EQ(i.fit(0, true), 0);
    const TtFittedOutline o = i.outline();
    if (!inhibited) {
      // Whole pixels before the program, which then moves point 0 one.
      EXPECT_EQ(o.origin() % 64, 0);
      EXPECT_EQ(o.advance() % 64, 0);
      EXPECT_EQ(o.x[1] - o.x[0], 75 - 64);  // 200 units at 12 ppem: 75
    } else {
      EXPECT_EQ(o.x[1] - o.x[0], 75);  // scaled only: no program ran
      EXPECT_EQ(o.x[0], 11);           // 30 units at 12 ppem, not rounded
    }
  }
}

#ifdef HAVE_FREETYPE
// Unhinted outlines equal FreeType's except where a negative value falls on
// an exact half: the power-of-two scaling rounds it up, FreeType away from
// zero.
TEST(TtGlyph, UnhintedDejaVuAgainstFreeType) {
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  std::vector<std::string> codes;
  for (int c = 32; c < 256; ++c)
    if (c < 127 || c >= 160) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%X", c);
      codes.push_back(hex);
    }
  const bool any = each_dejavu_face(lib, [&](const std::string& name, const std::string& path, FT_Face face) {
    for (int ppem : {8, 13, 24, 48}) {
      std::vector<std::string> args = {bin("glyph_dump").string(), "tt", path, std::to_string(ppem), "--nohint"};
      args.insert(args.end(), codes.begin(), codes.end());
      const auto r = run(args, std::filesystem::temp_directory_path());
      ASSERT_EQ(r.exit_code, 0) << r.err;
      std::istringstream out(r.out);
      ASSERT_EQ(FT_Set_Char_Size(face, 0, ppem * 64, 72, 72), 0);
      for (const auto& code : codes) {
        const unsigned g = FT_Get_Char_Index(face, std::stoul(code, nullptr, 16));
        std::string word;
        unsigned glyph = 0;
        long adv = 0;
        out >> word >> glyph >> word >> adv;
        ASSERT_EQ(glyph, g) << name << " " << code;
        // Composites are left out: their offsets are rounded to the grid by
        // ROUND_XY_TO_GRID also without hinting, FreeType's only when hinting.
        ASSERT_EQ(FT_Load_Glyph(face, g, FT_LOAD_NO_SCALE | FT_LOAD_NO_RECURSE), 0);
        const bool composite = face->glyph->format == FT_GLYPH_FORMAT_COMPOSITE;
        ASSERT_EQ(FT_Load_Glyph(face, g, FT_LOAD_NO_SCALE), 0);
        const FT_Outline units = face->glyph->outline;
        std::vector<FT_Vector> font_units(units.points, units.points + units.n_points);
        ASSERT_EQ(FT_Load_Glyph(face, g, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
        const FT_Outline& o = face->glyph->outline;
        int start = 0;
        for (int c = 0; c < o.n_contours; ++c) {
          int count = 0;
          out >> word >> count;
          ASSERT_EQ(word, "c") << name << " " << code;
          ASSERT_EQ(count, o.contours[c] - start + 1) << name << " " << code;
          for (int p = start; p <= o.contours[c]; ++p) {
            long x, y;
            int on;
            out >> x >> y >> on;
            EXPECT_EQ(on, o.tags[p] & 1) << name << " " << code;
            const long fu[2] = {font_units[p].x, font_units[p].y};
            const long ft[2] = {o.points[p].x, o.points[p].y};
            const long ours[2] = {x, y};
            for (int k = 0; k < 2 && !composite; ++k) {
              const long long scaled = static_cast<long long>(fu[k]) * ppem * 64;
              const long long em = face->units_per_EM;
              const bool negative_half = fu[k] < 0 && (-scaled) % em == em / 2;
              if (negative_half) EXPECT_EQ(ours[k], ft[k] + 1) << name << " " << code << " point " << p;
              else EXPECT_EQ(ours[k], ft[k]) << name << " " << code << " point " << p;
            }
          }
          start = o.contours[c] + 1;
        }
      }
    }
  });
  FT_Done_FreeType(lib);
  if (!any) GTEST_SKIP() << "DejaVu fonts are not installed";
}
#else
FREETYPE_ABSENT_TEST(TEST, TtGlyph, UnhintedDejaVuAgainstFreeType)
#endif
