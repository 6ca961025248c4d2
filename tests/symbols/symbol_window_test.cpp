// Symbol windows: list parsing, layout order, the "None" row, missing
// symbols, picking, selection, change detection and the slot limit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../mapcomp/fixture.h"
#include "support/capture.h"
#include "support/symbol_sets.h"
#include "symbols/line_symbols.h"
#include "symbols/shade.h"
#include "symbols/symbol_window_draw.h"
#include "symbols/symbol_windows.h"
#include "symbols/text_symbols.h"

namespace {

class SymbolWindow : public MapCompTest {
 protected:
  void SetUp() override {
    MapCompTest::SetUp();
    clncmn() = clncmn_t{};
    cmkcmn() = cmkcmn_t{};
    CSHINI();
    SYMINI();
    // Lines 0.1 thick: every cell is 0.1 high with a gap of 0.25.
    std::string set;
    for (int n : {1, 3, 5, 7}) set += "line " + std::to_string(n) + " 1 line_type=1 width=0.1 colour=pen:1\n";
    ASSERT_EQ(load_symbol_set(set), "");
  }
  void TearDown() override { SYMINI(); }

  // Open a window on display window `window`; its status.
  static int open(const std::string& list, int window, int mode = 1, int kind = 1) {
    int status = 9;
    SYMOPN(kind, list.data(), static_cast<int>(list.size()), mode, 0, window, status);
    return status;
  }
  static int change(const std::string& list, int window, int mode = 1, int kind = 1) {
    int status = 9;
    SYMCHS(kind, list.data(), static_cast<int>(list.size()), mode, 0, window, status);
    return status;
  }
  static int slot(int window) {
    for (int i = 0; i < SYM_SLOTS; ++i)
      if (symcmn().window[i] == window) return i;
    return -1;
  }
  // The window must hold a slot: slot() answers -1 for an unknown one, which is no valid index
  // here.
  static float pos(int window, int n) { return symcmn().position[slot(window)][n]; }
  static int pick(int window, double y) {
    int symbol = -2;
    SYMPIK(window, 0.5, y, symbol);
    return symbol;
  }
};

TEST_F(SymbolWindow, RangesStackHighestNumberAtTheBottom) {
  ASSERT_EQ(open("1-3,7", 601), 0);
  SYMDRW(601);
  // Symbol 2 does not exist: no room is kept for it.
  EXPECT_FLOAT_EQ(pos(601, 7), 0.215f);
  // One step is the 0.1 line plus the 0.25 gap: 0.215, 0.565, 0.915. Listed but missing symbols
  // are marked -1, unlisted ones -10.
  EXPECT_FLOAT_EQ(pos(601, 3), 0.565f);
  EXPECT_FLOAT_EQ(pos(601, 2), -1.0f);
  EXPECT_FLOAT_EQ(pos(601, 1), 0.915f);
  EXPECT_FLOAT_EQ(pos(601, 4), -10.0f) << "not listed";
  EXPECT_FLOAT_EQ(symcmn().height[slot(601)], 1.09f);
  // Picks: each cell's band reaches 0.175 either side of its line.
  struct Case {
    double y;
    int symbol;
  } const cases[] = {{0.05, 7}, {0.38, 7}, {0.40, 3}, {0.73, 3}, {0.75, 1}, {1.08, 1}, {1.2, -1}, {0.0, -1}};
  // With 0.175 either side, 7 answers from 0.04 to 0.39, 3 up to 0.74 and 1 up to 1.09, so 0.38
  // and 0.40 fall in different cells.
  for (const Case& c : cases) EXPECT_EQ(pick(601, c.y), c.symbol) << c.y;
  int selected = 0;
  // The last two picks above missed, so this also shows that a miss leaves the selection alone.
  SYMGET(601, selected);
  EXPECT_EQ(selected, 1) << "the last pick is the selection";
  for (double y = 0.0; y < 1.2; y += 0.01) EXPECT_NE(pick(601, y), 2) << "a missing symbol is never picked";
  EXPECT_EQ(VALCAN(2), 1) << "canvas 1 is current after a miss";
}

TEST_F(SymbolWindow, NoneRowOnTopAnswersZero) {
  ASSERT_EQ(open("0,5", 602), 0);
  SYMDRW(602);
  const float height = symcmn().height[slot(602)];
  // Symbol 0 gets its cell above 5 like any listed symbol, and the "None"
  // row its room on top.
  EXPECT_FLOAT_EQ(height, 0.89f);
  // Cell 5 runs from 0.04 to 0.39. Symbol 0 has no line height, so its cell is the bare 0.25 gap
  // up to 0.64, centred at 0.515; the "None" row adds 0.25 more, giving 0.89.
  EXPECT_FLOAT_EQ(pos(602, 5), 0.215f);
  EXPECT_FLOAT_EQ(pos(602, 0), 0.515f);
  EXPECT_EQ(pick(602, height - 0.1), 0);
  EXPECT_EQ(pick(602, height - 0.25), 0);
  EXPECT_EQ(pick(602, 0.2), 5);
  int status = 9;
  SYMBOX(602, 0, status);
  EXPECT_EQ(status, 0);
  int selected = -2;
  SYMGET(602, selected);
  EXPECT_EQ(selected, 0);
  // Without "None", box 0 means the lowest listed symbol.
  ASSERT_EQ(open("5,7", 603), 0);
  SYMDRW(603);
  SYMBOX(603, 0, status);
  EXPECT_EQ(status, 0);
  SYMGET(603, selected);
  EXPECT_EQ(selected, 5);
  SYMBOX(603, 6, status);
  EXPECT_EQ(status, -1) << "no cell for an unlisted symbol";
}

TEST_F(SymbolWindow, BadListsAndTheSlotLimit) {
  for (const char* bad : {"1-1036", "3,x", "1-", "-2"}) {
    EXPECT_EQ(open(bad, 610), -1) << bad;
    EXPECT_FLOAT_EQ(pos(610, 1), -10.0f) << bad << ": the list stays cleared";
    int st = 0;
    // The refused window still holds its slot, so the close succeeds. Slot and canvas are both
    // given back here, or the counts below would not start from an empty table.
    SYMCLS(610, st);
    EXPECT_EQ(st, 0);
    CANCLR(610);
  }
  Capture cap;
  // The canvas table holds 20 canvases, one of them the base canvas.
  for (int i = 0; i < SYM_SLOTS - 1; ++i) ASSERT_EQ(open("1", 700 + i), 0) << i;
  EXPECT_EQ(open("1", 719), -1);
  EXPECT_TRUE(cap.has("Maximum number of windows opened")) << cap.all();
  EXPECT_EQ(slot(719), -1) << "no slot is kept without a canvas";
  EXPECT_FALSE(cap.has("Maximum number of symbol windows opened"));
  // A slot whose canvas the display system has closed stays bound.
  CANCLR(718);
  ASSERT_EQ(open("1", 719), 0);
  // Window 719 took the last slot. Freeing its canvas leaves the slots as the only shortage, which
  // brings out the other message.
  CANCLR(719);
  EXPECT_EQ(open("1", 800), -1);
  EXPECT_TRUE(cap.has("Maximum number of symbol windows opened")) << cap.all();
  int st = 9;
  SYMCLS(705, st);
  EXPECT_EQ(st, 0);
  SYMCLS(705, st);
  EXPECT_EQ(st, -1);
  CANCLR(705);
  EXPECT_EQ(open("1", 800), 0) << "a freed slot is taken again";
  int symbol = 0;
  SYMGET(705, symbol);
  EXPECT_EQ(symbol, -1);
}

TEST_F(SymbolWindow, ChangesRedrawOnlyWhenSomethingDiffers) {
  ASSERT_EQ(open("1-3,7", 620), 0);
  SYMDRW(620);
  const int i = slot(620);
  EXPECT_EQ(symcmn().redraw[i], 0);
  // Set by hand as a probe: it stays 1 if the next change draws nothing and drops to 0 if it
  // redraws.
  symcmn().redraw[i] = 1;  // cleared only by a redraw
  EXPECT_EQ(change(" 7 , 1 - 3", 620), 0);
  EXPECT_EQ(symcmn().redraw[i], 1) << "the same symbols: no redraw";
  EXPECT_EQ(change("1-3,1036", 620), -1);
  EXPECT_FLOAT_EQ(pos(620, 7), 0.215f) << "a bad list changes nothing";
  EXPECT_EQ(change("1-3", 620), 0);
  EXPECT_EQ(symcmn().redraw[i], 0);
  EXPECT_FLOAT_EQ(pos(620, 7), -10.0f);
  // With 7 gone, 3 is the highest number and moves down to the bottom place.
  EXPECT_FLOAT_EQ(pos(620, 3), 0.215f);
  symcmn().redraw[i] = 1;
  // The list is the same, so the kind alone must force the redraw.
  EXPECT_EQ(change("1-3", 620, 1, 4), 0) << "another kind";
  EXPECT_EQ(symcmn().redraw[i], 0);
  EXPECT_EQ(change("1", 999), -1) << "no such window";
  // A redraw asked while one runs does nothing.
  symcmn().redraw[i] = 1;
  symcmn().busy = 1;
  SYMDRW(620);
  EXPECT_EQ(symcmn().redraw[i], 1);
  symcmn().busy = 0;
  // Change notices are redrawn by kind.
  ASSERT_EQ(change("1-3", 620), 0);
  // The window was just put back to kind 1 after the change to kind 4. SYMCHG only notes the
  // change; the redraw waits for SYMUPD with the same kind.
  SYMCHG(1, 3);
  SYMUPD(2);
  EXPECT_EQ(symcmn().redraw[i], 1) << "another kind";
  SYMUPD(1);
  EXPECT_EQ(symcmn().redraw[i], 0);
}

TEST_F(SymbolWindow, RedrawWithoutItsCanvasPutsTheStateBack) {
  ASSERT_EQ(open("1-3", 640), 0);
  // Takes the canvas away but leaves the slot bound, so the redraws below find a window they
  // cannot draw on.
  CANCLR(640);
  // Symbol 5 and scale 2 are the caller's line settings, which must read back unchanged after the
  // failed redraws.
  CLNSYM(5);
  CLNSCL(2.0f);
  SYMDRW(640);
  SYMRDW(0.0, 5.0, 640);
  SYMRDW(0.0, 5.0, -1);
  EXPECT_EQ(VALCAN(3), 1) << "draw-through is on again";
  EXPECT_EQ(VALCAN(2), 1);
  EXPECT_EQ(VALCLN(3), 5.0f);
  EXPECT_EQ(VALCLN(13), 2.0f);
  EXPECT_EQ(symcmn().busy, 0);
  EXPECT_EQ(symcmn().redraw[slot(640)], 0);
  EXPECT_EQ(symcmn().drawn[slot(640)][1], 0);
}

TEST_F(SymbolWindow, SingleSymbolWindows) {
  ASSERT_EQ(open("5", 630, 2), 0);
  int symbol = -2, status = 9;
  SYMGET(630, symbol);
  EXPECT_EQ(symbol, 5);
  SYMDRW(630);
  EXPECT_EQ(symcmn().drawn[slot(630)][5], 1) << "single windows draw their cell at once";
  EXPECT_EQ(pick(630, pos(630, 5)), -1) << "single windows are not picked";
  SYMBOX(630, 5, status);
  EXPECT_EQ(status, -1);
  // A single-symbol window changes its symbol through SYMSEL: 5 becomes unlisted and 7 gets a
  // position.
  SYMSEL(630, 7, status);
  EXPECT_EQ(status, 0);
  SYMGET(630, symbol);
  EXPECT_EQ(symbol, 7);
  EXPECT_FLOAT_EQ(pos(630, 5), -10.0f);
  EXPECT_GT(pos(630, 7), 0.0f);
  // A missing symbol is accepted with status 0, yet SYMGET then answers -1; a negative number is
  // refused outright.
  SYMSEL(630, 2, status);
  EXPECT_EQ(status, 0);
  SYMGET(630, symbol);
  EXPECT_EQ(symbol, -1) << "symbol 2 does not exist";
  SYMSEL(630, -1, status);
  EXPECT_EQ(status, -1);
  ASSERT_EQ(open("1-3", 631), 0);
  SYMSEL(631, 1, status);
  EXPECT_EQ(status, -1) << "only in single-symbol windows";
  int exists = -1;
  for (int kind : {1, 2, 3, 4}) {
    // Symbol 0 counts as existing in these four kinds though the fixture loads no such symbol.
    SYMEXI(kind, 0, exists);
    EXPECT_EQ(exists, 1);
  }
  SYMEXI(1, 2, exists);
  EXPECT_EQ(exists, 0);
  SYMEXI(11, 3, exists);
  EXPECT_EQ(exists, 1);
}

}  // namespace
