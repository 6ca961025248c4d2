// The shape-file layer driver. Cursors select the records of a shape file
// by the layer's query, spatial search and spatial filter (or by a point),
// and hand out their shapes and attribute values.
#include "layers/shp_driver.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "display/bridge/display_map_wrappers.h"
#include "layers/file_cursors.h"
#include "layers/shp_load.h"
#include "mapslots/units.h"
#include "vkbase/bitsets.h"
#include "vkbase/feature_classes.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"
#include "vkfeat/feature_names.h"
#include "vkfeat/line_portions.h"

namespace {

struct close_file {
  void operator()(ShapeFile* f) const { ShapeFile_Close(f); }
};
struct free_shape {
  void operator()(Shape* s) const { Shape_Free(s); }
};
using file_ptr = std::unique_ptr<ShapeFile, close_file>;
using buffer_ptr = std::unique_ptr<Shape, free_shape>;

// Members are destroyed in reverse order, so the shape buffer, which was allocated from the file,
// is freed before the file closes. Keep file declared ahead of shape.
struct shp_cursor : scan_cursor {
  file_ptr file;
  ShapeFileMetaData meta;
  buffer_ptr shape;
  std::vector<int> columns;  // requested columns, counted from 1
  // Holds the last value read by shp_value, whose text result points in here: the next shp_value
  // on the same cursor overwrites it.
  ShapeValue value;
  // Filled and buffered by shp_select, and dropped again before it returns. shp_passes_search
  // reads them in between, while a query is being evaluated.
  shape_ptr search, filter;
  std::string source;
};

bool started = false;
cursor_table<shp_cursor> cursors;

shp_cursor* cursor_of(int handle) { return cursors.at(handle); }

// The handle check, then the started check: 0 and the cursor, or the code.
int check(int handle, shp_cursor*& c) {
  c = cursor_of(handle);
  if (!c) return -3;
  return started ? 0 : -2;
}

// Open a shape file for reading with its attribute table when it has one:
// 0, -13 (the table's error reported).
int open_source(const std::string& name, file_ptr& file, ShapeFileMetaData& meta) {
  file.reset(ShapeFile_Open(name.c_str(), 1));
  if (!file) return -13;
  // A shape file without a table still opens. When the table is there but will not open, the file
  // is given up too, so a failed call leaves the caller no half-open source.
  if (ShapeFile_Exists(name.c_str(), 1)) {
    if (int code = ShapeAttribute_Open(file.get())) {
      shp_error(code);
      file.reset();
      return -13;
    }
  }
  ShapeFile_MetaData(file.get(), meta);
  return 0;
}

// Gives an index from 0, or -1. The attribute calls count columns from 1, so callers add 1. Of two
// columns with the same name the first is found, and a null name is looked up as an empty one.
int find_column(const ShapeFileMetaData& m, const char* name) {
  for (int i = 0; i < m.nColumns; ++i)
    if (strcasecmp(m.columns[i].name, name ? name : "") == 0) return i;
  return -1;
}

// The tolerance of buffering: the visible map extent taken back through
// the display projection, its larger side / 100; distance / 10 without a
// valid extent. Worked out from the display once per scan start.
struct tolerance {
  bool asked = false;
  bool valid = false;
  double value = 0;
  // The first call asks the display and later calls reuse the answer, so search and filter buffers
  // of one scan share a tolerance. An extent 2000 wide and 1000 high gives 20 for both; without an
  // extent a distance of 50 gives 5.
  double of(double distance) {
    if (!asked) {
      asked = true;
      double xy[4] = {display::valmapC(9), display::valmapC(10), display::valmapC(11), display::valmapC(12)};
      if (xy[2] > xy[0] && xy[3] > xy[1]) {
        int parts = 0, span[32] = {}, status = 0;  // up to 16 (first, count) pairs
        TRNPRJ(xy, 2, 1, 2, parts, span, status);
        // Absolute differences, because the corners may come back from the projection in reverse
        // order.
        value = std::max(std::fabs(xy[2] - xy[0]), std::fabs(xy[3] - xy[1])) / 100;
        valid = true;
      }
    }
    return valid ? value : distance / 10;
  }
};

// A distance of 0 or less leaves the shape as it is, and so does a buffering that yields no shape.
void buffer_by(shape_ptr& s, double distance, tolerance& tol) {
  if (!s || distance <= 0) return;
  if (shape_ptr grown = shape_buffer(*s, distance, tol.of(distance))) s = std::move(grown);
}

// Read record r of a file into a buffer and make its layer shape; -23 when
// it cannot be read (reported).
int read_layer_shape(ShapeFile* file, Shape* buffer, int r, shape_ptr& out) {
  // A record that reads well but has no usable geometry gives 0 with an empty out, so callers must
  // test out as well as the code.
  if (int code = ShapeFile_ReadRandom(file, r, buffer)) {
    shp_error(code);
    return -23;
  }
  out = shp_layer_shape(*buffer);
  return 0;
}

// Works out which records a scan visits. The result is either scan_all = 1, meaning all records,
// or scan_all = 0 with one bit per record number in c.bitmap. A point scan tests shapes against a
// box. Otherwise the query runs first and the search and filter shapes then thin out its hits, or
// the whole file when there is no query.
int shp_select(shp_cursor& c, int handle, bool update) {
  // The bit set of the previous scan goes first, since BITCRE below writes a new number over
  // c.bitmap.
  release_scan_bitmap(c);
  c.positioned = 0;
  c.scan_all = 1;
  c.search.reset();
  c.filter.reset();
  if (update) c.update = 1;
  // A cursor from shp_open_file has no layer to select by, so it keeps scan_all and needs no bit
  // set.
  if (!c.layer) return 0;
  const int count = c.meta.nShapes;
  int status = 0;
  if (c.point_mode) {
    // point[2] is half the side of a square around the point: point (100, 200) with 5 gives the
    // corners (95, 195) and (105, 205).
    const double corners[4] = {c.point[0] - c.point[2], c.point[1] - c.point[2], c.point[0] + c.point[2],
                               c.point[1] + c.point[2]};
    shape_ptr box = shape_make(4, 2, corners);
    BITCRE(c.bitmap, status);
    if (box) {
      // Shapes are read through a second handle that has no attribute table opened on it. Deleted
      // marks are asked of the cursor's own file, where open_source opened the table.
      file_ptr f(ShapeFile_Open(c.source.c_str(), 1));
      buffer_ptr b(f ? Shape_Allocate(f.get(), 1, 1) : nullptr);
      for (int r = 1; b && r <= count; ++r) {
        if (ShapeFile_RecordDeleted(c.file.get(), r)) continue;
        shape_ptr s;
        if (int rc = read_layer_shape(f.get(), b.get(), r, s)) return rc;
        if (s && shape_relation(*box, *s, 7, 0.0, 1)) BITSET(c.bitmap, r, 1);
      }
    }
    c.scan_all = 0;
    return 0;
  }
  const layer_record& l = *c.layer;
  if (!lyr_scan_shape(l.search_feature, l.search_layer, l.search_shape.get(), c.search) ||
      !lyr_scan_shape(l.filter_feature, l.filter_layer, l.filter_shape.get(), c.filter)) {
    // The search shape may already be set when the filter shape fails, so both are dropped and no
    // half-made selection stays on the cursor.
    c.search.reset();
    c.filter.reset();
    return -28;
  }
  tolerance tol;
  // Buffering has to come before the query: SHAPESELECT gets this cursor's handle and tests
  // records against c.search and c.filter as they stand at that moment.
  buffer_by(c.search, l.search_distance, tol);
  buffer_by(c.filter, l.filter_distance, tol);
  bool queried = false;
  if (l.query[0] != '\0') {
    BITCRE(c.bitmap, status);
    // The whole source name, also past 128 characters.
    char name[sizeof l.source];
    c2f77(c.source, name, sizeof name);
    // strnlen, so that a query filling its whole array without a terminator is still measured
    // within bounds.
    const int length = static_cast<int>(strnlen(l.query, sizeof l.query));
    SHAPESELECT(name, sizeof name, handle, l.query, length, c.bitmap, status);
    if (status == 0) {
      queried = true;
      c.scan_all = 0;
    } else {
      // scan_all is still 1 here, so the scan goes on as if the layer had no query: by search and
      // filter if there are any, else over all records.
      release_scan_bitmap(c);  // the query is dropped
    }
  }
  int rc = 0;
  if (c.search || c.filter) {
    // After a query its bit set is reused and narrowed in place; a new one is made only when there
    // was no query.
    if (!queried) BITCRE(c.bitmap, status);
    file_ptr f(ShapeFile_Open(c.source.c_str(), 1));
    buffer_ptr b(f ? Shape_Allocate(f.get(), 1, 1) : nullptr);
    for (int r = 1; b && r <= count; ++r) {
      // Records the query turned down are skipped before their shape is read.
      if (queried && !BITGET(c.bitmap, r)) continue;
      if (ShapeFile_RecordDeleted(c.file.get(), r)) {
        BITSET(c.bitmap, r, 0);
        continue;
      }
      if (int code = ShapeFile_ReadRandom(f.get(), r, b.get())) {
        shp_error(code);
        release_scan_bitmap(c);
        rc = -23;
        break;
      }
      // The bit is cleared first, so each continue below leaves the record out. Only the last line
      // of the loop sets it again.
      BITSET(c.bitmap, r, 0);
      // A shape whose box misses the search shape's box meets it nowhere.
      if (c.search && boxcmpC(c.search->box, b->box) == 2) continue;
      // A record with an empty shape therefore fails a search or filter, though a scan of all
      // records still stops on it.
      shape_ptr s = shp_layer_shape(*b);
      if (!s) continue;
      if (c.search && !shape_relation(*c.search, *s, l.search_method, 0.0, 1)) continue;
      // The search above is tested with a fixed sense of 1, while the filter takes its sense from
      // the layer.
      if (!c.filter || shape_relation(*c.filter, *s, l.filter_method, 0.0, l.filter_sense)) BITSET(c.bitmap, r, 1);
    }
    c.scan_all = 0;
  }
  // With the shapes gone, shp_passes_search lets everything through for this cursor until its next
  // scan start.
  c.search.reset();
  c.filter.reset();
  return rc;
}

// Position on record `from` or the first selected record after it; records
// whose attribute row is marked deleted are passed over.
int position(shp_cursor& c, int from, int& feature) {
  // Returns 0 when positioned, 1 at the end of the scan and -23 on a failed read. With bits 3 and
  // 7 set and record 3 deleted, a call from 1 finds 3, passes it over, asks again from 4 and stops
  // on 7.
  int n = c.scan_all ? from : BITNXT(c.bitmap, from);
  while (n > 0 && n <= c.meta.nShapes && ShapeFile_RecordDeleted(c.file.get(), n))
    n = c.scan_all ? n + 1 : BITNXT(c.bitmap, n + 1);
  if (n <= 0 || n > c.meta.nShapes) return 1;
  // A record that cannot be read (its shape, or an attribute row cut off by
  // the end of the table) ends the scan with an error, not as its end.
  if (int code = ShapeFile_ReadRandom(c.file.get(), n, c.shape.get())) {
    shp_error(code);
    return -23;
  }
  // Set only after the read has succeeded: at the end or on an error, current and feature keep
  // their former values.
  c.positioned = 1;
  c.current = n;
  feature = n;
  return 0;
}

// The selection is worked out afresh at each scan start, so a change to the layer's query, search
// or filter counts from the next first call on, not in the middle of a scan.
int start_scan(int handle, bool update, int& feature) {
  shp_cursor* c = nullptr;
  if (int rc = check(handle, c)) return rc;
  if (int rc = shp_select(*c, handle, update)) return rc;
  return position(*c, 1, feature);
}

// The cursor keeps the layer pointer, not a copy, so the layer record must outlive the cursor.
// Until cursors.add takes the cursor over, an early return destroys it and closes its file.
int new_cursor(const std::string& name, layer_record* layer, const std::vector<std::string>& columns, int& handle) {
  if (!started) return -2;
  auto c = std::make_unique<shp_cursor>();
  c->layer = layer;
  c->source = name;
  if (int rc = open_source(name, c->file, c->meta)) return rc;
  // Columns are kept in the order asked for, and names the file lacks are left out without an
  // error. Asking for AREA, NAME of a file that stores NAME, AREA gives {2, 1}.
  for (const std::string& wanted : columns)
    for (int i = 0; i < c->meta.nColumns; ++i)
      if (strcasecmp(c->meta.columns[i].name, wanted.c_str()) == 0) c->columns.push_back(i + 1);
  c->shape.reset(Shape_Allocate(c->file.get(), 1, 1));
  if (!c->shape) return -12;
  return cursors.add(c, handle);
}

// A null list means all columns in file order. The entries of a list count from 1, hence k - 1.
std::vector<column_description> describe(const ShapeFileMetaData& m, const std::vector<int>* only) {
  std::vector<column_description> out;
  auto add = [&](int i) {
    const ShapeColumnDef& def = m.columns[i];
    column_description d;
    std::snprintf(d.name, sizeof d.name, "%.10s", def.name);
    d.type = shp_type_code(def.type, def.width, def.decimals);
    d.width = def.width;
    // strchr also finds the terminating zero of its string, so a zero type letter needs the second
    // test to be kept out.
    if (std::strchr("NnFf", def.type) && def.type) d.decimals = def.decimals;
    out.push_back(d);
  };
  if (only) {
    for (int k : *only) add(k - 1);
  } else {
    for (int i = 0; i < m.nColumns; ++i) add(i);
  }
  return out;
}

// Maps the dispatch's calls onto the shp_ functions and holds no state itself. Apart from
// load_begin, the load methods drop their layer argument, as the functions behind them take none.
struct shape_file_layer_driver : layer_driver {
  int source_exists(const char* source, const char*) override { return shp_source_exists(source); }
  int has_feature_type(const char* source, const char*, int code, const char*) override {
    return shp_has_feature_type(source, code);
  }
  void init() override { shp_init(); }
  void term() override { shp_term(); }
  int query_check(const char* source, const char* expression) override {
    return shape_query_check(source, expression);
  }
  int columns(const layer_record& l, std::vector<column_description>& out) override { return shp_columns(l, out); }
  int feature_shape(const layer_record& l, int f, shape_ptr& out) override { return shp_feature_shape(l, f, out); }
  int extent(layer_record& l, layer_extent& out) override { return shp_extent(l, out); }
  int open(layer_record& l, const std::vector<std::string>& cols, int& handle) override {
    return shp_open(l, cols, handle);
  }
  int close(int h) override { return shp_close(h); }
  int cursor_columns(int h, std::vector<column_description>& out) override { return shp_cursor_columns(h, out); }
  int set_window(int h, const double* box) override { return shp_set_window(h, box); }
  int first_near(int h, double x, double y, double d, int& f) override { return shp_first_near(h, x, y, d, f); }
  int first_update(int h, int& f) override { return shp_first_update(h, f); }
  int first(int h, int& f) override { return shp_first(h, f); }
  int next(int h, int& f) override { return shp_next(h, f); }
  int shape(int h, shape_ptr& out) override { return shp_shape(h, out); }
  int value(int h, const char* col, layer_value& out) override { return shp_value(h, col, out); }
  int put_value(int h, const char* col, double number, const char* text) override {
    return shp_put_value(h, col, number, text);
  }
  int load_begin(const layer_record& l, int attributes) override { return shp_load_begin(l, attributes); }
  int load_end(const layer_record&) override { return shp_load_end(); }
  int load_map(const layer_record&, int table, const std::vector<std::string>& old_names,
               const std::vector<std::string>& new_names) override {
    return shp_load_map(table, old_names, new_names);
  }
  int load_attributes(const layer_record&, int table, int rec) override { return shp_load_attributes(table, rec); }
  int load_label(const layer_record&, int file, int rec, int& f) override { return shp_load_label(file, rec, f); }
  int load_arc(const layer_record&, int file, int rec, int& f) override { return shp_load_arc(file, rec, f); }
  int load_polygon(const layer_record&, int pal, int arc, int rec, int& f) override {
    return shp_load_polygon(pal, arc, rec, f);
  }
  int load_arc_record(const layer_record&, const arcrec& arc, int& f) override { return shp_load_arc_record(arc, f); }
  int load_arc_list(const layer_record&, int store, int n, int arc, int& f) override {
    return shp_load_arc_list(store, n, arc, f);
  }
  int load_node(const layer_record&, int table, int arc, int node, int& f) override {
    return shp_load_node(table, arc, node, f);
  }
  int load_tic(const layer_record&, int file, int rec, int& f) override { return shp_load_tic(file, rec, f); }
};

}  // namespace

