// MIRREN locator files and the placeholders of absent modules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/mirren_locator.h"
#include "host/placeholders.h"
#include "support/test_support.h"
#include "vkfeat/fixtures.h"
#include "vkfeat/tables.h"

using namespace testsupport;

namespace {
// Checks the locator reader and the fixed answers of the placeholder routines. The fixture keeps a
// scratch home with a mirren folder in it; each locator test writes a file there, looks it up by
// name, and reads the fields through the returned pointer or expects null. The keyword table is
// tested by itself, since the reader's files may shorten keywords and mix case. The last test
// needs no locator: it calls the placeholders directly and opens a small table for the one that
// reads an item.
struct Locator : ::testing::Test {
  TempDir home{"mirren"};
  void SetUp() override { fs::create_directories(home / "mirren"); }
  // The body goes to the file parcels whatever name is asked for, so another name tests the lookup
  // and not the content. A second call replaces the first one's file.
  const MirrenLocator* locate(const std::string& body, const std::string& name = "parcels") {
    write_file(home / "mirren" / "parcels", body);
    return mirren_db_locate_in(name.c_str(), home.path().c_str());
  }
};
}  // namespace

TEST(MirrenKeywords, LeadingLettersInAnyCase) {
  struct Case {
    const char* word;
    // A word matches when it is a beginning of a keyword, down to one letter. LOCATIONS is longer
    // than its keyword and gets -1, as does the empty word.
    int index;
  } cases[] = {{"LOC", 0},  {"loc", 0},     {"D", 2},           {"database#", 2}, {"C", 3},
               {"t", 4},    {"E", 5},       {"posix", 6},       {"U", 7},         {"LOCATIONS", -1},
               {"X", -1},   {"", -1}};
  for (const Case& c : cases) EXPECT_EQ(mirren_keyword(c.word), c.index) << c.word;
}

TEST_F(Locator, ReadsAValidFile) {
  const MirrenLocator* m = locate("# comment\n/* another */\n\nnode hostA\nDatabase# 7\nLOC /data/parcels\n");
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->name, "parcels");
  EXPECT_STREQ(m->location, "/data/parcels");  // kept as written
  EXPECT_STREQ(m->node, "hostA");
  EXPECT_EQ(m->number, 7);
  // This body sets neither a character set nor a timeout, so 2 and 0 are the defaults.
  EXPECT_EQ(m->charset, 2);
  EXPECT_EQ(m->timeout, 0);
  // Edge values that are accepted: 65535 is the largest 16-bit number, a timeout may be negative,
  // CHAR ext shortens both keyword and value, and USER stands without a value.
  m = locate("LOCATION a\nNODE b\nD 65535\nCHAR ext\nTIMEOUT -5\nUSER\n");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->charset, 1);
  EXPECT_EQ(m->timeout, -5);
  EXPECT_EQ(m->number, 65535);
}

TEST_F(Locator, RefusesInvalidFiles) {
  // Not a complete file: the number is missing, so the cases add their own.
  const std::string ok = "LOCATION a\nNODE b\n";
  const std::string cases[] = {
      ok + "DATABASE# 0\n",                     // number unset
      ok,                                        // number missing
      "NODE b\nDATABASE# 1\n",                   // location missing
      ok + "DATABASE# 1\nNODE c\n",              // a second NODE
      ok + "DATABASE# 1\nLOCATION c\n",          // a second LOCATION
      ok + "DATABASE# 1\nDATABASE# 2\n",         // a second number
      ok + "DATABASE# 70000\n",                  // not 16-bit
      ok + "DATABASE# x1\n",                     // not a number
      ok + "DATABASE# 1\nCHARACTER-SET OTHER\n", // an unknown character set
      ok + "DATABASE# 1\nEXTENDED 1\n",          // a value as keyword
      ok + "DATABASE# 1\nTIMEOUT\n",             // no value
      ok + "DATABASE# 1\nTIMEOUT 99999999999\n", // not 32-bit
      ok + "DATABASE# 1\nCOLOUR red\n",          // no such keyword
      "LOCATION " + std::string(256, 'p') + "\nNODE b\nDATABASE# 1\n",
      "LOCATION a\nNODE " + std::string(66, 'n') + "\nDATABASE# 1\n",
      "LOCATION a\nNODE b\nDATABASE# 1\n# " + std::string(1100, 'c') + "\n",
  };
  for (const std::string& body : cases) EXPECT_EQ(locate(body), nullptr) << body.substr(0, 80);
  // The longest values that still fit, 255 characters for the location and 65 for the node; one
  // more of either is refused above.
  EXPECT_NE(locate("LOCATION " + std::string(255, 'p') + "\nNODE " + std::string(65, 'n') + "\nDATABASE# 1\n"),
            nullptr);
}

