// Layer scans over a tiled library whose layer has a cross-tile OBJECT__ID
// index: the tiles handed out, the selection carried through them in each
// mode, the layer selection operations, and the library-wide switches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/placeholders.h"
#include "maplib/core/cross_tile.h"
#include "maplib/core/key_lists.h"
#include "maplib/scans/layer_scan.h"
#include "maplib/core/libraries.h"
#include "maplib/library_fixture.h"
#include "maplib/tiled_layers.h"
#include "maplib/library/mirren.h"
#include "maplib/library/selection.h"
#include "maplib/scans/selection_channels.h"
#include "maplib/library/selection_forms.h"
#include "support/capture.h"
#include "vkbase/bitsets.h"
#include "vkbase/calltable.h"

namespace {

namespace fs = std::filesystem;

using libfix::Feature;
using libfix::make_tiled_layers;
using libfix::upper;
using libfix::Tiles;
using libfix::write_arcs;
using libfix::write_keys_index;

// Keys lie in one or two tiles; a key's code is the same wherever it lies.
const Tiles kTiles = {
    {{1, 3}, {2, 8}, {3, 1}, {4, 9}},
    {{4, 9}, {5, 2}, {6, 7}},
    {{7, 6}, {8, 4}, {9, 5}, {10, 8}},
    {{10, 8}, {11, 2}, {12, 9}},
};

// Returns the magnitude of each key, so an inverted list reads as the keys it leaves out; the
// channel's count code tells the two cases apart. A list that cannot be opened reads as empty.
std::vector<int> keys_of(int list) {
  std::vector<int> out;
  if (KEYLIST_Open(list) != 0) return out;
  int32_t k = 0;
  while (KEYLIST_Next(list, k) == 0) out.push_back(k < 0 ? -k : k);
  KEYLIST_Close(list);
  return out;
}


constexpr const char* kLayer = "db1.lib2.roads";

class LayerScan : public testing::Test {
 protected:
  // The library must exist on disk before LIBOPN. The tests address its layers by the name
  // db1.lib2.roads, not by path.
  void SetUp() override {
    libfix::start_layer_scans();
    lib = make_tiled_layers(libs, "db1", "lib2", {"roads", "rails"}, kTiles);
    int st = 0;
    LIBOPN("db1.lib2", 8, 1, st);
    ASSERT_EQ(st, 0);
  }
  // Hooks, channels, switches and classic selections belong to the process, not to this object.
  // Whatever a test leaves behind would reach the next one, so each is put back here, even if the
  // test stopped early.
  void TearDown() override {
    mirren_lock_service(nullptr);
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
    // Inverting turns the set into all but these keys. By the count code above, four keys then
    // give -5, and an empty list gives -1, which stands for everything.
    if (inverse) KEYLIST_Inverse(list);
    ASSERT_EQ(lslsetkeysC(kLayer, 2, "", valselC(4), list, KEYLIST_Count(list)), 0);
    // The tests go on reading the channel's keys after this, so the channel must not rely on the
    // caller's list.
    KEYLIST_Destroy(list);
  }
  // Scan the layer in a mode, running `each` on every tile handed out;
  // the tile numbers visited.
  template <class Each>
  std::vector<int> scan(int mode, Each each, const char* expression = "CODE > 0") {
    std::vector<int> visited;
    EXPECT_EQ(lslstartC(kLayer, 2, ""), 0);
    // Expression and mode belong to the open scan, so they are set after the start and before the
    // first tile is asked for.
    lsleqsC(expression, 2, "", mode);
    char tile[257];
    while (lslnextC(tile) == 0) {
      std::string t = tile;
      // Takes the number after the first "tile_" in the path; stoi stops at the slash, so
      // ".../tile_4/roads" gives 4.
      visited.push_back(std::stoi(t.substr(t.find("tile_") + 5)));
      each(t);
    }
    // The loop has already run to the end of the tiles. That matters: a scan ended sooner leaves
    // the channel as it was.
    lslendC();
    return visited;
  }
  // Stands in for the caller's work on a tile. Mode 1 adds the matches to the tile's selection, 2
  // keeps only the matches, 4 takes them out. A failed ASSERT leaves this helper only; the calling
  // test goes on.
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
  // Codes above 7 belong to keys 2 and 4 in tile 1, 4 again in tile 2, 10 in tile 3, and 10 and 12
  // in tile 4. Keys found twice are kept once.
  EXPECT_EQ(keys_of(channel()->keylist), (std::vector<int>{2, 4, 10, 12}));
  EXPECT_EQ(channel()->count, 4);
  int count = 0, total = 0;
  EXPECT_EQ(lslcnttotC(kLayer, 2, "", &count, &total), 1);
  EXPECT_EQ(count, 4);
  // The total counts distinct keys: the tiles hold 4 + 3 + 4 + 3 = 14 features, but keys 4 and 10
  // each lie in two tiles.
  EXPECT_EQ(total, 12);

  // Mode 2 visits only the tiles holding the keys, each published with
  // them selected, and keeps those still selected.
  std::vector<int> published;
  auto keep = [&](const std::string& t) {
    int sel = 0, tot = 0;
    // Read before select narrows the tile, so this is the number of features the scan itself
    // selected there.
    selmemC(t.c_str(), 2, "", &sel, &tot);
    published.push_back(sel);
    select(t, 2, "CODE = 8");
  };
  EXPECT_EQ(scan(2, keep), (std::vector<int>{1, 2, 3, 4}));
  // Of the keys 2, 4, 10 and 12, tile 1 holds 2 and 4, tile 2 holds 4, tile 3 holds 10, and tile 4
  // holds 10 and 12.
  EXPECT_EQ(published, (std::vector<int>{2, 1, 1, 2}));
  // Keys 4 and 12 have code 9 and fall out; 2 and 10 have code 8.
  EXPECT_EQ(keys_of(channel()->keylist), (std::vector<int>{2, 10}));

