// Selection by expression and by key table over small coverages and tables,
// with the expression counts checked against rows read back independently
// from the dumped attribute tables.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "maplib/coverage_fixture.h"
#include "maplib/library/selection.h"
#include "maplib/library/selection_forms.h"
#include "support/test_support.h"
#include "vkbase/bitsets.h"
#include "vkbase/messages.h"
#include "vkfeat/fixtures.h"
#include "vkfeat/tables.h"

namespace {

using testsupport::TempDir;

// Drives the selection calls on small coverages loaded from text and checks status, counts and
// feature numbers together. The fixture keeps a selection session and a message sink open for the
// length of a test. Its helpers make one library call and then read the set from the shared area
// behind selcmn(), so the bits belong to whichever call loaded that area last. Modes build on the
// set left by the call before, so the order of calls in a test matters. The starting values 99 and
// -1 expose a result that was not filled in. The last test sends similar commands through the
// script program.
struct Outcome {
  int status = 99, selected = -1, total = -1;
  std::set<int> bits;
};

// Five arcs whose attribute table has the internal number, a class letter
// and a length.
const char* kRoads =
    "COVERAGE\n"
    "ARC 1 1 2 0 0\n0 0\n1 0\nEND\nARC 2 2 3 0 0\n1 0\n2 0\nEND\nARC 3 3 4 0 0\n2 0\n3 0\nEND\n"
    "ARC 4 4 5 0 0\n3 0\n4 0\nEND\nARC 5 5 6 0 0\n4 0\n5 0\nEND\nBND 0 0 5 1\n"
    "TABLE .AAT\nITEM ROADS# 4 5 5 0\nITEM CLASS 1 1 2 0\nITEM LEN 8 8 4 2\n"
    "ROW 1|A|12.50\nROW 2|B|3.00\nROW 3|A|7.25\nROW 4|C|40.00\nROW 5|B|7.25\n";

// Points with a label table.
const char* kWells =
    "COVERAGE\nLAB 1 0 0 0\nLAB 2 0 1 1\nLAB 3 0 2 2\nLAB 4 0 3 3\nBND 0 0 3 3\n"
    "TABLE .PAT\nITEM WELLS# 4 5 5 0\nITEM DEPTH 4 5 3 0\nITEM OWNER 6 6 2 0\n"
    "ROW 1|120|SMITH\nROW 2|80|JONES\nROW 3|300|SMITH\nROW 4|15|KIM\n";

// Parcels: the outside polygon and three more, with a polygon table.
const char* kParcels =
    "COVERAGE\nPAL 0 0 9 3\nEND\nPAL 0 0 3 3\n1 0 0\nEND\nPAL 3 0 6 3\n2 0 0\nEND\nPAL 6 0 9 3\n3 0 0\nEND\n"
    "BND 0 0 9 3\nTABLE .PAT\nITEM AREA 8 8 4 1\nITEM PARCELS# 4 5 5 0\nITEM ZONE 2 2 2 0\n"
    "ROW -27.0|1|\nROW 9.0|2|R1\nROW 9.0|3|C\nROW 9.0|4|R1\n";

// Tests share no state through this fixture: the directory, the captured lines and the list of
// open tables are members, so a new test starts with fresh ones.
class ExpressionSelection : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sink is installed before SELINI so that messages from starting the session are captured
    // as well.
    mes_set_sink([this](int, const std::string& line) { lines.push_back(line); });
    SELINI();
  }
  void TearDown() override {
    // Key tables stay open until here, so a test that stops early at an ASSERT still gets them
    // closed, before the session ends.
    for (int t : tables) TAVCLS(t);
    SELEND();
    // The sink's lambda holds this fixture's address; left installed, a later message would be
    // written into a destroyed vector.
    mes_set_sink(nullptr);
  }
  std::string cover(const std::string& leaf, const std::string& text) { return covfix::load(dir, leaf, text); }
  // Walks the shared bitmap from bit 1 with BITNXT, stopping at a result of 0 or less or past the
  // total. The upper bound matters because a new set can have bits far beyond the last feature, as
  // StringForms shows with bit 100000.
  static std::set<int> current() {
    std::set<int> s;
    const selcmn_t& c = selcmn();
    for (int f = BITNXT(c.bits, 1); f > 0 && f <= c.total; f = BITNXT(c.bits, f + 1)) s.insert(f);
    return s;
  }
  // The subclass is passed as a single blank. The bits are read straight after the call and
  // whatever its status, so after a failure they show what the shared area holds, not necessarily
  // the stored set.
  static Outcome sel(const std::string& c, int cls, int mode, const std::string& expr) {
    Outcome o;
    SELSEL(c.data(), int(c.size()), cls, " ", 1, mode, expr.data(), int(expr.size()), o.selected, o.total,
           o.status);
    o.bits = current();
    return o;
  }
  // A key table in its own table directory, open for reading.
  int key_table(const std::string& rows, int& nrec) {
    // The keys get a directory of their own, apart from the coverage's tables. The text rows fill
    // a one-character CODE and an integer ID, giving tests both a text key and a numeric key.
    std::string tdir = (dir / "keys").string(), error;
    // EXPECT is used because an ASSERT macro needs a function returning void, and this one returns
    // the table number.
    EXPECT_EQ(feat_load_text("TABLE KEYS\nITEM CODE 1 1 2 0\nITEM ID 4 5 5 0\n" + rows, tdir, error), 0) << error;
    int table = 0, st = 0;
    tavinf defs;
    TAVOPN("KEYS", 4, tdir.data(), int(tdir.size()), " ", 1, 1, table, nrec, defs, st);
    EXPECT_EQ(st, 0);
    tables.push_back(table);
    return table;
  }
  // Makes a bitmap with bits 1 to n set, standing for the selected key records. The caller owns it
  // and closes it with BITCLS. Passing fewer than the table's record count leaves the remaining
  // records unselected.
  static int all_records(int n) {
    int b = 0, st = 0;
    BITCRE(b, st);
    for (int k = 1; k <= n; ++k) BITSET(b, k, 1);
    return b;
  }
  // Runs a key selection on class 2, the arcs. The item names the feature attribute, kitem the
  // column of the key table, and keybits the key records that count as selected.
  static Outcome key(const std::string& c, const std::string& item, int op, int table, const std::string& kitem,
                     int keybits) {
    Outcome o;
    SELKEY(c.data(), int(c.size()), 2, " ", 1, item.data(), int(item.size()), op, table, kitem.data(),
           int(kitem.size()), keybits, o.selected, o.total, o.status);
    o.bits = current();
    return o;
  }
  // Looks for a fragment in any line captured since the last clear, so a test that checks several
  // messages in turn clears the lines first.
  bool said(const std::string& text) const {
    for (const auto& l : lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  TempDir dir{"selsel"};
  std::vector<std::string> lines;
  std::vector<int> tables;
};

TEST_F(ExpressionSelection, ModesOnArcs) {
  std::string c = cover("roads", kRoads);
  Outcome o = sel(c, 2, 1, "   ");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.selected, 5);
  EXPECT_EQ(o.total, 5);
  EXPECT_EQ(o.bits.size(), 5u);
  // Mode 4 removes matches: arcs 1 and 3 have class A, so 2, 4 and 5 remain of the full set.
  o = sel(c, 2, 4, "CLASS = 'A'");
  EXPECT_EQ(o.bits, (std::set<int>{2, 4, 5}));
  // Mode 2 keeps matches within the current set. Arc 3 has length 7.25 and meets the condition
  // too, but it was removed above and must not return.
  o = sel(c, 2, 2, "LEN < 10");
  EXPECT_EQ(o.bits, (std::set<int>{2, 5}));
  EXPECT_EQ(o.selected, 2);
  // Mode 1 adds to the set: arc 4, with length 40.00, joins 2 and 5.
  o = sel(c, 2, 1, "LEN > 30");
  EXPECT_EQ(o.bits, (std::set<int>{2, 4, 5}));
  // Inverting twice gives back the set and its counts.
  o = sel(c, 2, 3, "ignored");
  EXPECT_EQ(o.bits, (std::set<int>{1, 3}));
  o = sel(c, 2, 3, "");
  EXPECT_EQ(o.bits, (std::set<int>{2, 4, 5}));
  EXPECT_EQ(o.selected, 3);
  EXPECT_EQ(o.total, 5);
  // Blank expressions with modes 2 and 4 select nothing.
  EXPECT_EQ(sel(c, 2, 2, "").selected, 0);
  // Refilling to five first makes the next zero prove that mode 4 removed features, since the set
  // was already empty after the line before.
  EXPECT_EQ(sel(c, 2, 1, " ").selected, 5);
  EXPECT_EQ(sel(c, 2, 4, "").selected, 0);
}