// Names stay inside the locator folder; the home comes from QORHOME.
TEST_F(Locator, NamesAndHomes) {
  locate("LOCATION a\nNODE b\nDATABASE# 3\n");
  // A valid file one level above the mirren folder. Following ../outside would find it, so null
  // shows that the name itself was refused.
  write_file(home / "outside", "LOCATION a\nNODE b\nDATABASE# 3\n");
  for (const char* bad : {"../outside", "a/b", "..", "", "missing"})
    EXPECT_EQ(mirren_db_locate_in(bad, home.path().c_str()), nullptr) << bad;
  const char* was = std::getenv("QORHOME");
  std::string saved = was ? was : "";
  setenv("QORHOME", home.path().c_str(), 1);
  const MirrenLocator* m = mirren_db_locate("parcels");
  // Put back before the assertions, because a failed ASSERT leaves the test at once.
  if (was) setenv("QORHOME", saved.c_str(), 1);
  else unsetenv("QORHOME");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->number, 3);
  RunResult r = run({bin("hostsvc").string(), "mirren", "parcels"}, home.path(),
                    {"QORHOME=" + home.path().string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "name parcels\nlocation a\nnode b\nnumber 3\ncharset 2\ntimeout 0\n");
  r = run({bin("hostsvc").string(), "mirren", "../outside"}, home.path(), {"QORHOME=" + home.path().string()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "none\n");
}

TEST(Placeholders, FixedAnswers) {
  EXPECT_EQ(VALCDD(4), 32010);
  for (int code : {0, 1, 2, 3}) EXPECT_EQ(VALCDD(code), 0);
  EXPECT_EXIT(VALCDD(5), testing::ExitedWithCode(3), "Bad CODE \\(VALCDD\\)");
  double cell = 1, box[4];
  EXPECT_EQ(EditGridExists("any"), 0);
  EXPECT_EQ(EditGridCellSize("any", &cell), -1);
  EXPECT_EQ(EditGridBnd("any", box), -1);
  EXPECT_EQ(EditGridOpen("any", 1, 2, 3), -1);
  EXPECT_EQ(covbldC("in", "out", 0, 0, 1.0, 0), -1);
  // Both start at values of their own, so a write by the placeholder would show.
  int channel = 5, status = 7;
  MRNLCK("db", 2, 3, "lib", 3, "roads", 5, channel, status);
  EXPECT_EQ(channel, 5);
  EXPECT_EQ(status, 7);

  TempDir d("itmexd");
  std::string error;
  ASSERT_EQ(feat_load_text("TABLE T\nITEM CODE 4 4 3 1 3\nROW 12\n", d.path().string(), error), 0) << error;
  int table = 0, nrec = 0, st = 0;
  tavinf info;
  TAVOPN("T", 1, d.path().c_str(), static_cast<int>(d.path().string().size()), "", 0, 1, table, nrec, info, st);
  ASSERT_EQ(st, 0);
  // Filled with nines so that the zeros expected for an unknown item must have been written by the
  // call.
  int32_t desc[4] = {9, 9, 9, 9};
  ITMEXD(table, "CODE", 4, desc, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(std::vector<int32_t>(desc, desc + 4), (std::vector<int32_t>{3, 4, 3, 1}));
  ITMEXD(table, "NONE", 4, desc, st);
  EXPECT_EQ(st, -1);
  EXPECT_EQ(std::vector<int32_t>(desc, desc + 4), (std::vector<int32_t>{0, 0, 0, 0}));
  TAVCLS(table);
}
