// The coverage layer driver. Cursors select the features of one feature
// class of a coverage by the layer's query, spatial search and spatial
// filter (or by a point), and hand out their shapes and attribute values.
#include "layers/coverage_driver.h"

#include <strings.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "host/placeholders.h"
#include "layers/file_cursors.h"
#include "vkbase/bitsets.h"
#include "vkbase/feature_classes.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"
#include "vkfeat/annotation_links.h"
#include "vkfeat/coverage.h"
#include "vkfeat/expressions.h"
#include "vkfeat/feature_names.h"
#include "vkfeat/line_portions.h"
#include "vkfeat/polygons.h"
#include "vkfeat/tables.h"

namespace {

// Runs cursors over the features of a coverage and answers single questions about its columns,
// extent and shapes. Opening a cursor opens the class's feature file and attribute table; starting
// a scan turns the layer's query and shapes into a bitmap of record numbers, and each later step
// moves to the next selected record. Shapes and values are then read for that current record. The
// cursor table and the started flag are shared by all calls, so cov_init has to run before any
// cursor is opened.
enum : int { CLS_POINT = 1, CLS_LINE = 2, CLS_POLYGON = 3, CLS_NODE = 4, CLS_TIC = 5, CLS_ANNO = 6,
             CLS_SECTION = 7, CLS_ROUTE = 8, CLS_LINK = 9, CLS_REGION = 11 };

// Item names travel to and from the table routines as fixed fields of this width, padded with
// blanks.
constexpr int kItemName = 16;
constexpr int kTextBuffer = 328;

struct cov_item {
  char name[kItemName + 1] = {};
  int32_t def[4] = {};  // first byte, width, item type, decimals
};

// The files of one feature class, open for a cursor or a single read.
struct class_files {
  // The feature file; 0 or less means not open. Nodes, sections and routes use the arc file here,
  // as lines do.
  int primary = -1;
  // The arc file that polygon rings are assembled from; opened for polygons and regions.
  int secondary = -1;
  // The attribute table. It may be missing while the feature file is open: shapes can then be
  // read, but no values.
  int table = -1;
  // The highest record number a scan will visit.
  int count = 0;
  // 1 when the table is open for reading, 2 when it is open for writing; cov_put_value stores a
  // record only in mode 2.
  int table_mode = 1;
};

// The selection and position (bitmap, scan_all, positioned, current) come from scan_cursor; this
// type adds what is needed to read a coverage. items holds just the columns asked for at open, so
// other columns of the table cannot be read through the cursor.
struct cov_cursor : scan_cursor {
  std::vector<cov_item> items;
  class_files files;
  int feature_type = 0;
  char subclass[128] = {};
  char text[kTextBuffer + 1] = {};
  std::string cover;  // the coverage of the cursor
};

// Set by cov_init and cleared by cov_term; while it is false, cursor operations that go through
// check answer -2.
bool started = false;
cursor_table<cov_cursor> cursors;

cov_cursor* cursor_of(int handle) { return cursors.at(handle); }

// The started check, then the handle check: 0 and the cursor, or the code.
int check(int handle, cov_cursor*& c) {
  if (!started) return -2;
  c = cursor_of(handle);
  return c ? 0 : -3;
}

// Polygon scans begin at record 2, so record 1 is never handed out, and cov_feature_shape refuses
// it with -3.
int first_record(int cls) { return cls == CLS_POLYGON ? 2 : 1; }

void cov_error(int code) {
  // The code is handed over first because the message text picks it up as %1%.
  mesintC(code);
  nonftlC("COVER Error(%1%) ", 0);
}

int open_table(const std::string& cover, int cls, const char* subclass, int mode) {
  int st = 0;
  const int t = tavoatC(cover.c_str(), cls, subclass, mode, &st);
  // A bad status and an unusable channel both become -1, so callers need only test for a value
  // above 0.
  return st == 0 && t > 0 ? t : -1;
}

void cov_open_files(const std::string& cover, int cls, const char* subclass, class_files& f) {
  f = class_files{};
  const char* c = cover.c_str();
  switch (cls) {
    case CLS_POINT: f.primary = labopnC(c, 1, 1); break;
    case CLS_LINE:
    case CLS_NODE:
    case CLS_SECTION:
    case CLS_ROUTE: f.primary = arcopnC(c, 1, 1); break;
    case CLS_POLYGON: f.primary = palopnC(c, 1, 1); break;
    case CLS_REGION: {
      char name[256];
      // A region subclass has a polygon file of its own, whose name is built from the coverage and
      // the subclass, but its rings use the coverage's common arc file.
      fnameC(c, subclass, name, sizeof name, 90);
      f.primary = palopnC(name, 1, 3);
      break;
    }
    case CLS_TIC: f.primary = ticopnC(c, 1, 1); break;
    case CLS_ANNO: f.primary = annopnC(c, subclass, 1, 1); break;
    case CLS_LINK: f.primary = lnkopnC(c, 1, 1); break;
    // An unknown class leaves everything closed and the count 0, so a cursor on it finds no
    // records.
    default: return;
  }
  // The table is not opened without the feature file; cov_close_files relies on this and closes
  // the table only when primary is open.
  if (f.primary <= 0) return;
  if (cls == CLS_POLYGON || cls == CLS_REGION) f.secondary = arcopnC(c, 1, 1);
  f.table = open_table(cover, cls, subclass, 1);
  switch (cls) {
    case CLS_POINT: f.count = labrecC(f.primary); break;
    case CLS_LINE: f.count = arcrecC(f.primary); break;
    case CLS_POLYGON:
    case CLS_REGION: f.count = palrecC(f.primary); break;
    case CLS_TIC: f.count = ticrecC(f.primary); break;
    case CLS_ANNO: f.count = annrecC(f.primary); break;
    case CLS_LINK: f.count = lnkrecC(f.primary); break;
    // These classes take their count from the table, so without a table a scan of them ends at
    // once.
    default: f.count = f.table > 0 ? tavinfC(f.table, 6) : 0; break;  // nodes, sections, routes
  }
}

void cov_close_files(int cls, class_files& f) {
  if (f.primary > 0) {
    switch (cls) {
      case CLS_POINT: labclsC(f.primary); break;
      case CLS_POLYGON:
      case CLS_REGION:
        palclsC(f.primary);
        if (f.secondary > 0) arcclsC(f.secondary);
        break;
      case CLS_TIC: ticclsC(f.primary); break;
      case CLS_ANNO: annclsC(f.primary); break;
      case CLS_LINK: lnkclsC(f.primary); break;
      // Lines, nodes, sections and routes all hold an arc file.
      default: arcclsC(f.primary); break;
    }
    if (f.table > 0) tavclsC(f.table);
  }
  // Resetting the channels makes a second close of the same files do nothing.
  f = class_files{};
}

void set_label(layer_shape& s) {
  // The label point is the middle of the box, so the box has to be filled first: 0, 0, 10, 4 gives
  // 5, 2.
  s.label[0] = (s.box[0] + s.box[2]) / 2;
  s.label[1] = (s.box[1] + s.box[3]) / 2;
}

// i and j count points, not doubles. The comparison is exact, which suits ring ends copied from
// the same stored vertex.
bool same(const std::vector<double>& p, size_t i, size_t j) {
  return p[2 * i] == p[2 * j] && p[2 * i + 1] == p[2 * j + 1];
}

void append_first(std::vector<double>& pts) {
  pts.push_back(pts[0]);
  pts.push_back(pts[1]);
}

// The polygon's rings as one path: outer ring, then each island followed
// by a return to the first point.
shape_ptr polygon_shape(int fid, int pal_file, int arc_file) {
  // One record buffer serves every call, so two polygons cannot be assembled at the same time.
  static auto pal = std::make_unique<palrec>();
  auto s = std::make_unique<layer_shape>();
  s->type = SHAPE_POLYGON;
  // An unreadable polygon gives a shape without points, not null.
  if (palrdrC(pal_file, fid, pal.get()) != 0) return s;
  std::copy(pal->box, pal->box + 4, s->box);
  std::vector<double> pts;
  pts.reserve(200);
  arcrec arc;
  bool first_arc = true, separator_seen = false;
  int outer = 0;
  // The arc count is kept in n because pal is refilled while the loop runs.
  const int n = pal->narcs;
  for (int i = 0; i < n; ++i) {
    // The arc list comes in blocks of PAL_BLOCK entries. The first came with the record; each
    // further one is read when i reaches its start, and its position is passed counting from 1.
    if (i >= PAL_BLOCK && i % PAL_BLOCK == 0 && palrdmC(pal_file, i + 1, pal.get()) != 0)
      fatalC("Error in reading PAL", 0);
    // Each entry takes three numbers, the first being the arc number. Its sign gives the
    // direction, and 0 separates one ring from the next.
    const int a = pal->arcs[3 * (i % PAL_BLOCK)];
    if (a != 0) {
      if (arcrdrC(arc_file, std::abs(a), &arc) != 0) fatalC("Error in reading ARC", 0);
      // An arc with the same polygon on both sides is not part of the boundary and would add a
      // spur to the ring.
      if (arc.lpoly == arc.rpoly) continue;
      const int np = arc.npts;
      if (pts.capacity() < pts.size() + 2 * static_cast<size_t>(np))
        pts.reserve(pts.size() + 2 * (static_cast<size_t>(np) + 100));
      // Arcs in a ring meet end to start, so every arc after the first skips its first vertex,
      // which is already the last point of the path.
      for (int k = first_arc ? 0 : 1; k < np; ++k) {
        // A negative arc is walked backwards: with 4 vertices, k = 1 takes vertex 2.
        const int v = a > 0 ? k : np - 1 - k;
        pts.push_back(arc.xy[2 * static_cast<size_t>(v)]);
        pts.push_back(arc.xy[2 * static_cast<size_t>(v) + 1]);
      }
      first_arc = false;
      continue;
    }
    // A separator met after an earlier one ends an island, so the path returns to the first point
    // of the outer ring before the next island starts.
    if (!pts.empty() && separator_seen && !same(pts, pts.size() / 2 - 1, 0)) append_first(pts);
    // The first separator ends the outer ring, and its number of points becomes ring_start. An
    // outer ring of 5 points and one island of 4 give outer = 5 and, with the closing return, 10
    // points in all.
    if (!separator_seen) outer = static_cast<int>(pts.size() / 2);
    separator_seen = true;
    first_arc = true;
  }
  if (!pts.empty() && !same(pts, pts.size() / 2 - 1, 0)) append_first(pts);
  // Without a separator, or with no points before the first one, the path is a single ring and
  // stays a plain polygon.
  s->type = separator_seen && outer > 0 ? SHAPE_DONUT : SHAPE_POLYGON;
  s->ring_start = s->type == SHAPE_DONUT ? outer : 0;
  pts.shrink_to_fit();
  s->count = static_cast<int32_t>(pts.size() / 2);
  s->points = std::move(pts);
  return s;
}

// The shape of feature `fid` of a feature class, or none.
shape_ptr cov_build_shape(int cls, int fid, int primary, int secondary) {
  shape_ptr s;
  if (cls == CLS_POINT) {
    labrec lab;
    if (labrdrC(primary, fid, &lab) != 0) return nullptr;
    s = std::make_unique<layer_shape>();
    s->type = SHAPE_POINT;
    s->count = 1;
    s->points = {lab.x, lab.y};
    shape_bounds(*s);
  } else if (cls == CLS_LINE) {
    arcrec arc;
    if (arcrdrC(primary, fid, &arc) != 0) return nullptr;
    s = std::make_unique<layer_shape>();
    s->type = SHAPE_LINE;
    s->count = arc.npts;
    s->points = arc.xy;
    shape_bounds(*s);
  } else if (cls == CLS_POLYGON) {
    s = polygon_shape(fid, primary, secondary);
  } else {
    // The other classes, regions among them, have no shape here. cov_shape reports that as -22,
    // and spatial selections leave their records out.
    return nullptr;
  }
  // By now the box is filled: shape_bounds works it out for points and lines, and a polygon brings
  // it from its own record.
  set_label(*s);
  return s;
}

// The table of a cursor marked for update is opened for writing, so that
// changed values can be written back.
void open_for_update(cov_cursor& c) {
  if (c.files.table <= 0 || c.files.table_mode == 2) return;
  // The read channel is closed before the table is opened for writing. If writing is refused, the
  // table is opened for reading again, so values can still be fetched and only cov_put_value
  // fails.
  tavclsC(c.files.table);
  c.files.table = open_table(c.cover, c.feature_type, c.subclass, 2);
  c.files.table_mode = 2;
  if (c.files.table <= 0) {
    c.files.table = open_table(c.cover, c.feature_type, c.subclass, 1);
    c.files.table_mode = 1;
  }
}

// Builds the set of records a scan will visit. scan_all = 1 means every record from the first;
// otherwise the bitmap holds the selected record numbers. The result is 0, even when nothing was
// selected, or -28 when a search or filter shape cannot be obtained.
int cov_select(cov_cursor& c, bool update) {
  // A restart drops the old selection and position first, so nothing of the last scan shows
  // through.
  release_scan_bitmap(c);
  c.positioned = 0;
  c.scan_all = 1;
  if (update) {
    c.update = 1;
    open_for_update(c);
  }
  // A cursor from cov_open_source has no layer, hence no selection, and visits every record.
  if (!c.layer) return 0;
  const int first = first_record(c.feature_type), count = c.files.count;
  int status = 0;
  if (c.point_mode) {
    // The point becomes a square reaching the distance to each side: point 10, 20 with distance 2
    // gives 8, 18 to 12, 22. This selection replaces the layer's query and shapes.
    const double corners[4] = {c.point[0] - c.point[2], c.point[1] - c.point[2], c.point[0] + c.point[2],
                               c.point[1] + c.point[2]};
    shape_ptr box = shape_make(4, 2, corners);
    BITCRE(c.bitmap, status);
    c.scan_all = 0;
    // Without a box the bitmap stays empty and the scan finds nothing.
    if (!box) return 0;
    for (int r = first; r <= count; ++r) {
      shape_ptr f = cov_build_shape(c.feature_type, r, c.files.primary, c.files.secondary);
      if (f && shape_relation(*box, *f, 7, 0.0, 1)) BITSET(c.bitmap, r, 1);
    }
    return 0;
  }
  const layer_record& l = *c.layer;
  shape_ptr search, filter;
  if (!lyr_scan_shape(l.search_feature, l.search_layer, l.search_shape.get(), search) ||
      !lyr_scan_shape(l.filter_feature, l.filter_layer, l.filter_shape.get(), filter))
    return -28;
  bool queried = false;
  if (l.query[0] != '\0') {
    BITCRE(c.bitmap, status);
    // The query runs from record 1, so it may mark polygon record 1 as well; the scan still starts
    // at first_record and passes it by.
    if (c.files.table > 0 && tavresC(c.files.table, l.query, 1, count, c.bitmap) == 0) {
      queried = true;
      c.scan_all = 0;
    } else {
      release_scan_bitmap(c);  // a query the table cannot answer is dropped
    }
  }
  if (search || filter) {
    // Without an answered query no bitmap exists yet, whether there was no query or it was
    // dropped, so an empty one is made.
    if (!queried) BITCRE(c.bitmap, status);
    for (int r = first; r <= count; ++r) {
      if (queried) {
        if (!BITGET(c.bitmap, r)) continue;
        // The query's mark is removed before the shape tests and set again only when they pass, so
        // each continue below drops the record.
        BITSET(c.bitmap, r, 0);
      }
      shape_ptr f = cov_build_shape(c.feature_type, r, c.files.primary, c.files.secondary);
      if (!f) continue;
      if (search && !shape_relation(*search, *f, l.search_method, l.search_distance, 1)) continue;
      // With no filter, passing the search is enough. filter_sense goes to the filter's test
      // alone; the search uses 1 in that place.
      if (!filter || shape_relation(*filter, *f, l.filter_method, l.filter_distance, l.filter_sense))
        BITSET(c.bitmap, r, 1);
    }
    c.scan_all = 0;
  }
  return 0;
}

// Position on record `from` or the first selected record after it.
int position(cov_cursor& c, int from, int& feature) {
  // With scan_all the wanted record is taken as it is; otherwise BITNXT finds the next marked one.
  // Running past the last record returns 1, the end of the scan, and leaves the current record
  // unchanged.
  const int n = c.scan_all ? from : BITNXT(c.bitmap, from);
  if (n <= 0 || n > c.files.count) return 1;
  c.positioned = 1;
  c.current = n;
  feature = n;
  return 0;
}

int start_scan(int handle, bool update, int& feature) {
  cov_cursor* c = nullptr;
  if (int rc = check(handle, c)) return rc;
  // The selection is rebuilt at every start, so changes made to the layer since the last scan take
  // effect here.
  if (int rc = cov_select(*c, update)) return rc;
  return position(*c, first_record(c->feature_type), feature);
}

int new_cursor(std::unique_ptr<cov_cursor> c, int& handle) {
  if (cursors.add(c, handle) == 0) return 0;
  // A cursor the table does not accept still owns open files, and no handle exists to close them
  // by later.
  cov_close_files(c->feature_type, c->files);
  return -12;
}

// The item names of an open table, trailing blanks cut.
std::vector<std::string> item_names(int table) {
  const int n = tavinfC(table, 4);
  // n names of 16 characters lie side by side without terminators, so name i starts at i * 16. A
  // negative item count is taken as 0.
  std::vector<char> names(static_cast<size_t>(std::max(n, 0)) * kItemName + 1, ' ');
  int got = 0, st = 0;
  ITMALL2(table, names.data(), kItemName, n, got, st);
  std::vector<std::string> out;
  // If the list cannot be read, the result is empty.
  for (int i = 0; st == 0 && i < got; ++i) out.push_back(f772c(names.data() + i * kItemName, kItemName));
  return out;
}

void item_definition(int table, const std::string& name, int32_t* def) {
  char field[kItemName];
  // The table routine expects a blank-padded field, not a terminated string.
  c2f77(name, field, kItemName);
  int st = 0;
  ITMEXD(table, field, kItemName, def, st);
}

tavitm as_tavitm(const cov_item& it) {
  tavitm d;
  d.start = it.def[0];
  d.width = it.def[1];
  d.type = it.def[2];
  d.decimals = it.def[3];
  // The output width is set to the stored width.
  d.outwidth = it.def[1];
  return d;
}

const cov_item* find_item(const cov_cursor& c, const char* name) {
  for (const cov_item& it : c.items)
    if (strcasecmp(it.name, name) == 0) return &it;
  return nullptr;
}

// The current record of the attribute table and the item: 0, or the
// result code of a value operation.
int current_row(cov_cursor& c, const char* name, std::vector<char>& row, const cov_item*& item) {
  // 1 means there is no table or the cursor does not carry the item; -3 means the record could not
  // be read. The record is read before the item is looked up.
  if (c.files.table <= 0) return 1;
  // The buffer has room for the longest record, whatever the table's own record length is.
  row.assign(TAV_MAXREC, ' ');
  if (tavgetC(c.files.table, c.current, row.data()) != 0) return -3;
  item = find_item(c, name);
  return item ? 0 : 1;
}

int class_code(const char* class_text, char* subclass, int size) {
  int code = 0;
  // Splits a class text into the class code, which is returned, and the subclass name, which goes
  // to the caller's buffer.
  fc2codC(class_text, code, subclass, size);
  return code;
}

// Adapts the cov_ functions to the layer driver interface. It holds no data, since the state lives
// in the cursor table. The unnamed first argument of source_exists and has_feature_type is
// ignored.
struct coverage_layer_driver : layer_driver {
  int source_exists(const char*, const char* path) override { return cov_source_exists(path); }
  int has_feature_type(const char*, const char* path, int code, const char* subclass) override {
    return cov_has_feature_type(path, code, subclass);
  }
  void init() override { cov_init(); }
  void term() override { cov_term(); }
  int columns(const layer_record& l, std::vector<column_description>& out) override { return cov_columns(l, out); }
  int feature_shape(const layer_record& l, int f, shape_ptr& out) override { return cov_feature_shape(l, f, out); }
  int extent(layer_record& l, layer_extent& out) override { return cov_extent(l, out); }
  int open(layer_record& l, const std::vector<std::string>& items, int& handle) override {
    return cov_open(l, items, handle);
  }
  int close(int h) override { return cov_close(h); }
  int cursor_columns(int h, std::vector<column_description>& out) override { return cov_cursor_columns(h, out); }
  int set_window(int h, const double* box) override { return cov_set_window(h, box); }
  int first_near(int h, double x, double y, double d, int& f) override { return cov_first_near(h, x, y, d, f); }
  int first_update(int h, int& f) override { return cov_first_update(h, f); }
  int first(int h, int& f) override { return cov_first(h, f); }
  int next(int h, int& f) override { return cov_next(h, f); }
  int shape(int h, shape_ptr& out) override { return cov_shape(h, out); }
  int value(int h, const char* item, layer_value& out) override { return cov_value(h, item, out); }
  int put_value(int h, const char* item, double number, const char* text) override {
    return cov_put_value(h, item, number, text);
  }
};

}  // namespace

