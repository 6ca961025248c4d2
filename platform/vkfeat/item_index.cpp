// Item indexes of TAVO tables: building the sorted index file of an item
// and the cursors (1..32) that walk it in key order.
//
// Keyed indexes (MTCRE) are character-keyed index files kept in memory by
// their cursor and written anew on every change; their entries carry a
// number in the row field.
//
// Index file: 8 bytes "VKFIDX1" (0-terminated), then item type, key text
// width and entry count as 32-bit integers, then the entries in key order:
// key value (64-bit float), row number (32-bit), key text (width bytes).
// Numeric items are ordered by value, character items by their bytes; rows
// of equal keys stay in row order.
#include <algorithm>
#include <cstring>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vkbase/bitsets.h"
#include "vkbase/text.h"
#include "vkfeat/internal.h"
#include "vkfeat/table_internal.h"
#include "vkfeat/tables.h"

using namespace vkfeat_detail;

namespace {

constexpr char kMagic[8] = {'V', 'K', 'F', 'I', 'D', 'X', '1', '\0'};
constexpr int kBinaryTextWidth = 32;

struct Entry {
  double value = 0.0;
  int32_t row = 0;
  std::string text;
};

struct Cursor {
  int type = 0;
  int width = 0;
  std::vector<Entry> entries;
  size_t pos = 0;
  std::string file;  // a keyed index made by MTCRE, written on every change
};

std::array<std::unique_ptr<Cursor>, TAV_MAXCURSORS>& cursors() {
  static std::array<std::unique_ptr<Cursor>, TAV_MAXCURSORS> c;
  return c;
}

Cursor* cursor_of(int c) {
  if (c < 1 || c > TAV_MAXCURSORS) return nullptr;
  return cursors()[c - 1].get();
}

bool numeric(int type) { return type != TAV_CHAR; }

int text_width(const tavitm& def) {
  return def.type == TAV_BIN || def.type == TAV_FLOAT ? kBinaryTextWidth : def.width;
}

bool before(const Entry& a, const Entry& b, int type) {
  if (numeric(type)) {
    if (a.value != b.value) return a.value < b.value;
  } else if (int c = a.text.compare(b.text); c != 0) {
    return c < 0;
  }
  return a.row < b.row;
}

}  // namespace

void TAVORD(const int& table, const tavitm& def, int& n) {
  Table* t = table_of(table);
  n = t && def.number >= 1 && def.number <= static_cast<int>(t->def.items.size()) ? def.number : 0;
}

void TAVXNM(const int& table, const int& n, char* file, int filelen) {
  Table* t = table_of(table);
  std::string name = t && n >= 1 ? (t->dir / ("x" + std::to_string(n) + ".idx")).string() : std::string();
  c2f77(name, file, filelen);
}

void TAVXXF(const int&, const char* file, int filelen, int& status) {
  std::error_code ec;
  std::string f = field(file, filelen);
  status = !f.empty() && fs::is_regular_file(f, ec) ? 1 : 0;
}

namespace {

bool write_index(const std::string& file, int type, int width, const std::vector<Entry>& entries) {
  std::vector<unsigned char> out(kMagic, kMagic + 8);
  put_i32(out, type);
  put_i32(out, width);
  put_i32(out, static_cast<int32_t>(entries.size()));
  for (const auto& e : entries) {
    put_f64(out, e.value);
    put_i32(out, e.row);
    out.insert(out.end(), e.text.begin(), e.text.end());
  }
  return write_all(file, out);
}

int free_cursor() {
  auto& tab = cursors();
  auto slot = std::find(tab.begin(), tab.end(), nullptr);
  return slot == tab.end() ? 0 : static_cast<int>(slot - tab.begin()) + 1;
}

// A key as the index holds it: blank-padded or cut to the key width.
std::string key_text(const Cursor& c, const char* key, int keylen) {
  std::string k(static_cast<size_t>(c.width), ' ');
  if (key && keylen > 0) std::copy_n(key, std::min(static_cast<int>(strnlen(key, static_cast<size_t>(keylen))), c.width), k.begin());
  return k;
}

}  // namespace

