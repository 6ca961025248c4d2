// Relate cursors and scans against the SQLite server: key checks, the
// statements a scan sends, hashed scans compared with what sqlite3 selects,
// key chains, and changes through a relate opened for update.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>

#include "dbaccess/cursor_access.h"
#include "dbaccess/cursors.h"
#include "dbaccess/db_test_support.h"
#include "dbaccess/relate_cursors.h"
#include "support/capture.h"
#include "vkbase/hash.h"
#include "vkbase/record_tables.h"
#include "vkbase/scratch.h"

using namespace dbtest;

namespace {

class Scans : public Owner {
 protected:
  void SetUp() override {
    Owner::SetUp();
    if (!testsupport::have_tool("sqlite3")) GTEST_SKIP() << "sqlite3 not installed";
    sqlite_query(db,
                 "create table big (k integer, name varchar(10), link integer);"
                 "with recursive n(i) as (select 0 union all select i + 1 from n where i < 9999)"
                 " insert into big select i % 2000, 'r' || i, (i * 7) % 300 from n;"
                 "create table owners (pid varchar(8) not null, name varchar(10), born date, area decimal(9,2),"
                 " lot decimal(6,0));"
                 "insert into owners values ('A1', 'ann', '1990-01-02', 1.5, 3), ('B''2', 'bob', null, 2.5, 4),"
                 " ('C3', 'cy', '1991-05-06', 3.5, 5);"
                 "create table links (link integer, label varchar(6));"
                 "with recursive n(i) as (select 0 union all select i + 1 from n where i < 299)"
                 " insert into links select i, 'L' || i from n;");
    ASSERT_EQ(connect({"db", "dbserver-sqlite", db}), 0);
  }
  void TearDown() override {
    for (int t : tables) HSHCLS(t);
    Owner::TearDown();
  }
  int relate(const std::string& table, const std::string& key, int key_type, int mode = 1,
             const std::string& clause = "") {
    int cursor = -1, status = 9;
    char d[32], t[128], k[32], c[322];
    c2f77("db", d, 32);
    c2f77(table, t, 128);
    c2f77(key, k, 32);
    c2f77(clause, c, 322);
    dbi_relate_open(cursor, d, 32, t, 128, k, 32, key_type, mode, c, 322, status);
    return status == 0 ? cursor : status - 100;
  }
  // A key table of the feature library with numeric keys.
  int key_table(const std::vector<double>& keys) {
    char name[256];
    SCRNAM(name, sizeof name);
    int table = 0, status = 0;
    HSHOPN(name, sizeof name, 0, 8, 8, static_cast<int>(keys.size()) + 8, table, status);
    EXPECT_EQ(status, 0);
    for (double k : keys) HSHFUN(table, &k, 0, nullptr, status);
    tables.push_back(table);
    return table;
  }
  std::string statement(int cursor) { return csa_segment()->tables[cursor].statement; }
  std::vector<int> tables;
};

}  // namespace

