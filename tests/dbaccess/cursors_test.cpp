// Cursors against the SQLite server: reading buffers, pending changes,
// their messages, dropped cursors and large objects of the current row.
#include <gtest/gtest.h>

#include <cstring>

#include "dbaccess/cursor_access.h"
#include "dbaccess/cursors.h"
#include "dbaccess/db_test_support.h"
#include "dbaccess/sql_cursor.h"
#include "support/capture.h"

using namespace dbtest;

namespace {

// Runs cursors against a three-row SQLite table and checks the statuses, messages and table
// contents that result. SetUp fills the table through the sqlite3 tool and then connects it as
// "db", so a test only has to open a cursor. Values are read and written directly in the cursor's
// row buffer, through a ColumnView at the current row. A change made that way is followed by
// dbi_cursor_touch and reaches the table when the cursor moves on or closes. Tests therefore close
// their cursor before commit_and_query, which commits first so that the separate sqlite3 process
// can see the rows.
class Cursors : public Owner {
 protected:
  void SetUp() override {
    Owner::SetUp();
    // A skip here returns from SetUp and keeps the test body from running, but TearDown still
    // runs, so the base SetUp has to come first.
    if (!testsupport::have_tool("sqlite3")) GTEST_SKIP() << "sqlite3 not installed";
    // The check on v gives tests a change the table refuses, such as 500, and row 2 has a null
    // note for the large-object test.
    sqlite_query(db,
                 "create table t (id integer not null, name varchar(10), v integer check (v < 100), note text);"
                 "insert into t values (1, 'one', 1, 'first note');"
                 "insert into t values (2, 'two', 2, null);"
                 "insert into t values (3, 'three', 3, 'third');");
    ASSERT_EQ(connect({"db", "dbserver-sqlite", db}), 0);
  }
  dbcursor::ColumnView col(int c, int k) {
    dbcursor::ColumnView v;
    // This is EXPECT because the ASSERT macros return without a value and so do not compile in a
    // function that returns one. After a failure the caller gets a default ColumnView.
    EXPECT_TRUE(dbcursor::column(c, k, v));
    return v;
  }
  // Index of the current row within the buffer, counted from 0: after three steps through the
  // three rows it is 2.
  int row(int c) { return csa_segment()->tables[c].current_row; }
  void put_int(int c, int k, int value) {
    dbcursor::ColumnView v = col(c, k);
    // Copies the four bytes of the integer as they are, so the column must be an integer column.
    // The copy needs no alignment of the buffer address.
    std::memcpy(dbcursor::value(v, row(c)), &value, 4);
    dbcursor::set_indicator(v, row(c), 0);
    dbi_cursor_touch(c);
  }
  void put_text(int c, int k, const std::string& s) {
    dbcursor::ColumnView v = col(c, k);
    dbcursor::set_text(v, row(c), s);
    dbcursor::set_indicator(v, row(c), 0);
    dbi_cursor_touch(c);
  }
  // The commit invalidates cursors that are still open, so pending changes must be sent by a step
  // or a close before this call.
  std::string commit_and_query(const std::string& q) {
    int status = 0;
    dbi_commit("db", 2, status);
    EXPECT_EQ(status, 0);
    return sqlite_query(db, q);
  }
};

}  // namespace

TEST_F(Cursors, ChangesInsertsAndDeletesReachTheTable) {
  const int c = open("select id, name, v from t order by id");
  EXPECT_EQ(dbi_cursor_updatable(c), 1);
  ASSERT_EQ(dbi_cursor_first(c).status, 0);
  put_text(c, 1, "uno");
  ASSERT_EQ(dbi_cursor_next(c).status, 0);  // row 1 updated on the way
  ASSERT_EQ(dbi_cursor_delete(c).status, 0);  // row 2 goes
  // The new row becomes the current one, so the three puts below fill it and leave the fetched
  // rows alone.
  ASSERT_EQ(dbi_cursor_new_row(c).status, 0);
  put_int(c, 0, 9);
  put_text(c, 1, "nine");
  put_int(c, 2, 90);
  dbi_cursor_close(c);  // the new row is inserted at close
  EXPECT_EQ(commit_and_query("select id, name, v from t order by id"), "1|uno|1\n3|three|3\n9|nine|90\n");
}

