// Scans of library layers: the tiles handed out, the INDEX layer, access
// checks, damaged libraries and tile pre-selection.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "maplib/core/libraries.h"
#include "maplib/library_fixture.h"
#include "support/capture.h"
#include "vkbase/bitsets.h"
#include "vkfeat/feature_session.h"

namespace {

namespace fs = std::filesystem;

// Reads a fixed-width field that may end in a NUL or be blank-filled to its full width. strnlen
// keeps the read within n bytes, then the trailing blanks go: the four bytes "ab  " give "ab", and
// an all-blank field gives "".
std::string trimmed(const char* f, size_t n) {
  std::string s(f, strnlen(f, n));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The status starts at -9, a value no test here expects, so a LIBSTA that left it unset would show
// up in the comparison.
int start(const std::string& name) {
  int st = -9;
  LIBSTA(name.c_str(), static_cast<int>(name.size()), st);
  return st;
}

// Every path the scan hands out, with the pre-selection answer of each.
std::vector<std::string> walk(int all_tiles = 0, int all_layer_tiles = 0, bool marks = false) {
  std::vector<std::string> paths;
  char p[256];
  int st = 0;
  // The guard bounds the loop: a scan that failed to report its end yields 100 paths and a failed
  // comparison instead of a hang.
  for (int guard = 0; guard < 100; ++guard) {
    LIBNXT(all_tiles, all_layer_tiles, p, sizeof p, st);
    if (st != 0) break;
    // QLIBSL takes no tile argument and answers for the tile LIBNXT has just handed out, so it has
    // to be asked before the next LIBNXT.
    paths.push_back(trimmed(p, sizeof p) + (marks ? (QLIBSL() ? " +" : " -") : ""));
  }
  return paths;
}

class Scans : public testing::Test {
 protected:
  void SetUp() override {
    LIBINI();
    lib = libs.plain({"lib1"}, "lib1", {"roads", "rivers"});
    // Tiles: record 2 holds both layers, 3 only rivers, 4 has no location,
    // 5 a location relative to the library.
    fs::remove_all(lib / "index" / "INDEX.PAT");
    // The ROW with area 0 is record 1, so the four tiles are records 2 to 5. Records 3 and 5 lead
    // to the same directory t1, one by its full path and one by a relative name, which is why t1
    // can appear twice in a walk.
    libfix::load("TABLE INDEX.PAT\nITEM AREA 8 18 6 5\nITEM LOCATION 64 64 2 0\nITEM ROADS 1 1 2 0\n"
                 "ITEM RIVERS 1 1 2 0\nROW 0|||\nROW 1|" + (lib / "t4").string() + "|P|P\nROW 1|" +
                     (lib / "t1").string() + "||P\nROW 1||P|P\nROW 1|t1|P|P\n",
                 lib / "index");
  }
  // Some tests return with a scan still open, so LIBEND comes before LIBFIN. It also runs after
  // tests that have no scan in progress.
  void TearDown() override {
    LIBEND();
    LIBFIN();
  }
  libfix::Libraries libs;
  fs::path lib;
};

TEST_F(Scans, TilesOfAPlainLibrary) {
  std::string libs_ = "lib1";
  int st = 0;
  LIBOPN(libs_.c_str(), 4, 1, st);
  ASSERT_EQ(st, 0);
  ASSERT_EQ(start("lib1.roads"), 0);
  EXPECT_TRUE(feature_library_scan());  // the feature library was told
  int value = 0;
  char text[64];
  LIBVAL(1, value, text, sizeof text);
  EXPECT_EQ(value, 1);
  LIBVAL(2, value, text, sizeof text);
  EXPECT_EQ(value, 1);
  // Value 4 is a text: the full layer name in upper case, although the scan was started with lower
  // case.
  LIBVAL(4, value, text, sizeof text);
  EXPECT_EQ(trimmed(text, sizeof text), "LIB1.ROADS");
  // Records 2 and 5 remain: record 3 has no roads and record 4 no location. The relative "t1" of
  // record 5 comes back joined to the library directory.
  EXPECT_EQ(walk(), (std::vector<std::string>{(lib / "t4" / "roads").string(), (lib / "t1" / "roads").string()}));
  LIBVAL(3, value, text, sizeof text);
  EXPECT_EQ(value, 0);
  LIBEND();
  EXPECT_FALSE(feature_library_scan());
  LIBVAL(1, value, text, sizeof text);
  EXPECT_EQ(value, 0);

  // The tiles without the layer too, and a bitmap of records 3 and 5.
  ASSERT_EQ(start(".roads"), 0);
  int bits = 0;
  BITCRE(bits, st);
  BITSET(bits, 3, 1);
  BITSET(bits, 5, 1);
  // The bitmap is handed over and then closed before the walk, so the expected marks also require
  // the selection to outlast the caller's handle.
  LIBUBM(bits);
  BITCLS(bits);
  // The second flag brings in record 3, which lacks roads, while record 4 stays out for want of a
  // location. The marks follow record numbers and not paths: records 3 and 5 share a path, and
  // record 2 is outside the bitmap.
  EXPECT_EQ(walk(0, 1, true), (std::vector<std::string>{(lib / "t4" / "roads").string() + " -",
                                                         (lib / "t1" / "roads").string() + " +",
                                                         (lib / "t1" / "roads").string() + " +"}));
  LIBEND();

  // INDEX is scanned like a layer but yields one path, the index directory itself; value 2 is then
  // 4 where the roads scan gave 1.
  ASSERT_EQ(start("lib1.INDEX"), 0);
  LIBVAL(2, value, text, sizeof text);
  EXPECT_EQ(value, 4);
  EXPECT_EQ(walk(), std::vector<std::string>{(lib / "index").string()});
  LIBEND();

  char path[256];
  // LIBNAM resolves a layer name to its directory without a scan being started, and 11 is the
  // length of "lib1.rivers".
  LIBNAM("lib1.rivers", 11, path, sizeof path, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(trimmed(path, sizeof path), (lib / "rivers").string());
  LIBVAL(1, value, text, sizeof text);
  EXPECT_EQ(value, 0);  // the scan ended
  EXPECT_EQ(start("roads"), 1);  // plain data
  // The result is dropped on purpose: after a start with status 1 the walk merely has to return.
  walk();

  // Without a bin index of its polygons the INDEX coverage pre-selects
  // nothing.
  Capture cap;
  ASSERT_EQ(start("lib1.roads"), 0);
  double box[4] = {0, 0, 10, 10};
  LIBBXS(box);
  EXPECT_TRUE(cap.has("Unable to pre-select for LIB1, INDEX coverage is not indexed on polygon.")) << cap.all();
  // Pre-selection marks tiles and does not filter them, so both are still handed out after the
  // message.
  EXPECT_EQ(walk(0, 0, true).size(), 2u);
}

TEST_F(Scans, TilesOfATiledLibraryNarrowedToABox) {
  fs::path tiled = libs.tiled("db1", "lib2", {"rails"});
  std::string name = "db1.lib2";
  int st = 0;
  LIBOPN(name.c_str(), static_cast<int>(name.size()), 1, st);
  ASSERT_EQ(st, 0);
  ASSERT_EQ(start(".rails"), 0);
  auto tile = [&](int n) { return (tiled / ("tile_" + std::to_string(n)) / "rails").string(); };
  // The box is given as xmin, ymin, xmax, ymax.
  double box[4] = {60, 30, 70, 40};  // inside tile 1
  LIBBXS(box);
  // Tiles outside the box are still returned, with a "-" as their answer.
  EXPECT_EQ(walk(0, 0, true), (std::vector<std::string>{tile(1) + " +", tile(2) + " -", tile(3) + " -", tile(4) + " -"}));
  LIBEND();
  ASSERT_EQ(start(".rails"), 0);
  double around[4] = {-1, -1, 101, 51};
  LIBBXS(around);
  EXPECT_EQ(walk(0, 0, true), (std::vector<std::string>{tile(1) + " +", tile(2) + " +", tile(3) + " +", tile(4) + " +"}));
}

TEST_F(Scans, RefusedAndDamagedLibraries) {
  // The single $REST row decides for the user running the test, and None refuses the scan.
  libfix::load("TABLE library.access\nITEM USER 32 32 2 0\nITEM TYPE 16 16 2 0\nROW $REST|None\n", lib / "access");
  fs::path bad = libs.plain({"lib3"}, "lib3", {"roads"});
  libfix::load("TABLE library.access\nITEM USER 32 32 2 0\nITEM TYPE 16 16 2 0\nROW $REST|Plenty\n", bad / "access");
  fs::path odd = libs.plain({"lib4"}, "lib4", {"roads"});
  fs::remove_all(odd / "database" / "LAYERS");
  // The rebuilt table lists canals, a layer the library was not created with. Its name is
  // therefore found, and the start fails later, at the INDEX coverage, with -8; docks is not
  // listed at all and gives -2.
  libfix::load("TABLE layers\nITEM NAME 16 16 2 0\nITEM COVERAGE 16 16 2 0\nROW roads|roads\nROW canals|canals\n",
               odd / "database");
  std::string names = "lib1lib3lib4";
  int st = 0;
  // The names are packed in fields of 4 characters, three of them, with no separators.
  LIBOPN(names.c_str(), 4, 3, st);
  ASSERT_EQ(st, 0);
  Capture cap;
  EXPECT_EQ(start("lib1.roads"), -4);
  EXPECT_TRUE(cap.has("Insufficient access rights to ROADS.")) << cap.all();
  EXPECT_EQ(start("lib3.roads"), -4);  // a type the service cannot read refuses too
  EXPECT_TRUE(cap.has("Bad access type Plenty found in library.access.")) << cap.all();
  EXPECT_EQ(start("lib4.roads"), 0);
  LIBEND();
  EXPECT_EQ(start("lib4.canals"), -8);
  EXPECT_TRUE(cap.has("Badly formed INDEX coverage.")) << cap.all();
  EXPECT_EQ(start("lib4.docks"), -2);
  char p[256];
  // The failed start left no scan open, so LIBNXT answers with the end status 1, whereas LIBBXS
  // below ends the program.
  LIBNXT(0, 0, p, sizeof p, st);
  EXPECT_EQ(st, 1);
  double box[4] = {0, 0, 1, 1};
  // EXPECT_EXIT runs the statement in a child process and matches the child's stderr. The sink is
  // cleared inside the statement so that the message goes there, and the parent's capture is left
  // as it was.
  EXPECT_EXIT((mes_set_sink(nullptr), LIBBXS(box)), testing::ExitedWithCode(3), "No scan currently in progress");
}

}  // namespace

namespace {

TEST_F(Scans, BoxPreSelectionThroughTheIndexPolygons) {
  // The INDEX polygons: the tile of record 2 lies at the lower left, the
  // others at the upper right; a bin index of them is built.
  std::string text = "COVERAGE\nBND 0 0 100 50\nPAL 0 0 100 50\nEND\nPAL 0 0 50 25\nEND\nPAL 50 25 100 50\nEND\n"
                     "PAL 50 25 100 50\nEND\nPAL 50 25 100 50\nEND\n";
  fs::path scratch = libs.root / "scratch-index";
  libfix::load(text, scratch);
  // The five polygons pair with the five records of INDEX.PAT, the first being the outer one.
  // Copying the pal file alone keeps the tile locations that SetUp wrote.
  fs::copy_file(scratch / "pal", lib / "index" / "pal", fs::copy_options::overwrite_existing);
  // Class 3 is the polygon index whose absence the earlier test reports. It is built before the
  // library is opened and scanned.
  auto r = testsupport::run({testsupport::bin("featfix").string(), "bin", (lib / "index").string(), "3"},
                            libs.root.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  int st = 0;
  LIBOPN("lib1", 4, 1, st);
  ASSERT_EQ(st, 0);
  ASSERT_EQ(start("lib1.roads"), 0);
  double box[4] = {10, 10, 20, 20};
  LIBBXS(box);
  // The box 10 10 20 20 lies within 0 0 50 25, the polygon of record 2, so t4 is marked. Record 5
  // covers 50 25 100 50 and is not.
  EXPECT_EQ(walk(0, 0, true), (std::vector<std::string>{(lib / "t4" / "roads").string() + " +",
                                                         (lib / "t1" / "roads").string() + " -"}));
}

}  // namespace
