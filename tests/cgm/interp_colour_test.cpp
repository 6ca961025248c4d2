// CGM interpreter colours and device records: resolution on devices of
// many, few and two colours, separation from the background, the
// direct-colour cache, and the records' widths, indexes and change masks.
#include <algorithm>

#include "interp_read_util.h"

using namespace cgxtest;

namespace {
// A metafile opened up to its first picture's body.
std::string one_picture() { return Bin().begin().picture("p", Bin().el(4, 26, std::string(10, '\0')).b).end(); }
}  // namespace

TEST(CgmColourResolution, MatchingOnSmallDevices) {
  Session s(one_picture(), 0, 16);
  CgxContext& cx = *s.cx;
  ASSERT_EQ(cx.matching, 1);
  EXPECT_DOUBLE_EQ(cx.threshold, 0.25);
  int st = 0;
  // Fifteen colours far apart fill the device (the background is one).
  for (int k = 1; k < 16; ++k) {
    const float rgb[3] = {0.4f * (k % 3), 0.4f * (k / 3 % 3), 0.4f * (k / 9)};
    EXPECT_EQ(cgx_resolve_direct(cx, rgb, st), k) << k;
  }
  EXPECT_EQ(cx.device_list.size(), 16u);
  // Near one of them (under 1/4 apart) or far from all: the nearest.
  const float near[3] = {0.45f, 0.05f, 0.05f}, far[3] = {0.8f, 0.8f, 0.8f};
  EXPECT_EQ(cgx_resolve_direct(cx, near, st), 1);
  EXPECT_EQ(cgx_resolve_direct(cx, far, st), 8);  // (0.8, 0.8, 0), the first of the nearest
  EXPECT_EQ(cx.device_list.size(), 16u);
  EXPECT_EQ(cx.device_list.size(), 16u);

  // Two colours: all but the background draw in colour 1.
  Session two(one_picture(), 0, 2);
  ASSERT_EQ(two.cx->matching, 2);
  EXPECT_EQ(cgx_resolve_index(*two.cx, 5, st), 1);
  const float white[3] = {1, 1, 1};
  EXPECT_EQ(cgx_resolve_direct(*two.cx, white, st), two.cx->colours[0].device);
}

TEST(CgmColourResolution, SeparationFromTheBackgroundAndTheCache) {
  Session s(one_picture(), 0, 16);
  CgxContext& cx = *s.cx;
  s.rec.map_light = true;
  float grey[3] = {0.95f, 0.95f, 0.95f};
  cgx_separate(cx, grey);
  EXPECT_NEAR(grey[0], 0.825f, 1e-6);
  // A mapping that whitens everything: sixteen steps, clamped.
  cx.colours[0].rgb[0] = cx.colours[0].rgb[1] = cx.colours[0].rgb[2] = 1;
  float light[3] = {0.99f, 0.99f, 0.99f};
  s.rec.map_light = false;
  cx.table[51] = reinterpret_cast<CgxSlot>(+[](void*, int, float* rgb, int*, int&) { rgb[0] = rgb[1] = rgb[2] = 1; });
  cgx_separate(cx, light);
  EXPECT_EQ(light[0], 0);

  // (1, 0, 0) and (0, 1/16, 0) share the cache key 16.
  Session t(one_picture(), 0, 16);
  int st = 0;
  const float red[3] = {1, 0, 0}, green[3] = {0, 1 / 16.0f, 0};
  int first = cgx_resolve_direct(*t.cx, red, st);
  EXPECT_EQ(cgx_resolve_direct(*t.cx, green, st), first);
}

TEST(CgmRecords, WidthsIndexesAndMasks) {
  // Two primitives with no attribute between them: one flush.
  std::string curve = Bin().el(4, 26, std::string(10, '\0')).b;
  Session s(Bin().begin().picture("p", curve + curve).end());
  CgxContext& cx = *s.cx;
  s.interpret({1});  // the picture's set-up gives the limits
  EXPECT_EQ(s.rec.line_masks.size(), 1u);
  ASSERT_GT(cx.line_limits[1], 0);
  int st = 0;
  // Below the minimum: the minimum, and its factor of the nominal width.
  cx.desc.line_width_mode = 1;
  cx.attr.line_width_factor = 0.001f;
  cx.group_changed[kCgxLineGroup] = true;
  cgx_flush_line(cx, st);
  EXPECT_FLOAT_EQ(cx.line_rec.width, cx.line_limits[1]);
  EXPECT_FLOAT_EQ(cx.line_rec.factor, cx.line_limits[1] / cx.line_limits[0]);
  EXPECT_FALSE(cx.group_changed[kCgxLineGroup]);
  EXPECT_EQ(s.rec.line_masks.size(), 2u);
  // A bundled line type: bundle 7 is bundle 1.
  cx.attr.asf[0] = 1;
  cx.attr.line_bundle = 7;
  cx.line_rec.mask = 0;
  cgx_flush_line(cx, st);
  EXPECT_EQ(cx.line_rec.type, 1);

  cx.attr.hatch = 0;
  cgx_flush_fill(cx, st);
  EXPECT_EQ(cx.fill_rec.hatch, 1);

  cgx_flush_edge(cx, st);
  cx.edge_rec.mask = 0;
  cx.attr.edge_visibility = 1;
  cgx_flush_edge(cx, st);
  EXPECT_EQ(cx.edge_rec.mask, 0x01u);

  // Interior capability: the bundled style is a hatch.
  cx.interior.flags[3] = 1;
  cx.interior.flags[2] = 0;
  cx.attr.interior = 1;
  EXPECT_EQ(cgx_interior_capable(cx), 0);
  cx.attr.asf[11] = 1;
  EXPECT_EQ(cgx_interior_capable(cx), 1);
}

