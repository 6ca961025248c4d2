// Intellifont characters built through the character generator: the width
// flags and the style substitution of the set-up, and bitmaps and outlines
// of simple and compound characters through glyph_dump.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fonts/outline/char_build.h"
#include "fonts/outline/font_select.h"
#include "fonts/outline/if_char.h"
#include "fonts/outline/ifont.h"
#include "fonts/outline/scale.h"
#include "fonts/render.h"
#include "if_engine_fixture.h"
#include "ifont_writer.h"
#include "support/test_support.h"
#include "vkbase/base_queries.h"

namespace {

namespace fs = std::filesystem;
using ifw::Contour;
using ifw::Glyph;
using ifw::circle;

// A square of side 2000 with its lower left corner at (x, y).
Glyph square(int x = 1000, int y = 300) {
  Glyph g;
  g.contours = {{{{x, y}, {x + 2000, y}, {x + 2000, y + 2000}, {x, y + 2000}}}};
  g.origin_flag = true;
  return g;
}

// A ring: two circles of curve points.
Glyph ring() {
  Glyph g;
  g.contours = {circle(3000, 3000, 2000, 12), circle(3000, 3000, 1200, 12)};
  g.contours[1].direction = true;
  g.origin_flag = true;
  return g;
}

ifw::Typeface face(int32_t number, std::vector<ifw::Char> chars) {
  ifw::Typeface f{number};
  f.chars = std::move(chars);
  f.hints.xdims = {{200, 0}};
  f.hints.ydims = {{200, 0}};
  f.hints.values = {0};
  return f;
}

// ---- Set-up of a character: width flags and style substitution

class IfSetup : public IfEngineTest {
 protected:
  void TearDown() override {
    IfEngineTest::TearDown();
    set_ceucchk(0);
    width_override = 0;
  }
  // Typeface 9000 with the given style bits and substitution switch, and
  // the two substitute typefaces with narrower characters.
  void start(int style, bool substitution) {
    const std::string box = ifw::plain_char(square());
    ifw::Typeface main = face(9000, {{65, box, 4000}, {66, box, 4000, 0, 0x80}, {67, box, 4000, 0, 0x40}});
    main.flags = style;
    main.threshold = {0, 0x1000};  // italic value of the typeface
    if (substitution) main.hints.trailing = {0, 1, 1, 100, 0, 0, 0, 0, 1};
    write_library({main, face(5500, {{65, box, 3000}}), face(5501, {{65, box, 3000}})});
    ASSERT_EQ(engine_enter(), 0);
  }
  // Typeface 9000 at w (unit 2000, 254 dpi: 20000 / w design units a
  // pixel), with emboldening and a slant of 1/4.
  static FontRequest request(int w, int bold = 0, bool slant = false) {
    FontRequest r{};
    r.font_number = 9000;
    r.symset = 0;
    r.width_8pt = r.height_8pt = static_cast<int16_t>(w);
    r.slant_cos = slant ? 0x4000 : 0;
    r.slant_sin = 0x10000;
    r.rot_cos = 0x10000;
    r.dpm_x = r.dpm_y = 254;
    r.scale_x = r.scale_y = 0x10000;
    r.bold_x = r.bold_y = static_cast<int16_t>(bold);
    r.flags = 0x80;
    return r;
  }
};

TEST_F(IfSetup, WidthFlagsTakeTheSlantAndTheEmboldeningAway) {
  start(0, false);
  struct Case {
    int code;
    bool slant;
    int bold;
    int orientation;
    bool emboldened;
  } cases[] = {
      {65, true, 0, 0, false},  // slanted
      {66, true, 0, 1, false},  // 0x80: upright
      {65, false, 40, 1, true},
      {67, false, 40, 1, false},  // 0x40: not emboldened
  };
  for (const auto& c : cases) {
    ASSERT_EQ(char_setup(request(1000, c.bold, c.slant), c.code), 0) << c.code;
    EXPECT_EQ(scale_state().orientation, c.orientation) << c.code;
    EXPECT_EQ(scale_state().bold, c.emboldened) << c.code;
  }
}

TEST_F(IfSetup, SmallBoldCharactersComeFromTheSubstituteTypeface) {
  struct Case {
    int style, code_set, w;
    int32_t typeface;
    bool emboldened;
  } cases[] = {
      {1, -150, 100, 5500, true},     // 200 units a pixel, above the threshold 100
      {1 | 2, -150, 100, 5501, true},  // sans serif
      {1, -300, 100, 9000, true},     // no multibyte code set in range: emboldened only
      {1, -99, 100, 9000, true},
      {1, -150, 400, 9000, false},  // 50 units a pixel: large enough
      {0, -150, 100, 5500, false},  // not bold
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("style " + std::to_string(c.style) + " code set " + std::to_string(c.code_set) + " w " +
                 std::to_string(c.w));
    start(c.style, true);
    set_ceucchk(c.code_set);
    width_override = 0;
    CharMetrics m{};
    ASSERT_EQ(char_build(request(c.w), 65, m), 0);
    ASSERT_NE(fontrec_current(), nullptr);
    EXPECT_EQ(fontrec_current()->typeface, c.typeface);
    const ScaleState& st = scale_state();
    EXPECT_EQ(st.bold, c.emboldened);
    if (c.emboldened) {
      // The stroke adjustment of each axis is the emboldening less nothing.
      EXPECT_EQ(st.x.hi - st.x.lo, -2 * 496 * (1 << st.x.exponent));
      EXPECT_EQ(st.y.hi - st.y.lo, -2 * 330 * (1 << st.y.exponent));
    }
    // Centred in the width of the requested character, not the substitute's.
    EXPECT_EQ(m.advance, 4000);
    EXPECT_EQ(width_override, c.w == 100 ? 4000 : 0);
    engine_exit();
  }
}

TEST_F(IfSetup, ItalicStyleSlantsByTheTypefaceItalicValue) {
  start(4, true);
  ASSERT_EQ(char_setup(request(100), 65), 0);
  EXPECT_EQ(scale_italic_override, 2 * 0x1000);
  EXPECT_EQ(scale_state().orientation, 0);
  ASSERT_EQ(char_setup(request(100), 66), 0);  // 0x80: no slant
  EXPECT_EQ(scale_italic_override, 0x20000);
  EXPECT_EQ(scale_state().orientation, 1);
}

// ---- Whole characters through glyph_dump bitmap

struct Record {
  int left = 0, top = 0, width = 0, rows = 0, adv = 0;
  std::vector<std::string> bits;   // kind 0
  std::vector<std::string> lines;  // kinds 1 and 3: the segments
  int contours = 0;
  bool at(int x, int y) const { return y >= 0 && y < rows && x >= 0 && x < width && bits[y][x] == '#'; }
};

std::vector<Record> parse(const std::string& out) {
  std::vector<Record> rs;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string w;
    ls >> w;
    if (w == "glyph") {
      Record r;
      std::string k;
      int code;
      ls >> code >> k >> r.left >> k >> r.top >> k >> r.width >> k >> r.rows >> k >> r.adv;
      rs.push_back(r);
    } else if (!rs.empty() && (w == "contour")) {
      rs.back().contours++;
    } else if (!rs.empty() && (w == "M" || w == "L" || w == "C")) {
      rs.back().lines.push_back(line);
    } else if (!rs.empty() && !line.empty() && (line[0] == '#' || line[0] == '.')) {
      rs.back().bits.push_back(line);
    }
  }
  return rs;
}