layer_driver& coverage_driver() {
  static coverage_layer_driver d;
  return d;
}

int cov_init() {
  cov_term();  // a restart closes what the last start left open
  cursors.start();
  started = true;
  return 0;
}

void cov_term() {
  if (!started) return;
  // The cursors are closed while started is still true, because cov_close goes through check and
  // would otherwise return -2 with the files left open.
  cursors.end(cov_close);
  started = false;
}

int cov_source_exists(const char* cover) {
  if (!started) return -2;
  return cexistC(cover) > 0 ? 1 : 0;
}

int cov_has_feature_type(const char* cover, int cls, const char* subclass) {
  if (!started) return -2;
  return cfcexiC(cover, cls, subclass) > 0 ? 1 : 0;
}

int cov_open(layer_record& layer, const std::vector<std::string>& items, int& handle) {
  if (!started) return -2;
  auto c = std::make_unique<cov_cursor>();
  // The cursor keeps a pointer to the layer and reads it again at each scan start, so the layer
  // has to outlive the cursor.
  c->layer = &layer;
  c->cover = layer.source;
  c->feature_type = layer.feature_type;
  std::memcpy(c->subclass, layer.subclass, sizeof c->subclass);
  // Files that fail to open are not an error here: the cursor is still created, and its count of 0
  // ends a scan at once.
  cov_open_files(c->cover, c->feature_type, c->subclass, c->files);
  if (!items.empty() && c->files.table > 0) {
    const std::vector<std::string> names = item_names(c->files.table);
    // The columns keep the order in which they were asked for and take the table's spelling. A
    // name the table does not have is left out without a message.
    for (const std::string& wanted : items)
      for (const std::string& name : names)
        if (strcasecmp(name.c_str(), wanted.c_str()) == 0) {
          cov_item it;
          std::snprintf(it.name, sizeof it.name, "%s", name.c_str());
          item_definition(c->files.table, name, it.def);
          c->items.push_back(it);
        }
  }
  return new_cursor(std::move(c), handle);
}

