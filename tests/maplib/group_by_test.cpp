// The fixed-text entry points of the layer scans, layer key tables,
// key-file selection over a tiled layer, and the group-by rules with their
// grouped selection.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "maplib/library/session_selection.h"
#include "maplib/core/cross_tile.h"
#include "maplib/scans/group_by.h"
#include "maplib/library/group_rules.h"
#include "maplib/core/key_lists.h"
#include "maplib/scans/layer_scan_entries.h"
#include "maplib/scans/layer_keys.h"
#include "maplib/scans/layer_scan.h"
#include "maplib/core/libraries.h"
#include "maplib/library/mirren.h"
#include "maplib/library/selection.h"
#include "maplib/tiled_groups.h"
#include "maplib/tiled_layers.h"
#include "support/capture.h"
#include "support/test_support.h"
#include "vkbase/calltable.h"
#include "vkbase/text.h"
#include "vkfeat/tables.h"

namespace {

namespace fs = std::filesystem;

// Checks scans, key tables and grouped selection on one layer whose features are spread over
// numbered tiles. The tests mark features by key with select_keys, make a call, and compare the
// feature numbers per tile or the values in the key table it made. Many expectations rest on CODE
// values that recur: keys 1 and 4 carry 5, keys 3 and 5 carry 3. Rules and selections last from
// one call to the next, so order matters within a test. The closing test repeats the main path
// through the script program, with its expected count taken from a Python reading of the tables.
const libfix::Tiles& kTiles = libfix::kGroupTiles;
constexpr const char* kLayer = libfix::kGroupLayer;

// A field of the given width holding a text, blank-padded.
std::string field(const std::string& s, size_t width) { return s + std::string(width - s.size(), ' '); }

// The values of item KEY of a table "dir!NAME", in record order.
std::vector<double> key_values(const std::string& path) {
  // tavpthC splits the path into the directory, owner and table name that tavopnC wants
  // separately.
  char dir[256], owner[16], name[64];
  tavpthC(path.c_str(), dir, owner, name);
  int table = 0, nrec = 0;
  // A table that cannot be opened gives an empty list, which then fails the caller's comparison
  // with the expected keys.
  if (tavopnC(name, dir, owner, 1, &table, &nrec) != 0) return {};
  tavitm def;
  std::vector<double> out;
  if (tavex2C(table, "KEY", &def) == 1) {
    char row[TAV_MAXREC], text[64];
    for (int r = 1; r <= nrec; ++r) {
      double v = 0;
      // Records that cannot be read or decoded are left out, so they show up as a list that is too
      // short.
      if (tavgetC(table, r, row) == 0 && tavdecC(row, TAV_MAXREC, &def, &v, text, 63) == 0) out.push_back(v);
    }
  }
  tavclsC(table);
  return out;
}

// Adds a short form of LSLKEY to the tiled-layer fixture, with class 2 and item CODE fixed.
class GroupBy : public libfix::TiledGroupLayer {
 public:
  // Returns the path of the key table made, or an empty string when the status is not 0. The
  // status goes back to the caller because 1 and -6 are expected answers in the tests. The flag
  // unselected chooses which side of the selection supplies the keys.
  std::string lslkey(const char* name, int unselected, int& status) {
    char out[256];
    const std::string item = "CODE";
    LSLKEY(name, static_cast<int>(std::strlen(name)), 2, "", 0, item.c_str(), 4, unselected, out, 256, status);
    return status == 0 ? f772c(out, 256) : std::string();
  }
};

TEST_F(GroupBy, EntryPointsCutTextsAndPadTileNames) {
  // Names are blank-padded to their full width, as the fixed-text entry points take a length and
  // not a terminator.
  std::string name = field(kLayer, 40), sub = field("", 8);
  int st = -9;
  LSLSTA(name.c_str(), 40, 2, sub.c_str(), 8, st);
  ASSERT_EQ(st, 0);
  char small[3], wide[300];
  LSLNXT(small, 3, st);
  // A buffer of three characters gets the start of the path and the status stays 0, so a caller is
  // not told that the text was cut.
  EXPECT_EQ(st, 0);
  const std::string first = (lib / "tile_1" / "roads").string();
  EXPECT_EQ(std::string(small, 3), first.substr(0, 3));
  // The second call moves on to tile_2. The 300-character buffer must be blank up to its end,
  // which the comparison over the full width checks.
  LSLNXT(wide, 300, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(std::string(wide, 300), field((lib / "tile_2" / "roads").string(), 300));
  LSLEND();

  // The lock mode is left alone.
  ASSERT_EQ(lslsetlockmodeC(kLayer, 1), 0);
  {
    Capture cap;
    st = -9;
    // The request for mode 2 answers 0 and gives a message, while the mode set to 1 just before
    // must still be read back.
    LSLLOCKMODE(name.c_str(), 40, 2, st);
    EXPECT_EQ(st, 0);
    EXPECT_TRUE(cap.has("MRREADLOCKS are not supported on the NT")) << cap.all();
  }
  EXPECT_EQ(lslgetlockmodeC(kLayer), 1);

  // A name that is no library layer has no tiles.
  int bitmap = -9;
  const std::string cover = field((lib / "tile_1" / "roads").string(), 260);
  // The name is a tile's own coverage, which exists but is not a layer. The bitmap starts at -9,
  // so the 0 checked below must come from the call.
  LSLGETTILES(1, cover.c_str(), 260, 2, sub.c_str(), 8, 0, bitmap, st);
  EXPECT_EQ(bitmap, 0);
  EXPECT_EQ(st, -1);

  // The feature-id scan's entries split channel and status.
  int channel = -9;
  // With key 3 alone selected, the first feature the scan returns must be key 3, and its tile must
  // be tile_2.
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
  // Option code 9 ends the process with code 3, so the call runs in a child process. The sink is
  // dropped there first so that the message reaches standard error, where EXPECT_EXIT looks for
  // it.
  EXPECT_EXIT((mes_set_sink(nullptr), LSLFIDSTA(name.c_str(), 40, 2, sub.c_str(), 8, 0, 9, channel, st)),
              testing::ExitedWithCode(3), "Invalid option code: 9");
}

TEST_F(GroupBy, KeyTablesOfSelectedAndUnselectedFeatures) {
  // A plain coverage answers 1 and makes nothing.
  fs::path cover = libs.root.path() / "streets";
  // An ordinary coverage outside the library; status 1 tells the caller that no key table is
  // needed, and the workspace must stay empty.
  libfix::write_arcs(cover, {{1, 1}}, false);
  int st = 0;
  lslkey(cover.c_str(), 0, st);
  EXPECT_EQ(st, 1);
  EXPECT_TRUE(fs::is_empty(ws));

  // These four features carry the codes 5, 3, 5 and 3; the table holds each value once and in
  // ascending order, hence 3 and 5.
  select_keys({1, 3, 4, 5});
  std::string table = lslkey(kLayer, 0, st);
  ASSERT_EQ(st, 0);
  // The part before the exclamation mark is the directory, so this checks that the table was made
  // in the workspace.
  EXPECT_EQ(table.substr(0, table.find('!')), ws.string());
  EXPECT_EQ(key_values(table), (std::vector<double>{3, 5}));
  table = lslkey(kLayer, 1, st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(key_values(table), (std::vector<double>{1, 7, 9}));

  // A tile without the item is skipped; the others are collected.
  const fs::path tile2 = lib / "tile_2" / "roads";
  // The tile is rebuilt with the same keys 3 and 6 but with an item OTHER in place of CODE. Its
  // key index went with the old directory, so it has to be written again to map the keys to
  // records 1 and 2.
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
  // Value 3 is still there although key 3's tile was skipped, because key 5 in another tile
  // carries it too.
  EXPECT_EQ(key_values(table), (std::vector<double>{3, 5}));

  // The key table cannot be created in a workspace without write access.
  fs::permissions(ws, fs::perms::owner_read | fs::perms::owner_exec);
  // A user such as root can write whatever the permission bits say, so the failure is expected
  // only when access() confirms that writing is refused.
  if (access(ws.c_str(), W_OK) != 0) {
    Capture cap;
    lslkey(kLayer, 0, st);
    EXPECT_EQ(st, -6);
    EXPECT_TRUE(cap.has("Unable to create scratch layer key file.")) << cap.all();
  }
  // Write access is given back so that the workspace's contents can be removed after the test.
  fs::permissions(ws, fs::perms::owner_all);
}

TEST_F(GroupBy, KeyFileSelectionOverTheTiles) {
  // Key class 0 on a plain table: the features whose CODE is 3 or 5 are
  // added to key 6.
  libfix::load("TABLE KEYS\nITEM K 4 5 5 0\nROW 3\nROW 5\n", ws);
  int sel = 0, tot = 0, st = 0;
  std::string table = ws.string() + "!KEYS";
  // Select every key record first.
  SELSEL(table.c_str(), static_cast<int>(table.size()), 0, "", 0, 1, "", 0, sel, tot, st);
  ASSERT_EQ(st, 0);
  select_keys({6});
  // The numbers after the texts are their lengths: 14 for db1.lib2.roads, 4 for CODE and 1 for K.
  // Changing a name means changing its length as well.
  SELKYL(kLayer, 14, 2, "", 0, 1, table.c_str(), static_cast<int>(table.size()), 0, "", 0, "CODE", 4, "K", 1, sel,
         tot, st);
  ASSERT_EQ(st, 0);
  // Code 5 brings in keys 1 and 4, code 3 brings in keys 3 and 5, and key 6 was there before.
  EXPECT_EQ(sel, 5);  // key 6 stays selected
  auto before = selected_by_tile();
  EXPECT_EQ(before, (std::map<int, std::vector<int>>{{1, {1}}, {2, {1, 2}}, {3, {1, 2}}}));

  // A key file that cannot be opened leaves every tile's set.
  {
    Capture cap;
    // Opcode 2 would narrow the set if the call went ahead, so an unchanged set shows that it
    // stopped before touching any tile.
    SELKYL(kLayer, 14, 2, "", 0, 2, "nosuch!TABLE", 12, 0, "", 0, "CODE", 4, "K", 1, sel, tot, st);
    EXPECT_NE(st, 0);
    EXPECT_TRUE(cap.has("Unable to open key file.")) << cap.all();
  }
  EXPECT_EQ(selected_by_tile(), before);

  // Opcode 5 through the layer itself: remove the features whose CODE
  // occurs among the unselected features (9 and 7); the temporary key
  // table is erased.
  select_keys({1, 2, 3, 4});
  // The layer serves as its own key source. Key 3 is removed because key 5, which is not selected,
  // also carries code 3; keys 1, 2 and 4 share no code with an unselected feature and stay.
  SELKYL(kLayer, 14, 2, "", 0, 5, kLayer, 14, 2, "", 0, "CODE", 4, "CODE", 4, sel, tot, st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(selected_by_tile(), (std::map<int, std::vector<int>>{{1, {1, 2}}, {3, {1}}}));
  int tables = 0;
  // Each directory entry other than KEYS adds one, so a result of 0 shows that the temporary table
  // is gone.
  for (const auto& e : fs::directory_iterator(ws)) tables += e.path().filename() != "KEYS";
  EXPECT_EQ(tables, 0);
}

// A database service that knows the layer depots of database db1, library
// lib2.
struct Depots : MirrenClient {
  // For any other text the three parts stay empty and the answer is still 0, so a caller has to
  // look at the parts to learn that the name is not a known layer.
  int split_name(const char* text, int a, char* db, char* lib, char* layer, int* out) override {
    *out = a;
    db[0] = lib[0] = layer[0] = '\0';
    if (std::string(text) != "db1.lib2.depots") return 0;
    std::strcpy(db, "db1"), std::strcpy(lib, "lib2"), std::strcpy(layer, "depots");
    return 0;
  }
  // Joins the three parts into one name, cut if needed to fit 256 bytes with its terminator.
  int compose(const char* db, const char* lib, const char* layer, int, char* out) override {
    std::snprintf(out, 256, "%s@%s@tavo!qor!%s", db, lib, layer);
    return 0;
  }
};

// Holds what a lookup hands back. The name and class are included because a lookup by number fills
// them in as well as the item.
struct Lookup {
  int status;
  std::string name, item;
  int cls;
};
// Number 0 searches by name and class, another number asks for the rule at that position. The name
// is copied into a local buffer because gbyinfC writes the rule's name there; lookup(1) starts
// with an empty one and gets DB1.LIB2.ROADS back.
Lookup lookup(int number, const std::string& name = "", int cls = 2) {
  char n[129], sub[129] = "", item[129];
  std::snprintf(n, sizeof n, "%s", name.c_str());
  int st = gbyinfC(&number, n, &cls, sub, item);
  return {st, n, item, cls};
}

TEST_F(GroupBy, RulesDefinedLookedUpListedAndDeleted) {
  EXPECT_EQ(gbyrulC(kLayer, 2, "", "CODE", 0), 0);
  // A second rule for the same layer and class replaces the first one's item, so the count stays
  // at 1 and the lookup gives OBJECT__ID.
  EXPECT_EQ(gbyrulC(kLayer, 2, "", "OBJECT__ID", 0), 0);
  EXPECT_EQ(gbyenv().count, 1);
  Lookup r = lookup(0, kLayer);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.item, "OBJECT__ID");
  r = lookup(1);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.name, "DB1.LIB2.ROADS");
  EXPECT_EQ(r.cls, 2);
  EXPECT_EQ(lookup(2).status, -5);

  {
    Capture cap;
    // Three refusals with different codes: -5 for an unknown item, -6 for an item reached through
    // a relation, and -4 for a coverage that cannot be opened.
    EXPECT_EQ(gbyrulC(kLayer, 2, "", "NOPE", 0), -5);
    EXPECT_EQ(gbyrulC(kLayer, 2, "", "rel//CODE", 0), -6);
    EXPECT_EQ(gbyrulC((libs.root.path() / "none").c_str(), 2, "", "CODE", 0), -4);
    EXPECT_TRUE(cap.has("Item NOPE not found.")) << cap.all();
    EXPECT_TRUE(cap.has("Group_Item rel//CODE may not be a related item.")) << cap.all();
    EXPECT_TRUE(cap.has("Unable to open FAT for ")) << cap.all();
  }

  // Another option-4 value hides the rule from lookup and deletion.
  int state = VALSEL(4);
  // A rule belongs to the state that was current when it was defined. Moving to state + 1 hides it
  // without deleting it, as the successful deletion after the return to the old state shows.
  SELSTA(state + 1);
  ASSERT_EQ(VALSEL(4), state + 1);
  EXPECT_EQ(lookup(0, kLayer).status, -4);
  {
    Capture cap;
    EXPECT_EQ(gbydelC(kLayer, 2, ""), -4);
    EXPECT_TRUE(cap.has("No such grouping rule for db1.lib2.roads.")) << cap.all();
  }
  SELSTA(state);
  EXPECT_EQ(gbydelC(kLayer, 2, ""), 0);
  EXPECT_EQ(gbyenv().count, 0);

  // A database layer without rule groups by OBJECT__ID; a plain coverage
  // without rule has none.
  Depots peer;
  // The client is registered by address and lives on this function's stack, so it is taken out
  // again right after the lookup.
  mirren_client(&peer);
  // The layer's own rule was deleted above and depots never had one, so OBJECT__ID here is the
  // default for a database layer.
  r = lookup(0, "db1.lib2.depots");
  mirren_client(nullptr);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.item, "OBJECT__ID");
  EXPECT_EQ(lookup(0, (lib / "tile_1" / "roads").string()).status, -4);

  char l1[40], l2[40], l3[40];
  // The outputs are 40-character fields without a terminator, so they are compared with an
  // explicit length. Class 6 shows the subclass after a dot; class 3, further down, gives POLYGONS
  // and leaves the same subclass X out.
  GBYLST("roads", 5, 6, "X", 1, "CODE", 4, l1, 40, l2, 40, l3, 40);
  EXPECT_EQ(std::string(l1, 40), field("Coverage/Layer: roads", 40));
  EXPECT_EQ(std::string(l2, 40), field("Feature Class:  ANNOTATION.X", 40));
  EXPECT_EQ(std::string(l3, 40), field("Group-by Item:  CODE", 40));
  GBYLST("roads", 5, 3, "X", 1, "CODE", 4, l1, 40, l2, 40, l3, 40);
  EXPECT_EQ(std::string(l2, 40), field("Feature Class:  POLYGONS", 40));
}

TEST_F(GroupBy, SelectionWidenedToWholeGroups) {
  ASSERT_EQ(gbyrulC(kLayer, 2, "", "CODE", 0), 0);
  // Key 1 carries 5, as key 4 does; key 5 carries 3, as key 3 does.
  select_keys({1, 5});
  int selected = 2, total = 0;
  // The count goes in as 2 and comes back as 4: keys 1 and 5 bring in keys 4 and 3. Those are
  // feature 1 of tile 1, feature 1 of tile 2 and both features of tile 3.
  ASSERT_EQ(gbyselC(kLayer, 2, "", 1, &selected, &total), 0);
  EXPECT_EQ(selected, 4);
  EXPECT_EQ(selected_by_tile(), (std::map<int, std::vector<int>>{{1, {1}}, {2, {1}}, {3, {1, 2}}}));
  // Nothing happens in mode 3, for class 0 or without selected features.
  select_keys({1});
  // The incoming count decides whether there is work to do: with 0 the call returns at once. Had
  // either of these calls widened the set, key 4 in tile 3 would appear next to key 1 in the check
  // below.
  selected = 0;
  EXPECT_EQ(gbyselC(kLayer, 2, "", 1, &selected, &total), 0);
  selected = 1;
  EXPECT_EQ(gbyselC(kLayer, 2, "", 3, &selected, &total), 0);
  EXPECT_EQ(selected_by_tile(), (std::map<int, std::vector<int>>{{1, {1}}}));
}

}  // namespace

