// The layer save file: every layer record with its search and filter
// shapes, numeric fields big-endian, written and read in whole records.
#pragma once
#include <cstdint>
#include <cstdio>

#include "layers/layer_table.h"

constexpr int LAYER_RECORD_BYTES = 2296;
constexpr int SHAPE_HEADER_BYTES = 112;

// 0; -1 the file cannot be created; -2, -3, -4 writing a record, a search
// shape or a filter shape failed (the partial file is removed).
int lyr_save(const char* file);
// Layers added; -1 the file cannot be opened; -2 a damaged or cut entry;
// -3 no memory for the table.
int lyr_restore(const char* file);
// Describes the layers of a file; 0; -1 the file cannot be opened; -2 a
// damaged or cut entry.
int lyr_list_file(const char* file);
// One shape block; 0, -3 on a failed write.
int shape_write(const layer_shape& s, std::FILE* f);
// 0, or -2 on a short read or a damaged block.
int shape_read(layer_shape& s, std::FILE* f);
