// Client of the spatial database engine: the records it exchanges and its
// operations. This stand-in serves them from a dataset kept in an SQLite
// database file (the server name of the connection); every value reaches
// SQL as a bound parameter. Schema of a dataset file:
//   zul_dataset(name, units, major, minor, release, kind, owner)
//   zul_layers(number, name, grid, mask, keyword, load_only)
//   zul_features(layer, fid, entity, xmin, ymin, xmax, ymax, lx, ly, zlo,
//                zhi, points)   points: little-endian int32 x, y pairs
//   zul_columns(layer, position, name, type, size)   attribute columns
//   zul_a<LAYER>(fid, columns...)   one attribute table per layer
//   zul_lognames(name, layer), zul_logs(name, seq, layer, fid)
//   zul_locks(layer, mode, xmin, ymin, xmax, ymax), zul_attached(name)
// Coordinates are int32 system units: map units times the dataset's units
// per map unit, rounded. A client transaction (begin to commit) and a
// stream load (committed every batch of features and at its end) are
// SQLite transactions. Attribute tables take the column type names of the
// database kind in the dataset's version record.
#pragma once
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

struct zcl_envelope {
  int32_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;
};

struct zcl_point {
  int32_t x = 0, y = 0;
};

struct zcl_dataset_desc {
  char name[64] = {};
  int32_t units = 1;  // units per map unit
};

struct zcl_version {
  int32_t major = 0, minor = 0, release = 0;
  char kind[68] = {};  // the database under the engine, terminated
};
static_assert(sizeof(zcl_version) == 80);

struct zcl_layer_desc {
  int32_t number = 0;
  char name[64] = {};
  int32_t grid = 0;
  int32_t words2[2] = {};
  int32_t mask = 0;  // entity type bits 0x01..0x40, 0x10000 3-D, 0x20000 N, 0x100000 load-only
  int32_t words3[3] = {};
  uint8_t bytes[2] = {};
  int16_t half = 0;
  char keyword[32] = {};
};

enum : int32_t { ZUL_LOAD_ONLY = 0x100000 };

// BLOB value: the data of a fetched value belongs to the client and goes
// back through zcl_shape_free (the driver's release) or the next fetch.
struct zcl_blob {
  int32_t length = 0;
  std::vector<unsigned char> data;
  bool present = false;
};

// One column of a column list: type 1 smallint, 2 integer, 3 float,
// 4 double, 5 string, 6 BLOB, 7 date; size in bytes (characters for
// strings). The value buffer is the driver's (size bytes, size + 2 for
// strings); BLOB columns use `blob`, date columns `date`.
struct zcl_column {
  int16_t type = 0;
  int16_t size = 0;
  std::vector<unsigned char> value;
  bool has_value = false;
  zcl_blob blob;
  std::tm date = {};
  int16_t indicator = 0;
  std::string name;
};

struct zcl_column_list {
  std::vector<zcl_column> columns;
};
using zcl_column_list_ptr = std::unique_ptr<zcl_column_list>;

// The shape object through which features travel; its point array holds
// any number of points (count is kept equal to points.size()).
struct zcl_shape {
  int32_t layer = 0;
  int32_t fid = 0;
  int32_t client[6] = {};
  int32_t count = 0;
  int16_t entity = 0;  // 1, 7 point; 2, 3, 4 line; 5 polygon; 6 polygon with holes
  int16_t half = 0;
  int32_t words3[3] = {};
  zcl_point label;
  zcl_envelope envelope;
  int32_t zlo = 0, zhi = 0;
  int32_t client_word = 0;
  int64_t reserved[2] = {};
  std::vector<zcl_point> points;
  std::vector<zcl_point> second;
  bool made = false;
};

