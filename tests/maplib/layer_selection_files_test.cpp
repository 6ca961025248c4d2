// Selection files with library-layer selections: the record layout, the
// sets restored by each read option and state filter, the incremental
// writer, the failed write, and the classic readers handing such files on.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <set>
#include <string>
#include <vector>

#include "maplib/coverage_fixture.h"
#include "maplib/core/cross_tile.h"
#include "maplib/core/key_lists.h"
#include "maplib/scans/layer_scan.h"
#include "maplib/scans/layer_selection_files.h"
#include "maplib/core/libraries.h"
#include "maplib/library/mirren.h"
#include "maplib/library/selection.h"
#include "maplib/scans/selection_channels.h"
#include "maplib/tiled_layers.h"
#include "support/capture.h"
#include "support/test_support.h"
#include "vkbase/bitsets.h"
#include "vkbase/calltable.h"
#include "vkbase/record_files.h"

namespace {

namespace fs = std::filesystem;

// The keys of the four tiles are 1, 2, 3, then 4, 9, then 5, then 6. That makes seven keys to a
// layer with a gap between 6 and 9, and the tests rely on these numbers.
const libfix::Tiles kTiles = {{{1, 0}, {2, 0}, {3, 0}}, {{4, 0}, {9, 0}}, {{5, 0}}, {{6, 0}}};
constexpr const char* kRoads = "db1.lib2.roads";
constexpr const char* kRails = "db1.lib2.rails";
// Arc 1 spans x from 0 to 1 and arc 2 from 1 to 2, so a small box near the origin can reach arc 1
// alone.
const char* kArcs = "COVERAGE\nARC 1 1 2 0 0\n0 0\n1 0\nEND\nARC 2 2 3 0 0\n1 0\n2 0\nEND\nBND 0 0 2 1\n";


class LayerSelectionFiles : public testing::Test {
 protected:
  // The layers must lie on disk before LIBOPN sets their library. The coverages are loaded
  // afterwards, and only `file` is named here; each test writes it itself.
  void SetUp() override {
    libfix::start_layer_scans();
    libfix::make_tiled_layers(libs, "db1", "lib2", {"roads", "rails"}, kTiles);
    int st = 0;
    LIBOPN("db1.lib2", 8, 1, st);
    ASSERT_EQ(st, 0);
    for (const char* c : {"a1", "a2", "a3"}) covers.push_back(covfix::load(libs.root, c, kArcs));
    file = (libs.root.path() / "saved.sel").string();
  }
  void TearDown() override {
    cti_set_pause(nullptr);
    lslfinC();
    SELEND();
  }
  // Set a layer's keys under a state: a count code of -1 is every key, one
  // below -1 every key but those given.
  static void set_keys(const char* layer, int state, const std::vector<int>& keys, int count) {
    // The count code for an inverted set is minus the number of keys left out, less one. Keys 3
    // and 9 with -3 therefore mean every key but those two, and the list has to be inverted to
    // match the code.
    int list = KEYLIST_Create();
    for (int k : keys) KEYLIST_AddKey(list, k);
    if (count == -1) KEYLIST_Universe(list);
    if (count < -1) KEYLIST_Inverse(list);
    ASSERT_EQ(lslsetkeysC(layer, 2, "", state, list, count), 0);
    KEYLIST_Destroy(list);
  }
  // Count code and stored keys of a layer's channel under a state; {-99}
  // when there is no channel.
  static std::vector<int> channel(const char* layer, int state) {
    // The result starts with the count code, so one vector comparison checks both code and keys.
    // Codes -1 (every key) and 0 (none) come back alone, without opening the list.
    int ch = S_LSL_Find(layer, 2, "", state);
    if (ch < 0) return {-99};
    const lsl_channel& c = *lsl_record(ch);
    std::vector<int> out{c.count};
    if (c.count == -1 || c.count == 0) return out;
    KEYLIST_Open(c.keylist);
    // A negative key is turned positive before it is stored, so expected values can be written as
    // plain key numbers for inverted sets too.
    int32_t k = 0;
    while (KEYLIST_Next(c.keylist, k) == 0) out.push_back(k < 0 ? -k : k);
    KEYLIST_Close(c.keylist);
    return out;
  }
  // SELWRT takes no arguments and works from the shared selection block, so SELRD2 must first
  // bring in the coverage's arc selection. The bitmap and the `selected` count are then set
  // together; a std::set holds no duplicates, so its size equals the number of bits set.
  static void hold(const std::string& c, const std::set<int>& bits) {
    int st = 0;
    SELRD2(c.data(), int(c.size()), 2, " ", 1, 2, st);
    ASSERT_EQ(st, 0);
    selcmn_t& s = selcmn();
    BITCLR(s.bits);
    for (int f : bits) BITSET(s.bits, f, 1);
    s.selected = int(bits.size());
    SELWRT();
  }
  // Presetting -1 keeps a call that fills in nothing apart from an empty selection, which is 0.
  static int shown(const std::string& c) {
    int selected = -1, total = -1;
    SELSHW(c.data(), int(c.size()), " ", 1, 2, selected, total);
    return selected;
  }
  // Zero classes and states with empty names act as wildcards here, so layer channels of every
  // state used by the tests are dropped.
  void clear_all() { ASSERT_EQ(lslclrC(0, "", 0, "", 0), 0); }
  libfix::Libraries libs;
  std::vector<std::string> covers;
  std::string file;
};

TEST_F(LayerSelectionFiles, LibrarySetsAheadOfTheClassicSets) {
  set_keys(kRoads, 0, {3, 9}, -3);
  set_keys(kRails, 0, {}, -1);
  hold(covers[0], {1});
  hold(covers[1], {2});
  hold(covers[2], {1, 2});
  Capture cap;
  ASSERT_EQ(lslwtlC(file.c_str(), 0, "", 0, "", 0), 0);
  EXPECT_TRUE(cap.has("5 selection set(s) written to")) << cap.all();

  int f = 0, recsize = 0, kind = 0, st = 0;
  VOPEN(f, file.data(), int(file.size()), 1, recsize, kind, st);
  ASSERT_EQ(st, 0);
  // A layer set takes two records, a header and its keys, so roads fills records 1 and 2 and rails
  // 3 and 4. Record 5 parts them from the coverage sets, which start with an ordinary selection
  // header in record 6.
  EXPECT_EQ(recsize, LSL_FILE_FORM);
  int32_t w[64];
  int n = 0;
  VREADR(f, 1, w, 64, n, st);
  EXPECT_EQ(n, 40);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(w), 14), kRoads);
  // Word 33 of the header is the count code. It is compared as read, while the key words need
  // ntohl because they are stored in network byte order.
  EXPECT_EQ(w[33], -3);
  VREADR(f, 2, w, 64, n, st);  // the keys left out, big-endian
  ASSERT_EQ(n, 2);
  EXPECT_EQ(ntohl(static_cast<uint32_t>(w[0])), 3u);
  EXPECT_EQ(ntohl(static_cast<uint32_t>(w[1])), 9u);
  VREADR(f, 3, w, 64, n, st);
  EXPECT_EQ(w[33], -1);
  // A set of every key still has its key record, so the header and key pairing holds even when
  // there are no keys to list.
  VREADR(f, 4, w, 64, n, st);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(w[0], 0);
  VREADR(f, 5, w, 64, n, st);
  EXPECT_EQ(st, -2);  // the deleted marker
  VREADR(f, 6, w, 64, n, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(n, SEL_HEADER_WORDS);
  VCLOSE(f);

  // The channels are emptied first, so whatever is found after the read can only have come from
  // the file.
  clear_all();
  EXPECT_EQ(channel(kRoads, 0), std::vector<int>{-99});
  cap.lines.clear();
  ASSERT_EQ(lslrdfC(file.c_str(), 0), 0);
  EXPECT_TRUE(cap.has("5 selection set(s) read from")) << cap.all();
  EXPECT_EQ(channel(kRoads, 0), (std::vector<int>{-3, 3, 9}));
  EXPECT_EQ(channel(kRails, 0), std::vector<int>{-1});
  EXPECT_EQ(shown(covers[0]), 1);
  EXPECT_EQ(shown(covers[2]), 2);
}

