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
  d.graphics = +[](const int& op, const int&, void*) { calls().emplace_back('G', op); };
  d.send = +[]() { iglcmn().buf_count = 0; };
  igl_set_driver(100, d);
  IglCmn& g = iglcmn();
  g.driver = 100;
  g.dev_width = g.dev_height = 100;
  GDUNIT();
  WINDOW(0, 100, 0, 100);
  VWPORT(0, 100, 0, 100);
  calls().clear();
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
