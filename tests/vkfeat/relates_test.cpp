// The run's relates as the feature library keeps them in the session
// state's relate part, and the box helpers of extents.
#include <gtest/gtest.h>

#include <string>

#include "vkbase/text.h"
#include "vkfeat/line_portions.h"
#include "vkfeat/relates.h"
#include "vkfeat/session.h"

// Keeps named relate definitions in state shared by the whole run, which is why the first test
// clears it at both ends, and reads them back with RELGT2 as blank-padded texts. Names match
// without regard to case or trailing blanks, both when defining and when looking up. The second
// test widens one box by another and tells an empty box from a real one.
TEST(Relates, DefinitionsByNameInTheRelatePart) {
  relate_clear();
  ASSERT_EQ(relate_define({"Owners", "info/OWNERS", "TAVO", "OWNER", "OWNERID", "SCAN", "RO", "x", {3, 0}}), 0);
  ASSERT_EQ(relate_define({"codes", "codes", "db", "CODE", "code", "", "RW", ""}), 0);
  ASSERT_EQ(relate_define({"OWNERS", "info/PEOPLE", "TAVO", "OWNER", "PID", "ROW", "RO", ""}), 0);  // replaced
  EXPECT_EQ(relate_define({std::string(33, 'n'), "t", "", "", "", "", "", ""}), -1);
  EXPECT_EQ(feature_relates().count, 2);
  EXPECT_EQ(feature_relates().words.size(), 2u * RELATE_WORDS);
  char table[128], db[8], key[16], item[32], type[8], access[4], text[320];
  int32_t words[2] = {9, 9};
  int status = 9;
  RELGT2("owners  ", 8, table, 128, db, 8, key, 16, item, 32, type, 8, access, 4, text, 320, words, status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(f772c(table, 128), "info/PEOPLE");
  EXPECT_EQ(f772c(item, 32), "PID");
  EXPECT_EQ(f772c(type, 8), "ROW");
  // The replaced definition had 3 here and its successor gives no words, so 0 shows that nothing
  // of the old one is left.
  EXPECT_EQ(words[0], 0);
  RELGT2("CODES", 5, table, 128, db, 8, key, 16, item, 32, type, 8, access, 4, text, 320, words, status);
  EXPECT_EQ(f772c(access, 4), "RW");
  RELGT2("none", 4, table, 128, db, 8, key, 16, item, 32, type, 8, access, 4, text, 320, words, status);
  EXPECT_EQ(status, -1);
  relate_clear();
  EXPECT_EQ(feature_relates().count, 0);
}

TEST(LineServices, BoxesWidenAndEmpty) {
  double a[4] = {0, 0, 1, 1};
  const double b[4] = {-2, 0.5, 0.5, 3};
  boxmaxC(a, b);
  EXPECT_EQ(a[0], -2);
  EXPECT_EQ(a[1], 0);
  EXPECT_EQ(a[2], 1);
  EXPECT_EQ(a[3], 3);
  // The minimum lies above the maximum, so widening this box by a real one gives just the real
  // one.
  const double empty[4] = {9.99e35, 9.99e35, -9.99e35, -9.99e35};
  EXPECT_EQ(boxempC(empty), 1);
  EXPECT_EQ(boxempC(a), 0);
}
