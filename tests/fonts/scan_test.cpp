// Scan conversion: sampling rules of the edge walker, direct and run-list
// filling, the parity fill and the flatteners, on outlines drawn in device
// units of one pixel (shift 0).
#include <gtest/gtest.h>

#include <vector>

#include "fonts/outline/scale.h"
#include "fonts/outline/scan.h"

namespace {

using Contour = std::vector<PathPoint>;
std::vector<Contour> drawn;

uint16_t emit(int32_t dx, int32_t dy) {
  const PathCallbacks& cb = path_callbacks();
  cb.begin_char(glyph_metrics());
  for (const Contour& c : drawn) {
    cb.begin_contour(1);
    cb.move_to(c[0].x + dx, c[0].y + dy);
    for (size_t i = 1; i < c.size(); ++i)
      if (uint16_t s = cb.line_to(c[i].x + dx, c[i].y + dy)) return s;
    cb.line_to(c[0].x + dx, c[0].y + dy);
    cb.end_contour();
  }
  return cb.end_char(static_cast<int>(drawn.size()));
}

class Scan : public ::testing::Test {
 protected:
  ScaleState saved = scale_state();
  void SetUp() override {
    ScaleState& st = scale_state();
    st.shift = 0;
    st.pixel = 1;
    st.half_pixel = 0;
    st.mask = -1;
    st.mirror = false;
  }
  void TearDown() override { scale_state() = saved; }
  // The rows (top first) of a one-byte-wide bitmap of the contours.
  std::vector<int> scan(std::vector<Contour> contours, int rows, int32_t runs, uint16_t want = 0) {
    drawn = std::move(contours);
    std::vector<uint8_t> bits(static_cast<size_t>(rows), 0);
    EXPECT_EQ(scan_outline({bits.data(), 1, rows}, false, runs, emit, 0, 0), want);
    return {bits.begin(), bits.end()};
  }
};

}  // namespace

TEST_F(Scan, SampleLinesAndColumns) {
  // A peak on the sample line y = 3 is crossed twice and stays empty; the
  // flat bottom changes nothing.
  EXPECT_EQ(scan({{{0, 0}, {4, 3}, {8, 0}}}, 3, 0), (std::vector<int>{0x00, 0x18, 0x7E}));
  // A valley on the sample line y = 1 is not crossed at all.
  EXPECT_EQ(scan({{{0, 4}, {4, 1}, {8, 4}}}, 4, 0), (std::vector<int>{0xFF, 0x7E, 0x18, 0x00}));
  // A crossing at x = 2.5 falls in column 3, at 2.49 in column 2.
  EXPECT_EQ(scan({{{0, 0}, {5, 2}, {300, 2}, {300, 0}}}, 1, 0), (std::vector<int>{0x1F}));
  EXPECT_EQ(scan({{{0, 0}, {249, 100}, {300, 100}, {300, 0}}}, 1, 0), (std::vector<int>{0x3F}));
}

TEST_F(Scan, OverlapsByParityAndByWinding) {
  const Contour a{{0, 0}, {0, 2}, {5, 2}, {5, 0}}, b{{3, 0}, {3, 2}, {8, 2}, {8, 0}};
  // Direct mode: the overlap of two contours of one direction cancels.
  EXPECT_EQ(scan({a, b}, 2, 0), (std::vector<int>{0xE7, 0xE7}));
  // Run lists: their union, under the non-zero winding rule.
  EXPECT_EQ(scan({a, b}, 2, 4), (std::vector<int>{0xFF, 0xFF}));
  // More runs than counted: 74.
  scan({a, b}, 2, 3, 74);
}

TEST_F(Scan, ParityFillRows) {
  const uint8_t in[3] = {0x42, 0x00, 0x81};
  uint8_t out[3];
  EXPECT_EQ(parity_fill(in, out, 3, 1, nullptr), 0);
  EXPECT_EQ(std::vector<int>(out, out + 3), (std::vector<int>{0x7C, 0x00, 0xFE}));
  // The dropout buffer, guard rows included, is merged in.
  const uint8_t edges[2] = {0, 0};
  const uint8_t dropout[4] = {0x01, 0x10, 0x20, 0x02};
  uint8_t filled[2];
  EXPECT_EQ(parity_fill(edges, filled, 1, 2, dropout), 2);
  EXPECT_EQ(std::vector<int>(filled, filled + 2), (std::vector<int>{0x11, 0x22}));
}