  // Mode 4 removes what the caller unselects; only tiles 1, 3 and 4 hold
  // the keys.
  auto remove = [](const std::string& t) { select(t, 4, "OBJECT__ID = 2"); };
  EXPECT_EQ(scan(4, remove), (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(keys_of(channel()->keylist), std::vector<int>{10});
  EXPECT_EQ(lslcntselC(kLayer, 2, "", &count, &total), 1);
  EXPECT_EQ(count, 1);
  // lslcntselC reports a plain key list as its count with -1 in place of a total, unlike
  // lslcnttotC above.
  EXPECT_EQ(total, -1);
}

TEST_F(LayerScan, CoveragesAreHandedOutOnceAndFailuresNamed) {
  const std::string cover = (lib / "tile_2" / "roads").string();
  char tile[257];
  // A coverage path that is no library layer acts as a scan with a single tile, the coverage
  // itself. The next call reports the end and empties the name.
  ASSERT_EQ(lslstartC(cover.c_str(), 2, ""), 0);
  EXPECT_EQ(lslnextC(tile), 0);
  EXPECT_EQ(std::string(tile), cover);  // the path keeps its case
  EXPECT_EQ(lslnextC(tile), 1);
  EXPECT_EQ(std::string(tile), "");
  lslendC();
  EXPECT_FALSE(lsl_scan().open);
  // A table: its full name, once.
  libfix::load("TABLE KEYS\nITEM K 4 5 5 0\nROW 1\n", lib / "ws");
  ASSERT_EQ(lslstartC((lib / "ws" / "keys").c_str(), 0, ""), 0);
  EXPECT_EQ(lslnextC(tile), 0);
  // The name is the workspace, "!!" and the table in upper case, though it was asked for as
  // "keys".
  EXPECT_EQ(std::string(tile), (lib / "ws").string() + "!!KEYS");
  EXPECT_EQ(lslnextC(tile), 1);
  lslendC();

  Capture cap;
  EXPECT_EQ(lslstartC(cover.c_str(), 7, "r"), -1);
  EXPECT_TRUE(cap.has("Coverage " + cover + " does not have SECTION.r feature class.")) << cap.all();
  EXPECT_EQ(lslstartC((lib / "nothing").c_str(), 2, ""), -1);
  EXPECT_TRUE(cap.has("not found.")) << cap.all();
  EXPECT_FALSE(lsl_scan().open);
  // The failed starts left no scan open, so there is nothing to add a layer to.
  EXPECT_EQ(lslsta_addC(kLayer, 2, ""), -10);
  EXPECT_TRUE(cap.has("Layer scan not open.")) << cap.all();
  // Without an open scan the answer is 1, the same as at the end of the tiles, so a caller's loop
  // simply stops.
  EXPECT_EQ(lslnextC(tile), 1);
  // The sink is removed inside the child process, so the message reaches its standard error, where
  // EXPECT_EXIT looks, and the capture in this process stays in place.
  EXPECT_EXIT((mes_set_sink(nullptr), lslctlC(3, 1, "")), testing::ExitedWithCode(3), "Invalid opcode: 3");
}

TEST_F(LayerScan, AddedLayersAndTheirIndexes) {
  std::vector<std::string> layers = {"l1", "l2", "l3", "l4", "l5", "l6", "l7", "l8"};
  make_tiled_layers(libs, "db2", "lib3", layers, kTiles);
  int st = 0;
  LIBOPN("db2.lib3", 8, 1, st);
  ASSERT_EQ(st, 0);
  ASSERT_EQ(lslstartC("db2.lib3.l1", 2, ""), 0);
  EXPECT_EQ(lsl_scan().entries[0].kind, LSL_CARRIED);
  EXPECT_EQ(lslsta_addC("db2.lib3.l1", 2, ""), 0);  // its channel is in the scan already
  EXPECT_EQ(lslsta_addC("db2.lib3.l2", 4, ""), 0);  // nodes have no cross-tile index
  EXPECT_EQ(lsl_scan().entries.size(), 1u);
  // A path in place of a layer name is turned down with 1 and adds no entry: the eight entries
  // below are l1 and the seven layers added next.
  EXPECT_EQ(lslsta_addC((lib / "roads").c_str(), 2, ""), 1);
  for (size_t k = 1; k < layers.size(); ++k) EXPECT_EQ(lslsta_addC(("db2.lib3." + layers[k]).c_str(), 2, ""), 0);
  const auto& entries = lsl_scan().entries;
  ASSERT_EQ(entries.size(), 8u);
  for (size_t k = 0; k < 7; ++k) EXPECT_GT(entries[k].cross_tile, 0) << k;
  // The eighth layer gets no cross-tile index number of its own, yet its selection is still
  // carried. Code that reads cross_tile must therefore allow 0 in a carried entry.
  EXPECT_EQ(entries[7].cross_tile, 0);
  EXPECT_EQ(entries[7].kind, LSL_CARRIED);
  // Every layer's selection goes through the tiles.
  char tile[257];
  int visits = 0;
  while (lslnextC(tile) == 0) ++visits;
  // Eight layers share the four tiles, and a tile is handed out once for the whole scan, not once
  // for each layer.
  EXPECT_EQ(visits, 4);
  lslendC();
}

TEST_F(LayerScan, LockModesChooseTheIndexAccess) {
  struct Case {
    bool flag, lock_mode;
    // Access 3 needs the flag, lock mode value 0 and scan mode 1 together. Without the flag, or
    // with lock mode value 1, mode 1 gets access 1; scan mode 2 gets access 2 even with both set.
    int mode, access;
  } cases[] = {{true, true, 1, 3}, {true, false, 1, 1}, {false, true, 1, 1}, {true, true, 2, 2}};
  for (const Case& c : cases) {
    ASSERT_EQ(lslsetlockmodeC(kLayer, c.lock_mode ? 0 : 1), 0);
    EXPECT_EQ(lslgetlockmodeC(kLayer), c.lock_mode ? 0 : 1);
    if (c.flag) lsllckC();
    ASSERT_EQ(lslstaC(kLayer, 2, "", c.mode), 0);
    EXPECT_EQ(lsl_scan().last_access, c.access) << c.flag << c.lock_mode << c.mode;
    // The start uses up the flag, so lsllckC has to be called again before each scan that should
    // lock.
    EXPECT_FALSE(lsl_scan().lock_flag);
    lslendC();
  }
  // Removing the entry that follows an emptied one.
  ASSERT_EQ(lslsetlockmodeC("db1.lib2.rails", 0), 0);
  ASSERT_EQ(lslsetlockmodeC(kLayer, 1), 0);
  EXPECT_EQ(lslgetlockmodeC("db1.lib2.rails"), 0);
  ASSERT_EQ(lslsetlockmodeC("db1.lib2.rails", 1), 0);
  EXPECT_EQ(lslgetlockmodeC("db1.lib2.rails"), 1);
  Capture cap;
  EXPECT_EQ(lslsetlockmodeC(kLayer, 2), -1);
  EXPECT_TRUE(cap.has("Invalid layer lock mode value.")) << cap.all();
  EXPECT_EQ(lslsetlockmodeC((lib / "roads").c_str(), 0), -1);
  EXPECT_TRUE(cap.has((lib / "roads").string() + " is not an MIRREN library layer.")) << cap.all();
  // A name that is no library layer reads as 0, the same value as a real lock mode, so the result
  // alone does not tell them apart.
  EXPECT_EQ(lslgetlockmodeC((lib / "roads").c_str()), 0);
}

// The hook is a plain function pointer and cannot carry state, so the count lives outside it and
// the test resets it.
int lock_attempts = 0;
// Returning 1 lets the scan have the tile, -1 refuses it.
int refuse_tile_2(const char* tile, int, int) {
  if (std::string(tile).find("tile_2") == std::string::npos) return 1;
  ++lock_attempts;
  return -1;
}

TEST_F(LayerScan, ATileThatCannotBeLockedIsPassedOver) {
  lsl_set_tile_lock(refuse_tile_2);
  lock_attempts = 0;
  Capture cap;
  EXPECT_EQ(scan(0, [](const std::string&) {}), (std::vector<int>{1, 3, 4}));
  // The scan asks 60 times for the locked tile before moving on to tile 3, and it does so without
  // a message.
  EXPECT_EQ(lock_attempts, 60);
  EXPECT_EQ(cap.all(), "");
}

TEST_F(LayerScan, ModesThatVisitNoTile) {
  // Mode 3 inverts without handing out tiles. Keys {2, 4} become all but two, coded -(2 + 1) = -3;
  // no keys become everything, -1; everything becomes 0. In modes 1 and 4 an empty or blank
  // expression settles the result for the whole layer at once.
  struct Case {
    const char* what;
    std::vector<int> keys;
    bool all;                    // the channel selects everything instead
    bool reference;              // a reference copy of `ref` first
    std::vector<int> ref;
    int mode;
    const char* expression;
    int count;                   // count code afterwards
    std::vector<int> after;
  } cases[] = {
      {"all but the two keys", {2, 4}, false, false, {}, 3, "CODE > 0", -3, {2, 4}},
      {"nothing inverted", {}, false, false, {}, 3, "CODE > 0", -1, {}},
      {"everything inverted", {}, true, false, {}, 3, "CODE > 0", 0, {}},
      {"no tile holds a key of the reference copy", {}, false, true, {}, 1, "CODE > 0", 0, {}},
      {"an empty expression adds everything", {2, 4}, false, false, {}, 1, "", -1, {}},
      {"everything of the reference copy", {2, 4}, false, true, {3}, 1, " ", 1, {3}},
      {"an empty expression removes everything", {2, 4}, false, false, {}, 4, "", 0, {}},
  };
  for (const Case& c : cases) {
    // The reference copy is taken from the channel's current keys, so these are set first and then
    // replaced by the case's own. With reference {3} and keys {2, 4}, adding everything ends as
    // {3}: the result stays within the reference copy.
    if (c.reference) {
      set_keys(c.ref);
      ASSERT_EQ(lslrefsetC(kLayer, 2, ""), 0);
    }
    if (c.all) {
      // The old set has to go first; the channel that lslmemC then creates starts with every
      // feature, as long as lslctlC(1, 0) has not been called.
      lslclrC(1, kLayer, 2, "", 0);
      ASSERT_EQ(lslmemC(kLayer, 2, "", valselC(4)), 0);
    } else {
      set_keys(c.keys);
    }
    EXPECT_EQ(scan(c.mode, [](const std::string&) {}, c.expression), std::vector<int>{}) << c.what;
    ASSERT_NE(channel(), nullptr);
    EXPECT_EQ(channel()->count, c.count) << c.what;
    // Codes 0 and -1 mean nothing and everything and say it all by themselves, so the key list is
    // compared for the other codes only.
    if (c.count != 0 && c.count != -1) {
      EXPECT_EQ(keys_of(channel()->keylist), c.after) << c.what;
    }
    if (c.reference) {
      // Left in place, the copy would limit the next case as well.
      ASSERT_EQ(lslrefdropC(kLayer, 2, ""), 0);
    }
  }
  // The inverted keys read back as the features left out.
  set_keys({2, 4});
  scan(3, [](const std::string&) {});
  int count = 0, total = 0;
  EXPECT_EQ(lslcnttotC(kLayer, 2, "", &count, &total), 1);
  // All 12 distinct keys less the two left out.
  EXPECT_EQ(count, 10);
  EXPECT_EQ(total, 12);
}

TEST_F(LayerScan, KeyedModesVisitOnlyTheTilesOfTheKeys) {
  for (int mode : {0, 2, 4}) {
    set_keys({1, 5, 11});
    // Key 1 lies in tile 1, key 5 in tile 2 and key 11 in tile 4. Tile 3 holds none of them and is
    // skipped.
    EXPECT_EQ(scan(mode, [](const std::string&) {}), (std::vector<int>{1, 2, 4})) << mode;
    EXPECT_EQ(keys_of(channel()->keylist), (std::vector<int>{1, 5, 11})) << mode;
    lslclrC(1, kLayer, 2, "", 0);
    ASSERT_EQ(lslmemC(kLayer, 2, "", valselC(4)), 0);
    // With everything selected there is no key list to narrow the scan, so all four tiles come up.
    EXPECT_EQ(scan(mode, [](const std::string&) {}), (std::vector<int>{1, 2, 3, 4})) << mode;
    EXPECT_EQ(channel()->count, -1) << mode;
  }
  // A whole selection: every tile wholly selected selects everything.
  set_keys({});
  scan(1, [](const std::string& t) { select(t, 1, "CODE > 0"); });
  // The result is stored as the code for everything and not as a list of 12 keys.
  EXPECT_EQ(channel()->count, -1);
}

TEST_F(LayerScan, TilesLeftAloneAndScansEndedEarly) {
  // Mode 2 on everything: tiles 1 to 3 are left alone and keep every
  // feature; in tile 4 only code 9 stays.
  scan(2, [](const std::string& t) {
    if (t.find("tile_4") != std::string::npos) select(t, 2, "CODE = 9");
  });
  // Tile 4 drops keys 10 and 11. Key 11 lies nowhere else and is lost, but 10 stays because tile 3
  // still has it selected: a key survives as long as one of its tiles keeps it.
  EXPECT_EQ(keys_of(channel()->keylist), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12}));

