// Lines, the current point, the segment clipper and dash patterns.
#include <cmath>
#include <filesystem>

#include "graphics/kernel_fixture.h"
#include "support/capture.h"

namespace {
// A 100 by 100 GDU device, 1 mm = 1 GDU, the window 10..90 both ways.
void unit_device() {
  IglCmn& g = iglcmn();
  g.driver = 100;
  g.dev_width = g.dev_height = 100;
  g.dev_height_cm = 10;
  install_fake(100);
  GDUNIT();
  WINDOW(0, 100, 0, 100);
  VWPORT(0, 100, 0, 100);
  EDGE(10, 90, 10, 90);
  CLIP();
  driver_calls().clear();
}

// The operations sent, as "op:x,y" (polylines as "42:n").
std::string sent() {
  std::string s;
  char buf[64];
  for (const DriverCall& c : driver_calls()) {
    if (c.kind != 'G') continue;
    if (c.op == 42)
      std::snprintf(buf, sizeof buf, "42:%d ", c.count);
    else if (c.op == 1 || c.op == 2)
      std::snprintf(buf, sizeof buf, "%d:%g,%g ", c.op, c.reals[0], c.reals[1]);
    else
      std::snprintf(buf, sizeof buf, "%d/%d ", c.op, c.count);
    s += buf;
  }
  driver_calls().clear();
  return s;
}
}  // namespace

TEST_F(KernelTest, SegmentsAgainstTheClippingWindow) {
  unit_device();
  struct {
    float x1, y1, x2, y2;
    int start_moved, end_moved, rejected;
    float cx1, cy1, cx2, cy2;
  } cases[] = {
      {20, 20, 80, 80, 0, 0, 0, 20, 20, 80, 80},  // inside
      {10, 20, 10, 80, 0, 0, 0, 10, 20, 10, 80},  // on an edge
      {0, 0, 10, 10, 1, 0, 0, 10, 10, 10, 10},    // arriving at a corner
      {50, 50, 95, 50, 0, 1, 0, 50, 50, 90, 50},  // leaving
      {0, 50, 100, 50, 1, 1, 0, 10, 50, 90, 50},  // passing through
      {95, 95, 95, 95, 0, 0, 1, 0, 0, 0, 0},      // a point outside
      {0, 5, 15, 8, 0, 0, 1, 0, 0, 0, 0},         // below, both ends
      {0, 0, 20, 100, 1, 1, 0, 10, 50, 18, 90},   // through the left and top edges
      {-10, 0, 30, 8, 1, 0, 1, 0, 0, 0, 0},       // reaches the bottom edge left of the window
  };
  for (const auto& c : cases) {
    float x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
    int sm = -1, em = -1, rj = -1;
    clip2(x1, y1, x2, y2, sm, em, rj);
    EXPECT_EQ(rj, c.rejected) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    if (rj) continue;
    EXPECT_EQ(sm, c.start_moved) << c.x1 << "," << c.y1;
    EXPECT_EQ(em, c.end_moved) << c.x1 << "," << c.y1;
    EXPECT_NEAR(x1, c.cx1, 1e-4);
    EXPECT_NEAR(y1, c.cy1, 1e-4);
    EXPECT_NEAR(x2, c.cx2, 1e-4);
    EXPECT_NEAR(y2, c.cy2, 1e-4);
  }
  iglcmn().clip_on = 0;  // clipping off: nothing moves
  float x1 = 0, y1 = 0, x2 = 200, y2 = 0;
  int sm = 0, em = 0, rj = 0;
  clip2(x1, y1, x2, y2, sm, em, rj);
  EXPECT_EQ(sm + em + rj, 0);
  EXPECT_EQ(x2, 200);
}

TEST_F(KernelTest, DrawMovesAndTheCurrentPoint) {
  unit_device();
  MOVE(0, 50);  // outside: nothing sent
  EXPECT_EQ(sent(), "");
  EXPECT_EQ(iglcmn().cur_x, 0);
  DRAW(50, 50);  // starts with a move to the edge crossing
  EXPECT_EQ(sent(), "1:10,50 2:50,50 ");
  DRAW(95, 50);
  DRAW(95, 60);  // wholly outside
  DRAW(50, 60);  // re-entering: a move to the crossing first
  EXPECT_EQ(sent(), "2:90,50 1:90,60 2:50,60 ");
  EXPECT_EQ(iglcmn().skip_next, 0);
  EXPECT_EQ(iglcmn().polar_valid, 0);
  // Relative mode applies to DRAW through the transform.
  VECREL();
  DRAW(5, 0);
  EXPECT_EQ(sent(), "2:55,60 ");
  VECABS();
  // With a pattern to emulate, leaving and re-entering restarts it.
  iglcmn().dev_dashes = -1;
  DASHPT(21);
  MOVE(20, 20);
  DRAW(25, 20);
  EXPECT_EQ(sent(), "1:20,20 1:20,20 2:22,20 1:23,20 2:25,20 ");
  DRAW(95, 20);
  sent();
  DRAW(30, 30);
  EXPECT_EQ(sent().substr(0, 26), "1:90,20.7692 1:90,20.7692 ");
}

