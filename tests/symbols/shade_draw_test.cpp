// Drawing one shade layer into a polygon in page units, the tile table and
// dots, the polygon shading entries and the shading of coverage polygons,
// watched at the kernel's dispatch.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "../mapcomp/fixture.h"
#include "graphics/hardcopy_devices.h"
#include "graphics/igl.h"
#include "mapslots/records.h"
#include "mapcomp/canvases.h"
#include "mapcomp/layout.h"
#include "mapcomp/transform.h"
#include "mapslots/units.h"
#include "plot/shared/plot_file.h"
#include "support/capture.h"
#include "support/test_support.h"
#include "drawing/colour.h"
#include "symbols/pen.h"
#include "drawing/polydice.h"
#include "symbols/shade.h"
#include "symbols/shade_draw.h"
#include "symbols/shade_polygons.h"
#include "symbols/tile_bitmaps.h"
#include "vkfeat/coverage.h"
#include "vkfeat/fixtures.h"
#include "vkfeat/polygons.h"

using namespace testsupport;

namespace {

// What reached the device: panels, line segments (page units) and tiles.
struct Seen {
  int panels = 0;
  std::vector<std::pair<float, float>> panel_starts;  // first vertex of each panel
  std::vector<std::pair<int, int>> canvases;  // canvas and plot suspension of each panel
  std::vector<std::array<float, 4>> lines;
  std::vector<std::vector<int32_t>> tiles;
  float pen_x = 0, pen_y = 0;
};
Seen seen;
void watch(char kind, int op, int value, const void* data, const int*) {
  if (kind != 'G' || !data || (op != 1 && op != 2 && op != 10 && op != 56)) return;
  const float x = igl_op_real(data, 0) / 100, y = igl_op_real(data, 1) / 100;  // 100 GDU an inch
  if (op == 10 && value != 2 && value != 3) {  // a panel's first vertex
    ++seen.panels;
    seen.panel_starts.push_back({x, y});
    int suspended = 0;
    PLTQSU(suspended);
    seen.canvases.push_back({VALCAN(2), suspended});
  }
  if (op == 1) seen.pen_x = x, seen.pen_y = y;
  if (op == 2) {
    seen.lines.push_back({seen.pen_x, seen.pen_y, x, y});
    seen.pen_x = x, seen.pen_y = y;
  }
  if (op == 56) {
    std::vector<int32_t> w(static_cast<size_t>(value));
    std::memcpy(w.data(), data, 4 * w.size());
    seen.tiles.push_back(w);
  }
}

struct Poly {
  std::vector<float> x, y;
  int n() const { return static_cast<int>(x.size()); }
};
Poly poly(std::initializer_list<float> xy) {
  Poly p;
  for (auto it = xy.begin(); it != xy.end(); it += 2) p.x.push_back(it[0]), p.y.push_back(it[1]);
  return p;
}
// The unit square at (x0, y0), closed.
Poly square(float x0, float y0, float side = 1) {
  return poly({x0, y0, x0, y0 + side, x0 + side, y0 + side, x0 + side, y0, x0, y0});
}

struct Layer {
  int32_t w[CSH_WORDS] = {};
  explicit Layer(int kind) {
    w[0] = kind;
    int st = 0;
    HDWCLR(2, w + 2, st);
    HDWCLR(0, w + 20, st);
    std::memcpy(w + 23, "NONE            ", 16);
  }
  Layer& parm(int k, float v) {  // the lengths and angles, words 8 to 18
    w[6 + k] = std::bit_cast<int32_t>(v);
    return *this;
  }
  Layer& tile(const char* name) {
    char t[16];
    std::memset(t, ' ', 16);
    std::memcpy(t, name, std::strlen(name));
    std::memcpy(w + 23, t, 16);
    return *this;
  }
};

class ShadeDraw : public MapCompTest {
 protected:
  void SetUp() override {
    MapCompTest::SetUp();
    CSHINI();
    pen_set_value(0.01f);
    // A device that fills panels itself.
    iglcmn().dev_panels = 1;
    iglcmn().pen_quality = 1;
    seen = Seen{};
    igl_set_dispatch_observer(watch);
  }
  void TearDown() override {
    igl_set_dispatch_observer(nullptr);
    cshcmn() = cshcmn_t{};  // the table as at program start, for the tests after
  }
  static int draw(Poly p, Layer& l) {
    int st = 9;
    CSHDRW(p.n(), p.x.data(), p.y.data(), l.w, st);
    return st;
  }
};

TEST_F(ShadeDraw, FillKindsSendTheirFillValueColourAndTile) {
  // Tile 5 is a loaded name.
  std::memcpy(cshtil().names[4], "BRICK.BMP       ", 16);
  cshtil().lengths[4] = 9;
  cshtil().in_use = 5;
  cshtil().next = 6;
  int32_t pen0[3], layer_colour[3];
  int st = 0;
  HDWCLR(0, pen0, st);
  HDWCLR(2, layer_colour, st);
  struct Case {
    int kind;
    int fill, tile;
    const int32_t* shade;
  };
  for (const Case& c : {Case{1, 7, 0, pen0}, Case{8, 0, 0, layer_colour}, Case{9, 0, -5, layer_colour},
                        Case{10, 0, 5, layer_colour}, Case{11, 0, 10005, layer_colour}}) {
    Layer l(c.kind);
    l.w[1] = 7;
    l.tile("brick.bmp");
    seen = Seen{};
    draw(square(1, 1), l);
    const IglCmn& g = iglcmn();
    EXPECT_EQ(seen.panels, 1) << c.kind;
    EXPECT_EQ(g.fill_mode, c.fill) << c.kind;
    EXPECT_EQ(g.tile_number, c.tile) << c.kind;
    EXPECT_TRUE(std::equal(g.shade_colour, g.shade_colour + 3, c.shade)) << c.kind;
  }
  // Nothing at all for a degenerate triangle or a deleted layer.
  Layer fill(8);
  seen = Seen{};
  draw(poly({0, 0, 1, 1, 1, 1, 0, 0}), fill);
  Layer deleted(0);
  draw(square(0, 0), deleted);
  EXPECT_EQ(seen.panels, 0);
}

TEST_F(ShadeDraw, ThickHatchLinesAreSeveralStrokesAndIslandsStayEmpty) {
  // W2 = 2 PW at 0 degrees: three strokes 2 PW / 3 apart on each line.
  Layer thick(2);
  thick.parm(3, 0.02f).parm(5, 0.5f).parm(11, 0.01f);
  draw(square(0, 0), thick);
  std::set<float> ys;
  for (const auto& s : seen.lines) ys.insert(std::round(s[1] * 1e4f) / 1e4f);
  ASSERT_GE(ys.size(), 3u);
  std::vector<float> v(ys.begin(), ys.end());
  EXPECT_NEAR(v[1] - v[0], 0.02f / 3, 2e-4);
  EXPECT_NEAR(v[2] - v[1], 0.02f / 3, 2e-4);
  EXPECT_GT(v.size() > 3 ? v[3] - v[2] : 1.0f, 0.4f);

  // A square with a square island, the rings joined through point 1.
  seen = Seen{};
  Layer thin(2);
  thin.parm(3, 0.01f).parm(5, 0.04f).parm(11, 0.01f);
  draw(poly({0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0.3f, 0.3f, 0.7f, 0.3f, 0.7f, 0.7f, 0.3f, 0.7f, 0.3f, 0.3f, 0, 0}), thin);
  ASSERT_FALSE(seen.lines.empty());
  for (const auto& s : seen.lines) {
    const float lo = std::min(s[0], s[2]), hi = std::max(s[0], s[2]);
    EXPECT_NEAR(s[1], s[3], 1e-5);
    EXPECT_GE(lo, -1e-4);
    EXPECT_LE(hi, 1 + 1e-4);
    // A span never crosses the island, nor runs along the joining edges.
    if (s[1] > 0.3f && s[1] < 0.7f) EXPECT_TRUE(hi <= 0.3f + 1e-4 || lo >= 0.7f - 1e-4) << lo << " " << hi;
    else EXPECT_NEAR(hi - lo, 1.0f, 1e-3);
  }
}

TEST_F(ShadeDraw, DashesOfNeighbouringPolygonsKeepToOnePattern) {
  Layer dashed(3);
  dashed.parm(2, 0.1f).parm(3, 0.01f).parm(4, 0.1f).parm(5, 0.3f).parm(6, 0.05f).parm(11, 0.01f);
  for (float x0 : {-1.55f, -0.55f, 0.45f}) draw(square(x0, 0), dashed);
  ASSERT_GT(seen.lines.size(), 10u);
  for (const auto& s : seen.lines) {
    const float lo = std::min(s[0], s[2]), hi = std::max(s[0], s[2]);
    // Dashes cover [0.05 + 0.2 k, 0.15 + 0.2 k] and nothing else.
    const float phase = lo - 0.05f - 0.2f * std::floor((lo - 0.05f + 1e-3f) / 0.2f);
    EXPECT_LT(hi - lo, 0.1f + 1e-3f);
    EXPECT_TRUE(phase < 1e-3f || phase > 0.2f - 1e-3f || std::fabs(std::fmod(lo + 1.55f, 1.0f)) < 1e-3f ||
                std::fabs(std::fmod(lo + 0.55f, 1.0f)) < 1e-3f)
        << "dash from " << lo;
  }
}

TEST_F(ShadeDraw, UnknownKindsAndEmptyPeriodsDrawNothing) {
  Layer odd(12);
  odd.w[5] = 3;
  odd.parm(3, 0.02f).parm(5, 0.1f).parm(11, 0.03f);
  draw(square(0, 0), odd);
  EXPECT_TRUE(seen.lines.empty());
  EXPECT_EQ(seen.panels, 0);
  EXPECT_FLOAT_EQ(iglcmn().pen_size[0], 0.03f) << "the pen is still set";
  // Dashes of period 0 along the line would never move on.
  Layer zero(3);
  zero.parm(2, 0.1f).parm(4, -0.1f).parm(3, 0.01f).parm(5, 0.1f);
  draw(square(0, 0), zero);
  // Lines a billionth of an inch apart would not end in time.
  Layer dense(2);
  dense.parm(3, 1e-9f).parm(11, 0.01f);
  draw(square(0, 0), dense);
  EXPECT_TRUE(seen.lines.empty());
}

TEST_F(ShadeDraw, TooManyCrossingsOfOneStrokeEndTheRun) {
  // A comb of 1100 teeth crosses the line y = 0.5 2200 times.
  Poly comb;
  for (int i = 0; i < 1100; ++i) {
    comb.x.push_back(i * 0.002f), comb.y.push_back(0);
    comb.x.push_back(i * 0.002f + 0.001f), comb.y.push_back(1);
  }
  comb.x.push_back(0), comb.y.push_back(0);
  Layer l(2);
  l.parm(3, 0.01f).parm(5, 1.0f).parm(7, 0.5f);
  EXPECT_EXIT(draw(comb, l), testing::ExitedWithCode(3), "Slice array overflow");
}

TEST_F(ShadeDraw, JitteredDotsRepeatForTheSameExtentAlsoBelowTheOrigin) {
  Layer jitter(5);
  jitter.parm(2, 0.05f).parm(3, 0.05f).parm(4, 0.2f).parm(5, 0.2f);
  // At 180 degrees the grid's positions along the rows are negative.
  for (float angle : {0.0f, 180.0f}) {
    jitter.parm(1, angle);
    std::vector<std::pair<float, float>> runs[2];
    for (auto& run : runs) {
      seen = Seen{};
      EXPECT_EQ(draw(square(1, 1), jitter), 0);
      run = seen.panel_starts;
    }
    EXPECT_GT(runs[0].size(), 10u) << angle;
    EXPECT_EQ(runs[0], runs[1]) << "the same pattern at " << angle << " degrees";
  }
  jitter.parm(1, 0);
  // A regular grid of the same period differs from the jittered one.
  Layer regular(4);
  regular.parm(2, 0.05f).parm(3, 0.05f).parm(4, 0.2f).parm(5, 0.2f);
  seen = Seen{};
  draw(square(1, 1), regular);
  const auto grid = seen.panel_starts;
  seen = Seen{};
  draw(square(1, 1), jitter);
  EXPECT_NE(grid, seen.panel_starts);
  // Dots of period 0 or less draw nothing.
  Layer none(4);
  none.parm(2, 0.05f).parm(4, -0.05f).parm(5, 0.1f);
  seen = Seen{};
  draw(square(1, 1), none);
  EXPECT_EQ(seen.panels, 0);
}

TEST_F(ShadeDraw, DotGridsDropRepeatedPointsAndUntwistCrossedEdges) {
  Layer dots(4);
  dots.parm(2, 0.05f).parm(4, 0.2f).parm(5, 0.2f);
  // A bow tie: its second and fourth edges cross; the fix exchanges the
  // third and fourth points, which makes it a square.
  Poly tie = poly({1, 1, 1, 2, 2, 1, 2, 2, 1, 1});
  int st = 0;
  CSHDRW(tie.n(), tie.x.data(), tie.y.data(), dots.w, st);
  EXPECT_EQ(tie.x, (std::vector<float>{1, 1, 2, 2, 1}));
  EXPECT_EQ(tie.y, (std::vector<float>{1, 2, 2, 1, 1}));
  // Repeated points move the others forward; the points past the new
  // count keep their values.
  Poly twice = poly({1, 1, 1, 2, 1, 2, 2, 2, 2, 1, 2, 1, 1, 1});
  CSHDRW(twice.n(), twice.x.data(), twice.y.data(), dots.w, st);
  EXPECT_EQ(twice.x, (std::vector<float>{1, 1, 2, 2, 1, 2, 1}));
  EXPECT_EQ(twice.y, (std::vector<float>{1, 2, 2, 1, 1, 1, 1}));
}

TEST_F(ShadeDraw, TilesAreLoadedOnceByNameAndMissingOnesGetTheSubstitute) {
  TempDir home("tilehome");
  fs::create_directories(home / "share/symbols/tiles");
  fs::copy_file(fs::path(GIS_SOURCE_DIR) / "share/symbols/NOTFOUND.BMP", home / "share/symbols/NOTFOUND.BMP");
  fs::copy_file(home / "share/symbols/NOTFOUND.BMP", home / "share/symbols/tiles/brick.bmp");
  const std::string keep = std::getenv("QORHOME") ? std::getenv("QORHOME") : "";
  setenv("QORHOME", home.path().c_str(), 1);
  auto load = [](const char* name) {
    char field[16];
    std::memset(field, ' ', 16);
    std::memcpy(field, name, std::min<size_t>(std::strlen(name), 16));
    int tile = -9;
    CSHTLD(field, 16, tile);
    return tile;
  };
  CSHTCL();
  EXPECT_EQ(load("brick.bmp"), 2);
  EXPECT_EQ(load("BRICK.bmp"), 2) << "names compare case-blind";
  EXPECT_EQ(seen.tiles.size(), 1u) << "loaded once";
  EXPECT_EQ(load("missing.bmp"), 1);
  EXPECT_EQ(load("../tiles/b.bmp"), 1) << "a path is not looked up";
  EXPECT_EQ(seen.tiles.size(), 2u) << "the substitute is loaded once";
  ASSERT_EQ(seen.tiles[1].size(), 4u + 16);
  EXPECT_EQ(std::bit_cast<float>(seen.tiles[1][0]), 1.0f);
  EXPECT_EQ(std::bit_cast<float>(seen.tiles[1][1]), 16.0f);

  // The last slot, then a full table; loaded names still resolve.
  cshtil().in_use = 99;
  cshtil().next = 100;
  EXPECT_EQ(load("Brick.BMP"), 2);
  fs::copy_file(home / "share/symbols/tiles/brick.bmp", home / "share/symbols/tiles/last.bmp");
  EXPECT_EQ(load("last.bmp"), 100);
  Capture cap;
  EXPECT_EQ(load("other.bmp"), 0);
  EXPECT_TRUE(cap.has("Tile table full.")) << cap.all();
  EXPECT_EQ(load("LAST.BMP"), 100);
  if (keep.empty()) unsetenv("QORHOME");
  else setenv("QORHOME", keep.c_str(), 1);
}

TEST_F(ShadeDraw, TileBitmapsReachTheDeviceUnswapped) {
  const int32_t words[2] = {0x01020304, 0x0a0b0c0d};
  TILDLD(3, 2, 8, 2, words);
  ASSERT_EQ(seen.tiles.size(), 1u);
  EXPECT_EQ(seen.tiles[0][4], 0x01020304);
  EXPECT_EQ(seen.tiles[0][5], 0x0a0b0c0d);
  EXPECT_EQ(words[0], 0x01020304) << "the caller's words are left alone";
}

TEST_F(ShadeDraw, DotsAreRaisedToTwiceThePenAndDrawnAsPanelsOrCircles) {
  float size = 0;
  iglcmn().dev_panels = 1;
  GENDOT(1, 1, size, 1);
  EXPECT_FLOAT_EQ(size, 0.02f);
  EXPECT_EQ(seen.panels, 1);
  // With the pen: concentric circles as one path, ending at the centre.
  iglcmn().dev_panels = 0;
  seen = Seen{};
  size = 0.5f;
  GENDOT(2, 2, size, 1);
  EXPECT_EQ(seen.panels, 0);
  EXPECT_GT(seen.lines.size(), 100u);
  ASSERT_FALSE(seen.lines.empty());
  EXPECT_NEAR(seen.lines.back()[2], 2, 1e-4);
  EXPECT_NEAR(seen.lines.back()[3], 2, 1e-4);
  // R below the step: no circle, a zero-length line at the centre.
  seen = Seen{};
  pen_set_value(0.1f);
  size = 0.15f;
  GENDOT(3, 3, size, 1);
  ASSERT_EQ(seen.lines.size(), 1u);
  EXPECT_NEAR(seen.lines[0][0], 3, 1e-4);
  EXPECT_NEAR(seen.lines[0][2], 3, 1e-4);
}

TEST_F(ShadeDraw, NoCurrentSymbolLeavesThePointsAlone) {
  mapcmn().cur().units = 1;
  CMAP();
  double x[5] = {0, 0, 1, 1, 0}, y[5] = {0, 1, 1, 0, 0};
  CSHSYM(0);
  cpolyC(5, x, y);
  EXPECT_EQ(seen.panels, 0);
  EXPECT_EQ(x[2], 1.0);
  CSHSYM(1001);  // fill value 0 in pen 0
  const double box[4] = {0, 0, 2, 1};
  cpatchC(box);
  EXPECT_EQ(seen.panels, 1);
  // A polygon longer than a panel takes: the page copies are sized to it.
  std::vector<double> cx, cy;
  for (int i = 0; i <= 6000; ++i) {
    const double a = 2 * M_PI * i / 6000;
    cx.push_back(4 + 2 * std::cos(a)), cy.push_back(5 + 2 * std::sin(a));
  }
  seen = Seen{};
  cpolyC(static_cast<int>(cx.size()), cx.data(), cy.data());
  EXPECT_GE(seen.panels, 1);
}

TEST_F(ShadeDraw, DrawingGoesThroughToClassOneCanvasesAndThePlotGetsTheFirst) {
  int slot = 0, st = 0;
  CANCIN(501, 1, nullptr, &slot, st);
  CANCIN(502, 3, nullptr, &slot, st);  // another class: skipped
  CANCIN(503, 1, nullptr, &slot, st);
  CANKUR(1, st);
  CANDRW(1);
  mapcmn().cur().units = 1;
  CMAP();
  CSHSYM(1001);
  const double box[4] = {1, 1, 2, 2};
  cpatchC(box);
  EXPECT_EQ(seen.canvases, (std::vector<std::pair<int, int>>{{1, 0}, {2, 1}, {4, 1}}));
  int suspended = 9;
  PLTQSU(suspended);
  EXPECT_EQ(suspended, 0) << "plot output resumed";
  EXPECT_EQ(VALCAN(2), 1);
  EXPECT_EQ(VALCAN(3), 1) << "draw-through restored";
}

TEST_F(ShadeDraw, CoveragePolygonsReadLongArcListsInPartsAndJoinIslands) {
  // Polygon 2: the square 0..10 (arc 1), 10 000 entries of an arc with the
  // polygon on both sides, then the island 4..6 (arc 2, reversed).
  std::string text =
      "COVERAGE\nARC 1 1 1 1 2\n0 0\n0 10\n10 10\n10 0\n0 0\nEND\nARC 2 2 2 2 3\n4 4\n4 6\n6 6\n6 4\n4 4\nEND\n"
      "ARC 3 3 4 2 2\n1 1\n2 2\nEND\nPAL -1 -1 11 11\n-1 0 0\nEND\nPAL 0 0 10 10\n1 0 1\n";
  for (int i = 0; i < 10000; ++i) text += "3 0 2\n";
  text += "0 0 0\n-2 0 3\nEND\nPAL 4 4 6 6\n2 0 2\nEND\n";
  TempDir dir("cshspt");
  std::string error;
  const std::string cover = (dir / "parcels").string();
  ASSERT_EQ(feat_load_text(text, cover, error), 0) << error;
  const int pal = palopnC(cover.c_str(), 1, 1), arc = arcopnC(cover.c_str(), 1, 1);
  ASSERT_GT(pal, 0);
  ASSERT_GT(arc, 0);
  MAPEXT(0, 0, 10, 10);
  int st = 0;
  CUNITS(3, st);
  CMAP();
  // A dot layer gathers the boundary in the fill store.
  cshlayer dots;
  dots.type = 4;
  int32_t w[CSH_WORDS];
  csh_to_words(dots, w);
  CSHPUT(50, 1, w, st);
  const int record = cshcmn().index[50];
  cshspt(pal, arc, 2, 0, record, st);
  EXPECT_EQ(st, 0);
  const DicePolygon& p = polydice_store();
  ASSERT_GE(p.count, 11);
  double tx = 0, ty = 0;
  TRNPGE(4, 4, tx, ty, 0);
  const float* pts = p.points.data();
  // P0 a b c P0, the island's own ring, then back to P0.
  bool island = false;
  for (int i = 0; i < p.count; ++i) island |= std::fabs(pts[2 * i] - tx) < 1e-4 && std::fabs(pts[2 * i + 1] - ty) < 1e-4;
  EXPECT_TRUE(island) << "the island after position 10 001 was read";
  EXPECT_EQ(pts[2 * p.count - 2], pts[0]);
  EXPECT_EQ(pts[2 * p.count - 1], pts[1]);

  // Errors: no such polygon, no arcs.
  cshspt(pal, arc, 99, 0, record, st);
  EXPECT_EQ(st, -1);
  cshspt(pal, arc, 2, 0, 5000, st);
  EXPECT_EQ(st, -3);
  PALCLS(pal);
  ARCCLS(arc);
}

}  // namespace
