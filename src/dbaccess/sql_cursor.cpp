// SQL cursor calls: open a cursor on a statement, describe its columns as
// TAVO items, place the large objects of a column, fetch rows, read
// values and close; and the date conversions.
#include "dbaccess/sql_cursor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "dbaccess/cursor_access.h"
#include "dbaccess/cursors.h"
#include "vkbase/date_format.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"

using namespace csa;

namespace {

const char* const kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                 "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

void inform(const std::string& text) { informC(text.c_str(), 0); }

// The rare turns of reading a value, out of its way.
[[gnu::noinline]] double iso_date_number(const char* v, size_t n, int type) {
  const std::string t(v, n);
  int y = 0, m = 0, d = 0, hh = 0, mm = 0, ss = 0, ff = 0;
  if (type == kIsoDate) std::sscanf(t.c_str(), "%d-%d-%d", &y, &m, &d);
  else std::sscanf(t.c_str(), "%d-%d-%d %d:%d:%d.%d", &y, &m, &d, &hh, &mm, &ss, &ff);
  const double value = (y < 0 ? -y : y) * 10000.0 + m * 100 + d;
  return y < 0 ? -value : value;
}

[[gnu::noinline]] void unknown_value_type() { inform("Unknown data type"); }

// A value text is copied through the library call: knowing it is at most
// 321 bytes, the compiler would copy it inline with a string instruction
// whose start-up costs more than the few bytes of a typical value.
[[gnu::noinline]] void copy_text(char* to, const char* from, size_t n) { std::memcpy(to, from, n); }

}  // namespace

bool item_definition_of(int type, int width, ItemDefinition& d) {
  const int p = width / 256, s = width % 256;
  switch (type) {
    case kDate: d = {0, 8, 1, -1, 10}; return true;
    case kMoney: d.width = std::min(p + 2, 16); d = {0, d.width, 4, 2, d.width}; return true;
    case kDecimal:
    case kZoned:
      if (p > 14) d = {0, 8, 6, s, 18};
      else if (s != 0 || p >= 10) d = {0, p + 2, 4, s, p + 2};
      else d = {0, p + 1, 3, -1, p + 1};
      return true;
    case kSmallFloat: d = {0, 4, 6, 3, 12}; return true;
    case kDouble: d = {0, 8, 6, 5, 18}; return true;
    case kSmallInt:
    case kTinyInt: d = {0, 2, 5, -1, 5}; return true;
    case kInteger: d = {0, 4, 5, -1, 10}; return true;
    default:
      if (is_text_type(type)) {
        d = {0, width - 1, 2, -1, width - 1};
        return true;
      }
      return false;
  }
}

void dbi_sql_open(int& cursor, const char* name, int name_length, const char* statement, int statement_length,
                  int& count, int& status) {
  std::string db = f772c(name, std::min(name_length, 33));
  DbReply r = dbi_cursor_open(db, f772c(statement, std::min(statement_length, 4098)));
  if (r.status < 0) {
    inform(r.text);
    status = r.status;
    return;
  }
  cursor = r.status;
  count = std::max(dbcursor::column_count(cursor), 0);
  for (int k = 0; k < count; ++k) {
    dbcursor::ColumnView col;
    if (dbcursor::column(cursor, k, col) && (col.type == kTextBlob || col.type == kByteBlob))
      if (BlobAreaHeader* h = dbcursor::blob_area(cursor)) h->caller_managed = 1;
  }
  status = 0;
}

void dbi_sql_column(const int& cursor, const int& column, char* name, int name_length, int* definition) {
  dbcursor::ColumnView col;
  c2f77("", name, name_length);
  if (!dbcursor::result_column(cursor, column, col)) {
    // A column outside the result: an empty name and definition.
    std::memset(definition, 0, 5 * sizeof(int));
    return;
  }
  c2f77(col.name.substr(0, 33), name, std::min(name_length, 33));
  ItemDefinition d;
  if (!item_definition_of(col.type, col.width, d)) {
    inform("Unknown Data Type");
    return;
  }
  const int out[5] = {column, d.width, d.type, d.decimals, d.output};
  std::memcpy(definition, out, sizeof out);
}

