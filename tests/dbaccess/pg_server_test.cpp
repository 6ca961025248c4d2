// The PostgreSQL server end to end: each test program starts a throw-away
// cluster on a Unix socket in a temporary directory (no TCP), runs the
// scenarios of the SQLite tests that apply against it, checks the tables
// with psql and stops the cluster at the end. Skipped when PostgreSQL's
// programs are missing or the cluster does not start.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <cstring>

#include "dbaccess/cursor_access.h"
#include "dbaccess/cursors.h"
#include "dbaccess/db_test_support.h"
#include "dbaccess/pg_cluster.h"
#include "dbaccess/statement_cases.h"
#include "dbaccess/statements.h"
#include "support/capture.h"

using namespace dbtest;
using testsupport::RunResult;

namespace {

class Pg : public Owner {
 protected:
  static void SetUpTestSuite() {
    cluster_ = std::make_unique<Cluster>();
    if (!cluster_->start(why_)) cluster_->stop();
  }
  static void TearDownTestSuite() { cluster_.reset(); }
  void SetUp() override {
    if (!why_.empty()) GTEST_SKIP() << why_;
    Owner::SetUp();
    // Every test starts from an empty schema.
    ASSERT_EQ(cluster_->query("drop schema public cascade; create schema public;"), "");
  }
  int connect_pg() { return connect({"db", "dbserver-pg", cluster_->conninfo()}); }
  // Make the tables with psql, connect and open a cursor on `select` (-1
  // when any step fails).
  int open(const std::string& tables, const std::string& select) {
    cluster_->query(tables);
    if (connect_pg() != 0) return -1;
    std::string n = "db";
    DbReply r = dbi_cursor_open(n, select);
    EXPECT_GE(r.status, 0) << r.text;
    return r.status;
  }
  static inline std::unique_ptr<Cluster> cluster_;
  static inline std::string why_;
};

}  // namespace

TEST_F(Pg, TavoTableCopiedInBatches) {
  ASSERT_EQ(connect_pg(), 0);
  Field table("PARCEL", 32), storage("", 1023), name("db", 32);
  dbi_create_begin(table.p(), 32);
  column("NAME", 2, 10, -1);
  column("AREA-SQ", 6, 8, 2);
  column("CODE", 3, 5, -1);
  column("DAY", 1, 8, -1, "isodate");
  dbi_create_end(storage.p(), 1023);
  int status = 9;
  ASSERT_EQ(dbi_create_exec(name.p(), 32, status), 0);
  int cursor = -1;
  dbi_insert_prepare(cursor, name.p(), 32, status);
  ASSERT_EQ(status, 0);
  csa::TableChannel& tc = csa_segment()->tables[cursor];
  EXPECT_EQ(tc.kind, 511);
  ASSERT_GE(tc.insert_capacity, 50);
  tc.insert_capacity = 50;
  const int text_def[5] = {0, 10, 2, -1, 10}, real_def[5] = {1, 8, 6, 2, 18}, int_def[5] = {2, 5, 3, -1, 5},
            date_def[5] = {3, 8, 1, -1, 10};
  Capture cap;
  for (int r = 1; r <= 120; ++r) {
    Field t(r == 1 ? "eleven chars" : "row" + std::to_string(r), 323);
    dbi_insert_value(cursor, 1, text_def, 0, t.p(), 323);
    dbi_insert_value(cursor, 2, real_def, r + 0.5, t.p(), 323);
    dbi_insert_value(cursor, 3, int_def, r % 2 ? 3.7 : -3.7, t.p(), 323);
    dbi_insert_value(cursor, 4, date_def, 19970305, t.p(), 323);
    dbi_insert_row(cursor, status);
    ASSERT_EQ(status, 0);
  }
  EXPECT_TRUE(cap.has("Input String - truncated"));
  dbi_insert_finish(cursor, status);
  EXPECT_EQ(status, 0);
  int s = 0;
  dbi_commit("db", 2, s);
  EXPECT_EQ(s, 0);
  // Unquoted names fold to lower case: PARCEL and parcel are one table.
  const std::string described = cluster_->query("\\d parcel", false);
  for (const char* line : {"name|character(10)", "area_sq|double precision", "code|integer", "day|date"})
    EXPECT_NE(described.find(line), std::string::npos) << line << "\n" << described;
  EXPECT_EQ(cluster_->query("select count(*), sum(code), min(day), max(day) from parcel"),
            "120|0|1997-03-05|1997-03-05\n");
  EXPECT_EQ(cluster_->query("select name, area_sq, code from parcel where name in ('eleven cha', 'row2') order by code desc"),
            "eleven cha|1.5|3\nrow2      |2.5|-3\n");
  // The rows read back through the server equal those inserted.
  std::string n = "db";
  DbReply r = dbi_cursor_open(n, "select name, code, day from PARCEL where area_sq = 2.5");
  ASSERT_GE(r.status, 0) << r.text;
  ASSERT_EQ(dbi_cursor_first(r.status).status, 0);
  dbcursor::ColumnView v;
  ASSERT_TRUE(dbcursor::column(r.status, 0, v));
  EXPECT_EQ(std::string(dbcursor::value(v, 0)), "row2      ");
  ASSERT_TRUE(dbcursor::column(r.status, 1, v));
  int32_t code = 0;
  std::memcpy(&code, dbcursor::value(v, 0), 4);
  EXPECT_EQ(code, -3);
  ASSERT_TRUE(dbcursor::column(r.status, 2, v));
  double day = 0;
  std::memcpy(&day, dbcursor::value(v, 0), 8);
  EXPECT_EQ(day, 19970305);
  dbi_cursor_close(r.status);
}

