// Hinted outlines of the DejaVu fonts against FreeType's v35 interpreter:
// the same points, on-curve flags, contour ends and advance for the codes
// 32-126 and 160-255, except the glyphs listed below, where a rule of the
// scaler's own arithmetic differs from FreeType's. Each was traced to its
// cause by replacing that rule with FreeType's:
//   half       FUnit scaling by a power of two rounds negative halves up,
//              FreeType away from zero;
//   vectors    a projection is the sum of two separately rounded 2.14
//              products, and a vector from two points is rounded to
//              nearest; FreeType rounds the dot product once and mostly
//              truncates the vector;
//   iup        IUP divides exactly when the distances are small, FreeType
//              always multiplies by a 16.16 ratio;
//   composite  a composite's instructions measure font units recomputed
//              from its components' fitted positions.
// Any other difference fails.
#include <gtest/gtest.h>

#include <functional>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fonts/truetype/tt_instance.h"
#include "font_files.h"
#include "support/test_support.h"

#ifdef HAVE_FREETYPE
#include FT_MODULE_H

namespace {

struct Size {
  const char* font;
  int ppem;
  const char* allowed;  // code:cause ...
};

const Size kSizes[] = {
      {"DejaVuSans.ttf", 10,
       "24:vectors 26:vectors 36:iup 4B:vectors 51:vectors 52:vectors 57:vectors 6B:vectors 73:vectors "
       "79:vectors B2:vectors B5:iup BD:vectors C3:half C5:vectors C6:vectors D1:composite D4:composite "
       "D5:composite D7:vectors D8:iup DB:composite E3:composite EA:composite F0:vectors F5:composite "
       "FD:vectors FF:vectors"},
      {"DejaVuSans.ttf", 16,
       "24:vectors 26:vectors 34:half+vectors 3E:vectors 41:vectors 4B:vectors 53:vectors 57:vectors "
       "59:vectors 75:iup 78:vectors 7A:vectors AB:vectors AC:half B5:iup B6:iup BB:vectors "
       "C0:half+vectors C1:half+vectors C2:vectors C3:iup+vectors C4:vectors C5:vectors C6:vectors "
       "C8:half C9:half CC:half CD:half D2:half D3:half D5:iup D7:vectors D8:half+iup D9:half DA:half "
       "DD:half+vectors F0:vectors F8:half+iup F9:iup FA:iup FB:iup FC:iup"},
      {"DejaVuSans.ttf", 29,
       "24:vectors 26:vectors 34:vectors 36:iup 40:iup 41:vectors 4D:vectors 53:vectors 56:vectors "
       "57:vectors 5A:vectors 66:half 6B:vectors 73:vectors 75:iup 76:vectors 77:vectors 78:vectors "
       "7A:vectors A9:iup AB:vectors AE:iup B5:iup BB:vectors C0:vectors C1:vectors C2:vectors "
       "C3:composite C4:vectors C5:vectors C6:vectors D1:composite D4:composite D5:composite D7:vectors "
       "E3:composite E5:composite EA:iup F0:vectors F5:composite F8:iup F9:iup FA:iup FB:iup FC:iup"},
      {"DejaVuSansMono.ttf", 10,
       "26:vectors 32:vectors 34:vectors 37:vectors 3F:vectors 53:vectors 57:vectors 58:vectors 6A:iup "
       "6B:vectors 70:iup 73:vectors 77:vectors 78:vectors 79:vectors 7A:vectors A5:vectors AE:vectors "
       "B2:vectors B5:iup BD:vectors BF:vectors C3:composite D1:composite D5:composite D8:iup F0:vectors "
       "F5:composite F8:iup FD:vectors FE:iup FF:vectors"},
      {"DejaVuSansMono.ttf", 16,
       "26:vectors 32:vectors 34:vectors 38:iup 3F:vectors 40:half 41:vectors 46:half 4D:half+vectors "
       "52:vectors 53:vectors 57:half+vectors 58:vectors 59:vectors 5A:vectors 6A:iup 6B:vectors "
       "73:vectors 77:vectors 78:vectors 79:vectors A2:iup AE:vectors B2:vectors B5:iup B6:half "
       "BD:vectors BF:vectors C0:vectors C1:vectors C2:vectors C3:vectors C4:vectors C5:vectors "
       "D8:half+iup DD:vectors F0:vectors F8:half+iup FD:vectors FF:vectors"},
      {"DejaVuSansMono.ttf", 29,
       "26:vectors 32:vectors 34:vectors 37:vectors 38:iup 39:iup 3F:vectors 41:vectors 42:iup 43:iup "
       "4D:vectors 57:vectors 58:vectors 73:vectors 76:vectors 77:vectors 79:vectors A5:vectors "
       "B2:vectors BD:vectors BF:vectors C0:vectors C1:vectors C2:composite C3:composite C4:vectors "
       "C5:vectors C7:iup D1:composite D4:composite D5:composite D8:iup F0:vectors F5:composite F8:iup "
       "FD:vectors FF:vectors"},
      {"DejaVuSerif.ttf", 10,
       "26:vectors 31:vectors 34:vectors 35:iup 40:iup 41:vectors 43:iup 4B:vectors 4D:vectors "
       "52:vectors 53:vectors 56:vectors 57:vectors 58:vectors 59:vectors 6B:vectors 6D:iup 73:vectors "
       "76:vectors 77:vectors 78:vectors 79:vectors A4:iup A5:vectors B6:iup C0:vectors C1:vectors "
       "C2:vectors C3:half+vectors C4:vectors C5:vectors C6:vectors C7:iup D1:half D5:half DD:vectors "
       "FD:vectors FF:vectors"},
      {"DejaVuSerif.ttf", 16,
       "26:vectors 2F:half 33:iup 34:vectors 35:iup 40:iup 41:vectors 4B:vectors 4D:vectors 53:vectors "
       "57:vectors 59:vectors 5C:half 6B:vectors 73:vectors 76:vectors 77:vectors 78:vectors 79:vectors "
       "7A:vectors A4:iup A5:vectors AE:vectors B2:vectors BD:vectors C0:vectors C1:vectors "
       "C2:half+vectors C3:vectors C4:vectors C5:vectors CA:half CE:half D4:half D8:iup DB:half "
       "DD:vectors F8:half+iup FD:vectors FF:vectors"},
      {"DejaVuSerif.ttf", 29,
       "26:vectors 31:vectors 41:vectors 47:iup 4B:vectors 4D:vectors 52:vectors 53:vectors 56:vectors "
       "58:vectors 59:vectors 73:vectors 76:vectors 77:vectors 78:vectors 79:vectors 7A:vectors A9:iup "
       "AA:iup AE:iup+vectors B9:vectors BC:vectors BD:vectors BE:vectors C0:vectors C1:vectors "
       "C2:vectors C3:vectors C4:vectors C5:vectors C6:vectors D8:iup DD:vectors F8:iup FD:vectors "
       "FF:vectors"},
};

std::set<unsigned> allowed_codes(const char* list) {
  std::set<unsigned> codes;
  std::istringstream in(list);
  std::string entry;
  while (in >> entry) codes.insert(static_cast<unsigned>(std::stoul(entry.substr(0, entry.find(':')), nullptr, 16)));
  return codes;
}

}  // namespace

