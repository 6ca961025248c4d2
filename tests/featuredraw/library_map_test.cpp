// A two-tile map library drawn through mapdraw to EPS and read back by
// Ghostscript: the arcs and the annotation texts of both tiles.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "maplib/library_fixture.h"
#include "support/ps_text.h"
#include "support/test_support.h"

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

const char kSymbols[] =
    "text 1 1 font=0 size=0.1,0.15 gaps=1,1 colour=pen:1\n"
    "line 1000 1 line_type=1 width=0.02 inner_width=0 pen_width=0.01 colour=pen:1\n";
// Map units 0..100 by 0..50 in a window of 1..5 by 1..3 inches.
const char kPage[] =
    "symbols set.txt\nCUNITS 1\nMAPEXT 0 0 100 50\nMAPLMT 1 1 5 3\nCUNITS 3\nCLNSYM 1000\n"
    "LIBOPN \"lib1\"\n";

// The ID is the whole part of the first x, so the two tiles' arcs get IDs 10 and 60, the values
// the listing test looks for.
std::string arc(double x1, double y1, double x2, double y2) {
  auto p = [](double x, double y) { return std::to_string(x) + " " + std::to_string(y) + "\n"; };
  return "COVERAGE DOUBLE\nARC 1 1 2 0 0\n" + p(x1, y1) + p(x2, y2) + "END\nTABLE .AAT\nITEM ID 4 5 5 0\nROW " +
         std::to_string(static_cast<int>(x1)) + "\n";
}
// The text line runs 10 map units to the right from (x, y), which is 0.4 inch on the page. The
// first point is written twice, ahead of the end point.
std::string text(const std::string& sub, const std::string& words, double x, double y) {
  const std::string a = std::to_string(x) + " " + std::to_string(y) + "\n";
  const std::string b = std::to_string(x + 10) + " " + std::to_string(y) + "\n";
  return "ANN " + sub + " 1 1 0 " + words + "\n" + a + a + b + "END\n";
}

class LibraryMap : public ::testing::Test {
 protected:
  libfix::Libraries libs;
  fs::path lib;
  TempDir dir{"libmap"};
  void SetUp() override {
    if (!have_tool("gs")) GTEST_SKIP() << "gs (ghostscript) is not installed";
    // Every layer drawn here must be named in this call; the coverages it makes are then replaced
    // with the test's own content.
    lib = libs.plain({"lib1"}, "lib1", {"roads", "labels"});
    replace(lib / "roads", arc(10, 10, 40, 10));
    replace(lib / "t4" / "roads", arc(10, 10, 40, 10));
    replace(lib / "t1" / "roads", arc(60, 40, 90, 40));
    const std::string head = "COVERAGE DOUBLE\nBND 0 0 100 50\n";
    // The library's own labels coverage holds both subclasses, while tile t4 below has only
    // streets. Drawing all subclasses therefore meets a tile without parks.
    replace(lib / "labels", head + text("streets", "Alpha", 10, 20) + text("parks", "Gamma", 60, 45));
    replace(lib / "t4" / "labels", head + text("streets", "Alpha", 10, 20));
    replace(lib / "t1" / "labels", head + text("streets", "Beta", 60, 30) + text("parks", "Gamma", 60, 45));
  }
  static void replace(const fs::path& cover, const std::string& content) {
    fs::remove_all(cover);
    libfix::load(content, cover);
  }
  // Every call is a separate run of the driver, so nothing set by one drawing reaches the next,
  // and out.eps is the last drawing's page.
  RunResult draw(const std::string& calls) {
    return run_mapdraw(dir.path(), "device eps out.eps\n" + std::string(kPage) + calls + "close\n", kSymbols);
  }
  // The words on the page, one per row, with blanks removed and empty rows dropped. They are
  // sorted, so the tests do not depend on the order of drawing, and expected lists must be in
  // alphabetical order.
  std::vector<std::string> texts() {
    std::istringstream page(page_text(dir, "out.eps"));
    std::vector<std::string> rows;
    for (std::string row; std::getline(page, row);)
      if (!without_blanks(row).empty()) rows.push_back(without_blanks(row));
    std::sort(rows.begin(), rows.end());
    return rows;
  }
};

