// Engine layer creation: column names and definitions from attribute
// items by database kind, free layer numbers, creation failures, and the
// dataset listings through the layer script, checked with sqlite3.
#include <gtest/gtest.h>

#include <string>

#include "layers/zul_create.h"
#include "layers/zul_driver.h"
#include "support/capture.h"
#include "support/test_support.h"
#include "vkfeat/fixtures.h"
#include "vkfeat/polygons.h"
#include "vkfeat/tables.h"

namespace {

using testsupport::TempDir;

// A point coverage whose point table has items of every kind.
const char* kParcels =
    "COVERAGE\nLAB 1 0 1 1\nLAB 2 0 2 2\nLAB 3 0 3 3\n"
    "TABLE .PAT\n"
    "ITEM AREA 4 12 6 3\nITEM COVER# 4 5 5 0\nITEM SELECT 2 5 5 0\nITEM VAL 8 18 6 3\n"
    "ITEM NAME 12 12 2 0\nITEM DAY 8 10 1 0\nITEM LENGTH 8 12 6 3\n"
    "ROW 1|1|1|1.5|one|20200101|3\nROW 2|2|2|2.5|two|20200102|4\nROW 3|3|3|3.5|three|20200103|5\n";

struct EngineCreate : ::testing::Test {
  TempDir dir{"zulcreate"};
  std::string db, cover;

  void SetUp() override {
    db = (dir / "city.db").string();
    cover = (dir / "parcels").string();
    std::string error;
    ASSERT_EQ(feat_load_text(kParcels, cover, error), 0) << error;
    ASSERT_EQ(zen_dataset_create(db.c_str(), "city", 1), 0);
  }
  void TearDown() override { zul_disconnect(nullptr); }

  void connect(const char* kind) {
    zul_disconnect(nullptr);
    ASSERT_EQ(zen_dataset_version(db.c_str(), 9, 1, 0, kind), 0);
    ASSERT_EQ(zul_connect(db.c_str(), "city", "planner", "pw"), 0);
  }

  std::string definitions(int capacity, int& rc) {
    int status = 0;
    const int table = tavoatC(cover.c_str(), 1, "", 1, &status);
    EXPECT_GT(table, 0);
    std::string text;
    rc = zul_column_definitions(table, 1, {"length"}, {""}, capacity, text);
    tavclsC(table);
    return text;
  }

  testsupport::RunResult script(const std::string& text) {
    testsupport::write_file(dir / "run.txt", "connect " + db + " city planner pw\n" + text);
    return testsupport::run({testsupport::bin("layerscript").string(), (dir / "run.txt").string()}, dir.path());
  }

