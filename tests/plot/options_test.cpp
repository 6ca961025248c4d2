// The hardcopy options table: reading, value types, getters and the
// structured readers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "plot/shared/options.h"
#include "support/test_support.h"

namespace {

// Feeds option lines to the hardcopy options table and checks what the getters make of them. The
// table is global, so the fixture resets it before and after a test. Text goes through a temporary
// file and opt_read_file, or straight in through opt_add_line; after that the general getters and
// the readers for pens, passes and fonts query the same stored lines. Results are told apart by
// return codes, with 0 for success.
class Options : public ::testing::Test {
 protected:
  void SetUp() override { opt_reset(); }
  void TearDown() override { opt_reset(); }
  void read(const std::string& text) {
    std::string path = (dir_ / "opts").string();
    testsupport::write_file(path, text);
    ASSERT_EQ(opt_read_file(path.c_str()), 0);
  }
  testsupport::TempDir dir_{"opt"};
};

TEST_F(Options, ValueTypesAndGetters) {
  read("scale 0.5\n"
       "LANDSCAPE\n"
       "VALS -1.5 .5 1.5 15 -15 1-2 Out.PS\n"
       "/* a comment\n"
       "  /* not a comment\n"
       "\n"
       "   \n"
       "DEVICE Out.PS\n"
       "ABCDEFGHIJKLMNOP 1\n"
       "ABCDEFGHIJKLMNOP 2\n");
  float r = 0;
  // The file has "scale" in small letters, so keywords match whatever their case.
  EXPECT_EQ(opt_get_real("SCALE", r), 0);
  EXPECT_EQ(r, 0.5f);
  int i = 0;
  // A keyword with no value reads as the integer 1, which makes it a switch; asked for as a real
  // it fails with 2.
  EXPECT_EQ(opt_get_int("landscape", i), 0);
  EXPECT_EQ(i, 1);
  EXPECT_EQ(opt_get_real("LANDSCAPE", r), 2);
  std::string text;
  EXPECT_EQ(opt_get_text("DEVICE", text), 0);
  EXPECT_EQ(text, "Out.PS");
  EXPECT_EQ(opt_get_text("NOTHERE", text), 1);

  // Types are 0 for text, 1 for integer and 2 for real. The sign matters: -15 is an integer, but
  // -1.5 is stored as text, as is Out.PS, while 1-2 counts as an integer.
  struct Case {
    int value;
    int type;  // stored type
  } cases[] = {{0, 0}, {1, 2}, {2, 2}, {3, 1}, {4, 1}, {5, 1}, {6, 0}};
  for (const auto& c : cases) {
    int line = 0, value = c.value, type = -1, iv = 0;
    float rv = 0;
    std::string tv;
    EXPECT_EQ(opt_get_value("VALS", line, value, type, tv, iv, rv), 0);
    EXPECT_EQ(type, c.type) << c.value;
  }
  // Asking for type 1 converts 1-2 to its leading 1. The text -1.5 refuses conversion, with code 4
  // for an integer and 5 for a real.
  int line = 0, value = 5, type = 1, iv = 0;
  float rv = 0;
  std::string tv;
  EXPECT_EQ(opt_get_value("VALS", line, value, type, tv, iv, rv), 0);
  EXPECT_EQ(iv, 1);  // 1-2
  value = 0;
  EXPECT_EQ(opt_get_value("VALS", line, value, type, tv, iv, rv), 4);
  type = 2;
  EXPECT_EQ(opt_get_value("VALS", line, value, type, tv, iv, rv), 5);
  // A value index of -1 asks for the number of values on the line, here 7; a line index of -1
  // likewise asks for the number of lines under the keyword.
  value = -1;
  EXPECT_EQ(opt_get_value("VALS", line, value, type, tv, iv, rv), 0);
  EXPECT_EQ(value, 7);
  line = -1;
  EXPECT_EQ(opt_get_value("/*", line, value, type, tv, iv, rv), 0);
  EXPECT_EQ(line, 1);  // the indented comment is an option line
  line = 3, value = -1;
  EXPECT_EQ(opt_get_value("VALS", line, value, type, tv, iv, rv), 2);
  EXPECT_EQ(value, 0);

  // A 16-character keyword is stored cut to 15, once per line.
  EXPECT_EQ(opt_get_int("ABCDEFGHIJKLMNOP", i), 1);
  line = -1;
  EXPECT_EQ(opt_get_value("ABCDEFGHIJKLMNO", line, value, type, tv, iv, rv), 0);
  // Two lines of the file are cut to this same keyword, yet the count is 1: the second did not
  // join the first.
  EXPECT_EQ(line, 1);
}

TEST_F(Options, TableAndPoolLimits) {
  // Distinct keywords fill the table exactly; only the next new one is refused, with code 1.
  for (int k = 0; k < kOptionKeywords; ++k)
    ASSERT_EQ(opt_add_line(("K" + std::to_string(k) + " 1").c_str()), 0);
  EXPECT_EQ(opt_add_line("ONEMORE 1"), 1);
  EXPECT_EQ(opt_add_line("K5 2"), 0);  // an existing keyword still takes lines
  opt_reset();
  std::string big = "T " + std::string(200, 'x');
  int code = 0;
  // All lines share the keyword T, so the keyword limit plays no part. Up to 1000 lines of 202
  // characters are offered, and the loop stops at the first refusal.
  for (int n = 0; n < 1000 && code == 0; ++n) code = opt_add_line(big.c_str());
  EXPECT_EQ(code, 2);
  std::string path = (dir_ / "missing").string();
  EXPECT_EQ(opt_read_file(path.c_str()), 1);
}

TEST_F(Options, DollarLinesSetVariablesWithinTheirSlots) {
  std::string text;
  for (int n = 0; n < 18; ++n) text += "$OPTTEST_" + std::to_string(n) + "=v" + std::to_string(n) + "\n";
  text += "$OPTTEST_LONG=" + std::string(130, 'y') + "\n";
  read(text);
  EXPECT_STREQ(std::getenv("OPTTEST_0"), "v0");
  EXPECT_STREQ(std::getenv("OPTTEST_15"), "v15");
  EXPECT_EQ(std::getenv("OPTTEST_16"), nullptr);  // past the 16 slots
  // The first read used up all 16 slots. That "again" is still set shows that a new read starts
  // again from the first slot.
  read("$OPTTEST_LONG=" + std::string(130, 'y') + "\n$OPTTEST_1=again\n");
  EXPECT_EQ(std::getenv("OPTTEST_LONG"), nullptr);  // longer than a slot
  EXPECT_STREQ(std::getenv("OPTTEST_0"), "v0");      // not rewritten by the reuse of slot 0
  EXPECT_STREQ(std::getenv("OPTTEST_1"), "again");
  // Environment variables outlive the test and opt_reset, so they are removed by hand.
  for (int n = 0; n < 18; ++n) unsetenv(("OPTTEST_" + std::to_string(n)).c_str());
}

TEST_F(Options, PensPassesAndFonts) {
  read("PEN 5 CMYK 10 20 30 40 0.5 Thin\n"
       "PEN 7 RGB 255 0 51\n"
       "pen 9 cmy 1 2\n"
       "PEN 3 HLS 0 100 100\n"
       "PASS S Spot One\n"
       "ANGLES 15 75 text 45\n"
       "INCLUDE 2 Prolog.ps\n"
       "INCLUDE 9 ignored.ps\n"
       "FONT 3 bitmap\n"
       "FONT 4 OUTLINE\n");
  // The pen number doubles as a request: -3 returns the number of PEN lines (4, counting the
  // incomplete pen 9), -1 the first line, and -2 the line after the last one read. A number of 0
  // or more is looked up.
  int pen = -3, c = 0, m = 0, y = 0, k = 0;
  float w = 0;
  std::string name;
  EXPECT_EQ(opt_get_pen(pen, c, m, y, k, w, name), 0);
  EXPECT_EQ(pen, 4);
  pen = 5;
  EXPECT_EQ(opt_get_pen(pen, c, m, y, k, w, name), 0);
  EXPECT_EQ((std::vector<int>{c, m, y, k}), (std::vector<int>{10, 20, 30, 40}));
  EXPECT_EQ(w, 0.5f);
  EXPECT_EQ(name, "Thin");
  pen = -2;  // the line after
  EXPECT_EQ(opt_get_pen(pen, c, m, y, k, w, name), 0);
  EXPECT_EQ(pen, 7);
  // RGB 255 0 51 becomes its complement in percent: 0, 100, and 100 - 100 * 51 / 255 = 80, with no
  // black. The line gives no width, which is reported as -1.
  EXPECT_EQ((std::vector<int>{c, m, y, k}), (std::vector<int>{0, 100, 80, 0}));
  EXPECT_EQ(w, -1.0f);
  pen = -2;
  EXPECT_EQ(opt_get_pen(pen, c, m, y, k, w, name), 6);  // CMY lacks yellow
  pen = -1;
  EXPECT_EQ(opt_get_pen(pen, c, m, y, k, w, name), 0);
  EXPECT_EQ(pen, 5);
  pen = 3;
  EXPECT_EQ(opt_get_pen(pen, c, m, y, k, w, name), 0);
  EXPECT_EQ((std::vector<int>{c, m, y}), (std::vector<int>{0, 100, 100}));  // pure red
  pen = 11;
  EXPECT_EQ(opt_get_pen(pen, c, m, y, k, w, name), 1);
  EXPECT_EQ(pen, 11);

  int pass = 9;
  std::string custom;
  float angles[8];
  std::string includes[8];
  opt_get_passes(pass, custom, angles, includes);
  EXPECT_EQ(pass, 5);
  EXPECT_EQ(custom, "Spot One");
  // The word "text" yields -1 but keeps its place, so 45 stays the fourth angle; the missing fifth
  // is -1 too.
  EXPECT_EQ((std::vector<float>(angles, angles + 5)), (std::vector<float>{15, 75, -1, 45, -1}));
  // INCLUDE numbers start at 1, so number 2 lands in includes[1], and 9 lies beyond the 8 entries.
  EXPECT_EQ(includes[1], "Prolog.ps");
  EXPECT_EQ(includes[0], "");
  EXPECT_EQ(opt_font_kind(3), 1);
  // An OUTLINE font and one with no FONT line give the same -1.
  EXPECT_EQ(opt_font_kind(4), -1);
  EXPECT_EQ(opt_font_kind(5), -1);
  opt_reset();
  opt_get_passes(pass, custom, angles, includes);
  EXPECT_EQ(pass, 0);
}

}  // namespace