TEST_F(LibraryMap, ArcsOfBothTilesSpanTheBox) {
  RunResult r = draw("LDWARC \"lib1.roads\" 0\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("LDWARC: 0\n"), std::string::npos) << r.out;
  // The page's painting operators come from the test prolog page_text writes.
  page_text(dir, "out.eps");
  // The prolog has to come before the page so that its operators are defined when the page uses
  // them. The bbox device reports on the error stream, which is why the result is read from there.
  RunResult gs = run({tool_path("gs"), "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=bbox", "prolog.ps", "out.eps"},
                     dir.path());
  std::vector<double> box(4, 0);
  const size_t at = gs.err.find("%%HiResBoundingBox:");
  // The search must succeed before its position is used: adding 19 to npos would wrap round to a
  // small offset.
  ASSERT_NE(at, std::string::npos) << gs.err;
  // 19 is the length of the marker text, so reading starts at the first of the four numbers: left,
  // bottom, right, top in points.
  std::istringstream(gs.err.substr(at + 19)) >> box[0] >> box[1] >> box[2] >> box[3];
  // Map x 10..90 is 1.4..4.6 inches, y 10..40 is 1.4..2.6 inches.
  EXPECT_NEAR(box[0], 1.4 * 72, 3);
  // One map unit is 0.04 inch, so x 90 is 1 + 3.6 = 4.6 inches, or 331.2 points. The tolerance of
  // 3 points leaves room for the width of the stroke.
  EXPECT_NEAR(box[2], 4.6 * 72, 3);
  EXPECT_NEAR(box[1], 1.4 * 72, 3);
  EXPECT_NEAR(box[3], 2.6 * 72, 3);
}

TEST_F(LibraryMap, AnnotationOfEveryTileAndSubclass) {
  struct Case {
    std::string subclass;
    std::vector<std::string> shown;
  };
  // Gamma is the one text in parks, so it must vanish when only streets is asked for.
  for (const Case& c : std::vector<Case>{{"*", {"Alpha", "Beta", "Gamma"}}, {"streets", {"Alpha", "Beta"}}}) {
    RunResult r = draw("LANTXT \"lib1.labels\" \"" + c.subclass + "\" \"\" [] 0 0\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("LANTXT: 0\n"), std::string::npos) << c.subclass << r.out << r.err;
    EXPECT_EQ(texts(), c.shown) << c.subclass;
  }
  // A layer whose subclasses cannot be listed.
  RunResult r = draw("LANTXT \"lib1.nolayer\" \"*\" \"\" [] 0 0\n");
  EXPECT_NE(r.err.find("Cannot open lib1.nolayer for scanning"), std::string::npos) << r.err;
  // Capture on without a capture area: the list cannot be opened, capture
  // is switched off and nothing is drawn.
  r = draw("VESKCF 1\nLANTXT \"lib1.labels\" \"streets\" \"\" [] 0 0\nVESK\n");
  // The failed capture must not end the run: the driver still exits with 0 and carries on to the
  // VESK call.
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("Error in cap_clist_init"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("VESK: 0\n"), std::string::npos) << r.out;
  EXPECT_TRUE(texts().empty());
}

TEST_F(LibraryMap, ItemsOfEveryTileListed) {
  RunResult r = draw("LLISTI \"lib1.roads\" 2 \"\" \"ID\" 0 0 0 0\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("LLISTI: 0\n"), std::string::npos) << r.out;
  // Each tile's table header and its record, the tiles in scan order.
  const size_t first = r.err.find("    10\n"), second = r.err.find("    60\n");
  EXPECT_NE(first, std::string::npos) << r.err;
  EXPECT_NE(second, std::string::npos) << r.err;
  EXPECT_LT(first, second) << r.err;
}

// The sample library the README draws: written by the script, drawn with
// the README's calls, both tiles' arcs and texts on the page.
TEST(SampleLibrary, WrittenByTheScriptAndDrawn) {
  // This test does not use the fixture, so it needs its own check for Ghostscript.
  if (!have_tool("gs")) GTEST_SKIP() << "gs (ghostscript) is not installed";
  TempDir dir("samplelib");
  const std::string script = std::string(GIS_SOURCE_DIR) + "/scripts/sample_library.sh";
  // The script gets the path of the built featfix through its environment and writes the library
  // to lib in the temporary directory.
  RunResult made = run({"/usr/bin/env", "FEATFIX=" + bin("featfix").string(), "bash", script, "lib"}, dir.path());
  ASSERT_EQ(made.exit_code, 0) << made.err;
  // The driver is started directly here, so the test writes the symbol set and the call script
  // itself.
  write_file(dir / "set.txt", kSymbols);
  write_file(dir / "script.txt",
             "device ps lib.ps\nsymbols set.txt\nMAPEXT 0 0 100 50\nMAPLMT 1 1 5 3\nCUNITS 3\n"
             "CLNSYM 1000\nLIBOPN \"lib1\"\nLDWARC \"lib1.roads\" 0\nLANTXT \"lib1.labels\" \"*\" \"\" [] 0 0\n"
             "close\n");
  // The library is found through this environment variable, which must point at the master
  // directory the script made.
  RunResult r = run({"/usr/bin/env", "QORLIBRARIES=" + (dir / "lib" / "master").string(), bin("mapdraw").string(),
                     "script.txt"},
                    dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("LDWARC: 0\nLANTXT: 0\n"), std::string::npos) << r.out;
  const std::vector<double> box = ghostscript_box(dir.path(), "lib.ps");
  ASSERT_EQ(box.size(), 4u);
  // The arcs should start at 1.4 inches and end at 4.6, in points 100.8 and 331.2, so the box
  // reaches both ends only if both tiles were drawn.
  EXPECT_NEAR(box[0], 100.8, 2) << "the arc of the first tile";
  EXPECT_NEAR(box[2], 331.2, 2) << "the arc of the second tile";
  // A dash as output file sends the extracted text to standard output, where the words are looked
  // for in any order.
  RunResult t = run({tool_path("gs"), "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-sDEVICE=txtwrite",
                     "-sOutputFile=-", "lib.ps"},
                    dir.path());
  for (const char* word : {"Alpha", "Beta", "Gamma"}) EXPECT_NE(t.out.find(word), std::string::npos) << t.out;
}

}  // namespace