// Opens a cursor straight on a coverage, with no layer and no items: it visits every record and
// can give shapes, but cov_value answers 1 for any item.
int cov_open_source(const char* cover, const char* class_text, int& handle) {
  if (!started) return -2;
  auto c = std::make_unique<cov_cursor>();
  c->cover = cover ? cover : "";
  c->feature_type = class_code(class_text, c->subclass, sizeof c->subclass);
  cov_open_files(c->cover, c->feature_type, c->subclass, c->files);
  return new_cursor(std::move(c), handle);
}

int cov_close(int handle) {
  cov_cursor* c = nullptr;
  if (int rc = check(handle, c)) return rc;
  release_scan_bitmap(*c);
  cov_close_files(c->feature_type, c->files);
  // Dropped last, since the steps above still use the cursor behind c.
  cursors.drop(handle);
  return 0;
}

int cov_cursor_columns(int handle, std::vector<column_description>& out) {
  cov_cursor* c = nullptr;
  out.clear();
  if (int rc = check(handle, c)) return rc;
  for (const cov_item& it : c->items) {
    column_description d;
    std::snprintf(d.name, sizeof d.name, "%s", it.name);
    d.type = cov_type_code(it.def[2]);
    d.width = it.def[1];
    out.push_back(d);
  }
  return 0;
}

