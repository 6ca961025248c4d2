// Coverage queries and helpers for feature drawing.
#include "vkfeat/drawing_services.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "vkbase/lines.h"
#include "vkbase/text.h"
#include "vkfeat/coverage.h"
#include "vkfeat/feature_names.h"
#include "vkfeat/internal.h"
#include "vkfeat/offset_lines.h"
#include "vkfeat/polygons.h"
#include "vkfeat/table_services.h"
#include "vkfeat/tables.h"

using namespace vkfeat_detail;

// PALEXI folds every failed open into 0, so a missing coverage and one without polygons look the
// same to the caller. The handle is given back before the count is judged.
void PALEXI(const char* cover, int length, int& exists) {
  int file = 0, status = 0, n = 0;
  PALOPN(file, cover, length, 1, 1, status);
  exists = 0;
  if (status != 0) return;
  PALREC(file, n);
  PALCLS(file);
  exists = n > 0 ? 1 : 0;
}

// The answer comes from opening the table and closing it again at once, so no handle stays in use.
// A table that is there but cannot be opened counts as absent.
void TAVEAT(const char* cover, int length, const int& cls, int& exists) {
  int table = 0, status = 0;
  TAVOAT(table, cover, length, cls, " ", 1, 1, status);
  exists = status == 0 ? 1 : 0;
  if (status == 0) TAVCLS(table);
}

void FATITM(const char* cover, int length, const int&, const int& kind, char* item, int itemlen) {
  char dir[128], owner[8], prefix[32];
  TAVARC(cover, length, dir, 128, owner, 8, prefix, 32);
  // The prefix is handled as a fixed field of 32 characters, so its padding must go before the
  // suffix is joined on: "ROADS" followed by blanks gives "ROADS-ID" for kind 2.
  const std::string p = trim(std::string_view(prefix, 32));
  c2f77(kind == 1 ? p + "#" : kind == 2 ? p + "-ID" : std::string(), item, itemlen);
}

void RXPPRL(const char* cover, int length, const char* subclass, int sublen, int& status) {
  int exists = 0;
  CFCEXI(cover, length, 11, subclass, sublen, exists);
  // A result of 0 or below is already the status the caller expects, so it is passed on as it is.
  if (exists <= 0) {
    status = exists;
    return;
  }
  char name[256];
  FNAME(cover, length, subclass, sublen, name, 256, 90);
  int file = 0, st = 0;
  PALOPN(file, name, 256, 1, 3, st);
  if (st == 0) PALCLS(file);
  // Whatever the reason, a polygon file that does not open gives 1, not an error.
  status = st == 0 ? 2 : 1;
}

void TOLGET(const char* cover, int length, const int& kind, double& tolerance, int& status) {
  const std::string c = field(cover, length);
  tolerance = 0.0;
  status = -1;
  if (!coverage_exists(c)) return;
  status = 0;
  std::vector<unsigned char> data;
  // A coverage without a readable covinfo still succeeds, with the tolerance left at 0.0.
  if (!read_all(fs::path(c) / "covinfo", data)) return;
  std::istringstream in(std::string(data.begin(), data.end()));
  std::string word;
  for (std::string line; std::getline(in, line);) {
    std::istringstream l(line);
    int k = 0;
    double v = 0;
    // The search does not stop at a match, so the last good line of the kind wins: "tolerance 2
    // 0.5" followed by "tolerance 2 0.8" gives 0.8 for kind 2. A line whose value is missing or
    // not finite leaves the earlier result in place.
    if (l >> word && word == "tolerance" && l >> k >> v && k == kind && std::isfinite(v)) tolerance = v;
  }
}

