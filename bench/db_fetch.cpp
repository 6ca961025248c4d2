// Fetches the rows of a SQLite table (100 000 rows of an integer, a real and
// a text by default) through the database layer in process, by the SQL
// cursor calls a program makes — connect, open a cursor, fetch every row and
// read its three values, then an aggregate query — and
// the same queries on the same file through the SQLite C API, alternating
// the two sides; prints the best of the passes, the ratio of the rates and
// what the server channel adds per row, and the medians; with --sorted the
// rows are sorted by the text (ORDER BY).
//   db_fetch [--rows N] [--repeat R] [--sorted]
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_table.h"
#include "commands.h"
#include "dbaccess/dbaccess.h"
#include "dbaccess/sql_cursor.h"
#include "vkbase/base_queries.h"
#include "vkbase/text.h"

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

namespace {

const char* g_rows_sql = "select a, b, c from t";
int g_rows_a_request = 0;  // the most rows one buffer of the server held
const char* const kAggregate = "select count(*), sum(a), max(b), avg(a) from t";

// What a pass read: the sums of the values, to show both sides read the same.
struct Sums {
  long rows = 0;
  long long ints = 0;
  double reals = 0;
  long text_bytes = 0;
  double average = 0;
  bool operator==(const Sums&) const = default;
};

double best(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double since(clock_type::time_point t0) { return std::chrono::duration<double>(clock_type::now() - t0).count(); }

// The SQLite C API: open, every row, the aggregate, close. `flags` adds to
// the read-only opening (SQLITE_OPEN_NOMUTEX: no locking of the connection,
// as the one-thread server opens its own).
bool peer_pass(const std::string& path, int flags, Sums& rows, Sums& aggregate) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | flags, nullptr) != SQLITE_OK) return false;
  sqlite3_stmt* st = nullptr;
  bool ok = sqlite3_prepare_v2(db, g_rows_sql, -1, &st, nullptr) == SQLITE_OK;
  while (ok && sqlite3_step(st) == SQLITE_ROW) {
    ++rows.rows;
    rows.ints += sqlite3_column_int(st, 0);
    rows.reals += sqlite3_column_double(st, 1);
    rows.text_bytes += static_cast<long>(std::strlen(reinterpret_cast<const char*>(sqlite3_column_text(st, 2))));
  }
  sqlite3_finalize(st);
  ok = ok && sqlite3_prepare_v2(db, kAggregate, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW;
  if (ok) {
    aggregate.rows = sqlite3_column_int(st, 0);
    aggregate.ints = sqlite3_column_int64(st, 1);
    aggregate.reals = sqlite3_column_double(st, 2);
    aggregate.average = sqlite3_column_double(st, 3);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return ok;
}

int connect(const std::string& path) {
  std::vector<char> list(3 * 320, ' ');
  const std::string entries[3] = {"bench", "dbserver-sqlite", path};
  for (int i = 0; i < 3; ++i) c2f77(entries[i], list.data() + i * 320, 320);
  int status = 99;
  dbi_connect(list.data(), 320, 3, status);
  return status;
}

// One statement through the SQL cursor calls a program makes (open,
// describe each column, fetch, read each value into a double and a text of
// the column's item width, close): `each` sees every row's values.
template <class F>
bool cursor_rows(const char* sql, F each) {
  int cursor = -1, count = 0, status = 0;
  dbi_sql_open(cursor, "bench", 5, sql, static_cast<int>(std::strlen(sql)), count, status);
  if (status != 0 || count < 1 || count > 4) {
    std::fprintf(stderr, "db_fetch: cannot open \"%s\" (status %d, %d columns)\n", sql, status, count);
    return false;
  }
  int definition[4][5];
  char name[33];
  for (int k = 0; k < count; ++k) dbi_sql_column(cursor, k, name, 33, definition[k]);
  double values[4];
  char texts[4][322];
  int rows = 0;
  while (dbi_sql_fetch(cursor, status) == 0) {
    for (int k = 0; k < count; ++k)
      dbi_sql_value(cursor, k, definition[k], values[k], texts[k], std::min(definition[k][1], 321));
    each(values, texts, definition);
    // The rows of one buffer of the server.
    ++rows;
    const csa::TableChannel& tc = csa_segment()->tables[cursor];
    if (tc.current_row == 0) g_rows_a_request = std::max(g_rows_a_request, static_cast<int>(tc.row_count));
  }
  dbi_sql_close(cursor);
  if (status != 100) {
    std::fprintf(stderr, "db_fetch: fetch status %d after %d rows\n", status, rows);
    return false;
  }
  return true;
}

// The length of a value text without the blanks that pad it to its width.
long text_length(const char* text, int width) {
  long n = width;
  while (n > 0 && text[n - 1] == ' ') --n;
  return n;
}

// The database layer: connect, every row, the aggregate, disconnect.
bool own_pass(const std::string& path, Sums& rows, Sums& aggregate, double& connect_seconds) {
  const auto t0 = clock_type::now();
  if (connect(path) != 0) {
    std::fprintf(stderr, "db_fetch: cannot connect to %s through dbserver-sqlite\n", path.c_str());
    return false;
  }
  connect_seconds = since(t0);
  bool ok = cursor_rows(g_rows_sql, [&](const double* v, const char (*t)[322], const int (*d)[5]) {
    ++rows.rows;
    rows.ints += static_cast<long long>(v[0]);
    rows.reals += v[1];
    rows.text_bytes += text_length(t[2], std::min(d[2][1], 321));
  });
  ok = ok && cursor_rows(kAggregate, [&](const double* v, const char (*)[322], const int (*)[5]) {
         aggregate.rows = static_cast<long>(v[0]);
         aggregate.ints = static_cast<long long>(v[1]);
         aggregate.reals = v[2];
         aggregate.average = v[3];
       });
  dbi_disconnect("bench", 5);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  long rows = 100000;
  int repeat = 5;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc) rows = std::atol(argv[++i]);
    else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) repeat = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--sorted") == 0) g_rows_sql = "select a, b, c from t order by c";
    else {
      std::fprintf(stderr, "usage: db_fetch [--rows N] [--repeat R] [--sorted]\n");
      return 2;
    }
  }
  if (rows < 1 || repeat < 1) return 2;
  const fs::path dir = fs::temp_directory_path() / ("db_fetch." + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string path = (dir / "t.db").string();
  if (!bench::make_table(path, rows)) {
    std::fprintf(stderr, "db_fetch: cannot write %s\n", path.c_str());
    fs::remove_all(dir);
    return 1;
  }
  set_am_i_nmx(1);
  csa_init();
  double connect_best = 1e30;
  std::vector<double> own_times, peer_times, unlocked_times;
  int rows_a_request = 0;
  Sums own_rows, own_aggregate, peer_rows, peer_aggregate;
  bool ok = true;
  for (int pass = 0; pass < repeat && ok; ++pass) {
    Sums r, a;
    double connect_seconds = 0;
    auto t0 = clock_type::now();
    ok = own_pass(path, r, a, connect_seconds);
    own_times.push_back(since(t0) - connect_seconds);
    connect_best = std::min(connect_best, connect_seconds);
    own_rows = r;
    own_aggregate = a;
    r = a = Sums{};
    t0 = clock_type::now();
    ok = ok && peer_pass(path, 0, r, a);
    peer_times.push_back(since(t0));
    Sums r2, a2;
    t0 = clock_type::now();
    ok = ok && peer_pass(path, SQLITE_OPEN_NOMUTEX, r2, a2) && r2 == r && a2 == a;
    unlocked_times.push_back(since(t0));
    peer_rows = r;
    peer_aggregate = a;
  }
  csa_shutdown();
  fs::remove_all(dir);
  if (!ok) return 1;
  rows_a_request = g_rows_a_request;
  if (!(own_rows == peer_rows) || !(own_aggregate == peer_aggregate)) {
    std::fprintf(stderr, "db_fetch: the two sides read different values\n");
    for (const Sums* x : {&own_rows, &peer_rows, &own_aggregate, &peer_aggregate})
      std::fprintf(stderr, "  rows %ld  integers %lld  reals %.17g  text bytes %ld\n", x->rows, x->ints, x->reals,
                   x->text_bytes);
    return 1;
  }
  const double own = best(own_times), peer = best(peer_times), peer_unlocked = best(unlocked_times);
  std::printf("%ld rows of three values%s, then one aggregate; best of %d passes\n", rows,
              std::strstr(g_rows_sql, "order") ? " sorted" : "", repeat);
  std::printf("database layer  %.4f s  %.0f rows/s  (connect, server start included: %.4f s)\n", own, rows / own,
              connect_best);
  std::printf("SQLite C API    %.4f s  %.0f rows/s  (unlocked connection: %.4f s)\n", peer, rows / peer,
              peer_unlocked);
  std::printf("ratio %.2f (%.2f to the unlocked connection); the server channel adds %.2f us a row, %d rows a "
              "buffer\n",
              peer / own, peer_unlocked / own, (own - peer) / rows * 1e6, rows_a_request);
  std::printf("medians: database layer %.4f s, SQLite C API %.4f s (unlocked %.4f s); ratio %.2f (%.2f)\n",
              median(own_times), median(peer_times), median(unlocked_times), median(peer_times) / median(own_times),
              median(unlocked_times) / median(own_times));
  // Each pass's ratio to the peer's pass beside it.
  double lowest = 1e30;
  for (size_t i = 0; i < own_times.size(); ++i) lowest = std::min(lowest, peer_times[i] / own_times[i]);
  std::printf("lowest ratio of a pass %.2f; load %s\n", lowest, bench::load().c_str());
  return 0;
}
