// The request handling both database servers share: a statement is
// dispatched by its leading words (commit and rollback, table listings, the
// registry check, bracketed control verbs, else SQL), each table channel
// holds at most one cursor, and the cursor requests go to that cursor.
#pragma once
#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dbserver/server_buffers.h"
#include "dbserver/server_frame.h"

namespace dbserver {

inline bool sql_name_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#' || c == '@';
}

// Rewrites a statement of the system's dialect outside its quoted parts:
// each parameter marker "?name" becomes `marker` followed by its number
// (the names kept in order of appearance, "" for a bare "?"), and each
// word goes through `word`.
template <class Word>
std::string rewrite_sql(const std::string& sql, std::vector<std::string>& names, const char* marker, Word word) {
  std::string out;
  char quote = 0;
  for (size_t i = 0; i < sql.size(); ++i) {
    const char ch = sql[i];
    if (quote) {
      if (ch == quote) quote = 0;
      out += ch;
    } else if (ch == '\'' || ch == '"') {
      quote = ch;
      out += ch;
    } else if (ch == '?') {
      size_t j = i + 1;
      while (j < sql.size() && sql_name_char(sql[j])) ++j;
      names.push_back(sql.substr(i + 1, j - i - 1));
      out += marker + std::to_string(names.size());
      i = j - 1;
    } else if (std::isalpha(static_cast<unsigned char>(ch)) || ch == '_') {
      size_t j = i;
      while (j < sql.size() && sql_name_char(sql[j])) ++j;
      out += word(sql.substr(i, j - i));
      i = j - 1;
    } else {
      out += ch;
    }
  }
  return out;
}

template <class CursorT>
class SqlBackend : public Backend {
 public:
  Answer statement(csa::Segment& seg, int t) override {
    cursors_.erase(t);
    csa::TableChannel& tc = seg.tables[t];
    tc.kind = 0;
    tc.read_write = 0;
    tc.row_count = 0;
    tc.current_row = 0;
    tc.insert_capacity = 0;
    tc.parameters = tc.columns = tc.insert_columns = tc.blobs = 0;
    if (!connected()) return {-1, "Not connected"};
    const std::string text = trim(tc.statement);
    const std::vector<std::string> w = words(lower(text));
    if (w.size() == 1 || (w.size() == 2 && w[1] == "work")) {
      if (w[0] == "commit") return end_transaction("COMMIT");
      if (w[0] == "rollback") return end_transaction("ROLLBACK");
    }
    if (!w.empty() && w[0] == "table" && w.size() <= 2) return table_list(seg, t, w.size() == 2 ? words(text)[1] : "");
    if (w.size() == 2 && w[0] == "mirren") return mirren(words(text)[1]);
    if (!text.empty() && text[0] == '[') return control(seg, t, text);
    return run_statement(seg, t, without_storage(text));
  }

  // Request 1: the open work committed or rolled back as the connection's
  // disconnect action says, then the connection closed.
  Answer disconnect() override { return end(commit_on_disconnect_ ? "COMMIT" : "ROLLBACK", "Disconnected"); }
  // The owner went away: the open work rolled back.
  void abandon() override { end("ROLLBACK", ""); }

  Answer close_cursor(csa::Segment&, int t) override {
    cursors_.erase(t);
    return {0, ""};
  }

  Answer other(csa::Segment& seg, int code, int t) override {
    auto it = cursors_.find(t);
    if (it == cursors_.end()) return {-1, "No cursor is open on table channel " + std::to_string(t)};
    CursorT& c = *it->second;
    csa::TableChannel& tc = seg.tables[t];
    switch (code) {
      case csa::kFetch: return fetch(seg, tc, c);
      case csa::kUpdate: return change(seg, c, tc.update_first, tc.update_count, csa::kUpdate);
      case csa::kInsert:
        if (c.dml) return run_rows(seg, c, tc.insert_first, tc.insert_count);
        return change(seg, c, tc.insert_first, tc.insert_count, csa::kInsert);
      case csa::kDelete: return change(seg, c, tc.delete_first, tc.delete_count, csa::kDelete);
      case csa::kLoadBlobs: return load_blobs(seg, tc, c, blob_dir_);
      default: return Backend::other(seg, code, t);
    }
  }

 protected:
  virtual bool connected() const = 0;
  // Whether changes are open (a transaction begun), and a statement of the
  // server's own (commit, rollback) run on the connection.
  virtual bool open_work() const = 0;
  virtual Answer command(const char* sql) = 0;
  // Closes the connection and the large-object directory.
  virtual void close() = 0;
  virtual Answer end_transaction(const char* sql) = 0;
  virtual Answer table_list(csa::Segment& seg, int t, const std::string& pattern) = 0;
  virtual Answer mirren(const std::string& name) = 0;
  virtual Answer control(csa::Segment& seg, int t, const std::string& text) = 0;
  // Any other statement, storage clauses already dropped.
  virtual Answer run_statement(csa::Segment& seg, int t, const std::string& text) = 0;
  virtual Answer fetch(csa::Segment& seg, csa::TableChannel& tc, CursorT& c) = 0;
  virtual Answer change(csa::Segment& seg, CursorT& c, int first, int count, int code) = 0;
  virtual Answer run_rows(csa::Segment& seg, CursorT& c, int first, int count) = 0;

  std::map<int, std::unique_ptr<CursorT>> cursors_;
  BlobDirectory blob_dir_;
  bool commit_on_disconnect_ = false;

 private:
  Answer end(const char* sql, const char* done) {
    cursors_.clear();
    Answer a{0, done};
    if (connected() && open_work()) {
      a = command(sql);
      if (a.status == 0) a.text = done;
    }
    close();
    return a;
  }
};

}  // namespace dbserver
