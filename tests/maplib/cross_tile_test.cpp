// Cross-tile index channels over library fixtures: the layer index, the
// mapsection index following a library scan or a forced tile, tile numbers
// of tiled libraries, and the failures.
#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "maplib/core/cross_tile.h"
#include "maplib/core/libraries.h"
#include "maplib/library_fixture.h"
#include "support/capture.h"
#include "vkbase/bitsets.h"

namespace {

namespace fs = std::filesystem;

// An index file of a character item: entries of a key and a number.
void write_index(const fs::path& file, int width, const std::vector<std::pair<std::string, int>>& entries) {
  // The key is text, so the numeric part of each entry stays 0. Entries are written in the order
  // given, so callers pass them already sorted by key.
  std::vector<libfix::IndexEntry> e;
  for (const auto& [key, value] : entries) e.push_back({0, key, value});
  libfix::write_index(file, 2, width, e);
}

// Arcs of a layer with a character item NAME (item 1) and its index.
void named_arcs(const fs::path& cover, const std::vector<std::string>& names, bool indexed) {
  std::string text = "COVERAGE\nARC 1 0 0 0 0\n0 0\n1 1\nEND\nTABLE .AAT\nITEM NAME 8 8 2 0\nITEM ID 4 5 5 0\n";
  std::vector<std::pair<std::string, int>> entries;
  for (size_t k = 0; k < names.size(); ++k) {
    text += "ROW " + names[k] + "|" + std::to_string(k + 1) + "\n";
    entries.push_back({names[k], static_cast<int>(k) + 1});
  }
  // Clearing the directory also removes any index in it, so a layer index has to be written after
  // this call, as SetUp does.
  fs::remove_all(cover);
  fs::create_directories(cover.parent_path());
  libfix::load(text, cover);
  // Pairs sort by key, then by record number: names SIDE, MAIN become MAIN:2, SIDE:1.
  std::sort(entries.begin(), entries.end());
  std::string table = "ROADS.AAT";
  if (indexed) write_index(cover / table / "x1.idx", 8, entries);
}

// One index entry as a test sees it. Equality lets whole vectors be compared, and the stream
// operator makes a failed comparison print as key:value.
struct Entry {
  std::string key;
  int value;
  bool operator==(const Entry&) const = default;
  friend std::ostream& operator<<(std::ostream& o, const Entry& e) { return o << e.key << ":" << e.value; }
};

// Reads from the channel's present position to the end, so the result depends on the seek or
// rewind before it. A second call needs a new CTITOP or CTITOPMS first.
std::vector<Entry> entries(int channel, bool mapsection) {
  std::vector<Entry> out;
  double v = 0;
  char key[8];
  int rec = 0, st = 0;
  // The bound keeps a channel that never reports its end from hanging the test; the fixtures hold
  // far fewer than 20 entries.
  for (int guard = 0; guard < 20; ++guard) {
    if (mapsection)
      CTINEXTMS(channel, v, key, sizeof key, rec, st);
    else
      CTINEXT(channel, v, key, sizeof key, rec, st);
    if (st != 0) break;
    // The key comes back blank-padded without a terminator, so its length is given. For an
    // all-blank key, npos + 1 wraps to 0 and the whole string is erased.
    std::string k(key, sizeof key);
    k.erase(k.find_last_not_of(' ') + 1);
    out.push_back({k, rec});
  }
  return out;
}

// Gives the channel number, which is positive, or the negative status if the open fails, so one
// integer serves both checks. The starting -9 shows up if the call leaves the status unset.
int open_channel(const std::string& layer, const char* item, int access = 1, int* status = nullptr) {
  int channel = 0, st = -9;
  CTIOPN(layer.c_str(), static_cast<int>(layer.size()), 2, "", 0, item, static_cast<int>(std::strlen(item)), access,
         0, channel, st);
  if (status) *status = st;
  return st == 0 ? channel : st;
}

int exists(const std::string& layer, const char* item, int cls = 2) {
  int r = -9;
  CTIEXI(layer.c_str(), static_cast<int>(layer.size()), cls, "", 0, item, static_cast<int>(std::strlen(item)), r);
  return r;
}

// Counts waits between open attempts. It stands outside the fixture because the hook is a plain
// function without access to a test object, so each test resets it before counting.
int pauses = 0;
void count_pause(int) { ++pauses; }

class CrossTile : public testing::Test {
 protected:
  void SetUp() override {
    LIBINI();
    lib = libs.plain({"lib1"}, "lib1", {"roads"});
    named_arcs(lib / "roads", {"x"}, false);
    // The layer index: MAIN in tiles (INDEX records) 2 and 3, SIDE in 3.
    write_index(lib / "roads" / "ROADS.AAT" / "x1.idx", 8, {{"MAIN", 2}, {"MAIN", 3}, {"SIDE", 3}});
    // This is the first tile of the scan and INDEX record 2; t1 follows as record 3. Only t4 gets
    // its own index, so t1 serves the failure case.
    named_arcs(lib / "t4" / "roads", {"MAIN", "SIDE"}, true);
    named_arcs(lib / "t1" / "roads", {"MAIN", "MAIN"}, false);
    int st = 0;
    LIBOPN("lib1", 4, 1, st);
    ASSERT_EQ(st, 0);
  }
  void TearDown() override {
    // The hook outlives a test, so it is removed here before the next one opens a channel.
    cti_set_pause(nullptr);
    LIBEND();
    LIBFIN();
  }
  libfix::Libraries libs;
  fs::path lib;
};

TEST_F(CrossTile, LayerIndexAndTheTilesOfAScan) {
  Capture cap;
  EXPECT_EQ(exists("lib1.roads", "NAME"), 1);
  // ID is an item of the table and still fails with -5, while the unknown NOPE gives -4.
  EXPECT_EQ(exists("lib1.roads", "ID"), -5);
  EXPECT_TRUE(cap.has("Illegal index item!")) << cap.all();
  EXPECT_EQ(exists("lib1.roads", "NOPE"), -4);
  EXPECT_EQ(exists("lib1.roads", "NAME", 3), -3);
  EXPECT_EQ(exists("lib1.INDEX", "NAME"), 0);
  EXPECT_EQ(exists("roads", "NAME"), -1);
  EXPECT_TRUE(cap.has("Layer ROADS not found.")) << cap.all();

  int ch = open_channel("lib1.roads", "name");
  ASSERT_EQ(ch, 1);
  int st = 0;
  CTISEEK(ch, 0, "SIDE", 4, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(entries(ch, false), (std::vector<Entry>{{"SIDE", 3}}));
  // The reads above ran to the end, so the channel must be rewound before the full list can be
  // read.
  CTITOP(ch, st);
  EXPECT_EQ(entries(ch, false), (std::vector<Entry>{{"MAIN", 2}, {"MAIN", 3}, {"SIDE", 3}}));

  CTITOPMS(ch, st);
  EXPECT_EQ(st, -2);
  EXPECT_TRUE(cap.has("Layer mapsection scan is not active.")) << cap.all();

  // The plain library's channel follows its scan.
  LIBSTA("lib1.roads", 10, st);
  ASSERT_EQ(st, 0);
  char path[256];
  LIBNEXT(path, sizeof path, st);
  CTISEEKMS(ch, 0, "SIDE", 4, st);
  EXPECT_EQ(st, 0);
  // Mapsection values are row numbers in the tile's own table, not tiles: SIDE is row 2 of t4,
  // though the layer index gives 3 for it.
  EXPECT_EQ(entries(ch, true), (std::vector<Entry>{{"SIDE", 2}}));
  int cursor = ctisys(ch).mapsection_index, count = 0;
  CTITOPMS(ch, st);
  EXPECT_EQ(ctisys(ch).mapsection_index, cursor);  // the same tile: nothing reopened
  CTINRECSMS(ch, count);
  EXPECT_EQ(count, 2);
  LIBNEXT(path, sizeof path, st);
  CTITOPMS(ch, st);  // no index in this tile
  EXPECT_EQ(st, -6);
  EXPECT_TRUE(cap.has("Unable to open Cross-tile index for mapsection " + (lib / "t1" / "roads").string() + "."))
      << cap.all();
  LIBNEXT(path, sizeof path, st);
  CTITOPMS(ch, st);
  EXPECT_EQ(st, -2);
  EXPECT_TRUE(cap.has("End of layer mapsection scan.")) << cap.all();
  LIBEND();

  // A forced polygon tile whose one-record table has no index.
  libfix::load("COVERAGE\nBND 0 0 1 1\nTABLE .PAT\nITEM NAME 8 8 2 0\nROW one\n", lib / "single");
  int cls3 = 0, st3 = 0;
  CTIOPN("lib1.roads", 10, 2, "", 0, "NAME", 4, 1, 0, cls3, st3);
  ASSERT_EQ(st3, 0);
  // The layer has no polygon class to open, as the -3 above shows, so the channel is opened on
  // arcs and its class switched by hand. The forced tile is then looked up by its .PAT table.
  ctisys(cls3).cls = 3;
  std::string single = (lib / "single").string();
  CTIFORCEMS(cls3, single.c_str(), static_cast<int>(single.size()), st);
  // A table of one record is accepted without an index, unlike the two-row table of t1, which gave
  // -6.
  EXPECT_EQ(st, 0);
  CTISEEKMS(cls3, 0, "one", 3, st);
  EXPECT_EQ(st, -1);
  EXPECT_EQ(entries(cls3, true), std::vector<Entry>{});
  // An empty path lifts the forced tile. LIBEND has already ended the scan, so no tile is left to
  // follow and the rewind gives -2.
  CTIFORCEMS(cls3, "", 0, st);
  CTITOPMS(cls3, st);
  EXPECT_EQ(st, -2);
  CTICLS(cls3);
  CTICLS(ch);
  CTITOP(ch, st);
  EXPECT_EQ(st, -1);
  EXPECT_TRUE(cap.has("CTI channel not open.")) << cap.all();
}

TEST_F(CrossTile, ReadersRetryTheOpen) {
  fs::remove(lib / "roads" / "ROADS.AAT" / "x1.idx");
  cti_set_pause(count_pause);
  pauses = 0;
  Capture cap;
  int st = 0;
  EXPECT_EQ(open_channel("lib1.roads", "NAME", 1, &st), -1);
  // The hook stands in for the real wait, so the test runs quickly; 59 pauses fit 60 attempts with
  // none after the last.
  EXPECT_EQ(pauses, 59);
  EXPECT_TRUE(cap.has("Unable to open Cross-tile index for layer .LIB1.ROADS.")) << cap.all();
  pauses = 0;
  EXPECT_EQ(open_channel("lib1.roads", "NAME", 2, &st), -1);  // a writer tries once
  EXPECT_EQ(pauses, 0);
  // A failed open must release its slot, or repeated failures would use up the channels.
  EXPECT_EQ(ctisys(1).in_use, false);
  EXPECT_EQ(open_channel("lib1.INDEX", "NAME"), -1);
  EXPECT_EQ(open_channel("lib9.roads", "NAME"), -2);
  // The exit check matches the child's standard error, so the sink set by the capture is removed
  // inside the tested statement.
  EXPECT_EXIT((mes_set_sink(nullptr), open_channel("lib1.roads", "NAME", 5)), testing::ExitedWithCode(3),
              "Invalid access code.");
  EXPECT_EXIT((mes_set_sink(nullptr), CTICLS(11)), testing::ExitedWithCode(3), "Invalid channel number.");
}

TEST_F(CrossTile, TiledLibrariesAnswerTileNumbers) {
  fs::path tiled = libs.tiled("db1", "lib2", {"roads"});
  named_arcs(tiled / "roads", {"x"}, false);
  // INDEX record 2 is tile 4, record 3 tile 1.
  write_index(tiled / "roads" / "ROADS.AAT" / "x1.idx", 8, {{"MAIN", 2}, {"SIDE", 3}});
  int st = 0;
  LIBOPN("db1.lib2", 8, 1, st);
  ASSERT_EQ(st, 0);
  int ch = open_channel("db1.lib2.roads", "NAME");
  ASSERT_GT(ch, 0);
  // The same kind of entry that a plain library returns as stored is translated here from INDEX
  // record to tile number: 2 becomes 4 and 3 becomes 1.
  EXPECT_EQ(entries(ch, false), (std::vector<Entry>{{"MAIN", 4}, {"SIDE", 1}}));
  // The scan of a tiled library has the channel's full name.
  named_arcs(tiled / "tile_1" / "roads", {"SIDE"}, true);
  LIBSTA("db1.lib2.roads", 14, st);
  char path[256];
  LIBNEXT(path, sizeof path, st);
  CTITOPMS(ch, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(entries(ch, true), (std::vector<Entry>{{"SIDE", 1}}));
}

}  // namespace

namespace {

TEST_F(CrossTile, KeyValuesPreSelectTheirTiles) {
  libfix::load("TABLE KEYS\nITEM NAME 8 8 2 0\nROW SIDE\nROW MAIN\nROW NONE\n", lib / "keys");
  int table = 0, nrec = 0, st = 0;
  tavinf defs;
  std::string dir = (lib / "keys").string();
  TAVOPN("KEYS", 4, dir.c_str(), static_cast<int>(dir.size()), "", 0, 1, table, nrec, defs, st);
  ASSERT_EQ(st, 0);
  int keys = 0;
  BITCRE(keys, st);
  // Bits 1 and 3 choose the rows SIDE and NONE. MAIN stays out, since it would select both tiles,
  // and NONE shows that a key without an entry does no harm.
  BITSET(keys, 1, 1);
  BITSET(keys, 3, 1);
  LIBSTA("lib1.roads", 10, st);
  ASSERT_EQ(st, 0);
  // The selection applies to the scan in progress, so it follows LIBSTA and comes before the first
  // LIBNEXT.
  LIBKYS(2, "", 0, "NAME", 4, table, "NAME", 4, keys, st);
  EXPECT_EQ(st, 0);
  std::vector<int> chosen;
  char path[256];
  // Unselected tiles are still visited; QLIBSL tells for each whether it was chosen, giving 0 for
  // t4 and 1 for t1.
  for (LIBNEXT(path, sizeof path, st); st == 0; LIBNEXT(path, sizeof path, st)) chosen.push_back(QLIBSL());
  EXPECT_EQ(chosen, (std::vector<int>{0, 1}));  // SIDE lies in the second tile only
  Capture cap;
  // The status tells which side failed: -2 for the layer's item, -3 for the key table's item, -1
  // for the feature class.
  LIBKYS(2, "", 0, "NOPE", 4, table, "NAME", 4, keys, st);
  EXPECT_EQ(st, -2);
  LIBKYS(2, "", 0, "NAME", 4, table, "NOPE", 4, keys, st);
  EXPECT_EQ(st, -3);
  LIBKYS(3, "", 0, "NAME", 4, table, "NAME", 4, keys, st);
  EXPECT_EQ(st, -1);
  EXPECT_TRUE(cap.has("No such feature class in this layer.")) << cap.all();
  BITCLS(keys);
  TAVCLS(table);
}

}  // namespace
