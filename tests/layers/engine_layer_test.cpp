// Engine layers: the driver over the engine stand-in, its status messages,
// search set-up as the client sees it (the stand-in's call record) and the
// selections of layers checked against sqlite3 reading the dataset file.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>

#include "layers/layer_table.h"
#include "layers/zul_driver.h"
#include "support/capture.h"
#include "support/test_support.h"

namespace {

using testsupport::TempDir;

// Compares only the start of an entry, so a call name alone matches whatever its arguments. A
// prefix ending in a number also matches longer numbers: "search_first 12 1" would find
// "search_first 12 10".
bool recorded(const std::string& prefix) {
  for (const std::string& c : zen_calls())
    if (c.rfind(prefix, 0) == 0) return true;
  return false;
}

std::string calls_text() {
  std::string t;
  for (const std::string& c : zen_calls()) t += c + "\n";
  return t;
}

// Output of sqlite3 on the dataset file, one line per row.
std::string sqlite_cli(const std::string& file, const std::string& sql) {
  // Only standard output is returned. A statement that sqlite3 rejects therefore shows up as
  // missing rows in the comparison, not as an error of its own.
  testsupport::RunResult r = testsupport::run({testsupport::tool_path("sqlite3"), file, sql}, ".");
  return r.out;
}

TEST(EngineReport, StatusMessages) {
  struct Case {
    int status;
    const char* text;
  } cases[] = {{0, "ZUL Error(0)"},
               {-2, "ZUL Error(-2)"},
               {-107, "ZUL Error(-107)"},
               {-3, "ZUL Error(-3) SEARCH COMPLETED, NO MORE FEATURES"},
               {-42, "ZUL Error(-42) USER SPECIFIED WHERE CLAUSE IS INVALID"},
               {-106, "ZUL Error(-106) Invalid Auto Log Mask"}};
  for (const Case& c : cases) {
    Capture cap;
    zul_report(c.status);
    ASSERT_EQ(cap.lines.size(), 1u) << c.status;
    EXPECT_NE(cap.lines[0].find(c.text), std::string::npos) << cap.lines[0];
    // Only the bare form for codes without a text of their own.
    if (std::strlen(c.text) < 16) {
      // The length tells the two kinds of case apart: the longest bare form, "ZUL Error(-107)",
      // has 15 characters, while the cases with a message are longer. A bare line must not go on
      // with a text after the bracket.
      EXPECT_EQ(cap.lines[0].find(") "), std::string::npos) << cap.lines[0];
    }
  }
}

TEST(EngineSearch, MethodsAndEntityKinds) {
  // Pairs of layer method and engine method. 9 and 10 change places, as do 11 and 12; 2, 6, 13 and
  // 15 keep their number. Method 1 gives 0, and so do 0 and the values on either side of the
  // range, -1 and 16.
  const int methods[][2] = {{1, 0}, {2, 2}, {6, 6}, {9, 10}, {10, 9}, {11, 12}, {12, 11}, {13, 13}, {15, 15},
                            {0, 0}, {16, 0}, {-1, 0}};
  for (const auto& m : methods) EXPECT_EQ(zul_engine_method(m[0]), m[1]) << m[0];
  // Several engine entities fall together into one shape type: 1 and 7 are points, 2 and 4 lines.
  // An entity that is not known, here 9 or 0, gives a null shape.
  const int kinds[][2] = {{1, SHAPE_POINT}, {7, SHAPE_POINT}, {2, SHAPE_LINE}, {4, SHAPE_LINE},
                          {5, SHAPE_POLYGON}, {6, SHAPE_DONUT}, {9, 0}, {0, 0}};
  for (const auto& k : kinds) {
    zcl_shape es;
    es.entity = static_cast<int16_t>(k[0]);
    // The same closed ring is used for every entity, so the type must come from the entity alone.
    // The four points are kept even when the result is a point shape.
    es.points = {{0, 0}, {10, 0}, {10, 10}, {0, 0}};
    es.count = 4;
    shape_ptr s = zul_shape_from_engine(es);
    if (k[1] == 0) EXPECT_FALSE(s) << k[0];
    else {
      ASSERT_TRUE(s) << k[0];
      EXPECT_EQ(s->type, k[1]);
      EXPECT_EQ(s->count, 4);
    }
  }
}

// Without a connection every operation answers "not started" after its
// handle check, and the programs cannot define engine layers.
TEST(EngineDriver, NotConnected) {
  lyr_init();
  // Filled in by hand because lyr_define refuses engine layers without a connection, as the end of
  // this test shows. The driver functions are called directly with it.
  layer_record r;
  std::snprintf(r.source, sizeof r.source, "12");
  std::vector<column_description> cols;
  shape_ptr s;
  layer_extent e;
  int n = 0;
  int fid = 0;
  EXPECT_EQ(zul_columns(r, cols), -2);
  EXPECT_EQ(zul_feature_shape(r, 1, s), -2);
  EXPECT_EQ(zul_extent(r, e), -2);
  EXPECT_EQ(zul_delete_selected(r), -2);
  EXPECT_EQ(zul_get_mode(r, n), -2);
  EXPECT_EQ(zul_set_mode(r, 2), -2);
  EXPECT_EQ(zul_engine_set(r, 1, nullptr, 0), -2);
  EXPECT_EQ(zul_log_attach(r, "log"), -2);
  EXPECT_EQ(zul_delete_feature(r, 1), -2);
  EXPECT_EQ(zul_read_selection("log", 1, fid), -2);
  EXPECT_EQ(zul_selection_count("log", n), -2);
  EXPECT_EQ(zul_open(r, {}, n), -2);
  EXPECT_EQ(zul_source_exists("12"), -2);
  EXPECT_EQ(zul_has_feature_type("12", 1), -2);
  // Unlike the operations above, deleting a selection, disconnecting and asking for the server
  // name succeed without a connection.
  EXPECT_EQ(zul_delete_selection("log"), 0);
  EXPECT_EQ(zul_disconnect(nullptr), 0);
  // Holds "x" at first, so the empty string below proves that the call wrote to the buffer.
  char name[16] = "x";
  EXPECT_EQ(zul_server_name(name, sizeof name), 0);
  EXPECT_STREQ(name, "");
  // Below the table, a slot that is not open, and one past the last slot. They give -3 and not -2,
  // which shows that the handle is checked before the connection.
  for (int h : {-1, 0, zul_stream_table_size()}) {
    EXPECT_EQ(zul_close(h), -3);
    EXPECT_EQ(zul_first(h, fid), -3);
  }
  EXPECT_EQ(lyr_define("Parcels", 1, "12", "", "POLYGON"), -2);
  lyr_term();
}

// A dataset of two layers: 12 "parcels" (polygons with attributes) and 13
// "wells" (points), one system unit per map unit.
struct EngineLayers : ::testing::Test {
  TempDir dir{"engine"};
  std::string file;

