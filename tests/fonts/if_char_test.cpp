// Intellifont characters: decoding of both data forms, damaged data, the
// device transformation and its helpers, skeletal fitting, path output,
// and whole characters through glyph_dump at many sizes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fonts/outline/font_select.h"
#include "fonts/outline/if_char.h"
#include "fonts/outline/ifont.h"
#include "fonts/outline/scale.h"
#include "if_engine_fixture.h"
#include "ifont_writer.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using ifw::Contour;
using ifw::Glyph;
using ifw::Point;
using ifw::circle;

// A square from (1000, 300) to (3000, 2300): its left and right edges are x
// skeletal points, bottom and top y skeletal points, each edge's far side a
// dimension child of the near one.
Glyph square() {
  // Points are numbered separately for each axis, in contour order. For x, number 0 is the point
  // at 1000 and number 1 that at 3000; for y, number 0 lies at 300 and number 1 at 2300.
  Glyph g;
  g.contours = {{{{1000, 300, false, true, false}, {3000, 300, false, true, true}, {3000, 2300, false, false, true},
                  {1000, 2300}}}};
  g.skeleton = true;
  // An association holds a point number and a word with the count of children from bit 5 up. 1 <<
  // 5 gives the first point one child, the entry after it; 8 marks that child as a dimension
  // child, placed by its distance from the parent.
  g.x.assoc = {{0, 1 << 5 | 2}, {1, 8 | 2}};
  g.y.assoc = {{0, 1 << 5 | 2}, {1, 8 | 2}};
  return g;
}

// An "O": outer and inner circles, the inner sides dimension children of
// the outer ones.
Glyph letter_o() {
  Glyph g;
  g.contours = {circle(3000, 3000, 2000, 8, true, true), circle(3000, 3000, 1200, 8, true, true)};
  // The inner circle carries the other direction flag, which marks it as the hole.
  g.contours[1].direction = true;
  // The lists below put parents before children. For x, outer left (1) is the root with two
  // children, inner left (3) and outer right (0); outer right has inner right (2) as its own
  // child. Both strokes and the whole width are thus kept as distances.
  g.skeleton = true;
  // x skeletal points: outer right 0, outer left 1, inner right 2, inner left 3.
  g.x.assoc = {{1, 2 << 5 | 2}, {3, 8 | 2}, {0, 1 << 5 | 8 | 2}, {2, 8 | 2}};
  // y: outer top 0, outer bottom 1, inner top 2, inner bottom 3.
  g.y.assoc = {{1, 2 << 5 | 2}, {3, 8 | 2}, {0, 1 << 5 | 8 | 2}, {2, 8 | 2}};
  return g;
}

// The least hints a test can start from: one standard dimension of 200 on each axis and one
// alignment value. Tests that need more overwrite f.hints or f.threshold before start.
ifw::Typeface face(std::vector<ifw::Char> chars) {
  ifw::Typeface f{9000};
  f.chars = std::move(chars);
  f.hints.xdims = {{200, 0}};
  f.hints.ydims = {{200, 0}};
  f.hints.values = {0};
  return f;
}

// Receives the path output in place of a real outline list. The static functions get the Recorder
// back through the context pointer, and each returns 0 so that the output goes on.
struct Recorder {
  // The operation letter comes first, so a move or line has 3 entries and a curve 7. The end point
  // is in the last two either way, which end_indices relies on.
  std::vector<std::vector<int32_t>> ops;  // 'M', 'L', 'C' with their coordinates
  static uint16_t begin(void*, int) { return 0; }
  static uint16_t move(void* r, int32_t x, int32_t y) { return add(r, {'M', x, y}); }
  static uint16_t line(void* r, int32_t x, int32_t y) { return add(r, {'L', x, y}); }
  static uint16_t curve(void* r, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f) {
    return add(r, {'C', a, b, c, d, e, f});
  }
  static uint16_t end(void*) { return 0; }
  static uint16_t add(void* r, std::vector<int32_t> v) {
    static_cast<Recorder*>(r)->ops.push_back(std::move(v));
    return 0;
  }
  int count(int op) const {
    int n = 0;
    for (const auto& o : ops) n += o[0] == op;
    return n;
  }
};

class IfCharacter : public IfEngineTest {
 protected:
  void TearDown() override {
    IfEngineTest::TearDown();
    // The offset is global and is set by the orientation test; left in place it would shift the
    // device points of the tests that follow.
    if_device_offset() = IfDeviceOffset{};
  }
  // Writes a library of this one typeface, enters the engine and selects 9000. The record itself
  // is opened later, by scale or load. To start again within a test, call engine_exit first.
  void start(const ifw::Typeface& font) {
    write_library({font});
    ASSERT_EQ(engine_enter(), 0);
    FontRequest r{};
    r.font_number = 9000;
    r.symset = 0;
    ASSERT_EQ(font_spec_set(r), 0);
  }
  // Scales typeface 9000 with size w, h (unit 2000) at dpi (design 2540 dpi):
  // w = h = 20000 at 254 dpi is one pixel per design unit.
  uint16_t scale(int quality = 3, int32_t rot_cos = 0x10000, int32_t rot_sin = 0, int w = 20000, int dpi = 254) {
    FontRecord* rec = nullptr;
    if (uint16_t s = fontrec_get(0, false, rec)) return s;
    // The same status as load gives for a typeface that lacks one of its global segments.
    if (!ifont_face_globals(*rec)) return 605;
    FontRequest r{};
    r.font_number = 9000;
    r.symset = 0;
    r.width_8pt = static_cast<int16_t>(w);
    // A negative w mirrors x alone: the height keeps its absolute value.
    r.height_8pt = static_cast<int16_t>(std::abs(w));
    r.rot_cos = rot_cos, r.rot_sin = rot_sin;
    // With slant_cos left at 0 and the sine at one in 16.16 the characters stay upright.
    r.slant_sin = 0x10000;
    r.dpm_x = r.dpm_y = dpi;
    r.scale_x = r.scale_y = 0x10000;
    // The quality level goes into the two top bits, so 3 gives 0xC000 and 1 gives 0x4000.
    r.flags = static_cast<uint16_t>(0x80 | 0x400 | 3 | quality << 14);
    scale_forget();  // the tests also set the scaling by hand
    return scale_request(r, *rec);
  }
  // Looks the code up and decodes its first part only, which is enough for simple characters. The
  // result stays in the shared state that if_char, if_corners and points read, until the next
  // load.
  uint16_t load(int code) {
    FontRecord* rec = nullptr;
    if (uint16_t s = find_char(code, char_parts(), rec)) return s;
    return ifont_load_char(char_parts().parts[0]);
  }
  // The decoded points of every contour as (x, y) pairs.
  static std::vector<std::vector<std::pair<int, int>>> points() {
    std::vector<std::vector<std::pair<int, int>>> out;
    IfContour c;
    for (bool more = ifont_first_contour(c); more; more = ifont_next_contour(c)) {
      out.emplace_back();
      // np is the index of the last point, which repeats the first one to close the contour, so a
      // contour of 4 stored points gives 5 pairs.
      for (int i = 0; i <= c.np; i++) out.back().emplace_back(c.points[2 * i], c.points[2 * i + 1]);
    }
    return out;
  }
  // Sends the character that was decoded and fitted last, so load and if_skel_fit_character have
  // to come before it.
  static Recorder emit() {
    Recorder rec;
    if_path_set_ops({Recorder::begin, Recorder::move, Recorder::line, Recorder::curve, Recorder::end, &rec});
    EXPECT_EQ(if_path_emit(0, 0), 0);
    return rec;
  }
};

