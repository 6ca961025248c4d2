// The same cases against the SQLite and the PostgreSQL server: the script
// driver's SQL-cursor calls, large objects where the locator says and
// column names that would leave their directory, a scan with nulls over
// many buffers, and a scan the connection changes midway. Each case makes
// its tables in the server's own dialect and expects the same of both.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <thread>

#include "dbaccess/cursor_access.h"
#include "dbaccess/cursors.h"
#include "dbaccess/db_test_support.h"
#include "dbaccess/pg_cluster.h"

using namespace dbtest;
using testsupport::read_file;

namespace {

enum class Server { kSqlite, kPg };

// The script driver's SQL-cursor scenario on a table `parcel` (after its
// connect line), and what it prints; `day` is the line the value of the
// seventh column gives.
std::string sql_cursor_script() {
  return R"(dbi_sql_open ? "db" "Select * From parcel order by id" ? ? => $c
dbi_sql_column $c 2 ? ?
dbi_sql_column $c 3 ? ?
dbi_sql_column $c 4 ? ?
dbi_sql_column $c 5 ? ?
dbi_sql_column $c 7 ? ?
dbi_sql_fetch $c ?
dbi_sql_value $c 1 [1, 12, 2, -1, 12] ? ?
dbi_sql_value $c 3 [3, 8, 1, -1, 10] ? ?
dbi_sql_value $c 6 [6, 10, 1, -1, 10] ? ?
dbi_sql_fetch $c ?
dbi_sql_value $c 1 [1, 12, 2, -1, 12] ? ?
dbi_sql_fetch $c ?
dbi_sql_fetch $c ?
dbi_sql_close $c
dbi_sql_open ? "db" "select id from parcel where id > 5" ? ? => $e
dbi_sql_fetch $e ?
dbi_sql_open ? "db" "select * from nothere" ? ?
)";
}
std::string sql_cursor_output(const std::string& day) {
  return "dbi_connect: 0\n"
         "dbi_sql_open: 0 7 0\n"
         "dbi_sql_column: \"area\" [2, 14, 4, 0, 14]\n"
         "dbi_sql_column: \"born\" [3, 8, 1, -1, 10]\n"
         "dbi_sql_column: \"code\" [4, 9, 3, -1, 9]\n"
         "dbi_sql_column: \"big\" [5, 8, 6, 4, 18]\n"
         "dbi_sql_column: \"\" [0, 0, 0, 0, 0]\n"
         "dbi_sql_fetch: 0\n"
         "dbi_sql_value: 0 \"one\"\n"
         "dbi_sql_value: 19970305 \"\"\n" +
         day +
         "dbi_sql_fetch: 0\n"
         "dbi_sql_value: 0 \"\"\n"
         "dbi_sql_fetch: 100\n"
         "dbi_sql_fetch: 100\n"
         "dbi_sql_close:\n"
         "dbi_sql_open: 0 1 0\n"
         "dbi_sql_fetch: 100\n"
         "dbi_sql_open: 0 0 -3\n";
}

// A 4 KB text of many lines for large-object columns.
std::string long_note() {
  std::string t;
  for (int i = 0; t.size() < 4096; ++i) t += "line " + std::to_string(i) + " of the note\n";
  t.resize(4096);
  return t;
}

// The SQL-cursor scenario for large objects on a table `docs (id, body
// textblob, raw byteblob)`: a directory location for both columns of row 1,
// then a file name of its own for the body of each row after it.
std::string blob_cursor_script() {
  return R"(dbi_sql_open ? "db" "select id, body, raw from docs where id = 1" ? ? => $c
dbi_sql_blob_locator $c 1 0 "BLOBLOCATION out/" ?
dbi_sql_blob_locator $c 2 0 "BLOBLOCATION out/" ?
dbi_sql_fetch $c ?
dbi_sql_value $c 1 [1, 131, 2, -1, 131] ? ?
dbi_sql_value $c 2 [2, 131, 2, -1, 131] ? ?
dbi_sql_close $c
dbi_sql_open ? "db" "select body from docs where id > 1 order by id" ? ? => $d
dbi_sql_blob_locator $d 0 0 "BLOBLOCATION out/Later.Dat" ?
dbi_sql_fetch $d ?
dbi_sql_value $d 0 [0, 131, 2, -1, 131] ? ?
dbi_sql_fetch $d ?
dbi_sql_value $d 0 [0, 131, 2, -1, 131] ? ?
dbi_sql_fetch $d ?
dbi_sql_close $d
)";
}
const char* blob_cursor_output() {
  return "dbi_connect: 0\n"
         "dbi_sql_open: 0 3 0\n"
         "dbi_sql_blob_locator: 0\n"
         "dbi_sql_blob_locator: 0\n"
         "dbi_sql_fetch: 0\n"
         "dbi_sql_value: 0 \"out/body.txb\"\n"
         "dbi_sql_value: 0 \"out/raw.byb\"\n"
         "dbi_sql_close:\n"
         "dbi_sql_open: 0 1 0\n"
         "dbi_sql_blob_locator: 0\n"
         "dbi_sql_fetch: 0\n"
         "dbi_sql_value: 0 \"out/Later.Dat\"\n"
         "dbi_sql_fetch: 0\n"
         "dbi_sql_value: 0 \"out/Later.Dat\"\n"
         "dbi_sql_fetch: 100\n"
         "dbi_sql_close:\n";
}

