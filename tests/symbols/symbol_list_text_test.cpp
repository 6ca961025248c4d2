// Symbol-list tokens and integers as text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vkbase/chars.h"

namespace {

// Checks that a symbol list is cut at blanks only, so a comma stays inside its token, and that
// integers are written into fields of fixed width. tokens() turns the 1-based, inclusive start and
// end columns into strings; its arrays hold 8 entries, so maxtok must stay within 8.
std::vector<std::string> tokens(const std::string& text, int maxtok, int& status) {
  int starts[8], ends[8], count = 0;
  CHRTKN_NOCOMMA(text.data(), static_cast<int>(text.size()), maxtok, starts, ends, count, status);
  std::vector<std::string> out;
  for (int k = 0; k < count; ++k) out.push_back(text.substr(starts[k] - 1, ends[k] - starts[k] + 1));
  return out;
}

TEST(ListTokens, SplitAtBlanksOnly) {
  int st = 0;
  EXPECT_EQ(tokens(" 1 - 3 , 7   ", 8, st), (std::vector<std::string>{"1", "-", "3", ",", "7"}));
  EXPECT_EQ(st, 0);
  EXPECT_EQ(tokens("1,2 \"a b\"", 8, st), (std::vector<std::string>{"1,2", "\"a", "b\""}));
  EXPECT_TRUE(tokens("    ", 8, st).empty());
  // Three tokens against a limit of 2, given as -2: the first two come back with status -1.
  EXPECT_EQ(tokens("1 2 3", -2, st), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(st, -1);
}

TEST(ListTokens, IntegersAsText) {
  struct Case {
    int value, length;
    std::string text;
    int count;
  } const cases[] = {{7, 4, "7   ", 1}, {-1035, 5, "-1035", 5}, {12345, 3, "***", 3}, {0, 1, "0", 1}};
  for (const Case& c : cases) {
    std::string field(static_cast<size_t>(c.length), '?');
    int count = -1;
    CHRINT(c.value, field.data(), c.length, count);
    EXPECT_EQ(field, c.text);
    EXPECT_EQ(count, c.count);
  }
}

}  // namespace
