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
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vkbase/bitsets.h"
#include "vkbase/run_outputs.h"
#include "vkbase/sort.h"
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

// Entries read from an index file opened by MTOPEN stay in the file and are
// read a block at a time, the first key of every block kept to find the
// block of a key; a keyed index (MTCRE) keeps its entries in memory.
struct Cursor {
  static constexpr size_t kBlock = 256;  // entries a block

  int type = 0;
  int width = 0;
  std::vector<Entry> entries;
  size_t pos = 0;
  std::string file;  // a keyed index made by MTCRE, written on every change
  std::unique_ptr<FILE, FileCloser> in;  // the index file opened by MTOPEN
  size_t count = 0;                      // its entries
  std::vector<Entry> firsts;             // the first entry of each block
  bool failed = false;                   // a read of the file failed

  size_t size() const { return in ? count : entries.size(); }
  size_t entry_bytes() const { return 12 + static_cast<size_t>(width); }

  // Entry i (i < size()); an unreadable block yields a blank key.
  const Entry& at(size_t i) {
    if (!in) return entries[i];
    if (i < block_first || i >= block_first + block_count) fill(i / kBlock);
    if (i < block_first || i >= block_first + block_count) {
      scratch = Entry{};
      scratch.text.assign(static_cast<size_t>(width), ' ');
      return scratch;
    }
    decode(block.data() + (i - block_first) * entry_bytes(), scratch);
    return scratch;
  }

  void decode(const unsigned char* p, Entry& e) const {
    e.value = get_f64(p);
    e.row = get_i32(p + 8);
    e.text.assign(reinterpret_cast<const char*>(p + 12), static_cast<size_t>(width));
  }

  // Read block b into memory.
  bool fill(size_t b) {
    block_first = b * kBlock;
    block_count = 0;
    size_t n = std::min(kBlock, count - block_first);
    block.resize(n * entry_bytes());
    const off_t at = static_cast<off_t>(20 + block_first * entry_bytes());
    if (pread(fileno(in.get()), block.data(), block.size(), at) != static_cast<ssize_t>(block.size())) {
      failed = true;
      return false;
    }
    block_count = n;
    return true;
  }