class GlyphDumpIfBitmap : public ::testing::Test {
 protected:
  testsupport::TempDir dir{"ifbitmap"};
  void SetUp() override {
    // 65 a square, 79 a ring; 300 the square with the ring moved over its
    // upper right corner.
    // 68 is in a form the decoder does not take; 301 has it as its
    // second part.
    Glyph damaged = square();
    damaged.format = 1;
    ifw::Typeface f = face(9000, {{65, ifw::plain_char(square()), 4000},
                                  {68, ifw::plain_char(damaged), 4000},
                                  {79, ifw::plain_char(ring()), 6000}});
    f.compounds = {{300, 9000, 0, 0, {{65, 0, 0}, {79, 1500, 1200}}},
                   {301, 9000, 0, 0, {{65, 0, 0}, {68, 0, 0}}},
                   {302, 5000, 0, 0, {}}};
    const std::vector<ifw::Typeface> faces = {f};
    std::string index;
    testsupport::write_file(dir / "lib.typ", ifw::index_library(faces, (dir / "lib.typ").string(), index));
    testsupport::write_file(dir / "fontindex", index);
  }
  testsupport::RunResult dump(std::vector<std::string> args) {
    std::vector<std::string> argv = {testsupport::bin("glyph_dump").string(), "bitmap", (dir / "fontindex").string(),
                                     "9000"};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::run(argv, dir.path());
  }
};

