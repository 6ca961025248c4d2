// Shared pieces of the database layer tests: an in-process owner of the
// segment and its servers, connect lists, and checks that nothing of an
// owner is left behind.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>
#include <optional>
#include <string>
#include <vector>

#include "dbaccess/cursor_access.h"
#include "dbaccess/cursors.h"
#include "dbaccess/dbaccess.h"
#include "dbaccess/ipc.h"
#include "support/test_support.h"
#include "vkbase/base_queries.h"
#include "vkbase/text.h"

namespace dbtest {

namespace fs = std::filesystem;

// A connect argument list: entries of 320 characters, blank-padded.
inline std::vector<char> connect_list(const std::vector<std::string>& entries) {
  std::vector<char> list(std::max<size_t>(entries.size(), 1) * 320, ' ');
  for (size_t i = 0; i < entries.size(); ++i) c2f77(entries[i], list.data() + i * 320, 320);
  return list;
}

inline int connect(const std::vector<std::string>& entries) {
  std::vector<char> list = connect_list(entries);
  int status = 99;
  dbi_connect(list.data(), 320, static_cast<int>(entries.size()), status);
  return status;
}

// Names under /dev/shm that belong to an owner id (segment and semaphores).
inline std::vector<std::string> owner_objects(unsigned owner) {
  char seg[32], sem[32];
  std::snprintf(seg, sizeof seg, "SHM_%x", owner);
  std::snprintf(sem, sizeof sem, "sem.SEM_%x_", owner);
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/dev/shm", ec)) {
    const std::string n = e.path().filename().string();
    if (n == seg || n.rfind(sem, 0) == 0) found.push_back(n);
  }
  return found;
}

inline bool alive(pid_t pid) { return csa::process_alive(pid); }

// The process is the owner of its segment and servers for one test; the
// servers are stopped and the segment removed at the end. The servers'
// scratch folders (and the large-object files they leave to the caller) go
// under the test's own folder, removed with it.
class Owner : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    saved_tmpdir = tmp ? std::optional<std::string>(tmp) : std::nullopt;
    fs::create_directories(dir.path() / "tmp");
    setenv("TMPDIR", (dir.path() / "tmp").c_str(), 1);
    set_am_i_nmx(1);
    csa_init();
    db = (dir.path() / "t.db").string();
  }
  void TearDown() override {
    std::vector<pid_t> pids;
    if (csa::Segment* seg = csa_segment())
      for (const auto& s : seg->servers)
        if (s.state == csa::kActive) pids.push_back(s.pid);
    csa_shutdown();
    EXPECT_TRUE(owner_objects(csa_owner_id()).empty());
    for (pid_t p : pids) EXPECT_FALSE(alive(p)) << "server " << p << " still runs";
    if (saved_tmpdir) setenv("TMPDIR", saved_tmpdir->c_str(), 1);
    else unsetenv("TMPDIR");
  }
  std::optional<std::string> saved_tmpdir;
  // Send one statement on a claimed table channel of the named server.
  DbReply sql(const std::string& name, const std::string& text) {
    std::string n = name;
    const int s = csa_find_server(n);
    if (s < 0) return {s, "no such server"};
    DbReply t = dbi_table_channel_claim();
    if (t.status < 0) return t;
    DbReply r = dbi_send_statement(s, t.status, text);
    dbi_table_channel_free(t.status);
    return r;
  }
  // Open a cursor of `sql` on the database "db" (its number, or the failure).
  int open(const std::string& sql) {
    std::string name = "db";
    DbReply r = dbi_cursor_open(name, sql);
    EXPECT_GE(r.status, 0) << r.text;
    return r.status;
  }
  // A scan of `t (id integer not null, pad varchar(200))` holding ids 1 to
  // 2000 (pad "row ID") on the database "db", during which the connection
  // deletes and updates rows through another table channel once the first
  // buffer is in hand and the next one has had time to be read: the rows
  // the scan delivers, "ID PAD" a line in order of id (a server need not
  // deliver changed rows in their old place).
  std::string scan_changed_midway() {
    const int c = open("select id, pad from t");
    std::map<int, std::string> seen;
    DbReply r{0, ""};
    for (int n = 0; (r = dbi_cursor_next(c)).status == 0; ++n) {
      dbcursor::ColumnView id, pad;
      EXPECT_TRUE(dbcursor::column(c, 0, id) && dbcursor::column(c, 1, pad));
      const int row = csa_segment()->tables[c].current_row;
      int v = 0;
      std::memcpy(&v, dbcursor::value(id, row), 4);
      EXPECT_EQ(seen.count(v), 0u) << "row " << v << " delivered twice";
      seen[v] = dbcursor::text_value(pad, row);
      if (n == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(sql("db", "delete from t where id between 150 and 250").status, 0);
        EXPECT_EQ(sql("db", "update t set pad = 'changed' where id between 260 and 280 or id = 1999").status, 0);
      }
    }
    EXPECT_EQ(r.status, 100) << r.text;
    dbi_cursor_close(c);
    std::string out;
    for (const auto& [v, pad] : seen) out += std::to_string(v) + " " + pad + "\n";
    return out;
  }
  // What that scan delivers: every row as it is after the changes.
  static std::string scan_changed_midway_rows() {
    std::string out;
    for (int v = 1; v <= 2000; ++v)
      if (v < 150 || v > 250)
        out += std::to_string(v) + ((v >= 260 && v <= 280) || v == 1999 ? " changed\n" : " row " + std::to_string(v) + "\n");
    return out;
  }
  testsupport::TempDir dir{"dbaccess"};
  std::string db;
};

