// Shade symbol table: defaults, ordered insertion, lookup, compaction,
// copies, ramps and the change notices sent to the symbol windows.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "drawing/colour.h"
#include "symbols/shade.h"
#include "symbols/symbol_windows.h"

namespace {

// Exercises the shade symbol table through its public calls and checks the stored result through
// the shared state that cshcmn() returns. A layer is built as a cshlayer, packed into CSH_WORDS
// words by csh_to_words, stored by CSHPUT or cshputC, and read back with cshgetC and
// csh_from_words. The table outlives a single test, so the table tests begin with CSHINI; the
// first one looks at the table before making that call. The window test at the end follows change
// notices into the state behind symcmn().
std::array<int32_t, CSH_WORDS> layer_words(int type, int pattern) {
  cshlayer r;
  r.type = type;
  r.pattern = pattern;
  std::array<int32_t, CSH_WORDS> w{};
  csh_to_words(r, w.data());
  return w;
}

// The status starts at 9, which no test expects, so a call that leaves it untouched shows up. The
// pattern lands in word 1 of the record, which is how later checks tell layers apart.
int put(int sym, int layer, int pattern) {
  auto w = layer_words(1, pattern);
  int st = 9;
  CSHPUT(sym, layer, w.data(), st);
  return st;
}

int layer_at(int record) { return cshcmn().slot[record].layer; }

// The first loop needs a table that nothing in the process has initialised yet, because CSHINI
// defines symbols 1 to 16.
TEST(ShadeTable, EmptyAtStartAndDefaultsAfterInit) {
  // Nothing initialises the table on the grid commands' road.
  for (int s = 1; s <= 999; ++s) ASSERT_EQ(cshexiC(s), 0);
  int32_t rec[CSH_WORDS];
  EXPECT_EQ(cshgetC(1, 1, rec), -1);

  CSHINI();
  for (int s = 1; s <= 16; ++s) EXPECT_EQ(cshexiC(s), 1) << s;
  EXPECT_EQ(cshexiC(1000), 1);
  EXPECT_EQ(cshexiC(1001), 1);
  EXPECT_EQ(cshexiC(17), 0);
  EXPECT_EQ(cshexiC(0), 0);
  EXPECT_EQ(cshexiC(1061), 0);
  // Symbols 1 to 16 plus 1000 and 1001, with one layer each, make 18 records.
  EXPECT_EQ(cshcmn().count, 18);
  EXPECT_EQ(VALCSH(1), 1000.0f);
  EXPECT_EQ(VALCSH(17), 1.0f);
  // The size is six header words and 29 words a record, here 6 + 522 = 528, the same length
  // cshsavC needs.
  EXPECT_EQ(VALCSH(18), 6.0f + 29 * 18);
  EXPECT_EQ(VALCSH(5), 1.0f);   // colour of symbol 1000 (copy of shade 1)
  EXPECT_EQ(VALCSH(29), 0.0f);  // background hardware colour 0

  ASSERT_EQ(cshgetC(5, 1, rec), 0);
  cshlayer r = csh_from_words(rec);
  EXPECT_EQ(r.type, 1);
  EXPECT_EQ(r.pattern, 4);
  // The pen number sits in the upper half of the first colour word, so pen 1 reads as 65536.
  EXPECT_EQ(rec[2], 1 * 65536);  // colour record: hardware colour 1
  EXPECT_EQ(std::string(r.tile, 4), "NONE");
  int pen = -1, st = 0;
  CLRHDW(rec + 2, pen, st);
  EXPECT_EQ(pen, 1);
}

TEST(ShadeTable, PutInsertsInLayerOrderAndMovesOtherIndexes) {
  CSHINI();
  // Layer 3 goes in first, so the later puts of layers 1 and 2 have to insert in front of it
  // instead of appending.
  ASSERT_EQ(put(20, 3, 33), 0);
  ASSERT_EQ(put(21, 1, 11), 0);  // another symbol after it
  int first21 = cshcmn().index[21];
  ASSERT_EQ(put(20, 1, 31), 0);
  ASSERT_EQ(put(20, 2, 32), 0);
  int p = cshcmn().index[20];
  EXPECT_EQ(layer_at(p), 1);
  EXPECT_EQ(layer_at(p + 1), 2);
  EXPECT_EQ(layer_at(p + 2), 3);
  // Two records were inserted for symbol 20 ahead of symbol 21, so the first record of 21 moves up
  // by two and its index must follow.
  EXPECT_EQ(cshcmn().index[21], first21 + 2);
  EXPECT_EQ(cshcmn().slot[cshcmn().index[21]].owner, 21);
  EXPECT_EQ(cshcmn().index[1], 1);  // symbols below stay put

  int count = cshcmn().count;
  ASSERT_EQ(put(20, 2, 99), 0);  // overwrite in place
  EXPECT_EQ(cshcmn().count, count);
  int32_t rec[CSH_WORDS];
  ASSERT_EQ(cshgetC(20, 2, rec), 0);
  EXPECT_EQ(rec[1], 99);

  // A bad symbol number gives -2 and a bad layer number -3; 0 and 1061 lie just outside the range
  // at either end.
  EXPECT_EQ(put(0, 1, 0), -2);
  EXPECT_EQ(put(1061, 1, 0), -2);
  EXPECT_EQ(put(20, 0, 0), -3);
  EXPECT_EQ(put(20, 1061, 0), -3);
}

// A positive status means the layer is past the symbol's last one, as with layer 5 of a symbol
// holding 1 and 2. A gap between existing layers gives -2, a symbol without layers -1, and symbol
// or layer number 0 gives -3 or -4.
TEST(ShadeTable, GetStatuses) {
  CSHINI();
  put(30, 1, 0);
  put(30, 2, 0);
  put(31, 1, 0);
  put(31, 3, 0);
  int32_t rec[CSH_WORDS];
  int st = 0;
  CSHGET(30, 5, rec, st);
  EXPECT_EQ(st, 1);
  CSHGET(31, 2, rec, st);
  EXPECT_EQ(st, -2);
  CSHGET(40, 1, rec, st);
  EXPECT_EQ(st, -1);
  CSHGET(0, 1, rec, st);
  EXPECT_EQ(st, -3);
  CSHGET(30, 0, rec, st);
  EXPECT_EQ(st, -4);
}

TEST(ShadeTable, FullTableCompactsAndStillOverwrites) {
  CSHINI();
  int st = 0;
  // Fill the table to 1060 records with one-layer symbols 17.. and extra layers.
  for (int s = 17; cshcmn().count < CSH_MAXREC; ++s) {
    // The count is tested in both loops because the table can fill in mid-symbol: 1042 free
    // records make 260 symbols of four layers and one of two.
    for (int l = 1; l <= 4 && cshcmn().count < CSH_MAXREC; ++l) ASSERT_EQ(put(s, l, l), 0);
  }
  ASSERT_EQ(cshcmn().count, CSH_MAXREC);
  EXPECT_EQ(put(999, 1, 0), -1);  // no room for a new record
  EXPECT_EQ(put(17, 2, 77), 0);   // an existing layer is overwritten
  int32_t rec[CSH_WORDS];
  ASSERT_EQ(cshgetC(17, 2, rec), 0);
  EXPECT_EQ(rec[1], 77);
  CSHCRE(998, st);
  EXPECT_EQ(st, -1);

  CSHDEL(18);  // four layers free
  EXPECT_EQ(cshexiC(18), 0);
  EXPECT_EQ(put(999, 1, 5), 0);  // compacts first
  // Four records were freed and one added, so 1060 becomes 1057.
  EXPECT_EQ(cshcmn().count, CSH_MAXREC - 3);
  ASSERT_EQ(cshgetC(999, 1, rec), 0);
  EXPECT_EQ(rec[1], 5);
  // Every symbol still finds its layers after compaction.
  ASSERT_EQ(cshgetC(19, 4, rec), 0);
  EXPECT_EQ(rec[1], 4);
  ASSERT_EQ(cshgetC(5, 1, rec), 0);
  EXPECT_EQ(rec[1], 4);
}

TEST(ShadeTable, CreateCopyAndDelete) {
  CSHINI();
  int st = 9;
  // Copying a symbol onto itself succeeds and adds no record.
  CSHCPY(5, 5, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(cshcmn().count, 18);
  CSHCPY(500, 40, st);
  EXPECT_EQ(st, -1);
  put(41, 1, 1);
  put(41, 2, 2);
  CSHCPY(41, 42, st);
  ASSERT_EQ(st, 0);
  int32_t rec[CSH_WORDS];
  ASSERT_EQ(cshgetC(42, 2, rec), 0);
  EXPECT_EQ(rec[1], 2);
  EXPECT_EQ(cshcpyC(41, 42), 0);  // replaces the earlier copy
  ASSERT_EQ(cshgetC(42, 1, rec), 0);

  // Creating a symbol that exists discards its layers, so the two layers of 41 give way to a
  // single one of type 1 and pattern 0.
  CSHCRE(41, st);
  EXPECT_EQ(st, 0);
  int32_t words[CSH_WORDS];
  EXPECT_EQ(cshgetC(41, 2, words), 1);  // one default layer left
  ASSERT_EQ(cshgetC(41, 1, words), 0);
  cshlayer r = csh_from_words(words);
  EXPECT_EQ(r.type, 1);
  EXPECT_EQ(r.pattern, 0);
  CSHCRE(2000, st);
  EXPECT_EQ(st, 0);

  CSHDEL(41);
  // Deleting a symbol twice, or a number outside the table, must do no harm to the others.
  CSHDEL(41);
  CSHDEL(5000);
  EXPECT_EQ(cshexiC(41), 0);
  CSHFIX();
  EXPECT_EQ(cshexiC(42), 1);
  ASSERT_EQ(cshgetC(42, 2, rec), 0);
}

TEST(ShadeTable, NewKeepsOnlyTheBuiltInFill) {
  CSHINI();
  CSHSCL(2.5f);
  CSHNEW();
  EXPECT_EQ(cshcmn().count, 2);
  EXPECT_EQ(cshexiC(1), 0);
  EXPECT_EQ(cshexiC(1001), 1);
  EXPECT_EQ(cshexiC(1000), 1);
  EXPECT_EQ(VALCSH(1), 0.0f);
  // The scale set by CSHSCL survives CSHNEW, although the current symbol does not.
  EXPECT_EQ(VALCSH(17), 2.5f);
  EXPECT_EQ(VALCSH(3), 0.0f);  // no current symbol
}

TEST(ShadeTable, RampOfInkValues) {
  CSHINI();
  int32_t from[3], to[3];
  clr_pack(clrvalues{-1, 0, 0, 0, 0, 0}, from);
  clr_pack(clrvalues{-1, 32000, 0, 0, 0, 0}, to);
  CSHSYM(7);
  CSHRMP(1, 5, from, to);
  EXPECT_EQ(VALCSH(1), 7.0f);  // the current symbol is given back
  // Five symbols span four steps, so each step is 32000 / 4 = 8000.
  const int expect[] = {0, 8000, 16000, 24000, 32000};
  for (int s = 1; s <= 5; ++s) {
    int32_t rec[CSH_WORDS];
    ASSERT_EQ(cshgetC(s, 1, rec), 0);
    cshlayer r = csh_from_words(rec);
    EXPECT_EQ(r.type, 8) << s;
    EXPECT_EQ(clr_unpack(r.colour).c, expect[s - 1]) << s;
    EXPECT_EQ(clr_unpack(r.colour).pen, -1);
  }
  // Percentage mode, with symbols created on the way.
  clr_pack(clrvalues{-1, 100, 0, 0, 0, 0}, from);
  clr_pack(clrvalues{-1, 0, 0, 0, 0, 3200}, to);
  cshrmpC(50, 3, from, to);
  int32_t rec[CSH_WORDS];
  ASSERT_EQ(cshgetC(51, 1, rec), 0);
  cshlayer r = csh_from_words(rec);
  EXPECT_EQ(r.type, 8);
  // Symbol 51 is halfway from 0 to 3200, hence 1600. Only the percentage moves in this mode: c
  // keeps the 100 of the starting colour although the end colour has 0.
  EXPECT_EQ(clr_unpack(r.colour).pct, 1600);
  EXPECT_EQ(clr_unpack(r.colour).c, 100);
}

TEST(ShadeTable, SettersLayersAndExtents) {
  CSHINI();
  CSHSYM(3);
  CSHLAY(2);  // creates a blank layer 2
  EXPECT_EQ(VALCSH(2), 2.0f);
  EXPECT_EQ(VALCSH(3), 0.0f);  // blank layer type 0
  int32_t rec[CSH_WORDS];
  ASSERT_EQ(cshgetC(3, 2, rec), 0);
  // A blank layer holds a plain 1 in the first colour word, not the 65536 of a packed pen 1.
  EXPECT_EQ(rec[2], 1);
  CSHTYP(2);
  CSHPAT(6);
  EXPECT_EQ(VALCSH(3), 2.0f);
  EXPECT_EQ(VALCSH(4), 6.0f);
  // Layer 0 selects all layers of the current symbol, so the colour set next applies to both.
  CSHLAY(0);
  int32_t clr[3];
  int hst = 0;
  HDWCLR(9, clr, hst);
  CSHTRU(clr);  // both layers
  int32_t got[3] = {};
  CSHGCL(got);
  EXPECT_EQ(got[0], 9 * 65536);
  EXPECT_EQ(VALCSH(5), 9.0f);
  CSHSYM(2000);
  EXPECT_EQ(VALCSH(1), 0.0f);

  cshlayer a;
  a.type = 2;
  a.width[1] = 0.2f;
  a.gap[1] = 0.6f;
  a.offset[1] = 1.0f;
  int32_t w[CSH_WORDS];
  csh_to_words(a, w);
  ASSERT_EQ(cshputC(60, 1, w), 0);
  a.offset[1] = -1.0f;
  csh_to_words(a, w);
  ASSERT_EQ(cshputC(60, 2, w), 0);
  float ext[2];
  int st = 0;
  CSHGSZ(60, ext, st);
  EXPECT_EQ(st, 0);
  // The offset of 1.0 plus half of width and gap, (0.2 + 0.6) / 2 = 0.4, agrees with 1.4. The
  // second layer has the opposite offset and supplies the lower end.
  EXPECT_FLOAT_EQ(ext[0], -1.4f);
  EXPECT_FLOAT_EQ(ext[1], 1.4f);
  CSHGSZ(61, ext, st);
  EXPECT_EQ(st, -1);
  // With no symbol the extent comes back inverted, low end above high end, so it cannot pass for a
  // real range.
  EXPECT_FLOAT_EQ(ext[0], 9.99e27f);
  EXPECT_FLOAT_EQ(ext[1], -9.99e27f);
}

TEST(ShadeTable, BadItemIsFatal) {
  CSHINI();
  // The call runs in a child process, so its exit with code 3 does not end the test program.
  EXPECT_EXIT(VALCSH(30), testing::ExitedWithCode(3), "BAD ITYPE \\(VALCSH\\)");
  EXPECT_EXIT(VALCSH(0), testing::ExitedWithCode(3), "BAD ITYPE");
}

TEST(SymbolWindows, ChangeNoticesFlagMatchingSlots) {
  SYMINI();
  symcmn_t& w = symcmn();
  for (int i = 0; i < SYM_SLOTS; ++i) {
    EXPECT_EQ(w.window[i], -1);
    EXPECT_EQ(w.selected[i], -1);
    w.redraw[i] = 0;
    for (int n = 0; n <= SYM_MAXNUM; ++n) w.position[i][n] = -10.0f;
  }
  w.kind[0] = 2;
  w.kind[1] = 12;
  w.kind[2] = 3;
  // A position of zero or more lists the symbol in that window, while -10 means it is absent; only
  // symbol 4 in slot 0 is listed.
  w.position[0][4] = 0.0f;
  SYMCHG(2, 1200);
  for (int i = 0; i < SYM_SLOTS; ++i) EXPECT_EQ(w.redraw[i], 0);
  SYMCHG(2, 5);  // not listed anywhere
  EXPECT_EQ(w.redraw[0], 0);
  SYMCHG(2, 4);
  EXPECT_EQ(w.redraw[0], 1);
  EXPECT_EQ(w.redraw[1], 0);
  // Number -1 stands for the whole table, so it flags slot 1 although nothing is listed there. It
  // also shows that kind 12 answers to notices for kind 2.
  SYMCHG(2, -1);
  EXPECT_EQ(w.redraw[1], 1);
  EXPECT_EQ(w.redraw[2], 0);
  // Shade table changes reach shade windows.
  CSHINI();
  EXPECT_EQ(w.redraw[2], 1);
  // Kind 0 reaches every slot whatever its kind, and the number is then not checked.
  SYMCHG(0, 5000);
  for (int i = 0; i < SYM_SLOTS; ++i) EXPECT_EQ(w.redraw[i], 1);
  SYMINI();
}

}  // namespace
