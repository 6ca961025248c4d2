// Statement execution (DBMSEXECUTE) and table description, DBMS tables
// created from TAVO tables with batched inserts, and the encoding of the
// values of insert rows.
#include "dbaccess/statements.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdarg>
#include <cstring>

#include "dbaccess/cursor_access.h"
#include "dbaccess/cursors.h"
#include "dbaccess/relate_cursors.h"
#include "dbaccess/sql_cursor.h"
#include "vkbase/date_format.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"

using namespace csa;

namespace {

// Runs SQL text on a database server and hands results back as fixed-length text fields, numbers
// and a status. Queries open a cursor, read its columns through dbcursor views and must be closed
// by the caller. Loading a table has a fixed order: dbi_create_begin, dbi_create_column per
// column, dbi_create_end, dbi_create_exec, dbi_insert_prepare, then dbi_insert_value and
// dbi_insert_row per row, and dbi_insert_finish. The steps share one set of statement buffers, the
// rows in the shared segment and a record of the server behind each insert channel.
constexpr size_t kStatementLimit = 4095;

void nonfatal(const std::string& t) { nonftlC(t.c_str(), 0); }
void inform(const std::string& t) { informC(t.c_str(), 0); }

// The attribute lets the compiler check the arguments against the template, as it does for printf.
std::string fmt(const char* templ, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char* templ, ...) {
  char buf[2048];
  va_list ap;
  va_start(ap, templ);
  // A result longer than 2047 characters is cut here without notice.
  std::vsnprintf(buf, sizeof buf, templ, ap);
  va_end(ap);
  return buf;
}

// Needs an attached segment and a valid channel number; neither is checked.
int row_of(int c) { return csa_segment()->tables[c].current_row; }

// Open a statement and close it again: the open's reply.
DbReply open_close(const std::string& db, const std::string& sql) {
  std::string name = db;
  DbReply r = dbi_cursor_open(name, sql);
  // The cursor number in the reply is already closed when the caller gets it, so only its sign is
  // of use.
  if (r.status >= 0) dbi_cursor_close(r.status);
  return r;
}

// Send one statement on a temporary table channel of a server.
DbReply send_temporary(int server, const std::string& sql) {
  // The channel is held for this one statement and given back whether or not the send succeeds.
  DbReply t = dbi_table_channel_claim();
  if (t.status < 0) return t;
  DbReply r = dbi_send_statement(server, t.status, sql);
  dbi_table_channel_free(t.status);
  return r;
}

// Indexed by type code less one, so the order must follow the codes. Each name is padded to 12
// characters to keep the describe lines aligned.
const char* const kTypeNames[] = {"DATE        ", "MONEY       ", "DECIMAL     ", "ZONED       ", "SMALLFLOAT  ",
                                  "DOUBLE      ", "SMALLINT    ", "INTEGER     ", "CHAR        ", "VARCHAR     ",
                                  "UNKNOWN     ", "TEXTBLOB    ", "BYTEBLOB    ", "ISODATE     ", "ISOTIME     ",
                                  "ISODATETIME ", "TINYINT     "};
const char* type_name(int type) { return type >= 1 && type <= 17 ? kTypeNames[type - 1] : "UNKNOWN     "; }

// The statements of the table being created (one at a time per process).
struct CreateBuffers {
  // The column list of the insert and its placeholder list grow apart, and dbi_create_end joins
  // them.
  std::string create, insert, values;
  // Also set by a bad table or column name or an unknown item type. Only dbi_create_begin clears
  // it, and dbi_create_exec refuses to run while it is set.
  bool overflow = false;
};
// The insert text must survive until dbi_insert_prepare has sent it, so no other table may be
// begun before then.
CreateBuffers& buffers() {
  static CreateBuffers b;
  return b;
}

// Appends all or nothing: a buffer of 4000 characters takes 95 more, but with 96 it stays
// unchanged and the result is false.
bool append(std::string& buffer, const std::string& text) {
  if (buffer.size() + text.size() > kStatementLimit) return false;
  buffer += text;
  return true;
}

// The server of each table channel with a prepared insert, indexed by channel. dbi_insert_prepare
// writes it and dbi_insert_finish reads it to send the commit to the same server.
std::array<int, kTableChannels>& insert_servers() {
  static std::array<int, kTableChannels> s{};
  return s;
}

}  // namespace

