// Line and marker symbol tables: selection, queries, extents, copies,
// deletion and compaction; the pen position and batch state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstring>

#include "../mapcomp/fixture.h"
#include "graphics/igl.h"
#include "drawing/colour.h"
#include "symbols/line_symbols.h"
#include "symbols/pen.h"
#include "symbols/generated_lines.h"
#include "symbols/leaders.h"
#include <string>
#include <vector>

namespace {

// Append a line layer record of symbol `sym`, setting its index when it is
// the symbol's first record.
clnrec& add_line(int sym, int type, float width, float offset = 0) {
  clncmn_t& t = clncmn();
  // The count is raised before use, so records start at slot 1 and an index of 0 can mean that a
  // symbol has no record. There is no capacity check here; the caller must stay within the table.
  clnrec& r = t.rec[++t.count];
  r = clnrec{};
  r.owner = sym;
  r.type = type;
  r.width = width;
  r.offset = offset;
  if (t.index[sym] == 0) t.index[sym] = t.count;
  return r;
}

// The marker counterpart of add_line: the index keeps pointing at the symbol's first record, and
// the returned reference lets a test set further fields of the new one.
cmkrec& add_marker(int sym, int font, float sx, float sy) {
  cmkcmn_t& t = cmkcmn();
  cmkrec& r = t.rec[++t.count];
  r = cmkrec{};
  r.owner = sym;
  r.font = font;
  r.size[0] = sx;
  r.size[1] = sy;
  if (t.index[sym] == 0) t.index[sym] = t.count;
  return r;
}

class SymbolTables : public ::testing::Test {
 protected:
  // Both tables are process-wide, so they are rebuilt before each test. The weeding method is
  // reset by its own setter.
  void SetUp() override {
    clncmn() = clncmn_t{};
    cmkcmn() = cmkcmn_t{};
    gencmn_set_weed_method(0);
  }
};

// Starts from -1, so a CLNEXI that wrote nothing would show up as neither 0 nor 1.
int exists(int n) {
  int e = -1;
  CLNEXI(n, e);
  return e;
}

TEST_F(SymbolTables, ScalesStartAtOneAndScalarsReadBack) {
  EXPECT_EQ(VALCLN(13), 1.0f);
  EXPECT_EQ(VALCMK(8), 1.0f);
  // Items 8 and 23 both read the one marker scale: after CMKSCL(0.5) both give 0.5.
  EXPECT_EQ(VALCMK(23), 1.0f);
  CLNSCL(2.5f);
  CMKSCL(0.5f);
  CLNWED(7);
  gencmn_set_weed_method(2);
  EXPECT_EQ(VALCLN(13), 2.5f);
  EXPECT_EQ(VALCMK(8), 0.5f);
  EXPECT_EQ(VALCMK(23), 0.5f);
  // CLNWED was given 7, yet item 12 reads 1: the query yields a switch, not the number passed.
  EXPECT_EQ(VALCLN(12), 1.0f);
  EXPECT_EQ(VALCLN(30), 2.0f);
  float v = 0;
  VALCLNS(13, v);
  EXPECT_EQ(v, 2.5f);
}

TEST_F(SymbolTables, SelectionAndRecordQueries) {
  clnrec& r = add_line(3, 8, 0.2f, 0.1f);
  r.param = 4;
  r.second[1] = 0.7f;
  r.adjust = -1;
  int32_t pen5[3];
  int st = 0;
  // HDWCLR fills the three-word colour for pen 5; item 1 below turns that colour back into 5.
  HDWCLR(5, pen5, st);
  std::memcpy(r.colour, pen5, sizeof pen5);
  // Symbol 3 is selected first each time, so an out-of-range number that was merely ignored would
  // leave its width 0.2 in item 5 and fail the check.
  for (int n : {1061, -1, 0}) {
    CLNSYM(3);
    CLNSYM(n);
    EXPECT_EQ(VALCLN(3), 0.0f) << n;
    EXPECT_EQ(VALCLN(5), 0.0f) << n;
  }
  CLNSYM(3);
  struct { int item; float want; } cases[] = {
      {1, 5}, {2, 4}, {3, 3}, {5, 0.2f}, {9, 0.1f}, {10, 8}, {16, 0}, {21, 0}, {23, 0.7f}, {29, -1},
  };
  for (auto c : cases) EXPECT_FLOAT_EQ(VALCLN(c.item), c.want) << c.item;
  EXPECT_EQ(exists(3), 1);
  EXPECT_EQ(exists(4), 0);
  EXPECT_EQ(exists(1061), 0);
  // The query ends the process with code 3, so gtest runs it in a child process. The text is a
  // regular expression, hence the escaped parentheses.
  EXPECT_EXIT(VALCLN(31), testing::ExitedWithCode(3), "BAD ITYPE \\(VALCLN\\)");
  EXPECT_EXIT(VALCLN(0), testing::ExitedWithCode(3), "BAD ITYPE \\(VALCLN\\)");
}

TEST_F(SymbolTables, MarkerQueriesReadTheIndexedRecord) {
  add_marker(2, 1, 0.3f, 0.4f).character = 65;
  // This second record does not move the index of symbol 2, so the queries below still read the
  // first one, with character 65 and sizes 0.3 and 0.4.
  add_marker(2, -1, 0, 0);  // not drawn: left out of the save size
  add_marker(5, 2, 1, 1);
  // Two of the three records count, as the one with font -1 is skipped: 9 + 14 * 2 = 37.
  EXPECT_EQ(VALCMK(12), 9.0f + 14 * 2) << "counted with no marker current";
  EXPECT_EQ(VALCMK(4), 0.0f);
  CMKSYM(2);
  EXPECT_FLOAT_EQ(VALCMK(4), 0.3f);
  EXPECT_FLOAT_EQ(VALCMK(22), 0.4f);
  EXPECT_EQ(VALCMK(2), 65.0f);
  EXPECT_EQ(VALCMK(6), 2.0f);
  EXPECT_EQ(VALCMK(15), 0.0f);
  // The displacement shifts both bounds: half of 0.3 below 1 gives 0.85, half of 0.4 above 1 gives
  // 1.2.
  cmkcmn().ydisp = 1;
  float range[2];
  int st = 0;
  CMKGSZ(2, range, st);
  EXPECT_EQ(st, 0);
  EXPECT_FLOAT_EQ(range[0], 1 - 0.15f) << "lower bound from the x size";
  EXPECT_FLOAT_EQ(range[1], 1 + 0.2f) << "upper bound from the y size";
  int e = -1;
  CMKEXI(5, e);
  EXPECT_EQ(e, 1);
  EXPECT_EXIT(VALCMK(27), testing::ExitedWithCode(3), "\\(VALCMK\\) BAD ITYPE");
}

// A layer spans its offset plus and minus half its width: -1 to 1, 2.5 to 3.5 and -3 to 1,
// together -3 to 3.5. Symbol 2, with width 100, would widen this to 50 either way if its record
// were taken in.
TEST_F(SymbolTables, CrossExtentTakesOnlyTheSymbolsRun) {
  add_line(1, 1, 2, 0);
  add_line(1, 6, 1, 3);
  add_line(1, 8, 4, -1);
  add_line(2, 1, 100, 0);
  float range[2];
  int st = 0;
  CLNGSZ(1, range, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(range[0], -3.0f);
  EXPECT_EQ(range[1], 3.5f);
  // Symbol 9 has no records, so along with status -1 the range comes back inverted, its lower
  // bound far above its upper one.
  CLNGSZ(9, range, st);
  EXPECT_EQ(st, -1);
  EXPECT_EQ(range[0], 9.99e27f);
  EXPECT_EQ(range[1], -9.99e27f);
}

TEST_F(SymbolTables, DeleteKeepsRecordsUntilCompaction) {
  add_line(7, 1, 1);
  add_line(7, 2, 1);
  add_line(8, 3, 1);
  add_line(9, 4, 1);
  add_line(9, 5, 1);
  CLNDEL(7);
  EXPECT_EQ(exists(7), 0);
  EXPECT_EQ(VALCLN(15), 8.0f + 20 * 5) << "deleted records still counted";
  // Compaction drops the two records of symbol 7. Symbol 8 moves from slot 3 to 1 and symbol 9
  // from slot 4 to 2, and the indexes must follow.
  CLNFIX();
  EXPECT_EQ(clncmn().count, 3);
  EXPECT_EQ(VALCLN(15), 8.0f + 20 * 3);
  EXPECT_EQ(clncmn().index[8], 1);
  EXPECT_EQ(clncmn().index[9], 2);
  // Type 4 shows that the record itself moved along with the index of symbol 9.
  CLNSYM(9);
  EXPECT_EQ(VALCLN(10), 4.0f);
}

TEST_F(SymbolTables, CopyAppendsAndReplaces) {
  add_line(4, 1, 1).layer = 2;
  add_line(4, 6, 2);
  add_line(5, 8, 3);
  int st = 9;
  // Copying a symbol onto itself succeeds without touching the table; the count stays at 3.
  CLNCPY(4, 4, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(clncmn().count, 3);
  CLNCPY(6, 10, st);
  EXPECT_EQ(st, -1) << "source undefined";
  CLNCPY(4, 5, st);  // replaces symbol 5
  EXPECT_EQ(st, 0);
  // The two copies go to slots 4 and 5. The replaced record stays in slot 3 and is still counted,
  // but the index no longer leads to it.
  EXPECT_EQ(clncmn().index[5], 4);
  EXPECT_EQ(clncmn().count, 5);
  CLNSYM(5);
  EXPECT_EQ(VALCLN(10), 1.0f);
  EXPECT_EQ(VALCLN(8), 2.0f);
  float range[2];
  CLNGSZ(5, range, st);
  // The copied layer of width 2 reaches 1.0. The replaced layer of width 3 would have given 1.5,
  // so it must not be found any more.
  EXPECT_EQ(range[1], 1.0f);
}

TEST_F(SymbolTables, CopyIntoAFullTable) {
  // 1059 records of symbol 1: a copy of symbol 2 (one record) must fail and
  // leave nothing behind.
  for (int k = 0; k < 1058; ++k) add_line(1, 1, 1);
  // With the 1058 records above this makes 1059, the count at which even a one-record copy is
  // refused.
  add_line(2, 1, 1);
  int st = 0;
  CLNCPY(2, 3, st);
  EXPECT_EQ(st, -1);
  EXPECT_EQ(exists(3), 0);
  EXPECT_EQ(clncmn().count, 1059);
}

TEST_F(SymbolTables, ColoursFollowTheLayerSelector) {
  int32_t c1[3], c2[3], c9[3], got[3] = {};
  int st = 0;
  HDWCLR(1, c1, st);
  HDWCLR(2, c2, st);
  HDWCLR(9, c9, st);
  std::memcpy(add_line(3, 1, 1).colour, c1, sizeof c1);
  clnrec& second = add_line(3, 1, 1);
  std::memcpy(second.colour, c2, sizeof c2);
  second.layer = 4;
  CLNSYM(3);
  CLNGCL(got);
  EXPECT_EQ(std::memcmp(got, c2, sizeof got), 0) << "last record wins";
  // The selector matches the second record's layer 4, so CLNTRU recolours that one and leaves the
  // first, on layer 0, as it was.
  clncmn().selector = 4;
  CLNTRU(c9);
  EXPECT_EQ(std::memcmp(clncmn().rec[1].colour, c1, sizeof c1), 0);
  EXPECT_EQ(std::memcmp(clncmn().rec[2].colour, c9, sizeof c9), 0);
}

class PenTest : public MapCompTest {
 protected:
  void SetUp() override {
    MapCompTest::SetUp();
    clncmn() = clncmn_t{};
  }
};

TEST_F(PenTest, MoveStoresTheGivenPointAndMovesTheKernel) {
  float v = 1;
  pen_set_value(0.02f);
  PENGET(v);
  EXPECT_EQ(v, 0.02f);
  MapSlot& map = mapcmn().cur();
  map.page_per_map = 0.001;
  map.units = 3;  // map units without projection
  CMAP();
  CMOVE(1000, 2000);
  double x = 0, y = 0;
  // The pen position is kept in the caller's map units, while the kernel's cursor checked below
  // holds the same point after TRNPGE and TRAN2.
  pen_position(x, y);
  EXPECT_EQ(x, 1000);
  EXPECT_EQ(y, 2000);
  double px = 0, py = 0;
  TRNPGE(1000, 2000, px, py, 0);
  float ex = 0, ey = 0;
  TRAN2(static_cast<float>(px), static_cast<float>(py), ex, ey);
  EXPECT_FLOAT_EQ(iglcmn().cur_x, ex);
  EXPECT_FLOAT_EQ(iglcmn().cur_y, ey);
}

TEST_F(PenTest, BatchStateFrozenAndRestored) {
  mapcmn().cur().units = 1;  // page units
  BATDRW(5);
  // A reference to the live table, so the checks after BATDRW(0) see the new state without
  // fetching it again.
  const clncmn_t& t = clncmn();
  EXPECT_EQ(t.batch, 5);
  EXPECT_EQ(t.units, 1);
  EXPECT_EQ(t.project, 0);
  EXPECT_EQ(t.allcan, 0);
  EXPECT_EQ(t.group, 0);
  BATDRW(0);
  EXPECT_EQ(t.batch, 0);
  EXPECT_EQ(t.project, 1);
  EXPECT_EQ(t.allcan, 1);
  EXPECT_EQ(t.group, 1);
  EXPECT_EQ(t.units, 1) << "units code kept when the batch ends";
}

}  // namespace

namespace {

// Graphics operations reaching the device: "op:value", with the point for
// moves (1) and draws (2).
std::vector<std::string> ops;
// Turns each graphics operation into text so that tests can compare whole sequences. Other kinds
// are dropped, and a move or draw without data is kept without its point.
void watch(char kind, int op, int value, const void* data, const int*) {
  if (kind != 'G') return;
  std::string e = std::to_string(op) + ":" + std::to_string(value);
  if ((op == 1 || op == 2) && data) {
    const float* p = static_cast<const float*>(data);
    char t[64];
    std::snprintf(t, sizeof t, " %g,%g", p[0], p[1]);
    e += t;
  }
  ops.push_back(e);
}
int count_of(const std::string& prefix) {
  // rfind with position 0 tests the start of the string alone, so "2:" counts draws but not the
  // line cap operation "52:1".
  return static_cast<int>(std::count_if(ops.begin(), ops.end(),
                                        [&](const std::string& o) { return o.rfind(prefix, 0) == 0; }));
}
// Must use the same leading space and %g format as watch, because the tests compare the resulting
// strings for equality.
std::string device_point(double x, double y) {
  float gx = 0, gy = 0;
  TRAN2(static_cast<float>(x), static_cast<float>(y), gx, gy);
  char t[64];
  std::snprintf(t, sizeof t, " %g,%g", gx, gy);
  return t;
}

class LineDrawing : public PenTest {
 protected:
  void SetUp() override {
    PenTest::SetUp();
    iglcmn().dev_groups = 1;
    iglcmn().dev_dashes = 9;
    mapcmn().cur().units = 1;  // page units
    CMAP();
    ops.clear();
    // Installed last, after the list is cleared, so that nothing sent during set-up is recorded.
    igl_set_dispatch_observer(watch);
  }
  void TearDown() override { igl_set_dispatch_observer(nullptr); }
  // A plain one-layer dashed symbol.
  static void plain(int sym, int dash) {
    // One layer of type 8 without offset takes the direct route to the kernel. The dash number
    // arrives there as operation 4 and the cap as operation 52.
    clnrec& r = add_line(sym, 8, 0.01f);
    r.param = dash;
    r.cap = 1;
  }
};

TEST_F(LineDrawing, PlainSymbolGoesStraightToTheKernelReversed) {
  plain(5, 3);
  CLNSYM(5);
  const double xy[] = {1, 1, 2, 1, 2, 2};
  int st = 9;
  // A negative count means three points drawn from last to first. Operations 40 and 41 open and
  // close the group round the line.
  CLINE(-3, xy, st);
  EXPECT_EQ(st, 0);
  const std::vector<std::string> want = {"40:0", "4:3", "52:1", "1:2" + device_point(2, 2),
                                         "2:2" + device_point(2, 1), "2:2" + device_point(1, 1), "41:0"};
  std::vector<std::string> got;
  for (auto& o : ops)
    if (o.rfind("44:", 0) != 0) got.push_back(o);  // pen size aside
  EXPECT_EQ(got, want);
}

TEST_F(LineDrawing, BatchSendsThePenAttributesOnce) {
  plain(5, 3);
  CLNSYM(5);
  const double xy[] = {1, 1, 2, 1};
  for (int batch : {0, 1}) {
    BATDRW(batch);
    // Cleared after BATDRW, so the count below covers the two CLINE calls alone. Without a batch
    // both resend dash 3; within one just the first does, in spite of the DASHPT in between.
    ops.clear();
    int st = 0;
    for (int line = 0; line < 2; ++line) {
      DASHPT(0);  // something else changes the kernel's dash before each line
      CLINE(2, xy, st);
    }
    BATDRW(0);
    EXPECT_EQ(count_of("4:3"), batch ? 1 : 2) << batch;
  }
}

TEST_F(LineDrawing, LayeredSymbolsGoThroughTheRenderers) {
  add_line(5, 8, 0.01f).offset = 0.5f;  // offset: not a plain line
  clncmn().rec[1].param = 4;
  add_line(6, 1, 0.1f).inner = 0.02f;  // rails apart: a double line on any device
  const double line[] = {0, 0, 1, 0, 1, 1};
  int st = 9;
  CLNSYM(5);
  CLINE(3, line, st);
  EXPECT_EQ(st, 0);
  // The hardware line sets its dash pattern, draws the offset line and
  // clears the dash again.
  const auto dash = std::find(ops.begin(), ops.end(), "4:4");
  ASSERT_NE(dash, ops.end());
  // Searching from the dash onwards also proves the order. The line starts along +x, so an offset
  // of 0.5 puts its first point at (0, -0.5), to the right of its direction.
  EXPECT_NE(std::find(dash, ops.end(), "1:2" + device_point(0, -0.5)), ops.end());
  // The last operation is the group end, so the dash reset is the one before it.
  EXPECT_EQ(ops[ops.size() - 2], "4:0");
  ops.clear();
  CLNSYM(6);
  CLINE(3, line, st);
  EXPECT_EQ(st, 0);
  EXPECT_GT(count_of("1:"), 1) << "a double line is more than one polyline";
}

TEST_F(LineDrawing, CoincidentTwoPointsDrawOneDot) {
  add_line(6, 1, 0.1f);
  CLNSYM(6);
  const double dot[] = {3, 3, 3, 3};
  int st = 9;
  // Both points are equal, so the line has no length or direction; one move and one draw to the
  // same place stand in for the symbol.
  CLINE(2, dot, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(count_of("1:"), 1) << "no layer drawn";
  EXPECT_EQ(count_of("2:2" + device_point(3, 3)), 1);
}

TEST_F(LineDrawing, SymbolWithoutRecordsFailsAndEndsItsGroup) {
  CLNSYM(9);
  const double xy[] = {1, 1, 2, 1};
  int st = 0;
  CLINE(2, xy, st);
  EXPECT_EQ(st, -1);
  // The group is closed even on failure; otherwise the device would be left inside an open group.
  EXPECT_EQ(ops, (std::vector<std::string>{"40:0", "41:0"}));
  CLNSYM(0);
  CLINE(2, xy, st);
  EXPECT_EQ(st, 0) << "no current symbol draws nothing";
}

TEST_F(LineDrawing, LongLinesAreDrawnInPiecesSharingJoints) {
  plain(5, 0);
  CLNSYM(5);
  std::vector<double> xy;
  // The points alternate between two heights, so none lies on a straight run. The last one, k =
  // 1199, is odd and ends at (1.199, 0.001).
  for (int k = 0; k < 1200; ++k) xy.insert(xy.end(), {k * 0.001, (k % 2) * 0.001});
  int st = 9;
  CLINE(1200, xy.data(), st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(count_of("2:"), 1199) << "every segment once";
  EXPECT_EQ(ops[ops.size() - 2], "2:2" + device_point(1.199, 0.001));
}

TEST_F(LineDrawing, WeedingToleranceFromThePen) {
  plain(5, 0);
  CLNSYM(5);
  CLNWED(1);
  pen_set_value(0.1f);
  const double xy[] = {0, 0, 1, 0.01, 2, 0, 3, 0.01, 4, 0};
  // The bumps are 0.01 high. A tolerance of -1 is taken from the 0.1 pen and leaves one straight
  // draw; 0 keeps all four segments, and so does 0.001, being smaller than the bumps.
  struct { float tol; int draws; } cases[] = {{-1.0f, 1}, {0.0f, 4}, {0.001f, 4}};
  for (auto c : cases) {
    clncmn().tolerance = c.tol;
    ops.clear();
    int st = 0;
    CLINE(5, xy, st);
    EXPECT_EQ(count_of("2:"), c.draws) << c.tol;
  }
  gencmn_set_weed_method(2);
  clncmn().tolerance = -1.0f;
  ops.clear();
  int st = 0;
  CLINE(5, xy, st);
  EXPECT_EQ(count_of("2:"), 1) << "banded weeding";
}

TEST_F(LineDrawing, DrawFromThePenPosition) {
  plain(5, 0);
  CLNSYM(5);
  CMOVE(1, 1);
  ops.clear();
  CDRAW(2, 3);
  EXPECT_EQ(count_of("1:2" + device_point(1, 1)), 1);
  EXPECT_EQ(count_of("2:2" + device_point(2, 3)), 1);
  double x = 0, y = 0;
  pen_position(x, y);
  EXPECT_EQ(x, 2);
  EXPECT_EQ(y, 3);
  ops.clear();
  // The first CDRAW left the pen at its end point, so this line has to begin with a move to (2,
  // 3).
  CDRAW(4, 3);
  EXPECT_EQ(count_of("1:2" + device_point(2, 3)), 1);
}

class Leaders : public LineDrawing {
 protected:
  void SetUp() override {
    LineDrawing::SetUp();
    plain(5, 0);
    ldrcmn() = ldrcmn_t{};
    ldrcmn().symbol = 5;
    ldrcmn().on = 1;
  }
  // The leader settings are global, so they are put back before the base class removes the
  // observer.
  void TearDown() override {
    ldrcmn() = ldrcmn_t{};
    LineDrawing::TearDown();
  }
};

TEST_F(Leaders, SwitchAndMinimumLength) {
  double xy[] = {0, 0, 3, 4};  // length 5
  int st = 9;
  // The leader is 5 long: switched off it is not drawn, a minimum of 6 suppresses it, and a
  // minimum of 4 lets it through.
  struct { int on; float min; int draws; } cases[] = {{0, 0, 0}, {1, 6, 0}, {1, 4, 1}};
  for (auto c : cases) {
    ldrcmn().on = c.on;
    ldrcmn().min_length = c.min;
    ops.clear();
    LDRLIN(2, xy, st);
    EXPECT_EQ(count_of("2:"), c.draws) << c.on << " " << c.min;
  }
  EXPECT_EQ(xy[2], 3);
  // The test never selects a symbol, so the current one must be 0 again after LDRLIN drew with
  // symbol 5.
  EXPECT_EQ(VALCLN(3), 0.0f) << "the caller's line symbol is restored";
  LDRLIN(1, xy, st);
  EXPECT_EQ(st, -1);
}

TEST_F(Leaders, OnlyTheArrowedEndsArePulledBack) {
  ldrcmn().arrow = 1;
  ldrcmn().arrow_length = 0.5f;
  ldrcmn().arrow_angle = 60;  // pull-back min(cos 60 * 0.5, 0.005 / tan 60)
  // About 0.0029, well below the other candidate cos 60 * 0.5 = 0.25. The 0.005 is half the width
  // of the plain symbol.
  const double d = 0.005 / std::tan(60 * 3.1415925 / 180);
  // The ends code 0 shortens the last end, 1 the first, 2 both and -1 neither.
  struct { int ends; double first, last; } cases[] = {{0, 0, 4 - d}, {1, d, 4}, {2, d, 4 - d}, {-1, 0, 4}};
  for (auto c : cases) {
    ldrcmn().ends = c.ends;
    // Built anew for each case, because LDRLIN writes the pulled-back ends into the caller's
    // array.
    double xy[] = {0, 0, 4, 0};
    int st = 9;
    LDRLIN(2, xy, st);
    EXPECT_EQ(st, 0);
    EXPECT_NEAR(xy[0], c.first, 1e-6) << c.ends;
    EXPECT_NEAR(xy[2], c.last, 1e-6) << c.ends;
  }
}

TEST_F(Leaders, StartArrowSkipsACoincidentPoint) {
  ldrcmn().arrow = 1;
  ldrcmn().arrow_length = 1;
  ldrcmn().arrow_angle = 90;
  ldrcmn().kind = 1;  // one wing: move to the wing, draw to the tip
  ldrcmn().ends = 2;
  // The first two points coincide and give no direction, so the start arrow has to look on to the
  // third.
  const double xy[] = {0, 0, 0, 0, 2, 0};
  drwarw(3, xy, 1, 90, 1, 0, 2);
  // Start arrow: direction from the third point (+x), wing at (0, -1); end
  // arrow: wing at (2, 1).
  float gx = 0, gy = 0;
  TRAN2(0.0f, -1.0f, gx, gy);
  std::vector<std::pair<float, float>> moves;
  for (auto& o : ops) {
    float x = 0, y = 0;
    if (std::sscanf(o.c_str(), "1:2 %f,%f", &x, &y) == 2) moves.push_back({x, y});
  }
  ASSERT_EQ(moves.size(), 2u);
  // The end arrow is drawn first, so the second move belongs to the start arrow.
  EXPECT_NEAR(moves[1].first, gx, 1e-3);
  EXPECT_NEAR(moves[1].second, gy, 1e-3);
}

TEST_F(Leaders, BoxLeaderAttachesToTheNearestSide) {
  const double xs[] = {2, 4, 4, 2}, ys[] = {1, 1, 3, 3};
  // The box spans 2 to 4 by 1 to 3. The point (0, 5) lies off a corner and attaches to that corner
  // (2, 3); (3, 2) is inside, so no leader is drawn.
  struct { double x, y, ax, ay; int draws; } cases[] = {
      {0, 2, 2, 2, 1}, {6, 2, 4, 2, 1}, {3, 0, 3, 1, 1}, {0, 5, 2, 3, 1}, {3, 2, 0, 0, 0}};
  for (auto c : cases) {
    ops.clear();
    LDRPOL(c.x, c.y, 4, xs, ys);
    EXPECT_EQ(count_of("2:"), c.draws) << c.x << "," << c.y;
    if (c.draws) {
      // The attachment point is expected as a move, so the leader runs from the box outwards.
      EXPECT_EQ(count_of("1:2" + device_point(c.ax, c.ay)), 1) << c.x << "," << c.y;
    }
  }
}

}  // namespace
