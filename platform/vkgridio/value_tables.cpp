// Value attribute tables of integer grids: one record per cell value with its
// cell count, plus the table's own items. Stored as the text file vat.txt:
//   VAT 1
//   ITEM <name> <width> <output width> <type> <decimals>   (one per item)
//   RECORD <value> <count>
//   = <text of the next own item>                          (one per own item)
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "vkgridio/grid_internal.h"
#include "vkgridio/gridio.h"

namespace {

// Keeps value attribute tables in memory and in vat.txt. VatOpen loads a table into a slot of
// g_tables and hands out the slot's index; the get and update calls find table, record and item
// through it, and changes stay in memory until VatClose saves them. vat_rebuild and VatMerge load
// and save tables of their own, without regard to open handles. Records are kept in ascending
// order of value and numbered from 1 for callers, and a record's text own[k] belongs to items[k +
// 2].
struct Record {
  int32_t value = 0;
  int64_t count = 0;
  std::vector<std::string> own;  // one text per own item
};

struct Table {
  std::string grid;
  int mode = 1;
  bool changed = false;
  std::vector<VatItemDef> items;  // VALUE, COUNT, then the own items
  std::vector<Record> records;    // sorted by value
};

// The index is the caller's handle. A closed table leaves a null slot, which the next VatOpen may
// take, so the other handles keep their numbers.
std::vector<std::unique_ptr<Table>> g_tables;

VatItemDef item_def(const char* name, int width, int out_width, int type, int decimals) {
  VatItemDef d{};
  std::snprintf(d.name, sizeof d.name, "%s", name);
  d.width = width;
  d.output_width = out_width;
  d.type = type;
  d.decimals = decimals;
  return d;
}

// Start columns are running sums of the widths, counted from 1, a width below 1 counting as 1. The
// base items start at 1 and 5, so the first own item starts at 9. To be run again after items are
// added, since def_index can match by start.
void number_items(Table& t) {
  int start = 1;
  for (auto& d : t.items) {
    d.start = start;
    start += std::max(d.width, 1);
  }
}

void base_items(Table& t) {
  t.items.clear();
  t.items.push_back(item_def("VALUE", 4, 10, 1, 0));
  t.items.push_back(item_def("COUNT", 4, 10, 1, 0));
}

// Replaces the items and records of t but leaves its grid and mode alone. After a false return t
// may be partly filled.
bool load(const std::string& grid, Table& t) {
  std::ifstream f(gridio::vat_path(grid));
  if (!f) return false;
  std::string line;
  if (!std::getline(f, line) || line.rfind("VAT ", 0) != 0) return false;
  t.items.clear();
  t.records.clear();
  while (std::getline(f, line)) {
    if (line.rfind("ITEM ", 0) == 0) {
      std::istringstream in(line.substr(5));
      std::string name;
      int w, ow, ty, dec;
      if (!(in >> name >> w >> ow >> ty >> dec) || name.size() >= sizeof(VatItemDef::name)) return false;
      t.items.push_back(item_def(name.c_str(), w, ow, ty, dec));
    } else if (line.rfind("RECORD ", 0) == 0) {
      Record r;
      long long c;
      if (std::sscanf(line.c_str() + 7, "%d %lld", &r.value, &c) != 2) return false;
      r.count = c;
      t.records.push_back(std::move(r));
    } else if (line.rfind("= ", 0) == 0 || line == "=") {
      // A text line belongs to the record read last, so one before the first record fails the
      // load.
      if (t.records.empty()) return false;
      t.records.back().own.push_back(line.size() > 2 ? line.substr(2) : std::string());
    } else if (!line.empty()) {
      return false;
    }
  }
  // Items 0 and 1 are taken by position as VALUE and COUNT from here on, so a table with fewer is
  // refused.
  if (t.items.size() < 2) return false;
  size_t own = t.items.size() - 2;
  // Missing texts become empty and surplus ones are dropped, which keeps the own[i - 2] lookups in
  // range.
  for (auto& r : t.records) r.own.resize(own);
  // The binary search in VatRecnoGet and the single-pass walks in vat_rebuild and VatMerge depend
  // on this order.
  std::sort(t.records.begin(), t.records.end(), [](const Record& a, const Record& b) { return a.value < b.value; });
  number_items(t);
  return true;
}

// Writes a new file beside the old one and renames it into place, so a failed write leaves the old
// table as it was.
bool save(const Table& t) {
  std::string path = gridio::vat_path(t.grid);
  std::string tmp = path + ".new";
  errno = 0;
  {
    std::ofstream f(tmp, std::ios::trunc);
    if (!f) return gridio::note_system_error(), false;
    f << "VAT 1\n";
    for (const auto& d : t.items)
      f << "ITEM " << d.name << ' ' << d.width << ' ' << d.output_width << ' ' << d.type << ' ' << d.decimals << '\n';
    for (const auto& r : t.records) {
      f << "RECORD " << r.value << ' ' << r.count << '\n';
      for (const auto& s : r.own) {
        // A line break inside a text would split its line, and load would refuse or misplace the
        // remainder.
        std::string clean = s;
        std::replace(clean.begin(), clean.end(), '\n', ' ');
        f << "= " << clean << '\n';
      }
    }
    // Closing by hand brings out errors from the last flush while the old file can still be kept.
    f.close();
    if (!f) {
      gridio::note_system_error();
      std::remove(tmp.c_str());
      return false;
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) return gridio::note_system_error(), false;
  return true;
}

Table* table_at(int h) {
  if (h < 0 || h >= static_cast<int>(g_tables.size())) return nullptr;
  return g_tables[static_cast<size_t>(h)].get();
}

// Record numbers run from 1 to the number of records; others, and a null table, give null.
Record* record_at(Table* t, int record) {
  if (!t || record < 1 || record > static_cast<int>(t->records.size())) return nullptr;
  return &t->records[static_cast<size_t>(record - 1)];
}

// Trailing blanks of the name are dropped and case is ignored; a null name finds nothing.
int item_index(const Table& t, const char* name) {
  if (!name) return -1;
  std::string n(name);
  while (!n.empty() && n.back() == ' ') n.pop_back();
  for (size_t i = 0; i < t.items.size(); ++i)
    if (strcasecmp(t.items[i].name, n.c_str()) == 0) return static_cast<int>(i);
  return -1;
}

// The name decides first; a definition whose name is unknown is matched by its start column
// instead.
int def_index(const Table& t, const VatItemDef* def) {
  if (!def) return -1;
  int i = item_index(t, def->name);
  if (i >= 0) return i;
  for (size_t k = 0; k < t.items.size(); ++k)
    if (t.items[k].start == def->start) return static_cast<int>(k);
  return -1;
}

}  // namespace

namespace gridio {

// Takes the new counts and carries over the own texts of values that were there before. The counts
// must ascend, because j only moves forward: with old values 1, 3, 5 and new ones 3, 4, value 3
// keeps its texts and 4 gets empty ones.
int vat_rebuild(const std::string& grid, const ValueCount* counts, size_t n) {
  Table old;
  bool had = load(grid, old);
  Table t;
  t.grid = grid;
  if (had) t.items = old.items;
  else base_items(t);
  size_t own = t.items.size() - 2;
  size_t j = 0;
  for (size_t i = 0; i < n; ++i) {
    Record r;
    r.value = counts[i].value;
    r.count = counts[i].count;
    r.own.resize(own);
    while (had && j < old.records.size() && old.records[j].value < r.value) ++j;
    if (had && j < old.records.size() && old.records[j].value == r.value) r.own = old.records[j].own;
    t.records.push_back(std::move(r));
  }
  return save(t) ? 0 : -1;
}

// The error code form does not throw on a missing file or a failed removal, and the outcome is
// dropped.
void vat_remove(const std::string& grid) {
  std::error_code ec;
  std::filesystem::remove(vat_path(grid), ec);
}

}  // namespace gridio

int VatOpen(const char* grid, int mode, int* table) {
  if (!grid || !table || (mode != 1 && mode != 2)) return -1;
  auto t = std::make_unique<Table>();
  t->grid = grid;
  t->mode = mode;
  if (!load(grid, *t)) return -1;
  for (size_t i = 0; i < g_tables.size(); ++i)
    if (!g_tables[i]) {
      g_tables[i] = std::move(t);
      *table = static_cast<int>(i);
      return 0;
    }
  g_tables.push_back(std::move(t));
  *table = static_cast<int>(g_tables.size() - 1);
  return 0;
}

int VatExist(const char* grid) {
  if (!grid || !*grid) return 0;
  Table t;
  return load(grid, t) ? 1 : 0;
}

int VatNRecords(int table) {
  Table* t = table_at(table);
  return t ? static_cast<int>(t->records.size()) : -1;
}

int VatVvalueGet(int table, int record, int* value) {
  Record* r = record_at(table_at(table), record);
  if (!r || !value) return -1;
  *value = r->value;
  return 0;
}

// Counts are held in 64 bits; a larger one is reported as 2147483647.
int VatCvalueGet(int table, int record, int* count) {
  Record* r = record_at(table_at(table), record);
  if (!r || !count) return -1;
  *count = r->count > 2147483647 ? 2147483647 : static_cast<int>(r->count);
  return 0;
}

// A null def is allowed and turns the call into a test for the item.
int VatItmfmtGet(int table, const char* item, VatItemDef* def) {
  Table* t = table_at(table);
  if (!t) return -1;
  int i = item_index(*t, item);
  if (i < 0) return -1;
  if (def) *def = t->items[static_cast<size_t>(i)];
  return 0;
}

// Every item goes by way of its text, VALUE and COUNT included. The number of a type 2 item is 0,
// and an empty numeric text gives 0 as well.
int VatValueGet(int table, int record, const VatItemDef* def, double* value, char* text) {
  Table* t = table_at(table);
  Record* r = record_at(t, record);
  if (!r) return -1;
  int i = def_index(*t, def);
  if (i < 0) return -1;
  std::string s;
  if (i == 0) s = std::to_string(r->value);
  else if (i == 1) s = std::to_string(r->count);
  else s = r->own[static_cast<size_t>(i - 2)];
  const VatItemDef& d = t->items[static_cast<size_t>(i)];
  if (value) *value = d.type == 2 ? 0.0 : std::strtod(s.c_str(), nullptr);
  if (text) {
    if (d.type == 2 && static_cast<int>(s.size()) > d.width) s.resize(static_cast<size_t>(std::max(d.width, 0)));
    // The caller's buffer must hold the whole text and its closing zero; only type 2 texts have
    // been cut to the item's width.
    std::memcpy(text, s.c_str(), s.size() + 1);
  }
  return 0;
}

int VatAddItem2(int table, const char* item, const char* after, const VatItemDef* def) {
  (void)after;
  Table* t = table_at(table);
  if (!t || t->mode != 2 || !item || !*item || !def || def->width <= 0) return -1;
  std::string name(item);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  // White space is refused because load splits an ITEM line at it, and the length limit is the one
  // load applies.
  if (name.empty() || name.size() >= sizeof(VatItemDef::name) || name.find_first_of(" \t\n") != std::string::npos)
    return -1;
  if (item_index(*t, name.c_str()) >= 0) return -1;
  for (auto& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  t->items.push_back(item_def(name.c_str(), def->width, def->output_width, def->type, def->decimals));
  number_items(*t);
  // Existing records get their text at once, so own stays as long as the list of own items.
  for (auto& r : t->records) r.own.push_back(def->type == 2 ? std::string() : std::string("0"));
  t->changed = true;
  return 0;
}

int VatRecnoGet(int table, int value, int* record) {
  Table* t = table_at(table);
  if (!t) return -1;
  auto it = std::lower_bound(t->records.begin(), t->records.end(), value,
                             [](const Record& r, int v) { return r.value < v; });
  if (it == t->records.end() || it->value != value) return -1;
  if (record) *record = static_cast<int>(it - t->records.begin()) + 1;
  return 0;
}

// The item's type picks the argument: 2 takes text, 1 takes ivalue, others take dvalue. The change
// reaches the file at VatClose.
int VatItemUpdate(int table, int record, const VatItemDef* def, int ivalue, double dvalue, const char* text) {
  Table* t = table_at(table);
  Record* r = record_at(t, record);
  if (!r || t->mode != 2) return -1;
  int i = def_index(*t, def);
  if (i < 2) return -1;  // VALUE and COUNT belong to the library
  const VatItemDef& d = t->items[static_cast<size_t>(i)];
  std::string s;
  if (d.type == 2) {
    s = text ? text : "";
    if (static_cast<int>(s.size()) > d.width) s.resize(static_cast<size_t>(d.width));
    std::replace(s.begin(), s.end(), '\n', ' ');
  } else if (d.type == 1) {
    s = std::to_string(ivalue);
  } else {
    char buf[64];
    // Seventeen significant digits bring a double back unchanged when the text is read again.
    std::snprintf(buf, sizeof buf, "%.17g", dvalue);
    s = buf;
  }
  r->own[static_cast<size_t>(i - 2)] = s;
  t->changed = true;
  return 0;
}

// The slot is freed even when saving fails, so after -1 the handle is gone and the changes with
// it.
int VatClose(int table) {
  Table* t = table_at(table);
  if (!t) return -1;
  int rc = 0;
  if (t->mode == 2 && t->changed && !save(*t)) rc = -1;
  g_tables[static_cast<size_t>(table)].reset();
  return rc;
}

// Brings the own items of input into output for values both tables hold. Records found only in
// input are not added, and the output's counts stay.
int VatMerge(const char* output, const char* input) {
  if (!output || !input) return -1;
  Table in, out;
  if (!load(input, in) || !load(output, out)) return -1;
  out.grid = output;
  std::vector<int> target;  // index in out.items of each own item of in
  for (size_t i = 2; i < in.items.size(); ++i) {
    // An item the output already has keeps its definition there; only its texts are overwritten.
    int k = item_index(out, in.items[i].name);
    if (k < 0) {
      out.items.push_back(in.items[i]);
      for (auto& r : out.records) r.own.push_back(in.items[i].type == 2 ? std::string() : std::string("0"));
      k = static_cast<int>(out.items.size() - 1);
    }
    target.push_back(k);
  }
  number_items(out);
  size_t j = 0;
  for (auto& r : out.records) {
    while (j < in.records.size() && in.records[j].value < r.value) ++j;
    // A target below 2 is VALUE or COUNT, which have no own text to fill.
    if (j < in.records.size() && in.records[j].value == r.value)
      for (size_t i = 0; i < target.size(); ++i)
        if (target[i] >= 2) r.own[static_cast<size_t>(target[i] - 2)] = in.records[j].own[i];
  }
  return save(out) ? 0 : -1;
}

int IsValueExp(const char* grid) {
  if (!grid) return 0;
  Table t;
  return load(grid, t) && t.items.size() > 2 ? 1 : 0;
}