// Tests access by opening a select on the table and closing it unread. Status is -3 for a bad
// name, the open's own negative code if the select fails, -7 if the write test fails, and
// otherwise 0, or 1 for write access with a clause.
void dbi_table_check(const char* db, int dblen, const char* table, int tlen, const char* list, int llen,
                     const char* access, int alen, const char* clause, int clen, int& status) {
  const std::string name = f772c(db, dblen), tab = f772c(table, tlen), where = f772c(clause, clen);
  const bool rw = f772c(access, alen).rfind("RW", 0) == 0;
  if (!dbi_identifier(tab)) {
    nonfatal("Not a table name: " + tab);
    status = -3;
    return;
  }
  std::string sql = "select " + f772c(list, llen) + " from " + tab;
  // For write access the clause is left out of the test and only shows in the final status.
  if (!where.empty() && !rw) sql += " where " + where;
  DbReply r = open_close(name, sql);
  if (r.status < 0) {
    nonfatal(r.text);
    status = r.status;
    return;
  }
  status = 0;
  if (rw) {
    // Only write access gets this second test; any failure of the statement counts as the table
    // being registered.
    if (open_close(name, "MIRREN " + tab).status < 0) {
      nonfatal(tab + " is a registered MIRREN table.");
      status = -7;
      return;
    }
    status = where.empty() ? 0 : 1;
  }
}

// A select leaves its cursor open for the caller to fetch from and close; other statements are
// closed here and leave cursor unset.
void dbi_execute(int& cursor, const char* db, int dblen, const char* statement, int slen, int& count, int& status) {
  count = 0;
  status = 0;
  // The leading blank holds the place of an opening bracket. With 4093 characters kept, the
  // bracketed text comes to 4095, the statement limit.
  std::string text = " " + f772c(statement, slen).substr(0, 4093);
  dbi_fold_lower(text);
  const std::string body = dbi_skip_blanks(text.c_str());
  // Anything not starting with select is bracketed: " drop table x" becomes "[drop table x]".
  if (body.rfind("select", 0) != 0) text = "[" + text.substr(1) + "]";
  std::string name = f772c(db, dblen);
  DbReply r = dbi_cursor_open(name, text);
  if (r.status < 0) {
    nonfatal(r.text);
    status = -1;
    return;
  }
  const int c = r.status;
  const int kind = csa_segment()->tables[c].kind;
  if (kind == 500) {
    cursor = c;
    count = std::max(dbcursor::column_count(c), 0);
    // Here 100 tells the caller that a result is open, whereas from a fetch it means that the rows
    // have ended.
    status = 100;
  } else if (kind == 501 || kind == 511 || kind == 521 || kind == 531) {
    dbi_cursor_close(c);
    nonfatal("Parameterized statement not allowed");
  } else {
    dbi_cursor_close(c);
    inform("DBMSEXECUTE successful");
  }
}

// Only negative codes are reported; 100, the end of the rows, passes silently to the caller.
int dbi_fetch_row(const int& cursor, int& status) {
  DbReply r = dbi_cursor_next(cursor);
  if (r.status < 0) nonfatal(r.text);
  status = r.status;
  return status;
}

