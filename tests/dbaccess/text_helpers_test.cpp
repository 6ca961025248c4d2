// Text helpers of the database interface and the file-name extensions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dbaccess/dbaccess.h"
#include "vkbase/file_extensions.h"

// The cases fix how quotes nest. A doubled apostrophe inside a literal does not end it, so
// O''Brien is kept and the AND after it is folded. An apostrophe inside double quotes opens
// nothing, so the X after "it's" is folded too.
TEST(DbText, FoldLowerLeavesQuotedPartsAlone) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Select NAME From T", "select name from t"},
      {"where A = 'MiXed' and \"Col\" = B", "where a = 'MiXed' and \"Col\" = b"},
      {"'O''Brien' AND X", "'O''Brien' and x"},
      {"A''B", "a''b"},
      {"\"it's\" X", "\"it's\" x"},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string t = c.in;
    dbi_fold_lower(t);
    EXPECT_EQ(t, c.out) << c.in;
  }
  // Folding works in place, so the text must be a writable array.
  char up[] = "a 'b' c";
  dbi_fold_upper(up);
  EXPECT_STREQ(up, "A 'B' C");
}

TEST(DbText, QuoteLiteral) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Parcel", "Parcel"},
      {"O'Brien", "'O''Brien'"},
      {" lead", "' lead'"},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string t = c.in;
    // True means that the result fits, not that quotes were added: Parcel comes back as it was,
    // while an apostrophe or a leading blank brings quotes.
    EXPECT_TRUE(dbi_quote_literal(t));
    EXPECT_EQ(t, c.out);
  }
  // A result over 1023 characters is refused and the text kept whole.
  std::string quotes(600, '\'');
  // Doubling 600 apostrophes and adding the outer quotes would take 1202 characters.
  std::string t = quotes;
  EXPECT_FALSE(dbi_quote_literal(t));
  EXPECT_EQ(t, quotes);
  // 510 apostrophes give 2 * 510 + 2 = 1022 characters; one more would give 1024 and pass the
  // limit.
  std::string fits(510, '\'');
  EXPECT_TRUE(dbi_quote_literal(fits));
  EXPECT_EQ(fits.size(), 1022u);

  char field[12];
  // The field has a length and no terminator. The quoted text takes 7 of its 11 characters and the
  // rest stays blank.
  std::memcpy(field, "it's       ", 11);
  dbi_quote_literal_field(field, 11);
  EXPECT_EQ(std::string(field, 11), "'it''s'    ");
}

TEST(DbText, BlanksAndTrim) {
  EXPECT_STREQ(dbi_skip_blanks(" \t x y"), "x y");
  for (auto [in, out] : {std::pair{"abc  ", "abc"}, std::pair{"   ", ""}, std::pair{"", ""}}) {
    char buf[16];
    std::strcpy(buf, in);
    dbi_trim_right(buf);
    EXPECT_STREQ(buf, out) << '"' << in << '"';
  }
}

// Only the last dot of the last path part starts an extension: a dot in a directory name or at the
// start of a file name does not count.
TEST(FileExtensions, ExtensionAndAppend) {
  struct Case {
    const char* path;
    const char* ext;
  } cases[] = {
      {"/usr/bin/server.exe", ".exe"}, {"server", ""},        {"a.b/server", ""},
      {"dir/.profile", ""},            {"x.tar.gz", ".gz"},   {"", ""},
  };
  char out[256];
  for (const Case& c : cases) {
    eextsnC(c.path, out);
    EXPECT_STREQ(out, c.ext) << c.path;
  }
  eextndC("server", ".exe", out);
  EXPECT_STREQ(out, "server.exe");
  // The dot is put in when the extension comes without one.
  eextndC("server", "exe", out);
  EXPECT_STREQ(out, "server.exe");
}
