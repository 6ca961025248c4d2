// Value lookups and relate cursors: a SELECT of a DBMS table by its key
// column, with the client's record of the key, the wanted columns and the
// mode, on which the scans run.
#include "dbaccess/relate_cursors.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "dbaccess/cursor_access.h"
#include "dbaccess/cursors.h"
#include "vkbase/base_queries.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"

using namespace csa;

namespace {

// The key takes the first place of the list, so a relate has room for 254 further columns.
constexpr size_t kMaxColumns = 255;

void nonfatal(const std::string& text) { nonftlC(text.c_str(), 0); }

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A text argument, refused (empty optional) when longer than its field.
bool take(const char* text, int length, size_t limit, std::string& out) {
  // The limit applies to what f772c returns, not to the passed length; `out` holds the text even
  // when the result is false.
  out = f772c(text, length);
  return out.size() <= limit;
}

// Upper-case the select-list names in their descriptors and find the key.
int key_column_check(int cursor, std::string& key, int key_type) {
  // The caller's string changes too: dbi_relate_open later compares it with upper-cased column
  // names. The result is 0 for a key of fitting type, -2 for one of another type and -1 when no
  // column has the name. Key type 1 asks for a date, 2 for a text.
  key = upper(key);
  const int n = dbcursor::column_count(cursor);
  long off = -1;
  const TableChannel& tc = csa_segment()->tables[cursor];
  off = relocate(*csa_segment(), tc.server_channel, tc.columns, sizeof(DescriptorHeader));
  for (int k = 0; k < n; ++k) {
    dbcursor::ColumnView col;
    if (!dbcursor::column(cursor, k, col)) break;
    auto* d = reinterpret_cast<ColumnDescriptor*>(reinterpret_cast<char*>(csa_segment()) + off +
                                                  sizeof(DescriptorHeader) + static_cast<size_t>(k) * sizeof(ColumnDescriptor));
    // This writes into the shared segment. The loop returns at the key, so names behind it stay as
    // they were, and later comparisons upper-case the column name themselves.
    for (char& ch : d->name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (upper(col.name) != key) continue;
    if (col.type == kDate) return key_type == 1 ? 0 : -2;
    if (is_text_type(col.type)) return key_type == 2 ? 0 : -2;
    return key_type != 2 ? 0 : -2;
  }
  return -1;
}

}  // namespace

// Each table channel has one static record, which outlives its cursor until it is overwritten, so
// references to it stay usable. A number out of range gets a shared record that is set back to its
// defaults at each such call.
RelateRecord& relate_record(int cursor) {
  static std::array<RelateRecord, kTableChannels> records;
  static RelateRecord none;
  if (cursor < 0 || cursor >= kTableChannels) return none = RelateRecord{};
  return records[static_cast<size_t>(cursor)];
}

bool dbi_identifier(const std::string& name) {
  if (name.empty()) return false;
  int dots = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c == '.') {
      if (++dots > 1 || i == 0 || i + 1 == name.size()) return false;
    } else if (!std::isalnum(c) && c != '_' && c != '$' && c != '#' && c != '@') {
      return false;
    }
  }
  return true;
}

// Fills `d` in the order column, width, type, decimals, output width. On false, `d` is unchanged,
// though `name` may be set already.
bool column_item_definition(int cursor, int column, ItemDefinition& d, std::string& name) {
  dbcursor::ColumnView col;
  if (!dbcursor::column(cursor, column, col)) return false;
  name = upper(col.name);
  // Decimal types pack precision and scale into the width: 2050 gives p = 8 and s = 2, hence width
  // 10, type 4, two decimals and output width 12. With 2048 the scale is 0, which gives type 3 and
  // width 9.
  const int w = col.width, p = w / 256, s = w % 256;
  switch (col.type) {
    case kDate: d = {column, 8, 1, -1, 10}; return true;
    case kMoney: d = {column, p + 2, 4, 2, p + 4}; return true;
    case kDecimal:
    case kZoned:
      d = s > 0 ? ItemDefinition{column, p + 2, 4, s, p + 4} : ItemDefinition{column, p + 1, 3, -1, p + 1};
      return true;
    case kSmallFloat: d = {column, 4, 6, 3, 12}; return true;
    case kDouble: d = {column, 8, 6, 5, 18}; return true;
    case kSmallInt:
    case kTinyInt: d = {column, 2, 5, -1, 5}; return true;
    case kInteger: d = {column, 4, 5, -1, 10}; return true;
    default:
      if (is_text_type(col.type)) {
        d = {column, w - 1, 2, -1, w - 1};
        return true;
      }
      return false;
  }
}