// Formats the current row's value, either bare or after the column name padded to 15 characters. A
// null prints as a blank value.
void dbi_format_column(const int& cursor, const int& column, const int& value_only, char* text, int tlen) {
  dbcursor::ColumnView col;
  // Stays as the answer when the column lies outside the result or its type has no format below.
  std::string out = "Unknown data type";
  if (dbcursor::result_column(cursor, column, col)) {
    const int row = row_of(cursor);
    const char* v = dbcursor::value(col, row);
    const bool only = value_only != 0;
    // The width packs precision and scale: 2050 is 8 * 256 + 2, so p is 8 and s is 2, and the
    // number prints in p + 2 = 10 places.
    const int p = col.width / 256, s = col.width % 256;
    double d = 0;
    int32_t n = 0;
    // The stride tests keep the copies from reading past a short cell, and memcpy makes no demand
    // on the alignment of the value.
    if (v && col.stride >= 8) std::memcpy(&d, v, 8);
    if (v && col.stride >= 4) std::memcpy(&n, v, 4);
    const char* nm = col.name.c_str();
    if (!v) {
      out = only ? " " : fmt("  %-*s  ", 15, nm);
    } else if (col.nullable && dbcursor::indicator(col, row) < 0) {
      out = only ? " " : fmt("  %-*s  ", 15, nm);
    } else {
      switch (col.type) {
        case kDate: {
          // dbi_date_format has already reported the error when the substitute text is used.
          const std::string date = dbi_date_format(d).value_or("BAD-DATE");
          out = only ? fmt("%-16s", date.c_str()) : fmt("  %-*s  %s ", 15, nm, date.c_str());
          break;
        }
        case kMoney: out = only ? fmt("%*.2f", p + 2, d) : fmt("  %-*s [%*.2f] ", 15, nm, p + 2, d); break;
        case kDecimal:
        case kZoned: out = only ? fmt("%*.*f", p + 2, s, d) : fmt("  %-*s [%*.*f] ", 15, nm, p + 2, s, d); break;
        case kSmallFloat: out = only ? fmt("%15.9G", d) : fmt("  %-*s [%15.9G]  ", 15, nm, d); break;
        // 17 significant digits are enough to tell any two doubles apart.
        case kDouble: out = only ? fmt("%24.17G", d) : fmt("  %-*s [%24.17G] ", 15, nm, d); break;
        case kSmallInt: out = only ? fmt("%6d", n) : fmt("  %-*s [%6d]    ", 15, nm, n); break;
        // Eleven places hold the longest value, -2147483648.
        case kInteger: out = only ? fmt("%11d", n) : fmt("  %-*s [%11d]   ", 15, nm, n); break;
        case kTinyInt: out = only ? fmt("%4d", n) : fmt("  %-*s [%4d]    ", 15, nm, n); break;
        case kTextBlob:
        case kByteBlob:
          out = only ? "*** Unprintable BLOB Data ***" : fmt("  %-*s '*** Unprintable BLOB Data ***'", 15, nm);
          break;
        default:
          if (is_text_type(col.type)) {
            const std::string t = dbcursor::text_value(col, row);
            // A text column's width is one more than its characters, so a width of 21 pads to 20.
            out = only ? fmt("%-*s", col.width - 1, t.c_str()) : fmt("  %-*s '%-*s'", 15, nm, col.width - 1, t.c_str());
          }
      }
    }
  }
  c2f77(out, text, tlen);
}

void dbi_list_close(const int& cursor) { dbi_cursor_close(cursor); }
void dbi_describe_close(const int& cursor) { dbi_cursor_close(cursor); }
void dbi_columns_close(const int& cursor) { dbi_cursor_close(cursor); }

namespace {
// Opens a select over all columns so that they can be described; no row is fetched. On failure
// count is 0 and cursor is left as it was.
bool open_table(int& cursor, const char* db, int dblen, const char* table, int tlen, int& count, int& status) {
  const std::string tab = f772c(table, tlen);
  count = 0;
  // The name is joined into the statement text, so it must pass as an identifier first.
  if (!dbi_identifier(tab)) {
    nonfatal("Not a table name: " + tab);
    status = -1;
    return false;
  }
  std::string name = f772c(db, dblen);
  DbReply r = dbi_cursor_open(name, "select * from " + tab);
  if (r.status < 0) {
    nonfatal(r.text);
    status = -1;
    return false;
  }
  cursor = r.status;
  count = std::max(dbcursor::column_count(cursor), 0);
  status = 0;
  return true;
}
}  // namespace

void dbi_describe_open(int& cursor, const char* db, int dblen, const char* table, int tlen, int& count, int& status) {
  // Zero is also a valid channel number, so the caller must judge the open by status and not by
  // cursor.
  if (!open_table(cursor, db, dblen, table, tlen, count, status)) cursor = 0;
}

// Unlike dbi_describe_open, this leaves cursor unchanged when the open fails.
void dbi_columns_open(int& cursor, const char* db, int dblen, const char* table, int tlen, int& count, int& status) {
  open_table(cursor, db, dblen, table, tlen, count, status);
}

