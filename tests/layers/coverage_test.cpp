// The coverage layer driver through the script driver and in-process:
// polygons assembled from their arcs (islands, open rings, arcs with the
// polygon on both sides), selections by query, search, filter and point,
// values and their write-back, extents, listings and the summary.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "layers/coverage_driver.h"
#include "layers/dispatch.h"
#include "support/capture.h"
#include "support/test_support.h"
#include "vkfeat/fixtures.h"

namespace {

using testsupport::TempDir;

// Polygon 2 is the square 0..10 with the island 4..6 (polygon 3) and a
// dangling arc inside (both sides polygon 2); polygon 4 is a square whose
// two arcs do not close the ring.
const char* const kParcels =
    "COVERAGE\n"
    "ARC 1 1 1 1 2\n0 0\n0 10\n10 10\n10 0\n0 0\nEND\n"
    "ARC 2 2 2 2 3\n4 4\n4 6\n6 6\n6 4\n4 4\nEND\n"
    "ARC 3 3 4 2 2\n1 1\n2 2\nEND\n"
    "ARC 4 5 6 1 4\n20 0\n30 0\n30 10\nEND\n"
    "ARC 5 6 5 1 4\n30 10\n20 10\nEND\n"
    "PAL -1 -1 31 11\n-1 0 0\nEND\n"
    "PAL 0 0 10 10\n1 0 1\n3 0 2\n0 0 0\n-2 0 3\nEND\n"
    "PAL 4 4 6 6\n2 0 2\nEND\n"
    "PAL 20 0 30 10\n4 0 1\n5 0 1\nEND\n"
    "BND 0 0 30 10\n"
    "TABLE .PAT\n"
    "ITEM AREA 8 12 4 2\nITEM NAME 10 10 2 0\nITEM BORN 8 10 1 0\nITEM OWNER 4 4 3 0\n"
    "ROW -1|outside|19000101|0\nROW 96|big|19900102|1\nROW 4|island|19910506|2\nROW 100|open|20000229|9\n";

std::string load(const TempDir& dir, const std::string& name, const std::string& text) {
  std::string error;
  const std::string path = (dir / name).string();
  EXPECT_EQ(feat_load_text(text, path, error), 0) << error;
  return path;
}

testsupport::RunResult script(const TempDir& dir, const std::string& text) {
  testsupport::write_file(dir / "run.txt", text);
  return testsupport::run({testsupport::bin("layerscript").string(), (dir / "run.txt").string()}, dir.path());
}

struct Coverage : ::testing::Test {
  TempDir dir{"covlayer"};
  std::string parcels = load(dir, "parcels", kParcels);
  std::string run(const std::string& text) {
    auto r = script(dir, "define P 4 " + parcels + " POLYGON\n" + text);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
  }
};

TEST_F(Coverage, PolygonsFromTheirArcs) {
  EXPECT_EQ(run("shape P 2\nshape P 3\nshape P 4\nshape P 1\nshape P 5\nscan P\n"),
            "define 0\n"
            // Outer ring, the island reversed, the return to the first point;
            // the dangling arc (1,1)-(2,2) is left out.
            "4 11 5\n0 0\n0 10\n10 10\n10 0\n0 0\n4 4\n6 4\n6 6\n4 6\n4 4\n0 0\nshape 0\n"
            "3 5 0\n4 4\n4 6\n6 6\n6 4\n4 4\nshape 0\n"
            "3 5 0\n20 0\n30 0\n30 10\n20 10\n20 0\nshape 0\n"
            "shape -3\nshape -3\n"
            // Polygon 1, the outside, is never handed out.
            "2\n3\n4\nscan 1\n");
}

TEST_F(Coverage, IslandShapeAgreesWithGeos) {
  const std::string py = testsupport::python_with("shapely", dir.path());
  if (py.empty()) GTEST_SKIP() << "python3-shapely not installed";
  // The path split at ring_start into the outer ring and the island (less
  // its return point) is a valid polygon of area 100 - 4.
  lyr_init();
  ASSERT_EQ(lyr_define("P", 4, parcels.c_str(), "", "POLYGON"), 0);
  shape_ptr s;
  ASSERT_EQ(lyr_feature_shape("P", 2, s), 0);
  lyr_term();
  std::string outer, inner;
  for (int i = 0; i < s->count - 1; ++i)
    (i < s->ring_start ? outer : inner) +=
        "(" + std::to_string(s->points[2 * i]) + "," + std::to_string(s->points[2 * i + 1]) + "),";
  testsupport::write_file(dir / "area.py", "from shapely.geometry import Polygon\n"
                                           "p = Polygon([" + outer + "], [[" + inner + "]])\n"
                                           "print(p.is_valid, p.area, p.contains(Polygon([(4,4),(4,6),(6,6)])))\n");
  auto r = testsupport::run({py, (dir / "area.py").string()}, dir.path());
  EXPECT_EQ(r.out, "True 96.0 False\n") << r.err;
}

TEST_F(Coverage, ValuesQueriesAndSpatialSelections) {
  const std::string points = load(dir, "wells",
                                   "COVERAGE\nLAB 1 0 1 1\nLAB 2 0 5 5\nLAB 3 0 25 5\n"
                                   "TABLE .PAT\nITEM DEPTH 4 5 3 0\nROW 10\nROW 20\nROW 30\n");
  EXPECT_EQ(run("define W 4 " + points + " POINT\n"
                "extent W\n"
                "scan P AREA name BORN nothere\n"
                "query P AREA > 50\nscan P AREA\n"
                "query P NOPE = 3\nscan P AREA\n"
                "query P\n"
                // Wells inside parcel 2 (the island excepted), by feature and
                // by a box search; the filter with sense 0 keeps the others.
                "search W 11 0 feature P 2\nscan W DEPTH\n"
                "search W 11 0 feature P 1\nscan W\n"
                "search W 10 0 box 0 0 10 10\nscan W\n"
                "search W 1 0 box -100 -100 100 100\nfilter W -11 0 feature P 2\nscan W\n"
                "extent W\n"),
            "define 0\ndefine 0\n"
            // Without a boundary file the extent is measured from the features.
            "1 1 25 5\nextent 0\n"
            "2 96 big 1990-01-02 !1\n3 4 island 1991-05-06 !1\n4 100 open 2000-02-29 !1\nscan 1\n"
            "query 0\n2 96\n4 100\nscan 1\n"
            "query 0\n"
            // A query on an item the table lacks is dropped.
            "Error: ** ITEM \"NOPE\" NOT FOUND **\n"
            "Error: ** ERROR - Wrong Item Type. Cannot perform operation. **\n"
            "2 96\n3 4\n4 100\nscan 1\n"
            "query 0\n"
            "search 0\n1 10\nscan 1\n"
            "search 0\nscan -28\n"
            "search 0\n1\n2\nscan 1\n"
            "search 0\nfilter 0\n2\n3\nscan 1\n"
            "5 5 25 5\nextent 0\n");
}

TEST_F(Coverage, PointModeStaysForTheCursor) {
  lyr_init();
  ASSERT_EQ(lyr_define("P", 4, parcels.c_str(), "", "POLYGON"), 0);
  int c = -1, f = 0;
  ASSERT_EQ(lyr_open("P", {}, c), 0);
  EXPECT_EQ(lyr_first_near(c, 25, 5, 1, f), 0);
  EXPECT_EQ(f, 4);
  EXPECT_EQ(lyr_next(c, f), 1);
  EXPECT_EQ(lyr_next(c, f), -14);  // not positioned
  shape_ptr s;
  EXPECT_EQ(lyr_shape(c, s), -14);
  EXPECT_EQ(lyr_first(c, f), 0);  // still around the point
  EXPECT_EQ(f, 4);
  EXPECT_EQ(lyr_next(c, f), 1);
  // The window records the coverage's boundary box in the layer.
  ASSERT_EQ(lyr_set_window(c, 0, 0, 1, 1), 0);
  const layer_record* r = lyr_lookup("P");
  EXPECT_EQ(r->extent_known, 1);
  EXPECT_EQ(r->extent[2], 30);
  lyr_close(c);
  lyr_term();
  int h = 0;
  EXPECT_EQ(cov_first(0, f), -2);  // stopped
  EXPECT_EQ(cov_open_source(parcels.c_str(), "POLYGON", h), -2);
}

TEST_F(Coverage, ClassesWithoutShapes) {
  const std::string full = load(dir, "full",
                                "COVERAGE\nARC 1 1 2 0 0\n0 0\n1 1\nEND\nTIC 1 0 0\n"
                                "ANN streets 1 1 2 Main\n0 0\n1 0\nEND\nLNK 1 1 0 0 1 1\n"
                                "REGION flood\nPAL 0 0 1 1\n1 0 0\nEND\n"
                                "TABLE .NAT\nITEM ID 4 5 5 0\nROW 1\nROW 2\n");
  lyr_init();
  for (const char* cls : {"NODE", "TIC", "ANNO.streets", "LINK", "REGION.flood"}) {
    ASSERT_EQ(lyr_define(cls, 4, full.c_str(), "", cls), 0) << cls;
    int c = -1, f = 0;
    ASSERT_EQ(lyr_open(cls, {}, c), 0) << cls;
    ASSERT_EQ(lyr_first(c, f), 0) << cls;
    EXPECT_EQ(f, 1) << cls;
    shape_ptr s;
    EXPECT_EQ(lyr_shape(c, s), -22) << cls;
    EXPECT_EQ(lyr_feature_shape(cls, 1, s), -22) << cls;
    lyr_close(c);
  }
  lyr_term();
}

TEST_F(Coverage, ValuesAreWrittenBackOnlyThroughAnUpdateScan) {
  lyr_init();
  ASSERT_EQ(lyr_define("P", 4, parcels.c_str(), "", "POLYGON"), 0);
  int c = -1, f = 0;
  ASSERT_EQ(lyr_open("P", {"AREA", "NAME"}, c), 0);
  ASSERT_EQ(lyr_first(c, f), 0);
  EXPECT_EQ(lyr_put_value(c, "AREA", 1, ""), -14);  // not marked for update
  ASSERT_EQ(lyr_first_update(c, f), 0);
  EXPECT_EQ(lyr_put_value(c, "AREA", 95.5, ""), 0);
  EXPECT_EQ(lyr_put_value(c, "NAME", 0, "bigger"), 0);
  EXPECT_EQ(lyr_put_value(c, "OWNER", 0, ""), 1);  // not opened
  {
    Capture cap;
    EXPECT_EQ(lyr_put_value(c, "AREA", 1e12, ""), -15);  // too wide for the item
    EXPECT_EQ(cap.all(), "Error: COVER Error(-2) \n");
  }
  lyr_close(c);
  ASSERT_EQ(lyr_open("P", {"AREA", "NAME"}, c), 0);
  ASSERT_EQ(lyr_first(c, f), 0);
  layer_value v;
  ASSERT_EQ(lyr_value(c, "area", v), 0);
  EXPECT_EQ(v.type, COL_DOUBLE);
  EXPECT_EQ(v.number, 95.5);
  ASSERT_EQ(lyr_value(c, "NAME", v), 0);
  EXPECT_STREQ(v.text, "bigger");
  lyr_close(c);
  lyr_term();
}

TEST_F(Coverage, ColumnsListingsSummaryAndExtents) {
  EXPECT_EQ(run("columns P\nitems " + parcels + " POLYGON\nitems " + parcels + " LINE\nsummary " + parcels +
                "\nextent P\nquery P AREA < 50\nextent P\nquery P AREA > 500\nextent P\n"),
            "define 0\n"
            "AREA 4 8\nNAME 5 10\nBORN 7 8\nOWNER 2 4\ncolumns 0\n"
            "\nNAME                                      TYPE\n----------------------------------------------\n"
            "AREA                                     DOUBLE\nNAME                                     STRING[10]\n"
            "BORN                                     DATE\nOWNER                                    INTEGER\n"
            "\nitems 0\nitems -13\n"
            "-slrPD-- 2D\nsummary 0\n"
            "0 0 30 10\nextent 0\n"
            "query 0\n4 4 6 6\nextent 0\n"
            "query 0\n0 0 0 0\nextent 1\n");
}

TEST(CoverageLayers, LongArcListsAndMissingArcs) {
  TempDir dir("covlong");
  // Polygon 2 runs along 10001 short arcs and one closing arc: its arc list
  // is read in blocks of 10000 entries.
  const int n = 10001;
  std::string text = "COVERAGE\n";
  for (int k = 0; k < n; ++k)
    text += "ARC " + std::to_string(k + 1) + " 0 0 1 2\n" + std::to_string(k) + " 0\n" + std::to_string(k + 1) +
            " 0\nEND\n";
  text += "ARC " + std::to_string(n + 1) + " 0 0 1 2\n" + std::to_string(n) + " 0\n" + std::to_string(n) +
          " 1\n0 1\n0 0\nEND\nPAL -1 -1 1 1\n-1 0 0\nEND\nPAL 0 0 1 1\n";
  for (int k = 0; k <= n; ++k) text += std::to_string(k + 1) + " 0 1\n";
  text += "END\n";
  const std::string cov = load(dir, "long", text);
  lyr_init();
  ASSERT_EQ(lyr_define("L", 4, cov.c_str(), "", "POLYGON"), 0);
  shape_ptr s;
  ASSERT_EQ(lyr_feature_shape("L", 2, s), 0);
  lyr_term();
  ASSERT_EQ(s->count, n + 4);
  EXPECT_EQ(s->type, SHAPE_POLYGON);
  EXPECT_EQ(s->points[2 * n], n);  // the last short arc's end
  EXPECT_EQ(s->points[2 * (n + 1) + 1], 1);
  EXPECT_EQ(s->points[2 * (n + 3)], 0);

  // An arc list naming an arc the coverage lacks ends the run.
  const std::string bad = load(dir, "bad", "COVERAGE\nARC 1 0 0 1 2\n0 0\n1 1\nEND\nPAL 0 0 1 1\n-1 0 0\nEND\n"
                                             "PAL 0 0 1 1\n1 0 0\n99 0 0\nEND\n");
  auto r = script(dir, "define P 4 " + bad + " POLYGON\nscan P\nshape P 2\n");
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out, "define 0\n2\nscan 1\nFATAL: Error in reading ARC\n");
}

}  // namespace