TEST_F(Scans, KeyColumnsAndColumnDefinitions) {
  const int c = relate("owners", "pid", 2);
  ASSERT_GE(c, 0);
  int def[5], status = 9;
  char name[32];
  c2f77("pid", name, 32);
  {
    Capture cap;
    dbi_column_find(c, name, 32, def, status);
    EXPECT_EQ(status, -1);  // the relate upper-cases, the find does not
    EXPECT_TRUE(cap.has("Column name not found"));
  }
  struct Case {
    const char* column;
    int def[5];
  } cases[] = {{"AREA", {3, 11, 4, 2, 13}}, {"LOT", {4, 7, 3, -1, 7}}, {"BORN", {2, 8, 1, -1, 10}}};
  for (const Case& k : cases) {
    c2f77(k.column, name, 32);
    dbi_column_find(c, name, 32, def, status);
    EXPECT_EQ(status, 0) << k.column;
    EXPECT_EQ(std::vector<int>(def, def + 5), std::vector<int>(k.def, k.def + 5)) << k.column;
  }
  EXPECT_EQ(relate_record(c).columns, (std::vector<int>{0, 3, 4, 2}));
  dbi_scan_setup(c, 8, 0, 1, status);  // no keys: refused, not divided by
  EXPECT_EQ(status, -1);
  dbi_scan_setup(c, 8, 1, 3, status);
  EXPECT_EQ(status, 0);
  dbi_scan_setup(c, 8, 1, 3, status);  // set up twice
  EXPECT_EQ(status, -1);
  char text[8];
  c2f77("x", text, 8);
  dbi_cursor_option(c, 2, text, 8, status);
  EXPECT_EQ(std::string(text, 8), "5       ");
  dbi_relate_close(c);

  EXPECT_EQ(relate("owners", "pid", 3), -105);   // a character key asked as a number
  EXPECT_EQ(relate("owners", "born", 1), 0 + relate_record(0).key.column * 0);  // a date key
  Capture cap;
  EXPECT_EQ(relate("owners where 1=1", "pid", 2), -103);
  EXPECT_EQ(relate("owners", std::string(32, 'k'), 2), -103);
  EXPECT_TRUE(cap.has("Invalid table"));
  // A clause the server refuses fails the open with its message; before, the
  // open answered 0 and every scan of the relate failed.
  EXPECT_EQ(relate("owners", "pid", 2, 1, "name = 'ann'; drop table owners"), -103);
  EXPECT_TRUE(cap.has("Only one statement may be sent at a time")) << cap.all();
  EXPECT_EQ(relate("owners", "pid", 2, 1, "name = "), -103);
  const int kept = relate("owners", "pid", 2, 1, "name = 'ann'");
  ASSERT_GE(kept, 0);
  dbi_relate_close(kept);
  EXPECT_EQ(sqlite_query(db, "select count(*) from owners;"), "3\n");
}

TEST_F(Scans, StatementsOfScanSelects) {
  struct Case {
    const char* table;
    const char* key;
    int type;
    const char* large;
    const char* small;
    double lo, hi;
    const char* expected;
  } cases[] = {
      {"owners", "pid", 2, "", "", 0, 0, "select * from owners "},
      {"owners", "pid", 2, "B'2", "", 0, 0, "select * from owners where PID <= 'B''2'"},
      {"owners", "pid", 2, "C3", "A1", 0, 0, "select * from owners where PID >= 'A1' and PID <= 'C3'"},
      {"owners", "born", 1, "", "", 0, 0, "select * from owners"},
      {"big", "k", 3, "", "", 10, 20, "select * from big where K > 9.000000 and K < 21.000000"},
  };
  for (const Case& k : cases) {
    int c = relate(k.table, k.key, k.type);
    ASSERT_GE(c, 0) << k.key;
    int status = 9;
    dbi_scan_setup(c, 16, 2, 1, status);
    ASSERT_EQ(status, 0);
    const int keys = key_table({1, 2});
    char large[128], small[128];
    c2f77(k.large, large, 128);
    c2f77(k.small, small, 128);
    int next[5] = {0, 0, 0, 0, 0};
    dbi_scan_select(c, k.hi, k.lo, large, 128, small, 128, keys, 2, next, status);
    EXPECT_EQ(status, 0) << k.expected;
    EXPECT_EQ(statement(c), k.expected);
    dbi_scan_close(c);
  }
}