// Builds one line of name, size, type and nullability; a column outside the result gives an empty
// line.
void dbi_describe_column(const int& cursor, const int& column, char* text, int tlen) {
  dbcursor::ColumnView col;
  std::string line;
  if (dbcursor::result_column(cursor, column, col)) {
    const char* nw = col.nullable ? "YES" : "NO ";
    const char* nm = col.name.c_str();
    switch (col.type) {
      // Money has a fixed scale of 2. The size takes 7 places ("%3d,%-3d"), so with the 32-place
      // name and a blank the type starts after the same 40 places as in the lines without a size.
      case kMoney: line = fmt("%-32s %3d,%-3d %s %s", nm, col.width / 256, 2, type_name(col.type), nw); break;
      case kDecimal:
      case kZoned:
        line = fmt("%-32s %3d,%-3d %s %s", nm, col.width / 256, col.width % 256, type_name(col.type), nw);
        break;
      case kChar:
      case kVarchar: line = fmt("%-32s %-7d %s %s", nm, col.width - 1, type_name(col.type), nw); break;
      default:
        // The range test keeps codes without a table entry away from the type names; these lines
        // also omit the nullability.
        if (col.type >= 1 && col.type <= 17 && col.type != kUnusable)
          line = fmt("%-40s %s %s", nm, type_name(col.type), nw);
        else
          line = fmt("%-40s %s ", nm, "UNKNOWN     ");
    }
  }
  c2f77(line, text, tlen);
}

void dbi_column_attributes(const int& cursor, const int& column, char* name, int nlen, int& name_length, int& type,
                           int& size, int& decimals, int& display, int& status) {
  dbcursor::ColumnView col;
  // Cleared first, so a column outside the result or of an unknown type leaves zeros; in both
  // cases name is not written.
  name_length = type = size = decimals = display = 0;
  if (!dbcursor::result_column(cursor, column, col)) {
    status = -1;
    return;
  }
  status = 0;
  const int p = col.width / 256, s = col.width % 256;
  switch (col.type) {
    // Apart from money and text, the display widths equal those dbi_format_column uses for a bare
    // value and must change with them.
    case kDate: size = 16, decimals = 0, display = 16; break;
    case kMoney: size = 8, decimals = 2, display = 18; break;
    case kDecimal:
    case kZoned: size = 8, decimals = s, display = p + 2; break;
    case kSmallFloat: size = 4, decimals = 3, display = 15; break;
    case kDouble: size = 8, decimals = 5, display = 24; break;
    case kSmallInt: size = 2, decimals = 0, display = 6; break;
    case kInteger: size = 4, decimals = 0, display = 11; break;
    case kTinyInt: size = 1, decimals = 0, display = 4; break;
    default:
      if (is_text_type(col.type)) {
        // Text reports its full width, one more than the characters dbi_format_column prints.
        size = display = col.width;
      } else {
        inform("Unknown data type.");
        return;
      }
  }
  c2f77(col.name, name, nlen);
  // The length is cut to the field: a name of 40 characters in a field of 33 reports 33. nlen must
  // not be negative.
  name_length = static_cast<int>(std::min<size_t>(col.name.size(), static_cast<size_t>(nlen)));
  type = col.type;
}

// Columns count from 1 here and from 0 in the view, so column 1 reads index 0. The other column
// calls pass their number on unchanged.
void dbi_column_name(const int& cursor, const int& column, char* name, int nlen) {
  dbcursor::ColumnView col;
  // Outside the result: an empty name, nothing read.
  c2f77(dbcursor::result_column(cursor, column - 1, col) ? col.name : std::string(), name, nlen);
}

// The name "*" asks for the list of servers; any other name is looked up and described, with its
// server number in number.
void dbi_connection_info(const char* db, int dblen, int& number, char* text, int tlen, int& status) {
  std::string name = f772c(db, dblen);
  status = 0;
  if (name == "*") {
    DbReply l = csa_server_list();
    number = l.status;
    // With nothing to list, text keeps what it held.
    if (number > 0) c2f77(l.text, text, tlen);
    return;
  }
  const int s = csa_find_server(name);
  if (s < 0) {
    nonfatal("No such database name");
    status = -1;
    number = 0;
    if (tlen > 0) text[0] = '\0';
    return;
  }
  number = s;
  c2f77(csa_server_describe(s).text, text, tlen);
}

