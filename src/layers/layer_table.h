// The layer table: named layers bound to a data source, a feature class and
// an optional query, spatial search and spatial filter.
#pragma once
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "layers/layer_shape.h"

enum : int32_t { SOURCE_ENGINE = 1, SOURCE_SHAPE = 2, SOURCE_COVERAGE = 4, SOURCE_MIRREN = 5, SOURCE_TESSIL = 6 };

struct layer_record {
  char name[128] = {};
  int32_t source_type = 0;
  char source[256] = {};
  char path[256] = {};
  char server[128] = {};
  char class_text[128] = {};
  char subclass[128] = {};
  int32_t feature_type = 0;
  char query[1024] = {};
  int32_t search_method = 0;
  char search_layer[64] = {};
  int32_t search_feature = 0;
  double search_distance = 0.0;
  shape_ptr search_shape;
  int32_t filter_method = 0;
  char filter_layer[64] = {};
  int32_t filter_feature = 0;
  int32_t filter_sense = 0;
  double filter_distance = 0.0;
  shape_ptr filter_shape;
  int32_t extent_known = 0;
  double extent[4] = {};
};

// List texts of source types and feature types.
const char* lyr_source_text(int source_type);
const char* lyr_feature_text(int feature_type);

int lyr_init();
void lyr_term();
// 0 or the engine driver's mode; -1 name taken; -2 no such source or class;
// -3 server differs or a library layer not resolved; -4 no memory or a text
// longer than its field.
int lyr_define(const char* name, int source_type, const char* source, const char* server, const char* class_text);
layer_record* lyr_lookup(const char* name);
int lyr_delete(const char* name);
int lyr_valid(const layer_record& r);
int lyr_all(std::vector<layer_record*>& out);
int lyr_properties(const char* name, int& source_type, char* source, char* server, char* class_text, int& valid);
int lyr_stamp();
void lyr_set_stamp();
int lyr_list();
int lyr_describe(const char* name);
// The describe lines of one record: 0, or 1 when the listing was stopped.
int lyr_describe_record(const layer_record& r);
// 0; -1 no such layer; -2 longer than the field; for a shape-file layer -3
// when the query cannot be parsed, -4 when it is not logical (unchanged).
int lyr_set_query(const char* name, const char* query);
int lyr_get_query(const char* name, char* out);
int lyr_set_search_shape(const char* name, int method, double distance, shape_ptr shape);
int lyr_set_filter_shape(const char* name, int method, double distance, shape_ptr shape, int sense);
int lyr_set_search_feature(const char* name, int method, double distance, const char* other, int feature);
int lyr_set_filter_feature(const char* name, int method, double distance, const char* other, int feature, int sense);
int lyr_get_search(const char* name, int& method, double& distance, const layer_shape*& shape, int& feature,
                   char* other);
int lyr_get_filter(const char* name, int& method, double& distance, const layer_shape*& shape, int& feature,
                   char* other, int& sense);
// Enter a restored record into the first empty slot; 0, or -3.
int lyr_adopt(std::unique_ptr<layer_record> r);

// Puts item into the first free slot of a table of owned records (the table
// grows by 5 when full): the slot, or -1 when memory fails (the item then
// stays with the caller).
template <class T>
int adopt_in_free_slot(std::vector<std::unique_ptr<T>>& table, std::unique_ptr<T>& item) {
  size_t slot = 0;
  while (slot < table.size() && table[slot]) ++slot;
  try {
    if (slot == table.size()) table.resize(table.size() + 5);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  table[slot] = std::move(item);
  return static_cast<int>(slot);
}
// Slots of the table (occupied or not), for callers that need the layout.
int lyr_table_size();