void INXITM(const char* file, int filelen, const int& table, const tavitm& def, int& status) {
  Table* t = table_of(table);
  std::string f = field(file, filelen);
  if (!t || f.empty() || !item_valid(def, t->def.reclen)) {
    status = -1;
    return;
  }
  int width = text_width(def);
  std::vector<Entry> entries;
  entries.reserve(static_cast<size_t>(t->nrec));
  std::vector<char> row(static_cast<size_t>(t->def.reclen));
  std::vector<char> text(static_cast<size_t>(width));
  for (int r = 1; r <= t->nrec; ++r) {
    if (!table_read(*t, r, row.data())) {
      status = -1;
      return;
    }
    Entry e;
    int s = 0;
    TAVDEC(row.data(), t->def.reclen, def, e.value, text.data(), width, s);
    if (s == -2) e.value = 0.0;  // an unreadable number sorts as 0
    else if (s != 0) {
      status = -1;
      return;
    }
    e.row = r;
    e.text.assign(text.data(), text.size());
    entries.push_back(std::move(e));
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [&](const Entry& a, const Entry& b) { return before(a, b, def.type); });
  status = write_index(f, def.type, width, entries) ? 0 : -1;
}

void MTOPEN(const tavitm&, const char* file, int filelen, const int&, int& cursor, int& status) {
  cursor = 0;
  auto& tab = cursors();
  auto slot = std::find(tab.begin(), tab.end(), nullptr);
  if (slot == tab.end()) {
    status = -1;
    return;
  }
  std::vector<unsigned char> data;
  if (!read_all(field(file, filelen), data) || data.size() < 20 || std::memcmp(data.data(), kMagic, 8) != 0) {
    status = -2;
    return;
  }
  auto c = std::make_unique<Cursor>();
  c->type = get_i32(data.data() + 8);
  c->width = get_i32(data.data() + 12);
  int32_t n = get_i32(data.data() + 16);
  if (c->width < 1 || c->width > TAV_MAXREC || n < 0 ||
      data.size() != 20 + static_cast<size_t>(n) * (12 + static_cast<size_t>(c->width))) {
    status = -2;
    return;
  }
  const unsigned char* p = data.data() + 20;
  for (int32_t i = 0; i < n; ++i) {
    Entry e;
    e.value = get_f64(p);
    e.row = get_i32(p + 8);
    e.text.assign(reinterpret_cast<const char*>(p + 12), static_cast<size_t>(c->width));
    p += 12 + c->width;
    c->entries.push_back(std::move(e));
  }
  *slot = std::move(c);
  cursor = static_cast<int>(slot - tab.begin()) + 1;
  status = 0;
}

void MTTOP(const int& cursor) {
  if (Cursor* c = cursor_of(cursor)) c->pos = 0;
}

void MTSEEK(const int& cursor, const double& value, const char* text, int textlen, const int&, int& status) {
  Cursor* c = cursor_of(cursor);
  if (!c) {
    status = -1;
    return;
  }
  Entry key;
  key.value = value;
  key.row = 0;
  key.text.assign(static_cast<size_t>(c->width), ' ');
  if (text && textlen > 0)
    std::copy_n(text, std::min(textlen, c->width), key.text.begin());
  auto it = std::lower_bound(c->entries.begin(), c->entries.end(), key,
                             [&](const Entry& a, const Entry& b) { return before(a, b, c->type); });
  c->pos = static_cast<size_t>(it - c->entries.begin());
  bool found = it != c->entries.end() &&
               (numeric(c->type) ? it->value == key.value : it->text == key.text);
  status = found ? 0 : -1;
}

