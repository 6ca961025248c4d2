// Logical expressions of the feature library: record selection over a
// table (precedence, lists, texts, dates, errors, modes), the operators
// and dates on their own, and the reduction to one index lookup.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <random>
#include <string>

#include "support/capture.h"
#include "support/test_support.h"
#include "vkbase/bitsets.h"
#include "vkfeat/expressions.h"
#include "vkfeat/fixtures.h"
#include "vkfeat/tables.h"

using namespace testsupport;

namespace {

// Runs logical expressions against a table of five rows that SetUp loads and opens anew for each
// test. select passes an expression to TAVRES with a bit set, in which each selected record is one
// bit, and turns that set into text for the tests to compare. Other tests call the translator
// directly: TRNXPR leaves a translated expression behind, which TRNIXL then tries to read as one
// comparison of an item with a value, and single operators are tried without a table. TearDown
// closes the table before the member dir is destroyed.
class Expressions : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_EQ(feat_load_text("TABLE PARCELS\nITEM AREA 8 8 4 1\nITEM TYPE 5 5 4 1\nITEM CODE 4 4 2 0\n"
                             "ITEM NAME 8 8 2 0\nITEM DAY 8 8 1 0\n"
                             "ROW 500.0|1.0|A|Main|19990105\n"
                             "ROW 1500.0|3.0|C|Oak|20000229\n"
                             "ROW 2500.0|3.5|c|main|20010101\n"
                             "ROW 800.0|5.0|F|Elm|20100615\n"
                             "ROW 3000.0|6.0|G|Main|20201231\n",
                             dir.path().string(), error),
              0)
        << error;
    int nrec = 0, st = 0;
    tavinf defs;
    std::string d = dir.path().string();
    TAVOPN("PARCELS", 7, d.c_str(), static_cast<int>(d.size()), "", 0, 1, table, nrec, defs, st);
    ASSERT_EQ(st, 0);
  }
  void TearDown() override { TAVCLS(table); }

  // The records an expression selects from an empty set, as "1 2 ...", or
  // "status N" when it fails.
  std::string select(const std::string& expr, int mode = 1, int bits = 0) {
    int set = bits, st = 0, selected = 0;
    // With bits 0 the set is made here and closed below. A set passed in stays open, so that a
    // test can see what several calls in a row do to it.
    if (set == 0) BITCRE(set, st);
    TAVRES(table, expr.c_str(), static_cast<int>(expr.size()), mode, 5, set, selected, st);
    std::string out;
    for (int b = BITNXT(set, 1); b > 0; b = BITNXT(set, b + 1)) out += (out.empty() ? "" : " ") + std::to_string(b);
    if (bits == 0) BITCLS(set);
    if (st != 0) return "status " + std::to_string(st);
    // Record numbers have one digit here, so n of them with blanks between take 2n - 1 characters:
    // "2 3" is 3 long, and (3 + 1) / 2 = 2. The count from TAVRES is compared with the whole set
    // after the call, bits set earlier included. A table of ten or more rows would break this sum.
    EXPECT_EQ(selected, static_cast<int>((out.size() + 1) / 2)) << expr;
    return out;
  }

  TempDir dir{"expressions"};
  int table = 0;
};