TEST(TtHinted, DejaVuAgainstFreeType) {
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_UInt version = 35;
  ASSERT_EQ(FT_Property_Set(lib, "truetype", "interpreter-version", &version), 0);
  std::map<std::string, std::vector<const Size*>> sizes;
  for (const Size& s : kSizes) sizes[s.font].push_back(&s);
  const bool any = each_dejavu_face(lib, [&](const std::string& name, const std::string& path, FT_Face face) {
    bool opened = false;
    TtMemoryInstance font = TtMemoryInstance::from_file(path, opened);
    ASSERT_TRUE(opened);
    ASSERT_EQ(font.open_font(3, 1), 0);
    for (const Size* size : sizes[name]) {
      const std::set<unsigned> allowed = allowed_codes(size->allowed);
      ASSERT_EQ(font.set_ppem(size->ppem), 0);
      ASSERT_EQ(FT_Set_Char_Size(face, 0, size->ppem * 64, 72, 72), 0);
      for (unsigned code = 32; code < 256; ++code) {
        if ((code >= 127 && code < 160) || allowed.count(code)) continue;
        const std::string where = name + " ppem " + std::to_string(size->ppem) + " code " + std::to_string(code);
        TtKey& k = font.key();
        const uint16_t g = tt_map_code(k, static_cast<uint16_t>(code));
        ASSERT_EQ(g, FT_Get_Char_Index(face, code)) << where;
        ASSERT_EQ(font.fit(g, true), 0) << where;
        ASSERT_EQ(FT_Load_Glyph(face, g, FT_LOAD_NO_BITMAP), 0) << where;
        const TtFittedOutline f = font.outline();
        const FT_Outline& o = face->glyph->outline;
        EXPECT_EQ(f.advance(), face->glyph->advance.x) << where;
        ASSERT_EQ(f.contours, o.n_contours) << where;
        for (int c = 0; c < f.contours; ++c) ASSERT_EQ(f.last[c], o.contours[c]) << where;
        // FreeType's outline is relative to the origin phantom point, which
        // the glyph program may have moved.
        for (int32_t p = 0; f.contours > 0 && p < f.points; ++p) {
          EXPECT_EQ(f.x[p] - f.origin(), o.points[p].x) << where << " point " << p;
          EXPECT_EQ(f.y[p], o.points[p].y) << where << " point " << p;
          EXPECT_EQ(f.on[p] & 1, o.tags[p] & 1) << where << " point " << p;
        }
      }
    }
  });
  FT_Done_FreeType(lib);
  if (!any) GTEST_SKIP() << "DejaVu fonts are not installed";
}
#else
FREETYPE_ABSENT_TEST(TEST, TtHinted, DejaVuAgainstFreeType)
#endif

