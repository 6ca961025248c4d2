// Annotation through the map drawing driver: records drawn by the plotters
// (pieces, position codes, leaders, reading direction, map angle), the
// annotation of fixture coverages, and drawn text recorded as annotation,
// read back from the PostScript page, by Ghostscript and by featfix.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/ps_text.h"
#include "support/test_support.h"

namespace {

using namespace testsupport;

// Text symbol 1 is 0.6 high with a gap of 1. The expected positions below (half a box down is 0.3)
// and the recorded "M" height and GAP follow from these values, so changing them means recomputing
// the tests.
const char kSymbols[] =
    "text 1 1 font=0 size=0.4,0.6 gaps=1,1 colour=pen:1\n"
    "line 1001 1 line_type=1 width=0.02 inner_width=0 pen_width=0.01 colour=pen:1\n";

// Map units are inches from the page's corner.
RunResult mapdraw(const TempDir& dir, const std::string& script, const std::string& device = "ps out.ps") {
  // The extent is given under CUNITS 1 and the script then runs under CUNITS 3. "close" is
  // appended directly, so a script must end with a newline. With the default device each call
  // writes out.ps again, so a page has to be read before the next call in the same directory.
  return run_mapdraw(dir.path(),
                     "device " + device + "\nsymbols set.txt\nCUNITS 1\nMAPEXT 0 0 8.5 11\nCUNITS 3\n" + script +
                         "close\n",
                     kSymbols);
}

// The width of a text in a text symbol as the kernel measures it on the
// page (CTXENT), in map units: on PostScript font 0 is set in Times and
// measured by its widths, so labels are placed by them. `extra` is read as
// a further symbol set first.
double width_of(const TempDir& dir, int symbol, const std::string& text, bool extra = false) {
  // With `extra`, the caller must already have written extra.txt into the directory. The text goes
  // between double quotes in the script, so it cannot hold one itself.
  const RunResult r = mapdraw(dir, std::string(extra ? "symbols extra.txt\n" : "") + "CTXSYM " +
                                       std::to_string(symbol) + "\nCTXENT \"" + text + "\"\n");
  double box[4] = {};
  // The last report in the output is the one read.
  const size_t at = r.out.rfind("CTXENT:");
  EXPECT_NE(at, std::string::npos) << r.out << r.err;
  // EXPECT_NE records a failure but does not return, so the missing report is tested again here,
  // before `at` is used as an offset. A caller then goes on with width 0.
  if (at == std::string::npos ||
      std::sscanf(r.out.c_str() + at, "CTXENT: %lf %lf %lf %lf", &box[0], &box[1], &box[2], &box[3]) != 4)
    return 0;
  return box[2] - box[0];
}

// The rows of .TATSTREETS go with the streets records in order: Alpha with Main Street, Beta with
// Elm, Gamma with Hidden, Delta with Oak Road. The first number after the subclass is the level
// and the second the symbol, so level 3 holds two records, of which Hidden has symbol -1. The last
// item of a row can name the item to take the text from; NOPE names none that exists.
const char kCoverage[] =
    "COVERAGE\nBND 0 0 8 10\n"
    "ANN streets 1 1 0 Main Street\n1 2\n1 2\n5 2\nEND\n"
    "ANN streets 2 1 0 Elm\n1 4\n1 4\n3 4\nEND\n"
    "ANN streets 3 -1 0 Hidden\n1 6\n1 6\n3 6\nEND\n"
    "ANN streets 3 1 0 Oak Road\n1 8\n1 8\n5 8\nEND\n"
    "ANN labels 1 1 0 North South\nPIECES 1 3\nCODES 1 1\n1 2\n1 2\n3 2\n6 2\n6 2\n8 2\nEND\n"
    "TABLE .TATSTREETS\nITEM NAME 8 8 2 0\nITEM NUM 4 4 5 0\nITEM VK_ANNO_ITEM 8 8 2 0\n"
    "ROW Alpha|12|\nROW Beta|7|X//Y\nROW Gamma|3|NAME\nROW Delta|4|NOPE\n";

// Turns featfix's text form into a coverage named `target`. The ASSERT leaves only this helper, so
// after a failed load the calling test still runs on.
void load(const TempDir& dir, const std::string& text, const std::string& target) {
  write_file(dir / (target + ".txt"), text);
  RunResult r = run({bin("featfix").string(), "load", target + ".txt", target}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
}

// Keeps the order of the page, so comparing two results checks both the number of texts and their
// sequence.
std::vector<std::string> texts(const std::vector<Shown>& s) {
  std::vector<std::string> v;
  for (const Shown& x : s) v.push_back(x.text);
  return v;
}

// Each case sets up one annotation record, plots it and compares the anchor and angle of the drawn
// text with values worked out from the measured width and the symbol's height.
TEST(Annotation, PlottersPlacePiecesByTheirCodes) {
  TempDir dir("annplt");
  struct Case {
    std::string what, record, call;
    std::vector<Shown> want;
  };
  // A case appends its own lines after these, and a later "set" replaces an earlier one: the code
  // 5 case first gets codes [1] and then [5].
  const std::string ab = "set ann symbol 1\nset ann text \"AB\"\nset ann codes [1]\n";
  const double w = width_of(dir, 1, "AB"), gh = width_of(dir, 1, "GH");
  // Expected anchors come from the box, w wide and 0.6 high. Code 5 at (5, 5) gives y = 5 - 0.3 =
  // 4.7; code 9 gives y = 5 - 0.6 - 0.2 = 4.2 with the across offset. Reversing the leftward line
  // puts the text one height lower, 2 - 0.6 = 1.4, and starts it at 5 - w. The map angle turns (2,
  // 2) by 30 degrees to about (0.73, 2.73). An empty list means that nothing may be drawn.
  const std::vector<Case> cases = {
      {"three points, the first two equal: along points 2 to 3", ab + "set ann points [2 2 2 2 4 2]\n", "ANNPLT 1",
       {{"AB", 2, 2, 0}}},
      {"code 5 at one point: half the box left and down", ab + "set ann points [2 5 5 5]\nset ann codes [5]\n",
       "ANNPLT 1", {{"AB", 5 - w / 2, 4.7, 0}}},
      {"code 9 at one point: the box and the offsets",
       ab + "set ann points [2 5 5 5]\nset ann codes [9]\nset ann along 0.1\nset ann across 0.2\n", "ANNPLT 1",
       {{"AB", 5 - w - 0.1, 4.2, 0}}},
      {"a piece starting below 0 is not drawn",
       "set ann symbol 1\nset ann text \"CD EF\"\nset ann points [1 7 1 7 6 7]\nset ann pieces [1 -3]\n"
       "set ann codes [1 1]\n",
       "ANNPLT 1", {{"CD", 1, 7, 0}}},
      {"code -2 centred without offsets",
       "set ann symbol 1\nset ann text \"GH\"\nset ann codes [-2]\nset ann across 0.5\nset ann along 0.5\n"
       "set ann points [0 1 0 1 4 1]\n",
       "ANNPLT 1", {{"GH", 2 - gh / 2, 1, 0}}},
      {"a leftward line read against reference 0 is reversed", ab + "set ann points [5 2 5 2 1 2]\n", "SANPLT 1 0",
       {{"AB", 5 - w, 1.4, 0}}},
      {"a leftward line with reference 180 is not", ab + "set ann points [5 2 5 2 1 2]\n", "SANPLT 1 180",
       {{"AB", 5, 2, 180}}},
      {"map angle 30 turns the text about the anchor", ab + "set ann points [2 2 2 2 4 2]\nMAPANG 30\n", "ANNPLT 1",
       {{"AB", 2 * std::cos(M_PI / 6) - 2 * std::sin(M_PI / 6), 2 * std::sin(M_PI / 6) + 2 * std::cos(M_PI / 6),
         30}}},
      {"more than 20 pieces: skipped", ab + "set ann points [2 2 2 2 4 2]\nset ann npieces 21\n", "ANNPLT 1", {}},
      {"more than 320 characters: skipped", ab + "set ann points [2 2 2 2 4 2]\nset ann nchars 321\n", "ANNPLT 1",
       {}},
      {"points beyond the record's length: skipped", ab + "set ann points [2 2 2 2 4 2]\n", "ANNPLT 1 140", {}},
  };
  for (const Case& c : cases) {
    // VALMAP 6 runs after the plot, so its report shows the map angle the plotter left behind.
    RunResult r = mapdraw(dir, c.record + c.call + "\nVALMAP 6\n");
    ASSERT_EQ(r.exit_code, 0) << c.what << "\n" << r.err;
    const std::vector<Shown> got = shown(dir, "out.ps");
    // This must stay an ASSERT: equal lists mean equal sizes, which keeps c.want[k] in range in
    // the loop below.
    ASSERT_EQ(texts(got), texts(c.want)) << c.what;
    for (size_t k = 0; k < got.size(); ++k) {
      EXPECT_NEAR(got[k].x, c.want[k].x, 0.02) << c.what;
      EXPECT_NEAR(got[k].y, c.want[k].y, 0.02) << c.what;
      // fmod makes an angle reported as 360 equal to 0.
      EXPECT_NEAR(std::fmod(got[k].angle, 360), c.want[k].angle, 0.05) << c.what;
    }
    if (c.record.find("MAPANG") != std::string::npos) {
      EXPECT_NE(r.out.find("VALMAP: 30\n"), std::string::npos) << "the map angle is restored";
    }
  }
}

// The path segments of a page in points: (x1 y1 x2 y2) for each "l" after
// an "m" or "l".
std::vector<std::vector<double>> segments(const TempDir& dir) {
  // Walks the page line by line, keeping the last point in px, py and, in `open`, whether a
  // segment may start from it.
  std::vector<std::vector<double>> out;
  std::istringstream in(read_file(dir / "out.ps"));
  double px = 0, py = 0;
  bool open = false;
  for (std::string line; std::getline(in, line);) {
    double x, y;
    char op[3] = {};
    if (line.find("clip") != std::string::npos) out.clear();  // the page's clip path comes first
    // Lines that are not two numbers and an operator leave the current point and `open` as they
    // were. "%2s" stores at most two characters and the terminator, which just fills op.
    if (std::sscanf(line.c_str(), "%lf %lf %2s", &x, &y, op) != 3) continue;
    if (std::string(op) == "l" && open) out.push_back({px, py, x, y});
    // Another operator after two numbers closes the path, so an "l" that follows it is not counted
    // until a new "m" or "l" has set a start.
    open = std::string(op) == "m" || std::string(op) == "l";
    px = x, py = y;
  }
  return out;
}

TEST(Annotation, LeadersAreLinesOrCurvesWithArrowheads) {
  TempDir dir("annldr");
  const std::string rec = "set ann symbol 1\nset ann text \"AB\"\nset ann codes [1]\nset ann points [3 3 3 3 5 3]\n";
  // A 2-point leader: the straight line from (1, 1) to (2, 2) inches, and
  // with a positive count two barbs of 0.1 inch meeting at its end.
  ASSERT_EQ(mapdraw(dir, rec + "set ann leader 2 [1 1 2 2]\nANNPLT 1\n").exit_code, 0);
  std::vector<std::vector<double>> s = segments(dir);
  ASSERT_FALSE(s.empty());
  // Inches become points at 72 to the inch, so (1, 1) to (2, 2) is 72, 72 to 144, 144. The exact
  // comparison also requires the leader to be the first segment after the clip path.
  EXPECT_EQ(s[0], (std::vector<double>{72, 72, 144, 144}));
  int barbs = 0;
  for (const auto& g : s) {
    // A barb may be drawn towards the tip or away from it, so either end may be the one that
    // touches (144, 144).
    const bool at_end = (g[2] == 144 && g[3] == 144) || (g[0] == 144 && g[1] == 144);
    const double len = std::hypot(g[2] - g[0], g[3] - g[1]);
    // A barb of 0.1 inch is 7.2 points long. The shaft also ends at the tip, but at about 101.8
    // points it fails the length test.
    if (at_end && std::fabs(len - 7.2) < 0.3) ++barbs;
  }
  EXPECT_EQ(barbs, 2);
  ASSERT_EQ(mapdraw(dir, rec + "set ann leader -2 [1 1 2 2]\nANNPLT 1\n").exit_code, 0);
  EXPECT_EQ(segments(dir).size(), 1u) << "a negative count has no arrowhead";
  // Four points: a curve through them, drawn in more than three pieces.
  ASSERT_EQ(mapdraw(dir, rec + "set ann leader -4 [1 1 2 2 3 1 4 2]\nANNPLT 1\n").exit_code, 0);
  s = segments(dir);
  // Straight joins between four points would give exactly three segments, so more than three shows
  // a curve.
  EXPECT_GT(s.size(), 3u);
  ASSERT_FALSE(s.empty());
  // The last point (4, 2) is 288, 144 in points. The negative count matters here: without an
  // arrowhead the last segment belongs to the curve itself.
  EXPECT_NEAR(s.back()[2], 288, 0.1);
  EXPECT_NEAR(s.back()[3], 144, 0.1);
}

// Runs ANNTXT with different subclasses, text items and level lists, and checks its status, the
// texts drawn in order and the message on standard error.
TEST(Annotation, CoverageAnnotationByLevelItemAndSubclass) {
  TempDir dir("anntxt");
  load(dir, kCoverage, "cov");
  load(dir, "COVERAGE\nBND 0 0 1 1\n", "bare");
  // `status` is the value the driver reports for ANNTXT, not the exit code of the process, which
  // must be 0 even for a missing coverage. An empty `message` means that standard error may not
  // contain "Error".
  struct Case {
    std::string what, call;
    int status;
    std::vector<std::string> drawn;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"records' own texts where the row names no item or a missing one; \"//\" read once",
       "ANNTXT \"cov\" \"streets\" \"\" [] 0 0 0", 0, {"Main Street", "Elm", "Oak Road"},
       "Text item NOPE from VK_ANNO_ITEM not found. Defaulting"},
      {"a numeric text item", "ANNTXT \"cov\" \"streets\" \"NUM\" [1] 0 0 0", 0, {"12"}, ""},
      {"level list (3): symbol -1 skipped, the next drawn", "ANNTXT \"cov\" \"streets\" \"NAME\" [3] 0 0 0", 0,
       {"Delta"}, ""},
      {"every subclass; texts are looked up before the level filter", "ANNTXT \"cov\" \"*\" \"\" [2] 0 0 0", 0,
       {"Elm"}, "Text item NOPE from VK_ANNO_ITEM not found. Defaulting"},
      {"a record of two pieces, without an attribute table", "ANNTXT \"cov\" \"labels\" \"\" [] 0 0 0", 0,
       {"North", "South"}, ""},
      {"no annotation subclasses", "ANNTXT \"bare\" \"*\" \"\" [] 0 0 0", 0, {}, ""},
      {"missing coverage", "ANNTXT \"nocov\" \"*\" \"\" [] 0 0 0", -2, {}, "nocov does not exist"},
      {"missing text item", "ANNTXT \"cov\" \"streets\" \"ZIP\" [] 0 0 0", -1, {}, "Text item ZIP not found"},
      {"a capture that cannot start: the subclass is passed over and capture is off",
       "VESKCF 1\nANNTXT \"cov\" \"streets\" \"\" [1] 0 0 0\nVESK", 0, {}, "Error in cap_cov_start"},
      {"missing subclass", "ANNTXT \"cov\" \"towns\" \"\" [] 0 0 0", -1, {}, "Cannot open annotation file"},
  };
  for (const Case& c : cases) {
    // CTXALN 2 sets an alignment before the call and VALCTX 30 reads it back afterwards, so a path
    // that returns early without restoring it shows up in the failing cases too.
    RunResult r = mapdraw(dir, "CTXALN 2\n" + c.call + "\nVALCTX 30\n");
    ASSERT_EQ(r.exit_code, 0) << c.what << "\n" << r.err;
    EXPECT_NE(r.out.find("ANNTXT: " + std::to_string(c.status) + "\n"), std::string::npos) << c.what << r.out;
    EXPECT_NE(r.out.find("VALCTX: 2\n"), std::string::npos) << c.what << ": the alignment is restored";
    EXPECT_EQ(texts(shown(dir, "out.ps")), c.drawn) << c.what;
    // Only the capture case asks for VESK; its 0 shows that capture is off after the failed start.
    if (c.call.find("VESKCF") != std::string::npos) {
      EXPECT_NE(r.out.find("VESK: 0\n"), std::string::npos) << r.out;
    }
    if (!c.message.empty()) {
      EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << r.err;
    } else {
      EXPECT_EQ(r.err.find("Error"), std::string::npos) << c.what << r.err;
    }
  }
}

TEST(Annotation, SymbolOverrideAndRecolour) {
  TempDir dir("annsym");
  // Code 2 centres the label on its line, so its start depends on the width of the symbol really
  // used. That is how the test tells the two symbols apart.
  load(dir, "COVERAGE\nBND 0 0 8 10\nANN streets 1 1 0 Main Street\nCODES 2\n1 2\n1 2\n5 2\nEND\n", "cov");
  const std::string narrow = "text 2 1 font=0 size=0.2,0.3 gaps=1,1 colour=pen:1\n";
  // Centred on its 4-inch line from x 1 to 5, in symbol 1 and in the
  // narrower symbol 2.
  write_file(dir / "extra.txt", narrow);
  // Both widths are measured with extra.txt loaded, which therefore has to be written first;
  // symbol 2 is defined only there.
  const double wide = width_of(dir, 1, "Main Street", true), slim = width_of(dir, 2, "Main Street", true);
  struct Case {
    std::string call;
    double x;
    bool cyan;
  };
  // The middle of the line is x = 3, so a label starts at 3 less half its width. With 0 the
  // record's own symbol 1 is kept, with 2 the narrower one replaces it, and the third call keeps
  // symbol 1 but passes a colour list.
  for (const Case& c : {Case{"0", 3 - wide / 2, false}, Case{"2", 3 - slim / 2, false},
                        Case{"0 [-33536 0 32000]", 3 - wide / 2, true}}) {
    RunResult r = mapdraw(dir, "symbols extra.txt\nANNTXT \"cov\" \"streets\" \"\" [] 0 0 " + c.call + "\n");
    ASSERT_EQ(r.exit_code, 0) << c.call << "\n" << r.err;
    const std::vector<Shown> got = shown(dir, "out.ps");
    ASSERT_EQ(texts(got), std::vector<std::string>{"Main Street"}) << c.call;
    EXPECT_NEAR(got[0].x, c.x, 0.03) << c.call;
    const std::string page = read_file(dir / "out.ps");
    // A colour that is absent gives npos, which is greater than the position of the text, so the
    // comparison is true only when cyan appears on the page before the label.
    EXPECT_EQ(page.find("1.000 0.000 0.000 0.000 (CYAN)") < page.find("(Main Street) t T"), c.cyan) << c.call;
  }
}

TEST(Annotation, SelectedLevelsReadBackByGhostscript) {
  if (!have_tool("gs")) GTEST_SKIP() << "gs (ghostscript) is not installed";
  TempDir dir("anngs");
  load(dir, kCoverage, "cov");
  // Levels 1 and 3 leave out Elm, and Hidden is not drawn because of its symbol -1, so two labels
  // remain.
  RunResult r = mapdraw(dir, "ANNTXT \"cov\" \"streets\" \"\" [1 3] 0 0 0\n", "eps out.eps");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::istringstream text(page_text(dir, "out.eps"));
  std::vector<std::string> rows;
  for (std::string row; std::getline(text, row);)
    if (!without_blanks(row).empty()) rows.push_back(without_blanks(row));
  // Oak Road lies at y = 8 and Main Street at y = 2, so reading down the page gives Oak Road
  // first. Blanks are removed from each row, so word spacing is not tested.
  EXPECT_EQ(rows, (std::vector<std::string>{"OakRoad", "MainStreet"})) << text.str();
}

// Along a bent line, from the kernel's fresh state, each character sits on
// the line: left to right the text reads as written, every baseline within
// the line's band (1 to 1.5 inches).
TEST(Annotation, CharactersAlongABentLineStayOnIt) {
  TempDir dir("annalong");
  // The first point is given twice, as in the other records; the line itself runs up, down and up
  // again through four points.
  RunResult r = mapdraw(dir,
                        "set ann symbol 1\nset ann text \"ALONG\"\nset ann codes [2]\n"
                        "set ann points [1 1 1 1 2 1.5 3 1 4 1.5]\nANNPLT 1\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<Shown> got = shown(dir, "out.ps");
  // Each character comes back as a text of its own, so one label yields five entries.
  ASSERT_EQ(got.size(), 5u);
  // Sorting by x makes the check independent of the order in which the characters were written to
  // the page.
  std::sort(got.begin(), got.end(), [](const Shown& a, const Shown& b) { return a.x < b.x; });
  std::string read;
  for (const Shown& c : got) {
    read += c.text;
    EXPECT_GT(c.y, 1.0) << c.text;
    EXPECT_LT(c.y, 1.55) << c.text;
  }
  EXPECT_EQ(read, "ALONG");
}

// Draws labels while an annotation file and its attribute table are open, then dumps the coverage
// and compares the records with what was drawn. "NO" is drawn under ANNZZZ 1 and "PAGE" under
// CUNITS 1, and neither may be recorded.
TEST(Annotation, DrawnTextIsRecordedInMapUnits) {
  TempDir dir("annput");
  load(dir,
       "COVERAGE\nBND 0 0 8 10\nTABLE .TATOUT\nITEM REC 4 5 5 0\nITEM ID 4 5 5 0\n", "cov");
  // Units and switches hold for the calls after them, so the order of these lines decides what is
  // recorded: ANNZZZ 0 must come before "MID", and CUNITS 1 after it. Both files are closed before
  // the driver ends and featfix reads them.
  RunResult r = mapdraw(dir,
                        "ANNOPN \"cov\" \"out\" 2\nTAVOAT \"cov\" \"out\" 2\n"
                        "set anncmn file 1\nset anncmn table 1\nset anncmn level 5\nset anncmn symbol 1\n"
                        "CTXSYM 1\nCTXALN 3\nCMOVE 2 3\nCTEXT \"HELLO\"\n"
                        "TXTPLT \"ALONG\" [1 1 2 1 3 1 4 1]\n"
                        "ANNZZZ 1\nCTEXT \"NO\"\nANNZZZ 0\n"
                        "TXICUR 5\nCMOVE 4 4\nCTEXT \"MID\"\n"
                        "CUNITS 1\nCTEXT \"PAGE\"\n"
                        "ANNCLS 1\nTAVCLS 1\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  RunResult d = run({bin("featfix").string(), "dump", "cov"}, dir.path());
  ASSERT_EQ(d.exit_code, 0) << d.err;
  // Level, symbol, the height of "M" in map units, the text, the first
  // piece's code, the symbol's gap, the alignment, then the points.
  // A label's line runs from its start by the label's measured width.
  const std::string set = "CODES 1\nGAP 1\nALIGN 3\n", x = "(\\S+)", mid = " 3.699999988079071\n";
  std::smatch m;
  // The captures are converted below, so the test has to stop here when nothing matches.
  ASSERT_TRUE(std::regex_search(d.out, m,
                                std::regex("ANN out 5 1 0.6000000238418579 HELLO\n" + set + "2 3\n2 3\n" + x +
                                           " 3\nEND\nANN out 5 1 0.6000000238418579 ALONG\n" + set +
                                           "1 1\n1 1\n2 1\n3 1\n4 1\nEND\nANN out 5 1 0.6000000238418579 MID\n" +
                                           set + x + mid + x + mid + x + mid + "END\n")))
      << d.out;
  const double hello = width_of(dir, 1, "HELLO"), half = width_of(dir, 1, "MID") / 2;
  // "HELLO" starts at x = 2 and its line ends one label width further on.
  EXPECT_NEAR(std::stod(m[1]), 2 + hello, 1e-4);
  // "MID" is centred on x = 4, so its first two points, which are equal, lie half a width to the
  // left and its last point half a width to the right.
  EXPECT_NEAR(std::stod(m[2]), 4 - half, 1e-4);
  EXPECT_NEAR(std::stod(m[3]), 4 - half, 1e-4);
  EXPECT_NEAR(std::stod(m[4]), 4 + half, 1e-4);
  EXPECT_EQ(d.out.find(" NO\n"), std::string::npos);
  EXPECT_EQ(d.out.find("PAGE"), std::string::npos);
  // Each of the three recorded labels has its own row, with REC and ID both counting from 1.
  EXPECT_NE(d.out.find("ROW 1|1\nROW 2|2\nROW 3|3\n"), std::string::npos) << d.out;
}

// Breaks recording at a different step in each case and checks the message and whether the driver
// stops or finishes normally.
TEST(Annotation, RecordingFailures) {
  TempDir dir("annfail");
  load(dir, "COVERAGE\nBND 0 0 8 10\nTABLE .TATOUT\nITEM REC 4 5 5 0\nITEM ID 4 5 5 0\n", "cov");
  // Opens the annotation file and sets a level, symbol and position, so that the first two cases
  // fail only at the attribute table. The other two do without ANNOPN, as their fault lies in the
  // file or the layer.
  const std::string on = "ANNOPN \"cov\" \"out\" 2\nset anncmn file 1\nset anncmn level 5\nCTXSYM 1\nCMOVE 2 3\n";
  struct Case {
    std::string what, script, message;
    bool fatal;
  };
  const std::vector<Case> cases = {
      {"no row buffer", on + "set anncmn table 7\nCTEXT \"A\"\n", "Initializing annotation buffer", true},
      {"row not written", on + "TAVOAT \"cov\" \"out\" 1\nset anncmn table 1\nCTEXT \"A\"\n",
       "Writing annotation attributes", true},
      {"record not written", "set anncmn file 5\nset anncmn level 5\nCTXSYM 1\nCMOVE 2 3\nCTEXT \"A\"\n",
       "Cannot write annotation record", false},
      {"no such layer", "set anncmn layer 1 roads\nset anncmn level 5\nCTXSYM 1\nCMOVE 2 3\nCTEXT \"A\"\n",
       "Cannot store annotation into layer roads", false},
  };
  // The coverage is loaded once, so each case runs over whatever the earlier ones left in it.
  for (const Case& c : cases) {
    RunResult r = mapdraw(dir, c.script);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << "\n" << r.err;
    // A fatal failure must end the driver with a nonzero status; after the others the script still
    // runs to its end.
    if (c.fatal) EXPECT_NE(r.exit_code, 0) << c.what;
    else EXPECT_EQ(r.exit_code, 0) << c.what << r.err;
  }
}

}  // namespace