  // Both layers share the grid of 100 and the same size arguments; only number, name and mask
  // differ. The caller must be connected already.
  static int create_layer(int number, const char* name, int mask) {
    zcl_layer_desc d;
    d.number = number;
    std::snprintf(d.name, sizeof d.name, "%s", name);
    d.grid = 100;
    d.mask = mask;
    return zcl_layer_create(d, 10, 5);
  }

  void SetUp() override {
    file = (dir / "city.db").string();
    ASSERT_EQ(zen_dataset_create(file.c_str(), "city", 1), 0);
    ASSERT_EQ(zul_connect(file.c_str(), "city", "planner", "s3cret"), 0);
    ASSERT_EQ(create_layer(12, "parcels", 0x30), 0);
    ASSERT_EQ(zcl_table_create(12, "NAME varchar2(6), AREA double precision, BUILT date, ANNO long raw"), 0);
    ASSERT_EQ(create_layer(13, "wells", 0x01), 0);
    // Squares of side 10 at (10k, 10k) for k = 0..9, named P0..P9, area k*10.
    zcl_column_list_ptr list;
    // Only NAME and AREA are in the list, so BUILT and ANNO get no value here. The tests that need
    // them write them themselves.
    ASSERT_EQ(zcl_columns_select(12, list, 2, {"NAME", "AREA"}), 0);
    zul_values_alloc(*list);
    // The list is bound once, before the loop. Each insert then takes whatever stands in the value
    // buffers, so they must be refilled before every call.
    ASSERT_EQ(zcl_bind_columns(12, list.get(), 1), 0);
    for (int k = 0; k < 10; ++k) {
      const int x = 10 * k;
      std::memset(list->columns[0].value.data(), 0, list->columns[0].value.size());
      // The name is filled up with blanks to the full six bytes of the column: "P0" plus four
      // blanks. The copy carries no terminating zero. FetchAndValues reads it back as "P0",
      // without the blanks.
      const std::string name = "P" + std::to_string(k) + "    ";
      std::memcpy(list->columns[0].value.data(), name.data(), std::min<size_t>(6, name.size()));
      const double area = k * 10.0;
      std::memcpy(list->columns[1].value.data(), &area, 8);
      zcl_shape s;
      s.layer = 12;
      s.entity = 5;
      // A closed ring from (10k, 10k) to (10k + 10, 10k + 10); neighbours touch only at a corner.
      // The feature ids start at 1, so square k has fid k + 1: fid 3 covers 20..30 in both
      // directions.
      s.points = {{x, x}, {x + 10, x}, {x + 10, x + 10}, {x, x + 10}, {x, x}};
      ASSERT_EQ(zcl_feature_insert_attributes(s), 0);
    }
    // The list is local to SetUp while the binding was made with its raw pointer, so the binding
    // is undone before the list is destroyed.
    zcl_bind_columns(12, nullptr, 1);
    // Wells at (15, 15), (45, 45) and (75, 75) with fids 1 to 3. Each lies in the middle of a
    // parcel; well 2 is inside parcel 5.
    for (int k = 0; k < 3; ++k) {
      zcl_shape p;
      p.layer = 13;
      p.entity = 1;
      p.points = {{15 + 30 * k, 15 + 30 * k}};
      ASSERT_EQ(zcl_feature_insert(p), 0);
    }
    lyr_init();
    // Defining an engine layer answers 1 on success, where the coverage layers in the other tests
    // answer 0. Parcels is found by its number and Wells by its name.
    ASSERT_EQ(lyr_define("Parcels", 1, "12", "city", "POLYGON"), 1);
    ASSERT_EQ(lyr_define("Wells", 1, "wells", "city", "POINT"), 1);
    // Comes last so that a test sees only the engine calls it causes itself and not those made by
    // this set-up.
    zen_calls_clear();
  }
  void TearDown() override {
    lyr_term();
    zul_disconnect(nullptr);
  }