TEST_F(ExpressionSelection, FailuresLeaveTheStoredSet) {
  std::string c = cover("roads", kRoads);
  sel(c, 2, 1, "");
  // Arcs 2 and 5 are class B, so the stored set becomes 1, 3 and 4. That is neither empty nor
  // full, and a failing call that overwrote it with either would be noticed.
  sel(c, 2, 4, "CLASS = 'B'");
  struct Case {
    int cls;
    const char* expr;
    int status;
    // A null message means that just the status is checked for that row. The class 3 row fails on
    // opening because this coverage has an .AAT table and no .PAT.
    const char* message;
  } cases[] = {
      {2, "LEN >", -3, nullptr},
      {2, "NOSUCH = 1", -3, nullptr},
      {3, "LEN > 1", -1, "Cannot open TAVO file for"},
  };
  for (const auto& t : cases) {
    lines.clear();
    EXPECT_EQ(sel(c, t.cls, 2, t.expr).status, t.status) << t.expr;
    if (t.message) {
      EXPECT_TRUE(said(t.message)) << t.message;
    }
  }
  int s = 0, n = 0;
  // SELMEM brings the coverage's stored set back into the shared area. Without it, current() would
  // report whatever the failing calls left there.
  SELMEM(c.data(), int(c.size()), 2, " ", 1, s, n);
  EXPECT_EQ(current(), (std::set<int>{1, 3, 4}));
  EXPECT_EQ(s, 3);
  lines.clear();
  EXPECT_EQ(sel((dir / "none").string(), 1, 1, "").status, -1);
  EXPECT_TRUE(said("Unable to open LAB file."));
  // A missing coverage gives a failing status through the string form too.
  lines.clear();
  int a = 0, b = 0;
  EXPECT_EQ(selselC((dir / "none").c_str(), 2, " ", 2, "LEN > 1", &a, &b), -1);
  lines.clear();
  // The string form answers -1 for a faulty expression, where SELSEL gave -3 for the same text, so
  // callers cannot tell it from a missing coverage by status.
  EXPECT_EQ(selselC(c.c_str(), 2, " ", 2, "LEN >", &a, &b), -1);
  EXPECT_TRUE(said("SELSEL: Error in tavexp"));
}