// Places where a part's pixels all lie in the character's.
std::vector<std::pair<int, int>> fits(const Record& part, const Record& ch) {
  std::vector<std::pair<int, int>> at;
  for (int y = 0; y + part.rows <= ch.rows; ++y)
    for (int x = 0; x + part.width <= ch.width; ++x) {
      bool inside = true;
      for (int r = 0; r < part.rows && inside; ++r)
        for (int c = 0; c < part.width && inside; ++c)
          if (part.at(c, r) && !ch.at(x + c, y + r)) inside = false;
      if (inside) at.emplace_back(x, y);
    }
  return at;
}

// Is the character the union of the two parts, placed with the second
// (want_dx, want_dy) pixels right of and below the first, give or take 2?
bool union_at(const Record& ch, const Record& a, const Record& o, double want_dx, double want_dy) {
  for (auto [ax, ay] : fits(a, ch))
    for (auto [ox, oy] : fits(o, ch)) {
      if (std::fabs((ox - ax) - want_dx) > 2 || std::fabs((oy - ay) - want_dy) > 2) continue;
      bool same = true;
      for (int y = 0; y < ch.rows && same; ++y)
        for (int x = 0; x < ch.width && same; ++x) same = ch.at(x, y) == (a.at(x - ax, y - ay) || o.at(x - ox, y - oy));
      if (same) return true;
    }
  return false;
}