TEST(CgmPatterns, PatternTablesAndTheirLimits) {
  auto pattern = [](int index, int nx, int ny, std::initializer_list<int> cells) {
    std::string p = Bin::u16(index) + Bin::u16(nx) + Bin::u16(ny) + Bin::u16(0);
    for (int c : cells) p += static_cast<char>(c);
    return Bin().el(5, 32, p).b;
  };
  Bin b;
  b.begin().picture("p", pattern(2, 2, 2, {1, 2, 3, 4}) + pattern(3, 2, 2, {1, 2, 3, 4, 5}));
  Session s(b.end());
  s.interpret({1});
  // Indexes go to the device as device indexes (the CGM index itself here).
  EXPECT_EQ(s.rec.patterns, (std::vector<float>{2, 2, 2, 0, 1, 2, 3, 4}));
  EXPECT_EQ(std::count(s.rec.codes.begin(), s.rec.codes.end(), -21), 1);  // five colours for four cells
  ASSERT_EQ(s.cx->patterns.size(), 2u);                                       // pattern 1 and pattern 2
  EXPECT_EQ(s.cx->patterns[1].index, 2);
  // An index past the table resolves to itself, within the table's bounds.
  int st = 0;
  size_t size = s.cx->colours.size();
  EXPECT_EQ(cgx_resolve_index(*s.cx, 4000, st), 4000);
  EXPECT_EQ(s.cx->colours.size(), size);
}

TEST(CgmClipping, TheIndicatorChoosesTheRectangleOrTheExtent) {
  auto rect = [](int x1, int y1, int x2, int y2) { return Bin::u16(x1) + Bin::u16(y1) + Bin::u16(x2) + Bin::u16(y2); };
  std::string line = Bin().el(4, 26, Bin::u16(1) + rect(0, 0, 10, 10)).b;
  Bin b;
  b.begin().el(0, 3, Bin::str("p")).el(2, 6, rect(0, 0, 1000, 1000)).el(0, 4);
  b.el(3, 5, rect(500, 500, 100, 100)).b += line;
  b.el(3, 6, Bin::u16(0)).el(0, 5);
  Session s(b.end());
  s.interpret({1});
  // On: the rectangle's corners ordered; off: the whole extent.
  EXPECT_EQ(s.rec.clips, (std::vector<float>{0.1f, 0.1f, 0.5f, 0.5f, 0, 0, 1, 1}));
}

TEST(CgmAttributes, ElementsOfOtherClassesInADefaultsReplacementAreSkippedWhole) {
  // A primitive and a message inside the replacement, then a line colour.
  std::string inner = Bin().el(4, 1, std::string(8, '\x55')).el(7, 1, Bin::u16(0) + Bin::str("hi")).b +
                      Bin().el(5, 4, std::string(1, '\x09')).b;
  Bin b;
  b.begin().el(1, 12, inner).picture("p");
  Session s(b.end());
  ASSERT_EQ(s.open_status, 0);
  s.interpret({1});
  EXPECT_EQ(s.cx->attr.line_colour, 9);
  EXPECT_TRUE(s.rec.codes.size() == 1 && s.rec.codes[0] == -41) << s.rec.codes.size();
}

TEST(CgmMarkers, BuiltInShapesAreDrawnAsLines) {
  Session s(one_picture());
  s.interpret({1});
  const float at[2] = {0.5f, 0.5f};
  int st = 0;
  cgx_draw_markers(*s.cx, 7, 0.2f, 1, at, st);  // out of range: an asterisk
  ASSERT_EQ(st, 0);
  ASSERT_EQ(s.rec.polylines.size(), 3u);
  EXPECT_EQ(s.rec.polylines[1], (std::vector<float>{0.5f, 0.6f, 0.5f, 0.4f}));
  EXPECT_FLOAT_EQ(s.cx->line_rec.factor, 0.5f);  // markers stroke at half width
  s.rec.polylines.clear();
  cgx_draw_markers(*s.cx, 4, 0.2f, 1, at, st);
  ASSERT_EQ(s.rec.polylines.size(), 1u);
  const std::vector<float>& circle = s.rec.polylines[0];
  ASSERT_EQ(circle.size(), 34u);  // a closed 16-gon
  EXPECT_FLOAT_EQ(circle[0], 0.6f);
  EXPECT_FLOAT_EQ(circle[32], circle[0]);
  EXPECT_NEAR(circle[3], 0.5f + 0.1f * 0.382683f, 1e-6);
}