void MTNEXT(const int& cursor, double& value, char* text, int textlen, int& rec, int& status) {
  Cursor* c = cursor_of(cursor);
  if (!c || c->pos >= c->entries.size()) {
    status = -2;
    return;
  }
  const Entry& e = c->entries[c->pos++];
  value = e.value;
  rec = e.row;
  if (text && textlen > 0) c2f77(e.text, text, textlen);
  status = 0;
}

void MTRMAP(const int& cursor, const double& value, const char* text, int textlen, const int& relation,
            int& bitmap, int& count, int& status) {
  count = 0;
  Cursor* c = cursor_of(cursor);
  if (!c || relation < 1 || relation == 2 || relation > 6) {
    status = -1;
    return;
  }
  if (bitmap <= 0) {
    BITCRE(bitmap, status);
    if (status != 0) return;
  }
  std::string k = key_text(*c, text, textlen);
  for (const Entry& e : c->entries) {
    int cmp = numeric(c->type) ? (e.value < value ? -1 : e.value > value ? 1 : 0) : e.text.compare(k);
    bool hit = relation == 1 ? cmp == 0 : relation == 3 ? cmp >= 0 : relation == 4 ? cmp <= 0
             : relation == 5 ? cmp > 0 : cmp < 0;
    if (hit && e.row >= 1 && !BITGET(bitmap, e.row)) {
      BITSET(bitmap, e.row, 1);
      ++count;
    }
  }
  status = 0;
}

void MTCLS(const int& cursor) {
  if (cursor_of(cursor)) cursors()[cursor - 1].reset();
}

void MTCRE(const char* file, int filelen, const int& keywidth, int& cursor, int& status) {
  cursor = 0;
  std::string f = field(file, filelen);
  int slot = free_cursor();
  if (f.empty() || keywidth < 1 || keywidth > TAV_MAXREC || slot == 0 || !write_index(f, TAV_CHAR, keywidth, {})) {
    status = -1;
    return;
  }
  auto c = std::make_unique<Cursor>();
  c->type = TAV_CHAR;
  c->width = keywidth;
  c->file = f;
  cursors()[static_cast<size_t>(slot) - 1] = std::move(c);
  cursor = slot;
  status = 0;
}

void MTADD(const int& cursor, const char* key, int keylen, const int& value, int& status) {
  Cursor* c = cursor_of(cursor);
  if (!c || c->file.empty()) {
    status = -1;
    return;
  }
  Entry e;
  e.text = key_text(*c, key, keylen);
  e.row = value;
  auto at = std::upper_bound(c->entries.begin(), c->entries.end(), e,
                             [&](const Entry& a, const Entry& b) { return before(a, b, c->type); });
  c->entries.insert(at, e);
  c->pos = 0;
  status = write_index(c->file, c->type, c->width, c->entries) ? 0 : -1;
}

void MTDEL(const int& cursor, const char* key, int keylen, const int& value, int& status) {
  Cursor* c = cursor_of(cursor);
  if (!c || c->file.empty()) {
    status = -1;
    return;
  }
  std::string k = key_text(*c, key, keylen);
  auto it = std::find_if(c->entries.begin(), c->entries.end(),
                         [&](const Entry& e) { return e.text == k && e.row == value; });
  if (it == c->entries.end()) {
    status = -1;
    return;
  }
  c->entries.erase(it);
  c->pos = 0;
  status = write_index(c->file, c->type, c->width, c->entries) ? 0 : -1;
}

void MTMAP(const int& cursor, const char* key, int keylen, int& bitmap, int& count, int& status) {
  bitmap = 0;
  count = 0;
  Cursor* c = cursor_of(cursor);
  if (!c) {
    status = -1;
    return;
  }
  BITCRE(bitmap, status);
  if (status != 0) return;
  std::string k = key_text(*c, key, keylen);
  for (const Entry& e : c->entries)
    if (e.text == k && e.row >= 1 && !BITGET(bitmap, e.row)) {
      BITSET(bitmap, e.row, 1);
      ++count;
    }
  status = 0;
}
