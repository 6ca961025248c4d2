// Statement execution, table description and DBMS tables made from TAVO
// tables, against the SQLite server with this process as the owner.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "dbaccess/cursor_access.h"
#include "dbaccess/cursors.h"
#include "dbaccess/db_test_support.h"
#include "dbaccess/statement_cases.h"
#include "dbaccess/statements.h"
#include "support/capture.h"

using namespace dbtest;

// The create and insert statements are built up by a begin call, one call per column and an end
// call, and are read back as text, so the order of the column calls is the column order of both
// statements. This test connects to no server.
TEST(CreateStatements, ColumnsFromItems) {
  Field table("PARCEL", 32);
  dbi_create_begin(table.p(), 32);
  column("NAME", 2, 20, -1);
  // A hyphen in an item name becomes an underscore, as AREA-SQ to AREA_SQ. Type 6 at width 8 gives
  // double precision, at width 4 (F4 below) smallfloat.
  column("AREA-SQ", 6, 8, 5);
  // The dot becomes an underscore while # stays. With decimals the precision is one below the
  // width, 10 and 2 giving decimal(9,2); with none, as for WHOLE, it stays 10.
  column("NO.#", 4, 10, 2);
  column("WHOLE", 4, 10, 0);
  // Type 3 turns from smallint to integer between widths 4 and 5, whereas type 5 is already
  // integer at width 4.
  column("I4", 3, 4, -1);
  column("I5", 3, 5, -1);
  column("B2", 5, 2, -1);
  column("B4", 5, 4, -1);
  column("F4", 6, 4, 3);
  column("BORN", 1, 8, -1);
  // A DBMS type given by the caller replaces the derived one and gets the width appended, hence
  // ISOTIME(8).
  column("AT", 2, 8, -1, "ISOTIME");
  Field storage("in 'space'", 1023);
  dbi_create_end(storage.p(), 1023);
  EXPECT_EQ(dbi_create_statement(),
            "create table PARCEL (NAME char(20),AREA_SQ double precision,NO_# decimal(9,2),WHOLE decimal(10,0),"
            "I4 smallint,I5 integer,B2 smallint,B4 integer,F4 smallfloat,BORN date,AT ISOTIME(8)) 'in ''space'''");
  // Each marker is a question mark and the converted column name, so ?AREA_SQ and not the item
  // name.
  EXPECT_EQ(dbi_insert_statement(),
            "insert into  PARCEL (NAME,AREA_SQ,NO_#,WHOLE,I4,I5,B2,B4,F4,BORN,AT) values(?NAME,?AREA_SQ,?NO_#,"
            "?WHOLE,?I4,?I5,?B2,?B4,?F4,?BORN,?AT)");
}

