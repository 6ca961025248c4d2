// The drawing bridge end to end: the sample metafile in each encoding
// drawn through the graphics kernel onto a recording driver.
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "cgm/interp/interp.h"
#include "mapslots/records.h"
#include "graphics/file_units.h"
#include "graphics/igl.h"
#include "support/test_support.h"

namespace {
std::vector<std::pair<char, int>>& calls() {
  static std::vector<std::pair<char, int>> c;
  return c;
}
// The clipping edges (left, right, bottom, top) the surface was given.
std::vector<std::vector<float>>& edges() {
  static std::vector<std::vector<float>> e;
  return e;
}

// A 100 x 100 surface on driver 100 whose graphics operations are noted.
void recording_surface() {
  for (int u = 1; u <= UIO_UNITS; ++u)
    if (uiocmn().fu_open[u]) UIOCLS(u, 0);
  iglcmn() = IglCmn{};
  for (int n = 0; n <= IGL_DRIVER_MAX; ++n) igl_set_driver(n, IglDriver{});
  cancmn().current = 1;
  UIOINI();
  TRIDNT(0);
  IglDriver d;
  d.graphics = +[](const int& op, const int&, void* data) {
    calls().emplace_back('G', op);
    if (op == 54) {
      const float* f = static_cast<const float*>(data);
      edges().emplace_back(f, f + 4);
    }
  };
  d.send = +[]() { iglcmn().buf_count = 0; };
  igl_set_driver(100, d);
  IglCmn& g = iglcmn();
  g.driver = 100;
  g.dev_width = g.dev_height = 100;
  GDUNIT();
  WINDOW(0, 100, 0, 100);
  VWPORT(0, 100, 0, 100);
  calls().clear();
  edges().clear();
}
}  // namespace

TEST(CgmBridgeDrawing, TheSampleReachesTheKernelAlikeInEveryEncoding) {
  testsupport::TempDir d("cgmbd");
  char buf[4096];
  std::string cwd = getcwd(buf, sizeof buf) ? buf : ".";
  ASSERT_EQ(chdir(d.path().c_str()), 0);
  std::vector<std::vector<std::pair<char, int>>> drawings;
  for (const char* enc : {"binary", "character", "cleartext"}) {
    auto r = testsupport::run({testsupport::bin("cgmsample").string(), enc, "s.cgm"}, d.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    recording_surface();
    double x1, y1, x2, y2;
    testing::internal::CaptureStdout();
    int rc = cgx_draw_file("s.cgm", 1, 0, 0, x1, y1, x2, y2, 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 0) << enc;
    drawings.push_back(calls());
  }
  ASSERT_EQ(chdir(cwd.c_str()), 0);
  ASSERT_FALSE(drawings[0].empty());
  std::map<int, int> ops;
  for (auto [k, op] : drawings[0]) ++ops[op];
  EXPECT_GT(ops[1] + ops[2], 0);  // moves and draws
  EXPECT_GT(ops[7], 0);           // colours
  EXPECT_EQ(drawings[0], drawings[1]);
  EXPECT_EQ(drawings[0], drawings[2]);
}

// A metafile with a clip rectangle (the plot drivers' card, 5 by 3 inches,
// its magenta lines clipped to the left half) drawn into a caller's
// clipping window: the kernel clips to the card's area within the caller's
// window, and the caller's clipping is back afterwards, on or off.
TEST(CgmBridgeDrawing, TheMetafilesClipStaysWithinTheCallersAndEndsWithIt) {
  testsupport::TempDir d("cgmbc");
  auto r = testsupport::run({testsupport::bin("plotdrive").string(), "6", "card.cgm",
                             testsupport::data("plot/card.txt").string()},
                            d.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string path = (d / "card.cgm").string();
  for (bool clip : {true, false}) {
    SCOPED_TRACE(clip ? "clipping" : "not clipping");
    recording_surface();
    EDGE(1, 3, 0.5, 90);
    if (clip) CLIP();
    const IglCmn& g = iglcmn();
    const std::vector<float> before(g.edge, g.edge + 4);
    edges().clear();
    double x1, y1, x2, y2;
    // The card at 10 units an inch.
    EXPECT_EQ(cgx_draw_file(path.c_str(), 10, 0, 0, x1, y1, x2, y2, 0), 0);
    EXPECT_EQ(g.clip_on, clip ? 1 : 0);
    EXPECT_EQ(std::vector<float>(g.edge, g.edge + 4), before);
    ASSERT_GE(edges().size(), 3u) << "the picture's area, the clip rectangle, the caller's window";
    // Extents in inches carry 0.00001 of their own.
    auto expect_box = [](const std::vector<float>& got, std::vector<float> want) {
      ASSERT_EQ(got.size(), 4u);
      for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(got[k], want[k], 1e-3) << k;
    };
    if (clip) {
      expect_box(edges()[0], {1, 3, 0.5, 30});
      expect_box(edges()[1], {1, 3, 0.5, 30});
    } else {
      expect_box(edges()[0], {0, 50, 0, 30});
      expect_box(edges()[1], {0, 25, 0, 30});
    }
    expect_box(edges().back(), {1, 3, 0.5, 90});
  }
}
