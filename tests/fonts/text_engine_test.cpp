// The text engine and the font interface over real fonts: positions on the
// four paths against FreeType's advances, extents, contours and their
// order, mask boxes, and the interface's settings and measures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "fonts/font_interface.h"
#include "fonts/text_engine.h"
#include "fonts/text_state.h"
#include "font_files.h"
#include "ifont_writer.h"
#include "sfnt_writer.h"
#include "support/capture.h"
#include "support/outline_fonts.h"
#include "support/test_support.h"

#ifdef HAVE_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#endif

namespace {
// Heights and positions in these tests are in dots, so the resolution matters mostly where a
// measure is in caller units: a third of an inch at 300 is 100 dots.
constexpr int kRes = 300;

// The unsigned loop variable keeps a byte above 0x7F a positive code; a plain char would turn it
// negative where char is signed.
std::vector<int> codes_of(const std::string& s) {
  std::vector<int> c;
  for (unsigned char ch : s) c.push_back(ch);
  return c;
}

FontTextState state() {
  FontTextState s{};
  text_state_get(s);
  return s;
}

// Text state of a measure: height and width in dots, spacing and direction
// as the engine stores them.
void set_state(float size, int spacing, int direction, float expansion = 1.0f, float angle = 0.0f) {
  // Reading the current state first lets the fields not set below, such as map_codes, keep their
  // values. The angle, the slant and, by default, the expansion are put back to neutral, so a call
  // does not inherit them from the one before.
  FontTextState s = state();
  s.height = s.width = size;
  s.spacing = spacing;
  s.direction = direction;
  s.expansion = expansion;
  s.angle = angle;
  s.slant = 0;
  text_state_put(s);
}

// Lays the text out from the origin with the selected font and the current text state, so
// set_state has to come first. A bad status is recorded but does not stop the test, and callers
// index the result by character.
std::vector<float> positions(const std::string& text, std::vector<float>* ys = nullptr) {
  const std::vector<int> c = codes_of(text);
  std::vector<float> xs, y;
  EXPECT_EQ(text_positions(static_cast<int>(c.size()), c.data(), 0, 0, xs, y), 0);
  if (ys) *ys = y;
  return xs;
}

// The advance belongs to the selected font at the state last set, so it has to be asked for after
// set_state. On failure it records the error and returns 0.
float advance_of(int code) {
  float a = 0, h = 0, b = 0;
  EXPECT_TRUE(glyph_advance(code, a, h, b));
  return a;
}

// The engine started on DejaVu Serif as font 101 at 300 dots an inch.
class TextEngine : public ::testing::Test {
 protected:
  // The engine has to be running before the resolution is set and a font selected. A skip or a
  // fatal failure here keeps the test body from running, so the tests can rely on a selected font.
  // Setting the resolution for each test also undoes what an earlier one changed.
  void SetUp() override {
    font = dejavu_serif();
    if (font.empty()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    // Three kinds of index entry: 101 is the outline font itself, 200 a set that leads to it, and
    // 300 an IGL font, which font_select refuses with status 3.
    fonts = std::make_unique<OutlineFonts>(dir.path(), "TRUETYPE 101 " + font + "\nNAME = DejaVu Serif\n" +
                                                           "FONTSET 200 101\nIGL 300 /none\n");
    ASSERT_EQ(fonts->status, 0);
    int st = -1;
    font_set_resolution(kRes, kRes, st);
    font_select(101, st);
    ASSERT_EQ(st, 0);
  }
  // Members are destroyed in reverse order, so the fonts go before the directory they were set up
  // in.
  testsupport::TempDir dir{"textengine"};
  std::string font;
  std::unique_ptr<OutlineFonts> fonts;
};

#ifdef HAVE_FREETYPE
TEST_F(TextEngine, PositionsAreFreeTypesRunningAdvances) {
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Face(lib, font.c_str(), 0, &face), 0);
  for (float height : {40.0f, 100.0f, 333.0f}) {
    // 0.01383 * 72 is 0.99576, so a height of 100 dots asks for about 100.43 pixels per em.
    const double ppem = height / (0.01383 * 72);
    // FreeType takes sizes in 64ths of a point, and at 72 dots an inch a point is a pixel: 100.43
    // pixels become 6427.
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(ppem * 64)), 72, 72);
    set_state(height, 1, 0);
    const std::string text = "Hello,WavyType!AVATAR";  // spaces are half an em, not the font's
    const std::vector<float> xs = positions(text);
    double sum = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      // The sum is compared before the character's own advance is added, because xs[i] is where
      // character i starts. The tolerance grows by a sixteenth of a dot per character, since small
      // errors in each advance add up along the string.
      EXPECT_NEAR(xs[i], sum, (i + 1) / 16.0) << height << " " << text.substr(0, i);
      // FT_LOAD_NO_SCALE leaves the advance in font units, so the next line scales it by ppem /
      // units_per_EM and no pixel rounding by FreeType enters the sum.
      ASSERT_EQ(FT_Load_Char(face, static_cast<unsigned char>(text[i]), FT_LOAD_NO_HINTING | FT_LOAD_NO_SCALE), 0);
      sum += face->glyph->advance.x * ppem / face->units_per_EM;
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}
#else
FREETYPE_ABSENT_TEST(TEST_F, TextEngine, PositionsAreFreeTypesRunningAdvances)
#endif

