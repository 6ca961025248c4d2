// Command-line interpreter over a small usage file.
#include <gtest/gtest.h>

#include <string>

#include "host/command_line.h"
#include "host/token_parse.h"
#include "support/capture.h"
#include "support/test_support.h"
#include "vkbase/lines.h"
#include "vkbase/text.h"

using testsupport::TempDir;
using testsupport::write_file;

namespace {
// Feeds command lines to an interpreter that checks them against a usage file, and looks at the
// status, the decoded arguments and the captured messages. Cli loads a usage text through CLIUSG;
// its next() pushes one line and has CLINEXT match it, after which CLIINT, CLISTR, CLIPLY and
// CLILIN read from that last command. Usage table, settings and pending input live outside the Cli
// object, so its constructor sets them and its destructor clears them. In the usage text, angle
// brackets mark required arguments, braces optional ones and square brackets a repeating group.
const char* const usage_file =
    "# usage file of the tests\n"
    "1DRAWenv <INTEGER count> {INTEGER size (5)}\n"
    "0DRAWlines <STRING cover>\n"
    "0DISPLAY <KEYWORD ADD (1) | ALL (2)>\n"
    "0POLYFILL <POLYGON points>\n"
    "0REPEAT <INTEGER a> <INTEGER b> <INTEGER c> ~\n"
    "  [<REAL x> {REAL y}]\n"
    "0 TWO (2) <INTEGER a> <INTEGER b>\n"
    "0 TWO (1) <STRING s>\n"
    "0EOLCMD <INTEGER n> <EOL rest>\n";

// The capture is a member, so it is in place before the constructor body loads the usage file and
// is still there when the destructor body runs.
struct Cli {
  TempDir dir{"cli"};
  Capture cap;
  explicit Cli(const std::string& text = usage_file) {
    write_file(dir / "usage.txt", text);
    const std::string n = (dir / "usage.txt").string();
    int st = 0;
    CLIUSG(n.c_str(), static_cast<int>(n.size()), st);
    EXPECT_EQ(st, 0);
    // The abbreviation flag outlives a Cli, and one test turns it on, so every new Cli turns it
    // off again.
    USGABR(0);
    USGGRF(0);
  }
  ~Cli() {
    CLIEND();
    rdline_reset();
  }
  // Drops input left from an earlier call, so that a refused line cannot spill into the next one.
  // CLINEXT gets 0 to read a new line, and the name comes back in a field of 16 characters that
  // f772c turns into a string. The pointers may be null when the caller wants only the status.
  int next(const std::string& line, std::string* name = nullptr, int* nargs = nullptr) {
    rdline_reset();
    rdline_push_text(line + "\n");
    char cname[16];
    int sort = 0, n = 0, code = 0, st = 0;
    CLINEXT(0, cname, 16, sort, n, code, st);
    if (name) *name = f772c(cname, 16);
    if (nargs) *nargs = n;
    return st;
  }
};

// Arguments count from 1. The result starts at 0, so a 0 may also mean that CLIINT set nothing.
int arg_int(int i) {
  int v = 0;
  CLIINT(i, v);
  return v;
}
}  // namespace

TEST(CommandLine, OptionalDefaultsAndHash) {
  Cli cli;
  std::string name;
  int n = 0;
  EXPECT_EQ(cli.next("DRAWENV 3", &name, &n), 0);
  EXPECT_EQ(name, "DRAWENV");
  // The size left out is counted too, since it is filled with its default 5.
  EXPECT_EQ(n, 2);
  EXPECT_EQ(arg_int(1), 3);
  EXPECT_EQ(arg_int(2), 5);
  // A # asks for the default in an optional place; in a required place there is none, hence the
  // -20 below.
  EXPECT_EQ(cli.next("drawenv 3 #"), 0);
  EXPECT_EQ(arg_int(2), 5);
  EXPECT_EQ(cli.next("drawenv # 4"), -20);
  EXPECT_TRUE(cli.cap.has("# invalid with required parameter."));
  EXPECT_TRUE(cli.cap.has("Usage: DRAWENV <count> {size}"));
}

