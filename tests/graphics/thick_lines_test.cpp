// Thick lines: the broad-nib zigzag and the concentric outlines.
#include <cmath>

#include "graphics/kernel_fixture.h"

namespace {
struct Op {
  int op;
  float x, y;
};
std::vector<Op> strokes() {
  std::vector<Op> s;
  for (const DriverCall& c : driver_calls())
    if (c.kind == 'G' && (c.op == 1 || c.op == 2)) s.push_back({c.op, c.reals[0], c.reals[1]});
  driver_calls().clear();
  return s;
}

// Distance of a point from the segment a-b.
double from_segment(float px, float py, float ax, float ay, float bx, float by) {
  const double dx = bx - ax, dy = by - ay;
  double t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy);
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

const float kx[2] = {20, 60}, ky[2] = {50, 50};
}  // namespace

TEST_F(KernelTest, ThickLinesWithoutStepsOrOffsets) {
  fake_surface();
  struct {
    int nstep;
    float step;
    int type;
    size_t strokes;
  } cases[] = {{0, 1, 1, 2}, {3, 0, 1, 2}, {3, -1, 2, 2}, {0, 10, 2, 5}};
  for (const auto& c : cases) {
    FATLIN(2, kx, ky, c.nstep, c.step, c.type);
    std::vector<Op> s = strokes();
    ASSERT_EQ(s.size(), c.strokes) << c.nstep << " " << c.step << " " << c.type;
    EXPECT_EQ(s[0].op, 1);
    for (const Op& o : s) EXPECT_FLOAT_EQ(o.y, 50);  // on the centre line
  }
}

TEST_F(KernelTest, BroadNibZigzag) {
  fake_surface();
  FATLIN(2, kx, ky, 2, 10, 2);
  std::vector<Op> s = strokes();
  ASSERT_EQ(s.size(), 5u);
  for (size_t i = 0; i < s.size(); ++i) {
    const double sign = i % 2 ? -1 : 1;
    EXPECT_NEAR(s[i].x, 20 + 10.0 * i + sign * 0.8660254 * 20, 1e-4) << i;
    EXPECT_NEAR(s[i].y, 50 + sign * 0.5 * 20, 1e-4) << i;
  }
}

TEST_F(KernelTest, ConcentricOutlinesRoundTheEnds) {
  fake_surface();
  FATLIN(2, kx, ky, 2, 1, 1);
  std::vector<Op> s = strokes();
  // The centre line, then two closed outlines at distances 1 and 2.
  ASSERT_GT(s.size(), 6u);
  EXPECT_EQ(s[0].op, 1);
  EXPECT_EQ(s[1].op, 2);
  std::vector<std::vector<Op>> rings;
  for (size_t i = 2; i < s.size(); ++i) {
    if (s[i].op == 1) rings.emplace_back();
    ASSERT_FALSE(rings.empty());
    rings.back().push_back(s[i]);
  }
  ASSERT_EQ(rings.size(), 2u);
  for (size_t r = 0; r < rings.size(); ++r) {
    const double d = r + 1.0;
    for (const Op& o : rings[r]) EXPECT_NEAR(from_segment(o.x, o.y, 20, 50, 60, 50), d, 1e-4);
    EXPECT_FLOAT_EQ(rings[r].back().x, rings[r].front().x);  // closed
    EXPECT_FLOAT_EQ(rings[r].back().y, rings[r].front().y);
    bool left_of_start = false, right_of_end = false;
    for (const Op& o : rings[r]) left_of_start |= o.x < 20 - 0.9 * d, right_of_end |= o.x > 60 + 0.9 * d;
    EXPECT_TRUE(left_of_start && right_of_end);  // both ends are capped
  }
  // A corner gets a mitre on its inside: every point keeps its distance
  // from the nearer of the two segments' lines at least.
  const float cx[3] = {20, 60, 60}, cy[3] = {20, 20, 60};
  FATLIN(3, cx, cy, 1, 2, 1);
  s = strokes();
  for (size_t i = 3; i < s.size(); ++i) {
    const double dist = std::min(from_segment(s[i].x, s[i].y, 20, 20, 60, 20),
                                 from_segment(s[i].x, s[i].y, 60, 20, 60, 60));
    EXPECT_NEAR(dist, 2, 1e-3) << i;
  }
}