TEST_F(LayerSelectionFiles, OnlyTheSetsOfOneStateMovedToAnother) {
  set_keys(kRoads, 4, {1, 2}, 2);
  set_keys(kRails, 4, {5}, 1);
  set_keys(kRoads, 0, {6}, 1);
  ASSERT_EQ(lslwtlC(file.c_str(), 0, "", 0, "", 0), 0);
  clear_all();
  Capture cap;
  // The last two arguments are the state to pick from the file and the state to restore into. Of
  // the three sets saved, the two under 4 arrive under 7, and the one under 0 is skipped.
  ASSERT_EQ(lslrdfmrgC(file.c_str(), 0, 4, 7), 0);
  EXPECT_TRUE(cap.has("2 selection set(s) read from")) << cap.all();
  EXPECT_EQ(channel(kRoads, 7), (std::vector<int>{2, 1, 2}));
  EXPECT_EQ(channel(kRails, 7), (std::vector<int>{1, 5}));
  EXPECT_EQ(channel(kRoads, 4), std::vector<int>{-99});
  EXPECT_EQ(channel(kRoads, 0), std::vector<int>{-99});
}

TEST_F(LayerSelectionFiles, ReadOptionsKeepReplaceOrCombine) {
  set_keys(kRoads, 0, {2, 3, 4}, 3);
  // Here the first number is 1 and a layer is named, so just that layer's set is written instead
  // of all of them.
  ASSERT_EQ(lslwtlC(file.c_str(), 1, kRoads, 2, "", 0), 0);
  struct Case {
    int option;
    std::vector<int> held, expected;
  } cases[] = {
      {2, {1, 2, 3}, {3, 1, 2, 3}},
      {1, {1, 2, 3}, {3, 2, 3, 4}},
      {3, {1, 2, 3}, {2, 2, 3}},
      {4, {1, 2, 3}, {4, 1, 2, 3, 4}},
      {5, {1, 2, 3}, {2, 1, 4}},
      {6, {1, 2, 3}, {1, 1}},
  };
  // The file holds {2, 3, 4} and the channel {1, 2, 3}. Option 1 replaces, 2 keeps what is held, 3
  // intersects, 4 unites, 5 leaves the keys in exactly one of the two, {1, 4}, and 6 takes the
  // file's keys away, {1}. Each read changes the channel, so it is set afresh every time round.
  for (const Case& c : cases) {
    set_keys(kRoads, 0, c.held, static_cast<int>(c.held.size()));
    EXPECT_EQ(lslrdfC(file.c_str(), c.option), 0) << c.option;
    EXPECT_EQ(channel(kRoads, 0), c.expected) << c.option;
  }
  // A union stays within the reference copy.
  set_keys(kRoads, 0, {1, 2}, 2);
  // The reference copy is taken while the channel holds {1, 2}. The union with the file would be
  // {1, 2, 3, 4}, and cutting it to the reference leaves {1, 2}.
  ASSERT_EQ(lslrefsetC(kRoads, 2, ""), 0);
  EXPECT_EQ(lslrdfC(file.c_str(), 4), 0);
  EXPECT_EQ(channel(kRoads, 0), (std::vector<int>{2, 1, 2}));
  EXPECT_EQ(channel(kRoads, LSL_REFERENCE_STATE), (std::vector<int>{2, 1, 2}));
}