// A function-local static: one driver for the whole program, built on the first call, so callers
// may keep the reference.
layer_driver& shape_file_driver() {
  static shape_file_layer_driver d;
  return d;
}

int shp_init() {
  shp_term();  // a restart closes what the last start left open
  cursors.start();
  started = true;
  SHPINI();
  return 0;
}

bool shp_started() { return started; }

void shp_term() {
  if (!started) return;
  shp_load_end();
  // Cursors are ended while started is still true, because shp_close refuses with -2 once it is
  // false.
  cursors.end(shp_close);
  started = false;
}

// For N and F the width of 14 is tested first, then the decimals, then the width again. Width 14
// with 3 decimals is a real, width 6 with 2 decimals a double, width 6 without decimals a small
// integer, width 11 an integer, and width 8 falls through to double.
int shp_type_code(char letter, int width, int decimals) {
  switch (letter) {
    // F is dBASE's floating numeric: a number column like N.
    case 'F':
    case 'f':
    case 'N':
    case 'n':
      if (width == 14) return COL_REAL;
      if (decimals > 0) return COL_DOUBLE;
      return width == 6 ? COL_SMALLINT : width == 11 ? COL_INTEGER : COL_DOUBLE;
    case 'C':
    case 'c': return COL_STRING;
    case 'D':
    case 'd': return COL_DATE;
    // Logical columns are read as flags (shp_value); memo columns hold only
    // block numbers into a memo file this driver does not read.
    case 'L':
    case 'l':
    case 'M':
    case 'm': return 0;
    // Any other letter (a type of a later dBASE or of another writer) is
    // read as the text its fields hold.
    default: return COL_STRING;
  }
}

