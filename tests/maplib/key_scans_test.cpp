// Key scans and feature-id scans over a tiled library layer whose key 7
// lies in three tiles, over a plain coverage, and their failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "maplib/core/cross_tile.h"
#include "maplib/library/hidden_items.h"
#include "maplib/core/key_lists.h"
#include "maplib/scans/key_scans.h"
#include "maplib/scans/layer_scan.h"
#include "maplib/core/libraries.h"
#include "maplib/library/mirren.h"
#include "maplib/library/selection.h"
#include "maplib/scans/selection_channels.h"
#include "maplib/tiled_layers.h"
#include "support/test_support.h"
#include "vkbase/calltable.h"
#include "host/placeholders.h"

namespace {

namespace fs = std::filesystem;

// Key 7 is feature 2 of tile 1, feature 1 of tile 2 and feature 2 of tile 3;
// key 3 is feature 2 of tile 2.
const libfix::Tiles kTiles = {
    {{1, 0}, {7, 0}, {2, 0}},
    {{7, 0}, {3, 0}},
    {{4, 0}, {7, 0}},
    {{5, 0}},
};
constexpr const char* kLayer = "db1.lib2.roads";


struct Got {
  int status, fid, key, newtile;
  std::string tile;  // "tile_N", or the full name outside a library
  bool operator==(const Got&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Got& g) {
  return o << "{" << g.status << ", " << g.fid << ", " << g.key << ", " << g.newtile << ", " << g.tile << "}";
}

class KeyScans : public testing::Test {
 protected:
  void SetUp() override {
    libfix::start_layer_scans();
    lib = libfix::make_tiled_layers(libs, "db1", "lib2", {"roads"}, kTiles);
    int st = 0;
    LIBOPN("db1.lib2", 8, 1, st);
    ASSERT_EQ(st, 0);
  }
  void TearDown() override {
    cti_set_pause(nullptr);
    lslfinC();
    SELEND();
  }
  // Count code: the number of keys, or -(n + 1) for all but n keys.
  void set_keys(const std::vector<int>& keys, bool inverse = false) {
    int list = KEYLIST_Create();
    for (int k : keys) KEYLIST_AddKey(list, k);
    if (inverse) KEYLIST_Inverse(list);
    ASSERT_EQ(lslsetkeysC(kLayer, 2, "", valselC(4), list, KEYLIST_Count(list)), 0);
    KEYLIST_Destroy(list);
  }
  // Every result of a scan up to its end (100 included).
  std::vector<Got> scan(int option, const char* name = kLayer, int cls = 2) {
    int ch = lslfidstaC(name, cls, "", valselC(4), option);
    EXPECT_GT(ch, 0);
    std::vector<Got> out;
    for (int guard = 0; ch > 0 && guard < 50; ++guard) {
      int fid = -9, key = -9, nt = -9;
      char tile[257];
      int r = lslfidnxtC(ch, &fid, &key, &nt, tile);
      std::string t = tile;
      if (size_t p = t.find("tile_"); p != std::string::npos) t = t.substr(p, 6);
      if (kind_of_scan == 4 && !hidenv().on) t += " hidden items not switched on";
      out.push_back({r, fid, key, nt, t});
      if (r != 0 && r != 1) break;
    }
    if (ch > 0) lslfidendC(ch);
    return out;
  }
  libfix::Libraries libs;
  fs::path lib;
  int kind_of_scan = 4;  // scans of indexed layers switch the hidden items on
};

const Got kEnd{100, 0, 0, 0, ""};

TEST_F(KeyScans, EveryPieceOrTheFirstPieceOfEachKey) {
  set_keys({7, 3});
  EXPECT_EQ(scan(1), (std::vector<Got>{{0, 2, 3, 1, "tile_2"},
                                       {0, 2, 7, 1, "tile_1"},
                                       {1, 1, 7, 1, "tile_2"},
                                       {1, 2, 7, 1, "tile_3"},
                                       kEnd}));
  EXPECT_EQ(scan(2), (std::vector<Got>{{0, 2, 3, 1, "tile_2"}, {0, 2, 7, 1, "tile_1"}, kEnd}));
  // All keys, and all but key 7, walk the layer's index in key order.
  set_keys({}, false);
  lsl_record(S_LSL_Find(kLayer, 2, "", 0))->count = 0;
  EXPECT_EQ(scan(1), (std::vector<Got>{kEnd}));
  set_keys({7}, true);
  EXPECT_EQ(scan(2), (std::vector<Got>{{0, 1, 1, 1, "tile_1"},
                                       {0, 3, 2, 0, "tile_1"},
                                       {0, 2, 3, 1, "tile_2"},
                                       {0, 1, 4, 1, "tile_3"},
                                       {0, 1, 5, 1, "tile_4"},
                                       kEnd}));
}

TEST_F(KeyScans, TileByTileEachKeyInTheFirstTileHoldingIt) {
  set_keys({7, 3, 5});
  EXPECT_EQ(scan(3), (std::vector<Got>{{0, 2, 0, 1, "tile_1"},
                                       {0, 2, 0, 1, "tile_2"},
                                       {0, 1, 0, 1, "tile_4"},
                                       kEnd}));
  EXPECT_EQ(scan(4), (std::vector<Got>{{0, 2, 7, 1, "tile_1"},
                                       {0, 2, 3, 1, "tile_2"},
                                       {0, 1, 5, 1, "tile_4"},
                                       kEnd}));
  // The channel keeps its own list of all keys while the scan works on
  // the explicit one.
  lsl_record(S_LSL_Find(kLayer, 2, "", 0))->count = -1;
  KEYLIST_Universe(lsl_record(S_LSL_Find(kLayer, 2, "", 0))->keylist);
  EXPECT_EQ(scan(4).size(), 7u);
  EXPECT_EQ(lsl_record(S_LSL_Find(kLayer, 2, "", 0))->count, -1);
}

TEST_F(KeyScans, LayersWithoutIndexAndSingleTables) {
  // A library without database: tile by tile, every feature of a tile
  // without a selected set counted through.
  fs::path plain = libs.plain({"lib1"}, "lib1", {"roads"});
  int st = 0;
  LIBOPN("lib1", 4, 1, st);
  ASSERT_EQ(st, 0);
  kind_of_scan = 3;
  const std::string t4 = (plain / "t4" / "roads").string(), t1 = (plain / "t1" / "roads").string();
  EXPECT_EQ(scan(1, "lib1.roads"), (std::vector<Got>{{0, 1, 1, 1, t4}, {0, 1, 1, 1, t1}, kEnd}));
  // Nodes of the indexed layer have no cross-tile index.
  EXPECT_EQ(lslkeyopenC(kLayer, 4, "", 0), -4);

  // A single table with its object id table: keys 30, 10, 20, 10 in
  // records 1 to 4.
  const std::string table = libfix::make_parcels(libs);
  libfix::TableLocks locks;
  mirren_lock_service(&locks);
  kind_of_scan = 7;
  auto scan_table = [&](int option) {
    auto r = scan(option, table.c_str(), 0);
    for (Got& g : r) g.tile = g.tile == table ? "T" : g.tile;
    return r;
  };
  EXPECT_EQ(scan_table(1), (std::vector<Got>{{0, 2, 10, 1, "T"}, {1, 4, 10, 0, "T"}, {0, 3, 20, 0, "T"},
                                             {0, 1, 30, 0, "T"}, kEnd}));
  int list = KEYLIST_Create();
  KEYLIST_AddKey(list, 30);
  KEYLIST_AddKey(list, 10);
  ASSERT_EQ(lslsetkeysC(table.c_str(), 0, "", 0, list, 2), 0);
  KEYLIST_Destroy(list);
  EXPECT_EQ(scan_table(2), (std::vector<Got>{{0, 2, 10, 1, "T"}, {0, 1, 30, 0, "T"}, kEnd}));
  EXPECT_EQ(scan_table(3), (std::vector<Got>{{0, 1, 0, 1, "T"}, {0, 2, 0, 0, "T"}, kEnd}));
  EXPECT_EQ(scan_table(4), (std::vector<Got>{{0, 1, 30, 1, "T"}, {0, 2, 10, 0, "T"}, kEnd}));
  EXPECT_EQ(locks.held, 0);  // every scan's table lock was released
  mirren_lock_service(nullptr);
}

TEST_F(KeyScans, KeysOfAChannelAndOfTheClassicSet) {
  int ch = lslkeyopenC(kLayer, 2, "", 0);
  ASSERT_GE(ch, 2);
  lsl_channel& c = *lsl_record(ch - 2);
  EXPECT_EQ(c.count, -1);
  std::vector<int> keys;
  int key = 0;
  while (lslkeynxtC(ch, &key) == 0) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<int>{1, 2, 3, 4, 5, 7}));
  EXPECT_EQ(c.count, 6);
  EXPECT_EQ(lslkeydelC(ch, 4), 0);
  EXPECT_EQ(lslkeyaddC(ch, 9), 0);
  EXPECT_EQ(c.count, 6);
  EXPECT_NE(lslkeyexiC(ch, 9), 0);
  EXPECT_EQ(lslkeyexiC(ch, 4), 0);
  EXPECT_EQ(lslkeyclsC(ch), 0);
  EXPECT_EQ(c.key_scan_open, 0);
  // A closed channel answers the end, -1 and 0.
  EXPECT_EQ(lslkeyfirstC(ch, &key), 1);
  EXPECT_EQ(lslkeyaddC(ch, 3), -1);
  EXPECT_EQ(lslkeyexiC(ch, 3), 0);
  EXPECT_EQ(lslkeyopenC("nodb.roads", 2, "", 0), -1);

