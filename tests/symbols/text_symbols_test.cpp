// The text symbol table, the kernel set-up from a symbol, and measuring and
// placing text boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../mapcomp/fixture.h"
#include "graphics/igl.h"
#include "graphics/text.h"
#include "support/capture.h"
#include "support/outline_fonts.h"
#include "support/symbol_sets.h"
#include "support/test_support.h"
#include "symbols/pen.h"
#include "symbols/text_symbols.h"
#include "vkbase/bit_maps.h"

namespace {

// Exercises the text symbol table through its number-coded calls. Records loaded as text become
// symbols, CTXSYM makes one current, setters such as CTXSIZ change it, and VALCTX reads settings
// back by item number. CTXIGL then carries the current symbol into the kernel, so it must follow
// CTXSYM before a test checks kernel values or measures text. All of this state is shared and
// global, which is why the fixture replaces the table before each test. The later tests measure
// text blocks and place their boxes around a point.
class TextTable : public MapCompTest {
 protected:
  void SetUp() override {
    MapCompTest::SetUp();
    ctxcmn() = CtxCmn{};
    mapcmn().cur().units = 1;  // page units: current units are inches
    CMAP();
  }
  // A failed ASSERT leaves only this helper, so the calling test still runs on after a record that
  // did not load.
  static void define(const std::string& records) { ASSERT_EQ(load_symbol_set(records), ""); }
  // Every slot handed out, slot p owned by symbol p.
  static void fill_table() {
    CtxCmn& t = ctxcmn();
    for (int p = 1; p <= CTX_MAXSYM; ++p) {
      t.slot[p] = ctxslot{};
      t.slot[p].owner = p;
      // The width doubles as a label: item 6 reads it back, so a test can tell whose data a slot
      // holds after slots have moved.
      t.slot[p].size[0] = static_cast<float>(p);
      t.index[p] = p;
    }
    t.count = CTX_MAXSYM;
  }
};

TEST_F(TextTable, NumbersOutsideTheTableSelectNothing) {
  define("text 4 1 font=2 size=0.2,0.3 angle=10 colour=pen:3\n");
  for (int n : {1061, -5}) {
    // A valid symbol is selected first, so a bad number has to clear the selection and not merely
    // leave it alone.
    CTXSYM(4);
    CTXSYM(n);
    EXPECT_EQ(VALCTX(5), 0.0f) << n;
    ctxcmn().changed = 0;
    CTXANG(45.0f);
    CTXSPA(1);
    const float size[2] = {9, 9};
    CTXSIZ(size);
    EXPECT_EQ(ctxcmn().changed, 0) << "no current slot: no change, no notice";
    // Items 7, 16 and 30 are not in the list because they are table-wide and may be non-zero with
    // no symbol selected; the text scale, item 16, starts at 1.
    for (int item : {1, 2, 3, 4, 6, 8, 9, 10, 11, 12, 23, 27, 29}) EXPECT_EQ(VALCTX(item), 0.0f) << item;
  }
  CTXSYM(4);
  EXPECT_EQ(VALCTX(2), 10.0f) << "symbol 4 untouched";
  EXPECT_EQ(VALCTX(3), 3.0f);
  EXPECT_EQ(VALCTX(6), 0.2f);
}

TEST_F(TextTable, CopiesDeletesAndScratchNumbers) {
  define("text 1 1 font=3 size=0.1,0.2 gaps=1.5,2 slant=5 kind=1 spacing=2 colour=rgb:1,0,0 pen_width=0.01 cap=1 "
         "join=2 mask_kind=1 mask_margin=0.05 mask_colour=pen:2 direction=4\n");
  int st = 9;
  CTXCPY(1, 1, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(ctxcmn().count, 1) << "a copy onto itself copies nothing";
  CTXCPY(2, 3, st);
  EXPECT_EQ(st, -1) << "undefined source";
  CTXCPY(1, 1005, st);
  ASSERT_EQ(st, 0);
  std::vector<float> one, copy;
  CTXSYM(1);
  for (int item = 1; item <= 30; ++item)
    if (item != 5) one.push_back(VALCTX(item));
  CTXSYM(1005);
  for (int item = 1; item <= 30; ++item)
    if (item != 5) copy.push_back(VALCTX(item));
  EXPECT_EQ(one, copy) << "every field copied";
  EXPECT_EQ(VALCTX(3), -1.0f) << "an RGB colour is no pen";
  EXPECT_EQ(VALCTX(28), 2.0f);

  int n = 0;
  CTXSCR(n, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(n, 1002);
  // CTXSCR only names a free number; the copy is what occupies it. Copying onto 1005, which
  // already exists, is harmless here and leaves 1002 to 1010 all taken.
  for (int k = 1002; k <= 1010; ++k) CTXCPY(1, k, st);
  CTXSCR(n, st);
  EXPECT_EQ(st, -1) << "all scratch numbers in use";
  CTXDEL(1005);
  int exists = 1;
  CTXEXI(1005, exists);
  EXPECT_EQ(exists, 0);
  CTXSCR(n, st);
  EXPECT_EQ(n, 1005);
}

TEST_F(TextTable, AFullTableCompactsBeforeItRefuses) {
  fill_table();
  CTXDEL(500);
  int st = 9;
  CTXCPY(3, 500, st);
  EXPECT_EQ(st, 0) << "the deleted slot was reclaimed";
  EXPECT_EQ(ctxcmn().count, CTX_MAXSYM);
  // Symbols above 500 move down one slot, so 501 lands in slot 500 and the new copy takes the last
  // slot.
  EXPECT_EQ(ctxcmn().index[501], 500) << "compaction keeps the order";
  EXPECT_EQ(ctxcmn().index[500], CTX_MAXSYM);
  CTXSYM(500);
  EXPECT_EQ(VALCTX(6), 3.0f);
  CTXSYM(501);
  EXPECT_EQ(VALCTX(6), 501.0f);

  // Every slot live and the target without one: nothing to reclaim.
  fill_table();
  ctxcmn().index[1060] = 0;
  // The slot keeps an owner, so it does not count as deleted and compaction gains nothing.
  ctxcmn().slot[1060].owner = 1059;
  CTXCPY(3, 1060, st);
  EXPECT_EQ(st, -2);
}

TEST_F(TextTable, TableWideSettingsAndSizes) {
  EXPECT_EQ(VALCTX(16), 1.0f) << "the text scale starts at 1";
  CTXALN(0);
  EXPECT_EQ(VALCTX(30), 1.0f);
  CTXALN(4);
  EXPECT_EQ(VALCTX(30), 4.0f);
  CTXPOS(9);
  EXPECT_EQ(VALCTX(7), 9.0f);

  define("text 7 1 font=0 size=0.2,0.3 spacing=2\n");
  CTXSYM(7);
  ctxcmn().changed = 0;
  CTXSPA(7);
  EXPECT_EQ(VALCTX(9), 2.0f) << "an unknown spacing mode keeps the old one";
  EXPECT_EQ(ctxcmn().changed, 1) << "but the change is still reported";

  struct Case {
    float width, height, yoff, lo, hi;
  };
  // The expected range runs from -0.3333 of the height up to the height, shifted by yoff. Width 3
  // with no height gives 3 * 1.3333 = 3.9999 and so -1.3332; with neither, a height of 0.2 gives 1
  // - 0.06666 = 0.93334 and 1.2.
  for (const Case& c : {Case{3, 0, 0, -1.3332f, 3.9999f}, Case{0, 0.5f, 0, -0.16665f, 0.5f},
                        Case{0, 0, 1, 0.93334f, 1.2f}}) {
    const float size[2] = {c.width, c.height};
    CTXSIZ(size);
    ctxcmn().yoff = c.yoff;
    float range[2] = {};
    int st = 9;
    CTXGSZ(7, range, st);
    EXPECT_EQ(st, 0);
    EXPECT_NEAR(range[0], c.lo, 1e-4) << c.width << " " << c.height;
    EXPECT_NEAR(range[1], c.hi, 1e-4) << c.width << " " << c.height;
  }
  float range[2];
  int st = 0;
  CTXGSZ(8, range, st);
  EXPECT_EQ(st, -1);
}

TEST_F(TextTable, MissingFontIsReportedAndNotStored) {
  define("text 2 1 font=0 size=0.2,0.3\n");
  CTXSYM(2);
  Capture cap;
  CTXFNT(45);
  EXPECT_TRUE(cap.has("Font 45 does not exist.")) << cap.all();
  EXPECT_EQ(VALCTX(8), 0.0f);
  CTXFNT(3);
  EXPECT_EQ(VALCTX(8), 3.0f);
}

TEST_F(TextTable, KernelSetUpFromTheSymbol) {
  define("text 1 1 font=0 size=0.2,0.3 kind=0\ntext 2 1 font=101 size=0,0.3 kind=-1\n");
  CTXSYM(1);
  CTXIGL();
  // A stroke font with zero gaps asks for the kernel's own gaps.
  const IglCmn& g = iglcmn();
  const float* d = g.hw_char_default;
  EXPECT_FLOAT_EQ(g.char_gap, d[0] != 0 ? d[2] / d[0] : 0.0f);
  EXPECT_NEAR(VALOF(37), 0.2, 1e-5);
  EXPECT_EQ(ctxcmn().kernel_mode, 0);

  testsupport::TempDir dir("ctxigl");
  // The test never creates none.ttf; the list entry alone is what these checks need.
  OutlineFonts fonts(dir.path(), "TRUETYPE 101 " + (dir / "none.ttf").string() + "\n");
  Capture quiet;
  CTXSYM(2);
  CTXIGL();
  EXPECT_NEAR(VALOF(37), 0.3, 1e-5) << "an outline font of width 0 takes the height";
  EXPECT_FLOAT_EQ(g.char_gap, 0.0f) << "a zero gap becomes 1.0";
  EXPECT_EQ(ctxcmn().kernel_mode, -1);

  CTXDEL(2);
  ctxcmn().index[2] = 1;  // a number left pointing at a freed slot
  ctxcmn().slot[1].font = -1;
  CTXIGL();
  // The -1 is left from symbol 2. Symbol 1 gave 0 above, so an unchanged value shows that nothing
  // was set up from the slot.
  EXPECT_EQ(ctxcmn().kernel_mode, -1);
}

// The kernel's width of a plain string, with the current symbol set up.
double plain_width(const std::string& s) {
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  MOVE(0.0f, 0.0f);
  // This measures a backslash as an ordinary character, whereas CTXBOX may take it as a line
  // break.
  TXTENT2(static_cast<int>(s.size()), s.data(), static_cast<int>(s.size()), 1, x1, y1, x2, y2);
  return x2 - x1;
}

TEST_F(TextTable, BlocksOfLinesAreMeasuredLineByLine) {
  define("text 1 1 font=0 size=0.2,0.3 gaps=1,1\n");
  CTXSYM(1);
  CTXIGL();
  const double line_height = 0.3 * VALOF(47);
  struct Case {
    std::string text, widest;
    int lines;
    std::vector<int> breaks;
  };
  // Break positions count from 1. A doubled backslash is one literal backslash, so in A\\\BBB only
  // the third, character 4, breaks the line. A leading backslash adds neither line nor break,
  // while a trailing one records its break but adds no line.
  const std::vector<Case> cases = {
      {"AB\\CD", "AB", 2, {3}},      {"AB\\\\CD", "AB\\CD", 1, {}}, {"\\AB", "AB", 1, {}},
      {"AB\\", "AB", 1, {3}},        {"A\\\\\\BBB", "BBB", 2, {4}}, {"ABC\\D\\EF", "ABC", 3, {4, 6}},
      {"\\", "", 0, {}},             {"", "", 0, {}},
  };
  for (const Case& c : cases) {
    double box[4] = {9, 9, 9, 9};
    int32_t breaks[CTX_BREAK_WORDS];
    INIMAP(breaks, CTX_BREAK_WORDS);
    int lines = -1;
    const int n = static_cast<int>(c.text.size());
    CTXBOX(n, c.text.data(), n, 1, box, lines, breaks);
    EXPECT_EQ(lines, c.lines) << c.text;
    std::vector<int> set;
    // NXTMAP gives the next set bit from the start position on, or 0 when none is left. For
    // ABC\D\EF it finds 4, then 6 from 5, then 0 from 7.
    for (int next = 0, from = 1; NXTMAP(from, next, breaks, CTX_BREAK_WORDS), next > 0; from = next + 1)
      set.push_back(next);
    EXPECT_EQ(set, c.breaks) << c.text;
    EXPECT_EQ(box[0], 0.0);
    EXPECT_EQ(box[1], 0.0);
    EXPECT_NEAR(box[2], c.widest.empty() ? 0.0 : plain_width(c.widest), 1e-5) << c.text;
    EXPECT_NEAR(box[3], c.lines * line_height, 1e-5) << c.text;
  }
}

TEST_F(TextTable, OverlongTextsAreCut) {
  define("text 1 1 font=0 size=0.2,0.3 gaps=1,1\n");
  CTXSYM(1);
  std::string text(2000, 'A');
  text[9] = '\\';
  text[1500] = '\\';
  int32_t breaks[CTX_BREAK_WORDS];
  INIMAP(breaks, CTX_BREAK_WORDS);
  double box[4];
  int lines = 0;
  Capture quiet;
  CTXBOX(2000, text.data(), 2000, 1, box, lines, breaks);
  EXPECT_EQ(lines, 2) << "the break beyond character 1024 is not reached";
  int next = 0;
  // The search starts at 11 to pass the break at character 10; the one at character 1501 must not
  // have been recorded.
  NXTMAP(11, next, breaks, CTX_BREAK_WORDS);
  EXPECT_EQ(next, 0);
  EXPECT_GT(box[2], 0.0);
}

TEST_F(TextTable, BoxesPlacedByPositionCode) {
  struct Case {
    int code, cursor;
    double want[4];
  };
  // The box is 4 x 2 and the point (10, 10). Code 5 centres it, giving 10 - 2 = 8 and 10 - 1 = 9.
  // Code 0 defers to the cursor, a non-zero code overrides it, and 42 puts the upper-left corner
  // on the point.
  for (const Case& c : {Case{5, 1, {8, 9, 12, 11}}, Case{9, 1, {6, 8, 10, 10}}, Case{0, 1, {10, 10, 14, 12}},
                        Case{0, 6, {6, 9, 10, 11}}, Case{1, 9, {10, 10, 14, 12}}, Case{42, 1, {10, 8, 14, 10}}}) {
    CTXPOS(c.code);
    TXICUR(c.cursor);
    double box[4] = {0, 0, 4, 2};
    TXTLOC(10, 10, box);
    for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(box[k], c.want[k]) << c.code << " " << k;
  }
}

}  // namespace

namespace {

// In typeset mode the bare line end "!LIN;" is measured as a line holding a
// blank, so that the block has a box to place.
TEST_F(TextTable, BareTypesetLineEndIsMeasuredWithABlank) {
  define("text 1 1 font=0 size=0.2,0.3 gaps=1,1 kind=1\n");
  CTXSYM(1);
  // Position 3 puts the right edge at the pen, so the measured width shows up as a shift to the
  // left.
  CTXPOS(3);
  ATXESC('!');
  double blank[4];
  CTXENT(6, " !LIN;", 6, blank);
  // With a zero width the check below would also pass for a line end that was given no box.
  ASSERT_GT(blank[2], 0.0);
  for (const char* text : {"!LIN;", "!lin;", "!LiN;"}) {
    // Plotting moves the pen, so each spelling starts again from the same point.
    CMOVE(5, 5);
    CTXPLT(5, text, 5);
    double x = 0, y = 0;
    pen_position(x, y);
    EXPECT_NEAR(x, 5 - blank[2], 1e-5) << text << ": the line starts a blank's width left of the pen";
  }
}

}  // namespace