void dbi_sql_blob_locator(const int& cursor, const int& column, const int&, const char* spec, int spec_length,
                          int& status) {
  status = 0;
  std::string text = f772c(spec, spec_length);
  std::string folded = text;
  dbi_fold_lower(folded);
  if (folded.rfind("blobl", 0) != 0) return;
  dbcursor::ColumnView col;
  if (!dbcursor::result_column(cursor, column, col) || (col.type != kTextBlob && col.type != kByteBlob)) {
    status = -1;
    nonftlC("Illegal specification: BLOBLOCATION - DBMS column is not of type BLOB", 0);
    return;
  }
  const size_t blank = text.find(' ');
  if (blank == std::string::npos) return;
  std::string location = dbi_skip_blanks(text.c_str() + blank);
  BlobEntry* e = dbcursor::blob_entry_of_column(cursor, column);
  if (!e) {
    status = -1;
    nonftlC("Unable to find blob locator for this column.", 0);
    return;
  }
  if (location.empty() || location.size() > 132) return;
  std::string file = location;
  int kind = 2;  // keep the name's own extension
  if (location.back() == '/') {
    // The column's name, from the database, stays inside the directory.
    if (!blob_column_name_usable(col.name)) {
      status = -1;
      nonftlC(("Illegal specification: BLOBLOCATION - column name not usable as a file name: " + col.name).c_str(), 0);
      return;
    }
    file = location + col.name;
    dbi_fold_lower(file);
    kind = col.type == kTextBlob ? 0 : 1;
  }
  blob_locator_make(e->locator, file, kind);
}

int dbi_sql_fetch(const int& cursor, int& status) {
  DbReply r = dbi_cursor_next(cursor);
  // The caller manages the large-object files: the client neither loads
  // nor removes them, but the server writes those of each row fetched to
  // where the column's locator says.
  const BlobAreaHeader* h = r.status == 0 ? dbcursor::blob_area(cursor) : nullptr;
  if (h && h->caller_managed == 1 && h->entries > 0) {
    DbReply l = dbi_request_blobs(cursor);
    if (l.status != 0 && l.status != 100) r = {l.status < 0 ? l.status : -1, l.text};
  }
  if (r.status < 0) inform(r.text);
  status = r.status;
  return status;
}

void dbi_sql_value(const int& cursor, const int& column, const int* definition, double& value, char* text,
                   int text_length) {
  value = 0;
  // The text is blanked after what is copied into it, not before: the
  // field is long and every value of every row passes here.
  const size_t length = static_cast<size_t>(std::max(text_length, 0));
  size_t copied = 0;
  const dbcursor::CurrentValue cv = dbcursor::current_value(cursor, column);
  const char* v = cv.value;
  if (!v) {
    // No such column, a null, or a value outside the segment.
  } else if (cv.type == kDate || (cv.type >= kMoney && cv.type <= kDouble)) {
    std::memcpy(&value, v, 8);
  } else if (cv.type == kSmallInt || cv.type == kInteger || cv.type == kTinyInt) {
    int32_t n;
    std::memcpy(&n, v, 4);
    value = n;
  } else if (is_text_type(cv.type)) {
    // The text up to its terminator, within the column's width and the
    // 321 characters a value text holds; the rest stays blank.
    const size_t n = strnlen(v, static_cast<size_t>(cv.stride));
    copied = std::min({n, size_t{321}, length});
    copy_text(text, v, copied);
    if (definition && definition[2] == 1 && (cv.type == kIsoDate || cv.type == kIsoDateTime))
      value = iso_date_number(v, n, cv.type);
  } else {
    unknown_value_type();
  }
  if (copied < length) std::memset(text + copied, ' ', length - copied);
}

void dbi_sql_close(const int& cursor) { dbi_cursor_close(cursor); }

int dbi_date_to_text(double date, std::string& text) {
  const long year = static_cast<long>(date / 10000);
  if (year < 0) return -1;
  const long month = static_cast<long>((date - year * 10000.0) / 100);
  const long day = static_cast<long>(date - (year * 10000.0 + month * 100));
  if (month < 1 || month > 12 || day < 1 || day > 31) return -1;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2ld-%s-%.2ld", day, kMonths[month - 1], year - 1900);
  text = buf;
  return 0;
}

int dbi_text_to_date(const std::string& text, double& date) {
  date = 0;
  if (text.empty()) return -1;
  const std::string t = text.substr(0, 19);
  if (t.size() < 6) return -1;
  const std::string month = t.substr(3, 3);
  for (int m = 0; m < 12; ++m) {
    if (month != kMonths[m]) continue;
    const int day = std::atoi(t.substr(0, 2).c_str());
    const int year = t.size() > 7 ? std::atoi(t.c_str() + 7) : 0;
    date = (1900.0 + year) * 10000 + (m + 1) * 100 + day;
    return 0;
  }
  return -1;
}

std::optional<std::string> dbi_date_format(double date) {
  char format[8], out[129];
  mesrdfC(format);
  if (dtechrC(date, format, out) != 0) {
    nonftlC("Date conversion error", 0);
    return std::nullopt;
  }
  return std::string(out);
}

double dbi_date_parse(const std::string& text) {
  char format[8];
  mesrdfC(format);
  double date = 0;
  if (dtenumC(text.c_str(), format, date) != 0) {
    nonftlC("Date conversion error", 0);
    return 0;
  }
  return date;
}