TEST(CommandLine, NamesShortNamesAndAbbreviations) {
  Cli cli;
  std::string name;
  // DRAW is the short name of DRAWenv although DRAWlines starts with it.
  EXPECT_EQ(cli.next("DRAW 1", &name), 0);
  EXPECT_EQ(name, "DRAWENV");
  EXPECT_EQ(cli.next("DRAWL cov"), -1);  // no abbreviations without flag 1
  EXPECT_EQ(cli.next("DR 1"), -1);
  USGABR(1);
  // With the flag on, DRAWL fits only DRAWlines, whereas DRA below also fits DRAWenv and gives
  // -10.
  EXPECT_EQ(cli.next("DRAWL cov", &name), 0);
  EXPECT_EQ(name, "DRAWLINES");
  char text[32];
  CLISTR(1, text, 32);
  EXPECT_EQ(f772c(text, 32), "cov");
  EXPECT_EQ(cli.next("DRA 1"), -10);
  EXPECT_TRUE(cli.cap.has("Command abbreviation not unique.  Possibilities:"));
  // The candidates keep the spelling of the usage file and stand in columns: 7 letters and 12
  // blanks fill 19 characters, then one blank parts them.
  EXPECT_TRUE(cli.cap.has(std::string("DRAWenv") + std::string(12, ' ') + " DRAWlines"));
  EXPECT_EQ(cli.next("NOSUCH 1"), -1);
}

TEST(CommandLine, Keywords) {
  Cli cli;
  EXPECT_EQ(cli.next("DISPLAY ADD"), 0);
  EXPECT_EQ(arg_int(1), 1);
  // Keywords may be shortened even with command abbreviations off, and case does not matter: AL
  // fits only ALL, but A fits both and is refused.
  EXPECT_EQ(cli.next("DISPLAY al"), 0);
  EXPECT_EQ(arg_int(1), 2);
  EXPECT_EQ(cli.next("DISPLAY A"), -20);
  EXPECT_TRUE(cli.cap.has("Keyword token expected."));
  EXPECT_TRUE(cli.cap.has("Usage: DISPLAY <ADD|ALL>"));
}

TEST(CommandLine, PolygonIsClosed) {
  Cli cli;
  EXPECT_EQ(cli.next("POLYFILL 0 0 1 0 1 1"), 0);
  int count = 0;
  double pts[20];
  CLIPLY(1, count, pts);
  // The count is in points: the three given plus the first one repeated, which lands in pts[6] and
  // pts[7]. Two points are too few.
  EXPECT_EQ(count, 4);
  EXPECT_EQ(pts[6], 0.0);
  EXPECT_EQ(pts[7], 0.0);
  EXPECT_EQ(cli.next("POLYFILL 0 0 1 0"), -20);
}

TEST(CommandLine, RepeatGroupAndContinuation) {
  Cli cli;
  int n = 0;
  EXPECT_EQ(cli.next("REPEAT 1 2 3", nullptr, &n), 0);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(cli.next("REPEAT 1 2 3 1.5 2.5 3.5", nullptr, &n), 0);
  EXPECT_EQ(n, 7);  // second repetition completed with its optional y
  std::string line = "REPEAT 1 2 3";
  // 3 + 23 * 2 = 49 arguments still fit; one more value opens a 24th group and is refused.
  for (int i = 0; i < 23; ++i) line += " 1 2";
  EXPECT_EQ(cli.next(line, nullptr, &n), 0);
  EXPECT_EQ(n, 49);
  line += " 1";
  EXPECT_EQ(cli.next(line), -20);
  EXPECT_TRUE(cli.cap.has("Too many arguments entered"));
}

TEST(CommandLine, SeveralUsagesAndRestOfLine) {
  Cli cli;
  EXPECT_EQ(cli.next("TWO word"), 0);
  EXPECT_EQ(cli.next("TWO 1 2"), 0);
  // Empties the capture so that the size check below counts only what the bare TWO prints.
  cli.cap.lines.clear();
  EXPECT_EQ(cli.next("TWO"), -20);
  // Listed by sort number, the furthest marked.
  ASSERT_GE(cli.cap.lines.size(), 2u);
  // The first character of each line is the column for the mark, so it is skipped.
  EXPECT_EQ(cli.cap.lines[cli.cap.lines.size() - 2].substr(1), "Usage: TWO <s>");
  EXPECT_EQ(cli.cap.lines.back().substr(1), "Usage: TWO <a> <b>");
  EXPECT_EQ(cli.next("EOLCMD 4 the rest, of it"), 0);
  char text[64];
  CLISTR(2, text, 64);
  EXPECT_EQ(f772c(text, 64), "the rest, of it");
  char line[1024];
  CLILIN(line, 1024);
  EXPECT_EQ(f772c(line, 1024), "EOLCMD 4 the rest, of it");
}