TEST_F(Scans, HashedScanHoldsTheRowsOfItsKeys) {
  const int c = relate("big", "k", 3);
  ASSERT_GE(c, 0);
  int def[5], status = 9;
  char name[32];
  c2f77("NAME", name, 32);
  dbi_column_find(c, name, 32, def, status);
  ASSERT_EQ(status, 0);
  std::vector<double> keys;
  std::string in;
  for (int i = 0; i < 500; ++i) {
    keys.push_back(i * 4 + 1);
    in += (i ? "," : "") + std::to_string(i * 4 + 1);
  }
  dbi_scan_setup(c, 500 * 8, 500, 3, status);
  ASSERT_EQ(status, 0);
  int cursor = c, next[5] = {0, 0, 0, 0, 0};
  char blank[128];
  c2f77("", blank, 128);
  dbi_scan_select(cursor, 1997, 1, blank, 128, blank, 128, key_table(keys), 2, next, status);
  ASSERT_EQ(status, 0);
  EXPECT_NE(cursor, c);
  EXPECT_EQ(statement(cursor), "select K,name from big where K > 0.000000 and K < 1998.000000");
  std::multiset<std::string> got;
  for (double k : keys) {
    dbi_scan_read(k, cursor, status, blank, 128);
    while (status == 0) {
      double v = 0;
      char text[128];
      int st = 9;
      dbi_scan_get(v, cursor, def[0], st, text, 128);
      got.insert(std::to_string(static_cast<int>(k)) + "|" + f772c(text, 128));
      dbi_scan_next(cursor, status);
    }
    EXPECT_EQ(status, -10);
  }
  std::multiset<std::string> expected;
  std::string rows = sqlite_query(db, "select k, name from big where k in (" + in + ")");
  for (size_t at = 0; at < rows.size();) {
    size_t nl = rows.find('\n', at);
    expected.insert(rows.substr(at, nl - at));
    at = nl + 1;
  }
  EXPECT_EQ(got.size(), 2500u);
  EXPECT_EQ(got, expected);
  dbi_scan_close(cursor);
}

TEST_F(Scans, ChainedScansKeepOnlyReachableRows) {
  // First relate: big rows of keys 0..9, collecting their link column.
  int c = relate("big", "k", 3);
  int def[5], status = 9;
  char name[32], blank[128];
  c2f77("", blank, 128);
  c2f77("LINK", name, 32);
  dbi_column_find(c, name, 32, def, status);
  dbi_scan_setup(c, 10 * 8, 10, 3, status);
  ASSERT_EQ(status, 0);
  std::vector<double> keys;
  for (int i = 0; i < 10; ++i) keys.push_back(i);
  dbi_scan_select(c, 9, 0, blank, 128, blank, 128, key_table(keys), 4, def, status);
  ASSERT_EQ(status, 0);
  // Second relate: only the links the first scan reached.
  int l = relate("links", "link", 3);
  dbi_scan_setup(l, 8, 1, 1, status);
  ASSERT_EQ(status, 0);
  int none[5] = {0, 0, 0, 0, 0};
  dbi_scan_select(l, 0, 0, blank, 128, blank, 128, 0, 1, none, status);
  ASSERT_EQ(status, 0);
  const std::string reached =
      sqlite_query(db, "select group_concat(link) from (select distinct link from big where k < 10 order by link)");
  int found = 0;
  for (int k = 0; k < 300; ++k) {
    dbi_scan_read(k, l, status, blank, 128);
    if (status == 0) ++found;
  }
  std::set<std::string> expected;
  for (size_t at = 0; at < reached.size();) {
    size_t end = reached.find_first_of(",\n", at);
    expected.insert(reached.substr(at, end - at));
    at = end + 1;
  }
  EXPECT_EQ(found, static_cast<int>(expected.size()));
  dbi_scan_close(c);
  dbi_scan_close(l);
}