TEST_F(Pg, ExecuteDescribeAndList) {
  cluster_->query(
      "create table mirren_registry (table_name varchar(32));"
      "insert into mirren_registry values ('LOCKED');"
      "create table locked (a integer); create table gone (a integer); create table t (id integer not null,"
      " Name varchar(12), price decimal(8,2), note text); insert into t values (1, 'Mixed', 3.5, null);");
  ASSERT_EQ(connect_pg(), 0);
  Field name("db", 32);
  int cursor = -1, count = 0, status = 9;
  {
    Capture cap;
    Field stmt("Select * From T where Name = 'Mixed'", 4096);
    dbi_execute(cursor, name.p(), 32, stmt.p(), 4096, count, status);
    EXPECT_EQ(status, 100);
    EXPECT_EQ(count, 4);
    ASSERT_NO_FATAL_FAILURE(format_row_and_refuse_parameters(name, cursor, "  name            'Mixed       '", cap));
  }
  Field table("t", 128);
  ASSERT_NO_FATAL_FAILURE(describe_t(name, table, cursor));
  dbi_describe_close(cursor);

  char list[19];
  Field all("*", 128);
  dbi_table_list(name.p(), 32, all.p(), 128, list, 19, count, status);
  EXPECT_EQ(f772c(list, 19), "locked...");
  char wide[64];
  dbi_table_list(name.p(), 32, all.p(), 128, wide, 64, count, status);
  EXPECT_EQ(f772c(wide, 64), "locked,mirren_registry,t");
  EXPECT_EQ(count, 3);

  Field rw("RW", 8), cols("*", 1024), clause("id > 0", 322);
  dbi_table_check(name.p(), 32, table.p(), 128, cols.p(), 1024, rw.p(), 8, clause.p(), 322, status);
  EXPECT_EQ(status, 1);
  Capture cap;
  Field registered("LOCKED", 128), none("", 322);
  dbi_table_check(name.p(), 32, registered.p(), 128, cols.p(), 1024, rw.p(), 8, none.p(), 322, status);
  EXPECT_EQ(status, -7);
  EXPECT_TRUE(cap.has("LOCKED is a registered MIRREN table."));
  EXPECT_EQ(dbi_drop_table(name.p(), 32, table.p(), 128, status), 0);
  int s = 0;
  dbi_commit("db", 2, s);
  EXPECT_EQ(cluster_->query("select count(*) from pg_tables where tablename in ('t', 'gone')"), "0\n");
}

TEST_F(Pg, CursorChangesAndFailuresKeepEarlierWork) {
  const int c = open(
      "create table t (id integer not null, name varchar(10), v integer check (v < 100));"
      "insert into t values (1, 'one', 1), (2, 'two', 2), (3, 'three', 3);",
      "select id, name, v from t order by id for update of name");
  ASSERT_GE(c, 0);
  EXPECT_EQ(dbi_cursor_updatable(c), 1);
  auto put = [&](int k, const std::string* text, int value) {
    dbcursor::ColumnView v;
    ASSERT_TRUE(dbcursor::column(c, k, v));
    const int row = csa_segment()->tables[c].current_row;
    if (text) dbcursor::set_text(v, row, *text);
    else std::memcpy(dbcursor::value(v, row), &value, 4);
    dbcursor::set_indicator(v, row, 0);
    dbi_cursor_touch(c);
  };
  const std::string uno = "uno", nine = "nine";
  ASSERT_EQ(dbi_cursor_first(c).status, 0);
  put(1, &uno, 0);
  ASSERT_EQ(dbi_cursor_next(c).status, 0);  // row 1 updated on the way
  ASSERT_EQ(dbi_cursor_delete(c).status, 0);
  ASSERT_EQ(dbi_cursor_new_row(c).status, 0);
  put(0, nullptr, 9);
  put(1, &nine, 0);
  put(2, nullptr, 90);
  dbi_cursor_close(c);
  // A refused statement undoes itself only: the changes above stay.
  EXPECT_LT(sql("db", "insert into t values (4, 'four', 400)").status, 0);
  EXPECT_LT(sql("db", "select * from t; select 1").status, 0);
  EXPECT_EQ(sql("db", "commit work").status, 0);
  EXPECT_EQ(cluster_->query("select id, name, v from t order by id"), "1|uno|1\n3|three|3\n9|nine|90\n");
  // Uncommitted work goes with the default disconnect action.
  EXPECT_EQ(sql("db", "delete from t").status, 0);
  dbi_disconnect("db", 2);
  EXPECT_EQ(cluster_->query("select count(*) from t"), "3\n");
}

