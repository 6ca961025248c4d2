// Census record writers called directly on small coverages: record types
// 1, 2, 4 and 5, the field encodings, the index cursor, and the base
// library's sort and hash table they rely on.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "census/census.h"
#include "census/census_files.h"
#include "census_support.h"
#include "support/capture.h"
#include "support/test_support.h"
#include "vkbase/hash.h"
#include "vkbase/messages.h"
#include "vkbase/sort.h"
#include "vkfeat/fixtures.h"

using namespace censustest;
using namespace testsupport;

namespace {

// Replaces the first occurrence alone. When `from` is absent the test is marked failed, yet the
// text comes back unchanged, so a sample that has drifted shows up here and not as a puzzling
// result later.
std::string replace(std::string s, const std::string& from, const std::string& to) {
  size_t p = s.find(from);
  EXPECT_NE(p, std::string::npos) << from;
  if (p != std::string::npos) s.replace(p, from.size(), to);
  return s;
}

// Adapts paths to the writers' pointer-and-length arguments. The two local strings keep the
// characters alive for the whole call. `base` is a prefix: the writer appends the record type, so
// "out" becomes "out1" and "out2".
void tigfl(void (*fn)(const char*, int, const char*, int, int&), const fs::path& cover, const fs::path& base,
           int& status) {
  std::string c = cover.string(), b = base.string();
  fn(c.c_str(), static_cast<int>(c.size()), b.c_str(), static_cast<int>(b.size()), status);
}

}  // namespace

// Degrees become whole millionths, cut rather than rounded: -86.2123456 gives -86212345, where
// rounding would give -86212346. The sign stands directly before the digits, blanks fill the left,
// and a value that truncates to zero takes a plus even if it was negative.
TEST(CensusFields, CoordinatesTruncateTowardZeroWithSign) {
  struct Case {
    double deg;
    int width;
    const char* text;
  } cases[] = {
      {-86.5, 10, " -86500000"},     {32.25, 9, "+32250000"},      {-86.2123456, 10, " -86212345"},
      {-0.0000009, 10, "        +0"}, {0.0000009, 9, "       +0"},  {-100.123456, 10, "-100123456"},
      {179.9999999, 10, "+179999999"}, {32.4500001, 9, "+32450000"},
  };
  for (const auto& c : cases) {
    // Ten bytes hold the widest case, and no terminator is written, so the string below is built
    // with an explicit length.
    char rec[10];
    put_coordinate(rec, 1, c.width, c.deg);
    EXPECT_EQ(std::string(rec, static_cast<size_t>(c.width)), c.text) << c.deg;
  }
  long long v = 0;
  EXPECT_TRUE(read_int(" -86500000", 1, 10, v));
  EXPECT_EQ(v, -86500000);
  EXPECT_TRUE(read_int("  +12 ", 1, 6, v));
  EXPECT_EQ(v, 12);
  // A blank field counts as a valid zero; only a stray character among the digits is refused.
  EXPECT_TRUE(read_int("", 3, 4, v));
  EXPECT_EQ(v, 0);
  EXPECT_FALSE(read_int("12a4", 1, 4, v));
}

