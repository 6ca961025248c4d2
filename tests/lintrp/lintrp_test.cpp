// Line interpreter, vocabulary lookup and stored-line splitting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/lintrp.h"
#include "host/vocabulary.h"
#include "support/capture.h"
#include "support/test_support.h"
#include "vkbase/lines.h"
#include "vkbase/text.h"

namespace {
// Cuts input lines into tokens and compares their codes, texts and values, for the line reader
// (LINTRP), for a line held in memory (DINTRP) and for the keyword lookup under them. tokens()
// pushes a text, calls LINTRP until the line or input ends and keeps each result; codes() reduces
// that to the codes. The chosen vocabulary and the pending input are shared by the whole process,
// so a test that changes the vocabulary has to go back to the first one with LNTVOC(-1).
struct Tok {
  int code;
  std::string text;
  int ival;
  double rval;
};

// All tokens of the input up to the first end of line.
std::vector<Tok> tokens(const std::string& input, int first_mode = 0) {
  rdline_reset();
  rdline_push_text(input);
  std::vector<Tok> out;
  int mode = first_mode;
  // The limit keeps the loop finite should no end of line ever be reported; longer input is cut at
  // 20 tokens.
  for (int i = 0; i < 20; ++i) {
    int code = 0, len = 0, iv = 0;
    double rv = 0;
    char text[64];
    LINTRP(mode, code, text, 64, len, iv, rv);
    // The text is taken by its length, so nothing depends on a terminator in the field.
    out.push_back({code, std::string(text, static_cast<size_t>(len)), iv, rv});
    if (code == TOKEN_EOL || code == TOKEN_EOF) break;
    // The first call, with 0 or 10, starts a new line and later ones, with 1 or 11, stay on it.
    // The tens digit has to be kept, or the lookup would widen from command words to all keywords.
    mode = first_mode >= 10 ? 11 : 1;
  }
  rdline_reset();
  return out;
}

// Codes seen in these tests: 0 an unknown word, -1 an empty field, -2 an ambiguous abbreviation,
// 1000 a quoted string, 1001 an integer, 1002 a real, 1003 a #, 9999 the end of the line; other
// positive codes up to 8001 are keywords.
std::vector<int> codes(const std::string& input, int mode = 0) {
  std::vector<int> c;
  for (const Tok& t : tokens(input, mode)) c.push_back(t.code);
  return c;
}
}  // namespace

TEST(Vocabulary, HoldsAllKeywords) {
  EXPECT_EQ(NVW(), 163);
  // Vocabulary 2 is selected and has no words; the number is passed negated.
  LNTVOC(-2);
  EXPECT_EQ(VOCCUR(), 2);
  EXPECT_EQ(NVW(), 0);
  LNTVOC(-1);
  EXPECT_EQ(VOCCUR(), 1);
}

TEST(Vocabulary, LookupTable) {
  // SPHER begins both SPHERO and SPHERE, so it is ambiguous, while LAMBERT is found although a
  // longer keyword starts with it: a full match wins. With all set to 0 only command words count,
  // so PARAMETERS is unknown there.
  struct Case {
    const char* word;
    int all;
    int code;
    int status;
  } cases[] = {
      {"SPHER", 1, 0, -2},         {"SPHERO", 1, 3014, 0},  {"SPHERE", 1, 3039, 0},
      {"LAMB", 1, 0, -2},          {"LAMBERT", 1, 3224, 0}, {"PARAMETERS", 0, 0, -1},
      {"PRO", 0, 715, 0},          {"END", 0, 8001, 0},     {"XYZZY", 1, 0, -1},
      {"LAMBERT_AZIMUTHA", 1, 3231, 0}, {"UPS", 1, 3258, 0}, {"NAD8", 1, 3028, 0},
      {"*", 1, 2003, 0},           {"Q", 0, 1, 0},
  };
  for (const Case& c : cases) {
    // Starting values that no case expects, so an output left unset shows up as a failure.
    int code = -99, status = -99;
    FNDVOC(c.word, static_cast<int>(std::string(c.word).size()), c.all, code, status);
    EXPECT_EQ(status, c.status) << c.word;
    if (c.status == 0) {
      EXPECT_EQ(code, c.code) << c.word;
    }
  }
}

