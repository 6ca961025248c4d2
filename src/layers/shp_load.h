// Loading coverage features into the shape file of a shape-file layer: one
// load at a time, appending shapes with attribute values mapped from a
// feature table onto the file's columns.
#pragma once
#include <string>
#include <vector>

#include "layers/layer_table.h"
#include "vkfeat/coverage.h"

// Results: 0; -2 driver not started; -3 no load runs; -4 a source record
// cannot be read or no memory for an arc; -10 a shape refused or not
// written (or no memory for a polygon); -13 the target cannot be opened.
// `feature` is set to 0 by every write.
int shp_load_begin(const layer_record& layer, int attributes);
int shp_load_end();
int shp_load_map(int table, const std::vector<std::string>& old_names, const std::vector<std::string>& new_names);
int shp_load_attributes(int table, int record);
int shp_load_label(int lab_file, int record, int& feature);
int shp_load_arc(int arc_file, int record, int& feature);
int shp_load_arc_record(const arcrec& arc, int& feature);
int shp_load_polygon(int pal_file, int arc_file, int record, int& feature);
// Arc numbers (signed, 0 between rings) are the one-word elements 1..count
// of a base-library memory store.
int shp_load_arc_list(int store, int count, int arc_file, int& feature);
// The node table's record holds the number of an arc ending at the node in
// its first word.
int shp_load_node(int node_table, int arc_file, int node, int& feature);
int shp_load_tic(int tic_file, int record, int& feature);