// Gives null for shape types other than the four handled and for empty shapes, so callers must
// test the result. The label point is the middle of the box: a box from (0, 0) to (10, 4) gives
// (5, 2).
shape_ptr shp_layer_shape(const Shape& s) {
  const int t = s.shapeType;
  if (t != SHAPE_TYPE_POINT && t != SHAPE_TYPE_MULTIPOINT && t != SHAPE_TYPE_ARC && t != SHAPE_TYPE_POLYGON)
    return nullptr;
  if (s.nPoints < 1) return nullptr;  // an empty shape has no geometry to test or draw
  auto out = std::make_unique<layer_shape>();
  std::copy(s.box, s.box + 4, out->box);
  out->label[0] = (s.box[0] + s.box[2]) / 2;
  out->label[1] = (s.box[1] + s.box[3]) / 2;
  // Points lie as x, y pairs in one array, so point i starts at element 2 * i, and at(nPoints) is
  // the end of the range.
  const auto at = [&](int i) { return s.points.begin() + 2 * static_cast<ptrdiff_t>(i); };
  if (t != SHAPE_TYPE_POLYGON || s.nParts <= 1) {
    out->type = t == SHAPE_TYPE_ARC ? SHAPE_LINE : t == SHAPE_TYPE_POLYGON ? SHAPE_POLYGON : SHAPE_POINT;
    out->points.assign(at(0), at(s.nPoints));
    out->count = s.nPoints;
    return out;
  }
  // Rings after the first are each followed by a return to the first point.
  // Part starts are kept within the points, in order.
  std::vector<int> starts(static_cast<size_t>(s.nParts) + 1);
  // Each start is held between the previous start and nPoints, which keeps the copies below within
  // the array. Starts 0, 5, 3 with 8 points become 0, 5, 5, and with the end 8 the second ring is
  // simply empty.
  for (int p = 0; p < s.nParts; ++p)
    starts[static_cast<size_t>(p)] = std::clamp(s.parts[static_cast<size_t>(p)], p ? starts[p - 1] : 0, s.nPoints);
  starts.back() = s.nPoints;
  out->type = SHAPE_DONUT;
  // The number of points in the first ring, which is also the index where the next ring begins.
  out->ring_start = starts[1];
  // One return point is added for each ring after the first. Rings of 5 and 4 points give 9 + 1 =
  // 10 points, 20 numbers, with ring_start 5.
  out->points.reserve(2 * (static_cast<size_t>(s.nPoints) + static_cast<size_t>(s.nParts) - 1));
  out->points.assign(at(0), at(starts[1]));
  for (size_t p = 1; p + 1 < starts.size(); ++p) {
    out->points.insert(out->points.end(), at(starts[p]), at(starts[p + 1]));
    out->points.insert(out->points.end(), {s.points[0], s.points[1]});
  }
  out->count = static_cast<int32_t>(out->points.size() / 2);
  return out;
}

