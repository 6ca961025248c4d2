// Item access channels: constants, single items, item lists, lookups, the
// shared table pool, number texts and the failures each reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "maplib/library/item_channels.h"
#include "maplib/library/selection.h"
#include "support/capture.h"
#include "support/test_support.h"
#include "vkbase/dates.h"
#include "vkfeat/fixtures.h"
#include "vkfeat/table_services.h"
#include "symbols/text_symbols.h"

using namespace testsupport;

namespace {
// The last number of an ITEM line is its start position, the previous start plus the previous
// width: NAME starts at 5 with width 10, so CODE starts at 15. A changed width moves every later
// start. Record 2 has an empty NAME for the blank-value cases.
const char* kCoverage =
    "COVERAGE DOUBLE\n"
    "ARC 1 1 2 0 0\n0 0\n1 0\nEND\n"
    "TABLE .AAT\n"
    "ITEM ROADS# 4 5 5 0 1\n"
    "ITEM NAME 10 10 2 0 5\n"
    "ITEM CODE 4 4 3 0 15\n"
    "ITEM LEN 8 10 4 2 19\n"
    "ITEM WHEN 8 8 1 0 27\n"
    "ITEM RATE 4 12 6 3 35\n"
    "ROW 1|Main|12|3.25|20240315|1.5\n"
    "ROW 2||40|12345.67|19991231|-0.125\n"
    "ROW 3|Elm|99|0|20000101|2\n";
// LUT rows must stay ascending by CODE because the lookup is a binary search. Of the coverage's
// CODE values, 12 matches a row, 40 falls between 12 and 50, and 99 lies past the end.
const char* kLookup =
    "TABLE LUT\n"
    "ITEM CODE 4 4 3 0 1\n"
    "ITEM LABEL 12 12 2 0 5\n"
    "ITEM FACTOR 4 12 6 3 17\n"
    "ROW 10|ten|1\n"
    "ROW 12|twelve|2\n"
    "ROW 50|fifty|3\n"
    "TABLE CLUT\n"
    "ITEM KEY 10 10 2 0 1\n"
    "ROW Main\n";

// Each test gets its own directory with both texts loaded. Channels and the table pool outlive a
// test, and tests leave channels open, so GETINT runs before and after each one.
struct Items : ::testing::Test {
  TempDir dir{"items"};
  std::string cover, lut, clut;
  void SetUp() override {
    std::string error;
    cover = (dir / "roads").string();
    ASSERT_EQ(feat_load_text(kCoverage, cover, error), 0) << error;
    ASSERT_EQ(feat_load_text(kLookup, (dir / "info").string(), error), 0) << error;
    lut = (dir / "info" / "LUT").string();
    clut = (dir / "info" / "CLUT").string();
    GETINT();
  }
  void TearDown() override { GETINT(); }
  int open(const std::string& item, const std::string& lookup = "", const std::string& value = "") {
    return getopnC(cover.c_str(), 2, item.c_str(), lookup.c_str(), value.c_str());
  }
  std::string text(int ch, int rec, int* status = nullptr) {
    char t[129];
    int st = getstrC(ch, rec, t);
    if (status) *status = st;
    return t;
  }
};
}  // namespace

TEST_F(Items, ConstantsByTheirText) {
  // Whole numbers without a point are type 5. 3000000000 has no point either, but it exceeds the
  // 32-bit limit of 2147483647 and so becomes type 6.
  struct Case {
    const char* text;
    int type;
    double value;
  } cases[] = {{"7", 5, 7}, {"7.0", 6, 7}, {"3000000000", 6, 3e9}, {"2.5", 6, 2.5}, {"-2", 5, -2}};
  for (const Case& c : cases) {
    int ch = open(c.text);
    ASSERT_GT(ch, 0) << c.text;
    EXPECT_EQ(GETINF(ch, 3), c.type) << c.text;
    double v = 0;
    // Record 0 is accepted because a constant belongs to no table; on a table item the same call
    // ends the run.
    EXPECT_EQ(getvalC(ch, 0, &v), 0);
    EXPECT_EQ(v, c.value) << c.text;
    EXPECT_EQ(text(ch, 0), c.text);
    GETCLS(ch);
  }
}