  // Channel 1: the classic current set of a coverage.
  fs::path cover = libs.root.path() / "streets";
  libfix::write_arcs(cover, {{11, 1}, {12, 2}, {13, 3}}, false);
  ASSERT_EQ(lslkeyopenC(cover.c_str(), 2, "", 0), 1);
  EXPECT_EQ(lslkeyaddC(1, 0), -1);
  EXPECT_EQ(lslkeyaddC(1, 2), 0);
  EXPECT_EQ(lslkeyexiC(1, 2), 1);
  EXPECT_EQ(lslkeydelC(1, 2), 0);
  EXPECT_EQ(lslkeyexiC(1, 2), 0);
  EXPECT_EQ(lslkeyclsC(1), 0);
}

TEST_F(KeyScans, CoverageScansAndTheScansThatCannotShare) {
  fs::path cover = libs.root.path() / "streets";
  libfix::write_arcs(cover, {{11, 1}, {12, 2}, {13, 3}}, false);
  kind_of_scan = 2;
  // Without a selected set every feature is counted through.
  auto got = scan(1, cover.c_str());
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], (Got{0, 1, 1, 1, cover.string()}));
  EXPECT_EQ(got[2], (Got{0, 3, 3, 0, cover.string()}));
  EXPECT_EQ(got[3], kEnd);

  // A table's records likewise.
  kind_of_scan = 1;
  libfix::load("TABLE KEYS\nITEM K 4 5 5 0\nROW 1\nROW 11\nROW 6\n", libs.root.path() / "ws");
  const std::string table = (libs.root.path() / "ws" / "keys").string();
  got = scan(1, table.c_str(), 0);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[2], (Got{0, 3, 3, 0, table}));

  int a = lslfidstaC(cover.c_str(), 2, "", 0, 1);
  ASSERT_GT(a, 0);
  EXPECT_EQ(lslfidstaC(cover.c_str(), 2, "", 0, 2), -13);
  EXPECT_EQ(lslfidstaC((libs.root.path() / "nothing").c_str(), 0, "", 0, 2), -13);
  // Indexed scans go side by side with it, but one per channel.
  int b = lslfidstaC(kLayer, 2, "", 0, 1);
  ASSERT_GT(b, 0);
  EXPECT_EQ(lslfidstaC(kLayer, 2, "", 0, 2), -14);
  lslfidendC(b);
  lslfidendC(a);
  int c = lslfidstaC(kLayer, 2, "", 0, 3);
  EXPECT_GT(c, 0);
  lslfidendC(c);
  // The end of the library ends the scans left open.
  ASSERT_EQ(lslfidstaC(kLayer, 2, "", 0, 1), 1);
  ASSERT_EQ(lslfidstaC(cover.c_str(), 2, "", 0, 1), 2);
  EXPECT_EQ(hidenv().on, 1);
  lslfinC();
  EXPECT_EQ(hidenv().on, 0);
  EXPECT_EQ(lslfidstaC(cover.c_str(), 2, "", 0, 1), 1);
}

}  // namespace