// Joins the table names with commas into list and counts those that went in. A name that no longer
// fits ends the list with "...".
void dbi_table_list(const char* db, int dblen, const char* qualifier, int qlen, char* list, int llen, int& count,
                    int& status) {
  const std::string q = f772c(qualifier, qlen);
  std::string name = f772c(db, dblen);
  count = 0;
  DbReply r = dbi_cursor_open(name, q == "*" ? "table" : "table " + q);
  if (r.status < 0) {
    nonfatal(r.text);
    status = -1;
    return;
  }
  const int c = r.status;
  std::string out;
  // The length the list would have with the next name and its comma, compared before anything is
  // added.
  long running = 0;
  for (;;) {
    DbReply f = dbi_cursor_next(c);
    if (f.status < 0) {
      nonfatal(f.text);
      // A failed fetch drops the names gathered so far: count returns to 0 and list is not
      // written.
      dbi_cursor_close(c);
      status = -1;
      count = 0;
      return;
    }
    if (f.status == 100) break;
    dbcursor::ColumnView col;
    std::string t = dbcursor::column(c, 0, col) ? dbcursor::text_value(col, row_of(c)) : "";
    while (!t.empty() && t.back() == ' ') t.pop_back();
    running += static_cast<long>(t.size());
    if (count == 0) {
      out = t;
    } else {
      ++running;
      // Three places stay free for the dots. With llen 20, two names of 8 make 17 and fit; any
      // third name gives way to "...", filling exactly 20.
      if (running > llen - 3) {
        out += "...";
        break;
      }
      out += "," + t;
    }
    ++count;
  }
  dbi_cursor_close(c);
  // The first name skips the length test in the loop, so the cut here is what bounds it.
  c2f77(out.substr(0, static_cast<size_t>(std::max(llen, 0))), list, llen);
  status = 0;
}

// Opening the bracketed statement is what runs it, so the cursor can be closed at once. Any
// failure is reduced to -1.
int dbi_drop_table(const char* db, int dblen, const char* table, int tlen, int& status) {
  const std::string tab = f772c(table, tlen);
  DbReply r = dbi_identifier(tab) ? open_close(f772c(db, dblen), "[drop table " + tab + "]")
                                  : DbReply{-1, "Not a table name: " + tab};
  if (r.status < 0) nonfatal(r.text);
  status = r.status < 0 ? -1 : 0;
  return status;
}

// ---- DBMS tables from TAVO tables

const std::string& dbi_create_statement() { return buffers().create; }
// Refers to the live buffer: complete only after dbi_create_end, and replaced by the next
// dbi_create_begin.
const std::string& dbi_insert_statement() { return buffers().insert; }

void dbi_create_begin(const char* table, int tlen) {
  const std::string tab = f772c(table, std::min(tlen, 32));
  CreateBuffers& b = buffers();
  b = CreateBuffers{};
  // There is no status to return here, so a bad name is held in the flag until dbi_create_exec
  // reports it.
  b.overflow = !dbi_identifier(tab);
  b.create = "create table " + tab + " (";
  b.insert = "insert into  " + tab + " (";
  b.values = " values(";
}