TEST(Vocabulary, EmptyVocabularyFindsNothing) {
  LNTVOC(-2);
  int code = 5, status = 5;
  FNDVOC("UTM", 3, 1, code, status);
  EXPECT_EQ(status, -1);
  // The code is cleared as well, not left at the 5 it came in with.
  EXPECT_EQ(code, 0);
  LNTVOC(7);  // no such vocabulary
  FNDVOC("UTM", 3, 1, code, status);
  EXPECT_EQ(status, -1);
  LNTVOC(-1);
  EXPECT_EQ(VOCCUR(), 1);
}

TEST(Lintrp, KeywordsAbbreviationsAndCase) {
  EXPECT_EQ(codes("PROJECTION UTM\n"), (std::vector<int>{715, 3221, 9999}));
  EXPECT_EQ(codes("proj utm\n"), (std::vector<int>{715, 3221, 9999}));
  EXPECT_EQ(codes("spher sphero\n"), (std::vector<int>{-2, 3014, 9999}));
  // Command words only.
  EXPECT_EQ(codes("PARAMETERS PRO\n", 10), (std::vector<int>{0, 715, 9999}));
}

TEST(Lintrp, NumbersAndEmptyFields) {
  auto t = tokens("12, ,3.5\n");
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].code, 1001);
  EXPECT_EQ(t[0].ival, 12);
  // Only a blank stands between the two commas, which makes an empty field of its own.
  EXPECT_EQ(t[1].code, -1);
  EXPECT_EQ(t[2].code, 1002);
  EXPECT_DOUBLE_EQ(t[2].rval, 3.5);
  // A real also gives its whole part as an integer, cut and not rounded: 3.5 gives 3.
  EXPECT_EQ(t[2].ival, 3);
  EXPECT_EQ(t[3].code, 9999);

  auto big = tokens("-2147483649\n");
  EXPECT_EQ(big[0].code, 1001);
  // One below the smallest 32-bit integer: the code stays that of an integer, but the value is 0
  // and only the real holds the number.
  EXPECT_EQ(big[0].ival, 0);
  EXPECT_DOUBLE_EQ(big[0].rval, -2147483649.0);

  // An exponent without digits makes the token a plain word, not a number.
  EXPECT_EQ(codes("2.5e # -3.7\n"), (std::vector<int>{0, 1003, 1002, 9999}));
}

TEST(Lintrp, QuotedStrings) {
  auto t = tokens("\"hello world\" , next\n");
  ASSERT_GE(t.size(), 3u);
  EXPECT_EQ(t[0].code, 1000);
  EXPECT_EQ(t[0].text, "hello world");
  // Blanks around a comma belong to the one separator, so no empty field comes between the two
  // tokens.
  EXPECT_EQ(t[1].code, 0);
  EXPECT_EQ(t[1].text, "next");
  // Without its closing quote the token counts as an unknown word.
  EXPECT_EQ(codes("\"open\n"), (std::vector<int>{0, 9999}));
}

TEST(Lintrp, ContinuationAndCarriageReturn) {
  EXPECT_EQ(codes("PROJECTION \\\nUTM\n"), (std::vector<int>{715, 3221, 9999}));
  // The lines are joined without a blank, so a number split by the backslash is read as 17.
  auto t = tokens("ZONE 1\\\n7\n");
  EXPECT_EQ(t[1].code, 1001);
  EXPECT_EQ(t[1].ival, 17);
  EXPECT_EQ(codes("ZONE 17\r\n"), (std::vector<int>{3007, 1001, 9999}));
}

