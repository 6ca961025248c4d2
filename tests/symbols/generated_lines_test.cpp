// Generated line symbols: pattern strings, fitting whole patterns to a
// line, the walker's breaks, the generation types and the kernel exit,
// observed as the polylines and markers reaching the device.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../mapcomp/fixture.h"
#include "graphics/igl.h"
#include "symbols/generated_lines.h"

namespace {

TEST(GeneratedLines, PatternDigits) {
  struct { const char* text; std::vector<int> head; int sum; } cases[] = {
      {"2100            ", {2, 1, 0, 0}, 3},
      {"                ", {0, 0, 0, 0}, 0},
      {"1111111111111119", {1, 1, 1, 1}, 24},
  };
  for (auto& c : cases) {
    int v[16];
    std::memset(v, 0x7f, sizeof v);
    brkup(c.text, 16, v);
    int sum = 0;
    for (int x : v) sum += x;
    EXPECT_EQ(std::vector<int>(v, v + 4), c.head) << c.text;
    EXPECT_EQ(sum, c.sum) << c.text;
  }
}

TEST(GeneratedLines, IntervalFitting) {
  const double line[] = {0, 0, 4, 0, 4, 6};  // length 10
  struct { double interval, percent, want; } cases[] = {
      {1, 20, (3 + 1.0 / 3) / 3},      // k 3, surplus 1/3 within 0.6: stretched
      {1, 5, 1},                       // neither within 0.15: unchanged
      {1, 0, 1},                       // no fitting
      {0, 20, 0},
      {1.2, 20, (3.6 - 0.8 / 3) / 3},  // k 2, shortfall 0.8/3 below surplus 1.4: shrunk
      {4, 20, 10.0 / 3},               // k 0: one pattern shrunk by 2, within 2.4
  };
  for (auto c : cases) {
    double iv = c.interval;
    intadj(iv, 3, c.percent, 3, line);
    EXPECT_NEAR(iv, c.want, 1e-12) << c.interval << " " << c.percent;
  }
}

// What reaches the device: polylines (a move, then draws) and the dash
// pattern numbers in order, in world units.
using Poly = std::vector<std::array<double, 2>>;
std::vector<Poly> polys;
std::vector<int> dashes;
std::vector<std::array<double, 4>> marks;  // x, y, character, angle
double scale[4];  // device = world * scale + origin, x then y

void watch(char kind, int op, int value, const void* data, const int*) {
  // A marker: a move to its point, then the marker; the kernel's own
  // moves around it are no polylines either.
  if (kind == 'O' && op == 7 && !polys.empty() && polys.back().size() == 1) {
    const auto at = polys.back().back();
    if (std::isfinite(at[0])) marks.push_back({at[0], at[1], double(value), iglcmn().marker_angle});
    polys.pop_back();
  }
  if (kind != 'G') return;
  if (op == 4) dashes.push_back(value);
  if ((op != 1 && op != 2) || !data) return;
  const float* p = static_cast<const float*>(data);
  if (op == 1 || polys.empty()) polys.emplace_back();
  polys.back().push_back({(p[0] - scale[1]) / scale[0], (p[1] - scale[3]) / scale[2]});
}

class Generated : public MapCompTest {
 protected:
  void SetUp() override {
    MapCompTest::SetUp();
    iglcmn().dev_dashes = 9;  // the device dashes lines itself
    dlscmn() = dlscmn_t{};
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    TRAN2(0, 0, x0, y0);
    TRAN2(1, 1, x1, y1);
    scale[0] = x1 - x0, scale[1] = x0, scale[2] = y1 - y0, scale[3] = y0;
    polys.clear();
    dashes.clear();
    marks.clear();
    igl_set_dispatch_observer(watch);
  }
  void TearDown() override { igl_set_dispatch_observer(nullptr); }
};

std::array<double, 2> middle(const Poly& p) {
  return {(p.front()[0] + p.back()[0]) / 2, (p.front()[1] + p.back()[1]) / 2};
}

char blank[17] = "                ";
char* pattern(const char* digits) {
  static char text[17];
  std::memcpy(text, blank, 16);
  std::memcpy(text, digits, std::strlen(digits));
  return text;
}

// Cross ticks at the breaks: each tick's middle is the break on the line.
TEST_F(Generated, BreaksAtEqualIntervals) {
  struct Case {
    std::vector<double> line;
    const char* digits;
    std::vector<std::array<double, 2>> ticks;
  } cases[] = {
      {{0, 0, 10, 0}, "", {{0, 0}, {3, 0}, {6, 0}, {9, 0}}},
      {{0, 0, 4, 0, 4, 0, 10, 0}, "", {{0, 0}, {3, 0}, {6, 0}, {9, 0}}},  // a repeated vertex
      {{0, 0, 10, 0}, "11", {{0, 0}, {6, 0}}},                           // every other break
      {{0, 0, 4, 0, 4, 6}, "", {{0, 0}, {3, 0}, {4, 2}, {4, 5}}},         // round a corner
  };
  for (const Case& c : cases) {
    polys.clear();
    // Code 1 (cross ticks), width 0.5, interval 3, no fitting.
    const float v[] = {1, 0.5f, 0, 3, 0, 0, 0, 0, 0};
    hzdlin(v, pattern(c.digits), 16, 0.1f, static_cast<int>(c.line.size() / 2), c.line.data());
    ASSERT_EQ(polys.size(), c.ticks.size()) << c.digits;
    for (size_t k = 0; k < polys.size(); ++k) {
      EXPECT_EQ(polys[k].size(), 2u);
      EXPECT_NEAR(middle(polys[k])[0], c.ticks[k][0], 1e-5) << k;
      EXPECT_NEAR(middle(polys[k])[1], c.ticks[k][1], 1e-5) << k;
      const double len = std::hypot(polys[k][1][0] - polys[k][0][0], polys[k][1][1] - polys[k][0][1]);
      if (c.line.size() == 4) {
        EXPECT_NEAR(len, 0.4, 1e-5) << "width less the pen";
      }
    }
  }
}

TEST_F(Generated, ZigzagOfPatternLengthOneRunsOverAllBreaks) {
  const double line[] = {0, 0, 10, 0};
  const float v[] = {2, 0.5f, 0, 1, 0, 0, 0, 0, 0};  // code 2: zigzag
  hzdlin(v, blank, 16, 0.1f, 2, line);
  ASSERT_EQ(polys.size(), 1u);
  ASSERT_EQ(polys[0].size(), 11u) << "breaks 0, 1, ... 10";
  for (size_t k = 0; k < 11; ++k) {
    EXPECT_NEAR(polys[0][k][0], double(k), 1e-5);
    EXPECT_NEAR(std::fabs(polys[0][k][1]), 0.2, 1e-5);
    if (k > 0) {
      EXPECT_LT(polys[0][k][1] * polys[0][k - 1][1], 0) << "sides alternate";
    }
  }
}

TEST_F(Generated, ArcsOnStraightRailsAndChordsOnTightCurves) {
  const float v[] = {5, 0.21f, 0, 0.5f, 0, 0, 0, 0, 0};  // code 5: arcs, outer 0.2
  const double straight[] = {0, 0, 6, 0};
  hzdlin(v, blank, 16, 0.01f, 2, straight);
  ASSERT_FALSE(polys.empty());
  for (const Poly& p : polys) EXPECT_GT(p.size(), 2u) << "an arc";
  polys.clear();
  std::vector<double> circle;  // radius 1: the inner rail's chords are short
  for (int k = 0; k <= 64; ++k) circle.insert(circle.end(), {std::cos(k * M_PI / 32), std::sin(k * M_PI / 32)});
  hzdlin(v, blank, 16, 0.01f, 65, circle.data());
  ASSERT_FALSE(polys.empty());
  for (const Poly& p : polys) EXPECT_EQ(p.size(), 2u) << "a straight chord";
}

TEST_F(Generated, DotsWithRings) {
  const double line[] = {0, 0, 4, 0};
  struct { float inner_width; size_t polylines_per_dot; } cases[] = {
      {0.75f, 2},  // inner size equals the outer size: the outline and one ring
      {0.0f, 2},   // rings 0.125 and 0.325 (of 0.5) in one polyline
  };
  for (auto c : cases) {
    polys.clear();
    const float v[] = {1.25f, c.inner_width, 0, 2, 0, 0, 0};  // outer 1, interval 2
    dotlin(v, blank, 16, 0.25f, 2, line);
    ASSERT_EQ(polys.size(), 3 * c.polylines_per_dot) << c.inner_width;
    for (size_t d = 0; d < 3; ++d) {
      const Poly& outline = polys[d * c.polylines_per_dot];
      ASSERT_EQ(outline.size(), 29u);
      EXPECT_NEAR(outline[0][0], 2.0 * d + 0.05, 1e-5);
      EXPECT_NEAR(outline[0][1], 0.495, 1e-5);
    }
    const size_t ring_points = polys[1].size();
    EXPECT_EQ(ring_points, c.inner_width > 0 ? 29u : 2 * 29u) << c.inner_width;
  }
}

TEST_F(Generated, DashedDoubleLineClosesEveryDash) {
  const double line[] = {0, 0, 4, 0};
  // Width 0.5, inner 0, offset 0, interval 1, closed ends.
  const float v[] = {0.5f, 0, 0, 1, 1, 0, 0, 0};
  dbllin(v, pattern("11"), 16, 0.1f, 2, line);
  std::vector<std::array<double, 2>> closed;
  for (const Poly& p : polys)
    if (p.size() > 2 && p.front()[1] == 0 && p.back()[1] == 0)
      closed.push_back({std::round(p.front()[0] * 1e4) / 1e4, std::round(p.back()[0] * 1e4) / 1e4});
  const std::vector<std::array<double, 2>> want = {{0, 1}, {0, 1}, {2, 3}, {2, 3}};
  EXPECT_EQ(closed, want) << "both casings of both dashes run from centre to centre";
}

TEST_F(Generated, HardwareLineWithoutIntervalIsOneDashedPolyline) {
  const double line[] = {0, 0, 1, 0, 1, 1, 2, 1};
  const float v[] = {0, 0, 0, 0, 0};
  hrdlin(v, blank, 16, 0.01f, 3, 4, line);
  EXPECT_EQ(dashes, (std::vector<int>{3, 0}));
  ASSERT_EQ(polys.size(), 1u);
  EXPECT_EQ(polys[0].size(), 4u);
}

TEST_F(Generated, CornersInsideGapsGetCornerDashes) {
  const double line[] = {0, 0, 1.25, 0, 1.25, 3};
  for (float degrees : {0.0f, 100.0f}) {
    polys.clear();
    // Interval 0.5, pattern on 1 off 3: dashes 0-0.5, 2-2.5 and 4-4.25
    // along; the corner at 1.25 lies in the first gap.
    const float v[] = {0, 0.5f, degrees / 57.29578f, 0, 0};
    hrdlin(v, pattern("13"), 16, 0.01f, 0, 3, line);
    const bool corner = std::any_of(polys.begin(), polys.end(), [](const Poly& p) {
      return std::any_of(p.begin(), p.end(), [](auto q) { return std::fabs(q[0] - 1.25) < 1e-6 && q[1] == 0; });
    });
    EXPECT_EQ(corner, degrees > 0) << degrees;
    EXPECT_EQ(polys.size(), degrees > 0 ? 4u : 3u) << degrees;
  }
}

TEST_F(Generated, LongLinesAreWalkedInBufferLoads) {
  // 2000 intervals of a dashed line go through the 499-point buffer in
  // loads of whole patterns: every dash is drawn once, also the dash that
  // ends a pattern on the first break of the next.
  const double line[] = {0, 0, 40, 0};
  struct { const char* digits; double inked; size_t dashes; } cases[] = {
      {"11", 20, 1000},    // dash 1, gap 1
      {"2110", 30, 1000},  // dash 2, gap 1, dash 1 ending on the next pattern's first break
  };
  for (auto c : cases) {
    polys.clear();
    const float v[] = {0, 0.02f, 0, 0, 0};
    hrdlin(v, pattern(c.digits), 16, 0.01f, 0, 2, line);
    double inked = 0;
    for (const Poly& p : polys) inked += p.back()[0] - p.front()[0];
    EXPECT_NEAR(inked, c.inked, 1e-3) << c.digits;
    EXPECT_EQ(polys.size(), c.dashes) << c.digits;
    for (size_t k = 1; k < polys.size(); ++k) ASSERT_GE(polys[k].front()[0], polys[k - 1].back()[0]) << k;
  }
}

TEST_F(Generated, BufferFullOfVerticesBeforeAWholePattern) {
  // 500 kept vertices within the first dash of a pattern longer than the
  // line: the buffer fills before any pattern is whole, and the line is
  // still drawn from end to end without a gap.
  std::vector<double> line;
  for (int k = 0; k < 500; ++k) line.insert(line.end(), {k * 0.01, (k % 2) * 0.001});
  const float v[] = {0, 10, 0, 0, 0};
  hrdlin(v, pattern("11"), 16, 0.001f, 0, 500, line.data());
  ASSERT_FALSE(polys.empty());
  EXPECT_NEAR(polys.front().front()[0], 0, 1e-6);
  EXPECT_NEAR(polys.back().back()[0], 4.99, 1e-5);
  size_t points = 0;
  for (size_t k = 0; k < polys.size(); ++k) {
    points += polys[k].size();
    if (k > 0) {
      EXPECT_EQ(polys[k].front(), polys[k - 1].back()) << "pieces share their joints";
    }
  }
  EXPECT_EQ(points, 500 + polys.size() - 1);
}

TEST_F(Generated, ZeroIntervalWithoutPenDoesNotHang) {
  const double line[] = {0, 0, 1, 0, 1, 1};
  const float v[] = {0.3f, 0, 0, 0, 0, 0, 0, 0};
  dbllin(v, pattern("11"), 16, 0.0f, 3, line);  // a pen of 0, interval 0
  EXPECT_FALSE(polys.empty());
  polys.clear();
  const char bad[17] = "--------        ";  // digits below 0 count as 0
  const float w[] = {0, 0.5f, 0, 0, 0};
  hrdlin(w, bad, 16, 0.01f, 0, 3, line);
  EXPECT_EQ(polys.size(), 1u);
}

TEST_F(Generated, MarkerLineOfVerticesTurnsItsMarkers) {
  const double line[] = {0, 0, 1, 0, 1, 1};
  // Marker code 3 (font 0), interval -1: a marker on every vertex; shifted
  // 0.1 along and 0.2 across the line.
  const float v[] = {std::bit_cast<float>(3), 0.1f, 0, -1.0f, 0.1f, 0.1f, 0.2f, 0, 0, 0};
  mrklin(v, blank, 16, 0.01f, 3, line);
  const std::vector<std::array<double, 4>> want = {{0.1, 0.2, 3, 0}, {0.8, 0.1, 3, 90}, {0.8, 1.1, 3, 90}};
  ASSERT_EQ(marks.size(), want.size());
  for (size_t k = 0; k < want.size(); ++k)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(marks[k][c], want[k][c], 1e-4) << k << " " << c;
  EXPECT_EQ(iglcmn().marker_angle, 0.0f) << "the marker symbol's angle again";
}

using KernelExit = Generated;

TEST_F(KernelExit, BlocksOfFiveHundredPointsShareJoints) {
  std::vector<double> xy;
  for (int k = 0; k < 1100; ++k) xy.insert(xy.end(), {k * 0.001, (k % 3) * 0.001});
  WRKOUT(1100, xy.data());
  WRKOUT(1, xy.data());  // one point: nothing
  ASSERT_EQ(polys.size(), 3u);
  EXPECT_EQ(polys[0].size(), 500u);
  EXPECT_EQ(polys[1].front(), polys[0].back()) << "the next block starts at the last point";
  size_t segments = 0;
  for (const Poly& p : polys) segments += p.size() - 1;
  EXPECT_EQ(segments, 1099u);
}

}  // namespace
