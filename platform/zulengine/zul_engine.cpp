// The engine stand-in behind the client operations: one connection to a
// dataset file, the current search, query and fid stream (a new one
// replaces the one before), bound columns, logs and locks. Candidates of a search are narrowed by envelope in SQL
// and then tested against the search and filter shapes: methods 0
// (envelope), 7 (area intersect), 13 (point in polygon) and 14 (centroid
// in polygon) with the feature library's geometry; every other method is
// taken by envelope. User where clauses run only as the condition of the
// stand-in's own read-only SELECT.
#include <sqlite3.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>

#include "vkfeat/segments.h"
#include "zulengine/zul_client.h"

namespace {

// Every failure code is negative, so zcl_log_count, zcl_log_by_query and zcl_log_by_search can
// return a count of 0 or more through the same int. A new code must stay below zero.
enum : int {
  kOk = 0,
  kNoMoreSearch = -3,
  kNoMoreStream = -4,
  kOutOfContext = -14,
  kNoDataset = -16,
  kLayerExists = -19,
  kNoLayer = -20,
  kNoFeature = -22,
  kInvalidFeature = -27,
  kLayerRange = -28,
  kBadEntity = -29,
  kBadMask = -31,
  kBadGrid = -33,
  kNoTable = -37,
  kNoColumn = -38,
  kBadWhere = -42,
  kNoLog = -43,
  kLogNotOpen = -45,
  kDbError = -51,
  kTableExists = -62,
  kBadParameter = -66,
  kNotStarted = -5,
};

// Kept outside Engine on purpose of lifetime: connecting and disconnecting replace the Engine
// object, while this record lasts until zen_calls_clear.
std::vector<std::string> calls;
// Holds one pending failure per operation name. Setting a second one for the same name replaces
// the first.
std::map<std::string, std::pair<int, int>> injected;  // op -> status, database number

void note(const std::string& line) { calls.push_back(line); }

std::string num(long long v) { return std::to_string(v); }
// Turns a null pointer into an empty string. Text columns go through it because
// sqlite3_column_text returns null for an SQL null, which std::string cannot be built from.
std::string text(const char* s) { return s ? s : ""; }

// Owns one prepared statement and finalizes it at the end of its scope. It cannot be copied, since
// two owners would finalize the same handle twice. A Statement must be gone before its database is
// closed: sqlite3_close refuses while a statement is still open.
struct Statement {
  sqlite3_stmt* st = nullptr;
  Statement() = default;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() {
    if (st) sqlite3_finalize(st);
  }
};

// The whole state of one connection. Connecting and disconnecting reset it by assigning a fresh
// Engine, which drops constraints, cursors, bindings and open logs together. It does not close db
// by itself, so the handle has to be closed or handed over before the assignment.
struct Engine {
  sqlite3* db = nullptr;
  int units = 1;
  int dbms_error = 0;
  // constraints
  std::optional<zcl_envelope> envelope;
  std::optional<zcl_shape> search_shape;
  std::optional<zcl_shape> filter_shape;
  // A nonzero sense keeps the features for which the filter relation holds, and 0 keeps those for
  // which it does not.
  int filter_method = 0, filter_sense = 1;
  // current search and query: fids still to hand out
  std::vector<int> search, query, stream;
  // Index of the next fid to hand out in each list, so a list is used up once its index equals its
  // size.
  size_t search_at = 0, query_at = 0, stream_at = 0;
  bool searching = false, querying = false, streaming = false;
  int stream_layer = 0;
  // What zcl_fid_next answers after the last fid. The one stream serves searches, queries and
  // logs, and a search has to end with kNoMoreSearch where the others end with kNoMoreStream.
  int stream_end_code = kNoMoreStream;
  // These pointers are borrowed from the caller. A bound list must stay alive, at the same
  // address, until it is unbound, replaced or the connection ends.
  std::map<int, zcl_column_list*> fetch_bound, write_bound;  // by layer
  std::map<int, std::string> logs;                           // open logs by handle
  // Handles count up from 1 and are not reused within a connection, so a closed handle cannot come
  // to mean a later log.
  int next_log = 1;
  // A transaction of the client (begin to commit), or the one a stream
  // load keeps open, committed every `stream_batch` features.
  bool in_transaction = false;
  bool stream_loading = false;
  // stream_loaded counts the features inserted since the load began and is not reset at a batch
  // commit. insert_feature takes it modulo stream_batch, which therefore must not be 0.
  int stream_load_layer = 0, stream_batch = 0, stream_loaded = 0;
};

Engine engine;

bool connected() { return engine.db != nullptr; }

// A failure set up for the next call of an operation, or 0.
int injected_failure(const std::string& op) {
  // The entry is erased as it is used, so only one call fails and the next one runs normally. The
  // database number goes to dbms_error, where zcl_dbms_error finds it. A status of 0 set up here
  // reads as no failure.
  auto it = injected.find(op);
  if (it == injected.end()) return 0;
  const int status = it->second.first;
  engine.dbms_error = it->second.second;
  injected.erase(it);
  return status;
}

// Reads the error code of the latest SQLite call, so it must be called straight after the call
// that failed. In "return db_failure();" the code is read before any local Statement is finalized.
int db_failure() {
  engine.dbms_error = engine.db ? sqlite3_errcode(engine.db) : 0;
  return kDbError;
}

// Prepare a statement of the stand-in's own text, bind integer values.
bool prepare(Statement& s, const std::string& sql, std::initializer_list<long long> values = {}) {
  // The listed values go to ?1, ?2 and so on in order; the caller binds text, blobs and any later
  // parameters by hand. The Statement passed in must be a fresh one, because its handle is
  // overwritten without being finalized.
  if (sqlite3_prepare_v2(engine.db, sql.c_str(), -1, &s.st, nullptr) != SQLITE_OK) return false;
  int k = 1;
  for (long long v : values) sqlite3_bind_int64(s.st, k++, v);
  return true;
}

// Steps the statement once, which is enough for a change or a transaction command. It is not meant
// for reading, as any row is discarded with the statement.
int run(const std::string& sql, std::initializer_list<long long> values = {}) {
  Statement s;
  if (!prepare(s, sql, values)) return db_failure();
  const int rc = sqlite3_step(s.st);
  return rc == SQLITE_DONE || rc == SQLITE_ROW ? kOk : db_failure();
}

// Accepts 1 to 63 characters: letters, digits and underscores, not starting with a digit. Table
// and column names cannot be bound as parameters, so this test is what lets a column name be
// written into SQL text.
bool plain_identifier(const std::string& w) {
  if (w.empty() || w.size() > 63 || !(std::isalpha(static_cast<unsigned char>(w[0])) || w[0] == '_')) return false;
  for (char c : w)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

// Adds the surrounding quotes but does not double a quote inside the name, so the name must hold
// none. The names that zcl_table_create puts in the catalogue have passed plain_identifier.
std::string quoted(const std::string& name) { return "\"" + name + "\""; }
std::string attribute_table(int layer) { return quoted("zul_a" + std::to_string(layer)); }

// A where clause may stand only as one parenthesised condition: quotes
// and quoted names closed, no statement separator or comment, and no
// parenthesis closing what it did not open.
bool where_shape_ok(const std::string& w) {
  // The scan keeps the open parenthesis depth and the quote character that would end the current
  // quoted run. For example "1) or (1" is refused at its first character after the 1, where the
  // depth falls to -1, although its parentheses balance in number.
  int depth = 0;
  char quote = 0;
  for (size_t i = 0; i < w.size(); ++i) {
    const char c = w[i];
    // Inside quotes only the closing character counts, so a = ')' or a = ';' passes. A doubled
    // quote, as in 'it''s', closes the run and opens it again at once, which gives the same
    // result.
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"' || c == '`') quote = c;
    else if (c == '[') quote = ']';
    else if (c == ';') return false;
    else if (c == '-' && i + 1 < w.size() && w[i + 1] == '-') return false;
    else if (c == '/' && i + 1 < w.size() && w[i + 1] == '*') return false;
    else if (c == '(') ++depth;
    else if (c == ')' && --depth < 0) return false;
  }
  // An open quote or parenthesis at the end would swallow the closing parenthesis that select_fids
  // appends after the clause.
  return depth == 0 && quote == 0;
}

bool blank(const char* w) {
  if (!w) return true;
  for (; *w; ++w)
    if (!std::isspace(static_cast<unsigned char>(*w))) return false;
  return true;
}

// A statement that cannot be prepared also reads as an absent table. The name is bound as a value
// here, so callers pass it without the quotes that attribute_table adds.
bool table_exists(const std::string& name) {
  Statement s;
  if (!prepare(s, "select 1 from sqlite_master where type = 'table' and name = ?1")) return false;
  sqlite3_bind_text(s.st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
  return sqlite3_step(s.st) == SQLITE_ROW;
}

bool layer_known(int layer) {
  Statement s;
  return prepare(s, "select 1 from zul_layers where number = ?1", {layer}) && sqlite3_step(s.st) == SQLITE_ROW;
}

// The fids of a layer, narrowed by an optional envelope and where clause,
// in fid order; kBadWhere when the clause cannot stand as a condition.
int select_fids(int layer, const zcl_envelope* env, const char* where, std::vector<int>& out) {
  out.clear();
  std::string sql = "select fid from zul_features where layer = ?1";
  // Overlap test with closed bounds: envelopes that only touch are kept. A search range of x 10 to
  // 20 meets a feature of x 20 to 30, since 30 >= 10 and 20 <= 20.
  if (env) sql += " and xmax >= ?2 and xmin <= ?3 and ymax >= ?4 and ymin <= ?5";
  if (!blank(where)) {
    const std::string w = where;
    if (!where_shape_ok(w)) return kBadWhere;
    // With an attribute table the clause is applied to that table's rows and gives a set of fids.
    // Without one it is applied directly to the columns of zul_features.
    if (table_exists("zul_a" + std::to_string(layer)))
      sql += " and fid in (select fid from " + attribute_table(layer) + " where (" + w + "))";
    else
      sql += " and (" + w + ")";
  }
  sql += " order by fid";
  Statement s;
  const char* tail = nullptr;
  // The rest of the statement is fixed text, so a failure to prepare it is put down to the where
  // clause and not reported as a database error.
  if (sqlite3_prepare_v2(engine.db, sql.c_str(), -1, &s.st, &tail) != SQLITE_OK) return kBadWhere;
  // SQLite prepares only the first statement of a text and points tail at what follows. Anything
  // but white space there, or a statement that could write, is refused before the first step.
  if ((tail && !blank(tail)) || !sqlite3_stmt_readonly(s.st)) return kBadWhere;
  sqlite3_bind_int64(s.st, 1, layer);
  if (env) {
    sqlite3_bind_int64(s.st, 2, env->xmin);
    sqlite3_bind_int64(s.st, 3, env->xmax);
    sqlite3_bind_int64(s.st, 4, env->ymin);
    sqlite3_bind_int64(s.st, 5, env->ymax);
  }
  // A clause can prepare well and still fail while rows are being evaluated, so any end other than
  // SQLITE_DONE is reported as a bad clause too. Fids gathered before that point stay in out.
  int rc;
  while ((rc = sqlite3_step(s.st)) == SQLITE_ROW) out.push_back(sqlite3_column_int(s.st, 0));
  return rc == SQLITE_DONE ? kOk : kBadWhere;
}

// Read a feature's geometry into a shape.
int load_feature(int layer, int fid, zcl_shape& out) {
  Statement s;
  if (!prepare(s,
               "select entity, xmin, ymin, xmax, ymax, lx, ly, zlo, zhi, points from zul_features "
               "where layer = ?1 and fid = ?2",
               {layer, fid}))
    return db_failure();
  const int rc = sqlite3_step(s.st);
  // No row means the feature does not exist, and out has not been touched yet at this point. On
  // success only the stored fields are overwritten; others, such as the client words, keep what
  // the caller had in them.
  if (rc == SQLITE_DONE) return kNoFeature;
  if (rc != SQLITE_ROW) return db_failure();
  out.layer = layer;
  out.fid = fid;
  out.entity = static_cast<int16_t>(sqlite3_column_int(s.st, 0));
  out.envelope = {sqlite3_column_int(s.st, 1), sqlite3_column_int(s.st, 2), sqlite3_column_int(s.st, 3),
                  sqlite3_column_int(s.st, 4)};
  out.label = {sqlite3_column_int(s.st, 5), sqlite3_column_int(s.st, 6)};
  out.zlo = sqlite3_column_int(s.st, 7);
  out.zhi = sqlite3_column_int(s.st, 8);
  // The pointer belongs to the statement and is valid only until it is stepped or finalized, so
  // the points are decoded here and not kept as a reference. An empty blob gives no points and the
  // loop does not run.
  const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(s.st, 9));
  // A point takes 8 bytes, 4 for x and 4 for y, so an incomplete tail would be dropped by the
  // division.
  const int n = sqlite3_column_bytes(s.st, 9) / 8;
  out.points.assign(static_cast<size_t>(n), zcl_point{});
  for (int i = 0; i < n; ++i) {
    int32_t v[2];
    for (int k = 0; k < 2; ++k) {
      uint32_t u = 0;
      // Builds the value from the highest byte down, which makes the result independent of the
      // machine's byte order. The bytes 01 02 00 00 give 0, 0, 2 and then 2 * 256 + 1 = 513.
      // point_bytes is the inverse and must change with it.
      for (int b = 3; b >= 0; --b) u = (u << 8) | bytes[8 * i + 4 * k + b];
      v[k] = static_cast<int32_t>(u);
    }
    out.points[static_cast<size_t>(i)] = {v[0], v[1]};
  }
  out.count = n;
  out.made = true;
  return kOk;
}

// Lays the points out as x, y, x, y for PIPOLY. A double holds any int32 exactly, so the
// conversion loses nothing.
std::vector<double> as_doubles(const std::vector<zcl_point>& p) {
  std::vector<double> xy;
  xy.reserve(p.size() * 2);
  for (const zcl_point& q : p) {
    xy.push_back(q.x);
    xy.push_back(q.y);
  }
  return xy;
}

// Closed bounds, as in the SQL of select_fids, so both stages agree on envelopes that merely
// touch.
bool envelopes_meet(const zcl_envelope& a, const zcl_envelope& b) {
  return a.xmax >= b.xmin && a.xmin <= b.xmax && a.ymax >= b.ymin && a.ymin <= b.ymax;
}

bool is_area(const zcl_shape& s) { return s.entity == 5 || s.entity == 6; }

bool inside(const zcl_shape& area, double x, double y) {
  // The array is made from points but its length is passed as count, so the two must agree;
  // load_feature and zcl_shape_verify both see to that. The array is rebuilt on each call, so the
  // cost of a test grows with the vertices of the area.
  const std::vector<double> xy = as_doubles(area.points);
  return (PIPOLY(x, y, area.count, xy.data()) & 1) != 0;
}

bool segments_cross(const zcl_shape& a, const zcl_shape& f) {
  double pa[2], pb[2];
  // Compares each segment of one shape with each of the other, so the work is the product of their
  // sizes; relation_holds leaves it for last. A shape of a single point has no segments and gives
  // false.
  for (size_t i = 1; i < a.points.size(); ++i)
    for (size_t j = 1; j < f.points.size(); ++j) {
      int code = 0;
      DCROSS(a.points[i - 1].x, a.points[i - 1].y, a.points[i].x, a.points[i].y, f.points[j - 1].x,
             f.points[j - 1].y, f.points[j].x, f.points[j].y, 0.0, pa, pb, code);
      if (code != 0) return true;
    }
  return false;
}

// Relation `method` between constraint shape A and feature F.
bool relation_holds(const zcl_shape& a, const zcl_shape& f, int method) {
  // Cheap rejection before any geometry is examined. For the methods that fall to the default case
  // it is the entire test.
  if (!envelopes_meet(a.envelope, f.envelope)) return false;
  switch (method) {
    case 7:
      // Only an area can contain anything, so for a line or point constraint the meeting of the
      // envelopes already decides.
      if (!is_area(a)) return true;
      // First a vertex of the feature inside the constraint, which covers features lying wholly
      // within it.
      for (const zcl_point& p : f.points)
        if (inside(a, p.x, p.y)) return true;
      // Then the reverse, for a feature that encloses the constraint and has no vertex of its own
      // inside it.
      if (is_area(f))
        for (const zcl_point& p : a.points)
          if (inside(f, p.x, p.y)) return true;
      // Last the overlap that no vertex shows, such as two long bars laid across each other, where
      // only the edges meet.
      return segments_cross(a, f);
    case 13:
      // Only the first point is tested, which is the whole geometry of a point feature. For a
      // longer feature this does not say that all of it lies inside.
      return !is_area(a) || f.points.empty() || inside(a, f.points[0].x, f.points[0].y);
    case 14:
      // The label point stands for the centroid. Unless the client gave one, zcl_shape_verify
      // placed it at the centre of the envelope when the feature was stored.
      return !is_area(a) || inside(a, f.label.x, f.label.y);
    default: return true;
  }
}

// Declared ahead because hand_out calls it, while its definition needs the value conversions
// further down.
void fill_bound(int layer, int fid);

// Fids of the layer under the current constraints.
int constrained_fids(int layer, int method, const char* where, bool spatial, std::vector<int>& out) {
  // Gathers the whole result before anything is handed out. Later changes to the constraints
  // therefore do not affect a search or query that is already running.
  std::optional<zcl_envelope> env;
  if (spatial) {
    // A given envelope takes precedence over that of the search shape for the SQL narrowing. The
    // shape is not ignored then: relation_holds below still compares its envelope and geometry
    // with each candidate.
    if (engine.envelope) env = engine.envelope;
    else if (engine.search_shape) env = engine.search_shape->envelope;
  }
  std::vector<int> candidates;
  if (int rc = select_fids(layer, env ? &*env : nullptr, where, candidates)) return rc;
  out.clear();
  for (int fid : candidates) {
    zcl_shape f;
    if (load_feature(layer, fid, f) != kOk) continue;
    // The search shape counts only for spatial calls, whereas the filter shape below is applied to
    // plain queries as well.
    if (spatial && engine.search_shape && !relation_holds(*engine.search_shape, f, method)) continue;
    // A feature is dropped when the relation's result differs from the sense wanted. With sense 0,
    // a feature for which the relation holds gives true != false and is skipped; with sense 1 the
    // same feature stays.
    if (engine.filter_shape &&
        relation_holds(*engine.filter_shape, f, engine.filter_method) != (engine.filter_sense != 0))
      continue;
    out.push_back(fid);
  }
  return kOk;
}

// The next feature of a search or query; past the last one the search or
// query is finished.
int hand_out(const std::vector<int>& fids, size_t& at, int layer, int end, zcl_shape& out) {
  // The end code also tells which of the two cursors is finished, so it has to match the list
  // passed in. Once the flag is cleared, a further call for the next feature answers
  // kOutOfContext.
  if (at >= fids.size()) {
    if (end == kNoMoreSearch) engine.searching = false;
    else engine.querying = false;
    return end;
  }
  // The position moves on before the feature is read. If it was deleted since the list was made,
  // the call returns kNoFeature and the next call goes on with the following fid.
  const int fid = fids[at++];
  if (int rc = load_feature(layer, fid, out)) return rc;
  // The bound columns are filled along with the geometry, so the attributes the client sees belong
  // to the feature just returned.
  fill_bound(layer, fid);
  return kOk;
}

// Layers of the running search and query. They live outside Engine and are read only while its
// searching or querying flag is set, and each first call sets them again.
int current_layer_search = 0, current_layer_query = 0;

// Column catalogue of a layer (all columns, in order).
int catalogue(int layer, std::vector<zcl_column>& out) {
  out.clear();
  Statement s;
  if (!prepare(s, "select name, type, size from zul_columns where layer = ?1 order by position", {layer}))
    return db_failure();
  int rc;
  while ((rc = sqlite3_step(s.st)) == SQLITE_ROW) {
    zcl_column c;
    c.name = reinterpret_cast<const char*>(sqlite3_column_text(s.st, 0));
    c.type = static_cast<int16_t>(sqlite3_column_int(s.st, 1));
    c.size = static_cast<int16_t>(sqlite3_column_int(s.st, 2));
    out.push_back(std::move(c));
  }
  // Checked before the empty test, so a read that broke off is not mistaken for a missing table.
  if (rc != SQLITE_DONE) return db_failure();
  // Zero columns counts as no table. A table created from an empty definition text has no
  // catalogue rows and so gets the same answer.
  return out.empty() ? kNoTable : kOk;
}

// Ignores case, as SQLite does for column names. The pointer returned points into cols and is
// valid only while that vector is unchanged.
const zcl_column* find_column(const std::vector<zcl_column>& cols, const std::string& name) {
  for (const zcl_column& c : cols)
    if (strcasecmp(c.name.c_str(), name.c_str()) == 0) return &c;
  return nullptr;
}

// Packs a date as year, month, day in decimal digits, so stored dates compare in calendar order.
// tm_year counts from 1900 and tm_mon from 0: the values 121, 2, 5 give 2021 * 10000 + 3 * 100 + 5
// = 20210305. The time of day is not kept.
int date_number(const std::tm& t) { return (t.tm_year + 1900) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday; }

// Copy one fetched attribute value into a bound column.
void store_value(zcl_column& c, sqlite3_stmt* st, int k) {
  const bool null = sqlite3_column_type(st, k) == SQLITE_NULL;
  if (c.type == 6) {
    // Cleared first so that a null value does not leave the data of the previous feature behind.
    c.blob = {};
    if (!null) {
      const auto* b = static_cast<const unsigned char*>(sqlite3_column_blob(st, k));
      const int n = sqlite3_column_bytes(st, k);
      c.blob.data.assign(b, b + n);
      c.blob.length = n;
      c.blob.present = true;
    }
    return;
  }
  if (c.type == 7) {
    // Reverses date_number: 20210305 / 10000 - 1900 is 121, 20210305 / 100 % 100 - 1 is 2, and
    // 20210305 % 100 is 5.
    const int n = sqlite3_column_int(st, k);
    c.date = {};
    c.date.tm_year = n / 10000 - 1900;
    c.date.tm_mon = n / 100 % 100 - 1;
    c.date.tm_mday = n % 100;
    return;
  }
  // For the remaining types the caller must have supplied a buffer and set has_value; otherwise
  // the column is skipped. BLOB and date columns have their own fields and do not need it.
  if (!c.has_value) return;
  // The zeros remove the previous value and end a string that is shorter than its buffer. Each
  // copy below is limited to the buffer's size, so a short buffer is not overrun.
  std::fill(c.value.begin(), c.value.end(), 0);
  switch (c.type) {
    case 1: {
      const int16_t v = static_cast<int16_t>(sqlite3_column_int(st, k));
      std::memcpy(c.value.data(), &v, std::min<size_t>(2, c.value.size()));
      break;
    }
    case 2: {
      // SQLite returns 0 for a null read as a number, so a null leaves a zero in the buffer.
      const int32_t v = sqlite3_column_int(st, k);
      std::memcpy(c.value.data(), &v, std::min<size_t>(4, c.value.size()));
      break;
    }
    case 3: {
      const float v = static_cast<float>(sqlite3_column_double(st, k));
      std::memcpy(c.value.data(), &v, std::min<size_t>(4, c.value.size()));
      break;
    }
    case 4: {
      const double v = sqlite3_column_double(st, k);
      std::memcpy(c.value.data(), &v, std::min<size_t>(8, c.value.size()));
      break;
    }
    case 5: {
      const char* t = null ? "" : reinterpret_cast<const char*>(sqlite3_column_text(st, k));
      // The least of the text's length, the declared size and the buffer. With size 10, a buffer
      // of 12 and a text of 15 characters, 10 are copied and the last two bytes stay zero as the
      // terminator.
      const size_t n = std::min(std::strlen(t), std::min(static_cast<size_t>(c.size), c.value.size()));
      std::memcpy(c.value.data(), t, n);
      break;
    }
    default: break;
  }
}

void fill_bound(int layer, int fid) {
  auto it = engine.fetch_bound.find(layer);
  // Having nothing bound is normal, for instance when a client reads geometry only, so this is not
  // an error. If the feature has no attribute row, the statement below finds nothing and the bound
  // values stay as they were.
  if (it == engine.fetch_bound.end() || !it->second || it->second->columns.empty()) return;
  std::string sql = "select ";
  // The columns are selected in the order of the bound list, which is why the loop below can use
  // the same index for the result column and the list.
  for (size_t i = 0; i < it->second->columns.size(); ++i)
    sql += (i ? ", " : "") + quoted(it->second->columns[i].name);
  sql += " from " + attribute_table(layer) + " where fid = ?1";
  Statement s;
  if (!prepare(s, sql, {fid}) || sqlite3_step(s.st) != SQLITE_ROW) return;
  for (size_t i = 0; i < it->second->columns.size(); ++i) store_value(it->second->columns[i], s.st, static_cast<int>(i));
}

// Bind the written value of a column to parameter k.
void bind_value(sqlite3_stmt* st, int k, const zcl_column& c) {
  // The write side of store_value. It does not look at has_value: a numeric column whose buffer is
  // too short for its type is written as 0, and a string with an empty buffer as an empty text.
  switch (c.type) {
    case 1: {
      int16_t v = 0;
      if (c.value.size() >= 2) std::memcpy(&v, c.value.data(), 2);
      sqlite3_bind_int(st, k, v);
      break;
    }
    case 2: {
      int32_t v = 0;
      if (c.value.size() >= 4) std::memcpy(&v, c.value.data(), 4);
      sqlite3_bind_int(st, k, v);
      break;
    }
    case 3: {
      float v = 0;
      if (c.value.size() >= 4) std::memcpy(&v, c.value.data(), 4);
      sqlite3_bind_double(st, k, v);
      break;
    }
    case 4: {
      double v = 0;
      if (c.value.size() >= 8) std::memcpy(&v, c.value.data(), 8);
      sqlite3_bind_double(st, k, v);
      break;
    }
    case 5: {
      std::string t(reinterpret_cast<const char*>(c.value.data()), c.value.size());
      // The string ends at its first zero byte or at the declared size, whichever comes first.
      // Without a zero byte find returns npos, the largest size_t, so the minimum falls back to
      // the size.
      t = t.substr(0, std::min(t.find('\0'), static_cast<size_t>(c.size)));
      sqlite3_bind_text(st, k, t.c_str(), -1, SQLITE_TRANSIENT);
      break;
    }
    case 6:
      // The length is also limited to the bytes really held, so a length field that is too large
      // does not read past the data. An absent or empty BLOB is stored as null.
      if (c.blob.present && c.blob.length > 0)
        sqlite3_bind_blob(st, k, c.blob.data.data(), std::min<int>(c.blob.length, static_cast<int>(c.blob.data.size())),
                          SQLITE_TRANSIENT);
      else
        sqlite3_bind_null(st, k);
      break;
    case 7: sqlite3_bind_int(st, k, date_number(c.date)); break;
    default: sqlite3_bind_null(st, k);
  }
}

std::vector<unsigned char> point_bytes(const std::vector<zcl_point>& p) {
  std::vector<unsigned char> out;
  out.reserve(p.size() * 8);
  for (const zcl_point& q : p)
    for (int32_t v : {q.x, q.y}) {
      // Converted to unsigned so that negative coordinates shift without sign effects. Low byte
      // first, 513 becomes 01 02 00 00 and -1 becomes four bytes of FF, the form load_feature
      // reads back.
      const uint32_t u = static_cast<uint32_t>(v);
      for (int b = 0; b < 4; ++b) out.push_back(static_cast<unsigned char>(u >> (8 * b)));
    }
  return out;
}

int insert_feature(zcl_shape& s, bool attributes) {
  if (!connected()) return kNotStarted;
  if (!layer_known(s.layer)) return kNoLayer;
  // Beyond checking, this fills in count, envelope and, if needed, the label of the caller's
  // shape. The insert below stores those values, so it has to come first.
  if (int rc = zcl_shape_verify(s)) return rc;
  Statement next;
  // The next fid is one above the highest in the layer, and 1 for an empty layer. Fids are counted
  // per layer, so a feature is identified by layer and fid together.
  if (!prepare(next, "select coalesce(max(fid), 0) + 1 from zul_features where layer = ?1", {s.layer}) ||
      sqlite3_step(next.st) != SQLITE_ROW)
    return db_failure();
  const int fid = sqlite3_column_int(next.st, 0);
  const std::vector<unsigned char> bytes = point_bytes(s.points);
  Statement ins;
  // The listed values fill ?1 to ?11 in the order of the column names, and the points follow by
  // hand as ?12. Adding a column means changing all three places.
  if (!prepare(ins,
               "insert into zul_features (layer, fid, entity, xmin, ymin, xmax, ymax, lx, ly, zlo, zhi, points) "
               "values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
               {s.layer, fid, s.entity, s.envelope.xmin, s.envelope.ymin, s.envelope.xmax, s.envelope.ymax,
                s.label.x, s.label.y, s.zlo, s.zhi}))
    return db_failure();
  sqlite3_bind_blob(ins.st, 12, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(ins.st) != SQLITE_DONE) return db_failure();
  // Gives the new fid back to the caller through the shape, once the feature row is stored.
  s.fid = fid;
  // Each feature gets an attribute row when the layer has a table, even if no values are given.
  // Where clauses select through that table, so a feature without a row would not be found by
  // them.
  if (table_exists("zul_a" + std::to_string(s.layer))) {
    std::string cols = "fid", marks = "?1";
    zcl_column_list* bound = nullptr;
    if (attributes) {
      auto it = engine.write_bound.find(s.layer);
      if (it != engine.write_bound.end()) bound = it->second;
    }
    if (bound)
      for (size_t i = 0; i < bound->columns.size(); ++i) {
        cols += ", " + quoted(bound->columns[i].name);
        marks += ", ?" + std::to_string(i + 2);
      }
    Statement a;
    if (!prepare(a, "insert into " + attribute_table(s.layer) + " (" + cols + ") values (" + marks + ")", {fid}))
      return db_failure();
    if (bound)
      for (size_t i = 0; i < bound->columns.size(); ++i) bind_value(a.st, static_cast<int>(i + 2), bound->columns[i]);
    if (sqlite3_step(a.st) != SQLITE_DONE) return db_failure();
  }
  // The count goes up only for features of the layer being loaded. With a batch of 100, the 100th
  // and 200th features each commit and open the next transaction, so that the load goes on inside
  // one.
  if (engine.stream_loading && s.layer == engine.stream_load_layer &&
      ++engine.stream_loaded % engine.stream_batch == 0) {
    if (int rc = run("commit")) return rc;
    return run("begin");
  }
  return kOk;
}

// Leaves the query and the fid stream alone, so a search can be ended while either of them is
// still in use.
void end_search() {
  engine.search.clear();
  engine.search_at = 0;
  engine.searching = false;
}

// Ends the feature query and the fid stream together, since zcl_stream_end serves both.
void end_stream() {
  engine.query.clear();
  engine.stream.clear();
  engine.query_at = engine.stream_at = 0;
  engine.querying = engine.streaming = false;
}

bool log_exists(const std::string& name) {
  Statement s;
  if (!prepare(s, "select 1 from zul_lognames where name = ?1")) return false;
  sqlite3_bind_text(s.st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
  return sqlite3_step(s.st) == SQLITE_ROW;
}

int log_append(const std::string& name, int layer, const std::vector<int>& fids) {
  // The sequence number is worked out within each insert as one above the highest of that log, so
  // new entries follow those already there. Fids are not checked for duplicates: adding one twice
  // records it twice.
  Statement s;
  if (!prepare(s, "insert into zul_logs (name, seq, layer, fid) values (?1, "
                  "(select coalesce(max(seq), 0) + 1 from zul_logs where name = ?1), ?2, ?3)"))
    return db_failure();
  for (int fid : fids) {
    // The statement is prepared once and must be reset before each new set of values, as SQLite
    // refuses to bind to one that has been stepped and not reset.
    sqlite3_reset(s.st);
    sqlite3_bind_text(s.st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(s.st, 2, layer);
    sqlite3_bind_int(s.st, 3, fid);
    if (sqlite3_step(s.st) != SQLITE_DONE) return db_failure();
  }
  return kOk;
}

// For changes with a single text parameter. A statement that returns a row would count as failed
// here, because only SQLITE_DONE is accepted.
int text_run(const std::string& sql, const std::string& value) {
  Statement s;
  if (!prepare(s, sql)) return db_failure();
  sqlite3_bind_text(s.st, 1, value.c_str(), -1, SQLITE_TRANSIENT);
  return sqlite3_step(s.st) == SQLITE_DONE ? kOk : db_failure();
}

// Each table is created only if it is absent, so running this on an existing dataset file keeps
// its data.
const char* kSchema =
    "create table if not exists zul_dataset (name text, units integer, major integer, minor integer, "
    "release integer, kind text, owner text);"
    "create table if not exists zul_layers (number integer primary key, name text unique, grid integer, "
    "mask integer, keyword text, load_only integer default 0);"
    "create table if not exists zul_features (layer integer, fid integer, entity integer, xmin integer, "
    "ymin integer, xmax integer, ymax integer, lx integer, ly integer, zlo integer, zhi integer, points blob, "
    "primary key (layer, fid));"
    "create table if not exists zul_columns (layer integer, position integer, name text, type integer, "
    "size integer);"
    "create table if not exists zul_lognames (name text primary key, layer integer);"
    "create table if not exists zul_logs (name text, seq integer, layer integer, fid integer);"
    "create table if not exists zul_locks (layer integer, mode integer, xmin integer, ymin integer, "
    "xmax integer, ymax integer);"
    "create table if not exists zul_attached (name text);";

// Column type names by the database kind of the dataset's version record:
// the seven names of each kind (the first row for a kind naming none of the
// others), in type-code order 1 to 7. Strings take "(n)".
struct TypeRow {
  // Written in lower case, because type_row looks for it within the lowered kind text.
  const char* kind;
  const char* names[7];
};
const TypeRow kTypeRows[] = {
    {"oracle", {"smallint", "integer", "float", "double precision", "varchar2", "long raw", "date"}},
    {"sybase", {"smallint", "integer", "real", "double precision", "varchar", "image", "date"}},
    {"informix", {"smallint", "integer", "smallfloat", "float", "varchar", "byte", "date"}},
    {"db2", {"smallint", "integer", "float", "float", "long varchar", "blob", "date"}}};
// This table and kTypeSql run parallel to the names of a TypeRow: index 0 is type code 1. The size
// 0 marks the string type, whose length comes from its definition.
const int kTypeSizes[7] = {2, 4, 4, 8, 0, 8, static_cast<int>(sizeof(std::tm))};
const char* const kTypeSql[7] = {"integer", "integer", "real", "real", "text", "blob", "integer"};

const TypeRow& type_row() {
  // The kind only has to contain a row's word, in any case. The "SQLite" of a new dataset contains
  // none of them, so it takes the first row. The reference returned is to a static table and stays
  // valid.
  std::string kind;
  Statement s;
  if (prepare(s, "select kind from zul_dataset") && sqlite3_step(s.st) == SQLITE_ROW)
    kind = text(reinterpret_cast<const char*>(sqlite3_column_text(s.st, 0)));
  for (char& c : kind) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const TypeRow& r : kTypeRows)
    if (kind.find(r.kind) != std::string::npos) return r;
  return kTypeRows[0];
}

// Type code 1 to 7 of a type name of the row, or 0. A name that serves two
// types (db2's "float") is taken as the wider one.
int type_code(const TypeRow& row, const std::string& name) {
  // Runs downward so that the higher code wins. In the db2 row "float" stands at index 2 and 3,
  // and index 3 is met first, giving code 4; in the oracle row it stands only at index 2, giving
  // code 3.
  for (int k = 6; k >= 0; --k)
    if (strcasecmp(row.names[k], name.c_str()) == 0) return k + 1;
  return 0;
}

std::string trim(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  return s.substr(i);
}

}  // namespace

int zen_dataset_create(const char* file, const char* name, int units) {
  sqlite3* db = nullptr;
  // SQLite can return a handle even when opening fails, so it is closed on that path too. Closing
  // a null handle does nothing.
  if (sqlite3_open_v2(file, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return -1;
  }
  int rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  if (rc == SQLITE_OK)
    rc = sqlite3_prepare_v2(db, "insert into zul_dataset values (?1, ?2, 9, 1, 0, 'SQLite', '')", -1, &st, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_bind_text(st, 1, name, -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 2, units);
    rc = sqlite3_step(st) == SQLITE_DONE ? SQLITE_OK : SQLITE_ERROR;
  }
  // Has to come before the close. If the insert was not prepared, st is still null, which
  // sqlite3_finalize accepts.
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rc == SQLITE_OK ? 0 : -1;
}

const std::vector<std::string>& zen_calls() { return calls; }
// Takes effect only for operations that ask for it: shape_new, layer_create, feature_get,
// load_stream_begin, load_stream_end, begin and commit. An entry under another name stays in the
// map unused.
void zen_fail_next(const std::string& op, int status, int dbms) { injected[op] = {status, dbms}; }
void zen_calls_clear() { calls.clear(); }

int zcl_connect(const char* server, const char* instance, const char* user, const char* /*password*/) {
  note("connect " + text(server) + " " + text(instance) + " " + text(user));
  // Only one connection exists at a time. Replacing it goes through zcl_disconnect, which adds its
  // own line to the call record after the connect line.
  if (connected()) zcl_disconnect();
  sqlite3* db = nullptr;
  // Opened without the create flag, so a wrong file name gives kNoDataset and no new empty file.
  if (blank(server) || sqlite3_open_v2(server, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return kNoDataset;
  }
  engine = Engine{};
  engine.db = db;
  // Write-ahead logging keeps the file sound at far fewer syncs.
  sqlite3_exec(db, "pragma journal_mode = wal; pragma synchronous = normal", nullptr, nullptr, nullptr);
  int rc = kNoDataset;
  {
    // The inner block makes sure this statement is finalized before the failure path below closes
    // the database.
    Statement s;
    if (prepare(s, "select name, units, owner from zul_dataset") && sqlite3_step(s.st) == SQLITE_ROW &&
        text(reinterpret_cast<const char*>(sqlite3_column_text(s.st, 0))) == text(instance)) {
      const std::string owner = text(reinterpret_cast<const char*>(sqlite3_column_text(s.st, 2)));
      // Held at 1 or more, because zcl_point_from_system divides by it.
      engine.units = std::max(1, sqlite3_column_int(s.st, 1));
      // A dataset without an owner admits any user name; with one, the name must match exactly,
      // case included.
      rc = owner.empty() || owner == text(user) ? kOk : -9;
    }
  }
  if (rc != kOk) {
    sqlite3_close(db);
    // With db null, connected() is false and operations that need a dataset answer kNotStarted.
    engine.db = nullptr;
  }
  return rc;
}

int zcl_disconnect() {
  note("disconnect");
  // Closing a database rolls back a transaction that is still open, so work the client has not
  // committed is lost here. Disconnecting without a connection is allowed and returns kOk.
  if (engine.db) sqlite3_close(engine.db);
  engine = Engine{};
  return kOk;
}

int zcl_dataset_describe(zcl_dataset_desc& out) {
  note("dataset_describe");
  if (!connected()) return kNotStarted;
  Statement s;
  if (!prepare(s, "select name, units from zul_dataset") || sqlite3_step(s.st) != SQLITE_ROW) return db_failure();
  out = zcl_dataset_desc{};
  // snprintf cuts a name longer than 63 characters and always terminates it.
  std::snprintf(out.name, sizeof out.name, "%s", reinterpret_cast<const char*>(sqlite3_column_text(s.st, 0)));
  // Taken from the connection and not from the row, so the client sees the same corrected value
  // that the coordinate conversions use.
  out.units = engine.units;
  return kOk;
}

int zcl_server_version(zcl_version& out) {
  note("server_version");
  if (!connected()) return kNotStarted;
  Statement s;
  if (!prepare(s, "select major, minor, release, kind from zul_dataset") || sqlite3_step(s.st) != SQLITE_ROW)
    return db_failure();
  out = zcl_version{};
  out.major = sqlite3_column_int(s.st, 0);
  out.minor = sqlite3_column_int(s.st, 1);
  out.release = sqlite3_column_int(s.st, 2);
  std::snprintf(out.kind, sizeof out.kind, "%s", text(reinterpret_cast<const char*>(sqlite3_column_text(s.st, 3))).c_str());
  return kOk;
}

namespace {
// Steps the statement once and decodes the row, so it serves a single lookup as well as a loop.
// kNoLayer means no further row: not found for a lookup, the end for zcl_layers_list. The column
// numbers follow the order in kLayerColumns.
int read_layer(Statement& s, zcl_layer_desc& out) {
  const int rc = sqlite3_step(s.st);
  if (rc == SQLITE_DONE) return kNoLayer;
  if (rc != SQLITE_ROW) return db_failure();
  out = zcl_layer_desc{};
  out.number = sqlite3_column_int(s.st, 0);
  std::snprintf(out.name, sizeof out.name, "%s", text(reinterpret_cast<const char*>(sqlite3_column_text(s.st, 1))).c_str());
  out.grid = sqlite3_column_int(s.st, 2);
  // The load-only state has its own column in the dataset but travels to the client as a bit of
  // the mask. zcl_layer_create takes the bit out again before storing the mask.
  out.mask = sqlite3_column_int(s.st, 3) | (sqlite3_column_int(s.st, 5) ? ZUL_LOAD_ONLY : 0);
  std::snprintf(out.keyword, sizeof out.keyword, "%s",
                text(reinterpret_cast<const char*>(sqlite3_column_text(s.st, 4))).c_str());
  out.bytes[1] = '2';
  out.half = 2;
  return kOk;
}
const char* kLayerColumns = "select number, name, grid, mask, keyword, load_only from zul_layers";
}  // namespace

int zcl_layer_by_number(int layer, zcl_layer_desc& out) {
  note("layer_by_number " + num(layer));
  if (!connected()) return kNotStarted;
  Statement s;
  if (!prepare(s, std::string(kLayerColumns) + " where number = ?1", {layer})) return db_failure();
  return read_layer(s, out);
}

int zcl_layer_by_name(const char* name, zcl_layer_desc& out) {
  note("layer_by_name " + text(name));
  if (!connected()) return kNotStarted;
  Statement s;
  if (!prepare(s, std::string(kLayerColumns) + " where name = ?1 collate nocase")) return db_failure();
  sqlite3_bind_text(s.st, 1, text(name).c_str(), -1, SQLITE_TRANSIENT);
  return read_layer(s, out);
}

int zcl_layers_list(std::vector<zcl_layer_desc>& out, int& count) {
  note("layers_list");
  if (!connected()) return kNotStarted;
  out.clear();
  Statement s;
  if (!prepare(s, std::string(kLayerColumns) + " order by number")) return db_failure();
  zcl_layer_desc d;
  int rc;
  while ((rc = read_layer(s, d)) == kOk) out.push_back(d);
  count = static_cast<int>(out.size());
  // Running out of rows is the normal end of the list; any other code is a real failure.
  return rc == kNoLayer ? kOk : rc;
}

int zcl_layer_statistics(int layer, int mode, zcl_envelope& env, int& zlo, int& zhi, const char* where) {
  note("layer_statistics " + num(layer) + " " + num(mode) + " " + text(where));
  if (!connected()) return kNotStarted;
  if (!layer_known(layer)) return kNoLayer;
  std::vector<int> fids;
  // In mode 1 the clause is dropped, so even a malformed one does no harm; any other mode applies
  // it.
  if (int rc = select_fids(layer, nullptr, mode == 1 ? nullptr : where, fids)) return rc;
  env = {};
  zlo = zhi = 0;
  bool first = true;
  for (int fid : fids) {
    zcl_shape f;
    if (load_feature(layer, fid, f) != kOk) continue;
    // The first feature sets the bounds and the others widen them. Starting from the zeros above
    // would be wrong: for x ranges 100 to 200 and 150 to 300 the result is 100 to 300, not 0 to
    // 300. The zeros remain only when no feature was found.
    if (first) {
      env = f.envelope;
      zlo = f.zlo;
      zhi = f.zhi;
      first = false;
    } else {
      env = {std::min(env.xmin, f.envelope.xmin), std::min(env.ymin, f.envelope.ymin),
             std::max(env.xmax, f.envelope.xmax), std::max(env.ymax, f.envelope.ymax)};
      zlo = std::min(zlo, f.zlo);
      zhi = std::max(zhi, f.zhi);
    }
  }
  return kOk;
}

int zcl_layer_create(zcl_layer_desc& desc, int expected, int points) {
  note("layer_create " + num(desc.number) + " " + text(desc.name) + " " + num(desc.mask) + " " + num(expected) + " " +
       num(points));
  if (int st = injected_failure("layer_create")) return st;
  if (!connected()) return kNotStarted;
  // Number 0 asks the engine to choose one, and the choice is written back to desc.number further
  // down.
  if (desc.number < 0 || desc.number > 100000) return kLayerRange;
  // At least one of the seven entity type bits must be set; flags such as 3-D alone do not make a
  // usable layer.
  if ((desc.mask & 0x7F) == 0) return kBadMask;
  if (desc.grid <= 0) return kBadGrid;
  if (desc.name[0] == '\0') return -86;
  zcl_layer_desc other;
  // Names are compared without regard to case, as the lookup by name does. That lookup also adds
  // its own line to the call record.
  if ((desc.number > 0 && layer_known(desc.number)) || zcl_layer_by_name(desc.name, other) == kOk)
    return kLayerExists;
  if (desc.number == 0) {
    Statement s;
    if (!prepare(s, "select coalesce(max(number), 0) + 1 from zul_layers") || sqlite3_step(s.st) != SQLITE_ROW)
      return db_failure();
    desc.number = sqlite3_column_int(s.st, 0);
  }
  Statement s;
  if (!prepare(s, "insert into zul_layers (number, name, grid, mask, keyword) values (?1, ?2, ?3, ?4, ?5)",
               {desc.number}))
    return db_failure();
  sqlite3_bind_text(s.st, 2, desc.name, -1, SQLITE_TRANSIENT);
  sqlite3_bind_int(s.st, 3, desc.grid);
  // Only the load_only column says whether a layer is load-only, and it starts at 0;
  // zcl_layer_load_only changes it.
  sqlite3_bind_int(s.st, 4, desc.mask & ~ZUL_LOAD_ONLY);
  sqlite3_bind_text(s.st, 5, desc.keyword, -1, SQLITE_TRANSIENT);
  return sqlite3_step(s.st) == SQLITE_DONE ? kOk : db_failure();
}

int zcl_table_create(int layer, const char* definitions) {
  note("table_create " + num(layer) + " " + text(definitions));
  if (!connected()) return kNotStarted;
  if (!layer_known(layer)) return kNoLayer;
  if (table_exists("zul_a" + std::to_string(layer))) return kTableExists;
  // Every definition is NAME TYPE or NAME STRING(N), of plain names and the
  // type names of the dataset's database kind only.
  const TypeRow& row = type_row();
  // Definitions are collected and checked in full before any SQL runs, so a bad one leaves the
  // dataset unchanged. With the oracle row, "ID integer, NAME varchar2(20)" gives ID with code 2
  // and size 4, then NAME with code 5 and size 20.
  std::vector<zcl_column> cols;
  std::string defs = text(definitions);
  size_t start = 0;
  // An empty text makes a table without item columns.
  while (!trim(defs).empty() && start <= defs.size()) {
    size_t comma = defs.find(',', start);
    if (comma == std::string::npos) comma = defs.size();
    const std::string one = trim(defs.substr(start, comma - start));
    start = comma + 1;
    // Catches a doubled comma and also a trailing one: after "a integer," start equals the text's
    // length, the loop runs once more and finds an empty piece.
    if (one.empty()) return kBadParameter;
    // Splits at the first blank only, so a type name of two words such as "double precision" stays
    // whole.
    const size_t sp = one.find_first_of(" \t");
    if (sp == std::string::npos) return kBadParameter;
    zcl_column c;
    c.name = one.substr(0, sp);
    std::string type = trim(one.substr(sp));
    int size = 0;
    const size_t paren = type.find('(');
    if (paren != std::string::npos) {
      if (type.back() != ')') return kBadParameter;
      const std::string digits = trim(type.substr(paren + 1, type.size() - paren - 2));
      // At most four digits keeps the number within 9999, which fits the 16-bit size of a column
      // and cannot overflow stoi.
      if (digits.empty() || digits.size() > 4 || !std::all_of(digits.begin(), digits.end(), ::isdigit))
        return kBadParameter;
      size = std::stoi(digits);
      type = trim(type.substr(0, paren));
    }
    const int code = type_code(row, type);
    // The name must be plain, new in this table and not "fid", which is the key column. The size
    // comparison demands a length above 0 for the string type and refuses one for the other types.
    if (!plain_identifier(c.name) || strcasecmp(c.name.c_str(), "fid") == 0 || code == 0 ||
        (kTypeSizes[code - 1] == 0) != (size > 0) || find_column(cols, c.name))
      return kBadParameter;
    c.type = static_cast<int16_t>(code);
    c.size = static_cast<int16_t>(kTypeSizes[code - 1] ? kTypeSizes[code - 1] : size);
    cols.push_back(std::move(c));
    if (comma == defs.size()) break;
  }
  // A CREATE TABLE cannot take bound parameters, so this text is built from the checked names and
  // the fixed types of kTypeSql.
  std::string ddl = "create table " + attribute_table(layer) + " (fid integer primary key";
  for (const zcl_column& c : cols) ddl += ", " + quoted(c.name) + " " + kTypeSql[c.type - 1];
  ddl += ")";
  if (int rc = run(ddl)) return rc;
  // The position stored is the order of definition, and catalogue returns the columns in that
  // order.
  for (size_t i = 0; i < cols.size(); ++i) {
    Statement s;
    if (!prepare(s, "insert into zul_columns values (?1, ?2, ?3, ?4, ?5)", {layer, static_cast<long long>(i)}))
      return db_failure();
    sqlite3_bind_text(s.st, 3, cols[i].name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(s.st, 4, cols[i].type);
    sqlite3_bind_int(s.st, 5, cols[i].size);
    if (sqlite3_step(s.st) != SQLITE_DONE) return db_failure();
  }
  return kOk;
}

int zcl_layer_delete(int layer, int whole) {
  note("layer_delete " + num(layer) + " " + num(whole));
  if (!connected()) return kNotStarted;
  if (!layer_known(layer)) return kNoLayer;
  if (int rc = run("delete from zul_features where layer = ?1", {layer})) return rc;
  const bool attributes = table_exists("zul_a" + std::to_string(layer));
  // With whole equal to 0 the layer is emptied: features and attribute rows go, while the layer,
  // its table and its columns remain.
  if (attributes && whole == 0)
    if (int rc = run("delete from " + attribute_table(layer))) return rc;
  // With whole equal to 1 the layer itself goes too. Its entry in zul_layers is deleted last, so
  // until then layer_known still finds it and the call can be repeated after a failure.
  if (whole == 1) {
    if (attributes)
      if (int rc = run("drop table " + attribute_table(layer))) return rc;
    if (int rc = run("delete from zul_columns where layer = ?1", {layer})) return rc;
    return run("delete from zul_layers where number = ?1", {layer});
  }
  return kOk;
}

int zcl_layer_load_only(int layer, int on) {
  note("layer_load_only " + num(layer) + " " + num(on));
  if (!connected()) return kNotStarted;
  if (!layer_known(layer)) return kNoLayer;
  return run("update zul_layers set load_only = ?1 where number = ?2", {on ? 1 : 0, layer});
}

int zcl_lock_layer(int layer, int mode) {
  note("lock_layer " + num(layer) + " " + num(mode));
  if (!connected()) return kNotStarted;
  if (mode != 1 && mode != 2) return -34;
  // A lock on a whole layer leaves the four envelope columns null, which tells it apart from a
  // lock on an area.
  return run("insert into zul_locks (layer, mode) values (?1, ?2)", {layer, mode});
}

int zcl_lock_area(int layer, int mode, const zcl_envelope& e) {
  note("lock_area " + num(layer) + " " + num(mode) + " " + num(e.xmin) + " " + num(e.ymin) + " " + num(e.xmax) + " " +
       num(e.ymax));
  if (!connected()) return kNotStarted;
  if (mode != 1 && mode != 2) return -34;
  // Refuses an inverted area but allows one of zero width or height.
  if (e.xmin > e.xmax || e.ymin > e.ymax) return -58;
  return run("insert into zul_locks values (?1, ?2, ?3, ?4, ?5, ?6)", {layer, mode, e.xmin, e.ymin, e.xmax, e.ymax});
}

int zcl_locks_release(int layer) {
  note("locks_release " + num(layer));
  if (!connected()) return kNotStarted;
  // Removes the layer's whole-layer and area locks alike.
  return run("delete from zul_locks where layer = ?1", {layer});
}

namespace {
int describe_columns(int layer, zcl_column_list_ptr& out, const std::vector<std::string>* names) {
  if (!connected()) return kNotStarted;
  if (!layer_known(layer)) return kNoLayer;
  std::vector<zcl_column> all;
  // The columns come from the catalogue with a name, type and size but without buffers. The caller
  // has to size value and set has_value before it binds the list for fetching.
  if (int rc = catalogue(layer, all)) return rc;
  auto list = std::make_unique<zcl_column_list>();
  if (names) {
    for (const std::string& n : *names) {
      const zcl_column* c = find_column(all, n);
      // One unknown name fails the whole request. out is assigned only at the end, so the caller's
      // earlier list is still there after a failure.
      if (!c) return kNoColumn;
      list->columns.push_back(*c);
    }
  } else {
    list->columns = std::move(all);
  }
  out = std::move(list);
  return kOk;
}
}  // namespace

int zcl_columns_describe(int layer, zcl_column_list_ptr& out) {
  note("columns_describe " + num(layer));
  return describe_columns(layer, out, nullptr);
}

int zcl_columns_select(int layer, zcl_column_list_ptr& out, int n, const std::vector<std::string>& names) {
  std::string line = "columns_select " + num(layer) + " " + num(n);
  for (const std::string& w : names) line += " " + w;
  note(line);
  // n is brought into the range 0 to names.size(), so a negative n selects nothing and one that is
  // too large takes all the names.
  std::vector<std::string> wanted(names.begin(), names.begin() + std::min<size_t>(std::max(n, 0), names.size()));
  return describe_columns(layer, out, &wanted);
}

int zcl_column_describe(int layer, zcl_column_list_ptr& out, const char* name, int) {
  note("column_describe " + num(layer) + " " + text(name));
  const std::vector<std::string> wanted{text(name)};
  return describe_columns(layer, out, &wanted);
}

int zcl_bind_columns(int layer, zcl_column_list* list, int mode) {
  note("bind_columns " + num(layer) + " " + (list ? num(static_cast<long long>(list->columns.size())) : "none") +
       " " + num(mode));
  if (!connected()) return kNotStarted;
  auto& table = mode == 2 ? engine.fetch_bound : engine.write_bound;
  if (mode != 1 && mode != 2) return kBadParameter;
  // Stores the pointer, not a copy. The values are read or written in the caller's list at the
  // time of each fetch, insert or update, so the client changes them in place between calls.
  if (list) table[layer] = list;
  else table.erase(layer);
  return kOk;
}

// Success does not reset this number, so it is meaningful only right after a call that failed.
int zcl_dbms_error() { return engine.dbms_error; }

int zcl_shape_new(zcl_shape& s, int) {
  if (int st = injected_failure("shape_new")) return st;
  s = zcl_shape{};
  s.made = true;
  return kOk;
}

int zcl_shape_free(zcl_shape& s) {
  s = zcl_shape{};
  return kOk;
}

int zcl_shape_copy(zcl_shape& to, const zcl_shape& from) {
  to = from;
  return kOk;
}

namespace {
bool same(const zcl_point& a, const zcl_point& b) { return a.x == b.x && a.y == b.y; }

// The rings of an area follow one another, each closed by a copy of its
// first point and of four points at least. A ring may pass a vertex twice,
// but two rings never share a vertex.
bool rings_sound(const std::vector<zcl_point>& p) {
  std::vector<std::pair<size_t, size_t>> rings;  // first, last (the closing copy)
  for (size_t i = 0; i < p.size();) {
    // A ring ends at the first later copy of its starting point. For a square of five points, i is
    // 0 and j becomes 4, and the next ring would start at 5.
    size_t j = i + 1;
    while (j < p.size() && !same(p[j], p[i])) ++j;
    // Either the ring is not closed, or it is too short: j - i is 3 for a triangle, the smallest
    // ring, whose closing copy is its fourth point.
    if (j >= p.size() || j - i < 3) return false;
    rings.push_back({i, j});
    i = j + 1;
  }
  if (rings.empty()) return false;
  // Compares the vertices of each pair of rings. The closing copy at rings[..].second is left out
  // because it repeats the first vertex. The work grows with the square of the number of points.
  for (size_t a = 0; a < rings.size(); ++a)
    for (size_t b = a + 1; b < rings.size(); ++b)
      for (size_t i = rings[a].first; i < rings[a].second; ++i)
        for (size_t j = rings[b].first; j < rings[b].second; ++j)
          if (same(p[i], p[j])) return false;
  return true;
}
}  // namespace

int zcl_shape_verify(zcl_shape& s) {
  const int n = static_cast<int>(s.points.size());
  s.count = n;
  bool ok = false;
  switch (s.entity) {
    case 1: case 7: ok = n == 1; break;
    case 2: case 3: case 4: ok = n >= 2; break;
    case 5: case 6: ok = rings_sound(s.points); break;
    default: return kBadEntity;
  }
  // The rules above also guarantee at least one point, which the access to points[0] below relies
  // on. After a failure only count has been changed.
  if (!ok) return kInvalidFeature;
  // The engine keeps each shape's envelope and, when none is given, its
  // label point at the envelope's centre.
  zcl_envelope e{s.points[0].x, s.points[0].y, s.points[0].x, s.points[0].y};
  for (const zcl_point& p : s.points)
    e = {std::min(e.xmin, p.x), std::min(e.ymin, p.y), std::max(e.xmax, p.x), std::max(e.ymax, p.y)};
  s.envelope = e;
  // A label of 0, 0 counts as not given. The sum is made in 64 bits because two int32 values can
  // exceed 32 bits, as 2000000000 + 2100000000 does. For x from 10 to 21 the label's x is 15.
  if (s.label.x == 0 && s.label.y == 0)
    s.label = {static_cast<int32_t>((static_cast<int64_t>(e.xmin) + e.xmax) / 2),
               static_cast<int32_t>((static_cast<int64_t>(e.ymin) + e.ymax) / 2)};
  return kOk;
}

// Points cannot be buffered; a line or area is buffered as its envelope
// widened by the distance.
int zcl_shape_buffer(const zcl_shape& from, double distance, zcl_shape& to) {
  note("shape_buffer " + num(from.entity) + " " + num(static_cast<long long>(distance)));
  if (from.entity == 1 || from.entity == 7) return kBadEntity;
  if (from.points.empty()) return kInvalidFeature;
  // A copy is checked because the source is const, and because its envelope field may not match
  // its points until it has been verified.
  zcl_shape probe = from;
  if (int rc = zcl_shape_verify(probe)) return rc;
  // The fraction is cut off, so a distance of 2.9 widens by 2 system units.
  const int32_t d = static_cast<int32_t>(distance);
  const zcl_envelope e{probe.envelope.xmin - d, probe.envelope.ymin - d, probe.envelope.xmax + d,
                       probe.envelope.ymax + d};
  // Clears the target before from.layer is read, so the source and the target must be two
  // different shapes.
  to = zcl_shape{};
  to.made = true;
  to.layer = from.layer;
  to.entity = 5;
  // The ring is closed by a fifth point equal to the first, as rings_sound requires. A line from
  // 0, 0 to 10, 5 with distance 2 becomes the rectangle from -2, -2 to 12, 7.
  to.points = {{e.xmin, e.ymin}, {e.xmax, e.ymin}, {e.xmax, e.ymax}, {e.xmin, e.ymax}, {e.xmin, e.ymin}};
  return zcl_shape_verify(to);
}

int zcl_point_to_system(zcl_point& out, const double* map) {
  const double u = engine.units;
  // lround rounds halves away from zero. With 100 units per map unit, 12.346 becomes 1234.6 and
  // then 1235, so converting back gives 12.35.
  out.x = static_cast<int32_t>(std::lround(map[0] * u));
  out.y = static_cast<int32_t>(std::lround(map[1] * u));
  return kOk;
}

int zcl_point_from_system(const zcl_point& in, double* map) {
  // The conversion to double keeps the fraction, which an integer division would drop.
  map[0] = in.x / static_cast<double>(engine.units);
  map[1] = in.y / static_cast<double>(engine.units);
  return kOk;
}

int zcl_constraints_clear() {
  note("constraints_clear");
  // Constraints stay in force from one search to the next until they are cleared here, so a client
  // calls this before it sets up an unrelated search.
  engine.envelope.reset();
  engine.search_shape.reset();
  engine.filter_shape.reset();
  engine.filter_method = 0;
  engine.filter_sense = 1;
  return kOk;
}

int zcl_set_envelope(const zcl_envelope& e) {
  note("set_envelope " + num(e.xmin) + " " + num(e.ymin) + " " + num(e.xmax) + " " + num(e.ymax));
  if (!connected()) return kNotStarted;
  if (e.xmin > e.xmax || e.ymin > e.ymax) return -58;
  engine.envelope = e;
  return kOk;
}

int zcl_set_search_shape(const zcl_shape& s) {
  zcl_shape c = s;
  note("set_search_shape " + num(s.entity) + " " + num(static_cast<long long>(s.points.size())));
  if (!connected()) return kNotStarted;
  // Works on a copy, so the caller's shape is not changed, and the stored one has the right count
  // and envelope for relation_holds. If the check fails, the previous search shape stays in force.
  if (int rc = zcl_shape_verify(c)) return rc;
  engine.search_shape = c;
  return kOk;
}

int zcl_set_filter_shape(const zcl_shape& s, int method, int sense) {
  zcl_shape c = s;
  note("set_filter_shape " + num(s.entity) + " " + num(static_cast<long long>(s.points.size())) + " " + num(method) +
       " " + num(sense));
  if (!connected()) return kNotStarted;
  if (int rc = zcl_shape_verify(c)) return rc;
  engine.filter_shape = c;
  engine.filter_method = method;
  engine.filter_sense = sense;
  return kOk;
}

int zcl_search_first(int layer, int method, zcl_shape& out, const char* where, int) {
  note("search_first " + num(layer) + " " + num(method) + " " + text(where));
  if (!connected()) return kNotStarted;
  if (!layer_known(layer)) return kNoLayer;
  // Accepts 0 and 2 to 15. Of these only 7, 13 and 14 look at geometry; the others go by envelope.
  if (method < 0 || method > 15 || method == 1) return -30;
  if (int rc = constrained_fids(layer, method, where, true, engine.search)) return rc;
  engine.search_at = 0;
  engine.searching = true;
  current_layer_search = layer;
  // Returns the first feature directly. With no match it answers kNoMoreSearch and the search is
  // already over.
  return hand_out(engine.search, engine.search_at, layer, kNoMoreSearch, out);
}

int zcl_search_next(zcl_shape& out) {
  if (!connected()) return kNotStarted;
  if (!engine.searching) return kOutOfContext;
  return hand_out(engine.search, engine.search_at, current_layer_search, kNoMoreSearch, out);
}

int zcl_search_end() {
  note("search_end");
  end_search();
  return kOk;
}

int zcl_query_first(int layer, zcl_shape& out, const char* where) {
  note("query_first " + num(layer) + " " + text(where));
  if (!connected()) return kNotStarted;
  if (!layer_known(layer)) return kNoLayer;
  // The false leaves out the envelope and the search shape, so the method 0 passed along has no
  // effect. A filter shape still applies.
  if (int rc = constrained_fids(layer, 0, where, false, engine.query)) return rc;
  engine.query_at = 0;
  engine.querying = true;
  current_layer_query = layer;
  return hand_out(engine.query, engine.query_at, layer, kNoMoreStream, out);
}

int zcl_query_next(zcl_shape& out) {
  if (!connected()) return kNotStarted;
  if (!engine.querying) return kOutOfContext;
  return hand_out(engine.query, engine.query_at, current_layer_query, kNoMoreStream, out);
}

int zcl_stream_end() {
  note("stream_end");
  end_stream();
  return kOk;
}

int zcl_search_fid_first(int layer, int method, int& fid, const char* where, int) {
  note("search_fid_first " + num(layer) + " " + num(method) + " " + text(where));
  if (!connected()) return kNotStarted;
  if (!layer_known(layer)) return kNoLayer;
  // Fid searches, fid queries and logs share this one list, so starting any of them replaces what
  // the others had left. The feature search and the feature query have lists of their own.
  if (int rc = constrained_fids(layer, method, where, true, engine.stream)) return rc;
  engine.stream_at = 0;
  engine.streaming = true;
  engine.stream_layer = layer;
  engine.stream_end_code = kNoMoreSearch;
  return zcl_search_fid_next(fid);
}

int zcl_search_fid_next(int& fid) {
  // The layer is the one the caller started the search with, so it is dropped here.
  int layer = 0;
  return zcl_fid_next(layer, fid);
}

int zcl_query_fid_first(int layer, int& fid, const char* where) {
  note("query_fid_first " + num(layer) + " " + text(where));
  if (!connected()) return kNotStarted;
  if (!layer_known(layer)) return kNoLayer;
  if (int rc = constrained_fids(layer, 0, where, false, engine.stream)) return rc;
  engine.stream_at = 0;
  engine.streaming = true;
  engine.stream_layer = layer;
  engine.stream_end_code = kNoMoreStream;
  int l = 0;
  return zcl_fid_next(l, fid);
}

int zcl_fid_next(int& layer, int& fid) {
  if (!connected()) return kNotStarted;
  if (!engine.streaming) return kOutOfContext;
  if (engine.stream_at >= engine.stream.size()) {
    // The end code is given once; after that the stream is out of context until a new one starts.
    // The caller's layer and fid are left untouched at the end.
    engine.streaming = false;
    return engine.stream_end_code;
  }
  layer = engine.stream_layer;
  fid = engine.stream[engine.stream_at++];
  return kOk;
}

int zcl_feature_get(int layer, int fid, zcl_shape& out) {
  note("feature_get " + num(layer) + " " + num(fid));
  if (!connected()) return kNotStarted;
  if (int st = injected_failure("feature_get")) return st;
  if (!layer_known(layer)) return kNoLayer;
  // Reads the geometry only. Unlike a search or query, it does not fill the bound columns.
  return load_feature(layer, fid, out);
}

int zcl_feature_delete(int layer, int fid) {
  note("feature_delete " + num(layer) + " " + num(fid));
  if (!connected()) return kNotStarted;
  zcl_shape probe;
  // Used as an existence test, since a DELETE that matches no row would also succeed.
  if (int rc = load_feature(layer, fid, probe)) return rc;
  if (table_exists("zul_a" + std::to_string(layer)))
    if (int rc = run("delete from " + attribute_table(layer) + " where fid = ?1", {fid})) return rc;
  return run("delete from zul_features where layer = ?1 and fid = ?2", {layer, fid});
}

int zcl_feature_update(int layer, int fid, int) {
  note("feature_update " + num(layer) + " " + num(fid));
  if (!connected()) return kNotStarted;
  auto it = engine.write_bound.find(layer);
  // An update writes attribute values only and leaves the geometry alone, so without columns bound
  // for writing there is nothing to do.
  if (it == engine.write_bound.end() || !it->second || it->second->columns.empty()) return -47;
  if (!table_exists("zul_a" + std::to_string(layer))) return kNoTable;
  zcl_shape probe;
  if (int rc = load_feature(layer, fid, probe)) return rc;
  // Makes sure there is a row to change. An UPDATE that matches no row still ends in SQLITE_DONE,
  // so a missing attribute row would lose the values without an error.
  run("insert or ignore into " + attribute_table(layer) + " (fid) values (?1)", {fid});
  std::string sql = "update " + attribute_table(layer) + " set ";
  const auto& cols = it->second->columns;
  for (size_t i = 0; i < cols.size(); ++i) sql += (i ? ", " : "") + quoted(cols[i].name) + " = ?" + num(static_cast<long long>(i + 2));
  sql += " where fid = ?1";
  Statement s;
  if (!prepare(s, sql, {fid})) return db_failure();
  for (size_t i = 0; i < cols.size(); ++i) bind_value(s.st, static_cast<int>(i + 2), cols[i]);
  return sqlite3_step(s.st) == SQLITE_DONE ? kOk : db_failure();
}

int zcl_feature_insert(zcl_shape& s) {
  note("feature_insert " + num(s.layer) + " " + num(s.entity) + " " + num(static_cast<long long>(s.points.size())));
  return insert_feature(s, false);
}

int zcl_feature_insert_attributes(zcl_shape& s) {
  note("feature_insert_attributes " + num(s.layer) + " " + num(s.entity) + " " +
       num(static_cast<long long>(s.points.size())));
  return insert_feature(s, true);
}

int zcl_log_open(const char* name, int mode, int& handle) {
  note("log_open " + text(name) + " " + num(mode));
  if (!connected()) return kNotStarted;
  const std::string n = text(name);
  if (n.empty()) return kBadParameter;
  // Mode 1 starts an empty log, discarding the entries of an older one with the same name. Mode 2
  // opens an existing log and keeps its entries.
  if (mode == 1) {
    if (int rc = text_run("delete from zul_logs where name = ?1", n)) return rc;
    if (int rc = text_run("insert or replace into zul_lognames (name, layer) values (?1, 0)", n)) return rc;
  } else if (mode != 2) {
    return kBadParameter;
  } else if (!log_exists(n)) {
    return kNoLog;
  }
  handle = engine.next_log++;
  engine.logs[handle] = n;
  return kOk;
}

int zcl_log_close(int handle) {
  note("log_close " + num(handle));
  // Only the handle goes; the log and its entries stay in the dataset until zcl_log_delete or a
  // new open in mode 1.
  return engine.logs.erase(handle) ? kOk : kLogNotOpen;
}

int zcl_log_count(int handle) {
  note("log_count " + num(handle));
  if (!connected()) return kNotStarted;
  auto it = engine.logs.find(handle);
  if (it == engine.logs.end()) return kLogNotOpen;
  Statement s;
  if (!prepare(s, "select count(*) from zul_logs where name = ?1")) return db_failure();
  sqlite3_bind_text(s.st, 1, it->second.c_str(), -1, SQLITE_TRANSIENT);
  return sqlite3_step(s.st) == SQLITE_ROW ? sqlite3_column_int(s.st, 0) : db_failure();
}

int zcl_log_add(int handle, int layer, int fid) {
  note("log_add " + num(handle) + " " + num(layer) + " " + num(fid));
  if (!connected()) return kNotStarted;
  auto it = engine.logs.find(handle);
  if (it == engine.logs.end()) return kLogNotOpen;
  return log_append(it->second, layer, {fid});
}

int zcl_log_by_query(int handle, int layer, const char* where) {
  note("log_by_query " + num(handle) + " " + num(layer) + " " + text(where));
  if (!connected()) return kNotStarted;
  auto it = engine.logs.find(handle);
  if (it == engine.logs.end()) return kLogNotOpen;
  std::vector<int> fids;
  // Collects the fids before writing any, so a bad clause adds nothing to the log. The filter
  // shape applies, the envelope and search shape do not.
  if (int rc = constrained_fids(layer, 0, where, false, fids)) return rc;
  if (int rc = log_append(it->second, layer, fids)) return rc;
  return static_cast<int>(fids.size());
}

int zcl_log_by_search(int handle, int layer, int method, const char* where) {
  note("log_by_search " + num(handle) + " " + num(layer) + " " + num(method) + " " + text(where));
  if (!connected()) return kNotStarted;
  auto it = engine.logs.find(handle);
  if (it == engine.logs.end()) return kLogNotOpen;
  std::vector<int> fids;
  if (int rc = constrained_fids(layer, method, where, true, fids)) return rc;
  if (int rc = log_append(it->second, layer, fids)) return rc;
  return static_cast<int>(fids.size());
}

int zcl_log_first(const char* name, int& layer, int& fid, int) {
  note("log_first " + text(name));
  if (!connected()) return kNotStarted;
  const std::string n = text(name);
  if (!log_exists(n)) return kNoLog;
  Statement s;
  // Entries come back in the order they were added, not in fid order, and repeated entries are
  // repeated here.
  if (!prepare(s, "select layer, fid from zul_logs where name = ?1 order by seq")) return db_failure();
  sqlite3_bind_text(s.st, 1, n.c_str(), -1, SQLITE_TRANSIENT);
  engine.stream.clear();
  int rc, first_layer = 0;
  while ((rc = sqlite3_step(s.st)) == SQLITE_ROW) {
    if (engine.stream.empty()) first_layer = sqlite3_column_int(s.st, 0);
    engine.stream.push_back(sqlite3_column_int(s.st, 1));
  }
  if (rc != SQLITE_DONE) return db_failure();
  // An empty log ends at once, without opening a stream.
  if (engine.stream.empty()) return kNoMoreStream;
  engine.streaming = true;
  engine.stream_at = 0;
  engine.stream_layer = first_layer;
  engine.stream_end_code = kNoMoreStream;
  return zcl_fid_next(layer, fid);
}

int zcl_log_attach(const char* name) {
  note("log_attach " + text(name));
  if (!connected()) return kNotStarted;
  if (!log_exists(text(name))) return kNoLog;
  return text_run("insert into zul_attached (name) values (?1)", text(name));
}

int zcl_log_delete(const char* name) {
  note("log_delete " + text(name));
  if (!connected()) return kNotStarted;
  // The entries go before the name, so a failure in between leaves an empty log and not entries
  // without a name. Deleting a log that does not exist succeeds.
  if (int rc = text_run("delete from zul_logs where name = ?1", text(name))) return rc;
  return text_run("delete from zul_lognames where name = ?1", text(name));
}

int zcl_load_stream_begin(int layer, int points, int batch) {
  note("load_stream_begin " + num(layer) + " " + num(points) + " " + num(batch));
  if (int st = injected_failure("load_stream_begin")) return st;
  if (!connected()) return kNotStarted;
  // SQLite does not nest transactions, so a load cannot start inside one of the client's or inside
  // another load.
  if (engine.in_transaction || engine.stream_loading) return kOutOfContext;
  if (!layer_known(layer)) return kNoLayer;
  // insert_feature divides by batch, so 0 must not get past here.
  if (points <= 0 || batch <= 0) return kBadParameter;
  if (int rc = run("begin")) return rc;
  // Set only after the begin has succeeded, so a failed start leaves no load for insert_feature to
  // count.
  engine.stream_loading = true;
  engine.stream_load_layer = layer;
  engine.stream_batch = batch;
  engine.stream_loaded = 0;
  return kOk;
}

int zcl_load_stream_end() {
  note("load_stream_end");
  // A failure injected here returns before the state changes, so the load is still open and can be
  // ended by a second call.
  if (int st = injected_failure("load_stream_end")) return st;
  if (!connected()) return kNotStarted;
  if (!engine.stream_loading) return kOutOfContext;
  engine.stream_loading = false;
  // Commits what came after the last full batch. For 250 features in batches of 100, the inserts
  // committed at 100 and 200, and the remaining 50 are committed here.
  return run("commit");
}

int zcl_begin() {
  note("begin");
  if (int st = injected_failure("begin")) return st;
  if (!connected()) return kNotStarted;
  if (engine.stream_loading) return kOutOfContext;
  // Begins are not counted, so the first commit ends the transaction however many begins came
  // before it.
  if (engine.in_transaction) return kOk;  // a begin inside a transaction goes on with it
  if (int rc = run("begin")) return rc;
  engine.in_transaction = true;
  return kOk;
}

int zcl_commit() {
  note("commit");
  if (int st = injected_failure("commit")) return st;
  if (!connected()) return kNotStarted;
  // A commit without a client transaction does nothing and succeeds. This includes a commit during
  // a stream load, whose transaction is tracked by stream_loading.
  if (!engine.in_transaction) return kOk;
  if (int rc = run("commit")) return rc;
  // Cleared only once the commit has gone through, so after a failure the client is still in its
  // transaction and can try again.
  engine.in_transaction = false;
  return kOk;
}

int zen_dataset_version(const char* file, int major, int minor, int release, const char* kind) {
  sqlite3* db = nullptr;
  // Uses a connection of its own, so no client connection is needed. zcl_server_version and
  // type_row query the record on each call and keep no copy, so a change does not require
  // reconnecting.
  if (sqlite3_open_v2(file, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return -1;
  }
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, "update zul_dataset set major = ?1, minor = ?2, release = ?3, kind = ?4", -1, &st,
                              nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_bind_int(st, 1, major);
    sqlite3_bind_int(st, 2, minor);
    sqlite3_bind_int(st, 3, release);
    // A null kind is stored as an empty text, for which type_row falls back to its first row.
    sqlite3_bind_text(st, 4, kind ? kind : "", -1, SQLITE_TRANSIENT);
    rc = sqlite3_step(st) == SQLITE_DONE ? SQLITE_OK : SQLITE_ERROR;
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rc == SQLITE_OK ? 0 : -1;
}
