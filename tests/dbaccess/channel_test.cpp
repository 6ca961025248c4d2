// The server channel while rows stream: cursors whose next buffer the
// SQLite server reads while the client reads the current one, failures met
// on the way, and servers that end in the middle of an answer.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "dbaccess/cursor_access.h"
#include "dbaccess/cursors.h"
#include "dbaccess/db_test_support.h"
#include "support/capture.h"

using namespace dbtest;

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

constexpr int kRows = 2000;

// A table of 2000 rows with a 200-character text: a buffer holds about 140
// of them, so a scan takes some fifteen buffers.
class Streaming : public Owner {
 protected:
  void SetUp() override {
    Owner::SetUp();
    if (!testsupport::have_tool("sqlite3")) GTEST_SKIP() << "sqlite3 not installed";
    sqlite_query(db,
                 "create table t (id integer not null, pad varchar(200), x integer);"
                 "with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000) "
                 "insert into t select i, printf('row %d', i), i from n;");
    ASSERT_EQ(connect({"db", "dbserver-sqlite", db}), 0);
  }
  const csa::TableChannel& channel(int c) { return csa_segment()->tables[c]; }
  int int_at(int c, int k) {
    dbcursor::ColumnView v;
    EXPECT_TRUE(dbcursor::column(c, k, v));
    int n = 0;
    std::memcpy(&n, dbcursor::value(v, channel(c).current_row), 4);
    return n;
  }
  std::string text_at(int c, int k) {
    dbcursor::ColumnView v;
    EXPECT_TRUE(dbcursor::column(c, k, v));
    const char* p = dbcursor::value(v, channel(c).current_row);
    return std::string(p, strnlen(p, static_cast<size_t>(v.width)));
  }
  // A scan of `select` ("id, pad" of `table`) during which the connection
  // deletes rows P + 1 to P + 60 and sets pad to 'changed' in rows P + 70
  // to P + 80 (and in those `also` names) once the first buffer (P rows) is
  // in hand and the next has had time to be read: the rows delivered, each
  // checked to come once, by id.
  std::map<int, std::string> scan_changing(const std::string& select, const std::string& table,
                                           const std::string& also, int& per_buffer) {
    const int c = open(select);
    std::map<int, std::string> seen;
    DbReply r{0, ""};
    while ((r = dbi_cursor_next(c)).status == 0) {
      const int id = int_at(c, 0);
      EXPECT_EQ(seen.count(id), 0u) << "row " << id << " delivered twice";
      seen[id] = text_at(c, 1);
      if (seen.size() == 1) {
        per_buffer = channel(c).row_count;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::string p = std::to_string(per_buffer);
        EXPECT_EQ(sql("db", "delete from " + table + " where id between " + p + " + 1 and " + p + " + 60").status, 0);
        EXPECT_EQ(sql("db", "update " + table + " set pad = 'changed' where id between " + p + " + 70 and " + p +
                                " + 80" + also)
                      .status,
                  0);
      }
    }
    EXPECT_EQ(r.status, 100) << r.text;
    dbi_cursor_close(c);
    return seen;
  }
  // What a walk to the end (or to `limit` rows) saw: the ids in order, the
  // row count of each buffer as it began, and the answer that ended it.
  struct Walk {
    std::vector<int> ids;
    std::vector<int> buffers;
    DbReply end{0, ""};
  };
  Walk walk(int c, int limit = INT_MAX) {
    Walk w;
    while (static_cast<int>(w.ids.size()) < limit) {
      w.end = dbi_cursor_next(c);
      if (w.end.status != 0) break;
      if (channel(c).current_row == 0) w.buffers.push_back(channel(c).row_count);
      w.ids.push_back(int_at(c, 0));
    }
    return w;
  }
  std::vector<int> ids(int from, int to) {
    std::vector<int> v;
    for (int i = from; i <= to; ++i) v.push_back(i);
    return v;
  }
  pid_t server_pid() { return csa_segment()->servers[0].pid; }
};

}  // namespace

