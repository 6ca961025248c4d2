// dbserver-sqlite: the database server program over an SQLite database
// file. Argument line 1 names the file (made when absent). Changes stay in a
// transaction until they are committed; reads outside it hold the file only
// while their statement runs, so they never keep other clients' writers
// out. The default disconnect action is rollback. See README.md for the
// conventions.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "dbaccess/cursors.h"
#include "dbserver/server_buffers.h"
#include "dbserver/sql_backend.h"

namespace {

using dbserver::Answer;

using namespace dbserver;

using BlobValues = std::vector<std::vector<std::optional<std::string>>>;

// A buffer of a cursor's rows read while the client reads the ones before:
// the bytes of the channel's row area from the first column's data to the
// channel's end, as the fetch that delivers them lays them there, the rows'
// ids, and what that fetch answers. A request of the client interrupts the
// reading; the fetch that delivers the buffer, or the reading after that
// request, completes it.
struct RowsAhead {
  bool complete = false;
  int rows = 0;
  Answer answer;
  // Where the rows lie: `bytes`, or the ring slot the buffer goes into
  // (filled there in place, as the client reads no slot before it is put
  // into the ring and the server writes none the client has not taken).
  char* at = nullptr;
  std::vector<char> bytes;
  std::vector<sqlite3_int64> row_ids;
  BlobValues blob_values;
};

// Where one buffer of rows goes: the table channel itself (bytes at the
// segment's start, begin 0), or the rows read ahead (bytes at `begin`).
struct RowTarget {
  char* bytes;
  size_t begin;
  std::vector<sqlite3_int64>& row_ids;
  BlobValues& blob_values;
  char* at(size_t offset) const { return bytes + (offset - begin); }
};

// How one result column goes into the row buffer, worked out once at the
// layout so that a row's values need no look-ups of their column.
struct ColumnSlot {
  enum Kind : uint8_t { kDate, kNumber, kWhole, kBlob, kNothing, kText };
  Kind kind = kText;
  bool nullable = false;
  int result_column = 0;  // of the statement
  size_t stride = 0;
  size_t data = 0, indicators = 0;  // segment offsets
};

struct Cursor : dbserver::ResultBuffers {
  sqlite3_stmt* stmt = nullptr;
  std::vector<ColumnSlot> slots;  // one a column, from the layout
  int id_column = -1;  // result column of the row id (read-write cursors)
  // The row key in front of the statement's own columns: the row number
  // (under a name no column of the table hides), or the primary key of a
  // table without row ids; `key` the expressions that name it.
  int keys = 0;
  std::vector<std::string> key;
  std::string table;
  bool pending = false;  // the statement holds a stepped row not yet sent
  bool done = false;
  std::optional<Answer> failure;  // a step that failed after the rows sent
  std::vector<sqlite3_int64> row_ids;
  size_t area = 0, area_end = 0;  // segment offsets of the row area
  bool blob_columns = false;
  // Whether every step of the statement gives a row at a bounded cost: a
  // SELECT of one table with row ids without WHERE, whose last buffer took
  // few machine steps a row (a step that looks for a rare row cannot be
  // interrupted, so such statements are not read ahead).
  bool plain_scan = false;
  bool cheap_rows = false;
  uint32_t steps_at = 0;  // the statement's machine steps when the buffer began
  // The buffers read ahead, in order (only the last may be incomplete), and
  // spent ones kept for their memory.
  std::deque<RowsAhead> ahead, spent;
  // A scan in row-id order can go on after the last row it delivered: when
  // the connection changes anything, the rows it stepped past but did not
  // deliver (read ahead, or the one step more) are dropped, and the next
  // rows are read again from `from_row`, so that no row hides a change.
  std::optional<bool> in_id_order;  // worked out at the first full buffer
  // Whether the rows come from a sort of one table's rows that the first
  // step finished: every later step takes the next sorted row, at a small
  // cost, whatever changes after (worked out at the first full buffer).
  std::optional<bool> sorted;
  sqlite3_stmt* from_start = nullptr;  // the statement as prepared
  sqlite3_stmt* after_row = nullptr;   // the same, from the row after ?1
  std::optional<sqlite3_int64> last_row;  // id of the last row delivered
  // The primary key of the last row stored and of the last row delivered
  // (tables without row ids).
  std::vector<sqlite3_value*> key_stored, last_key;
  bool resume = false;  // read again after the last row delivered at the next step
  bool delivered() const { return last_row.has_value() || !last_key.empty(); }
  static void free_values(std::vector<sqlite3_value*>& v) {
    for (sqlite3_value* x : v) sqlite3_value_free(x);
    v.clear();
  }
  ~Cursor() {
    free_values(key_stored);
    free_values(last_key);
    sqlite3_finalize(from_start ? from_start : stmt);
    sqlite3_finalize(after_row);
  }
};

// Named parameter markers "?name" become numbered ones ("?1", "?2" ...);
// names holding "$", "#" or "@", which SQLite reads only quoted, are quoted.
std::string named_markers(const std::string& sql, std::vector<std::string>& names) {
  return dbserver::rewrite_sql(sql, names, "?", [](const std::string& word) {
    return word.find_first_of("$#@") == std::string::npos ? word : "\"" + word + "\"";
  });
}

class SqliteBackend : public dbserver::SqlBackend<Cursor> {
 public:
  ~SqliteBackend() override { close(); }

  Answer connect(const std::vector<std::string>& lines) override {
    const std::string file = lines.empty() ? "" : dbserver::trim(lines[0]);
    if (file.empty()) return {-1, "No database file given (argument line 1)"};
    if (db_) return {-1, "Already connected"};
    // The server is one thread: the connection needs no locking of its own.
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      Answer a{-1, "Cannot open database " + file + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory")};
      close();
      return a;
    }
    sqlite3_busy_timeout(db_, 5000);
    // The first pages are read through a mapping of the file rather than
    // copied by a read call each; the rest through calls into SQLite's own
    // page cache. A few megabytes: mapped pages a scan touched stay in the
    // server's memory until it ends.
    sqlite3_exec(db_, "PRAGMA mmap_size = 4194304", nullptr, nullptr, nullptr);
    // Large objects without a locator go to the blob directory.
    if (Answer a = blob_dir_.open(lines); a.status != 0) {
      close();
      return a;
    }
    return {0, "Connected to " + file + "\nblobdir=" + blob_dir_.path()};
  }

  bool connected() const override { return db_ != nullptr; }
  Answer run_statement(csa::Segment& seg, int t, const std::string& text) override { return run(seg, t, text); }

