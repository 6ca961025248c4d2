// Canvases, alias channels, drawing memory channels, quick-map flags and
// graph frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mapcomp/fixture.h"
#include "support/capture.h"
#include "symbols/overflow_text.h"
#include "vkbase/stores.h"

namespace {

// Exercises the canvas slots and the records tied to them (map, page, graph, alias and memory
// channels) on the fixture's fresh state, where canvas 1 is already open. Tests open further
// canvases with CANCIN or open_second(), choose one with CANKUR or CANWIN, and read the result
// through the VAL routines or straight from the shared records. Slots are handed out in order, so
// the expected slot numbers depend on the order of the opens. shown() returns the box of the
// current canvas, which makes the canvas selected beforehand part of its input.
std::vector<double> shown() {
  double b[4];
  CANRBX(b);
  return {b[0], b[1], b[2], b[3]};
}

// A second map canvas of class 1 on a window of its own.
int open_second(int window = 501) {
  // The status is dropped here, so a test that depends on the open succeeding has to check the
  // slot number or the open count.
  int slot = 0, status = 0;
  CANCIN(window, 1, nullptr, &slot, status);
  return slot;
}

// CANKUR tells two refusals apart: -1 for slot 0, which is no slot number, and -2 for slot 2 while
// it is not yet open.
TEST_F(MapCompTest, CanvasSelection) {
  int status = 9;
  CANKUR(1, status);
  EXPECT_EQ(status, 0);
  CANKUR(0, status);
  EXPECT_EQ(status, -1);
  CANKUR(2, status);
  EXPECT_EQ(status, -2);
  const int slot = open_second();
  ASSERT_EQ(slot, 2);
  EXPECT_EQ(cancmn().open, 2);
  CANKUR(1, status);
  CANKUR(2, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(VALCAN(2), 2) << "selected even though no window called back";
  EXPECT_EQ(mapcmn().current, 2);
  EXPECT_EQ(pgecmn().current, 2);
  CANWIN(0, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(VALCAN(2), 1) << "window 0 names the default window";
  CANWIN(777, status);
  EXPECT_EQ(status, -1);
}

// Slots 1 and 2 have class 1 and slot 3 has class 4. With draw-through on, a change made on canvas
// 1 reaches slot 2 and passes over slot 3.
TEST_F(MapCompTest, LinkedCanvasesShareMapSettingsAndUnits) {
  open_second(501);
  int slot = 0, status = 0;
  CANCIN(502, 4, nullptr, &slot, status);
  CANKUR(1, status);
  MAPEXT(0, 0, 50, 40);
  EXPECT_EQ(mapcmn().slot[2].extent[2], 50) << "same class";
  EXPECT_EQ(mapcmn().slot[3].extent[2], -kNotDefined) << "another class";
  CUNITS(3, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(mapcmn().slot[2].units, 3);
  EXPECT_EQ(mapcmn().slot[3].units, 1);
  EXPECT_EQ(VALCAN(2), 1) << "the entry canvas is current again";
  CANDRW(0);
  // Slot 2 keeps the 50 copied earlier, which shows that turning draw-through off stops new copies
  // without undoing old ones.
  MAPEXT(0, 0, 10, 10);
  EXPECT_EQ(mapcmn().slot[2].extent[2], 50) << "no copies without draw-through";
  // The value was 0 before this call and is still 0 after it, so 5 is not taken as a nonzero "on".
  CANDRW(5);
  EXPECT_EQ(VALCAN(3), 0) << "other values are ignored";
}

// Slots 2 and 3 share window 501 and slot 4 has window 502. CANCOT closes one slot, while CANCLR
// works by window and frees both 2 and 3, leaving just canvas 1 open.
TEST_F(MapCompTest, ClosingCanvases) {
  open_second(501);
  open_second(501);
  open_second(502);
  int status = 0;
  CANKUR(4, status);
  CANCOT(4, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(VALCAN(2), 1) << "closing the current canvas makes canvas 1 current";
  CANCOT(4, status);
  EXPECT_EQ(status, -1);
  CANCLR(501);
  EXPECT_EQ(cancmn().cls[2], 0);
  EXPECT_EQ(cancmn().cls[3], 0) << "every slot bound to the window";
  EXPECT_EQ(cancmn().open, 1);
}

TEST_F(MapCompTest, CanvasCreationChecks) {
  int window = 0;
  // The box runs from (2, 3) to (2, 3), so it has neither width nor height.
  CANSP2("x", 1, 0, nullptr, nullptr, 2, 3, 2, 3, 1, nullptr, &window);
  EXPECT_EQ(window, -1) << "an empty box creates nothing";
  Capture cap;
  int slot = 5, status = 0;
  // The fixture's device is a metafile, not a screen, so a real window is refused. The slot starts
  // as 5 to show that the failure sets it to 0.
  cancre("x", 1, 0, nullptr, nullptr, 1, nullptr, slot, status);
  EXPECT_TRUE(cap.has("DISPLAY not set to a workstation"));
  EXPECT_EQ(status, -1);
  EXPECT_EQ(slot, 0);
  CANCIN(600, 11, nullptr, &slot, status);
  EXPECT_TRUE(cap.has("CLASS must be between 1 & 10")) << cap.all();
  EXPECT_EQ(status, -2);
  // Slot 1 is taken from the start, so filling 2 to kSlots leaves none free. The class passed next
  // is valid, which leaves the full table as the cause of the refusal.
  for (int i = 2; i <= kSlots; ++i) open_second(600 + i);
  CANCIN(700, 1, nullptr, &slot, status);
  EXPECT_TRUE(cap.has("Maximum number of windows opened"));
  EXPECT_EQ(status, -1);
}

TEST_F(MapCompTest, ZoomPanAndOneToOne) {
  MAPEXT(0, 0, 100, 80);
  // The corners are given upper right first and come back ordered as (2, 1) to (8, 6).
  CANZM2(9999, 3, 8, 6, 2, 1);
  EXPECT_EQ(shown(), (std::vector<double>{2, 1, 8, 6}));
  // Setting the extent again discards the zoomed box, so the factors below are measured from the
  // full 100 by 80.
  MAPEXT(0, 0, 100, 80);
  double c[4];
  CANGBX(c);
  const double cx = (c[0] + c[2]) / 2, cy = (c[1] + c[3]) / 2;
  // Mode 1 halves the box about the given centre, 100 by 80 to 50 by 40, and mode 2 below doubles
  // it back.
  CANZM2(9999, 1, cx, cy, 0, 0);
  std::vector<double> b = shown();
  EXPECT_DOUBLE_EQ(b[2] - b[0], 50);
  EXPECT_DOUBLE_EQ(b[3] - b[1], 40);
  CANZM2(9999, 2, cx, cy, 0, 0);
  b = shown();
  EXPECT_DOUBLE_EQ(b[2] - b[0], 100);
  // The point is the new centre, not an offset: a centre moved from x 50 to 60 carries the left
  // edge from 0 to 10.
  CANPN2(0, cx + 10, cy);
  b = shown();
  EXPECT_DOUBLE_EQ(b[0], 10) << "the whole box moves on the default window";
  EXPECT_DOUBLE_EQ(b[2] - b[0], 100);
  CANS12(9999, 0, 5, 4);
  b = shown();
  // One map inch a page inch: the 10 by 8 page around (5, 4).
  EXPECT_DOUBLE_EQ(b[0], 0);
  EXPECT_DOUBLE_EQ(b[2], 10);
  EXPECT_DOUBLE_EQ(b[3], 8);
}

TEST_F(MapCompTest, ClassValuesAndReports) {
  int v = 9;
  // Class 11 lies outside 1 to 10; the answer is set to 0 instead of keeping the 9 it came in
  // with.
  CANGZM(11, v);
  EXPECT_EQ(v, 0);
  CANGUI(0, v);
  EXPECT_EQ(v, 0);
  CANGUI(2, v);
  EXPECT_EQ(v, 1) << "symbol windows are page canvases";
  const double bounds[4] = {1, 2, 3, 4};
  CANSBD(3, bounds);
  double b[4] = {};
  GTOBND(3, &b[0], &b[1], &b[2], &b[3]);
  EXPECT_EQ(std::vector<double>(b, b + 4), std::vector<double>(bounds, bounds + 4));
  MAPEXT(0, 0, 1000, 500);
  Capture cap;
  CANINF(0, "Main", 4);
  EXPECT_TRUE(cap.has("/&Main:")) << cap.all();
  EXPECT_TRUE(cap.has(" Map extent: ")) << cap.all();
  EXPECT_TRUE(cap.has(" Map scale: ")) << cap.all();
  char out[80];
  CANINT(0, "", 0, out, sizeof out);
  // Only the first 13 characters are compared, which is the label and the first digit, so the test
  // does not depend on how the other numbers are formatted.
  EXPECT_EQ(std::string(out, 13), "Map extent: 0");
}

// CANLOP(1) starts a pass over the class 1 canvases and each CANLOP(2) makes the next one current,
// until it answers 0. A start that answers 0 means the caller draws once, without looping.
TEST_F(MapCompTest, DrawingLoopOverClassOneCanvases) {
  int more = 9;
  ovfcmn().mode = 1;
  CANLOP(1, more);
  EXPECT_EQ(more, 0) << "one canvas: draw once";
  CANLOP(2, more);
  EXPECT_EQ(more, 0);
  open_second(501);
  int slot = 0, status = 0;
  CANCIN(502, 3, nullptr, &slot, status);  // another class: not drawn
  open_second(503);
  int status2 = 0;
  CANKUR(1, status2);
  std::vector<int> drawn;
  CANLOP(1, more);
  ASSERT_EQ(more, 1);
  EXPECT_EQ(VALCAN(3), 0) << "no draw-through while looping";
  // Slots 1, 2 and 4 are visited; slot 3 has class 3 and is skipped. The final call, which answers
  // 0, also restores draw-through and canvas 1.
  for (CANLOP(2, more); more == 1; CANLOP(2, more)) drawn.push_back(VALCAN(2));
  EXPECT_EQ(drawn, (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(VALCAN(3), 1);
  EXPECT_EQ(VALCAN(2), 1);
  ovfcmn().mode = 0;
  // Three class 1 canvases are still open, so the 0 here comes from the overflow mode and not from
  // a lack of canvases.
  CANLOP(1, more);
  EXPECT_EQ(more, 0) << "overflow mode 0";
}

TEST_F(MapCompTest, AliasChannels) {
  int entries = 0, status = 0;
  MEMCRE(entries, 1, status);
  const int32_t values[3] = {0, 7, 0};
  // Pool entries count from 1 and the array from 0, hence n - 1.
  for (int n = 1; n <= 3; ++n) MEMPUT(entries, n, &values[n - 1], status);
  akamgr(4, 1);
  akacmn().entries = entries;
  akacmn().count = 3;
  akamgr(4, 3);
  akamgr(0, -2);  // unload: the next get reads the pool
  int value = -1;
  // Indices 0 and 4 lie just outside the three entries and read as 0, the same answer as an entry
  // that holds 0.
  for (auto [i, want] : std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 7}, {3, 0}, {4, 0}}) {
    AKAGET(4, i, value);
    EXPECT_EQ(value, want) << i;
  }
  // The fatal message ends the process, so the call runs in a child process and its exit code is
  // checked.
  EXPECT_EXIT(AKAGET(9, 1, value), testing::ExitedWithCode(3), "AKA channel 9 not valid");
}

TEST_F(MapCompTest, MemoryChannelsAndQuickMapFlags) {
  rglcmn().words[1] = 5;
  rgllin().words[4] = 6;
  RGLEND();
  EXPECT_EQ(rglcmn().words[1], 0);
  EXPECT_EQ(rgllin().words[4], 0);
  int a = 0, status = 0;
  MEMCRE(a, 1, status);
  // A channel that really exists is registered, so this second RGLEND has one to release as well
  // as the words to clear.
  rglcmn().channel[2] = a;
  rglcmn().count = 1;
  RGLEND();
  EXPECT_EQ(rglcmn().channel[2], 0);
  EXPECT_EQ(VESK(), 0);
  VESKCF(1);
  EXPECT_EQ(VESK(), 1);
  VESKCF(0);
  VESKSP(1);
  EXPECT_EQ(VESKPF(), 1);
  VESKSP(0);
}

TEST_F(MapCompTest, GraphFrames) {
  struct Case {
    int code;
    double value;
  };
  // Before any extent is set the minimums (3, 4) hold a huge positive value and the maximums (5,
  // 6) a huge negative one, an inverted box.
  for (Case c : std::vector<Case>{{1, 0}, {2, 0}, {3, 9.99e35}, {4, 9.99e35}, {5, -9.99e35}, {6, -9.99e35},
                                  {7, 0}, {10, 0}, {11, 1}})
    EXPECT_EQ(VALGRA(c.code), c.value) << c.code;
  // A zero width is widened on both sides by 5 % of the coordinate, but by at least 1: at 5 that
  // would be 0.25, so 1 is used and gives 4 to 6; at 100 it is 5 and gives 95.
  graxtn(5, 0, 5, 10);
  EXPECT_EQ(VALGRA(3), 4);
  EXPECT_EQ(VALGRA(5), 6);
  graxtn(100, 0, 100, 10);
  EXPECT_NEAR(VALGRA(3), 95, 1e-5);
  Capture cap;
  GRALMT(3, 3, 3, 3);
  EXPECT_TRUE(cap.has(" Zero area for GRAPHLIMITS"));
  GRALMT(8, 6, 2, 1);
  EXPECT_EQ((std::vector<double>{VALGRA(7), VALGRA(8), VALGRA(9), VALGRA(10)}),
            (std::vector<double>{2, 1, 8, 6}));
  GRALMT(-1, 1, 1, -1);
  EXPECT_EQ(VALGRA(9), 10) << "limits follow the page";
  // The -1 becomes the page's left edge and 30 is cut to the page width of 10; the y limits 2 and
  // 4 already fit and stay.
  GRALMT(-1, 2, 30, 4);
  EXPECT_TRUE(cap.has("WARNING graph limits exceeds pagesize, clipping graph limits to pagesize"));
  EXPECT_EQ((std::vector<double>{VALGRA(7), VALGRA(8), VALGRA(9), VALGRA(10)}),
            (std::vector<double>{0, 2, 10, 4}));
  // Numbers outside the range of graph slots are ignored and leave graph 1 current.
  grakur(0);
  grakur(21);
  EXPECT_EQ(gracmn().current, 1);
  double px = 0, py = 0, gx = 0, gy = 0;
  // The point goes from the page to graph units and back, so the two conversions must be inverses
  // to within rounding.
  TRNGPH(3.5, 2.5, gx, gy, 1);
  TRNPGE(gx, gy, px, py, 4);
  EXPECT_NEAR(px, 3.5, 1e-9);
  EXPECT_NEAR(py, 2.5, 1e-9);
  double mx = 0, my = 0;
  TRNMAP(7, 8, mx, my, 2);
  EXPECT_EQ(mx, 7);
  EXPECT_EQ(my, 8);
}

TEST_F(MapCompTest, UndefinedGraphWarnsOnce) {
  Capture cap;
  int status = 0;
  GRASET(status);
  GRASET(status);
  EXPECT_EQ(status, -1);
  int n = 0;
  // Each match adds a bool, 0 or 1, so n counts the lines carrying the warning. The second GRASET
  // still fails, but silently.
  for (const auto& l : cap.lines) n += l.find("WARNING the Graph extent is not defined") != std::string::npos;
  EXPECT_EQ(n, 1);
}

}  // namespace
