// Shared helpers of the census writers: coverage tables, item checks and
// message placeholders.
#include "census/census_internal.h"

#include "census/census.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"

namespace census {

// The prefix is turned into a C++ string so that a suffix can be appended to it; directory and
// owner stay fixed fields of 128 and 8 characters, as TAVOPN takes them.
CoverTables cover_tables(const char* cover, int coverlen) {
  CoverTables ct;
  char prefix[32];
  TAVARC(cover, coverlen, ct.dir, 128, ct.owner, 8, prefix, 32);
  ct.prefix = f772c(prefix, 32);
  return ct;
}

// With prefix ROADS and suffix AAT the table name becomes ROADS.AAT. The result is TAVOPN's
// status, 0 when the table is open.
int open_table(const CoverTables& ct, const char* suffix, int& table, int& nrec) {
  std::string name = ct.prefix + "." + suffix;
  char field[32];
  c2f77(name, field, 32);
  tavinf defs;
  int status = 0;
  TAVOPN(field, 32, ct.dir, 128, ct.owner, 8, 1, table, nrec, defs, status);
  return status;
}

// On true the caller holds an open table and an index cursor on it; on false the message has been
// issued and no table is left open.
bool open_code_table(const char* cover, int coverlen, const char* suffix, int& table, int& cursor) {
  CoverTables ct = cover_tables(cover, coverlen);
  int nrec = 0;
  if (open_table(ct, suffix, table, nrec) != 0) {
    push(cover, coverlen);
    nonftlC((std::string("Error opening %1%.") + suffix).c_str(), 0);
    return false;
  }
  std::string idname = ct.prefix + "-ID";
  char item[16];
  c2f77(idname, item, 16);
  int s = 0;
  OPNINX(table, item, 16, cursor, s);
  if (s != 0) {
    // Pushed in placeholder order: the item name fills %1%, the coverage %2%.
    push(idname);
    push(cover, coverlen);
    nonftlC((std::string("Error indexing %1% on %2%.") + suffix).c_str(), 0);
    TAVCLS(table);
    return false;
  }
  return true;
}

// A bad item does not end the loop, so one call reports each missing or misplaced item before
// returning false.
bool check_items(int table, const ItemPos* items, int count, const char* file) {
  bool ok = true;
  for (int i = 0; i < count; ++i) {
    char name[16];
    c2f77(items[i].name, name, 16);
    tavitm def;
    int found = 0;
    TAVEXI(table, name, 16, def, found);
    std::string text;
    if (!found) {
      text = std::string("Item %1% does not exist in ") + file + " file";
    } else if (def.start != items[i].start) {
      text = std::string("Item %1% is not in correct position in ") + file + " file";
    } else {
      continue;
    }
    MESCHR(name, 16, 0);
    nonftlC(text.c_str(), 0);
    ok = false;
  }
  return ok;
}

// Takes terminated text, while the overload below takes a fixed field with its length.
void push(const std::string& s) { meschrC(s.c_str(), 0); }
void push(const char* text, int length) { MESCHR(text, length, 0); }

}  // namespace census