 private:
  sqlite3* db_ = nullptr;
  bool autocommit_ = false;
  bool changing_ = false;  // a transaction of changes is open
  const Column* forced_ = nullptr;  // one type for every result column
  int ahead_channel_ = -1;          // the cursor whose next rows to read ahead
  // The row ring: the cursor whose buffers it carries (-1 none), the
  // buffers put in and those taken out that were counted as fetched, and
  // whether reading ahead waits for room.
  const RingLink* ring_ = nullptr;
  int ring_table_ = -1;
  uint32_t ring_published_ = 0, ring_counted_ = 0;
  bool wants_room_ = false;

  bool open_work() const override { return !sqlite3_get_autocommit(db_); }
  Answer command(const char* sql) override { return exec(sql); }

  void close() override {
    cursors_.clear();
    forget_row_keys();
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
    blob_dir_.close();
  }

  Answer exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
      Answer a{-1, err ? err : sqlite3_errmsg(db_)};
      sqlite3_free(err);
      return a;
    }
    return {0, ""};
  }

  // The transaction of the caller's changes begins with the first change:
  // taking the write lock at once (waiting for another writer up to the
  // busy timeout) keeps it from failing half way through.
  Answer begin_changes() {
    rows_ahead_go();
    if (autocommit_ || !sqlite3_get_autocommit(db_)) return {0, ""};
    Answer a = exec("BEGIN IMMEDIATE");
    changing_ = a.status == 0;
    return a;
  }

  // Commit or rollback; open cursors end with the transaction (999).
  Answer end_transaction(const char* sql) {
    const bool had_cursors = !cursors_.empty();
    cursors_.clear();
    Answer a{0, ""};
    if (!sqlite3_get_autocommit(db_)) a = exec(sql);
    changing_ = !sqlite3_get_autocommit(db_);
    if (a.status == 0 && had_cursors) return {csa::kDropped, "Open cursors were closed by the end of the transaction"};
    return a;
  }

  // Bracketed control statements of the client.
  Answer control(csa::Segment& seg, int t, const std::string& text) {
    if (text.back() != ']') return {-1, "Control statement without its closing bracket: " + text};
    const std::string inner = text.substr(1, text.size() - 2);
    const std::vector<std::string> w = words(inner);
    const std::vector<std::string> lw = words(dbserver::lower(inner));
    if (lw.size() == 2 && lw[0] == "#disconnect_action" && (lw[1] == "commit" || lw[1] == "rollback")) {
      commit_on_disconnect_ = lw[1] == "commit";
      return {0, ""};
    }
    if (lw.size() == 2 && lw[0] == "#autocommit" && (lw[1] == "on" || lw[1] == "off")) {
      const bool on = lw[1] == "on";
      if (on && !sqlite3_get_autocommit(db_))
        if (Answer a = exec("COMMIT"); a.status != 0) return a;
      changing_ = false;
      autocommit_ = on;
      return {0, ""};
    }
    if (lw.size() == 3 && lw[0] == "drop" && lw[1] == "table") {
      if (!identifier(w[2])) return {-1, "Not a table name: " + w[2]};
      return run(seg, t, "DROP TABLE " + w[2]);
    }
    if (!lw.empty() && lw[0][0] == '#') return {-1, "Unknown control statement: " + text};
    // Any other bracketed text is a statement without a result.
    return run(seg, t, without_storage(dbserver::trim(inner)));
  }

  // "table [PATTERN]": one row per table name (the pattern a LIKE pattern).
  Answer table_list(csa::Segment& seg, int t, const std::string& pattern) {
    Column name;
    name.type = csa::kVarchar;
    name.width = 129;
    forced_ = &name;
    Answer a = run(seg, t,
                   pattern.empty() ? "select name as table_name from sqlite_master where type = 'table' order by name"
                                   : "select name as table_name from sqlite_master where type = 'table' and name like ?"
                                     " order by name");
    forced_ = nullptr;
    if (a.status != 0 || pattern.empty()) return a;
    Cursor& c = *cursors_[t];
    c.params.clear();  // the pattern stays bound through every fetch
    sqlite3_bind_text(c.stmt, 1, pattern.c_str(), -1, SQLITE_TRANSIENT);
    seg.tables[t].kind = 500;
    return a;
  }

  // "MIRREN NAME": refused when the server's registry table lists the name.
  Answer mirren(const std::string& name) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, "select 1 from mirren_registry where lower(table_name) = lower(?)", -1, &stmt,
                           nullptr) != SQLITE_OK) {
      sqlite3_finalize(stmt);
      return {0, ""};  // no registry: nothing is registered
    }
    sqlite3_bind_text(stmt, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    const bool listed = sqlite3_step(stmt) == SQLITE_ROW;
    sqlite3_finalize(stmt);
    if (listed) return {-1, name + " is registered in mirren_registry"};
    return {0, ""};
  }

  // Prepare one statement; a text with a second one is refused.
  Answer prepare(const std::string& sql, sqlite3_stmt*& stmt) {
    const char* tail = nullptr;
    stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, &tail) != SQLITE_OK) return failed();
    if (!stmt) return {-1, "Empty statement"};
    for (; tail && *tail; ++tail) {
      if (!std::isspace(static_cast<unsigned char>(*tail)) && *tail != ';') {
        sqlite3_finalize(stmt);
        stmt = nullptr;
        return {-1, "Only one statement may be sent at a time"};
      }
    }
    return {0, ""};
  }

  Answer run_plain(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (Answer a = prepare(sql, stmt); a.status != 0) return a;
    return step_all(stmt);
  }

  Answer step_all(sqlite3_stmt* stmt) {
    if (!sqlite3_stmt_readonly(stmt))
      if (Answer a = begin_changes(); a.status != 0) {
        sqlite3_finalize(stmt);
        return a;
      }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) return failed();
    const int changed = sqlite3_changes(db_);
    return {0, std::to_string(changed) + " rows changed"};
  }

  Answer run(csa::Segment& seg, int t, const std::string& text) {
    std::vector<std::string> markers;
    const std::string sql = named_markers(without_for_update(text), markers);
    sqlite3_stmt* stmt = nullptr;
    if (Answer a = prepare(sql, stmt); a.status != 0) return a;
    if (sqlite3_column_count(stmt) == 0) {
      if (markers.empty()) return step_all(stmt);
      const std::vector<std::string> w = words(dbserver::lower(sql));
      const std::string first_word = w.empty() ? "" : w[0];
      // A statement with parameters: rows of values go into its parameter
      // area; request 5 runs it once per row.
      auto c = std::make_unique<Cursor>();
      c->stmt = stmt;
      c->dml = true;
      for (const std::string& m : markers) c->params.push_back(parameter_column(*c, m));
      if (Answer a = layout(seg, t, *c); a.status != 0) return a;
      seg.tables[t].kind = first_word == "insert" ? 511 : first_word == "update" ? 521 : first_word == "delete" ? 531 : 511;
      cursors_[t] = std::move(c);
      return {0, ""};
    }
    auto c = std::make_unique<Cursor>();
    const std::string lower_sql = dbserver::lower(sql);
    if (simple_select(lower_sql) && sqlite3_column_count(stmt) > 0 && sqlite3_column_table_name(stmt, 0)) {
      std::vector<std::string> origins;
      const bool row_number =
          row_key(sqlite3_column_database_name(stmt, 0), sqlite3_column_table_name(stmt, 0), c->key, origins);
      sqlite3_stmt* with_key = nullptr;
      std::string front;
      for (size_t k = 0; k < c->key.size(); ++k) front += (row_number ? c->key[k] : quoted(origins[k])) + ", ";
      if (!c->key.empty() && prepare("select " + front + sql.substr(7), with_key).status == 0 && with_key) {
        // Rows straight from one table (not a view of it).
        c->plain_scan = lower_sql.find("where") == std::string::npos;
        if (keyed(with_key, *c, row_number, origins)) {
          sqlite3_finalize(stmt);
          stmt = with_key;
        } else {
          sqlite3_finalize(with_key);
        }
      }
      if (c->keys == 0) c->key.clear();
    }
    c->stmt = stmt;
    const int first = c->keys;
    for (int i = first; i < sqlite3_column_count(stmt); ++i) {
      Column col;
      col.name = sqlite3_column_name(stmt, i) ? sqlite3_column_name(stmt, i) : "";
      type_of(sqlite3_column_decltype(stmt, i), col);
      if (forced_) {
        col.type = forced_->type;
        col.width = forced_->width;
      }
      const char* table = sqlite3_column_table_name(stmt, i);
      const char* origin = sqlite3_column_origin_name(stmt, i);
      if (table && origin) {
        col.origin = origin;
        int notnull = 0;
        if (sqlite3_table_column_metadata(db_, nullptr, table, origin, nullptr, nullptr, &notnull, nullptr,
                                          nullptr) == SQLITE_OK)
          col.nullable = notnull == 0;
      }
      c->columns.push_back(col);
    }
    for (const std::string& m : markers) c->params.push_back(parameter_column(*c, m));
    if (Answer a = layout(seg, t, *c); a.status != 0) return a;
    seg.tables[t].read_write = c->read_write ? 1 : 0;
    seg.tables[t].kind = c->params.empty() ? 500 : 501;
    cursors_[t] = std::move(c);
    return {0, ""};
  }

  // A marker takes the type of the column it is named after: a result
  // column of that origin, else that column of the result's table.
  Column parameter_column(const Cursor& c, const std::string& name) {
    Column p;
    p.name = name;
    p.type = csa::kVarchar;
    p.width = 256;
    for (const Column& col : c.columns)
      if (!name.empty() && dbserver::lower(col.origin) == dbserver::lower(name)) {
        p.type = col.type;
        p.width = col.width;
        return p;
      }
    const char* table = c.stmt && sqlite3_column_count(c.stmt) > 0 ? sqlite3_column_table_name(c.stmt, 0)
                                                                    : target_table(c).c_str();
    const char* decl = nullptr;
    if (table && !name.empty() &&
        sqlite3_table_column_metadata(db_, nullptr, table, name.c_str(), &decl, nullptr, nullptr, nullptr,
                                      nullptr) == SQLITE_OK)
      type_of(decl, p);
    return p;
  }

  // The table an INSERT, UPDATE or DELETE names.
  const std::string& target_table(const Cursor& c) {
    static std::string name;
    name.clear();
    const std::vector<std::string> w = words(dbserver::lower(sqlite3_sql(c.stmt) ? sqlite3_sql(c.stmt) : ""));
    for (size_t i = 0; i + 1 < w.size(); ++i)
      if (w[i] == "into" || w[i] == "update" || w[i] == "from") {
        name = w[i + 1];
        break;
      }
    const size_t paren = name.find('(');
    if (paren != std::string::npos) name = name.substr(0, paren);
    return name;
  }

  static std::string quoted(const std::string& name) {
    std::string q = "\"";
    for (char ch : name) q += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    return q + "\"";
  }

  // The row keys worked out, by database file, schema and table, with the
  // schema's version they were worked out at (outside a transaction, where
  // a version is never given again to another schema): an open of a
  // statement finds its table's key there rather than reading the schema.
  struct RowKey {
    int version = -1;
    bool row_number = false;
    std::vector<std::string> key, origins;
  };
  std::map<std::string, RowKey> row_keys_;
  std::map<std::string, sqlite3_stmt*> schema_versions_;  // by schema

  // The version of a schema of the connection, -1 when it cannot be read.
  int schema_version(const std::string& schema) {
    auto at = schema_versions_.find(schema);
    if (at == schema_versions_.end()) {
      sqlite3_stmt* q = nullptr;
      if (sqlite3_prepare_v2(db_, ("PRAGMA " + quoted(schema) + ".schema_version").c_str(), -1, &q, nullptr) !=
              SQLITE_OK ||
          !q) {
        sqlite3_finalize(q);
        return -1;
      }
      at = schema_versions_.emplace(schema, q).first;
    }
    sqlite3_stmt* q = at->second;
    const int version = sqlite3_step(q) == SQLITE_ROW ? sqlite3_column_int(q, 0) : -1;
    sqlite3_reset(q);
    return version;
  }

  void forget_row_keys() {
    for (auto& [schema, q] : schema_versions_) sqlite3_finalize(q);
    schema_versions_.clear();
    row_keys_.clear();
  }

  // The key that names a row of a table (below), from those worked out
  // before while its schema has not changed.
  bool row_key(const char* schema, const char* table, std::vector<std::string>& key, std::vector<std::string>& origins) {
    if (!schema || !table) return read_row_key(schema, table, key, origins);
    const char* file = sqlite3_db_filename(db_, schema);
    const std::string name = std::string(file ? file : "") + '\0' + schema + '\0' + table;
    const int version = schema_version(schema);
    if (auto at = row_keys_.find(name); at != row_keys_.end() && version >= 0 && at->second.version == version) {
      key = at->second.key;
      origins = at->second.origins;
      return at->second.row_number;
    }
    const bool row_number = read_row_key(schema, table, key, origins);
    if (version >= 0 && sqlite3_get_autocommit(db_)) row_keys_[name] = RowKey{version, row_number, key, origins};
    return row_number;
  }

  // The key that names a row of a table: its row number under a name no
  // column of the table takes ("rowid", "_rowid_", "oid", else its INTEGER
  // PRIMARY KEY), true; or, for a table without row ids, its primary key
  // when every column of it is in ascending order, false. `key` stays
  // empty when the table has neither.
  bool read_row_key(const char* schema, const char* table, std::vector<std::string>& key,
                    std::vector<std::string>& origins) {
    key.clear();
    origins.clear();
    if (!schema || !table) return false;
    auto rows = [&](const char* sql, const char* name, const std::function<void(sqlite3_stmt*)>& each) {
      sqlite3_stmt* q = nullptr;
      bool ok = sqlite3_prepare_v2(db_, sql, -1, &q, nullptr) == SQLITE_OK;
      if (ok) {
        sqlite3_bind_text(q, 1, name, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(q, 2, schema, -1, SQLITE_TRANSIENT);
        int rc;
        while ((rc = sqlite3_step(q)) == SQLITE_ROW) each(q);
        ok = rc == SQLITE_DONE;
      }
      sqlite3_finalize(q);
      return ok;
    };
    auto text = [](sqlite3_stmt* q, int i) {
      const unsigned char* t = sqlite3_column_text(q, i);
      return std::string(t ? reinterpret_cast<const char*>(t) : "");
    };
    int without_rowid = -1;
    if (!rows("select wr from pragma_table_list(?1) where schema = ?2", table,
              [&](sqlite3_stmt* q) { without_rowid = sqlite3_column_int(q, 0); }) ||
        without_rowid < 0)
      return false;
    std::string pk_index;
    if (!rows("select name from pragma_index_list(?1, ?2) where origin = 'pk'", table,
              [&](sqlite3_stmt* q) { pk_index = text(q, 0); }))
      return false;
    if (without_rowid) {
      bool ascending = true;
      if (!rows("select name, desc, coll from pragma_index_xinfo(?1, ?2) where key = 1 order by seqno",
                pk_index.c_str(), [&](sqlite3_stmt* q) {
                  const std::string name = text(q, 0), coll = text(q, 2);
                  ascending &= sqlite3_column_int(q, 1) == 0 && !name.empty();
                  // Compared as the key is ordered.
                  const char* own = nullptr;
                  sqlite3_table_column_metadata(db_, schema, table, name.c_str(), nullptr, &own, nullptr, nullptr,
                                                nullptr);
                  key.push_back(quoted(name) + (own && sqlite3_stricmp(own, coll.c_str()) == 0 ? "" : " COLLATE " + quoted(coll)));
                  origins.push_back(name);
                }) ||
          !ascending)
        key.clear();
      return false;
    }
    std::vector<std::string> columns;
    std::vector<std::pair<std::string, std::string>> pk;  // name, declared type
    if (!rows("select name, pk, type from pragma_table_xinfo(?1, ?2)", table, [&](sqlite3_stmt* q) {
          columns.push_back(dbserver::lower(text(q, 0)));
          if (sqlite3_column_int(q, 1) > 0) pk.emplace_back(text(q, 0), text(q, 2));
        }))
      return false;
    // A single INTEGER PRIMARY KEY without an index of its own is the row
    // number, which the statement then gives as that column.
    const bool alias = pk.size() == 1 && pk_index.empty() && dbserver::lower(pk[0].second) == "integer";
    origins.push_back(alias ? pk[0].first : "rowid");
    for (const char* name : {"rowid", "_rowid_", "oid"})
      if (std::find(columns.begin(), columns.end(), name) == columns.end()) {
        key.push_back(name);
        return true;
      }
    if (alias) key.push_back(quoted(pk[0].first));
    else origins.clear();
    return alias;
  }

  // The keyed form reads one table, every column straight from it, the key
  // columns the table's own: the row number makes the cursor read-write.
  bool keyed(sqlite3_stmt* stmt, Cursor& c, bool row_number, const std::vector<std::string>& origins) {
    const int k = static_cast<int>(c.key.size());
    const char* table = sqlite3_column_table_name(stmt, 0);
    if (!table || sqlite3_column_count(stmt) <= k || origins.size() != c.key.size()) return false;
    for (int i = 1; i < sqlite3_column_count(stmt); ++i) {
      const char* t = sqlite3_column_table_name(stmt, i);
      if (!t || std::strcmp(t, table) != 0 || !sqlite3_column_origin_name(stmt, i)) return false;
    }
    // Through a view the key's names could be other columns of the table.
    for (int i = 0; i < k; ++i) {
      const char* origin = sqlite3_column_origin_name(stmt, i);
      if (!origin || origins[static_cast<size_t>(i)] != origin) return false;
    }
    c.table = table;
    c.keys = k;
    if (row_number) {
      c.read_write = true;
      c.id_column = 0;
    } else {
      c.key_stored.assign(static_cast<size_t>(k), nullptr);
    }
    return true;
  }

  // The shared layout, and the row ids of a buffer's rows.
  Answer layout(csa::Segment& seg, int t, Cursor& c) {
    Answer a = dbserver::layout(seg, t, c);
    if (a.status != 0) return a;
    c.row_ids.assign(static_cast<size_t>(c.capacity), 0);
    c.area_end = offsetof(csa::Segment, tables) + static_cast<size_t>(t + 1) * csa::kTableChannelSize;
    c.area = c.data.empty() ? c.area_end : c.data.front();
    for (const Column& col : c.columns) c.blob_columns |= col.type == csa::kTextBlob || col.type == csa::kByteBlob;
    c.slots.assign(c.columns.size(), ColumnSlot{});
    for (size_t i = 0; i < c.columns.size(); ++i) {
      const Column& col = c.columns[i];
      ColumnSlot& s = c.slots[i];
      if (col.type == csa::kDate) s.kind = ColumnSlot::kDate;
      else if (col.type >= csa::kMoney && col.type <= csa::kDouble) s.kind = ColumnSlot::kNumber;
      else if (col.type == csa::kSmallInt || col.type == csa::kInteger || col.type == csa::kTinyInt)
        s.kind = ColumnSlot::kWhole;
      else if (col.type == csa::kTextBlob || col.type == csa::kByteBlob) s.kind = ColumnSlot::kBlob;
      else if (col.type == csa::kUnusable) s.kind = ColumnSlot::kNothing;
      s.nullable = col.nullable;
      s.result_column = static_cast<int>(i) + c.keys;
      s.stride = static_cast<size_t>(csa::column_stride(col.type, col.width));
      s.data = c.data[i];
      s.indicators = col.nullable ? c.indicators[i] : 0;
    }
    return a;
  }

  // Put the statement's current row into buffer row r. Each column is
  // looked up once: its value serves for the null test and for the text or
  // number (the statement's column calls would look it up again each).
  void store_row(const RowTarget& to, Cursor& c, int r) {
    sqlite3_stmt* const stmt = c.stmt;
    const size_t row = static_cast<size_t>(r);
    if (c.id_column >= 0) to.row_ids[row] = sqlite3_column_int64(stmt, c.id_column);
    for (size_t k = 0; k < c.key_stored.size(); ++k) {
      sqlite3_value_free(c.key_stored[k]);
      c.key_stored[k] = sqlite3_value_dup(sqlite3_column_value(stmt, static_cast<int>(k)));
    }
    // Kept in locals: the engine's calls could change anything reached
    // through a reference, so the compiler would load these again for
    // every column.
    char* const bytes = to.bytes;
    const size_t begin = to.begin;
    for (const ColumnSlot& s : c.slots) {
      sqlite3_value* value = sqlite3_column_value(stmt, s.result_column);
      const bool null = sqlite3_value_type(value) == SQLITE_NULL;
      char* v = bytes + (s.data - begin + s.stride * row);
      if (s.nullable) {
        const int16_t ind = null ? -1 : 0;
        std::memcpy(bytes + (s.indicators - begin + 2 * row), &ind, 2);
      }
      switch (s.kind) {
        case ColumnSlot::kText: {
          const char* t = null ? nullptr : reinterpret_cast<const char*>(sqlite3_value_text(value));
          // The text cut to the column, terminated.
          if (s.stride > 0) {
            const size_t n = t ? strnlen(t, s.stride - 1) : 0;
            std::memcpy(v, t ? t : "", n);
            v[n] = '\0';
          }
          break;
        }
        case ColumnSlot::kNumber: {
          const double d = null ? 0 : sqlite3_value_double(value);
          std::memcpy(v, &d, 8);
          break;
        }
        case ColumnSlot::kWhole: {
          const int32_t n = null ? 0 : sqlite3_value_int(value);
          std::memcpy(v, &n, 4);
          break;
        }
        case ColumnSlot::kDate: {
          const double d = null ? 0 : date_number(reinterpret_cast<const char*>(sqlite3_value_text(value)));
          std::memcpy(v, &d, 8);
          break;
        }
        case ColumnSlot::kBlob: {
          std::memset(v, 0, s.stride);  // file names come with request 8
          auto& kept = to.blob_values[row][&s - c.slots.data()];
          kept.reset();
          if (!null)
            kept = std::string(static_cast<const char*>(sqlite3_column_blob(stmt, s.result_column)),
                               static_cast<size_t>(sqlite3_column_bytes(stmt, s.result_column)));
          break;
        }
        case ColumnSlot::kNothing: std::memset(v, 0, s.stride); break;
      }
    }
  }

  Answer fetch(csa::Segment& seg, csa::TableChannel& tc, Cursor& c) {
    if (tc.fetch == -1) {
      if (c.from_start) c.stmt = c.from_start;
      sqlite3_reset(c.stmt);
      c.pending = c.done = c.resume = false;
      c.last_row.reset();
      Cursor::free_values(c.last_key);
      c.failure.reset();
      drop_rows_ahead(c);
      // The statement runs again with the values the client wrote.
      for (size_t i = 0; i < c.params.size(); ++i)
        if (Answer a = bind_slot(seg, c.params[i], c.param_data[i], c.param_indicators[i], c.stmt,
                                 static_cast<int>(i) + 1);
            a.status != 0)
          return a;
    }
    char* base = reinterpret_cast<char*>(&seg);
    int rows = 0;
    Answer a;
    if (!c.ahead.empty()) {
      // The rows read ahead go where this fetch would have put them; the
      // rest of a buffer the request interrupted is read straight into the
      // table channel after them.
      RowsAhead& next = c.ahead.front();
      const RowTarget from{next.at, c.area, next.row_ids, next.blob_values};
      rows = next.rows;
      for (const ColumnSlot& s : c.slots) {
        std::memcpy(base + s.data, from.at(s.data), s.stride * static_cast<size_t>(rows));
        if (s.nullable) std::memcpy(base + s.indicators, from.at(s.indicators), 2 * static_cast<size_t>(rows));
      }
      std::copy_n(next.row_ids.begin(), rows, c.row_ids.begin());
      move_blob_values(next, c);
      const bool complete = next.complete;
      if (complete) a = std::move(next.answer);
      spend_front(c);
      if (!complete) {
        const int t = static_cast<int>(&tc - seg.tables);
        a = *fill(RowTarget{base, 0, c.row_ids, c.blob_values}, c, rows);
        if (cursors_.count(t) == 0) return a;  // rolled back, the cursor with it
      }
    } else {
      a = *fill(RowTarget{base, 0, c.row_ids, c.blob_values}, c, rows);
    }
    if (a.status < 0) return a;
    tc.row_count = static_cast<int16_t>(rows);
    tc.current_row = 0;
    if (rows > 0 && c.id_column >= 0) c.last_row = c.row_ids[static_cast<size_t>(rows - 1)];
    if (rows > 0 && !c.key_stored.empty()) {
      // Tables without row ids are not read ahead: the last row stored is
      // the buffer's last.
      Cursor::free_values(c.last_key);
      for (sqlite3_value* v : c.key_stored) c.last_key.push_back(sqlite3_value_dup(v));
    }
    // While the client reads these rows the next ones are read: for plain
    // scans of cheap rows in row-id order and for sorted rows, not for
    // large objects (a buffer may hold much).
    if (a.status == 101) {
      const bool scan = c.plain_scan && in_key_order(c) && c.id_column >= 0;
      if (!c.blob_columns && ((scan && c.cheap_rows) || (!scan && from_sort(c))))
        ahead_channel_ = static_cast<int>(&tc - seg.tables);
    }
    return a;
  }

  // Rows from the statement into `to`, from buffer row `rows` on to a full
  // buffer; 101 when more rows remain, 100 when these are the last. With
  // `stop`, nothing (to go on later) when it says so between rows.
  std::optional<Answer> fill(const RowTarget& to, Cursor& c, int& rows, const std::function<bool()>& stop = {}) {
    if (c.failure) {
      // The step after the last buffer failed: this fetch answers it.
      Answer a = std::move(*c.failure);
      c.failure.reset();
      c.done = true;
      return a;
    }
    if (c.resume) {
      // Back to the row after the last one delivered.
      c.resume = false;
      c.stmt = c.delivered() ? c.after_row : c.from_start;
      sqlite3_reset(c.stmt);
      if (c.last_row) sqlite3_bind_int64(c.stmt, 1, *c.last_row);
      for (size_t k = 0; k < c.last_key.size(); ++k) sqlite3_bind_value(c.stmt, static_cast<int>(k) + 1, c.last_key[k]);
    }
    if (rows == 0) c.steps_at = machine_steps(c);
    while (rows < c.capacity && !c.done) {
      if (stop && rows % 8 == 0 && stop()) return std::nullopt;
      if (!c.pending) {
        int rc = sqlite3_step(c.stmt);
        if (rc == SQLITE_DONE) {
          c.done = true;
          break;
        }
        if (rc != SQLITE_ROW) {
          c.done = true;
          return failed();
        }
      }
      c.pending = false;
      store_row(to, c, rows++);
    }
    if (!c.done && !c.pending) {
      // One step more tells whether rows remain; a failure there is no end
      // of the rows but the answer of the next fetch.
      int rc = sqlite3_step(c.stmt);
      if (rc == SQLITE_ROW) {
        c.pending = true;
      } else if (rc == SQLITE_DONE) {
        c.done = true;
      } else if (changing_ && sqlite3_get_autocommit(db_)) {
        return failed();  // the transaction, and every cursor with it, is gone
      } else {
        c.failure = failed();
      }
    }
    c.cheap_rows = machine_steps(c) - c.steps_at <= kCheapSteps * static_cast<uint32_t>(std::max(rows, 1));
    return Answer{c.done ? 100 : 101, ""};
  }

  // Whether the cursor is a scan of its table in the order of its key (row
  // number or primary key) that can go on from any row: its plan is the
  // table's own scan, and the statement from the row after a given one
  // prepares. Worked out once, when its rows first fill a buffer.
  bool in_key_order(Cursor& c) {
    if (c.in_id_order) return *c.in_id_order;
    c.in_id_order = false;
    if (c.keys == 0 || !c.params.empty()) return false;
    const std::string sql = sqlite3_sql(c.stmt) ? sqlite3_sql(c.stmt) : "";
    sqlite3_stmt* plan = nullptr;
    int lines = 0;
    bool table_scan = false;
    if (sqlite3_prepare_v2(db_, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &plan, nullptr) == SQLITE_OK) {
      while (sqlite3_step(plan) == SQLITE_ROW) {
        const char* detail = reinterpret_cast<const char*>(sqlite3_column_text(plan, 3));
        // "SCAN t" ("SCAN TABLE t" before SQLite 3.36): no index, no sorter.
        std::string d = detail ? detail : "";
        if (d.rfind("SCAN TABLE ", 0) == 0) d.erase(5, 6);
        table_scan = d.rfind("SCAN ", 0) == 0 && d.find(' ', 5) == std::string::npos;
        ++lines;
      }
    }
    sqlite3_finalize(plan);
    if (lines != 1 || !table_scan) return false;
    std::string head = dbserver::trim(sql);
    while (!head.empty() && (head.back() == ';' || std::isspace(static_cast<unsigned char>(head.back()))))
      head.pop_back();
    // On a line of its own, after a comment that may end the text.
    std::string after = "\nWHERE ";
    if (c.key.size() == 1) {
      after += c.key[0] + " > ?1";
    } else {
      std::string values;
      for (size_t k = 0; k < c.key.size(); ++k) {
        after += (k ? ", " : "(") + c.key[k];
        values += (k ? ", ?" : "(?") + std::to_string(k + 1);
      }
      after += ") > " + values + ")";
    }
    if (sqlite3_prepare_v2(db_, (head + after).c_str(), -1, &c.after_row, nullptr) != SQLITE_OK) {
      sqlite3_finalize(c.after_row);
      c.after_row = nullptr;
      return false;
    }
    c.from_start = c.stmt;
    c.in_id_order = true;
    return true;
  }

  // Whether the cursor's rows come out of a finished sort: its plan is one
  // table's scan or search, then the sort for ORDER BY, and nothing else
  // (no subquery that later steps would run). The rows a later step gives
  // are then those of the sort, whatever the connection changes meanwhile,
  // so reading them ahead gives what the fetches would.
  bool from_sort(Cursor& c) {
    if (c.sorted) return *c.sorted;
    c.sorted = false;
    if (sqlite3_compileoption_used("ENABLE_SORTER_REFERENCES")) return false;  // columns read after the sort
    const std::string sql = sqlite3_sql(c.stmt) ? sqlite3_sql(c.stmt) : "";
    sqlite3_stmt* plan = nullptr;
    std::vector<std::string> lines;
    if (sqlite3_prepare_v2(db_, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &plan, nullptr) == SQLITE_OK) {
      while (sqlite3_step(plan) == SQLITE_ROW) {
        const char* detail = reinterpret_cast<const char*>(sqlite3_column_text(plan, 3));
        lines.emplace_back(detail ? detail : "");
      }
    }
    sqlite3_finalize(plan);
    c.sorted = lines.size() == 2 && (lines[0].rfind("SCAN ", 0) == 0 || lines[0].rfind("SEARCH ", 0) == 0) &&
               lines[1] == "USE TEMP B-TREE FOR ORDER BY";
    return *c.sorted;
  }

  // The connection is about to change the database: every scan that can go
  // on from its last delivered row drops the rows it stepped past, to read
  // them again as they are after the change.
  void rows_ahead_go() {
    ahead_channel_ = -1;
    for (auto& [t, cursor] : cursors_) {
      Cursor& c = *cursor;
      if (!c.after_row || !(!c.ahead.empty() || c.pending || c.failure)) continue;
      drop_rows_ahead(c);
      c.pending = c.done = false;
      c.failure.reset();
      c.resume = true;
    }
  }

  // The buffers the client took from the ring count as fetched: their
  // rows are the current buffer's, as a fetch of each would have left them.
  void count_taken(Cursor& c) {
    const uint32_t taken = ring_->ring->taken.load(std::memory_order_acquire);
    while (ring_counted_ < taken && !c.ahead.empty() && c.ahead.front().complete) {
      RowsAhead& next = c.ahead.front();
      const int rows = next.rows;
      std::copy_n(next.row_ids.begin(), rows, c.row_ids.begin());
      move_blob_values(next, c);
      if (next.answer.status >= 0 && rows > 0 && c.id_column >= 0) c.last_row = c.row_ids[static_cast<size_t>(rows - 1)];
      spend_front(c);
      ++ring_counted_;
    }
  }

  // Puts the complete buffers read ahead that are not in the ring yet into
  // it, while it has room.
  void publish(Cursor& c) {
    csa::RowRing& r = *ring_->ring;
    for (;;) {
      const size_t index = ring_published_ - ring_counted_;
      if (index >= c.ahead.size() || !c.ahead[index].complete) return;
      if (ring_published_ - r.taken.load(std::memory_order_acquire) >= csa::kRingSlots) return;
      const RowsAhead& next = c.ahead[index];
      csa::RingSlot& slot = r.slots[ring_published_ % csa::kRingSlots];
      slot.status = next.answer.status;
      slot.rows = next.rows;
      const size_t n = std::min(next.answer.text.size(), sizeof slot.text - 1);
      std::memcpy(slot.text, next.answer.text.data(), n);
      slot.text[n] = '\0';
      if (next.at != slot.bytes)
        for (int k = 0; k < r.pieces; ++k) {
          const size_t at = r.piece[k].offset - c.area;
          std::memcpy(slot.bytes + at, next.at + at, r.piece[k].stride * static_cast<size_t>(next.rows));
        }
      r.published.store(++ring_published_);
      ring_->wake_client(ring_published_);
    }
  }

  // The ring begins to carry cursor t: its column pieces, then the buffers
  // read ahead already. False (no ring) when the pieces do not fit it.
  bool start_ring(Cursor& c, int t) {
    csa::RowRing& r = *ring_->ring;
    int n = 0;
    for (const ColumnSlot& s : c.slots) {
      if (n + 2 > csa::kRingPieces) return false;
      r.piece[n++] = {static_cast<uint32_t>(s.data), static_cast<uint32_t>(s.stride)};
      if (s.nullable) r.piece[n++] = {static_cast<uint32_t>(s.indicators), 2};
    }
    r.begin = static_cast<uint32_t>(c.area);
    r.pieces = n;
    r.published.store(0);
    r.taken.store(0);
    r.producing.store(1);
    r.table.store(t, std::memory_order_release);
    ring_table_ = t;
    ring_published_ = ring_counted_ = 0;
    publish(c);
    return true;
  }

  char* r_slot(uint32_t position) { return ring_->ring->slots[position % csa::kRingSlots].bytes; }

  // No more buffers come through the ring; the client takes those in it.
  void stop_ring() {
    if (ring_table_ < 0 || ring_->ring->producing.load() == 0) return;
    ring_->ring->producing.store(0);
    ring_->wake_client();
  }

 public:
  void use_ring(const RingLink& ring) override { ring_ = &ring; }
  uint32_t taken_wanted() const override {
    // Woken once a quarter of the ring is free, not for every buffer.
    return wants_room_ ? ring_counted_ + csa::kRingSlots / 4 : 0;
  }
  void settle() override {
    wants_room_ = false;
    if (ring_table_ < 0) return;
    csa::RowRing& r = *ring_->ring;
    if (auto it = cursors_.find(ring_table_); it != cursors_.end()) {
      Cursor& c = *it->second;
      count_taken(c);
      // The buffers still read ahead leave the slots, which the ring
      // reuses from its first when it starts again.
      for (RowsAhead& next : c.ahead) {
        if (next.at == next.bytes.data()) continue;
        next.bytes.resize(c.area_end - c.area);
        std::memcpy(next.bytes.data(), next.at, next.bytes.size());
        next.at = next.bytes.data();
      }
    }
    r.table.store(-1);
    r.producing.store(0);
    r.published.store(0);
    r.taken.store(0);
    ring_table_ = -1;
    ring_published_ = ring_counted_ = 0;
  }

 private:
  // The buffer read ahead first goes, its memory kept for a later one.
  static void spend_front(Cursor& c) {
    c.spent.push_back(std::move(c.ahead.front()));
    c.ahead.pop_front();
  }
  // The large objects of a buffer read ahead become the cursor's. A cursor
  // without them keeps its own holders: the buffers read ahead for it
  // have none, which spares a heap block a row.
  static void move_blob_values(RowsAhead& next, Cursor& c) {
    if (c.blob_columns)
      std::move(next.blob_values.begin(), next.blob_values.begin() + next.rows, c.blob_values.begin());
  }
  static void drop_rows_ahead(Cursor& c) {
    while (!c.ahead.empty()) spend_front(c);
  }

  // Machine steps a row may take for its statement to be read ahead, and
  // the buffers read ahead at most.
  static constexpr uint32_t kCheapSteps = 1000;
  static constexpr size_t kBuffersAhead = csa::kRingSlots;
  static uint32_t machine_steps(Cursor& c) {
    return static_cast<uint32_t>(sqlite3_stmt_status(c.stmt, SQLITE_STMTSTATUS_VM_STEP, 0));
  }

 public:
  // Buffers of rows the client reads later: the next buffers of the cursor
  // fetched last, up to kBuffersAhead of them, read while no changes are
  // open: other connections cannot change what its statement reads (it
  // holds its read transaction), and no own change is in progress. Several
  // buffers let the two processes each go on while the other waits for the
  // processor.
  void ahead(const std::function<bool()>& request_waiting) override {
    wants_room_ = false;
    auto it = cursors_.find(ahead_channel_);
    if (it == cursors_.end() || changing_ || !sqlite3_get_autocommit(db_)) {
      ahead_channel_ = -1;
      stop_ring();
      return;
    }
    Cursor& c = *it->second;
    if (ring_ && ring_table_ < 0) start_ring(c, ahead_channel_);
    for (;;) {
      if (ring_table_ >= 0) {
        count_taken(c);
        publish(c);
      }
      if (c.ahead.empty() || c.ahead.back().complete) {
        // A new buffer, while the statement has rows that are cheap to read.
        const bool more = c.ahead.empty() || c.ahead.back().answer.status == 101;
        if (!more || c.done || !(c.cheap_rows || c.sorted.value_or(false))) {
          ahead_channel_ = -1;
          stop_ring();
          return;
        }
        if (c.ahead.size() >= kBuffersAhead) {
          // Full: with a ring, going on once the client has taken some.
          if (ring_table_ >= 0) wants_room_ = true;
          else ahead_channel_ = -1;
          return;
        }
        if (request_waiting()) return;
        if (c.spent.empty()) c.spent.emplace_back();
        c.ahead.push_back(std::move(c.spent.back()));
        c.spent.pop_back();
        RowsAhead& next = c.ahead.back();
        if (ring_table_ >= 0) {
          // Read straight into its slot: the ring holds the buffer read
          // ahead i at slot (counted + i) mod its size, free by now, as
          // at most a ring's worth is read ahead.
          next.at = r_slot(ring_counted_ + static_cast<uint32_t>(c.ahead.size()) - 1);
        } else {
          next.bytes.resize(c.area_end - c.area);
          next.at = next.bytes.data();
        }
        next.row_ids.resize(static_cast<size_t>(c.capacity));
        if (c.blob_columns) {
          next.blob_values.resize(static_cast<size_t>(c.capacity));
          for (auto& row : next.blob_values) row.resize(c.columns.size());
        }
        next.rows = 0;
        next.complete = false;
      }
      RowsAhead& next = c.ahead.back();
      std::optional<Answer> a =
          fill(RowTarget{next.at, c.area, next.row_ids, next.blob_values}, c, next.rows, request_waiting);
      if (!a) return;  // a request came first: go on once it is answered
      next.answer = std::move(*a);
      next.complete = true;
    }
  }

 private:
  // Bind buffer row r of column i to parameter p.
  Answer bind_value(csa::Segment& seg, Cursor& c, size_t i, int r, sqlite3_stmt* stmt, int p) {
    const Column& col = c.columns[i];
    const size_t stride = static_cast<size_t>(csa::column_stride(col.type, col.width));
    return bind_slot(seg, col, c.data[i] + stride * static_cast<size_t>(r),
                     col.nullable ? c.indicators[i] + 2 * static_cast<size_t>(r) : 0, stmt, p);
  }

  // Bind the value at segment offset `at` (indicator at `ind_at`, 0 none).
  Answer bind_slot(csa::Segment& seg, const Column& col, size_t at, size_t ind_at, sqlite3_stmt* stmt, int p) {
    const char* base = reinterpret_cast<const char*>(&seg);
    const size_t stride = static_cast<size_t>(csa::column_stride(col.type, col.width));
    const char* v = base + at;
    int16_t ind = 0;
    if (ind_at) std::memcpy(&ind, base + ind_at, 2);
    if (ind < 0) return sqlite3_bind_null(stmt, p) == SQLITE_OK ? Answer{0, ""} : failed();
    double d;
    int32_t n;
    int rc = SQLITE_OK;
    if (col.type == csa::kDate) {
      std::memcpy(&d, v, 8);
      rc = sqlite3_bind_text(stmt, p, date_text(d).c_str(), -1, SQLITE_TRANSIENT);
    } else if (col.type >= csa::kMoney && col.type <= csa::kDouble) {
      std::memcpy(&d, v, 8);
      rc = sqlite3_bind_double(stmt, p, d);
    } else if (col.type == csa::kSmallInt || col.type == csa::kInteger || col.type == csa::kTinyInt) {
      std::memcpy(&n, v, 4);
      rc = sqlite3_bind_int(stmt, p, n);
    } else if (col.type == csa::kTextBlob || col.type == csa::kByteBlob) {
      // The value is the content of the file named in the row data.
      std::string bytes;
      if (Answer a = blob_file_content(v, stride, bytes); a.status != 0) return a;
      rc = col.type == csa::kTextBlob
               ? sqlite3_bind_text(stmt, p, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT)
               : sqlite3_bind_blob(stmt, p, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    } else {
      const std::string s(v, strnlen(v, stride));
      rc = sqlite3_bind_text(stmt, p, s.c_str(), -1, SQLITE_TRANSIENT);
    }
    return rc == SQLITE_OK ? Answer{0, ""} : failed();
  }

  // Request 5 on a statement with parameters: once per parameter row.
  Answer run_rows(csa::Segment& seg, Cursor& c, int first, int count) {
    if (first < 0 || count < 0 || first + count > c.param_rows) return {-1, "Rows outside the parameter area"};
    if (!sqlite3_stmt_readonly(c.stmt))
      if (Answer a = begin_changes(); a.status != 0) return a;
    for (int r = first; r < first + count; ++r) {
      sqlite3_reset(c.stmt);
      for (size_t i = 0; i < c.params.size(); ++i) {
        const size_t stride = static_cast<size_t>(csa::column_stride(c.params[i].type, c.params[i].width));
        if (Answer a = bind_slot(seg, c.params[i], c.param_data[i] + stride * static_cast<size_t>(r),
                                 c.param_indicators[i] + 2 * static_cast<size_t>(r), c.stmt, static_cast<int>(i) + 1);
            a.status != 0)
          return a;
      }
      if (sqlite3_step(c.stmt) != SQLITE_DONE) return failed();
    }
    return {0, std::to_string(count) + " rows"};
  }

  // Requests 4, 5 and 6 on `count` buffer rows from `first`.
  Answer change(csa::Segment& seg, Cursor& c, int first, int count, int code) {
    if (!c.read_write) return {-1, "The rows of this cursor cannot be changed"};
    if (first < 0 || count < 0 || first + count > c.capacity) return {-1, "Rows outside the row buffer"};
    if (Answer a = begin_changes(); a.status != 0) return a;
    for (int r = first; r < first + count; ++r) {
      std::vector<size_t> cols;
      for (size_t i = 0; i < c.columns.size(); ++i)
        if (code != csa::kDelete && dbserver::column_sent(seg, c, i, r)) cols.push_back(i);
      std::string sql;
      if (code == csa::kDelete) {
        sql = "DELETE FROM \"" + c.table + "\" WHERE " + c.key[0] + " = ?";
      } else if (code == csa::kUpdate) {
        if (cols.empty()) continue;
        sql = "UPDATE \"" + c.table + "\" SET ";
        for (size_t k = 0; k < cols.size(); ++k) sql += (k ? ", \"" : "\"") + c.columns[cols[k]].origin + "\" = ?";
        sql += " WHERE " + c.key[0] + " = ?";
      } else {
        sql = "INSERT INTO \"" + c.table + "\"";
        if (cols.empty()) {
          sql += " DEFAULT VALUES";
        } else {
          sql += " (";
          for (size_t k = 0; k < cols.size(); ++k) sql += (k ? ", \"" : "\"") + c.columns[cols[k]].origin + "\"";
          sql += ") VALUES (";
          for (size_t k = 0; k < cols.size(); ++k) sql += k ? ", ?" : "?";
          sql += ")";
        }
      }
      sqlite3_stmt* stmt = nullptr;
      if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return failed();
      Answer a{0, ""};
      int p = 1;
      for (size_t i : cols)
        if (a.status == 0) a = bind_value(seg, c, i, r, stmt, p++);
      if (code != csa::kInsert) sqlite3_bind_int64(stmt, p, c.row_ids[static_cast<size_t>(r)]);
      if (a.status == 0 && sqlite3_step(stmt) != SQLITE_DONE) a = failed();
      sqlite3_finalize(stmt);
      if (a.status != 0) return a;
      if (code == csa::kInsert) c.row_ids[static_cast<size_t>(r)] = sqlite3_last_insert_rowid(db_);
    }
    return {0, ""};
  }

  Answer failed() {
    Answer a{-1, sqlite3_errmsg(db_)};
    // Some failures roll the whole transaction of changes back.
    if (changing_ && sqlite3_get_autocommit(db_)) {
      a.text += " (the transaction was rolled back)";
      cursors_.clear();
      changing_ = false;
    }
    return a;
  }
};

}  // namespace

int main(int argc, char** argv) {
  // One thread uses SQLite here: no locks at all, and no counting of its
  // allocations (each count takes a lock).
  sqlite3_config(SQLITE_CONFIG_SINGLETHREAD);
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  SqliteBackend backend;
  return dbserver::run(argc, argv, backend);
}