// The expected lists follow from the rows in SetUp. For AREA + TYPE * 2 > 1505, record 2 gives
// 1500 + 6 = 1506 and is in, while record 4 gives 800 + 10 = 810 and is out; adding first would
// make it (800 + 5) * 2 = 1610 and let it in.
TEST_F(Expressions, SelectRecords) {
  struct Case {
    const char* expr;
    const char* records;
  } cases[] = {
      {"( AREA GT 1000 ) AND ( TYPE IN {1, 3->5} )", "2 3"},
      {"CODE IN {'A' 'C'->'F'}", "1 2 4"},  // texts keep their case: 'c' is out
      {"name eq 'Main' or AREA lt 600", "1 5"},
      {"AREA + TYPE * 2 > 1505", "2 3 5"},          // "*" before "+"
      {"2 ** 3 ** 2 = 512", "1 2 3 4 5"},           // "**" groups to the right
      {"NOT AREA GT 1000 AND TYPE LT 5", "1"},      // NOT before AND, after relations
      {"TYPE LT 2 OR TYPE GT 5 AND AREA LT 1000", "1"},  // AND before OR
      {"TYPE <> 3 & TYPE ^= 1", "3 4 5"},
      {"area Gt 1000 And type Lt 3.5", "2"},
      {".true.", "1 2 3 4 5"},
      {".FALSE. XOR AREA GE 2500", "3 5"},
      {"DAY GE 2000-02-29 AND DAY LT 01/01/2010", "2 3"},
      {"DAY = 19990105", "1"},
      {"NAME CN 'ai'", "1 3 5"},
      {"NAME NC 'a'", "4"},
      {"NAME LK 'M*n'", "1 5"},
      {"NAME LK '?ak'", "2"},
      {"WD NAME = 3", "2 4"},
      {"AREA / ( TYPE - 1 ) > 1", "2 3 4 5"},  // record 1 divides by zero
      {"LN ( TYPE - 1 ) GE 0", "2 3 4 5"},
      {"( ( AREA ) ) = 800", "4"},
      {"AREA LE 800", "1 4"},
      {"NAME GE 'Oak'", "2 3"},  // "main" sorts after "Oak"
      {"NAME > 'Main' AND NAME < 'main'", "2"},
      {"AREA IN 5", ""},  // IN without a list matches nothing
  };
  for (const Case& c : cases) EXPECT_EQ(select(c.expr), c.records) << c.expr;
}

TEST_F(Expressions, AWordThatIsNoItemIsAText) {
  Capture cap;
  // The message is a notice and not a failure: the word is compared as a text and selects the same
  // records as the quoted form.
  EXPECT_EQ(select("NAME = Main"), "1 5");
  EXPECT_TRUE(cap.has("** ITEM \"Main\" NOT FOUND **")) << cap.all();
  EXPECT_EQ(select("NAME = 'Main'"), "1 5");
}

TEST_F(Expressions, ErrorsGiveTheirMessageAndSelectNothing) {
  std::string list21 = "TYPE IN {";
  for (int i = 1; i <= 21; ++i) list21 += std::to_string(i) + " ";
  list21 += "}";
  struct Case {
    std::string expr, message;
  } cases[] = {
      {"{1,2} IN TYPE", "** Bad IN Syntax **"},
      {"( AREA GT 1", "** SYNTAX ERROR **"},
      {"AREA GT 1 )", "** SYNTAX ERROR **"},
      {"AREA AREA", "** SYNTAX ERROR **"},
      {"AREA GT", "** NOT AN EXPRESSION **"},
      {"AND", "** NOT AN EXPRESSION **"},
      {"{1 2}", "** NOT AN EXPRESSION **"},
      {"CODE = 'A", "** Unmatched quote in token **"},
      {"TYPE IN {1 2", "** Unmatched quote in token **"},
      {list21, "** More than 20 Elements in a List **"},
      {"AREA GT 'x'", "** ERROR - Wrong Item Type. Cannot perform operation. **"},
      {"NAME CN 5", "** ERROR - Wrong Item Type. Cannot perform operation. **"},
      {"DAY = 2001-02-29", "** ERROR - Wrong Item Type. Cannot perform operation. **"},  // no such day: a text
      {"NAME = '" + std::string(330, 'x') + "'", "** Token too long **"},
      // Without a message: not logical, "^" glued to a word, a quoted element
      // of a numeric list.
      {"AREA + 1", ""},
      {"A=1", ""},
      {"^AREA", ""},
      {"TYPE IN { '1' }", ""},
  };
  for (const Case& c : cases) {
    // A new Capture for each case keeps the message of an earlier expression from satisfying the
    // check of a later one.
    Capture cap;
    EXPECT_EQ(select(c.expr), "status -2") << c.expr;
    if (!c.message.empty()) {
      EXPECT_TRUE(cap.has(c.message)) << c.expr << "\n" << cap.all();
    }
  }
  Capture cap;
  // Dividing by zero doesn't fail the expression: select returns an empty list and not a status,
  // though a message is written.
  EXPECT_EQ(select("AREA / 0 > 1"), "");
  EXPECT_TRUE(cap.has("** ATTEMPTED DIVIDE BY ZERO **"));
}