  layer_record& parcels() { return *lyr_lookup("Parcels"); }

  // Fids of a walk of a layer's selection (optionally near a point).
  std::vector<int> walk(const char* layer, const double* near = nullptr, int window = 0, const double* box = nullptr) {
    std::vector<int> out;
    int h = -1;
    // Opened without columns, as only the feature ids are wanted. A window has to be set before
    // the first fetch, since that is where the search is set up.
    EXPECT_EQ(zul_open(*lyr_lookup(layer), {}, h), 0);
    if (window) {
      EXPECT_EQ(zul_set_window(h, box), 0);
    }
    int fid = 0;
    // near holds x, y and the distance. The loop ends on the first status other than 0, and the
    // check after it demands 1, so a walk cut short by an error is not taken for a short
    // selection.
    int rc = near ? zul_first_near(h, near[0], near[1], near[2], fid) : zul_first(h, fid);
    while (rc == 0) {
      out.push_back(fid);
      rc = zul_next(h, fid);
    }
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(zul_close(h), 0);
    return out;
  }
};

TEST_F(EngineLayers, SourcesAndFeatureTypes) {
  struct Case {
    const char* source;
    int exists;
    const char* call;
  } cases[] = {{"12", 1, "layer_by_number 12"},
               {"12abc", 1, "layer_by_number 12"},
               {"parcels", 1, "layer_by_name parcels"},
               {"99", 0, "layer_by_number 99"},
               {"roads", 0, "layer_by_name roads"}};
  for (const Case& c : cases) {
    // Cleared for each case, so a call recorded by an earlier source cannot satisfy the check.
    zen_calls_clear();
    // A source that begins with a digit is looked up by number, using its leading digits: "12abc"
    // asks for layer 12. Other sources are looked up by name.
    EXPECT_EQ(zul_source_exists(c.source), c.exists) << c.source;
    EXPECT_TRUE(recorded(c.call)) << c.source << "\n" << calls_text();
  }
  EXPECT_EQ(zul_has_feature_type("12", 3), 1);
  EXPECT_EQ(zul_has_feature_type("12", 1), 0);
  EXPECT_EQ(zul_has_feature_type("12", 4), 0);
  EXPECT_EQ(zul_has_feature_type("wells", 1), 1);
  // A layer that does not exist counts as lacking the feature type; it is not reported as an
  // error.
  EXPECT_EQ(zul_has_feature_type("99", 1), 0);
  char name[64];
  EXPECT_EQ(zul_server_name(name, sizeof name), 0);
  EXPECT_STREQ(name, "city");
  // The password reached the connection only.
  zen_calls_clear();
  ASSERT_EQ(zul_connect(file.c_str(), "city", "planner", "s3cret"), 0);
  EXPECT_EQ(calls_text().find("s3cret"), std::string::npos) << calls_text();
  Capture cap;
  EXPECT_EQ(zul_connect(file.c_str(), "town", "planner", "s3cret"), -1);
  EXPECT_TRUE(cap.has("Unable to connect to " + file + ", town, for planner")) << cap.all();
  EXPECT_TRUE(cap.has("SPECIFIED DATASET DOESN'T EXIST")) << cap.all();
  EXPECT_EQ(cap.all().find("s3cret"), std::string::npos);
  // The failed connect leaves no connection behind, although the one to the same file was open
  // just before it.
  EXPECT_EQ(zul_connected(), 0);
}

TEST_F(EngineLayers, WindowClip) {
  int h = -1;
  ASSERT_EQ(zul_open(parcels(), {}, h), 0);
  const double all[4] = {-5, -5, 200, 200};
  ASSERT_EQ(zul_set_window(h, all), 0);
  // This window covers the whole extent, 0..100 in both directions, so it cannot exclude anything
  // and no clip is set. Setting it also records the layer's extent, which is checked next.
  EXPECT_EQ(zul_stream_of(h)->clip, 0);
  EXPECT_EQ(parcels().extent[2], 100);
  const double cut[4] = {-5, -5, 60, 200};  // cuts the extent on the right only
  ASSERT_EQ(zul_set_window(h, cut), 0);
  // The clip is the overlap of window and extent: the lower bounds are max(-5, 0) = 0, the upper
  // ones min(60, 100) = 60 and min(200, 100) = 100. The reference points into the stream, so it
  // must not be used after the close.
  const zcl_envelope& c = zul_stream_of(h)->clip_envelope;
  EXPECT_EQ(zul_stream_of(h)->clip, 1);
  EXPECT_EQ(c.xmin, 0);
  EXPECT_EQ(c.ymin, 0);
  EXPECT_EQ(c.xmax, 60);
  EXPECT_EQ(c.ymax, 100);
  // No search: the window is the search envelope and no filter is set.
  zen_calls_clear();
  int fid = 0;
  ASSERT_EQ(zul_first(h, fid), 0);
  EXPECT_TRUE(recorded("set_envelope 0 0 60 100")) << calls_text();
  EXPECT_FALSE(recorded("set_filter_shape")) << calls_text();
  EXPECT_TRUE(recorded("search_first 12 0")) << calls_text();
  EXPECT_EQ(zul_close(h), 0);
  EXPECT_EQ(zul_close(h), -3);
}

TEST_F(EngineLayers, FetchAndValues) {
  int h = -1;
  ASSERT_EQ(zul_open(parcels(), {"NAME", "AREA", "BUILT"}, h), 0);
  int fid = 0;
  ASSERT_EQ(zul_first_update(h, fid), 0);
  EXPECT_EQ(fid, 1);
  layer_value v;
  ASSERT_EQ(zul_value(h, "name", v), 0);
  EXPECT_EQ(v.type, COL_STRING);
  EXPECT_STREQ(v.text, "P0");
  EXPECT_EQ(v.length, 6);
  EXPECT_EQ(zul_value(h, "NOSUCH", v), 1);
  // The update column is the first one named: NAME.
  ASSERT_EQ(zul_put_value(h, "NAME", 0, "Q0"), 0);
  // The step to the next feature must work after a value has been written to the current one. The
  // new position is fid 2, whose area is 10.
  ASSERT_EQ(zul_next(h, fid), 0);
  ASSERT_EQ(zul_value(h, "AREA", v), 0);
  EXPECT_EQ(v.number, 10.0);
  // A second stream's first fetch starts the client's one query anew.
  int h2 = -1, fid2 = 0;
  // From here on h is only closed and not stepped again, since the client's query now belongs to
  // h2.
  ASSERT_EQ(zul_open(parcels(), {}, h2), 0);
  EXPECT_EQ(zul_first(h2, fid2), 0);
  EXPECT_EQ(fid2, 1);
  EXPECT_EQ(zul_close(h2), 0);
  EXPECT_EQ(zul_close(h), 0);

  // A date written from yyyymmdd.
  ASSERT_EQ(zul_open(parcels(), {"BUILT"}, h), 0);
  ASSERT_EQ(zul_first_update(h, fid), 0);
  ASSERT_EQ(zul_put_value(h, "BUILT", 19970303, ""), 0);
  // struct tm counts years from 1900 and months from 0, so 19970303 becomes year 97, month 2 and
  // day 3.
  const zcl_column& built = zul_stream_of(h)->update_columns->columns[0];
  EXPECT_EQ(built.date.tm_year, 97);
  EXPECT_EQ(built.date.tm_mon, 2);
  EXPECT_EQ(built.date.tm_mday, 3);
  // A fresh fetch reads the date back from the dataset, so the values below are not just those
  // left in the update columns.
  ASSERT_EQ(zul_first(h, fid), 0);
  ASSERT_EQ(zul_value(h, "BUILT", v), 0);
  ASSERT_TRUE(v.date);
  EXPECT_EQ(v.date->tm_year, 97);
  EXPECT_EQ(v.date->tm_mon, 2);
  EXPECT_EQ(v.date->tm_mday, 3);
  // Walk to the end: the stream is no longer positioned.
  int rc = 0;
  while ((rc = zul_next(h, fid)) == 0) {
  }
  EXPECT_EQ(rc, 1);
  // The end is reported once, with 1. After that the stream has no current feature, and stepping,
  // shape and value all answer -14 until it is positioned again.
  EXPECT_EQ(zul_next(h, fid), -14);
  shape_ptr s;
  EXPECT_EQ(zul_shape(h, s), -14);
  EXPECT_EQ(zul_value(h, "BUILT", v), -14);
  EXPECT_EQ(zul_close(h), 0);
  if (testsupport::have_tool("sqlite3")) {
    // The attributes of layer 12 lie in the table zul_a12, keyed by fid. The date is stored there
    // as yyyymmdd, and both updates must have reached the file.
    EXPECT_EQ(sqlite_cli(file, "select NAME, BUILT from zul_a12 where fid = 1"), "Q0|19970303\n");
  }
  // The feature's geometry in map units.
  ASSERT_EQ(zul_feature_shape(parcels(), 3, s), 0);
  // Fid 3 is the square with k = 2, from (20, 20) to (30, 30). Its closed ring has five points,
  // the first one repeated.
  EXPECT_EQ(s->type, SHAPE_POLYGON);
  EXPECT_EQ(s->count, 5);
  EXPECT_EQ(s->box[0], 20);
  EXPECT_EQ(s->box[3], 30);
  EXPECT_EQ(zul_feature_shape(parcels(), 77, s), -70);
}

// Reading an annotation BLOB twice hands out the same native-order record
// after the marker; the stored BLOB stays big-endian.
TEST_F(EngineLayers, AnnotationBlobReadsAreStable) {
  // Four marker bytes followed by 137 four-byte words, 552 bytes in all. The value handed out
  // below is 548 bytes long, as the marker is not part of it.
  std::vector<unsigned char> blob(4 + 4 * 137, 0);
  const unsigned char marker[4] = {0, 0, 0, 71};
  std::memcpy(blob.data(), marker, 4);
  blob[7] = 5;  // int32 5 big-endian at byte 4
  {
    // The BLOB goes in through a separate SQLite handle. Fid 100 gets a row in the attribute table
    // and a feature row that copies the geometry of fid 1. The handle is closed before the driver
    // reads them.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "insert into zul_a12 (fid, ANNO) values (100, ?1)", -1, &st, nullptr), SQLITE_OK);
    sqlite3_bind_blob(st, 1, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    ASSERT_EQ(sqlite3_exec(db, "insert into zul_features select 12, 100, entity, xmin, ymin, xmax, ymax, lx, ly, "
                               "zlo, zhi, points from zul_features where layer = 12 and fid = 1",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  ASSERT_EQ(lyr_set_query("Parcels", "fid = 100"), 0);
  int h = -1;
  ASSERT_EQ(zul_open(parcels(), {"ANNO"}, h), 0);
  int fid = 0;
  ASSERT_EQ(zul_first(h, fid), 0);
  EXPECT_EQ(fid, 100);
  layer_value a, b;
  ASSERT_EQ(zul_value(h, "ANNO", a), 0);
  ASSERT_EQ(a.length, 4 * 137);
  // Copied out with memcpy, which needs no particular alignment of the bytes. Stored bytes 0, 0,
  // 0, 5 must read as 5; left unconverted, they would read as 83886080 on a little-endian machine.
  int32_t first = 0;
  std::memcpy(&first, a.bytes, 4);
  EXPECT_EQ(first, 5);
  // The second read is the point of the test: converting the stored bytes in place would turn them
  // back on this call, and 5 would no longer come out on a little-endian machine.
  ASSERT_EQ(zul_value(h, "ANNO", b), 0);
  EXPECT_EQ(b.length, a.length);
  std::memcpy(&first, b.bytes, 4);
  EXPECT_EQ(first, 5);
  const zcl_blob& stored = zul_stream_of(h)->columns->columns[0].blob;
  // All 552 bytes are compared, marker included, so neither read may have changed the fetched
  // BLOB.
  EXPECT_EQ(std::memcmp(stored.data.data(), blob.data(), blob.size()), 0);
  EXPECT_EQ(zul_close(h), 0);
}

TEST_F(EngineLayers, EmptySelectionsAndLogs) {
  // The largest area is 90, so nothing is selected. Deleting an empty selection counts as success.
  ASSERT_EQ(lyr_set_query("Parcels", "AREA > 1000"), 0);
  EXPECT_EQ(zul_delete_selected(parcels()), 0);
  ASSERT_EQ(lyr_set_query("Parcels", ""), 0);
  ASSERT_EQ(lyr_set_search_shape("Parcels", 1, 0, shape_make(4, 2, std::vector<double>{500, 500, 600, 600}.data())), 0);
  layer_extent e;
  // Preset so that the 0 below shows that an extent over no features is cleared and not left as it
  // was. The search box at 500..600 lies far outside the parcels.
  e.v[0] = 7;
  EXPECT_EQ(zul_extent(parcels(), e), 0);
  EXPECT_EQ(e.v[0], 0);
  ASSERT_EQ(lyr_set_search_shape("Parcels", 0, 0, nullptr), 0);
  // Deleting, measuring an extent and the like must not leave streams behind, whether or not they
  // found a feature.
  for (int h = 0; h < zul_stream_table_size(); ++h) EXPECT_EQ(zul_stream_of(h), nullptr) << h;
  // An empty log attaches nothing.
  int log = 0;
  ASSERT_EQ(zcl_log_open("empty", 1, log), 0);
  zcl_log_close(log);
  zen_calls_clear();
  EXPECT_EQ(zul_log_attach(parcels(), "empty"), 0);
  EXPECT_FALSE(recorded("log_attach")) << calls_text();
  // A saved selection lands in a log: count and entries.
  ASSERT_EQ(lyr_set_query("Parcels", "AREA >= 70"), 0);
  // Areas of 70 and more belong to fids 8, 9 and 10, so the log holds three entries. They are
  // numbered from 1, which makes entry 2 fid 9.
  ASSERT_EQ(zul_save_selection(parcels(), "big"), 0);
  int count = 0, fid = 0;
  ASSERT_EQ(zul_selection_count("big", count), 0);
  EXPECT_EQ(count, 3);
  ASSERT_EQ(zul_read_selection("big", 2, fid), 0);
  EXPECT_EQ(fid, 9);
  // The log was saved from layer 12, so it is refused for Wells, which is layer 13. The same log
  // attaches to Parcels without complaint.
  EXPECT_EQ(zul_log_attach(*lyr_lookup("Wells"), "big"), -100);
  EXPECT_EQ(zul_log_attach(parcels(), "big"), 0);
  EXPECT_EQ(zul_delete_selection("big"), 0);
  Capture cap;
  EXPECT_EQ(zul_selection_count("big", count), -7);
  EXPECT_TRUE(cap.has("SPECIFIED LOG FILE DOES NOT EXIST")) << cap.all();
}

TEST_F(EngineLayers, SearchSetUpAsTheEngineSeesIt) {
  // Box (0, 0, 100, 100) widened by 5, clipped to the window and the extent.
  shape_ptr box = shape_make(4, 2, std::vector<double>{0, 0, 100, 100}.data());
  ASSERT_TRUE(box);
  ASSERT_EQ(lyr_set_search_shape("Parcels", 7, 5, std::move(box)), 0);
  // The extent is set by hand and marked as known, so the window below is clipped to 150 and not
  // to the 100 the features would give.
  parcels().extent_known = 1;
  const double extent[4] = {0, 0, 150, 150};
  std::memcpy(parcels().extent, extent, sizeof extent);
  int h = -1;
  ASSERT_EQ(zul_open(parcels(), {}, h), 0);
  const double window[4] = {20, 20, 150, 160};
  ASSERT_EQ(zul_set_window(h, window), 0);
  ASSERT_EQ(zul_stream_of(h)->clip_envelope.ymax, 150);
  // Widened by 5, the box becomes (-5, -5, 105, 105). The window (20, 20, 150, 160) is cut to (20,
  // 20, 150, 150) by the extent. Their overlap is the envelope 20 20 105 105.
  ASSERT_EQ(zul_prepare_search(h, 0), 0);
  EXPECT_TRUE(recorded("set_envelope 20 20 105 105")) << calls_text();
  EXPECT_FALSE(recorded("set_filter_shape")) << calls_text();
  EXPECT_EQ(zul_stream_of(h)->attribute_mode, 0);
  zul_close(h);

  // A line search shape within 0.4 map units: no buffer.
  shape_ptr line = shape_make(2, 2, std::vector<double>{0, 55, 100, 55}.data());
  ASSERT_EQ(lyr_set_search_shape("Parcels", 9, 0.4, std::move(line)), 0);
  zen_calls_clear();
  // The line runs along y = 55 and crosses only the parcel from 50 to 60, fid 6. Layer method 9
  // reaches the engine as 10, as the search_first entry below shows.
  EXPECT_EQ(walk("Parcels"), std::vector<int>{6});
  EXPECT_FALSE(recorded("shape_buffer")) << calls_text();
  EXPECT_TRUE(recorded("set_search_shape 3 2")) << calls_text();
  EXPECT_TRUE(recorded("search_first 12 10")) << calls_text();

  // A point of another engine layer that cannot be buffered is used as is.
  ASSERT_EQ(lyr_set_search_feature("Parcels", 13, 5, "Wells", 2), 0);
  zen_calls_clear();
  // Well 2 stands at (45, 45), inside the parcel from 40 to 50, which is fid 5. The record must
  // show both steps: the attempt to buffer and then the single point set as search shape.
  EXPECT_EQ(walk("Parcels"), std::vector<int>{5});
  EXPECT_TRUE(recorded("shape_buffer 1 5")) << calls_text();
  EXPECT_TRUE(recorded("set_search_shape 1 1")) << calls_text();

  // No search, filter or window: the columns are bound and the attribute
  // query fetches.
  ASSERT_EQ(lyr_set_search_shape("Parcels", 0, 0, nullptr), 0);
  zen_calls_clear();
  EXPECT_EQ(walk("Parcels").size(), 10u);
  EXPECT_TRUE(recorded("bind_columns 12 none 2")) << calls_text();
  EXPECT_TRUE(recorded("query_first 12")) << calls_text();
  // The record must lack the envelope and search calls as well, because the rows come from the
  // attribute query alone.
  EXPECT_FALSE(recorded("set_envelope")) << calls_text();
  EXPECT_FALSE(recorded("search_first")) << calls_text();
}

TEST_F(EngineLayers, UserWhereClauseStaysACondition) {
  const char* bad[] = {"AREA > 1; drop table zul_features", "AREA > 1) or (1 = 1", "1 = 1 -- ", "NOSUCH = 1",
                       "AREA > (select count(*) from zul_layers", "[a'] ) or (1 = 1) or ([b'] = 1"};
  for (const char* q : bad) {
    // The clause is stored without being checked, and opening succeeds too. It is only the first
    // fetch that refuses it, with -32, after the engine's own status has been reported.
    ASSERT_EQ(lyr_set_query("Parcels", q), 0);
    Capture cap;
    int h = -1, fid = 0;
    ASSERT_EQ(zul_open(parcels(), {}, h), 0);
    EXPECT_EQ(zul_first(h, fid), -32) << q;
    EXPECT_TRUE(cap.has("ZUL Error(-42) USER SPECIFIED WHERE CLAUSE IS INVALID")) << q << "\n" << cap.all();
    zul_close(h);
  }
  if (testsupport::have_tool("sqlite3")) {
    // The 10 parcels and 3 wells are still there, so none of the clauses ran as a statement of its
    // own.
    EXPECT_EQ(sqlite_cli(file, "select count(*) from zul_features"), "13\n");
  }
  // Column definitions: plain names and the seven type names only.
  const char* defs[] = {"\"X\" integer", "A integer; drop table zul_layers", "A text", "A varchar2", "A integer, a float",
                        "A varchar2(x)"};
  // Besides odd names and unknown types, a varchar2 without a numeric length is refused, and so is
  // a name that occurs twice when case is ignored.
  for (const char* d : defs) EXPECT_EQ(zcl_table_create(13, d), -66) << d;
  // Succeeds for the same layer, which shows that the refused definitions did not leave a table
  // behind.
  EXPECT_EQ(zcl_table_create(13, "DEPTH float, OWNER varchar2(20)"), 0);
}

// Counts and fids of a query, a box search and a near search equal what
// sqlite3 selects from the dataset's tables for the same condition.
TEST_F(EngineLayers, SelectionsMatchTheDatabase) {
  if (!testsupport::have_tool("sqlite3")) GTEST_SKIP() << "sqlite3 not installed";
  // One id per line with a final newline, the form in which sqlite3 prints a single column, so
  // that both results can be compared as text.
  auto fids = [](const std::vector<int>& v) {
    std::string t;
    for (int f : v) t += std::to_string(f) + "\n";
    return t;
  };
  ASSERT_EQ(lyr_set_query("Parcels", "AREA between 20 and 60 and NAME <> 'P4'"), 0);
  // Areas 20 to 60 are fids 3 to 7; leaving out P4, which is fid 5, gives 3, 4, 6 and 7.
  EXPECT_EQ(fids(walk("Parcels")),
            sqlite_cli(file, "select f.fid from zul_features f join zul_a12 a on a.fid = f.fid where f.layer = 12 "
                             "and a.AREA between 20 and 60 and a.NAME <> 'P4' order by f.fid"));
  ASSERT_EQ(lyr_set_query("Parcels", ""), 0);
  shape_ptr box = shape_make(4, 2, std::vector<double>{25, 5, 47, 200}.data());
  ASSERT_EQ(lyr_set_search_shape("Parcels", 1, 0, std::move(box)), 0);
  const std::string in_box = fids(walk("Parcels"));
  EXPECT_EQ(in_box, sqlite_cli(file, "select fid from zul_features where layer = 12 and xmax >= 25 and xmin <= 47 "
                                     "and ymax >= 5 and ymin <= 200 order by fid"));
  // The box spans 25 to 47 in x and so meets the squares 20..30, 30..40 and 40..50. The fixed list
  // guards against both sides being empty and therefore equal.
  EXPECT_EQ(in_box, "3\n4\n5\n");
  // A distance of 3 around (71, 71) is searched as the box 68..74. It overlaps the squares 60..70
  // and 70..80, fids 7 and 8.
  const double near[3] = {71, 71, 3};
  const std::string near_fids = fids(walk("Parcels", near));
  EXPECT_EQ(near_fids, sqlite_cli(file, "select fid from zul_features where layer = 12 and xmax >= 68 and "
                                        "xmin <= 74 and ymax >= 68 and ymin <= 74 order by fid"));
  EXPECT_EQ(near_fids, "7\n8\n");
  // Area intersection tests the geometry beyond the envelope: a triangle
  // whose envelope meets squares 3 and 4 but whose area meets only 4.
  shape_ptr tri = shape_make(3, 4, std::vector<double>{24, 38, 38, 38, 38, 24, 24, 38}.data());
  // The slanted side runs along x + y = 62, with the triangle on the side of larger sums. Square 3
  // reaches at most 30 + 30 = 60 and stays outside, though the triangle's envelope, 24..38,
  // overlaps it.
  ASSERT_EQ(lyr_set_search_shape("Parcels", 7, 0, std::move(tri)), 0);
  EXPECT_EQ(fids(walk("Parcels")), "4\n");
}

}  // namespace

namespace {

// The layer script connects the engine driver; before that an engine layer
// cannot be defined.
TEST_F(EngineLayers, ScriptConnectsTheDriver) {
  // The first define fails, but the script goes on, so the same line can be tried again after the
  // connect. The closing extent covers fids 8 to 10 only, because the query still applies.
  testsupport::write_file(dir / "run.txt", "define Parcels 1 12 POLYGON city\n"
                                           "connect " + file + " city planner pw-42\n"
                                           "define Parcels 1 12 POLYGON city\n"
                                           "query Parcels AREA >= 70\n"
                                           "scan Parcels NAME AREA\n"
                                           "extent Parcels\n");
  auto r = testsupport::run({testsupport::bin("layerscript").string(), (dir / "run.txt").string()}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "define -2\nconnect 0\ndefine 1\nquery 0\n8 P7 70\n9 P8 80\n10 P9 90\nscan 1\n70 70 100 100\nextent 0\n");
  // Both output streams are searched, as the password stands in the script's connect line and must
  // not be echoed.
  EXPECT_EQ((r.out + r.err).find("pw-42"), std::string::npos);
}

// A stream whose feature shape cannot be made fails alone: the connection
// and the other streams go on. A database-level failure is reported with
// the database's own number.
TEST_F(EngineLayers, FailuresKeepTheConnection) {
  int a = -1, b = -1, fid = 0;
  ASSERT_EQ(zul_open(parcels(), {}, a), 0);
  // The failure is armed after stream a is open, so it hits the shape that opening b needs. The
  // status -13 is the engine's; the caller gets -11.
  zen_fail_next("shape_new", -13, 0);
  {
    Capture cap;
    EXPECT_EQ(zul_open(parcels(), {}, b), -11);
    EXPECT_TRUE(cap.has("Unable to allocate feature memory.")) << cap.all();
    EXPECT_TRUE(cap.has("ZUL Error(-13) CLIENT TASK CANNOT ALLOCATE NEEDED MEMORY")) << cap.all();
  }
  EXPECT_FALSE(recorded("disconnect")) << calls_text();
  EXPECT_EQ(zul_connected(), 1);
  // The stream opened before the failure still fetches, which shows that its own state was not
  // touched.
  EXPECT_EQ(zul_first(a, fid), 0);
  EXPECT_EQ(zul_close(a), 0);
  zen_fail_next("feature_get", -51, 1555);
  Capture cap;
  shape_ptr s;
  // The caller gets the same -70 as for a fid that does not exist. The database's number, 1555,
  // appears only in the message.
  EXPECT_EQ(zul_feature_shape(parcels(), 1, s), -70);
  EXPECT_TRUE(cap.has("ZUL Error(-51) DATABASE LEVEL I/O ERROR OCCURRED(1555)")) << cap.all();
}

}  // namespace
