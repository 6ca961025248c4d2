// Connections, transactions and table channels against the SQLite server
// and the scripted fake server, with this test process as the owner.
#include <gtest/gtest.h>

#include "support/capture.h"
#include "dbaccess/db_test_support.h"

using namespace dbtest;

namespace {

// The tests connect named servers through the Owner fixture, send them statements and check the
// replies, the messages caught by Capture and the shared segment. Server channels hold the
// connections and table channels carry the requests, so several tests set table states by hand to
// imitate open cursors. The SQLite server shows which work survives in the database file, while
// the fake server takes a mode as its argument and produces refusals, malformed replies or an
// early exit. Server indexes in the checks depend on the order of connecting, because a freed
// channel is used again.
std::string fake(const std::string& mode) { return mode; }

// Counts the table channels in the given state, which may also be the free one; each match adds 1.
int claimed_states(int state) {
  int n = 0;
  for (const auto& t : csa_segment()->tables) n += t.state == state;
  return n;
}

}  // namespace

TEST_F(Owner, WorkIsKeptOnlyWhenCommitted) {
  // The name is given here as Sales and used below as sales and SALES: connection names ignore
  // case.
  ASSERT_EQ(connect({"Sales", "dbserver-sqlite", db}), 0);
  EXPECT_EQ(sql("sales", "create table parcel (id integer, name varchar(20))").status, 0);
  EXPECT_EQ(sql("sales", "insert into parcel values (1, 'kept')").status, 0);
  int status = 9;
  EXPECT_EQ(dbi_commit("SALES", 5, status), 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(sql("sales", "insert into parcel values (2, 'rolled back')").status, 0);
  EXPECT_EQ(dbi_rollback("sales", 5, status), 0);
  // No disconnect action has been set, so this uncommitted row is discarded when the connection
  // closes.
  EXPECT_EQ(sql("sales", "insert into parcel values (3, 'lost at disconnect')").status, 0);
  dbi_disconnect("sales", 5);
  EXPECT_EQ(csa_server_list().status, 0);
  // The file is read with the separate sqlite3 tool; without it only this last check is skipped,
  // as those above have already run.
  if (!testsupport::have_tool("sqlite3")) GTEST_SKIP() << "sqlite3 not installed";
  EXPECT_EQ(sqlite_query(db, "select id, name from parcel order by id"), "1|kept\n");
}

TEST_F(Owner, ControlVerbsAndTheDisconnectAction) {
  ASSERT_EQ(connect({"a", "dbserver-sqlite", db}), 0);
  EXPECT_EQ(sql("a", "create table t (v integer)").status, 0);
  EXPECT_EQ(sql("a", "insert into t values (1)").status, 0);
  int status = 9;
  EXPECT_EQ(dbi_control("a", 1, 1, 0, status), 0);  // disconnect action commit
  // Bracketed text starting with # is a control statement. Row 2 is inserted under autocommit; row
  // 3, after it is switched off, depends on the commit of all connections.
  EXPECT_EQ(sql("a", "[#autocommit on]").status, 0);
  EXPECT_EQ(sql("a", "insert into t values (2)").status, 0);
  EXPECT_EQ(sql("a", "[#autocommit off]").status, 0);
  EXPECT_EQ(sql("a", "insert into t values (3)").status, 0);
  dbi_commit_all();
  // Row 4 stays uncommitted on purpose, so that only the disconnect action set above can keep it.
  EXPECT_EQ(sql("a", "insert into t values (4)").status, 0);
  // Disconnect at the end of the run commits too.
  EXPECT_EQ(csa_shutdown(), 1);
  if (!testsupport::have_tool("sqlite3")) GTEST_SKIP() << "sqlite3 not installed";
  EXPECT_EQ(sqlite_query(db, "select group_concat(v) from t"), "1,2,3,4\n");
}

TEST_F(Owner, StatementsTheServerRefuses) {
  ASSERT_EQ(connect({"a", "dbserver-sqlite", db}), 0);
  struct Case {
    const char* sql;
    const char* text;
  } cases[] = {
      {"create table t (v integer); drop table t", "Only one statement may be sent at a time"},
      {"[drop table t;x]", "Not a table name"},
      {"[create table u (v integer); drop table u]", "Only one statement may be sent at a time"},
      {"[drop table]", "incomplete input"},
      {"[#autocommit]", "Unknown control statement"},
      {"[#autocommit maybe]", "Unknown control statement"},
      {"[#disconnect_action commit", "closing bracket"},
      {"insert into nowhere values (1)", "no such table"},
  };
  // Texts are compared by substring, because a message may carry more, such as the name of the
  // table.
  for (const Case& c : cases) {
    DbReply r = sql("a", c.sql);
    EXPECT_LT(r.status, 0) << c.sql;
    EXPECT_NE(r.text.find(c.text), std::string::npos) << c.sql << " -> " << r.text;
  }
  // This succeeds only if the refused pair of statements above did not leave a table t behind. It
  // also shows that the connection survives refusals.
  EXPECT_EQ(sql("a", "create table t (v integer)").status, 0);
  EXPECT_EQ(sql("a", "[DROP TABLE T]").status, 0);
}

TEST_F(Owner, TableChannelsAreFreedByTheFirstConnectionOnly) {
  ASSERT_EQ(connect({"a", "fake_dbserver", "ok"}), 0);
  EXPECT_EQ(claimed_states(csa::kFree), 10);
  // Setting the state by hand imitates an open cursor, which connecting b must not disturb.
  csa_segment()->tables[3].state = csa::kActive;
  ASSERT_EQ(connect({"b", "fake_dbserver", "ok"}), 0);
  EXPECT_EQ(csa_segment()->tables[3].state, csa::kActive);
  dbi_disconnect("a", 1);
  dbi_disconnect("b", 1);
  // With a and b gone, c is a first connection again, and all ten channels must be free after it.
  ASSERT_EQ(connect({"c", "fake_dbserver", "ok"}), 0);
  EXPECT_EQ(claimed_states(csa::kFree), 10);

  // All ten in use: nothing is sent and nothing is reported.
  for (auto& t : csa_segment()->tables) t.state = csa::kActive;
  DbReply claim = dbi_table_channel_claim();
  EXPECT_EQ(claim.status, -1);
  EXPECT_EQ(claim.text, "There are no table channels available");
  Capture cap;
  int status = 0;
  // Commit and control report the lack of a channel with different codes, -1 and -3, and both stay
  // silent.
  EXPECT_EQ(dbi_commit("c", 1, status), -1);
  EXPECT_EQ(dbi_control("c", 1, 1, 0, status), -3);
  dbi_commit_all();
  EXPECT_TRUE(cap.lines.empty()) << cap.all();
  // Cursors on channels 0 to 8: commit goes out on channel 9.
  csa_segment()->tables[9].state = csa::kFree;
  // Channel 9 is the only free one, so the commit must claim it. Its statement text can still be
  // read after the channel is released.
  EXPECT_EQ(dbi_commit("c", 1, status), 0);
  EXPECT_EQ(std::string(csa_segment()->tables[9].statement), "commit work");
  EXPECT_EQ(csa_segment()->tables[9].state, csa::kFree);
}

TEST_F(Owner, DroppedCursorsFreeTheServersChannels) {
  ASSERT_EQ(connect({"a", "fake_dbserver", fake("drop")}), 0);
  ASSERT_EQ(connect({"b", "fake_dbserver", fake("ok")}), 0);
  csa::Segment* seg = csa_segment();
  // Two open cursors of server 0, one of server 1.
  for (int t : {0, 1, 2}) {
    seg->tables[t].state = csa::kActive;
    // server_channel ties a cursor to its server: channels 0 and 1 belong to a, channel 2 to b.
    seg->tables[t].server_channel = t == 2 ? 1 : 0;
  }
  {
    Capture cap;
    int status = 9;
    EXPECT_EQ(dbi_commit("a", 1, status), 0);
    // Two cursors are dropped but only one message is issued.
    EXPECT_EQ(cap.lines.size(), 1u) << cap.all();
    EXPECT_TRUE(cap.has("Server dropped all open cursors"));
    EXPECT_EQ(seg->tables[0].state, csa::kFree);
    EXPECT_EQ(seg->tables[1].state, csa::kFree);
    // The cursor of b stays open, as only the replying server's channels are freed.
    EXPECT_EQ(seg->tables[2].state, csa::kActive);
  }
  {
    // No cursor open: only the carrying channel is freed, nothing issued.
    Capture cap;
    int status = 9;
    EXPECT_EQ(dbi_commit("a", 1, status), 0);
    EXPECT_TRUE(cap.lines.empty()) << cap.all();
  }
}

TEST_F(Owner, ServerChannelLimitsAndNames) {
  Capture cap;
  // Five connections fill all the server channels, so the sixth fails with -9.
  for (const char* n : {"a", "b", "c", "d", "e"}) ASSERT_EQ(connect({n, "fake_dbserver", "ok"}), 0);
  EXPECT_EQ(connect({"f", "fake_dbserver", "ok"}), -9);
  EXPECT_TRUE(cap.has("No free server channels."));
  dbi_disconnect("c", 1);
  // A channel is free now, so -5 comes from the name alone: A and a count as the same.
  EXPECT_EQ(connect({"A", "fake_dbserver", "ok"}), -5);
  EXPECT_TRUE(cap.has("Server identifier already in use."));
  EXPECT_EQ(csa_server_list().text, "a,b,d,e");
  EXPECT_EQ(connect({"f", "fake_dbserver", "ok"}), 0);
  // The list follows channel order, not connection order: f took the place c had left.
  EXPECT_EQ(csa_server_list().text, "a,b,f,d,e");
  // The name has 32 characters. It is refused with -1 rather than -9 although all channels are
  // full, so this check comes before the search for a free channel.
  EXPECT_EQ(connect({"toolongname_toolongname_toolongn", "fake_dbserver"}), -1);
}

TEST_F(Owner, ConnectListsAndRefusedConnections) {
  Capture cap;
  // A list with only a name has no server path, hence the empty brackets in the message.
  EXPECT_EQ(connect({"solo"}), -1);
  EXPECT_TRUE(cap.has("Server path name <> does not exist"));
  EXPECT_EQ(connect({"two", "fake_dbserver"}), 0);
  // A server without arguments still has the comma after its path.
  EXPECT_EQ(csa_server_describe(0).text, "two,fake_dbserver,");
  EXPECT_EQ(connect({"r", "fake_dbserver", "ok", "refuse"}), -7);
  EXPECT_TRUE(cap.has("Connection refused"));
  EXPECT_EQ(csa_server_list().status, 1);  // the refused server was stopped
  // Lines beyond the 1023 characters of the argument text are left out.
  std::string long_line(320, 'x');
  // Each long line takes 321 characters with its newline: 3 + 3 * 321 = 966 fit, and a fourth
  // would make 1287. That line leaves only its newline, and the short one after it still fits.
  EXPECT_EQ(connect({"l", "fake_dbserver", "ok", long_line, long_line, long_line, long_line, "short"}), 0);
  // Cuts off the name and path so that only the argument text is compared. Index 1 is the channel
  // the refused server gave up.
  std::string args = csa_server_describe(1).text.substr(std::string("l,fake_dbserver,").size());
  EXPECT_EQ(args, "ok\n" + long_line + "\n" + long_line + "\n" + long_line + "\n\nshort\n");
}

TEST_F(Owner, DescribeMasksPasswords) {
  // Three spellings of the key are masked, in upper or lower case. A quoted value is masked as a
  // whole, including its space; an unquoted one ends at the comma, so the text after it stays.
  ASSERT_EQ(connect({"p", "fake_dbserver", "ok", "host=h user=u password=s3cret", "PWD='a b';passwd=x,y"}), 0);
  EXPECT_EQ(csa_server_describe(0).text,
            "p,fake_dbserver,ok\nhost=h user=u password=****\nPWD=****;passwd=****,y\n");
  // An unused channel gives -1, an index beyond the five channels -2.
  EXPECT_EQ(csa_server_describe(1).status, -1);
  EXPECT_EQ(csa_server_describe(5).status, -2);
}

TEST_F(Owner, BadRepliesFailTheRequest) {
  ASSERT_EQ(connect({"t", "fake_dbserver", "bad-text"}), 0);
  DbReply r = sql("t", "commit work");
  EXPECT_EQ(r.status, -1);
  EXPECT_NE(r.text.find("without an end"), std::string::npos) << r.text;

  // t is still connected, so p gets server index 1, the one passed to relocate below.
  ASSERT_EQ(connect({"p", "fake_dbserver", "bad-pointers"}), 0);
  EXPECT_EQ(sql("p", "select").status, 0);
  const csa::Segment& seg = *csa_segment();
  const csa::TableChannel& tc = seg.tables[0];
  // The request itself succeeded; the bad pointers are caught only when relocate is asked to
  // resolve them, which gives -1 instead of an offset.
  for (uint32_t ptr : {tc.columns, tc.blobs, tc.parameters, tc.insert_columns})
    EXPECT_EQ(csa::relocate(seg, 1, ptr, 8), -1) << ptr;
  EXPECT_EQ(csa::relocate(seg, 1, 9216 + 88, 8), 9216 + 88);
  // Eight bytes starting at kSegmentSize - 8 end exactly at the end of the segment, the last
  // position that fits.
  EXPECT_EQ(csa::relocate(seg, 1, csa::kSegmentSize - 8, 8), static_cast<long>(csa::kSegmentSize - 8));
  // Index 7 lies beyond the five server channels.
  EXPECT_EQ(csa::relocate(seg, 7, 100, 8), -1);
}

TEST_F(Owner, ServerEndingAfterItsAnswer) {
  ASSERT_EQ(connect({"x", "fake_dbserver", "answer-exit"}), 0);
  DbReply r = sql("x", "commit work");
  // The answer, however soon after it the server has ended.
  EXPECT_EQ(r.status, 0) << r.text;
  // The server's exit takes its time (a sanitizer build checks for leaks
  // first): it is seen ended within ten seconds.
  int ended = 0;
  // 200 rounds of 50 ms make up the ten seconds; the loop stops as soon as the check reports the
  // end.
  for (int i = 0; i < 200 && ended == 0; ++i) {
    ended = csa_check_server(0).status;
    if (ended == 0) usleep(50000);
  }
  EXPECT_NE(ended, 0);
  // A server seen to have ended no longer counts as connected, without a disconnect call.
  EXPECT_EQ(csa_server_list().status, 0);
}
