// The statement cases that the SQLite and the PostgreSQL server tests run
// alike: text fields, the column definitions of a create statement, and
// the formatting, execution and description steps on their table t.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dbaccess/cursor_access.h"
#include "dbaccess/statements.h"
#include "support/capture.h"
#include "vkbase/text.h"

namespace dbtest {

// A blank-padded text field of n characters.
struct Field {
  std::vector<char> buf;
  Field(const std::string& s, int n) : buf(static_cast<size_t>(n)) { c2f77(s, buf.data(), n); }
  char* p() { return buf.data(); }
};

// One column of the create statement begun.
inline void column(const std::string& item, int type, int width, int decimals, const std::string& dbms_type = "") {
  Field i(item, 35), c("", 35), t(dbms_type, 35), q("", 331);
  dbi_create_column(i.p(), 35, type, width, decimals, c.p(), 35, t.p(), 35, q.p(), 331);
}

// On the cursor of "Select * From T where Name = 'Mixed'" over t (id,
// Name, price, note) = (1, 'Mixed', 3.5, null): the row's columns
// formatted (name_line: column 1 as the server spells its name), then a
// plain statement that runs and one with a parameter that is refused, both
// reported in cap.
inline void format_row_and_refuse_parameters(Field& name, int& cursor, const char* name_line, Capture& cap) {
  int count = 0, status = 9;
  ASSERT_EQ(dbi_fetch_row(cursor, status), 0);
  char text[80];
  struct Case {
    int column, only;
    const char* text;
  } cases[] = {{2, 0, "  price           [      3.50] "}, {2, 1, "      3.50"},
               {3, 0, "  note             "},            {3, 1, " "},
               {1, 0, name_line}};
  for (const Case& k : cases) {
    dbi_format_column(cursor, k.column, k.only, text, 80);
    EXPECT_EQ(f772c(text, 80), f772c(k.text, static_cast<int>(std::strlen(k.text)))) << k.column << k.only;
  }
  dbi_list_close(cursor);
  Field drop("DROP TABLE GONE", 4096), param("delete from t where id = ?id", 4096);
  dbi_execute(cursor, name.p(), 32, drop.p(), 4096, count, status);
  EXPECT_EQ(status, 0);
  dbi_execute(cursor, name.p(), 32, param.p(), 4096, count, status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(cap.has("DBMSEXECUTE successful"));
  EXPECT_TRUE(cap.has("Error: Parameterized statement not allowed"));
}

// The description of table (t) opened on the cursor (the caller closes
// it), and its columns id and price.
inline void describe_t(Field& name, Field& table, int& cursor) {
  int count = 0, status = 9;
  dbi_describe_open(cursor, name.p(), 32, table.p(), 128, count, status);
  ASSERT_EQ(status, 0);
  char line[80];
  dbi_describe_column(cursor, 0, line, 80);
  EXPECT_EQ(f772c(line, 80), "id                                       INTEGER      NO");
  dbi_describe_column(cursor, 2, line, 80);
  EXPECT_EQ(f772c(line, 80), "price                              8,2   DECIMAL      YES");
}

}  // namespace dbtest