TEST_F(Cursors, EndOfTheSetAndEmptyResults) {
  Capture cap;
  const int c = open("select id from t");
  // The first step on a freshly opened cursor gives the first row, so three steps use up the three
  // rows.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(dbi_cursor_next(c).status, 0);
  DbReply end = dbi_cursor_next(c);
  EXPECT_EQ(end.status, 100);
  EXPECT_EQ(end.text, "End of Selected set reached");
  // Reaching the end does not move the cursor: the last row, index 2, stays current.
  EXPECT_EQ(row(c), 2);
  EXPECT_TRUE(cap.lines.empty()) << cap.all();
  // The first step past the end only returns the status and text; asking again also prints the
  // message as an error.
  EXPECT_EQ(dbi_cursor_next(c).status, 100);
  EXPECT_EQ(cap.lines, std::vector<std::string>{"Error: End of Selected set reached"});
  dbi_cursor_close(c);

  const int e = open("select id from t where id > 10");
  EXPECT_EQ(dbi_cursor_next(e).status, 100);
  EXPECT_EQ(dbi_cursor_row_available(e), 0);
  DbReply d = dbi_cursor_delete(e);
  EXPECT_EQ(d.text, "Current row is undefined.  No delete possible.");
  dbi_cursor_close(e);
}

TEST_F(Cursors, MessagesOfPendingChanges) {
  const int c = open("select id, v from t order by id");
  ASSERT_EQ(dbi_cursor_first(c).status, 0);
  {
    Capture cap;
    // A new row left without any put is dropped by the next step, which warns but still succeeds.
    ASSERT_EQ(dbi_cursor_new_row(c).status, 0);
    EXPECT_EQ(dbi_cursor_next(c).status, 0);  // nothing inserted
    EXPECT_TRUE(cap.has("Warning: An Insert must be followed by a modification of data"));
  }
  {
    Capture cap;
    ASSERT_EQ(dbi_cursor_new_row(c).status, 0);
    EXPECT_EQ(dbi_cursor_delete(c).status, 0);
    EXPECT_TRUE(cap.has("An Insert followed by a Delete is a Nil Operation"));
  }
  {
    // A change the table refuses: the fetch stops and the change is gone.
    Capture cap;
    put_int(c, 1, 500);
    DbReply r = dbi_cursor_next(c);
    EXPECT_LT(r.status, 0);
    EXPECT_TRUE(cap.has("Update unsuccessful - fetch aborted"));
    // With the flag cleared, neither the next step nor the close sends the refused value again.
    EXPECT_EQ(cursor_record(c).modified, 0);
  }
  {
    // A refused insertion is the step's failure.
    Capture cap;
    ASSERT_EQ(dbi_cursor_new_row(c).status, 0);
    put_int(c, 0, 7);
    put_int(c, 1, 700);
    EXPECT_LT(dbi_cursor_next(c).status, 0);
    EXPECT_TRUE(cap.has("Insert unsuccessful"));
  }
  dbi_cursor_close(c);
  // Three rows with a maximum of 3 show that neither the 500 nor the row (7, 700) got into the
  // table.
  EXPECT_EQ(commit_and_query("select count(*), max(v) from t"), "3|3\n");

  // Rows of a grouped query do not stand for single table rows, so the cursor is read only.
  const int ro = open("select id, count(*) from t group by id");
  EXPECT_EQ(dbi_cursor_updatable(ro), 0);
  ASSERT_EQ(dbi_cursor_first(ro).status, 0);
  EXPECT_EQ(dbi_cursor_delete(ro).text, "Scan cursor is Read Only.  Delete not permitted.");
  EXPECT_EQ(dbi_cursor_new_row(ro).text, "Scan cursor is Read Only.  Insert not permitted.");
  dbi_cursor_close(ro);
}