// Returns 0 for an item the cursor does not carry and -3 for a bad handle.
int cov_column_type(int handle, const char* item) {
  cov_cursor* c = cursor_of(handle);
  if (!c) return -3;
  const cov_item* it = find_item(*c, item);
  return it ? cov_type_code(it->def[2]) : 0;
}

int cov_set_window(int handle, const double*) {
  cov_cursor* c = nullptr;
  if (int rc = check(handle, c)) return rc;
  // The box argument is not used. The call makes sure the layer's extent is known, reading the
  // boundary once and keeping it in the layer for later calls.
  if (c->layer && !c->layer->extent_known && bndgetC(c->layer->source, c->layer->extent) == 0)
    c->layer->extent_known = 1;
  return 0;
}

int cov_first_near(int handle, double x, double y, double distance, int& feature) {
  // The shared template receives this driver's check and start_scan, so a point search ends in
  // cov_select as any other scan does.
  return scan_first_near<cov_cursor>(handle, x, y, distance, feature, check, start_scan);
}

int cov_first(int handle, int& feature) { return start_scan(handle, false, feature); }
int cov_first_update(int handle, int& feature) { return start_scan(handle, true, feature); }

int cov_next(int handle, int& feature) {
  return scan_next<cov_cursor>(
      handle, feature, check, [](const cov_cursor& c) { return c.files.count; }, position);
}