// Counts of expressions on points and arcs against the rows of the dumped
// attribute tables, evaluated independently.
TEST_F(ExpressionSelection, CountsMatchAnIndependentReading) {
  if (!testsupport::have_tool("python3")) GTEST_SKIP() << "python3 not installed";
  struct Case {
    const char* leaf;
    const char* text;
    int cls;
    const char* table;
    const char* expr;
    const char* python;  // over the row's values by item name
  } cases[] = {
      {"roads", kRoads, 2, ".AAT", "CLASS = 'A' OR LEN > 20", "r['CLASS']=='A' or r['LEN']>20"},
      {"roads", kRoads, 2, ".AAT", "LEN = 7.25 AND CLASS NE 'A'", "r['LEN']==7.25 and r['CLASS']!='A'"},
      {"roads", kRoads, 2, ".AAT", "LEN GE 7.25", "r['LEN']>=7.25"},
      {"wells", kWells, 1, ".PAT", "DEPTH > 50 AND OWNER = 'SMITH'", "r['DEPTH']>50 and r['OWNER']=='SMITH'"},
      {"wells", kWells, 1, ".PAT", "NOT DEPTH < 100", "not r['DEPTH']<100"},
      {"parcels", kParcels, 3, ".PAT", "ZONE = 'R1' AND AREA > 0", "r['ZONE']=='R1' and r['AREA']>0"},
      {"parcels", kParcels, 3, ".PAT", "AREA < 0 OR ZONE = 'C'", "r['AREA']<0 or r['ZONE']=='C'"},
  };
  // The script follows TABLE lines to know which table it is in and restarts the item list at each
  // of them. The fourth word after ITEM is the type: type 2 stays text with trailing blanks
  // removed, the others become floats, so the Python conditions can compare numbers directly.
  const char* reader =
      "import sys\n"
      "items, rows, table = [], [], None\n"
      "for line in open(sys.argv[1]):\n"
      "  w = line.rstrip('\\n').split(' ', 1)\n"
      "  if w[0] == 'TABLE': table = w[1].strip(); items = []\n"
      "  elif table == sys.argv[2] and w[0] == 'ITEM': f = w[1].split(); items.append((f[0], int(f[3])))\n"
      "  elif table == sys.argv[2] and w[0] == 'ROW':\n"
      "    r = {}\n"
      "    for (n, t), v in zip(items, w[1].split('|')):\n"
      "      r[n] = v.rstrip() if t == 2 else float(v)\n"
      "    rows.append(r)\n"
      "print(sum(1 for r in rows if eval(sys.argv[3], {'r': r})))\n";
  testsupport::write_file(dir / "read.py", reader);
  for (const auto& t : cases) {
    // Several cases use the same coverage; it is loaded at its first use and reopened by path
    // afterwards.
    std::string c = std::filesystem::exists(dir / t.leaf) ? (dir / t.leaf).string() : cover(t.leaf, t.text);
    auto dump = testsupport::run({testsupport::bin("featfix").string(), "dump", c}, dir.path());
    ASSERT_EQ(dump.exit_code, 0) << dump.err;
    testsupport::write_file(dir / "dump.txt", dump.out);
    auto r = testsupport::run({testsupport::tool_path("python3"), (dir / "read.py").string(), (dir / "dump.txt").string(), t.table,
                               t.python},
                              dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Mode 2 with a blank expression empties the set, so the mode 1 count below is that of the
    // expression alone. Otherwise the second roads case would add arc 5 to the 1, 3 and 4 left by
    // the first and report 4, not 1.
    sel(c, t.cls, 2, "");
    Outcome o = sel(c, t.cls, 1, t.expr);
    EXPECT_EQ(o.status, 0) << t.expr;
    EXPECT_EQ(o.selected, std::stoi(r.out)) << t.expr;
  }
}

TEST_F(ExpressionSelection, KeyTableSelection) {
  std::string c = cover("roads", kRoads);
  int nrec = 0;
  const int table = key_table("ROW A|3\nROW C|1\nROW Q|0\n", nrec);
  ASSERT_EQ(nrec, 3);
  // Records 1 and 2 count as selected; record 3, with key Q and ID 0, stays unselected and plays a
  // part in opcode 5.
  int first_two = all_records(2);
  // Everything selected: opcode 1 has nothing to do.
  sel(c, 2, 1, "");
  // The item names are given in lower case here on purpose to be matched with CLASS and CODE. The
  // full set hides which arcs matched, so the table of cases below checks that.
  Outcome o = key(c, "class", 1, table, "code", first_two);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.selected, 5);
  EXPECT_EQ(o.total, 5);
  struct Case {
    int op;
    const char* item;
    const char* kitem;
    std::set<int> bits;
  } cases[] = {
      {2, "CLASS", "CODE", {1, 3, 4}},   // keep A and C
      {4, "CLASS", "CODE", {2, 5}},      // remove A and C
      {5, "CLASS", "CODE", {1, 2, 3, 4, 5}},  // the unselected key Q matches none
      {2, "ROADS#", "ID", {1, 3}},       // internal numbers 3 and 1
      {4, "ROADS#", "ID", {2, 4, 5}},
  };
  for (const auto& t : cases) {
    // Each case restarts from all five arcs, since the opcodes tried here take features away from
    // the current set.
    sel(c, 2, 1, "");
    o = key(c, t.item, t.op, table, t.kitem, first_two);
    EXPECT_EQ(o.status, 0) << t.op << t.item;
    EXPECT_EQ(o.bits, t.bits) << t.op << t.item;
    EXPECT_EQ(o.selected, int(t.bits.size()));
  }
  // An internal number of 0 changes nothing.
  lines.clear();
  // With record 3 included, the keys are 3, 1 and 0. Had the zero been skipped, opcode 2 would
  // have cut the set 1, 3, 4 down to 1 and 3; the check after SELMEM shows it was not.
  int all = all_records(3);
  sel(c, 2, 1, "");
  sel(c, 2, 4, "CLASS = 'B'");
  o = key(c, "ROADS#", 2, table, "ID", all);
  EXPECT_EQ(o.status, -6);
  EXPECT_TRUE(said("Invalid internal ID (0) in key file"));
  EXPECT_TRUE(said("Error performing selection"));
  int s = 0, n = 0;
  SELMEM(c.data(), int(c.size()), 2, " ", 1, s, n);
  EXPECT_EQ(current(), (std::set<int>{1, 3, 4}));
  BITCLS(first_two);
  BITCLS(all);
}