TEST(CensusLines, Types1And2FromSample) {
  TempDir tmp("census");
  load(sample("lines.txt"), tmp / "lines");
  Capture cap;
  // Starts nonzero so that the 0 checked below must come from the writer.
  int status = 1;
  tigfl(TIGFL1, tmp / "lines", tmp / "out", status);
  ASSERT_EQ(status, 0) << (cap.lines.empty() ? "" : cap.lines.back());
  auto r1 = records(tmp / "out1");
  ASSERT_EQ(r1.size(), 3u);
  for (const auto& r : r1) EXPECT_EQ(r.size(), 228u);
  // Record type in one column, version in four, then the line identifier right-justified in ten: 1
  // + 4 + 10 = 15.
  EXPECT_EQ(r1[0].substr(0, 15), "10005        30");
  EXPECT_EQ(r1[0].substr(16, 1), "A");
  EXPECT_EQ(r1[0].substr(19, 4), "Main");
  // The end points close the record: 10 + 9 + 10 + 9 = 38 characters from offset 190 make up the
  // length of 228.
  EXPECT_EQ(r1[0].substr(190), " -86500000+32250000 -86400000+32300000");
  EXPECT_EQ(r1[2].substr(190), " -86280000+32360000 -86212345+32450000");

  auto r2 = records(tmp / "out2");
  ASSERT_EQ(r2.size(), 3u);  // two for the 13-vertex line, one for the 3-vertex line
  // An 18-character head and ten points of 19 characters: 18 + 190 = 208. End points belong to
  // type 1, so 13 vertices leave 11 for shape records, ten in the first and one in the second.
  for (const auto& r : r2) EXPECT_EQ(r.size(), 208u);
  EXPECT_EQ(r2[0].substr(0, 18), "20005        10  1");
  EXPECT_EQ(r2[0].substr(18, 19), " -86390000+32305000");
  EXPECT_EQ(r2[0].substr(18 + 9 * 19, 19), " -86300000+32350000");  // vertex 11
  EXPECT_EQ(r2[1].substr(0, 18), "20005        10  2");
  EXPECT_EQ(r2[1].substr(18, 19), " -86290000+32355000");  // vertex 12
  // Slot n starts at 19n - 1, so slot 2 is at 37 and slot 10 at 189. Slots without a vertex hold
  // signed zeros, not blanks.
  for (int slot = 2; slot <= 10; ++slot) EXPECT_EQ(r2[1].substr(19 * slot - 1, 19), "+000000000+00000000");
  EXPECT_EQ(r2[2].substr(0, 18), "20005        20  1");
}

// Both faults must be reported from one run, so the item check carries on after its first
// complaint, and it has to finish before either output file is left behind.
TEST(CensusLines, MisplacedItemWritesNothing) {
  TempDir tmp("census");
  load(replace(replace(sample("lines.txt"), "ITEM BLKR 4 4 2 0 191", "ITEM BLKR 4 4 2 0 190"), "ITEM ZIPR 5 5 2 0 116\n",
               ""),
       tmp / "lines");
  Capture cap;
  int status = 0;
  tigfl(TIGFL1, tmp / "lines", tmp / "out", status);
  EXPECT_EQ(status, -1);
  EXPECT_TRUE(cap.has("Item BLKR is not in correct position in ACODE file"));
  EXPECT_TRUE(cap.has("Item ZIPR does not exist in ACODE file"));
  EXPECT_FALSE(fs::exists(tmp / "out1"));
  EXPECT_FALSE(fs::exists(tmp / "out2"));
}

TEST(CensusLines, FirstRowOfWantedTypeAndMissingRows) {
  TempDir tmp("census");
  // Arc 101's first ACODE row has 2 in column 1 and a version 9; the
  // second, of type 1, is used. Arc 103 has no ACODE row.
  std::string text = sample("lines.txt");
  text = replace(text, "ROW 101|1|0005|        30|", "ROW 101|2|0009|        99|");
  // Gives arc 101 its second row and takes away arc 103's only one. The next replacement looks for
  // the row as renumbered here, so it must come after.
  text = replace(text, "ROW 103|", "ROW 101|");
  text = replace(text, "ROW 101|1|0005|        20|", "ROW 101|1|0005|        77|");
  load(text, tmp / "lines");
  Capture cap;
  int status = 1;
  tigfl(TIGFL1, tmp / "lines", tmp / "out", status);
  EXPECT_EQ(status, 0);
  auto r1 = records(tmp / "out1");
  // The arc without a row is left out with a message; the other two are still written and the
  // status stays 0.
  ASSERT_EQ(r1.size(), 2u);
  EXPECT_EQ(r1[0].substr(0, 15), "10005        77");
  EXPECT_TRUE(cap.has("Arc with user-id 103 has no record in ACODE"));
}