  std::string sqlite(const std::string& sql) {
    return testsupport::run({testsupport::tool_path("sqlite3"), db, sql}, dir.path()).out;
  }
};

TEST(EngineColumnNames, RuleAndReservedWords) {
  const struct {
    const char* item;
    const char* column;
  } cases[] = {{"AREA", "AREA"}, {"COVER#", "COVER_"}, {"SELECT", "ISP_SELECT"}, {"COVER-ID", "COVER_ID"},
               {"exist", "ISP_exist"}, {"EXISTS", "EXISTS"}, {"LENGTH", ""}, {"PERIM", "PERIMETER"},
               {"work", "ISP_work"}};
  for (const auto& c : cases)
    EXPECT_EQ(zul_column_name(c.item, {"perim", "length"}, {"PERIMETER", ""}), c.column) << c.item;
  // Without a server version record the first row of type names holds.
  zul_disconnect(nullptr);
  EXPECT_STREQ(zul_type_name(4), "double precision");
  EXPECT_STREQ(zul_type_name(6), "long raw");
}

// The type names follow the database kind of the server version record;
// a kind that names none of the known ones gets the first row.
TEST_F(EngineCreate, DefinitionsByDatabaseKind) {
  const struct {
    const char* kind;
    const char* text;
  } cases[] = {
      {"INFORMIX-OnLine", "AREA smallfloat, COVER_ integer, ISP_SELECT smallint, VAL float, NAME varchar(12), DAY date"},
      {"Oracle 8", "AREA float, COVER_ integer, ISP_SELECT smallint, VAL double precision, NAME varchar2(12), DAY date"},
      {"DB2/6000", "AREA float, COVER_ integer, ISP_SELECT smallint, VAL float, NAME long varchar(12), DAY date"},
      {"Sybase SQL", "AREA real, COVER_ integer, ISP_SELECT smallint, VAL double precision, NAME varchar(12), DAY date"},
      {"SQLite", "AREA float, COVER_ integer, ISP_SELECT smallint, VAL double precision, NAME varchar2(12), DAY date"}};
  for (const auto& c : cases) {
    connect(c.kind);
    int rc = -99;
    EXPECT_EQ(definitions(4096, rc), c.text) << c.kind;
    EXPECT_EQ(rc, 0);
  }
  // Columns beyond the capacity are named in a warning; a shorter one
  // after them may still fit.
  Capture cap;
  int rc = -99;
  EXPECT_EQ(definitions(60, rc), "AREA float, COVER_ integer, ISP_SELECT smallint, DAY date");
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(cap.has("Column VAL left out")) << cap.all();
  EXPECT_TRUE(cap.has("Column NAME left out")) << cap.all();
  EXPECT_FALSE(cap.has("Column DAY left out")) << cap.all();
}

// Each creation failure of the engine gets its own message before the
// status; a layer that exists is refused by the engine.
TEST_F(EngineCreate, CreationFailures) {
  connect("oracle");
  const struct {
    int status;
    const char* message;
  } cases[] = {{-33, "Grid size of 25 is invalid"},
               {-32, "Security class of 0 is invalid"},
               {-31, "Entitiy mask is invalid"},
               {-28, "Layer number of 2 is invalid"},
               {-19, "Layer 'lots'(2) already exists"},
               {-51, "DATABASE LEVEL I/O ERROR OCCURRED(7)"}};
  for (const auto& c : cases) {
    zen_fail_next("layer_create", c.status, 7);
    Capture cap;
    EXPECT_EQ(zul_create_layer("city", "lots", cover.c_str(), "POINT", 25, "", 0, {}, {}), -10) << c.status;
    EXPECT_TRUE(cap.has(c.message)) << cap.all();
  }
  EXPECT_EQ(zul_create_layer("town", "lots", cover.c_str(), "POINT", 25, "", 0, {}, {}), 1);
  EXPECT_EQ(zul_create_layer("city", "lots", cover.c_str(), "NODE.X", 25, "", 0, {}, {}), 0);
  EXPECT_EQ(zul_create_layer("city", "lots", cover.c_str(), "SECTION.X", 25, "", 0, {}, {}), -10);
  Capture cap;
  EXPECT_EQ(zul_create_layer("city", "lots", cover.c_str(), "POINT", 25, "", 0, {}, {}), -10);
  EXPECT_TRUE(cap.has("Layer 'lots'(3) already exists")) << cap.all();
  // The engine learns the number of features to expect, unless a
  // configuration keyword is given.
  zen_calls_clear();
  EXPECT_EQ(zul_create_layer("city", "wells", cover.c_str(), "POINT", 25, "", -1, {}, {}), 0);
  EXPECT_EQ(zul_create_layer("city", "pumps", cover.c_str(), "POINT", 25, "BULK", -1, {}, {}), 0);
  std::string calls;
  for (const std::string& c : zen_calls())
    if (c.rfind("layer_create", 0) == 0 || c.rfind("table_create", 0) == 0) calls += c + "\n";
  EXPECT_EQ(calls, "layer_create 3 wells 1 3 1\nlayer_create 4 pumps 1 0 0\n");
}

// Layers 2, 3 and 5 leave 4 free; an empty dataset starts at 2.
TEST_F(EngineCreate, FreeLayerNumbers) {
  connect("oracle");
  EXPECT_EQ(zul_free_layer_number(), 2);
  for (int n : {2, 3, 5}) {
    zcl_layer_desc d;
    d.number = n;
    std::snprintf(d.name, sizeof d.name, "layer%d", n);
    d.grid = 10;
    d.mask = 1;
    ASSERT_EQ(zcl_layer_create(d, 0, 1), 0);
  }
  EXPECT_EQ(zul_free_layer_number(), 4);
  std::vector<std::string> names;
  int count = 0;
  EXPECT_EQ(zul_layer_names("city", names, count), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(names, (std::vector<std::string>{"layer2", "layer3", "layer5"}));
}

// Items whose column names are not plain identifiers never reach the
// engine's DDL: the creation fails and leaves no layer. So does an item
// of a type without a column type.
TEST_F(EngineCreate, UnfitItemsLeaveNoLayer) {
  if (!testsupport::have_tool("sqlite3")) GTEST_SKIP() << "sqlite3 missing";
  std::string error;
  const std::string odd = (dir / "odd").string();
  ASSERT_EQ(feat_load_text("COVERAGE\nLAB 1 0 1 1\nTABLE .PAT\nITEM ID 4 5 5 0\nITEM X\"Y 4 5 5 0\nROW 1|2\n", odd,
                           error),
            0)
      << error;
  connect("oracle");
  {
    Capture cap;
    EXPECT_EQ(zul_create_layer("city", "odd", odd.c_str(), "POINT", 10, "", 0, {}, {}), -10);
    EXPECT_TRUE(cap.has("Item X\"Y does not give a valid column name.")) << cap.all();
    EXPECT_TRUE(cap.has("Error in creating attributes for 'odd'(2)")) << cap.all();
  }
  // A rename that makes it plain is taken.
  EXPECT_EQ(zul_create_layer("city", "odd", odd.c_str(), "POINT", 10, "", 1, {"X\"Y"}, {"XY"}), 0);
  EXPECT_EQ(sqlite("select number, name from zul_layers; select name, type from zul_columns order by position;"),
            "2|odd\nID|2\nXY|2\n");
}

// Creation from a coverage through the script: the layer, its table of
// item columns (LENGTH dropped), and the listings; an annotation layer
// whose table gives no columns gets the annotation column alone.
TEST_F(EngineCreate, ScriptCreatesListsAndDrops) {
  if (!testsupport::have_tool("sqlite3")) GTEST_SKIP() << "sqlite3 missing";
  std::string error;
  const std::string notes = (dir / "notes").string();
  ASSERT_EQ(feat_load_text("COVERAGE\nANN TX 1 1 2.5 Main Street\n1 1\n5 1\n9 2\nEND\n"
                           "TABLE .TATTX\nITEM LEN 4 5 5 0\nROW 3\n",
                           notes, error),
            0)
      << error;
  auto r = script("create city parcels " + cover + " POINT 5 - 1 LENGTH -\n"
                  "create city notes " + notes + " ANNO.TX 5 - 1 LEN -\n"
                  "create city bare " + cover + " POINT 5 - 0\n"
                  "layers city\n"
                  "layers city parcels\n"
                  "columns engine parcels\n"
                  "drop city bare\n"
                  "drop city bare\n"
                  "layers town\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string dashes(56, '-');
  const std::string pad = [](std::string s) { return s.append(56 - s.size(), ' '); }("parcels");
  const std::string expected =
      "connect 0\ncreate 0\ncreate 0\ncreate 0\n"
      "LAYER_NAME                                                LAYER#    FTYPES  D\n" + dashes +
      "  ------  -------- --\n\n" + pad + "       2  p------- 2D\n" +
      [](std::string s) { return s.append(56 - s.size(), ' '); }("notes") + "       3  psl----- 2D\n" +
      [](std::string s) { return s.append(56 - s.size(), ' '); }("bare") + "       4  p------- 2D\n\nlayers 0\n"
      "2 p------- 2D\nlayers 0\n"
      "\nNAME                                      TYPE\n----------------------------------------------\n"
      "AREA                                     FLOAT\nCOVER_                                   INTEGER\n"
      "ISP_SELECT                               SMALLINT\nVAL                                      DOUBLE\n"
      "NAME                                     STRING[12]\nDAY                                      DATE\n\n"
      "columns 0\ndrop 0\n";
  EXPECT_EQ(r.out.substr(0, expected.size()), expected) << r.out;
  EXPECT_NE(r.out.find("ZUL Error(-20) SPECIFIED LAYER DOES NOT EXIST\ndrop -3\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nlayers 1\n"), std::string::npos) << r.out;
  EXPECT_EQ(sqlite("select number, name, grid, mask from zul_layers order by number;"
                   "select layer, name, type from zul_columns where layer = 3;"),
            "2|parcels|5|1\n3|notes|5|7\n3|VK_ANNO_TEXT|6\n");
}

}  // namespace
