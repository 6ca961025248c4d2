// Tile pre-selection of library scans through libscript: by expression and
// by key values through cross-tile indexes, and tiled scans limited to the
// map extent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "maplib/library_fixture.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

testsupport::RunResult libscript(const libfix::Libraries& libs, const std::string& script) {
  testsupport::write_file(libs.root / "script", script);
  return testsupport::run({testsupport::bin("libscript").string(), (libs.root / "script").string()},
                          libs.root.path(),
                          {"QORLIBRARIES=" + (libs.root / "master").string(), "QORHOME=" + (libs.root / "home").string()});
}

// The roads template of a library gets items LANES (number), KIND (text)
// and ID; LANES and KIND have cross-tile indexes over the INDEX records 2
// (tile t4) and 3 (tile t1).
void add_road_items(const fs::path& lib) {
  libfix::load("TABLE ROADS.AAT\nITEM LANES 4 4 4 0\nITEM KIND 6 6 2 0\nITEM ID 4 5 5 0\nROW 2|HWY|1\n",
               lib / "scratch");
  fs::remove_all(lib / "roads" / "ROADS.AAT");
  fs::rename(lib / "scratch" / "ROADS.AAT", lib / "roads" / "ROADS.AAT");
  libfix::write_index(lib / "roads" / "ROADS.AAT" / "x1.idx", 4, 4, {{2, "", 2}, {4, "", 3}, {6, "", 3}});
  libfix::write_index(lib / "roads" / "ROADS.AAT" / "x2.idx", 2, 6, {{0, "HWY", 2}, {0, "ROAD", 3}});
}

// A scan of LAYER pre-selected by one line of script, and each tile's
// pre-selection answer.
std::string walk_after(const std::string& layer, const std::string& line) {
  return "libsta " + layer + "\n" + line + "\nlibnxt\nqlibsl\nlibnxt\nqlibsl\nlibnxt\nlibend\n";
}