void dbi_select_open(int& cursor, const char* db, int dblen, const char* table, int tlen, const char* list,
                     int llen, const int&, const char* where, int wlen, int& status) {
  std::string name, tab;
  if (!take(db, dblen, 31, name) || !take(table, tlen, 128, tab) || !dbi_identifier(tab)) {
    nonfatal("Invalid database or table name: " + f772c(table, tlen));
    status = -1;
    return;
  }
  char sql[4096];
  std::snprintf(sql, sizeof sql, "select %s from %s where %s", f772c(list, llen).c_str(), tab.c_str(),
                f772c(where, wlen).c_str());
  // A reply status of 0 or more is the number of the new cursor; on failure the caller's cursor
  // keeps its value.
  DbReply r = dbi_cursor_open(name, sql);
  if (r.status < 0) {
    nonfatal(r.text);
    status = -1;
    return;
  }
  cursor = r.status;
  status = 0;
}

void dbi_relate_get(double& value, const int& cursor, int& status, char* text, int tlen) {
  value = 0;
  DbReply r = dbi_cursor_next(cursor);
  if (r.status < 0) {
    nonfatal(r.text);
    status = r.status;
    return;
  }
  if (r.status == 100) {
    status = 100;
    return;
  }
  dbcursor::ColumnView col;
  const int row = csa_segment()->tables[cursor].current_row;
  if (!dbcursor::column(cursor, 0, col)) {
    status = -1;
    return;
  }
  if (dbcursor::indicator(col, row) < 0) return;
  const char* v = dbcursor::value(col, row);
  status = 0;
  if (!v) return;
  // The range test relies on the codes from kMoney to kDouble lying together. These values and
  // dates are stored as 8-byte doubles, the integer types below as 4 bytes whatever their declared
  // size.
  if (col.type == kDate || (col.type >= kMoney && col.type <= kDouble)) {
    std::memcpy(&value, v, 8);
  } else if (col.type == kSmallInt || col.type == kInteger || col.type == kTinyInt) {
    int32_t n;
    std::memcpy(&n, v, 4);
    value = n;
  } else if (col.type == kChar || col.type == kVarchar) {
    c2f77(dbcursor::text_value(col, row), text, tlen);
  } else {
    informC("Unknown data type", 0);
  }
}

// The relate record stays as it is. A hashed scan has to end with dbi_scan_close, which also
// closes the hash table.
void dbi_relate_close(const int& cursor) { dbi_cursor_close(cursor); }