TEST_F(GlyphDumpIfBitmap, CompoundIsTheUnionOfItsPartsAtTheirOffsets) {
  for (const char* ppem : {"12", "60"}) {
    SCOPED_TRACE(std::string("ppem ") + ppem);
    auto r = dump({ppem, "300", "65", "79"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto recs = parse(r.out);
    ASSERT_EQ(recs.size(), 3u);
    const Record &ch = recs[0], &a = recs[1], &o = recs[2];
    EXPECT_EQ(ch.adv, 9000);
    // The ring's offset from the square in pixels: its design offset at
    // 8 x ppem at 72 dpi (unit 2000 at 2540 dpi), both placed from their
    // origins; left and top are whole pixels cut toward zero.
    const double scale = 8.0 * std::atoi(ppem) / 2000 * 72 / 2540;
    const double want_dx = o.left - a.left + 1500 * scale, want_dy = -(o.top - a.top + 1200 * scale);
    EXPECT_TRUE(union_at(ch, a, o, want_dx, want_dy)) << r.out;
  }
  // The outline lists hold the parts' contours.
  for (const char* kind : {"1", "3"}) {
    auto r = dump({"60", "--kind", kind, "300"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto recs = parse(r.out);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].contours, 3) << kind;
    EXPECT_EQ(r.out.find(" C ") != std::string::npos || r.out.find("\nC ") != std::string::npos,
              std::string(kind) == "3")
        << r.out;
  }
}

// The bitmap holds the pixels whose centres lie inside the character's
// outline of lines, checked by a rasteriser of its own.
TEST_F(GlyphDumpIfBitmap, PixelCentresInsideTheOutline) {
  if (!testsupport::have_tool("python3")) GTEST_SKIP() << "python3 is not installed";
  for (const char* ppem : {"60", "140"}) {
    SCOPED_TRACE(std::string("ppem ") + ppem);
    auto bitmap = dump({ppem, "65", "79", "300"});
    auto lines = dump({ppem, "--kind", "1", "65", "79", "300"});
    ASSERT_EQ(bitmap.exit_code, 0) << bitmap.err;
    ASSERT_EQ(lines.exit_code, 0) << lines.err;
    testsupport::write_file(dir / "bitmap.txt", bitmap.out);
    testsupport::write_file(dir / "lines.txt", lines.out);
    testsupport::write_file(dir / "check.py", R"(import bisect, sys
from fractions import Fraction

def records(path):
    out, cur = [], None
    for line in open(path):
        w = line.split()
        if not w:
            continue
        if w[0] == 'glyph':
            cur = {'width': int(w[7]), 'rows': int(w[9]), 'bits': [], 'contours': []}
            out.append(cur)
        elif w[0] == 'contour':
            cur['contours'].append([])
        elif w[0] in ('M', 'L'):
            cur['contours'][-1].append((int(w[1]), int(w[2])))
        elif w[0][0] in '#.':
            cur['bits'].append(w[0])
    return out

# Crossings of a sample line y with the edges, each edge taken as the
# half-open span (y0, y1]; a pixel is inside when an odd number of them
# lie strictly left of its centre.
def crossings(contours, y):
    xs = []
    for c in contours:
        for (x0, y0), (x1, y1) in zip(c, c[1:] + c[:1]):
            if (y0 < y) != (y1 < y):
                xs.append(x0 + Fraction((y - y0) * (x1 - x0), y1 - y0))
    return sorted(xs)

ppem, shift = int(sys.argv[3]), None
scale = 8.0 * ppem / 2000 * 72 / 2540
n = int(round(scale * 16383))
P = 8 << ((14 - n.bit_length()) // 2)  # one pixel in outline units (x 8)
bad = 0
for b, l in zip(records(sys.argv[1]), records(sys.argv[2])):
    pts = [p for c in l['contours'] for p in c]
    x0, y0 = min(p[0] for p in pts) // P, min(p[1] for p in pts) // P
    best = None
    for dy in range(-2, 3):
        rows = []
        for r in range(b['rows']):
            rows.append(crossings(l['contours'], (y0 + dy + b['rows'] - 1 - r) * P + P // 2))
        for dx in range(-2, 3):
            miss = 0
            for r in range(b['rows']):
                for c in range(b['width']):
                    cx = (x0 + dx + c) * P + P // 2
                    filled = bisect.bisect_left(rows[r], cx) % 2 == 1
                    miss += (b['bits'][r][c] == '#') != filled
            best = miss if best is None else min(best, miss)
    print(best)
    bad += best
sys.exit(0 if bad == 0 else 1)
)");
    auto py = testsupport::run({testsupport::tool_path("python3"), (dir / "check.py").string(),
                                (dir / "bitmap.txt").string(), (dir / "lines.txt").string(), ppem},
                               dir.path());
    EXPECT_EQ(py.exit_code, 0) << py.out << py.err;
  }
}

// The same under every axis-aligned transformation: rotated by quarter
// turns and mirrored, the parts keep their places relative to each other.
class IfRender : public IfEngineTest {
 protected:
  void TearDown() override {
    cache_close();
    IfEngineTest::TearDown();
  }
};

Record record_of(const RenderedChar& c) {
  const CharMetrics& m = c.metrics;
  Record r;
  r.left = m.origin_x;  // sixteenths here
  r.top = m.origin_y;
  r.width = m.rows > 0 ? m.last_col + 1 : 0;
  r.rows = m.rows;
  r.adv = m.advance;
  for (int y = 0; y < m.rows; ++y) {
    std::string row;
    for (int x = 0; x < r.width; ++x) row += (c.data()[y * m.row_bytes + x / 8] & (0x80 >> (x % 8))) ? '#' : '.';
    r.bits.push_back(row);
  }
  return r;
}

TEST_F(IfRender, CompoundPartsStayInPlaceUnderQuarterTurnsAndMirrors) {
  ifw::Typeface f = face(9000, {{65, ifw::plain_char(square()), 4000}, {79, ifw::plain_char(ring()), 6000}});
  f.compounds = {{300, 9000, 0, 0, {{65, 0, 0}, {79, 1500, 1200}}}};
  write_library({f});
  ASSERT_EQ(fx_open(), 0);
  struct Case {
    int32_t rot_cos, rot_sin;
    int mirror;
  } cases[] = {{0x10000, 0, 1}, {0, 0x10000, 1}, {-0x10000, 0, 1}, {0, -0x10000, 1}, {0x10000, 0, -1}, {0, 0x10000, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE("rotation " + std::to_string(c.rot_cos) + " " + std::to_string(c.rot_sin) + " mirror " +
                 std::to_string(c.mirror));
    FontRequest r = file_font_request(nullptr, 40, 0, 0);
    r.font_number = 9000;
    r.width_8pt = static_cast<int16_t>(c.mirror * r.width_8pt);
    r.rot_cos = c.rot_cos, r.rot_sin = c.rot_sin;
    ASSERT_EQ(fx_set_font(r), 0);
    Record rec[3];
    const int codes[3] = {300, 65, 79};
    for (int i = 0; i < 3; ++i) {
      RenderedChar* ch = nullptr;
      ASSERT_EQ(fx_make_glyph(codes[i], ch, 0), 0) << codes[i];
      rec[i] = record_of(*ch);
      fx_free_glyph(ch);
    }
    // The ring's design offset on the device: rotated, then mirrored in x.
    const double scale = 8.0 * 40 / 2000 * 72 / 2540, cs = c.rot_cos / 65536.0, sn = c.rot_sin / 65536.0;
    const double ox = c.mirror * 1500.0, oy = 1200.0;
    const double dev_x = (ox * cs - oy * sn) * scale, dev_y = (ox * sn + oy * cs) * scale;
    const Record &ch = rec[0], &a = rec[1], &o = rec[2];
    const double want_dx = (o.left - a.left) / 16.0 + dev_x, want_dy = -((o.top - a.top) / 16.0 + dev_y);
    EXPECT_TRUE(union_at(ch, a, o, want_dx, want_dy));
  }
}

TEST_F(IfRender, WidthOverrideCentresTheCharacter) {
  write_library({face(9000, {{65, ifw::plain_char(square()), 4000}})});
  ASSERT_EQ(fx_open(), 0);
  FontRequest r = file_font_request(nullptr, 40, 0, 0);
  r.font_number = 9000;
  ASSERT_EQ(fx_set_font(r), 0);
  Record rec[2];
  const int16_t widths[2] = {0, 8000};
  for (int i = 0; i < 2; ++i) {
    RenderedChar* ch = nullptr;
    ASSERT_EQ(fx_make_glyph(65, ch, widths[i]), 0);
    rec[i] = record_of(*ch);
    fx_free_glyph(ch);
  }
  EXPECT_EQ(rec[0].adv, 4000);
  EXPECT_EQ(rec[1].adv, 8000);
  EXPECT_EQ(rec[1].bits, rec[0].bits);
  // Half the extra width, 2000 design units, to the right.
  const double scale = 8.0 * 40 / 2000 * 72 / 2540;
  EXPECT_NEAR((rec[1].left - rec[0].left) / 16.0, 2000 * scale, 1.0);
  EXPECT_EQ(rec[1].top, rec[0].top);
}

// Emboldening fills by run lists sized from the fitted contours' direction
// changes; characters without skeletons keep their outline, so the
// winding fill gives the pixels of the parity fill.
TEST_F(IfRender, RunListFillOfEmboldenedCharactersMatchesTheParityFill) {
  ifw::Typeface f = face(9000, {{65, ifw::plain_char(square()), 4000}, {79, ifw::plain_char(ring()), 6000}});
  f.compounds = {{300, 9000, 0, 0, {{65, 0, 0}, {79, 1500, 1200}}}};
  write_library({f});
  ASSERT_EQ(fx_open(), 0);
  for (int ppem : {12, 60}) {
    Record rec[2];
    for (int bold = 0; bold < 2; ++bold) {
      FontRequest r = file_font_request(nullptr, ppem, 0, 0);
      r.font_number = 9000;
      r.bold_x = r.bold_y = static_cast<int16_t>(bold);
      ASSERT_EQ(fx_set_font(r), 0);
      for (int code : {79, 300}) {
        RenderedChar* ch = nullptr;
        ASSERT_EQ(fx_make_glyph(code, ch, 0), 0) << code;
        EXPECT_EQ(scale_state().extrema, bold == 1);
        if (code == 300) rec[bold] = record_of(*ch);
        fx_free_glyph(ch);
      }
    }
    EXPECT_EQ(rec[1].bits, rec[0].bits) << ppem;
  }
}

// A part in a form the decoder does not take comes from hq3.fnt, and the
// parts after it from the typeface again.
TEST_F(IfRender, PartFromHq3) {
  Glyph old_form = square();
  old_form.format = 2;
  ifw::Typeface f = face(9000, {{65, ifw::plain_char(old_form), 4000},
                                {66, ifw::plain_char(square()), 4000},
                                {79, ifw::plain_char(ring()), 6000}});
  f.compounds = {{300, 9000, 0, 0, {{65, 0, 0}, {79, 1500, 1200}}}, {301, 9000, 0, 0, {{66, 0, 0}, {79, 1500, 1200}}}};
  write_library({f});
  std::vector<ifw::DirItem> items;
  std::ofstream(dir / "hq3.tfl", std::ios::binary)
      << ifw::library({face(-9000, {{65, ifw::plain_char(square()), 4000}})}, "hq3.tfl", items);
  std::ofstream(dir / "hq3.fnt", std::ios::binary) << ifw::directory(items);
  ASSERT_EQ(fx_open(), 0);
  FontRequest r = file_font_request(nullptr, 30, 0, 0);
  r.font_number = 9000;
  ASSERT_EQ(fx_set_font(r), 0);
  Record rec[2];
  for (int i = 0; i < 2; ++i) {
    RenderedChar* ch = nullptr;
    ASSERT_EQ(fx_make_glyph(300 + i, ch, 0), 0);
    rec[i] = record_of(*ch);
    fx_free_glyph(ch);
    EXPECT_EQ(font_spec().typeface, 9000);
  }
  EXPECT_EQ(rec[0].bits, rec[1].bits);
  EXPECT_EQ(rec[0].left, rec[1].left);
  EXPECT_EQ(rec[0].top, rec[1].top);
}

TEST_F(IfRender, OutlineListsHoldExactlyTheCountedSegments) {
  write_library({face(9000, {{79, ifw::plain_char(ring()), 6000}})});
  ASSERT_EQ(fx_open(), 0);
  for (int kind : {1, 3}) {
    SCOPED_TRACE("kind " + std::to_string(kind));
    // 140 pixels an em: 63 design units a pixel, curves at quality 3.
    FontRequest r = file_font_request(nullptr, 140, 0, kind);
    r.font_number = 9000;
    ASSERT_EQ(fx_set_font(r), 0);
    RenderedChar* ch = nullptr;
    ASSERT_EQ(fx_make_glyph(79, ch, 0), 0);
    ASSERT_EQ(scale_state().quality, 3);
    const GlyphMetrics& m = glyph_metrics();
    int segments = 0, lines = 0, cubics = 0;
    ASSERT_EQ(outline_contour_count(*ch), 2);
    for (int k = 0; k < outline_contour_count(*ch); ++k) {
      OutlineContour oc;
      ASSERT_TRUE(outline_contour(*ch, k, oc));
      // Kind 3 reverses the outer contour (flag 0) once; kind 1 keeps the flags.
      EXPECT_EQ(oc.flag, kind == 3 ? 1 : k);
      segments += oc.segments;
      for (int i = 1; i < oc.segments; ++i) {
        lines += oc.types[i] == 1;
        cubics += oc.types[i] == 3;
      }
    }
    if (kind == 1) {
      EXPECT_EQ(segments, m.contours + m.lines);
      EXPECT_EQ(lines, m.lines);
    } else {
      EXPECT_GT(cubics, 0);
      EXPECT_LE(segments, m.segments_cap);
    }
    fx_free_glyph(ch);
  }
}

// A space code and a compound without parts: a width and nothing else.
TEST_F(GlyphDumpIfBitmap, SpacesAndEmptyCompoundsHaveAWidthOnly) {
  for (const char* kind : {"0", "1", "3"}) {
    auto r = dump({"20", "--kind", kind, "1751", "302"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out,
              "glyph 1751 left 0 top 0 width 0 rows 0 adv 2195\n"
              "glyph 302 left 0 top 0 width 0 rows 0 adv 5000\n")
        << kind;
  }
}

TEST_F(GlyphDumpIfBitmap, Failures) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string message;
  } cases[] = {
      {{"20", "66"}, 1, "character 66 not built (status 69)"},
      {{"20", "301"}, 1, "character 301 not built (status 702)"},
      {{"20", "--kind", "1", "301"}, 1, "character 301 not built (status 702)"},
      {{"20", "--kind", "2", "65"}, 2, "not an output kind"},
  };
  for (const auto& c : cases) {
    auto r = dump(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  auto r = testsupport::run({testsupport::bin("glyph_dump").string(), "bitmap", (dir / "fontindex").string(), "9100",
                             "20", "65"},
                            dir.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("not built (status 65)"), std::string::npos) << r.err;
}

}  // namespace