// Adds one column to all three texts or to none. A named DBMS type wins over the item type;
// qualifier is used only with a named type.
void dbi_create_column(const char* item, int ilen, const int& type, const int& width, const int& decimals,
                       const char* column, int clen, const char* dbms_type, int dlen, const char* qualifier,
                       int qlen) {
  CreateBuffers& b = buffers();
  const std::string item_name = f772c(item, std::min(ilen, 35));
  std::string name = f772c(column, std::min(clen, 35));
  // Without a column name of its own, the column takes the item's name made fit for SQL: "NET-WT
  // 1" becomes "NET_WT_1".
  if (name.empty() || name == item_name) {
    name = item_name;
    for (char& ch : name) {
      const unsigned char u = static_cast<unsigned char>(ch);
      // Bytes from 0x80 up are kept, so letters outside ASCII are not broken up. The unsigned
      // value is needed because isalnum is undefined for negative arguments.
      if (u < 0x80 && !std::isalnum(u) && ch != '$' && ch != '#' && ch != '@' && ch != '_') ch = '_';
    }
  }
  if (!dbi_identifier(name)) {
    b.overflow = true;
    return;
  }
  const std::string tname = f772c(dbms_type, std::min(dlen, 35)), qual = f772c(qualifier, std::min(qlen, 331));
  std::string def;
  if (!tname.empty()) {
    std::string lower = tname;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // These two types carry the item width as their length: width 20 gives "T isodatetime(20),".
    if (lower == "isodatetime" || lower == "isotime")
      def = qual.empty() ? fmt("%s %s(%d),", name.c_str(), tname.c_str(), width)
                         : fmt("%s %s(%d) %s,", name.c_str(), tname.c_str(), width, qual.c_str());
    else
      def = qual.empty() ? fmt("%s %s,", name.c_str(), tname.c_str())
                         : fmt("%s %s %s,", name.c_str(), tname.c_str(), qual.c_str());
  } else {
    switch (type) {
      case 1: def = name + " date,"; break;
      case 2: def = fmt("%s char(%d),", name.c_str(), width); break;
      case 3: def = name + (width > 4 ? " integer," : " smallint,"); break;
      // With decimals the precision is one less than the width: width 8 and 2 decimals give
      // decimal(7,2), and without decimals decimal(8,0). A decimals value of -1 counts as 0.
      case 4: def = fmt("%s decimal(%d,%d),", name.c_str(), decimals > 0 ? width - 1 : width, std::max(decimals, 0)); break;
      case 5: def = name + (width == 2 ? " smallint," : " integer,"); break;
      case 6: def = name + (width == 4 ? " smallfloat," : " double precision,"); break;
      default:
        // No definition exists for this item type: the create fails.
        b.overflow = true;
        return;
    }
  }
  // A column that does not fit the statements is refused as a whole.
  if (b.create.size() + def.size() > kStatementLimit || b.insert.size() + name.size() + 1 > kStatementLimit ||
      b.values.size() + name.size() + 2 > kStatementLimit) {
    b.overflow = true;
    return;
  }
  // The three texts must list the same columns in the same order. An integer QTY adds "QTY
  // integer,", "QTY," and "?QTY,".
  b.create += def;
  b.insert += name + ",";
  b.values += "?" + name + ",";
}

// Completes both statements; call it once, after the last column, since each call appends the
// values list again.
void dbi_create_end(const char* storage, int slen) {
  CreateBuffers& b = buffers();
  // Every column ended in a comma; the last one becomes the closing bracket, so "(A date,B
  // integer," turns into "(A date,B integer)".
  for (std::string* s : {&b.create, &b.insert, &b.values})
    if (!s->empty()) s->back() = ')';
  std::string clause = f772c(storage, std::min(slen, 1023));
  if (!clause.empty()) {
    // The clause stays one literal: its quotes are doubled.
    std::string q;
    for (char ch : clause) {
      if (ch == '\'') q += '\'';
      q += ch;
    }
    if (!append(b.create, " '" + q + "'")) b.overflow = true;
  }
  // Both halves may fit alone and still fail together: 2500 and 2500 characters exceed 4095.
  if (!append(b.insert, b.values)) b.overflow = true;
}

// An unknown server or a set overflow flag fails before anything is sent. Otherwise autocommit is
// switched on first, and the create follows only if that worked. Autocommit then stays on until
// dbi_insert_finish or dbi_create_drop switches it off.
int dbi_create_exec(const char* db, int dblen, int& status) {
  std::string name = f772c(db, dblen);
  const int s = csa_find_server(name);
  DbReply r{0, ""};
  if (s < 0) r = {-1, "Execute FAILED - No such database name"};
  else if (buffers().overflow) r = {-1, "The table's statements do not fit their buffers or name a bad column"};
  else if ((r = send_temporary(s, "[#autocommit on]")).status >= 0) r = send_temporary(s, buffers().create);
  if (r.status < 0) inform(r.text);
  status = r.status < 0 ? r.status : 0;
  return status;
}

void dbi_create_drop(const char* db, int dblen, const char* table, int tlen) {
  std::string name = f772c(db, dblen);
  const std::string tab = f772c(table, tlen);
  const int s = csa_find_server(name);
  if (s < 0) {
    inform("Execute FAILED - No such database name");
    return;
  }
  if (!dbi_identifier(tab)) {
    inform("Not a table name: " + tab);
  } else if (DbReply r = send_temporary(s, "[drop table " + tab + "]"); r.status < 0) {
    inform(r.text);
  }
  // Sent even if the drop failed or the name was refused, to undo the switch made by
  // dbi_create_exec.
  if (DbReply r = send_temporary(s, "[#autocommit off]"); r.status < 0) inform(r.text);
}