TEST_F(IfCharacter, BothFormsDecodeAlike) {
  // Curve points carry an offset for the midpoint to the next point. From (100, 200) to (900, 200)
  // the middle is (500, 200), and with (3, -2) it becomes (503, 198); on the way back (500, 1200)
  // with (-5, 4) becomes (495, 1204).
  Glyph g;
  g.contours = {{{{100, 200, true, true, false, 3, -2}, {900, 200, false, false, true}, {900, 1200, true, true, true, -5, 4},
                  {100, 1200, false, false, false}},
                 true},
                {{{5000, 6000}, {5020, 6010, false, false, false, 0, 0, 0}, {9000, 6010}, {9000, 16000}}}};
  start(face({{65, ifw::plain_char(g)}, {66, ifw::packed_char(g)}}));
  const std::vector<std::vector<std::pair<int, int>>> expected = {
      {{100, 200}, {503, 198}, {900, 200}, {900, 1200}, {495, 1204}, {100, 1200}, {100, 200}},
      {{5000, 6000}, {5020, 6010}, {9000, 6010}, {9000, 16000}, {5000, 6000}}};
  // 65 is the plain and 66 the compressed form of the same glyph, held to the same expected
  // points.
  for (int code : {65, 66}) {
    ASSERT_EQ(scale(3), 0);
    ASSERT_EQ(load(code), 0) << code;
    const IfChar& ch = if_char();
    EXPECT_EQ(points(), expected) << code;
    IfContour c;
    ASSERT_TRUE(ifont_first_contour(c));
    EXPECT_TRUE(c.direction);
    // Bit 1 marks a line point and bit 2 a curve point; 4 and 8 mark x and y skeletal points. The
    // flags count stored points, without midpoints.
    EXPECT_EQ(std::vector<int>(c.flags, c.flags + 4), (std::vector<int>{2 | 4, 1 | 8, 2 | 4 | 8, 1}));
    EXPECT_EQ(ch.x.count, 2);
    EXPECT_EQ(ch.y.count, 2);
    // Skeletal point numbers count the midpoints.
    EXPECT_EQ(std::vector<int>(ch.x.points, ch.x.points + 2), (std::vector<int>{0, 3}));
    EXPECT_EQ(std::vector<int>(ch.y.points, ch.y.points + 2), (std::vector<int>{2, 3}));
    // Quality level 1: no midpoints, the deltas skipped.
    ASSERT_EQ(scale(1), 0);
    ASSERT_EQ(load(code), 0);
    EXPECT_EQ(points()[0], (std::vector<std::pair<int, int>>{{100, 200}, {900, 200}, {900, 1200}, {100, 1200}, {100, 200}}));
    EXPECT_EQ(points()[1].size(), 5u);
    // Without midpoints the second x skeletal point is number 2 again, where quality 3 gave 3
    // because one midpoint came before it.
    EXPECT_EQ(std::vector<int>(ch.x.points, ch.x.points + 2), (std::vector<int>{0, 2}));
  }
  // The compressed form's box comes from the stored points, its origin and
  // base line are fixed.
  const IfChar& ch = if_char();
  EXPECT_EQ(std::vector<int>(ch.box, ch.box + 4), (std::vector<int>{100, 200, 9000, 16000}));
  EXPECT_EQ(ch.origin_x, 2980);
  EXPECT_EQ(ch.origin_y, 5380);
  EXPECT_EQ(ch.esc_x, 1000);
}

