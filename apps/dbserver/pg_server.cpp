// dbserver-pg: the database server program over a PostgreSQL database,
// through libpq. Argument line 1 is a libpq connection string; passwords
// come from the password file libpq reads (PGPASSFILE, ~/.pgpass), never
// from the argument text. Work stays in a transaction until it is
// committed; every statement runs under a savepoint, so a failing one
// leaves the work before it intact. See README.md for the conventions.
#include <libpq-fe.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "dbaccess/cursors.h"
#include "dbserver/server_buffers.h"
#include "dbserver/sql_backend.h"

namespace {

using namespace dbserver;

// Type identifiers of the built-in types the server maps.
enum : Oid {
  kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kTextOid = 25, kTid = 27, kFloat4 = 700, kFloat8 = 701,
  kMoneyOid = 790, kBpchar = 1042, kVarcharOid = 1043, kDateOid = 1082, kTime = 1083, kTimestamp = 1114,
  kTimestampTz = 1184, kNumeric = 1700,
};

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// Parameter values of one execution: text (or binary for bytea), null as
// nullopt.
struct Values {
  std::vector<std::optional<std::string>> text;
  std::vector<int> binary;
  void add(std::optional<std::string> v, bool bin = false) {
    text.push_back(std::move(v));
    binary.push_back(bin ? 1 : 0);
  }
};

// An open cursor of one table channel.
struct Cursor : ResultBuffers {
  std::string sql;            // the statement as PostgreSQL reads it
  std::vector<Oid> param_types;
  Result result;              // the rows of the last execution
  int next = 0;               // its next row to send
  bool executed = false;
  bool with_ctid = false;     // result column 0 is the row's ctid
  std::string table;          // quoted name of the table of a read-write cursor
  std::vector<std::string> ctids;  // ctid of every buffer row
  std::vector<Values> bound;  // values bound for every fetch ("table PATTERN")
  Values values;              // those of the last execution
  // When the connection changes anything while rows of the result are still
  // to be delivered, a cursor with ctids reads its rows again at its next
  // fetch, leaving out the rows delivered before (by their ctids), so that
  // no row delivered after a change hides it.
  bool read_again = false;
  std::unordered_set<std::string> delivered;
};

// A name as PostgreSQL reads it quoted: the letters folded to lower case,
// as an unquoted name is, and quotes doubled.
std::string quoted(const std::string& name) {
  std::string out = "\"";
  for (char ch : lower(name)) out += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  return out + "\"";
}

// The system's dialect in PostgreSQL's: markers "?name" become "$1", "$2"
// ... (their names in order), the system's type names PostgreSQL's, and
// names holding "#" or "@" are quoted. Quoted parts are left alone.
std::string translate(const std::string& sql, std::vector<std::string>& names) {
  static const std::map<std::string, std::string> types = {
      {"smallfloat", "real"}, {"tinyint", "smallint"}, {"isodate", "date"},   {"isotime", "time"},
      {"isodatetime", "timestamp"}, {"textblob", "text"}, {"byteblob", "bytea"},
  };
  return dbserver::rewrite_sql(sql, names, "$", [](const std::string& word) {
    auto t = types.find(lower(word));
    if (t != types.end()) return t->second;
    return word.find_first_of("#@") == std::string::npos ? word : quoted(word);
  });
}

// "for update of COLUMNS" locks whole rows in PostgreSQL: "for update".
std::string for_update_rows(const std::string& sql) {
  const std::string l = lower(sql);
  const size_t at = l.rfind(" for update");
  return at == std::string::npos ? sql : trim(sql.substr(0, at)) + " for update";
}

// Type code and width of a column or parameter from its type and modifier.
void type_of_oid(Oid oid, int mod, Column& c) {
  const int n = mod >= 4 ? mod - 4 : -1;  // declared length of char types
  c.width = 8;
  switch (oid) {
    case kDateOid: c.type = csa::kDate; break;
    case kMoneyOid: c.type = csa::kMoney; c.width = 16 * 256 + 2; break;
    case kNumeric:
      c.type = csa::kDecimal;
      c.width = mod >= 4 ? dbserver::decimal_width(((mod - 4) >> 16) & 0xffff, (mod - 4) & 0xffff) : 18 * 256;
      break;
    case kFloat4: c.type = csa::kSmallFloat; break;
    case kFloat8: case kInt8: c.type = csa::kDouble; break;
    case kInt2: c.type = csa::kSmallInt; c.width = 4; break;
    case kInt4: c.type = csa::kInteger; c.width = 4; break;
    case kBpchar: c.type = csa::kChar; c.width = dbserver::text_width(n > 0 ? n : 1); break;
    case kVarcharOid: c.type = csa::kVarchar; c.width = dbserver::text_width(n > 0 ? n : 255); break;
    case kTextOid: c.type = csa::kTextBlob; c.width = 132; break;
    case kBytea: c.type = csa::kByteBlob; c.width = 132; break;
    case kTime: c.type = csa::kIsoTime; c.width = 9; break;
    case kTimestamp: case kTimestampTz: c.type = csa::kIsoDateTime; c.width = 27; break;
    default: c.type = csa::kUnusable; break;
  }
}

class PgBackend : public dbserver::SqlBackend<Cursor> {
 public:
  ~PgBackend() override { close(); }

