// Scan cursors: the DBMS rows whose key is among the feature library's keys
// are selected once, by key range, and kept in a record hash table keyed by
// the key column; rows are then read by key, walked, changed and inserted
// through the same slots whether or not the cursor is hashed. A scan may
// collect the keys of the next relate of a chain.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dbaccess/cursor_access.h"
#include "dbaccess/cursors.h"
#include "dbaccess/relate_cursors.h"
#include "vkbase/base_queries.h"
#include "vkbase/hash.h"
#include "vkbase/messages.h"
#include "vkbase/record_tables.h"
#include "vkbase/text.h"

using namespace csa;

namespace {

constexpr size_t kMaxLayout = 255;

void nonfatal(const std::string& text) { nonftlC(text.c_str(), 0); }

// Key-chain state: the keys collected by the last scan of load type 3 or 4.
struct Chain {
  // Handle of the hash table with the collected keys, 0 when there is none. The next scan of load
  // type 1 or 3 filters its rows by it.
  int previous = 0;
  // Range of the collected keys, from which dbi_scan_select builds the condition of the next scan;
  // the texts serve text keys, the doubles numeric ones.
  std::string largest_text, smallest_text;
  double largest = 0, smallest = 0;
};
// The process has a single chain, shared by all cursors, so the scans of one chain must follow
// each other without another collecting scan between them.
Chain& chain() {
  static Chain c;
  return c;
}

bool char_key(const RelateRecord& r) { return r.key.type == 2; }
// Keys that are not text are kept as 8-byte doubles, whatever the width of the DBMS column.
int key_width(const RelateRecord& r) { return char_key(r) ? r.key.width : 8; }

// Index of a caller's column in the layout (and in a hashed cursor's
// descriptors): its place in the column list for scan kind 3 and above.
int entry_index(const RelateRecord& r, int column) {
  // Below kind 3 the scan selects all columns, so a column number is its own index. Otherwise the
  // list decides: with columns {4, 1, 6}, column 6 has index 2. A column that is not listed gives
  // -1.
  if (r.kind < 3) return column;
  for (size_t i = 0; i < r.columns.size(); ++i)
    if (r.columns[i] == column) return static_cast<int>(i);
  return -1;
}

// Sets width and kind but leaves the offset to dbi_scan_setup. Numbers and dates take 8 bytes as
// doubles; a text takes one byte less than its column width and is refused when nothing remains.
bool layout_of(int type, int width, LayoutEntry& e) {
  if ((type >= kDate && type <= kInteger) || type == kTinyInt) {
    e.width = 8;
    e.kind = 1;
    return true;
  }
  if (is_text_type(type)) {
    e.width = width - 1;
    e.kind = 2;
    return e.width > 0;
  }
  return false;
}

// Cuts or blank-fills to exactly `width` bytes. Stored keys and searched keys both pass through
// here, so that equal texts give equal bytes.
std::string padded(const std::string& s, size_t width) {
  std::string out = s.substr(0, width);
  out.resize(width, ' ');
  return out;
}

std::string literal(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    // A quote inside the text is doubled: O'Neil becomes 'O''Neil'.
    if (c == '\'') q += '\'';
    q += c;
  }
  return q + "'";
}

int current_row(int c) { return csa_segment()->tables[c].current_row; }

