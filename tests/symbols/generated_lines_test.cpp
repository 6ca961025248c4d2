// Pattern strings, fitting whole patterns to a line, and the kernel exit
// of generated lines.
#include <gtest/gtest.h>

#include <cstring>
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

std::vector<int> line_lengths;
void watch(char kind, int op, int, const void*, const int*) {
  if (kind == 'G' && op == 1) line_lengths.push_back(0);
  if (kind == 'G' && op == 2 && !line_lengths.empty()) ++line_lengths.back();
}

using KernelExit = MapCompTest;

TEST_F(KernelExit, BlocksOfFiveHundredPointsShareJoints) {
  std::vector<double> xy;
  for (int k = 0; k < 1100; ++k) xy.insert(xy.end(), {k * 0.001, (k % 3) * 0.001});
  line_lengths.clear();
  igl_set_dispatch_observer(watch);
  WRKOUT(1100, xy.data());
  WRKOUT(1, xy.data());  // one point: nothing
  igl_set_dispatch_observer(nullptr);
  // 1099 segments in all, no segment drawn twice.
  int segments = 0;
  for (int s : line_lengths) segments += s;
  EXPECT_EQ(segments, 1099);
}

}  // namespace