TEST_F(Scans, UpdatesThroughARelateOpenedForUpdate) {
  const int u = relate("owners", "pid", 2, 2);
  ASSERT_GE(u, 0);
  EXPECT_EQ(statement(u), "select * from owners where pid = ?pid for update of PID,name,born,area,lot");
  int status = 9;
  dbi_scan_setup(u, 8, 1, 1, status);
  EXPECT_EQ(status, -1);
  char key[128], text[128];
  c2f77("C3", key, 128);
  dbi_scan_read(0, u, status, key, 128);
  ASSERT_EQ(status, 0);
  c2f77("a_name_too_long", text, 128);
  dbi_scan_put(0, u, 1, status, text, 128);
  EXPECT_EQ(status, 0);
  dbi_scan_put(7.25, u, 3, status, text, 128);
  dbi_scan_update(u, status);
  EXPECT_EQ(status, 0);
  c2f77("B'2", key, 128);
  dbi_scan_read(0, u, status, key, 128);
  ASSERT_EQ(status, 0);
  double v = 5;
  dbi_scan_get(v, u, 2, status, text, 128);
  EXPECT_EQ(f772c(text, 128), "");
  EXPECT_EQ(std::string(text, 2), "  ");  // NULL reads as a blank
  dbi_scan_close(u);
  int st = 0;
  dbi_commit("db", 2, st);
  EXPECT_EQ(sqlite_query(db, "select name, area from owners where pid = 'C3'"), "a_name_too|7.25\n");
}

TEST_F(Scans, ValueLookups) {
  int cursor = -1, status = 9;
  char d[32], t[128], list[1024], where[1024], text[128];
  c2f77("db", d, 32);
  c2f77("owners", t, 128);
  c2f77("born", list, 1024);
  c2f77("pid > 'A' order by pid", where, 1024);
  dbi_select_open(cursor, d, 32, t, 128, list, 1024, 0, where, 1024, status);
  ASSERT_EQ(status, 0);
  double v = 1;
  c2f77("keep", text, 128);
  dbi_relate_get(v, cursor, status, text, 128);
  EXPECT_EQ(v, 19900102);
  status = 42;
  dbi_relate_get(v, cursor, status, text, 128);  // NULL: status and text untouched
  EXPECT_EQ(v, 0);
  EXPECT_EQ(status, 42);
  EXPECT_EQ(f772c(text, 128), "keep");
  dbi_relate_get(v, cursor, status, text, 128);
  dbi_relate_get(v, cursor, status, text, 128);
  EXPECT_EQ(status, 100);
  dbi_relate_close(cursor);
}

TEST(RecordTables, SeveralRecordsPerKey) {
  char name[256];
  SCRNAM(name, sizeof name);
  const std::string n = f772c(name, sizeof name);
  const int t = htopen(n.c_str(), 1, 4, 8, 10);
  ASSERT_GT(t, 0);
  for (const char* r : {"AAAA0001", "BBBB0002", "AAAA0003"}) {
    char rec[8];
    std::memcpy(rec, r, 8);
    EXPECT_EQ(htsearch(t, 0, rec), 0);
  }
  // Far more records than expected: the table grows.
  for (int i = 0; i < 3000; ++i) {
    char rec[8];
    std::snprintf(rec, sizeof rec, "K%03d", i % 700);
    std::memcpy(rec + 4, &i, 4);
    ASSERT_EQ(htsearch(t, 0, rec), 0) << i;
  }
  char probe[8];
  std::memcpy(probe, "K699", 4);
  int found = htsearch(t, 2, probe) > 0 ? 1 : 0;
  while (htsearch(t, 4, probe) == 0) ++found;
  EXPECT_EQ(found, 4);
  char rec[8];
  std::memcpy(rec, "AAAA", 4);
  EXPECT_EQ(htsearch(t, 1, rec), 1);
  EXPECT_EQ(htsearch(t, 2, rec), 1);
  EXPECT_EQ(std::string(rec, 8), "AAAA0001");
  EXPECT_EQ(htsearch(t, 4, rec), 0);
  EXPECT_EQ(std::string(rec, 8), "AAAA0003");
  EXPECT_EQ(htsearch(t, 4, rec), -2);
  std::memcpy(rec, "ZZZZ", 4);
  EXPECT_EQ(htsearch(t, 1, rec), 0);
  EXPECT_EQ(htsearch(t, 2, rec), 0);
  htclose(t);
  EXPECT_FALSE(fs::exists(n + ".cnt"));
  EXPECT_EQ(prime(10), 11);
  EXPECT_EQ(prime(13), 13);
}
