// A large multi-part polygon drawn through the kernel's polygon calls onto
// PostScript, rendered by Ghostscript, in both dicing modes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "support/pnm.h"
#include "support/test_support.h"

using namespace testsupport;

namespace {
// A disc of radius 3 inches with a hole of radius 1 about (4.25, 5.5):
// 9000 + 3000 points, more than twice a panel's limit.
std::string holed_disc_script() {
  std::string s = "device ps out.ps\nMAPEXT 0 0 8.5 11\nCUNITS 3\nPOLSTR\n";
  char line[64];
  auto ring = [&](int n, double r, double turn) {
    for (int i = 0; i < n; ++i) {
      const double a = turn * 2 * M_PI * i / n;
      std::snprintf(line, sizeof line, "POLEDG %.6f %.6f\n", 4.25 + r * std::cos(a), 5.5 + r * std::sin(a));
      s += line;
    }
    s += "POLCHK\n";
  };
  ring(9000, 3, 1);
  ring(3000, 1, -1);
  return s + "POLEND\nclose\n";
}
}  // namespace

TEST(PolygonDicing, HoledDiscFillsItsAreaInBothModes) {
  if (!have_tool("gs")) GTEST_SKIP() << "gs (ghostscript) is not installed";
  TempDir dir("polydraw");
  write_file(dir / "script.txt", holed_disc_script());
  constexpr int kDpi = 36;
  const double want = M_PI * (9 - 1) * kDpi * kDpi;
  for (const std::vector<std::string>& env : {std::vector<std::string>{}, std::vector<std::string>{"QORPOLYDICE=NO"}}) {
    const std::string mode = env.empty() ? "halving" : "trapezoids";
    fs::remove(dir / "out.ps");
    RunResult r = run({bin("mapdraw").string(), "script.txt"}, dir.path(), env);
    ASSERT_EQ(r.exit_code, 0) << mode << r.err;
    RunResult g = run({tool_path("gs"), "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-sDEVICE=ppmraw",
                       "-r" + std::to_string(kDpi), "-sOutputFile=out.ppm", "out.ps"},
                      dir.path());
    ASSERT_EQ(g.exit_code, 0) << g.err;
    PnmImage img;
    ASSERT_TRUE(pnm_read(read_file(dir / "out.ppm"), img)) << mode;
    long ink = 0;
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x) ink += img.at(x, y, 0) < 128 || img.at(x, y, 1) < 128 || img.at(x, y, 2) < 128;
    EXPECT_NEAR(double(ink), want, 0.02 * want) << mode;
    // The hole stays empty, the ring between is inked.
    const int cx = int(4.25 * kDpi), cy = img.height - int(5.5 * kDpi);
    EXPECT_GT(img.at(cx, cy, 0), 200) << mode;
    EXPECT_LT(img.at(cx + 2 * kDpi, cy, 0) + img.at(cx + 2 * kDpi, cy, 1) + img.at(cx + 2 * kDpi, cy, 2), 3 * 128) << mode;
  }
}