TEST_F(IfCharacter, PackedFormsAndTheNibbleAlignment) {
  // Forms 0 (24 bits) keep the alignment, 1 and 2 (20 bits) move it by half
  // a byte; mixed, every point must still decode.
  auto glyph = [](std::vector<int> forms) {
    Glyph g;
    Contour c;
    int x = 4000, y = 4000;
    c.pts.push_back({x, y});
    for (int f : forms) {
      if (f == 1) x += 3000;
      else if (f == 2) y += 3000;
      else if (f == 3) x -= 700, y += 900;
      else if (f == 4) x -= 3000, y -= 2500;
      else x += 5, y -= 7;
      c.pts.push_back({x, y, false, false, false, 0, 0, f});
    }
    g.contours = {c};
    return g;
  };
  struct Case {
    std::vector<int> forms;
    // Two points of form 0 take 48 bits, 6 bytes; two of form 1 take 40 bits, 5 bytes. One of each
    // takes 44 bits, which are filled up to 6 bytes.
    size_t packed_bytes;
  } cases[] = {{{0, 0}, 6}, {{1, 1}, 5}, {{1, 0}, 6}, {{0, 1, 2, 3, 4, 0, 1}, 22}};
  std::vector<ifw::Char> chars;
  for (size_t i = 0; i < std::size(cases); i++) {
    const std::string data = ifw::packed_char(glyph(cases[i].forms));
    // 12 bytes of character head and 6 more come before the packed points.
    EXPECT_EQ(data.size(), 12 + 6 + cases[i].packed_bytes) << i;
    chars.push_back({static_cast<int>(65 + i), data});
  }
  // Made by hand: after the first point (100, 200), a form-1 point x = 4660
  // (header 0011, form bits 00 in the same byte) and a form-0 point +3, -2
  // whose header sits in the low nibble; then a form-4 point (5, 7).
  const std::string head("\x00\x80\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 12);
  chars.push_back({90, head + std::string("\x03\x80\x64\xC0\xC8\x00\x31\x23\x42\x00\xFF\xE0", 12)});
  chars.push_back({91, head + std::string("\x02\x80\x64\xC0\xC8\x00\x3C\x00\x50\x00\x70", 11)});
  start(face(chars));
  ASSERT_EQ(scale(3), 0);
  ASSERT_EQ(load(90), 0);
  EXPECT_EQ(points()[0], (std::vector<std::pair<int, int>>{{100, 200}, {4660, 200}, {4663, 198}, {100, 200}}));
  ASSERT_EQ(load(91), 0);
  EXPECT_EQ(points()[0], (std::vector<std::pair<int, int>>{{100, 200}, {5, 7}, {100, 200}}));
  for (size_t i = 0; i < std::size(cases); i++) {
    ASSERT_EQ(load(static_cast<int>(65 + i)), 0) << i;
    const Glyph g = glyph(cases[i].forms);
    std::vector<std::pair<int, int>> want;
    for (const auto& p : g.contours[0].pts) want.emplace_back(p.x, p.y);
    // The decoder repeats the first point at the end, so the expected list does too.
    want.push_back(want.front());
    EXPECT_EQ(points()[0], want) << i;
  }
}

TEST_F(IfCharacter, EmptyCompressedCharacterAndCorners) {
  Glyph empty;
  // An unusual width, so that finding it again shows it was read from the data, while origin and
  // base line are fixed in this form.
  empty.esc_x = 4321;
  Glyph corner;
  // The point (800, 100) is stored twice in a row, which is how a corner is marked. The corner
  // list names the second copy, point 2, and ends with contour -1.
  corner.contours = {{{{100, 100}, {800, 100}, {800, 100}, {800, 900}}}};
  start(face({{65, ifw::packed_char(empty)}, {66, ifw::plain_char(corner)}, {67, ifw::packed_char(corner)}}));
  ASSERT_EQ(scale(3), 0);
  const std::string data = ifw::packed_char(empty);
  EXPECT_EQ(data.substr(4, 4), std::string("\0\0\0\x80", 4));
  ASSERT_EQ(load(65), 0);
  const IfChar& ch = if_char();
  EXPECT_EQ(ch.contours, 0);
  EXPECT_EQ(std::vector<int>(ch.box, ch.box + 4), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(ch.origin_x, 2980);
  EXPECT_EQ(ch.origin_y, 5380);
  EXPECT_EQ(ch.esc_x, 4321);
  // A character without contours is no error for the fitting: it succeeds and leaves a zero box.
  EXPECT_EQ(if_skel_fit_character(), 0);
  EXPECT_EQ(std::vector<int32_t>(if_fit().box, if_fit().box + 4), (std::vector<int32_t>{0, 0, 0, 0}));
  for (int code : {66, 67}) {
    ASSERT_EQ(load(code), 0);
    const IfCorner* c = if_corners();
    EXPECT_EQ(c[0].contour, 0);
    EXPECT_EQ(c[0].point, 2);
    EXPECT_EQ(c[1].contour, -1);
  }
}

TEST_F(IfCharacter, DamagedCharactersFail) {
  // Applies one change to an otherwise good square, so the status can come from that change alone.
  auto with = [](auto change) {
    Glyph g = square();
    change(g);
    return g;
  };
  Glyph many_corners;
  many_corners.contours = {{}};
  // Each pair of equal points is a corner, which makes 144 of them.
  for (int i = 0; i < 144; i++) {
    many_corners.contours[0].pts.push_back({100 + i, 100 + 2 * i});
    many_corners.contours[0].pts.push_back({100 + i, 100 + 2 * i});
  }
  Glyph many_contours;
  for (int i = 0; i < 65; i++) many_contours.contours.push_back({{{100 + i, 200}}});
  Glyph big;
  big.contours = {{}};
  for (int i = 0; i < 2000; i++) big.contours[0].pts.push_back({i, (i * 7) % 5000});
  const std::string sq = ifw::plain_char(square());
  struct Case {
    const char* what;
    std::string data;
    uint16_t status;
  } cases[] = {
      {"data format 2", ifw::plain_char(with([](Glyph& g) { g.format = 2; })), 702},
      {"association index", ifw::plain_char(with([](Glyph& g) { g.x.assoc[1].first = 2; })), 702},
      {"children past the list", ifw::plain_char(with([](Glyph& g) { g.y.assoc[1].second |= 1 << 5; })), 702},
      {"interpolation index", ifw::plain_char(with([](Glyph& g) { g.y.groups = {{0, 1, 1}}, g.y.interp = {5}; })), 702},
      {"class index", ifw::plain_char(with([](Glyph& g) { g.align = {{0}}, g.classes = {3}; })), 702},
      {"group member index", ifw::plain_char(with([](Glyph& g) { g.align = {{5}}, g.classes = {0}; })), 702},
      {"dimension index", ifw::plain_char(with([](Glyph& g) { g.x.dim = 1; })), 702},
      {"reference index", ifw::packed_char(with([](Glyph& g) { g.ref = 4; })), 702},
      {"short data", sq.substr(0, sq.size() - 3), 702},
      {"short compressed data", ifw::packed_char(square()).substr(0, 20), 702},
      {"no work space", ifw::plain_char(big), 703},
      {"144 corners", ifw::plain_char(many_corners), 904},
      {"65 contours", ifw::packed_char(many_contours), 906},
  };
  std::vector<ifw::Char> chars;
  // The code of a case is 100 plus its index; the loop after the scaling counts on it.
  for (size_t i = 0; i < std::size(cases); i++) chars.push_back({static_cast<int>(100 + i), cases[i].data});
  ifw::Typeface f = face(chars);
  // Gives the typeface a single alignment class, so class 0 would be valid and the class 3 of the
  // damaged case lies outside.
  f.hints.tops = {0};
  f.hints.bottoms = {0};
  start(f);
  ASSERT_EQ(scale(3), 0);
  for (size_t i = 0; i < std::size(cases); i++) EXPECT_EQ(load(static_cast<int>(100 + i)), cases[i].status) << cases[i].what;
  // 143 corners are kept.
  many_corners.contours[0].pts.resize(286);
  // Entering the engine a second time without leaving it would fail in start.
  engine_exit();
  start(face({{65, ifw::plain_char(many_corners)}}));
  ASSERT_EQ(scale(3), 0);
  EXPECT_EQ(load(65), 0);
  // 286 points are 143 corners; they fill entries 0 to 142 and the end mark takes entry 143. One
  // more corner would leave no room for the mark, hence status 904 above.
  EXPECT_EQ(if_corners()[143].contour, -1);
}

TEST_F(IfCharacter, FaceGlobalsNeedSegments105And109) {
  for (int key : {105, 109}) {
    ifw::Typeface f = face({{65}});
    f.omit = {key};
    start(f);
    EXPECT_EQ(load(65), 605) << key;
    engine_exit();
  }
  // The threshold: segment 106, else segment 100's first trailing word, else 210.
  struct Case {
    // The first word of segment 106 is the threshold and the second the italic value, so {40, 7}
    // wins over the trailing word 50. A trailing word of 0 counts as not given and leads to 210.
    std::vector<int> s106;
    int trailing0;
    int16_t threshold;
  } cases[] = {{{40, 7}, 50, 40}, {{}, 50, 50}, {{}, 0, 210}};
  for (const auto& c : cases) {
    ifw::Typeface f = face({{65}});
    f.threshold = c.s106;
    f.hints.trailing[0] = c.trailing0;
    start(f);
    EXPECT_EQ(load(65), 0);
    EXPECT_EQ(if_face().threshold, c.threshold);
    EXPECT_EQ(if_face().italic, c.s106.empty() ? 0 : 7);
    engine_exit();
  }
}

TEST_F(IfCharacter, EightOrientationClassesMapAndMapBack) {
  start(face({{65}}));
  struct Case {
    int32_t cos, sin;
    int width, cls;
  } cases[] = {{0x10000, 0, 20000, 1},   {0, 0x10000, 20000, 2},  {-0x10000, 0, 20000, 3},  {0, -0x10000, 20000, 4},
               {0x10000, 0, -20000, -1}, {0, 0x10000, -20000, -2}, {-0x10000, 0, -20000, -3}, {0, -0x10000, -20000, -4}};
  // An offset that differs in x and y, so that leaving it out or swapping its parts would show in
  // the results.
  if_device_offset() = {7, -3};
  for (const auto& c : cases) {
    ASSERT_EQ(scale(3, c.cos, c.sin, c.width), 0);
    EXPECT_EQ(scale_state().orientation, c.cls);
    for (auto [x, y] : {std::pair{100, 0}, {0, 100}, {1234, -5678}, {-16383, 16383}}) {
      // The fixed transformation for the class must agree with the general one, and the inverse
      // must give back the packed point exactly, offset included.
      const uint32_t d = if_xform_fixed(if_pack(x, y));
      EXPECT_EQ(d, if_xform_general(if_pack(x, y))) << c.cls << " " << x << " " << y;
      EXPECT_EQ(if_xform_inverse(d), if_pack(x, y)) << c.cls << " " << x << " " << y;
    }
  }
  ASSERT_EQ(scale(3, 0, 0x10000), 0);
  // A quarter turn takes (100, 0) to (0, 100); the offset (7, -3) is added after it, which gives
  // (7, 97).
  EXPECT_EQ(if_xform_fixed(if_pack(100, 0)), if_pack(7, 97));
}

TEST(IfFixedPoint, SixteenthsAndProducts) {
  ScaleState& st = scale_state();
  // The scaling is global, so the test works on it and then puts the copy back.
  const ScaleState saved = st;
  // Two bits of shift are 4 device units a pixel, so one unit is 4 sixteenths and -3 becomes -12.
  st.shift = 2;
  st.half_pixel = 2;
  for (auto [v, want] : {std::pair{-3, -12}, {1, 4}, {0, 0}}) EXPECT_EQ(to_sixteenths(v, 0), want) << v;
  st = saved;
  struct Case {
    int32_t a;
    int16_t b;
    int32_t mantissa;
    int16_t shift;
  } cases[] = {{1 << 30, 4, 1 << 30, 2},
               {1000, 1000, 1000000, 0},
               {-1000, 1000, -1000000, 0},
               {INT32_MIN, INT16_MIN, static_cast<int32_t>((static_cast<int64_t>(INT32_MAX) * 32767) >> 15), 15}};
  for (const auto& c : cases) {
    // Starts at a value no case expects, so a shift of 0 has to be written to pass.
    int16_t shift = -1;
    // Mantissa times 2 to the shift stands for the product: 2^30 x 4 = 2^32 comes back as 2^30
    // with shift 2, while a product that fits stays whole with shift 0. The two most negative
    // operands are taken as their largest positive values.
    EXPECT_EQ(mul_norm16(c.a, c.b, shift), c.mantissa) << c.a;
    EXPECT_EQ(shift, c.shift) << c.a;
  }
  // 60000 / 7 is 8571.4. The negative case gives -8571 and not -8572, so the sign does not change
  // the magnitude.
  EXPECT_EQ(mul_div16(300, 200, 7), 8571);
  EXPECT_EQ(mul_div16(-300, 200, 7), -8571);
}

// One pixel of 37 design units on both axes, shift 0.
void scale_37() {
  // Replaces the scaling that scale() computed, so it has to follow scale and load. The next
  // scale() call computes a real one again.
  ScaleState& st = scale_state();
  for (AxisScale* a : {&st.x, &st.y}) {
    *a = AxisScale{};
    a->units_per_pixel = 37;
    a->units2 = 74;
    // 37 shifted by 9 is 18944, the largest shift that stays below 32768. The matching exponent 9
    // also gives kx and ky below.
    a->mantissa = 37 << 9;
    a->exponent = 9;
    a->half = a->mantissa / 2;
    // All rounding limits sit at half a pixel, so that distances round to the nearest pixel with
    // no adjustment for strokes.
    a->lo = a->hi = a->mid = a->mid2 = a->half;
  }
  st.orientation = 1;
  st.shift = 0;
  // With shift 0 a device unit is a whole pixel: there is no half pixel to add, and the mask keeps
  // every bit.
  st.pixel = 1, st.half_pixel = 0, st.mask = -1;
  st.kx = st.ky = 16 - 9;
  st.kx_half = st.ky_half = 1 << 6;
  st.typeface_dim_rounded = 0;
}

TEST_F(IfCharacter, RootsAndDimensionChildren) {
  // x: a root at 1000 with a child 10 units to the right and one 10 to the
  // left; the distances round to 0 pixels.
  Glyph g;
  // One more between them is interpolated.
  g.contours = {{{{990, 100, false, true}, {1000, 100, false, true, true}, {1005, 500, false, true},
                  {1010, 900, false, true}}},
                {{{5000, 5000}, {5100, 5000}, {5100, 5100, false, false, true}}}};
  g.skeleton = true;
  g.x.assoc = {{1, 2 << 5 | 2}, {0, 8 | 2}, {3, 8 | 2}};
  // Between skeletal points 0 and 3 lies one point to interpolate, number 2 in the list below.
  g.x.groups = {{0, 3, 1}};
  g.x.interp = {2};
  g.y.assoc = {{0, 2}};
  std::vector<Glyph> glyphs = {g};
  // 97 x skeletal points give 610.
  Glyph many;
  many.skeleton = true;
  many.contours = {{}};
  // The decoder takes this character; the limit on skeletal points shows only in the fitting,
  // where 97 are too many.
  for (int i = 0; i < 97; i++) many.contours[0].pts.push_back({100 + 10 * i, 100, false, true, i == 0});
  many.y.assoc = {{0, 2}};
  start(face({{65, ifw::plain_char(g)}, {66, ifw::plain_char(many)}}));
  ASSERT_EQ(scale(3), 0);
  ASSERT_EQ(load(65), 0);
  scale_37();
  ASSERT_EQ(if_skel_fit_character(), 0);
  const IfFitState& f = if_fit();
  ASSERT_EQ(f.nx, 4);
  // 1000 / 37 is 27.03, so the root goes to 27 x 37 = 999. The children are 10 units away, which
  // rounds to 0 pixels, yet each is kept a whole pixel off: 962 and 1036.
  EXPECT_EQ(f.x[1].fitted, 999);  // 27 pixels
  EXPECT_EQ(f.x[0].fitted, 999 - 37);
  EXPECT_EQ(f.x[3].fitted, 999 + 37);
  // 1005 is 15 of the 20 units from 990 to 1010, and the fitted ends are 74 apart: 962 + 55 =
  // 1017.
  EXPECT_EQ(f.x[2].fitted, 962 + 74 * 15 / 20);
  // The second contour has one y skeletal point: only transformed.
  IfContour c;
  ASSERT_TRUE(ifont_first_contour(c));
  ASSERT_TRUE(ifont_next_contour(c));
  const int want[][2] = {{5000, 5000}, {5100, 5000}, {5100, 5100}};
  // After the fitting the contour points are in device units, so they are compared with the
  // transformed design points and not with the design points themselves.
  for (int i = 0; i < 3; i++) {
    const uint32_t d = if_xform_fixed(if_pack(want[i][0], want[i][1]));
    EXPECT_EQ(c.points[2 * i], if_px(d));
    EXPECT_EQ(c.points[2 * i + 1], if_py(d));
  }
  ASSERT_EQ(scale(3), 0);
  ASSERT_EQ(load(66), 0);
  EXPECT_EQ(if_skel_fit_character(), 610);
}

TEST_F(IfCharacter, StemsSnapToTheStandardDimension) {
  // A stem near the standard dimension 200 takes its rounding (5 pixels of
  // 37 units, or the second dimension's 6 when the table has one); farther
  // off it is rounded by itself.
  struct Case {
    std::vector<std::pair<int, int>> dims;
    int stem, fitted;
  } cases[] = {{{{200, 0}}, 210, 185}, {{{200, 0}}, 260, 259}, {{{200, 0}, {215, 4}}, 190, 222},
               {{{200, 0}, {215, 4}}, 150, 148}};
  // 200 / 37 is 5.4, so 5 pixels, 185 units: a stem of 210 takes that although alone it would
  // round to 6. A stem of 260 is too far off and gets its own 7 pixels, 259. With 215 in the
  // table, 190 takes 6 pixels, 222, while 150 gets its own 4, 148.
  for (const auto& c : cases) {
    Glyph g;
    g.contours = {{{{1000, 100, false, true, true}, {1000 + c.stem, 900, false, true, true}}}};
    g.skeleton = true;
    g.x.assoc = {{0, 1 << 5 | 2}, {1, 8 | 2}};
    g.y.assoc = {{0, 1 << 5 | 2}, {1, 8 | 2}};
    ifw::Typeface f = face({{65, ifw::plain_char(g)}});
    f.hints.xdims = c.dims;
    start(f);
    ASSERT_EQ(scale(3), 0);
    ASSERT_EQ(load(65), 0);
    scale_37();
    ASSERT_EQ(if_skel_fit_character(), 0);
    // The stem is the distance between the fitted points, whatever pixel its root landed on.
    EXPECT_EQ(if_fit().x[1].fitted - if_fit().x[0].fitted, c.fitted) << c.stem << " " << c.dims.size();
    engine_exit();
  }
}

TEST_F(IfCharacter, AlignmentZonesAndItalicCorrection) {
  // A zone from 0 to 1490 fits to 0 .. 1480 (40 pixels of 37): points above
  // it move with its top, points inside scale, points below move with its
  // bottom. The classes and values are the typeface's or the character's.
  Glyph g;
  g.contours = {{{{100, 1500, false, false, true}, {200, 745, false, false, true}, {300, 0, false, false, true}}}};
  g.skeleton = true;
  // One alignment group holds all three y skeletal points and belongs to class 0.
  g.align = {{0, 1, 2}};
  g.classes = {0};
  Glyph local = g;
  // Tops and bottoms are indices into the values: the top is values[1] = 1490 and the bottom
  // values[0] = 0.
  local.tops = {1}, local.bottoms = {0}, local.values = {0, 1490};
  for (bool own : {false, true}) {
    ifw::Typeface f = face({{65, ifw::plain_char(own ? local : g)}});
    if (!own) f.hints.values = {0, 1490}, f.hints.tops = {1}, f.hints.bottoms = {0};
    start(f);
    ASSERT_EQ(scale(3), 0);
    ASSERT_EQ(load(65), 0);
    scale_37();
    ASSERT_EQ(if_skel_fit_character(), 0);
    const IfFitState& fs = if_fit();
    // y skeletal points by point order: 1500, 745, 0.
    EXPECT_EQ(fs.y[0].fitted, 1480 + 10) << own;
    // 745 x 1480 / 1490 is 740: the middle of the zone stays its middle.
    EXPECT_EQ(fs.y[1].fitted, 745 * 1480 / 1490) << own;
    EXPECT_EQ(fs.y[2].fitted, 0) << own;
    engine_exit();
  }
  // Italic: the x point at y = 2000 is a shift child of the one at y = 0.
  // With the typeface's italic value k = 0.25 and the character's t = 0.125
  // it moves by (k - t) x 2000; with the mode flag by (m - l) x t = 0.
  struct Case {
    int k, mode, fitted;
  } cases[] = {{8192, 0, 1250}, {8192, 1, 1000}, {0, 0, 1000}};
  // The values are parts of 32768, so 8192 is 0.25 and 4096 is 0.125. The first case moves the
  // point by 0.125 x 2000 = 250, to 1250. With an italic value of 0 in the typeface no correction
  // is made and the point stays at 1000.
  for (const auto& c : cases) {
    Glyph it;
    it.contours = {{{{1000, 0, false, true, true}, {1000, 2000, false, true, true}, {0, 1000}}}};
    it.skeleton = true;
    it.italic = 4096;
    it.italic_mode = c.mode;
    it.x.assoc = {{0, 1 << 5 | 2}, {1, 2}};
    it.y.assoc = {{0, 2}, {1, 2}};
    ifw::Typeface f = face({{65, ifw::plain_char(it)}});
    f.threshold = {0, c.k};
    start(f);
    ASSERT_EQ(scale(3), 0);
    ASSERT_EQ(load(65), 0);
    ASSERT_EQ(if_skel_fit_character(), 0);
    EXPECT_EQ(if_fit().x[1].fitted, c.fitted) << c.k << " " << c.mode;
    // The slant of the character itself taken away: 0.125 x 2000 is 250. The point at y = 0 has
    // nothing to take away.
    EXPECT_EQ(if_fit().x[1].unslanted, 1000 - 250);
    EXPECT_EQ(if_fit().x[0].fitted, 1000);
    engine_exit();
  }
}

TEST_F(IfCharacter, CornersMeetWhereTheFittedEdgesCross) {
  // A notch whose inner corner is stored twice: the first copy is rounded
  // as a root, the second is left alone; the corner puts both where the
  // fitted edges into and out of it cross, (2000, 2000).
  Glyph g;
  g.contours = {{{{1000, 1000}, {3000, 1000}, {3000, 3000, false, true, true}, {2000, 2000, false, true, true},
                  {2000, 2000, false, true, true}, {1000, 3000, false, true, true}}}};
  g.skeleton = true;
  // The second copy of the corner is x and y skeletal point 2, and both lists leave it out, so it
  // is not rounded.
  g.x.assoc = {{0, 2}, {1, 2}, {3, 2}};
  g.y.assoc = {{0, 2}, {1, 2}, {3, 2}};
  start(face({{65, ifw::plain_char(g)}}));
  for (bool corners : {true, false}) {
    ASSERT_EQ(scale(3), 0);
    ASSERT_EQ(load(65), 0);
    ASSERT_EQ(if_corners()[0].point, 4);
    scale_37();
    // Set after the load and before the fitting that reads it. It is shared state, so the end of
    // the test turns it on again for the others.
    if_fit().corners = corners;
    ASSERT_EQ(if_skel_fit_character(), 0);
    const IfFitState& f = if_fit();
    // As a root 2000 goes to 54 x 37 = 1998. The edge into the corner comes from (2997, 2997) and
    // keeps to the line y = x; the edge out starts at the unrounded copy (2000, 2000), which lies
    // on that line, so they cross there.
    const int want = corners ? 2000 : 1998;
    EXPECT_EQ(f.x[1].fitted, want) << corners;
    EXPECT_EQ(f.y[1].fitted, want) << corners;
    EXPECT_EQ(f.x[2].fitted, 2000) << corners;
    EXPECT_EQ(f.x[0].fitted, 2997);
  }
  if_fit().corners = true;
}

TEST_F(IfCharacter, DamagedBytesNeverReachOutside) {
  // Characters of both forms with bytes changed or cut: each decodes to a
  // status, and what decodes fits and is sent without leaving its buffers.
  Glyph o = letter_o();
  Glyph sq = square();
  sq.align = {{0}};
  sq.classes = {0};
  const std::vector<std::string> seeds = {ifw::plain_char(sq), ifw::packed_char(sq), ifw::plain_char(o),
                                          ifw::packed_char(o)};
  ifw::Typeface f = face({{65}});
  f.hints.tops = {0};
  f.hints.bottoms = {0};
  start(f);
  ASSERT_EQ(scale(3), 0);
  // Fills the typeface data that decoding and fitting read, since the loop calls ifont_decode_char
  // directly and bypasses find_char.
  ASSERT_EQ(load(65), 0);  // the face globals
  // A fixed seed makes every run damage the same bytes, so a failing round can be repeated. The
  // low 8 bits are dropped because in this kind of generator they repeat after a short cycle.
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  Recorder rec;
  if_path_set_ops({Recorder::begin, Recorder::move, Recorder::line, Recorder::curve, Recorder::end, &rec});
  std::vector<uint8_t> buffer(16384);
  int emitted = 0;
  for (int round = 0; round < 3000; round++) {
    std::string data = seeds[static_cast<size_t>(round) % seeds.size()];
    const int changes = 1 + static_cast<int>(next() % 4);
    for (int k = 0; k < changes; k++) data[next() % data.size()] = static_cast<char>(next());
    // One round in five also cuts the data, possibly to nothing. As 5 and the number of seeds have
    // no common factor, each seed gets its share of cuts.
    if (round % 5 == 0) data.resize(next() % data.size());
    std::copy(data.begin(), data.end(), buffer.begin());
    // The work space starts behind the data at a multiple of 4, so 13 bytes of data put it at 16.
    // Data and work space share the one buffer.
    const int work = (static_cast<int>(data.size()) + 3) & ~3;
    const uint16_t status = ifont_decode_char(buffer.data(), static_cast<int>(data.size()), buffer.data() + work,
                                              static_cast<int>(buffer.size()) - work);
    // Damaged data may also decode to 0; any other status has to be one of those the decoder gives
    // for bad data or too little room.
    ASSERT_TRUE(status == 0 || status == 702 || status == 703 || status == 904 || status == 906) << status;
    if (status) continue;
    scale_37();
    const uint16_t fitted = if_skel_fit_character();
    ASSERT_TRUE(fitted == 0 || fitted == 610 || fitted == 611 || fitted == 612) << fitted;
    if (fitted == 0) {
      EXPECT_EQ(if_path_emit(0, 0), 0);
      emitted++;
    }
  }
  EXPECT_GT(emitted, 300);  // many damaged characters still reach the path output
}

TEST(IfAngles, HalfDegreesByTable) {
  struct Case {
    int x, y, angle;
  } cases[] = {{1, 0, 0}, {0, 1, 180}, {-1, 0, 360}, {1, 2, 127}, {-2, -1, -307}, {0, -5, -180}, {1000, 1, 0}, {3, 3, 90}};
  // Angles are in half degrees from -360 to 360: (1, 2) is 63.43 degrees, so 127, and (-2, -1) is
  // -153.43 degrees, so -307.
  for (const auto& c : cases) EXPECT_EQ(if_angle(c.x, c.y), c.angle) << c.x << " " << c.y;
  EXPECT_EQ(if_atan_table()[0], 90);
  // The three entries checked match the angle whose tangent is 1 + i / 16: index 16 is tangent 2,
  // 63.4 degrees, and index 228 is 15.25, 86.2 degrees.
  EXPECT_EQ(if_atan_table()[16], 127);
  EXPECT_EQ(if_atan_table()[228], 172);
  const int32_t* tan = if_tan_table();
  EXPECT_EQ(tan[0], 0);
  // Tangents in 16.16 by half degrees: 0.5 degrees gives 0.00873 x 65536 = 572 and 45 degrees
  // gives 65536. At 90 degrees the largest value stands for infinity.
  EXPECT_EQ(tan[1], 572);
  EXPECT_EQ(tan[2], 1144);
  EXPECT_EQ(tan[90], 65536);
  EXPECT_EQ(tan[180], 0x7FFFFFFF);
}

// The decoded index of each emitted end point.
std::vector<int> end_indices(const Recorder& rec, const std::vector<std::pair<int, int>>& pts) {
  // Path coordinates are eighths of a device unit, so they are divided by 8 before the search. The
  // search looks only behind the previous hit: the closing point equals point 0 but must be found
  // as the last index. An end point that matches none gives -1.
  std::vector<int> out;
  for (const auto& o : rec.ops) {
    if (o[0] == 'M') continue;
    const int32_t x = o[o.size() - 2] / 8, y = o[o.size() - 1] / 8;
    int found = -1;
    for (size_t i = 0; i < pts.size(); i++)
      if (pts[i].first == x && pts[i].second == y && static_cast<int>(i) > (out.empty() ? 0 : out.back())) {
        found = static_cast<int>(i);
        break;
      }
    out.push_back(found);
  }
  return out;
}

TEST_F(IfCharacter, CurveRunsBreak) {
  // A quarter arc of 20 curve steps closed by lines.
  Glyph arc;
  const Contour ring = circle(8000, 8000, 6000, 80);
  arc.contours = {{}};
  // 20 of the 80 steps of the circle are a quarter turn. The last point gives up its curve flag,
  // so the way to the centre and back is made of lines.
  for (int i = 0; i <= 20; i++) arc.contours[0].pts.push_back(ring.pts[static_cast<size_t>(i)]);
  arc.contours[0].pts.back().curve = false;
  arc.contours[0].pts.push_back({8000, 8000});
  // An S: a left turn then a right turn meeting at (8000, 8000).
  Glyph s;
  const Contour left = circle(8000, 6000, 2000, 16), right = circle(8000, 10000, 2000, 16);
  s.contours = {{}};
  for (int i = 0; i < 4; i++) s.contours[0].pts.push_back(left.pts[static_cast<size_t>(i)]);
  // The second circle is walked backwards, from its point at (8000, 8000), so the turn changes
  // side there. The midpoint offset of a step is stored at its start in forward order, which here
  // is the point before, hence the copy from i - 1.
  for (int i = 12; i > 8; i--) {
    Point p = right.pts[static_cast<size_t>(i)];
    const Point& before = right.pts[static_cast<size_t>(i - 1)];
    p.mdx = before.mdx, p.mdy = before.mdy;
    s.contours[0].pts.push_back(p);
  }
  s.contours[0].pts.push_back({right.pts[8].x, right.pts[8].y});
  s.contours[0].pts.push_back({12000, 6000});
  // A straight run of curve points.
  Glyph straight;
  straight.contours = {{{{1000, 1000, true}, {2000, 2000, true}, {3000, 3000, true}, {4000, 4000}, {4000, 1000}}}};
  start(face({{65, ifw::plain_char(arc)}, {66, ifw::plain_char(s)}, {67, ifw::plain_char(straight)}}));
  ASSERT_EQ(scale(3), 0);

  ASSERT_EQ(load(65), 0);
  ASSERT_EQ(if_skel_fit_character(), 0);
  // Read after the fitting, so the points are in the device units that the path is made from.
  auto pts = points()[0];
  Recorder rec = emit();
  std::vector<int> ends = end_indices(rec, pts);
  ASSERT_GE(ends.size(), 3u);
  EXPECT_GE(rec.count('C'), 2);
  // 20 curve steps with a midpoint each are 40 decoded steps, more than one curve may span, so at
  // least two curves are needed. The ends must also move forward, with none missing.
  for (size_t i = 0, prev = 0; i < ends.size(); prev = static_cast<size_t>(ends[i]), i++) {
    ASSERT_GE(ends[i], 0) << i;
    EXPECT_LE(ends[i] - static_cast<int>(prev), 22) << i;
  }

  ASSERT_EQ(load(66), 0);
  ASSERT_EQ(if_skel_fit_character(), 0);
  pts = points()[0];
  rec = emit();
  ends = end_indices(rec, pts);
  // The inflection (8000, 8000) is the 5th stored point, decoded point 8.
  ASSERT_EQ(pts[8], (std::pair<int, int>{8000, 8000}));
  EXPECT_NE(std::find(ends.begin(), ends.end(), 8), ends.end());

  ASSERT_EQ(load(67), 0);
  ASSERT_EQ(if_skel_fit_character(), 0);
  rec = emit();
  EXPECT_EQ(rec.count('C'), 0);
  // One move and three lines: the collinear curve points join into a single line to (4000, 4000),
  // sent in eighths as 32000, then (4000, 1000) and the way back.
  ASSERT_EQ(rec.ops.size(), 4u);
  EXPECT_EQ(rec.ops[1], (std::vector<int32_t>{'L', 32000, 32000}));
}

// ---- Whole characters through glyph_dump

using testsupport::run;

struct Dumped {
  struct Size {
    long ppem = 0;
    double scale = 0;
    int shift = 0;
    // Device points by contour number, and the path lines kept as text.
    std::vector<std::vector<std::pair<int, int>>> device;
    std::vector<std::string> path;
  };
  std::vector<Size> sizes;
};

Dumped parse(const std::string& out) {
  Dumped d;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string word;
    ls >> word;
    if (word == "size") {
      Dumped::Size s;
      std::string w;
      // The labels between the numbers are read into w and dropped, one before the scale and two
      // before the shift.
      ls >> s.ppem >> w >> s.scale >> w >> w >> s.shift;
      d.sizes.push_back(s);
    } else if (word == "d" && !d.sizes.empty()) {
      size_t c;
      int x, y;
      ls >> c >> x >> y;
      auto& dev = d.sizes.back().device;
      // Contours appear as their first point is read, so the list grows to the highest number
      // seen.
      if (dev.size() <= c) dev.resize(c + 1);
      dev[c].emplace_back(x, y);
    } else if ((word == "M" || word == "L" || word == "C") && !d.sizes.empty()) {
      d.sizes.back().path.push_back(line);
    }
  }
  return d;
}

class GlyphDumpIfchar : public ::testing::Test {
 protected:
  testsupport::TempDir dir{"ifchar_dump"};
  void write(const std::vector<ifw::Char>& chars) {
    const std::vector<ifw::Typeface> faces = {face(chars)};
    std::string index;
    testsupport::write_file(dir / "lib.typ", ifw::index_library(faces, (dir / "lib.typ").string(), index));
    testsupport::write_file(dir / "fontindex", index);
  }
  testsupport::RunResult dump(std::vector<std::string> args) {
    // The first of the arguments is the character code, followed by sizes in pixels and options.
    std::vector<std::string> argv = {testsupport::bin("glyph_dump").string(), "ifchar", (dir / "fontindex").string(), "9000"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, dir.path());
  }
};

// Sides 0 to 3 are least x, least y, greatest x and greatest y. The start value is beyond any
// coordinate in use, so the first point replaces it.
int bound(const std::vector<std::pair<int, int>>& pts, int side) {
  int v = side < 2 ? 1 << 30 : -(1 << 30);
  for (auto [x, y] : pts) {
    const int c = side % 2 ? y : x;
    v = side < 2 ? std::min(v, c) : std::max(v, c);
  }
  return v;
}

TEST_F(GlyphDumpIfchar, SquareEdgesOnWholePixelsAndTheHoleOfAnO) {
  write({{65, ifw::plain_char(square())}, {79, ifw::packed_char(letter_o())}});
  std::vector<std::string> sizes;
  // 65 sizes, at which the square grows from under 2 pixels to about 16.
  for (int p = 8; p <= 72; p++) sizes.push_back(std::to_string(p));
  auto r = dump([&] { auto a = sizes; a.insert(a.begin(), "65"); return a; }());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  Dumped d = parse(r.out);
  ASSERT_EQ(d.sizes.size(), sizes.size());
  for (const auto& s : d.sizes) {
    ASSERT_EQ(s.device.size(), 1u) << s.ppem;
    // Device units may be parts of a pixel; the edges must fall on multiples of a whole one.
    const int pixel = 1 << s.shift;
    for (auto [x, y] : s.device[0]) {
      EXPECT_EQ(x % pixel, 0) << s.ppem;
      EXPECT_EQ(y % pixel, 0) << s.ppem;
    }
    const double width = (bound(s.device[0], 2) - bound(s.device[0], 0)) / static_cast<double>(pixel);
    EXPECT_LE(std::fabs(width - 2000 * s.scale), 1.0) << s.ppem;
  }
  r = dump([&] { auto a = sizes; a.insert(a.begin(), "79"); return a; }());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  d = parse(r.out);
  ASSERT_EQ(d.sizes.size(), sizes.size());
  for (const auto& s : d.sizes) {
    ASSERT_EQ(s.device.size(), 2u) << s.ppem;
    // The inner contour lies strictly within the outer one on all four sides, so the hole keeps a
    // stroke around it even at the smallest sizes.
    EXPECT_GT(bound(s.device[1], 0), bound(s.device[0], 0)) << s.ppem;
    EXPECT_GT(bound(s.device[1], 1), bound(s.device[0], 1)) << s.ppem;
    EXPECT_LT(bound(s.device[1], 2), bound(s.device[0], 2)) << s.ppem;
    EXPECT_LT(bound(s.device[1], 3), bound(s.device[0], 3)) << s.ppem;
  }
}

TEST_F(GlyphDumpIfchar, CircleCurvesStayOnTheCircle) {
  if (!testsupport::have_tool("python3")) GTEST_SKIP() << "python3 is not installed";
  Glyph g;
  g.contours = {circle(8000, 8000, 4000, 16)};
  write({{65, ifw::packed_char(g)}});
  // One pixel per design unit: device units are design units.
  auto r = dump({"65", "8782", "--quality", "3"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_NE(r.out.find("size 8782 scale 0.99999"), std::string::npos) << r.out;
  testsupport::write_file(dir / "path.txt", r.out);
  // The script takes each curve from the end point before it and evaluates it at a quarter and
  // three quarters, after dividing the coordinates by 8. Both points must be within 60 units of
  // the radius 4000, and a path without any curve fails too. The exit code carries the verdict.
  testsupport::write_file(dir / "check.py", R"(import math, sys
cur = None
worst = 0.0
curves = 0
for line in open(sys.argv[1]):
    w = line.split()
    if not w or w[0] not in ('M', 'L', 'C'):
        continue
    v = [int(t) / 8.0 for t in w[1:]]
    if w[0] == 'C':
        p0, p1, p2, p3 = cur, (v[0], v[1]), (v[2], v[3]), (v[4], v[5])
        for t in (0.25, 0.75):
            s = 1 - t
            x = s**3*p0[0] + 3*s*s*t*p1[0] + 3*s*t*t*p2[0] + t**3*p3[0]
            y = s**3*p0[1] + 3*s*s*t*p1[1] + 3*s*t*t*p2[1] + t**3*p3[1]
            worst = max(worst, abs(math.hypot(x - 8000, y - 8000) - 4000))
        curves += 1
    cur = (v[-2], v[-1])
print(curves, worst)
sys.exit(0 if curves > 0 and worst <= 60 else 1)
)");
  auto py = run({testsupport::tool_path("python3"), (dir / "check.py").string(), (dir / "path.txt").string()}, dir.path());
  EXPECT_EQ(py.exit_code, 0) << py.out << py.err;
}

TEST_F(GlyphDumpIfchar, Failures) {
  Glyph bad = square();
  // A form the decoder refuses: the character is found, and the failure comes from its data.
  // Character 66 below is not in the typeface at all and gets another message.
  bad.format = 1;
  write({{65, ifw::plain_char(bad)}});
  auto r = dump({"65", "20"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("status 702"), std::string::npos) << r.err;
  r = dump({"66", "20"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("not found"), std::string::npos) << r.err;
  // A size that is no number is an error in the arguments, so the exit code is 2 instead of 1.
  r = dump({"65", "x"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("not a size in pixels"), std::string::npos) << r.err;
}

}  // namespace
