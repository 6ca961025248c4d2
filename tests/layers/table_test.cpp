// The layer table through the script driver and in-process: definition
// against a small coverage, duplicates, slot growth, listing, description
// and the search and filter settings.
#include <gtest/gtest.h>

#include <string>

#include "layers/layer_table.h"
#include "support/capture.h"
#include "support/test_support.h"
#include "vkfeat/fixtures.h"

namespace {

using testsupport::TempDir;

// Checks the layer table both from outside, by scripts whose printed output and exit code are
// compared, and from inside, by direct lyr_ calls. The coverage built here has one arc, one label
// and a box but no polygons, so line and point layers can be defined on it and polygon layers
// cannot. The table belongs to the process: each script run starts with an empty one, while the
// in-process test has to bracket its calls with lyr_init and lyr_term.
std::string make_coverage(const TempDir& dir) {
  std::string error;
  const std::string cov = (dir / "roads").string();
  EXPECT_EQ(feat_load_text("COVERAGE\nARC 1 1 2 0 0\n0 0\n10 10\nEND\nLAB 1 0 5 5\nBND 0 0 10 10\n", cov, error), 0)
      << error;
  return cov;
}

// Runs in a process of its own, so no layers carry over from one call to the next. Nothing is
// checked here; the caller looks at the exit code.
testsupport::RunResult script(const TempDir& dir, const std::string& text) {
  testsupport::write_file(dir / "run.txt", text);
  return testsupport::run({testsupport::bin("layerscript").string(), (dir / "run.txt").string()}, dir.path());
}

TEST(LayerTable, DefinesListsAndDescribes) {
  TempDir dir("layers");
  const std::string cov = make_coverage(dir);
  // A query of 100 characters with blanks at 30 and 80.
  std::string q = std::string(30, 'a') + " " + std::string(49, 'b') + " " + std::string(19, 'c');
  // Refused definitions only print a status and the script goes on: -1 for ROADS, as names match
  // without regard to case, and -2 for the missing polygons, coverage or shape file.
  auto r = script(dir, "list\n"
                       "define Roads 4 " + cov + " LINE\n"
                       "define ROADS 4 " + cov + " POINT\n"
                       "define Pts 4 " + cov + " POINT\n"
                       "define Polys 4 " + cov + " POLYGON\n"
                       "define Gone 4 " + cov + "x LINE\n"
                       "define Shp 2 none.shp POINT\n"
                       "query Roads " + q + "\n"
                       "search Roads 6 2.5 box 0 0 5 5\n"
                       "filter Roads -1 0 feature Pts 3\n"
                       "filter Roads 1 0 feature Nowhere 3\n"
                       "search Pts 13 0 point 1 2\n"
                       "list\n"
                       "describe Roads\n"
                       "describe Pts\n"
                       "delete PTS\n"
                       "describe Pts\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The query breaks at the blank at 30, because the next one at 80 lies beyond the 72 characters
  // of a piece; the remaining 49 + 1 + 19 = 69 fit on one line. The refused filter on Nowhere
  // leaves the earlier one on Pts in place, and its relation -1 is listed with NOT.
  const std::string want =
      "No layers to list\nlist 0\n"
      "define 0\ndefine -1\ndefine 0\ndefine -2\ndefine -2\ndefine -2\n"
      "query 0\nsearch 0\nfilter 0\nfilter -2\nsearch 0\n"
      "Layer: Roads, Source QOR/TAVO Coverage: " + cov + ", Feature Line\n"
      "Layer: Pts, Source QOR/TAVO Coverage: " + cov + ", Feature Point\n"
      "list 0\n"
      "Layer: Roads                            Type: LINE\n"
      "  Datasource: COVER   '" + cov + "'\n"
      "  Query: " + std::string(30, 'a') + "\n"
      "         " + std::string(49, 'b') + " " + std::string(19, 'c') + "\n"
      "  Search: EDGE.TOUCH.OR.AREA.INTERSECT within 2.500\n"
      "          Box minimums: 0.000,0.000\n"
      "              maximums: 5.000,5.000\n"
      "  Filter: ENVELOPE NOT\n"
      "          Feature 3 from layer 'Pts'\n"
      "describe 0\n"
      "Layer: Pts                              Type: POINT\n"
      "  Datasource: COVER   '" + cov + "'\n"
      "  Query: NONE\n"
      "  Search: POINT.IN.POLYGON\n"
      "          Point 1.000,2.000\n"
      "  Filter: NONE\n"
      "describe 0\n"
      "delete 0\ndescribe -1\n";
  EXPECT_EQ(r.out, want);
}

TEST(LayerTable, BadScriptsFailWithAMessage) {
  TempDir dir("layers");
  // An unknown command, a box with six numbers instead of four, a definition without its arguments
  // and an unknown kind of shape. Unlike a refused definition, each of these ends the run with
  // exit code 2.
  for (const char* text : {"frobnicate\n", "search A 1 0 box 0 0 1 1 2 2\n", "define A\n", "search A 1 0 blob 1 1\n"}) {
    auto r = script(dir, text);
    EXPECT_EQ(r.exit_code, 2) << text;
    EXPECT_NE(r.err.find("layerscript: line 1:"), std::string::npos) << r.err;
  }
}

TEST(LayerTable, SlotsGrowByFiveAndAreReused) {
  TempDir dir("layers");
  const std::string cov = make_coverage(dir);
  lyr_init();
  EXPECT_EQ(lyr_table_size(), 5);
  // The sixth definition finds the five slots full, so the table grows to ten.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(lyr_define(("L" + std::to_string(i)).c_str(), 4, cov.c_str(), "", "LINE"), 0);
  EXPECT_EQ(lyr_table_size(), 10);
  // Frees slot 0, which the next definition takes; that is why Again comes first in the list
  // below.
  EXPECT_EQ(lyr_delete("l0"), 0);
  EXPECT_EQ(lyr_define("Again", 4, cov.c_str(), "", "POINT"), 0);
  std::vector<layer_record*> all;
  ASSERT_EQ(lyr_all(all), 6);
  EXPECT_STREQ(all[0]->name, "Again");
  EXPECT_NE(lyr_stamp(), 0);

  int type = 0, valid = 0;
  char source[256], server[128], cls[128];
  EXPECT_EQ(lyr_properties("again", type, source, server, cls, valid), 0);
  EXPECT_EQ(type, 4);
  EXPECT_STREQ(cls, "POINT");
  EXPECT_GT(valid, 0);

  // Texts longer than their fields are refused, never cut into the record.
  EXPECT_EQ(lyr_define(std::string(128, 'n').c_str(), 4, cov.c_str(), "", "LINE"), -4);
  EXPECT_EQ(lyr_set_query("L1", std::string(1024, 'q').c_str()), -2);
  // A name of 70 characters is accepted for a layer, so the -2 that follows comes from the length
  // of the name in the search and not from a missing layer.
  EXPECT_EQ(lyr_define(std::string(70, 'n').c_str(), 4, cov.c_str(), "", "LINE"), 0);
  EXPECT_EQ(lyr_set_search_feature("L1", 1, 0, std::string(70, 'n').c_str(), 4), -2);

  // A query piece of 72 characters without a blank is cut at 72.
  ASSERT_EQ(lyr_set_query("L1", std::string(150, 'w').c_str()), 0);
  {
    Capture c;
    EXPECT_EQ(lyr_describe("L1"), 0);
    ASSERT_GE(c.lines.size(), 5u);
    EXPECT_EQ(c.lines[2], "  Query: " + std::string(72, 'w'));
    EXPECT_EQ(c.lines[3], "         " + std::string(72, 'w'));
    EXPECT_EQ(c.lines[4], "         " + std::string(6, 'w'));
  }

  // The search by feature, read twice, and a search of a missing layer.
  EXPECT_EQ(lyr_set_search_feature("L1", 2, 1.5, "L2", 7), 0);
  // The refused call must leave the search set before it untouched: the loop still finds method 2
  // and feature 7.
  EXPECT_EQ(lyr_set_search_feature("L1", 3, 0, "Nowhere", 9), -2);
  for (int k = 0; k < 2; ++k) {
    int method = 0, feature = 0;
    double distance = 0;
    const layer_shape* shape = nullptr;
    char other[64];
    EXPECT_EQ(lyr_get_search("L1", method, distance, shape, feature, other), 0);
    EXPECT_EQ(method, 2);
    EXPECT_EQ(feature, 7);
    EXPECT_STREQ(other, "L2");
    // A search by feature has no shape of its own, so the pointer comes back null.
    EXPECT_EQ(shape, nullptr);
  }
  // Ending the table drops its slots and sets the stamp back to 0, which is nonzero only while the
  // table is in use here.
  lyr_term();
  EXPECT_EQ(lyr_table_size(), 0);
  EXPECT_EQ(lyr_stamp(), 0);
}

}  // namespace