#ifdef HAVE_FREETYPE
// Distance from a point to the outline of FreeType's glyph slot, its curves
// cut into short lines.
double outline_distance(const FT_Outline& o, double px, double py) {
  double best = 1e9;
  // Projects the point on the line through a and b, clamps the foot to the segment and keeps the
  // smallest distance so far.
  auto seg = [&](double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay, len = dx * dx + dy * dy;
    // Two equal end points would divide by zero; t = 0 then measures the distance to that single
    // point.
    double t = len > 0 ? ((px - ax) * dx + (py - ay) * dy) / len : 0;
    t = std::clamp(t, 0.0, 1.0);
    best = std::min(best, std::hypot(ax + t * dx - px, ay + t * dy - py));
  };
  // FreeType stores the index of the last point of each contour, so a contour starts one past the
  // end of the one before.
  int start = 0;
  for (int c = 0; c < o.n_contours; ++c) {
    const int end = o.contours[c];
    std::vector<std::array<double, 2>> on;  // the contour with implied on-curve points, then flattened
    // Outline coordinates are in 64ths of a pixel; dividing here makes the distances come out in
    // pixels.
    auto pt = [&](int i) { return std::array<double, 2>{o.points[i].x / 64.0, o.points[i].y / 64.0}; };
    // Bit 0 of a tag marks a point on the curve. The others are taken as control points of
    // quadratic curves, the kind TrueType outlines use.
    auto is_on = [&](int i) { return (o.tags[i] & 1) != 0; };
    const int n = end - start + 1;
    int first = start;
    while (first <= end && !is_on(first)) ++first;
    std::array<double, 2> cur = first <= end ? pt(first) : std::array<double, 2>{
        (pt(start)[0] + pt(end)[0]) / 2, (pt(start)[1] + pt(end)[1]) / 2};
    const int base = first <= end ? first : start;
    std::vector<std::array<double, 2>> poly{cur};
    bool have_ctrl = false;
    std::array<double, 2> ctrl{0, 0};
    // Starting from an on-curve point, the n steps wrap round and end on it again, which closes
    // the polyline. With start 0, four points and base 1, i runs 2, 3, 0, 1.
    for (int k = 1; k <= n; ++k) {
      const int i = start + (base - start + k) % n;
      const auto p = pt(i);
      if (is_on(i)) {
        if (have_ctrl) {
          // Sixteen steps along the quadratic curve from cur over ctrl to p. At s = 16, t is 1 and
          // the last point pushed is p itself.
          for (int s = 1; s <= 16; ++s) {
            const double t = s / 16.0, u = 1 - t;
            poly.push_back({u * u * cur[0] + 2 * u * t * ctrl[0] + t * t * p[0],
                            u * u * cur[1] + 2 * u * t * ctrl[1] + t * t * p[1]});
          }
          have_ctrl = false;
        } else {
          poly.push_back(p);
        }
        cur = p;
      } else {
        // Two control points in a row imply an on-curve point halfway between them: the curve so
        // far ends there and the next one begins there, with p as its control point.
        if (have_ctrl) {
          const std::array<double, 2> mid{(ctrl[0] + p[0]) / 2, (ctrl[1] + p[1]) / 2};
          for (int s = 1; s <= 16; ++s) {
            const double t = s / 16.0, u = 1 - t;
            poly.push_back({u * u * cur[0] + 2 * u * t * ctrl[0] + t * t * mid[0],
                            u * u * cur[1] + 2 * u * t * ctrl[1] + t * t * mid[1]});
          }
          cur = mid;
        }
        ctrl = p;
        have_ctrl = true;
      }
    }
    for (size_t k = 0; k + 1 < poly.size(); ++k) seg(poly[k][0], poly[k][1], poly[k + 1][0], poly[k + 1][1]);
    start = end + 1;
  }
  return best;
}