// Opens the key select, checks the key column, tries the clause, reopens for update in mode 2 and
// then fills the relate record. Status -3 reports refused arguments or a failed statement, -5 a
// key that is missing or of the wrong type; `cursor` is set on success alone.
void dbi_relate_open(int& cursor, const char* db, int dblen, const char* table, int tlen, const char* key,
                     int klen, const int& key_type, const int& mode, const char* clause, int clen, int& status) {
  std::string name, tab, key_name, where;
  // Names enter the statement as they are: only plain names of their size.
  if (!take(db, dblen, 31, name) || !take(table, tlen, 128, tab) || !take(key, klen, 31, key_name) ||
      !take(clause, clen, 322, where) || !dbi_identifier(tab) || !dbi_identifier(key_name)) {
    nonfatal("Invalid table, key column, database name or clause for a relate: " + f772c(table, tlen) + ", " +
             f772c(key, klen));
    status = -3;
    return;
  }
  char sql[4096];
  // The parameter bears the column's name: table EMP with key ID gives "select * from EMP where ID
  // = ?ID". An unhashed dbi_scan_read puts its key there.
  std::snprintf(sql, sizeof sql, "select * from %s where %s = ?%s", tab.c_str(), key_name.c_str(),
                key_name.c_str());
  std::string dbname = name;
  DbReply r = dbi_cursor_open(dbname, sql);
  if (r.status < 0) {
    nonfatal(r.text);
    status = -3;
    return;
  }
  int c = r.status;
  if (key_column_check(c, key_name, key_type) != 0) {
    dbi_cursor_close(c);
    status = -5;
    return;
  }
  if (!where.empty()) {
    // The clause is the condition of every scan of the relate: the server
    // sees it now, so that a clause it refuses (a second statement, a
    // syntax error) fails the open instead of each scan.
    std::string probe_db = name;
    DbReply probe = dbi_cursor_open(probe_db, "select * from " + tab + " where " + where);
    if (probe.status < 0) {
      nonfatal(probe.text);
      dbi_cursor_close(c);
      status = -3;
      return;
    }
    dbi_cursor_close(probe.status);
  }
  // The column names for "for update of" come from the first cursor's descriptors, so that cursor
  // is closed after the loop has read them. The new cursor may have another number.
  if (mode == 2) {
    std::string update = std::string(sql) + " for update of ";
    const int n = dbcursor::column_count(c);
    for (int k = 0; k < n; ++k) {
      dbcursor::ColumnView col;
      if (dbcursor::column(c, k, col)) update += col.name + ",";
    }
    if (update.back() == ',') update.pop_back();
    dbi_cursor_close(c);
    dbname = name;
    r = dbi_cursor_open(dbname, update);
    if (r.status < 0) {
      nonfatal(r.text);
      status = -3;
      return;
    }
    c = r.status;
    // The new cursor has descriptors of its own, whose names need upper-casing again; the key's
    // type was checked on the first one.
    key_column_check(c, key_name, key_type);
  }
  RelateRecord rec;
  const int n = dbcursor::column_count(c);
  // Each pass overwrites rec.key, and the stop at the key leaves its definition there.
  for (int k = 0; k < n; ++k) {
    std::string cname;
    if (!column_item_definition(c, k, rec.key, cname)) continue;
    if (cname == key_name) break;
  }
  rec.mode = mode;
  rec.key_name = key_name;
  rec.table = tab;
  rec.database = name;
  rec.clause = where;
  // Scans of kind 3 and above select in the order of this list and rely on the key being first.
  rec.columns = {rec.key.column};
  char scratch[128];
  scrnamC(scratch, sizeof scratch);
  std::string dir = scratch;
  dbi_fold_lower(dir);
  // A scratch name /tmp/abc gives /tmp, one without a slash the current directory. The free
  // kilobytes there become the byte budget that dbi_scan_setup draws on.
  dir = dir.substr(0, dir.rfind('/') == std::string::npos ? 0 : dir.rfind('/'));
  rec.budget = kbavailable(dir.empty() ? "." : dir.c_str()) * 1024;
  relate_record(c) = rec;
  cursor = c;
  status = 0;
}

void dbi_column_find(const int& cursor, const char* name, int nlen, int* def, int& status) {
  const std::string wanted = f772c(name, nlen);
  RelateRecord& rec = relate_record(cursor);
  const int n = dbcursor::column_count(cursor);
  for (int k = 0; k < n; ++k) {
    dbcursor::ColumnView col;
    if (!dbcursor::column(cursor, k, col)) break;
    // An unusable column ends the search even when it is not the wanted one; columns behind a
    // match are not looked at.
    if (col.type == kUnusable) {
      nonfatal("Unknown Data Type");
      status = -1;
      return;
    }
    if (upper(col.name) != wanted) continue;
    ItemDefinition d;
    std::string cname;
    if (!column_item_definition(cursor, k, d, cname)) {
      nonfatal("Unknown Data Type");
      status = -1;
      return;
    }
    // dbi_relate_open has already listed the key, so asking for it just returns its definition.
    if (k != rec.key.column) {
      if (rec.columns.size() >= kMaxColumns) {
        nonfatal("Too many columns for a relate: " + wanted);
        status = -1;
        return;
      }
      rec.columns.push_back(k);
    }
    // The flag makes dbi_scan_setup add the descriptors behind the select list to the stored row.
    if (col.type == kTextBlob || col.type == kByteBlob) rec.blobs = 1;
    const int out[5] = {d.column, d.width, d.type, d.decimals, d.output};
    std::memcpy(def, out, sizeof out);
    status = 0;
    return;
  }
  nonfatal("Column name not found");
  status = -1;
}

void dbi_cursor_option(const int& cursor, const int& option, char* text, int tlen, int& status) {
  if (option == 1) {
    c2f77(dbi_cursor_row_available(cursor) ? ".TRUE." : ".FALSE.", text, tlen);
  } else if (option == 2) {
    c2f77(std::to_string(std::max(dbcursor::column_count(cursor), 0)), text, tlen);
  } else {
    informC("Undefined Option", 0);
    status = -1;
    return;
  }
  status = 0;
}
