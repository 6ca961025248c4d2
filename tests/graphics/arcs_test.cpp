// Arcs, circles and spirals drawn as chords.
#include <cmath>

#include "graphics/kernel_fixture.h"

namespace {
void plain_device() { fake_surface(); }

struct Point {
  float x, y;
};
std::vector<Point> draws() {
  std::vector<Point> p;
  for (const DriverCall& c : driver_calls())
    if (c.kind == 'G' && c.op == 2) p.push_back({c.reals[0], c.reals[1]});
  driver_calls().clear();
  return p;
}

int chords(float radius, float grain) {
  GRAIN(grain);
  MOVE(50, 50);
  driver_calls().clear();
  ARC(radius, 0, 90);
  return static_cast<int>(draws().size()) - 1;  // the last draw repeats the end exactly
}
}  // namespace

TEST_F(KernelTest, ArcChordsLieOnTheCircleAndGrowWithTheSize) {
  plain_device();
  MOVE(50, 50);
  driver_calls().clear();
  ARC(10, 0, 90);  // no GRAIN yet: two chords
  std::vector<Point> p = draws();
  ASSERT_EQ(p.size(), 3u);
  EXPECT_NEAR(p[0].x, 50 + 10 * std::cos(M_PI / 4), 1e-4);
  EXPECT_NEAR(p[2].x, 50, 1e-4);
  EXPECT_NEAR(p[2].y, 60, 1e-4);
  EXPECT_EQ(iglcmn().cur_x, 50);  // back at the centre
  EXPECT_EQ(iglcmn().cur_y, 50);

  GRAIN(0.5f);
  ARC(30, 45, -270);  // clockwise, 315 degrees
  p = draws();
  ASSERT_GT(p.size(), 8u);
  for (const Point& q : p) EXPECT_NEAR(std::hypot(q.x - 50, q.y - 50), 30, 30 * 1e-5);
  // Eight times the size, twice the chords (the cube root); grain 1 takes
  // about a ninth of the chords of grain 0.
  const int small = chords(5, 0), large = chords(40, 0);
  EXPECT_NEAR(double(large) / small, 2.0, 0.25);
  const int fine = chords(40, 0), coarse = chords(40, 1);
  EXPECT_NEAR(double(fine) / coarse, 9.0, 1.5);
}

TEST_F(KernelTest, ArcRefusalsAndGrainWarning) {
  plain_device();
  VECREL();
  ARC(0, 0, 90);
  EXPECT_EQ(IERRNM(1), 401);
  EXPECT_EQ(iglcmn().error_fatal, 1);
  EXPECT_EQ(iglcmn().vec_relative, 1);
  EXPECT_TRUE(draws().empty());
  VECABS();
  GRAIN(1.5f);
  EXPECT_EQ(IERRNM(1), 11601);
  EXPECT_EQ(iglcmn().error_fatal, 0);
  EXPECT_FLOAT_EQ(iglcmn().grain, 0.2f * 16);
  EXPECT_FLOAT_EQ(VALOF(34), 1.5f);
  MOVE(50, 50);
  driver_calls().clear();
  ARC(10, 30, 30);  // zero-length chords, then back to the centre
  for (const Point& q : draws()) EXPECT_NEAR(q.x, 50 + 10 * std::cos(M_PI / 6), 1e-4);
  EXPECT_EQ(iglcmn().cur_x, 50);
}

TEST_F(KernelTest, ThreePointArcs) {
  plain_device();
  GRAIN(0.5f);
  struct {
    const char* what;
    float x1, y1, x2, y2, x3, y3;
    std::vector<Point> ends;  // the first draws, when the path is straight
    float cx, cy, r;          // otherwise every draw lies on this circle
  } cases[] = {
      {"P2 at the current point", 10, 10, 10, 10, 30, 10, {{10, 10}, {30, 10}}, 0, 0, 0},
      {"P3 at P2", 10, 10, 20, 20, 20, 20, {{20, 20}, {20, 20}}, 0, 0, 0},
      {"collinear, P2 between", 10, 10, 20, 20, 30, 30, {{20, 20}, {30, 30}}, 0, 0, 0},
      {"collinear, P2 outside: the outer rays", 40, 50, 20, 50, 60, 50, {{0, 50}, {60, 50}}, 0, 0, 0},
      {"full circle on the diameter", 40, 50, 60, 50, 40, 50, {}, 50, 50, 10},
      {"through three points", 60, 50, 50, 60, 40, 50, {}, 50, 50, 10},
  };
  for (const auto& c : cases) {
    MOVE(c.x1, c.y1);
    driver_calls().clear();
    ARC3PT(c.x2, c.y2, c.x3, c.y3);
    std::vector<Point> p = draws();
    ASSERT_FALSE(p.empty()) << c.what;
    if (!c.ends.empty()) {
      ASSERT_EQ(p.size(), c.ends.size()) << c.what;
      for (size_t i = 0; i < p.size(); ++i) {
        EXPECT_NEAR(p[i].x, c.ends[i].x, 1e-4) << c.what;
        EXPECT_NEAR(p[i].y, c.ends[i].y, 1e-4) << c.what;
      }
    } else {
      for (const Point& q : p) EXPECT_NEAR(std::hypot(q.x - c.cx, q.y - c.cy), c.r, 1e-4) << c.what;
      EXPECT_NEAR(p.back().x, c.x3, 1e-4) << c.what;
    }
  }
  // The arc through the top runs counter-clockwise: its middle is at the top.
  MOVE(60, 50);
  driver_calls().clear();
  ARC3PT(50, 60, 40, 50);
  std::vector<Point> p = draws();
  EXPECT_GT(p[p.size() / 2].y, 55);
  // The ray case moves between the two rays and ends at P3.
  MOVE(40, 50);
  ARC3PT(20, 50, 60, 50);
  EXPECT_EQ(iglcmn().cur_x, 60);
}

TEST_F(KernelTest, PolarPointsAndSpirals) {
  plain_device();
  GRAIN(0.5f);
  PIVOT(50, 50);
  MOVE(50, 50);  // at the pivot: polar angle 0
  DPOLAR(10, 90);
  std::vector<Point> p = draws();
  ASSERT_FALSE(p.empty());
  EXPECT_NEAR(p.back().x, 50, 1e-4);
  EXPECT_NEAR(p.back().y, 60, 1e-4);
  // Radius and angle change together: a spiral from the pivot.
  for (const Point& q : p)
    EXPECT_NEAR(std::hypot(q.x - 50, q.y - 50), 10 * std::atan2(q.y - 50, q.x - 50) / (M_PI / 2), 1e-3);
  EXPECT_EQ(iglcmn().polar_valid, 1);
  // Relative: increments of the polar position, a spiral outwards.
  VECREL();
  DPOLAR(10, 90);
  p = draws();
  EXPECT_NEAR(p.back().x, 30, 1e-4);
  EXPECT_NEAR(p.back().y, 50, 1e-4);
  EXPECT_LT(std::hypot(p.front().x - 50, p.front().y - 50), std::hypot(p.back().x - 50, p.back().y - 50));
  EXPECT_EQ(iglcmn().vec_relative, 1);
  VECABS();
  // After a skip the pen moves to the polar point.
  SKIP();
  driver_calls().clear();
  DPOLAR(5, 0);
  EXPECT_TRUE(draws().empty());
  EXPECT_NEAR(iglcmn().cur_x, 55, 1e-4);
}
