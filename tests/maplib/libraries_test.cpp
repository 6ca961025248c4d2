// Setting and dropping map libraries, the layer-name index, library-scan
// queries and the meaning of library layer names.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <string>
#include <vector>

#include "maplib/core/libraries.h"
#include "maplib/library_fixture.h"
#include "maplib/library/mirren.h"
#include "maplib/core/tiling.h"
#include "support/capture.h"
#include "vkbase/bitsets.h"
#include "vkfeat/polygons.h"

namespace {

namespace fs = std::filesystem;

// Names are laid end to end in blank-padded elements with no separator, so with 32 the second name
// starts at offset 32. A name longer than the element is cut off.
std::string packed(const std::vector<std::string>& names, int elem = 32) {
  std::string p;
  for (const std::string& n : names) p += (n + std::string(static_cast<size_t>(elem), ' ')).substr(0, elem);
  return p;
}

// Names packed in elements of 32 characters, or as wide as the longest (a
// library named by its path, wherever the temporary folder is).
int open_libs(const std::vector<std::string>& names) {
  size_t elem = 32;
  for (const std::string& n : names) elem = std::max(elem, n.size());
  std::string p = packed(names, static_cast<int>(elem));
  // No test expects -9, so a status that the call never set shows up as a failure.
  int st = -9;
  LIBOPN(p.data(), static_cast<int>(elem), static_cast<int>(names.size()), st);
  return st;
}

// An empty list gives a count of 0, which drops every library that is set. The element width is
// fixed at 32, so libraries are dropped by name and not by a long path.
int close_libs(const std::vector<std::string>& names) {
  std::string p = packed(names);
  int st = -9;
  LIBCLS(p.data(), 32, static_cast<int>(names.size()), st);
  return st;
}

std::string trimmed(const char* f, size_t n) {
  // strnlen stops at n, so a field filled to its end without a terminator is not read past.
  // Trailing blanks go as well, since fields may be blank-padded.
  std::string s(f, strnlen(f, n));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

struct Parsed {
  int status = -9, slot = -9;
  std::string database, library, layer;
};

// `report` is passed straight to LIBPRS. Tests that look for a message leave it at 1.
Parsed parse(const std::string& name, int report = 1) {
  Parsed p;
  char db[32], lib[32], lay[32];
  LIBPRS(name.c_str(), static_cast<int>(name.size()), p.slot, db, sizeof db, lib, sizeof lib, lay, sizeof lay,
         report, p.status);
  p.database = trimmed(db, sizeof db), p.library = trimmed(lib, sizeof lib), p.layer = trimmed(lay, sizeof lay);
  return p;
}

// Name and status share one string so that a table row can expect either. A resolved name gives
// its full form and a failure gives the status as text, such as "-3".
std::string full(const std::string& name, int* status = nullptr) {
  char f[96];
  int st = -9;
  LIBFUL(name.c_str(), static_cast<int>(name.size()), f, sizeof f, st);
  if (status) *status = st;
  return st == 0 ? trimmed(f, sizeof f) : std::to_string(st);
}

// The codes met in these tests are -1 for a name that cannot be resolved, 0 for plain data, 1 for
// a layer of a plain library, 2 for one of a tiled library and 3 for one known through the
// database client.
int kind(const std::string& name) {
  int k = -9;
  LIBKIND(name.c_str(), static_cast<int>(name.size()), k);
  return k;
}

// `libs` is built before SetUp and destroyed after TearDown, so the environment variables naming
// the master table and the product home are in place from before LIBINI until after LIBFIN.
class Libraries : public testing::Test {
 protected:
  void SetUp() override { LIBINI(); }
  void TearDown() override { LIBFIN(); }
  libfix::Libraries libs;
};

TEST_F(Libraries, SettingFindingAndDropping) {
  fs::path lib1 = libs.plain({"lib1"}, "lib1", {"roads", "wells"});
  libs.plain({"lib2"}, "lib2", {"roads"});
  Capture cap;
  ASSERT_EQ(open_libs({"lib1", "lib2"}), 0) << cap.all();
  char db[32], lib[32], loc[128];
  int slot = 0, st = 0;
  // The lookup ignores case and returns a slot counted from 1, whereas the libenv() arrays count
  // from 0. Slot 2 is therefore element 1 there.
  LIBFND("Lib2", 4, db, sizeof db, lib, sizeof lib, slot);
  EXPECT_EQ(slot, 2);
  EXPECT_EQ(trimmed(lib, sizeof lib), "LIB2");
  LIBLOC("lib1", 4, loc, sizeof loc, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(trimmed(loc, sizeof loc), lib1.string());
  EXPECT_EQ(libenv().tile_count[0], 3);  // the INDEX records
  // The bitmap answers 1 far beyond the three INDEX records, so a set bit alone does not prove
  // that a record exists.
  EXPECT_EQ(BITGET(libenv().tile_bitmap[0], 1000), 1);

  EXPECT_EQ(open_libs({"lib2"}), -3);
  EXPECT_TRUE(cap.has("Library lib2 already set.")) << cap.all();
  EXPECT_EQ(open_libs({"lib3", "lib1"}), -3);  // nothing set when any is set already
  // Alone, the unknown lib3 gives -1. In the pair above, -3 for the library already set took
  // precedence.
  EXPECT_EQ(open_libs({"lib3"}), -1);
  EXPECT_TRUE(cap.has("Library lib3 not found.")) << cap.all();
  EXPECT_EQ(close_libs({"lib3"}), -3);
  EXPECT_TRUE(cap.has("lib3 not found.")) << cap.all();
  // One name over the limit of 100 is refused by count; the name "x", which is not registered,
  // would otherwise have given -1.
  std::vector<std::string> many(101, "x");
  EXPECT_EQ(open_libs(many), -2);
  EXPECT_TRUE(cap.has("Too many libraries specified.")) << cap.all();

  // Both libraries have a roads layer, so the name without a library is ambiguous and gives -3.
  // Once lib2 is dropped, the same name resolves to slot 1.
  EXPECT_EQ(parse(".roads").status, -3);
  EXPECT_EQ(close_libs({"lib2"}), 0);
  Parsed p = parse(".roads");
  EXPECT_EQ(p.status, 0);
  EXPECT_EQ(p.slot, 1);
  EXPECT_EQ(parse("lib2.INDEX").status, -1);  // INDEX went with its library
  EXPECT_EQ(close_libs({}), 0);
  EXPECT_EQ(parse(".roads", 0).status, -2);
  // With nothing set at all the status is -1, unlike the -3 for an unknown name while other
  // libraries are set.
  EXPECT_EQ(close_libs({"lib1"}), -1);
  EXPECT_TRUE(cap.has("No libraries currently set.")) << cap.all();
}

TEST_F(Libraries, AHundredSlots) {
  std::vector<std::string> names;
  for (int k = 1; k <= 101; ++k) names.push_back("l" + std::to_string(k));
  // All 101 names are registered for one shared directory, but the last is taken off the list
  // before opening, which leaves l101 as a valid library for a full table.
  libs.plain(names, "shared", {"roads"});
  names.pop_back();
  Capture cap;
  ASSERT_EQ(open_libs(names), 0) << cap.all();
  int value = -1;
  char text[8];
  LIBVAL(9, value, text, sizeof text);
  EXPECT_EQ(value, 0);  // no scan in progress
  EXPECT_EQ(std::count(libenv().in_use.begin(), libenv().in_use.end(), true), 100);
  // A full table is not an error status: the call returns 0, and only the message tells that l101
  // was left out. Dropping l7 frees slot 7, which l101 then takes.
  EXPECT_EQ(open_libs({"l101"}), 0);
  EXPECT_TRUE(cap.has("More than 100 libraries at once, l101 not set.")) << cap.all();
  EXPECT_EQ(close_libs({"l7"}), 0);
  EXPECT_EQ(open_libs({"l101"}), 0);
  int slot = 0;
  char db[32], lib[32];
  LIBFND("l101", 4, db, sizeof db, lib, sizeof lib, slot);
  EXPECT_EQ(slot, 7);
  EXPECT_EQ(close_libs({}), 0);
  EXPECT_EQ(std::count(libenv().in_use.begin(), libenv().in_use.end(), true), 0);
}

TEST_F(Libraries, LibrariesThatCannotBeSet) {
  // Each library lacks one different piece: the LAYERS table, the INDEX coverage or the "info"
  // directory. LIBOPN skips them one by one with a message and still returns 0, so a caller must
  // look at the slots to know what was set.
  fs::path bad = libs.plain({"nolayers"}, "nolayers", {"roads"});
  fs::remove_all(bad / "database" / "LAYERS");
  fs::path noindex = libs.plain({"noindex"}, "noindex", {"roads"});
  fs::remove_all(noindex / "index");
  fs::path nows = libs.plain({"nows"}, "nows", {"roads"});
  fs::remove_all(nows / "info");
  Capture cap;
  EXPECT_EQ(open_libs({"nolayers", "noindex", "nows"}), 0);
  EXPECT_TRUE(cap.has("Unable to open LAYERS for nolayers, Library not set")) << cap.all();
  EXPECT_TRUE(cap.has("Unable to access INDEX coverage, library noindex not set.")) << cap.all();
  EXPECT_TRUE(cap.has("No DATABASE workspace found for nows, library not set.")) << cap.all();
  EXPECT_EQ(std::count(libenv().in_use.begin(), libenv().in_use.end(), true), 0);

  // A library named by its path: the directory above its "database" holds
  // the INDEX coverage.
  fs::path path_lib = libs.plain({}, "bypath", {"rivers"});
  // This library is registered under no name, so its path is the only way to it. Its name in the
  // table is the last part of the path in upper case.
  ASSERT_EQ(open_libs({path_lib.string()}), 0) << cap.all();
  EXPECT_EQ(libenv().library[0], "BYPATH");
  EXPECT_EQ(libenv().state[0], 3);
  EXPECT_EQ(parse("bypath.rivers").status, 0);
  // A library whose LAYERS table went away stays set when dropped.
  fs::remove_all(path_lib / "database" / "LAYERS");
  EXPECT_EQ(close_libs({"bypath"}), 0);
  EXPECT_TRUE(cap.has("Unable to open LAYERS for BYPATH, Library not dropped.")) << cap.all();
  EXPECT_TRUE(libenv().in_use[0]);
}

TEST_F(Libraries, TiledLibrariesOfDatabases) {
  libs.tiled("db1", "lib1", {"roads"});
  libs.tiled("db2", "lib1", {"roads", "rails"});
  Capture cap;
  ASSERT_EQ(open_libs({"db1.lib1", "db2.lib1"}), 0) << cap.all();
  EXPECT_EQ(mr_count(), 2);
  EXPECT_TRUE(libenv().tiled[0]);
  EXPECT_EQ(libenv().database[1], "DB2");
  // For a tiled library the count comes from the tiling scheme, which has four tiles, although
  // INDEX has just three records. No tile bitmap is made, hence the -1.
  EXPECT_EQ(libenv().tile_count[0], 4);  // tiles of the scheme
  EXPECT_EQ(libenv().tile_bitmap[0], -1);

  // Both databases have a lib1, so the name needs its database in front. A layer name found in one
  // library only, such as .rails, resolves without it.
  Parsed p = parse("lib1.roads");
  EXPECT_EQ(p.status, -1);
  EXPECT_TRUE(cap.has("Library LIB1 is not unique.")) << cap.all();
  p = parse("db2.lib1.roads");
  EXPECT_EQ(p.status, 0);
  EXPECT_EQ(p.slot, 2);
  EXPECT_EQ(p.database, "DB2");
  EXPECT_EQ(parse(".rails").slot, 2);
  EXPECT_EQ(full("db1.lib1.roads"), "DB1.LIB1.ROADS");
  EXPECT_EQ(full(".rails"), "DB2.LIB1.RAILS");
  EXPECT_EQ(kind("db1.lib1.roads"), 2);

  int value = -1;
  char text[32];
  // The slot argument counts from 1, so slot 2 gives tiling[1]. The value is a handle that must go
  // through FHANDLE2TILING before the tiling functions can use it.
  LIBVAL2(12, 2, "", 0, value, text, sizeof text);
  EXPECT_EQ(value, libenv().tiling[1]);
  EXPECT_EQ(Tiling_Information(FHANDLE2TILING(value), 1), 4);

  // Tile ids into INDEX record numbers: tile 4 is record 2, tile 1 record 3.
  libenv().current = 1;
  // LIBT2I works on the current library, so slot 1 is made current by hand, and both fields go
  // back to 0 below before any library is dropped.
  libenv().tile_numbering = 1;
  int tiles = 0, st = 0, records = 0;
  BITCRE(tiles, st);
  BITSET(tiles, 1, 1);
  BITSET(tiles, 4, 1);
  LIBT2I(tiles, records);
  // BITNXT includes its starting position and returns 0 when no further bit is set, so these three
  // calls show that exactly records 2 and 3 are set from 1 upwards.
  EXPECT_EQ(BITNXT(records, 1), 2);
  EXPECT_EQ(BITNXT(records, 3), 3);
  EXPECT_EQ(BITNXT(records, 4), 0);
  BITCLS(records);
  BITSET(tiles, 3, 1);  // a tile without an INDEX record
  // The exit happens in a child process, so the test's own bitmaps and message sink are untouched.
  // The sink is cleared there so that the message reaches standard error, where it is matched.
  EXPECT_EXIT((mes_set_sink(nullptr), LIBT2I(tiles, records)), testing::ExitedWithCode(3),
              "Conversion of TILE bitmap failed");
  BITCLS(tiles);
  libenv().current = 0;
  libenv().tile_numbering = 0;

  EXPECT_EQ(close_libs({"db1.lib1"}), 0);
  EXPECT_EQ(mr_count(), 1);
  EXPECT_EQ(parse("lib1.roads").slot, 2);  // the only LIB1 left
}

TEST_F(Libraries, NamesOfPlainDataAndLibraryLayers) {
  libs.plain({"lib1"}, "lib1", {"roads"});
  libs.plain({"lib2"}, "lib2", {"roads", "wells"});
  ASSERT_EQ(open_libs({"lib1", "lib2"}), 0);
  // A coverage named like a library layer of a library that is not set.
  fs::path cwd = fs::current_path();
  // lib9.roads is a relative name, so it is only found as a coverage while the working directory
  // is the fixture's root. The old directory is put back further down.
  fs::current_path(libs.root.path());
  libfix::load("COVERAGE\nARC 1 0 0 0 0\n0 0\n1 1\nEND\n", libs.root / "lib9.roads");
  // `full` holds the full name or the status as text. Layers of plain libraries have no database,
  // so their full names start with a point, and INDEX resolves in every library without being
  // listed among its layers. For lib9.roads the library and layer parts are filled in even though
  // the name turns out to be plain data.
  struct Case {
    const char* name;
    int status, slot;
    const char* library;
    const char* layer;
    int kind;
    const char* full;
  } cases[] = {
      {"roads", 1, 0, "", "", 0, "1"},               // no point: always plain data
      {"..roads", 1, 0, "", "", 0, "1"},
      {"x/lib1.roads", 1, 0, "", "", 0, "1"},        // a directory: a plain path
      {".roads", -3, 0, "", "ROADS", -1, "-3"},
      {".wells", 0, 2, "LIB2", "WELLS", 1, ".LIB2.WELLS"},
      {"LIB1.Roads", 0, 1, "LIB1", "ROADS", 1, ".LIB1.ROADS"},
      {".lib1.roads", 0, 1, "LIB1", "ROADS", 1, ".LIB1.ROADS"},
      {"lib1.INDEX", 0, 1, "LIB1", "INDEX", 1, ".LIB1.INDEX"},
      {"lib2.INDEX", 0, 2, "LIB2", "INDEX", 1, ".LIB2.INDEX"},
      {"lib1.wells", -2, 0, "LIB1", "WELLS", -1, "-2"},
      {"lib9.roads", 1, 0, "LIB9", "ROADS", 0, "1"},  // not set, but a coverage of that name
      {"lib8.roads", -1, 0, "LIB8", "ROADS", -1, "-1"},
  };
  for (const Case& c : cases) {
    Capture cap;
    Parsed p = parse(c.name, 0);
    EXPECT_EQ(p.status, c.status) << c.name;
    EXPECT_EQ(p.slot, c.slot) << c.name;
    EXPECT_EQ(p.library, c.library) << c.name;
    EXPECT_EQ(p.layer, c.layer) << c.name;
    EXPECT_EQ(kind(c.name), c.kind) << c.name;
    EXPECT_EQ(full(c.name), c.full) << c.name;
  }
  Capture cap;
  parse(".roads");
  EXPECT_TRUE(cap.has("Layer ROADS is not unique!")) << cap.all();
  parse("lib1.wells");
  EXPECT_TRUE(cap.has("Layer WELLS not found.")) << cap.all();
  parse("lib8.roads");
  EXPECT_TRUE(cap.has("Library LIB8 not set.")) << cap.all();
  // The number of captured lines is compared before and after, since any message at all would be
  // wrong here, whatever its text.
  size_t before = cap.lines.size();
  parse("lib9.roads");
  EXPECT_EQ(cap.lines.size(), before);  // plain data, nothing reported
  fs::current_path(cwd);

  int status = -9;
  LFCEXI("lib2.wells", 10, 2, "", 0, status);
  EXPECT_EQ(status, 2);  // the template coverage has arcs with a table
  // The expected value is taken from the template coverage's own path, which shows that the layer
  // name leads to that coverage without fixing the status itself.
  LFCEXI("lib2.wells", 10, 3, "", 0, status);
  EXPECT_EQ(status, cfcexiC((libs.root / "lib2" / "wells").c_str(), 3, ""));
  LFCEXI("lib1.wells", 10, 2, "", 0, status);
  EXPECT_EQ(status, -1);
  // The layer name INDEX leads to the library's lower-case "index" directory.
  LFCEXI("lib1.INDEX", 10, 1, "", 0, status);
  EXPECT_EQ(status, cfcexiC((libs.root / "lib1" / "index").c_str(), 1, ""));
}

// A database service that knows one layer of database db1, library lib1.
struct OneDatabase : MirrenClient {
  // The return value is 0 for unknown names too; empty name fields are what say that the client
  // does not know the layer. The comparison is exact, so the text must arrive in the case in which
  // it was typed.
  int split_name(const char* text, int a, char* db, char* lib, char* layer, int* out) override {
    *out = a;
    db[0] = lib[0] = layer[0] = '\0';
    if (std::string(text) != "db1.lib1.depots") return 0;
    std::strcpy(db, "db1"), std::strcpy(lib, "lib1"), std::strcpy(layer, "depots");
    return 0;
  }
  // For depots this gives db1@lib1@tavo!qor!depots. LIBFUL puts the database and library in front
  // and turns the whole into upper case.
  int compose(const char* db, const char* lib, const char* layer, int, char* out) override {
    std::snprintf(out, 256, "%s@%s@tavo!qor!%s", db, lib, layer);
    return 0;
  }
};

TEST_F(Libraries, LayersOfARegisteredDatabase) {
  libs.tiled("db1", "lib1", {"roads"});
  OneDatabase peer;
  mirren_client(&peer);
  ASSERT_EQ(open_libs({"db1.lib1"}), 0);
  // Depots is not in the library's LAYERS table, which lists roads alone, so status 2 marks a
  // layer that was found by asking the client.
  EXPECT_EQ(parse("db1.lib1.depots").status, 2);
  EXPECT_EQ(kind("db1.lib1.depots"), 3);
  EXPECT_EQ(full("db1.lib1.depots"), "DB1.LIB1.DB1@LIB1@TAVO!QOR!DEPOTS");
  EXPECT_EQ(close_libs({}), 0);
  Capture cap;
  // The client is still registered, but with its library dropped the name no longer resolves:
  // being known to the client is not enough.
  EXPECT_EQ(parse("db1.lib1.depots").status, -1);
  EXPECT_TRUE(cap.has("Library LIB1 not set.")) << cap.all();
  // The registered pointer refers to a local object, so it must be cleared before the test returns
  // and `peer` is gone.
  mirren_client(nullptr);
}

TEST_F(Libraries, FatalCodesAndCounts) {
  int value = 0;
  char text[8];
  // Option 12 is illegal for LIBVAL but valid for LIBVAL2, as the last call shows. The fatal calls
  // end child processes, so this test carries on after each.
  EXPECT_EXIT(LIBVAL(12, value, text, sizeof text), testing::ExitedWithCode(3), "Illegal option code: 12");
  EXPECT_EXIT(LIBVAL2(14, 1, "", 0, value, text, sizeof text), testing::ExitedWithCode(3), "Illegal option code: 14");
  // A count of 0 is fatal when setting libraries, whereas LIBCLS takes it to mean all of them.
  EXPECT_EXIT(open_libs({}), testing::ExitedWithCode(3), "Bad library name count");
  // Slot 101 lies past the last of the hundred slots and gives 0 instead of ending the program.
  LIBVAL2(12, 101, "", 0, value, text, sizeof text);
  EXPECT_EQ(value, 0);
}

}  // namespace