// Sends the insert statement on a channel of its own. That channel becomes the cursor for the rows
// and stays claimed until dbi_insert_finish.
void dbi_insert_prepare(int& cursor, const char* db, int dblen, int& status) {
  std::string name = f772c(db, dblen);
  const int s = csa_find_server(name);
  cursor = 0;
  if (s < 0) {
    inform("Execute FAILED - No such database name");
    status = -1;
    return;
  }
  DbReply t = dbi_table_channel_claim();
  DbReply r = t.status < 0 ? t : dbi_send_statement(s, t.status, buffers().insert);
  if (r.status < 0) {
    // If the claim itself failed, there is no channel to give back.
    if (t.status >= 0) dbi_table_channel_free(t.status);
    inform(r.text);
    status = -1;
    return;
  }
  TableChannel& tc = csa_segment()->tables[t.status];
  // Iencode writes to the row numbered by insert_count, so the first values must find it at 0.
  tc.insert_count = 0;
  tc.insert_first = 0;
  insert_servers()[static_cast<size_t>(t.status)] = s;
  cursor = t.status;
  status = 0;
}

void dbi_insert_value(const int& cursor, const int& item, const int* definition, const double& value,
                      const char* text, int tlen) {
  // Items count from 1 for the caller and from 0 in Iencode. An error is only reported, as there
  // is no status to carry it.
  DbReply r = Iencode(cursor, item - 1, definition, value, f772c(text, std::min(tlen, 323)));
  if (r.status < 0) inform(r.text);
}

// Ends the current row after its values are set. Rows gather in the segment and go to the server
// when the batch is full, so status 0 may only mean that the row is waiting.
void dbi_insert_row(const int& cursor, int& status) {
  Segment* seg = csa_segment();
  if (!seg || cursor < 0 || cursor >= kTableChannels) {
    status = -1;
    return;
  }
  TableChannel& tc = seg->tables[cursor];
  ++tc.insert_count;
  status = 0;
  // With a capacity of 50, calls 1 to 49 return here and the 50th sends the batch.
  if (tc.insert_count < tc.insert_capacity) return;
  DbReply r = dbi_request_insert(cursor);
  // Reset even after a failure, so the next row starts a new batch and the failed one is not sent
  // again.
  tc.insert_count = 0;
  tc.insert_first = 0;
  if (r.status != 0) {
    inform(r.text);
    status = -1;
  }
}

// Sends the rows still waiting, commits, frees the channel and switches autocommit off. The cursor
// must not be used afterwards.
void dbi_insert_finish(const int& cursor, int& status) {
  Segment* seg = csa_segment();
  if (!seg || cursor < 0 || cursor >= kTableChannels) {
    status = -1;
    return;
  }
  TableChannel& tc = seg->tables[cursor];
  DbReply rows{0, ""};
  if (tc.insert_count > 0) rows = dbi_request_insert(cursor);
  tc.insert_count = 0;
  const int s = insert_servers()[static_cast<size_t>(cursor)];
  DbReply commit = dbi_send_statement(s, cursor, "commit work");
  // Freed only now, because the commit still goes out on this channel.
  dbi_table_channel_free(cursor);
  DbReply result = commit;
  if (commit.status >= 0) {
    DbReply off = send_temporary(s, "[#autocommit off]");
    // The first failure in this order is reported: commit, autocommit switch, last batch.
    result = off.status < 0 ? off : rows.status < 0 ? rows : off;
  }
  if (result.status != 0) inform(result.text);
  status = result.status != 0 ? -1 : 0;
}

// ---- value encoding

namespace {
// Store a text in a cell of the insert rows, cut to the cell.
void store_text(const dbcursor::ColumnView& col, int row, std::string text, const char* cut_message) {
  // One byte of the cell stays free for the terminator: a stride of 21 takes 20 characters, and a
  // text of 21 is cut to 20 with a message.
  if (text.size() >= static_cast<size_t>(col.stride)) {
    text.resize(static_cast<size_t>(std::max(col.stride - 1, 0)));
    inform(cut_message);
  }
  dbcursor::set_text(col, row, text);
}
}  // namespace