int cov_shape(int handle, shape_ptr& out) {
  cov_cursor* c = nullptr;
  if (int rc = check(handle, c)) return rc;
  // There is no current record before a scan has found one.
  if (!c->positioned) return -14;
  out = cov_build_shape(c->feature_type, c->current, c->files.primary, c->files.secondary);
  return out ? 0 : -22;
}

int cov_value(int handle, const char* item, layer_value& out) {
  cov_cursor* c = nullptr;
  if (int rc = check(handle, c)) return rc;
  if (!c->positioned) return -14;
  std::vector<char> row;
  const cov_item* it = nullptr;
  if (int rc = current_row(*c, item, row, it)) return rc;
  const tavitm def = as_tavitm(*it);
  double number = 0;
  // Decoding fills either number or the cursor's text buffer, and the switch below picks the one
  // that fits the column type.
  const int st = tavdecC(row.data(), static_cast<int>(row.size()), &def, &number, c->text, sizeof c->text);
  if (st != 0) {
    cov_error(st);
    return -15;
  }
  out = layer_value{};
  out.type = cov_type_code(def.type);
  switch (out.type) {
    case COL_STRING:
      out.text = c->text;
      out.length = static_cast<int>(std::strlen(c->text));
      break;
    case COL_DATE: {
      c->date = lyr_date(number);  // the broken-down date the layer callers read
      // out.date points into the cursor, so it holds until the next date is read or the cursor is
      // closed.
      out.date = &c->date;
      out.number = number;
      break;
    }
    // For a blob only the type is reported, without contents.
    case COL_BLOB: break;
    case 0: out.number = 0; break;
    default: out.number = number; break;
  }
  return 0;
}

