// Fetches every row of a SQLite table (an integer, a real and a text a row)
// as whole processes: the SQL script driver (dbi_script: one fetch line and
// three value lines a row) beside the sqlite3 shell printing the same
// rows, alternating the two, at two sizes (10 000 and 100 000 rows by
// default), in the table's order, sorted by the text and through a
// condition (rows the server does not read ahead), each printing to a file
// and then into a pipe this program reads; then one statement a row for a
// twentieth of the rows (open, fetch, close; the shell reads the same
// statements from a file). Prints best and median seconds, the ratio, the lowest ratio of a
// run to the peer's run beside it and the peak memory of each side, with
// the machine's load; with --before, another build's driver (its bin
// directory) runs beside them and its output is compared.
//   dbi_rows [--rows N]... [--runs R] [--before BIN]
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_table.h"
#include "commands.h"

namespace fs = std::filesystem;

namespace {

// The driver's script: connect, open the cursor, describe the three
// columns (numbered from 0), then a fetch and the three values of every row
// with the item definitions the layer gives for them (a, an integer; b, a
// real; c, a text), then one fetch past the end.
bool write_script(const std::string& path, const std::string& db, const char* query, long rows) {
  std::ofstream out(path);
  out << "dbi_connect [\"bench\", \"dbserver-sqlite\", \"" << db << "\"] 3 ?\n"
      << "dbi_sql_open ? \"bench\" \"" << query << "\" ? ? => $c\n"
      << "dbi_sql_column $c 0 ? ?\ndbi_sql_column $c 1 ? ?\ndbi_sql_column $c 2 ? ?\n";
  for (long i = 0; i < rows; ++i)
    out << "dbi_sql_fetch $c ?\n"
           "dbi_sql_value $c 0 [0, 4, 5, -1, 10] ? ?\n"
           "dbi_sql_value $c 1 [1, 8, 6, 5, 18] ? ?\n"
           "dbi_sql_value $c 2 [2, 16, 2, -1, 16] ? ?\n";
  out << "dbi_sql_fetch $c ?\ndbi_sql_close $c\ndbi_disconnect \"bench\"\n";
  return static_cast<bool>(out);
}

// The driver's script and the shell's statements for `count` statements of
// one row each, found by its row id.
bool write_statements(const std::string& path, const std::string& sql, const std::string& db, long count) {
  std::ofstream out(path), shell(sql);
  out << "dbi_connect [\"bench\", \"dbserver-sqlite\", \"" << db << "\"] 3 ?\n";
  for (long i = 1; i <= count; ++i) {
    out << "dbi_sql_open ? \"bench\" \"select a, b, c from t where rowid = " << i << "\" ? ? => $c\n"
        << "dbi_sql_fetch $c ?\ndbi_sql_close $c\n";
    shell << "select a, b, c from t where rowid = " << i << ";\n";
  }
  out << "dbi_disconnect \"bench\"\n";
  return static_cast<bool>(out) && static_cast<bool>(shell);
}

// The lowest ratio of a peer's run to our run beside it.
double lowest_ratio(const bench::Side& ours, const bench::Side& peer) {
  double low = 1e30;
  for (size_t i = 0; i < ours.times.size() && i < peer.times.size(); ++i)
    low = std::min(low, peer.times[i] / ours.times[i]);
  return low;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<long> sizes;
  int runs = 5;
  std::string before;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc) sizes.push_back(std::atol(argv[++i]));
    else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--before") == 0 && i + 1 < argc) before = argv[++i];
    else {
      std::fprintf(stderr, "usage: dbi_rows [--rows N]... [--runs R] [--before BIN]\n");
      return 2;
    }
  }
  if (sizes.empty()) sizes = {10000, 100000};
  if (runs < 1) return 2;
  const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
  const fs::path dir = fs::temp_directory_path() / ("dbi_rows." + std::to_string(getpid()));
  fs::create_directories(dir);
  std::printf("load %s\n", bench::load().c_str());
  int rc = 0;
  for (long rows : sizes) {
    const std::string db = (dir / ("t" + std::to_string(rows) + ".db")).string();
    if (!bench::make_table(db, rows)) {
      std::fprintf(stderr, "dbi_rows: cannot write the table in %s\n", dir.c_str());
      rc = 1;
      break;
    }
    for (const char* query : {"select a, b, c from t", "select a, b, c from t order by c",
                              "select a, b, c from t where a >= 0"}) {
      const std::string script = (dir / ("s" + std::to_string(rows))).string();
      if (!write_script(script, db, query, rows)) {
        std::fprintf(stderr, "dbi_rows: cannot write the script in %s\n", dir.c_str());
        rc = 1;
        break;
      }
      const std::string what = std::to_string(rows) + (std::strstr(query, "order") ? " sorted"
                                                       : std::strstr(query, "where") ? " where"
                                                                                     : " rows");
      bench::Side ours, peer, earlier, ours_piped, peer_piped, earlier_piped;
      const std::string out = (dir / "out").string(), out_before = (dir / "out.before").string();
      const std::string out_peer = (dir / "out.peer").string();
      for (int r = 0; r < runs; ++r) {
        ours.add(bench::measure({(bin / "dbi_script").string(), script}, out));
        peer.add(bench::measure({"sqlite3", db, query}, out_peer));
        if (!before.empty()) earlier.add(bench::measure({before + "/dbi_script", script}, out_before));
        ours_piped.add(bench::measure({(bin / "dbi_script").string(), script}, bench::kIntoPipe));
        peer_piped.add(bench::measure({"sqlite3", db, query}, bench::kIntoPipe));
        if (!before.empty()) earlier_piped.add(bench::measure({before + "/dbi_script", script}, bench::kIntoPipe));
      }
      bench::print_sides(what, ours, peer);
      std::printf("%-28s lowest ratio of a run %.2f\n", "", lowest_ratio(ours, peer));
      bench::print_sides(what + ", into a pipe", ours_piped, peer_piped);
      std::printf("%-28s lowest ratio of a run %.2f\n", "", lowest_ratio(ours_piped, peer_piped));
      if (!before.empty()) {
        bench::print_sides(what + ", before", earlier, peer);
        std::printf("%-28s lowest ratio of a run %.2f\n", "", lowest_ratio(earlier, peer));
        bench::print_sides(what + ", before, pipe", earlier_piped, peer_piped);
        std::printf("%-28s lowest ratio of a run %.2f\n", "", lowest_ratio(earlier_piped, peer_piped));
        const bool same = bench::run("cmp " + out + " " + out_before);
        std::printf("%-28s the two drivers printed %s\n", "", same ? "the same bytes" : "DIFFERENT bytes");
        if (!same) rc = 1;
      }
      if (ours.failed || ours_piped.failed) rc = 1;
    }
  }
  for (long rows : sizes) {
    if (rc != 0) break;
    const std::string db = (dir / ("t" + std::to_string(rows) + ".db")).string();
    const std::string script = (dir / "statements").string(), sql = (dir / "statements.sql").string();
    const long count = std::max(1L, rows / 20);
    if (!write_statements(script, sql, db, count)) {
      std::fprintf(stderr, "dbi_rows: cannot write the statements in %s\n", dir.c_str());
      rc = 1;
      break;
    }
    bench::Side ours, peer, earlier;
    const std::string out = (dir / "out").string(), out_before = (dir / "out.before").string();
    for (int r = 0; r < runs; ++r) {
      ours.add(bench::measure({(bin / "dbi_script").string(), script}, out));
      peer.add(bench::measure({"sqlite3", db, ".read " + sql}, (dir / "out.peer").string()));
      if (!before.empty()) earlier.add(bench::measure({before + "/dbi_script", script}, out_before));
    }
    const std::string what = std::to_string(count) + " statements";
    bench::print_sides(what, ours, peer);
    if (!before.empty()) {
      bench::print_sides(what + ", before", earlier, peer);
      const bool same = bench::run("cmp " + out + " " + out_before);
      std::printf("%-28s the two drivers printed %s\n", "", same ? "the same bytes" : "DIFFERENT bytes");
      if (!same) rc = 1;
    }
    if (ours.failed) rc = 1;
  }
  std::printf("load %s\n", bench::load().c_str());
  fs::remove_all(dir);
  return rc;
}
