// The libscript driver end to end: key-list operations, bin selections and
// the external sort of a file of keys beside sort -n.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "support/test_support.h"

namespace {

using testsupport::TempDir;

// A million keys; the sanitizer build, several times slower, sorts fewer.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kSortKeys = 200000;
#else
constexpr int kSortKeys = 1000000;
#endif
namespace fs = std::filesystem;

// Writes the script into the directory, replacing that of an earlier call, and runs the driver
// with the directory as its working directory, so scripts can name files such as keys.txt without
// a path. The env entries have the form NAME=value.
testsupport::RunResult libscript(const TempDir& dir, const std::string& script,
                                 const std::vector<std::string>& env = {}) {
  testsupport::write_file(dir / "script", script);
  return testsupport::run({testsupport::bin("libscript").string(), (dir / "script").string()}, dir.path(), env);
}

TEST(Libscript, KeyListOperations) {
  TempDir dir("libscript");
  // The file holds a leading blank, an empty line, a repeated key and a negative number. The empty
  // line is not counted, so keysfile reports 4 keys.
  testsupport::write_file(dir / "keys.txt", "9\n 4\n\n9\n-2\n");
  // The lists live on from one operation to the next, so the order of the script matters: U and V
  // begin as universes, V is still whole when D and E are made from it, and it is inverted after
  // that.
  auto r = libscript(dir,
                     "keys A 5 3 5\n"
                     "show A\n"
                     "universe U\n"
                     "del U 7\n"
                     "keys B 1 2\n"
                     "universe V\n"
                     "diff D V B\n"
                     "show D\n"
                     "union E V B\n"
                     "count E\n"
                     "keys X 1 2 3\n"
                     "keys Y 2 4\n"
                     "symdiff S X Y\n"
                     "show S\n"
                     "intersect I S X\n"
                     "show I\n"
                     "invert V\n"
                     "add V 9\n"
                     "keysfile F keys.txt\n"
                     "show F\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // A negative count marks an inverse list, which stores the keys left out: n missing keys count
  // as -(n+1). The universe is -1, U without 7 is -2 and V without 1 and 2 is -3; the union of V
  // with B is the universe again. Duplicates are counted on entry and dropped by show, so A goes
  // from 3 to 2. S is {1,2,3} against {2,4}, giving 1 3 4, and its intersection with X leaves 1 3.
  EXPECT_EQ(r.out,
            "keys A: count 3 sorted 0\n"
            "show A: count 2 inverse 0 universe 0 empty 0 keys 3 5\n"
            "universe U: count -1\n"
            "del U: 0 count -2\n"
            "keys B: count 2 sorted 1\n"
            "universe V: count -1\n"
            "diff D: count -3\n"
            "show D: count -3 inverse 1 universe 0 empty 0 keys 1 2\n"
            "union E: count -1\n"
            "count E: -1\n"
            "keys X: count 3 sorted 1\n"
            "keys Y: count 2 sorted 1\n"
            "symdiff S: count 3\n"
            "show S: count 3 inverse 0 universe 0 empty 0 keys 1 3 4\n"
            "intersect I: count 2\n"
            "show I: count 2 inverse 0 universe 0 empty 0 keys 1 3\n"
            "invert V: count 0\n"
            "add V: 0 count 1\n"
            "keysfile F: count 4\n"
            "show F: count 3 inverse 0 universe 0 empty 0 keys 2 4 9\n");
}

TEST(Libscript, FailuresStopWithAMessage) {
  TempDir dir("libscript-fail");
  // The bad key stands on the second line, so the message has to carry the line number 2 and not
  // just the file name.
  testsupport::write_file(dir / "bad.txt", "1\nx2\n");
  struct Case {
    std::string script, message;
  } cases[] = {
      {"count Q\n", "no list named Q"},
      {"keys A 1\nfrobnicate A\n", "no such operation frobnicate"},
      {"keysfile K bad.txt\n", "bad.txt:2: not a 32-bit integer"},
      {"sortfile bad.txt out.txt\n", "bad.txt:2: not a 32-bit integer"},
      {"sortfile missing.txt out.txt\n", "cannot read missing.txt"},
      {"keys A 1 2.5\n", "an integer expected"},
  };
  // The scripts share one directory, so a file written by an earlier case would still be there for
  // the check after the loop.
  for (const auto& c : cases) {
    auto r = libscript(dir, c.script);
    // Errors in the script or in its input files end the driver with 2; the tests further down
    // expect 3 when the map library itself stops the program.
    EXPECT_EQ(r.exit_code, 2) << c.script;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // Both sortfile cases name out.txt. A bad key or a missing input must stop the sort before an
  // output file is left behind.
  EXPECT_FALSE(fs::exists(dir / "out.txt"));
}

TEST(Libscript, SortfileMatchesSortAndLeavesNoFiles) {
  std::string sort = testsupport::tool_path("sort");
  // The comparison needs the system's sort, so without one the test is skipped and does not fail.
  if (sort.empty()) GTEST_SKIP() << "sort is absent";
  TempDir dir("libscript-sort");
  // The sort gets a TMPDIR of its own, apart from the script, the keys and the result, so that any
  // leftover run file can be seen by testing for an empty directory.
  TempDir tmp("libscript-runs");
  // A fixed seed gives the same keys on each run, since the output sequence of mt19937 is set by
  // the standard.
  std::mt19937 rng(3);
  std::ostringstream keys;
  // The cast turns the upper half of the generator's range into negative numbers, 4294967295 into
  // -1 for example, so both signs are sorted.
  for (int i = 0; i < kSortKeys; ++i) keys << static_cast<int32_t>(rng()) << "\n";
  testsupport::write_file(dir / "keys.txt", keys.str());
  auto r = libscript(dir, "sortfile keys.txt out.txt\n", {"TMPDIR=" + tmp.path().string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // rfind with position 0 is a test for a prefix: the number of keys read is fixed, while the
  // number of merges that follows is left open.
  EXPECT_EQ(r.out.rfind("sortfile: read " + std::to_string(kSortKeys) + " merges ", 0), 0u) << r.out;
  EXPECT_TRUE(fs::is_empty(tmp.path()));
  // The C locale keeps sort from reading the numbers by the rules of the user's language. Equal
  // keys have the same text here, so the order among duplicates cannot cause a difference.
  auto peer = testsupport::run({sort, "-n", (dir / "keys.txt").string()}, dir.path(), {"LC_ALL=C"});
  ASSERT_EQ(peer.exit_code, 0);
  // The strings are compared inside EXPECT_TRUE because EXPECT_EQ would print both of them, up to
  // a million lines each, on a mismatch.
  EXPECT_TRUE(peer.out == testsupport::read_file(dir / "out.txt")) << "the sorted keys differ from sort -n";
}

TEST(Libscript, BinselPrintsTheSelectedFeatures) {
  TempDir dir("libscript-bin");
  // The last two numbers of a LAB line are its coordinates: label 3 sits at 2 8, and the other two
  // at opposite corners of the bounds.
  testsupport::write_file(dir / "pts.txt", "COVERAGE\nLAB 1 0 0 0\nLAB 2 0 10 10\nLAB 3 0 2 8\nBND 0 0 10 10\n");
  std::string featfix = testsupport::bin("featfix").string();
  ASSERT_EQ(testsupport::run({featfix, "load", (dir / "pts.txt").string(), (dir / "pts").string()}, dir.path()).exit_code, 0);
  // The arguments are the coverage, the feature class and a box. With no index to consult, nothing
  // is selected and the bits stay all set, so a caller would still visit every feature.
  auto none = libscript(dir, "binsel pts 1 1 7 3 9\n");
  EXPECT_EQ(none.out, "binsel: selected 0 features 0 bits all\n");  // no index yet
  // The index is made between two runs of the same selection, so the change in the answer comes
  // from the index alone.
  const auto made = testsupport::run({featfix, "bin", (dir / "pts").string(), "1"}, dir.path());
  ASSERT_EQ(made.exit_code, 0);
  // It names the file it wrote.
  EXPECT_EQ(made.out, (dir / "pts" / "bin46").string() + "\n");
  EXPECT_TRUE(testsupport::fs::exists(dir / "pts" / "bin46"));
  auto r = libscript(dir, "binsel pts 1 1 7 3 9\nbinsel pts 1 -1 -1 11 11\nbinsel pts 6 0 0 10 10\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The box 1 7 3 9 holds just the point 2 8, so one of three features is selected and bit 3 is
  // set. The second box encloses all three points, which prints as "all". Class 6 has no features
  // here, and its bits are empty, unlike the "all" of a missing index.
  EXPECT_EQ(r.out,
            "binsel: selected 1 features 3 bits 3\n"
            "binsel: selected 3 features 3 bits all\n"
            "binsel: selected 0 features 0 bits\n");
  auto bad = testsupport::run({featfix, "bin", (dir / "pts").string(), "7"}, dir.path());
  // featfix reports a refused class with exit code 1 and keeps stdout empty, since stdout is where
  // it names the file it wrote.
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_NE(bad.err.find("bin indexes are written for classes 1, 2 and 3"), std::string::npos);
  EXPECT_EQ(bad.out, "");
}

}  // namespace

namespace {

TEST(Libscript, TilingSchemes) {
  TempDir dir("libscript");
  // The scheme is written below lib, so that directory is made before the driver runs.
  std::filesystem::create_directories(dir / "lib");
  auto r = libscript(dir,
                     "tiles default lib/tiles.ts 0 0 100 50 1\n"
                     "tiles lib/tiles.ts\n"
                     "tiles lib/tiles.ts 10 10 20 20\n"
                     "tiles lib/tiles.ts 40 10 60 20\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // One level cuts the extent 0 0 100 50 at x = 50 into two tiles, the right half being number 1.
  // A box within a single tile answers with that number negated: 10 10 20 20 lies in tile 2 and
  // gives -2. The box from x = 40 to 60 crosses the cut and gives the set 1 2.
  EXPECT_EQ(r.out,
            "tiles default: 0\n"
            "tiles lib/tiles.ts: tiles 2 levels 1\n"
            "  1 50 0 100 50 lib/tile_1\n"
            "  2 0 0 50 50 lib/tile_2\n"
            "tiles lib/tiles.ts: overlap -2\n"
            "tiles lib/tiles.ts: overlap set 1 2\n");
  r = libscript(dir, "tiles lib/none.ts\n");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("cannot read the tiling scheme lib/none.ts (2)"), std::string::npos) << r.err;
  // Level 22 is refused by the library itself, hence exit code 3, and no scheme file may be left
  // behind.
  r = libscript(dir, "tiles default lib/deep.ts 0 0 1 1 22\n");
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_NE(r.err.find("Illegal level."), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "lib" / "deep.ts"));
}

}  // namespace

#include "maplib/library_fixture.h"

namespace {

// The settings that point libscript at the fixture's libraries.
std::vector<std::string> library_settings(const libfix::Libraries& libs) {
  // Both paths lie in the fixture's temporary tree and reach the driver through its environment,
  // so the test process keeps its own settings.
  return {"QORLIBRARIES=" + (libs.root / "master").string(), "QORHOME=" + (libs.root / "home").string()};
}

TEST(Libscript, MapLibrariesNamesAndLocks) {
  libfix::Libraries libs;
  libs.plain({"lib1"}, "lib1", {"roads"});
  libs.tiled("db1", "lib2", {"roads", "rails"});
  std::vector<std::string> env = library_settings(libs);
  // The position of "peer" in the script matters: the lock before it meets no lock service and the
  // locks after it do, and the layer depots is known through the peer alone. The libraries are
  // closed last, one by name and then the rest.
  auto r = libscript(libs.root,
                     "libopn lib1 db1.lib2\n"
                     "libopn lib1\n"
                     "libprs .roads\n"
                     "libprs .rails\n"
                     "libful lib1.roads\n"
                     "libful db1.lib2.rails\n"
                     "libkind roads\n"
                     "libkind db1.lib2.roads\n"
                     "lock lib1.roads 1\n"
                     "peer db1 lib2\n"
                     "libprs db1.lib2.depots\n"
                     "libkind db1.lib2.depots\n"
                     "libsta db1.lib2.depots\n"
                     "libnxt\n"
                     "libnxt\n"
                     "libnxt\n"
                     "libend\n"
                     "libsta lib1.roads\n"
                     "libnxt 0 0\n"
                     "libnxt 0 0\n"
                     "libend\n"
                     "lock lib1.roads 1\n"
                     "lock .rails 2\n"
                     "unlock 3\n"
                     "unlock 1\n"
                     "libcls lib1\n"
                     "libprs .roads\n"
                     "libcls\n"
                     "libprs .roads\n",
                     env);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The layer roads is in both libraries, so ".roads" is ambiguous with -3 until lib1 is closed;
  // then it resolves to slot 2, which keeps its number. After the bare libcls nothing is open and
  // the status is -2. Channel 1 stands for no lock, so the peer's lock 2 is channel 3: "unlock 3"
  // releases lock 2 and "unlock 1" releases nothing. lib1 has no database, which leaves the
  // leading dot in ".LIB1.ROADS".
  EXPECT_EQ(r.out,
            "libopn lib1: status 0\n"
            "libopn lib1: status -3\n"
            "libprs .roads: status -3 slot 0 database  library  layer ROADS\n"
            "libprs .rails: status 0 slot 2 database DB1 library LIB2 layer RAILS\n"
            "libful lib1.roads: status 0 full .LIB1.ROADS\n"
            "libful db1.lib2.rails: status 0 full DB1.LIB2.RAILS\n"
            "libkind roads: kind 0\n"
            "libkind db1.lib2.roads: kind 2\n"
            "lock lib1.roads: channel 1\n"
            "peer db1: installed\n"
            "libprs db1.lib2.depots: status 2 slot 2 database DB1 library LIB2 layer DEPOTS\n"
            "libkind db1.lib2.depots: kind 3\n"
            "libsta db1.lib2.depots: status 0\n"
            "libnxt: DB1@LIB2@tavo!qor!DEPOTS#tile1\n"
            "libnxt: DB1@LIB2@tavo!qor!DEPOTS#tile2\n"
            "libnxt: end\n"
            "libend: done\n"
            "libsta lib1.roads: status 0\n"
            "libnxt 0: " + (libs.root / "lib1" / "t4" / "roads").string() + "\n"
            "libnxt 0: " + (libs.root / "lib1" / "t1" / "roads").string() + "\n"
            "libend: done\n"
            "lock lib1.roads: channel 2\n"
            "lock .rails: channel 3\n"
            "released lock 2\n"
            "unlock 3: done\n"
            "unlock 1: done\n"
            "libcls lib1: status 0\n"
            "libprs .roads: status 0 slot 2 database DB1 library LIB2 layer ROADS\n"
            "libcls: status 0\n"
            "libprs .roads: status -2 slot 0 database  library  layer ROADS\n");
  // These conditions are reported on stderr and as a status, and the script runs on to exit code
  // 0.
  EXPECT_NE(r.err.find("Library lib1 already set."), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Layer ROADS is not unique!"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Layer ROADS not found."), std::string::npos) << r.err;

  // An access code outside 1 and 2 is fatal in the library and gives exit code 3, whereas the
  // missing names below are caught by the driver with 2.
  auto bad = libscript(libs.root, "lock lib1.roads 3\n", env);
  EXPECT_EQ(bad.exit_code, 3);
  EXPECT_NE(bad.err.find("Invalid access code."), std::string::npos) << bad.err;
  bad = libscript(libs.root, "libopn\n", env);
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_NE(bad.err.find("libopn takes library names"), std::string::npos) << bad.err;
}

}  // namespace

namespace {

TEST(Libscript, CrossTileAndSelectionChannels) {
  libfix::Libraries libs;
  fs::path lib = libs.plain({"lib1"}, "lib1", {"roads"});
  // The table is loaded in a scratch directory and then moved over the fixture's own, so that the
  // layer has the item object__id which the script opens.
  libfix::load("TABLE ROADS.AAT\nITEM OBJECT__ID 8 12 6 0\nROW 1\n", lib / "scratch");
  // ROADS.AAT is a directory, and a rename onto a filled directory fails, so the old one is
  // removed first.
  fs::remove_all(lib / "roads" / "ROADS.AAT");
  fs::rename(lib / "scratch" / "ROADS.AAT", lib / "roads" / "ROADS.AAT");
  // The index file lies inside the table directory and so has to be written after the move. Its
  // three entries hold key 3 in tile 2 and key 5 in tiles 2 and 3.
  libfix::write_index(lib / "roads" / "ROADS.AAT" / "x1.idx", 6, 1, {{3, "", 2}, {5, "", 2}, {5, "", 3}});
  std::vector<std::string> env = library_settings(libs);
  auto r = libscript(libs.root,
                     "libopn lib1\n"
                     "cti open lib1.roads 2 object__id\n"
                     "cti all 1\n"
                     "cti tile 1\n"
                     "cti close 1\n"
                     "lsl create .lib1.roads 2 0\n"
                     "lsl count 0\n"
                     "lsl universe 0\n"
                     "lsl tiles 0\n",
                     env);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The selection counts distinct keys and tiles: three index entries give the 2 keys 3 and 5 in
  // tiles 2 and 3. "cti tile" needs a running layer scan, and without one it answers -2 with a
  // message. The first cti channel is 1, the first lsl channel 0.
  EXPECT_EQ(r.out,
            "libopn lib1: status 0\n"
            "cti open: channel 1\n"
            "cti all: entries\n  3 - 2\n  5 - 2\n  5 - 3\n"
            "cti tile: status -2\n"
            "cti close: done\n"
            "lsl create: channel 0\n"
            "lsl count: 2\n"
            "lsl universe: keys 3 5\n"
            "lsl tiles: tiles 2 3\n");
  EXPECT_NE(r.err.find("Layer mapsection scan is not active."), std::string::npos) << r.err;
}

}  // namespace