TEST_F(KernelTest, DashPatternsAndTheirDeviceOperations) {
  unit_device();
  struct {
    int dashes, pattern;
    const char* ops;
    int error;
  } cases[] = {
      {5, 3, "4/3 ", 0},          // the device draws it
      {5, 3, "", 0},              // the current number: nothing
      {5, 42, "4/0 ", 0},         // above what the device draws: solid there
      {-1, 0, "", 0},             // 0 on a device without patterns: nothing
      {-1, 61, "", 0},            // emulated, nothing to send
      {5, 999999967, "4/0 ", 0},  // the largest accepted
      {5, 999999968, "", 11401},  // refused, pattern kept
      {5, -1000000000, "", 11401},
  };
  for (const auto& c : cases) {
    iglcmn().dev_dashes = c.dashes;
    DASHPT(c.pattern);
    EXPECT_EQ(sent(), c.ops) << c.pattern;
    EXPECT_EQ(IERRNM(1), c.error) << c.pattern;
  }
  EXPECT_EQ(iglcmn().dash_pattern[0], 999999967);
  // -31: a 3 mm gap first, then 1 mm dashes; 423 joins the 3 and the 4.
  iglcmn().dev_dashes = -1;
  DASHPT(-31);
  MOVE(20, 20);
  DRAW(30, 20);
  EXPECT_EQ(sent(), "1:20,20 1:20,20 2:20,20 1:23,20 2:24,20 2:24,20 1:27,20 2:28,20 2:28,20 1:30,20 ");
  DASHPT(423);
  MOVE(20, 30);
  DRAW(40, 30);
  EXPECT_EQ(sent(), "1:20,30 1:20,30 2:24,30 1:26,30 2:29,30 2:33,30 1:35,30 2:38,30 2:40,30 ");
  // The rhythm continues round a corner: 4 mm of dash split 2 + 2.
  MOVE(20, 40);
  DRAW(22, 40);
  DRAW(22, 45);
  EXPECT_EQ(sent(), "1:20,40 1:20,40 2:22,40 2:22,42 1:22,44 2:22,45 ");
  // Presets 1 to 9 have elements: pattern 1 draws 4 mm dashes, 2 mm gaps.
  DASHPT(1);
  MOVE(20, 50);
  DRAW(30, 50);
  EXPECT_EQ(sent(), "1:20,50 1:20,50 2:24,50 1:26,50 2:30,50 ");
}

TEST_F(KernelTest, PolylinesAreCutWhereClippingCutsThem) {
  unit_device();
  iglcmn().dev_polylines = 1;
  int n = 4;
  const float x[4] = {20, 50, 95, 30}, y[4] = {20, 20, 50, 50};
  LINE(n, x, y);
  EXPECT_EQ(sent(), "42:6 42:4 ");
  EXPECT_EQ(iglcmn().cur_x, 30);
  // A middle segment wholly outside: two polylines.
  const float x2[4] = {20, 50, 95, 95}, y2[4] = {20, 20, 95, 20};
  const float xy[8] = {20, 20, 50, 20, 95, 95, 95, 20};
  LINE(n, x2, y2);
  EXPECT_EQ(sent(), "42:6 ");
  LINE2(n, xy);
  EXPECT_EQ(sent(), "42:6 ");
  // One point: nothing sent, the current point moves.
  n = 1;
  const float px[1] = {40}, py[1] = {45};
  LINE(n, px, py);
  EXPECT_EQ(sent(), "");
  EXPECT_EQ(iglcmn().cur_x, 40);
  // Clipping off: the whole polyline, current point kept, next DRAW moves.
  NOCLIP();
  n = 4;
  LINE(n, x, y);
  EXPECT_EQ(sent(), "42:8 ");
  EXPECT_EQ(iglcmn().cur_x, 40);
  DRAW(60, 60);
  EXPECT_EQ(sent(), "1:60,60 ");
  // Clipping off without polylines: drawn segment by segment.
  iglcmn().dev_polylines = 0;
  LINE(n, x, y);
  EXPECT_EQ(sent(), "1:20,20 2:50,20 2:95,50 2:30,50 ");
  EXPECT_EQ(iglcmn().cur_x, 30);
  // No points, or fewer: nothing recorded or drawn.
  n = 0;
  LINE(n, x, y);
  n = -3;
  LINE2(n, xy);
  EXPECT_EQ(sent(), "");
}

