// Loading coverage features into an engine layer, one at a time, with the
// values of the layer's attribute columns taken from an attribute table;
// and the annotation store, which keeps annotation records handed over in
// memory as engine features with the record in a BLOB column.
//
// Annotation BLOB: the marker 71, then the annotation record (136 + 4n
// words for n placement points), its numbers big-endian: 548 + 16n bytes.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "layers/layer_table.h"
#include "vkfeat/annotation_links.h"
#include "vkfeat/coverage.h"
#include "vkfeat/tables.h"
#include "zulengine/zul_client.h"

// A load in progress (or the annotation store's).
struct zul_load {
  zcl_column_list_ptr columns;  // bound for writing, with the driver's value buffers
  zcl_layer_desc description;
  zcl_shape load_shape;
  int32_t count_since_commit = 0;
  int32_t transaction_mode = 0;
  int32_t stream_mode = 0;
  int32_t annotation_column = -1;  // index of VK_ANNO_TEXT in columns, -1 none
  // Per column, the definition of the attribute item that feeds it.
  std::vector<std::optional<tavitm>> mapping;
};

// The item names of an open attribute table, trailing blanks cut.
std::vector<std::string> zul_item_names(int table);

// Results: 0; -2 not connected, -3 no load in progress, -4 a record that
// cannot be read, -5 no such layer, -8 the columns cannot be described,
// -10 a feature refused, -12 no memory, -13 the columns cannot be bound
// (or no proper annotation column). `fid` is the engine's fid of the
// feature inserted.
int zul_load_begin(const layer_record& layer, int attributes);
int zul_load_end();
int zul_load_map(int table, int n, const std::vector<std::string>& old_names,
                 const std::vector<std::string>& new_names);
int zul_load_attributes(int table, int record);
int zul_load_label(int file, int record, int& fid);
int zul_load_arc(int file, int record, int& fid);
int zul_load_arc_record(const arcrec& arc, int& fid);
int zul_load_polygon(int pal_file, int arc_file, int record, int& fid);
// Arc numbers (signed, 0 between rings) in the first word of the elements
// 1..count of a memory store.
int zul_load_arc_list(int store, int count, int arc_file, int& fid);
// The node's point is an end of the arc named by the first word of its
// node-table record.
int zul_load_node(int node_table, int arc_file, int node, int& fid);
int zul_load_tic(int file, int record, int& fid);
int zul_load_annotation(int file, int record, int& fid);

// The annotation store: 0; -2, -3, -5, -9 no attribute table, -10, -12,
// -13 no such BLOB column.
int zul_log_open(const layer_record& layer, const char* column);
int zul_store_annotation(const annrec& record, int words, int& fid);
int zul_log_close();

// Count a feature into the commit batch: every 1001st feature of a
// transaction commits. 0, or the engine status.
int zul_batch_step(zul_load& load);
// Join the rings of an area that touch in a vertex into one ring, so that
// the engine can take islands that touch the outer ring or each other.
// `ring_ends` holds the end of the outer ring and of each island. The
// engine status of the verification of the result.
int zul_merge_rings(int islands, const std::vector<int>& ring_ends, zcl_shape& shape);
// The annotation BLOB of a record (4 x words bytes), big-endian.
std::vector<unsigned char> zul_annotation_blob(const annrec& record, int words);