TEST_F(Cursors, CommitDropsOpenCursors) {
  const int a = open("select id from t");
  const int b = open("select name from t");
  ASSERT_EQ(dbi_cursor_first(a).status, 0);
  ASSERT_EQ(dbi_cursor_first(b).status, 0);
  Capture cap;
  int status = 9;
  EXPECT_EQ(dbi_commit("db", 2, status), 0);
  // Two cursors are dropped, yet the commit gives one message for both.
  EXPECT_EQ(cap.lines.size(), 1u) << cap.all();
  EXPECT_EQ(dbi_cursor_valid(a), 0);
  EXPECT_EQ(dbi_cursor_next(b).text, "Scan cursor is no longer valid.");
}

TEST_F(Cursors, CursorsOfADisconnectedDatabaseFail) {
  const int c = open("select id from t");
  dbi_disconnect("db", 2);
  DbReply r = dbi_cursor_next(c);
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(r.text, "Server channel 0 is not active");
  // The next connection that is the only one frees the channel again.
  ASSERT_EQ(connect({"db", "dbserver-sqlite", db}), 0);
  EXPECT_EQ(dbi_cursor_valid(c), 0);
}

TEST_F(Cursors, LargeObjectsOfTheCurrentRow) {
  const std::string dir = this->dir.path().string();
  const int c = open("select id, note from t order by id");
  ASSERT_EQ(dbi_cursor_first(c).status, 0);
  csa::BlobEntry* e = dbcursor::blob_entry_of_column(c, 1);
  ASSERT_NE(e, nullptr);
  blob_locator_make(e->locator, dir + "/note.txt", 2);
  ASSERT_EQ(dbi_blob_load(c).status, 0);
  const std::string file = dbcursor::text_value(col(c, 1), row(c));
  // The written file takes the locator's name with a number before the extension: note.txt becomes
  // note0.txt.
  EXPECT_EQ(file, dir + "/note0.txt");
  // sqlite3 writes the same note to a file itself, so the comparison is byte for byte, without the
  // newline it adds to printed rows.
  sqlite_query(db, "select writefile('" + dir + "/expected', note) from t where id = 1");
  EXPECT_EQ(testsupport::read_file(file), testsupport::read_file(dir + "/expected"));
  // Moving on releases the file the server wrote.
  ASSERT_EQ(dbi_cursor_next(c).status, 0);
  EXPECT_FALSE(fs::exists(file));

  // A server naming a file outside its directories, or a link, cannot have
  // the client remove it.
  testsupport::TempDir elsewhere("outside");
  const std::string outside = (elsewhere / "precious").string();
  testsupport::write_file(outside, "keep");
  // The link lies in the locator's own directory, so its path alone does not tell it from a file
  // the server wrote.
  fs::create_symlink(outside, dir + "/link0.txt");
  for (const std::string& named : {outside, dir + "/link0.txt"}) {
    ASSERT_EQ(dbi_blob_load(c).status, 0);
    const std::string loaded = dbcursor::text_value(col(c, 1), row(c));
    // Puts the foreign name where the release looks for the file to remove.
    dbcursor::set_text(col(c, 1), row(c), named);
    dbcursor::set_indicator(col(c, 1), row(c), 0);
    dbi_blob_release(c);
    EXPECT_TRUE(fs::exists(outside)) << named;
    // Removing a link leaves its target in place, so the link has to be checked as well as the
    // file.
    EXPECT_TRUE(fs::is_symlink(dir + "/link0.txt")) << named;
    // The name of any file the load wrote was overwritten in the row, so the release could not
    // find it. The note of this row is null, hence the test for an empty name.
    if (!loaded.empty()) fs::remove(loaded);
  }

  // A file the client names replaces the value at the next update.
  testsupport::write_file(dir + "/mine.txt", "new note");
  ASSERT_EQ(dbi_blob_set_file(c, 1, row(c), (dir + "/mine.txt").c_str()).status, 0);
  // Without the touch the close would have no change to send, and the note would stay null.
  dbi_cursor_touch(c);
  dbi_cursor_close(c);
  EXPECT_TRUE(fs::exists(dir + "/mine.txt"));
  EXPECT_EQ(commit_and_query("select note from t where id = 2"), "new note\n");
}

