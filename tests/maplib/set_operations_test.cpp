// Membership queries with the window pre-selection, and copying, combining,
// deleting and swapping the sets of the temporary selection file.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "maplib/library/session_selection.h"
#include "mapslots/records.h"
#include "projection/prjcmn.h"
#include "maplib/library/mirren.h"
#include "maplib/coverage_fixture.h"
#include "maplib/library/selection.h"
#include "maplib/library/sorted_lists.h"
#include "support/test_support.h"
#include "vkbase/bitsets.h"
#include "vkbase/messages.h"
#include "vkbase/record_files.h"
#include "vkbase/stores.h"
#include "vkfeat/fixtures.h"

namespace {

using testsupport::TempDir;

// Hears the selection release of deleted sets.
struct Releases : MirrenClient {
  // One entry for each release, in order, holding the state word it was told; -1 stands for the
  // clearing of the whole file.
  std::vector<int> told;
  void selection_release(int state) override { told.push_back(state); }
};

// Runs the set operations on small coverages with a known map window. Besides the selection
// itself, the fixture holds global state that must be put back: the map window, the release client
// and the message sink. The helpers make, stored and exists change the current state word and
// leave it changed, so a test that depends on the state sets it again.
class SetOperations : public ::testing::Test {
 protected:
  void SetUp() override {
    mes_set_sink([this](int, const std::string& line) { lines.push_back(line); });
    mirren_client(&releases);
    SELINI();
    PRJCLR(1);  // no display projection
    PRJCLR(2);
    window(0, 0, 0, 0);
  }
  void TearDown() override {
    // The map record outlives the test, so a window or unit left here would cut down the sets of a
    // later one.
    mapcmn() = MapCmn();
    SELEND();
    // The client is a member of this fixture, so the pointer is withdrawn while the member still
    // exists.
    mirren_client(nullptr);
    mes_set_sink(nullptr);
  }
  std::string cover(const std::string& leaf, const std::string& text, int bins = 0) {
    return covfix::load(dir, leaf, text, bins);
  }
  // Store the set of `bits` among 1..total under a state word.
  static void make(const std::string& c, int cls, int state, const std::set<int>& bits, int total = 5) {
    // SELRD2 takes no state argument and files the set under the current word, so the state must
    // be set first.
    selcmn().state = state;
    int st = 0;
    SELRD2(c.data(), int(c.size()), cls, " ", 1, total, st);
    ASSERT_EQ(st, 0);
    // A new set with a known total starts with its bits on, so they are cleared before the wanted
    // ones are set. The count is then kept by hand, and SELWRT makes both permanent.
    BITCLR(selcmn().bits);
    for (int b : bits) BITSET(selcmn().bits, b, 1);
    selcmn().selected = int(bits.size());
    SELWRT();
  }
  // The map window being drawn, in map units (drawing units 0).
  static void window(double x1, double y1, double x2, double y2) {
    MapSlot& m = mapcmn().cur();
    m.units = 0;
    m.window[0] = x1, m.window[1] = y1, m.window[2] = x2, m.window[3] = y2;
  }
  struct Counts {
    int selected = -1, total = -1;
  };
  // A negative class asks for the same set cut down to the map window: -1 for points, -4 for
  // nodes.
  static Counts mem(const std::string& c, int cls) {
    Counts n;
    SELMEM(c.data(), int(c.size()), cls, " ", 1, n.selected, n.total);
    return n;
  }
  // The features SELNXT gives, up to `limit` of them.
  static std::vector<int> walk(int limit = 10) {
    std::vector<int> out;
    // The -1 starts the walk and 0 ends it. The limit is needed because with no set every feature
    // counts as selected, and the walk would run on past the coverage.
    for (int f = -1, i = 0; i < limit; ++i) {
      SELNXT(f);
      if (f == 0) break;
      out.push_back(f);
    }
    return out;
  }
  // The stored set under a state word, as SELMEM makes it current.
  static std::set<int> stored(const std::string& c, int cls, int state) {
    selcmn().state = state;
    Counts n = mem(c, cls);
    std::set<int> s;
    // The -1 cannot be a feature number, so a missing set stays distinct from an empty one.
    if (n.total == 0) return {-1};  // no such set
    for (int f : walk(100))
      if (f <= n.total) s.insert(f);
    return s;
  }
  static bool exists(const std::string& c, int cls, int state) {
    selcmn().state = state;
    int s = 0, t = 0, found = 0;
    SELDSC(c.data(), int(c.size()), cls, " ", 1, s, t, found);
    return found == 1;
  }
  // Delete the stored records of the current set behind the selection's back.
  static void drop_records() {
    int st = 0;
    // Each set takes three records, so set 1 has records 1 to 3 and set 2 has 4 to 6. The bits in
    // memory are untouched, which lets a test tell a reread from a reuse.
    for (int r = 3 * selcmn().index - 2; r <= 3 * selcmn().index; ++r) VDELR(selcmn().file, r, st);
  }
  TempDir dir{"setops"};
  std::vector<std::string> lines;
  Releases releases;
  const std::string points = "COVERAGE\nLAB 1 0 0 0\nLAB 2 0 5 5\nLAB 3 0 9 9\nLAB 4 0 3 7\nLAB 5 0 7 3\n"
                             "BND 0 0 10 10\n";
};

TEST_F(SetOperations, MissingAndStoredSetsThroughTheQueries) {
  std::string c = cover("pts", points);
  Counts n = mem(c, 1);
  // With no stored set both counts are 0, yet every feature counts as selected. A caller has to
  // look at the total to tell this from an empty selection.
  EXPECT_EQ(n.selected, 0);
  EXPECT_EQ(n.total, 0);
  for (int f : {1, 7, 100000}) EXPECT_EQ(QSELCT(f), 1);
  EXPECT_EQ(walk(3), (std::vector<int>{1, 2, 3}));  // the caller stops at its own count

  make(c, 1, 0, {2, 4});
  n = mem(c, 1);
  EXPECT_EQ(n.selected, 2);
  EXPECT_EQ(n.total, 5);
  EXPECT_EQ(walk(), (std::vector<int>{2, 4}));
  EXPECT_EQ(QSELCT(2), 1);
  EXPECT_EQ(QSELCT(3), 0);
  int bits = 0;
  SELBIT(bits);
  // SELBIT gives the handle of the current set itself, not a copy, so the caller must not close
  // it.
  EXPECT_EQ(bits, selcmn().bits);

  // After SELCL1 of the current set every feature counts as selected.
  int st = 99;
  SELCL1(c.data(), int(c.size()), 1, " ", 1, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(QSELCT(3), 1);
  SELCL1(c.data(), int(c.size()), 1, " ", 1, st);
  // The first call removed the stored set, so the second finds nothing to delete and says so with
  // -1. For a bad class the status is 0 and the refusal shows in the message alone.
  EXPECT_EQ(st, -1);
  SELCL1(c.data(), int(c.size()), 100, " ", 1, st);
  EXPECT_EQ(st, 0);
  EXPECT_NE(lines.back().find("Invalid feature class code (SELCL1)"), std::string::npos);
}

TEST_F(SetOperations, WindowPreselectionIsKeptWhileTheWindowStays) {
  // The map window is the point (0, 0): only point 1 can lie in it.
  std::string c = cover("pts", points, 1);
  make(c, 1, 0, {1, 2, 3, 4, 5});
  Counts n = mem(c, 1);
  EXPECT_EQ(n.selected, 5);
  drop_records();  // a second read would no longer find the set
  // This works without the records because the whole set is still in memory and is cut down there,
  // from 5 to 1. The total keeps counting the coverage's features.
  n = mem(c, -1);
  EXPECT_EQ(n.selected, 1);
  EXPECT_EQ(n.total, 5);
  EXPECT_EQ(walk(), std::vector<int>{1});
  n = mem(c, -1);
  EXPECT_EQ(n.selected, 1);
  EXPECT_EQ(selcmn().window, 1);
  // The bits in memory are now the cut ones, so the whole set has to come from the file, where its
  // records are gone.
  n = mem(c, 1);  // the whole set again: read, and gone
  EXPECT_EQ(n.selected, 0);
  EXPECT_EQ(n.total, 0);
}

TEST_F(SetOperations, NodePreselectionTestsEveryNode) {
  std::string c = cover("net",
                        "COVERAGE\nARC 1 1 2 0 0\n0 0\n5 5\nEND\nARC 2 3 4 0 0\n6 6\n9 9\nEND\nBND 0 0 10 10\n"
                        "TABLE .NAT\nITEM ARC# 4 5 5 0\nROW 1\nROW 1\nROW 2\nROW 2\n",
                        2);
  // No node set is stored, so one holding all four nodes is made for the test and then cut down.
  // Node 1 at (0, 0) is the one inside the window.
  Counts n = mem(c, -4);
  EXPECT_EQ(n.selected, 1);
  EXPECT_EQ(n.total, 4);
  EXPECT_EQ(QSELCT(1), 1);
  EXPECT_EQ(QSELCT(2), 0);
  EXPECT_FALSE(exists(c, 4, 0));  // the set made for the test is gone again
  // A window over 65 % of the extent tests nothing; one of 65 % does.
  window(0, 0, 6.5, 10);
  n = mem(c, -4);
  // The window is 65 of the extent's 100 square units, so the nodes are tested. Those at (0, 0),
  // (5, 5) and (6, 6) lie inside; (9, 9) does not.
  EXPECT_EQ(n.selected, 3);
  EXPECT_EQ(n.total, 4);
  window(0, 0, 6.6, 10);
  n = mem(c, -4);
  EXPECT_EQ(n.selected, 0);  // no set, not cut down: every node counts
  EXPECT_EQ(n.total, 0);
  // Node 4 lies outside this window of 66 %, but it counts as selected because no cut was made.
  EXPECT_EQ(QSELCT(4), 1);
  // Drawn in page units the window does not apply.
  window(0, 0, 0, 0);
  mapcmn().cur().units = 1;
  EXPECT_EQ(mem(c, -4).total, 0);
}

TEST_F(SetOperations, SortedDrawListGivesItsOrder) {
  std::string c = cover("pts", points);
  make(c, 1, 0, {1, 2, 3, 4, 5});
  brsrt_t& b = brsrt();
  int st = 0;
  MEMCRE(b.keys, 1, st);
  MEMCRE(b.dir, BRS_ENTRY_WORDS, st);
  const int32_t keys[] = {3, 1, 4};
  // Store records count from 1, so the keys fill records 1 to 3. The entry below must agree: first
  // 1, count 3, next free 4.
  for (int i = 0; i < 3; ++i) MEMPUT(b.keys, i + 1, &keys[i], st);
  // The list is matched to a set by name and class, so the name has to be in the form sel_set_name
  // gives it.
  std::memcpy(b.name, sel_set_name(c.data(), int(c.size()), 1).data(), 128);
  b.cls = 1;
  b.entries = 1;
  b.first = 1;
  b.count = 3;
  b.next_free = 4;
  b.time = INT_MAX;
  Counts n = mem(c, 1);
  EXPECT_EQ(n.selected, 4);
  EXPECT_EQ(n.total, 3);
  EXPECT_EQ(walk(), (std::vector<int>{3, 1, 4}));
  // The bit is cleared in memory and not stored. The walk then leaves out feature 1, so the list
  // gives the order while the bits still decide membership.
  BITSET(selcmn().bits, 1, 0);
  mem(c, 1);
  EXPECT_EQ(walk(), (std::vector<int>{3, 4}));
}

TEST_F(SetOperations, JoinByOpcodeAndPresence) {
  std::string c = cover("pts", points);
  const std::set<int> all = {1, 2, 3, 4, 5}, none;
  const std::set<int> A = {1, 2}, B = {2, 3};
  // Opcode 1 is the intersection, 2 the union, 3 the symmetric difference and 4 the first set
  // without the second. A missing set counts as every feature, except under opcode 3, where it
  // counts as empty. So opcode 4 with B alone gives 1 to 5 without {2, 3}, which is {1, 4, 5}.
  struct Case {
    int opcode;
    bool a, b;
    std::set<int> result;
  } cases[] = {
      {1, false, false, all}, {1, false, true, B}, {1, true, false, A}, {1, true, true, {2}},
      {2, false, false, all}, {2, false, true, all}, {2, true, false, all}, {2, true, true, {1, 2, 3}},
      {3, false, false, none}, {3, false, true, B}, {3, true, false, A}, {3, true, true, {1, 3}},
      {4, false, false, none}, {4, false, true, {1, 4, 5}}, {4, true, false, none}, {4, true, true, {1}},
  };
  for (const auto& t : cases) {
    // The result of the last case under state 3 has to go as well, or a join that stored nothing
    // could pass on it.
    SELCLR();
    if (t.a) make(c, 1, 1, A);
    if (t.b) make(c, 1, 2, B);
    // A state that is neither input nor result shows that SELJOIN puts the caller's word back.
    selcmn().state = 7;
    int st = 99;
    SELJOIN(c.data(), int(c.size()), 1, " ", 1, t.opcode, 1, 2, 3, st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(selcmn().state, 7);
    std::set<int> got = stored(c, 1, 3);
    EXPECT_EQ(got, t.result) << t.opcode << t.a << t.b;
  }
  mes_set_sink(nullptr);
  int st = 0;
  EXPECT_EXIT(SELJOIN(c.data(), int(c.size()), 5, " ", 1, 1, 1, 2, 3, st), testing::ExitedWithCode(3),
              "5 is not a recognized feature class code");
  EXPECT_EXIT(SELJOIN(c.data(), int(c.size()), 1, " ", 1, 7, 1, 2, 3, st), testing::ExitedWithCode(3),
              "7 is not a recognized opcode");
}

TEST_F(SetOperations, CopyAndDeleteTellTheRelease) {
  std::string c = cover("pts", points), d = cover("more", points);
  make(c, 1, 1, {2, 4});
  SELCPY(c.data(), int(c.size()), 1, " ", 1, 1, 2);
  EXPECT_EQ(stored(c, 1, 2), (std::set<int>{2, 4}));
  // A missing source deletes the destination.
  make(d, 1, 2, {1});
  SELCPY(d.data(), int(d.size()), 1, " ", 1, 1, 2);
  EXPECT_FALSE(exists(d, 1, 2));
  // The one release comes from the deleted destination; the copy that succeeded before it told
  // nothing.
  EXPECT_EQ(releases.told, std::vector<int>{2});

  releases.told.clear();
  make(c, 1, 0, {1});
  make(c, 2, 0, {1});
  make(d, 1, 0, {1});
  SELCLS(0);  // sets of the default word: the release hears nothing
  EXPECT_TRUE(releases.told.empty());
  EXPECT_FALSE(exists(c, 1, 0) || exists(c, 2, 0) || exists(d, 1, 0));
  EXPECT_TRUE(exists(c, 1, 1));
  make(d, 1, 3, {1});
  make(d, 2, 3, {1});
  SELCLC(d.data(), int(d.size()));
  // Both sets of this coverage were held under state 3, and the release is told once for each of
  // them.
  EXPECT_EQ(releases.told, (std::vector<int>{3, 3}));
  EXPECT_TRUE(exists(c, 1, 2));
  releases.told.clear();
  SELCLR();
  // Clearing everything is told once with -1, not set by set. With the file gone no set is left,
  // so the current bits are all on again.
  EXPECT_EQ(releases.told, std::vector<int>{-1});
  EXPECT_EQ(selcmn().file, 0);
  EXPECT_EQ(BITGET(selcmn().bits, 12345), 1);
}

TEST_F(SetOperations, SwapTemporaryFiles) {
  std::string c = cover("pts", points);
  make(c, 1, 0, {2});
  char old[SEL_NAMELEN];
  int st = 99;
  // A record file of 3n + 1 records is not a selection file.
  std::string odd = (dir / "odd").string();
  int f = 0, rec = 0;
  VCREAT(f, odd.data(), int(odd.size()), -1, 2, 1, 2, 0, st);
  const int32_t w[1] = {0};
  // A set takes three records, so four cannot form whole sets. The refusal comes before the held
  // file is given up, which is why the set of c is still found.
  for (int i = 0; i < 4; ++i) VWRITE(f, w, 1, rec, st);
  VCLOSE(f);
  SELSWP(odd.data(), int(odd.size()), old, SEL_NAMELEN, st);
  EXPECT_EQ(st, -2);
  EXPECT_TRUE(exists(c, 1, 0));
  std::string missing = (dir / "missing").string();
  SELSWP(missing.data(), int(missing.size()), old, SEL_NAMELEN, st);
  EXPECT_EQ(st, -1);

  // A blank name swaps in no file at all. The old file is closed and its name returned, padded
  // with blanks that must be trimmed before it can be used as a path.
  SELSWP(" ", 1, old, SEL_NAMELEN, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(selcmn().file, 0);
  EXPECT_FALSE(exists(c, 1, 0));
  std::string kept(old, SEL_NAMELEN);
  kept.erase(kept.find_last_not_of(' ') + 1);
  ASSERT_TRUE(std::filesystem::exists(kept));  // closed, not deleted
  SELSWP(kept.data(), int(kept.size()), old, SEL_NAMELEN, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(stored(c, 1, 0), std::set<int>{2});
}

}  // namespace

namespace {

// The selection commands of libscript end to end.
TEST(SelectionScript, BoxJoinCopyDeleteAndSwap) {
  TempDir dir("selscript");
  std::string c = covfix::load(dir, "pts", "COVERAGE\nLAB 1 0 0 0\nLAB 2 0 5 5\nLAB 3 0 9 9\nBND 0 0 10 10\n");
  // State 0 holds {2, 3} and state 1 holds {1, 2}. They are joined into state 2 and copied to
  // state 3, where the set is deleted twice. The swap then leaves the session without a file.
  testsupport::write_file(dir / "script",
                          "selbox " + c + " 1 - 2 4 4 10 10\n"
                          "qselct 1\n"
                          "selsta 1\nselbox " + c + " 1 - -2 -1 -1 6 6\n"
                          "selsta 0\nseljoin " + c + " 1 - 3 0 1 2\n"
                          "selsta 2\nselmem " + c + " 1 -\n"
                          "selcpy " + c + " 1 - 2 3\nselsta 3\nselmem " + c + " 1 -\n"
                          "selcl1 " + c + " 1 -\nselcl1 " + c + " 1 -\n"
                          "selsta 0\nselswp -\nselmem " + c + " 1 -\nselclr\n");
  auto r = testsupport::run({testsupport::bin("libscript").string(), (dir / "script").string()}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string p = "selbox " + c + ": ", m = "selmem " + c + ": ";
  const std::vector<std::string> want = {
      p + "status 0 selected 2 total 3 bits 2 3",
      "qselct 1: 0",
      p + "status 0 selected 2 total 3 bits 1 2",
      "seljoin " + c + ": status 0",
      m + "selected 2 total 3 walk 1 3",  // {2, 3} symmetric difference {1, 2}
      "selcpy " + c + ": done",
      m + "selected 2 total 3 walk 1 3",
      "selcl1 " + c + ": status 0",
      "selcl1 " + c + ": status -1",
  };
  std::vector<std::string> got;
  std::istringstream out(r.out);
  for (std::string line; std::getline(out, line);)
    if (line.rfind("selsta", 0) != 0) got.push_back(line);
  // Three more lines are needed after the compared ones, and checking this first keeps the
  // indexing below within range.
  ASSERT_GE(got.size(), want.size() + 3) << r.out;
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]);
  // The swapped-out file is handed back by name; without a file no set is found.
  const std::string& swap = got[want.size()];
  ASSERT_EQ(swap.rfind("selswp -: status 0 old /", 0), 0u) << swap;
  std::string old = swap.substr(swap.find(" old ") + 5);
  EXPECT_TRUE(std::filesystem::exists(old));
  // Swapping a file out leaves it on disk with no session to delete it, so the test does.
  std::filesystem::remove(old);
  EXPECT_EQ(got[want.size() + 1], m + "selected 0 total 0 walk");
}

}  // namespace