TEST_F(LayerSelectionFiles, IncrementalWriterAndFailedWrites) {
  set_keys(kRoads, 3, {4, 9}, 2);
  // A coverage name keeps its case in the pending list.
  const std::string mixed = covfix::load(libs.root, "Mixed", kArcs);
  hold(mixed, {2});
  ASSERT_EQ(lslwtl_openC(file.c_str()), 0);
  EXPECT_EQ(lslwtl_writeC(kRoads, 2, "", 3), 0);
  EXPECT_EQ(lslwtl_writeC(kRails, 2, "", 3), 0);  // no channel: nothing written
  EXPECT_EQ(lslwtl_writeC(mixed.c_str(), 2, "", 0), 0);
  EXPECT_EQ(lslwtl_closeC(), 0);
  // Closing ends the writer's session, so a further write or a second close is refused with -1
  // until the writer is opened again.
  EXPECT_EQ(lslwtl_writeC(kRoads, 2, "", 3), -1);
  EXPECT_EQ(lslwtl_closeC(), -1);
  clear_all();
  Capture cap;
  ASSERT_EQ(lslrdfC(file.c_str(), 0), 0);
  EXPECT_TRUE(cap.has("2 selection set(s) read from")) << cap.all();
  EXPECT_EQ(channel(kRoads, 3), (std::vector<int>{2, 4, 9}));
  EXPECT_EQ(shown(mixed), 1);

  // A name that does not parse fails the write and leaves no file.
  cap.lines.clear();
  const std::string bad = (libs.root.path() / "bad.sel").string();
  EXPECT_EQ(lslwtlC(bad.c_str(), 1, "nolib.nolayer", 2, "", 0), -1);
  EXPECT_TRUE(cap.has("Error during write to " + bad)) << cap.all();
  EXPECT_FALSE(fs::exists(bad));
  EXPECT_EQ(lslrdfC(bad.c_str(), 0), -1);
  EXPECT_TRUE(cap.has("Unable to open selection file"));
  EXPECT_TRUE(cap.has("No selection sets read. Current selected sets unchanged"));
}

