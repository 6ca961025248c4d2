// The shape-file layer driver: layers whose source is a shape file, read
// through the shape library (points, arcs, polygons, multipoints and the
// dBASE attribute table), with selection by query, search, filter or point.
#pragma once
#include <string>
#include <vector>

#include "layers/dispatch.h"
#include "vkshape/shapeio.h"

// The driver the dispatch routes source type 2 to.
layer_driver& shape_file_driver();
// The start and end of the driver and its checks of a source.
int shp_init();
void shp_term();
int shp_source_exists(const char* source);
int shp_has_feature_type(const char* source, int feature_type);

// Contract operations (see layer_driver); -2 while the driver is stopped,
// -3 for a handle outside the cursor table or an empty slot (handles are
// tested first).
int shp_open(layer_record& layer, const std::vector<std::string>& columns, int& handle);
int shp_close(int handle);
int shp_cursor_columns(int handle, std::vector<column_description>& out);
int shp_set_window(int handle, const double* box);
int shp_first_near(int handle, double x, double y, double distance, int& feature);
int shp_first(int handle, int& feature);
int shp_first_update(int handle, int& feature);
int shp_next(int handle, int& feature);
int shp_shape(int handle, shape_ptr& out);
int shp_value(int handle, const char* column, layer_value& out);
int shp_put_value(int handle, const char* column, double number, const char* text);
int shp_feature_shape(const layer_record& layer, int feature, shape_ptr& out);
int shp_extent(layer_record& layer, layer_extent& out);
int shp_columns(const layer_record& layer, std::vector<column_description>& out);

// A cursor on a shape file without a layer: its scans take every record.
int shp_open_file(const char* name, int& handle);
// Column type code of the file's column of that name (case-blind), 0 when
// none; -3 handle.
int shp_column_type(int handle, const char* column);
// Every column of a shape file; none when the file cannot be opened, -13
// when its attribute table cannot be.
int shp_source_columns(const char* name, std::vector<column_description>& out);
// The column listing through the page output; -13 when the attribute table
// cannot be opened.
int shp_list_columns(const char* name);
// The feature-class summary ("----PD-- 2D"); 1 when the file is missing or
// cannot be opened.
int shp_describe(const char* name, std::string& out);
// 1 when the current shape of cursor a passes the search and filter shapes
// cursor b holds during its scan start (1 when b holds none).
int shp_passes_search(int a, int b);
// Whether the driver is started.
bool shp_started();
// Report a shape library error code as one non-fatal message.
void shp_error(int code);
// Column type code of a dBASE column; a number with decimals is a real.
int shp_type_code(char letter, int width, int decimals = 0);
// The layer shape of a shape-library shape, or none.
shape_ptr shp_layer_shape(const Shape& s);

// Blank-padded entries of the driver (names of any length).
int SHP_EXISTS_F(const char* name, int length, int& result);
void SHP_SOURCE_COLUMNS_F(const char* name, int length, const int& capacity, int& count, int* types, int* widths,
                          char* names, int element, int& status);
void SHP_OPEN_FILE_F(const char* name, int length, int& handle, int& status);
void SHP_CLOSE_F(const int& handle, int& status);
void SHP_COLUMN_TYPE_F(const int& handle, const char* column, int length, int& type);
void SHP_FIRST_F(const int& handle, int& feature, int& status);
void SHP_NEXT_F(const int& handle, int& feature, int& status);
// A DATE column gives the number yyyymmdd.
void SHP_VALUE_F(const int& handle, const char* column, int length, int& type, double& number, char* text,
                 int textlen, int& textlen_out, int& status);
void SHP_PASSES_SEARCH_F(const int& a, const int& b, int& result);
void SHP_DESCRIBE_F(const char* name, int namelen, char* text, int length, int& status);

// Selection of the records of a shape file by a logical expression, into a
// bit set: status 0, -1 the expression cannot be parsed, -2 it is not
// logical, or the open's status. With a layer cursor (>= 0) a record is
// selected only when it also passes that cursor's search and filter.
void SHAPESELECT(const char* name, int namelen, const int& layer_cursor, const char* expression, int exprlen,
                 const int& bitmap, int& status);
// Parse an expression on the columns of a shape file without selecting:
// 0, -1 it cannot be parsed, -2 it is not logical, or the open's status.
int shape_query_check(const char* name, const char* expression);
// Empty the selection's tables of constants, items and lists.
void SHPINI();
