// Coverage and route drawing through the driver onto PostScript, rendered
// by Ghostscript: where the arcs lie, one marker blob per node and label,
// and one strip-map line per route interval.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/pnm.h"
#include "support/test_support.h"

namespace {

using namespace testsupport;

// Two arcs (four nodes) and two label points in map units 0..100, drawn in
// a map window of 1..5 inches.
const char* kCoverage =
    "COVERAGE DOUBLE\n"
    "ARC 1 1 2 0 0\n10 10\n40 10\nEND\n"
    "ARC 2 3 4 0 0\n60 60\n90 60\nEND\n"
    "LAB 1 0 20 80\n"
    "LAB 2 0 80 20 80 45 80 20\n";
const char* kSymbols =
    "line 1000 1 line_type=8 width=0.03 colour=pen:1\n"
    "marker 2 1 font=0 character=3 size_x=0.2 size_y=0.2 displacement=0,0\n";
// The 100 map units span 4 inches, so one unit is 0.04 inch; the position checks below repeat that
// scale. The symbol numbers 1000 and 2 must be ones that kSymbols defines.
const char* kPage = "device ps out.ps\nsymbols set.txt\nMAPEXT 0 0 100 100\nMAPLMT 1 1 5 5\nCUNITS 3\n"
                    "CLNSYM 1000\nCMKSYM 2\n";

// Render the PostScript at 36 dots per inch; false when gs fails.
bool render(const TempDir& dir, PnmImage& image) {
  // Letter paper at 36 dots per inch gives 306 by 396 pixels. The fixed page size matters because
  // the tests turn inches into pixel rows from an 11-inch height.
  RunResult r = run({tool_path("gs"), "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw", "-r36", "-sPAPERSIZE=letter", "-dFIXEDMEDIA",
                     "-sOutputFile=out.ppm", "out.ps"},
                    dir.path());
  return r.exit_code == 0 && pnm_read(read_file(dir / "out.ppm"), image);
}
// Only red and green are looked at, so a pixel counts as dark whatever its blue value.
bool dark(const PnmImage& im, int x, int y) { return im.at(x, y, 0) < 128 && im.at(x, y, 1) < 128; }

// Connected groups of dark pixels (8-neighbours), each as its box.
std::vector<std::vector<int>> blobs(const PnmImage& im) {
  // One flag per pixel, row by row; the cast comes before the multiplication so that the product
  // is not worked out in int.
  std::vector<char> seen(static_cast<size_t>(im.width) * im.height, 0);
  std::vector<std::vector<int>> out;
  // Scanning from the top row down and left to right fixes the order of the result: a group comes
  // out when its topmost row is reached. The tests index the boxes on that basis.
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < im.width; ++x) {
      if (!dark(im, x, y) || seen[static_cast<size_t>(y) * im.width + x]) continue;
      // The box is kept as left, top, right, bottom, both ends inclusive.
      std::vector<int> box = {x, y, x, y};
      std::vector<std::pair<int, int>> stack = {{x, y}};
      seen[static_cast<size_t>(y) * im.width + x] = 1;
      while (!stack.empty()) {
        auto [px, py] = stack.back();
        stack.pop_back();
        box = {std::min(box[0], px), std::min(box[1], py), std::max(box[2], px), std::max(box[3], py)};
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = px + dx, ny = py + dy;
            // The bounds are tested before dark reads the pixel. The centre pixel also gets
            // through but is already marked as seen.
            if (nx < 0 || ny < 0 || nx >= im.width || ny >= im.height || !dark(im, nx, ny)) continue;
            // A pixel is marked when it is pushed, not when it is popped, so it enters the stack
            // once however many neighbours reach it.
            char& s = seen[static_cast<size_t>(ny) * im.width + nx];
            if (!s) s = 1, stack.emplace_back(nx, ny);
          }
      }
      out.push_back(box);
    }
  return out;
}

// Each line in calls must end with a newline, or the closing call would run into the last one.
RunResult draw(const TempDir& dir, const std::string& calls) {
  return run_mapdraw(dir.path(), std::string(kPage) + calls + "close\n", kSymbols);
}

