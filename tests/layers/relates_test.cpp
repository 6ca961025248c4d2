// Relate columns of layers: relates of the run to TAVO tables and to a
// table of the default database server, the access-mode rule and the
// messages of relates that cannot be opened.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "layers/dispatch.h"
#include "layers/relates.h"
#include "support/capture.h"
#include "support/test_support.h"
#include "vkbase/text.h"
#include "vkfeat/fixtures.h"
#include "vkfeat/relates.h"

namespace {

using testsupport::TempDir;

// The rows of OWNERS are stored as 2 then 1, so a lookup by key value and one by row number give
// different names. Owner 7 of the third feature has no match either way.
struct Relates : ::testing::Test {
  TempDir dir{"relates"};
  std::string parcels, info;
  void SetUp() override {
    std::string error;
    parcels = (dir / "parcels").string();
    info = (dir / "info").string();
    ASSERT_EQ(feat_load_text("COVERAGE\nLAB 1 0 1 1\nLAB 2 0 2 2\nLAB 3 0 3 3\n"
                             "TABLE .PAT\nITEM OWNER 4 4 3 0\nITEM CODE 2 2 2 0\nROW 1|A1\nROW 2|B2\nROW 7|ZZ\n",
                             parcels, error),
              0)
        << error;
    // Without a COVERAGE line this loads as a plain table, addressed below as the info path
    // followed by /OWNERS.
    ASSERT_EQ(feat_load_text("TABLE OWNERS\nITEM OWNERID 4 4 3 0\nITEM ONAME 12 12 2 0\nITEM SINCE 8 10 1 0\n"
                             "ROW 2|Bob|19991231\nROW 1|Ann Lee|20010203\n",
                             info, error),
              0)
        << error;
  }
  // Relates outlive a test unless they are cleared, and the next one would find them by name.
  void TearDown() override { relate_clear(); }
  // The script runs in a separate process that sees none of the relates defined here, so it must
  // define its own. The layer definition put in front is why each expected output starts with
  // define 0.
  std::string run(const std::string& text) {
    testsupport::write_file(dir / "run.txt", "define P 4 " + parcels + " POINT\n" + text);
    auto r = testsupport::run({testsupport::bin("layerscript").string(), (dir / "run.txt").string()}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
  }
};

TEST_F(Relates, RelatedColumnsOfTavoTables) {
  // SCAN looks for the row whose OWNERID equals the feature's OWNER.
  relate_define({"OWNERS", info + "/OWNERS", "TAVO", "OWNER", "OWNERID", "SCAN", "RO", ""});
  // ROW takes OWNER itself as the row number, so no column is named.
  relate_define({"BYROW", info + "/OWNERS", "", "OWNER", "", "ROW", "RW", ""});
  lyr_init();
  ASSERT_EQ(lyr_define("P", 4, parcels.c_str(), "", "POINT"), 0);
  int c = -1, f = 0;
  // The open succeeds although NOSUCH is not defined; the failure shows later, when its value is
  // read.
  ASSERT_EQ(lyr_open("P", {"CODE", "OWNERS//ONAME", "owners//SINCE", "BYROW//ONAME", "NOSUCH//ONAME"}, c), 0);
  std::vector<column_description> cols;
  ASSERT_EQ(lyr_cursor_columns(c, cols), 0);
  std::string names;
  for (const auto& d : cols) names += std::string(d.name) + " ";
  // Three relate columns key on OWNER (the undefined one is no relate and
  // no item): each key column is listed under the first relate's text.
  EXPECT_EQ(names, "CODE OWNERS//ONAME OWNERS//ONAME OWNERS//ONAME ");
  std::string rows;
  for (int rc = lyr_first(c, f); rc == 0; rc = lyr_next(c, f)) {
    rows += std::to_string(f);
    layer_value v;
    for (const char* col : {"OWNERS//ONAME", "owners//SINCE", "BYROW//ONAME", "NOSUCH//ONAME"}) {
      // A value that cannot be read is written as an exclamation mark and its status, so missing
      // rows show up in the comparison.
      int vr = lyr_value(c, col, v);
      // The tm fields count years from 1900 and months from 0: 20010203 is held as 101, 1 and 3
      // and printed as 2001/2/3.
      rows += " " + (vr != 0              ? "!" + std::to_string(vr)
                     : v.type == COL_DATE ? std::to_string(v.date->tm_year + 1900) + "/" +
                                                std::to_string(v.date->tm_mon + 1) + "/" +
                                                std::to_string(v.date->tm_mday)
                                          : std::string(v.text));
    }
    rows += "\n";
  }
  // Feature 1 has owner 1: by key that is Ann Lee, by row number the first row, Bob. Feature 2 is
  // the reverse, and owner 7 finds neither a key nor a row.
  EXPECT_EQ(rows,
            "1 Ann Lee 2001/2/3 Bob !1\n"
            "2 Bob 1999/12/31 Ann Lee !1\n"
            "3 !1 !1 !1 !1\n");
  lyr_close(c);
  lyr_term();
}

TEST_F(Relates, RelatesThatCannotBeOpened) {
  const std::string t = info + "/OWNERS";
  testsupport::fs::create_directory(dir / "info" / "BROKEN");
  // A record length that is not a number makes a table that exists but cannot be opened, a
  // different message from the missing one of R2.
  testsupport::write_file(dir / "info" / "BROKEN" / "items.def", "RECLEN x\n");
  // Each relate has one fault. All six definitions still return 0, as the tests are made when the
  // scan opens the columns. In R5 the key is given as type 3, the type of OWNER, but ONAME is an
  // item of type 2.
  EXPECT_EQ(run("relate R1 " + t + " NODB OWNER OWNERID SCAN RO\n"
                "relate R2 " + info + "/GONE TAVO OWNER OWNERID SCAN RO\n"
                "relate R3 " + info + "/BROKEN TAVO OWNER OWNERID SCAN RO\n"
                "relate R4 " + t + " TAVO OWNER XID SCAN RO\n"
                "relate R5 " + t + " TAVO OWNER ONAME SCAN RO 3\n"
                "relate R6 " + t + " TAVO OWNER OWNERID FUZZY RO\n"
                "scan P R1//ONAME R2//ONAME R3//ONAME R4//ONAME R5//ONAME R6//ONAME\n"),
            "define 0\nrelate 0\nrelate 0\nrelate 0\nrelate 0\nrelate 0\nrelate 0\n"
            "Error: Relate R1 Failed Test -\nError: NODB is not a recognized Database.\n"
            "Error: Relate R2 Failed Test -\nError: " + info + "/GONE not found.\n"
            "Error: Relate R3 Failed Test -\nError: Unable to open " + info + "/BROKEN\n"
            "Error: Relate R4 Failed Test -\nError: XID is not present in " + t + "\n"
            "Error: Relate R5 Failed Test -\nError: Column-Type Mismatch.\n"
            "Error: Relate R6 Failed Test -\nError: FUZZY is not a legal relate type for TAVO\n"
            // Each name goes to the driver as it was asked for: no such item.
            "1 !1 !1 !1 !1 !1 !1\n2 !1 !1 !1 !1 !1 !1\n3 !1 !1 !1 !1 !1 !1\nscan 1\n");
}

TEST_F(Relates, AccessModeAndQuietFailures) {
  relate_define({"RO", info + "/OWNERS", "TAVO", "OWNER", "OWNERID", "SCAN", "RO", ""});
  relate_define({"RW", info + "/OWNERS", "TAVO", "OWNER", "OWNERID", "SCAN", "RW", ""});
  char key[32];
  // The mode starts at 2 so that the change to 1 proves it was taken from the relate; the second
  // call turns it round with a start of 1.
  int mode = 2, handle = 0, status = 9;
  LAYERRELATE("ro", 2, mode, key, 32, handle, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(f772c(key, 32), "OWNER");
  LRLCLS(handle);
  mode = 1;
  LAYERRELATE("RW", 2, mode, key, 32, handle, status);
  EXPECT_EQ(mode, 2);
  LRLCLS(handle);
  // Undefined: RELGT2's status; handle and key untouched.
  std::memcpy(key, "keep", 4);
  // A marker value, to show that the failing call leaves the handle alone.
  handle = 42;
  LAYERRELATE("NONE", 4, mode, key, 32, handle, status);
  EXPECT_NE(status, 0);
  EXPECT_EQ(handle, 42);
  EXPECT_EQ(std::string(key, 4), "keep");
  // Every related-table handle taken: a status below -6, no message.
  std::vector<int> held;
  // Opens the same table until no handle is left, which takes as many turns as the library has
  // handles. The 7 added to the length is for /OWNERS.
  for (;;) {
    int h = 0, st = 0;
    RDBOPN("TAVO", 4, (info + "/OWNERS").c_str(), static_cast<int>(info.size() + 7), "OWNERID", 7, "SCAN", 4, 1,
           "", 0, nullptr, h, st);
    if (st != 0) {
      EXPECT_EQ(st, -7);
      break;
    }
    held.push_back(h);
  }
  {
    Capture cap;
    // The status starts at 9, so the 0 expected below is written by the call, even with no handle
    // free.
    status = 9;
    LAYERRELATE("RO", 2, mode, key, 32, handle, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(cap.all(), "");
  }
  // Without giving these back, later tests in the same process could open no related table.
  for (int h : held) RDBCLS(h);
}

TEST_F(Relates, DatabaseTablesThroughTheDefaultServer) {
  if (!testsupport::have_tool("sqlite3")) GTEST_SKIP() << "sqlite3 not installed";
  const std::string db = (dir / "own.db").string();
  // The codes are inserted in reverse order, so a match by position would give the wrong note. The
  // doubled quote stores the name o'neil, which has to come through unchanged.
  auto made = testsupport::run({testsupport::tool_path("sqlite3"), db,
                                "create table people (pid integer, label varchar(12), born date);"
                                "insert into people values (1, 'o''neil', '1990-01-02'), (2, 'dos', null);"
                                "create table codes (code varchar(4), note varchar(8));"
                                "insert into codes values ('B2', 'second'), ('A1', 'first');"},
                               dir.path());
  ASSERT_EQ(made.exit_code, 0) << made.err;
  // sqlite3 does the same join by itself, from the three OWNER and CODE pairs of the features, so
  // the expected values do not come from the code under test. A missing label is already turned
  // into !1 here; a missing note is left empty.
  const std::string expect =
      testsupport::run({testsupport::tool_path("sqlite3"), db,
                        "select coalesce(p.label, '!1'), c.note from (select 1 k, 'A1' c union all select 2, 'B2'"
                        " union all select 7, 'ZZ') s left join people p on p.pid = s.k"
                        " left join codes c on c.code = s.c order by s.k"},
                       dir.path())
          .out;
  // The rows sqlite3 relates to features 1, 2, 3 are the values read.
  std::string rows;
  int feature = 0;
  // Each line holds label and note with a bar between them. Feature 1 gives o'neil|first, which
  // becomes the row 1 o'neil first !1 !1; the last two entries stand for BAD and WRONG, whose
  // relates fail to open.
  for (size_t at = 0, nl; (nl = expect.find('\n', at)) != std::string::npos; at = nl + 1) {
    const std::string line = expect.substr(at, nl - at);
    const size_t bar = line.find('|');
    const std::string note = line.substr(bar + 1);
    rows += std::to_string(++feature) + " " + line.substr(0, bar) + " " + (note.empty() ? "!1" : note) +
            " !1 !1\n";
  }
  // Makes sure the query gave all three rows, since a failed one would leave the expected text
  // short.
  EXPECT_EQ(feature, 3);
  // The relates name their database by the connection name db. The closing 3 and 2 have to fit the
  // key's type: pid is an integer and takes 3, code is text and takes 2, so BAD with 2 on pid is a
  // mismatch. ROW works for a TAVO table but is refused for a database one.
  EXPECT_EQ(run("connect db " + db + "\n"
                "relate PEOPLE people db OWNER pid SCAN RO 3\n"
                "relate CODES codes db CODE code - RW 2\n"
                "relate BAD people db OWNER pid SCAN RO 2\n"
                "relate WRONG people db OWNER pid ROW RO 3\n"
                "scan P PEOPLE//LABEL CODES//note BAD//label WRONG//label\n"),
            "define 0\nconnect 0\nrelate 0\nrelate 0\nrelate 0\nrelate 0\n"
            "Error: Relate BAD Failed Test -\nError: Column-Type Mismatch.\n"
            "Error: Relate WRONG Failed Test -\nError: ROW is not a legal relate type for db\n" +
                rows + "scan 1\n");
}

}  // namespace