// Values and texts of single items: numbers by the item's decimals while
// the decimals setting is 99, dates in the current format, characters as
// stored; record 0 of a table item is fatal, records past the end fail.
TEST_F(Items, SingleItemsAsNumbersAndTexts) {
  struct Case {
    const char* item;
    int record;
    double value;
    const char* text;
  } cases[] = {{"CODE", 1, 12, "12"},           {"LEN", 2, 12345.67, "12345.67"},
               {"WHEN", 1, 20240315, "2024-03-15"}, {"RATE", 2, -0.125, "-0.125"},
               {"NAME", 1, 0, "Main"},          {"NAME", 2, 0, ""}};
  for (const Case& c : cases) {
    int ch = open(c.item);
    ASSERT_GT(ch, 0) << c.item;
    double v = 0;
    // WHEN is type 1 and NAME type 2, so both skip the numeric read: their value column is not
    // compared, only their text.
    if (GETINF(ch, 3) > 2) {
      EXPECT_EQ(getvalC(ch, c.record, &v), 0);
      EXPECT_DOUBLE_EQ(v, c.value) << c.item;
    }
    EXPECT_EQ(text(ch, c.record), c.text) << c.item;
    GETCLS(ch);
  }
  int ch = open("CODE");
  // Starting at 5 makes the 0 expected below prove that the failed read wrote v. Record 4 is one
  // past the three rows.
  double v = 5;
  EXPECT_EQ(getvalC(ch, 4, &v), -10);
  EXPECT_EQ(v, 0);
  EXPECT_EXIT(getvalC(ch, 0, &v), testing::ExitedWithCode(3), "NO ID FOR NON-RELATED ITEM \\(GETVAL\\)");
  Capture cap;
  int name = open("NAME");
  EXPECT_EQ(getvalC(name, 1, &v), -2);
  EXPECT_TRUE(cap.has("The TAVO item is not numeric."));
}

TEST_F(Items, NumberTextsByTheDecimalsSetting) {
  // With 99 a number keeps its own digits; from 0 up the setting is the number of decimals after
  // rounding. A negative setting masks digits: -2 keeps the first two of 12345 and writes x for
  // the other three, and the sign in -9xxxx. is not counted as a digit.
  struct Case {
    int setting;
    double value;
    const char* text;
  } cases[] = {{99, 0.1, "0.1"},   {99, 12345.67, "12345.67"}, {2, 3.14159, "3.14"},
               {0, 2.6, "3"},      {-2, 12345.6, "12xxx."},    {-1, -98765, "-9xxxx."}};
  for (const Case& c : cases) {
    CTXPRE(c.setting);
    char out[32];
    CTXNUM(c.value, out, 32);
    EXPECT_EQ(std::string(out, 32).substr(0, std::string(out, 32).find_last_not_of(' ') + 1), c.text)
        << c.setting << " " << c.value;
  }
  item_number_decimals(1);  // real items follow the caller's setting, integer items keep their decimals
  int len = open("LEN"), code = open("CODE");
  EXPECT_EQ(text(len, 2), "12345.7");
  EXPECT_EQ(text(code, 1), "12");
}

// Item lists join their values by the separators; more than 20 items and
// items that do not exist are refused.
TEST_F(Items, ItemLists) {
  // A backslash between items also appears between their values, while a bar joins them with
  // nothing. The blank after the backslash in the third list is not taken as part of the name, and
  // its two CODE values of 99 run together as 9999.
  int a = open("NAME\\CODE"), b = open("NAME|CODE"), c = open("NAME\\ CODE|CODE");
  EXPECT_EQ(text(a, 1), "Main\\12");
  EXPECT_EQ(text(b, 1), "Main12");
  EXPECT_EQ(text(c, 3), "Elm\\9999");
  EXPECT_EQ(text(a, 2), " \\40");  // an empty value keeps its place
  Capture cap;
  std::string many = "CODE";
  for (int i = 0; i < 20; ++i) many += "\\CODE";
  EXPECT_EQ(open(many), -2);
  EXPECT_TRUE(cap.has("Maximum number of stacked items exceeds limit of 20"));
  EXPECT_EQ(open("NAME\\NOPE"), -2);
  EXPECT_TRUE(cap.has("NOPE does not exist within ROADS.AAT"));
}

// Lookups by binary search: an exact key, a key between entries (the next
// larger), a key past the last entry (the last record, with a warning).
TEST_F(Items, LookupTables) {
  Capture cap;
  int ch = open("CODE", lut, "LABEL");
  ASSERT_GT(ch, 0);
  EXPECT_EQ(GETINF(ch, 8), 2);
  EXPECT_EQ(GETINF(ch, 6), 3);
  EXPECT_EQ(text(ch, 1), "twelve");
  EXPECT_EQ(text(ch, 2), "fifty");
  // Checked before record 3 is read, so the warning found below can only come from that read.
  EXPECT_FALSE(cap.has("exceeds"));
  EXPECT_EQ(text(ch, 3), "fifty");
  EXPECT_TRUE(cap.has("Attribute value for record 3 exceeds lookup table/&Last record (# 3) in lookup table will be used"));
  int f = open("CODE", lut, "FACTOR");
  double v = 0;
  EXPECT_EQ(getvalC(f, 1, &v), 0);
  EXPECT_EQ(v, 2);
  // A plain item name must exist in both tables, so NAME fails against LUT. With // the left name
  // is the coverage item and the right one the lookup key: NAME//CODE finds both but pairs
  // characters with numbers.
  struct Bad {
    std::string item, lookup, value, message;
  } bad[] = {{"NAME", lut, "LABEL", "NAME does not exist within LUT"},
             {"NAME//CODE", lut, "LABEL", "CODE is character in one file and numeric in the other"},
             {"CODE", lut, "NOPE", "NOPE does not exist within LUT"},
             {"CODE", (dir / "info" / "GONE").string(), "LABEL", "Cannot open TAVO file"}};
  for (const Bad& b : bad) {
    EXPECT_EQ(open(b.item, b.lookup, b.value), -2) << b.item;
    EXPECT_TRUE(cap.has(b.message)) << b.message;
  }
  int k = open("NAME//KEY", clut, "KEY");
  EXPECT_GT(k, 0);
  EXPECT_EQ(text(k, 1), "Main");
}

