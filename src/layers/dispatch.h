// Routing of layer operations to the driver of each layer's source type,
// the open-layer table of cursors with their relate columns, and selections
// kept in V-files.
#pragma once
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "layers/layer_table.h"
#include "vkfeat/annotation_links.h"
#include "vkfeat/coverage.h"

enum : int32_t { COL_SMALLINT = 1, COL_INTEGER = 2, COL_REAL = 3, COL_DOUBLE = 4, COL_STRING = 5, COL_BLOB = 6, COL_DATE = 7 };

struct column_description {
  char name[128] = {};
  int32_t type = 0;
  int32_t width = 0;
  int32_t decimals = -1;  // decimals of a number column that keeps them, else -1
};

struct layer_extent {
  double v[8] = {};  // xmin, ymin, xmax, ymax, zmin, zmax, mmin, mmax
};

// One value read from a column: a number for types 1-4, text for 5, bytes
// for 6, a broken-down date for 7 (tm_year since 1900, tm_mon 0..11,
// tm_mday).
struct layer_value {
  int type = 0;
  double number = 0.0;
  const char* text = nullptr;
  int length = 0;
  const unsigned char* bytes = nullptr;
  const std::tm* date = nullptr;
};

// The broken-down form of a date the feature library gives as yyyymmdd.
std::tm lyr_date(double yyyymmdd);

// The search or filter shape of a scan start: the feature of another layer,
// or a copy of the layer's own shape (a box made a closed polygon); none
// when there is none. false when the other layer's feature cannot be
// fetched.
bool lyr_scan_shape(int feature, const char* other, const layer_shape* own, shape_ptr& out);
// The column listing lines ("NAME ... TYPE") through the page output.
void lyr_print_columns(const std::vector<column_description>& columns);

// What every driver offers; the defaults answer -2 (driver not started).
struct layer_driver {
  virtual ~layer_driver() = default;
  // The layer table's checks and the start and end of the driver: whether
  // a source (by its name, or a coverage by its path) exists and holds a
  // feature type, 1 when it does, 0 or less when not; the defaults answer 0.
  virtual int source_exists(const char*, const char*) { return 0; }
  virtual int has_feature_type(const char*, const char*, int, const char*) { return 0; }
  // The name of the server behind the sources ("" without one).
  virtual int server_name(char* out, int size) {
    if (size > 0) out[0] = '\0';
    return 0;
  }
  virtual void init() {}
  virtual void term() {}
  // Whether a layer query parses on the source (shape files): 0 yes, -1
  // not at all, -2 not as a logical expression; the default takes any.
  virtual int query_check(const char*, const char*) { return 0; }
  virtual int columns(const layer_record&, std::vector<column_description>&) { return -2; }
  virtual int feature_shape(const layer_record&, int, shape_ptr&) { return -2; }
  virtual int extent(layer_record&, layer_extent&) { return -2; }
  virtual int open(layer_record&, const std::vector<std::string>&, int& handle) {
    handle = 0;
    return -2;
  }
  virtual int close(int) { return -2; }
  virtual int cursor_columns(int, std::vector<column_description>&) { return -2; }
  virtual int set_window(int, const double*) { return -2; }
  virtual int first_near(int, double, double, double, int&) { return -2; }
  virtual int first_update(int, int&) { return -2; }
  virtual int first(int, int&) { return -2; }
  virtual int next(int, int&) { return -2; }
  virtual int shape(int, shape_ptr&) { return -2; }
  virtual int value(int, const char*, layer_value&) { return -2; }
  virtual int put_value(int, const char*, double, const char*) { return -2; }
  // Engine and load operations served by the engine and shape-file drivers.
  virtual int load_begin(const layer_record&, int) { return -2; }
  virtual int load_end(const layer_record&) { return -2; }
  virtual int load_map(const layer_record&, int, const std::vector<std::string>&, const std::vector<std::string>&) {
    return -2;
  }
  virtual int load_attributes(const layer_record&, int, int) { return -2; }
  virtual int load_label(const layer_record&, int, int, int&) { return -2; }
  virtual int load_arc(const layer_record&, int, int, int&) { return -2; }
  virtual int load_polygon(const layer_record&, int, int, int, int&) { return -2; }
  virtual int load_arc_record(const layer_record&, const arcrec&, int&) { return -2; }
  virtual int load_arc_list(const layer_record&, int, int, int, int&) { return -2; }
  virtual int load_node(const layer_record&, int, int, int, int&) { return -2; }
  virtual int load_tic(const layer_record&, int, int, int&) { return -2; }
  virtual int load_annotation(const layer_record&, int, int, int&) { return -2; }
  virtual int engine_set(const layer_record&, int, const double*, int) { return -2; }
  virtual int log_attach(const layer_record&, const char*) { return -2; }
  virtual int log_open(const layer_record&, const char*) { return -2; }
  virtual int log_close(const layer_record&) { return -2; }
  virtual int store_annotation(const layer_record&, const annrec&, int, int&) { return -2; }
  virtual int set_mode(const layer_record&, int) { return -2; }
  virtual int get_mode(const layer_record&, int&) { return -2; }
  virtual int delete_selected(const layer_record&) { return -2; }
  virtual int delete_feature(const layer_record&, int) { return -2; }
  virtual int save_selection(layer_record&, const char*) { return -2; }  // the engine's own
};

