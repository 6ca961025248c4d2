// MIRREN locator paths, the registry of open libraries and the client entries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "maplib/core/layer_lists.h"
#include "maplib/library/mirren.h"
#include "support/test_support.h"
#include "vkbase/calltable.h"
#include "vkbase/text.h"
#include "vkfeat/fixtures.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::write_file;

// The parts are kept in the order mr_parse fills them: table directory, owner, table, database,
// library and sub-directory.
struct Parts {
  char p[6][256];
  int status = 0;
};

Parts parse(const std::string& path) {
  Parts r;
  r.status = mr_parse(path.c_str(), r.p[0], r.p[1], r.p[2], r.p[3], r.p[4], r.p[5]);
  return r;
}

class Mirren : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("QORHOME");
    // The flag is kept beside the text so that TearDown can tell a variable set to an empty string
    // from one that was not set.
    if (old) saved = old, had = true;
    setenv("QORHOME", home.path().c_str(), 1);
    location = (root.path() / "L").string();
    fs::create_directories(home.path() / "mirren");
    // This locator uses the short keywords "loc" and "d" and a comment line; other tests spell out
    // LOCATION and DATABASE#.
    write_file(home.path() / "mirren" / "roads", "# roads database\nloc " + location + "\nNODE host1\nd 12\n");
    // Two empty names drop every registered pair. The registry outlives a test, so it is emptied
    // before and after each one.
    mr_drop("", "");
  }
  void TearDown() override {
    if (had)
      setenv("QORHOME", saved.c_str(), 1);
    else
      unsetenv("QORHOME");
    mr_drop("", "");
  }
  // A table `table` in workspace `ws` below sub-directory `sub` of the table directory.
  void make_table(const std::string& sub, const std::string& ws, const std::string& table) {
    fs::path w = fs::path(location) / "parcels" / "tavotabs" / sub / ws;
    fs::create_directories(w);
    std::string err;
    ASSERT_EQ(feat_load_text("TABLE " + table + "\nITEM ID 4 5 5 0\nROW 1\n", w.string(), err), 0) << err;
  }
  TempDir home{"mrhome"}, root{"mrdata"};
  std::string location, saved;
  bool had = false;
};