void shp_error(int code) {
  // The number has to be handed over before nonftlC formats the text, where it fills %1%.
  mesintC(code);
  std::string text = "SHAPE Error(%1%) ";
  text += ShapeIO_Message(code);
  nonftlC(text.c_str(), 0);
}

int shp_source_exists(const char* name) {
  if (!started) return -2;
  return ShapeFile_Exists(name, 0) ? 1 : 0;
}

// A file that cannot be opened counts as lacking the feature type and gives 0, not an error.
// Multipoint files answer to the same code as point files.
int shp_has_feature_type(const char* name, int feature_type) {
  if (!started) return -2;
  file_ptr f(ShapeFile_Open(name, 1));
  if (!f) return 0;
  ShapeFileMetaData m;
  ShapeFile_MetaData(f.get(), m);
  const int t = m.shapeType;
  switch (feature_type) {
    case 1: return t == SHAPE_TYPE_POINT || t == SHAPE_TYPE_MULTIPOINT ? 1 : 0;
    case 2: return t == SHAPE_TYPE_ARC ? 1 : 0;
    case 3: return t == SHAPE_TYPE_POLYGON ? 1 : 0;
    default: return 0;
  }
}

int shp_open(layer_record& layer, const std::vector<std::string>& columns, int& handle) {
  return new_cursor(layer.source, &layer, columns, handle);
}