class Servers : public Owner, public ::testing::WithParamInterface<Server> {
 protected:
  static void TearDownTestSuite() { cluster_.reset(); }
  void SetUp() override {
    if (pg()) {
      if (!cluster_) {
        cluster_ = std::make_unique<Cluster>();
        if (!cluster_->start(why_)) cluster_->stop();
      }
      if (!why_.empty()) GTEST_SKIP() << why_;
      // Every case starts from an empty schema.
      ASSERT_EQ(cluster_->query("drop schema public cascade; create schema public;"), "");
    } else if (!testsupport::have_tool("sqlite3")) {
      GTEST_SKIP() << "sqlite3 not installed";
    }
    Owner::SetUp();
  }
  bool pg() const { return GetParam() == Server::kPg; }
  // Tables made by the server's own shell, in its dialect; the rows the
  // shell prints for a query ("|" between values).
  std::string shell(const std::string& sql) { return pg() ? cluster_->query(sql) : sqlite_query(db, sql); }
  void tables(const std::string& sql) {
    const std::string out = shell(sql);
    ASSERT_EQ(out.rfind("error", 0), std::string::npos) << out;
  }
  std::string program() const { return pg() ? "dbserver-pg" : "dbserver-sqlite"; }
  std::string argument() const { return pg() ? cluster_->conninfo() : db; }
  int connect_db() { return connect({"db", program(), argument()}); }
  // dbi_script on the connect line and `body`, run in `where` (the server
  // `server`, else the server's own program).
  testsupport::RunResult script(const fs::path& where, const std::string& body, const std::string& server = "") {
    const fs::path file = dir.path() / "script";
    testsupport::write_file(file, "dbi_connect [\"db\", \"" + (server.empty() ? program() : server) + "\", \"" +
                                      argument() + "\"] 3 ?\n" + body);
    return testsupport::run({testsupport::bin("dbi_script").string(), file.string()}, where);
  }
  // A scan of `t (id integer not null, pad varchar(200))` holding ids 1 to
  // 2000 (pad "row ID") on the database "db", during which the connection
  // deletes and updates rows through another table channel once `after`
  // rows are in hand and the next buffers have had time to be read (it
  // waits after the first row too): the rows the scan delivers, "ID PAD" a
  // line in order of id (a server need not deliver changed rows in their
  // old place). The changes meet ids from `after` + 149 on.
  std::string scan_changed_midway(int after) {
    const int c = open("select id, pad from t");
    std::map<int, std::string> seen;
    DbReply r{0, ""};
    const std::string o = std::to_string(after - 1);
    for (int n = 1; (r = dbi_cursor_next(c)).status == 0; ++n) {
      dbcursor::ColumnView id, pad;
      EXPECT_TRUE(dbcursor::column(c, 0, id) && dbcursor::column(c, 1, pad));
      const int row = csa_segment()->tables[c].current_row;
      int v = 0;
      std::memcpy(&v, dbcursor::value(id, row), 4);
      EXPECT_EQ(seen.count(v), 0u) << "row " << v << " delivered twice";
      seen[v] = dbcursor::text_value(pad, row);
      if (n == 1 || n == after) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (n == after) {
        EXPECT_EQ(sql("db", "delete from t where id between " + o + " + 150 and " + o + " + 250").status, 0);
        EXPECT_EQ(sql("db", "update t set pad = 'changed' where id between " + o + " + 260 and " + o +
                                " + 280 or id = 1999")
                      .status,
                  0);
      }
    }
    EXPECT_EQ(r.status, 100) << r.text;
    dbi_cursor_close(c);
    std::string out;
    for (const auto& [v, pad] : seen) out += std::to_string(v) + " " + pad + "\n";
    return out;
  }
  // What that scan delivers: every row as it is after the changes.
  static std::string scan_changed_midway_rows(int after) {
    const int o = after - 1;
    std::string out;
    for (int v = 1; v <= 2000; ++v)
      if (v < o + 150 || v > o + 250)
        out += std::to_string(v) +
               ((v >= o + 260 && v <= o + 280) || v == 1999 ? " changed\n" : " row " + std::to_string(v) + "\n");
    return out;
  }
  static inline std::unique_ptr<Cluster> cluster_;
  static inline std::string why_;
};

}  // namespace

