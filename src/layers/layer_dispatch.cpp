// The switchboard between layer callers and the source drivers.
#include "layers/dispatch.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "layers/relates.h"
#include "vkbase/feature_classes.h"
#include "vkbase/messages.h"
#include "vkbase/vfiles.h"

namespace {

// A requested column of the form "relate//column". lyr_open fills in the names and the relate
// handle; lyr_value reads key_column through the driver and looks up the related value with it.
// The returned layer_value points into text_value and date, so those pointers hold only until the
// next read through the same relate or the close of the cursor.
struct relate_column {
  char request[128] = {};
  char relate_name[64] = {};
  char key_column[32] = {};
  char related_column[32] = {};
  int32_t relate_handle = 0;
  char related_description[20] = {};
  char text_value[1024] = {};
  std::tm date = {};  // the last date read through this relate
};

// What a cursor number stands for. handle is the number the driver gave, not the one callers hold,
// and it may only go back to that driver. Destroying the entry does not release the relates'
// handles; LRLCLS has to be called for each one first.
struct open_layer {
  layer_record* layer = nullptr;
  int32_t handle = 0;
  std::vector<std::unique_ptr<relate_column>> relates;
};

// The index is the cursor number. An empty pointer marks a free slot that lyr_open reuses, so
// after a close the same number may stand for another layer.
std::vector<std::unique_ptr<open_layer>> cursors;

// Indexed by the source type itself, 0 to 6. The pointers are not owned, so a driver put here must
// outlive its use.
layer_driver* overrides[7] = {};

// Blank-padded copy of a text into a field.
void pad(char* field, int size, const std::string& text) {
  // The field gets no terminating zero, so its length has to travel with it, as in the LAYERRELATE
  // and LRLGET calls.
  std::memset(field, ' ', static_cast<size_t>(size));
  std::memcpy(field, text.data(), std::min(text.size(), static_cast<size_t>(size)));
}

// Undoes pad: blanks and zero bytes are cut from the end only, and a field of nothing but blanks
// gives an empty string.
std::string trimmed(const char* field, int size) {
  int n = size;
  while (n > 0 && (field[n - 1] == ' ' || field[n - 1] == '\0')) --n;
  return std::string(field, static_cast<size_t>(n));
}

template <size_t N>
void put(char (&field)[N], const std::string& text) {
  // Clearing the field and copying at most N - 1 bytes keeps it zero-terminated: a text of 40
  // characters put into 32 bytes keeps its first 31.
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

// Routing by layer name: the record and its driver, or the result code.
// `served` lists the source types that serve the operation; `refused` those
// that answer -10.
int route(const char* name, std::initializer_list<int> served, std::initializer_list<int> refused,
          layer_record*& r, layer_driver*& d) {
  r = lyr_lookup(name);
  if (!r) return -1;
  // The refused types are tested first, so -10 (not offered for this source) stays distinct from
  // -2, which covers a type in neither list and a type without a driver.
  for (int t : refused)
    if (r->source_type == t) return -10;
  for (int t : served)
    if (r->source_type == t) {
      d = lyr_driver(t);
      return d ? 0 : -2;
    }
  return -2;
}

// Gives null for a number out of range and for a free slot alike, so callers need one test before
// they answer -1.
open_layer* entry(int cursor) {
  if (cursor < 0 || cursor >= static_cast<int>(cursors.size())) return nullptr;
  return cursors[static_cast<size_t>(cursor)].get();
}

// Routing by cursor: the entry and its driver, or the result code.
int route(int cursor, open_layer*& e, layer_driver*& d) {
  e = entry(cursor);
  if (!e) return -1;
  d = lyr_driver(e->layer->source_type);
  return d ? 0 : -2;
}

const std::initializer_list<int> kAll = {1, 2, 4};
const std::initializer_list<int> kLoad = {1, 2};
// A coverage layer (4) therefore answers -10 to a load, while in operations routed with kAll and
// an empty refused list the types 5 and 6 fall through to -2.
const std::initializer_list<int> kNoLoad = {4, 5, 6};
const std::initializer_list<int> kEngine = {1};
const std::initializer_list<int> kNoEngine = {2, 4, 5, 6};

}  // namespace

int cov_type_code(int item_type) {
  switch (item_type) {
    case 1: return COL_DATE;
    case 2: return COL_STRING;
    case 3:
    case 5: return COL_INTEGER;
    case 4:
    case 6: return COL_DOUBLE;
    // 0 is none of the COL_ codes: lyr_value passes such a value on as a plain number.
    default: return 0;
  }
}

layer_driver* lyr_driver(int source_type) {
  // Also keeps the index into overrides within its bounds.
  if (source_type != 1 && source_type != 2 && source_type != 4) return nullptr;
  if (overrides[source_type]) return overrides[source_type];
  return lyr_builtin_driver(source_type);
}

// Cursors keep no driver pointer; the driver is looked up again at each call. Change it only while
// no cursor of that source type is open, or the new driver is handed handles it did not give out.
void lyr_set_driver(int source_type, layer_driver* driver) {
  if (source_type >= 0 && source_type < 7) overrides[source_type] = driver;
}

void lyr_open_table_init() {
  cursors.clear();
  cursors.resize(5);
}

void lyr_open_table_term() {
  // Goes through lyr_close so that driver cursors and relate handles are released too. The drivers
  // and the layer records must still exist at this point, since lyr_close reads the source type
  // from the record.
  for (size_t i = 0; i < cursors.size(); ++i)
    if (cursors[i]) lyr_close(static_cast<int>(i));
  cursors.clear();
  cursors.shrink_to_fit();
}

int lyr_open_table_size() { return static_cast<int>(cursors.size()); }

// Expands to a whole function body: it uses the parameter called name, declares the r and d that
// the call's arguments refer to, and returns. A braced list with commas would be split into
// several macro arguments, so the type lists are passed as named constants.
#define BY_NAME(served, refused, call)            \
  layer_record* r = nullptr;                      \
  layer_driver* d = nullptr;                      \
  if (int rc = route(name, served, refused, r, d)) \
    return rc;                                    \
  return d->call

int lyr_columns(const char* name, std::vector<column_description>& out) { BY_NAME(kAll, {}, columns(*r, out)); }
int lyr_feature_shape(const char* name, int feature, shape_ptr& out) {
  BY_NAME(kAll, {}, feature_shape(*r, feature, out));
}
int lyr_extent(const char* name, layer_extent& out) { BY_NAME(kAll, {}, extent(*r, out)); }
int lyr_load_begin(const char* name, int attributes) { BY_NAME(kLoad, kNoLoad, load_begin(*r, attributes)); }
int lyr_load_end(const char* name) { BY_NAME(kLoad, kNoLoad, load_end(*r)); }
int lyr_load_map(const char* name, int table, const std::vector<std::string>& old_items,
                 const std::vector<std::string>& new_columns) {
  BY_NAME(kLoad, kNoLoad, load_map(*r, table, old_items, new_columns));
}
int lyr_load_attributes(const char* name, int table, int record) {
  BY_NAME(kLoad, kNoLoad, load_attributes(*r, table, record));
}
int lyr_load_label(const char* name, int file, int record, int& status) {
  BY_NAME(kLoad, kNoLoad, load_label(*r, file, record, status));
}
int lyr_load_arc(const char* name, int file, int record, int& status) {
  BY_NAME(kLoad, kNoLoad, load_arc(*r, file, record, status));
}
int lyr_load_polygon(const char* name, int pal_file, int arc_file, int polygon, int& status) {
  BY_NAME(kLoad, kNoLoad, load_polygon(*r, pal_file, arc_file, polygon, status));
}
int lyr_load_arc_record(const char* name, const arcrec& arc, int& status) {
  BY_NAME(kLoad, kNoLoad, load_arc_record(*r, arc, status));
}
int lyr_load_arc_list(const char* name, int channel, int count, int arc_file, int& status) {
  BY_NAME(kLoad, kNoLoad, load_arc_list(*r, channel, count, arc_file, status));
}
int lyr_load_node(const char* name, int table, int arc_file, int record, int& status) {
  BY_NAME(kLoad, kNoLoad, load_node(*r, table, arc_file, record, status));
}
int lyr_load_tic(const char* name, int file, int record, int& status) {
  BY_NAME(kLoad, kNoLoad, load_tic(*r, file, record, status));
}
// Unlike the loads above, this one is for the engine alone: a shape-file layer (2) answers -10.
int lyr_load_annotation(const char* name, int file, int record, int& status) {
  BY_NAME(kEngine, kNoEngine, load_annotation(*r, file, record, status));
}
int lyr_engine_set(const char* name, int kind, const double* box, int flag) {
  BY_NAME(kEngine, kNoEngine, engine_set(*r, kind, box, flag));
}
int lyr_log_attach(const char* name, const char* log) { BY_NAME(kEngine, kNoEngine, log_attach(*r, log)); }
int lyr_log_open(const char* name, const char* column) { BY_NAME(kEngine, kNoEngine, log_open(*r, column)); }
int lyr_log_close(const char* name) { BY_NAME(kEngine, kNoEngine, log_close(*r)); }
int lyr_store_annotation(const char* name, const annrec& record, int words, int& feature) {
  BY_NAME(kEngine, kNoEngine, store_annotation(*r, record, words, feature));
}
int lyr_set_mode(const char* name, int mode) { BY_NAME(kEngine, kNoEngine, set_mode(*r, mode)); }
int lyr_get_mode(const char* name, int& mode) { BY_NAME(kEngine, kNoEngine, get_mode(*r, mode)); }
int lyr_delete_selected(const char* name) { BY_NAME(kEngine, kNoEngine, delete_selected(*r)); }
int lyr_delete_feature(const char* name, int feature) { BY_NAME(kEngine, kNoEngine, delete_feature(*r, feature)); }
#undef BY_NAME

int lyr_save_selection(const char* name, const char* vfile) {
  layer_record* r = nullptr;
  layer_driver* d = nullptr;
  if (int rc = route(name, kAll, {}, r, d)) return rc;
  // For the other sources vsel_save opens a cursor of its own by the layer's name and writes the
  // features that its scan gives.
  return r->source_type == SOURCE_ENGINE ? d->save_selection(*r, vfile) : vsel_save(name, vfile);
}

int lyr_delete_selection(const char* name, const char* vfile) {
  layer_record* r = nullptr;
  layer_driver* d = nullptr;
  // The route serves only as a check here: an unknown layer or a missing driver is reported before
  // the V-file is touched. d itself is not used.
  if (int rc = route(name, kAll, {}, r, d)) return rc;
  return vsel_delete(vfile);
}

int lyr_read_selection(const char* name, const char* vfile, int n, int& feature) {
  layer_record* r = nullptr;
  layer_driver* d = nullptr;
  if (int rc = route(name, kAll, {}, r, d)) return rc;
  return vsel_read(vfile, n, feature);
}

int lyr_selection_count(const char* name, const char* vfile, int& count) {
  layer_record* r = nullptr;
  layer_driver* d = nullptr;
  if (int rc = route(name, kAll, {}, r, d)) return rc;
  return vsel_count(vfile, count);
}

// The driver never sees a relate that could be resolved. For "OWNER//NAME" it is asked for the key
// column of relate OWNER, and lyr_value later goes from that key to NAME. Nothing enters the
// cursor table until the driver has opened the layer.
int lyr_open(const char* name, const std::vector<std::string>& columns, int& cursor) {
  cursor = -1;
  layer_record* r = lyr_lookup(name);
  if (!r) return -1;
  auto e = std::make_unique<open_layer>();
  e->layer = r;
  std::vector<std::string> names;
  for (const std::string& c : columns) {
    size_t cut = c.find("//");
    if (cut == std::string::npos) {
      names.push_back(c);
      continue;
    }
    auto rel = std::make_unique<relate_column>();
    put(rel->request, c);
    put(rel->relate_name, c.substr(0, cut));
    put(rel->related_column, c.substr(cut + 2));
    char field[32], key[32];
    // The relate calls take blank-padded fields with a length, so the name is padded going in and
    // the key column is trimmed coming out.
    pad(field, 32, c.substr(0, cut));
    pad(key, 32, "");
    int mode = 1, status = 0;
    LAYERRELATE(field, 32, mode, key, 32, rel->relate_handle, status);
    bool kept = false;
    if (status == 0) {
      put(rel->key_column, trimmed(key, 32));
      char col[32];
      pad(col, 32, c.substr(cut + 2));
      // The relate is open by now. If this call fails, rel is not kept and no later loop would
      // reach its handle, so it is closed right here.
      LRLEXI(rel->relate_handle, col, 32, rel->related_description, status);
      if (status == 0) kept = true;
      else LRLCLS(rel->relate_handle);
    }
    // A request that could not be resolved goes to the driver as written, and the driver's open
    // decides on it. Either way names keeps one entry for each requested column, in the same
    // order.
    names.push_back(kept ? std::string(rel->key_column) : c);
    if (kept) e->relates.push_back(std::move(rel));
  }
  layer_driver* d = lyr_driver(r->source_type);
  int rc = d ? d->open(*r, names, e->handle) : -2;
  if (rc != 0) {
    // A cursor the driver could not open keeps no slot.
    for (auto& rel : e->relates) LRLCLS(rel->relate_handle);
    return rc;
  }
  // The lowest free slot is taken, and the table grows only when it is full: with slots 0 to 4 in
  // use the new cursor is 5 and the size becomes 10.
  size_t slot = 0;
  while (slot < cursors.size() && cursors[slot]) ++slot;
  if (slot == cursors.size()) cursors.resize(cursors.size() + 5);
  cursors[slot] = std::move(e);
  cursor = static_cast<int>(slot);
  return 0;
}

// The slot and the relate handles are freed even when the driver's close fails or there is no
// driver. The code returned only reports this, so a cursor must not be closed a second time after
// an error.
int lyr_close(int cursor) {
  open_layer* e = entry(cursor);
  if (!e) return -1;
  layer_driver* d = lyr_driver(e->layer->source_type);
  int rc = d ? d->close(e->handle) : -2;
  for (auto& rel : e->relates) LRLCLS(rel->relate_handle);
  cursors[static_cast<size_t>(cursor)].reset();
  return rc;
}

// Entries hold a plain pointer to the layer record, which would dangle if the record went first.
// lyr_close empties slots without resizing the table, so the loop's index stays valid.
void lyr_close_cursors_of(const layer_record* layer) {
  for (size_t i = 0; i < cursors.size(); ++i)
    if (cursors[i] && cursors[i]->layer == layer) lyr_close(static_cast<int>(i));
}

int lyr_cursor_columns(int cursor, std::vector<column_description>& out) {
  open_layer* e = nullptr;
  layer_driver* d = nullptr;
  if (int rc = route(cursor, e, d)) return rc;
  int rc = d->cursor_columns(e->handle, out);
  if (rc != 0) return rc;
  for (column_description& c : out)
    for (auto& rel : e->relates)
      if (strcasecmp(c.name, rel->key_column) == 0) {
        // Callers see the name they asked for in place of the key column's. Only the name changes;
        // type, width and decimals stay as the driver gave them for the key column.
        put(c.name, rel->request);
        break;
      }
  return rc;
}

// The cursor counterpart of BY_NAME: it needs a parameter called cursor, and the call must pass
// e->handle, not the cursor number.
#define BY_CURSOR(call)                   \
  open_layer* e = nullptr;                \
  layer_driver* d = nullptr;              \
  if (int rc = route(cursor, e, d)) \
    return rc;                            \
  return d->call

int lyr_set_window(int cursor, double xmin, double ymin, double xmax, double ymax) {
  const double box[4] = {xmin, ymin, xmax, ymax};
  BY_CURSOR(set_window(e->handle, box));
}
int lyr_first_near(int cursor, double x, double y, double distance, int& feature) {
  BY_CURSOR(first_near(e->handle, x, y, distance, feature));
}
int lyr_first_update(int cursor, int& feature) { BY_CURSOR(first_update(e->handle, feature)); }
int lyr_first(int cursor, int& feature) { BY_CURSOR(first(e->handle, feature)); }
int lyr_next(int cursor, int& feature) { BY_CURSOR(next(e->handle, feature)); }
int lyr_shape(int cursor, shape_ptr& out) { BY_CURSOR(shape(e->handle, out)); }
#undef BY_CURSOR

int lyr_put_value(int cursor, const char* column, double number, const char* text) {
  open_layer* e = entry(cursor);
  if (!e) return -1;
  // Tested before the driver lookup, which has no driver for these types and would turn the
  // refusal into -2.
  if (e->layer->source_type == SOURCE_MIRREN || e->layer->source_type == SOURCE_TESSIL) return -10;
  layer_driver* d = lyr_driver(e->layer->source_type);
  return d ? d->put_value(e->handle, column, number, text) : -2;
}

// Reads in two steps for a relate: first the key's value from the driver, then the related value
// from LRLGET, which replaces it in out. A plain column ends after the first step.
int lyr_value(int cursor, const char* column, layer_value& out) {
  open_layer* e = nullptr;
  layer_driver* d = nullptr;
  if (int rc = route(cursor, e, d)) return rc;
  relate_column* rel = nullptr;
  for (auto& c : e->relates)
    if (strcasecmp(column, c->request) == 0) {
      rel = c.get();
      break;
    }
  int rc = d->value(e->handle, rel ? rel->key_column : column, out);
  if (!rel || rc != 0) return rc;
  char key[1024];
  // The key is passed both as a number and as text; for a key that is not a string the text is all
  // blanks.
  pad(key, sizeof key, out.type == COL_STRING && out.text ? std::string(out.text) : std::string());
  double number = 0;
  char text[1024];
  int status = 0;
  LRLGET(rel->relate_handle, out.number, key, sizeof key, rel->related_description, number, text, sizeof text,
         status);
  // At this point out still holds the key's value, so callers may use out only when the result is
  // 0.
  if (status != 0) return status;
  // The value is the related column's: a text for a character column, else
  // a number (a date as its broken-down form), whatever the key's type.
  int32_t def[5];
  // The description is a character field holding five 32-bit words; copying them out avoids
  // reading it through an int pointer. The third word is the item type.
  std::memcpy(def, rel->related_description, sizeof def);
  // Clears the key's text, date and byte pointers, so none of them remain beside the related
  // value.
  out = layer_value{};
  out.type = cov_type_code(def[2]);
  if (out.type == COL_STRING) {
    // text is local to this call, so the result is copied into the relate's own buffer, which
    // outlives the return.
    put(rel->text_value, trimmed(text, sizeof text));
    out.text = rel->text_value;
    out.length = static_cast<int>(std::strlen(rel->text_value));
  } else {
    out.number = number;
    if (out.type == COL_DATE) {
      rel->date = lyr_date(number);
      out.date = &rel->date;
    }
  }
  return 0;
}

std::tm lyr_date(double yyyymmdd) {
  // Rounding keeps a value a hair below a whole number from losing a day. 19991231 gives tm_year
  // 99, tm_mon 11 and tm_mday 31; a value of 0 gives tm_mon -1, which is no month.
  const long v = std::lround(yyyymmdd);
  std::tm t{};
  t.tm_year = static_cast<int>(v / 10000) - 1900;
  t.tm_mon = static_cast<int>(v / 100 % 100) - 1;
  t.tm_mday = static_cast<int>(v % 100);
  return t;
}

bool lyr_scan_shape(int feature, const char* other, const layer_shape* own, shape_ptr& out) {
  out.reset();
  // A nonzero feature takes precedence over own. A fetch that reports success but brings no shape
  // counts as a failure too.
  if (feature != 0) return lyr_feature_shape(other, feature, out) == 0 && out;
  // True with an empty out means that there is no shape to search with, which is not an error.
  if (!own) return true;
  if (own->type == SHAPE_BOX && own->count >= 2) {
    const double* p = own->points.data();
    // The two corner points become five, the last repeating the first to close the ring: corners
    // (0,0) and (10,5) give (0,0), (0,5), (10,5), (10,0), (0,0).
    const double ring[10] = {p[0], p[1], p[0], p[3], p[2], p[3], p[2], p[1], p[0], p[1]};
    out = shape_make(3, 5, ring);
  } else {
    out = shape_copy(own);
  }
  return true;
}

namespace {

// The result is either a constant or buf itself, so buf has to live as long as the text is used.
const char* type_text(const column_description& d, char* buf, size_t size) {
  switch (d.type) {
    case COL_SMALLINT: return "SMALLINT";
    case COL_INTEGER: return "INTEGER";
    case COL_REAL: return "FLOAT";
    case COL_DOUBLE: return "DOUBLE";
    case COL_STRING: std::snprintf(buf, size, "STRING[%d]", d.width); return buf;
    case COL_BLOB: return "BLOB";
    case COL_DATE: return "DATE";
    default: return "????";
  }
}

}  // namespace

void lyr_print_columns(const std::vector<column_description>& cols) {
  p23iniC();
  if (cols.empty()) {
    p23wrtC(" ");
  } else if (p23wrtC(" ") == 0 && p23wrtC("NAME                                      TYPE") == 0 &&
             p23wrtC("----------------------------------------------") == 0) {
    bool stopped = false;
    for (const column_description& d : cols) {
      char type[32], line[151];
      meschrC(d.name, 0);
      meschrC(type_text(d, type, sizeof type), 0);
      messubC("%1,40% %2%", line, sizeof line);
      // A nonzero answer from the page output ends the listing and also drops the closing blank
      // line; p23endC is still called.
      if ((stopped = p23wrtC(line) != 0)) break;
    }
    if (!stopped) p23wrtC(" ");
  }
  p23endC();
}

int lyr_cursor_source(int cursor) {
  open_layer* e = entry(cursor);
  return e ? e->layer->source_type : -1;
}

int vsel_save(const char* name, const char* vfile) {
  int v = VcreatC(vfile, 0, 2, 1, 2, 1);
  if (v < 0) return -1;
  int cursor = -1;
  // No columns are asked for, because only the feature numbers are stored.
  if (lyr_open(name, {}, cursor) != 0) {
    VcloseC(v);
    VdeletC(vfile);
    return -1;
  }
  int feature = 0, rc = lyr_first(cursor, feature);
  int failed = 0;
  while (rc == 0) {
    // Each record is a single 32-bit word, which lets vsel_read fetch the n-th feature directly
    // and vsel_count take the record count as the feature count.
    int32_t word = feature;
    if (VwriteC(v, &word, 1) != 0) {
      failed = -1;
      break;
    }
    rc = lyr_next(cursor, feature);
  }
  if (rc < 0) failed = rc;  // a driver failure, not the end of the features
  VcloseC(v);
  // The cursor is closed after a failed scan as well; its code becomes the result only if nothing
  // failed earlier.
  int closed = lyr_close(cursor);
  if (failed == 0) failed = closed;
  if (failed != 0) VdeletC(vfile);  // no partial V-file is left
  return failed;
}

int vsel_delete(const char* vfile) {
  VdeletC(vfile);
  return 0;
}

int vsel_read(const char* vfile, int n, int& feature) {
  feature = 0;
  int v = VopenC(vfile, 1, 2);
  if (v < 0) return -7;
  int rc = 0;
  // Records count from 1. With n of 0 or less nothing is read, and the call only tells whether the
  // V-file can be opened: 0 with feature 0, or -7.
  if (n > 0) {
    int32_t word = 0;
    if (VreadrC(v, n, &word, 1) != 1) rc = -19;
    else feature = word;
  }
  VcloseC(v);
  return rc;
}

int vsel_count(const char* vfile, int& count) {
  count = 0;
  int v = VopenC(vfile, 1, 2);
  if (v < 0) return -7;
  count = VnrecC(v);
  VcloseC(v);
  return 0;
}
