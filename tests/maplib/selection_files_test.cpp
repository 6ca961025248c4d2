// Selection files: sets written and read back, merged with the held sets by
// each mode, and skipped when their coverage no longer fits them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "maplib/coverage_fixture.h"
#include "maplib/library/group_rules.h"
#include "maplib/library/selection.h"
#include "support/test_support.h"
#include "vkbase/bitsets.h"
#include "maplib/library/selection_forms.h"
#include "vkbase/messages.h"
#include "vkbase/record_files.h"
#include "vkbase/stores.h"
#include "vkfeat/fixtures.h"

namespace {

using testsupport::TempDir;

const char* kArcs =
    "COVERAGE\nARC 1 1 2 0 0\n0 0\n1 0\nEND\nARC 2 2 3 0 0\n1 0\n2 0\nEND\nARC 3 3 4 0 0\n2 0\n3 0\nEND\n"
    "ARC 4 4 5 0 0\n3 0\n4 0\nEND\nBND 0 0 4 1\n";
const char* kPoints = "COVERAGE\nLAB 1 0 0 0\nLAB 2 0 1 1\nLAB 3 0 2 2\nBND 0 0 2 2\n";

class SelectionFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    mes_set_sink([this](int, const std::string& line) { lines.push_back(line); });
    SELINI();
    arcs = covfix::load(dir, "arcs", kArcs);
    points = covfix::load(dir, "points", kPoints);
    file = (dir / "saved.sel").string();
  }
  void TearDown() override {
    SELEND();
    mes_set_sink(nullptr);
  }
  // Make the set of a coverage's class hold exactly `bits`.
  static void hold(const std::string& c, int cls, int count, const std::set<int>& bits) {
    int st = 0;
    SELRD2(c.data(), int(c.size()), cls, " ", 1, count, st);
    ASSERT_EQ(st, 0);
    selcmn_t& s = selcmn();
    BITCLR(s.bits);
    for (int f : bits) BITSET(s.bits, f, 1);
    s.selected = int(bits.size());
    SELWRT();
  }
  // The stored set's features, or nullopt-like {-1} when there is none.
  static std::set<int> stored(const std::string& c, int cls) {
    int selected = 0, total = 0, found = 0;
    sel_seek(sel_set_name(c.data(), int(c.size()), cls), cls, sel_subclass(" ", 1), selected, total, found);
    if (!found) return {-1};
    SELMEM(c.data(), int(c.size()), cls, " ", 1, selected, total);
    std::set<int> out;
    const selcmn_t& s = selcmn();
    for (int f = BITNXT(s.bits, 1); f > 0 && f <= s.total; f = BITNXT(s.bits, f + 1)) out.insert(f);
    EXPECT_EQ(selected, int(out.size()));
    return out;
  }
  bool said(const std::string& text) const {
    for (const auto& l : lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  void write() { SELWTF(file.data(), int(file.size())); }
  void read(int mode) { SELRDF(file.data(), int(file.size()), mode); }
  TempDir dir{"selfile"};
  std::vector<std::string> lines;
  std::string arcs, points, file;
};

TEST_F(SelectionFiles, EmptyFileReadsNoSets) {
  SELEND();
  write();
  EXPECT_TRUE(said("0 selected set(s) written to"));
  SELINI();
  lines.clear();
  read(0);
  EXPECT_TRUE(said("0 selected set(s) read from")) << (lines.empty() ? "" : lines[0]);
  EXPECT_EQ(selcmn().count, 0);
}

TEST_F(SelectionFiles, CallerBitsWrittenQuietlyToAFile) {
  int bits = 0, st = 0;
  BITCRE(bits, st);
  BITSET(bits, 1, 1);
  BITSET(bits, 3, 1);
  SELUBF(arcs.data(), int(arcs.size()), 2, " ", 1, file.data(), int(file.size()), bits, 2, 4);
  BITCLS(bits);
  EXPECT_FALSE(said("written to"));
  EXPECT_EQ(selcmn().messages, 1);
  EXPECT_EQ(selcmn().lastop, 6);
  SELEND();
  SELINI();
  read(0);
  EXPECT_TRUE(said("1 selected set(s) read from"));
  EXPECT_EQ(stored(arcs, 2), (std::set<int>{1, 3}));
  // With messages off before the call they stay off.
  SELGAG(1);
  BITCRE(bits, st);
  SELUBF(points.data(), int(points.size()), 1, " ", 1, file.data(), int(file.size()), bits, 0, 3);
  BITCLS(bits);
  EXPECT_EQ(selcmn().messages, 0);
}

TEST_F(SelectionFiles, RoundTripAndMergeModes) {
  hold(arcs, 2, 4, {1, 2, 3});
  hold(points, 1, 3, {2});
  write();
  EXPECT_TRUE(said("2 selected set(s) written to"));
  struct Case {
    int mode;
    std::set<int> arcs, points;  // held {3, 4} and {1, 3}; in the file {1, 2, 3} and {2}
  } cases[] = {
      {1, {1, 2, 3}, {2}},        // the file's set wins
      {2, {3, 4}, {1, 3}},        // the held set wins
      {3, {3}, {}},
      {4, {1, 2, 3, 4}, {1, 2, 3}},
      {5, {1, 2, 4}, {1, 2, 3}},
      {6, {4}, {1, 3}},           // held and not in the file
  };
  for (const auto& t : cases) {
    SELINI();
    hold(arcs, 2, 4, {3, 4});
    hold(points, 1, 3, {1, 3});
    read(t.mode);
    EXPECT_EQ(stored(arcs, 2), t.arcs) << t.mode;
    EXPECT_EQ(stored(points, 1), t.points) << t.mode;
  }
  // Mode 0 drops the held sets; a set held only before reading is gone.
  SELINI();
  std::string other = covfix::load(dir, "other", kPoints);
  hold(other, 1, 3, {1});
  read(0);
  EXPECT_EQ(stored(other, 1), std::set<int>{-1});
  EXPECT_EQ(stored(arcs, 2), (std::set<int>{1, 2, 3}));
}

TEST_F(SelectionFiles, SetsThatNoLongerFitAreSkipped) {
  hold(arcs, 2, 4, {1});
  hold(points, 1, 3, {2});
  hold(arcs, 4, 5, {5});  // nodes: no node table, the largest node number is 5
  write();
  // The points now number four.
  std::filesystem::remove_all(points);
  covfix::load(dir, "points", "COVERAGE\nLAB 1 0 0 0\nLAB 2 0 1 1\nLAB 3 0 2 2\nLAB 4 0 3 3\nBND 0 0 3 3\n");
  SELINI();
  lines.clear();
  read(0);
  EXPECT_TRUE(said("Feature count mismatch in POINT cover"));
  EXPECT_TRUE(said("2 selected set(s) read from"));
  EXPECT_EQ(stored(arcs, 2), std::set<int>{1});
  EXPECT_EQ(stored(arcs, 4), std::set<int>{5});
  // A coverage that vanished leaves no set at all.
  std::filesystem::remove_all(arcs);
  SELINI();
  read(0);
  EXPECT_EQ(selcmn().count, 0);
}

TEST_F(SelectionFiles, SetsOfOneNameIntoAnOpenFile) {
  hold(arcs, 2, 4, {2, 4});
  hold(points, 1, 3, {1});
  int ch = 0, st = 0;
  VCREAT(ch, file.data(), int(file.size()), -1, 2, 1, 2, 0, st);
  ASSERT_EQ(st, 0);
  int32_t word = 5;
  int rec = 0;
  VWRITE(ch, &word, 1, rec, st);  // a caller's own record first
  EXPECT_EQ(selwt3C(ch, 1, arcs.c_str(), 2, " ", 0), 1);
  EXPECT_EQ(selwt3C(ch, 1, (dir / "none").c_str(), 2, " ", 0), 0);
  // A set that is not there still takes its two records.
  int next = 20;
  selwt4C(ch, &next, points.c_str(), 1, " ", 3);
  EXPECT_EQ(next, 22);
  next = 30;
  selwt4C(ch, &next, points.c_str(), 1, " ", 0);
  EXPECT_EQ(next, 32);
  SELINI();
  EXPECT_EQ(selrdfChanC(ch, 0, 3), 1);  // the header after the deleted record 2
  EXPECT_EQ(stored(arcs, 2), (std::set<int>{2, 4}));
  EXPECT_EQ(stored(points, 1), std::set<int>{-1});
  EXPECT_EQ(selrdfChanC(ch, 1, 30), 1);
  EXPECT_EQ(stored(points, 1), std::set<int>{1});
  EXPECT_EQ(stored(arcs, 2), (std::set<int>{2, 4}));
  VCLOSE(ch);
  lines.clear();
  EXPECT_EQ(selrdfChanC(0, 1, 1), 0);
  EXPECT_TRUE(said("Invalid file channel."));
}

// Rewrite a native record file as the other byte order would have written
// it: the header and every entry's record number and count byte-reversed,
// and of each record's words those `integers` names (the rest are texts).
template <class Integers>
void write_other_order(const std::string& from, const std::string& to, Integers integers) {
  const std::string raw = testsupport::read_file(from);
  std::vector<int32_t> w(raw.size() / 4);
  std::memcpy(w.data(), raw.data(), w.size() * 4);
  auto turn = [&](size_t i) { w[i] = int32_t(__builtin_bswap32(uint32_t(w[i]))); };
  for (size_t i = 0; i < 8; ++i) turn(i);
  for (size_t at = 8; at + 2 <= w.size();) {
    const int rec = w[at], count = w[at + 1];
    turn(at);
    turn(at + 1);
    at += 2;
    for (int k = 0; k < count; ++k)
      if (integers(rec, count, k)) turn(at + size_t(k));
    at += size_t(std::max(count, 0));
  }
  std::string out(w.size() * 4, '\0');
  std::memcpy(out.data(), w.data(), out.size());
  testsupport::write_file(to, out);
}

// The integer words of a selection file of `sets` sets: the headers' class,
// counts and state, every bit-set word, the rule count and each rule's
// class and state.
auto selection_file_integers(int sets) {
  return [sets](int rec, int, int k) {
    if (rec <= 3 * sets) return rec % 3 != 1 || k == 32 || k == 33 || k == 34 || k == 39;
    if (rec == 3 * sets + 2) return true;
    return k == 32 || k == 97;
  };
}

TEST_F(SelectionFiles, FileOfTheOtherByteOrderReadsTheSame) {
  hold(arcs, 2, 4, {1, 2, 3});
  selcmn().state = 5;
  hold(points, 1, 3, {2});
  selcmn().state = 0;
  std::array<int32_t, GBY_RULE_WORDS> rule{};
  std::memset(rule.data(), ' ', sizeof rule);
  rule[32] = 2;
  rule[97] = 5;
  int st = 0;
  MEMPUT(gbyenv().store, 1, rule.data(), st);
  gbyenv().count = 1;
  write();
  const std::string other = (dir / "other.sel").string();
  write_other_order(file, other, selection_file_integers(2));
  {
    // The stored words really are reversed.
    int ch = 0, recsize = 0, kind = 0, n = 0;
    int32_t h[SEL_HEADER_WORDS];
    VOPEN(ch, other.data(), int(other.size()), 1, recsize, kind, st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(recsize, -1);
    VREADR(ch, 1, h, SEL_HEADER_WORDS, n, st);
    EXPECT_EQ(h[32], 2 << 24);
    VCLOSE(ch);
  }
  SELEND();
  SELINI();
  lines.clear();
  SELRDF(other.data(), int(other.size()), 0);
  EXPECT_TRUE(said("2 selected set(s) read from")) << (lines.empty() ? "" : lines.back());
  EXPECT_EQ(stored(arcs, 2), (std::set<int>{1, 2, 3}));
  EXPECT_EQ(stored(points, 1), std::set<int>{-1});  // held under state 5
  selcmn().state = 5;
  EXPECT_EQ(stored(points, 1), std::set<int>{2});
  ASSERT_EQ(gbyenv().count, 1);
  MEMGET(gbyenv().store, 1, rule.data(), st);
  EXPECT_EQ(rule[32], 2);
  EXPECT_EQ(rule[97], 5);
  // The listing turns the words too: each state word lists its own set.
  for (int state : {0, 5}) {
    selcmn().state = state;
    lines.clear();
    SELLST(other.data(), int(other.size()));
    const std::string want = state == 0 ? "arcs : 3 of 4 selected." : "points : 1 of 3 selected.";
    EXPECT_TRUE(said(want)) << state;
    EXPECT_EQ(lines.size(), 1u) << state;
  }
  // Sets appended to such a file are written in its order and read back.
  selcmn().state = 0;
  hold(arcs, 2, 4, {4});
  int ch = 0, recsize = 0, kind = 0, rec = 0;
  VOPEN(ch, other.data(), int(other.size()), 2, recsize, kind, st);
  ASSERT_EQ(st, 0);
  VNREC(ch, rec);
  EXPECT_EQ(selwt3C(ch, 1, arcs.c_str(), 2, " ", 0), 1);
  SELINI();
  EXPECT_EQ(selrdfChanC(ch, 0, rec + 2), 1);
  EXPECT_EQ(stored(arcs, 2), std::set<int>{4});
  VCLOSE(ch);
}

// The count check of every kind of set: a set whose data changed is
// skipped with its message, one whose table vanished without one.
TEST_F(SelectionFiles, CountChecksOfPolygonsAndTables) {
  const char* kPolys = "COVERAGE\nPAL 0 0 10 10\nEND\nPAL 0 0 4 4\n1 0 0\nEND\nPAL 6 6 10 10\n2 0 0\nEND\n";
  const char* kTable = "TABLE KEYS\nITEM ID 4 5 5 0\nROW 1\nROW 2\n";
  struct Case {
    const char* what;
    int cls;
    void (*change)(const std::string& data, const std::string& tavo);
    const char* message;  // nullptr: skipped silently
  } cases[] = {
      {"polygon added", 3,
       [](const std::string& d, const std::string&) {
         std::filesystem::remove_all(d);
         std::string e;
         feat_load_text("COVERAGE\nPAL 0 0 10 10\nEND\nPAL 0 0 4 4\n1 0 0\nEND\nPAL 6 6 10 10\n2 0 0\nEND\n"
                        "PAL 6 0 10 4\n3 0 0\nEND\n",
                        d, e);
       },
       "Warning: Feature count mismatch in POLYGON cover"},
      {"record added", 0,
       [](const std::string&, const std::string& t) {
         std::string e;
         std::filesystem::remove_all(t + "/KEYS");
         feat_load_text("TABLE KEYS\nITEM ID 4 5 5 0\nROW 1\nROW 2\nROW 3\n", t, e);
       },
       "Warning: Feature count mismatch on TAVO file"},
      {"definition damaged", 0,
       [](const std::string&, const std::string& t) { testsupport::write_file(t + "/KEYS/items.def", "RECLEN x\n"); },
       "Warning: Could not open TAVO file"},
      {"table gone", 0, [](const std::string&, const std::string& t) { std::filesystem::remove_all(t + "/KEYS"); },
       nullptr},
  };
  for (const auto& t : cases) {
    SELINI();
    std::filesystem::remove_all(dir / "polys");
    const std::string polys = covfix::load(dir, "polys", kPolys);
    const std::string tavo = (dir / "tavo").string();
    std::filesystem::remove_all(tavo);
    std::string e;
    ASSERT_EQ(feat_load_text(kTable, tavo, e), 0) << e;
    const std::string table = tavo + "/KEYS";
    hold(polys, 3, 3, {2});
    hold(table, 0, 2, {1});
    write();
    t.change(polys, tavo);
    SELINI();
    lines.clear();
    read(0);
    const std::string& changed = t.cls == 3 ? polys : table;
    const std::string& kept = t.cls == 3 ? table : polys;
    EXPECT_EQ(stored(changed, t.cls), std::set<int>{-1}) << t.what;
    EXPECT_EQ(stored(kept, 3 - t.cls), (t.cls == 3 ? std::set<int>{1} : std::set<int>{2})) << t.what;
    if (t.message) {
      EXPECT_TRUE(said(t.message)) << t.what;
    } else {
      for (const auto& l : lines) EXPECT_EQ(l.find("TAVO"), std::string::npos) << t.what << ": " << l;
      EXPECT_TRUE(said("1 selected set(s) read from")) << t.what;
    }
    SELEND();
  }
  SELINI();
}

TEST_F(SelectionFiles, UnreadableFilesLeaveTheHeldSets) {
  hold(arcs, 2, 4, {2});
  const std::string missing = (dir / "missing.sel").string();
  SELRDF(missing.data(), int(missing.size()), 0);
  EXPECT_TRUE(said("Cannot open"));
  EXPECT_EQ(stored(arcs, 2), std::set<int>{2});
  // The obsolete form is not read.
  for (int form : {0}) {
    const std::string other = (dir / ("form" + std::to_string(form))).string();
    int ch = 0, st = 0;
    VCREAT(ch, other.data(), int(other.size()), form, 2, 1, 2, 0, st);
    VCLOSE(ch);
    lines.clear();
    SELRDF(other.data(), int(other.size()), 0);
    EXPECT_TRUE(said("is in an obsolete format.  Current selected sets unchanged")) << form;
    EXPECT_EQ(stored(arcs, 2), std::set<int>{2}) << form;
    lines.clear();
    SELLST(other.data(), int(other.size()));
    EXPECT_TRUE(said("is in an obsolete format.")) << form;
  }
  // No new temporary file can be made: the held file and current set stay.
  write();
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  setenv("TMPDIR", (dir / "missing" / "deeper").c_str(), 1);
  const int held = selcmn().file;
  lines.clear();
  read(1);
  if (old)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
  EXPECT_TRUE(said("Cannot create temporary selection file."));
  EXPECT_EQ(selcmn().file, held);
  EXPECT_EQ(selcmn().defined, 1);
  EXPECT_EQ(stored(arcs, 2), std::set<int>{2});
}

}  // namespace

namespace {

testsupport::RunResult run_script(const TempDir& dir, const std::string& script) {
  testsupport::write_file(dir / "script", script);
  return testsupport::run({testsupport::bin("libscript").string(), (dir / "script").string()}, dir.path());
}

// Writing and reading selection files through libscript; the state word
// filter of the merging reader re-tags the sets it takes.
TEST(SelectionFilesScript, WriteAndReadByStateWord) {
  TempDir dir("selfilescript");
  std::string c = covfix::load(dir, "pts", kPoints);
  const std::string f = (dir / "s.sel").string();
  auto r = run_script(dir,
                          "selbox " + c + " 1 - 2 1 1 2 2\n"
                          "selsta 4\nselbox " + c + " 1 - 2 0 0 0 0\n"
                          "selsta 0\nselwtf " + f + "\nselclr\n"
                          "selrdfmrg " + f + " 0 4 7\n"
                          "selsta 7\nselmem " + c + " 1 -\n"
                          "selrdf " + f + " 4\n"
                          "selsta 0\nsellst " + f + "\nselsta 9\nsellst " + f + "\nselclr\nsellst -\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("selrdfmrg " + f + ": sets 1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("selmem " + c + ": selected 1 total 3 walk 1\n"), std::string::npos) << r.out;
  // The held state-7 set stays beside the two sets of the file.
  EXPECT_NE(r.out.find("selrdf " + f + ": sets 3\n"), std::string::npos) << r.out;
  // The listing shows the state-0 set of the file only.
  EXPECT_NE(r.err.find("points : 2 of 3 selected."), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("1 of 3 selected."), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("There are no subsets defined."), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("There are no selection sets defined."), std::string::npos) << r.err;
}

// Sets of one name appended to an open file from a script, then read back
// from the record of their first header.
TEST(SelectionFilesScript, SetsOfOneNameAppended) {
  TempDir dir("selwt3script");
  std::string c = covfix::load(dir, "pts", kPoints);
  const std::string f = (dir / "part.sel").string();
  auto r = run_script(dir,
                          "selbox " + c + " 1 - 2 1 1 2 2\n"
                          "selwt3 " + f + " 1 " + c + " 1 - 0\n"
                          "selwt3 " + f + " 2 " + c + " 1 - 3\n"
                          "selwt3 " + f + " 1 " + c + " 1 - 0\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("selwt3 " + f + ": sets 1 from 2\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("selwt3 " + f + ": sets 0 from 6\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("selwt3 " + f + ": sets 1 from 7\n"), std::string::npos) << r.out;
  SELINI();
  int ch = 0, recsize = 0, kind = 0, st = 0;
  VOPEN(ch, f.data(), int(f.size()), 1, recsize, kind, st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(selrdfChanC(ch, 0, 7), 1);
  VCLOSE(ch);
  int selected = 0, total = 0;
  SELMEM(c.data(), int(c.size()), 1, " ", 1, selected, total);
  EXPECT_EQ(selected, 2);
  EXPECT_EQ(total, 3);
  SELEND();
}

}  // namespace
