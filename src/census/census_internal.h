// Helpers shared by the census record-type writers: a coverage's tables,
// the check of item positions, and message shorthands.
#pragma once
#include <string>

#include "vkfeat/tables.h"

namespace census {

// TAVO directory, owner and prefix of a coverage.
struct CoverTables {
  char dir[128];
  char owner[8];
  std::string prefix;  // trimmed
};
CoverTables cover_tables(const char* cover, int coverlen);

// Open prefix + suffix ("ACODE") for reading; the TAVOPN status.
int open_table(const CoverTables& ct, const char* suffix, int& table, int& nrec);

// Open a coverage's code table prefix + "." + suffix ("ACODE", "XCODE") and
// a cursor on its index by <prefix>-ID, reporting the one that fails; after a
// failure nothing opened here stays open. true when both are open.
bool open_code_table(const char* cover, int coverlen, const char* suffix, int& table, int& cursor);

struct ItemPos {
  const char* name;
  int start;
};
// Check each item by name and start byte, reporting every missing or
// misplaced one ("Item %1% does not exist in <file> file" and "Item %1% is
// not in correct position in <file> file"); true when all are right.
bool check_items(int table, const ItemPos* items, int count, const char* file);

// Push a text placeholder (trailing blanks cut).
void push(const std::string& s);
void push(const char* text, int length);

}  // namespace census