int shp_open_file(const char* name, int& handle) { return new_cursor(name ? name : "", nullptr, {}, handle); }

int shp_close(int handle) {
  shp_cursor* c = nullptr;
  if (int rc = check(handle, c)) return rc;
  // The bit set is known to the cursor only by number, so destroying the cursor would not free it;
  // it must be released while the number is still at hand.
  release_scan_bitmap(*c);
  cursors.drop(handle);  // buffer, file, shapes and lists go with it
  return 0;
}

int shp_cursor_columns(int handle, std::vector<column_description>& out) {
  shp_cursor* c = nullptr;
  out.clear();
  if (int rc = check(handle, c)) return rc;
  out = describe(c->meta, &c->columns);
  return 0;
}

// Works without the started check. A 0 can mean that there is no such column, or that it is a
// logical or memo column, which shp_type_code also gives as 0.
int shp_column_type(int handle, const char* column) {
  shp_cursor* c = cursor_of(handle);
  if (!c) return -3;
  const int i = find_column(c->meta, column);
  return i < 0 ? 0 : shp_type_code(c->meta.columns[i].type, c->meta.columns[i].width, c->meta.columns[i].decimals);
}

// The window is not used and does not narrow the scan. The call only fills in the layer's extent
// from the file header if it is not yet known; when the file cannot be opened it still returns 0,
// and a later call tries again.
int shp_set_window(int handle, const double*) {
  shp_cursor* c = nullptr;
  if (int rc = check(handle, c)) return rc;
  if (c->layer && !c->layer->extent_known) {
    file_ptr f(ShapeFile_Open(c->source.c_str(), 1));
    if (f) {
      ShapeFileMetaData m;
      ShapeFile_MetaData(f.get(), m);
      std::copy(m.box, m.box + 4, c->layer->extent);
      c->layer->extent_known = 1;
    }
  }
  return 0;
}

