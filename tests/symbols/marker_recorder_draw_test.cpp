// A recorded marker replayed through the routine-calling driver, clipped to
// a polygon on PostScript, measured by Ghostscript's bounding-box device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

using namespace testsupport;

TEST(MarkerRecorderDraw, ReplayIsClippedToThePolygon) {
  if (!have_tool("gs")) GTEST_SKIP() << "gs (ghostscript) is not installed";
  TempDir dir("mrkrec");
  // A two-inch stroke about the anchor, drawn onto the marker device and
  // replayed on the left side of a 2 by 3 inch rectangle and across its
  // right side.
  const std::string poly = "[4 4 4 7 6 7 6 4 4 4]";
  write_file(dir / "script.txt", "device ps out.ps\nMAPEXT 0 0 8.5 11\nCUNITS 3\n"
                                 "mrkrec_reset 0 0\nMRKCPON\nMOVE -1 0\nDRAW 1 0\nMRKCPOF\nmrkrec_items\n"
                                 "mrkrec_test " + poly + " 5 5.5\nmrkrec_test " + poly + " 4 5.5\n"
                                 "mrkrec_test " + poly + " 2 5.5\n"
                                 "mrkrec_replay " + poly + " 4 5.5\nmrkrec_replay " + poly + " 6.5 6.5\n"
                                 "mrkrec_clear\nmrkrec_items\nclose\n");
  const RunResult r = run({bin("mapdraw").string(), "script.txt"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("mrkrec_items: 1 -1 0 2 0\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("mrkrec_test: 1\nmrkrec_test: 0\nmrkrec_test: -1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("mrkrec_replay: 0\nmrkrec_replay: 0\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("mrkrec_items: 0 "), std::string::npos) << r.out;
  // Inked from the rectangle's left side (4 in) to its right side (6 in),
  // at the two heights.
  const std::vector<double> b = ghostscript_box(dir.path(), "out.ps");
  ASSERT_EQ(b.size(), 4u);
  const double want[4] = {288, 396, 432, 468};
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(b[size_t(k)], want[k], 1.5) << k;
}
