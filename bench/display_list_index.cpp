// Puts features with random boxes into one display list, then asks 10 000
// display-window queries each covering about 1% of the area, and prints
// features per second for both phases, next to SQLite's R*Tree doing the
// same inserts and overlap queries.
//   display_list_index [--count N] [--queries Q]   (200 000 and 10 000 by default)
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "display/lists/display_list.h"

using clock_type = std::chrono::steady_clock;
using display::QBox;

namespace {

constexpr int kSide = 100000;  // the capture area is kSide x kSide units
constexpr int kQuerySide = 10000;  // 1% of the area

double seconds_since(clock_type::time_point t) {
  return std::chrono::duration<double>(clock_type::now() - t).count();
}

// The query rate divides the features found, not the queries asked, by the time. With the defaults
// each window holds about 2000 of the 200 000 features, so 10 000 queries give about 20 million
// hits to divide.
void report(const char* who, long features, double insert_s, long found, double query_s) {
  std::printf("%-12s insert %10.0f features/s   query %10.0f features/s (%ld found)\n", who,
              static_cast<double>(features) / insert_s, static_cast<double>(found) / query_s, found);
}

// False when the database does not open or the module is absent. main ignores the result, so the
// display list's own figures stand without the peer.
bool sqlite_run(const std::vector<QBox>& boxes, const std::vector<QBox>& queries) {
  sqlite3* db = nullptr;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) return false;
  char* error = nullptr;
  if (sqlite3_exec(db, "CREATE VIRTUAL TABLE rt USING rtree(id, minx, maxx, miny, maxy)", nullptr,
                   nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "display_list_index: no R*Tree in this SQLite: %s\n", error ? error : "");
    // SQLite allocated the message, so it goes back through sqlite3_free, and only after it has
    // been printed.
    sqlite3_free(error);
    sqlite3_close(db);
    return false;
  }
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO rt VALUES (?, ?, ?, ?, ?)", -1, &ins, nullptr);
  auto t = clock_type::now();
  // One transaction spans all the inserts; without it each insert would commit by itself and the
  // figure would mostly measure commits.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  for (size_t i = 0; i < boxes.size(); ++i) {
    const QBox& b = boxes[i];
    sqlite3_bind_int64(ins, 1, static_cast<sqlite3_int64>(i + 1));
    // The table takes both x limits and then both y limits, while main fills a QBox as y, x, y, x,
    // so the fields are bound by name. Coordinates stay below 2^24, so the tree's 32-bit floats
    // hold them exactly.
    sqlite3_bind_int(ins, 2, b.xmin);
    sqlite3_bind_int(ins, 3, b.xmax);
    sqlite3_bind_int(ins, 4, b.ymin);
    sqlite3_bind_int(ins, 5, b.ymax);
    sqlite3_step(ins);
    // A stepped statement must be reset before new values can be bound to it.
    sqlite3_reset(ins);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  const double insert_s = seconds_since(t);
  sqlite3_stmt* q = nullptr;
  // Two boxes overlap when each one's maximum reaches the other's minimum. Both ends are
  // inclusive, so boxes that only touch count as found.
  sqlite3_prepare_v2(db, "SELECT id FROM rt WHERE maxx >= ? AND minx <= ? AND maxy >= ? AND miny <= ?",
                     -1, &q, nullptr);
  long found = 0;
  t = clock_type::now();
  for (const QBox& b : queries) {
    sqlite3_bind_int(q, 1, b.xmin);
    sqlite3_bind_int(q, 2, b.xmax);
    sqlite3_bind_int(q, 3, b.ymin);
    sqlite3_bind_int(q, 4, b.ymax);
    while (sqlite3_step(q) == SQLITE_ROW) ++found;
    sqlite3_reset(q);
  }
  report("SQLite R*Tree", static_cast<long>(boxes.size()), insert_s, found, seconds_since(t));
  // Both statements are finalized first, because sqlite3_close refuses to close a connection that
  // still has statements.
  sqlite3_finalize(ins);
  sqlite3_finalize(q);
  sqlite3_close(db);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  long count = 200000, nqueries = 10000;
  for (int i = 1; i < argc; ++i) {
    // An option given last without its value fails this test and ends in the usage message.
    if (std::strcmp(argv[i], "--count") == 0 && i + 1 < argc)
      count = std::atol(argv[++i]);
    else if (std::strcmp(argv[i], "--queries") == 0 && i + 1 < argc)
      nqueries = std::atol(argv[++i]);
    else {
      std::fprintf(stderr, "usage: display_list_index [--count N] [--queries Q]\n");
      return 2;
    }
  }
  // atol gives 0 for text that is no number, so such values stop here too.
  if (count < 1 || nqueries < 1) return 2;
  // A fixed seed gives the same boxes and windows on each run, so figures from two runs compare
  // the same work.
  std::mt19937 rng(1);
  std::vector<QBox> boxes, queries;
  for (long i = 0; i < count; ++i) {
    const int y = static_cast<int>(rng() % kSide), x = static_cast<int>(rng() % kSide);
    // Heights and widths are 0 to 199 units, so some boxes are single points or lines.
    boxes.push_back(QBox{y, x, y + static_cast<int>(rng() % 200), x + static_cast<int>(rng() % 200)});
  }
  for (long i = 0; i < nqueries; ++i) {
    // The start is at most 89999, so the window's inclusive end is at most 89999 + 9999 = 99998,
    // inside the area.
    const int y = static_cast<int>(rng() % (kSide - kQuerySide)), x = static_cast<int>(rng() % (kSide - kQuerySide));
    queries.push_back(QBox{y, x, y + kQuerySide - 1, x + kQuerySide - 1});
  }
  // The margin of 200 takes in the boxes that start at the far edge: the largest coordinate is
  // 99999 + 199 = 100198.
  const QBox area{0, 0, kSide + 200, kSide + 200};
  auto list = display::CreateDisplayList(&area, 1);
  if (!list) return 1;
  auto t = clock_type::now();
  for (long i = 0; i < count; ++i) {
    // The entry is allocated inside the timed loop, so its cost is part of the display list's
    // insert figure.
    auto f = std::make_unique<display::gri_feature_entry>();
    f->recno = static_cast<std::int32_t>(i + 1);
    f->box = boxes[static_cast<size_t>(i)];
    if (!display::InsertFeature(list.get(), f)) return 1;
  }
  const double insert_s = seconds_since(t);
  long found = 0;
  t = clock_type::now();
  for (const QBox& q : queries) {
    if (!display::WindowQuery(list.get(), 1, &q)) return 1;
    // The hits for window 1 are read from window[0] before the next query is made for the same
    // window.
    found += static_cast<long>(list->window[0].tree.size());
  }
  report("display list", count, insert_s, found, seconds_since(t));
  sqlite_run(boxes, queries);
  display::FreeDisplayList(list);
  return 0;
}