 private:
  std::vector<unsigned char> block;  // entries block_first.. in file form
  size_t block_first = 0, block_count = 0;
  Entry scratch;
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

namespace {

// An index entry as a sort record of 32-bit words: key value, row, then the
// key text padded to whole words.
struct IndexSort {
  Table* table = nullptr;
  tavitm def;
  int width = 0;
  int words = 0;
  int next_row = 1;
  bool failed = false;
  FILE* out = nullptr;
  std::vector<char> row, text;
  std::vector<unsigned char> entry;
};
IndexSort* index_sort = nullptr;

constexpr int kSortRecords = 1 << 15;  // records sorted in memory per run

void index_input(int&, int32_t* record, int& end) {
  IndexSort& x = *index_sort;
  end = 0;
  if (x.failed || x.next_row > x.table->nrec) {
    end = 1;
    return;
  }
  int r = x.next_row++;
  if (!table_read(*x.table, r, x.row.data())) {
    x.failed = true;
    end = 1;
    return;
  }
  double value = 0.0;
  int s = 0;
  TAVDEC(x.row.data(), x.table->def.reclen, x.def, value, x.text.data(), x.width, s);
  if (s == -2) value = 0.0;  // an unreadable number sorts as 0
  else if (s != 0) {
    x.failed = true;
    end = 1;
    return;
  }
  std::memset(record, 0, static_cast<size_t>(x.words) * 4);
  std::memcpy(record, &value, 8);
  record[2] = r;
  std::memcpy(record + 3, x.text.data(), static_cast<size_t>(x.width));
}

int index_compare(const int32_t* a, const int32_t* b) {
  const IndexSort& x = *index_sort;
  if (numeric(x.def.type)) {
    double va, vb;
    std::memcpy(&va, a, 8);
    std::memcpy(&vb, b, 8);
    if (va != vb) return va < vb ? -1 : 1;
  } else if (int c = std::memcmp(a + 3, b + 3, static_cast<size_t>(x.width)); c != 0) {
    return c < 0 ? -1 : 1;
  }
  return a[2] < b[2] ? -1 : a[2] > b[2] ? 1 : 0;
}

void index_output(int&, int32_t* record) {
  IndexSort& x = *index_sort;
  if (x.failed) return;
  double value;
  std::memcpy(&value, record, 8);
  x.entry.clear();
  put_f64(x.entry, value);
  put_i32(x.entry, record[2]);
  const auto* text = reinterpret_cast<const unsigned char*>(record + 3);
  x.entry.insert(x.entry.end(), text, text + x.width);
  if (std::fwrite(x.entry.data(), 1, x.entry.size(), x.out) != x.entry.size()) x.failed = true, note_write_error();
}

}  // namespace

void INXITM(const char* file, int filelen, const int& table, const tavitm& def, int& status) {
  Table* t = table_of(table);
  std::string f = field(file, filelen);
  if (!t || f.empty() || !item_valid(def, t->def.reclen)) {
    status = -1;
    return;
  }
  // Keys are sorted in runs merged from scratch files, the entries written
  // to a temporary file as they leave the sort, which then takes the index's
  // name; a failure leaves no index behind.
  IndexSort x;
  x.table = t;
  x.def = def;
  x.width = text_width(def);
  x.words = 3 + (x.width + 3) / 4;
  x.row.resize(static_cast<size_t>(t->def.reclen));
  x.text.resize(static_cast<size_t>(x.width));
  // Written under a new name beside the index that no one can guess or
  // plant a link at; it takes the index's name when whole.
  std::string tmp;
  std::unique_ptr<FILE, FileCloser> out(output_open(f, tmp, "wb"));
  if (!out) {
    status = -1;
    return;
  }
  x.out = out.get();
  std::vector<unsigned char> head(kMagic, kMagic + 8);
  put_i32(head, def.type);
  put_i32(head, x.width);
  put_i32(head, t->nrec);
  x.failed = std::fwrite(head.data(), 1, head.size(), x.out) != head.size();
  const int m = std::max(2, std::min(kSortRecords, t->nrec));
  std::vector<int32_t> pointers(static_cast<size_t>(m)), records(static_cast<size_t>(m) * x.words),
      buf1(static_cast<size_t>(x.words)), buf2(static_cast<size_t>(x.words));
  int32_t work[2] = {0, 0};
  index_sort = &x;
  if (!x.failed)
    SRTFIL(x.words, m, pointers.data(), records.data(), buf1.data(), buf2.data(), index_input, index_compare,
           index_output, work);
  index_sort = nullptr;
  bool ok = !x.failed && work[0] == 0 && work[1] == t->nrec && std::fclose(out.release()) == 0;
  if (!ok || !output_commit(tmp)) {
    out.reset();
    output_abandon(tmp);
    status = -1;
    return;
  }
  status = 0;
}

void MTOPEN(const tavitm&, const char* file, int filelen, const int&, int& cursor, int& status) {
  cursor = 0;
  auto& tab = cursors();
  auto slot = std::find(tab.begin(), tab.end(), nullptr);
  if (slot == tab.end()) {
    status = -1;
    return;
  }
  auto c = std::make_unique<Cursor>();
  std::error_code ec;
  std::string f = field(file, filelen);
  c->in.reset(fs::is_regular_file(f, ec) ? std::fopen(f.c_str(), "rb") : nullptr);
  unsigned char head[20];
  if (!c->in || std::fread(head, 1, 20, c->in.get()) != 20 || std::memcmp(head, kMagic, 8) != 0) {
    status = -2;
    return;
  }
  c->type = get_i32(head + 8);
  c->width = get_i32(head + 12);
  int32_t n = get_i32(head + 16);
  struct stat st {};
  if (c->width < 1 || c->width > TAV_MAXREC || n < 0 || fstat(fileno(c->in.get()), &st) != 0 ||
      static_cast<uintmax_t>(st.st_size) != 20 + static_cast<uintmax_t>(n) * c->entry_bytes()) {
    status = -2;
    return;
  }
  c->count = static_cast<size_t>(n);
  for (size_t b = 0; b * Cursor::kBlock < c->count; ++b) {
    if (!c->fill(b)) {
      status = -2;
      return;
    }
    c->firsts.push_back(c->at(b * Cursor::kBlock));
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
  size_t lo = 0, hi = c->size();
  if (c->in) {
    // Only the block whose first key is the last one before the key can
    // hold the first entry not before it.
    auto b = std::lower_bound(c->firsts.begin(), c->firsts.end(), key,
                              [&](const Entry& a, const Entry& k) { return before(a, k, c->type); });
    if (b != c->firsts.begin()) {
      size_t block = static_cast<size_t>(b - c->firsts.begin()) - 1;
      lo = block * Cursor::kBlock + 1;
      hi = std::min(hi, lo - 1 + Cursor::kBlock);
    } else {
      hi = 0;
    }
  }
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    if (before(c->at(mid), key, c->type)) lo = mid + 1;
    else hi = mid;
  }
  c->pos = lo;
  bool found = false;
  if (lo < c->size()) {
    const Entry& e = c->at(lo);
    found = numeric(c->type) ? e.value == key.value : e.text == key.text;
  }
  status = found && !c->failed ? 0 : -1;
}

void MTNEXT(const int& cursor, double& value, char* text, int textlen, int& rec, int& status) {
  Cursor* c = cursor_of(cursor);
  if (!c || c->pos >= c->size()) {
    status = -2;
    return;
  }
  const Entry& e = c->at(c->pos++);
  if (c->failed) {
    status = -1;
    return;
  }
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
  for (size_t i = 0; i < c->size(); ++i) {
    const Entry& e = c->at(i);
    int cmp = numeric(c->type) ? (e.value < value ? -1 : e.value > value ? 1 : 0) : e.text.compare(k);
    bool hit = relation == 1 ? cmp == 0 : relation == 3 ? cmp >= 0 : relation == 4 ? cmp <= 0
             : relation == 5 ? cmp > 0 : cmp < 0;
    if (hit && e.row >= 1 && !BITGET(bitmap, e.row)) {
      BITSET(bitmap, e.row, 1);
      ++count;
    }
  }
  status = c->failed ? -1 : 0;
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
  for (size_t i = 0; i < c->size(); ++i)
    if (const Entry& e = c->at(i); e.text == k && e.row >= 1 && !BITGET(bitmap, e.row)) {
      BITSET(bitmap, e.row, 1);
      ++count;
    }
  status = c->failed ? -1 : 0;
}
