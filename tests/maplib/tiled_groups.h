// A tiled layer db1.lib2.roads of four tiles whose arcs carry CODE, the
// library set and the selection and layer-scan systems started, the
// workspace the current folder: the fixture of the group-by tests.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "maplib/core/cross_tile.h"
#include "maplib/core/key_lists.h"
#include "maplib/scans/layer_scan.h"
#include "maplib/scans/layer_scan_entries.h"
#include "maplib/core/libraries.h"
#include "maplib/library/mirren.h"
#include "maplib/library/selection.h"
#include "maplib/library/session_selection.h"
#include "maplib/tiled_layers.h"
#include "vkbase/calltable.h"

namespace libfix {

// CODE values: keys 1, 3, 4 and 5 carry 5, 3, 5 and 3; key 2 carries 9 and
// key 6 carries 7, key 7 carries 1.
inline const Tiles kGroupTiles = {
    {{1, 5}, {2, 9}},
    {{3, 3}, {6, 7}},
    {{4, 5}, {5, 3}},
    {{7, 1}},
};
inline constexpr const char* kGroupLayer = "db1.lib2.roads";

class TiledGroupLayer : public testing::Test {
 public:
  void SetUp() override {
    register_slot(CallTable::Feature, 1, MR_PARSE_F);
    lslinitC();
    SELINI();
    cti_set_pause([](int) {});
    lib = make_tiled_layers(libs, "db1", "lib2", {"roads"}, kGroupTiles);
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
    lslfinC();
    SELEND();
  }
  // Select the features of these keys in the layer.
  void select_keys(const std::vector<int>& keys) {
    int list = KEYLIST_Create();
    for (int k : keys) KEYLIST_AddKey(list, k);
    ASSERT_EQ(lslsetkeysC(kGroupLayer, 2, "", valselC(4), list, KEYLIST_Count(list)), 0);
    KEYLIST_Destroy(list);
  }
  // Selected features of each tile (feature numbers), by tile number.
  std::map<int, std::vector<int>> selected_by_tile() {
    std::map<int, std::vector<int>> out;
    EXPECT_EQ(lslstartC(kGroupLayer, 2, ""), 0);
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
  Libraries libs;
  fs::path lib, ws, old_cwd;
};

}  // namespace libfix