// Expressions put together from random tokens either select or fail with
// -2; none reads out of bounds or ends the run.
TEST_F(Expressions, RandomTokenSoupNeverBreaks) {
  static const char* const pool[] = {"AREA", "TYPE", "NAME", "DAY",  "(",    ")",     "AND",     "NOT", "**",
                                     "LN",   "WD",   "IN",   "{1,",  "2->}", "{'a'", "'x y'",   "=",   "<>",
                                     "-",    "/",    "0",    "-1.5", "LK",   "CN",   ".TRUE.",  "^",   "{}",
                                     "}",    "'",    "\"",   "OR",   "XOR",  "GE",   "2000-01-01", "{1 2->3}"};
  std::mt19937 rng(7);
  Capture cap;
  for (int n = 0; n < 2000; ++n) {
    std::string expr;
    // rng() % 9 is 0 to 8 and the loop counts down through 0, so an expression has 1 to 9 tokens.
    for (int k = static_cast<int>(rng() % 9); k >= 0; --k) expr += std::string(pool[rng() % std::size(pool)]) + " ";
    std::string r = select(expr);
    EXPECT_TRUE(r == "status -2" || r.rfind("status", 0) != 0) << expr;
  }
}

// The calls share one set, so their order matters. It starts as 1 2; mode 3 adds the matches 4 and
// 5; mode 2 keeps only members that match, so 3 stays out though its AREA is 2500; mode 4 removes
// 5 and also 4, leaving 2 only if 4 was already gone. Mode 1 then replaces the set with its
// matches, and mode 9 is refused with -1.
TEST_F(Expressions, ModesKeepAddAndRemove) {
  int set = 0, st = 0;
  BITCRE(set, st);
  BITSET(set, 1, 1);
  BITSET(set, 2, 1);
  EXPECT_EQ(select("TYPE GT 4", 3, set), "1 2 4 5");
  EXPECT_EQ(select("AREA GT 1000", 2, set), "2 5");
  EXPECT_EQ(select("TYPE = 6", 4, set), "2");
  EXPECT_EQ(select("TYPE = 6", 1, set), "5");
  EXPECT_EQ(select("TYPE = 6", 9, set), "status -1");
  BITCLS(set);
  EXPECT_EQ(tavresC(table, "AREA GT", 1, 5, 1), -2);
}

// TRNIXL takes no expression: it works on what the last TRNXPR left, so the two must be called in
// this order. Translation succeeds for each case, even where status is -1; that is the answer of
// TRNIXL when the expression isn't one plain comparison.
TEST_F(Expressions, ReductionToOneIndexLookup) {
  struct Case {
    const char* expr;
    int status;
    const char* item;
    double value;
    const char* text;
    // As the cases show, 1 is equal, 2 not equal, 3 GE, 4 LE and 5 GT.
    int relation;
  } cases[] = {
      {"AREA GE 800", 0, "AREA", 800, "", 3},
      {"800 LT area", 0, "AREA", 800, "", 5},  // turned round: AREA GT 800
      {"( NAME = 'Oak' )", 0, "NAME", 0, "Oak", 1},
      {"NAME <> Elm", 0, "NAME", 0, "Elm", 2},
      {"DAY LE 2000-01-31", 0, "DAY", 20000131, "", 4},
      {"AREA GT 1 AND TYPE = 2", -1, "", 0, "", 0},
      {"NAME CN 'a'", -1, "", 0, "", 0},
      {"TYPE IN {1 2}", -1, "", 0, "", 0},
  };
  for (const Case& c : cases) {
    int type = 0, st = 0;
    TRNXPR(table, c.expr, static_cast<int>(std::strlen(c.expr)), 0, type, st);
    ASSERT_EQ(st, 0) << c.expr;
    EXPECT_EQ(type, 2);
    char item[16], text[32];
    // The -1 values show that a refused reduction still writes its results: value and relation
    // must come back as 0.
    double value = -1;
    int relation = -1;
    TRNIXL(item, sizeof item, value, text, sizeof text, relation, st);
    EXPECT_EQ(st, c.status) << c.expr;
    // Texts come back padded with blanks to the length given and without a closing null, hence the
    // explicit lengths here and in the next check.
    EXPECT_EQ(std::string(item, sizeof item), std::string(c.item) + std::string(16 - std::strlen(c.item), ' '));
    EXPECT_EQ(std::string(text, 3), std::string(c.text) + std::string(3 - std::strlen(c.text), ' ')) << c.expr;
    EXPECT_EQ(value, c.value) << c.expr;
    EXPECT_EQ(relation, c.relation) << c.expr;
  }
  TRNCLR();
  // A translation without messages fails quietly.
  Capture cap;
  int type = 0, st = 0;
  TRNXPR(table, "( AREA", 6, 0, type, st);
  EXPECT_EQ(st, -1);
  EXPECT_TRUE(cap.lines.empty()) << cap.all();
}

