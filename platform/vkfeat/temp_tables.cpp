// Scratch table services: free names, sorting on an item, row removal.
#include "vkfeat/temp_tables.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <string>
#include <system_error>
#include <vector>

#include "vkbase/text.h"
#include "vkfeat/table_internal.h"
#include "vkfeat/tables.h"

using namespace vkfeat_detail;

namespace {

// Every row of an open table, one after the other.
bool read_rows(Table& t, std::vector<char>& rows) {
  size_t len = static_cast<size_t>(t.def.reclen);
  // Row r, counted from 1, lands at offset len * (r - 1): with reclen 80, row 3 starts at byte
  // 160.
  rows.assign(len * static_cast<size_t>(t.nrec), ' ');
  for (int r = 1; r <= t.nrec; ++r)
    if (!table_read(t, r, rows.data() + len * static_cast<size_t>(r - 1))) return false;
  return true;
}

// Replace the table's rows by `rows` (whole rows only).
bool write_rows(Table& t, const std::vector<char>& rows) {
  FILE* f = t.rows.get();
  rows_rewritten(t);
  // ftruncate works on the descriptor beneath the stdio buffer, so pending output is flushed
  // first. Truncating doesn't move the file position, hence the seek; without it the new rows
  // would start after a gap.
  if (std::fflush(f) != 0 || ftruncate(fileno(f), 0) != 0 || std::fseek(f, 0, SEEK_SET) != 0) return false;
  if (!rows.empty() && std::fwrite(rows.data(), 1, rows.size(), f) != rows.size()) return false;
  // The row count follows from the byte count, so an empty vector leaves a table of 0 rows.
  // writable_table has already ruled out a reclen of 0 as divisor.
  t.nrec = static_cast<int>(rows.size() / static_cast<size_t>(t.def.reclen));
  return std::fflush(f) == 0;
}

Table* writable_table(int table) {
  Table* t = table_of(table);
  return t && t->mode == 2 && t->def.reclen > 0 ? t : nullptr;
}

}  // namespace

void TAVTMP(const char* dir, int dirlen, const char*, int, char* name, int namelen, int& status) {
  status = -1;
  std::string d = f772c(dir, dirlen);
  std::error_code ec;
  if (d.empty() || !fs::is_directory(d, ec)) return;
  // Starting from the process id makes concurrent processes tend to try different names first.
  // Process 123456 begins at TMP23456, and the modulo wraps TMP99999 to TMP00000, so each number
  // is tried once.
  unsigned seed = static_cast<unsigned>(getpid()) % 100000u;
  for (unsigned k = 0; k < 100000u; ++k) {
    char n[16];
    std::snprintf(n, sizeof n, "TMP%05u", (seed + k) % 100000u);
    if (!fs::exists(table_dir(d, n), ec) && !ec) {
      c2f77(n, name, namelen);
      status = 0;
      return;
    }
  }
}

void TAVSRT(const int& table, const tavitm& def, int& status) {
  status = -1;
  Table* t = writable_table(table);
  // A nonzero result from item_within refuses the item before its position is used to index a row.
  if (!t || !item_within(def.start, def.width, t->def.reclen)) return;
  std::vector<char> rows;
  if (!read_rows(*t, rows)) return;
  size_t len = static_cast<size_t>(t->def.reclen);
  struct Key {
    double value;
    std::string text;
  };
  std::vector<Key> keys(static_cast<size_t>(t->nrec));
  for (size_t r = 0; r < keys.size(); ++r) {
    const char* row = rows.data() + r * len;
    if (def.type == TAV_CHAR) {
      // def.start counts from 1: start 5 and width 3 take bytes 4 to 6 of the row.
      keys[r].text.assign(row + def.start - 1, static_cast<size_t>(def.width));
    } else {
      int st = 0;
      char text[1];
      TAVDEC(row, t->def.reclen, def, keys[r].value, text, 0, st);
      // Leaving here is harmless to the table, as nothing is written until all keys are decoded.
      if (st != 0) return;
    }
  }
  // Row numbers are sorted instead of the rows, and each row is then copied once. Keys 3, 1, 3
  // give the order 1, 0, 2, the two equal keys staying in sequence.
  std::vector<size_t> order(keys.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return def.type == TAV_CHAR ? keys[a].text < keys[b].text : keys[a].value < keys[b].value;
  });
  std::vector<char> sorted(rows.size());
  for (size_t r = 0; r < order.size(); ++r)
    std::copy_n(rows.data() + order[r] * len, len, sorted.data() + r * len);
  if (write_rows(*t, sorted)) status = 0;
}

void TAVRMV(const int& table, const int& rec, int& status) {
  status = -1;
  Table* t = writable_table(table);
  if (!t || rec < 1 || rec > t->nrec) return;
  std::vector<char> rows;
  if (!read_rows(*t, rows)) return;
  size_t len = static_cast<size_t>(t->def.reclen);
  auto at = rows.begin() + static_cast<std::ptrdiff_t>(len * static_cast<size_t>(rec - 1));
  rows.erase(at, at + static_cast<std::ptrdiff_t>(len));
  if (write_rows(*t, rows)) status = 0;
}
