// Polygon files with long arc lists, region subclasses, the coverage-level
// queries and the class listing, through fixtures loaded from text.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "support/test_support.h"
#include "vkfeat/feature_names.h"
#include "vkfeat/annotation_links.h"
#include "vkfeat/fixtures.h"
#include "vkfeat/polygons.h"

namespace {

using testsupport::TempDir;

// Writes coverages from text into a temporary directory and reads them back through the polygon,
// annotation, link and class query calls. load turns a text into a coverage and returns its path,
// which the tests hand to the open calls; each file opened with success is closed in the same
// test. Some tests then dump the coverage to text and load that again, to show that nothing is
// lost on the way. Others feed malformed text or a damaged record and expect a particular message
// or status.
class Polygons : public ::testing::Test {
 protected:
  std::string load(const std::string& leaf, const std::string& text) {
    std::string c = (dir / leaf).string(), error;
    // The check is an EXPECT because ASSERT returns without a value and can't be used in a method
    // that returns a string. A test therefore runs on after a failed load.
    EXPECT_EQ(feat_load_text(text, c, error), 0) << error;
    return c;
  }
  TempDir dir{"polygons"};
};

TEST_F(Polygons, LongArcListsAreReadInBlocks) {
  std::ostringstream text;
  text << "COVERAGE\nPAL 0 0 1 1\n1 0 0\nEND\nPAL 0 0 5 5\n";
  // Each arc carries its own position as its number, negative when even, so a value read back
  // tells where in the list it came from: the arc at index 9999 is the 10000th and must be -10000.
  for (int i = 1; i <= 25001; ++i) text << (i % 2 ? i : -i) << " 7 " << (i % 3) << "\n";
  text << "END\n";
  std::string c = load("big", text.str());
  int file = palopnC(c.c_str(), 1, 1);
  ASSERT_GT(file, 0);
  EXPECT_EQ(palrecC(file), 2);
  auto buf = std::make_unique<palrec>();
  ASSERT_EQ(palrdrC(file, 2, buf.get()), 0);
  EXPECT_EQ(buf->narcs, 25001);
  EXPECT_EQ(buf->box[2], 5.0);
  EXPECT_EQ(buf->arcs[0], 1);
  EXPECT_EQ(buf->arcs[3 * 9999], -10000);
  struct Case {
    int pos, first_arc;
  } cases[] = {{10001, 10001}, {19999, 10001}, {20001, 20001}, {25001, 20001}, {1, 1}};
  // palrdmC loads the block of 10000 arcs that holds the position, so the first arc is (pos - 1) /
  // 10000 * 10000 + 1 in whole numbers: 19999 gives 10001 and 25001 gives 20001. The last case
  // goes back to the first block. narcs stays the length of the whole list, not of the block.
  for (const auto& t : cases) {
    ASSERT_EQ(palrdmC(file, t.pos, buf.get()), 0) << t.pos;
    EXPECT_EQ(buf->arcs[0], t.first_arc) << t.pos;
    EXPECT_EQ(buf->narcs, 25001);
  }
  EXPECT_EQ(buf->arcs[1], 7);
  ASSERT_EQ(palrdmC(file, 25001, buf.get()), 0);
  // The block starts at arc 20001, so arc 25001 is at index 5000 in it.
  EXPECT_EQ(buf->arcs[3 * 5000], 25001);
  EXPECT_EQ(buf->arcs[3 * 5001], 0);  // past the list
  EXPECT_EQ(palrdmC(file, 25002, buf.get()), -1);
  EXPECT_EQ(palrdrC(file, 3, buf.get()), -1);
  palclsC(file);
  EXPECT_EQ(palopnC((dir / "none").string().c_str(), 1, 1), -1);
}

TEST_F(Polygons, CoverageQueriesAndListing) {
  std::string c = load("cov",
                       "COVERAGE\n"
                       "ARC 1 1 2 0 0\n0 0\n1 1\nEND\nARC 2 2 5 0 0\n1 1\n2 0\nEND\n"
                       "LAB 1 0 0.5 0.5\n"
                       "PAL 0 0 2 1\n1 1 0\n2 2 0\nEND\n"
                       "REGION flood\nPAL 0 0 1 1\n1 1 0\nEND\nPAL 1 0 2 1\n2 2 0\nEND\n"
                       "TABLE .AAT\nITEM ID 4 5 5 0\nROW 1\nROW 2\n");
  EXPECT_EQ(cexistC(c.c_str()), 1);
  EXPECT_EQ(cexistC((dir / "none").string().c_str()), 0);
  struct Case {
    int cls;
    const char* sub;
    int exists, count;
  } cases[] = {
      {1, "", 1, 1}, {2, "", 2, 2},  {3, "", 1, 1},  {4, "", 1, 5},
      {11, "flood", 1, 2}, {11, "dry", 0, -1}, {6, "", 0, -1},
  };
  // A class without its table exists as 1, one with its table as 2, as the arcs do through .AAT; a
  // missing class gives 0 and a count of -1. Class 4 has no table here, and its count of 5 is the
  // highest node number in the arcs, not the number of different nodes, which is three.
  for (const auto& t : cases) {
    EXPECT_EQ(cfcexiC(c.c_str(), t.cls, t.sub), t.exists) << t.cls << t.sub;
    EXPECT_EQ(cfcnrecC(c.c_str(), t.cls, t.sub), t.count) << t.cls << t.sub;
  }
  // A missing coverage gives -1, unlike a missing class in a coverage that exists, which gives 0.
  EXPECT_EQ(cfcexiC((dir / "none").string().c_str(), 1, ""), -1);

  char region[256];
  fnameC(c.c_str(), "flood", region, sizeof region, 90);
  int file = palopnC(region, 1, 3);
  ASSERT_GT(file, 0);
  EXPECT_EQ(palrecC(file), 2);
  palclsC(file);

  auto listing = [&](int kind) {
    std::string r;
    int l = copenC(c.c_str(), kind), cls = 0;
    char name[64];
    while (centryC(l, &cls, name, sizeof name) == 0) r += std::to_string(cls) + name + " ";
    ccloseC(l);
    return r;
  };
  // Kind 0 names each class once without subclasses; asking for one class lists its subclasses
  // instead.
  EXPECT_EQ(listing(0), "1 2 3 4 11 ");
  EXPECT_EQ(listing(11), "11flood ");
  EXPECT_EQ(copenC((dir / "none").string().c_str(), 0), -1);

  int st = 0;
  int table = tavoatC(c.c_str(), 2, "", 1, &st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(tavinfC(table, 6), 2);

  // The text form of the polygons reads back the same.
  int ds = 0;
  std::string dump = feat_dump(c, ds);
  ASSERT_EQ(ds, 0);
  EXPECT_NE(dump.find("PAL 0 0 2 1\n1 1 0\n2 2 0\nEND\nREGION flood\nPAL 0 0 1 1\n"), std::string::npos) << dump;
  std::string again = load("again", dump);
  EXPECT_EQ(feat_dump(again, ds).substr(0, 300), dump.substr(0, 300));
}

TEST_F(Polygons, MalformedPolygonText) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"COVERAGE\nPAL 0 0 1\nEND\n", "PAL needs xmin ymin xmax ymax"},
      {"COVERAGE\nPAL 0 0 1 1\n1 2\nEND\n", "expected arc node polygon or END"},
      {"COVERAGE\nPAL 0 0 1 1\n1 2 3\n", "PAL or ANN without END"},
      {"COVERAGE\nREGION\n", "REGION needs a subclass"},
      {"PAL 0 0 1 1\nEND\n", "outside a coverage"},
      {"COVERAGE\nANN s 1 1 0 x\nPIECES\nEND\n", "PIECES needs 1 to 20 values"},
      {"COVERAGE\nANN s 1 1 0 x\nCODES 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21\nEND\n",
       "CODES needs 1 to 20 values"},
      {"COVERAGE\nANN s 1 1 0 x\nCODES 70000\nEND\n", "bad CODES value"},
      {"COVERAGE\nANN s 1 1 0 x\nLEADER 6 0 0 1 1 2 2 3 3 4 4 5 5\nEND\n", "LEADER needs a count of at most 5"},
      {"COVERAGE\nANN s 1 1 0 x\nLEADER 2 0 0 1\nEND\n", "LEADER needs a count of at most 5"},
      {"COVERAGE\nANN s 1 1 0 x\nOFFSETS 1\nEND\n", "OFFSETS needs across along"},
  };
  int i = 0;
  for (const auto& t : cases) {
    // The string is new for each case, so the message found must come from this load. Each case
    // also gets its own directory, numbered by i.
    std::string error;
    EXPECT_EQ(feat_load_text(t.text, (dir / ("bad" + std::to_string(i++))).string(), error), -1);
    EXPECT_NE(error.find(t.error), std::string::npos) << error;
  }
}

}  // namespace