int shp_first_near(int handle, double x, double y, double distance, int& feature) {
  return scan_first_near<shp_cursor>(handle, x, y, distance, feature, check, start_scan);
}

int shp_first(int handle, int& feature) { return start_scan(handle, false, feature); }
int shp_first_update(int handle, int& feature) { return start_scan(handle, true, feature); }

// The record count is the one taken when the cursor was opened, so records added to the file
// afterwards are not visited.
int shp_next(int handle, int& feature) {
  return scan_next<shp_cursor>(
      handle, feature, check, [](const shp_cursor& c) { return c.meta.nShapes; }, position);
}

// Converts the buffer that position() filled, without reading the file again. -22 means the
// current record has no usable geometry; the cursor stays positioned and the scan can go on.
int shp_shape(int handle, shape_ptr& out) {
  shp_cursor* c = nullptr;
  if (int rc = check(handle, c)) return rc;
  if (!c->positioned) return -14;
  out = shp_layer_shape(*c->shape);
  return out ? 0 : -22;
}

// Returns 1 when the file has no such column, leaving out untouched. Text and date results point
// into the cursor, so they must be copied before the next value is read or the cursor is closed.
int shp_value(int handle, const char* column, layer_value& out) {
  shp_cursor* c = nullptr;
  if (int rc = check(handle, c)) return rc;
  if (!c->positioned) return -14;
  const int i = find_column(c->meta, column);
  if (i < 0) return 1;
  if (int code = ShapeAttribute_GetColumn(c->shape.get(), i + 1, c->value)) {
    shp_error(code);
    return -15;
  }
  const ShapeColumnDef& def = c->meta.columns[i];
  out = layer_value{};
  out.type = shp_type_code(def.type, def.width, def.decimals);
  const ShapeValue& v = c->value;
  // Handled ahead of the switch because logical columns have type code 0, which the switch passes
  // over without a value.
  if (def.type == 'L' || def.type == 'l') {
    // A logical column gives 1 for true, 0 for false and for no value
    // ('?' or blank); any other letter is no logical value.
    const char t = v.nil ? '?' : v.text[0];
    if (t != '\0' && std::strchr("TtYy", t)) {
      out.number = 1;
    } else if (t != '\0' && !std::strchr("FfNn? ", t)) {
      shp_error(25);
      return -15;
    }
    return 0;
  }
  switch (out.type) {
    case COL_STRING:
      out.text = v.text;
      out.length = static_cast<int>(strnlen(v.text, sizeof v.text));
      break;
    case COL_BLOB:
    case 0: break;
    case COL_DATE:
      // The number yyyymmdd (0 for no date) and its broken-down form; a
      // stored text that is no calendar date is refused like a bad logical.
      if (v.nil == 2) {
        shp_error(25);
        return -15;
      }
      // 4 July 1998 becomes 1998 * 10000 + 7 * 100 + 4 = 19980704.
      out.number = v.nil ? 0 : v.date.year * 10000.0 + v.date.month * 100 + v.date.day;
      c->date = lyr_date(out.number);
      out.date = &c->date;
      break;
    default: out.number = v.nil ? 0 : v.number; break;
  }
  return 0;
}