TEST(Lintrp, EndOfInputAndFlag) {
  rdline_reset();
  rdline_push_text("");
  int code = 0, len = 0, iv = 0;
  double rv = 0;
  char text[16];
  LINTRP(0, code, text, 16, len, iv, rv);
  EXPECT_EQ(code, 10001);
  EXPECT_EQ(lintrp_line().eol, 1);
  rdline_reset();
}

TEST(Lintrp, LongTokensAreCutToTheField) {
  rdline_reset();
  rdline_push_text(std::string(3000, 'x') + " UTM\n");
  int code = 0, len = 0, iv = 0;
  double rv = 0;
  char text[8];
  LINTRP(0, code, text, 8, len, iv, rv);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(len, 8);
  // The line buffer holds 1024 characters: the rest is not read.
  LINTRP(1, code, text, 8, len, iv, rv);
  EXPECT_EQ(code, 9999);
  rdline_reset();
}

TEST(Dintrp, ApostrophesAndRest) {
  const std::string line = "'it''s' UTM 5000000000 rest of it";
  // DINTRP reads on from where it stopped in the text given to DINSET; the pushed input plays no
  // part. Strings stand in apostrophes here, and a doubled one gives a single one.
  DINSET(line.c_str(), static_cast<int>(line.size()));
  int code = 0, len = 0, iv = 0;
  double rv = 0;
  char text[32];
  DINTRP(code, text, 32, len, iv, rv);
  EXPECT_EQ(code, 1000);
  EXPECT_EQ(std::string(text, static_cast<size_t>(len)), "it's");
  DINTRP(code, text, 32, len, iv, rv);
  EXPECT_EQ(code, 3221);
  DINTRP(code, text, 32, len, iv, rv);
  EXPECT_EQ(code, 1001);
  // Too large for 32 bits, so the integer is 0, whereas a number too far below zero gives
  // INT32_MIN further down.
  EXPECT_EQ(iv, 0);
  int rest = 0, st = 0;
  char buf[64];
  DINRST(buf, 64, rest, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(rest)), "rest of it");
  // The first call used up the rest of the line, so the second reports status 1.
  DINRST(buf, 64, rest, st);
  EXPECT_EQ(st, 1);
  const std::string neg = "-3000000000 'open";
  DINSET(neg.c_str(), static_cast<int>(neg.size()));
  DINTRP(code, text, 32, len, iv, rv);
  EXPECT_EQ(iv, INT32_MIN);
  DINTRP(code, text, 32, len, iv, rv);
  // An open apostrophe still gives a string that runs to the end of the line, unlike the open
  // quote in LINTRP.
  EXPECT_EQ(code, 1000);
  EXPECT_EQ(std::string(text, static_cast<size_t>(len)), "open");
  DINTRP(code, text, 32, len, iv, rv);
  EXPECT_EQ(code, 9999);
}

TEST(Lintrp, CommandFiles) {
  Capture cap;
  testsupport::TempDir dir("cmdfile");
  testsupport::write_file(dir / "cmds.txt", "PROJECTION UTM\n");
  const std::string n = (dir / "cmds.txt").string();
  int st = 0;
  FILOPN(n.c_str(), static_cast<int>(n.size()), st);
  ASSERT_EQ(st, 0);
  // Nothing is pushed, so the line comes from the open command file; the reset in tokens() does
  // not close it.
  EXPECT_EQ(codes(""), (std::vector<int>{715, 3221, 9999}));
  // The end of the file is turned into the keyword END, code 8001, along with the message.
  EXPECT_EQ(codes(""), (std::vector<int>{8001, 9999}));
  EXPECT_TRUE(cap.has("Unexpected End-Of-File Encountered while reading INPUT file."));
  // After closing, tokens come from the pushed text again.
  FILCLS();
  EXPECT_EQ(codes("UTM\n"), (std::vector<int>{3221, 9999}));
  FILOPN("/no/such/file", 13, st);
  EXPECT_EQ(st, -1);
  EXPECT_TRUE(cap.has("Unable to open command file."));
}