TEST(ExpressionOperators, StackRelationAndOperators) {
  TRNSIN();
  trnelm e{4, 7}, top;
  int st = 0;
  TRNPSH(e, st);
  TRNTOP(top);
  EXPECT_EQ(top.value, 7);
  TRNPOP(top);
  TRNPOP(top);  // empty: the end element
  EXPECT_EQ(top.kind, 0);
  struct Rel {
    trnelm top, cur;
    int answer;
  } rels[] = {
      {{0, 0}, {4, 1}, -1},  {{4, 1}, {1, 1}, 1},  {{1, 1}, {1, 4}, -1}, {{1, 4}, {1, 1}, 1},
      {{1, 1}, {1, 2}, 1},   {{1, 5}, {1, 5}, -1}, {{-1, 0}, {-2, 0}, 0}, {{-1, 0}, {0, 0}, 99},
      {{4, 1}, {4, 2}, 99},  {{4, 1}, {-1, 0}, 99}, {{-2, 0}, {4, 1}, 99}, {{0, 0}, {-2, 0}, 99},
      {{3, 4}, {2, 1}, -1},  {{3, 4}, {3, 1}, 1},  {{3, 1}, {3, 2}, 1},  {{3, 2}, {3, 1}, -1},
  };
  for (const Rel& r : rels)
    EXPECT_EQ(TRNREL(r.top, r.cur), r.answer) << r.top.kind << "," << r.top.value << " " << r.cur.kind << ","
                                              << r.cur.value;
  double v = 0;
  TRNSTR(2, 1, "ab  ", "ab", 4, 4, 2, v, st);  // blank-padded equality
  EXPECT_EQ(v, 1.0);
  // The right operand comes first, here and in TRNRLO below. Swapping the two would turn this into
  // "b" LT "a" and give 0.
  TRNSTR(2, 6, "b", "a", 1, 1, 1, v, st);  // "a" LT "b"
  EXPECT_EQ(v, 1.0);
  // The pattern is the first text, 4 long, and the second is 5 long: % takes "ww", x matches
  // itself, _ takes "y" and z matches the end.
  TRNSTR(2, 10, "%x_z", "wwxyz", 5, 4, 5, v, st);
  EXPECT_EQ(v, 1.0);
  TRNSTR(2, 9, "a", "a", 1, 1, 1, v, st);
  EXPECT_EQ(st, -1);
  TRNRLO(3, 2.0, 2.0, v, st);
  EXPECT_EQ(v, 1.0);
  TRNRLO(5, 3.0, 2.0, v, st);  // 2 GT 3
  EXPECT_EQ(v, 0.0);
  TRNLOG(3, 1.0, 1.0, v, st);
  EXPECT_EQ(v, 0.0);
  TRNLOG(4, 0.0, 0.0, v, st);
  EXPECT_EQ(v, 1.0);
  struct Date {
    const char* text;
    int status;
    double value;
  } dates[] = {{"2024-02-29", 0, 20240229}, {"1900/02/29", -1, 0}, {"12/31/1999", 0, 19991231},
               {"2023-13-01", -1, 0},       {"2023-1-01", -1, 0},  {"20230101", -1, 0}};
  // v is shared by the cases, so a refused date must set it to 0 and not leave the value before
  // it. 2024 is a leap year and 1900 isn't, since it divides by 100 but not by 400; a month of one
  // digit and a date without separators are refused too.
  for (const Date& d : dates) {
    TRNDTE(d.text, static_cast<int>(std::strlen(d.text)), v, st);
    EXPECT_EQ(st, d.status) << d.text;
    EXPECT_EQ(v, d.value) << d.text;
  }
}

}  // namespace