namespace {

// Key and feature-id scans by script, and their fatal misuses.
TEST(KeyScanScript, ScansByScriptAndFatalMisuse) {
  libfix::Libraries libs;
  fs::path lib = libfix::make_tiled_layers(libs, "db1", "lib2", {"roads"}, kTiles);
  const fs::path& dir = libs.root.path();
  auto run = [&](const std::string& script) {
    testsupport::write_file(dir / "script", "libopn db1.lib2\n" + script);
    return testsupport::run({testsupport::bin("libscript").string(), (dir / "script").string()}, dir);
  };
  auto r = run(
      "keyopen db1.lib2.roads 2 - 0\n"
      "keynext 2\n"
      "keyadd 2 9\n"
      "keydel 2 1\n"
      "keyexi 2 9\n"
      "keycls 2\n"
      "fidsta db1.lib2.roads 2 - 0 2\n"
      "fidnxt 1\n"
      "fidend 1\n");
  const std::string t = (lib / "tile_").string();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "libopn db1.lib2: status 0\n"
            "keyopen db1.lib2.roads: channel 2\n"
            "keynext 2: keys 1 2 3 4 5 7 end\n"
            "keyadd 2: status 0\n"
            "keydel 2: status 0\n"
            "keyexi 2: member 1\n"
            "keycls 2: status 0\n"
            "fidsta db1.lib2.roads: channel 1\n"
            "fidnxt 1: status 0 fid 3 key 2 new 1 tile " + t + "1/roads\n"
            "  status 0 fid 2 key 3 new 1 tile " + t + "2/roads\n"
            "  status 0 fid 1 key 4 new 1 tile " + t + "3/roads\n"
            "  status 0 fid 1 key 5 new 1 tile " + t + "4/roads\n"
            "  status 0 fid 2 key 7 new 1 tile " + t + "1/roads\n"
            "  status 100\n"
            "fidend 1: done\n");
  struct Case {
    std::string script, message;
  } cases[] = {
      {"keyadd 0 1\n", "Invalid scan channel number: 0."},
      {"keynext -2\n", "Invalid scan channel number: -2."},
      {"fidnxt 5\n", "Invalid FID scan channel number: 5."},
      {"fidend 0\n", "Invalid FID scan channel number: 0."},
      {"fidsta db1.lib2.roads 2 - 0 9\n", "Invalid option code: 9."},
  };
  for (const Case& c : cases) {
    r = run(c.script);
    EXPECT_EQ(r.exit_code, 3) << c.script;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

}  // namespace
