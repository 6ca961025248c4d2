// Fetches the rows of a SQLite table (100 000 rows of an integer, a real and
// a text by default) through the database layer in process — connect, open
// a cursor, read every row's three values, then an aggregate query — and
// the same queries on the same file through the SQLite C API, alternating
// the two sides; prints the best of the passes, the ratio of the rates and
// what the server channel adds per row, and the medians.
//   db_fetch [--rows N] [--repeat R]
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
#include "dbaccess/cursor_access.h"
#include "dbaccess/cursors.h"
#include "dbaccess/dbaccess.h"
#include "vkbase/base_queries.h"
#include "vkbase/text.h"

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

namespace {

const char* const kRows = "select a, b, c from t";
int g_rows_a_request = 0;  // the most rows one answer of the server held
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
  bool ok = sqlite3_prepare_v2(db, kRows, -1, &st, nullptr) == SQLITE_OK;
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

// One statement through a cursor: `each` sees every row with the three
// columns' views and the row index.
template <class F>
bool cursor_rows(const char* sql, F each) {
  std::string name = "bench";
  const DbReply r = dbi_cursor_open(name, sql);
  if (r.status < 0) {
    std::fprintf(stderr, "db_fetch: %s\n", r.text.c_str());
    return false;
  }
  const int c = r.status;
  dbcursor::ColumnView v[4];
  const int columns = dbcursor::column_count(c);
  bool ok = columns >= 1 && columns <= 4;
  for (int k = 0; k < columns && ok; ++k) ok = dbcursor::column(c, k, v[k]);
  if (!ok) std::fprintf(stderr, "db_fetch: %d columns of \"%s\" not readable\n", columns, sql);
  DbReply f{0, ""};
  const csa::TableChannel& tc = csa_segment()->tables[c];
  while (ok && (f = dbi_cursor_next(c)).status == 0) {
    // A new buffer begins at row 0; the last one may hold fewer rows.
    if (tc.current_row == 0) g_rows_a_request = std::max(g_rows_a_request, static_cast<int>(tc.row_count));
    each(v, tc.current_row);
  }
  if (ok && f.status != 100) {
    std::fprintf(stderr, "db_fetch: fetch status %d %s\n", f.status, f.text.c_str());
    ok = false;
  }
  dbi_cursor_close(c);
  return ok;
}

// A number of an integer or real column.
double number_at(const dbcursor::ColumnView& v, int row) {
  const int type = v.type < 0 ? -v.type : v.type;
  if (type == csa::kInteger || type == csa::kSmallInt || type == csa::kTinyInt) {
    int n = 0;
    std::memcpy(&n, dbcursor::value(v, row), 4);
    return n;
  }
  double d = 0;
  std::memcpy(&d, dbcursor::value(v, row), 8);
  return d;
}

int int_at(const dbcursor::ColumnView& v, int row) {
  int n = 0;
  std::memcpy(&n, dbcursor::value(v, row), 4);
  return n;
}
double real_at(const dbcursor::ColumnView& v, int row) {
  double d = 0;
  std::memcpy(&d, dbcursor::value(v, row), 8);
  return d;
}
long text_length(const dbcursor::ColumnView& v, int row) {
  const char* p = dbcursor::value(v, row);
  const void* end = std::memchr(p, '\0', static_cast<size_t>(v.width));
  long n = end ? static_cast<const char*>(end) - p : v.width;
  while (n > 0 && p[n - 1] == ' ') --n;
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
  bool ok = cursor_rows(kRows, [&](const dbcursor::ColumnView* v, int row) {
    ++rows.rows;
    rows.ints += int_at(v[0], row);
    rows.reals += real_at(v[1], row);
    rows.text_bytes += text_length(v[2], row);
  });
  ok = ok && cursor_rows(kAggregate, [&](const dbcursor::ColumnView* v, int row) {
         aggregate.rows = static_cast<long>(number_at(v[0], row));
         aggregate.ints = static_cast<long long>(number_at(v[1], row));
         aggregate.reals = number_at(v[2], row);
         aggregate.average = number_at(v[3], row);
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
    else {
      std::fprintf(stderr, "usage: db_fetch [--rows N] [--repeat R]\n");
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
  std::printf("%ld rows of three values, then one aggregate; best of %d passes\n", rows, repeat);
  std::printf("database layer  %.4f s  %.0f rows/s  (connect, server start included: %.4f s)\n", own, rows / own,
              connect_best);
  std::printf("SQLite C API    %.4f s  %.0f rows/s  (unlocked connection: %.4f s)\n", peer, rows / peer,
              peer_unlocked);
  std::printf("ratio %.2f (%.2f to the unlocked connection); the server channel adds %.2f us a row, %d rows a "
              "request\n",
              peer / own, peer_unlocked / own, (own - peer) / rows * 1e6, rows_a_request);
  std::printf("medians: database layer %.4f s, SQLite C API %.4f s (unlocked %.4f s); ratio %.2f (%.2f)\n",
              median(own_times), median(peer_times), median(unlocked_times), median(peer_times) / median(own_times),
              median(unlocked_times) / median(own_times));
  return 0;
}
