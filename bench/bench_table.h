// The SQLite table the database benchmarks read: `rows` rows of an
// integer, a real and a text (table t, columns a, b, c).
#pragma once
#include <sqlite3.h>

#include <cstdio>
#include <string>

namespace bench {

inline bool make_table(const std::string& path, long rows) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
  bool ok = sqlite3_exec(db, "create table t (a integer, b double precision, c varchar(16)); begin", nullptr,
                         nullptr, nullptr) == SQLITE_OK;
  sqlite3_stmt* st = nullptr;
  ok = ok && sqlite3_prepare_v2(db, "insert into t values (?, ?, ?)", -1, &st, nullptr) == SQLITE_OK;
  for (long i = 0; ok && i < rows; ++i) {
    char text[32];
    std::snprintf(text, sizeof text, "row %ld", i);
    sqlite3_bind_int(st, 1, static_cast<int>(i % 100000));
    sqlite3_bind_double(st, 2, static_cast<double>(i) * 0.25);
    sqlite3_bind_text(st, 3, text, -1, SQLITE_TRANSIENT);
    ok = sqlite3_step(st) == SQLITE_DONE && sqlite3_reset(st) == SQLITE_OK;
  }
  sqlite3_finalize(st);
  ok = ok && sqlite3_exec(db, "commit", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

}  // namespace bench
