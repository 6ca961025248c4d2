// Annotation records in the fixture text: the settings lines of an ANN
// block loaded into the record and dumped back; annotation files opened
// for appending.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "support/test_support.h"
#include "vkfeat/annotation_links.h"
#include "vkfeat/fixtures.h"

namespace {

using testsupport::TempDir;

// Loads annotation blocks from fixture text into a coverage in a temporary directory and works on
// them through the annotation calls. The first test reads one record of subclass labels field by
// field, then looks for its block in the dump of the coverage. The second appends to a subclass
// that exists and to one that doesn't, and opens each again for reading to count what was kept.
TEST(AnnotationText, SettingsLoadAndDumpBack) {
  TempDir dir("anntext");
  const std::string text =
      "COVERAGE DOUBLE\n"
      "ANN labels 2 4 0.5 North South\nPIECES 1 -3\nCODES 5 -9\nLEADER 2 0 0 1 1.5\nOFFSETS 0.25 -1\nGAP 0.125\n"
      "ALIGN 3\n0 0\n0 0\n4 0\n6 0\n6 0\n8 0\nEND\n";
  const std::string c = (dir / "cov").string();
  std::string error;
  ASSERT_EQ(feat_load_text(text, c, error), 0) << error;
  int file = annopnC(c.c_str(), "labels", 1, 1);
  ASSERT_GT(file, 0);
  auto a = std::make_unique<annrec>();
  ASSERT_EQ(annrdrC(file, 1, a.get()), 0);
  annclsC(file);
  EXPECT_EQ(a->npieces, 2);
  EXPECT_EQ(a->piece_start[1], -3);
  EXPECT_EQ(a->piece_code[1], -9);
  EXPECT_EQ(a->nleader, 2);
  EXPECT_EQ(a->leader[3], 1.5);
  EXPECT_EQ(a->offset_along, -1.0);
  EXPECT_EQ(a->gap, 0.125f);
  EXPECT_EQ(a->align, 3);
  EXPECT_EQ(a->npts, 6);
  int st = 0;
  const std::string dump = feat_dump(c, st);
  ASSERT_EQ(st, 0);
  // The search text runs from ANN to the end of the input, so the dump has to repeat the settings
  // lines in the same order and number format, followed by the six points.
  EXPECT_NE(dump.find(text.substr(text.find("ANN"))), std::string::npos) << dump;
}

TEST(AnnotationText, AppendingGivesEachRecordItsNumber) {
  TempDir dir("annwt");
  const std::string c = (dir / "cov").string();
  std::string error;
  ASSERT_EQ(feat_load_text("COVERAGE\nANN old 1 1 0 kept\n0 0\nEND\n", c, error), 0) << error;
  struct Case {
    const char* subclass;
    int before;
  };
  for (const Case k : {Case{"old", 1}, Case{"new", 0}}) {
    int file = 0, st = 0;
    ANNOPN(file, c.data(), static_cast<int>(c.size()), k.subclass, static_cast<int>(std::strlen(k.subclass)), 2, 1,
           st);
    ASSERT_EQ(st, 0) << k.subclass;
    auto a = std::make_unique<annrec>();
    a->npts = 1;
    int rec = 0;
    ANNWT(file, rec, *a);
    EXPECT_EQ(rec, k.before + 1) << k.subclass;
    EXPECT_EQ(a->id, rec);
    a->npts = ANN_MAX_POINTS + 1;
    // One point over the limit: the record number goes back to 0, and the count read after
    // reopening is still before + 1, so for "old" it is 2 and not 3.
    ANNWT(file, rec, *a);
    EXPECT_EQ(rec, 0) << "too many points";
    ANNCLS(file);
    file = annopnC(c.c_str(), k.subclass, 1, 1);
    EXPECT_EQ(annrecC(file), k.before + 1);
    int none = 0;
    ANNWT(file, none, *a);
    EXPECT_EQ(none, 0) << "a file open for reading takes no record";
    annclsC(file);
  }
  int file = 0, st = 0;
  ANNOPN(file, "nowhere", 7, "s", 1, 2, 1, st);
  EXPECT_EQ(st, -1);
}

}  // namespace
