// Library layer lists: the layers table of a library's database workspace,
// names matched case-blind, kinds from the coverages' feature classes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "maplib/core/layer_lists.h"
#include "vkbase/library_names.h"
#include "support/capture.h"
#include "support/test_support.h"
#include "vkfeat/fixtures.h"
#include "vkfeat/tables.h"

namespace {

using testsupport::TempDir;

struct Listed {
  std::string layer, cover;
  int kind;
};

// The library fills fixed-length fields that carry no terminator, so the length comes from the
// caller. Only trailing blanks are dropped; an all-blank field gives an empty string.
std::string trimmed(const char* f, size_t n) {
  std::string s(f, n);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

class LayerList : public testing::Test {
 protected:
  // Each layer row points at a coverage with other feature classes: roads has arcs, wells has
  // labels, both has the two, and gone has a row but no coverage on disk.
  void SetUp() override {
    std::string err;
    ASSERT_EQ(feat_load_text("TABLE layers\nITEM NAME 16 16 2 0\nITEM COVERAGE 16 16 2 0\n"
                             "ROW Roads|roads\nROW WELLS|wells\nROW both|both\nROW gone|gone\n",
                             (dir / "database").string(), err),
              0)
        << err;
    ASSERT_EQ(feat_load_text("COVERAGE\nARC 1 0 0 0 0\n0 0\n1 1\nEND\nTABLE .AAT\nITEM ID 4 5 5 0\nROW 1\n",
                             (dir / "roads").string(), err),
              0)
        << err;
    ASSERT_EQ(feat_load_text("COVERAGE\nLAB 1 0 1 1\nTABLE .PAT\nITEM ID 4 5 5 0\nROW 1\n", (dir / "wells").string(),
                             err),
              0)
        << err;
    ASSERT_EQ(feat_load_text("COVERAGE\nARC 1 0 0 0 0\n0 0\n1 1\nEND\nLAB 1 0 1 1\nTABLE .AAT\nITEM ID 4 5 5 0\n"
                             "ROW 1\nTABLE .PAT\nITEM ID 4 5 5 0\nROW 1\n",
                             (dir / "both").string(), err),
              0)
        << err;
  }
  // Runs one whole list: MLLSTA takes the names, MLLNXT is called until its status is no longer 0,
  // and MLLEND closes the list. Status 1 is the regular end, so another code fails the check after
  // the loop.
  std::vector<Listed> list(const std::vector<std::string>& names, int elem = 16) {
    std::string packed;
    // The names are passed as one block of equal slots. Padding comes before the cut so that each
    // slot is exactly elem characters: "wells" grows to 21 characters and is cut to 16.
    for (const std::string& n : names) packed += (n + std::string(static_cast<size_t>(elem), ' ')).substr(0, elem);
    std::string lib = dir.path().string();
    // A value MLLSTA does not return on success, so a status left unset fails the check.
    int st = -9;
    MLLSTA(lib.c_str(), static_cast<int>(lib.size()), packed.data(), elem, static_cast<int>(names.size()), st);
    EXPECT_EQ(st, 0);
    std::vector<Listed> out;
    for (;;) {
      char layer[20], cover[20];
      int kind = -1;
      MLLNXT(layer, sizeof layer, cover, sizeof cover, kind, st);
      if (st != 0) break;
      out.push_back({trimmed(layer, sizeof layer), trimmed(cover, sizeof cover), kind});
    }
    EXPECT_EQ(st, 1);
    MLLEND();
    return out;
  }
  TempDir dir{"layers"};
};

TEST_F(LayerList, NamesMatchCaseBlindAndKindsFollowTheClasses) {
  // Five names give four rows. "none" has no row in the table and drops out, while "gone" has a
  // row and is listed with kind 0. Results follow the table's row order and spelling, so "ROADS",
  // asked second, comes back first as "Roads".
  auto got = list({"wells", "ROADS", "Both", "gone", "none"});
  ASSERT_EQ(got.size(), 4u);
  struct Want {
    const char* layer;
    const char* cover;
    int kind;
  } want[] = {{"Roads", "roads", 2}, {"WELLS", "wells", 5}, {"both", "both", 8}, {"gone", "gone", 0}};
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].layer, want[i].layer);
    EXPECT_EQ(got[i].cover, want[i].cover);
    EXPECT_EQ(got[i].kind, want[i].kind) << want[i].layer;
  }
  EXPECT_TRUE(list({}).empty());
}

TEST_F(LayerList, OnlyTheFirst500NamesCount) {
  // No row matches "x", so the list can be empty only if the one real name, in place 501, is
  // ignored.
  std::vector<std::string> names(500, "x");
  names.push_back("roads");
  Capture cap;
  EXPECT_TRUE(list(names).empty());
  EXPECT_NE(cap.all().find("501 layers exceeds the allowed maximum of 500"), std::string::npos) << cap.all();
  EXPECT_NE(cap.all().find("Only the first 500 will be processed"), std::string::npos) << cap.all();
}

TEST_F(LayerList, MissingTableAndIllegalCode) {
  std::string lib = (dir / "elsewhere").string();
  int st = 0;
  MLLSTA(lib.c_str(), static_cast<int>(lib.size()), "roads", 5, 1, st);
  EXPECT_EQ(st, -1);
  int table = 0, nrec = 0;
  tavinf defs;
  // MLOPEN ends the process on an unknown code, so the call runs in a child process, whose exit
  // code and error text are checked.
  EXPECT_EXIT(MLOPEN(lib.c_str(), static_cast<int>(lib.size()), 3, table, nrec, defs, st),
              testing::ExitedWithCode(3), "Illegal code");
}

}  // namespace

namespace {

TEST(LibraryNames, PartsOfALibrary) {
  struct Case {
    const char* name;
    int kind;
    const char* path;
    int status;
  } cases[] = {{"Roads", 0, "/data/lib/Roads", 0},
               {"", 1, "/data/lib/database", 0},
               {"", 2, "/data/lib/index", 0},
               {"", 7, "", -1}};
  for (const Case& c : cases) {
    char path[40];
    int st = 9;
    // The length 11 takes in the two trailing blanks of the library name; they must not show up in
    // the joined path.
    MLNAME("/data/lib  ", 11, c.name, static_cast<int>(std::strlen(c.name)), c.kind, path, sizeof path, st);
    EXPECT_EQ(st, c.status) << c.kind;
    if (st == 0) {
      EXPECT_EQ(trimmed(path, sizeof path), c.path);
    }
  }
  // Eight characters cannot hold "/data/lib/database", which needs 18.
  char tiny[8];
  int st = 0;
  MLNAME("/data/lib", 9, "", 0, 1, tiny, sizeof tiny, st);
  EXPECT_EQ(st, -1);  // does not fit the field
  const char* old = std::getenv("QORLIBRARIES");
  // Copied at once, because setenv may invalidate the pointer that getenv returned.
  std::string saved = old ? old : "";
  setenv("QORLIBRARIES", "/srv/master", 1);
  char area[40];
  // With no library or name given, kind 101 takes its answer from the environment variable.
  MLNAME("", 0, "", 0, 101, area, sizeof area, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(trimmed(area, sizeof area), "/srv/master");
  if (old)
    setenv("QORLIBRARIES", saved.c_str(), 1);
  else
    unsetenv("QORLIBRARIES");
}

}  // namespace