// Needs a cursor positioned by a scan that shp_first_update started; otherwise -14. The loop does
// not stop at the first match, so all columns of that name are written, and a name that matches
// none gives 0.
int shp_put_value(int handle, const char* column, double number, const char* text) {
  shp_cursor* c = nullptr;
  if (int rc = check(handle, c)) return rc;
  if (!c->positioned || !c->update) return -14;
  for (int i = 0; i < c->meta.nColumns; ++i) {
    const ShapeColumnDef& def = c->meta.columns[i];
    if (strcasecmp(def.name, column ? column : "") != 0) continue;
    ShapeValue v;
    // The present value is read first, so for column types the switch does not change, the same
    // value is put back.
    if (int code = ShapeAttribute_GetColumn(c->shape.get(), i + 1, v)) {
      shp_error(code);
      return -10;
    }
    switch (shp_type_code(def.type, def.width, def.decimals)) {
      case COL_SMALLINT:
      case COL_INTEGER:
      case COL_REAL:
      case COL_DOUBLE:
        v.number = number;
        v.nil = 0;
        break;
      case COL_STRING:
        // Only text columns take a text: a column of another letter is read
        // as text but its fields are not ours to write.
        if (def.type != 'C' && def.type != 'c') break;
        // A text is cut at 255 characters, and a null one is stored as empty.
        std::snprintf(v.text, sizeof v.text, "%.255s", text ? text : "");
        v.nil = 0;
        break;
      case COL_DATE: {
        // Takes yyyymmdd apart: 19980704 / 10000 = 1998, 199807 % 100 = 7 and 19980704 % 100 = 4.
        const long n = static_cast<long>(number);
        v.date.year = static_cast<int16_t>(n / 10000);
        v.date.month = static_cast<uint8_t>(n / 100 % 100);
        v.date.day = static_cast<uint8_t>(n % 100);
        v.nil = 0;
        break;
      }
      default: break;
    }
    if (int code = ShapeAttribute_SetColumn(c->shape.get(), i + 1, v)) {
      shp_error(code);
      return -10;
    }
  }
  return 0;
}

// Opens the file for this one call and needs no cursor. Here -3 means a record number outside 1 to
// nShapes, and -22 a record without usable geometry.
int shp_feature_shape(const layer_record& layer, int feature, shape_ptr& out) {
  if (!started) return -2;
  file_ptr f(ShapeFile_Open(layer.source, 1));
  if (!f) return -4;
  ShapeFileMetaData m;
  ShapeFile_MetaData(f.get(), m);
  if (feature < 1 || feature > m.nShapes) return -3;
  buffer_ptr b(Shape_Allocate(f.get(), 1, 1));
  if (!b) return -23;
  if (int rc = read_layer_shape(f.get(), b.get(), feature, out)) return rc;
  return out ? 0 : -22;
}

int shp_extent(layer_record& layer, layer_extent& out) {
  if (!started) return -2;
  out = layer_extent{};
  // With no search, filter or query the box in the file header answers without a scan. If the file
  // cannot be opened, out stays as initialised and the result is still 0.
  if (layer.search_method == 0 && layer.filter_method == 0 && layer.query[0] == '\0') {
    file_ptr f(ShapeFile_Open(layer.source, 1));
    if (f) {
      ShapeFileMetaData m;
      ShapeFile_MetaData(f.get(), m);
      std::copy(m.box, m.box + 4, out.v);
    }
    return 0;
  }
  return scanned_extent(shape_file_driver(), layer, out, false);
}

int shp_source_columns(const char* name, std::vector<column_description>& out) {
  out.clear();
  const std::string source = name ? name : "";
  // open_source gives -13 both for a file that will not open and for a bad table. This trial open,
  // closed again at once, sorts out the first case so that it counts as no columns.
  if (!file_ptr(ShapeFile_Open(source.c_str(), 1))) return 0;  // no file: no columns
  file_ptr f;
  ShapeFileMetaData m;
  if (int rc = open_source(source, f, m)) return rc;
  out = describe(m, nullptr);
  return 0;
}

int shp_columns(const layer_record& layer, std::vector<column_description>& out) {
  if (!started) return -2;
  return shp_source_columns(layer.source, out);
}

int shp_list_columns(const char* name) {
  if (!started) return -2;
  std::vector<column_description> cols;
  if (shp_source_columns(name, cols) != 0) return -13;
  lyr_print_columns(cols);
  return 0;
}