TEST_F(Streaming, EveryRowOnceInOrderInFullBuffers) {
  const int c = open("select id, pad from t");
  Walk w = walk(c);
  EXPECT_EQ(w.ids, ids(1, kRows));
  EXPECT_EQ(w.end.status, 100);
  EXPECT_EQ(w.end.text, "End of Selected set reached");
  ASSERT_GT(w.buffers.size(), 5u);
  // Every buffer but the last is full; the cursor stays on the last row.
  for (size_t i = 0; i + 1 < w.buffers.size(); ++i) EXPECT_EQ(w.buffers[i], w.buffers[0]) << i;
  EXPECT_LE(w.buffers.back(), w.buffers[0]);
  EXPECT_EQ(channel(c).current_row, w.buffers.back() - 1);
  EXPECT_EQ(text_at(c, 1), "row 2000");

  // From the first row again, when the next buffer is waiting already and
  // when it is not.
  for (int stop : {w.buffers[0] + 3, 1}) {
    ASSERT_EQ(dbi_cursor_first(c).status, 0);
    EXPECT_EQ(int_at(c, 0), 1);
    Walk part = walk(c, stop);
    EXPECT_EQ(part.ids, ids(2, stop + 1)) << stop;
    EXPECT_EQ(text_at(c, 1), "row " + std::to_string(stop + 1));
  }
  dbi_cursor_close(c);
}

TEST_F(Streaming, BuffersReadAheadInFullOrInPartComeTheSame) {
  // A client that takes its time between buffers finds each next buffer
  // read in full; one that asks at once finds it in the middle of being
  // read. Both see the same rows in the same buffers.
  for (int pause_ms : {0, 20}) {
    SCOPED_TRACE(pause_ms);
    const int c = open("select id, pad from t");
    std::vector<int> seen, buffers;
    DbReply r{0, ""};
    while ((r = dbi_cursor_next(c)).status == 0) {
      if (channel(c).current_row == 0) {
        buffers.push_back(channel(c).row_count);
        if (pause_ms) std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
      }
      seen.push_back(int_at(c, 0));
      ASSERT_EQ(text_at(c, 1), "row " + std::to_string(seen.back()));
    }
    EXPECT_EQ(r.status, 100);
    EXPECT_EQ(seen, ids(1, kRows));
    ASSERT_GT(buffers.size(), 5u);
    for (size_t i = 0; i + 1 < buffers.size(); ++i) EXPECT_EQ(buffers[i], buffers[0]) << i;
    dbi_cursor_close(c);
  }
}