// One column of the current row as a number or a text.
int scan_column_value(int c, int column, double& number, std::string& text) {
  RelateRecord& r = relate_record(c);
  number = 0;
  text = " ";
  if (!r.hashed && !dbi_cursor_row_available(c)) return 0;
  dbcursor::ColumnView col;
  if (!dbcursor::column(c, column, col)) {
    nonfatal("Unknown data type");
    return -1;
  }
  // Blobs are fetched at the first access to one, not with the row. While dbi_scan_select holds
  // `loaded` at 0, blob columns read as a blank and nothing is fetched.
  if ((col.type == kTextBlob || col.type == kByteBlob) && r.loaded) {
    BlobAreaHeader* h = dbcursor::blob_area(c);
    if (h && h->state == 0 && h->caller_managed == 0) {
      DbReply l = dbi_blob_load(c);
      if (l.status != 0) {
        nonfatal(l.text);
        return -1;
      }
    }
  }
  const int row = current_row(c);
  if (dbcursor::indicator(col, row) < 0) return 0;
  const char* v = dbcursor::value(col, row);
  if (!v) return -1;
  if (col.type == kDate || (col.type >= kMoney && col.type <= kDouble)) {
    std::memcpy(&number, v, 8);
  } else if (col.type == kSmallInt || col.type == kInteger || col.type == kTinyInt) {
    int32_t n;
    std::memcpy(&n, v, 4);
    number = n;
  } else if (col.type == kTextBlob || col.type == kByteBlob) {
    text = r.loaded ? dbcursor::text_value(col, row) : " ";
  } else if (is_text_type(col.type)) {
    text = dbcursor::text_value(col, row);
  } else {
    nonfatal("Unknown data type");
    return -1;
  }
  return 0;
}

// The key of a call in the form the hash table keeps it.
std::vector<unsigned char> key_bytes(const RelateRecord& r, double number, const std::string& text, int width) {
  // The buffer starts as zeros, so a number in a key wider than 8 bytes is followed by zero bytes;
  // in a narrower one just its first bytes are kept.
  std::vector<unsigned char> k(static_cast<size_t>(width), 0);
  if (char_key(r)) {
    const std::string p = padded(text, static_cast<size_t>(width));
    std::memcpy(k.data(), p.data(), p.size());
  } else {
    std::memcpy(k.data(), &number, std::min<size_t>(8, k.size()));
  }
  return k;
}

// Returns the number of rows, or -1 when the count could not be opened or read. `condition` brings
// its own "where".
int count_rows(const RelateRecord& r, const std::string& condition) {
  std::string db = r.database;
  DbReply o = dbi_cursor_open(db, "select count(*) from " + r.table + " " + condition);
  if (o.status < 0) return -1;
  const int c = o.status;
  DbReply f = dbi_cursor_next(c);
  int count = -1;
  if (f.status < 0) {
    nonfatal(f.text);
  } else if (f.status == 0) {
    double n = 0;
    std::string t;
    // The slot may still hold the record of an earlier cursor, and scan_column_value would act on
    // its `hashed` and `loaded`.
    relate_record(c) = RelateRecord{};
    if (scan_column_value(c, 0, n, t) == 0) count = static_cast<int>(n);
  }
  dbi_cursor_close(c);
  return count;
}

// Memory of the hash tables for `records` records of `size` bytes.
void size_memory(int kind, long records, int size) {
  // The need is split into 31 parts, each cut to whole kilobytes plus two. If prime returns 1009
  // and a record has 100 bytes, a part needs 3254 bytes, which becomes 3 + 2 = 5 kilobytes.
  const long m = ((prime(records) * size / 31) / 1024 + 2) * 1024;
  if (kind == 2 && 31L * m > 10000000L) return;
  // The block is a trial and is freed at once; when the total cannot be had, the limit of the hash
  // tables stays as it was.
  if (void* probe = std::malloc(static_cast<size_t>(31L * m))) {
    std::free(probe);
    htlimit(31, m);
  }
}

std::string scratch_name() {
  char name[128];
  scrnamC(name, sizeof name);
  std::string n = name;
  dbi_fold_lower(n);
  return n;
}

