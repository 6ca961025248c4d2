// Layer scans over a tiled library whose layer has a cross-tile OBJECT__ID
// index: the tiles handed out, the selection carried through them in each
// mode, the layer selection operations, and the library-wide switches.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "maplib/cross_tile.h"
#include "maplib/key_lists.h"
#include "maplib/layer_scan.h"
#include "maplib/libraries.h"
#include "maplib/library_fixture.h"
#include "maplib/mirren.h"
#include "maplib/selection.h"
#include "maplib/selection_channels.h"
#include "maplib/selection_forms.h"
#include "support/capture.h"
#include "vkbase/bitsets.h"
#include "vkbase/calltable.h"

namespace {

namespace fs = std::filesystem;

struct Feature {
  int key;
  int code;
};
using Tiles = std::vector<std::vector<Feature>>;  // features of tiles 1, 2, ...

// Keys lie in one or two tiles; a key's code is the same wherever it lies.
const Tiles kTiles = {
    {{1, 3}, {2, 8}, {3, 1}, {4, 9}},
    {{4, 9}, {5, 2}, {6, 7}},
    {{7, 6}, {8, 4}, {9, 5}, {10, 8}},
    {{10, 8}, {11, 2}, {12, 9}},
};

void write_index(const fs::path& file, std::vector<std::pair<int, int>> entries) {
  std::sort(entries.begin(), entries.end());
  std::vector<libfix::IndexEntry> e;
  for (const auto& p : entries) e.push_back({static_cast<double>(p.first), "", p.second});
  libfix::write_index(file, 6, 1, e);
}

// A coverage of arcs with OBJECT__ID and CODE, its OBJECT__ID index when
// asked.
void write_arcs(const fs::path& cover, const std::vector<Feature>& features, bool indexed) {
  std::string text = "COVERAGE\n";
  for (size_t k = 0; k < features.size(); ++k) text += "ARC " + std::to_string(k + 1) + " 0 0 0 0\n0 0\n1 1\nEND\n";
  text += "TABLE .AAT\nITEM OBJECT__ID 8 12 6 0\nITEM CODE 4 5 5 0\n";
  std::vector<std::pair<int, int>> entries;
  for (size_t k = 0; k < features.size(); ++k) {
    text += "ROW " + std::to_string(features[k].key) + "|" + std::to_string(features[k].code) + "\n";
    entries.push_back({features[k].key, static_cast<int>(k) + 1});
  }
  fs::remove_all(cover);
  fs::create_directories(cover.parent_path());
  libfix::load(text, cover);
  if (indexed) write_index(cover / "ROADS.AAT" / "x1.idx", entries);
}

// Tiled library db1.lib2 with layer roads over four tiles (INDEX records 2
// to 5 are tiles 1 to 4) and the layer's cross-tile index.
fs::path make_tiled_layer(libfix::Libraries& libs, const Tiles& tiles) {
  fs::path lib = libs.tiled("db1", "lib2", {"roads"});
  std::string index =
      "COVERAGE\nBND 0 0 100 50\nLAB 1 2 25 12\nTABLE .PAT\nITEM AREA 8 18 6 5\nITEM LOCATION 64 64 2 0\n"
      "ITEM INDEX-ID 8 12 4 0\nITEM ROADS 1 1 2 0\nROW 0||0|\n";
  std::vector<std::pair<int, int>> layer;
  for (size_t t = 0; t < tiles.size(); ++t) {
    std::string n = std::to_string(t + 1);
    index += "ROW 1|" + (lib / ("tile_" + n)).string() + "|" + n + "|P\n";
    write_arcs(lib / ("tile_" + n) / "roads", tiles[t], true);
    for (const Feature& f : tiles[t]) layer.push_back({f.key, static_cast<int>(t) + 2});
  }
  fs::remove_all(lib / "index");
  libfix::load(index, lib / "index");
  write_arcs(lib / "roads", {{1, 0}}, false);
  write_index(lib / "roads" / "ROADS.AAT" / "x1.idx", layer);
  return lib;
}

std::vector<int> keys_of(int list) {
  std::vector<int> out;
  if (KEYLIST_Open(list) != 0) return out;
  int32_t k = 0;
  while (KEYLIST_Next(list, k) == 0) out.push_back(k < 0 ? -k : k);
  KEYLIST_Close(list);
  return out;
}

void no_pause(int) {}

constexpr const char* kLayer = "db1.lib2.roads";

class LayerScan : public testing::Test {
 protected:
  void SetUp() override {
    register_slot(CallTable::Feature, 1, MR_PARSE_F);
    lslinitC();
    SELINI();
    cti_set_pause(no_pause);
    lib = make_tiled_layer(libs, kTiles);
    int st = 0;
    LIBOPN("db1.lib2", 8, 1, st);
    ASSERT_EQ(st, 0);
  }
  void TearDown() override {
    lsl_set_tile_lock(nullptr);
    cti_set_pause(nullptr);
    lslfinC();
    lsl_new_channels_empty() = false;
    SELEND();
  }
  // The channel of the layer under the current state (created by a start).
  lsl_channel* channel() { return lsl_record(S_LSL_Find(kLayer, 2, "", valselC(4))); }
  // Set the channel's keys (count code: the number of keys, or -(n + 1)
  // for all but n).
  void set_keys(const std::vector<int>& keys, bool inverse = false) {
    int list = KEYLIST_Create();
    for (int k : keys) KEYLIST_AddKey(list, k);
    if (inverse) KEYLIST_Inverse(list);
    ASSERT_EQ(lslsetkeysC(kLayer, 2, "", valselC(4), list, KEYLIST_Count(list)), 0);
    KEYLIST_Destroy(list);
  }
  // Scan the layer in a mode, running `each` on every tile handed out;
  // the tile numbers visited.
  template <class Each>
  std::vector<int> scan(int mode, Each each, const char* expression = "CODE > 0") {
    std::vector<int> visited;
    EXPECT_EQ(lslstartC(kLayer, 2, ""), 0);
    lsleqsC(expression, 2, "", mode);
    char tile[257];
    while (lslnextC(tile) == 0) {
      std::string t = tile;
      visited.push_back(std::stoi(t.substr(t.find("tile_") + 5)));
      each(t);
    }
    lslendC();
    return visited;
  }
  static void select(const std::string& tile, int mode, const std::string& expr) {
    int selected = 0, total = 0, st = 0;
    SELSEL(tile.c_str(), static_cast<int>(tile.size()), 2, " ", 1, mode, expr.c_str(), static_cast<int>(expr.size()),
           selected, total, st);
    ASSERT_EQ(st, 0);
  }
  libfix::Libraries libs;
  fs::path lib;
};

TEST_F(LayerScan, ExpressionSelectionCarriedThroughTheTiles) {
  // Mode 1 adds the keys of what each tile selects: key 4 lies in tiles 1
  // and 2, key 10 in tiles 3 and 4.
  set_keys({});
  auto add = [](const std::string& t) { select(t, 1, "CODE > 7"); };
  EXPECT_EQ(scan(1, add), (std::vector<int>{1, 2, 3, 4}));
  ASSERT_NE(channel(), nullptr);
  EXPECT_EQ(keys_of(channel()->keylist), (std::vector<int>{2, 4, 10, 12}));
  EXPECT_EQ(channel()->count, 4);
  int count = 0, total = 0;
  EXPECT_EQ(lslcnttotC(kLayer, 2, "", &count, &total), 1);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(total, 12);

  // Mode 2 visits only the tiles holding the keys, each published with
  // them selected, and keeps those still selected.
  std::vector<int> published;
  auto keep = [&](const std::string& t) {
    int sel = 0, tot = 0;
    selmemC(t.c_str(), 2, "", &sel, &tot);
    published.push_back(sel);
    select(t, 2, "CODE = 8");
  };
  EXPECT_EQ(scan(2, keep), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(published, (std::vector<int>{2, 1, 1, 2}));
  EXPECT_EQ(keys_of(channel()->keylist), (std::vector<int>{2, 10}));

  // Mode 4 removes what the caller unselects; only tiles 1, 3 and 4 hold
  // the keys.
  auto remove = [](const std::string& t) { select(t, 4, "OBJECT__ID = 2"); };
  EXPECT_EQ(scan(4, remove), (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(keys_of(channel()->keylist), std::vector<int>{10});
  EXPECT_EQ(lslcntselC(kLayer, 2, "", &count, &total), 1);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(total, -1);
}

}  // namespace
