// The coverage layer driver: layers whose source is a coverage, read
// through the feature library (label points, arcs, polygons with their arc
// lists, tics, annotation, links and the feature attribute tables).
#pragma once
#include <string>
#include <vector>

#include "layers/dispatch.h"

// The driver the dispatch routes source type 4 to.
layer_driver& coverage_driver();
// The start and end of the driver.
int cov_init();
void cov_term();

// Contract operations (see layer_driver); -2 while the driver is stopped,
// -3 for a handle outside the cursor table or an empty slot.
int cov_source_exists(const char* cover);
int cov_has_feature_type(const char* cover, int cls, const char* subclass);
int cov_open(layer_record& layer, const std::vector<std::string>& items, int& handle);
int cov_close(int handle);
int cov_cursor_columns(int handle, std::vector<column_description>& out);
int cov_set_window(int handle, const double* box);
int cov_first_near(int handle, double x, double y, double distance, int& feature);
int cov_first(int handle, int& feature);
int cov_first_update(int handle, int& feature);
int cov_next(int handle, int& feature);
int cov_shape(int handle, shape_ptr& out);
int cov_value(int handle, const char* item, layer_value& out);
int cov_put_value(int handle, const char* item, double number, const char* text);
int cov_feature_shape(const layer_record& layer, int feature, shape_ptr& out);
int cov_extent(layer_record& layer, layer_extent& out);
int cov_columns(const layer_record& layer, std::vector<column_description>& out);

// A cursor on a coverage's feature class without a layer: every record is
// in its scans.
int cov_open_source(const char* cover, const char* class_text, int& handle);
// Column type of an opened item (case-blind), 0 when not opened; -3 handle.
int cov_column_type(int handle, const char* item);
// Every item of the feature attribute table; -3 when it cannot be opened.
int cov_source_columns(const char* cover, const char* class_text, std::vector<column_description>& out);
// The item listing of the feature attribute table through the page
// output; -13 when the table cannot be opened.
int cov_list_columns(const char* cover, const char* class_text);
// The feature-class summary ("-slrPD-- 2D"); 1 when the coverage cannot be
// listed.
int cov_describe(const char* cover, std::string& out);