// Walks all rows of the cursor and stores those whose key is wanted. Load types 1 and 3 test
// against the chain's keys, the others against `key_table`; 3 and 4 also collect keys for the next
// relate. Returns 0, or 1 when the rows are stored but the keys could not be collected, -1 for a
// failed value or store and -3 for a failed fetch. The caller closes r.hash on a negative result.
int load_scan_rows(int c, int key_table, int load, const int* next_def) {
  RelateRecord& r = relate_record(c);
  std::vector<unsigned char> row(static_cast<size_t>(r.row_size), 0);
  int result = 0;
  int keys = 0, next_len = 0, next_col = -1;
  bool collect = false;
  bool first_key = true;
  Chain& ch = chain();
  const bool next_char = next_def && next_def[2] == 2;
  if (load == 3 || load == 4) {
    next_len = next_char ? next_def[1] : 8;
    // A quarter more than expected is allowed for: 1000 rows give room for 1250 keys.
    const long n = static_cast<long>(r.expected * 1.25);
    size_memory(1, n, next_len);
    keys = next_len > 0 ? htopen(scratch_name().c_str(), 1, next_len, next_len, n) : 0;
    collect = keys != 0;
    if (!collect) result = 1;
    next_col = entry_index(r, next_def ? next_def[0] : -1);
  }
  // For the error exits: gives up the half-filled key table and, for load types 1 and 3, the
  // chain's keys that this scan was using.
  auto release = [&] {
    if ((load == 1 || load == 3) && ch.previous) {
      htclose(ch.previous);
      ch.previous = 0;
    }
    if (keys) htclose(keys);
    keys = 0;
  };
  // From kind 3 on, the select list was written with the key first; below that, the key stays at
  // its place in the table.
  const int key_col = r.kind >= 3 ? 0 : r.key.column;
  const int key_layout = key_width(r);
  DbReply f = dbi_cursor_next(c);
  if (f.status < 0) {
    release();
    return -3;
  }
  while (f.status == 0) {
    double number = 0;
    std::string text;
    if (scan_column_value(c, key_col, number, text) != 0) {
      release();
      return -1;
    }
    // The search key has the caller's key length, while the key stored in the row below has the
    // width of the key column. The two may differ.
    std::vector<unsigned char> lookup = key_bytes(r, number, text, std::max(r.key_length, 1));
    bool wanted = false;
    if (load == 1 || load == 3) {
      std::vector<unsigned char> probe = lookup;
      probe.resize(static_cast<size_t>(std::max(r.key_length, 1)));
      // The chain's table was opened with the key width of the scan that collected it, so this
      // scan's key length has to match that width. Without a chain no row is wanted.
      wanted = ch.previous && htsearch(ch.previous, 1, probe.data()) > 0;
    } else {
      int st = 0;
      HSHFUN(key_table, lookup.data(), 1, nullptr, st);
      wanted = st > 0;
    }
    if (wanted) {
      // The buffer is reused for each row, so it is cleared first. The key goes to the front,
      // where the hash table expects it.
      std::fill(row.begin(), row.end(), 0);
      const std::vector<unsigned char> k = key_bytes(r, number, text, key_layout);
      std::memcpy(row.data(), k.data(), std::min(k.size(), row.size()));
      const int n = dbcursor::descriptor_count(c);
      // The descriptor index serves as layout index too, because dbi_scan_setup built the layout
      // in the order of the select.
      for (int d = 0; d < n && d < static_cast<int>(r.layout.size()); ++d) {
        if (d == key_col) continue;
        double v = 0;
        std::string t;
        if (scan_column_value(c, d, v, t) != 0) {
          release();
          return -1;
        }
        const LayoutEntry& e = r.layout[static_cast<size_t>(d)];
        if (e.kind == 2) {
          const std::string p = padded(t, static_cast<size_t>(e.width));
          std::memcpy(row.data() + e.offset, p.data(), p.size());
        } else {
          std::memcpy(row.data() + e.offset, &v, 8);
        }
        if (collect && d == next_col) {
          std::vector<unsigned char> nk(static_cast<size_t>(next_len), 0);
          if (next_char) {
            const std::string p = padded(t, static_cast<size_t>(next_len));
            std::memcpy(nk.data(), p.data(), p.size());
          } else {
            std::memcpy(nk.data(), &v, std::min<size_t>(8, nk.size()));
          }
          // The first key replaces the range left by the scan before; after that a key can widen
          // one end at most. Keys 7, 3, 9 give 7 to 7, 3 to 7, then 3 to 9. The old range may go
          // here because dbi_scan_select has already put it into its statement.
          if (first_key) {
            ch.largest_text = ch.smallest_text = t;
            ch.largest = ch.smallest = v;
            first_key = false;
          } else if (next_char ? t > ch.largest_text : v > ch.largest) {
            ch.largest_text = t;
            ch.largest = v;
          } else if (next_char ? t < ch.smallest_text : v < ch.smallest) {
            ch.smallest_text = t;
            ch.smallest = v;
          }
          // A full or failed key table does not stop the scan: the rows are still stored, and
          // result 1 says that the next relate has no new keys.
          if (htsearch(keys, 0, nk.data()) < 0) {
            htclose(keys);
            keys = 0;
            collect = false;
            result = 1;
          }
        }
      }
      if (htsearch(r.hash, 0, row.data()) < 0) {
        release();
        return -1;
      }
    }
    f = dbi_cursor_next(c);
    if (f.status < 0) {
      release();
      return -3;
    }
  }
  // The keys this scan filtered by are used up. They are closed before the new table takes their
  // place.
  if ((load == 1 || load == 3) && ch.previous) {
    htclose(ch.previous);
    ch.previous = 0;
  }
  if ((load == 3 || load == 4) && collect) {
    if (ch.previous) htclose(ch.previous);
    ch.previous = keys;
    // The chain owns the table now; clearing the handle keeps the close below from ending it.
    keys = 0;
  }
  if (keys) htclose(keys);
  return result;
}

}  // namespace