class FeaturePlot : public ::testing::Test {
 protected:
  TempDir dir{"featplot"};
  void SetUp() override {
    if (!have_tool("gs")) GTEST_SKIP() << "gs (ghostscript) is not installed";
    write_file(dir / "cover.txt", kCoverage);
    // The coverage is loaded under the name cover in the test's own directory, the name the
    // drawing calls use.
    RunResult r = run({bin("featfix").string(), "load", "cover.txt", "cover"}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
};

TEST_F(FeaturePlot, ArcsLieInTheMapWindow) {
  RunResult r = draw(dir, "FDWARC \"cover\" 0\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("FDWARC: 0\n"), std::string::npos) << r.out;
  PnmImage im;
  ASSERT_TRUE(render(dir, im));
  const std::vector<std::vector<int>> found = blobs(im);
  // This has to stop the test on a wrong count, since both boxes are indexed below.
  ASSERT_EQ(found.size(), 2u) << "one stroke per arc";
  // Page rows count from the top of an 11-inch page at 36 dots per inch.
  const auto at = [&](double mx, double my) {
    // Map point (60, 60) is 3.4 inches from the left and bottom, which gives column 122.4 and row
    // 273.6.
    return std::make_pair(36 * (1 + 0.04 * mx), 36 * (11 - (1 + 0.04 * my)));
  };
  // Arc 2 comes first because it lies higher on the page: row 273.6 against 345.6 for arc 1.
  for (const auto& [box, from, to] : {std::make_tuple(found[0], at(60, 60), at(90, 60)),
                                      std::make_tuple(found[1], at(10, 10), at(40, 10))}) {
    EXPECT_NEAR(box[0], from.first, 2);
    EXPECT_NEAR(box[2], to.first, 2);
    EXPECT_NEAR((box[1] + box[3]) / 2.0, from.second, 2);
  }
}

TEST_F(FeaturePlot, OneMarkerPerNodeAndLabel) {
  RunResult r = draw(dir, "FDWNOD \"cover\" 0 \" \"\nFDWPNT \"cover\" 0\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("FDWNOD: 0\nFDWPNT: 0\n"), std::string::npos) << r.out;
  PnmImage im;
  ASSERT_TRUE(render(dir, im));
  // The closest two points are 30 map units apart, about 43 dots, so small markers cannot run
  // together into one blob.
  EXPECT_EQ(blobs(im).size(), 6u) << "four nodes and two labels";
}

// Routes 30, 10 and 20 (records 1 to 3) with measures 0..1000, 0..5000 and
// 1000..2000.
const char* kRoutes =
    "COVERAGE DOUBLE\n"
    "ARC 1 1 2 0 0\n0 0\n10 0\nEND\nARC 2 3 4 0 0\n0 5\n10 5\nEND\nARC 3 5 6 0 0\n0 10\n10 10\nEND\n"
    "TABLE .SECBUS\nITEM ROUTELINK# 4 5 5 0\nITEM ARCLINK# 4 5 5 0\n"
    "ITEM F-MEAS 4 12 6 3\nITEM T-MEAS 4 12 6 3\nITEM F-POS 4 12 6 3\nITEM T-POS 4 12 6 3\n"
    "ROW 1|1|0|1000|0|100\nROW 2|2|0|5000|0|100\nROW 3|3|1000|2000|0|100\n"
    "TABLE .RATBUS\nITEM BUS# 4 5 5 0\nITEM BUS-ID 4 5 5 0\nROW 1|30\nROW 2|10\nROW 3|20\n";

TEST_F(FeaturePlot, StripMapHasOneLinePerIntervalInIdentifierOrder) {
  write_file(dir / "routes.txt", kRoutes);
  ASSERT_EQ(run({bin("featfix").string(), "load", "routes.txt", "routes"}, dir.path()).exit_code, 0);
  // The graph on the page from (1, 1) to (7, 4) inches: measures 0..5000
  // across, rows 0..4 up.
  RunResult r = draw(dir, "sgcmn_set_mode 1\nsgcmn_set_limits 1 1 7 4\nSWRSET\nSWSYS \"routes\" \"bus\"\n"
                          "SWINIT\nCDWRLN \"routes\" \"bus\" \" \" \" \" \" \" \" \" 0 [0 0 0]\nSWEND\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("CDWRLN: 0\n"), std::string::npos) << r.out;
  PnmImage im;
  ASSERT_TRUE(render(dir, im));
  std::vector<std::vector<int>> found = blobs(im);
  ASSERT_EQ(found.size(), 3u);
  // Six inches carry 5000 measure units, so measure 1000 falls at 36 * 2.2 = 79.2.
  const auto px = [](double m) { return 36 * (1 + 6 * m / 5000); };
  // Four rows share three inches: y = 3 is 3.25 inches up, pixel row 279, and y = 1 is pixel row
  // 333.
  const auto row = [](double y) { return 36 * (11 - (1 + 3 * y / 4)); };
  // Top first: route 10 (row 1, y = 3), 20 (y = 2), 30 (y = 1).
  const double want[3][3] = {{0, 5000, 3}, {1000, 2000, 2}, {0, 1000, 1}};
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(found[k][0], px(want[k][0]), 2) << k;
    EXPECT_NEAR(found[k][2], px(want[k][1]), 2) << k;
    EXPECT_NEAR((found[k][1] + found[k][3]) / 2.0, row(want[k][2]), 2) << k;
    EXPECT_LE(found[k][3] - found[k][1], 3) << "horizontal " << k;
  }
}

}  // namespace
