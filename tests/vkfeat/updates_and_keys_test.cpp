// Row deletion under update with rollback, keyed indexes and text sorting.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"
#include "vkbase/bitsets.h"
#include "vkfeat/fixtures.h"
#include "vkfeat/library_services.h"
#include "vkfeat/tables.h"

namespace {

using testsupport::TempDir;

// Opens table T for one scope: the constructor opens it in the given mode and the destructor
// closes it, so a block's closing brace is the moment the table is closed. Status starts at -9,
// which no check here expects.
struct Open {
  int table = 0, nrec = 0, status = -9;
  Open(const TempDir& d, int mode) {
    tavinf defs;
    std::string dir = d.path().string();
    TAVOPN("T", 1, dir.c_str(), static_cast<int>(dir.size()), "", 0, mode, table, nrec, defs, status);
  }
  // Gives the three bytes of row r, or "-" when TAVGET reports a failure, so one comparison covers
  // both a missing row and its contents.
  std::string row(int r) const {
    char b[4];
    int st = 0;
    TAVGET(table, r, b, st);
    return st == 0 ? std::string(b, 3) : "-";
  }
  ~Open() { TAVCLS(table); }
};

TEST(TableUpdates, DeletedRowsStayNumberedUntilCloseAndRollBackWhole) {
  TempDir d("updates");
  std::string err;
  ASSERT_EQ(feat_load_text("TABLE T\nITEM V 3 3 2 0\nROW aaa\nROW bbb\nROW ccc\n", d.path().string(), err), 0) << err;
  {
    Open t(d, 12);
    ASSERT_EQ(t.status, 0);
    int st = 0;
    TAVDEL(t.table, 2, st);
    EXPECT_EQ(st, 0);
    TAVDEL(t.table, 2, st);
    EXPECT_EQ(st, -1);
    EXPECT_EQ(t.row(2), "-");
    EXPECT_EQ(t.row(3), "ccc");
    // Row 4 is accepted as the next new row, although row 2 is deleted: the deleted row still
    // counts in the numbering.
    TAVPUT(t.table, 4, "ddd", st);
    EXPECT_EQ(st, 0);
    TAVRBK(t.table, st);  // the deletion and the new row are undone
    EXPECT_EQ(st, 0);
    EXPECT_EQ(t.row(2), "bbb");
    EXPECT_EQ(t.row(4), "-");
    // These two changes are not rolled back, so closing at the end of the block keeps them. Old
    // rows 2 and 3 then become rows 1 and 2.
    TAVDEL(t.table, 1, st);
    TAVPUT(t.table, 3, "CCC", st);
  }
  Open t(d, 1);
  EXPECT_EQ(t.nrec, 2);
  EXPECT_EQ(t.row(1) + t.row(2), "bbbCCC");
  int st = 0;
  TAVDEL(t.table, 1, st);  // only under update with rollback
  EXPECT_EQ(st, -1);
  TAVRBK(t.table, st);
  EXPECT_EQ(st, -1);
}

TEST(KeyedIndexes, EntriesUnderAKey) {
  TempDir d("keys");
  std::string file = (d / "names.idx").string();
  int cursor = 0, st = 0;
  // The 16 is the key width. Shorter keys match their blank-padded form: entries added as "ROADS"
  // with length 5 are found below with 11 blanks after it.
  MTCRE(file.c_str(), static_cast<int>(file.size()), 16, cursor, st);
  ASSERT_EQ(st, 0);
  for (int v : {3, 1, 7}) MTADD(cursor, "ROADS", 5, v, st);
  MTADD(cursor, "RAILS", 5, 2, st);
  MTDEL(cursor, "ROADS", 5, 1, st);
  EXPECT_EQ(st, 0);
  MTDEL(cursor, "ROADS", 5, 9, st);
  EXPECT_EQ(st, -1);
  int bits = 0, count = 0;
  MTMAP(cursor, "ROADS           ", 16, bits, count, st);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(BITNXT(bits, 1), 3);
  EXPECT_EQ(BITNXT(bits, 4), 7);
  BITCLS(bits);
  // A key without entries is no error: the status is 0, the count is 0, and the bitmap is closed
  // like the earlier one.
  MTMAP(cursor, "RIVERS", 6, bits, count, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(count, 0);
  BITCLS(bits);
  MTCLS(cursor);
  // The file is an index like any other: a cursor walks it in key order.
  tavitm def;
  MTOPEN(def, file.c_str(), static_cast<int>(file.size()), 1, cursor, st);
  ASSERT_EQ(st, 0);
  double value = 0;
  char key[16];
  int rec = 0;
  MTNEXT(cursor, value, key, sizeof key, rec, st);
  EXPECT_EQ(std::string(key, 5) + std::to_string(rec), "RAILS2");
  MTADD(cursor, "X", 1, 1, st);  // a cursor on an index file does not change it
  EXPECT_EQ(st, -1);
  MTCLS(cursor);
}

TEST(TextSort, FixedLengthTexts) {
  // Three texts of five characters, "pear ", "apple" and "fig  ", lie end to end and are sorted in
  // place, their blanks moving with them.
  char texts[] = "pear applefig  ";
  CHRSRT(texts, 5, 3);
  EXPECT_EQ(std::string(texts, 15), "applefig  pear ");
}

}  // namespace