void dbi_scan_setup(const int& c, const int& total, const int& keys, const int& kind, int& status) {
  RelateRecord& r = relate_record(c);
  // A set-up needs a relate opened for reading, without an earlier set-up (`expected` still 0),
  // and at least one key, which also keeps the division below from dividing by zero.
  if (r.mode == 2 || r.expected != 0 || keys < 1) {
    status = -1;
    return;
  }
  if (r.budget < 0) {
    status = -2;
    return;
  }
  r.kind = kind;
  // `total` is the size of all keys together: 1200 bytes for 100 keys make 12 bytes per key.
  r.key_length = total / keys;
  r.layout.clear();
  const int ncols = dbcursor::column_count(c);
  const int ndesc = dbcursor::descriptor_count(c);
  if (kind < 3) {
    // The key is moved to offset 0 and the other columns follow in table order. With a number, a
    // 10-byte text key and a 20-byte text, the offsets are 10, 0 and 18 and the row takes 38
    // bytes.
    int offset = key_width(r);
    const int n = r.blobs ? ndesc : ncols;
    for (int k = 0; k < n; ++k) {
      dbcursor::ColumnView col;
      LayoutEntry e;
      if (!dbcursor::column(c, k, col) || !layout_of(col.type, col.width, e) || r.layout.size() >= kMaxLayout) {
        status = -2;
        return;
      }
      if (k == r.key.column) {
        e.offset = 0;
      } else {
        e.offset = offset;
        offset += e.width;
      }
      r.layout.push_back(e);
    }
    r.row_size = offset;
  } else {
    // The additional blob descriptors join the list behind the named columns; dbi_scan_select
    // subtracts them again when it writes the select list.
    if (r.blobs)
      for (int k = ncols; k < ndesc; ++k) r.columns.push_back(k);
    int offset = 0;
    for (int k : r.columns) {
      dbcursor::ColumnView col;
      LayoutEntry e;
      if (!dbcursor::column(c, k, col) || !layout_of(col.type, col.width, e) || r.layout.size() >= kMaxLayout) {
        status = -2;
        return;
      }
      e.offset = offset;
      offset += e.width;
      r.layout.push_back(e);
    }
    r.row_size = offset;
  }
  r.expected = keys;
  // Rows and keys are both charged: 100 keys of 1200 bytes in total with rows of 38 bytes take
  // 3800 + 1200 = 5000 bytes off the budget.
  r.budget -= static_cast<long long>(r.row_size) * keys + total;
  status = r.budget < 0 ? -2 : 0;
}