// Refused before any connection is tried: no cluster needed.
TEST_F(Owner, PgPasswordsAreNotTakenFromTheArguments) {
  if (!fs::exists(testsupport::bin("dbserver-pg"))) GTEST_SKIP() << "dbserver-pg not built (libpq missing)";
  Capture cap;
  EXPECT_LT(connect({"db", "dbserver-pg", "host=/nonexistent dbname=t password=hunter2"}), 0);
  EXPECT_LT(connect({"db", "dbserver-pg", "postgresql://postgres:hunter2@localhost/t"}), 0);
  EXPECT_EQ(cap.all().find("hunter2"), std::string::npos) << cap.all();
  EXPECT_TRUE(cap.has("password file")) << cap.all();
}

TEST_F(Pg, LargeObjectsOfTheCurrentRow) {
  const int c = open(
      "create table t (id integer not null, note text, raw bytea);"
      "insert into t values (1, 'first note', '\\x00ff0a41'), (2, null, null);",
      "select id, note, raw from t order by id");
  ASSERT_GE(c, 0);
  ASSERT_EQ(dbi_cursor_first(c).status, 0);
  const std::string d = dir.path().string();
  blob_locator_make(dbcursor::blob_entry_of_column(c, 1)->locator, d + "/note.txt", 2);
  blob_locator_make(dbcursor::blob_entry_of_column(c, 2)->locator, d + "/raw.bin", 2);
  ASSERT_EQ(dbi_blob_load(c).status, 0);
  auto value_of = [&](int k) {
    dbcursor::ColumnView v;
    EXPECT_TRUE(dbcursor::column(c, k, v));
    return testsupport::read_file(dbcursor::text_value(v, csa_segment()->tables[c].current_row));
  };
  EXPECT_EQ(value_of(1), "first note");
  EXPECT_EQ(value_of(2), std::string("\0\xff\nA", 4));
  // Files the client names replace the values of the next row.
  ASSERT_EQ(dbi_cursor_next(c).status, 0);
  testsupport::write_file(d + "/mine.txt", "new note");
  testsupport::write_file(d + "/mine.bin", std::string("\x01\0\x02", 3));
  const int row = csa_segment()->tables[c].current_row;
  ASSERT_EQ(dbi_blob_set_file(c, 1, row, (d + "/mine.txt").c_str()).status, 0);
  ASSERT_EQ(dbi_blob_set_file(c, 2, row, (d + "/mine.bin").c_str()).status, 0);
  dbi_cursor_touch(c);
  dbi_cursor_close(c);
  EXPECT_EQ(sql("db", "commit").status, 0);
  EXPECT_EQ(cluster_->query("select note, encode(raw, 'hex') from t where id = 2"), "new note|010002\n");
}

// A precision of 128 or more comes back as one the caller can use (127,
// read as a double), never as a negative width.
TEST_F(Pg, LargePrecisionsGiveUsableWidths) {
  cluster_->query("create table w (e numeric(1000,999), d numeric(128,2), v varchar(10485760));"
                  "insert into w values (2.25, 3.5, 'long');");
  testsupport::write_file(dir / "s", "dbi_connect [\"db\", \"dbserver-pg\", \"" + cluster_->conninfo() + "\"] 3 ?\n" +
                                         R"(dbi_sql_open ? "db" "select * from w" ? ? => $c
dbi_sql_column $c 0 ? ?
dbi_sql_column $c 1 ? ?
dbi_sql_column $c 2 ? ?
dbi_sql_fetch $c ?
dbi_sql_value $c 1 [1, 8, 6, 2, 18] ? ?
dbi_sql_value $c 2 [2, 4095, 2, -1, 4095] ? ?
)");
  RunResult r = testsupport::run({testsupport::bin("dbi_script").string(), (dir / "s").string()}, dir.path());
  EXPECT_EQ(r.out, "dbi_connect: 0\n"
                   "dbi_sql_open: 0 3 0\n"
                   "dbi_sql_column: \"e\" [0, 8, 6, 127, 18]\n"
                   "dbi_sql_column: \"d\" [1, 8, 6, 2, 18]\n"
                   "dbi_sql_column: \"v\" [2, 4095, 2, -1, 4095]\n"
                   "dbi_sql_fetch: 0\n"
                   "dbi_sql_value: 3.5 \"\"\n"
                   "dbi_sql_value: 0 \"long\"\n")
      << r.err;
}