namespace {

TEST_F(Polygons, AnnotationBySubclassAndLinks) {
  std::string c = load("ann",
                       "COVERAGE\n"
                       "ANN streets 2 7 1.5 Main  Street\n10 20\n30 40\nEND\n"
                       "ANN streets 1 3 0 Elm\n5 5\nEND\n"
                       "ANN towns 1 1 2 Zell\n0 0\nEND\n"
                       "LNK 1 4 0 0 10 10\nLNK 2 4 1 1 2 2\n");
  int file = annopnC(c.c_str(), "streets", 1, 1);
  ASSERT_GT(file, 0);
  EXPECT_EQ(annrecC(file), 2);
  auto a = std::make_unique<annrec>();
  ASSERT_EQ(annrdrC(file, 1, a.get()), 0);
  EXPECT_EQ(a->id, 1);
  EXPECT_EQ(a->level, 2);
  EXPECT_EQ(a->symbol, 7);
  EXPECT_EQ(a->height, 1.5);
  // The two blanks in the input become one on loading, so the text is 11 characters long. It is
  // built from nchars and doesn't depend on a closing null.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(a->text), size_t(a->nchars)), "Main Street");
  double xy[4] = {};
  EXPECT_EQ(annglnC(a.get(), xy, 2), 2);
  EXPECT_EQ(xy[3], 40.0);
  // With room for one point the call gives the first and returns 1; it doesn't fail for the
  // second.
  EXPECT_EQ(annglnC(a.get(), xy, 1), 1);
  EXPECT_EQ(annrdrC(file, 3, a.get()), -2);
  annclsC(file);
  EXPECT_EQ(annopnC(c.c_str(), "rivers", 1, 1), -1);
  EXPECT_EQ(annopnC(c.c_str(), "streets", 3, 1), -4);

  EXPECT_EQ(cfcexiC(c.c_str(), 6, "towns"), 1);
  EXPECT_EQ(cfcnrecC(c.c_str(), 6, "streets"), 2);
  EXPECT_EQ(cfcexiC(c.c_str(), 9, ""), 1);
  EXPECT_EQ(cfcnrecC(c.c_str(), 9, ""), 2);
  int l = copenC(c.c_str(), 6), cls = 0;
  char name[32];
  std::string subs;
  while (centryC(l, &cls, name, sizeof name) == 0) subs += std::to_string(cls) + name + " ";
  ccloseC(l);
  EXPECT_EQ(subs, "6streets 6towns ");

  int lf = lnkopnC(c.c_str(), 1, 1);
  ASSERT_GT(lf, 0);
  lnkrec k;
  ASSERT_EQ(lnkrdrC(lf, 2, &k), 0);
  EXPECT_EQ(k.id, 2);
  EXPECT_EQ(k.to[1], 2.0);
  EXPECT_EQ(lnkrdrC(lf, 3, &k), -1);
  lnkclsC(lf);

  int ds = 0;
  std::string dump = feat_dump(c, ds);
  EXPECT_NE(dump.find("ANN streets 2 7 1.5 Main Street\n10 20\n30 40\nEND\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("LNK 2 4 1 1 2 2\n"), std::string::npos) << dump;
  // The whole dump can be compared here, since the double blank was already reduced when the first
  // text was loaded.
  EXPECT_EQ(feat_dump(load("ann2", dump), ds), dump);
}

TEST_F(Polygons, DamagedAnnotationRecordsAreRefused) {
  std::string c = load("bad", "COVERAGE\nANN s 1 1 1 x\n0 0\nEND\n");
  std::vector<std::vector<int32_t>> recs;
  ASSERT_TRUE(vkfeat_detail::word_records_read(vkfeat_detail::ann_path(c, "s"), 6, recs));
  recs[0][4] = 9;  // nine points claimed, one stored
  ASSERT_TRUE(vkfeat_detail::word_records_write(vkfeat_detail::ann_path(c, "s"), 6, recs));
  int file = annopnC(c.c_str(), "s", 1, 1);
  // Opening succeeds in spite of the wrong point count; it is reading the record that compares the
  // claim with the words stored and returns -3.
  ASSERT_GT(file, 0);
  auto a = std::make_unique<annrec>();
  EXPECT_EQ(annrdrC(file, 1, a.get()), -3);
  annclsC(file);
}

}  // namespace

namespace {

// Here the counts come from table rows. Class 4 counts the three rows of .NAT although an arc
// names node 9, and the lower-case subclass "bus" finds .SECBUS with two rows and .RATBUS with
// one. No table answers to "rail", so it gives 0 and -1.
TEST_F(Polygons, NodeSectionAndRouteTablesCountTheirClasses) {
  std::string c = load("routes",
                       "COVERAGE\nARC 1 1 9 0 0\n0 0\n1 1\nEND\n"
                       "TABLE .NAT\nITEM ID 4 5 5 0\nROW 1\nROW 2\nROW 3\n"
                       "TABLE .SECBUS\nITEM ROUTELINK# 4 5 5 0\nITEM ARCLINK# 4 5 5 0\nROW 1|1\nROW 2|1\n"
                       "TABLE .RATBUS\nITEM ID 4 5 5 0\nROW 1\n");
  struct Case {
    int cls;
    const char* sub;
    int exists, count;
  } cases[] = {{4, "", 2, 3}, {7, "bus", 2, 2}, {8, "bus", 2, 1}, {7, "rail", 0, -1}};
  for (const auto& t : cases) {
    EXPECT_EQ(cfcexiC(c.c_str(), t.cls, t.sub), t.exists) << t.cls << t.sub;
    EXPECT_EQ(cfcnrecC(c.c_str(), t.cls, t.sub), t.count) << t.cls << t.sub;
  }
}

}  // namespace
