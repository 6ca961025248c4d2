// The engine layer driver: layers of source type 1, kept by the spatial
// database engine and reached through its client. One connection at a
// time; until `zul_connect` succeeds every operation answers -2.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "layers/dispatch.h"
#include "zulengine/zul_client.h"

// One open handle of the driver.
struct zul_stream {
  layer_record* layer = nullptr;
  zcl_column_list_ptr columns;         // the columns named at open
  zcl_column_list_ptr update_columns;  // the one column bound for writing
  int32_t column_count = 0;
  zcl_layer_desc description;
  int32_t attribute_mode = 1;  // 1: features come from the attribute query
  int32_t positioned = 0;
  int32_t near_mode = 0;
  double near_x = 0, near_y = 0, near_distance = 0;
  zcl_shape feature;
  zcl_shape search_shape;
  int32_t search_shape_made = 0;
  zcl_shape filter_shape;
  int32_t filter_shape_made = 0;
  int32_t clip = 0;
  zcl_envelope search_envelope;
  zcl_envelope clip_envelope;
  // The last annotation record handed out, converted to native order (the
  // fetched BLOB itself stays as stored).
  std::vector<unsigned char> annotation;
};

// The driver the dispatch routes source type 1 to.
layer_driver& zul_driver();
// The driver's checks of a source, the server's name and a layer's mode
// (or a negative status).
int zul_source_exists(const char* source);
int zul_has_feature_type(const char* source, int feature_type);
int zul_server_name(char* out, int size);
int zul_get_mode(const layer_record& r);

// The seven column type names (1 small integer, 2 integer, 3 float,
// 4 double, 5 string, 6 BLOB, 7 date) of the database kind of the
// connection's version record; the first row without one.
void zul_type_names();
const char* zul_type_name(int type);
// The server version record of the connection (kind folded to lower
// case), or none.
const zcl_version* zul_version();

// Reporting of an engine status as one non-fatal message.
void zul_report(int status);

// Connection.
int zul_connect(const char* server, const char* instance, const char* user, const char* password);
int zul_disconnect(const char* dataset);
int zul_connected();
// The connected dataset against a dataset name: 0 it is, 1 another name;
// -2 not connected, -4 the dataset cannot be described (reported, with the
// engine status unless `plain`; the connection is dropped).
int zul_dataset_check(const char* dataset, int plain);
int zul_units();
// The engine's description of a layer source: a leading decimal number
// names the layer by number, anything else by name; the engine status.
int zul_describe(const char* source, zcl_layer_desc& out);

// Layer-keyed operations.
int zul_get_mode(const layer_record& layer, int& mode);
int zul_set_mode(const layer_record& layer, int mode);
int zul_engine_set(const layer_record& layer, int kind, const double* box, int flag);
int zul_columns(const layer_record& layer, std::vector<column_description>& out);
int zul_feature_shape(const layer_record& layer, int fid, shape_ptr& out);
int zul_extent(layer_record& layer, layer_extent& out);
int zul_delete_selected(const layer_record& layer);
int zul_log_attach(const layer_record& layer, const char* log);
int zul_delete_feature(const layer_record& layer, int fid);
int zul_save_selection(layer_record& layer, const char* log);
int zul_delete_selection(const char* log);
int zul_read_selection(const char* log, int n, int& fid);
int zul_selection_count(const char* log, int& count);

// Handle-keyed operations.
int zul_open(layer_record& layer, const std::vector<std::string>& names, int& handle);
int zul_close(int handle);
int zul_cursor_columns(int handle, std::vector<column_description>& out);
int zul_set_window(int handle, const double* box);
int zul_first_near(int handle, double x, double y, double distance, int& fid);
int zul_first(int handle, int& fid);
int zul_first_update(int handle, int& fid);
int zul_next(int handle, int& fid);
int zul_shape(int handle, shape_ptr& out);
int zul_value(int handle, const char* column, layer_value& out);
int zul_put_value(int handle, const char* column, double number, const char* text);
int zul_stream_table_size();
// The stream of a handle, or none (a handle outside the table or an
// empty slot).
zul_stream* zul_stream_of(int handle);

// Write a value into a column's buffer by the column's type: numbers
// truncated toward zero for the integer types, at most `size` characters
// of a text, a date from yyyymmdd; BLOB columns are left alone.
void zul_column_set(zcl_column& c, double number, const char* text);
// Value buffers of a column list from the client: 0, or -1.
int zul_values_alloc(zcl_column_list& list);
// Annotation BLOB numeric fields between big-endian (direction 0) and
// native order (1), in place, over `length` bytes.
void zul_annotation_order(int direction, unsigned char* data, int length);

// Search set-up and conversions.
int zul_prepare_search(int handle, int update);
int zul_engine_method(int relation);
shape_ptr zul_shape_from_engine(const zcl_shape& engine_shape);
int zul_shape_to_engine(const layer_shape& shape, zcl_shape& engine_shape);
int zul_box_to_engine(zcl_shape& engine_shape, const double* box);
void zul_envelope_to_box(double* box, const zcl_envelope& envelope);
void zul_box_to_envelope(zcl_envelope& envelope, const double* box);
