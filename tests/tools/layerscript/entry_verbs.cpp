// The layerscript operations that run through the routine-style entries:
// the shape cache, shade lines of a polygon, and the layer iterator.
#include "entry_verbs.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "layers/layer_entries.h"
#include "mapcomp/layout.h"
#include "mapcomp/slot_setup.h"
#include "mapslots/records.h"
#include "symbols/gap_structures.h"
#include "vkbase/feature_classes.h"
#include "vkbase/text.h"

namespace {
constexpr int kName = 128;
constexpr int kMaxPoints = 1000000;  // points one operation asks for at most

// The cursor the cache was filled from (kept for points and label), and
// the point count the cache holds.
int kept_cursor = -1;
int cached_count = 0;

// Left-justifies the text and fills it with blanks to exactly 128 characters plus the terminating
// null, so f needs 129 bytes. A longer name is cut to its first 128 characters.
void field(const std::string& s, char* f) { std::snprintf(f, kName + 1, "%-*s", kName, s.c_str()); }

// Resetting to -1 makes a second call do nothing, so the cursor is closed only once. The close
// status is dropped.
void close_kept() {
  if (kept_cursor >= 0) {
    int st = 0;
    LYRCLS(kept_cursor, st);
  }
  kept_cursor = -1;
}

// Open a layer and move to feature fid; the cursor, or -1 with rc set.
int open_at(const std::string& name, int fid, int& rc) {
  char f[kName + 1];
  field(name, f);
  int cursor = -1, feature = 0;
  LYROPN(f, kName, 0, nullptr, kName, cursor, rc);
  if (rc != 0) return -1;
  // Features are walked in order until the id matches. Any nonzero rc ends the walk, including the
  // one that stops it when fid is not there, and closing with a separate st keeps that rc for the
  // caller.
  LYRFST(cursor, feature, rc);
  while (rc == 0 && feature != fid) LYRNXT(cursor, feature, rc);
  if (rc != 0) {
    int st = 0;
    LYRCLS(cursor, st);
    return -1;
  }
  return cursor;
}

// The shade-line routines clip to the map's visible extent: one map that
// shows every test layer.
void map_ready() {
  static bool ready = false;
  if (ready) return;
  PGEINI();
  MAPINI();
  MAPEXT(-1e6, -1e6, 1e6, 1e6);
  ready = true;
}

void print_points(const double* xy, int n) {
  for (int i = 0; i < n; ++i) std::printf("%.12g %.12g\n", xy[2 * i], xy[2 * i + 1]);
  std::fflush(stdout);
}
std::string dash(const std::string& w) { return w == "-" ? std::string() : w; }
}  // namespace

// Returns false only for an operation it does not know. Malformed words return true with error
// set, and a failing routine returns true with its status in rc.
bool entry_verb(const std::string& op, std::istringstream& words, std::string& error, int& rc) {
  // Results go out through printf, so text already waiting in cout is flushed first to keep the
  // output in order.
  std::cout.flush();
  if (op == "cache") {
    std::string name;
    int fid = 0, capacity = 0;
    double tolerance = 0;
    if (!(words >> name >> fid >> capacity >> tolerance) || capacity < 0 || capacity > kMaxPoints) {
      error = "expected cache NAME FID CAPACITY TOLERANCE";
      return true;
    }
    // The old cursor and count go before the open, so after a failed open "points" and "label"
    // have no kept cursor behind them.
    close_kept();
    cached_count = 0;
    kept_cursor = open_at(name, fid, rc);
    if (rc != 0) return true;
    // The two extra doubles keep the buffer non-empty when capacity is 0.
    std::vector<double> xy(2 * static_cast<size_t>(capacity) + 2);
    double box[4];
    int type = 0, ring = 0, count = 0;
    map_ready();
    LYRSHP(kept_cursor, capacity, type, tolerance, box, ring, count, xy.data(), rc);
    if (rc != 0) return true;
    cached_count = count;
    std::printf("%d %d %d\n", type, count, ring);
    // The count may exceed the capacity: with capacity 10 and count 25, ten points are printed
    // here, and cached_count stays 25 for later "points" calls.
    print_points(xy.data(), std::min(capacity, count));
  } else if (op == "points") {
    int n = 0, first = 0;
    if (!(words >> n >> first) || n < 0 || n > kMaxPoints) {
      error = "expected points N FIRST";
      return true;
    }
    std::vector<double> xy(2 * static_cast<size_t>(n) + 2);
    LYRPTS(n, first, xy.data(), rc);
    // FIRST counts from 1: with 25 cached points, N 10 and FIRST 21, min(10, 5) prints the last
    // five.
    if (rc == 0) print_points(xy.data(), std::min(n, cached_count - first + 1));
  } else if (op == "label") {
    double x = 0, y = 0;
    map_ready();
    LYRLAB(x, y, rc);
    if (rc == 0) print_points(std::vector<double>{x, y}.data(), 1);
  } else if (op == "close") {
    close_kept();
  } else if (op == "shade") {
    std::string name;
    int fid = 0;
    double width = 0, sep = 0, angle = 0, offset = 0;
    float limit = 0;
    if (!(words >> name >> fid >> width >> sep >> angle >> offset >> limit)) {
      error = "expected shade NAME FID WIDTH SEP ANGLE OFFSET LIMIT";
      return true;
    }
    const int cursor = open_at(name, fid, rc);
    if (rc != 0) return true;
    map_ready();
    double first = 0;
    LGPSTA(cursor, width, sep, angle, offset, limit, first, rc);
    if (rc == 0) {
      std::printf("start %.12g %d %.12g\n", first, gapcmn().strokes, gapcmn().step);
      int st = 0;
      for (;;) {
        double x1 = 0, x2 = 0, y = 0;
        LGPNXT(cursor, x1, x2, y, st);
        if (st != 0) break;
        std::printf("%.12g %.12g %.12g\n", x1, x2, y);
      }
      std::fflush(stdout);
    }
    int st = 0;
    // This cursor is separate from kept_cursor, so shading leaves that one open. It is closed even
    // when LGPSTA fails.
    LYRCLS(cursor, st);
  } else if (op == "layers") {
    std::string cls, key;
    if (!(words >> cls >> key)) {
      error = "expected layers CLASS KEYWORD";
      return true;
    }
    // A "-" becomes an empty string, which field() turns into all blanks.
    cls = dash(cls), key = dash(key);
    char c[kName + 1], k[kName + 1], name[kName + 1];
    field(cls, c), field(key, k);
    // Pass 0 is used for the first call and 1 for each later one; only a nonzero rc ends the loop,
    // and the caller receives it.
    for (int pass = 0;; pass = 1) {
      LYRSEL(pass, c, kName, k, kName, name, kName, rc);
      if (rc != 0) break;
      std::printf("%s\n", f772c(name, kName).c_str());
    }
    std::fflush(stdout);
  } else {
    return false;
  }
  return true;
}

// Tells whether the class word is "-" or names a known class. One leading dash is skipped before
// the lookup, so "-X" is looked up as "X"; the operation word is read but not checked.
bool class_listing(const std::string& line) {
  std::istringstream in(line);
  std::string op, cls, key;
  if (!(in >> op >> cls >> key)) return false;
  if (cls == "-") return true;
  int code = 0;
  char subclass[kName];
  fc2codC(cls[0] == '-' ? cls.c_str() + 1 : cls.c_str(), code, subclass, kName);
  return code > 0;
}

void entry_verbs_end() { close_kept(); }
