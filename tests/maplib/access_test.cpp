// Library locations, access levels and alternate ids over fixture tables:
// a master LIBRARIES table and a library whose "access" workspace holds its
// access and id tables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "maplib/core/access.h"
#include "support/capture.h"
#include "support/test_support.h"
#include "vkfeat/fixtures.h"

namespace {

using testsupport::TempDir;
namespace fs = std::filesystem;

// Names come back in fixed-width buffers filled up with blanks, so the text is taken by width and
// not up to a terminator.
std::string trimmed(const char* f, size_t n) {
  std::string s(f, n);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string me() {
  char n[64];
  CHRUSR(n, sizeof n);
  return trimmed(n, sizeof n);
}

// Every test gets fresh tables in its own temporary directory, found through QORLIBRARIES. Tests
// may therefore grant, revoke and drop freely, as long as TearDown undoes what lives in the
// process: the variable and the current alternate id.
class Access : public testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("QORLIBRARIES");
    // The value is copied before setenv, which may invalidate the pointer getenv returned. The
    // flag keeps an empty value apart from an unset one.
    if (old) saved = old, had = true;
    setenv("QORLIBRARIES", (dir / "master").c_str(), 1);
    lib = (dir / "lib1").string();
    load("TABLE LIBRARIES\nITEM NAME 32 32 2 0\nITEM LOCATION 128 128 2 0\nROW lib1|" + lib + "\nROW lib2|" +
             (dir / "lib2").string() + "\n",
         dir / "master");
    // The types rank None 0, Look 1, Browse 2, Operator 3, Manager 4, Administrator 5, and are
    // matched in any case, as MANAGER and look show. The $REST row answers for users without a row
    // of their own.
    load("TABLE library.access\nITEM USER 32 32 2 0\nITEM TYPE 16 16 2 0\n"
         "ROW ann|Administrator\nROW bob|MANAGER\nROW $REST|Browse\nROW cat|look\n"
         "TABLE layer.access\nITEM USER 32 32 2 0\nITEM TYPE 16 16 2 0\nITEM LAYER 32 32 2 0\n"
         "ROW bob|None|roads\nROW $REST|Operator|parcels\nROW ann|None|roads\n"
         "TABLE library.ids\nITEM ID 32 32 2 0\nITEM LOGIN 32 32 2 0\nROW crew|dan\n",
         fs::path(lib) / "access");
    // lib2 has library.access but no layer.access.
    load("TABLE library.access\nITEM USER 32 32 2 0\nITEM TYPE 16 16 2 0\nROW bob|Operator\n",
         dir / "lib2" / "access");
  }
  void TearDown() override {
    if (had)
      setenv("QORLIBRARIES", saved.c_str(), 1);
    else
      unsetenv("QORLIBRARIES");
    int st = 0;
    // Empty names give up the alternate id; it would otherwise still be set when the next test
    // starts.
    AIDSET("", 0, "", 0, "", 0, 0, st);
  }
  // A failed ASSERT returns from this helper only, so the calling test or SetUp carries on after
  // it.
  void load(const std::string& text, const fs::path& where) {
    std::string err;
    ASSERT_EQ(feat_load_text(text, where.string(), err), 0) << err;
  }
  // Folds level and status into one number: levels run from 0 up and failures are negative, so the
  // two cannot be confused. The -9 start values would show an output that LACGET did not write.
  int level(const char* library, int kind, const char* layer, const char* user, int* status = nullptr) {
    int l = -9, st = -9;
    LACGET(library, static_cast<int>(std::strlen(library)), kind, layer, static_cast<int>(std::strlen(layer)), user,
           static_cast<int>(std::strlen(user)), l, st);
    if (status) *status = st;
    return st == 0 ? l : st;
  }
  TempDir dir{"access"};
  std::string lib, saved;
  bool had = false;
};

