// Selection channels of library layers over a plain library whose layer has
// a cross-tile OBJECT__ID index: universes, exclusions, keys to feature
// numbers and back, tiles of keys, clones and the failures.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "maplib/core/cross_tile.h"
#include "maplib/core/key_lists.h"
#include "maplib/core/libraries.h"
#include "maplib/library_fixture.h"
#include "maplib/scans/selection_channels.h"
#include "support/capture.h"
#include "vkbase/bitsets.h"

namespace {

namespace fs = std::filesystem;

// A numeric index file of (key, number) entries in key order.
void write_index(const fs::path& file, const std::vector<std::pair<double, int>>& entries) {
  std::vector<libfix::IndexEntry> e;
  for (const auto& [key, value] : entries) e.push_back({key, "", value});
  libfix::write_index(file, 6, 1, e);
}

// Arcs of the layer with their object ids, and the index of them when asked.
void arcs_with_ids(const fs::path& cover, const std::vector<int>& ids, bool indexed) {
  std::string text = "COVERAGE\nARC 1 0 0 0 0\n0 0\n1 1\nEND\nTABLE .AAT\nITEM OBJECT__ID 8 12 6 0\n";
  std::vector<std::pair<double, int>> entries;
  for (size_t k = 0; k < ids.size(); ++k) {
    text += "ROW " + std::to_string(ids[k]) + "\n";
    entries.push_back({ids[k], static_cast<int>(k) + 1});
  }
  fs::remove_all(cover);
  fs::create_directories(cover.parent_path());
  libfix::load(text, cover);
  if (indexed) write_index(cover / "ROADS.AAT" / "x1.idx", entries);
}

std::vector<int> keys(int list) {
  std::vector<int> out;
  if (KEYLIST_Open(list) != 0) return out;
  int32_t k = 0;
  while (KEYLIST_Next(list, k) == 0) out.push_back(k);
  KEYLIST_Close(list);
  return out;
}

std::vector<int> bits(int b) {
  std::vector<int> out;
  for (int n = BITNXT(b, 1); n > 0; n = BITNXT(b, n + 1)) out.push_back(n);
  return out;
}

void no_pause(int) {}

class Channels : public testing::Test {
 protected:
  void SetUp() override {
    LIBINI();
    cti_set_pause(no_pause);
    lib = libs.plain({"lib1"}, "lib1", {"roads", "rails"});
    arcs_with_ids(lib / "roads", {1}, false);
    // Key 5 lies in both tiles (INDEX records 2 and 3).
    write_index(lib / "roads" / "ROADS.AAT" / "x1.idx", {{3, 2}, {5, 2}, {5, 3}, {9, 3}});
    arcs_with_ids(lib / "t4" / "roads", {3, 5}, true);
    arcs_with_ids(lib / "t1" / "roads", {5, 9}, true);
    int st = 0;
    LIBOPN("lib1", 4, 1, st);
    ASSERT_EQ(st, 0);
  }
  void TearDown() override {
    lsl_clear_channels();
    lsl_new_channels_empty() = false;
    cti_set_pause(nullptr);
    LIBEND();
    LIBFIN();
  }
  // The scan on the n-th tile of the layer.
  void scan_to(int n) {
    int st = 0;
    LIBSTA("lib1.roads", 10, st);
    ASSERT_EQ(st, 0);
    char path[256];
    for (int k = 0; k < n; ++k) LIBNEXT(path, sizeof path, st);
  }
  libfix::Libraries libs;
  fs::path lib;
};

TEST_F(Channels, UniversesAndExclusions) {
  int ch = S_LSL_Create(".LIB1.roads", 2, "", 7, -1);
  ASSERT_EQ(ch, 0);
  lsl_channel& c = *lsl_record(ch);
  EXPECT_EQ(c.key, ".lib1.roads");
  EXPECT_EQ(c.count, -1);
  EXPECT_EQ(c.cross_tile, 1);
  EXPECT_EQ(S_LSL_CountUniverseSet(ch, 0), 3);  // key 5 once, though in two tiles
  EXPECT_EQ(S_LSL_GetUniverseSet(ch, 0), 0);
  EXPECT_EQ(keys(c.keylist), (std::vector<int>{3, 5, 9}));

  // Everything but key 3: the keys above it come back too.
  KEYLIST_Empty(c.keylist);
  KEYLIST_AddKey(c.keylist, 3);
  KEYLIST_Inverse(c.keylist);
  c.count = KEYLIST_Count(c.keylist);
  EXPECT_EQ(c.count, -2);
  EXPECT_EQ(S_LSL_GetInverseSet(ch, 0), 0);
  EXPECT_EQ(keys(c.keylist), (std::vector<int>{5, 9}));

  // An open channel is used as it stands and left open.
  int cti = ctiopnC(".lib1.roads", 2, "", "object__id", 3, -1);
  ASSERT_GT(cti, 0);
  EXPECT_EQ(S_LSL_CountUniverseSet(ch, cti), 3);
  EXPECT_EQ(ctitopC(cti), 0);
  cticlsC(cti);
}

TEST_F(Channels, KeysAndFeatureNumbersOfTheCurrentTile) {
  int ch = S_LSL_Create(".lib1.roads", 2, "", 7, -1);
  lsl_channel& c = *lsl_record(ch);
  int b = 0, st = 0;
  BITCRE(b, st);
  scan_to(1);
  EXPECT_EQ(S_LSL_Keys2FID(ch, 0, b, c.keylist), 0);  // everything: every feature
  EXPECT_EQ(bits(b), (std::vector<int>{1, 2}));
  BITCLR(b);
  KEYLIST_Empty(c.keylist);
  KEYLIST_AddKey(c.keylist, 5);
  c.count = 1;
  EXPECT_EQ(S_LSL_Keys2FID(ch, 0, b, c.keylist), 0);
  EXPECT_EQ(bits(b), std::vector<int>{2});
  LIBEND();
  scan_to(2);
  BITCLR(b);
  EXPECT_EQ(S_LSL_Keys2FID(ch, 0, b, c.keylist), 0);  // key 5 is feature 1 of this tile
  EXPECT_EQ(bits(b), std::vector<int>{1});
  BITCLR(b);
  BITSET(b, 2, 1);
  int added = KEYLIST_Create();
  EXPECT_EQ(S_LSL_FID2Keys(ch, 0, b, 1, 2, added), 0);
  EXPECT_EQ(keys(added), std::vector<int>{9});
  KEYLIST_Destroy(added);
  BITCLS(b);

  int tiles = S_LSL_GetTiles(ch, 0, 1, c.keylist);
  ASSERT_GT(tiles, 0);
  EXPECT_EQ(bits(tiles), (std::vector<int>{2, 3}));
  BITCLS(tiles);
  tiles = S_LSL_GetTiles(ch, 0, -1, c.keylist);
  EXPECT_EQ(bits(tiles), (std::vector<int>{2, 3}));
  BITCLS(tiles);
}

TEST_F(Channels, ChannelsWithoutAnIndexAndClones) {
  Capture cap;
  int rails = S_LSL_Create(".lib1.rails", 2, "", 7, -1);
  EXPECT_EQ(lsl_record(rails)->cross_tile, 1);  // class 2 asks nothing
  int tiles = S_LSL_GetTiles(rails, 0, 0, lsl_record(rails)->keylist);
  EXPECT_GT(tiles, 0);  // count 0: an empty bitmap, no index needed
  EXPECT_EQ(bits(tiles), std::vector<int>{});
  BITCLS(tiles);
  EXPECT_EQ(S_LSL_CountUniverseSet(rails, 0), -1);
  EXPECT_TRUE(cap.has("OBJECT__ID cross-tile index not open.")) << cap.all();
  int points = S_LSL_Create(".lib1.rails", 1, "", 7, -1);
  EXPECT_EQ(lsl_record(points)->cross_tile, 0);
  EXPECT_TRUE(cap.has("OBJECT__ID cross-tile index not found for layer .lib1.rails for point feature class."))
      << cap.all();
  int idx = S_LSL_Create("db.lib.roads.index", 2, " x", 7, -1);
  EXPECT_EQ(lsl_record(idx)->cross_tile, 0);
  EXPECT_EQ(lsl_record(idx)->subclass, "");

  EXPECT_EQ(S_LSL_Find(".LIB1.RAILS", 2, nullptr, 7), rails);
  EXPECT_EQ(S_LSL_Find(".lib1.rails", 2, "", 8), -1);
  EXPECT_EQ(S_LSL_Clone(rails, 7), -1);
  EXPECT_TRUE(cap.has("Unable to copy selection. Destination already exists.")) << cap.all();
  int copy = S_LSL_Clone(rails, LSL_REFERENCE_STATE);
  ASSERT_GE(copy, 0);
  EXPECT_EQ(lsl_record(copy)->count, -1);
  EXPECT_EQ(lsl_record(copy)->state, LSL_REFERENCE_STATE);
  lsl_record(rails)->reference = copy;
  EXPECT_EQ(S_LSL_Destroy(rails), 0);
  EXPECT_EQ(lsl_record(copy), nullptr);  // the reference copy went with it

  lsl_new_channels_empty() = true;
  int empty = S_LSL_Create(".lib1.roads", 3, "", 7, -1);
  EXPECT_EQ(lsl_record(empty)->count, 0);
  EXPECT_EXIT((mes_set_sink(nullptr), S_LSL_Destroy(-1)), testing::ExitedWithCode(3),
              "Invalid channel number: -1.");
  EXPECT_EXIT((mes_set_sink(nullptr), S_LSL_CountUniverseSet(99, 0)), testing::ExitedWithCode(3),
              "Bad channel: 99.");
}

}  // namespace