// Builds the select, opens it on a second cursor, loads the wanted rows into a hash table and then
// replaces the caller's cursor. Until the load has succeeded the old cursor stays open and
// `cursor` unchanged, so a failure leaves the caller with the relate it had. Status 1 means that
// the scan is usable but no keys were collected for the next relate.
void dbi_scan_select(int& cursor, const double& largest, const double& smallest, const char* ltext, int llen,
                     const char* stext, int slen, const int& key_table, const int& load, const int* next_def,
                     int& status) {
  const int old = cursor;
  RelateRecord& r = relate_record(old);
  std::string sql;
  if (r.kind >= 3) {
    sql = "select ";
    const size_t named = r.blobs ? r.columns.size() - static_cast<size_t>(std::max(
                                       0, dbcursor::descriptor_count(old) - dbcursor::column_count(old)))
                                 : r.columns.size();
    for (size_t i = 0; i < named; ++i) {
      dbcursor::ColumnView col;
      if (dbcursor::column(old, r.columns[i], col)) sql += col.name + ",";
    }
    if (sql.back() == ',') sql.pop_back();
    sql += " from " + r.table;
  } else {
    sql = "select * from " + r.table;
  }
  std::string condition;
  const Chain& ch = chain();
  // A clause takes the place of the key range. Either way the condition just narrows the
  // selection, since load_scan_rows tests each row's key afterwards. Keys of type 1 get no
  // condition, so the whole table is read.
  if (!r.clause.empty()) {
    condition = " where " + r.clause;
  } else if (r.key.type == 2) {
    const bool given = load == 2 || load == 4;
    const std::string big = given ? f772c(ltext, llen) : ch.largest_text;
    const std::string small = given ? f772c(stext, slen) : ch.smallest_text;
    if (big.empty() && small.empty()) condition = " ";
    else if (small.empty()) condition = " where " + r.key_name + " <= " + literal(big);
    else condition = " where " + r.key_name + " >= " + literal(small) + " and " + r.key_name + " <= " + literal(big);
  } else if (r.key.type != 1) {
    const bool given = load == 2 || load == 4;
    char buf[512];
    // The strict bounds lie one outside the range, so that both ends are included: keys from 10 to
    // 20 give "> 9.000000 and < 21.000000".
    std::snprintf(buf, sizeof buf, " where %s > %f and %s < %f", r.key_name.c_str(),
                  (given ? smallest : ch.smallest) - 1.0, r.key_name.c_str(), (given ? largest : ch.largest) + 1.0);
    condition = buf;
  }
  sql += condition;
  // In this kind the number of keys does not serve as the number of rows; the server counts the
  // rows under the same condition, and the hash table is sized by that.
  if (r.kind == 2) {
    const int count = count_rows(r, condition);
    if (count < 0) {
      status = -2;
      return;
    }
    r.expected = count;
  }
  std::string db = r.database;
  DbReply o = dbi_cursor_open(db, sql);
  if (o.status < 0) {
    status = -2;
    return;
  }
  const int c = o.status;
  RelateRecord& n = relate_record(c);
  // The old cursor is still open, so the two references name different slots. The copy takes over
  // key, layout and row size, while row buffer and hash table start afresh.
  n = r;
  n.row.clear();
  n.hash = 0;
  n.hashed = 0;
  if (r.kind >= 3) n.key.column = 0;
  const long records = static_cast<long>(n.expected * 1.25);
  size_memory(n.kind, records, n.row_size);
  n.hash = htopen(scratch_name().c_str(), n.kind == 2 ? 5 : 1, key_width(n), n.row_size, records);
  if (n.hash == 0) {
    dbi_cursor_close(c);
    status = -1;
    return;
  }
  // Keeps scan_column_value from fetching blobs for each row of the load; set back afterwards, it
  // lets dbi_scan_get fetch them on demand.
  n.loaded = 0;
  const int result = load_scan_rows(c, key_table, load, next_def);
  n.loaded = 1;
  if (result < 0) {
    htclose(n.hash);
    n.hash = 0;
    dbi_cursor_close(c);
    status = result;
    return;
  }
  dbi_cursor_close(old);
  r.expected = 0;
  cursor = c;
  // Set after the load, because scan_column_value skips its test for a current row once the cursor
  // is hashed.
  n.hashed = 1;
  status = result;
}

