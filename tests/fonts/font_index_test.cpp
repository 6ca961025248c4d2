// Font index: line kinds and their messages, names, numbers, variables,
// font sets and the selection.
#include <gtest/gtest.h>

#include <cstdlib>

#include "fonts/font_index.h"
#include "support/capture.h"
#include "support/test_support.h"

using namespace testsupport;

namespace {

// Reads an index written from `text`; the messages it gave.
std::vector<std::string> read_index(const std::string& text) {
  // The index stays loaded after the temporary file goes out of scope, so callers query it next.
  // Bad lines show up in the captured messages while the read itself still returns 0.
  TempDir dir("fontindex");
  write_file(dir / "fontindex", text);
  Capture cap;
  EXPECT_EQ(fontindex_read((dir / "fontindex").string()), 0);
  return cap.lines;
}

}  // namespace

TEST(FontIndex, BadLinesGiveTheirMessageAndTheLine) {
  // The text in before is valid and must stay silent; it sets up what the bad line needs. The
  // cases show that an INTELLIFONT line needs a number, that types are matched in upper case, that
  // an = makes a line a variable declaration, which needs a font before it, and that a name alone
  // is an alias only for a font of the same type. Names of 64 characters and values of 128 are
  // refused, and an IGL font cannot join a set.
  struct Case {
    std::string before, line, message;
  } cases[] = {
      {"", "INTELLIFONT univers /lib/u.typ", "FONTINDEX: INVALID FONT DEFINITION"},
      {"", "INTELLIFONT univers /lib/u.typ x5", "FONTINDEX: INVALID FONT DEFINITION"},
      {"", "intellifont univers /lib/u.typ 5", "FONTINDEX: INVALID FONT TYPE"},
      {"", "NAME = Times", "FONTINDEX: INVALID VARIABLE DECLARATION"},
      {"TRUETYPE a /a.ttf\n", "NAME =   /* nothing */", "FONTINDEX: INVALID VARIABLE DECLARATION"},
      {"TRUETYPE a /a.ttf\n", "TRUETYPE bad a=b.ttf", "FONTINDEX: INVALID VARIABLE DECLARATION"},
      {"POSTSCRIPT times /t.pfb\n", "TRUETYPE 20", "FONTINDEX: INVALID FONT DEFINITION"},
      {"TRUETYPE a /a.ttf\n", "TRUETYPE a /b.ttf", "FONTINDEX: INVALID FONT DEFINITION"},
      {"", "TRUETYPE " + std::string(64, 'N') + " /a.ttf", "FONTINDEX: INVALID FONT DEFINITION"},
      {"TRUETYPE a /a.ttf\n", std::string(64, 'V') + " = x", "FONTINDEX: INVALID VARIABLE DECLARATION"},
      {"TRUETYPE a /a.ttf\n", "V = " + std::string(128, 'x'), "FONTINDEX: INVALID VARIABLE DECLARATION"},
      {"TRUETYPE a /a.ttf\n", "FONTSET s nofont", "FONTINDEX: INVALID FONT SET DEFINITION"},
      {"IGL 7 /f\n", "FONTSET s 7", "FONTINDEX: INVALID FONT SET DEFINITION"},
  };
  for (const auto& c : cases) {
    // The line ends in CR LF, and the echo compared below must come back without the CR.
    const auto lines = read_index(c.before + c.line + "\r\n");
    const int n = c.before.empty() ? 1 : 2;
    char head[16];
    std::snprintf(head, sizeof head, "   %4d : ", n);
    ASSERT_EQ(lines.size(), 2u) << c.line;
    EXPECT_EQ(lines[0], c.message) << c.line;
    EXPECT_EQ(lines[1], head + c.line) << c.line;
  }
}