int cov_put_value(int handle, const char* item, double number, const char* text) {
  cov_cursor* c = nullptr;
  if (int rc = check(handle, c)) return rc;
  // Writing needs a current record and a scan started by cov_first_update, which also reopens the
  // table for writing.
  if (!c->positioned || !c->update) return -14;
  std::vector<char> row;
  const cov_item* it = nullptr;
  if (int rc = current_row(*c, item, row, it)) return rc;
  const tavitm def = as_tavitm(*it);
  // The new value is encoded into the record just read, so the other items go back unchanged.
  int st = tavencC(row.data(), static_cast<int>(row.size()), &def, number, text ? text : "");
  // The changed record is written back; a table that cannot take it fails.
  if (st == 0) st = c->files.table_mode == 2 ? tavputC(c->files.table, c->current, row.data()) : -1;
  if (st != 0) {
    cov_error(st);
    return -15;
  }
  return 0;
}

int cov_feature_shape(const layer_record& layer, int feature, shape_ptr& out) {
  if (!started) return -2;
  // The files are opened and closed within the call, so no cursor is needed or disturbed; for many
  // features a cursor avoids the repeated opening.
  class_files f;
  cov_open_files(layer.source, layer.feature_type, layer.subclass, f);
  if (f.primary <= 0) {
    cov_close_files(layer.feature_type, f);
    return -4;
  }
  // -3 stands for a feature number out of range, -22 for a record without a shape, and -4 above
  // for a class that could not be opened.
  int rc = -3;
  if (feature >= first_record(layer.feature_type) && feature <= f.count) {
    out = cov_build_shape(layer.feature_type, feature, f.primary, f.secondary);
    rc = out ? 0 : -22;
  }
  cov_close_files(layer.feature_type, f);
  return rc;
}