int zcl_connect(const char* server, const char* instance, const char* user, const char* password);
int zcl_disconnect();
int zcl_dataset_describe(zcl_dataset_desc& out);
int zcl_server_version(zcl_version& out);
int zcl_layer_by_number(int layer, zcl_layer_desc& out);
int zcl_layer_by_name(const char* name, zcl_layer_desc& out);
int zcl_layers_list(std::vector<zcl_layer_desc>& out, int& count);
// mode 1 the whole layer, 0 the features under the where clause.
int zcl_layer_statistics(int layer, int mode, zcl_envelope& env, int& zlo, int& zhi, const char* where);
int zcl_layer_create(zcl_layer_desc& desc, int expected, int points);
// Column definitions "name type[(n)], ..." of the seven type names
// smallint, integer, float, double precision, varchar2(n), long raw, date.
int zcl_table_create(int layer, const char* definitions);
int zcl_layer_delete(int layer, int whole);
int zcl_layer_load_only(int layer, int on);
int zcl_lock_layer(int layer, int mode);
int zcl_lock_area(int layer, int mode, const zcl_envelope& env);
int zcl_locks_release(int layer);
int zcl_columns_describe(int layer, zcl_column_list_ptr& out);
int zcl_columns_select(int layer, zcl_column_list_ptr& out, int n, const std::vector<std::string>& names);
int zcl_column_describe(int layer, zcl_column_list_ptr& out, const char* name, int unused);
// Mode 2 fetching, 1 writing; a null list releases that mode's binding.
int zcl_bind_columns(int layer, zcl_column_list* list, int mode);
int zcl_dbms_error();
int zcl_shape_new(zcl_shape& s, int unused);
int zcl_shape_free(zcl_shape& s);
int zcl_shape_copy(zcl_shape& to, const zcl_shape& from);
int zcl_shape_verify(zcl_shape& s);
int zcl_shape_buffer(const zcl_shape& from, double distance, zcl_shape& to);
int zcl_point_to_system(zcl_point& out, const double* map);
int zcl_point_from_system(const zcl_point& in, double* map);
int zcl_constraints_clear();
int zcl_set_envelope(const zcl_envelope& env);
int zcl_set_search_shape(const zcl_shape& s);
int zcl_set_filter_shape(const zcl_shape& s, int method, int sense);
int zcl_search_first(int layer, int method, zcl_shape& out, const char* where, int unused);
int zcl_search_next(zcl_shape& out);
int zcl_search_end();
int zcl_query_first(int layer, zcl_shape& out, const char* where);
int zcl_query_next(zcl_shape& out);
int zcl_stream_end();
int zcl_search_fid_first(int layer, int method, int& fid, const char* where, int unused);
int zcl_search_fid_next(int& fid);
int zcl_query_fid_first(int layer, int& fid, const char* where);
int zcl_fid_next(int& layer, int& fid);
int zcl_feature_get(int layer, int fid, zcl_shape& out);
int zcl_feature_delete(int layer, int fid);
int zcl_feature_update(int layer, int fid, int unused);
int zcl_feature_insert(zcl_shape& s);
int zcl_feature_insert_attributes(zcl_shape& s);
int zcl_log_open(const char* name, int mode, int& handle);
int zcl_log_close(int handle);
int zcl_log_count(int handle);
int zcl_log_add(int handle, int layer, int fid);
int zcl_log_by_query(int handle, int layer, const char* where);
int zcl_log_by_search(int handle, int layer, int method, const char* where);
int zcl_log_first(const char* name, int& layer, int& fid, int unused);
int zcl_log_attach(const char* name);
int zcl_log_delete(const char* name);
int zcl_load_stream_begin(int layer, int points, int batch);
int zcl_load_stream_end();
int zcl_begin();
int zcl_commit();

// Stand-in services for tests and tools: make a dataset file (0, or -1),
// and the record of the client calls received, one line each with their
// values (a password is never recorded).
int zen_dataset_create(const char* file, const char* name, int units);
// The server version record of a dataset file (major, minor, release and
// the database kind): 0, or -1. A new dataset says 9.1.0 "SQLite".
int zen_dataset_version(const char* file, int major, int minor, int release, const char* kind);
const std::vector<std::string>& zen_calls();
void zen_calls_clear();
// Make the next call of operation `op` ("shape_new", "feature_get")
// answer `status`, with `dbms` as the database's number.
void zen_fail_next(const std::string& op, int status, int dbms);
