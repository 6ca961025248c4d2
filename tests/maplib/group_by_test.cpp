// The fixed-text entry points of the layer scans, layer key tables,
// key-file selection over a tiled layer, and the group-by rules with their
// grouped selection and drawing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/selection.h"
#include "maplib/cross_tile.h"
#include "maplib/group_by.h"
#include "maplib/group_rules.h"
#include "maplib/key_lists.h"
#include "maplib/layer_entries.h"
#include "maplib/layer_keys.h"
#include "maplib/layer_scan.h"
#include "maplib/libraries.h"
#include "maplib/mirren.h"
#include "maplib/selection.h"
#include "maplib/tiled_layers.h"
#include "support/capture.h"
#include "support/test_support.h"
#include "vkbase/calltable.h"
#include "vkbase/text.h"
#include "vkfeat/tables.h"

namespace {

namespace fs = std::filesystem;

// CODE values: keys 1, 3, 4 and 5 carry 5, 3, 5 and 3; key 2 carries 9 and
// key 6 carries 7, key 7 carries 1.
const libfix::Tiles kTiles = {
    {{1, 5}, {2, 9}},
    {{3, 3}, {6, 7}},
    {{4, 5}, {5, 3}},
    {{7, 1}},
};
constexpr const char* kLayer = "db1.lib2.roads";

void no_pause(int) {}

// A field of the given width holding a text, blank-padded.
std::string field(const std::string& s, size_t width) { return s + std::string(width - s.size(), ' '); }

// The values of item KEY of a table "dir!NAME", in record order.
std::vector<double> key_values(const std::string& path) {
  char dir[256], owner[16], name[64];
  tavpthC(path.c_str(), dir, owner, name);
  int table = 0, nrec = 0;
  if (tavopnC(name, dir, owner, 1, &table, &nrec) != 0) return {};
  tavitm def;
  std::vector<double> out;
  if (tavex2C(table, "KEY", &def) == 1) {
    char row[TAV_MAXREC], text[64];
    for (int r = 1; r <= nrec; ++r) {
      double v = 0;
      if (tavgetC(table, r, row) == 0 && tavdecC(row, TAV_MAXREC, &def, &v, text, 63) == 0) out.push_back(v);
    }
  }
  tavclsC(table);
  return out;
}

class GroupBy : public testing::Test {
 protected:
  void SetUp() override {
    register_slot(CallTable::Feature, 1, MR_PARSE_F);
    lslinitC();
    SELINI();
    cti_set_pause(no_pause);
    lib = libfix::make_tiled_layers(libs, "db1", "lib2", {"roads"}, kTiles);
    int st = 0;
    LIBOPN("db1.lib2", 8, 1, st);
    ASSERT_EQ(st, 0);
    ws = libs.root.path() / "ws";
    fs::create_directories(ws);
    old_cwd = fs::current_path();
    fs::current_path(ws);
  }
  void TearDown() override {
    fs::current_path(old_cwd);
    cti_set_pause(nullptr);
    gby_set_drawing(nullptr);
    lslfinC();
    SELEND();
  }
  void select_keys(const std::vector<int>& keys) {
    int list = KEYLIST_Create();
    for (int k : keys) KEYLIST_AddKey(list, k);
    ASSERT_EQ(lslsetkeysC(kLayer, 2, "", valselC(4), list, KEYLIST_Count(list)), 0);
    KEYLIST_Destroy(list);
  }
  // Selected features of each tile (feature numbers), by tile number.
  std::map<int, std::vector<int>> selected_by_tile() {
    std::map<int, std::vector<int>> out;
    EXPECT_EQ(lslstartC(kLayer, 2, ""), 0);
    char tile[257];
    while (lslnextC(tile) == 0) {
      std::string t = tile;
      int n = t[t.find("tile_") + 5] - '0', sel = 0, tot = 0;
      SELMEM(tile, static_cast<int>(t.size()), 2, "", 0, sel, tot);
      for (int f = 1; f <= tot; ++f)
        if (QSELCT(f) == 1) out[n].push_back(f);
    }
    lslendC();
    return out;
  }
  std::string lslkey(const char* name, int unselected, int& status) {
    char out[256];
    const std::string item = "CODE";
    LSLKEY(name, static_cast<int>(std::strlen(name)), 2, "", 0, item.c_str(), 4, unselected, out, 256, status);
    return status == 0 ? f772c(out, 256) : std::string();
  }
  libfix::Libraries libs;
  fs::path lib, ws, old_cwd;
};

TEST_F(GroupBy, EntryPointsCutTextsAndPadTileNames) {
  std::string name = field(kLayer, 40), sub = field("", 8);
  int st = -9;
  LSLSTA(name.c_str(), 40, 2, sub.c_str(), 8, st);
  ASSERT_EQ(st, 0);
  char small[3], wide[300];
  LSLNXT(small, 3, st);
  EXPECT_EQ(st, 0);
  const std::string first = (lib / "tile_1" / "roads").string();
  EXPECT_EQ(std::string(small, 3), first.substr(0, 3));
  LSLNXT(wide, 300, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(std::string(wide, 300), field((lib / "tile_2" / "roads").string(), 300));
  LSLEND();

  // The lock mode is left alone.
  ASSERT_EQ(lslsetlockmodeC(kLayer, 1), 0);
  {
    Capture cap;
    st = -9;
    LSLLOCKMODE(name.c_str(), 40, 2, st);
    EXPECT_EQ(st, 0);
    EXPECT_TRUE(cap.has("MRREADLOCKS are not supported on the NT")) << cap.all();
  }
  EXPECT_EQ(lslgetlockmodeC(kLayer), 1);

  // A name that is no library layer has no tiles.
  int bitmap = -9;
  const std::string cover = field((lib / "tile_1" / "roads").string(), 260);
  LSLGETTILES(1, cover.c_str(), 260, 2, sub.c_str(), 8, 0, bitmap, st);
  EXPECT_EQ(bitmap, 0);
  EXPECT_EQ(st, -1);

  // The feature-id scan's entries split channel and status.
  int channel = -9;
  select_keys({3});
  LSLFIDSTA(name.c_str(), 40, 2, sub.c_str(), 8, valselC(4), 1, channel, st);
  ASSERT_GT(channel, 0);
  EXPECT_EQ(st, 0);
  int fid = 0, key = 0, newtile = 0;
  LSLFIDNXT(channel, fid, key, newtile, wide, 300, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(key, 3);
  EXPECT_EQ(std::string(wide, 300), field((lib / "tile_2" / "roads").string(), 300));
  LSLFIDEND(channel);
  EXPECT_EXIT((mes_set_sink(nullptr), LSLFIDSTA(name.c_str(), 40, 2, sub.c_str(), 8, 0, 9, channel, st)),
              testing::ExitedWithCode(3), "Invalid option code: 9");
}

TEST_F(GroupBy, KeyTablesOfSelectedAndUnselectedFeatures) {
  // A plain coverage answers 1 and makes nothing.
  fs::path cover = libs.root.path() / "streets";
  libfix::write_arcs(cover, {{1, 1}}, false);
  int st = 0;
  lslkey(cover.c_str(), 0, st);
  EXPECT_EQ(st, 1);
  EXPECT_TRUE(fs::is_empty(ws));

  select_keys({1, 3, 4, 5});
  std::string table = lslkey(kLayer, 0, st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(table.substr(0, table.find('!')), ws.string());
  EXPECT_EQ(key_values(table), (std::vector<double>{3, 5}));
  table = lslkey(kLayer, 1, st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(key_values(table), (std::vector<double>{1, 7, 9}));

  // A tile without the item is skipped; the others are collected.
  const fs::path tile2 = lib / "tile_2" / "roads";
  fs::remove_all(tile2);
  libfix::load("COVERAGE\nARC 1 0 0 0 0\n0 0\n1 1\nEND\nARC 2 0 0 0 0\n0 0\n1 1\nEND\nTABLE .AAT\n"
               "ITEM OBJECT__ID 8 12 6 0\nITEM OTHER 4 5 5 0\nROW 3|3\nROW 6|7\n",
               tile2);
  libfix::write_keys_index(tile2 / "ROADS.AAT" / "x1.idx", {{3, 1}, {6, 2}});
  {
    Capture cap;
    table = lslkey(kLayer, 0, st);
    ASSERT_EQ(st, 0);
    EXPECT_TRUE(cap.has("Item CODE not found for coverage " + (lib / "tile_2" / "roads").string() + ", skipping..."))
        << cap.all();
  }
  EXPECT_EQ(key_values(table), (std::vector<double>{3, 5}));

  // The key table cannot be created in a workspace without write access.
  fs::permissions(ws, fs::perms::owner_read | fs::perms::owner_exec);
  if (access(ws.c_str(), W_OK) != 0) {
    Capture cap;
    lslkey(kLayer, 0, st);
    EXPECT_EQ(st, -6);
    EXPECT_TRUE(cap.has("Unable to create scratch layer key file.")) << cap.all();
  }
  fs::permissions(ws, fs::perms::owner_all);
}

TEST_F(GroupBy, KeyFileSelectionOverTheTiles) {
  // Key class 0 on a plain table: features whose CODE is 3 or 5.
  libfix::load("TABLE KEYS\nITEM K 4 5 5 0\nROW 3\nROW 5\n", ws);
  int sel = 0, tot = 0, st = 0;
  std::string table = ws.string() + "!KEYS";
  // Select every key record first.
  SELSEL(table.c_str(), static_cast<int>(table.size()), 0, "", 0, 1, "", 0, sel, tot, st);
  ASSERT_EQ(st, 0);
  SELKYL(kLayer, 14, 2, "", 0, 1, table.c_str(), static_cast<int>(table.size()), 0, "", 0, "CODE", 4, "K", 1, sel,
         tot, st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(sel, 4);
  EXPECT_EQ(tot, 7);
  auto before = selected_by_tile();
  EXPECT_EQ(before, (std::map<int, std::vector<int>>{{1, {1}}, {2, {1}}, {3, {1, 2}}}));

  // A key file that cannot be opened leaves every tile's set.
  {
    Capture cap;
    SELKYL(kLayer, 14, 2, "", 0, 2, "nosuch!TABLE", 12, 0, "", 0, "CODE", 4, "K", 1, sel, tot, st);
    EXPECT_NE(st, 0);
    EXPECT_TRUE(cap.has("Unable to open key file.")) << cap.all();
  }
  EXPECT_EQ(selected_by_tile(), before);

  // Opcode 5 through the layer itself: remove the features whose CODE
  // occurs among the unselected features (9 and 7); the temporary key
  // table is erased.
  select_keys({1, 2, 3, 4});
  SELKYL(kLayer, 14, 2, "", 0, 5, kLayer, 14, 2, "", 0, "CODE", 4, "CODE", 4, sel, tot, st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(selected_by_tile(), (std::map<int, std::vector<int>>{{1, {1, 2}}, {3, {1}}}));
  int tables = 0;
  for (const auto& e : fs::directory_iterator(ws)) tables += e.path().filename() != "KEYS";
  EXPECT_EQ(tables, 0);
}

}  // namespace