  Answer connect(const std::vector<std::string>& lines) override {
    const std::string info = lines.empty() ? "" : trim(lines[0]);
    if (info.empty()) return {-1, "No connection string given (argument line 1)"};
    if (conn_) return {-1, "Already connected"};
    // Passwords are read from the password file only: the argument text
    // is shown and stored by the client.
    char* err = nullptr;
    PQconninfoOption* opts = PQconninfoParse(info.c_str(), &err);
    if (!opts) {
      std::string why = err ? trim(err) : "out of memory";
      PQfreemem(err);
      return {-1, "Bad connection string: " + why};
    }
    bool has_password = false;
    for (PQconninfoOption* o = opts; o->keyword; ++o)
      if (std::strcmp(o->keyword, "password") == 0 && o->val && *o->val) has_password = true;
    PQconninfoFree(opts);
    if (has_password)
      return {-1, "A password is not taken from the connection arguments: put it in the password file"};
    conn_ = PQconnectdb(info.c_str());
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
      Answer a{-1, "Cannot connect: " + (conn_ ? trim(PQerrorMessage(conn_)) : std::string("out of memory"))};
      close();
      return a;
    }
    PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
    if (Answer a = command("SET datestyle = 'ISO, YMD'"); a.status != 0) {
      close();
      return a;
    }
    if (Answer a = begin(); a.status != 0) {
      close();
      return a;
    }
    if (Answer a = blob_dir_.open(lines); a.status != 0) {
      close();
      return a;
    }
    return {0, std::string("Connected to ") + PQdb(conn_) + "\nblobdir=" + blob_dir_.path()};
  }

  bool connected() const override { return conn_ != nullptr; }
  Answer run_statement(csa::Segment& seg, int t, const std::string& text) override { return run(seg, t, text); }

 private:
  PGconn* conn_ = nullptr;
  bool autocommit_ = false;

  bool open_work() const override { return in_transaction(); }

  void close() override {
    cursors_.clear();
    if (conn_) PQfinish(conn_);
    conn_ = nullptr;
    blob_dir_.close();
  }

  bool in_transaction() const { return PQtransactionStatus(conn_) != PQTRANS_IDLE; }

  static Answer error_of(const PGresult* r, PGconn* conn) {
    // The primary message alone: the full text spans lines (position,
    // context) that do not fit one message line.
    const char* m = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    std::string text = trim(m && *m ? m : PQerrorMessage(conn));
    return {-1, text.empty() ? "The database refused the request" : text};
  }