// Column type of a feature-library item type.
int cov_type_code(int item_type);

// The driver of a source type (1, 2, 4), or none. Tests may put a driver of
// their own in place; none restores the built-in one.
layer_driver* lyr_driver(int source_type);
// The built-in driver of a source type, or none (layer_drivers.cpp, the one
// file that names the drivers), and the source types that have one, in the
// order they start.
layer_driver* lyr_builtin_driver(int source_type);
extern const int lyr_source_types[3];
void lyr_set_driver(int source_type, layer_driver* driver);

int lyr_columns(const char* name, std::vector<column_description>& out);
int lyr_feature_shape(const char* name, int feature, shape_ptr& out);
int lyr_extent(const char* name, layer_extent& out);
int lyr_save_selection(const char* name, const char* vfile);
int lyr_delete_selection(const char* name, const char* vfile);
int lyr_read_selection(const char* name, const char* vfile, int n, int& feature);
int lyr_selection_count(const char* name, const char* vfile, int& count);
int lyr_load_begin(const char* name, int attributes);
int lyr_load_end(const char* name);
// Loading a layer from coverage features: the source's handles and record
// numbers go to the driver unchanged; `status` is the driver's status.
int lyr_load_map(const char* name, int table, const std::vector<std::string>& old_items,
                 const std::vector<std::string>& new_columns);
int lyr_load_attributes(const char* name, int table, int record);
int lyr_load_label(const char* name, int file, int record, int& status);
int lyr_load_arc(const char* name, int file, int record, int& status);
int lyr_load_polygon(const char* name, int pal_file, int arc_file, int polygon, int& status);
int lyr_load_arc_record(const char* name, const arcrec& arc, int& status);
int lyr_load_arc_list(const char* name, int channel, int count, int arc_file, int& status);
int lyr_load_node(const char* name, int table, int arc_file, int record, int& status);
int lyr_load_tic(const char* name, int file, int record, int& status);
int lyr_load_annotation(const char* name, int file, int record, int& status);
// Engine layers only: locks (kind 1 the layer, 2 an area, 3 release), log
// files of feature numbers and the annotation store.
int lyr_engine_set(const char* name, int kind, const double* box, int flag);
int lyr_log_attach(const char* name, const char* log);
int lyr_log_open(const char* name, const char* column);
int lyr_log_close(const char* name);
int lyr_store_annotation(const char* name, const annrec& record, int words, int& feature);
int lyr_set_mode(const char* name, int mode);
int lyr_get_mode(const char* name, int& mode);
int lyr_delete_selected(const char* name);
int lyr_delete_feature(const char* name, int feature);

// The cursor number goes to `cursor` only when the driver opened the layer
// (-1 otherwise, and no slot is kept).
int lyr_open(const char* name, const std::vector<std::string>& columns, int& cursor);
int lyr_close(int cursor);
int lyr_cursor_columns(int cursor, std::vector<column_description>& out);
int lyr_set_window(int cursor, double xmin, double ymin, double xmax, double ymax);
int lyr_first_near(int cursor, double x, double y, double distance, int& feature);
int lyr_first_update(int cursor, int& feature);
int lyr_first(int cursor, int& feature);
int lyr_next(int cursor, int& feature);
int lyr_shape(int cursor, shape_ptr& out);
int lyr_value(int cursor, const char* column, layer_value& out);
int lyr_put_value(int cursor, const char* column, double number, const char* text);
int lyr_cursor_source(int cursor);
int lyr_open_table_size();
// Close every cursor of a layer (before the layer goes away).
void lyr_close_cursors_of(const layer_record* layer);
// Start and empty the open-layer table (with the layer table).
void lyr_open_table_init();
void lyr_open_table_term();

// Selections of shape-file and coverage layers kept in V-files.
int vsel_save(const char* name, const char* vfile);
int vsel_delete(const char* vfile);
int vsel_read(const char* vfile, int n, int& feature);
int vsel_count(const char* vfile, int& count);