namespace {

// Reads the tiles' ROADS.AAT tables (items.def, rows.dat) and prints how many
// features share the CODE of a feature whose OBJECT__ID is below 3.
const char* kOracle = R"(import struct, sys, pathlib
def rows(table):
    items, reclen = {}, 0
    for line in (table / "items.def").read_text().splitlines():
        w = line.split()
        if w[0] == "RECLEN": reclen = int(w[1])
        if w[0] == "ITEM": items[w[1]] = (int(w[2]), int(w[4]), int(w[6]))
    data = (table / "rows.dat").read_bytes()
    def value(row, name):
        width, kind, start = items[name]
        raw = row[start - 1:start - 1 + width]
        if kind == 5: return struct.unpack("<i" if width == 4 else "<h", raw)[0]
        if kind == 6: return struct.unpack("<d" if width == 8 else "<f", raw)[0]
        return float(raw.decode().strip())
    for k in range(0, len(data), reclen):
        row = data[k:k + reclen]
        yield value(row, "OBJECT__ID"), value(row, "CODE")
features = [f for t in sys.argv[1:] for f in rows(pathlib.Path(t))]
groups = {code for key, code in features if key < 3}
print(sum(1 for key, code in features if code in groups))
)";

TEST(GroupByScript, RulesSelectionAndEntryPointsByScript) {
  if (!testsupport::have_tool("python3")) GTEST_SKIP() << "python3 is absent";
  libfix::Libraries libs;
  fs::path lib = libfix::make_tiled_layers(libs, "db1", "lib2", {"roads"}, kTiles);
  const fs::path& dir = libs.root.path();
  testsupport::write_file(dir / "oracle.py", kOracle);
  std::vector<std::string> args = {testsupport::tool_path("python3"), (dir / "oracle.py").string()};
  // The oracle reads the attribute tables of the four tiles directly from their files, without
  // going through the library under test.
  for (int t = 1; t <= 4; ++t) args.push_back((lib / ("tile_" + std::to_string(t)) / "roads" / "ROADS.AAT").string());
  auto oracle = testsupport::run(args, dir);
  ASSERT_EQ(oracle.exit_code, 0) << oracle.err;

  // The rule must be added and keys 1 and 2 selected before gbysel runs, and its last argument, 2,
  // is the count of features selected so far. The upper-case commands then call the fixed-text
  // entry points, one of them with trailing blanks in the layer name.
  testsupport::write_file(dir / "script",
                          "libopn db1.lib2\n"
                          "gbyadd db1.lib2.roads 2 - CODE\n"
                          "lslsta db1.lib2.roads 2 -\n"
                          "lsleqs \"OBJECT__ID < 3\" 2 - 2\n"
                          "lslnxt all select 2 \"OBJECT__ID < 3\"\n"
                          "lslend\n"
                          "lslshow db1.lib2.roads 2 -\n"
                          "gbysel db1.lib2.roads 2 - 1 2\n"
                          "gbylkp 1\n"
                          "gbylst db1.lib2.roads 6 X CODE\n"
                          "LSLSTA \"db1.lib2.roads   \" 2 -\n"
                          "LSLNXT 3\n"
                          "LSLEND\n"
                          "LSLLOCKMODE db1.lib2.roads 1\n"
                          "LSLGETTILES 1 /nowhere 2 - 0\n");
  auto r = testsupport::run({testsupport::bin("libscript").string(), (dir / "script").string()}, dir);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::string count = oracle.out.substr(0, oracle.out.find('\n'));
  // A count of 0 would mean that the oracle found no features to group, and the comparison would
  // prove nothing.
  ASSERT_NE(count, "0");
  // The word total after the number closes the match, so an expected 4 cannot be satisfied by a
  // printed 40.
  EXPECT_NE(r.out.find("gbysel db1.lib2.roads: status 0 selected " + count + " total"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("gbylkp 1: status 0 rule 1 DB1.LIB2.ROADS 2 [] item CODE\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("gbylst db1.lib2.roads: Coverage/Layer: db1.lib2.roads\n"
                       "  Feature Class:  ANNOTATION.X\n"
                       "  Group-by Item:  CODE\n"),
            std::string::npos)
      << r.out;
  // Tile paths begin with the library's directory, so its first three characters are what a field
  // of width 3 must hold.
  EXPECT_NE(r.out.find("LSLNXT 3: status 0 [" + lib.string().substr(0, 3) + "]\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("LSLLOCKMODE db1.lib2.roads: status 0\n"), std::string::npos) << r.out;
  // The two output streams are joined because the check is about the message being given, not
  // about the stream it goes to.
  EXPECT_NE((r.out + r.err).find("MRREADLOCKS are not supported on the NT"), std::string::npos) << r.out + r.err;
  EXPECT_NE(r.out.find("LSLGETTILES 1: bitmap 0 status -1\n"), std::string::npos) << r.out;
}

}  // namespace
