// Line shading of coverage polygons: the start routine and the band
// builder over a small coverage, inside and across the map limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>
#include "mapcomp/layout.h"
#include "mapcomp/slot_setup.h"
#include "mapcomp/transform.h"
#include "mapslots/records.h"
#include "support/test_support.h"
#include "symbols/gap_layer_fake.h"
#include "symbols/gap_structures.h"
#include "vkfeat/coverage.h"
#include "vkfeat/fixtures.h"
#include "vkfeat/polygons.h"

namespace {

const char kCover[] = R"(COVERAGE
ARC 1 1 1 1 2
1 1
1 6
6 6
6 1
1 1
END
ARC 2 2 2 1 3
20 20
20 30
30 30
30 20
20 20
END
ARC 3 3 4 1 1
0 0
3 3
END
ARC 4 5 5 1 5
5 5
5 10
10 10
10 5
5 5
END
ARC 5 6 6 1 6
-5 -5
-5 20
20 20
20 -5
-5 -5
END
PAL -1e30 -1e30 1e30 1e30
-1 1 2
END
PAL 1 1 6 6
1 1 1
END
PAL 20 20 30 30
2 2 1
END
PAL 1 1 6 6
7 1 1
END
PAL 5 5 10 10
4 5 1
END
PAL -5 -5 20 20
5 6 1
END
)";

class GapCoverage : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string err;
    ASSERT_EQ(feat_load_text(kCover, (dir / "cov").string(), err), 0) << err;
    const std::string cover = (dir / "cov").string();
    int st = 0;
    ARCOPN(arcs, cover.data(), static_cast<int>(cover.size()), 1, 0, st);
    ASSERT_EQ(st, 0);
    PALOPN(pals, cover.data(), static_cast<int>(cover.size()), 1, 1, st);
    ASSERT_EQ(st, 0);
    gapfake::install();
    // Page and map in inches, one to one: the map limits are the window.
    PGEINI();
    MAPINI();
    PGESIZ(8, 10);
    PGEEXT(0, 0, 8, 10);
    MAPLMT(0, 0, 8, 10);
    MAPEXT(0, 0, 8, 10);
    CMAP();
  }
  void TearDown() override {
    ARCCLS(arcs);
    PALCLS(pals);
  }
  // Crossing points of polygon id for the lines 0 .. 12, sorted.
  std::vector<double> band(int id, int& status) {
    double first = 0;
    GAPSTA(arcs, pals, id, 0, 1, 0, 0, 0, first, status);
    if (status != 0) return {};
    int count = 0;
    GAPBLD(arcs, pals, 0, 12, 1, 0, 1, 0, 1, 0, count, status);
    SRTGAP(count);
    std::vector<double> out;
    int st = 0;
    for (int k = 1; k <= 2 * count; ++k) out.push_back(gaplist::get_dble(gapmem().crossings, k, st));
    return out;
  }
  testsupport::TempDir dir{"gapcov"};
  int arcs = 0, pals = 0;
};

TEST_F(GapCoverage, StartSetsStrokesAndFrame) {
  struct Case {
    float pen;
    double width;
    int strokes;
    double step;
  };
  // The pen's width reaches the line's within 1 %.
  const Case cases[] = {{1, 1, 1, 0}, {0.995f, 1, 1, 0}, {0.2f, 1, 7, 1.0 / 7}};
  for (const Case& c : cases) {
    double first = 0;
    int st = 0;
    GAPSTA(arcs, pals, 2, c.width, 2, 0, 0, c.pen, first, st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(gapcmn().strokes, c.strokes) << c.pen;
    EXPECT_DOUBLE_EQ(gapcmn().step, c.step);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(gapcmn().position, -1);
    EXPECT_EQ(GAPPOL(), 2);
  }
  // A closed arc shades as a ring; an open one prepares nothing.
  double first = 0;
  int st = 0;
  GAPSTA(arcs, -1, 1, 0, 1, 0, 0, 0, first, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(gapcmn().ring_mode, 1);
  EXPECT_NE(gapmem().crossings, 0);
  GAPSTA(arcs, -1, 3, 0, 1, 0, 0, 0, first, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(gapmem().crossings, 0);
}

TEST_F(GapCoverage, BandsInsideAndAcrossTheWindow) {
  int st = 0;
  EXPECT_EQ(band(2, st), (std::vector<double>{1, 1, 1, 6, 2, 1, 2, 6, 3, 1, 3, 6, 4, 1, 4, 6, 5, 1, 5, 6}));
  EXPECT_EQ(st, 0);
  // Cut by the right side of the window, closed along it.
  const double right = 8 + 1e-6;
  EXPECT_EQ(band(5, st), (std::vector<double>{5, 5, 5, right, 6, 5, 6, right, 7, 5, 7, right, 8, 5, 8, right, 9, 5,
                                              9, right}));
  EXPECT_EQ(st, 0);
  // Holding the whole window: the window is the ring.
  const std::vector<double> all = band(6, st);
  ASSERT_EQ(all.size(), 44u);
  EXPECT_EQ(std::vector<double>(all.begin(), all.begin() + 4), (std::vector<double>{0, -1e-6, 0, right}));
  EXPECT_EQ(std::vector<double>(all.end() - 4, all.end()), (std::vector<double>{10, -1e-6, 10, right}));
  EXPECT_TRUE(band(3, st).empty());
  EXPECT_EQ(st, -2);
}

TEST_F(GapCoverage, TurnedMapClipsInItsOwnFrame) {
  // Turned by 30 degrees, the window's left side runs through the map
  // origin along x = y tan 30: it cuts the square's left part above y = 1.7.
  MAPANG(30);
  CMAP();
  int st = 0;
  const std::vector<double> got = band(2, st);
  ASSERT_EQ(st, 0);
  ASSERT_EQ(got.size(), 20u);
  for (int k = 0; k < 5; ++k) {
    const double y = k + 1;
    EXPECT_EQ(got[4 * k], y);
    EXPECT_NEAR(got[4 * k + 1], std::max(1.0, y * std::tan(M_PI / 6)), 1e-5) << y;
    EXPECT_EQ(got[4 * k + 2], y);
    EXPECT_NEAR(got[4 * k + 3], 6, 1e-12);
  }
}

TEST_F(GapCoverage, UnreadableArcIsFatal) {
  int st = 0;
  EXPECT_EXIT(band(4, st), testing::ExitedWithCode(3), "CANNOT READ ARC \\(GAPBLD\\)");
}

}  // namespace