TEST(CommandLine, UsageListingWrapsAt80) {
  std::string u = "0LONGCMD";
  for (int i = 0; i < 12; ++i) u += " <INTEGER argument_number_" + std::to_string(i) + ">";
  Cli cli(u + "\n");
  cli.cap.lines.clear();
  CLISHW("LONGCMD", 7);
  ASSERT_GE(cli.cap.lines.size(), 3u) << cli.cap.all();
  EXPECT_EQ(cli.cap.lines[0].rfind("Usage: LONGCMD", 0), 0u);
  for (const auto& l : cli.cap.lines) EXPECT_LE(l.size(), 80u);
  // Continued lines are indented by 15, the length of "Usage: LONGCMD " with its blank, and begin
  // with a whole argument.
  EXPECT_EQ(cli.cap.lines[1].rfind(std::string(15, ' ') + "<", 0), 0u) << cli.cap.all();
  CLISHW("NOPE", 4);
  EXPECT_TRUE(cli.cap.has("NOPE not found"));
}

TEST(CommandLine, TableBoundsAreGuarded) {
  std::string many;
  for (int i = 0; i < 310; ++i) many += "0CMD" + std::to_string(i) + " <INTEGER a>\n";
  TempDir dir("cli");
  write_file(dir / "big.txt", many);
  Capture cap;
  const std::string n = (dir / "big.txt").string();
  int st = 0;
  CLIUSG(n.c_str(), static_cast<int>(n.size()), st);
  EXPECT_EQ(st, -1);
  EXPECT_TRUE(cap.has("More than 300 usage lines"));
  // No Cli owns the table loaded above, so it is released by hand before the next one is loaded.
  CLIEND();

  Cli cli;
  std::string line = "DRAWENV";
  for (int i = 0; i < 120; ++i) line += " 1";
  EXPECT_EQ(cli.next(line), -20);
  EXPECT_TRUE(cli.cap.has("more than 100 tokens"));

  write_file(dir / "long.txt", std::string(usage_file) + "0LONG <STRING " + std::string(700, 'a') + ">\n");
  const std::string ln = (dir / "long.txt").string();
  // Called directly because the Cli constructor expects status 0.
  CLIUSG(ln.c_str(), static_cast<int>(ln.size()), st);
  EXPECT_EQ(st, -1);
  EXPECT_TRUE(cli.cap.has("longer than 600"));
}

TEST(CommandLine, UsageDecodingMessages) {
  struct Case {
    const char* usage;
    const char* message;
  } cases[] = {
      {"<FOO x>", "invalid argument type"},
      {"{INTEGER a (x)}", "invalid argument default, or incompatible with argument type"},
      {"<KEYWORD>", "no keywords in keyword list"},
      {"[<INTEGER a>", "expecting \"]\" delimiter"},
      {"<INTEGER a> ] ", "no matching \"[\" delimiter"},
      {"<KEYWORD ADD (1.5)>", "invalid non-integer keyword code number"},
      {"<KEYWORD ADD (x)>", "unable to decode keyword code number"},
      {"<KEYWORD ADD (1) ALL (2)>", "expecting \"|\" as keyword separator"},
      {"{POLYGON p (1)}", "polygons may not have default values"},
      {"<INTEGER a}", "expecting \">\" or \"}\" as last delimiter"},
      {"<INTEGER", "unexpected end of line"},
      {"x <INTEGER a>", "missing delimiter at beginning of argument"},
  };
  for (const Case& c : cases) {
    // A faulty argument does not stop the loading, as the constructor still expects status 0; the
    // message comes only when CLISHW decodes the usage.
    Cli cli(std::string("0BAD ") + c.usage + "\n");
    CLISHW("BAD", 3);
    EXPECT_TRUE(cli.cap.has(c.message)) << c.usage << "\n" << cli.cap.all();
    EXPECT_TRUE(cli.cap.has("argument: ")) << c.usage;
  }
}

TEST(CommandLine, RestOfTheInterpreterLine) {
  Cli cli;
  rdline_reset();
  rdline_push_text("DRAWENV 3 4\n");
  int code = 0, st = 0;
  PRSTOK(0, code, st);  // the command word, looked at by the caller
  // Holds the word just read, so that CLINEXT, called with 1 to stay on the current line, gets it
  // again as the command name.
  PRSHLD();
  char name[16];
  int sort = 0, n = 0, ucode = 0;
  CLINEXT(1, name, 16, sort, n, ucode, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(f772c(name, 16), "DRAWENV");
  EXPECT_EQ(ucode, 1);
  EXPECT_EQ(arg_int(2), 4);
  // The line is used up.
  char rest[64];
  int len = 0;
  PRSRST(1, rest, 64, len, st);
  EXPECT_EQ(st, -1);
  EXPECT_TRUE(cli.cap.has("End of line encountered."));
  // With nothing left on the line, CLINEXT returns -10 instead of reading another one.
  CLINEXT(1, name, 16, sort, n, ucode, st);
  EXPECT_EQ(st, -10);
}