TEST(FontIndex, NamesAliasesAndNumbers) {
  setenv("FONTINDEX_TEST_DIR", "/opt/fonts", 1);
  const auto msgs = read_index(
      "/* fonts */\n"
      "TRUETYPE \"arial bold\" $FONTINDEX_TEST_DIR/arialbd.ttf\n"
      "NAME = Arial Bold   /* shown */\n"
      "PS-NAME = Arial-Bold\n"
      "TRUETYPE 20\n"
      "INTELLIFONT univers ${FONTINDEX_TEST_DIR}/u.typ 5\n"
      "TRUETYPE arialbold /other.ttf\n"
      "POSTSCRIPT times /t.pfb\n"
      "\n"
      "lonely\n");
  EXPECT_EQ(msgs.size(), 2u);  // the duplicate ARIALBOLD only
  int type = -1, number = -1;
  std::string path;
  // Names are compared in upper case with spaces removed, which is why arialbold counts as a
  // duplicate. The number 20 comes from the alias line, which belongs to this font although
  // variables stand between.
  ASSERT_EQ(fontindex_find_font("arial bold", type, path, number), 0);
  EXPECT_EQ(type, FONT_TRUETYPE);
  EXPECT_EQ(path, "/opt/fonts/arialbd.ttf");
  EXPECT_EQ(number, 20);
  ASSERT_EQ(fontindex_find_font("20", type, path, number), 0);
  EXPECT_EQ(path, "/opt/fonts/arialbd.ttf");
  ASSERT_EQ(fontindex_find_font("Univers", type, path, number), 0);
  EXPECT_EQ(type, FONT_INTELLIFONT);
  EXPECT_EQ(number, 5);
  EXPECT_EQ(path, "/opt/fonts/u.typ");
  ASSERT_EQ(fontindex_find_font("times", type, path, number), 0);
  EXPECT_EQ(number, 0);
  EXPECT_EQ(fontindex_find_font("helvetica", type, path, number), 1);

  std::string value;
  EXPECT_EQ(fontindex_variable("arialbold", "NAME", value), 0);
  EXPECT_EQ(value, "Arial Bold");
  EXPECT_EQ(fontindex_variable("20", "PS-NAME", value), 0);
  EXPECT_EQ(value, "Arial-Bold");
  // Looked up by font name, the variable must match in case, so this gives 2;
  // fontindex_variable_at below ignores case.
  EXPECT_EQ(fontindex_variable("20", "name", value), 2);
  EXPECT_EQ(fontindex_variable("nofont", "NAME", value), 1);

  // Newest font first; its newest name; variables without case.
  std::string name;
  ASSERT_EQ(fontindex_font_at(0, name, type, path, number), 0);
  EXPECT_EQ(name, "TIMES");
  // Three fonts are held, since the refused duplicate adds none: 0 is TIMES, 1 UNIVERS and 2 the
  // first one read, whose newest name is the alias 20.
  ASSERT_EQ(fontindex_font_at(2, name, type, path, number), 0);
  EXPECT_EQ(name, "20");
  EXPECT_EQ(fontindex_variable_at(2, "ps-name", value), 0);
  EXPECT_EQ(value, "Arial-Bold");
  EXPECT_EQ(fontindex_variable_at(0, "NAME", value), 2);
  EXPECT_EQ(fontindex_font_at(3, name, type, path, number), 1);
  EXPECT_EQ(fontindex_font_at(-1, name, type, path, number), 1);

  // The name is compared as given, so a caller must pass the stored upper-case form; 0 means
  // known.
  EXPECT_EQ(fontindex_known("ARIALBOLD"), 0);
  EXPECT_EQ(fontindex_known("arialbold"), 1);
}

TEST(FontIndex, SetsAndSelection) {
  const auto msgs = read_index(
      "TRUETYPE a /a.ttf\nTRUETYPE b /b.ttf\nTRUETYPE c /c.ttf\nPOSTSCRIPT d /d.pfb\n"
      "IGL e /e\nTRUETYPE f /f.ttf\nTRUETYPE g /g.ttf\nTRUETYPE h /h.ttf\nTRUETYPE i /i.ttf\n"
      "FONTSET big a b c d f g h i a\n"
      "FONTSET \"latin set\" A d\n"
      "FONTSET latin\n");
  ASSERT_EQ(msgs.size(), 2u);
  // A set holds eight members. The ninth name draws the message, but the set is kept with the
  // first eight.
  EXPECT_EQ(msgs[1], "     10 : FONTSET big a b c d f g h i a");
  // FONTSET latin has no members and only adds an alias, so there are two sets, the newest first.
  ASSERT_EQ(fontindex_sets().size(), 2u);
  EXPECT_EQ(fontindex_sets()[1]->members.size(), 8u);

  // A set written in lower case is found; its alias too; members by name.
  int type = -1, number = 0;
  std::string path;
  EXPECT_EQ(fontindex_member(1, type, path, number), 2);
  ASSERT_EQ(fontindex_select(1, {"Latin Set"}), 0);
  ASSERT_EQ(fontindex_member(2, type, path, number), 0);
  EXPECT_EQ(path, "/d.pfb");
  // Positions 1 to 8 wrap around a shorter selection: with two members, 5 becomes (5 − 1) mod 2 +
  // 1 = 1, the font a. Positions 9 and 0 are refused.
  ASSERT_EQ(fontindex_member(5, type, path, number), 0);
  EXPECT_EQ(path, "/a.ttf");
  EXPECT_EQ(fontindex_member(9, type, path, number), 1);
  EXPECT_EQ(fontindex_member(0, type, path, number), 1);
  ASSERT_EQ(fontindex_select(1, {"latin"}), 0);
  EXPECT_EQ(fontindex_selection().members.size(), 2u);

  ASSERT_EQ(fontindex_select(2, {"c", "b"}), 0);
  ASSERT_EQ(fontindex_member(1, type, path, number), 0);
  EXPECT_EQ(path, "/c.ttf");
  // Failed selections keep the one before.
  EXPECT_EQ(fontindex_select(2, {"c", "zz"}), 2);
  EXPECT_EQ(fontindex_select(1, {"e"}), 3);
  EXPECT_EQ(fontindex_select(0, {}), 1);
  EXPECT_EQ(fontindex_select(9, std::vector<std::string>(9, "a")), 1);
  ASSERT_EQ(fontindex_member(1, type, path, number), 0);
  EXPECT_EQ(path, "/c.ttf");

  // Reading again empties the selection.
  read_index("TRUETYPE a /a.ttf\n");
  EXPECT_EQ(fontindex_member(1, type, path, number), 2);
}

