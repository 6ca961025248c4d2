// Relate and scan cursors of the feature call table: value lookups (slots
// 60 to 62), relate cursors by a key column (46 to 48) and scans that keep
// the related rows in a record hash table (49 to 59).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dbaccess/sql_cursor.h"

// One stored column of a scan row: width, offset in the row, kind (1
// number, 2 text).
struct LayoutEntry {
  int width = 0, offset = 0, kind = 0;
};

struct RelateRecord {
  ItemDefinition key;
  std::vector<int> columns;  // the key column first; at most 255
  int mode = 1;              // 1 read, 2 update
  std::string key_name, table, database, clause;
  int hashed = 0, loaded = 1, blobs = 0, kind = 0;
  long expected = 0;
  long long budget = 0;
  int key_length = 0;  // caller key length
  std::vector<LayoutEntry> layout;
  int row_size = 0;
  int hash = 0;
  std::vector<unsigned char> row;  // the row buffer of reads
};
RelateRecord& relate_record(int cursor);

// The TAVO item definition of a relate's column (name upper-cased into
// `name`); false for a type that has none ("Unknown Data Type").
bool column_item_definition(int cursor, int column, ItemDefinition& def, std::string& name);

// A name that may enter a statement: letters, digits, _, $, #, @ and one
// "." for an owner prefix.
bool dbi_identifier(const std::string& name);

void dbi_select_open(int& cursor, const char* db, int dblen, const char* table, int tlen, const char* list,
                     int llen, const int& unused, const char* where, int wlen, int& status);
void dbi_relate_get(double& value, const int& cursor, int& status, char* text, int tlen);
void dbi_relate_close(const int& cursor);
void dbi_relate_open(int& cursor, const char* db, int dblen, const char* table, int tlen, const char* key,
                     int klen, const int& key_type, const int& mode, const char* clause, int clen, int& status);
void dbi_column_find(const int& cursor, const char* name, int nlen, int* def, int& status);
void dbi_cursor_option(const int& cursor, const int& option, char* text, int tlen, int& status);

void dbi_scan_setup(const int& cursor, const int& total, const int& keys, const int& kind, int& status);
void dbi_scan_key_find(const int& cursor, double& number, char* text, int tlen, const int* def,
                       const int& operation, int& status);
void dbi_scan_select(int& cursor, const double& largest, const double& smallest, const char* ltext, int llen,
                     const char* stext, int slen, const int& key_table, const int& load, const int* next_def,
                     int& status);
void dbi_scan_read(const double& key, const int& cursor, int& status, const char* ktext, int klen);
void dbi_scan_next(const int& cursor, int& status);
void dbi_scan_update(const int& cursor, int& status);
void dbi_scan_delete(const int& cursor, int& status);
void dbi_scan_insert(const int& cursor, const double& key, const char* ktext, int klen, int& status);
void dbi_scan_get(double& number, const int& cursor, const int& column, int& status, char* text, int tlen);
void dbi_scan_put(const double& number, const int& cursor, const int& column, int& status, const char* text,
                  int tlen);
void dbi_scan_close(const int& cursor);
