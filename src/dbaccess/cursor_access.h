// Checked access to what a server lays out in a table channel: the column
// descriptors, the row data and null indicators, and the large-object
// area. Every pointer the server wrote is relocated and checked to lie
// inside the segment before it is used; a bad one reads as absent.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "dbaccess/segment.h"

namespace dbcursor {

struct ColumnView {
  std::string name;
  int type = 0;  // absolute type code
  bool nullable = false;
  int width = 0;
  int stride = 0;
  long data = -1;        // segment offset of the row data
  long indicators = -1;  // segment offset of the null indicators
};

// Descriptor and column counts of table channel t's result; -1 when its
// descriptor area is not inside the segment.
int descriptor_count(int t);
int column_count(int t);
// Column `col` (0 .. descriptor count - 1); false when it does not exist.
bool column(int t, int col, ColumnView& out);
// Column `col` of the statement's own columns (0 .. column count - 1);
// false when it does not exist. Without `named` the name is left empty.
bool result_column(int t, int col, ColumnView& out, bool named = true);
// Descriptor k of the parameter area (pointer 32, one row) and of the
// insert rows (pointer 80, insert capacity rows).
bool parameter(int t, int k, ColumnView& out);
bool insert_column(int t, int k, ColumnView& out);
// A result column's value in the current row of table channel t; `value`
// is nullptr when the statement has no column `col`, for a null and for a
// value not inside the segment.
struct CurrentValue {
  int type = 0;  // absolute type code
  int stride = 0;
  const char* value = nullptr;
};
CurrentValue current_value(int t, int col);
// Address of the value of a column in a row, when inside the segment.
char* value(const ColumnView& c, int row);
// Null indicator of a row (0 for a column without indicators).
int indicator(const ColumnView& c, int row);
void set_indicator(const ColumnView& c, int row, int16_t value);
// A terminated copy of a text value, cut at the column's width.
std::string text_value(const ColumnView& c, int row);
void set_text(const ColumnView& c, int row, const std::string& text);

// The large-object area of table channel t, or nullptr.
csa::BlobAreaHeader* blob_area(int t);
csa::BlobEntry* blob_entry(int t, int k);  // k < entries
csa::BlobEntry* blob_entry_of_column(int t, int col);

}  // namespace dbcursor