TEST(FontIndex, AddSetStatuses) {
  read_index("TRUETYPE a /a.ttf\nIGL g /g\n");
  const std::string s = "S", t = "T", a = "A", g = "G", none = "NONE";
  // The arguments are a set name and a font. While no set exists, a font alone or a name alone has
  // nothing to attach to and gives 6.
  EXPECT_EQ(fontindex_add_set(nullptr, nullptr), 1);
  EXPECT_EQ(fontindex_add_set(nullptr, &a), 6);
  EXPECT_EQ(fontindex_add_set(&s, nullptr), 6);
  EXPECT_EQ(fontindex_add_set(&s, &none), 3);
  EXPECT_EQ(fontindex_add_set(&s, &g), 4);
  // The failures with 3 and 4 left no set behind, so the name S is still free; using it again
  // gives 2.
  EXPECT_EQ(fontindex_add_set(&s, &a), 0);
  EXPECT_EQ(fontindex_add_set(&s, &a), 2);
  EXPECT_EQ(fontindex_add_set(&t, nullptr), 0);
  // T became an alias of S, not a new set. Seven more adds bring its one member to eight, repeats
  // allowed, and the ninth gives 7.
  for (int i = 1; i < 8; ++i) EXPECT_EQ(fontindex_add_set(nullptr, &a), 0);
  EXPECT_EQ(fontindex_add_set(nullptr, &a), 7);
}

TEST(FontIndex, Tokens) {
  // Either quote mark can enclose a token, the other is plain text inside it, and without an end
  // quote the token runs to the end of the line. A comment starts only where a token would, so a
  // comment mark inside a word stays part of it.
  struct Case {
    std::string line;
    std::vector<std::string> tokens;
  } cases[] = {
      {" a\tb  c ", {"a", "b", "c"}},
      {"'x y' \"q'r\" 'open", {"x y", "q'r", "open"}},
      {"a /* b c", {"a"}},
      {"a b/*c", {"a", "b/*c"}},
      {"/*", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (const auto& t : line_tokens(c.line)) got.emplace_back(t.text(c.line));
    EXPECT_EQ(got, c.tokens) << c.line;
  }
}

TEST(FontIndex, UnreadableFile) {
  EXPECT_EQ(fontindex_read("/nonexistent/fontindex"), 2);
}

TEST(GlyphDump, IndexListsFontsSetsAndSelection) {
  TempDir dir("glyphdump");
  write_file(dir / "fontindex",
             "TRUETYPE \"arial bold\" /f/ab.ttf\nNAME = Arial Bold\nTRUETYPE 20\n"
             "INTELLIFONT univers /f/u.typ 7\nFONTSET latin 'arial bold' univers\n");
  auto r = run({bin("glyph_dump").string(), "index", (dir / "fontindex").string(), "--select", "LATIN"}, dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Fonts are listed newest first, with their names joined by commas and their variables indented
  // beneath.
  EXPECT_EQ(r.out,
            "INTELLIFONT UNIVERS /f/u.typ 7\n"
            "TRUETYPE ARIALBOLD,20 /f/ab.ttf 20\n"
            "  NAME = Arial Bold\n"
            "FONTSET LATIN ARIALBOLD UNIVERS\n"
            "select 0\n"
            "member 1 TRUETYPE ARIALBOLD\n"
            "member 2 INTELLIFONT UNIVERS\n");
  r = run({bin("glyph_dump").string(), "index", (dir / "fontindex").string(), "--select", "nofont"}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("status 2"), std::string::npos) << r.err;
  r = run({bin("glyph_dump").string(), "index", (dir / "missing").string()}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("Cannot open VKFONTINDEX file"), std::string::npos) << r.err;
  // A font file given for the index is refused in one line, its bytes
  // never printed.
  write_file(dir / "font.ttf", std::string("\0\1\0\0\0\x0c\0\x80", 8) + "glyf\nloca\n");
  r = run({bin("glyph_dump").string(), "index", (dir / "font.ttf").string()}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
  // The refusal must come before anything is listed, so standard output stays empty.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "glyph_dump: " + (dir / "font.ttf").string() + " is not a VKFONTINDEX file: it holds binary data\n");
}