int cov_extent(layer_record& layer, layer_extent& out) {
  if (!started) return -2;
  out = layer_extent{};
  const bool plain = layer.search_method == 0 && layer.filter_method == 0 && layer.query[0] == '\0';
  // Without a selection the boundary box is the extent; a coverage without
  // one is measured from its features instead.
  if (plain && bndgetC(layer.source, out.v) == 0) return 0;
  // Cleared again because the failed boundary read may have left values behind.
  out = layer_extent{};
  return scanned_extent(coverage_driver(), layer, out, true);
}

int cov_source_columns(const char* cover, const char* class_text, std::vector<column_description>& out) {
  out.clear();
  char subclass[128];
  const int cls = class_code(class_text, subclass, sizeof subclass);
  // The table is opened just to read its definitions and closed before returning; no feature file
  // is touched.
  const int table = open_table(cover ? cover : "", cls, subclass, 1);
  if (table <= 0) return -3;
  for (const std::string& name : item_names(table)) {
    int32_t def[4] = {};
    item_definition(table, name, def);
    column_description d;
    std::snprintf(d.name, sizeof d.name, "%s", name.c_str());
    d.type = cov_type_code(def[2]);
    d.width = def[1];
    out.push_back(d);
  }
  tavclsC(table);
  return 0;
}