TEST_F(Mirren, ParseFindsTheSubDirectoryHoldingTheTable) {
  // The west sub-directory has the table too, but in another workspace, so the search has to match
  // workspace and table together to arrive at east.
  make_table("west", "other", "OWNERS");
  make_table("east", "base", "OWNERS");
  Parts r = parse("roads@parcels@base!qor!OWNERS");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(std::string(r.p[0]), location + "/parcels/tavotabs/east/base");
  EXPECT_EQ(std::string(r.p[1]), "qor");
  EXPECT_EQ(std::string(r.p[2]), "OWNERS");
  EXPECT_EQ(std::string(r.p[3]), "roads");
  EXPECT_EQ(std::string(r.p[4]), "parcels");
  EXPECT_EQ(std::string(r.p[5]), "east");

  // Not held by any sub-directory: the client has nothing, so sub-directory "1".
  r = parse("roads@parcels@base!qor!DEEDS");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(std::string(r.p[0]), location + "/parcels/tavotabs/1/base");
  EXPECT_EQ(std::string(r.p[5]), "1");

  // The routine-style form of feature slot 1.
  char f[6][64];
  int st = 9;
  std::string path = "roads@parcels@base!qor!OWNERS";
  // Each output is a field with its length and carries no promise of a NUL, so the results are
  // read through f772c.
  MR_PARSE_F(path.data(), int(path.size()), f[0], 64, f[1], 64, f[2], 64, f[3], 64, f[4], 64, f[5], 64, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(f772c(f[5], 64), "east");
  EXPECT_EQ(f772c(f[2], 64), "OWNERS");
}

TEST_F(Mirren, ParseFailuresEmptyEveryPart) {
  // The cases cover too many parts, no "@", a missing owner or table, an unknown database, and
  // names that need the registry, which is empty here.
  const char* bad[] = {"a@b@c@d", "no-at-sign", "parcels@x!y", "roads@parcels@x!y", "roads@parcels@", "nodb@parcels@t",
                       "@@OWNERS"};
  for (const char* p : bad) {
    Parts r = parse(p);
    EXPECT_EQ(r.status, -1) << p;
    // Parts that were already worked out are cleared as well, so a caller cannot pick up half a
    // path.
    for (auto& part : r.p) EXPECT_EQ(part[0], '\0') << p;
  }
  // A locator without a database number is refused.
  write_file(home.path() / "mirren" / "nonum", "LOCATION /x\nNODE n\nDATABASE# 0\n");
  EXPECT_EQ(parse("nonum@lib@t").status, -1);
}

TEST_F(Mirren, RegistryFillsMissingParts) {
  make_table("east", "tavo", "OWNERS");
  ASSERT_EQ(mr_add("roads", "parcels"), 0);
  // Names are compared without regard to case, and adding a known pair again succeeds without a
  // second entry.
  EXPECT_EQ(mr_add("ROADS", "PARCELS"), 0);  // stored once
  EXPECT_EQ(mr_count(), 1);
  // With a single pair registered, empty database and library parts are taken from it, and the
  // workspace and owner fall back to tavo and qor.
  Parts r = parse("@@OWNERS");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(std::string(r.p[3]), "roads");
  EXPECT_EQ(std::string(r.p[4]), "parcels");
  EXPECT_EQ(std::string(r.p[1]), "qor");
  EXPECT_EQ(std::string(r.p[5]), "east");
  r = parse("parcels@OWNERS");  // one "@": the library's database
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(std::string(r.p[3]), "roads");

  mr_add("roads", "streets");
  EXPECT_EQ(parse("@@OWNERS").status, -1);  // two pairs: no only pair
  char db[256], lib[256];
  // Kind 2 looks up by database and kind 1 by library. A name found under two pairs is as much a
  // failure as one not found: roads now has both parcels and streets.
  EXPECT_EQ(mr_find(2, "roads", db, lib), -1);  // the database under two libraries
  EXPECT_EQ(mr_find(1, "streets", db, lib), 0);
  EXPECT_EQ(std::string(db), "roads");
  EXPECT_EQ(mr_find(3, "x", db, lib), -1);
  EXPECT_EQ(mr_find(1, nullptr, db, lib), -1);
  // An empty name matches any database, so this drops just the streets pair; a null name is
  // refused.
  EXPECT_EQ(mr_drop("", "streets"), 0);
  EXPECT_EQ(mr_count(), 1);
  EXPECT_EQ(mr_drop(nullptr, "x"), -1);
}

TEST_F(Mirren, SplitAndBuild) {
  char d[256], l[256], w[256], o[256], t[256];
  ASSERT_EQ(mr_split("db@lib@OWNERS", d, l, w, o, t), 0);
  EXPECT_EQ(std::string(w), "tavo");
  EXPECT_EQ(std::string(o), "qor");
  EXPECT_EQ(std::string(t), "OWNERS");
  // A colon separates workspace, owner and table as well as "!" does.
  ASSERT_EQ(mr_split("db@lib@ws:me:tab", d, l, w, o, t), 0);
  EXPECT_EQ(std::string(o), "me");
  // One separator leaves it open which part is missing, so the path is refused and the outputs are
  // emptied. All three parts or the table alone are accepted.
  EXPECT_EQ(mr_split("db@lib@ws!tab", d, l, w, o, t), -1);
  EXPECT_EQ(d[0], '\0');

  char out[256];
  // A workspace given as a path is cut to its last component, here "base", and an empty owner
  // becomes qor.
  ASSERT_EQ(mr_build("database", "library", "D:\\data\\base", "", "owners", out), 0);
  EXPECT_EQ(std::string(out), "database@library@base!qor!owners");
  // The default workspace is written in upper case here, while mr_split fills it in as lower case
  // "tavo".
  ASSERT_EQ(mr_build("db", "lib", "", "me", "t", out), 0);
  EXPECT_EQ(std::string(out), "db@lib@TAVO!me!t");
  EXPECT_EQ(mr_build("db", "lib", "w", "o", "", out), -1);
  // An empty database and library need exactly one registered pair, as in parsing. With none the
  // call fails and empties out; with "only" and "one" added below, it succeeds.
  EXPECT_EQ(mr_build("", "", "w", "o", "t", out), -1);  // nothing registered
  EXPECT_EQ(out[0], '\0');
  mr_add("only", "one");
  ASSERT_EQ(mr_build("", "", "w", "o", "t", out), 0);
  EXPECT_EQ(std::string(out), "only@one@w!o!t");
}

// The client entries answer without any database: outputs are cleared, mrc_next reports the end at
// once, and a null argument gives -17.
TEST(MirrenClient, FixedResults) {
  double number = 5;
  char text[256] = "x";
  EXPECT_EQ(mrc_resolve("a", 16, 0, &number, text, 0), 0);
  EXPECT_EQ(number, 0.0);
  EXPECT_EQ(text[0], '\0');
  EXPECT_EQ(mrc_resolve("a", 16, 0, nullptr, text, 0), -17);
  EXPECT_EQ(mrc_next(0, 0, text), 1);
  char a[8], b[8], c[8];
  int out = 0;
  EXPECT_EQ(mrc_split_name("n", 4, a, b, c, &out), 0);
  EXPECT_EQ(out, 4);
  EXPECT_EQ(mrc_split_name("n", 4, a, nullptr, c, &out), -17);
  EXPECT_EQ(mrc_compose("a", "b", nullptr, 0, text), -17);
  EXPECT_EQ(mrc_spare_4("t", 0, "a", "b", nullptr, 0), -17);
  char field[16];
  int st = 9;
  MRC_COMPOSE_F("a", 1, "b", 1, "c", 1, 0, field, 16, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(LENCHR(field, 16), 0);
  MRC_NEXT_F(0, 0, field, 16, st);
  EXPECT_EQ(st, 1);
}

}  // namespace

namespace {

TEST_F(Mirren, DatabaseNamesResolveBelowTheLocation) {
  // The starting text lets the failing cases below show that the buffer is left alone on an error.
  char path[256] = "untouched";
  // The leading dot may be present or not, and the names are folded to lower case for the locator
  // file and the directory.
  ASSERT_EQ(mirren_name_path(".ROADS.Parcels", path), 0);
  EXPECT_EQ(std::string(path), location + "/parcels");
  struct Case {
    const char* name;
    int status;
  } fails[] = {{"roads", -1}, {"nodb.parcels", -2}, {".x", -1}};
  // A name without both parts gives -1; a complete name whose database has no locator file gives
  // -2.
  for (const Case& c : fails) {
    std::strcpy(path, "untouched");
    EXPECT_EQ(mirren_name_path(c.name, path), c.status) << c.name;
    EXPECT_STREQ(path, "untouched") << c.name;
  }

  char field[200];
  int st = 0;
  std::string name = "roads.parcels   ";
  MIRREN_NAME_PATH_F(name.c_str(), static_cast<int>(name.size()), field, sizeof field, st);
  ASSERT_EQ(st, 0);
  // The field is filled with blanks and has no NUL. The 8 is the length of "/parcels", so the
  // expected text comes to exactly 200 characters.
  EXPECT_EQ(std::string(field, sizeof field), (location + "/parcels").append(sizeof field - location.size() - 8, ' '));

  // Names and paths beyond the fixed fields are refused, not cut.
  std::string deep = "/" + std::string(140, 'd');
  write_file(home.path() / "mirren" / "deep", "LOCATION " + deep + "\nNODE n\nDATABASE# 3\n");
  // The C form returns the full 143 characters of this path, while the field form below refuses
  // the same name with -3.
  ASSERT_EQ(mirren_name_path("deep.x", path), 0);
  EXPECT_EQ(std::string(path), deep + "/x");
  // The name has 6 + 62 = 68 characters, one too many; its first 67 characters are accepted, which
  // fixes the limit from both sides.
  std::string long_name = "roads." + std::string(62, 'a');
  struct Field {
    std::string name;
    int status;
  } fields[] = {{"deep.x", -3}, {long_name, -3}, {long_name.substr(0, 67), 0}};
  for (const Field& f : fields) {
    MIRREN_NAME_PATH_F(f.name.c_str(), static_cast<int>(f.name.size()), field, sizeof field, st);
    EXPECT_EQ(st, f.status) << f.name;
  }
}

}  // namespace