TEST_F(KernelTest, LongLinesAreCutTo500Points) {
  unit_device();
  iglcmn().dev_polylines = 1;
  std::vector<float> x(501), y(501);
  for (int i = 0; i < 501; ++i) x[static_cast<size_t>(i)] = 20 + i * 0.1f, y[static_cast<size_t>(i)] = 30;
  Capture messages;
  int n = 501;
  LINE(n, x.data(), y.data());
  EXPECT_EQ(n, 500);
  EXPECT_TRUE(messages.has("501 POINT LINE TRUNCATED TO 500 POINTS")) << messages.all();
  EXPECT_EQ(sent(), "42:1000 ");
}

TEST_F(KernelTest, LinesAreRecordedOnce) {
  if (!testsupport::have_tool("python3")) GTEST_SKIP() << "python3 is not installed";
  auto r = run_script("GDUNIT\nMOVE 1 2\nLINE 2 [1, 2] [3, 4] ?\nLINE2 2 [1, 3, 2, 4] ?\nCLIP\nNOCLIP\nDASHPT 42\n"
                      "PSCAP -9999 [] [0, 0, 10, 10]\n",
                      {"--capture", "lines.GRA"});
  ASSERT_TRUE(ran_to_end(r)) << r.err;
  const std::string reader = std::string(GIS_SOURCE_DIR) + "/tests/graphics/read_capture.py";
  auto list = testsupport::run({testsupport::tool_path("python3"), reader, (dir / "lines.GRA").string()}, dir.path());
  EXPECT_EQ(list.out,
            "version 5\n91 0 0\n110 0 0\n2 0 2 1 2\n900 0 4 1 2 3 4\n900 0 4 1 2 3 4\n53 0 0\n54 0 0\n"
            "114 1 0 42\n");
}

TEST_F(KernelTest, RandomSegmentsAgreeWithShapely) {
  const std::string python = testsupport::python_with("shapely");
  if (python.empty()) GTEST_SKIP() << "no python3 with shapely (python3-shapely)";
  const std::string script = std::string(GIS_SOURCE_DIR) + "/tests/graphics/clip_check.py";
  auto r = testsupport::run({python, script, testsupport::bin("igl_run").string(), dir.path().string(), "10000", "7"},
                            dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
}

TEST_F(KernelTest, EmulatedDashesSumToThePatternAlongAPolyline) {
  unit_device();
  IglCmn& g = iglcmn();
  g.dev_height_cm = 2;  // 1 mm = 5 GDU
  g.dev_dashes = -1;
  NOCLIP();
  DASHPT(4242);  // dashes of 4 mm, gaps of 2 mm: 8 mm drawn in every 12
  int n = 4;
  const float x[4] = {10, 40, 40, 85}, y[4] = {10, 10, 55, 55};  // 120 GDU, two corners
  LINE(n, x, y);
  double drawn = 0, px = 0, py = 0;
  for (const DriverCall& c : driver_calls()) {
    if (c.kind != 'G' || (c.op != 1 && c.op != 2)) continue;
    if (c.op == 2) drawn += std::hypot(c.reals[0] - px, c.reals[1] - py);
    px = c.reals[0], py = c.reals[1];
  }
  EXPECT_NEAR(drawn, 120.0 * 8 / 12, 1e-3);
  EXPECT_NEAR(px, 85, 1e-4);
}

TEST_F(KernelTest, LineEdgeCasesThroughTheTrace) {
  auto r = run_script("SET dev_width 100\nSET dev_height 100\nGDUNIT\nWINDOW 0 100 0 100\nVWPORT 0 100 0 100\n"
                      "EDGE 10 90 10 90\nCLIP\nMOVE 0 50\nDRAW 50 50\nDRAW 95 50\nDRAW 95 60\nDRAW 50 60\n"
                      "DASHPT 1000000000\nSET dev_polylines 1\nLINE 1 [40] [40] ?\n",
                      {"--trace"});
  ASSERT_EQ(r.exit_code, kRanWithErrors) << r.err;
  EXPECT_EQ(r.out,
            "G 54 4 0 100 0 100\nG 54 4 10 90 10 90\n"
            "G 1 2 10 50\nG 2 2 50 50\nG 2 2 90 50\nG 1 2 90 60\nG 2 2 50 60\n"
            "ERR 11401\nOUT 1\n");
}