namespace {

struct Column {
  std::string name;
  tavitm def;
};

// The listed items of a table: those named (blank = all), or false when an
// item is unknown or the table is not open.
bool columns(const int& table, const char* items, int ilen, std::vector<Column>& out) {
  int nitems = 0, reclen = 0;
  TAVFTI(table, nitems, reclen);
  // A record length of 0 or less is taken to mean that the table is not open.
  if (reclen <= 0) return false;
  std::istringstream names(f772c(items, ilen));
  std::vector<std::string> wanted;
  for (std::string w; names >> w;) wanted.push_back(upper(w));
  for (int n = 1; n <= nitems; ++n) {
    char name[TAV_ITEMLEN];
    tavitm def;
    int st = 0;
    IRDITM(table, n, name, TAV_ITEMLEN, def, st);
    if (st != 0) return false;
    const std::string nm = trim(std::string_view(name, TAV_ITEMLEN));
    // With no names given, the columns come out in the table's own item order.
    if (wanted.empty()) out.push_back({nm, def});
  }
  // Named items keep the order in which the caller listed them, and a name given twice makes two
  // columns.
  for (const std::string& w : wanted) {
    tavitm def;
    int found = 0;
    TAVEXI(table, w.data(), static_cast<int>(w.size()), def, found);
    if (!found) return false;
    out.push_back({w, def});
  }
  return true;
}

// A right-aligned column: the item's output width or its name's length,
// whichever is wider, cut to `width` when that is above 0.
std::string cell(const std::string& text, const Column& c, int width) {
  // For output width 4 and the name "ROADS-ID", w is 8; a width of 6 cuts it to 6, and the text
  // "12" then gets four blanks in front. Header and records both go through here, which keeps
  // their columns aligned.
  size_t w = std::max(static_cast<size_t>(std::max(c.def.outwidth, 1)), c.name.size());
  if (width > 0) w = std::min(w, static_cast<size_t>(width));
  // Cutting the text to w first keeps the unsigned difference below from wrapping round; a longer
  // text loses its right end.
  const std::string t = text.substr(0, w);
  return std::string(w - t.size(), ' ') + t;
}

int emit(const std::string& line) { return P23WRT(line.data(), static_cast<int>(line.size())); }

}  // namespace

void TAVHDR(const int& table, const char* items, int ilen, const int& width, const int& numbered, int& status) {
  std::vector<Column> cols;
  status = -1;
  if (!columns(table, items, ilen, cols)) return;
  // The heading is 8 characters wide, the same as the padded record number in TAVDSP.
  std::string line = numbered ? "  Record" : "";
  for (const Column& c : cols) line += ' ' + cell(c.name, c, width);
  emit(line);
  status = 0;
}

int TAVDSP(const int& table, const int& rec, const char* items, int ilen, const int& width, const int& numbered) {
  std::vector<Column> cols;
  if (!columns(table, items, ilen, cols)) return -1;
  std::vector<char> row(TAV_MAXREC);
  int st = 0;
  TAVGET(table, rec, row.data(), st);
  if (st != 0) return -1;
  int nitems = 0, reclen = 0;
  TAVFTI(table, nitems, reclen);
  std::string line;
  if (numbered) {
    const std::string r = std::to_string(rec);
    // A number of more than 8 digits is not cut; it pushes the rest of the line to the right.
    line = std::string(r.size() < 8 ? 8 - r.size() : 0, ' ') + r;
  }
  for (const Column& c : cols) {
    double v = 0;
    char text[TAV_MAXREC];
    TAVDEC(row.data(), reclen, c.def, v, text, TAV_MAXREC, st);
    // The larger of the two widths is read from the decoded text, but never more than the buffer
    // holds.
    const int w = std::max(c.def.outwidth, std::max(c.def.width, 1));
    // A value that cannot be decoded shows as "?" and the rest of the record is still listed.
    std::string t = st == 0 ? trim(std::string_view(text, static_cast<size_t>(std::min(w, TAV_MAXREC)))) : "?";
    line += ' ' + cell(t, c, width);
  }
  return emit(line) ? 1 : 0;
}

void OFFLIN(const double* xy, const int& n, const double& distance, const double& epsilon,
            const double& tolerance, double* out, int& nout, int& status) {
  // Drop points closer than epsilon to the one kept before them: the offset
  // of a zero-length segment has no direction.
  std::vector<double> pts;
  for (int i = 0; i < n; ++i) {
    const double x = xy[2 * i], y = xy[2 * i + 1];
    // The distance is measured from the last kept point, not the last input point, so short steps
    // add up: with epsilon 1 and x at 0, 0.6 and 1.2, the second point goes and the third stays.
    // An epsilon of 0 still drops exact repeats.
    if (!pts.empty() && std::hypot(x - pts[pts.size() - 2], y - pts.back()) <= epsilon) continue;
    pts.push_back(x), pts.push_back(y);
  }
  nout = 0;
  status = -1;
  const int m = static_cast<int>(pts.size() / 2);
  if (m < 2) return;
  std::vector<int> map(static_cast<size_t>(m));
  // A tolerance of 0 or less is replaced, so OFFGEN is handed a positive one.
  const double tol = tolerance > 0 ? tolerance : 1e-9;
  OFFGEN(m, pts.data(), 0.0, distance, tol, out, nout, map.data());
  status = 0;
}