  // A statement of the server's own, without parameters or result.
  Answer command(const char* sql) override {
    Result r(PQexec(conn_, sql));
    const ExecStatusType s = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) return error_of(r.get(), conn_);
    return {0, ""};
  }

  Answer begin() {
    if (autocommit_ || in_transaction()) return {0, ""};
    return command("BEGIN");
  }

  // Run `sql` with `values`; inside a transaction under a savepoint, so a
  // failure undoes only this statement.
  Result execute(const std::string& sql, const Values& values, Answer& a) {
    const bool guard = in_transaction();
    if (guard && (a = command("SAVEPOINT dbserver_statement")).status != 0) return nullptr;
    std::vector<const char*> v;
    std::vector<int> lengths;
    for (size_t i = 0; i < values.text.size(); ++i) {
      v.push_back(values.text[i] ? values.text[i]->data() : nullptr);
      lengths.push_back(values.text[i] ? static_cast<int>(values.text[i]->size()) : 0);
    }
    Result r(PQexecParams(conn_, sql.c_str(), static_cast<int>(v.size()), nullptr, v.data(), lengths.data(),
                          values.binary.data(), 0));
    const ExecStatusType s = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    const bool ok = s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
    a = ok ? Answer{0, ""} : error_of(r.get(), conn_);
    if (guard) command(ok ? "RELEASE SAVEPOINT dbserver_statement"
                          : "ROLLBACK TO SAVEPOINT dbserver_statement; RELEASE SAVEPOINT dbserver_statement");
    if (!ok) r.reset();
    else begin();  // a statement may have ended the transaction
    return r;
  }

  // Describe `sql` (one statement) without running it.
  Result describe(const std::string& sql, Answer& a) {
    const bool guard = in_transaction();
    if (guard && (a = command("SAVEPOINT dbserver_statement")).status != 0) return nullptr;
    Result p(PQprepare(conn_, "", sql.c_str(), 0, nullptr));
    Result d;
    if (p && PQresultStatus(p.get()) == PGRES_COMMAND_OK) d.reset(PQdescribePrepared(conn_, ""));
    const bool ok = d && PQresultStatus(d.get()) == PGRES_COMMAND_OK;
    a = ok ? Answer{0, ""} : error_of(d ? d.get() : p.get(), conn_);
    if (guard) command(ok ? "RELEASE SAVEPOINT dbserver_statement"
                          : "ROLLBACK TO SAVEPOINT dbserver_statement; RELEASE SAVEPOINT dbserver_statement");
    if (!ok) d.reset();
    return d;
  }

  // Commit or rollback; open cursors end with the transaction (999).
  Answer end_transaction(const char* sql) {
    const bool had_cursors = !cursors_.empty();
    cursors_.clear();
    Answer a{0, ""};
    if (in_transaction()) a = command(sql);
    if (a.status == 0) a = begin();
    if (a.status == 0 && had_cursors) return {csa::kDropped, "Open cursors were closed by the end of the transaction"};
    return a;
  }

  // Bracketed control statements of the client.
  Answer control(csa::Segment& seg, int t, const std::string& text) {
    if (text.back() != ']') return {-1, "Control statement without its closing bracket: " + text};
    const std::string inner = text.substr(1, text.size() - 2);
    const std::vector<std::string> w = words(inner);
    const std::vector<std::string> lw = words(lower(inner));
    if (lw.size() == 2 && lw[0] == "#disconnect_action" && (lw[1] == "commit" || lw[1] == "rollback")) {
      commit_on_disconnect_ = lw[1] == "commit";
      return {0, ""};
    }
    if (lw.size() == 2 && lw[0] == "#autocommit" && (lw[1] == "on" || lw[1] == "off")) {
      const bool on = lw[1] == "on";
      if (on && in_transaction())
        if (Answer a = command("COMMIT"); a.status != 0) return a;
      autocommit_ = on;
      return begin();
    }
    if (lw.size() == 3 && lw[0] == "drop" && lw[1] == "table") {
      if (!identifier(w[2])) return {-1, "Not a table name: " + w[2]};
      return run(seg, t, "DROP TABLE " + w[2]);
    }
    if (!lw.empty() && lw[0][0] == '#') return {-1, "Unknown control statement: " + text};
    return run(seg, t, without_storage(trim(inner)));
  }

  // "table [PATTERN]": the current schema's tables (the pattern a LIKE
  // pattern, bound for every fetch).
  Answer table_list(csa::Segment& seg, int t, const std::string& pattern) {
    std::string sql =
        "select table_name::varchar(128) as table_name from information_schema.tables"
        " where table_schema = current_schema() and table_type = 'BASE TABLE'";
    Values v;
    if (!pattern.empty()) {
      sql += " and table_name like $1";
      v.add(pattern);
    }
    Answer a = run(seg, t, sql + " order by table_name", true);
    if (a.status != 0) return a;
    Cursor& c = *cursors_[t];
    c.bound.assign(1, v);
    seg.tables[t].kind = 500;
    return a;
  }

  // "MIRREN NAME": refused when the server's registry table lists the name.
  Answer mirren(const std::string& name) {
    Answer a;
    Values v;
    v.add(name);
    Result d = describe("select 1 from mirren_registry where lower(table_name) = lower($1)", a);
    if (!d) return {0, ""};  // no registry: nothing is registered
    Result r = execute("select 1 from mirren_registry where lower(table_name) = lower($1)", v, a);
    if (r && PQntuples(r.get()) > 0) return {-1, name + " is registered in mirren_registry"};
    return {0, ""};
  }

  // Name and NOT NULL of a table column (false when unknown).
  bool table_column(Oid table, int number, Column& col) {
    Values v;
    v.add(std::to_string(table));
    v.add(std::to_string(number));
    Answer a;
    Result r = execute("select attname, attnotnull from pg_attribute where attrelid = $1::oid and attnum = $2::int2",
                       v, a);
    if (!r || PQntuples(r.get()) != 1) return false;
    col.origin = PQgetvalue(r.get(), 0, 0);
    col.nullable = PQgetvalue(r.get(), 0, 1)[0] != 't';
    return true;
  }

  // The quoted, schema-qualified name of a table.
  std::string table_name(Oid table) {
    Values v;
    v.add(std::to_string(table));
    Answer a;
    Result r = execute(
        "select quote_ident(n.nspname) || '.' || quote_ident(c.relname) from pg_class c"
        " join pg_namespace n on n.oid = c.relnamespace where c.oid = $1::oid",
        v, a);
    return r && PQntuples(r.get()) == 1 ? PQgetvalue(r.get(), 0, 0) : "";
  }

  // The ctid form reads one table, every column straight from it.
  bool updatable(PGresult* d, Cursor& c) {
    const int n = PQnfields(d);
    if (n < 2 || PQftype(d, 0) != kTid) return false;
    const Oid table = PQftable(d, 1);
    if (table == InvalidOid) return false;
    for (int i = 1; i < n; ++i)
      if (PQftable(d, i) != table || PQftablecol(d, i) <= 0) return false;
    c.table = table_name(table);
    return !c.table.empty();
  }

  // The table a statement names (after INTO, UPDATE or FROM).
  static std::string target_table(const std::vector<std::string>& w) {
    for (size_t i = 0; i + 1 < w.size(); ++i)
      if (w[i] == "into" || w[i] == "update" || w[i] == "from") return w[i + 1].substr(0, w[i + 1].find('('));
    return "";
  }

  Answer run(csa::Segment& seg, int t, const std::string& text, bool table_names = false) {
    std::vector<std::string> markers;
    const std::string sql = translate(for_update_rows(text), markers);
    Answer a;
    Result d = describe(sql, a);
    if (!d) return a;
    const std::vector<std::string> w = words(lower(sql));
    const std::string first_word = w.empty() ? "" : w[0];
    auto c = std::make_unique<Cursor>();
    c->sql = sql;
    for (int i = 0; i < PQnparams(d.get()); ++i) c->param_types.push_back(PQparamtype(d.get(), i));
    if (PQnfields(d.get()) == 0) {
      if (markers.empty()) {
        rows_ahead_go();
        Result r = execute(sql, {}, a);
        if (!r) return a;
        return {0, std::string(PQcmdTuples(r.get())) + " rows changed"};
      }
      // A statement with parameters: rows of values go into its parameter
      // area; request 5 runs it once per row.
      c->dml = true;
      const std::string target = target_table(w);
      for (size_t i = 0; i < markers.size(); ++i) c->params.push_back(parameter_column(*c, markers[i], i, target));
      if (Answer l = layout(seg, t, *c); l.status != 0) return l;
      seg.tables[t].kind = first_word == "insert" ? 511 : first_word == "update" ? 521 : first_word == "delete" ? 531 : 511;
      cursors_[t] = std::move(c);
      return {0, ""};
    }
    if (!table_names && simple_select(lower(sql))) {
      Answer ignored;
      const std::string with_ctid = "select ctid, " + sql.substr(7);
      if (Result dc = describe(with_ctid, ignored); dc && updatable(dc.get(), *c)) {
        d = std::move(dc);
        c->sql = with_ctid;
        c->with_ctid = true;
        c->read_write = true;
      }
    }
    for (int i = c->with_ctid ? 1 : 0; i < PQnfields(d.get()); ++i) {
      Column col;
      col.name = PQfname(d.get(), i);
      type_of_oid(PQftype(d.get(), i), PQfmod(d.get(), i), col);
      if (table_names) {
        col.type = csa::kVarchar;
        col.width = 129;
      }
      if (PQftable(d.get(), i) != InvalidOid && PQftablecol(d.get(), i) > 0)
        table_column(PQftable(d.get(), i), PQftablecol(d.get(), i), col);
      c->columns.push_back(col);
    }
    const std::string target = c->read_write ? c->table : target_table(w);
    for (size_t i = 0; i < markers.size(); ++i) c->params.push_back(parameter_column(*c, markers[i], i, target));
    if (Answer l = layout(seg, t, *c); l.status != 0) return l;
    c->ctids.assign(static_cast<size_t>(c->capacity), "");
    seg.tables[t].read_write = c->read_write ? 1 : 0;
    seg.tables[t].kind = c->params.empty() ? 500 : 501;
    cursors_[t] = std::move(c);
    return {0, ""};
  }

  // A marker takes the type of the column it is named after in the
  // statement's table, else the type PostgreSQL infers for it.
  Column parameter_column(const Cursor& c, const std::string& name, size_t i, const std::string& table) {
    Column p;
    p.name = name;
    type_of_oid(i < c.param_types.size() ? c.param_types[i] : 0, -1, p);
    if (!name.empty() && !table.empty()) {
      Values v;
      v.add(table);
      v.add(lower(name));
      Answer a;
      Result r = execute("select atttypid, atttypmod from pg_attribute where attrelid = to_regclass($1)"
                         " and attname = $2 and attnum > 0",
                         v, a);
      if (r && PQntuples(r.get()) == 1)
        type_of_oid(static_cast<Oid>(std::strtoul(PQgetvalue(r.get(), 0, 0), nullptr, 10)),
                    std::atoi(PQgetvalue(r.get(), 0, 1)), p);
    }
    if (p.type == csa::kUnusable) {
      p.type = csa::kVarchar;
      p.width = 256;
    }
    return p;
  }

  // The value at segment offset `at` (indicator at `ind_at`, 0 none).
  Answer value_at(csa::Segment& seg, const Column& col, size_t at, size_t ind_at, Values& out) {
    const char* base = reinterpret_cast<const char*>(&seg);
    const size_t stride = static_cast<size_t>(csa::column_stride(col.type, col.width));
    const char* v = base + at;
    int16_t ind = 0;
    if (ind_at) std::memcpy(&ind, base + ind_at, 2);
    if (ind < 0) {
      out.add(std::nullopt);
      return {0, ""};
    }
    double d;
    int32_t n;
    char buf[40];
    if (col.type == csa::kDate) {
      std::memcpy(&d, v, 8);
      out.add(date_text(d));
    } else if (col.type >= csa::kMoney && col.type <= csa::kDouble) {
      std::memcpy(&d, v, 8);
      std::snprintf(buf, sizeof buf, "%.17g", d);
      out.add(std::string(buf));
    } else if (col.type == csa::kSmallInt || col.type == csa::kInteger || col.type == csa::kTinyInt) {
      std::memcpy(&n, v, 4);
      out.add(std::to_string(n));
    } else if (col.type == csa::kTextBlob || col.type == csa::kByteBlob) {
      std::string bytes;
      if (Answer a = blob_file_content(v, stride, bytes); a.status != 0) return a;
      out.add(std::move(bytes), col.type == csa::kByteBlob);
    } else {
      out.add(std::string(v, strnlen(v, stride)));
    }
    return {0, ""};
  }

  // The values of parameter row r.
  Answer parameter_row(csa::Segment& seg, const Cursor& c, int r, Values& out) {
    for (size_t i = 0; i < c.params.size(); ++i) {
      const size_t stride = static_cast<size_t>(csa::column_stride(c.params[i].type, c.params[i].width));
      if (Answer a = value_at(seg, c.params[i], c.param_data[i] + stride * static_cast<size_t>(r),
                              c.param_indicators[i] + 2 * static_cast<size_t>(r), out);
          a.status != 0)
        return a;
    }
    return {0, ""};
  }

  // Put row `row` of the result into buffer row r.
  void store_row(csa::Segment& seg, Cursor& c, int row, int r) {
    char* base = reinterpret_cast<char*>(&seg);
    PGresult* res = c.result.get();
    if (c.with_ctid) c.ctids[static_cast<size_t>(r)] = PQgetvalue(res, row, 0);
    for (size_t i = 0; i < c.columns.size(); ++i) {
      const Column& col = c.columns[i];
      const int k = static_cast<int>(i) + (c.with_ctid ? 1 : 0);
      const bool null = PQgetisnull(res, row, k) != 0;
      const char* s = null ? "" : PQgetvalue(res, row, k);
      const size_t stride = static_cast<size_t>(csa::column_stride(col.type, col.width));
      char* v = base + c.data[i] + stride * static_cast<size_t>(r);
      if (col.nullable) {
        int16_t ind = null ? -1 : 0;
        std::memcpy(base + c.indicators[i] + 2 * static_cast<size_t>(r), &ind, 2);
      }
      if (col.type == csa::kDate) {
        double d = null ? 0 : date_number(s);
        std::memcpy(v, &d, 8);
      } else if (col.type >= csa::kMoney && col.type <= csa::kDouble) {
        // Money prints with its currency sign and group separators.
        std::string digits;
        for (const char* p = s; *p; ++p)
          if (col.type != csa::kMoney || std::isdigit(static_cast<unsigned char>(*p)) || *p == '.' || *p == '-')
            digits += *p;
        double d = null ? 0 : std::strtod(digits.c_str(), nullptr);
        std::memcpy(v, &d, 8);
      } else if (col.type == csa::kSmallInt || col.type == csa::kInteger || col.type == csa::kTinyInt) {
        int32_t n = null ? 0 : static_cast<int32_t>(std::strtol(s, nullptr, 10));
        std::memcpy(v, &n, 4);
      } else if (col.type == csa::kTextBlob || col.type == csa::kByteBlob) {
        std::memset(v, 0, stride);  // file names come with request 8
        auto& kept = c.blob_values[static_cast<size_t>(r)][i];
        kept.reset();
        if (!null && col.type == csa::kByteBlob) {
          size_t len = 0;
          unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(s), &len);
          if (raw) kept = std::string(reinterpret_cast<const char*>(raw), len);
          PQfreemem(raw);
        } else if (!null) {
          kept = std::string(s, static_cast<size_t>(PQgetlength(res, row, k)));
        }
      } else if (col.type == csa::kUnusable) {
        std::memset(v, 0, stride);
      } else {
        std::snprintf(v, stride, "%s", s);
      }
    }
  }

  Answer fetch(csa::Segment& seg, csa::TableChannel& tc, Cursor& c) {
    if (tc.fetch == -1 || !c.executed) {
      // The statement runs (again) with the values the client wrote.
      Values v;
      if (!c.bound.empty()) v = c.bound[0];
      else if (tc.fetch == -1) {
        if (Answer a = parameter_row(seg, c, 0, v); a.status != 0) return a;
      } else {
        for (size_t i = 0; i < c.params.size(); ++i) v.add(std::nullopt);
      }
      c.values = std::move(v);
      c.delivered.clear();
      c.read_again = true;
    }
    if (c.read_again) {
      Answer a;
      c.result = execute(c.sql, c.values, a);
      c.next = 0;
      c.executed = true;
      c.read_again = false;
      if (!c.result) return a;
    }
    const int total = c.result ? PQntuples(c.result.get()) : 0;
    const auto left_out = [&] {
      return !c.delivered.empty() && c.delivered.count(PQgetvalue(c.result.get(), c.next, 0)) != 0;
    };
    int rows = 0;
    for (; rows < c.capacity && c.next < total; ++c.next)
      if (!left_out()) store_row(seg, c, c.next, rows++);
    while (c.next < total && left_out()) ++c.next;
    tc.row_count = static_cast<int16_t>(rows);
    tc.current_row = 0;
    return {c.next >= total ? 100 : 101, ""};
  }

  // The connection is about to change the database: every cursor with
  // ctids and rows still to deliver reads them again at its next fetch.
  void rows_ahead_go() {
    for (auto& [t, cursor] : cursors_) {
      Cursor& c = *cursor;
      if (!c.with_ctid || !c.result || c.next >= PQntuples(c.result.get())) continue;
      // The rows delivered; those of them that request 4 moves are added as
      // it moves them.
      for (int row = 0; row < c.next; ++row) c.delivered.insert(PQgetvalue(c.result.get(), row, 0));
      c.read_again = true;
    }
  }

  // Request 5 on a statement with parameters: once per parameter row.
  Answer run_rows(csa::Segment& seg, Cursor& c, int first, int count) {
    if (first < 0 || count < 0 || first + count > c.param_rows) return {-1, "Rows outside the parameter area"};
    rows_ahead_go();
    for (int r = first; r < first + count; ++r) {
      Values v;
      if (Answer a = parameter_row(seg, c, r, v); a.status != 0) return a;
      Answer a;
      if (!execute(c.sql, v, a)) return a;
    }
    return {0, std::to_string(count) + " rows"};
  }

  // Whether column i of buffer row r goes into an update or insert: as the
  // servers send columns, and never one without a table column behind it.
  bool sent(csa::Segment& seg, Cursor& c, size_t i, int r) {
    return !c.columns[i].origin.empty() && dbserver::column_sent(seg, c, i, r);
  }

  // Requests 4, 5 and 6 on `count` buffer rows from `first`, by ctid.
  Answer change(csa::Segment& seg, Cursor& c, int first, int count, int code) {
    if (!c.read_write) return {-1, "The rows of this cursor cannot be changed"};
    if (first < 0 || count < 0 || first + count > c.capacity) return {-1, "Rows outside the row buffer"};
    rows_ahead_go();
    for (int r = first; r < first + count; ++r) {
      Values v;
      std::vector<size_t> cols;
      for (size_t i = 0; i < c.columns.size(); ++i)
        if (code != csa::kDelete && sent(seg, c, i, r)) cols.push_back(i);
      for (size_t i : cols) {
        const Column& col = c.columns[i];
        const size_t stride = static_cast<size_t>(csa::column_stride(col.type, col.width));
        if (Answer a = value_at(seg, col, c.data[i] + stride * static_cast<size_t>(r),
                                col.nullable ? c.indicators[i] + 2 * static_cast<size_t>(r) : 0, v);
            a.status != 0)
          return a;
      }
      std::string sql;
      auto name = [&](size_t k) { return quoted(c.columns[cols[k]].origin); };
      if (code == csa::kDelete) {
        sql = "DELETE FROM " + c.table + " WHERE ctid = $1::tid";
      } else if (code == csa::kUpdate) {
        if (cols.empty()) continue;
        sql = "UPDATE " + c.table + " SET ";
        for (size_t k = 0; k < cols.size(); ++k) sql += (k ? ", " : "") + name(k) + " = $" + std::to_string(k + 1);
        sql += " WHERE ctid = $" + std::to_string(cols.size() + 1) + "::tid RETURNING ctid";
      } else {
        sql = "INSERT INTO " + c.table;
        if (cols.empty()) {
          sql += " DEFAULT VALUES";
        } else {
          sql += " (";
          for (size_t k = 0; k < cols.size(); ++k) sql += (k ? ", " : "") + name(k);
          sql += ") VALUES (";
          for (size_t k = 0; k < cols.size(); ++k) sql += (k ? ", $" : "$") + std::to_string(k + 1);
          sql += ")";
        }
        sql += " RETURNING ctid";
      }
      if (code != csa::kInsert) v.add(c.ctids[static_cast<size_t>(r)]);
      Answer a;
      Result res = execute(sql, v, a);
      if (!res) return a;
      // An updated row moves: keep its new ctid for later changes, and
      // leave it out of the rows read again (it was delivered already).
      if (code != csa::kDelete && PQntuples(res.get()) == 1) {
        c.ctids[static_cast<size_t>(r)] = PQgetvalue(res.get(), 0, 0);
        if (code == csa::kUpdate && c.read_again) c.delivered.insert(c.ctids[static_cast<size_t>(r)]);
      }
    }
    return {0, ""};
  }
};

}  // namespace

int main(int argc, char** argv) {
  PgBackend backend;
  return dbserver::run(argc, argv, backend);
}