int cov_columns(const layer_record& layer, std::vector<column_description>& out) {
  if (!started) return -2;
  return cov_source_columns(layer.source, layer.class_text, out);
}

int cov_list_columns(const char* cover, const char* class_text) {
  std::vector<column_description> cols;
  if (cov_source_columns(cover, class_text, cols) != 0) return -13;
  lyr_print_columns(cols);
  return 0;
}

int cov_describe(const char* cover, std::string& out) {
  if (!started) return -2;
  const int listing = copenC(cover, 0);
  if (listing <= 0) return 1;
  // Eight marks, each replaced when its class is met. Points and lines alone give pslr----, and
  // polygons add P and D in the fifth and sixth places; other classes leave no mark.
  char kinds[9] = "--------";
  int cls = 0;
  char name[64];
  while (centryC(listing, &cls, name, sizeof name) == 0) {
    if (cls == CLS_POINT) kinds[0] = 'p';
    if (cls == CLS_LINE) kinds[1] = 's', kinds[2] = 'l', kinds[3] = 'r';
    if (cls == CLS_POLYGON) kinds[4] = 'P', kinds[5] = 'D';
  }
  ccloseC(listing);
  char line[31];
  meschrC(kinds, 0);
  meschrC("2D", 0);
  // The two texts queued above fill %1% and %2% in that order, giving for instance pslr---- 2D.
  messubC("%1% %2%", line, sizeof line);
  out = line;
  return 0;
}