TEST_F(Scan, FlattenersCountAndSubdivide) {
  static int lines;
  PathCallbacks& cb = path_callbacks();
  const PathCallbacks saved = cb;
  cb.line_to = [](int32_t x, int32_t y) -> uint16_t {
    ++lines;
    path_current() = {x, y};
    return 0;
  };
  scale_state().pixel = 16;
  struct Case {
    PathPoint c1, c2, end;
    bool cubic;
  } cases[] = {{{50, 50}, {}, {100, 100}, false},       // control on the chord
               {{0, 400}, {}, {400, 0}, false},         // a deep bend
               {{0, 300}, {300, 300}, {300, 0}, true}};
  for (const Case& k : cases) {
    GlyphMetrics& m = glyph_metrics();
    m = GlyphMetrics{};
    path_current() = {0, 0};
    flatten_set_counting(true);
    if (k.cubic)
      flatten_cubicto(k.c1.x, k.c1.y, k.c2.x, k.c2.y, k.end.x, k.end.y);
    else
      flatten_quadto(k.c1.x, k.c1.y, k.end.x, k.end.y);
    flatten_set_counting(false);
    EXPECT_EQ(path_current().x, k.end.x);
    lines = 0;
    path_current() = {0, 0};
    if (k.cubic)
      flatten_cubicto(k.c1.x, k.c1.y, k.c2.x, k.c2.y, k.end.x, k.end.y);
    else
      flatten_quadto(k.c1.x, k.c1.y, k.end.x, k.end.y);
    // The counting pass found exactly the lines drawn.
    EXPECT_EQ(m.lines, lines);
    EXPECT_EQ(k.cubic ? -m.cubics : -m.quads, 1);
    EXPECT_EQ(path_current().x, k.end.x);
    EXPECT_EQ(path_current().y, k.end.y);
  }
  EXPECT_EQ(approx_length(-3, 10), 23);
  cb = saved;
}

TEST_F(Scan, PartBitmapsAreOredInPlace) {
  // A 3 x 2 part at bit 6, one row up from the bottom of a 16 x 4 bitmap.
  uint8_t part[2] = {0xE0, 0xA0};
  uint8_t ch[8] = {0, 0, 0x01, 0, 0, 0, 0, 0x80};
  bitmap_or_at({part, 1, 2}, 3, {ch, 2, 4}, 6, 1);
  EXPECT_EQ(std::vector<int>(ch, ch + 8), (std::vector<int>{0, 0, 0x03, 0x80, 0x02, 0x80, 0, 0x80}));
}

TEST_F(Scan, IntellifontCurvesOfTwoPoints) {
  static std::vector<PathPoint> sent;
  PathCallbacks& cb = path_callbacks();
  const PathCallbacks saved = cb;
  cb.line_to = [](int32_t x, int32_t y) -> uint16_t {
    sent.push_back({x, y});
    path_current() = {x, y};
    return 0;
  };
  scale_state().shift = 3;
  scale_state().pixel = 8;
  struct Case {
    PathPoint p1, p2;
    int lines;
  } cases[] = {{{400, 400}, {800, 800}, 2},     // the middle point on the chord: two lines
               {{400, 400}, {800, 0}, 12},      // an arch: three pieces of two lines a half
               {{4000, 300}, {8000, 0}, 0}};    // a flat one, counted only
  for (const Case& k : cases) {
    sent.clear();
    GlyphMetrics& m = glyph_metrics();
    m = GlyphMetrics{};
    path_current() = {0, 0};
    flatten_set_counting(true);
    ifont_flatten_curve(k.p1.x, k.p1.y, k.p2.x, k.p2.y);
    flatten_set_counting(false);
    const int counted = m.lines;
    EXPECT_EQ(m.quads, -2);
    path_current() = {0, 0};
    ifont_flatten_curve(k.p1.x, k.p1.y, k.p2.x, k.p2.y);
    EXPECT_EQ(static_cast<int>(sent.size()), counted);
    if (k.lines) {
      EXPECT_EQ(counted, k.lines);
    }
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().x, k.p2.x);
    EXPECT_EQ(sent.back().y, k.p2.y);
    // The curve passes through its middle point.
    bool through = false;
    for (const PathPoint& p : sent) through = through || (p.x == k.p1.x && p.y == k.p1.y);
    EXPECT_TRUE(through);
  }
  cb = saved;
}