// With batches of 50, the 120 rows reach the table at rows 50 and 100, and the last 20 when the
// insert is finished.
TEST_F(Owner, TavoTableCopiedInBatches) {
  if (!testsupport::have_tool("sqlite3")) GTEST_SKIP() << "sqlite3 not installed";
  ASSERT_EQ(connect({"db", "dbserver-sqlite", db}), 0);
  Field table("PARCEL", 32), none("", 1023), name("db", 32);
  dbi_create_begin(table.p(), 32);
  column("NAME", 2, 10, -1);
  column("AREA", 6, 8, 2);
  column("CODE", 3, 5, -1);
  column("DAY", 1, 8, -1, "isodate");
  dbi_create_end(none.p(), 1023);
  int status = 9;
  ASSERT_EQ(dbi_create_exec(name.p(), 32, status), 0);
  int cursor = -1;
  dbi_insert_prepare(cursor, name.p(), 32, status);
  ASSERT_EQ(status, 0);
  csa::TableChannel& tc = csa_segment()->tables[cursor];
  ASSERT_GE(tc.insert_capacity, 50);
  tc.insert_capacity = 50;  // a batch of 50 rows
  // The second to fourth entries repeat the width, type and decimals given to column() above, as
  // 8, 6, 2 for AREA. The first counts columns from 0, while the insert calls count them from 1.
  const int text_def[5] = {0, 10, 2, -1, 10}, real_def[5] = {1, 8, 6, 2, 18}, int_def[5] = {2, 5, 3, -1, 5},
            date_def[5] = {3, 8, 1, -1, 10};
  Capture cap;
  for (int r = 1; r <= 120; ++r) {
    // Row 1's text is one character too wide for its column, row 2's exactly as wide.
    Field t(r == 1 ? "eleven chars" : r == 2 ? "exactly 10" : "row" + std::to_string(r), 323);
    // The text column is filled from the field and the others from the number, so the same field
    // can be passed to all four calls.
    dbi_insert_value(cursor, 1, text_def, 0, t.p(), 323);
    dbi_insert_value(cursor, 2, real_def, r + 0.5, t.p(), 323);
    // Fractions are cut towards zero: 3.7 is stored as 3 and -3.7 as -3. The 60 odd and 60 even
    // rows then sum to 0, where rounding down would give -60.
    dbi_insert_value(cursor, 3, int_def, r % 2 ? 3.7 : -3.7, t.p(), 323);
    dbi_insert_value(cursor, 4, date_def, 19970305, t.p(), 323);
    dbi_insert_row(cursor, status);
    ASSERT_EQ(status, 0);
    // Row 49 leaves the batch one short, so a query from outside still finds an empty table; row
    // 50 fills it and all 50 rows become visible.
    if (r == 49) {
      EXPECT_EQ(sqlite_query(db, "select count(*) from parcel"), "0\n");
    }
    if (r == 50) {
      EXPECT_EQ(sqlite_query(db, "select count(*) from parcel"), "50\n");
    }
  }
  EXPECT_EQ(std::count_if(cap.lines.begin(), cap.lines.end(),
                          [](const std::string& l) { return l.find("Input String - truncated") != std::string::npos; }),
            1)
      << cap.all();
  dbi_insert_finish(cursor, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(tc.state, csa::kFree);
  EXPECT_EQ(sqlite_query(db, "select count(*), sum(code), min(day), max(day) from parcel"),
            "120|0|1997-03-05|1997-03-05\n");
  EXPECT_EQ(sqlite_query(db, "select name, area, code from parcel where rowid in (1, 2)"),
            "eleven cha|1.5|3\nexactly 10|2.5|-3\n");
}

TEST_F(Owner, ExecuteDescribeAndList) {
  if (!testsupport::have_tool("sqlite3")) GTEST_SKIP() << "sqlite3 not installed";
  // The tables are unlike on purpose: the registry holds LOCKED in upper case, gone is there to be
  // dropped, and the row of t has a null note.
  sqlite_query(db,
               "create table mirren_registry (table_name varchar(32));"
               "insert into mirren_registry values ('LOCKED');"
               "create table locked (a integer); create table gone (a integer); create table t (id integer not null, Name varchar(12),"
               " price decimal(8,2), note text); insert into t values (1, 'Mixed', 3.5, null);");
  ASSERT_EQ(connect({"db", "dbserver-sqlite", db}), 0);
  Field name("db", 32);
  int cursor = -1, count = 0, status = 9;
  {
    Capture cap;
    Field stmt("Select * From T where Name = 'Mixed'", 4096);
    dbi_execute(cursor, name.p(), 32, stmt.p(), 4096, count, status);
    // A select answers 100 and leaves its cursor open, with the number of columns in count; a
    // statement without rows answers 0.
    EXPECT_EQ(status, 100);
    EXPECT_EQ(count, 4);
    // The statement is kept folded to lower case except inside the quotes, so 'Mixed' still
    // matches the row.
    EXPECT_EQ(std::string(csa_segment()->tables[cursor].statement), " select * from t where name = 'Mixed'");
    // A fatal failure inside a helper only leaves the helper; this wrapper ends the test as well,
    // before the cursor is used again.
    ASSERT_NO_FATAL_FAILURE(format_row_and_refuse_parameters(name, cursor, "  Name            'Mixed       '", cap));
  }
  Field table("t", 128);
  ASSERT_NO_FATAL_FAILURE(describe_t(name, table, cursor));
  char cname[32];
  int len = 0, type = 0, size = 0, dec = 0, disp = 0;
  // Columns count from 0 here, so 2 is price, with a name of 5 characters, size 8 and 2 decimals.
  // Column 4 is past the last one, 3.
  dbi_column_attributes(cursor, 2, cname, 32, len, type, size, dec, disp, status);
  EXPECT_EQ(std::vector<int>({len, type, size, dec, disp, status}), std::vector<int>({5, 3, 8, 2, 10, 0}));
  dbi_column_attributes(cursor, 4, cname, 32, len, type, size, dec, disp, status);
  EXPECT_EQ(status, -1);
  // This call counts columns from 1, unlike the attributes call above.
  dbi_column_name(cursor, 1, cname, 32);
  EXPECT_EQ(f772c(cname, 32), "id");
  dbi_describe_close(cursor);

  // In 19 characters "locked,mirren_registry" (22) does not fit, so the list ends in dots after
  // the first name and count gives only the names listed. The 64 characters below hold all three.
  char list[19];
  Field all("*", 128);
  dbi_table_list(name.p(), 32, all.p(), 128, list, 19, count, status);
  EXPECT_EQ(f772c(list, 19), "locked...");
  EXPECT_EQ(count, 1);
  char wide[64];
  dbi_table_list(name.p(), 32, all.p(), 128, wide, 64, count, status);
  EXPECT_EQ(f772c(wide, 64), "locked,mirren_registry,t");
  EXPECT_EQ(count, 3);

  Field rw("RW", 8), cols("*", 1024), clause("id > 0", 322), locked("mirren_registry", 128);
  dbi_table_check(name.p(), 32, table.p(), 128, cols.p(), 1024, rw.p(), 8, clause.p(), 322, status);
  EXPECT_EQ(status, 1);
  Capture cap;
  Field registered("LOCKED", 128), none("", 322);
  dbi_table_check(name.p(), 32, registered.p(), 128, cols.p(), 1024, rw.p(), 8, none.p(), 322, status);
  EXPECT_EQ(status, -7);
  EXPECT_TRUE(cap.has("LOCKED is a registered MIRREN table."));
  Field bad("t; drop table t", 128);
  // Text that is more than a table name is answered with -1; the plain name is then dropped with
  // 0.
  EXPECT_EQ(dbi_drop_table(name.p(), 32, bad.p(), 128, status), -1);
  EXPECT_EQ(dbi_drop_table(name.p(), 32, table.p(), 128, status), 0);
}