namespace {

TEST_F(Channels, KeysOfChosenTilesOfATiledLibrary) {
  fs::path tiled = libs.tiled("db1", "lib2", {"roads"});
  arcs_with_ids(tiled / "roads", {1}, false);
  // INDEX record 2 is tile 4, record 3 tile 1.
  write_index(tiled / "roads" / "ROADS.AAT" / "x1.idx", {{4, 2}, {6, 2}, {6, 3}, {8, 3}});
  arcs_with_ids(tiled / "tile_1" / "roads", {6, 8}, true);
  arcs_with_ids(tiled / "tile_4" / "roads", {4, 6}, true);
  int st = 0;
  LIBOPN("db1.lib2", 8, 1, st);
  ASSERT_EQ(st, 0);
  int ch = S_LSL_Create("db1.lib2.roads", 2, "", 7, -1);
  ASSERT_GE(ch, 0);
  int list = KEYLIST_Create();
  EXPECT_EQ(S_LSL_GetAllKeysInTile(ch, 0, list, 4), 0);  // one tile, read from its own index
  EXPECT_EQ(keys(list), (std::vector<int>{4, 6}));
  KEYLIST_Empty(list);
  int tiles = 0;
  BITCRE(tiles, st);
  BITSET(tiles, 1, 1);
  BITSET(tiles, 4, 1);
  EXPECT_EQ(S_LSL_GetAllKeysInTile(ch, 0, list, -tiles), 0);  // half the tiles: one pass over the layer
  EXPECT_EQ(keys(list), (std::vector<int>{4, 6, 8}));
  BITCLS(tiles);
  Capture cap;
  EXPECT_EQ(S_LSL_GetAllKeysInTile(ch, 0, list, 2), -1);  // a tile without the layer's coverage
  EXPECT_TRUE(cap.has("Unable to access mapsection: " + (tiled / "tile_2" / "roads").string() + ".")) << cap.all();
  EXPECT_EQ(S_LSL_GetAllKeysInTile(ch, 0, list, 0), -1);
  EXPECT_TRUE(cap.has("Layer scan is not open.")) << cap.all();
  KEYLIST_Destroy(list);
}

}  // namespace