TEST_F(TextEngine, ContoursLieOnFreeTypesHintedOutline) {
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  // The interpreter version decides how far hinting moves the points, so it is fixed before a face
  // is opened instead of left to the library's default.
  FT_UInt version = 35;
  FT_Property_Set(lib, "truetype", "interpreter-version", &version);
  FT_Face face;
  ASSERT_EQ(FT_New_Face(lib, font.c_str(), 0, &face), 0);
  int st = 0;
  font_set_resolution(72, 72, st);  // a dot is a pixel, the points per em the pixels per em
  for (int ppem : {24, 48}) {
    ASSERT_EQ(FT_Set_Char_Size(face, 0, ppem * 64, 72, 72), 0);
    // Inverts the engine's height to pixels per em: 24 * 0.99576 is 23.89824. The added 1e-4
    // outweighs float rounding, so dividing back gives slightly more than 24 and not slightly
    // less.
    set_state(static_cast<float>(ppem * 0.01383 * 72 + 1e-4), 1, 0);
    for (int code : {int{'O'}, int{'S'}, int{'g'}, int{'W'}}) {
      // Embedded bitmaps and the autohinter are kept out, so the slot holds an outline shaped by
      // the font's own instructions.
      ASSERT_EQ(FT_Load_Char(face, static_cast<FT_ULong>(code), FT_LOAD_NO_BITMAP | FT_LOAD_NO_AUTOHINT), 0);
      const ContourList* list = nullptr;
      ASSERT_EQ(glyph_contours(10, code, 0, 0, list), 0) << code;
      ASSERT_FALSE(list->polygons.empty());
      // Only one direction is measured, from the engine's points to FreeType's curves. The points
      // of the two need not match, since each side cuts its curves in its own way.
      double worst = 0;
      for (const ContourPolygon& p : list->polygons)
        for (int i = 0; i < p.points(); ++i)
          worst = std::max(worst, outline_distance(face->glyph->outline, p.xy[2 * static_cast<size_t>(i)],
                                                   p.xy[2 * static_cast<size_t>(i) + 1]));
      EXPECT_LE(worst, 1.0 / 8) << static_cast<char>(code) << " at " << ppem;
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}
#else
FREETYPE_ABSENT_TEST(TEST_F, TextEngine, ContoursLieOnFreeTypesHintedOutline)
#endif

TEST_F(TextEngine, ConstantSpacingAndTheFourPaths) {
  const float P = 100;
  // Spacing 0 gives each character a cell as wide as the text width, so the starts are 0, 100 and
  // 200 however narrow the "i" is.
  set_state(P, 0, 0);
  std::vector<float> xs = positions("iWm");
  EXPECT_EQ(xs, (std::vector<float>{0, P, 2 * P}));
  const std::vector<int> c = codes_of("iWm");
  float box[4];
  ASSERT_EQ(text_extent(3, c.data(), box), 0);
  EXPECT_FLOAT_EQ(box[2], 2 * P + advance_of('m'));  // the last cell's start and its own advance
  EXPECT_FLOAT_EQ(box[3], P);

  set_state(P, 0, 1);  // left: each glyph centred in its cell
  xs = positions("iW");
  const float ai = advance_of('i'), aw = advance_of('W');
  // The step of one cell is joined by the centring of the next character: were the "W" 90 dots
  // wide, the "i" would sit at -100 - 5 = -105.
  EXPECT_FLOAT_EQ(xs[0], -P - (P - aw) / 2);  // character i sits at p[i+1]
  std::vector<float> p, cc;
  // With a count of 2 only "iW" is read from the three codes. Before any step p[0] holds just the
  // centring of the "i": an advance of 30 would give -35.
  ASSERT_EQ(text_advances(2, c.data(), p, cc), 0);
  EXPECT_FLOAT_EQ(p[0], -(P - ai) / 2);

  // Down with constant spacing: cells of the height, centred across.
  std::vector<float> ys;
  // Going down, the first character already sits one cell below the origin, and the expansion
  // stretches the cells along the path: -150, then -300.
  set_state(P, 0, 2, 1.5f);
  xs = positions("iW", &ys);
  EXPECT_FLOAT_EQ(ys[0], -P * 1.5f);
  EXPECT_FLOAT_EQ(ys[1], -2 * P * 1.5f);
  EXPECT_FLOAT_EQ(xs[1], (P - aw) / 2);  // the centring is not expanded
  // Going up, the first character stays at the origin and the second is one cell above it, so down
  // and up do not mirror each other.
  set_state(P, 0, 3);
  xs = positions("iW", &ys);
  EXPECT_FLOAT_EQ(ys[0], 0);
  EXPECT_FLOAT_EQ(ys[1], P);
  EXPECT_FLOAT_EQ(xs[0], (P - ai) / 2);
}

TEST_F(TextEngine, ExpansionAngleAndLongStrings) {
  set_state(60, 1, 0);
  const std::vector<float> plain = positions("Text");
  set_state(60, 1, 0, 1.5f);
  const std::vector<float> wide = positions("Text");
  for (size_t i = 0; i < plain.size(); ++i) EXPECT_FLOAT_EQ(wide[i], plain[i] * 1.5f);

  // The unrotated positions all have y = 0, so turning them by 0.5 radians leaves x * cos and x *
  // sin of the plain position.
  set_state(60, 1, 0, 1.0f, 0.5f);
  std::vector<float> ys;
  const std::vector<float> xs = positions("Text", &ys);
  for (size_t i = 0; i < plain.size(); ++i) {
    EXPECT_NEAR(xs[i], plain[i] * std::cos(0.5), 1e-3);
    EXPECT_NEAR(ys[i], plain[i] * std::sin(0.5), 1e-3);
  }
  const std::vector<int> c = codes_of("Text");
  float box[4];
  ASSERT_EQ(text_extent(4, c.data(), box), 0);
  EXPECT_FLOAT_EQ(box[1], 0);
  EXPECT_FLOAT_EQ(box[3], 60);  // the box is not rotated

  // Every character of a long string is placed.
  set_state(20, 1, 0);
  const std::string many(1100, 'a');
  const std::vector<float> all = positions(many);
  ASSERT_EQ(all.size(), 1100u);
  EXPECT_NEAR(all[1099], 1099 * advance_of('a'), 0.5);  // a float sum of 1099 advances

  // The space glyph: half an em, and nothing to draw.
  EXPECT_NEAR(advance_of(32), 20.0f * 4391 / 8782, 1e-4);
  const ContourList* list = nullptr;
  // The two calls report an empty glyph differently: status 2 from glyph_contours, -1 from
  // glyph_bitmap.
  EXPECT_EQ(glyph_contours(0, 32, 0, 0, list), 2);
  GlyphRaster r;
  EXPECT_EQ(glyph_bitmap(32, 0, 0, 0, r), -1);
}

TEST_F(TextEngine, TheLetterOIsOnePolygonWithItsHole) {
  set_state(200, 1, 0);
  const ContourList* list = nullptr;
  ASSERT_EQ(glyph_contours(0, 'O', 10, 20, list), 0);
  ASSERT_EQ(list->polygons.size(), 1u);
  const ContourPolygon& p = list->polygons[0];
  // Outer contour, the hole, then the outer's first point again.
  auto area = [](const std::vector<float>& xy, size_t from, size_t to) {
    // The sum is twice the signed area, positive for a clockwise contour with y pointing up: the
    // unit square (0,0), (0,1), (1,1), (1,0) and back gives 2.
    double s = 0;
    for (size_t k = from; k + 1 < to; ++k)
      s += (xy[2 * k + 2] - xy[2 * k]) * (xy[2 * k + 3] + xy[2 * k + 1]);
    return s;
  };
  size_t split = 0;  // where the hole starts: the outer contour closes on its first point
  // Starts at 1 so that the first point does not match itself. The comparison is exact, so the
  // closing point has to repeat the first one bit for bit. If none does, split stays 0 and the
  // assertion below fails.
  for (size_t k = 1; k < static_cast<size_t>(p.points()); ++k)
    if (p.xy[2 * k] == p.xy[0] && p.xy[2 * k + 1] == p.xy[1]) {
      split = k + 1;
      break;
    }
  ASSERT_GT(split, 0u);
  const size_t n = static_cast<size_t>(p.points());
  EXPECT_GE(area(p.xy, 0, split), 0);
  // The hole runs against the outer contour, hence the negative sum. Stopping at n - 1 leaves out
  // the final return to the outer's first point, which is not part of the hole.
  EXPECT_LT(area(p.xy, split, n - 1), 0);
  EXPECT_EQ(p.xy[2 * (n - 1)], p.xy[0]);
  EXPECT_EQ(p.xy[2 * (n - 1) + 1], p.xy[1]);
  EXPECT_EQ(p.types.back(), 0);
  ASSERT_EQ(glyph_contours(10, 'O', 10, 20, list), 0);
  EXPECT_EQ(list->polygons.size(), 2u);
  // Mode 10 keeps the contours apart and so lacks the one joining point: an outer contour of 40
  // points and a hole of 30 would make 71 in mode 0.
  EXPECT_EQ(list->polygons[0].points() + list->polygons[1].points() + 1, static_cast<int>(n));
}

TEST_F(TextEngine, MaskBoxes) {
  set_state(100, 1, 0);
  std::vector<float> bx, by;
  const std::vector<int> c = codes_of("Ag_");
  // Mode 0 puts one rectangle round the whole string: four corners, with the first repeated to
  // close it.
  ASSERT_EQ(text_mask_box(3, c.data(), 0, 0, 0, 5, bx, by), 0);
  EXPECT_EQ(bx.size(), 5u);
  EXPECT_EQ(bx.front(), bx.back());
  EXPECT_EQ(by.front(), by.back());
  // A single character in mode 1 has only its own box to follow, so the result is again a closed
  // rectangle.
  ASSERT_EQ(text_mask_box(1, c.data(), 0, 0, 1, 5, bx, by), 0);
  EXPECT_EQ(bx.size(), 5u);
  ASSERT_EQ(text_mask_box(3, c.data(), 0, 0, 1, 5, bx, by), 0);
  EXPECT_GT(bx.size(), 5u);  // it follows the boxes of "A", "g" and "_"
  // Made upright, then turned about the offset with the text angle.
  std::vector<float> ux, uy;
  ASSERT_EQ(text_mask_box(3, c.data(), 7, 9, 0, 5, ux, uy), 0);
  set_state(100, 1, 0, 1.0f, 0.5f);
  ASSERT_EQ(text_mask_box(3, c.data(), 7, 9, 0, 5, bx, by), 0);
  // The box is made as if the angle were 0, so this checks that the caller's angle is still in the
  // state after the call.
  EXPECT_EQ(state().angle, 0.5f);
  ASSERT_EQ(bx.size(), ux.size());
  for (size_t i = 0; i < bx.size(); ++i) {
    // The offset is the centre of the turn and has to be taken off first: a corner at (17, 9) has
    // u = 10 and v = 0 and lands near (15.78, 13.79).
    const double u = ux[i] - 7, v = uy[i] - 9;
    EXPECT_NEAR(bx[i], 7 + u * std::cos(0.5) - v * std::sin(0.5), 1e-2);
    EXPECT_NEAR(by[i], 9 + u * std::sin(0.5) + v * std::cos(0.5), 1e-2);
  }
  const std::vector<int> spaces = codes_of("   ");
  // Spaces have no ink to box. The output must come back empty too, not with the points of the
  // call before.
  EXPECT_EQ(text_mask_box(3, spaces.data(), 0, 0, 0, 5, bx, by), -1);
  EXPECT_TRUE(bx.empty());
}

TEST_F(TextEngine, InterfaceSettingsAndMeasures) {
  // Interface direction 4 is stored as 2. The values 5 and -1 that follow are out of range and
  // leave the stored direction alone.
  font_set_direction(4);
  EXPECT_EQ(state().direction, 2);
  font_set_direction(5);
  font_set_direction(-1);
  EXPECT_EQ(state().direction, 2);
  font_set_direction(0);
  // The flag is stored inverted: asking for raw codes turns the mapping through the code set off.
  font_set_raw_codes(1, 0);
  EXPECT_EQ(state().map_codes, 0);
  font_set_raw_codes(0, 0);
  EXPECT_EQ(state().map_codes, 1);

  int advance = 0, st = 0;
  // Constant spacing takes the width, not the letter, and stretches it by one plus the expansion:
  // 97 * 1.25 = 121.25, cut to 121.
  font_text_width('W', 'i', 1, 120, 97, 0.0f, 0.25f, advance, st);
  EXPECT_EQ(advance, static_cast<int>(97 * 1.25f));
  int alone = 0, kerned = 0;
  // A second code of 0 means that no character follows, which gives the unkerned advance to
  // compare with.
  font_text_width('W', 0, 2, 120, 120, 0.0f, 0.0f, alone, st);
  font_text_width('W', 'i', 2, 120, 120, 0.0f, 0.0f, kerned, st);
  EXPECT_EQ(st, 0);
  EXPECT_GT(alone, 0);
  EXPECT_EQ(kerned, alone);  // only Intellifont fonts are kerned

  // Fonts the index does not hold, 7 and 4000, are reported as stroke fonts just like the IGL
  // font, so a 1 does not prove that a font exists.
  struct Case {
    int font, stroke;
  } cases[] = {{101, 0}, {200, 0}, {300, 1}, {7, 1}, {4000, 1}};
  for (const Case& c : cases) {
    int r = -1;
    font_is_stroke(c.font, r);
    EXPECT_EQ(r, c.stroke) << c.font;
  }
  // font_select does tell the two apart: 3 for the IGL font, 2 for a number not in the index. The
  // measures further down need an outline font to be still selected after these refusals.
  font_select(300, st);
  EXPECT_EQ(st, 3);
  font_select(4000, st);
  EXPECT_EQ(st, 2);

  const int32_t colour[3] = {1, 2, 3};
  // The float height and device code are stored as whole numbers, the height cut and not rounded:
  // 479.9 becomes 479.
  font_set_raster(2, 0.5f, 0, 0, colour, colour, 100.0f, 479.9f, 9999.0f);
  EXPECT_EQ(font_raster_block().flip_height, 479);
  EXPECT_EQ(font_raster_block().device_code, 9999);
  EXPECT_EQ(raster_mode(), 2);
  // Sets the raster mode back to 0 so that it does not stay at 2 for what runs later in the
  // process.
  font_set_raster(0, 0, 0, 0, colour, colour, 0, 0, 0);

  // The width of a string in caller units: 300 dots an inch, 1/3 inch high.
  const std::vector<int> c = codes_of("Hello");
  float width = 0;
  font_text_box(c.data(), 5, 2, 1.0f / 3, 1.0f / 3, 0.0f, 0.0f, 0.0f, width, st);
  EXPECT_EQ(st, 0);
  float box[4];
  // The engine counts its spacings one below the interface: its 1 must give the same width as the
  // 2 passed above, just as its 0 and the interface's 1 are both constant spacing.
  set_state(100, 1, 0);
  ASSERT_EQ(text_extent(5, c.data(), box), 0);
  EXPECT_NEAR(width, box[2] / kRes, 1e-3);

  // Codes of a text stop at the room of the caller's array.
  int codes[4] = {0, 0, 0, -7};
  int count = 0;
  // Eight characters meet room for three. The -7 behind them shows that nothing is written past
  // the room given.
  font_text_codes(8, "abcdefgh", 8, codes, 3, count);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(codes[2], 'c');
  EXPECT_EQ(codes[3], -7);
  char text[6];
  // The text is filled up with blanks to its full size and has no terminating zero, so the check
  // below builds its string with an explicit length.
  font_codes_text(3, codes, count, text, sizeof text);
  EXPECT_EQ(std::string(text, 6), "abc   ");
}

// Contours a glyph: 73 are too many, 72 are drawn.
std::string contour_font() {
  auto squares = [](int n) {
    sfnt::Bytes g;
    // Glyph header: the number of contours, then the bounding box. Each square is 10 units wide
    // and they stand 20 apart, so they never touch.
    g.u16(n).u16(0).u16(0).u16(n * 20).u16(10);
    // The table wants the index of each contour's last point: 3, 7, 11 and so on for four points
    // each.
    for (int k = 0; k < n; ++k) g.u16(4 * k + 3);
    g.u16(0);
    // Flag 1 marks a point on the curve and sets none of the bits that shorten coordinates, so
    // each x and y below takes a full 16 bits.
    for (int k = 0; k < 4 * n; ++k) g.u8(1);
    int px = 0, py = 0;
    std::vector<std::pair<int, int>> pts;
    for (int k = 0; k < n; ++k)
      for (auto [dx, dy] : {std::pair{0, 0}, {0, 10}, {10, 10}, {10, 0}}) pts.push_back({20 * k + dx, dy});
    // Coordinates are stored as steps from the point before, all x first and then all y. The x
    // values 0, 0, 10, 10, 20 give the steps 0, 0, 10, 0, 10; a step of -10 goes out as 0xFFF6.
    for (auto [x, y] : pts) g.u16(x - px), px = x;
    for (auto [x, y] : pts) g.u16(y - py), py = y;
    return g.b;
  };
  // A format 0 character map: a 6-byte header and one glyph number for each of 256 codes, 262
  // bytes in all. The length is written high byte first, and 'A' and 'B' lead to glyphs 1 and 2.
  std::string map0(262, '\0');
  map0[3] = static_cast<char>(262 & 0xFF);
  map0[2] = static_cast<char>(262 >> 8);
  map0[6 + 65] = 1;
  map0[6 + 66] = 2;
  sfnt::Limits limits;
  // The font's own limits admit the glyph of 73 contours, so its refusal comes from the engine's
  // maximum and not from maxp.
  limits.points = 4 * 73;
  limits.contours = 73;
  std::string maxp = sfnt::maxp(limits);
  // The low byte of the glyph count, which has to agree with the three glyphs in loca and hmtx.
  maxp[5] = 3;
  sfnt::Bytes loca, hmtx;
  const std::string glyphs[3] = {squares(1), squares(73), squares(72)};
  std::string glyf;
  for (const std::string& g : glyphs) {
    // The offset is taken before the glyph is appended. One more after the loop marks the end of
    // the last glyph, since a glyph's length is the difference of two entries.
    loca.u32(static_cast<uint32_t>(glyf.size()));
    glyf += g;
    hmtx.u16(1000).u16(0);
  }
  loca.u32(static_cast<uint32_t>(glyf.size()));
  std::string head = sfnt::head(2048);
  // The low byte of indexToLocFormat: 1 says that loca holds 32-bit offsets, as written above.
  // With 0 they would be read as 16-bit halves.
  head[51] = 1;
  return sfnt::font({{"head", head},
                     {"hhea", sfnt::hhea(3)},
                     {"maxp", maxp},
                     {"loca", loca.b},
                     {"glyf", glyf},
                     {"hmtx", hmtx.b},
                     {"cmap", sfnt::cmap({{{3, 1}, map0}})}});
}

TEST(TextEngineLimits, GlyphContoursAndStartFailures) {
  testsupport::TempDir dir{"contours"};
  testsupport::write_file(dir / "c.ttf", contour_font());
  {
    // The inner block ends the life of the fonts, so the engine is stopped by the time the
    // assertion after it runs.
    OutlineFonts fonts(dir.path(), "TRUETYPE 101 " + (dir / "c.ttf").string() + "\n");
    ASSERT_EQ(fonts.status, 0);
    int st = 0;
    font_set_resolution(kRes, kRes, st);
    font_select(101, st);
    set_state(200, 1, 0);
    Capture cap;
    const ContourList* list = nullptr;
    EXPECT_EQ(glyph_contours(10, 'A', 0, 0, list), 4);
    EXPECT_TRUE(cap.has("Symbol 65 contains more than maximum of 72 closed loops")) << cap.all();
    ASSERT_EQ(glyph_contours(10, 'B', 0, 0, list), 0);
    EXPECT_EQ(list->polygons.size(), 72u);
    ASSERT_EQ(glyph_contours(0, 'B', 0, 0, list), 0);
    EXPECT_EQ(list->polygons.size(), 72u);  // 72 outer contours, no holes

    // A resolution of 0 measures nothing instead of dividing by it.
    font_set_resolution(0, 0, st);
    const int code = 'A';
    float box[4];
    EXPECT_EQ(text_extent(1, &code, box), 1);
    EXPECT_EQ(glyph_contours(0, 'B', 0, 0, list), 1);
  }
  // Before the engine starts nothing is measured either.
  ASSERT_FALSE(text_engine_started());
  int st = 0;
  // The block above left the resolution at 0, which alone makes text_extent return 1. A valid one
  // makes the stopped engine the only cause here.
  font_set_resolution(kRes, kRes, st);
  const int code = 'A';
  float box[4];
  EXPECT_EQ(text_extent(1, &code, box), 1);
  int r = -1;
  font_is_stroke(101, r);
  EXPECT_EQ(r, 1);

  Capture cap;
  setenv("VKCODESET", (dir / "missing").string().c_str(), 1);
  font_open_system(st);
  EXPECT_EQ(st, 1);
  EXPECT_TRUE(cap.has("Cannot open VKCODESET file " + (dir / "missing").string())) << cap.all();
  // With a readable code set the start gets past status 1 and fails on the font index instead,
  // which shows that the code set is opened first.
  testsupport::write_file(dir / "codeset", "20-7E 1 32 32\n");
  setenv("VKCODESET", (dir / "codeset").string().c_str(), 1);
  setenv("VKFONTINDEX", (dir / "nothere").string().c_str(), 1);
  font_open_system(st);
  EXPECT_EQ(st, 2);
  EXPECT_TRUE(cap.has("Cannot open VKFONTINDEX file " + (dir / "nothere").string())) << cap.all();
  // The environment and the loaded tables outlive the test, and the failed start may have read the
  // code set already, so both are cleared for whatever runs next.
  unsetenv("VKCODESET");
  unsetenv("VKFONTINDEX");
  codeset_clear();
  fontindex_clear();
}
}  // namespace

namespace {
// With no settings the engine starts on the product's own code set and
// font index, and their TrueType and Type 1 fonts draw.
TEST(TextEngineDefaults, ShippedFilesStartTheEngine) {
  // Earlier tests in the same process may have left settings or a running engine, so both are
  // removed before the start that is checked.
  unsetenv("VKCODESET");
  unsetenv("VKFONTINDEX");
  int st = 0;
  font_close_system(st);
  font_open_system(st);
  ASSERT_EQ(st, 0);
  int stroke = -1;
  font_is_stroke(101, stroke);
  EXPECT_EQ(stroke, 0);
  char name[64];
  font_psname_of(123, name, sizeof name, st);
  EXPECT_EQ(st, 0);
  struct Case {
    int font;
    const char* file;
  } cases[] = {{105, "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"},
               {123, "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1"}};
  for (const Case& c : cases) {
    // A font file missing from the machine is passed over, so the test may check one font, both or
    // neither.
    if (!std::filesystem::exists(c.file)) continue;
    // One font at a time: the font pool of a single-byte code set holds
    // no more.
    font_close_system(st);
    font_open_system(st);
    font_select(c.font, st);
    ASSERT_EQ(st, 0) << c.font;
    font_set_resolution(kRes, kRes, st);
    set_state(100, 1, 0);
    // Letters and a Latin-1 letter through the code set's glyph numbers.
    for (int code : {int{'A'}, int{'g'}, 0xE9}) {
      const ContourList* list = nullptr;
      EXPECT_EQ(glyph_contours(0, code, 0, 0, list), 0) << c.font << " " << code;
      EXPECT_FALSE(list->polygons.empty()) << c.font << " " << code;
    }
    EXPECT_GT(advance_of('A'), 50.0f) << c.font;
  }
  font_close_system(st);
  fontindex_clear();
  codeset_clear();
}
}  // namespace

namespace {
// The driver lays a string out with the shipped files and fails cleanly.
TEST(GlyphDumpText, PositionsExtentAndMaskBox) {
  if (!std::filesystem::exists("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf")) GTEST_SKIP();
  const std::string gd = testsupport::bin("glyph_dump").string();
  const std::string share = std::string(GIS_SOURCE_DIR) + "/share/";
  testsupport::TempDir dir{"gdtext"};
  // At size 40 the cells start at 0, 40 and 80 whatever the letters. The check below wants find to
  // return 0, so the output must begin with exactly these lines.
  auto r = testsupport::run({gd, "text", share + "fontindex", share + "codeset", "105", "40", "AVA", "--spacing",
                             "1"},
                            dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Constant spacing: cells of the width.
  EXPECT_EQ(r.out.find("position 65 0.000 0.000\nposition 86 40.000 0.000\nposition 65 80.000 0.000\nextent 0.000 "),
            0u)
      << r.out;
  EXPECT_NE(r.out.find("\nmask "), std::string::npos);
  r = testsupport::run({gd, "text", share + "fontindex", share + "codeset", "7", "40", "AVA"}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("not an outline font"), std::string::npos) << r.err;
  r = testsupport::run({gd, "text", share + "fontindex", (dir / "none").string(), "105", "40", "A"}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("Cannot open VKCODESET file"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  // An index entry naming a font file that is missing or not a font: the
  // engine's failure reaches the driver instead of a zero extent.
  testsupport::write_file(dir / "garbage.ttf", std::string(4096, 'g'));
  // The first line is a proper Type 1 header, so what fails is the content after it, unlike the
  // TrueType file, which is wrong from its first byte.
  testsupport::write_file(dir / "garbage.t1", "%!PS-AdobeFont-1.0: X\n" + std::string(600, 'z'));
  for (const std::string& entry : {"TRUETYPE 150 " + (dir / "missing.ttf").string(),
                                  "TRUETYPE 150 " + (dir / "garbage.ttf").string(),
                                  "POSTSCRIPT 150 " + (dir / "garbage.t1").string()}) {
    SCOPED_TRACE(entry);
    // Each round overwrites the same index, leaving font 150 as its only entry.
    testsupport::write_file(dir / "index", entry + "\nNAME = Broken\nPS-NAME = Broken\n");
    r = testsupport::run({gd, "text", (dir / "index").string(), share + "codeset", "150", "40", "AVA"}, dir.path());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("glyph_dump: "), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("extent"), std::string::npos) << r.out;
  }
}
}  // namespace

namespace {
// An Intellifont typeface beside its fifteen plugins, named by the index:
// its kerned pairs change the advance of kerned spacing only.
TEST(TextEngineIntellifont, KernedAdvances) {
  testsupport::TempDir dir{"ifkern"};
  ifw::Typeface font{9000};
  // An advance of 4391 of the em's 8782 units is exactly half an em, so 878 dots give 439.
  font.chars = {{65, ifw::kEmptyChar, 4391, 0x03040506}, {66, ifw::kEmptyChar, 4391, 0x10101010}};
  std::vector<ifw::Typeface> faces = {font};
  std::string index = "INTELLIFONT 101 " + (dir / "lib.tfl").string() + " 9000\n";
  // Each plugin goes both into the library file and into the index, under a "p" and its number,
  // with the same path as font 101.
  for (int32_t n : ifw::kAllPlugins) {
    faces.push_back({n});
    index += "INTELLIFONT p" + std::to_string(n) + " " + (dir / "lib.tfl").string() + " " + std::to_string(n) + "\n";
  }
  testsupport::write_file(dir / "lib.tfl", ifw::library_file(faces));
  OutlineFonts fonts(dir.path(), index);
  ASSERT_EQ(fonts.status, 0);
  int st = 0;
  font_set_resolution(kRes, kRes, st);
  font_select(101, st);
  ASSERT_EQ(st, 0);
  int plain = 0, alone = 0, kerned = 0;
  font_text_width('A', 'B', 2, 878, 878, 0.0f, 0.0f, plain, st);
  EXPECT_EQ(st, 0);
  font_text_width('A', 0, 3, 878, 878, 0.0f, 0.0f, alone, st);
  // Spacing 3 applies the pair: 878 * 651 / 8782 is about 65, so the advance drops from 439 to
  // about 374. With a second code of 0, as in the call before, there is no pair and nothing is
  // taken off.
  font_text_width('A', 'B', 3, 878, 878, 0.0f, 0.0f, kerned, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(plain, 439);  // half an em
  EXPECT_EQ(alone, plain);
  // The pair's 651 units of the em, taken off the first advance.
  EXPECT_NEAR(kerned - plain, -878.0 * 651 / 8782, 1.0);
  font_text_width('A', 'B', 4, 878, 878, 0.0f, 0.0f, kerned, st);
  EXPECT_EQ(kerned, plain);  // the typeface has no kerning of the second kind
}
}  // namespace
