// Selection of a table's records by the values of a key item among the
// selected records of another table.
#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "vkbase/bitsets.h"
#include "vkfeat/table_services.h"
#include "vkfeat/tables.h"

namespace {

// Types other than TAV_CHAR and TAV_DATE count as numeric, so dates are matched by their text.
bool numeric(const tavitm& def) { return def.type != TAV_CHAR && def.type != TAV_DATE; }

std::string trimmed(const char* text, int length) {
  // Blanks go from both ends, so keys from items of different widths can match; an all-blank text
  // becomes empty.
  int n = length;
  while (n > 0 && text[n - 1] == ' ') --n;
  int b = 0;
  while (b < n && text[b] == ' ') ++b;
  return std::string(text + b, n - b);
}

// One row's key: its value for numeric comparison, its text otherwise.
bool read_key(int table, int rec, const tavitm& def, bool by_value, std::vector<char>& row, double& value,
              std::string& text) {
  int st = 0;
  TAVGET(table, rec, row.data(), st);
  if (st != 0) return false;
  char buf[TAV_MAXREC];
  TAVDEC(row.data(), static_cast<int>(row.size()), def, value, buf, TAV_MAXREC, st);
  if (st != 0) return false;
  // A width of 0 or less, or one above TAV_MAXREC, takes the whole buffer, so the read never
  // passes the end of buf.
  if (!by_value) text = trimmed(buf, std::min(def.width > 0 ? def.width : TAV_MAXREC, TAV_MAXREC));
  return true;
}

}  // namespace

void TAVKEY(const int& table, const int& count, const tavitm& def, const int& keytable, const int& keycount,
            const tavitm& keydef, const int& opcode, const int& bits, const int& keybits, int& status) {
  status = -1;
  if (opcode != 1 && opcode != 2 && opcode != 4) return;
  // If either item is not numeric, both sides are compared by their decoded text.
  const bool by_value = numeric(def) && numeric(keydef);
  std::vector<char> row(TAV_MAXREC, ' ');
  std::set<double> values;
  std::set<std::string> texts;
  // The key set is complete before the first bit of the other table changes.
  for (int k = BITNXT(keybits, 1); k >= 1 && k <= keycount; k = BITNXT(keybits, k + 1)) {
    double value = 0;
    std::string text;
    if (!read_key(keytable, k, keydef, by_value, row, value, text)) return;
    if (by_value)
      values.insert(value);
    else
      texts.insert(text);
  }
  for (int f = 1; f <= count; ++f) {
    const int was = BITGET(bits, f);
    // Opcode 1 can only add records and opcodes 2 and 4 can only drop them, so rows whose bit
    // could not change are not read.
    if ((opcode == 1 && was) || (opcode != 1 && !was)) continue;
    double value = 0;
    std::string text;
    if (!read_key(table, f, def, by_value, row, value, text)) return;
    const bool member = by_value ? values.count(value) > 0 : texts.count(text) > 0;
    // With keys 3 and 7, a selected record holding 5 is dropped by opcode 2 and kept by opcode 4;
    // one holding 7 is kept by 2 and dropped by 4. With no keys, opcode 2 clears the whole
    // selection.
    if (opcode == 1 && member) BITSET(bits, f, 1);
    if (opcode == 2 && !member) BITSET(bits, f, 0);
    if (opcode == 4 && member) BITSET(bits, f, 0);
  }
  status = 0;
}