TEST_F(LayerSelectionFiles, ClassicReadersAndListingHandTheFileOn) {
  set_keys(kRoads, 0, {1, 4}, 2);
  hold(covers[1], {1, 2});
  ASSERT_EQ(lslwtlC(file.c_str(), 0, "", 0, "", 0), 0);
  clear_all();
  Capture cap;
  SELRDF(file.data(), int(file.size()), 0);
  EXPECT_EQ(channel(kRoads, 0), (std::vector<int>{2, 1, 4}));
  EXPECT_EQ(shown(covers[1]), 2);
  cap.lines.clear();
  SELLST(file.data(), int(file.size()));
  const std::string all = cap.all();
  EXPECT_NE(all.find("db1.lib2.roads"), std::string::npos) << all;
  EXPECT_NE(all.find("a2"), std::string::npos) << all;
  clear_all();
  // The arguments after the name length are the read option, the state picked and the state
  // restored into, as for lslrdfmrgC.
  SELRDFMRG(file.data(), int(file.size()), 0, 0, 5);
  EXPECT_EQ(channel(kRoads, 5), (std::vector<int>{2, 1, 4}));
}

}  // namespace

namespace {

// Selections saved by one run of the driver and restored by a fresh one.
TEST(LayerSelectionFileScript, AFreshRunRestoresTheSavedSelections) {
  libfix::Libraries libs;
  libfix::make_tiled_layers(libs, "db1", "lib2", {"roads", "rails"}, kTiles);
  const fs::path& dir = libs.root.path();
  const std::string cover = covfix::load(libs.root, "streets", kArcs), file = (dir / "saved.sel").string();
  // Both runs end with the same queries, so their output can be compared as text.
  const std::string counts =
      "lslcnt db1.lib2.roads 2 -\n"
      "lslcnt db1.lib2.rails 2 -\n"
      "selmem " + cover + " 2 -\n";
  // Each run is a new process with no library set, so the script always opens with libopn. The
  // script file is overwritten from run to run, while the saved selection file stays in the
  // folder.
  auto run = [&](const std::string& script) {
    testsupport::write_file(dir / "script", "libopn db1.lib2\n" + script);
    auto r = testsupport::run({testsupport::bin("libscript").string(), (dir / "script").string()}, dir);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r;
  };
  // Rails gets all its keys, roads loses one of its seven, and the box ending at 0.5 touches the
  // first of the two arcs. The later checks for 6 of 7 and 1 of 2 follow from this.
  auto first = run(
      "lsl create db1.lib2.rails 2 0\n"
      "keyopen db1.lib2.roads 2 - 0\n"
      "keynext 3\n"
      "keydel 3 3\n"
      "keycls 3\n"
      "selbox " + cover + " 2 - 2 -1 -1 0.5 0.5\n"
      "lslwtl " + file + " 0 - 0 - 0\n" + counts);
  EXPECT_NE(first.err.find("3 selection set(s) written to"), std::string::npos) << first.err;
  auto second = run("lslrdf " + file + " 0\n" + counts + "sellst " + file + "\n");
  EXPECT_NE(second.err.find("3 selection set(s) read from"), std::string::npos) << second.err;
  // When the text is absent, find gives npos and substr throws, so the test fails instead of
  // comparing empty strings.
  auto tail = [&](const std::string& out, const std::string& from) { return out.substr(out.find(from)); };
  const std::string restored = tail(second.out, "lslcnt db1.lib2.roads");
  // The second run has an extra sellst command, so its output is cut there before the comparison.
  EXPECT_EQ(restored.substr(0, restored.find("sellst")), tail(first.out, "lslcnt db1.lib2.roads"));
  EXPECT_NE(restored.find("count 6 total 7"), std::string::npos) << restored;
  EXPECT_NE(restored.find("selected 1 total 2 walk 1\n"), std::string::npos) << restored;
  // The listing's lines follow the read's notice.
  const std::string listing = tail(second.err, "read from");
  EXPECT_NE(listing.find("db1.lib2.rails arcs : ALL selected.\ndb1.lib2.roads arcs : 6 selected.\n" + cover +
                         " arcs : 1 of 2 selected."),
            std::string::npos)
      << listing;
}

}  // namespace
