// Selected sets, the temporary selection file, the host's set lookup and the
// feature library's selection call-backs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/run.h"
#include "startup/run/call_slots.h"
#include "maplib/library/session_selection.h"
#include "maplib/library/selection.h"
#include "support/test_support.h"
#include "vkbase/bitsets.h"
#include "vkbase/calltable.h"
#include "vkbase/messages.h"
#include "vkbase/record_files.h"

namespace {

using testsupport::TempDir;

// Exercises the library that keeps selected sets in a temporary file, with one of them current in
// the shared record selcmn(). The tests make a set current with SELRD2 or SELSET, change its bits
// and counts in selcmn(), store it with SELWRT, and read the outcome back through the numbered
// options of VALSEL. That state is global to the process, so each test runs between SELINI and
// SELEND. Messages pass through a sink into lines, where refusals are recognized by their text.
// The later tests reach the same state through call table slots and check the fatal exit on a bad
// option code.
class Selection : public ::testing::Test {
 protected:
  void SetUp() override {
    mes_set_sink([this](int, const std::string& line) { lines.push_back(line); });
    SELINI();
  }
  void TearDown() override {
    SELEND();
    // The sink's lambda holds this fixture's address, so it must be gone before the object is
    // destroyed.
    mes_set_sink(nullptr);
  }
  // Make a coverage set current (class 2 by default) with `count` features.
  int read(const std::string& name, int count, int cls = 2, const std::string& sub = " ") {
    // SELRD2 leaves the status alone when it refuses a class, so starting from 99 keeps an
    // unwritten status from passing for the success value 0.
    int st = 99;
    SELRD2(name.data(), int(name.size()), cls, sub.data(), int(sub.size()), count, st);
    return st;
  }
  std::string cover(const std::string& leaf) { return (dir / leaf).string(); }
  TempDir dir{"selection"};
  std::vector<std::string> lines;
};

TEST_F(Selection, NewSetsAreEmptyOrWhollySelected) {
  const selcmn_t& s = selcmn();
  EXPECT_EQ(s.file, 0);  // made on demand
  EXPECT_EQ(VALSEL(5), 1);
  EXPECT_EQ(VALSEL(7), 1);
  // A count of -1 gives no feature total, so the new set starts with total 0 and no bits. A real
  // count, like the 25 for rivers below, starts with bits 1 to 25 on.
  ASSERT_EQ(read(cover("roads"), -1), 0);
  EXPECT_NE(s.file, 0);
  EXPECT_EQ(VALSEL(2), 0);
  EXPECT_EQ(VALSEL(1), 0);
  EXPECT_EQ(VALSEL(9), 1);
  EXPECT_EQ(VALSEL(6), 1);
  EXPECT_EQ(BITNXT(s.bits, 1), 0);

  ASSERT_EQ(read(cover("rivers"), 25), 0);
  EXPECT_EQ(VALSEL(2), 25);
  EXPECT_EQ(VALSEL(1), 25);
  EXPECT_EQ(VALSEL(9), 2);
  EXPECT_EQ(BITCNT(s.bits, 25), 25);
  EXPECT_EQ(VALSEL(3), 2);

  // Back to rivers after changing its selection: the stored count stays,
  // the caller's count becomes the total.
  BITSET(s.bits, 4, 0);
  // BITSET changes the bit but not the count, so the count is lowered by hand from 25 to 24.
  // SELWRT must then store both before roads is read, because reading another set replaces the
  // current one in memory.
  selcmn().selected = 24;
  SELWRT();
  ASSERT_EQ(read(cover("roads"), -1), 0);
  ASSERT_EQ(read(cover("rivers"), 30), 0);
  EXPECT_EQ(VALSEL(2), 24);
  EXPECT_EQ(VALSEL(1), 30);
  EXPECT_EQ(BITGET(s.bits, 4), 0);
  EXPECT_EQ(BITGET(s.bits, 5), 1);
  EXPECT_EQ(VALSEL(6), 2);

  char text[128];
  int value = -1;
  // Option 11 is a text option: it fills the buffer with the set's name and gives the value 0. A
  // numeric option such as 2 does the reverse and blanks the text. The text is compared by length
  // because it is padded with blanks.
  VALSEL2(11, value, text, 128);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(std::string(text, cover("rivers").size()), cover("rivers"));
  VALSEL2(2, value, text, 128);
  EXPECT_EQ(value, 24);
  EXPECT_EQ(text[0], ' ');
}

TEST_F(Selection, BadClassChangesNothing) {
  ASSERT_EQ(read(cover("roads"), 10), 0);
  int st = 77;
  std::string n = cover("other");
  SELRD2(n.data(), int(n.size()), 100, " ", 1, 5, st);
  // The status still holds 77, so a caller that did not preset it could not tell the refusal from
  // it. The current set also stays: the total is still the 10 of roads.
  EXPECT_EQ(st, 77);
  EXPECT_EQ(lines.back(), "Error: Invalid feature class code (SELRD2)");
  EXPECT_EQ(VALSEL(1), 10);
  int sel = -1, tot = -1;
  SELSHW(n.data(), int(n.size()), " ", 1, 100, sel, tot);
  EXPECT_EQ(lines.back(), "Error: Invalid feature class code (SELSHW)");
  int bits = 0;
  RBMLM0(n.data(), int(n.size()), 120, " ", 1, bits, st);
  EXPECT_EQ(lines.back(), "Error: Invalid feature class code (RBMLM0)");
  EXPECT_EQ(bits, 0);
}

TEST_F(Selection, LookupIsCircularAndKeyedByStateAndSubclass) {
  for (int i = 1; i <= 5; ++i) ASSERT_EQ(read(cover("c" + std::to_string(i)), i * 10), 0);
  // Start at set 3 and find set 2.
  selcmn().index = 3;
  std::string n = cover("c2");
  int sel = 0, tot = 0, found = 0;
  int state[1] = {0};
  SELSEK(n.data(), int(n.size()), 2, " ", 1, state, sel, tot, found);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(tot, 20);
  // The search runs from 3 through 4 and 5, wraps to 1 and ends at 2. SELSEK makes the set it
  // finds the current number, which SELDSC further down does not.
  EXPECT_EQ(VALSEL(9), 2);
  // Same coverage and class under another state word: a separate set.
  SELSTA(7);
  ASSERT_EQ(read(cover("c2"), 3), 0);
  EXPECT_EQ(VALSEL(9), 6);
  state[0] = 0;
  // The state passed in decides the match, not the one held in selcmn(), which is 7 here. State 0
  // therefore still finds the first c2 with its total of 20.
  SELSEK(n.data(), int(n.size()), 2, " ", 1, state, sel, tot, found);
  EXPECT_EQ(tot, 20);
  state[0] = 7;
  SELSEK(n.data(), int(n.size()), 2, " ", 1, state, sel, tot, found);
  EXPECT_EQ(tot, 3);
  EXPECT_EQ(VALSEL(9), 6);
  // SELDSC keeps the current set number.
  selcmn().index = 1;
  SELSTA(0);
  SELDSC(n.data(), int(n.size()), 2, " ", 1, sel, tot, found);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(tot, 20);
  EXPECT_EQ(VALSEL(9), 1);
  // Subclass counts for annotation, not for arcs.
  ASSERT_EQ(read(cover("c1"), 4, 6, "towns"), 0);
  SELDSC(cover("c1").data(), int(cover("c1").size()), 6, "rivers", 6, sel, tot, found);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(tot, 0);
  SELDSC(cover("c1").data(), int(cover("c1").size()), 6, "towns", 5, sel, tot, found);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(tot, 4);
  // The subclass "any" was never stored, yet the arc set of c1 is found with its total of 10,
  // since class 2 ignores the subclass.
  SELDSC(cover("c1").data(), int(cover("c1").size()), 2, "any", 3, sel, tot, found);
  EXPECT_EQ(tot, 10);
  int none = 0;
  SELSHW(cover("zz").data(), int(cover("zz").size()), " ", 1, 2, sel, none);
  EXPECT_EQ(sel, 0);
  EXPECT_EQ(none, 0);
}

TEST_F(Selection, TemporaryFileThatCannotBeMade) {
  const char* old = std::getenv("TMPDIR");
  // The value is copied because changing the environment may invalidate the pointer getenv
  // returned.
  std::string saved = old ? old : "";
  setenv("TMPDIR", (dir / "missing" / "deeper").c_str(), 1);
  int st = 0;
  std::string n = cover("roads");
  SELRD2(n.data(), int(n.size()), 2, " ", 1, 5, st);
  EXPECT_EQ(st, -1);
  EXPECT_EQ(lines.back(), "Error: Cannot create temporary selection file.");
  EXPECT_EQ(selcmn().file, 0);
  // The variable belongs to the whole process, so it is put back before the retry; the same call
  // then succeeds, showing that the failure left nothing behind that blocks a new file.
  if (old)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
  SELRD2(n.data(), int(n.size()), 2, " ", 1, 5, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(VALSEL(1), 5);
}

TEST_F(Selection, EmptyFileFindsNothing) {
  int sel = 5, tot = 5, found = 5, state[1] = {0};
  SELSEK("x", 1, 2, " ", 1, state, sel, tot, found);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(sel + tot, 0);
}

TEST_F(Selection, SetOfOneFeatureAndSetFromBits) {
  ASSERT_EQ(read(cover("a"), 8), 0);
  ASSERT_EQ(read(cover("b"), 9), 0);
  int32_t before[SEL_HEADER_WORDS];
  int n = 0, st = 0;
  // Record 1 is the header of set 1, here a. It is read before and after c is added to show that
  // storing a new set leaves the earlier header as it was.
  VREADR(selcmn().file, 1, before, SEL_HEADER_WORDS, n, st);
  std::string c = cover("c");
  // With no bit set given, the number is the one selected feature. A new set has no other total to
  // go by, so 12 becomes the total and the next feature as well.
  SELSET(c.data(), int(c.size()), 1, " ", 1, 12, 0);
  EXPECT_EQ(VALSEL(9), 3);
  EXPECT_EQ(VALSEL(1), 12);
  EXPECT_EQ(VALSEL(2), 1);
  EXPECT_EQ(VALSEL(7), 12);
  EXPECT_EQ(VALSEL(8), 6);
  int32_t after[SEL_HEADER_WORDS];
  VREADR(selcmn().file, 1, after, SEL_HEADER_WORDS, n, st);
  EXPECT_EQ(std::vector<int32_t>(before, before + 40), std::vector<int32_t>(after, after + 40));

  int mine = 0;
  BITCRE(mine, st);
  BITSET(mine, 2, 1);
  BITSET(mine, 5, 1);
  BITSET(mine, 40, 1);  // beyond the total: not counted
  std::string a = cover("a");
  // A given bit set takes the place of the single feature. The set a already exists with total 8,
  // so of bits 2, 5 and 40 two are counted.
  SELSET(a.data(), int(a.size()), 2, " ", 1, 0, mine);
  EXPECT_EQ(VALSEL(9), 1);
  EXPECT_EQ(VALSEL(2), 2);
  EXPECT_EQ(VALSEL(1), 8);
  // A copy of the set's bits without making it current.
  ASSERT_EQ(read(cover("b"), -1), 0);
  int copy = 0;
  RBMLM0(a.data(), int(a.size()), 2, " ", 1, copy, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(BITNXT(copy, 1), 2);
  EXPECT_EQ(BITNXT(copy, 3), 5);
  EXPECT_EQ(VALSEL(9), 2);
  // RBMLM0 hands over a bit set that the caller owns and must close; closing it does not touch the
  // stored set.
  BITCLS(copy);
  // An unknown set gives every bit.
  std::string z = cover("z");
  RBMLM0(z.data(), int(z.size()), 2, " ", 1, copy, st);
  EXPECT_EQ(BITCNT(copy, 1000), 1000);
  BITCLS(copy);
  // SELUBM: a caller's bits and counts.
  SELUBM(z.data(), int(z.size()), 2, " ", 1, mine, 3, 40);
  // SELUBM takes the caller's counts as given: 3 bits of a total of 40, so bit 40 now lies inside
  // the set.
  EXPECT_EQ(VALSEL(2), 3);
  EXPECT_EQ(VALSEL(1), 40);
  EXPECT_EQ(BITGET(selcmn().bits, 40), 1);
  BITCLS(mine);
}

TEST_F(Selection, SaveAndRestoreTheCurrentSet) {
  ASSERT_EQ(read(cover("a"), 8), 0);
  // The next feature is set to a value that reading b would not leave, so finding 4 again proves
  // that SELRST brings back this field too.
  selcmn().next = 4;
  int32_t buf[SEL_SAVE_WORDS];
  SELSAV(buf);
  ASSERT_EQ(read(cover("b"), 3), 0);
  SELRST(buf);
  EXPECT_EQ(VALSEL(9), 1);
  EXPECT_EQ(VALSEL(1), 8);
  EXPECT_EQ(VALSEL(7), 4);
  char text[128];
  int v = 0;
  VALSEL2(11, v, text, 128);
  EXPECT_EQ(std::string(text, cover("a").size()), cover("a"));
}

TEST_F(Selection, CountTexts) {
  // A total of 0 with nothing selected reads as ALL. A total of -1 drops the "of" part, and a
  // negative count then gives the features left out, so -3 reads "ALL but 3". The subclass is
  // written in lower case.
  struct Case {
    int cls, sel, total;
    const char* sub;
    const char* text;
  } cases[] = {
      {2, 5, 10, " ", "roads arcs : 5 of 10 selected."},
      {2, 0, 0, " ", "roads arcs : ALL selected."},
      {1, 4, -1, " ", "roads points : 4 selected."},
      {3, -3, -1, " ", "roads polys : ALL but 3 selected."},
      {6, 2, 9, "TOWNS", "roads annotation.towns : 2 of 9 selected."},
      {8, 0, 0, "BUS", "roads route.bus : ALL selected."},
      {0, 1, 2, " ", "roads records : 1 of 2 selected."},
  };
  for (const Case& c : cases) {
    char text[80];
    SELMS2("roads", 5, c.cls, c.sub, int(std::string(c.sub).size()), c.sel, c.total, text, 80);
    EXPECT_EQ(std::string(text, 80).substr(0, std::string(c.text).size()), c.text);
    EXPECT_EQ(text[std::string(c.text).size()], ' ');
  }
  lines.clear();
  SELMSG("roads", 5, 2, " ", 1, 1, 2);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "roads arcs : 1 of 2 selected.");
  SELGAG(1);
  EXPECT_EQ(VALSEL(5), 0);
  SELMSG("roads", 5, 2, " ", 1, 1, 2);
  EXPECT_EQ(lines.size(), 1u);
  EXPECT_EQ(SELOPR(4), 4);
  EXPECT_EQ(VALSEL(8), 4);
}

TEST_F(Selection, TableSelectionsThroughFeatureSlots) {
  // The slots are filled by this registration, so it has to come before they are looked up.
  ASSERT_EQ(reg_base_feat_calls(), 0);
  using Gib = void (*)(const char*, int, const char*, int, const char*, int, int*);
  using Val = int (*)(const int&);
  using Sta = void (*)(const int&);
  Gib gib = call_slot<Gib>(CallTable::Feature, 4);
  Val val = call_slot<Val>(CallTable::Feature, 2);
  Sta sta = call_slot<Sta>(CallTable::Feature, 3);
  ASSERT_TRUE(gib && val && sta);

  // A table set: name dir!owner!table.
  std::string tdir = (dir / "info").string();
  std::string tname = tdir + "!!PARCELS.DAT";
  int st = 0, bits = 0;
  BITCRE(bits, st);
  BITSET(bits, 3, 1);
  BITSET(bits, 9, 1);
  SELSET(tname.data(), int(tname.size()), 0, " ", 1, 0, bits);
  // The caller's bits are closed at once; the lookup below still finds 3 and 9, so the set keeps
  // its own copy.
  BITCLS(bits);
  // A coverage set whose attribute table is asked for by its table name.
  std::string cov = cover("roads");
  SELSET(cov.data(), int(cov.size()), 2, " ", 1, 7, 0);
  ASSERT_EQ(read(cover("other"), 5), 0);  // something else current
  EXPECT_EQ(val(9), 3);

  int got = 0;
  gib("PARCELS.DAT", 11, tdir.data(), int(tdir.size()), " ", 1, &got);
  ASSERT_NE(got, 0);
  EXPECT_EQ(BITNXT(got, 1), 3);
  EXPECT_EQ(BITNXT(got, 4), 9);
  EXPECT_EQ(BITNXT(got, 10), 0);
  EXPECT_EQ(val(9), 3);  // current set number restored
  BITCLS(got);

  // The table name is matched to the arc set through the coverage's name and the class, which
  // gives feature 7.
  gib("ROADS.AAT", 9, cov.data(), int(cov.size()), " ", 1, &got);
  ASSERT_NE(got, 0);
  EXPECT_EQ(BITNXT(got, 1), 7);
  BITCLS(got);

  // The current selection's own table is answered from memory.
  SELSET(tname.data(), int(tname.size()), 0, " ", 1, 4, 0);
  BITSET(selcmn().bits, 6, 1);  // in memory only
  gib("PARCELS.DAT", 11, tdir.data(), int(tdir.size()), " ", 1, &got);
  ASSERT_NE(got, 0);
  EXPECT_EQ(BITNXT(got, 1), 4);
  EXPECT_EQ(BITNXT(got, 5), 6);
  BITCLS(got);

  // The handle still holds the closed value from before, so 0 here means that the call cleared it
  // for an unknown table.
  gib("NONE.DAT", 8, tdir.data(), int(tdir.size()), " ", 1, &got);
  EXPECT_EQ(got, 0);
  sta(12);
  EXPECT_EQ(val(4), 12);
}

TEST_F(Selection, IllegalOptionIsFatal) {
  // The expected text is matched against the standard error of the child process, so the sink must
  // not catch it first.
  mes_set_sink(nullptr);
  CALL_SetCall(BASE_Call(65, nullptr), 65, nullptr);  // no exit handler: the run ends with 3
  EXPECT_EXIT(VALSEL(10), testing::ExitedWithCode(3), "Illegal option code: 10");
  int v = 0;
  char t[8];
  EXPECT_EXIT(VALSEL2(14, v, t, 8), testing::ExitedWithCode(3), "VALSEL2");
}

}  // namespace