// Channels on one table share a pool entry; the pool's read option is set
// to the current selection; closing one channel keeps the table open.
TEST_F(Items, SharedPoolAndChannelLimits) {
  int a = open("CODE"), b = open("NAME");
  ASSERT_GT(a, 0);
  EXPECT_EQ(GETINF(a, 9), GETINF(b, 9));
  EXPECT_EQ(getsys().pool[0].users, 2);
  EXPECT_EQ(GETINF(a, 2), 3);
  EXPECT_EQ(GETINF(a, 10), 15);
  double v = 0;
  getvalC(a, 1, &v);
  int bits = 0;
  SELBIT(bits);
  EXPECT_EQ(tavopt_value(GETINF(a, 9), 3), bits);
  GETCLS(a);
  EXPECT_EQ(text(b, 3), "Elm");
  Capture cap;
  EXPECT_EQ(GETINF(21, 1), 0);
  EXPECT_TRUE(cap.has("Illegal GETSYS channel number"));
  EXPECT_EQ(getopnC((dir / "nothing").string().c_str(), 2, "CODE", "", ""), -2);
  EXPECT_TRUE(cap.has("Cannot open TAVO file NOTHING.AAT"));
  EXPECT_EQ(getopnC(cover.c_str(), 100, "CODE", "", ""), -2);
  EXPECT_TRUE(cap.has("Invalid coverage type (GETOPE)"));
  std::vector<int> open_ones;
  // Constants need no table but still take a channel. As b is open, the last of these opens finds
  // none left and gets -1, not the -2 of a refused item.
  for (int i = 0; i < GET_CHANNELS; ++i) open_ones.push_back(open("1"));
  EXPECT_EQ(open_ones.back(), -1);  // b holds one channel
  EXPECT_TRUE(cap.has("No free channels"));
}

TEST_F(Items, DriverPrintsTypeAndValues) {
  // Each output line holds record, number, status and text. LABEL is a character item, so its
  // number stays 0. Record 3 falls back to the last lookup row, which leaves its status and the
  // exit code at 0.
  RunResult r = run({bin("hostsvc").string(), "item", cover, "2", "CODE", "1", "3", "--lookup", lut, "LABEL"},
                    dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "type 2\n1 0 0 twelve\n3 0 0 fifty\n");
  r = run({bin("hostsvc").string(), "item", cover, "2", "RATE", "1", "9"}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "type 6\n1 1.5 0 1.500\n9 0 -10 \n");
}

TEST(DateTexts, FormatsAndRefusals) {
  // The first three format characters set the order and the next two the separators; blank ones
  // print nothing, as in 15032024. The refusals are month 13, day 0, a repeated M, and length 8
  // for a text of 10 characters.
  struct Case {
    double date;
    const char* format;
    int length, status;
    const char* text;
  } cases[] = {{20240315, "MDY// ", 20, 0, "03/15/2024"}, {20240315, "YMD-- ", 20, 0, "2024-03-15"},
               {20240315, "DMY   ", 20, 0, "15032024"},   {20241315, "MDY// ", 20, -1, ""},
               {20240300, "MDY// ", 20, -1, ""},           {20240315, "MMY// ", 20, -1, ""},
               {20240315, "MDY// ", 8, -1, ""}};
  for (const Case& c : cases) {
    char out[20];
    int st = 9;
    DTECHR(c.date, c.format, 6, out, c.length, st);
    EXPECT_EQ(st, c.status) << c.format << " " << c.date;
    std::string t(out, static_cast<size_t>(c.length));
    // For an all-blank field find_last_not_of gives npos, and npos + 1 wraps to 0, so a refused
    // date compares as empty text.
    EXPECT_EQ(t.substr(0, t.find_last_not_of(' ') + 1), c.text);
  }
}