// `number` or `text` brings the key in and takes the column named by `def` out, so the caller's
// key may be overwritten. `operation` goes to htsearch as it is.
void dbi_scan_key_find(const int& c, double& number, char* text, int tlen, const int* def, const int& operation,
                       int& status) {
  RelateRecord& r = relate_record(c);
  if (r.row_size <= 0 || !r.hash) {
    status = -1;
    return;
  }
  r.row.assign(static_cast<size_t>(r.row_size), 0);
  const std::vector<unsigned char> k = key_bytes(r, number, f772c(text, std::min(tlen, key_width(r))), key_width(r));
  std::memcpy(r.row.data(), k.data(), std::min(k.size(), r.row.size()));
  const int found = htsearch(r.hash, operation, r.row.data());
  // Operation 4, the walk that dbi_scan_next uses too, succeeds with 0 as well; the others need a
  // positive result.
  if ((operation == 4 && found < 0) || (operation != 4 && found <= 0)) {
    status = -1;
    return;
  }
  const int e = entry_index(r, def ? def[0] : -1);
  if (e < 0 || e >= static_cast<int>(r.layout.size())) {
    status = -1;
    return;
  }
  const LayoutEntry& le = r.layout[static_cast<size_t>(e)];
  if (def[2] == 2) {
    c2f77(std::string(reinterpret_cast<const char*>(r.row.data()) + le.offset, static_cast<size_t>(le.width)), text,
          tlen);
  } else {
    std::memcpy(&number, r.row.data() + le.offset, 8);
  }
  status = 0;
}

void dbi_scan_read(const double& key, const int& c, int& status, const char* ktext, int klen) {
  if (!dbi_cursor_valid(c)) {
    nonfatal("Scan cursor is no longer valid.");
    status = -1;
    return;
  }
  RelateRecord& r = relate_record(c);
  if (r.hashed) {
    // Blobs fetched for the row read before do not belong to the one searched now.
    dbi_blob_release(c);
    r.row.assign(static_cast<size_t>(r.row_size), 0);
    const int width = key_width(r);
    const std::vector<unsigned char> k = key_bytes(r, key, f772c(ktext, std::min(klen, width)), width);
    std::memcpy(r.row.data(), k.data(), std::min(k.size(), r.row.size()));
    // The search completes the buffer from its key to the whole record, which dbi_scan_get then
    // reads.
    status = htsearch(r.hash, 2, r.row.data()) > 0 ? 0 : -1;
    return;
  }
  // The key goes into the statement's parameter and the rows are read anew.
  dbcursor::ColumnView p;
  char* v = dbcursor::parameter(c, 0, p) ? dbcursor::value(p, 0) : nullptr;
  if (!v || p.type == kUnusable || p.type < 1 || p.type > 17) {
    nonfatal("Unknown data type");
    status = -2;
    return;
  }
  if (p.type <= kDouble) {
    std::memcpy(v, &key, 8);
  } else if (p.type == kSmallInt || p.type == kInteger || p.type == kTinyInt) {
    const int32_t n = static_cast<int32_t>(key);
    std::memcpy(v, &n, 4);
  } else {
    dbcursor::set_text(p, 0, f772c(ktext, std::min(klen, p.stride - 1)));
  }
  // A negative indicator means null, so one left from before would hide the key just written.
  dbcursor::set_indicator(p, 0, 0);
  DbReply f = dbi_cursor_first(c);
  if (f.status < 0) nonfatal(f.text);
  status = f.status;
}

// Both sorts of cursor report alike: 0 for a row, -10 at the end, -2 for a failure. A hashed walk
// writes into r.row, which dbi_scan_read or dbi_scan_key_find must have sized before.
void dbi_scan_next(const int& c, int& status) {
  RelateRecord& r = relate_record(c);
  if (r.hashed) {
    const int n = htsearch(r.hash, 4, r.row.data());
    if (n == -2) status = -10;
    else if (n >= 0) status = 0;
    else {
      nonfatal("error fetching record");
      status = -2;
    }
    return;
  }
  DbReply f = dbi_cursor_next(c);
  if (f.status < 0) {
    nonfatal(f.text);
    status = -2;
  } else {
    status = f.status == 100 ? -10 : 0;
  }
}

void dbi_scan_update(const int& c, int& status) {
  DbReply u = dbi_cursor_flush(c);
  if (u.status < 0) nonfatal(u.text);
  status = u.status < 0 ? -1 : 0;
}

void dbi_scan_delete(const int& c, int& status) {
  DbReply d = dbi_cursor_delete(c);
  if (d.status < 0) nonfatal(d.text);
  status = d.status < 0 ? -1 : 0;
}