TEST_F(ExpressionSelection, KeyTableFailures) {
  std::string c = cover("roads", kRoads);
  int nrec = 0;
  const int table = key_table("ROW A|3\n", nrec);
  int keys = all_records(1);
  // The rows fail at different stages: a missing feature item, a missing key item, a text column
  // offered as an internal number, and a coverage that is not there.
  struct Case {
    std::string cover;
    const char* item;
    const char* kitem;
    int status;
    const char* message;
  } cases[] = {
      {c, "WIDTH", "CODE", -3, "Item WIDTH does not exist in AAT file for coverage"},
      {c, "CLASS", "NOPE", -4, "Item NOPE does not exist in TAVO file"},
      {c, "ROADS#", "CODE", -6, "Internal ID format must be B or I"},
      {(dir / "gone").string(), "CLASS", "CODE", -1, "Cannot open AAT file for cover"},
  };
  for (const auto& t : cases) {
    // Clearing here keeps a message from an earlier row from satisfying this row's check.
    lines.clear();
    EXPECT_EQ(key(t.cover, t.item, 2, table, t.kitem, keys).status, t.status) << t.item;
    EXPECT_TRUE(said(t.message)) << t.message;
  }
  BITCLS(keys);
}

TEST_F(ExpressionSelection, StringForms) {
  std::string c = cover("roads", kRoads);
  // A set that does not exist gives a new set of every number.
  const int fresh = rbmlm0C(c.c_str(), 2, " ");
  ASSERT_GT(fresh, 0);
  EXPECT_EQ(BITGET(fresh, 1), 1);
  EXPECT_EQ(BITGET(fresh, 100000), 1);
  int fb = fresh;
  BITCLS(fb);
  int a = 0, b = 0;
  ASSERT_EQ(selselC(c.c_str(), 2, " ", 1, "", &a, &b), 0);
  EXPECT_EQ(selselC(c.c_str(), 2, " ", 4, "CLASS = 'A'", &a, &b), 0);
  EXPECT_EQ(a, 3);
  for (int f = 1; f <= 5; ++f) {
    // Arcs 1 and 3 have just been removed, so qselctC answers 0 for them and 1 for the other
    // three.
    const int q = qselctC(f);
    EXPECT_TRUE(q == 0 || q == 1);
    EXPECT_EQ(q, (f == 1 || f == 3) ? 0 : 1) << f;
  }
  char text[400];
  // The buffer is filled with x so that the length measured below comes from the terminator the
  // call wrote. The 301-character name is longer than the 255 characters allowed for the whole
  // text.
  std::memset(text, 'x', sizeof text);
  const std::string longname = "/" + std::string(300, 'n');
  selmsgTextC(longname.c_str(), 2, " ", 3, 5, text);
  const size_t n = std::strlen(text);
  EXPECT_LE(n, 255u);
  EXPECT_GT(n, 0u);
  EXPECT_NE(text[n - 1], ' ');
}

}  // namespace