// Rows 1 and 3 share key 7. POSINX finds the key, then each GETINX hands out one more matching
// record number, counted from 1, until the status turns nonzero.
TEST(CensusIndex, CursorStepsThroughEqualKeys) {
  TempDir tmp("census");
  load("TABLE T\nITEM X-ID 4 5 5 0\nROW 7\nROW 8\nROW 7\n", tmp.path());
  std::string ws = tmp.path().string();
  int table = 0, nrec = 0, status = 0;
  tavinf inf;
  TAVOPN("T", 1, ws.c_str(), static_cast<int>(ws.size()), "", 0, 1, table, nrec, inf, status);
  char item[16];
  // Item names are 16 characters padded with blanks and carry no terminator. OPNINX changes the
  // name to upper case in this same buffer, which is why it cannot be a literal.
  std::memcpy(item, "x-id            ", 16);
  int cursor = 0;
  OPNINX(table, item, 16, cursor, status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(std::string(item, 4), "X-ID");
  POSINX(cursor, 7.0, nullptr, 0, status);
  ASSERT_EQ(status, 0);
  std::vector<int> rows;
  int rec = 0;
  for (;;) {
    GETINX(cursor, 7.0, nullptr, 0, rec, status);
    if (status != 0) break;
    rows.push_back(rec);
  }
  EXPECT_EQ(rows, (std::vector<int>{1, 3}));
  EXPECT_EQ(status, -1);
  POSINX(cursor, 9.0, nullptr, 0, status);
  EXPECT_NE(status, 0);
  // The cursor is closed before its variable goes to OPNINX again, and before the table it belongs
  // to is closed.
  CLSINX(cursor);
  std::memcpy(item, "NONE            ", 16);
  OPNINX(table, item, 16, cursor, status);
  EXPECT_EQ(status, -1);
  TAVCLS(table);
}

// Appending needs a file that already exists: a missing path and a directory both give -1.
TEST(CensusAppend, AppendOpen) {
  TempDir tmp("census");
  write_file(tmp / "empty", "");
  write_file(tmp / "partial", "abc");
  int unit = 0, status = 1;
  std::string e = (tmp / "empty").string(), p = (tmp / "partial").string(), d = tmp.path().string();
  AAPPEN(unit, e.c_str(), static_cast<int>(e.size()), status);
  ASSERT_EQ(status, 0);
  census_write(unit, "first", 5);
  census_close(unit);
  EXPECT_EQ(read_file(tmp / "empty"), "first\n");
  AAPPEN(unit, p.c_str(), static_cast<int>(p.size()), status);
  ASSERT_EQ(status, 0);
  census_write(unit, "next", 4);
  census_close(unit);
  // The old text had no final newline, so one is added before the new record; otherwise the file
  // would read "abcnext". The empty file above gets no such leading newline.
  EXPECT_EQ(read_file(tmp / "partial"), "abc\nnext\n");
  AAPPEN(unit, d.c_str(), static_cast<int>(d.size()), status);
  EXPECT_EQ(status, -1);
  std::string m = (tmp / "missing").string();
  AAPPEN(unit, m.c_str(), static_cast<int>(m.size()), status);
  EXPECT_EQ(status, -1);
}

namespace {

// Builds a .TYPE5 table with one row per pair, in the order given. The feature number is left
// blank, as the writer assigns it, and the two columns after the name are omitted.
std::string type5_table(const std::vector<std::pair<int, std::string>>& rows) {
  std::string t =
      "COVERAGE\nTABLE .TYPE5\nITEM RT 1 1 2 0\nITEM VERSION 4 4 2 0\nITEM TLID 10 10 2 0\nITEM RTSQ 3 3 2 0\n"
      "ITEM FILE 5 5 2 0\nITEM FEAT 8 8 2 0\nITEM FEDIRP 2 2 2 0\nITEM FENAME 30 30 2 0\nITEM FETYPE 4 4 2 0\n"
      "ITEM FEDIRS 2 2 2 0\n";
  for (const auto& [tlid, name] : rows) {
    std::string id = std::to_string(tlid);
    // Right-justifies the identifier in ten columns. It must print in ten characters or fewer,
    // because the unsigned padding count would wrap below zero.
    t += "ROW 5|0005|" + std::string(10 - id.size(), ' ') + id + "||01101|||" + name + "\n";
  }
  return t;
}

}  // namespace

TEST(CensusNames, Types4And5GroupedSortedAndNumbered) {
  TempDir tmp("census");
  std::vector<std::pair<int, std::string>> rows = {{30, "Main"}, {10, "Oak"}, {20, "Main"}};
  for (int i = 1; i <= 7; ++i) rows.push_back({40, "Name" + std::to_string(i)});
  rows.push_back({10, "Main"});
  load(type5_table(rows), tmp / "lines");
  Capture cap;
  int status = 1;
  tigfl(TIGFL4, tmp / "lines", tmp / "out", status);
  ASSERT_EQ(status, 0);
  auto r4 = records(tmp / "out4");
  auto r5 = records(tmp / "out5");
  // An 18-character head and five feature numbers of eight characters: 18 + 40 = 58.
  for (const auto& r : r4) EXPECT_EQ(r.size(), 58u);
  for (const auto& r : r5) EXPECT_EQ(r.size(), 52u);
  ASSERT_EQ(r4.size(), 5u);
  // Lines in identifier order 10, 20, 30, 40; names numbered as met.
  EXPECT_EQ(r4[0], "40005        10  1       1       2" + std::string(24, ' '));
  EXPECT_EQ(r4[1].substr(0, 26), "40005        20  1       2");
  EXPECT_EQ(r4[2].substr(0, 26), "40005        30  1       2");
  // Seven names split as five and two, the sequence number rising from 1 to 2 and the unused slots
  // staying blank.
  EXPECT_EQ(r4[3].substr(0, 58), "40005        40  1       3       4       5       6       7");
  EXPECT_EQ(r4[4], "40005        40  2       8       9" + std::string(24, ' '));
  // Nine distinct names: Oak, Main and Name1 to Name7. "Main" occurs three times but gets a single
  // record.
  ASSERT_EQ(r5.size(), 9u);
  // Oak precedes Main because rows of one line keep their input order; names are not sorted
  // alphabetically.
  EXPECT_EQ(r5[0].substr(0, 20), "501101       1  Oak ");
  EXPECT_EQ(r5[1].substr(0, 21), "501101       2  Main ");
}

TEST(CensusNames, NoTypeFiveRowsDeletesFiles) {
  TempDir tmp("census");
  std::string t = type5_table({{10, "Oak"}});
  // Turns the only row into record type 6, leaving the writer nothing to select. That counts as
  // success, without output files.
  t = replace(t, "ROW 5|", "ROW 6|");
  load(t, tmp / "lines");
  Capture cap;
  int status = 1;
  tigfl(TIGFL4, tmp / "lines", tmp / "out", status);
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(fs::exists(tmp / "out4"));
  EXPECT_FALSE(fs::exists(tmp / "out5"));
}

// The largest 32-bit integer is refused as an identifier, while a negative one is accepted and
// sorts first. Skipping a row does not change the status.
TEST(CensusNames, LineIdentifierBeyondTheKeyWordIsSkippedWithAMessage) {
  TempDir tmp("census");
  load(type5_table({{2147483647, "Max"}, {10, "Oak"}, {-5, "Neg"}}), tmp / "lines");
  Capture cap;
  int status = 1;
  tigfl(TIGFL4, tmp / "lines", tmp / "out", status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(cap.has("TYPE5 row 1 has a line identifier out of range; row skipped"));
  auto r4 = records(tmp / "out4");
  ASSERT_EQ(r4.size(), 2u);
  EXPECT_EQ(r4[0].substr(5, 10), "        -5");
  EXPECT_EQ(r4[1].substr(5, 10), "        10");
}

namespace {

// The sort's callbacks are plain functions with no context argument, so their input, position and
// output live at namespace scope and must be reset before each run.
std::vector<int32_t> sort_in;
size_t sort_next = 0;
std::vector<std::pair<int32_t, int32_t>> sort_out;

// Supplies two-word records, the key and its input position. At the end of the input it sets `end`
// and leaves the record untouched.
void in2(int&, int32_t* r, int& end) {
  if (sort_next >= sort_in.size()) {
    end = 1;
    return;
  }
  r[0] = sort_in[sort_next];
  r[1] = static_cast<int32_t>(sort_next);
  ++sort_next;
  end = 0;
}
// Compares keys only, giving -1, 0 or 1. The position word stays out of it, so it can reveal
// whether equal keys kept their order.
int cmp2(const int32_t* a, const int32_t* b) { return a[0] < b[0] ? -1 : a[0] > b[0]; }
void out2(int&, int32_t* r) { sort_out.push_back({r[0], r[1]}); }

}  // namespace

TEST(BaseSort, MoreRecordsThanWorkspaceStayStable) {
  // Room for 1000 records holds all 500 at once; room for 7 or 2 forces the sort to work in many
  // passes.
  for (int m : {1000, 7, 2}) {
    sort_in.clear();
    sort_out.clear();
    sort_next = 0;
    // 500 records over 61 key values, so each key occurs eight or nine times and stability is
    // really put to the test.
    for (int i = 0; i < 500; ++i) sort_in.push_back((i * 7919) % 61);
    // Two 2-word areas at the front, then m words, then m records of two words; the pointers
    // passed below divide it in that way.
    std::vector<int32_t> ws(2 * 2 + m + m * 2);
    int32_t work[2];
    SRTFIL(2, m, ws.data() + 4, ws.data() + 4 + m, ws.data(), ws.data() + 2, in2, cmp2, out2, work);
    EXPECT_EQ(work[0], 0);
    EXPECT_EQ(work[1], 500);
    ASSERT_EQ(sort_out.size(), 500u) << m;
    EXPECT_TRUE(std::is_sorted(sort_out.begin(), sort_out.end())) << m;  // key, then input order
  }
  Capture cap;
  int32_t ws[8], work[2];
  // Room for a single record is refused with a message and -1 in work[0].
  SRTFIL(2, 1, ws + 4, ws + 5, ws, ws + 2, in2, cmp2, out2, work);
  EXPECT_EQ(work[0], -1);
  EXPECT_FALSE(cap.lines.empty());
}

// Four-byte keys in eight-byte entries, at most three of them. Function code 0 stores a value and
// 2 looks one up; the fourth new key gets -2.
TEST(BaseHash, FindInsertAndRefuseWhenFull) {
  TempDir tmp("census");
  std::string name = (tmp / "hash").string();
  int table = 0, status = 1;
  HSHOPN(name.c_str(), static_cast<int>(name.size()), 1, 4, 8, 3, table, status);
  ASSERT_EQ(status, 0);
  Capture cap;
  for (int32_t k = 1; k <= 4; ++k) {
    int32_t v = k * 10;
    HSHFUN(table, &k, 0, &v, status);
    EXPECT_EQ(status, k <= 3 ? 0 : -2) << k;
  }
  EXPECT_TRUE(cap.has("Hash table full"));
  int32_t k = 2, v = 0;
  HSHFUN(table, &k, 2, &v, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(v, 20);
  k = 4;
  HSHFUN(table, &k, 2, &v, status);
  EXPECT_NE(status, 0);
  k = 3;  // a present key can still take a new value
  v = 33;
  HSHFUN(table, &k, 0, &v, status);
  EXPECT_EQ(status, 0);
  HSHCLS(table);
  // Closing the table also removes its file.
  EXPECT_FALSE(fs::exists(name));
}

// Keys of 43 bytes with 5-byte values (slots that straddle the file's 4 KiB
// blocks, a table of some 75 blocks): inserts, new values of present keys
// and finds in a mixed order give what a map of the same keys holds.
TEST(BaseHash, ManyKeysOverManyBlocksKeepTheirLatestValues) {
  TempDir tmp("census");
  std::string name = (tmp / "hash").string();
  int table = 0, status = 1;
  HSHOPN(name.c_str(), static_cast<int>(name.size()), 1, 43, 48, 5000, table, status);
  ASSERT_EQ(status, 0);
  std::map<std::string, std::string> expect;
  // Scatters n over at most 100000 numbers, padded with blanks to 43 bytes. Two n may give the
  // same key, which does no harm because the map is keyed by the same string.
  auto key_of = [](unsigned n) {
    char k[44];
    std::snprintf(k, sizeof k, "%-43u", n * 2654435761u % 100000u);
    return std::string(k, 43);
  };
  // A fixed seed and wrapping unsigned arithmetic repeat the same sequence of operations on every
  // run.
  unsigned x = 12345;
  for (int op = 0; op < 20000; ++op) {
    x = x * 1103515245u + 12345u;
    // At most 4000 different keys, below the capacity of 5000, so no insert can be refused as
    // full.
    const std::string k = key_of((x >> 8) % 4000);
    if ((x >> 4) % 3 == 0) {
      char v[6];
      std::snprintf(v, sizeof v, "%05d", op % 100000);
      HSHFUN(table, k.data(), 0, v, status);
      ASSERT_EQ(status, 0) << op;
      expect[k] = std::string(v, 5);
    } else {
      // Exactly the five value bytes, without a terminator; lookups of absent keys must return 1.
      char v[5] = {};
      HSHFUN(table, k.data(), 2, v, status);
      const auto it = expect.find(k);
      ASSERT_EQ(status, it == expect.end() ? 1 : 0) << op;
      if (it != expect.end()) {
        ASSERT_EQ(std::string(v, 5), it->second) << op;
      }
    }
  }
  // Guards against a run that proves little: roughly a third of the operations must have stored
  // well over 2000 keys.
  EXPECT_GT(expect.size(), 2000u);
  HSHCLS(table);
}
