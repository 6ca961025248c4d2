// Loading coverage features into engine layers: polygon assembly and ring
// merging, commit regimes by server version, commit batches, annotation
// columns, and end-to-end loads through the layer script checked with
// sqlite3 and Python's struct reading the stand-in's tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layers/layer_table.h"
#include "layers/zul_create.h"
#include "layers/zul_driver.h"
#include "layers/zul_load.h"
#include "support/capture.h"
#include "support/test_support.h"
#include "vkbase/stores.h"
#include "vkfeat/fixtures.h"
#include "vkfeat/polygons.h"

namespace {

using testsupport::TempDir;

// Arcs 1 to 8 are filler; 9 has the same polygon on both sides; 10 and 11
// make a square, 12 an island in it; 13 is a square whose island 14
// touches it at (5, 0). Nodes 1 and 2 name arcs 10 and 11.
const char* kCover =
    "COVERAGE\n"
    "ARC 1 1 2 1 2\n0 0\n1 1\nEND\nARC 2 1 2 1 2\n0 0\n1 1\nEND\nARC 3 1 2 1 2\n0 0\n1 1\nEND\n"
    "ARC 4 1 2 1 2\n0 0\n1 1\nEND\nARC 5 1 2 1 2\n0 0\n1 1\nEND\nARC 6 1 2 1 2\n0 0\n1 1\nEND\n"
    "ARC 7 1 2 1 2\n0 0\n1 1\nEND\nARC 8 1 2 1 2\n0 0\n1 1\nEND\n"
    "ARC 9 1 2 3 3\n50 50\n60 60\nEND\n"
    "ARC 10 1 2 2 1\n0 0\n10 0\n10 10\nEND\n"
    "ARC 11 3 2 1 2\n0 0\n0 10\n10 10\nEND\n"
    "ARC 12 4 4 3 2\n2 2\n4 2\n4 4\n2 2\nEND\n"
    "ARC 13 5 5 2 1\n0 0\n5 0\n10 0\n10 10\n0 10\n0 0\nEND\n"
    "ARC 14 6 6 3 2\n5 0\n7 5\n3 5\n5 0\nEND\n"
    "LAB 1 0 3 4\nLAB 2 0 7 8\nTIC 1 0 0\n"
    "ANN TX 1 1 2.5 Main Street\n1 1\n5 1\n9 2\nEND\n"
    "PAL 0 0 10 10\n10 0 0\n-11 0 0\n0 0 0\n12 0 0\nEND\n"
    "TABLE .PAT\nITEM ID 4 5 5 0\nITEM NAME 8 8 2 0\nROW 11|alder\nROW 12|birch\n"
    "TABLE .NAT\nITEM ARC# 4 5 5 0\nROW 10\nROW 11\n"
    "TABLE .TATTX\nITEM LEN 4 5 5 0\nROW 11\n";

struct EngineLoad : ::testing::Test {
  TempDir dir{"zulload"};
  std::string db, cover;

  void SetUp() override {
    db = (dir / "city.db").string();
    cover = (dir / "roads").string();
    std::string error;
    ASSERT_EQ(feat_load_text(kCover, cover, error), 0) << error;
    ASSERT_EQ(zen_dataset_create(db.c_str(), "city", 1), 0);
  }
  void TearDown() override {
    lyr_term();
    zul_disconnect(nullptr);
  }

  // Connect with a server version and define layers 10 (polygons), 11
  // (lines) and 12 (annotation without the annotation column).
  void connect(int major, int minor, int release) {
    ASSERT_EQ(zen_dataset_version(db.c_str(), major, minor, release, "oracle"), 0);
    ASSERT_EQ(zul_connect(db.c_str(), "city", "planner", "pw"), 0);
    const struct {
      int number;
      const char* name;
      int mask;
      const char* columns;
    } layers[] = {{10, "rings", 0x30, nullptr}, {11, "lines", 0x0E, nullptr}, {12, "notes", 0x07, "LEN integer"},
                  {13, "marks", 0x07, "VK_ANNO_TEXT integer"}};
    for (const auto& l : layers) {
      zcl_layer_desc d;
      d.number = l.number;
      std::snprintf(d.name, sizeof d.name, "%s", l.name);
      d.grid = 10;
      d.mask = l.mask;
      ASSERT_EQ(zcl_layer_create(d, 0, 1), 0);
      if (l.columns) {
        ASSERT_EQ(zcl_table_create(l.number, l.columns), 0);
      }
    }
    lyr_init();
    ASSERT_EQ(lyr_define("Rings", 1, "rings", "city", "POLYGON"), 1);
    ASSERT_EQ(lyr_define("Lines", 1, "lines", "city", "LINE"), 1);
    ASSERT_EQ(lyr_define("Notes", 1, "notes", "city", "ANNO.TX"), 1);
    ASSERT_EQ(lyr_define("Marks", 1, "marks", "city", "ANNO.TX"), 1);
    zen_calls_clear();
  }