TEST_P(Servers, SqlCursorCallsDescribeAndReadColumns) {
  // The system's isodate is PostgreSQL's date, which reads back as a date
  // number without a text.
  tables(std::string("create table parcel (id integer not null, name varchar(12), area decimal(12,0), born date,"
                     " code decimal(8,0), big decimal(16,4), day ") + (pg() ? "date" : "isodate") + ");"
         "insert into parcel values (1, 'one', 10, '1997-03-05', 7, 1.25, '2001-12-24');"
         "insert into parcel values (2, null, null, null, null, null, null);");
  testsupport::RunResult r = script(dir.path(), sql_cursor_script());
  EXPECT_EQ(r.out, sql_cursor_output(pg() ? "dbi_sql_value: 20011224 \"\"\n" : "dbi_sql_value: 20011224 \"2001-12-24\"\n"));
  EXPECT_EQ(r.err.substr(0, r.err.find("Server db")),
            std::string("Error: End of Selected set reached\n") +
                (pg() ? "relation \"nothere\" does not exist\n" : "no such table: nothere\n"));
}

TEST_P(Servers, SqlCursorFetchWritesLargeObjectsWhereTheLocatorSays) {
  tables(pg() ? "create table docs (id integer not null, body text, raw bytea);"
                "insert into docs values (1, '" + long_note() + "', '\\x00ff0a41'), (2, 'second', null),"
                " (3, 'third body', null);"
              : "create table docs (id integer not null, body text, raw blob);"
                "insert into docs values (1, '" + long_note() + "', x'00ff0a41');"
                "insert into docs values (2, 'second', null);"
                "insert into docs values (3, 'third body', null);");
  fs::create_directory(dir / "out");
  testsupport::RunResult r = script(dir.path(), blob_cursor_script());
  EXPECT_EQ(r.out, blob_cursor_output()) << r.err;
  EXPECT_EQ(read_file(dir / "out/body.txb"), long_note());
  EXPECT_EQ(read_file(dir / "out/raw.byb"), std::string("\0\xff\nA", 4));
  EXPECT_EQ(read_file(dir / "out/Later.Dat"), "third body");
  // The caller manages the files: closing the cursors removed none.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 3);
  // A place the server cannot write to fails the fetch with its reason.
  r = script(dir.path(), "dbi_sql_open ? \"db\" \"select body from docs\" ? ? => $c\n"
                         "dbi_sql_blob_locator $c 0 0 \"BLOBLOCATION nodir/\" ?\ndbi_sql_fetch $c ?\n");
  EXPECT_NE(r.out.find("dbi_sql_fetch: -1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("Cannot write large-object file nodir/body.txb"), std::string::npos) << r.err;
}

// A large-object column whose name could leave the directory its files go
// to is refused as a locator (BLOBLOCATION out/) on the client side, and
// by the server both for that fetch (which would use the server's own
// directory) and for a load without a locator: nothing is written.
TEST_P(Servers, LargeObjectColumnNamesStayInTheirDirectory) {
  fs::create_directories(dir / "a/b");
  // PostgreSQL has no empty names.
  for (const std::string name : {"../../escaped", "", ".hidden", "a/b", "a\\b", "x..y"}) {
    if (pg() && name.empty()) continue;
    SCOPED_TRACE("column \"" + name + "\"");
    fs::remove_all(dir / "a/b/out");
    fs::create_directories(dir / "a/b/out");
    tables("drop table if exists ev; create table ev (id integer not null, \"" + name + "\" text);"
           "insert into ev values (1, 'climbed');");
    testsupport::RunResult r = script(dir / "a/b", R"(dbi_sql_open ? "db" "select * from ev" ? ? => $c
dbi_sql_blob_locator $c 1 0 "BLOBLOCATION out/" ?
dbi_sql_fetch $c ?
dbi_sql_close $c
)");
    EXPECT_EQ(r.out, "dbi_connect: 0\ndbi_sql_open: 0 2 0\ndbi_sql_blob_locator: -1\ndbi_sql_fetch: -1\n"
                     "dbi_sql_close:\n")
        << r.err;
    const std::string refused = "column name not usable as a file name: " + name + "\n";
    EXPECT_NE(r.err.find("Illegal specification: BLOBLOCATION - " + refused), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Large-object " + refused), std::string::npos) << r.err;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "a/b/out"), fs::directory_iterator()), 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "a"), fs::directory_iterator()), 1);
    // Without a locator, into the server's own directory: refused as well.
    ASSERT_EQ(connect_db(), 0);
    const int c = open("select * from ev");
    ASSERT_GE(c, 0);
    ASSERT_EQ(dbi_cursor_first(c).status, 0);
    const DbReply l = dbi_blob_load(c);
    EXPECT_EQ(l.status, -1);
    EXPECT_EQ(l.text + "\n", "Large-object " + refused);
    dbi_cursor_close(c);
    dbi_disconnect("db", 2);
  }
  EXPECT_TRUE(!fs::exists(dir / "tmp") || fs::is_empty(dir / "tmp"));
}

// Nulls and values of 6000 rows, several buffers of them read ahead, as the
// server's own shell prints them (no value is 0, which a null reads as):
// taken as they come, with another request every 50 fetches (the buffers
// read ahead then go back to the server, and some come through fetches),
// and from a server that does not take the row ring up (started through a
// script that closes the ring's descriptors), where every buffer comes
// through a fetch.
TEST_P(Servers, AScanOfManyBuffersReadsEveryNullAndValue) {
  tables(pg() ? "create table t (id integer not null, n integer, v varchar(8));"
                "insert into t select i, case when i % 3 = 0 then null else i end,"
                " case when i % 4 = 0 then null else 'v' || i end from generate_series(1, 6000) i;"
              : "create table t (id integer not null, n integer, v varchar(8));"
                "with recursive s(i) as (select 1 union all select i + 1 from s where i < 6000) "
                "insert into t select i, case when i % 3 = 0 then null else i end,"
                " case when i % 4 = 0 then null else 'v' || i end from s;");
  const std::string rows = shell("select coalesce(n, 0), coalesce(v, '') from t");
  const fs::path no_ring = dir.path() / "no-ring";
  testsupport::write_file(no_ring, "#!/bin/sh\nexec 3>&- 4>&-\nexec '" + testsupport::bin(program()).string() +
                                       "' \"$@\"\n");
  fs::permissions(no_ring, fs::perms::owner_all);
  struct Way {
    const char* what;
    int request_every;  // fetches, 0 none
    std::string server;
  };
  for (const Way& way : {Way{"as the rows come", 0, ""}, Way{"another request every 50 fetches", 50, ""},
                         Way{"a server without the ring", 0, no_ring.string()}}) {
    SCOPED_TRACE(way.what);
    std::string lines = "dbi_sql_open ? \"db\" \"select n, v from t\" ? ? => $c\n",
                expect = "dbi_connect: 0\ndbi_sql_open: 0 2 0\n";
    int fetches = 0;
    for (size_t at = 0; at < rows.size();) {
      const size_t bar = rows.find('|', at), nl = rows.find('\n', at);
      ASSERT_LT(bar, nl);
      lines += "dbi_sql_fetch $c ?\ndbi_sql_value $c 0 [0, 4, 5, -1, 10] ? ?\ndbi_sql_value $c 1 [1, 8, 2, -1, 8] ? ?\n";
      expect += "dbi_sql_fetch: 0\ndbi_sql_value: " + rows.substr(at, bar - at) + " \"\"\ndbi_sql_value: 0 \"" +
                rows.substr(bar + 1, nl - bar - 1) + "\"\n";
      if (way.request_every && ++fetches % way.request_every == 0) {
        lines += "dbi_sql_open ? \"db\" \"select 1\" ? ? => $d\ndbi_sql_close $d\n";
        expect += "dbi_sql_open: 1 1 0\ndbi_sql_close:\n";
      }
      at = nl + 1;
    }
    ASSERT_GE(std::count(expect.begin(), expect.end(), '\n'), 2 + 3 * 6000);
    testsupport::RunResult r = script(dir.path(), lines + "dbi_sql_fetch $c ?\n", way.server);
    EXPECT_EQ(r.out, expect + "dbi_sql_fetch: 100\n") << r.err;
  }
}

TEST_P(Servers, RowsDeliveredAfterAChangeOfTheConnectionShowIt) {
  tables(pg() ? "create table t (id integer not null, pad varchar(200), x integer);"
                "insert into t select i, 'row ' || i, i from generate_series(1, 2000) i;"
              : "create table t (id integer not null, pad varchar(200), x integer);"
                "with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000) "
                "insert into t select i, 'row ' || i, i from n;");
  ASSERT_EQ(connect_db(), 0);
  const int c = open("select id, pad from t");
  ASSERT_EQ(dbi_cursor_next(c).status, 0);
  const int per_buffer = csa_segment()->tables[c].row_count;
  dbi_cursor_close(c);
  ASSERT_GT(per_buffer, 140);
  ASSERT_LT(per_buffer, 150);
  // Once the first buffer is in hand the changes meet rows of the second
  // (read ahead on the SQLite server, ids 150 to 280); once the fifth is,
  // which with the three before it came from the server's row ring without
  // a fetch, rows of the sixth and seventh (in the ring); and rows not yet
  // read (1999). The changes are undone after each scan.
  for (int after : {1, 4 * per_buffer + 1}) {
    SCOPED_TRACE(after);
    EXPECT_EQ(scan_changed_midway(after), scan_changed_midway_rows(after));
    ASSERT_EQ(sql("db", "rollback work").status, 0);
  }
}

// A scan that updates rows of the buffer in hand through its cursor and
// goes on (the last change of a buffer before its next fetch included):
// every row once, and the updated rows changed.
TEST_P(Servers, AScanThatUpdatesRowsOfItsOwnBufferGivesEachRowOnce) {
  tables(pg() ? "create table t (id integer not null, pad varchar(200));"
                "insert into t select i, 'row ' || i from generate_series(1, 2000) i;"
              : "create table t (id integer not null, pad varchar(200));"
                "with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000) "
                "insert into t select i, 'row ' || i from n;");
  ASSERT_EQ(connect_db(), 0);
  const int c = open("select id, pad from t");
  ASSERT_EQ(dbi_cursor_updatable(c), 1);
  std::map<int, int> seen;
  std::string changed;
  int buffers = 0;
  DbReply r{0, ""};
  while ((r = dbi_cursor_next(c)).status == 0) {
    const csa::TableChannel& tc = csa_segment()->tables[c];
    if (tc.current_row == 0) ++buffers;
    dbcursor::ColumnView id, pad;
    ASSERT_TRUE(dbcursor::column(c, 0, id) && dbcursor::column(c, 1, pad));
    int v = 0;
    std::memcpy(&v, dbcursor::value(id, tc.current_row), 4);
    ++seen[v];
    // Rows 5 to 7 of the first two buffers, and the last row of the third.
    if ((buffers <= 2 && tc.current_row >= 5 && tc.current_row <= 7) ||
        (buffers == 3 && tc.current_row == tc.row_count - 1)) {
      dbcursor::set_text(pad, tc.current_row, "changed");
      dbi_cursor_touch(c);
      changed += std::to_string(v) + "\n";
    }
  }
  EXPECT_EQ(r.status, 100) << r.text;
  dbi_cursor_close(c);
  std::string twice;
  for (const auto& [v, n] : seen)
    if (n != 1) twice += " " + std::to_string(v);
  EXPECT_EQ(twice, "") << "rows delivered more than once";
  EXPECT_EQ(seen.size(), 2000u);
  int status = 9;
  dbi_commit("db", 2, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(shell("select id from t where pad = 'changed' order by id"), changed);
}

INSTANTIATE_TEST_SUITE_P(Db, Servers, ::testing::Values(Server::kSqlite, Server::kPg),
                         [](const ::testing::TestParamInfo<Server>& i) {
                           return i.param == Server::kSqlite ? "Sqlite" : "Pg";
                         });