// Converts one value to the column's type and stores it in the row being filled, where it waits
// for dbi_insert_row. Here b counts from 0.
DbReply Iencode(int cursor, int b, const int* def, double value, const std::string& text) {
  dbcursor::ColumnView col;
  if (!dbcursor::insert_column(cursor, b, col)) return {-1, fmt("Unknown data type code: %d (Iencode)", 0)};
  const int row = csa_segment()->tables[cursor].insert_count;
  char* v = dbcursor::value(col, row);
  if (!v) return {-1, "Insert row outside the parameter area (Iencode)"};
  if (col.type < 1 || col.type > 17 || col.type == kUnusable)
    return {-1, fmt("Unknown data type code: %d (Iencode)", col.type)};
  // Zero marks the value as present, clearing any null mark left in the cell by an earlier batch.
  dbcursor::set_indicator(col, row, 0);
  // Entries 2 and 3 are the item type and decimals, as in ItemDefinition. Without a definition
  // both are 0, and a character column then gets the number rounded to no decimals.
  const int item_type = def ? def[2] : 0, decimals = def ? def[3] : 0;
  char date[129];
  switch (col.type) {
    case kDate: case kMoney: case kDecimal: case kZoned: case kSmallFloat: case kDouble:
      std::memcpy(v, &value, 8);
      break;
    case kSmallInt: case kInteger: case kTinyInt: {
      // The fraction is dropped, so 12.9 stores 12. The value must lie in the 32-bit range, as the
      // cast is undefined beyond it.
      const int32_t n = static_cast<int32_t>(value);
      std::memcpy(v, &n, 4);
      break;
    }
    case kChar:
    case kVarchar: {
      std::string t;
      if (item_type == 2) {
        t = text;
      } else if (item_type == 1) {
        char format[8];
        mesrdfC(format);
        // Without a date format, or if the conversion fails, the column gets an empty text.
        t = format[0] && dtechrC(value, format, date) == 0 ? date : "";
      } else if (item_type == 3) {
        t = fmt("%-.0f", std::trunc(value));  // integers from the 8-byte real
      } else {
        // With 2 decimals, 3.14159 is stored as "3.14"; negative decimals count as 0.
        t = fmt("%-.*f", std::max(decimals, 0), value);
      }
      store_text(col, row, t, "Input String - truncated");
      break;
    }
    case kIsoDate:
    case kIsoDateTime:
      // Only a date item is converted from its number; other items, and dates that fail to
      // convert, store the text passed in.
      store_text(col, row, item_type == 1 && dtechrC(value, "YMD-- ", date) == 0 ? std::string(date) : text,
                 "Input date string truncated");
      break;
    default: store_text(col, row, text, "Input String - truncated");
  }
  return {0, ""};
}

// Stores a value that is already in the column's own form, without conversion: 8 bytes, 4 bytes or
// a text ended by a null byte. The value pointer is required even when the indicator marks a null.
DbReply Iencode_SQL(int cursor, int b, int indicator_mode, const void*, const void* value, const int16_t* indicator) {
  if (!value) return {-1, "Invalid sqldata pointer (Iencode_SQL)."};
  dbcursor::ColumnView col;
  if (!dbcursor::insert_column(cursor, b, col)) return {-1, fmt("Unknown data type code: %d (Iencode_SQL)", 0)};
  const int row = csa_segment()->tables[cursor].insert_count;
  char* v = dbcursor::value(col, row);
  if (!v) return {-1, "Insert row outside the parameter area (Iencode_SQL)"};
  if (col.type < 1 || col.type > 17 || col.type == kUnusable)
    return {-1, fmt("Unknown data type code: %d (Iencode_SQL)", col.type)};
  // The caller's indicator counts only with a negative mode and a pointer to read it from;
  // otherwise the value is marked present.
  dbcursor::set_indicator(col, row, indicator_mode < 0 && indicator ? *indicator : 0);
  // Relies on the type codes up to kDouble being the 8-byte types, so a new code must not be
  // placed among them.
  if (col.type <= kDouble) std::memcpy(v, value, 8);
  else if (col.type == kSmallInt || col.type == kInteger || col.type == kTinyInt) std::memcpy(v, value, 4);
  else store_text(col, row, static_cast<const char*>(value),
                  col.type == kIsoDate || col.type == kIsoDateTime ? "Input date string truncated"
                                                                  : "Input String - truncated");
  return {0, ""};
}