TEST_F(Access, LocationsOfRegisteredLibraries) {
  char loc[128];
  int st = 0, exists = 0;
  // The row says lib1, so this also checks that library names are found in any case.
  LDREAD("LIB1", 4, loc, sizeof loc, st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(trimmed(loc, sizeof loc), lib);
  LDREAD("lib9", 4, loc, sizeof loc, st);
  EXPECT_EQ(st, -2);
  LDEXIS("lib2", 4, exists);
  EXPECT_EQ(exists, 1);
  LDEXIS("lib9", 4, exists);
  EXPECT_EQ(exists, 0);
  // A master table that cannot be read gives -1 and a message, unlike the -2 of a name that is not
  // in it.
  setenv("QORLIBRARIES", (dir / "nowhere").c_str(), 1);
  Capture cap;
  LDREAD("lib1", 4, loc, sizeof loc, st);
  EXPECT_EQ(st, -1);
  EXPECT_TRUE(cap.has("LIBRARIES")) << cap.all();
}

TEST_F(Access, LevelsOfUsersOnLibrariesAndLayers) {
  // A layer row replaces the library level in both directions: bob falls from 4 to 0 on roads,
  // while eve rises from 2 to 3 on parcels. The last field is a level, or the status when the
  // lookup fails.
  struct Case {
    const char* library;
    int kind;
    const char* layer;
    const char* user;
    int level;
  } cases[] = {
      {"lib1", 1, "", "ann", 5},   {"lib1", 2, "roads", "ann", 5},    // an administrator reads no layer rows
      {"lib1", 1, "", "BOB", 4},   {"lib1", 2, "roads", "bob", 0},    // own layer row
      {"lib1", 1, "", "eve", 2},   {"lib1", 2, "parcels", "eve", 3},  // $REST rows
      {"lib1", 2, "rivers", "bob", 4},                                 // no layer row: library level
      {"lib1", 1, "", "cat", 1},   {"lib2", 2, "roads", "bob", 3},    // no layer.access at all
      {"lib2", 1, "", "eve", 0},                                       // no row, no $REST
      {"lib9", 1, "", "ann", -2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(level(c.library, c.kind, c.layer, c.user), c.level) << c.library << " " << c.layer << " " << c.user;
}

TEST_F(Access, GrantsNeverLowerALevel) {
  Capture cap;
  int st = 0;
  // The arguments after the library are kind (1 library, 2 layer), layer, new level and user. Bob
  // holds 4, so a grant of 1 is refused and his row stays.
  LACGRT("lib1", 4, 1, "", 0, 1, "bob", 3, st);
  EXPECT_EQ(st, -5);
  EXPECT_TRUE(cap.has("User BOB already has Manager access; you must use REVOKE before granting lower access."))
      << cap.all();
  LACGRT("lib1", 4, 1, "", 0, 4, "cat", 3, st);  // Look raised to Manager: the row is rewritten
  EXPECT_EQ(st, 0);
  EXPECT_EQ(level("lib1", 1, "", "cat"), 4);
  LACGRT("lib1", 4, 2, "rivers", 6, 2, "zed", 3, st);  // a new layer row
  EXPECT_EQ(st, 0);
  EXPECT_EQ(level("lib1", 2, "rivers", "zed"), 2);
  LACGRT("lib1", 4, 2, "roads", 5, 5, "bob", 3, st);
  EXPECT_EQ(st, -7);
  EXPECT_TRUE(cap.has("You can not assign Administrator access to a layer, only to a library.")) << cap.all();
  // lib2 has no layer.access table to take the row.
  LACGRT("lib2", 4, 2, "roads", 5, 1, "bob", 3, st);
  EXPECT_EQ(st, -3);
}

TEST_F(Access, AlternateIds) {
  Capture cap;
  int st = 0;
  AIDSET("lib1", 4, "crew", 4, "dan", 3, 1, st);
  EXPECT_EQ(st, 0);
  char id[32];
  AIDCUR(id, sizeof id);
  EXPECT_EQ(trimmed(id, sizeof id), "CREW");
  // An empty login stands for the user running the tests, hence the wording "You are". The check
  // relies on that user not being called dan, the only member of crew.
  AIDSET("lib1", 4, "crew", 4, "", 0, 1, st);
  EXPECT_EQ(st, -2);
  EXPECT_TRUE(cap.has("You are not a member of CREW.")) << cap.all();
  AIDSET("lib1", 4, "crew", 4, "eve", 3, 1, st);
  EXPECT_TRUE(cap.has("EVE is not a member of CREW.")) << cap.all();
  // An unknown id and a missing membership share status -2; only the message tells them apart.
  AIDSET("lib1", 4, "band", 4, "dan", 3, 1, st);
  EXPECT_EQ(st, -2);
  EXPECT_TRUE(cap.has("BAND not found.")) << cap.all();
  // lib2 has no library.ids table, which is a different failure from an id that is not found.
  AIDSET("lib2", 4, "crew", 4, "dan", 3, 1, st);
  EXPECT_EQ(st, -1);
  AIDSET("", 0, "", 0, "", 0, 0, st);
  AIDCUR(id, sizeof id);
  std::string own = me();
  // The cast to unsigned char is needed because toupper is undefined for negative char values.
  for (char& c : own) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(trimmed(id, sizeof id), own);
}

TEST_F(Access, RevokingNeverLeavesALibraryWithoutAdministrator) {
  Capture cap;
  int st = 0;
  LACRVK("lib1", 4, 1, "", 0, "ann", 3, st);
  EXPECT_EQ(st, -6);
  EXPECT_TRUE(cap.has("You may not revoke access for the sole administrator.")) << cap.all();
  EXPECT_EQ(level("lib1", 1, "", "ann"), 5);  // the row is back
  // The refused revoke must leave the other rows as they were, too.
  EXPECT_EQ(level("lib1", 1, "", "cat"), 1);
  LACGRT("lib1", 4, 1, "", 0, 5, "cat", 3, st);
  ASSERT_EQ(st, 0);
  LACRVK("lib1", 4, 1, "", 0, "ann", 3, st);  // a second administrator is there now
  EXPECT_EQ(st, 0);
  EXPECT_EQ(level("lib1", 1, "", "ann"), 2);  // the $REST row answers
  // Without his None row on roads, bob falls back to his library level of 4, and a second revoke
  // finds no row to remove.
  LACRVK("lib1", 4, 2, "roads", 5, "bob", 3, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(level("lib1", 2, "roads", "bob"), 4);
  LACRVK("lib1", 4, 2, "roads", 5, "bob", 3, st);
  EXPECT_EQ(st, -5);
  // Kind 3 covers the library row and the layer rows together. Ann's library row is already gone,
  // yet the call succeeds; without her None row on roads the library's $REST row gives 2.
  LACRVK("lib1", 4, 3, "", 0, "ann", 3, st);  // the layer row of ann goes too
  EXPECT_EQ(st, 0);
  EXPECT_EQ(level("lib1", 2, "roads", "ann"), 2);
  LACRVK("lib2", 4, 3, "", 0, "bob", 3, st);  // no layer.access: nothing more to revoke
  EXPECT_EQ(st, 0);
  EXPECT_EQ(level("lib2", 1, "", "bob"), 0);
  // Asking for a layer explicitly makes the missing layer.access an error, where kind 3 passed
  // over it.
  LACRVK("lib2", 4, 2, "roads", 5, "bob", 3, st);
  EXPECT_EQ(st, -3);
}

TEST_F(Access, KeepingAlternateIds) {
  // The master table holds a membership of its own.
  load("TABLE library.ids\nITEM ID 32 32 2 0\nITEM LOGIN 32 32 2 0\nROW crew|eve\nROW globe|fay\n",
       dir / "master");
  Capture cap;
  int st = 0;
  AIDADD("lib1", 4, "crew", 4, "gus", 3, st);
  EXPECT_EQ(st, 0);
  // Names are compared without regard to case, so GUS is a duplicate of gus.
  AIDADD("lib1", 4, "crew", 4, "GUS", 3, st);
  EXPECT_EQ(st, -2);
  char ids[4][32];
  int count = 0;
  AIDMEM("lib1", 4, "crew", 4, 4, ids[0], 32, count, st);
  EXPECT_EQ(st, 0);
  ASSERT_EQ(count, 3);
  // Members from the library's own table come first, in row order, followed by those from the
  // master table.
  EXPECT_EQ(trimmed(ids[0], 32) + " " + trimmed(ids[1], 32) + " " + trimmed(ids[2], 32), "DAN GUS EVE");
  // With room for two of the three members, status 1 marks the cut and count gives the number
  // delivered.
  AIDMEM("lib1", 4, "crew", 4, 2, ids[0], 32, count, st);
  EXPECT_EQ(st, 1);
  EXPECT_EQ(count, 2);
  // crew stands in both tables but is listed once, leaving CREW and GLOBE.
  AIDALL("lib1", 4, 4, ids[0], 32, count, st);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(trimmed(ids[1], 32), "GLOBE");

  // Eve belongs to crew only through the master table, which AIDDRP does not change.
  AIDDRP("lib1", 4, "crew", 4, "eve", 3, st);
  EXPECT_EQ(st, -3);
  EXPECT_TRUE(cap.has("Entry in master LIBRARY.IDS table - not dropped.")) << cap.all();
  AIDDRP("lib1", 4, "crew", 4, "gus", 3, st);
  EXPECT_EQ(st, 0);
  AIDSET("lib1", 4, "crew", 4, "gus", 3, 0, st);
  EXPECT_EQ(st, -2);

  AIDSET("lib1", 4, "crew", 4, "dan", 3, 0, st);
  ASSERT_EQ(st, 0);
  AIDDEL("lib1", 4, "crew", 4, st);
  EXPECT_EQ(st, -1);
  EXPECT_TRUE(cap.has("You can't drop the currently set ID!")) << cap.all();
  AIDSET("", 0, "", 0, "", 0, 0, st);
  // Once the id is no longer current, deleting it succeeds even though eve's row for crew remains
  // in the master table.
  AIDDEL("lib1", 4, "crew", 4, st);
  EXPECT_EQ(st, 0);
  EXPECT_TRUE(cap.has("Entries for CREW are still present in the Global LIBRARY.IDS table.")) << cap.all();
  AIDDEL("lib1", 4, "band", 4, st);
  EXPECT_EQ(st, -3);
  EXPECT_TRUE(cap.has("Alternate ID BAND not found!")) << cap.all();
  AIDDEL("lib2", 4, "crew", 4, st);
  EXPECT_EQ(st, -2);
}

TEST_F(Access, ListingIdsInColumns) {
  std::string rows = "TABLE library.ids\nITEM ID 32 32 2 0\nITEM LOGIN 32 32 2 0\n";
  // The rows run downwards so that the cut at 500 drops id1, which shows that the limit applies in
  // table order, before sorting.
  for (int k = 501; k >= 1; --k) rows += "ROW id" + std::to_string(k) + "|dan\n";
  load(rows, dir / "lib2" / "access");
  Capture cap;
  int st = 0;
  AIDLST("lib2", 4, "", 0, st);
  EXPECT_EQ(st, 0);
  EXPECT_TRUE(cap.has("More than 500 entries, listing truncated.")) << cap.all();
  // Sorted as texts, 5 characters wide with two blanks: 11 a line.
  std::vector<std::string> listed;
  // Keeps the lines that carry ids and leaves out the truncation notice.
  for (const std::string& l : cap.lines)
    if (l.find("ID") != std::string::npos && l.find("entries") == std::string::npos) listed.push_back(l);
  // 500 ids at 11 a line fill 45 lines and leave 5 for the 46th.
  ASSERT_EQ(listed.size(), 46u);
  EXPECT_NE(listed[0].find("ID10   ID100  ID101  ID102"), std::string::npos) << listed[0];
  std::string all;
  // The added blank ends the last id of each line, so the search for "ID1 " would find it there
  // and still not match ID10.
  for (const std::string& l : listed) all += l + " ";
  EXPECT_NE(all.find("ID501"), std::string::npos);  // the first 500 found were id501 .. id2
  EXPECT_EQ(all.find("ID1 "), std::string::npos);
  AIDLST("lib1", 4, "crew", 4, st);
  EXPECT_TRUE(cap.has("DAN")) << cap.all();
  AIDLST("nowhere", 7, "", 0, st);
  EXPECT_EQ(st, -1);
}

}  // namespace

namespace {

TEST_F(Access, ThroughTheScriptDriver) {
  // Fields are library, kind, layer ("-" for none), then the level for a grant, then the user.
  testsupport::write_file(dir / "script",
                          "access lib1 2 roads bob\n"
                          "grant lib1 1 - 1 bob\n"
                          "grant lib1 1 - 3 cat\n"
                          "access lib1 1 - cat\n"
                          "access lib2 2 roads bob\n");
  auto r = testsupport::run({testsupport::bin("libscript").string(), (dir / "script").string()}, dir.path(),
                            {"QORLIBRARIES=" + (dir / "master").string()});
  // A refused grant does not stop the script or change its exit code; its status goes to standard
  // output and its message to standard error.
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "access lib1: status 0 level 0\n"
            "grant lib1: status -5\n"
            "grant lib1: status 0\n"
            "access lib1: status 0 level 3\n"
            "access lib2: status 0 level 3\n");
  EXPECT_NE(r.err.find("User BOB already has Manager access"), std::string::npos) << r.err;
}

}  // namespace