#ifdef HAVE_FREETYPE
namespace {

// The unhinted outline of each code of the font at `path`, at 24 and 50
// pixels an em, against FreeType's: the same glyph, and every point within
// `near` 26.6 units of FreeType's (relative to the origin and baseline).
// `more` checks a glyph further.
void expect_outlines_as_freetype(const std::string& path, const std::vector<int>& codes, int near,
                                 const std::function<void(const TtFittedOutline&, FT_GlyphSlot, const std::string&)>&
                                     more = {}) {
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Face(lib, path.c_str(), 0, &face), 0);
  bool opened = false;
  TtMemoryInstance font = TtMemoryInstance::from_file(path, opened);
  ASSERT_TRUE(opened);
  ASSERT_EQ(font.open_font(3, 1), 0);
  for (int ppem : {24, 50}) {
    ASSERT_EQ(font.set_ppem(ppem), 0);
    ASSERT_EQ(FT_Set_Char_Size(face, 0, ppem * 64, 72, 72), 0);
    for (int code : codes) {
      const std::string where = "code " + std::to_string(code) + " at " + std::to_string(ppem) + " ppem";
      const uint16_t g = tt_map_code(font.key(), static_cast<uint16_t>(code));
      ASSERT_EQ(g, FT_Get_Char_Index(face, static_cast<FT_ULong>(code))) << where;
      ASSERT_EQ(font.fit(g, false), 0) << where;
      ASSERT_EQ(FT_Load_Glyph(face, g, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING), 0) << where;
      const TtFittedOutline f = font.outline();
      const FT_Outline& o = face->glyph->outline;
      if (more) more(f, face->glyph, where);
      ASSERT_EQ(f.points, o.n_points) << where;
      for (int32_t p = 0; p < f.points; ++p) {
        EXPECT_NEAR(f.x[p] - f.origin(), o.points[p].x, near) << where << " point " << p;
        EXPECT_NEAR(f.y[p] - f.y[f.points], o.points[p].y, near) << where << " point " << p;
      }
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

}  // namespace

// Composites whose first component carries USE_MY_METRICS and an offset
// (fontTools builds the font): the composite takes that component's advance
// and side bearing, and its outline stays where the offsets put it, point
// for point as FreeType loads it.
TEST(TtHinted, CompositeWithTheMetricsOfItsFirstComponent) {
  testsupport::TempDir dir("ttmymetrics");
  const std::string py = testsupport::python_with("fontTools", dir.path());
  if (py.empty()) GTEST_SKIP() << "python3-fonttools not installed";
  testsupport::write_file(dir / "make.py", R"(from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
def box(x0, y0, x1, y1):
    p = TTGlyphPen(None)
    p.moveTo((x0, y0)); p.lineTo((x0, y1)); p.lineTo((x1, y1)); p.lineTo((x1, y0)); p.closePath()
    return p.glyph()
def composite(parts):
    p = TTGlyphPen(glyphs)
    for name, dx, dy in parts:
        p.addComponent(name, (1, 0, 0, 1, dx, dy))
    g = p.glyph()
    for c in g.components:
        c.flags &= ~0x0004  # offsets as given, not rounded to the grid
    g.components[0].flags |= 0x0200
    return g
names = ['.notdef', 'bar', 'dot', 'underscore', 'colon', 'semicolon', 'equal']
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(names)
fb.setupCharacterMap({0x5F: 'underscore', 0x3A: 'colon', 0x3B: 'semicolon', 0x3D: 'equal'})
glyphs = {'.notdef': TTGlyphPen(None).glyph(), 'bar': box(60, 0, 540, 80), 'dot': box(200, 0, 320, 120)}
glyphs['underscore'] = composite([('bar', 0, -300)])
glyphs['colon'] = composite([('dot', 0, 400), ('dot', 0, 0)])
glyphs['semicolon'] = composite([('dot', 30, 400), ('bar', -40, -250)])
glyphs['equal'] = composite([('bar', 0, 200), ('bar', 0, 420)])
fb.setupGlyf(glyphs)
# The composites' own metrics differ from their first components'.
fb.setupHorizontalMetrics({'.notdef': (500, 0), 'bar': (600, 60), 'dot': (520, 200), 'underscore': (900, 0),
                           'colon': (900, 0), 'semicolon': (900, 0), 'equal': (900, 0)})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({'familyName': 'Metrics', 'styleName': 'Regular'})
fb.setupOS2()
fb.setupPost()
fb.save('m.ttf')
)");
  const testsupport::RunResult made = testsupport::run({py, (dir / "make.py").string()}, dir.path());
  ASSERT_EQ(made.exit_code, 0) << made.err;
  expect_outlines_as_freetype((dir / "m.ttf").string(), {'_', ':', ';', '='}, 1,
                              [](const TtFittedOutline& f, FT_GlyphSlot slot, const std::string& where) {
                                EXPECT_NEAR(f.advance(), slot->advance.x, 1) << where << ": the first component's advance";
                              });
}
#endif

#ifdef HAVE_FREETYPE
// Components mirrored, turned half and quarter round and halved (fontTools
// builds the font), their offsets given plain, with SCALED_COMPONENT_OFFSET
// and with UNSCALED_COMPONENT_OFFSET: every point where FreeType puts it.
// A scaled offset is multiplied by the lengths of the matrix's rows (it
// keeps its direction); a plain or unscaled one is not changed.
TEST(TtHinted, TurnedAndMirroredComponentsWhereTheirOffsetsPutThem) {
  testsupport::TempDir dir("ttturned");
  const std::string py = testsupport::python_with("fontTools", dir.path());
  if (py.empty()) GTEST_SKIP() << "python3-fonttools not installed";
  testsupport::write_file(dir / "make.py", R"(from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
p = TTGlyphPen(None)
p.moveTo((100, 0)); p.lineTo((100, 500)); p.lineTo((300, 700)); p.lineTo((400, 0)); p.closePath()
glyphs = {'.notdef': TTGlyphPen(None).glyph(), 'flag': p.glyph()}
matrices = [(-1, 0, 0, 1), (1, 0, 0, -1), (-1, 0, 0, -1), (0, 1, -1, 0), (0.5, 0, 0, 0.5), (-0.5, 0, 0, 0.75)]
names = ['.notdef', 'flag']
cmap = {}
code = 0x41
for offset_flag in (0, 0x0800, 0x1000):
    for m in matrices:
        pen = TTGlyphPen(glyphs)
        pen.addComponent('flag', (m[0], m[1], m[2], m[3], 0, 0))
        pen.addComponent('flag', (m[0], m[1], m[2], m[3], 600, 250))
        g = pen.glyph()
        for c in g.components:
            c.flags = (c.flags & ~0x0004 & ~0x1800) | offset_flag
        name = 'g%d' % code
        names.append(name)
        glyphs[name] = g
        cmap[code] = name
        code += 1
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(names)
fb.setupCharacterMap(cmap)
fb.setupGlyf(glyphs)
fb.setupHorizontalMetrics({n: (1200, 0) for n in names})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({'familyName': 'Turned', 'styleName': 'Regular'})
fb.setupOS2()
fb.setupPost()
fb.save('t.ttf')
print(code - 0x41)
)");
  const testsupport::RunResult made = testsupport::run({py, (dir / "make.py").string()}, dir.path());
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const int count = std::stoi(made.out);
  // Twice over: a glyph after a scaled component is drawn as it is alone.
  // Within 2/64 pixel: FreeType rounds a scaled offset to font units.
  std::vector<int> codes;
  for (int i = 0; i < 2 * count; ++i) codes.push_back(0x41 + i % count);
  expect_outlines_as_freetype((dir / "t.ttf").string(), codes, 2);
}
#endif