namespace {

// Selection by expression and by key table through libscript, the key
// records coming from the key table's own stored set.
TEST(ExpressionSelectionScript, ExpressionAndKeyCommands) {
  TempDir dir("selselscript");
  std::string c = covfix::load(dir, "roads", kRoads), error;
  const std::string keys = (dir / "keys").string();
  ASSERT_EQ(feat_load_text("TABLE KEYS\nITEM CODE 1 1 2 0\nITEM ID 4 5 5 0\nROW B|2\nROW C|4\n", keys, error), 0)
      << error;
  const std::string k = keys + "/KEYS";
  // The steps depend on each other. Keeping key record 2 (C) lets selkey remove arc 4; LEN > 5
  // then drops arc 2, whose length is 3.00. The same key record's ID 4 is added by seliid with 1
  // and removed with 4. The text column CODE is refused, and selmem confirms that the set
  // survived.
  testsupport::write_file(dir / "script",
                          "selsel " + c + " 2 - 1 -\n"
                          "selsel " + k + " 0 - 2 \"CODE = 'C'\"\n"
                          "selkey " + c + " 2 - CLASS 4 " + k + " CODE\n"
                          "selsel " + c + " 2 - 2 \"LEN > 5\"\n"
                          "seliid " + c + " 2 - 5 " + k + " ID 1\n"
                          "seliid " + c + " 2 - 5 " + k + " ID 4\n"
                          "seliid " + c + " 2 - 5 " + k + " CODE 1\n"
                          "selmem " + c + " 2 -\n");
  auto r = testsupport::run({testsupport::bin("libscript").string(), (dir / "script").string()}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string s = "selsel " + c + ": ";
  const std::vector<std::string> want = {
      s + "status 0 selected 5 total 5 bits 1 2 3 4 5",
      "selsel " + k + ": status 0 selected 1 total 2 bits 2",
      "selkey " + c + ": status 0 selected 4 total 5 bits 1 2 3 5",
      s + "status 0 selected 3 total 5 bits 1 3 5",
      // The key table's selected record 2 holds internal number 4.
      "seliid " + c + ": status 0 selected 4 total 5 bits 1 3 4 5",
      "seliid " + c + ": status 0 selected 3 total 5 bits 1 3 5",
      "seliid " + c + ": status -1 selected 3 total 5 bits 1 3 5",
      "selmem " + c + ": selected 3 total 5 walk 1 3 5",
  };
  std::vector<std::string> got;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) got.push_back(line);
  // Comparing the whole list also catches extra, missing or reordered output lines.
  EXPECT_EQ(got, want) << r.out;
}

}  // namespace