  // Load one polygon from a list of arc numbers; its fid.
  int polygon(const std::vector<int>& arcs) {
    int store = 0, status = 0;
    MEMCRE(store, 1, status);
    for (size_t i = 0; i < arcs.size(); ++i) {
      const int32_t a = arcs[i];
      MEMPUT(store, static_cast<int>(i) + 1, &a, status);
    }
    int fid = 0;
    const int arc_file = arcopnC(cover.c_str(), 1, 1);
    EXPECT_EQ(lyr_load_arc_list("Rings", store, static_cast<int>(arcs.size()), arc_file, fid), 0);
    arcclsC(arc_file);
    MEMDEL(store);
    return fid;
  }

  static std::string points(int layer, int fid) {
    zcl_shape s;
    if (zcl_feature_get(layer, fid, s) != 0) return "none";
    std::string t;
    for (const zcl_point& p : s.points) t += std::to_string(p.x) + "," + std::to_string(p.y) + " ";
    return t;
  }

  static bool called(const std::string& prefix) {
    for (const std::string& c : zen_calls())
      if (c.rfind(prefix, 0) == 0) return true;
    return false;
  }

  std::string sqlite(const std::string& sql) {
    return testsupport::run({testsupport::tool_path("sqlite3"), db, sql}, dir.path()).out;
  }
};

// Arc 10 forward, arc 11 backward without its first point, arc 9 not at
// all; each ring reversed; no closing point added.
TEST_F(EngineLoad, PolygonAssembly) {
  connect(3, 0, 0);
  ASSERT_EQ(lyr_load_begin("Rings", 0), 0);
  const int fid = polygon({10, 9, -11, 0, 12});
  EXPECT_EQ(points(10, fid), "0,0 0,10 10,10 10,0 0,0 2,2 4,4 4,2 2,2 ");
  // An island touching its outer ring is stored as one ring through the
  // shared vertex.
  const int touching = polygon({13, 0, 14});
  EXPECT_EQ(points(10, touching), "0,0 0,10 10,10 10,0 5,0 3,5 7,5 5,0 0,0 ");
  // The same arcs from a polygon record.
  const int pal = palopnC(cover.c_str(), 1, 1);
  const int arcs = arcopnC(cover.c_str(), 1, 1);
  int from_pal = 0;
  EXPECT_EQ(lyr_load_polygon("Rings", pal, arcs, 1, from_pal), 0);
  EXPECT_EQ(points(10, from_pal), points(10, fid));
  palclsC(pal);
  arcclsC(arcs);
  EXPECT_EQ(lyr_load_end("Rings"), 0);
  EXPECT_EQ(lyr_load_end("Rings"), 0);
}

// Islands that touch each other become one island ring.
TEST_F(EngineLoad, MergeTouchingIslands) {
  zcl_shape s;
  s.entity = 5;
  s.points = {{0, 0},  {0, 20}, {20, 20}, {20, 0}, {0, 0},  {2, 2},  {6, 2},
              {6, 6},  {2, 2},  {6, 6},   {9, 6},  {9, 9},  {6, 6}};
  EXPECT_EQ(zcl_shape_verify(s), -27);
  EXPECT_EQ(zul_merge_rings(2, {5, 9, 13}, s), 0);
  std::string t;
  for (const zcl_point& p : s.points) t += std::to_string(p.x) + "," + std::to_string(p.y) + " ";
  EXPECT_EQ(t, "0,0 0,20 20,20 20,0 0,0 2,2 6,2 6,6 9,6 9,9 6,6 2,2 ");
}

// The server version picks stream loading, transactions or neither.
TEST_F(EngineLoad, CommitRegimeByServerVersion) {
  const struct {
    int major, minor, release;
    bool stream;
  } cases[] = {{3, 0, 0, false}, {2, 1, 1, true}, {4, 0, 0, true}, {2, 1, 0, false}, {2, 0, 5, false}, {2, 2, 0, true}};
  for (const auto& c : cases) {
    connect(c.major, c.minor, c.release);
    ASSERT_EQ(lyr_load_begin("Rings", 0), 0);
    EXPECT_EQ(called("load_stream_begin 10 100 1000"), c.stream) << c.major << c.minor << c.release;
    EXPECT_FALSE(called("begin")) << c.major << c.minor << c.release;
    polygon({10, -11});
    EXPECT_EQ(lyr_load_end("Rings"), 0);
    EXPECT_EQ(called("load_stream_end"), c.stream);
    lyr_term();
    zul_disconnect(nullptr);
    ASSERT_EQ(zcl_connect(db.c_str(), "city", "planner", "pw"), 0);
    ASSERT_EQ(zcl_layer_delete(10, 1) | zcl_layer_delete(11, 1) | zcl_layer_delete(12, 1) | zcl_layer_delete(13, 1), 0);
    zcl_disconnect();
  }
}

// When stream loading is refused the load runs in transactions: the
// 1001st feature commits and begins anew, the 1000th does not.
TEST_F(EngineLoad, CommitBatches) {
  if (!testsupport::have_tool("sqlite3")) GTEST_SKIP() << "sqlite3 missing";
  connect(4, 0, 0);
  zen_fail_next("load_stream_begin", -66, 0);
  ASSERT_EQ(lyr_load_begin("Lines", 0), 0);
  EXPECT_TRUE(called("begin"));
  arcrec arc;
  arc.npts = 2;
  arc.xy = {0, 0, 5, 5};
  int fid = 0;
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(lyr_load_arc_record("Lines", arc, fid), 0);
  EXPECT_FALSE(called("commit"));
  zen_calls_clear();
  Capture cap;
  ASSERT_EQ(lyr_load_arc_record("Lines", arc, fid), 0);
  EXPECT_EQ(zen_calls(), (std::vector<std::string>{"feature_insert 11 3 2", "commit", "begin"}));
  EXPECT_TRUE(cap.has("."));
  ASSERT_EQ(lyr_load_arc_record("Lines", arc, fid), 0);
  EXPECT_EQ(lyr_load_end("Lines"), 0);
  EXPECT_EQ(fid, 1002);
  EXPECT_EQ(sqlite("select count(*) from zul_features where layer = 11"), "1002\n");
  // A failing final commit keeps the load.
  zen_fail_next("load_stream_begin", -66, 0);
  ASSERT_EQ(lyr_load_begin("Lines", 0), 0);
  ASSERT_EQ(lyr_load_arc_record("Lines", arc, fid), 0);
  zen_fail_next("commit", -51, 3);
  EXPECT_EQ(lyr_load_end("Lines"), -2);
  EXPECT_EQ(lyr_load_end("Lines"), 0);
  EXPECT_EQ(sqlite("select count(*) from zul_features where layer = 11"), "1003\n");
}

// An annotation layer needs a BLOB column named VK_ANNO_TEXT.
TEST_F(EngineLoad, AnnotationColumnChecks) {
  connect(3, 0, 0);
  {
    Capture cap;
    EXPECT_EQ(lyr_load_begin("Notes", 1), -13);
    EXPECT_TRUE(cap.has("Annotation Column VK_ANNO_TEXT is not within table")) << cap.all();
  }
  {
    Capture cap;
    EXPECT_EQ(lyr_load_begin("Marks", 1), -13);
    EXPECT_TRUE(cap.has("Annotation Column VK_ANNO_TEXT is not a BLOB")) << cap.all();
  }
  EXPECT_EQ(lyr_load_end("Notes"), 0);
  EXPECT_EQ(lyr_log_open("Notes", "VK_ANNO_TEXT"), -13);
  EXPECT_EQ(lyr_log_open("Notes", "LEN"), -13);
  int fid = 0;
  EXPECT_EQ(lyr_store_annotation("Notes", annrec{}, ANN_HEADER_WORDS, fid), -3);
  // Without attributes annotation loads into any annotation layer.
  ASSERT_EQ(lyr_load_begin("Notes", 0), 0);
  const int file = annopnC(cover.c_str(), "TX", 1, 1);
  EXPECT_EQ(lyr_load_annotation("Notes", file, 1, fid), 0);
  annclsC(file);
  EXPECT_EQ(points(12, fid), "1,1 5,1 9,2 ");
  EXPECT_EQ(lyr_load_end("Notes"), 0);
  // The store takes a record only as long as its points make it.
  zcl_layer_desc d;
  d.number = 14;
  std::snprintf(d.name, sizeof d.name, "memos");
  d.grid = 10;
  d.mask = 0x07;
  ASSERT_EQ(zcl_layer_create(d, 0, 1), 0);
  ASSERT_EQ(zcl_table_create(14, "VK_ANNO_TEXT long raw"), 0);
  ASSERT_EQ(lyr_define("Memos", 1, "memos", "city", "ANNO.TX"), 1);
  ASSERT_EQ(lyr_log_open("Memos", "vk_anno_text"), 0);
  annrec rec;
  rec.npts = 2;
  rec.xy[0] = rec.xy[1] = 1;
  rec.xy[2] = rec.xy[3] = 2;
  {
    Capture cap;
    EXPECT_EQ(lyr_store_annotation("Memos", rec, ANN_HEADER_WORDS + 4, fid), -10);
    EXPECT_TRUE(cap.has("Annotation record of 140 words does not hold its 2 points.")) << cap.all();
  }
  EXPECT_EQ(lyr_store_annotation("Memos", rec, ANN_HEADER_WORDS + 8, fid), 0);
  EXPECT_EQ(lyr_log_close("Memos"), 0);
  EXPECT_EQ(points(14, fid), "1,1 2,2 ");
}

// Through the script: a point layer and an annotation layer created from
// the coverage, loaded with attributes, counted by sqlite3 and read back;
// the annotation BLOB read by Python's struct.
TEST_F(EngineLoad, ScriptLoadsCoverageFeatures) {
  if (!testsupport::have_tool("sqlite3") || !testsupport::have_tool("python3")) GTEST_SKIP() << "sqlite3 or python3";
  testsupport::write_file(dir / "run.txt",
                          "connect " + db + " city planner pw\n"
                          "create city wells " + cover + " POINT 5 - 1\n"
                          "create city notes " + cover + " ANNO.TX 5 - 1\n"
                          "define Wells 1 wells POINT city\n"
                          "define Notes 1 notes ANNO.TX city\n"
                          "load Wells begin 1\n"
                          "load Wells map " + cover + " 1\n"
                          "load Wells attributes " + cover + " 1 2\n"
                          "load Wells label " + cover + " 2\n"
                          "load Wells attributes " + cover + " 1 1\n"
                          "load Wells label " + cover + " 1\n"
                          "load Wells node " + cover + " 1\n"
                          "load Wells node " + cover + " 2\n"
                          "load Wells tic " + cover + " 1\n"
                          "load Wells tic " + cover + " 5\n"
                          "load Wells end\n"
                          "scan Wells ID NAME\n"
                          "shape Wells 1\n"
                          "load Notes begin 1\n"
                          "load Notes annotation " + cover + " TX 1\n"
                          "load Notes end\n"
                          "log Notes open VK_ANNO_TEXT\n"
                          "log Notes store " + cover + " TX 1\n"
                          "log Notes close\n"
                          "load Wells begin 1\n"
                          "load Wells label " + cover + " 9\n");
  auto r = testsupport::run({testsupport::bin("layerscript").string(), (dir / "run.txt").string()}, dir.path());
  EXPECT_NE(r.exit_code, 0);
  const std::string expected =
      "connect 0\ncreate 0\ncreate 0\ndefine 1\ndefine 1\nload 0\nload 0\nload 0\nfeature 1\nload 0\nload 0\n"
      "feature 2\nload 0\nfeature 3\nload 0\nfeature 4\nload 0\nfeature 5\nload 0\nfeature 0\nload -4\nload 0\n"
      "1 12 birch\n2 11 alder\n3 11 alder\n4 11 alder\n5 11 alder\nscan 1\n1 1 0\n7 8\nshape 0\n"
      "load 0\nfeature 1\nload 0\nload 0\nlog 0\nfeature 2\nlog 0\nlog 0\nload 0\n";
  EXPECT_EQ(r.out.substr(0, expected.size()), expected) << r.out;
  EXPECT_NE(r.out.find("Error in reading LAB"), std::string::npos) << r.out;
  EXPECT_EQ(sqlite("select layer, count(*) from zul_features group by layer;"
                   "select fid, ID, NAME from zul_a2 order by fid;"),
            "2|5\n3|2\n1|12|birch\n2|11|alder\n3|11|alder\n4|11|alder\n5|11|alder\n");
  EXPECT_EQ(sqlite("select group_concat(points, ',') from (select hex(points) as points from zul_features "
                   "where layer = 2 order by fid);"),
            "0700000008000000,0300000004000000,0000000000000000,0A0000000A000000,0000000000000000\n");
  // Marker 71, the point count, the height and the points, big-endian.
  const std::string py =
      "import sqlite3, struct, sys\n"
      "for (b,) in sqlite3.connect(sys.argv[1]).execute('select VK_ANNO_TEXT from zul_a3 order by fid'):\n"
      "    print(len(b), struct.unpack('>i', b[0:4])[0], struct.unpack('>i', b[20:24])[0],\n"
      "          struct.unpack('>d', b[116:124])[0], struct.unpack('>6d', b[548:596]))\n";
  testsupport::write_file(dir / "blob.py", py);
  auto p = testsupport::run({testsupport::tool_path("python3"), (dir / "blob.py").string(), db}, dir.path());
  EXPECT_EQ(p.out,
            "596 71 3 2.5 (1.0, 1.0, 5.0, 1.0, 9.0, 2.0)\n"
            "596 71 3 2.5 (1.0, 1.0, 5.0, 1.0, 9.0, 2.0)\n")
      << p.err;
}

}  // namespace
