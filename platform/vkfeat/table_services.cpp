// Class tables, table facts, item descriptions, sorted-table search and
// read options of TAVO tables.
#include "vkfeat/table_services.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "vkbase/text.h"
#include "vkfeat/selection_services.h"
#include "vkfeat/table_internal.h"
#include "vkfeat/tables.h"

using namespace vkfeat_detail;

namespace {
// Read options by handle, kept with the table they were set on so that a
// handle opened again starts without them.
std::map<int, std::pair<const Table*, std::map<int, int>>> options;

// The four numbers come in the order TAVEX2 writes them: start, width, type, decimals. They hold
// no output width, so the stored width stands in.
tavitm def_of(const int32_t* d) {
  tavitm t;
  t.start = d[0];
  t.width = d[1];
  t.type = d[2];
  t.decimals = d[3];
  t.outwidth = d[1];
  return t;
}

// -1, 0 or 1 as the key of the row is below, equal to or above the sought.
int compare_key(const tavitm& def, const char* row, int reclen, double value, const std::string& text,
                bool& ok) {
  double v = 0;
  // At least one byte, so that TAVDEC gets a real buffer even for a width of 0.
  std::vector<char> t(static_cast<size_t>(def.width > 0 ? def.width : 1));
  int st = 0;
  TAVDEC(row, reclen, def, v, t.data(), static_cast<int>(t.size()), st);
  ok = st == 0;
  if (def.type == TAV_CHAR) {
    std::string a = f772c(t.data(), static_cast<int>(t.size()));
    // Trailing blanks of the sought text do not count; a text of blanks only becomes empty.
    std::string b = text.substr(0, text.find_last_not_of(' ') == std::string::npos
                                       ? 0
                                       : text.find_last_not_of(' ') + 1);
    return a < b ? -1 : a > b ? 1 : 0;
  }
  return v < value ? -1 : v > value ? 1 : 0;
}
}  // namespace

// Splits the coverage path into directory, owner and table prefix, builds the class table's name
// from the prefix, and opens it. The status is that of TAVOPN.
void TAVOAT(int& table, const char* cover, int length, const int& cls, const char* subclass, int sublen,
            const int& mode, int& status) {
  char dir[256], owner[16], prefix[64], name[128];
  TAVARC(cover, length, dir, 256, owner, 16, prefix, 64);
  TAVCOV(prefix, 64, cls, subclass, sublen, name, 128);
  int nrec = 0;
  tavinf info;
  TAVOPN(name, 128, dir, 256, owner, 16, mode, table, nrec, info, status);
}

int TAVINF(const int& table, const int& kind) {
  const Table* t = table_of(table);
  if (!t) return 0;
  switch (kind) {
    // Record length in four-byte words, rounded up: 10 bytes give 13 / 4 = 3.
    case 2: return (t->def.reclen + 3) / 4;
    case 4: return static_cast<int>(t->def.items.size());
    case 6: return t->nrec;
    default: return 0;
  }
}

void TAVEX2(const int& table, const char* item, int length, int32_t* description, int& status) {
  tavitm def;
  int found = 0;
  TAVEXI(table, item, length, def, found);
  // A missing item gives four zeros; TAVBIN refuses such a description because its start is below
  // 1.
  description[0] = found ? def.start : 0;
  description[1] = found ? def.width : 0;
  description[2] = found ? def.type : 0;
  description[3] = found ? def.decimals : 0;
  status = found ? 0 : -1;
}

// Binary search, which needs the records in ascending order of the item. Status 0 means rec is the
// first record with the key, 1 that no record has it and rec is where it would belong, nrec + 1 at
// the end. An empty table gives record 1 and status 1.
void TAVBIN(const int& table, const int32_t* description, const double& value, const char* text, int textlen,
            int& rec, int& status) {
  rec = 0;
  status = -1;
  Table* t = table_of(table);
  if (!t || !description) return;
  tavitm def = def_of(description);
  if (def.start < 1 || def.width < 1 || def.start - 1 + def.width > t->def.reclen) return;
  std::string key = def.type == TAV_CHAR && text ? std::string(text, static_cast<size_t>(textlen)) : "";
  std::vector<char> row(static_cast<size_t>(t->def.reclen));
  int lo = 1, hi = t->nrec + 1;  // first record not below the key lies in [lo, hi]
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    bool ok = false;
    if (!table_read(*t, mid, row.data())) return;
    // An equal key moves hi, not lo, so the search ends on the first of several equals. Keys 10,
    // 20, 20, 30 sought for 20: mid 3 sets hi to 3, mid 2 sets it to 2, mid 1 sets lo to 2, the
    // result.
    int c = compare_key(def, row.data(), t->def.reclen, value, key, ok);
    if (!ok) return;
    if (c < 0) lo = mid + 1;
    else hi = mid;
  }
  rec = lo;
  status = 1;
  // Past the last record there is nothing to read, and status 1 stands.
  if (lo <= t->nrec) {
    bool ok = false;
    if (!table_read(*t, lo, row.data())) return;
    if (compare_key(def, row.data(), t->def.reclen, value, key, ok) == 0 && ok) status = 0;
  }
}

void TAVOPT(const int& table, const int& option, const int& value, int& status) {
  const Table* t = table_of(table);
  status = t ? 0 : -1;
  if (!t) return;
  auto& entry = options[table];
  // True for a fresh entry as well, whose table pointer is null; either way the options start
  // empty.
  if (entry.first != t) entry = {t, {}};
  entry.second[option] = value;
}

// An option that was not set reads as 0, the same as one set to 0, and so does one for a handle
// that has no open table.
int tavopt_value(int table, int option) {
  auto it = options.find(table);
  if (it == options.end() || it->second.first != table_of(table)) return 0;
  auto o = it->second.second.find(option);
  return o == it->second.second.end() ? 0 : o->second;
}

// Opens through TAVOPN and drops the table facts it returns; the unnamed text argument is not
// used.
void TAVECH(const char* name, int namelen, const char* dir, int dirlen, const char* owner, int ownlen,
            const char*, int, const int& mode, int& table, int& nrec, int& status) {
  tavinf info;
  TAVOPN(name, namelen, dir, dirlen, owner, ownlen, mode, table, nrec, info, status);
}