TEST_F(Cursors, SqlSlotsNeverRemoveFilesTheyDidNotPlace) {
  const std::string dir = this->dir.path().string();
  int cursor = -1, count = 0, status = 9;
  char name[33], stmt[4098], spec[160];
  c2f77("db", name, 33);
  c2f77("select id, note from t order by id", stmt, 4098);
  dbi_sql_open(cursor, name, 33, stmt, 4098, count, status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(count, 2);
  c2f77("BLOBLOCATION " + dir + "/", spec, 160);
  dbi_sql_blob_locator(cursor, 1, 0, spec, 160, status);
  EXPECT_EQ(status, 0);
  csa::BlobEntry* e = dbcursor::blob_entry_of_column(cursor, 1);
  ASSERT_NE(e, nullptr);
  // The locator has three parts, each ended by a newline: the directory without its trailing
  // slash, the column's name and the extension.
  EXPECT_EQ(std::string(e->locator), dir + "\nnote\ntxb\n");
  {
    Capture cap;
    // The keyword is recognised in any mix of case, and column 0 is the integer id, so the request
    // is refused.
    c2f77("blobLocation x", spec, 160);
    dbi_sql_blob_locator(cursor, 0, 0, spec, 160, status);
    EXPECT_EQ(status, -1);
    EXPECT_TRUE(cap.has("Illegal specification: BLOBLOCATION - DBMS column is not of type BLOB"));
    // Text that does not begin with the keyword is accepted without effect on the status, even for
    // this column.
    c2f77("other words", spec, 160);
    dbi_sql_blob_locator(cursor, 0, 0, spec, 160, status);
    EXPECT_EQ(status, 0);
  }
  // The caller manages the files: a file named in the row stays.
  testsupport::write_file(dir + "/keep.txb", "x");
  ASSERT_EQ(dbi_sql_fetch(cursor, status), 0);
  dbi_blob_set_file(cursor, 1, row(cursor), (dir + "/keep.txb").c_str());
  // Each fetch leaves the row before it, and the one past the last row returns 100, which ends the
  // loop.
  while (dbi_sql_fetch(cursor, status) == 0) {
  }
  dbi_sql_close(cursor);
  EXPECT_TRUE(fs::exists(dir + "/keep.txb"));

  // Out-of-range columns read nothing.
  dbi_sql_open(cursor, name, 33, stmt, 4098, count, status);
  ASSERT_EQ(dbi_sql_fetch(cursor, status), 0);
  char text[321];
  // The values start out nonzero so that the first pass shows the calls clearing them.
  int def[5] = {1, 2, 3, 4, 5};
  double value = 7;
  // The statement has columns 0 and 1, so these are one below the range, the first past it and one
  // far beyond.
  for (int k : {-1, 2, 40}) {
    dbi_sql_column(cursor, k, name, 33, def);
    EXPECT_EQ(f772c(name, 33), "");
    EXPECT_EQ(def[1], 0);
    dbi_sql_value(cursor, k, def, value, text, 321);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(f772c(text, 321), "");
  }
  dbi_sql_close(cursor);
}

// A cursor without large objects keeps no values for them: a large-object
// entry written into its area by the client names none, and the server goes
// on serving the cursor.
TEST_F(Cursors, ALargeObjectEntryOnAColumnWithoutThemLoadsNothing) {
  const int c = open("select id, name, v from t order by id");
  ASSERT_EQ(dbi_cursor_first(c).status, 0);
  csa::BlobAreaHeader* h = dbcursor::blob_area(c);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(h->entries, 0);
  // Makes the area claim one entry by hand, and the entry then points at name, an ordinary varchar
  // column.
  h->entries = 1;
  csa::BlobEntry* e = dbcursor::blob_entry(c, 0);
  ASSERT_NE(e, nullptr);
  e->column = 1;
  e->flag = 0;
  e->locator[0] = '\0';
  EXPECT_EQ(dbi_blob_load(c).status, 0);
  // The count goes back to 0 so that the step below does not deal with the made-up entry.
  h->entries = 0;
  DbReply r = dbi_cursor_next(c);
  EXPECT_EQ(r.status, 0) << r.text;
  EXPECT_EQ(dbcursor::text_value(col(c, 1), row(c)), "two");
}