TEST(Preselection, ByExpressionThroughCrossTileIndexes) {
  libfix::Libraries libs;
  fs::path lib = libs.plain({"lib1"}, "lib1", {"roads"});
  add_road_items(lib);
  std::string t4 = (lib / "t4" / "roads").string(), t1 = (lib / "t1" / "roads").string();
  // The pre-selecting line, what libscript answers for it, and QLIBSL of
  // the tiles t4 and t1.
  struct Case {
    std::string line, answer, marks;
  } cases[] = {
      {"libeqs \"LANES GT 2\" 2", "status 0", "0 1"},
      {"libeqs \"2 GE lanes\" 2", "status 0", "1 0"},
      {"libeqs \"LANES NE 4\" 2", "status 0", "1 1"},  // above 4 (t1) or below (t4)
      {"libeqs \"LANES = 3\" 2", "status 0", "0 0"},
      {"libeqs \"KIND LT 'ROAD'\" 2", "status 0", "1 0"},
      {"libeqs \"( KIND = ROAD )\" 2", "status 0", "0 1"},
      // No single lookup, no index on ID, not parsed, blank: every tile stays in.
      {"libeqs \"LANES GT 2 AND KIND = 'HWY'\" 2", "status 0", "1 1"},
      {"libeqs \"ID = 1\" 2", "status 0", "1 1"},
      {"libeqs \"( LANES\" 2", "status 0", "1 1"},
      {"libeqs \"\" 2", "status 0", "1 1"},
      {"libeqs \"LANES + 1\" 2", "status -2", "1 1"},
      {"libeqs \"LANES GT 2\" 1", "status -1", "1 1"},
      {"libkys 2 LANES keys/KEYS K 1 3", "status 0", "0 1"},
      {"libkys 2 KIND keys/KEYS C 2", "status 0", "1 0"},
      {"libkys 2 WIDTH keys/KEYS K 1", "status -2", "1 1"},
      {"libkys 2 LANES keys/KEYS Q 1", "status -3", "1 1"},
  };
  libfix::load("TABLE KEYS\nITEM K 4 4 3 0\nITEM C 6 6 2 0\nROW 4|ROAD\nROW 2|HWY\nROW 6|x\n", libs.root / "keys");
  for (const Case& c : cases) {
    auto r = libscript(libs, "libopn lib1\n" + walk_after("lib1.roads", c.line));
    ASSERT_EQ(r.exit_code, 0) << c.line << "\n" << r.err;
    // libscript echoes the operation and its first argument.
    size_t gap = c.line.find(' '), close = c.line.find(c.line[gap + 1] == '"' ? "\" " : " ", gap + 2);
    std::string echo = c.line.substr(0, close + (c.line[gap + 1] == '"' ? 1 : 0));
    EXPECT_EQ(r.out, "libopn lib1: status 0\nlibsta lib1.roads: status 0\n" + echo + ": " + c.answer +
                         "\nlibnxt: " + t4 + "\nqlibsl: " + c.marks.substr(0, 1) + "\nlibnxt: " + t1 +
                         "\nqlibsl: " + c.marks.substr(2) + "\nlibnxt: end\nlibend: done\n")
        << c.line;
  }
  auto r = libscript(libs, "libopn lib1\n" + walk_after("lib1.roads", "libeqs \"LANES + 1\" 2") +
                               walk_after("lib1.roads", "libeqs \"LANES GT 2\" 1"));
  EXPECT_NE(r.err.find("Expression must evaluate to true or false."), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("No such feature class in this layer."), std::string::npos) << r.err;
  // The INDEX layer is never narrowed; without a scan the call is fatal.
  r = libscript(libs, "libopn lib1\n" + std::string("libsta lib1.index\nlibeqs \"LANES GT 2\" 2\nqlibsl\nlibend\n") +
                          "libeqs \"LANES GT 2\" 2\n");
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_NE(r.out.find("libeqs \"LANES GT 2\": status 0\nqlibsl: 1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("No scan currently in progress."), std::string::npos) << r.err;
}

TEST(Preselection, TiledScansByExpressionAndMapExtent) {
  libfix::Libraries libs;
  fs::path lib = libs.tiled("db1", "lib2", {"roads"});
  add_road_items(lib);
  auto tile = [&](int n) { return (lib / ("tile_" + std::to_string(n)) / "roads").string(); };
  std::string walk4 = "libnxt\nqlibsl\nlibnxt\nqlibsl\nlibnxt\nqlibsl\nlibnxt\nqlibsl\nlibnxt\nlibend\n";
  auto r = libscript(libs, "libopn db1.lib2\nlibsta .roads\nlibeqs \"LANES GT 2\" 2\n" + walk4 +
                               "libsta .roads\nlibmape\nlibnxt\nlibend\n"
                               // The whole extent: the tiling scheme answers bitmap handle 1.
                               "mapext -1 -1 101 51\nlibsta .roads\nlibmape\n" + walk4 +
                               "mapext 60 30 70 40\nlibsta .roads\nlibmape\nlibnxt\nlibnxt\nlibend\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The index counts INDEX records: record 3 is tile 1.
  EXPECT_EQ(r.out, "libopn db1.lib2: status 0\nlibsta .roads: status 0\nlibeqs \"LANES GT 2\": status 0\n"
                   "libnxt: " + tile(1) + "\nqlibsl: 1\nlibnxt: " + tile(2) + "\nqlibsl: 0\nlibnxt: " + tile(3) +
                   "\nqlibsl: 0\nlibnxt: " + tile(4) + "\nqlibsl: 0\nlibnxt: end\nlibend: done\n"
                   "libsta .roads: status 0\nlibmape: done\nlibnxt: " + tile(1) + "\nlibend: done\n"
                   "mapext -1: done\nlibsta .roads: status 0\nlibmape: done\n"
                   "libnxt: " + tile(1) + "\nqlibsl: 1\nlibnxt: " + tile(2) + "\nqlibsl: 1\nlibnxt: " + tile(3) +
                   "\nqlibsl: 1\nlibnxt: " + tile(4) + "\nqlibsl: 1\nlibnxt: end\nlibend: done\n"
                   "mapext 60: done\nlibsta .roads: status 0\nlibmape: done\nlibnxt: " + tile(1) +
                   "\nlibnxt: end\nlibend: done\n");
  EXPECT_NE(r.err.find("Trying to limit area drawn, but no MAPEXTENT is set."), std::string::npos) << r.err;
}

}  // namespace