TEST_F(Streaming, AStatementThatSeeksItsRowsAnswersAtOnceAfterItsFirstBuffer) {
  // After a dense start each statement finds no more rows, or one, only at
  // the end of a long search: a server that looked for the next buffer
  // while the client reads the first would still be searching when the
  // client closes after one row.
  const char* const statements[] = {
      // every row after the 200th costs a count over millions of pairs
      "select id, pad from t where id <= 200 or (select count(*) from t a, t b where a.id < t.id) < 0",
      "with recursive n(i) as (select 1 union all select i + 1 from n where i < 30000000) "
      "select i from n where i <= 3000 or i = 30000000",
  };
  for (const char* sql : statements) {
    SCOPED_TRACE(sql);
    const int c = open(sql);
    ASSERT_EQ(dbi_cursor_next(c).status, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto t0 = std::chrono::steady_clock::now();
    dbi_cursor_close(c);
    const int d = open("select id from t where id = 7");
    ASSERT_EQ(dbi_cursor_next(d).status, 0);
    EXPECT_EQ(int_at(d, 0), 7);
    dbi_cursor_close(d);
    EXPECT_LT(seconds_since(t0), 1.0);
  }
}

TEST_F(Streaming, ChangesReachTheRowsTheyWereMadeOn) {
  // Row 5 of each buffer from the second on is changed: the first change
  // meets a buffer that was read while the client read the one before.
  const int c = open("select id, pad from t");
  std::vector<int> changed;
  DbReply r{0, ""};
  while ((r = dbi_cursor_next(c)).status == 0) {
    if (channel(c).current_row != 5 || int_at(c, 0) <= 5) continue;
    changed.push_back(int_at(c, 0));
    dbcursor::ColumnView v;
    ASSERT_TRUE(dbcursor::column(c, 1, v));
    dbcursor::set_text(v, channel(c).current_row, "changed");
    dbcursor::set_indicator(v, channel(c).current_row, 0);
    dbi_cursor_touch(c);
  }
  EXPECT_EQ(r.status, 100) << r.text;
  dbi_cursor_close(c);
  ASSERT_GT(changed.size(), 5u);
  int status = 9;
  dbi_commit("db", 2, status);
  EXPECT_EQ(status, 0);
  std::string expect;
  for (int id : changed) expect += std::to_string(id) + "\n";
  EXPECT_EQ(sqlite_query(db, "select id from t where pad = 'changed' order by id"), expect);
  EXPECT_EQ(sqlite_query(db, "select count(*) from t where pad = 'row ' || id"),
            std::to_string(kRows - static_cast<int>(changed.size())) + "\n");
}

TEST_F(Streaming, AChangeOfABufferTheServerReadAheadReachesItsRows) {
  // The third buffer was read ahead long before the client comes to it
  // (after a pause, or at once); a change of its row 5 changes that row.
  for (int pause_ms : {0, 50}) {
    SCOPED_TRACE(pause_ms);
    const int c = open("select id, pad from t");
    int buffers = 0, changed = 0;
    DbReply r{0, ""};
    while ((r = dbi_cursor_next(c)).status == 0) {
      if (channel(c).current_row == 0 && ++buffers == 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
      if (buffers != 3 || channel(c).current_row != 5) continue;
      changed = int_at(c, 0);
      dbcursor::ColumnView v;
      ASSERT_TRUE(dbcursor::column(c, 1, v));
      dbcursor::set_text(v, channel(c).current_row, "changed");
      dbi_cursor_touch(c);
    }
    EXPECT_EQ(r.status, 100) << r.text;
    dbi_cursor_close(c);
    int status = 9;
    dbi_commit("db", 2, status);
    EXPECT_EQ(status, 0);
    ASSERT_GT(changed, 0);
    // The row itself, by its row id (the client sends every column back).
    EXPECT_EQ(sqlite_query(db, "select rowid, id from t where pad = 'changed'"),
              std::to_string(changed) + "|" + std::to_string(changed) + "\n");
    sqlite_query(db, "update t set id = rowid, pad = 'row ' || rowid;");
  }
}

// Tables whose own columns take the names of the row number, or that have
// no row ids: a scan during which the connection deletes and updates rows
// (the deleted ones from the row after the first buffer, which the server
// has already stepped to) delivers every other row once, as it is after
// the changes, and changes through the cursor reach the rows they were
// made on.
TEST_F(Streaming, ScansOfTablesWhoseRowNumberIsHiddenOrMissing) {
  struct Case {
    const char* what;
    const char* table;
    const char* fill;  // from n(i), i = 1 to 2000
    bool updatable;
    bool shows_changes;  // the row stepped to before the change included
  };
  const Case cases[] = {
      {"a column named rowid", "id integer not null, pad varchar(200), rowid integer",
       "select i, 'row ' || i, (2001 - i) / 2 from n", true, true},
      {"every row-number name a column, beside an integer primary key",
       "id integer not null, pad varchar(200), rowid integer, _rowid_ integer, oid integer, k integer primary key",
       "select i, 'row ' || i, (2001 - i) / 2, i % 7, 5, 3 * i from n", true, true},
      {"every row-number name a column, no integer primary key",
       "id integer not null, pad varchar(200), rowid integer, _rowid_ integer, oid integer",
       "select i, 'row ' || i, 2001 - i, i % 7, 5 from n", false, false},
      {"no row ids", "id integer primary key, pad varchar(200)) without rowid", "select i, 'row ' || i from n", false,
       true},
      {"no row ids, a key of two columns", "g integer, id integer, pad varchar(200), primary key (g, id)) without rowid",
       "select i / 500, i, 'row ' || i from n", false, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::string table = k.table;
    if (table.find(") without") == std::string::npos) table += ")";
    ASSERT_EQ(sqlite_query(db, "drop table if exists u; create table u (" + table +
                                   "; with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000) "
                                   "insert into u " + k.fill + ";"),
              "");
    int c = open("select id, pad from u");
    EXPECT_EQ(dbi_cursor_updatable(c), k.updatable ? 1 : 0);
    dbi_cursor_close(c);
    int per_buffer = 0;
    std::map<int, std::string> seen = scan_changing("select id, pad from u", "u", " or id = 1999", per_buffer);
    std::map<int, std::string> expect;
    for (int id = 1; id <= kRows; ++id) {
      if (id > per_buffer && id <= per_buffer + 60) continue;
      const bool changed = (id >= per_buffer + 70 && id <= per_buffer + 80) || id == 1999;
      expect[id] = changed ? "changed" : "row " + std::to_string(id);
    }
    if (!k.shows_changes) seen.erase(per_buffer + 1);
    EXPECT_EQ(seen, expect);

    // An update of row 5 of the third buffer (read ahead where the server
    // reads ahead) and a delete of the row after it, through the cursor.
    if (k.updatable) {
      c = open("select id, pad from u");
      int buffers = 0, changed = 0, deleted = 0;
      DbReply r{0, ""};
      while ((r = dbi_cursor_next(c)).status == 0) {
        if (channel(c).current_row == 0) ++buffers;
        if (buffers != 3 || channel(c).current_row < 5) continue;
        if (channel(c).current_row == 5) {
          changed = int_at(c, 0);
          dbcursor::ColumnView v;
          ASSERT_TRUE(dbcursor::column(c, 1, v));
          dbcursor::set_text(v, channel(c).current_row, "touched");
          dbi_cursor_touch(c);
        } else if (!deleted) {
          deleted = int_at(c, 0);
          ASSERT_EQ(dbi_cursor_delete(c).status, 0);
        }
      }
      EXPECT_EQ(r.status, 100) << r.text;
      dbi_cursor_close(c);
      ASSERT_GT(changed, 0);
      int status = 9;
      dbi_commit("db", 2, status);
      EXPECT_EQ(status, 0);
      EXPECT_EQ(sqlite_query(db, "select id from u where pad = 'touched'"), std::to_string(changed) + "\n");
      EXPECT_EQ(sqlite_query(db, "select count(*) from u where id = " + std::to_string(deleted)), "0\n");
      EXPECT_EQ(sqlite_query(db, "select count(*) from u"), std::to_string(expect.size() - 1) + "\n");
    } else {
      int status = 9;
      dbi_commit("db", 2, status);
      EXPECT_EQ(status, 0);
    }
  }
}

// Statements the server cannot go on with after their last delivered row:
// a sort (read ahead), rows in the order of an index, and a scan with a
// condition (neither read ahead). The connection deletes and updates rows
// of the second buffer once the first is in hand: sorted rows come as the
// sort had them, the others as the statement reaches them after the
// change, but for the first row of the second buffer, which the server
// had stepped to before.
TEST_F(Streaming, ChangesDuringStatementsThatCannotGoOnFromARow) {
  ASSERT_EQ(sqlite_query(db, "create index tx on t (x);"), "");
  struct Case {
    const char* sql;
    bool sorted;
  };
  for (const Case& k : {Case{"select id, pad from t order by pad", true}, Case{"select id, pad from t order by x", false},
                        Case{"select id, pad from t where x > 0", false}}) {
    SCOPED_TRACE(k.sql);
    int per_buffer = 0;
    const std::map<int, std::string> seen = scan_changing(k.sql, "t", "", per_buffer);
    ASSERT_EQ(sql("db", "rollback work").status, 0);
    std::map<int, std::string> expect;
    for (int id = 1; id <= kRows; ++id) {
      if (!k.sorted && id > per_buffer + 1 && id <= per_buffer + 60) continue;
      const bool changed = !k.sorted && id >= per_buffer + 70 && id <= per_buffer + 80;
      expect[id] = changed ? "changed" : "row " + std::to_string(id);
    }
    EXPECT_EQ(seen, expect);
  }
}

TEST_F(Streaming, AFailingRowEndsTheFetchThatReachesIt) {
  // abs() of the smallest integer fails: the rows before the buffer that
  // holds it arrive, then that buffer's fetch fails, with no rows lost or
  // added. The failing row is placed in the middle of a buffer and at the
  // first row of one (where the server meets it finding out whether rows
  // remain after the buffer before).
  // No sorting: abs() is met row by row, in the order of the table.
  const char* const query = "select id, pad, abs(x) from t";
  const int c = open(query);
  const int per_buffer = walk(c, 1).buffers.at(0);
  dbi_cursor_close(c);
  for (int bad : {4 * per_buffer + per_buffer / 2, 3 * per_buffer + 1}) {
    SCOPED_TRACE(bad);
    sqlite_query(db, "update t set x = -9223372036854775807 - 1 where id = " + std::to_string(bad) + ";");
    const int f = open(query);
    Capture cap;
    Walk w = walk(f);
    const int before = (bad - 1) / per_buffer * per_buffer;
    EXPECT_EQ(w.ids, ids(1, before));
    EXPECT_LT(w.end.status, 0);
    EXPECT_NE(w.end.text.find("integer overflow"), std::string::npos) << w.end.text;
    EXPECT_EQ(dbi_cursor_next(f).status, 100);
    dbi_cursor_close(f);
    sqlite_query(db, "update t set x = id;");
  }
}

namespace {
// kill() returns before the process has ended: waits (up to 5 s) until it
// is gone or a zombie, its descriptors closed.
void wait_ended(pid_t pid) {
  for (int i = 0; i < 5000; ++i) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(f, stat)) return;
    const size_t p = stat.rfind(')');
    if (p == std::string::npos || p + 2 >= stat.size() || stat[p + 2] == 'Z' || stat[p + 2] == 'X') return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}
}  // namespace

TEST_F(Streaming, AServerKilledBetweenBuffersFailsTheNextFetchAtOnce) {
  const int c = open("select id, pad from t");
  Walk first = walk(c, 1);
  ASSERT_EQ(first.ids, std::vector<int>{1});
  const pid_t pid = server_pid();
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  wait_ended(pid);
  Capture cap;
  // The rows of the buffer in hand are still read; the fetch of the next
  // one notices the end of the server without waiting out a time-out.
  const auto t0 = std::chrono::steady_clock::now();
  Walk rest = walk(c);
  const double seconds = seconds_since(t0);
  EXPECT_EQ(rest.ids, ids(2, first.buffers[0]));
  EXPECT_EQ(rest.end.status, -3);
  EXPECT_NE(rest.end.text.find("terminated abnormally"), std::string::npos) << rest.end.text;
  EXPECT_LT(seconds, 2.5);
  EXPECT_EQ(csa_server_list().status, 0);
  EXPECT_FALSE(alive(pid));
  dbi_cursor_close(c);
}

TEST_F(Owner, AServerDyingInTheMiddleOfItsAnswerFailsTheRequestAtOnce) {
  ASSERT_EQ(connect({"x", "fake_dbserver", "fetch-dies"}), 0);
  const pid_t pid = csa_segment()->servers[0].pid;
  std::string name = "x";
  DbReply r = dbi_cursor_open(name, "select anything");
  ASSERT_GE(r.status, 0) << r.text;
  const auto t0 = std::chrono::steady_clock::now();
  DbReply f = dbi_cursor_next(r.status);
  const double seconds = seconds_since(t0);
  // Not the half-written reply: the end of the server.
  EXPECT_EQ(f.status, -3);
  EXPECT_EQ(f.text, "Server x, pid: " + std::to_string(pid) + " terminated abnormally");
  EXPECT_LT(seconds, 2.5);
  EXPECT_EQ(csa_server_list().status, 0);
  dbi_cursor_close(r.status);
}

// Waits keep their limits whatever the waits before them took, and a wait
// that sleeps is woken by the release.
TEST(ChannelSemaphores, WaitsKeepTheirLimitsAfterFastAndSlowWaits) {
  // An owner id above every process id: no live owner has these names.
  const uint32_t owner = 0x7fff0000u + (static_cast<uint32_t>(getpid()) & 0xffffu);
  csa::SemaphoreSet sems;
  ASSERT_TRUE(sems.create(owner));
  struct Unlink {
    uint32_t owner;
    ~Unlink() { csa::unlink_semaphores(owner); }
  } unlink{owner};
  EXPECT_EQ(sems.wait_ms(0, 0), csa::kTimedOut);
  // At most one count: two releases give one signalled wait.
  EXPECT_EQ(sems.release(0), 0);
  EXPECT_EQ(sems.release(0), 0);
  EXPECT_EQ(sems.wait_ms(0, 100), csa::kSignalled);
  EXPECT_EQ(sems.wait_ms(0, 0), csa::kTimedOut);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(sems.wait_ms(1, 150), csa::kTimedOut);
    EXPECT_GE(seconds_since(t0), 0.149);
    // A release after the wait has gone to sleep wakes it.
    std::thread later([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      sems.release(1);
    });
    t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(sems.wait(1, 5), csa::kSignalled);
    const double waited = seconds_since(t0);
    later.join();
    EXPECT_GE(waited, 0.19);
    EXPECT_LT(waited, 4.0);
    // A release before the wait is found at once.
    sems.release(1);
    EXPECT_EQ(sems.wait_ms(1, 1000), csa::kSignalled);
  }
  EXPECT_EQ(sems.wait_ms(csa::kSemaphores, 10), csa::kWaitFailed);
}