// Makes a new row and fills in its key alone, with the status of that put; the other columns are
// left to further calls of dbi_scan_put.
void dbi_scan_insert(const int& c, const double& key, const char* ktext, int klen, int& status) {
  DbReply n = dbi_cursor_new_row(c);
  if (n.status < 0) {
    nonfatal(n.text);
    status = -1;
    return;
  }
  dbi_scan_put(key, c, relate_record(c).key.column, status, ktext, klen);
}

void dbi_scan_get(double& number, const int& c, const int& column, int& status, char* text, int tlen) {
  RelateRecord& r = relate_record(c);
  status = 0;
  if (r.hashed) {
    const int e = entry_index(r, column);
    dbcursor::ColumnView col;
    // The size test refuses a get on a cursor from which no row has been read yet.
    if (e < 0 || e >= static_cast<int>(r.layout.size()) || !dbcursor::column(c, e, col) ||
        r.row.size() < static_cast<size_t>(r.row_size)) {
      status = -1;
      return;
    }
    // Stored rows hold blanks for blobs, as the load did not fetch them, so these columns go on to
    // scan_column_value.
    if (col.type != kTextBlob && col.type != kByteBlob) {
      const LayoutEntry& le = r.layout[static_cast<size_t>(e)];
      if (le.kind == 2)
        c2f77(std::string(reinterpret_cast<const char*>(r.row.data()) + le.offset, static_cast<size_t>(le.width)),
              text, tlen);
      else
        std::memcpy(&number, r.row.data() + le.offset, 8);
      return;
    }
  }
  std::string t;
  const int col = r.hashed ? entry_index(r, column) : column;
  status = scan_column_value(c, col, number, t);
  c2f77(t, text, tlen);
}

void dbi_scan_put(const double& number, const int& c, const int& column, int& status, const char* text, int tlen) {
  RelateRecord& r = relate_record(c);
  if (!dbi_cursor_valid(c) || (!r.hashed && !dbi_cursor_has_row(c))) {
    status = -1;
    return;
  }
  dbcursor::ColumnView col;
  const int k = r.hashed ? entry_index(r, column) : column;
  const int row = current_row(c);
  char* v = dbcursor::column(c, k, col) ? dbcursor::value(col, row) : nullptr;
  if (!v) {
    status = -1;
    return;
  }
  // The column counts as filled from here on, even if it was null before.
  dbcursor::set_indicator(col, row, 0);
  if (col.type >= kDate && col.type <= kDouble) {
    std::memcpy(v, &number, 8);
  } else if (col.type == kSmallInt || col.type == kInteger || col.type == kTinyInt) {
    // Integer columns lose the fraction: 3.9 is stored as 3.
    const int32_t n = static_cast<int32_t>(number);
    std::memcpy(v, &n, 4);
  } else if (col.type == kTextBlob || col.type == kByteBlob) {
    // For a blob the text is the name of a file, not the content.
    const std::string t = f772c(text, tlen).substr(0, static_cast<size_t>(std::max(col.stride - 1, 0)));
    DbReply s = dbi_blob_set_file(c, k, row, t.c_str());
    if (s.status < 0) {
      nonfatal(s.text);
      status = -1;
      return;
    }
  } else if (is_text_type(col.type)) {
    dbcursor::set_text(col, row, f772c(text, tlen).substr(0, static_cast<size_t>(std::max(col.stride - 1, 0))));
  } else {
    nonfatal("Unknown data type");
    status = -1;
    return;
  }
  // Marks the row as changed; dbi_scan_update then flushes it.
  if (!r.hashed) dbi_cursor_touch(c);
  status = 0;
}

// The hash table's handle is in the record, so it is closed before the record is reset for the
// slot's next cursor. The key chain is not touched and stays ready for the next scan.
void dbi_scan_close(const int& c) {
  RelateRecord& r = relate_record(c);
  if (r.hashed) {
    htclose(r.hash);
    r.hash = 0;
    r.row.clear();
    r.row.shrink_to_fit();
  }
  r = RelateRecord{};
  dbi_cursor_close(c);
}
