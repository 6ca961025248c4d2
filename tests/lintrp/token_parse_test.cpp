// Token parse routines and the output line builder.
#include <gtest/gtest.h>

#include "host/lintrp.h"
#include "host/output_line.h"
#include "host/token_parse.h"
#include "support/capture.h"
#include "vkbase/lines.h"

namespace {
// Feeds typed text to the PRS token routines and checks the value, the status and the message each
// leaves, then builds output lines with the OST routines and reads them back as captured. input()
// resets the line reader before pushing the text, so nothing left by an earlier test is parsed. In
// the calls here a first argument of 0 moves on to the next pushed line, while 1 continues on the
// current one. Capture has to exist before the calls whose messages are looked up.
void input(const std::string& text) {
  rdline_reset();
  rdline_push_text(text);
  PRSCLK();
}
}  // namespace

// A real is cut to an integer with a warning and status 0, whereas 3000000000, above the 32-bit
// limit of 2147483647, is an error.
TEST(TokenParse, IntegerTruncationAndOverflow) {
  Capture cap;
  input("x 3.7 3000000000\n");
  int code = 0, st = 0, v = 0;
  PRSTOK(0, code, st);
  PRSINT(1, v, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(v, 3);
  EXPECT_TRUE(cap.has("Integer value expected -- truncating"));
  PRSINT(1, v, st);
  EXPECT_EQ(st, -1);
  EXPECT_TRUE(cap.has("Integer overflow."));
}

TEST(TokenParse, DefaultsAndWrongKinds) {
  Capture cap;
  input(",\n,\nword\n");
  double d = 7;
  int st = 0;
  // A lone comma is an empty field: this call accepts it as 0.0, while the same field read with 0
  // below is an error.
  PRSDBL(2, d, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(d, 0.0);
  PRSDBL(0, d, st);
  EXPECT_EQ(st, -1);
  EXPECT_TRUE(cap.has("Real value expected."));
  int v = 0;
  PRSINT(0, v, st);
  EXPECT_EQ(st, -1);
  EXPECT_TRUE(cap.has("Integer value expected."));
  // All three lines are used up by now, so the status is -10001, distinct from the -1 of a wrong
  // kind.
  PRSDBL(0, d, st);
  EXPECT_EQ(st, -10001);
}

TEST(TokenParse, StringsAndKeywords) {
  Capture cap;
  input("42\nspher\n12\n");
  char text[16];
  int len = 0, st = 0, code = 0;
  PRSSTR(0, text, 16, 16, len, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(std::string(text, static_cast<size_t>(len)), "42");
  PRSSTR(1, text, 16, 16, len, st);
  EXPECT_EQ(st, -1);
  EXPECT_EQ(len, 0);
  EXPECT_TRUE(cap.has("Character string expected."));
  // An ambiguous abbreviation is reported, but the status stays 0; only the code 0 tells the
  // caller that no keyword was chosen.
  PRSTOK(0, code, st);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(st, 0);
  EXPECT_TRUE(cap.has("spher is ambiguous"));
  PRSTOK(0, code, st);
  EXPECT_EQ(st, -1);
  EXPECT_TRUE(cap.has("Literal token expected."));
}

TEST(TokenParse, LookAheadHoldsOneToken) {
  Capture cap;
  input("2.5 7\nUTM\n");
  int code = 0, st = 0;
  double d = 0;
  // PRSCOD classifies the token without using it up, so the PRSDBL that follows still receives
  // 2.5.
  PRSCOD(0, code, st);
  EXPECT_EQ(code, 1002);
  PRSDBL(1, d, st);
  EXPECT_EQ(d, 2.5);
  PRSDBL(1, d, st);
  EXPECT_EQ(d, 7.0);
  PRSCOD(1, code, st);
  EXPECT_EQ(code, 9999);
  PRSCOD(1, code, st);
  EXPECT_EQ(code, 9999);  // the line has ended: stays until mode 0
  PRSCOD(0, code, st);
  EXPECT_EQ(code, 3221);
}

TEST(OutputLine, BuildsLines) {
  Capture cap;
  OSTINI();
  OSTSTR("Usage:", 6);
  OSTSTR("GRIDASCII", 9);
  OSTSTR("[", 1);
  // Items are joined by a blank; stepping back one column removes it, so x follows the bracket
  // directly.
  OSTBCK(1);
  OSTSTR("x", 1);
  OSTLIN();
  ASSERT_FALSE(cap.lines.empty());
  EXPECT_EQ(cap.lines.back(), "Usage: GRIDASCII [x");
  int len = 0;
  OSTINI();
  OSTSTR("abcd", 4);
  OSTTAB(20);
  OSTLEN(len);
  EXPECT_EQ(len, 20);
  OSTINT(42);
  OSTLIN();
  EXPECT_EQ(cap.lines.back(), "abcd                42");
  OSTINI();
  OSTSTR(std::string(30, 'a').c_str(), 30);
  // Tabbing to a column already passed shortens the line: 30 letters become 20 and Z lands in
  // column 21.
  OSTTAB(20);
  OSTSTR("Z", 1);
  OSTLIN();
  EXPECT_EQ(cap.lines.back(), std::string(20, 'a') + "Z");
  // Items past column 128 are cut off.
  OSTINI();
  for (int i = 0; i < 20; ++i) OSTSTR("0123456789", 10);
  OSTLEN(len);
  // The length may run past 128 while items are added; the limit shows in the line written by
  // OSTLIN.
  EXPECT_GT(len, 128);
  OSTLIN();
  EXPECT_LE(cap.lines.back().size(), 128u);
}
