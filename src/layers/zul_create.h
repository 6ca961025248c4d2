// Engine layers of the connected dataset as a whole: creating a layer (and
// its attribute table) for the features of a map-library layer, dropping a
// layer, and listing the dataset's layers and a layer's columns. Also the
// rule that turns attribute item names into engine column names, shared
// with loading. Results 1 mean the dataset named is not the connected one.
#pragma once
#include <string>
#include <vector>

// 1 when the name is a reserved word of the databases under the engine.
int zul_reserved_word(const char* name);

// The column name of an attribute item: renamed through the old/new lists
// (the first old name equal to it, case-blind), '#' and '-' made '_', and
// "ISP_" before a reserved word. Empty: the item is dropped.
std::string zul_column_name(const std::string& item, const std::vector<std::string>& old_names,
                            const std::vector<std::string>& new_names);

// The column definitions "NAME TYPE, ..." of the items of an open
// attribute table, within `capacity` characters: 0; -2 not connected, -10
// an item of a type that has no column type, or whose column name is not a
// plain identifier (named in a message; the text is then empty).
int zul_column_definitions(int table, int n, const std::vector<std::string>& old_names,
                           const std::vector<std::string>& new_names, int capacity, std::string& out);

// The smallest layer number from 2 up that no layer of the dataset has
// (0 when the layers cannot be listed).
int zul_free_layer_number();

// Create layer `layer` for the features of class `feature_class` of the
// map-library layer, with an attribute table from its first coverage's
// (n -1: none): 0; 1; -2, -4, -10.
int zul_create_layer(const char* dataset, const char* layer, const char* library_layer, const char* feature_class,
                     int grid, const char* keyword, int n, const std::vector<std::string>& old_names,
                     const std::vector<std::string>& new_names);
// Delete a layer (number or name) with its features and attributes:
// 0; 1; -2, -3, -4, -10.
int zul_drop_layer(const char* dataset, const char* layer);
// The names of the dataset's layers: 0; 1; -2, -4, -30.
int zul_layer_names(const char* dataset, std::vector<std::string>& names, int& count);
// "NUMBER FLAGS 2D|3D" of a layer, at most 30 characters: 0; 1; -2, -4, -5.
int zul_layer_summary(const char* dataset, const char* layer, std::string& out);
// Listings of the dataset's layers and of a layer's columns, through the
// paged listing: 0; 1; -2, -4, -30, and 0; -2, -5, -8, -9.
int zul_print_layers(const char* dataset);
int zul_print_columns(const char* layer);

// The eight flag characters of a layer's entity mask ("ps-r----" ...).
std::string zul_layer_flags(int mask);
