// dbserver-sqlite: the database server program over an SQLite database
// file. Argument line 1 names the file (made when absent). Work stays in a
// transaction until it is committed; the default disconnect action is
// rollback. See README.md for the conventions.
#include <sqlite3.h>

#include <cctype>
#include <string>

#include "dbserver/server_frame.h"

namespace {

using dbserver::Answer;

// DROP TABLE is built by joining text, since SQL cannot bind a table name as a parameter. So only
// a letter or underscore may start the name, and quotes, blanks, dots and semicolons make it fail.
bool identifier(const std::string& name) {
  if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#' || c == '@'))
      return false;
  return true;
}

// Words of a text, split at blanks.
std::vector<std::string> words(const std::string& text) {
  // Runs of blanks give no empty words: "  drop  table x " yields three.
  std::vector<std::string> out;
  size_t at = 0;
  while ((at = text.find_first_not_of(" \t\r\n", at)) != std::string::npos) {
    size_t end = text.find_first_of(" \t\r\n", at);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(at, end - at));
    at = end;
  }
  return out;
}

// A null db_ means not connected. SQLite's own autocommit flag, not a copy kept here, tells
// whether a transaction is open. Unless autocommit_ is set, the paths that end a transaction call
// begin() to start the next one.
class SqliteBackend : public dbserver::Backend {
 public:
  ~SqliteBackend() override { close(); }

  Answer connect(const std::vector<std::string>& lines) override {
    const std::string file = lines.empty() ? "" : dbserver::trim(lines[0]);
    if (file.empty()) return {-1, "No database file given (argument line 1)"};
    if (db_) return {-1, "Already connected"};
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
      // A failed open can still leave a handle, which holds the message. The text is built first,
      // then close() releases the handle.
      Answer a{-1, "Cannot open database " + file + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory")};
      close();
      return a;
    }
    sqlite3_busy_timeout(db_, 5000);
    if (Answer a = begin(); a.status != 0) {
      close();
      return a;
    }
    return {0, "Connected to " + file};
  }

  Answer disconnect() override {
    Answer a{0, "Disconnected"};
    // sqlite3_get_autocommit gives zero inside a transaction. If the final COMMIT fails, the
    // connection is closed all the same and the client gets that error.
    if (db_ && !sqlite3_get_autocommit(db_)) {
      a = exec(commit_on_disconnect_ ? "COMMIT" : "ROLLBACK");
      if (a.status == 0) a.text = "Disconnected";
    }
    close();
    return a;
  }

  Answer statement(csa::Segment& seg, int t) override {
    csa::TableChannel& tc = seg.tables[t];
    tc.kind = 0;
    tc.read_write = 0;
    tc.row_count = 0;
    tc.current_row = 0;
    tc.parameters = tc.columns = tc.insert_columns = tc.blobs = 0;
    if (!db_) return {-1, "Not connected"};
    // The statement keeps its case for SQLite; only the copy used for matching words is lowered.
    const std::string text = dbserver::trim(tc.statement);
    const std::vector<std::string> w = words(dbserver::lower(text));
    // "COMMIT WORK" matches here, but "commit;" does not: it goes through run(), which opens the
    // next transaction itself.
    if (w.size() == 1 || (w.size() == 2 && w[1] == "work")) {
      if (w[0] == "commit") return end_transaction("COMMIT");
      if (w[0] == "rollback") return end_transaction("ROLLBACK");
    }
    if (!text.empty() && text[0] == '[') return control(text);
    return run(text);
  }

  Answer close_cursor(csa::Segment&, int) override { return {0, ""}; }

  // Rolls back even when the disconnect action is commit, because the client did not end its
  // session in the normal way.
  void abandon() override {
    if (db_ && !sqlite3_get_autocommit(db_)) exec("ROLLBACK");
    close();
  }

 private:
  sqlite3* db_ = nullptr;
  bool autocommit_ = false;
  bool commit_on_disconnect_ = false;

  // Clearing db_ makes a second call do nothing, so the destructor may follow disconnect().
  void close() {
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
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

  // Does nothing when a transaction is open, as SQLite refuses a BEGIN inside another; callers
  // need not check first.
  Answer begin() {
    if (autocommit_ || !sqlite3_get_autocommit(db_)) return {0, ""};
    return exec("BEGIN");
  }

  Answer end_transaction(const char* sql) {
    Answer a{0, ""};
    if (!sqlite3_get_autocommit(db_)) a = exec(sql);
    if (a.status == 0) a = begin();
    return a;
  }

  // Bracketed control statements of the client.
  Answer control(const std::string& text) {
    // A lone "[" stops here, so the shortest text to pass is "[]" and size() - 2 cannot wrap below
    // zero.
    if (text.back() != ']') return {-1, "Control statement without its closing bracket: " + text};
    const std::string inner = text.substr(1, text.size() - 2);
    // Both lists split at the same places, so w[2] is lw[2] in the client's spelling.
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
      // Set before begin(), which reads it: "on" then leaves no transaction open, "off" opens one.
      // A failed COMMIT above leaves the old mode in force.
      autocommit_ = on;
      return begin();
    }
    if (lw.size() == 3 && lw[0] == "drop" && lw[1] == "table") {
      if (!identifier(w[2])) return {-1, "Not a table name: " + w[2]};
      return run("DROP TABLE " + w[2]);
    }
    return {-1, "Unknown control statement: " + text};
  }

  // One SQL statement without a result.
  Answer run(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, &tail) != SQLITE_OK) return failed();
    if (!stmt) return {-1, "Empty statement"};
    // SQLite compiles only the first statement and points tail past it. "delete from a; ;" passes,
    // while "delete from a; delete from b" is refused before anything has run.
    for (; tail && *tail; ++tail) {
      if (!std::isspace(static_cast<unsigned char>(*tail)) && *tail != ';') {
        sqlite3_finalize(stmt);
        return {-1, "Only one statement may be sent at a time"};
      }
    }
    if (sqlite3_column_count(stmt) > 0) {
      sqlite3_finalize(stmt);
      return {-1, "Statements with a result are not served yet"};
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) return failed();
    const int changed = sqlite3_changes(db_);
    begin();  // a statement may have ended the transaction
    return {0, std::to_string(changed) + " rows changed"};
  }

  Answer failed() {
    // The message is copied first, because the BEGIN below would replace it in the connection.
    Answer a{-1, sqlite3_errmsg(db_)};
    // Some failures roll the whole transaction back: start the next one.
    if (!autocommit_ && sqlite3_get_autocommit(db_)) {
      a.text += " (the transaction was rolled back)";
      begin();
    }
    return a;
  }
};

}  // namespace

int main(int argc, char** argv) {
  SqliteBackend backend;
  return dbserver::run(argc, argv, backend);
}