// The rows sqlite3 prints for a query ("" when sqlite3 is missing).
inline std::string sqlite_query(const std::string& db, const std::string& query) {
  testsupport::RunResult r = testsupport::run({testsupport::tool_path("sqlite3"), db, query}, fs::path(db).parent_path());
  return r.exit_code == 0 ? r.out : "error: " + r.err;
}

// The script driver's SQL-cursor scenario on a table `parcel` (after its
// connect line), and what it prints; `day` is the line the value of the
// seventh column gives.
inline std::string sql_cursor_script() {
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
inline std::string sql_cursor_output(const std::string& day) {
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
inline std::string long_note() {
  std::string t;
  for (int i = 0; t.size() < 4096; ++i) t += "line " + std::to_string(i) + " of the note\n";
  t.resize(4096);
  return t;
}

// The SQL-cursor scenario for large objects on a table `docs (id, body
// textblob, raw byteblob)`: a directory location for both columns of row 1,
// then a file name of its own for the body of each row after it.
inline std::string blob_cursor_script() {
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
inline const char* blob_cursor_output() {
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

// A table whose large-object column is named to climb out of the
// directory its files go to, and the SQL-cursor run that asks for them in
// out/: the name is refused as a locator, and the fetch (whose server
// would then use its own directory) fails with the server's refusal.
inline const char* escaping_column_table() {
  return "create table ev (id integer not null, \"../../escaped\" text);"
         "insert into ev values (1, 'climbed');";
}
inline const char* escaping_column_script() {
  return R"(dbi_sql_open ? "db" "select * from ev" ? ? => $c
dbi_sql_blob_locator $c 1 0 "BLOBLOCATION out/" ?
dbi_sql_fetch $c ?
dbi_sql_close $c
)";
}
inline const char* escaping_column_output() {
  return "dbi_connect: 0\n"
         "dbi_sql_open: 0 2 0\n"
         "dbi_sql_blob_locator: -1\n"
         "dbi_sql_fetch: -1\n"
         "dbi_sql_close:\n";
}
inline const char* escaping_column_message() {
  return "Illegal specification: BLOBLOCATION - column name not usable as a file name: ../../escaped";
}
inline const char* escaping_column_server_message() {
  return "Large-object column name not usable as a file name: ../../escaped";
}

}  // namespace dbtest