int shp_describe(const char* name, std::string& out) {
  if (!started) return -2;
  file_ptr f(ShapeFile_Exists(name, 0) ? ShapeFile_Open(name, 1) : nullptr);
  if (!f) return 1;
  ShapeFileMetaData m;
  ShapeFile_MetaData(f.get(), m);
  // Each feature class has its fixed place among the eight characters, so summaries line up: an
  // arc file gives "-slr---- 2D", a polygon file "----PD-- 2D".
  char kinds[9] = "--------";
  switch (m.shapeType) {
    case SHAPE_TYPE_POINT: kinds[0] = 'p'; break;
    case SHAPE_TYPE_ARC: kinds[1] = 's', kinds[2] = 'l', kinds[3] = 'r'; break;
    case SHAPE_TYPE_POLYGON: kinds[4] = 'P', kinds[5] = 'D'; break;
    case SHAPE_TYPE_MULTIPOINT: kinds[6] = 'C'; break;
    default: break;
  }
  char line[31];
  // The two texts fill %1% and %2% in the order they are handed over.
  meschrC(kinds, 0);
  meschrC("2D", 0);
  messubC("%1% %2%", line, sizeof line);
  out = line;
  return 0;
}

// a supplies the shape in its buffer, b the search and filter to test it against. A stopped driver
// or an unknown handle gives 1, so nothing is held back then, while an empty shape gives 0 as it
// does in shp_select.
int shp_passes_search(int a, int b) {
  shp_cursor* ca = cursor_of(a);
  shp_cursor* cb = cursor_of(b);
  if (!started || !ca || !cb || (!cb->search && !cb->filter)) return 1;
  shape_ptr s = shp_layer_shape(*ca->shape);
  if (!s) return 0;
  const layer_record* l = cb->layer;
  const int search_method = l ? l->search_method : 0;
  if (cb->search && !shape_relation(*cb->search, *s, search_method, 0.0, 1)) return 0;
  if (cb->filter) return shape_relation(*cb->filter, *s, l ? l->filter_method : 0, 0.0, l ? l->filter_sense : 1);
  return 1;
}

// Blank-padded entries.

int SHP_EXISTS_F(const char* name, int length, int& result) {
  result = shp_source_exists(f772c(name, length).c_str());
  return result;
}

void SHP_SOURCE_COLUMNS_F(const char* name, int length, const int& capacity, int& count, int* types, int* widths,
                          char* names, int element, int& status) {
  std::vector<column_description> cols;
  status = shp_source_columns(f772c(name, length).c_str(), cols);
  count = 0;
  if (status != 0) return;
  for (const column_description& d : cols) {
    // Columns beyond the capacity are dropped with status still 0, so a count equal to capacity
    // may mean that there are more.
    if (count >= capacity) break;
    types[count] = d.type;
    widths[count] = d.width;
    // names is one block of fixed-width entries: with element 16 the third name starts at
    // character 32.
    c2f77(d.name, names + static_cast<ptrdiff_t>(count) * element, element);
    ++count;
  }
}

void SHP_OPEN_FILE_F(const char* name, int length, int& handle, int& status) {
  status = shp_open_file(f772c(name, length).c_str(), handle);
}

void SHP_CLOSE_F(const int& handle, int& status) { status = shp_close(handle); }

void SHP_COLUMN_TYPE_F(const int& handle, const char* column, int length, int& type) {
  type = shp_column_type(handle, f772c(column, std::min(length, 128)).c_str());
}

void SHP_FIRST_F(const int& handle, int& feature, int& status) { status = shp_first(handle, feature); }
void SHP_NEXT_F(const int& handle, int& feature, int& status) { status = shp_next(handle, feature); }

void SHP_VALUE_F(const int& handle, const char* column, int length, int& type, double& number, char* text,
                 int textlen, int& textlen_out, int& status) {
  layer_value v;
  // type and number are set from v even when the call fails, but text is written only for a string
  // column read with status 0.
  status = shp_value(handle, f772c(column, length).c_str(), v);
  type = v.type;
  number = v.number;
  textlen_out = 0;
  if (status != 0) return;
  if (v.type == COL_STRING) {
    c2f77(std::string_view(v.text ? v.text : "", static_cast<size_t>(v.length)), text, textlen);
    // The length is that of the copied part: a value of 40 characters in a buffer of 30 gives 30.
    textlen_out = std::min(v.length, textlen);
  }
}

void SHP_PASSES_SEARCH_F(const int& a, const int& b, int& result) { result = shp_passes_search(a, b); }

void SHP_DESCRIBE_F(const char* name, int namelen, char* text, int length, int& status) {
  std::string out;
  status = shp_describe(f772c(name, namelen).c_str(), out);
  // On any other status the caller's text is left as it was.
  if (status == 0) c2f77(out, text, length);
}