  // Mode 5: what is selected at the end, the whole tile 1 with its keys.
  set_keys({1, 2, 3});
  scan(5, [](const std::string& t) { select(t, 1, "CODE = 9"); });
  // Keys 1 to 3 were selected at the start and 4 has code 9. Key 12 lies in tile 4 alone, so mode
  // 5 also goes through tiles that hold none of the starting keys.
  EXPECT_EQ(keys_of(channel()->keylist), (std::vector<int>{1, 2, 3, 4, 12}));

  // Ended by the caller before the last tile: nothing changes.
  set_keys({3});
  // Spelled out instead of using scan(), which runs through all the tiles before it ends the scan.
  ASSERT_EQ(lslstartC(kLayer, 2, ""), 0);
  lsleqsC("CODE > 0", 2, "", 1);
  char tile[257];
  ASSERT_EQ(lslnextC(tile), 0);
  select(tile, 1, "CODE > 0");
  // Tile 1 was wholly selected, but lslnextC has not yet reported the end, so keys 1, 2 and 4 are
  // not added.
  lslendC();
  EXPECT_EQ(keys_of(channel()->keylist), std::vector<int>{3});
  EXPECT_EQ(channel()->count, 1);
}

TEST_F(LayerScan, TheTileSetSwitchKeepsATilesOwnSelection) {
  const std::string tile1 = (lib / "tile_1" / "roads").string();
  for (bool on : {true, false}) {
    select(tile1, 2, "OBJECT__ID = 3");  // a classic selection of feature 3
    set_keys({1});
    lslctlC(2, on ? 1 : 0, "");
    std::vector<int> published;
    scan(0, [&](const std::string& t) {
      int sel = 0, tot = 0;
      selmemC(t.c_str(), 2, "", &sel, &tot);
      published.push_back(sel);
    });
    // Features 1 and 3 both lie in tile 1. With the switch on, the scan shows the channel's key 1
    // alone; with it off, the tile's own feature 3 stays selected beside it, which makes 2.
    EXPECT_EQ(published, std::vector<int>{on ? 1 : 2}) << on;
    int sel = 0, tot = 0;
    selmemC(tile1.c_str(), 2, "", &sel, &tot);
    EXPECT_EQ(sel, on ? 0 : 2) << on;  // cleared after the tile, or left in place
    // Removes what the round left on tile 1, so that the next one starts from the same state.
    selcl1C(tile1.c_str(), 2, "");
  }
}

TEST_F(LayerScan, LayerSelectionOperations) {
  int before = lsl_channel_slots();
  // Copying a set onto its own state succeeds without doing anything: no channel is made and no
  // slot is taken.
  EXPECT_EQ(lslcpyC(kLayer, 2, "", valselC(4)), 0);
  EXPECT_EQ(S_LSL_Find(kLayer, 2, "", valselC(4)), -1);
  EXPECT_EQ(lsl_channel_slots(), before);

  // And with a set that does not exist yet: every feature, or none when
  // new channels start empty.
  set_keys({1, 2, 3});
  // Joins the current set with the one under state 5 and stores the result under state 6.
  EXPECT_EQ(lsljoin_andC(kLayer, 2, "", 5, 6), 0);
  EXPECT_EQ(keys_of(lsl_record(S_LSL_Find(kLayer, 2, "", 6))->keylist), (std::vector<int>{1, 2, 3}));
  // The missing operand is not just assumed to be everything: the join leaves a real channel for
  // it under state 5.
  EXPECT_EQ(lsl_record(S_LSL_Find(kLayer, 2, "", 5))->count, -1);
  lslctlC(1, 0, "");
  EXPECT_EQ(lsljoin_andC(kLayer, 2, "", 7, 8), 0);
  // State 7 did not exist either, but it now starts empty, and nothing is common to it and {1, 2,
  // 3}.
  EXPECT_EQ(lsl_record(S_LSL_Find(kLayer, 2, "", 8))->count, 0);
  lslctlC(1, 1, "");
  EXPECT_EQ(lsljoin_orC(kLayer, 2, "", 6, 9), 0);
  EXPECT_EQ(lsl_record(S_LSL_Find(kLayer, 2, "", 9))->count, 3);
  EXPECT_EQ(lsljoin_xorC("db1.lib2.nosuch", 2, "", 6, 9), -2);

  // Counts: all but four keys, and everything.
  int count = 0, total = 0;
  set_keys({1, 2, 3, 4}, true);
  EXPECT_EQ(lslcntselC(kLayer, 2, "", &count, &total), 1);
  // An inverted set is reported as minus the number of keys left out, so four keys give -4, not
  // the channel's own code for them.
  EXPECT_EQ(count, -4);
  EXPECT_EQ(total, -1);
  EXPECT_EQ(lslcnttotC(kLayer, 2, "", &count, &total), 1);
  EXPECT_EQ(count, 8);
  lslclrC(1, kLayer, 2, "", 0);
  ASSERT_EQ(lslmemC(kLayer, 2, "", valselC(4)), 0);
  EXPECT_EQ(lslcntselC(kLayer, 2, "", &count, &total), 1);
  // Everything is reported as the pair 0 and 0, so a count of 0 here does not by itself mean that
  // nothing is selected.
  EXPECT_EQ(count, 0);
  EXPECT_EQ(total, 0);

  // One reference copy, however often it is set.
  EXPECT_EQ(lslrefsetC(kLayer, 2, ""), 0);
  EXPECT_EQ(lslrefsetC(kLayer, 2, ""), 0);
  int copies = 0;
  // Slots may be empty, so each record is tested before its state is read.
  for (int i = 0; i < lsl_channel_slots(); ++i)
    if (lsl_record(i) && lsl_record(i)->state == LSL_REFERENCE_STATE) ++copies;
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(lslrefcntC(kLayer, 2, "", &count, &total), 0);
  // The channel held everything when the copy was made, so the copy counts all 12 keys.
  EXPECT_EQ(count, 12);
  EXPECT_EQ(lslrefsetC(kLayer, 0, ""), -2);
  EXPECT_EQ(lslrefdropC("db1.lib2.rails", 2, ""), -1);

  // Tiles of the selection.
  set_keys({1, 5, 11});
  // The tiles come back as a bitset number with one bit for each tile that holds a selected key;
  // the caller has to close it with BITCLS.
  int tiles = lslgettilesC(1, kLayer, 2, "", 0);
  ASSERT_GT(tiles, 0);
  std::vector<int> bits;
  // BITNXT gives the first set bit from the given position on, hence b + 1 to move forward; a
  // result that is not positive ends the walk.
  for (int b = BITNXT(tiles, 1); b > 0; b = BITNXT(tiles, b + 1)) bits.push_back(b);
  BITCLS(tiles);
  EXPECT_EQ(bits, (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(lslgettilesC(1, (lib / "roads").c_str(), 2, "", 0), -1);
  EXPECT_EXIT((mes_set_sink(nullptr), lslgettilesC(5, kLayer, 2, "", 0)), testing::ExitedWithCode(3),
              "Invalid opeartion code: 5.");

  // Clearing a layer's sets under every state leaves other layers alone.
  ASSERT_EQ(lslmemC("db1.lib2.rails", 2, "", 0), 0);
  EXPECT_EQ(lslclrC(3, kLayer, 2, "", 0), 0);
  for (int i = 0; i < lsl_channel_slots(); ++i)
    if (lsl_record(i)) {
      EXPECT_EQ(lsl_record(i)->key, "db1.lib2.rails");
    }
  EXPECT_GE(S_LSL_Find("db1.lib2.rails", 2, "", 0), 0);
}

// A lock service that grants every lock and counts those held.

// A single table of a MIRREN database with an object id table: handed out
// once under its key, the records the caller selects collected as keys.
TEST_F(LayerScan, SingleTablesCarryTheirSelection) {
  const std::string table = libfix::make_parcels(libs);
  libfix::TableLocks locks;
  mirren_lock_service(&locks);
  // New channels start empty from here on, so the table's selection will hold only what this scan
  // collects.
  lslctlC(1, 0, "");
  ASSERT_EQ(lslstartC(table.c_str(), 0, ""), 0);
  ASSERT_EQ(lsl_scan().entries[0].kind, LSL_SINGLE);
  EXPECT_EQ(locks.held, 1);  // the table is locked while it is scanned
  EXPECT_EQ(lsleqsC("CODE > 2", 0, "", 1), 0);
  char tile[257];
  ASSERT_EQ(lslnextC(tile), 0);
  EXPECT_EQ(std::string(tile), table);
  int bits = 0, st = 0;
  BITCRE(bits, st);
  // Bits 3 and 4 are record numbers in the table, not keys; the scan turns them into the object
  // ids 10 and 20 checked below.
  BITSET(bits, 3, 1);
  BITSET(bits, 4, 1);
  selubmC(tile, 0, "", bits, 2, 4);
  // The bitmap is closed before the scan moves on, so the selection made from it must not depend
  // on it any more.
  BITCLS(bits);
  EXPECT_EQ(lslnextC(tile), 1);
  lslendC();
  EXPECT_EQ(locks.held, 0);
  // The lock service is a local object and TearDown runs after it is gone, so it is taken out
  // here.
  mirren_lock_service(nullptr);
  int count = 0, total = 0;
  EXPECT_EQ(lslcnttotC(table.c_str(), 0, "", &count, &total), 1);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(total, 3);
  lsl_channel* c = lsl_record(S_LSL_Find(table.c_str(), 0, "", valselC(4)));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(keys_of(c->keylist), (std::vector<int>{10, 20}));

  // Inverted without a visit.
  ASSERT_EQ(lslstartC(table.c_str(), 0, ""), 0);
  // Sets the mode alone, without an expression.
  lslmodeC(3);
  EXPECT_EQ(lslnextC(tile), 1);
  // The table is not handed out, as the status 1 shows, but its name is still filled in. At the
  // end of an ordinary scan the name is empty.
  EXPECT_EQ(std::string(tile), table);
  lslendC();
  EXPECT_EQ(lslcnttotC(table.c_str(), 0, "", &count, &total), 1);
  // Three features less the two selected before.
  EXPECT_EQ(count, 1);
}

TEST_F(LayerScan, LayersWithoutIndexAreScannedTileByTile) {
  // Nodes of the tiled layer have no cross-tile index: tiles, no selection.
  Capture cap;
  ASSERT_EQ(lslstartC(kLayer, 4, ""), 0);
  EXPECT_EQ(lsl_scan().entries[0].kind, LSL_DATABASE);
  EXPECT_FALSE(lsl_scan().carrying);
  char tile[257];
  int visits = 0;
  while (lslnextC(tile) == 0) ++visits;
  EXPECT_EQ(visits, 4);
  lslendC();

  // A box pending for the next scan narrows its tiles.
  double box[4] = {1, 1, 2, 2};
  lslbxsC(box, 0);
  // The box lies within a single tile. It was given before the scan was started and waits for that
  // start.
  EXPECT_EQ(scan(0, [](const std::string&) {}).size(), 1u);

  // A library without database: the classic operations on each tile.
  fs::path plain = libs.plain({"lib1"}, "lib1", {"roads"});
  int st = 0;
  LIBOPN("lib1", 4, 1, st);
  ASSERT_EQ(st, 0);
  ASSERT_EQ(lslstartC("lib1.roads", 2, ""), 0);
  EXPECT_EQ(lsl_scan().entries[0].kind, LSL_PLAIN);
  std::vector<std::string> tiles;
  while (lslnextC(tile) == 0) tiles.push_back(tile);
  lslendC();
  const std::string t4 = (plain / "t4" / "roads").string(), t1 = (plain / "t1" / "roads").string();
  // The tiles come as t4 and then t1, so callers must not count on them being sorted by name.
  EXPECT_EQ(tiles, (std::vector<std::string>{t4, t1}));
  select(t4, 1, "ID = 1");
  select(t1, 4, "ID = 1");
  int count = 0, total = 0;
  EXPECT_EQ(lslcnttotC("lib1.roads", 2, "", &count, &total), 1);
  // Without a channel the counts are added up from the tiles: the one feature of t4 is selected,
  // the one of t1 is not, which gives 1 of 2.
  EXPECT_EQ(count, 1);
  EXPECT_EQ(total, 2);
  EXPECT_EQ(lslcntselC("lib1.roads", 2, "", &count, &total), 1);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(total, -1);
  EXPECT_EQ(lslcpyC("lib1.roads", 2, "", 5), 0);
  EXPECT_EQ(lsljoin_andC("lib1.roads", 2, "", 5, 6), 0);
  EXPECT_EQ(valselC(5), 1);  // selection messages are on again after the join
  // Makes state 6 the current one, so the count reads the result of the join; state 0 is put back
  // afterwards.
  lslselstaC(6);
  EXPECT_EQ(lslcnttotC("lib1.roads", 2, "", &count, &total), 1);
  EXPECT_EQ(count, 1);
  lslselstaC(0);
  EXPECT_EQ(lslclrC(1, "lib1.roads", 2, "", 0), 0);
  EXPECT_EQ(lslcnttotC("lib1.roads", 2, "", &count, &total), 1);
  EXPECT_EQ(total, 0);
  EXPECT_EQ(lslcnttotC("nolib.roads", 2, "", &count, &total), -1);
}

// Polygons: a tile whose every polygon but the outside one is selected
// counts as whole; the outside polygon alone counts for nothing.
TEST_F(LayerScan, PolygonTilesAndTheOutsidePolygon) {
  // Each tile has the outside polygon, id 0, and two polygons of its own.
  Tiles parcels = {{{0, 0}, {1, 1}, {2, 2}}, {{0, 0}, {3, 3}, {4, 4}}, {{0, 0}, {5, 5}, {6, 6}}, {{0, 0}, {7, 7}, {8, 8}}};
  make_tiled_layers(libs, "db3", "lib4", {"parcels"}, parcels, 3);
  int st = 0;
  LIBOPN("db3.lib4", 8, 1, st);
  ASSERT_EQ(st, 0);
  const char* layer = "db3.lib4.parcels";
  // The first case selects both inner polygons in each tile, which makes every tile whole and
  // gives -1. The second selects the outside polygon alone and ends with 0. The third finds
  // polygon 1 in tile 1 and polygon 8 in tile 4.
  struct Case {
    const char* expr;  // selected in every tile
    int count;
    std::vector<int> keys;
  } cases[] = {
      {"OBJECT__ID > 0", -1, {}},
      {"OBJECT__ID = 0", 0, {}},
      {"OBJECT__ID = 1 OR OBJECT__ID = 8", 2, {1, 8}},
  };
  for (const Case& c : cases) {
    // Starting empty and clearing the layer's set keeps the cases apart: the count at the end
    // comes from this scan alone.
    lslctlC(1, 0, "");
    lslclrC(1, layer, 3, "", 0);
    ASSERT_EQ(lslstartC(layer, 3, ""), 0);
    lsleqsC(c.expr, 3, "", 1);
    char tile[257];
    int visits = 0;
    while (lslnextC(tile) == 0) {
      ++visits;
      int selected = 0, total = 0;
      std::string t = tile;
      SELSEL(t.c_str(), static_cast<int>(t.size()), 3, " ", 1, 1, c.expr, static_cast<int>(std::strlen(c.expr)),
             selected, total, st);
      ASSERT_EQ(st, 0) << c.expr;
    }
    lslendC();
    EXPECT_EQ(visits, 4);
    lsl_channel* ch = lsl_record(S_LSL_Find(layer, 3, "", valselC(4)));
    ASSERT_NE(ch, nullptr);
    EXPECT_EQ(ch->count, c.count) << c.expr;
    if (c.count > 0) {
      EXPECT_EQ(keys_of(ch->keylist), c.keys) << c.expr;
    }
  }
}

TEST_F(LayerScan, BitmapListingFitsOneMessage) {
  int bits = 0, st = 0;
  BITCRE(bits, st);
  for (int b : {2, 5, 40}) BITSET(bits, b, 1);
  Capture cap;
  lslbitprtC(bits);
  EXPECT_TRUE(cap.has("2,5,40,")) << cap.all();
  BITCLR(bits);
  BITNOT(bits);  // every number: as many as fit in 100 characters
  lslbitprtC(bits);
  // One message for each listing: a bitmap that is too long is cut short, not carried on in a
  // second message.
  ASSERT_EQ(cap.lines.size(), 2u);
  std::string expect;
  // Builds the longest run of whole numbers within 100 characters. 1 to 9 take 18 characters, 10
  // to 36 take 81 more, which makes 99; "37," would need 102, so the list stops after 36.
  for (int b = 1; expect.size() + std::to_string(b).size() + 1 <= 100; ++b) expect += std::to_string(b) + ",";
  EXPECT_TRUE(cap.has(expect)) << cap.all();
  EXPECT_FALSE(cap.has(expect + std::to_string(expect.size()))) << cap.all();
  BITCLS(bits);
}

// The remaining commands of libscript, one line each.
TEST(LayerScanScript, OperationsByScript) {
  libfix::Libraries libs;
  fs::path lib = make_tiled_layers(libs, "db1", "lib2", {"roads", "rails"}, kTiles);
  const fs::path& dir = libs.root.path();
  // The script's lslkys line picks up keys 1 and 11 from this table, which is why tiles 1 and 4
  // are expected. Key 6 lies in tile 2, which is not handed out.
  libfix::load("TABLE KEYS\nITEM K 4 5 5 0\nROW 1\nROW 11\nROW 6\n", dir / "ws");
  testsupport::write_file(dir / "script",
                          "libopn db1.lib2\n"
                          "lslsta db1.lib2.roads 2 -\n"
                          "lsladd db1.lib2.rails 2 -\n"
                          "lslkys 2 OBJECT__ID " + (dir / "ws" / "keys").string() + " K 0 1 2\n"
                          "lslnxt all\n"
                          "lslmode -4\n"
                          "lslend\n"
                          "lslcpy db1.lib2.roads 2 - 5\n"
                          "lsljoin diff db1.lib2.roads 2 - 5 6\n"
                          "lslshow db1.lib2.roads 2 - 6\n"
                          "lslref set db1.lib2.roads 2 -\n"
                          "lslref count db1.lib2.roads 2 -\n"
                          "lslref drop db1.lib2.roads 2 -\n"
                          "lslref drop db1.lib2.roads 2 -\n"
                          "lslbxs 0 0 10 10 7\n"
                          "lslclr 4 db1.lib2.roads 2 - 5\n"
                          "lslshow db1.lib2.roads 2 - 5\n"
                          "lslcnt db1.lib2.roads 2 -\n"
                          "lslctl 9 0\n");
  auto r = testsupport::run({testsupport::bin("libscript").string(), (dir / "script").string()}, dir);
  // The last command has an invalid opcode and ends libscript with code 3. It prints no line of
  // its own on standard output; the message goes to standard error.
  EXPECT_EQ(r.exit_code, 3);
  // State 5 is a copy of the layer's own set, so their difference in state 6 is empty and shows as
  // count 0. After lslclr state 5 shows as "none": a set without features and a missing set are
  // reported differently.
  EXPECT_EQ(r.out,
            "libopn db1.lib2: status 0\n"
            "lslsta db1.lib2.roads: status 0\n"
            "lsladd db1.lib2.rails: status 0\n"
            "lslkys 2: status 0\n"
            "lslnxt all: " + (lib / "tile_1" / "roads").string() + "\n  " + (lib / "tile_4" / "roads").string() +
                "\n  end\n"
            "lslmode -4: mode 4\n"
            "lslend: done\n"
            "lslcpy db1.lib2.roads: status 0\n"
            "lsljoin diff: status 0\n"
            "lslshow db1.lib2.roads: count 0 keys\n"
            "lslref set: status 0\n"
            "lslref count: status 0 count 12 total 12\n"
            "lslref drop: status 0\n"
            "lslref drop: status -3\n"
            "lslbxs 0: done\n"
            "lslclr 4: status 0\n"
            "lslshow db1.lib2.roads: none\n"
            "lslcnt db1.lib2.roads: count 12 total 12 result 1 pair 0 0 result 1\n");
  EXPECT_NE(r.err.find("Invalid opcode: 9"), std::string::npos) << r.err;
}

// Expression selections carried through every tile by libscript, against
// the distinct OBJECT__ID values that an independent reading of every tile
// table finds: mode 1 adds A, mode 2 then keeps A and B, mode 4 removes C.
TEST(LayerScanScript, SelectionsMatchAnIndependentReadingOfTheTiles) {
  if (!testsupport::have_tool("python3")) GTEST_SKIP() << "python3 not installed";
  libfix::Libraries libs;
  Tiles tiles(4);
  for (int k = 1; k <= 60; ++k) {
    Feature f{k, (k * 37) % 11};
    // The tile follows from k % 4 and the code from 37k % 11. Key 5 gets code 185 % 11 = 9 and
    // goes to the second tile and, as a multiple of 5, to the third as well. Twelve keys are
    // doubled this way, giving 72 rows for 60 keys.
    tiles[static_cast<size_t>(k % 4)].push_back(f);
    if (k % 5 == 0) tiles[static_cast<size_t>((k + 1) % 4)].push_back(f);  // also in the next tile
  }
  fs::path lib = make_tiled_layers(libs, "db1", "lib2", {"roads"}, tiles);
  const fs::path& dir = libs.root.path();
  std::string dump;
  for (int t = 1; t <= 4; ++t) {
    auto r = testsupport::run({testsupport::bin("featfix").string(), "dump", (lib / ("tile_" + std::to_string(t)) / "roads").string()},
                              dir);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    dump += r.out;
  }
  testsupport::write_file(dir / "dump.txt", dump);
  // Item names start afresh at each TABLE line, so a row is read with its own table's columns. The
  // keys are gathered in sets, which counts a key lying in two tiles once, as the channel does.
  testsupport::write_file(dir / "keys.py",
                          "import sys\n"
                          "rows, items = [], []\n"
                          "for line in open(sys.argv[1]):\n"
                          "  w = line.rstrip('\\n').split(' ', 1)\n"
                          "  if w[0] == 'TABLE': items = []\n"
                          "  elif w[0] == 'ITEM': items.append(w[1].split()[0])\n"
                          "  elif w[0] == 'ROW': rows.append(dict(zip(items, map(float, w[1].split('|')))))\n"
                          "def keys(test): return {int(r['OBJECT__ID']) for r in rows if test(r['CODE'])}\n"
                          "a, b, c = keys(lambda v: v > 5), keys(lambda v: v < 9), keys(lambda v: v == 7)\n"
                          "show = lambda s: ' '.join(str(k) for k in sorted(s))\n"
                          "print(len(a))\n"
                          "print(show(a & b))\n"
                          "print(show((a & b) - c))\n");
  auto oracle = testsupport::run({testsupport::tool_path("python3"), (dir / "keys.py").string(), (dir / "dump.txt").string()}, dir);
  ASSERT_EQ(oracle.exit_code, 0) << oracle.err;
  std::vector<std::string> want;
  // Splits at each newline and keeps empty lines, since a line without keys is a valid answer and
  // must still count as one of the three.
  for (size_t a = 0, b; (b = oracle.out.find('\n', a)) != std::string::npos; a = b + 1)
    want.push_back(oracle.out.substr(a, b - a));
  ASSERT_EQ(want.size(), 3u) << oracle.out;

  // One full scan as script text. The same expression and mode go to the scan and to the selection
  // made in each tile.
  auto pass = [](int mode, const std::string& expr) {
    return "lslsta db1.lib2.roads 2 -\n"
           "lsleqs \"" + expr + "\" 2 - " + std::to_string(mode) + "\n"
           "lslnxt all select " + std::to_string(mode) + " \"" + expr + "\"\n"
           "lslend\n"
           "lslshow db1.lib2.roads 2 -\n";
  };
  // New channels are set to start empty, so that mode 1 ends with A alone. The passes build on
  // each other: mode 2 narrows the set left by mode 1, and mode 4 takes from what mode 2 kept.
  testsupport::write_file(dir / "script", "libopn db1.lib2\nlslctl 1 0\n" + pass(1, "CODE > 5") +
                                              "lslcnt db1.lib2.roads 2 -\n" + pass(2, "CODE < 9") +
                                              pass(4, "CODE = 7"));
  auto r = testsupport::run({testsupport::bin("libscript").string(), (dir / "script").string()}, dir);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> shows;
  std::string counted;
  for (size_t a = 0, b; (b = r.out.find('\n', a)) != std::string::npos; a = b + 1) {
    std::string line = r.out.substr(a, b - a);
    if (line.rfind("lslshow", 0) == 0) shows.push_back(line.substr(line.find(": ") + 2));
    if (line.rfind("lslcnt", 0) == 0) counted = line.substr(line.find(": ") + 2);
  }
  ASSERT_EQ(shows.size(), 3u) << r.out;
  // The first pass is checked by its number of keys; the total of 60 counts distinct keys, not the
  // 72 rows.
  EXPECT_EQ(counted, "count " + want[0] + " total 60 result 1 pair " + want[0] + " -1 result 1") << r.out;
  // Takes what follows " keys", which begins with a blank when there are keys and is empty when
  // there are none. That is why the expected text gets a leading blank only if it is not empty.
  auto keys_in = [](const std::string& show) { return show.substr(show.find(" keys") + 5); };
  EXPECT_EQ(keys_in(shows[1]), want[1].empty() ? "" : " " + want[1]) << r.out;
  EXPECT_EQ(keys_in(shows[2]), want[2].empty() ? "" : " " + want[2]) << r.out;
  // Every tile was handed out, each line naming its tile.
  for (int t = 1; t <= 4; ++t) EXPECT_NE(r.out.find("tile_" + std::to_string(t) + "/roads selected"), std::string::npos);
}

}  // namespace
