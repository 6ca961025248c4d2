// TAVO attribute tables: definition files, fixed-length rows, item
// decoding and encoding, and the table handles.
#include "vkfeat/tables.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "vkbase/text.h"
#include "vkfeat/internal.h"
#include "vkfeat/table_internal.h"

using namespace vkfeat_detail;

namespace vkfeat_detail {

// Slot i holds the table of handle i + 1, and a null slot is a free handle. The array is a
// function-local static, so it is built on first use.
std::array<std::unique_ptr<Table>, TAV_MAXTABLES>& tables() {
  static std::array<std::unique_ptr<Table>, TAV_MAXTABLES> t;
  return t;
}

// Null for 0, for a number above TAV_MAXTABLES and for a handle already closed, so callers test
// the pointer instead of the number. The pointer holds until TAVCLS empties the slot.
Table* table_of(int handle) {
  if (handle < 1 || handle > TAV_MAXTABLES) return nullptr;
  return tables()[handle - 1].get();
}

// The last byte of the item is start - 1 + width: with rows of 8 bytes, start 5 and width 4 end at
// 8 and fit, start 6 ends at 9 and does not.
bool item_within(int32_t start, int32_t width, int rowlen) {
  // In 64 bits: a start and width near the integer limit must not wrap.
  return start >= 1 && width >= 1 && static_cast<int64_t>(start) - 1 + width <= rowlen;
}

// The width must suit the type: dates have exactly 8 characters and binary types just the sizes
// the decoder knows. Text and digit items may have any width that fits the limit given.
bool item_valid(const tavitm& d, int reclen_limit) {
  if (!item_within(d.start, d.width, reclen_limit)) return false;
  switch (d.type) {
    case TAV_DATE: return d.width == 8;
    case TAV_CHAR:
    case TAV_INT:
    case TAV_NUM: return true;
    case TAV_BIN: return d.width == 2 || d.width == 4;
    case TAV_FLOAT: return d.width == 4 || d.width == 8;
    default: return false;
  }
}

// The parser is strict: an unknown keyword, a missing number or an item outside the row fails the
// whole definition. On false, def may hold the part read so far, so it must not be used.
bool read_definition(const fs::path& tdir, TableDef& def) {
  std::ifstream in(tdir / "items.def");
  if (!in) return false;
  def = TableDef();
  std::string line;
  bool have_reclen = false;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string key;
    if (!(ls >> key) || key[0] == '#') continue;
    if (key == "RECLEN") {
      // A length of 0 is accepted, because a table created without a template has no items and no
      // row length until TAVADI adds some.
      if (!(ls >> def.reclen) || def.reclen < 0 || def.reclen > TAV_MAXREC) return false;
      have_reclen = true;
    } else if (key == "EXTENSION") {
      std::getline(ls, def.ext);
      def.ext = trim(def.ext);
    } else if (key == "ITEM") {
      Item it;
      tavitm& d = it.def;
      // The order in the text (width, output width, type, decimals, start) differs from the order
      // of the fields in tavitm. write_definition must keep to the same order.
      if (!(ls >> it.name >> d.width >> d.outwidth >> d.type >> d.decimals >> d.start)) return false;
      it.name = upper(it.name);
      if (it.name.size() > TAV_ITEMLEN) return false;
      // Item numbers are not stored in the file. They follow from the order of the ITEM lines, so
      // moving a line renumbers the items.
      d.number = static_cast<int32_t>(def.items.size()) + 1;
      def.items.push_back(it);
    } else {
      return false;
    }
  }
  if (!have_reclen) return false;
  // Checked after the whole file is read, since RECLEN may stand below the ITEM lines it limits.
  for (const auto& it : def.items)
    if (!item_valid(it.def, def.reclen)) return false;
  return true;
}

bool write_definition(const fs::path& tdir, const TableDef& def) {
  std::ostringstream out;
  out << "RECLEN " << def.reclen << "\n";
  if (!def.ext.empty()) out << "EXTENSION " << def.ext << "\n";
  for (const auto& it : def.items) {
    const tavitm& d = it.def;
    out << "ITEM " << it.name << ' ' << d.width << ' ' << d.outwidth << ' ' << d.type << ' ' << d.decimals
        << ' ' << d.start << "\n";
  }
  std::string s = out.str();
  return write_all(tdir / "items.def", std::vector<unsigned char>(s.begin(), s.end()));
}

// Stored names are already in upper case, so only the sought name is converted. The result points
// into def.items and is lost once an item is added.
const Item* find_item(const TableDef& def, const std::string& name) {
  std::string u = upper(trim(name));
  for (const auto& it : def.items)
    if (it.name == u) return &it;
  return nullptr;
}

void drop_indexes(const fs::path& tdir) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(tdir, ec)) {
    std::string n = e.path().filename().string();
    // The length test asks for something between the x and the suffix: "x1.idx" has 6 characters
    // and goes, "x.idx" has 5 and stays.
    if (n.size() > 5 && n[0] == 'x' && n.ends_with(".idx")) fs::remove(e.path(), ec);
  }
}

fs::path table_dir(const std::string& dir, const std::string& name) {
  return fs::path(dir.empty() ? "." : dir) / upper(name);
}

// The Table is built in a local pointer and moved into its slot as the last step, so every failure
// before that leaves the slot free and the handle 0.
int open_table(const fs::path& tdir, int mode, int& handle) {
  handle = 0;
  if (mode != 1 && mode != 2 && mode != 12) return -4;
  std::error_code ec;
  if (!fs::is_directory(tdir, ec) || !fs::is_regular_file(tdir / "items.def", ec)) return -1;
  auto& tab = tables();
  auto slot = std::find(tab.begin(), tab.end(), nullptr);
  if (slot == tab.end()) return -2;
  auto t = std::make_unique<Table>();
  t->dir = tdir;
  t->mode = mode;
  if (!read_definition(tdir, t->def)) return -3;
  fs::path rows = tdir / "rows.dat";
  // A missing rows file counts as an empty table when opened for writing and is created here.
  // TAVDEF relies on this, as it writes only the definition itself.
  if (!fs::exists(rows, ec)) {
    if (mode == 1) return -4;
    std::ofstream create(rows, std::ios::binary);
    if (!create) return note_write_error(), -4;
  }
  // "r+b" allows writing without emptying the file, as a "w" mode would.
  t->rows.reset(std::fopen(rows.c_str(), mode == 1 ? "rb" : "r+b"));
  if (!t->rows) return -4;
  std::fseek(t->rows.get(), 0, SEEK_END);
  long size = std::ftell(t->rows.get());
  if (size < 0) return -4;
  // The row count comes from the file size alone, so the size must be a whole number of rows: 300
  // bytes at 100 a row give 3 rows, 250 bytes are refused. A table with record length 0 must have
  // an empty file.
  if (t->def.reclen > 0) {
    if (size % t->def.reclen != 0) return -3;
    t->nrec = static_cast<int>(size / t->def.reclen);
  } else if (size != 0) {
    return -3;
  }
  // Update with rollback (mode 12) keeps the rows as opened, for TAVRBK to
  // put back, and marks rows deleted rather than removing them, so row
  // numbers hold until TAVCLS compacts the file.
  if (mode == 12) {
    t->original.resize(static_cast<size_t>(size));
    std::rewind(t->rows.get());
    if (size > 0 && std::fread(t->original.data(), 1, t->original.size(), t->rows.get()) != t->original.size())
      return -4;
    t->deleted.assign(static_cast<size_t>(t->nrec), false);
  }
  *slot = std::move(t);
  handle = static_cast<int>(slot - tab.begin()) + 1;
  return 0;
}

// The marks are filled only in mode 12. In the other modes the vector is empty and the answer is
// false, as it is for the row just past the end that an append writes.
bool row_deleted(const Table& t, int rec) {
  return rec >= 1 && static_cast<size_t>(rec) <= t.deleted.size() && t.deleted[static_cast<size_t>(rec) - 1];
}

namespace {

// Rows written (or rewritten) through any table since start: the
// generation of the read blocks. The same rows file may be open in more
// than one table, one reading and one writing, so a write through any table
// makes every block stale: a block serves reads only while it was read at
// the current generation. A global count costs one increment a write and
// needs no list of which tables share a file.
uint64_t row_writes = 0;
constexpr size_t kReadBlock = 1 << 16;

// Position the rows stream at `offset` for a read or a write: a seek only
// where the last access did not end there or went the other way (the
// stream needs one between a write and a read).
bool position_rows(Table& t, long offset, bool write) {
  // After a failure `at` is -1, which equals no real offset, so the next access has to seek.
  if (t.at == offset && t.wrote == write) return true;
  t.wrote = write;
  t.at = std::fseek(t.rows.get(), offset, SEEK_SET) == 0 ? offset : -1;
  return t.at == offset;
}

}  // namespace

// For code that moves the stream or changes the rows without position_rows and table_write, as
// TAVRBK does: the known position is dropped and every read block becomes stale.
void rows_rewritten(Table& t) {
  t.at = -1;
  ++row_writes;
}

bool table_read(Table& t, int rec, char* row) {
  if (rec < 1 || rec > t.nrec || t.def.reclen <= 0 || row_deleted(t, rec)) return false;
  const size_t len = static_cast<size_t>(t.def.reclen);
  const long offset = static_cast<long>(rec - 1) * t.def.reclen;
  // Tables open for reading take rows from a block read straight from the descriptor. Writable
  // ones read through the stream, because rows they have just written may still sit in its buffer,
  // where pread would not see them.
  if (!t.writable()) {
    // The block serves the row only if it is of the current generation and holds the row whole. A
    // new block starts at the requested row, so a forward scan gains most, while a step back
    // before the block's start reads afresh.
    if (t.generation != row_writes || offset < t.block_at ||
        offset + static_cast<long>(len) > t.block_at + static_cast<long>(t.block.size())) {
      // Whole rows only: at 100 bytes a row, 65536 / 100 gives 655 rows, a block of 65500 bytes.
      t.block.resize(std::max<size_t>(1, kReadBlock / len) * len);
      ssize_t got;
      do got = pread(fileno(t.rows.get()), t.block.data(), t.block.size(), offset);
      while (got < 0 && errno == EINTR);
      // A short read is normal near the end of the file, so the block is cut to what came and
      // fails only if not even one row did. A read error leaves it empty, and the next call tries
      // again.
      t.block.resize(got > 0 ? static_cast<size_t>(got) : 0);
      t.block_at = offset;
      t.generation = row_writes;
      if (t.block.size() < len) return false;
    }
    std::memcpy(row, t.block.data() + (offset - t.block_at), len);
    return true;
  }
  if (!position_rows(t, offset, false)) return false;
  if (std::fread(row, 1, len, t.rows.get()) != len) {
    t.at = -1;
    return false;
  }
  t.at += static_cast<long>(len);
  return true;
}

// Row nrec + 1 appends and a lower one overwrites; a gap cannot be made. A row marked deleted can
// be neither read nor written again in this opening.
bool table_write(Table& t, int rec, const char* row) {
  if (!t.writable() || rec < 1 || rec > t.nrec + 1 || t.def.reclen <= 0 || row_deleted(t, rec)) return false;
  // The indexes go before the row changes, so a write that fails halfway leaves no index
  // describing older contents. The flag saves scanning the directory on each later write.
  if (!t.indexes_dropped) {
    drop_indexes(t.dir);
    t.indexes_dropped = true;
  }
  // Counted before the outcome is known, since even a failed write may have changed part of the
  // row.
  ++row_writes;
  if (!position_rows(t, static_cast<long>(rec - 1) * t.def.reclen, true)) return false;
  errno = 0;
  if (std::fwrite(row, 1, static_cast<size_t>(t.def.reclen), t.rows.get()) !=
      static_cast<size_t>(t.def.reclen)) {
    note_write_error();
    t.at = -1;
    return false;
  }
  t.at += t.def.reclen;
  // The count grows only after the row was written, so a failed append leaves nrec as it was.
  if (rec == t.nrec + 1) {
    ++t.nrec;
    if (t.mode == 12) t.deleted.push_back(false);  // the deletion marks follow the row count
  }
  return true;
}

// The rows left after deletions, written to a new rows file that then takes
// the place of the old one, so a failure leaves the old rows whole.
bool compact_rows(Table& t) {
  // With nothing deleted, the file and its indexes are left alone.
  if (std::find(t.deleted.begin(), t.deleted.end(), true) == t.deleted.end()) return true;
  // Index entries carry row numbers, and these shift here: with row 2 of 4 deleted, old rows 3 and
  // 4 become 2 and 3.
  drop_indexes(t.dir);
  std::vector<char> kept, row(static_cast<size_t>(t.def.reclen));
  for (int r = 1; r <= t.nrec; ++r) {
    if (row_deleted(t, r)) continue;
    if (!table_read(t, r, row.data())) return false;
    kept.insert(kept.end(), row.begin(), row.end());
  }
  fs::path part = t.dir / "rows.dat.part";
  if (!write_all(part, std::vector<unsigned char>(kept.begin(), kept.end()))) return false;
  std::error_code ec;
  // The rename gives the name to the new file, while the table's open stream still refers to the
  // old one. The table must therefore be closed right after, as TAVCLS does.
  fs::rename(part, t.dir / "rows.dat", ec);
  if (ec) fs::remove(part, ec);
  return !ec;
}

}  // namespace vkfeat_detail

namespace {

// A null buffer or a length of 0 means the caller does not want this output.
void put_field(const std::string& s, char* out, int len) {
  if (out && len > 0) c2f77(s, out, len);
}

// A blank field counts as 0. Otherwise the whole trimmed text must be a finite number: "12 " gives
// 12, "12A" and "inf" fail. On failure v may hold a partial value (12 for "12A"), so callers set
// it back to 0.
bool parse_number(const std::string& raw, double& v) {
  std::string s = trim(raw);
  if (s.empty()) {
    v = 0.0;
    return true;
  }
  char* end = nullptr;
  v = std::strtod(s.c_str(), &end);
  return end && *end == '\0' && std::isfinite(v);
}

// A lone "/" stays, so the root directory does not turn into an empty path.
std::string strip_slashes(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

void TAVARC(const char* cover, int length, char* dir, int dirlen, char* owner, int ownlen, char* prefix,
            int prelen) {
  // "/data/lines/" gives directory "/data/lines" and prefix "LINES". With its slash left on, the
  // path would have an empty last part and so an empty prefix.
  std::string c = strip_slashes(field(cover, length));
  put_field(c, dir, dirlen);
  put_field("", owner, ownlen);
  put_field(upper(fs::path(c).filename().string()), prefix, prelen);
}

void TAVPTH(const char* path, int length, char* dir, int dirlen, char* owner, int ownlen, char* name,
            int namelen) {
  std::string p = field(path, length);
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t bang = p.find('!', start);
    parts.push_back(p.substr(start, bang == std::string::npos ? std::string::npos : bang - start));
    if (bang == std::string::npos) break;
    start = bang + 1;
  }
  std::string d, o, n;
  // Parts after the third are ignored. Two parts are directory and name with a blank owner; with
  // no "!" the path is split at its last slash, so "a/b" gives directory "a" and name "B".
  if (parts.size() >= 3) {
    d = parts[0];
    o = parts[1];
    n = parts[2];
  } else if (parts.size() == 2) {
    d = parts[0];
    n = parts[1];
  } else {
    fs::path fp(strip_slashes(p));
    n = fp.filename().string();
    d = fp.parent_path().string();
  }
  if (d.empty()) d = ".";
  put_field(d, dir, dirlen);
  put_field(o, owner, ownlen);
  put_field(upper(n), name, namelen);
}

void TAVNAM(const char* prefix, int prelen, const int& kind, char* name, int namelen) {
  const char* suffix = nullptr;
  switch (kind) {
    case 1:
    case 3:
    case 11: suffix = ".PAT"; break;
    case 2: suffix = ".AAT"; break;
    case 4: suffix = ".NAT"; break;
    case 6: suffix = ".TAT"; break;
    case 7: suffix = ".SEC"; break;
    case 8: suffix = ".RAT"; break;
    case 17: suffix = ".VAT"; break;
    default: break;
  }
  // An unknown kind still writes the field, as blanks, so no earlier name stays in the caller's
  // buffer.
  put_field(suffix ? upper(field(prefix, prelen)) + suffix : std::string(), name, namelen);
}

void TAVOPN(const char* name, int namelen, const char* dir, int dirlen, const char*, int, const int& mode,
            int& table, int& nrec, tavinf& defs, int& status) {
  nrec = 0;
  defs = tavinf();
  std::string n = field(name, namelen);
  // An empty name would make table_dir point at the TAVO directory itself, so it is refused before
  // any path is built.
  if (n.empty()) {
    table = 0;
    status = -1;
    return;
  }
  status = open_table(table_dir(field(dir, dirlen), n), mode, table);
  if (status == 0) {
    Table* t = table_of(table);
    nrec = t->nrec;
    defs.reclen = t->def.reclen;
    defs.nitems = static_cast<int32_t>(t->def.items.size());
    defs.nrec = t->nrec;
  }
}

void TAVDEF(const char* name, int namelen, const char* dir, int dirlen, const char*, int, const int& templ,
            int& table, int& status) {
  table = 0;
  std::string n = field(name, namelen);
  std::string d = field(dir, dirlen);
  std::error_code ec;
  // The name must be a single directory level below d, hence no slash and neither of the dot
  // names.
  if (n.empty() || n.find('/') != std::string::npos || n == "." || n == ".." ||
      !fs::is_directory(d.empty() ? "." : d, ec)) {
    status = -1;
    return;
  }
  fs::path tdir = table_dir(d, n);
  // This test has to come before the creation below, whose failure path removes the directory with
  // everything in it.
  if (fs::exists(tdir, ec)) {
    status = -2;
    return;
  }
  TableDef def;
  if (templ != 0) {
    Table* t = table_of(templ);
    if (!t) {
      status = -1;
      return;
    }
    // Only the record length and the items come from the template. Its extension text and its rows
    // are not copied.
    def.reclen = t->def.reclen;
    def.items = t->def.items;
  }
  if (!fs::create_directory(tdir, ec) || ec || !write_definition(tdir, def)) {
    fs::remove_all(tdir, ec);
    status = -4;
    return;
  }
  int s = open_table(tdir, 2, table);
  // In open_table -2 means no free handle, but here it already means that the table exists, so it
  // becomes -3. Any other failure becomes -4.
  status = s == -2 ? -3 : (s == 0 ? 0 : -4);
}

void TAVERS(const char* name, int namelen, const char* dir, int dirlen, const char*, int, int& status) {
  std::string n = field(name, namelen);
  fs::path tdir = table_dir(field(dir, dirlen), n);
  std::error_code ec;
  // Requiring items.def keeps the recursive removal below from taking a directory that is not a
  // table.
  if (n.empty() || !fs::is_regular_file(tdir / "items.def", ec)) {
    status = -1;
    return;
  }
  fs::remove_all(tdir, ec);
  status = ec ? -2 : 0;
}

void TAVCLS(const int& table) {
  Table* t = table_of(table);
  if (!t) return;
  // The rows an update deleted leave the file only now, when no row number
  // of this opening is used any more.
  if (t->mode == 12 && t->rows) {
    std::fflush(t->rows.get());
    compact_rows(*t);
  }
  // table_of has already checked the handle, so the subtraction stays in range. The freed number
  // may be given out again by the next open, which takes the lowest free slot.
  tables()[table - 1].reset();
}

void TAVDEL(const int& table, const int& rec, int& status) {
  Table* t = table_of(table);
  if (!t || t->mode != 12 || rec < 1 || rec > t->nrec || row_deleted(*t, rec)) {
    status = -1;
    return;
  }
  // Only the mark is set: the bytes stay in the file and nrec does not change, so the other rows
  // keep their numbers.
  t->deleted[static_cast<size_t>(rec) - 1] = true;
  status = 0;
}

void TAVRBK(const int& table, int& status) {
  Table* t = table_of(table);
  if (!t || t->mode != 12) {
    status = -1;
    return;
  }
  FILE* f = t->rows.get();
  rows_rewritten(*t);
  // The order matters. Pending output is flushed first so it cannot land in the file after the
  // truncation; then the file is emptied, the saved rows are written from the start, and a last
  // flush makes a write failure show in the status.
  bool ok = std::fflush(f) == 0 && ftruncate(fileno(f), 0) == 0 && std::fseek(f, 0, SEEK_SET) == 0 &&
            (t->original.empty() || std::fwrite(t->original.data(), 1, t->original.size(), f) == t->original.size()) &&
            std::fflush(f) == 0;
  // The count is taken again from the saved bytes, so appended rows vanish: 300 bytes at 100 a row
  // are 3 rows. The table stays open in mode 12, and a later rollback returns to the same rows.
  t->nrec = t->def.reclen > 0 ? static_cast<int>(t->original.size() / static_cast<size_t>(t->def.reclen)) : 0;
  t->deleted.assign(static_cast<size_t>(t->nrec), false);
  status = ok ? 0 : -1;
}

void TAVGET(const int& table, const int& rec, char* row, int& status) {
  Table* t = table_of(table);
  status = t && table_read(*t, rec, row) ? 0 : -1;
}

void TAVPUT(const int& table, const int& rec, const char* row, int& status) {
  Table* t = table_of(table);
  status = t && table_write(*t, rec, row) ? 0 : -1;
}

void TAVEXI(const int& table, const char* item, int length, tavitm& def, int& found) {
  Table* t = table_of(table);
  const Item* it = t ? find_item(t->def, field(item, length)) : nullptr;
  found = it ? 1 : 0;
  // When the item is not found, def keeps what the caller had in it.
  if (it) def = it->def;
}

void TAVDEC(const char* row, const int& rowlen, const tavitm& def, double& value, char* text,
            const int& textlen, int& status) {
  value = 0.0;
  if (def.type < 1 || def.type > 6) {
    status = -1;
    return;
  }
  if (!item_within(def.start, def.width, rowlen)) {
    status = -3;
    return;
  }
  const char* p = row + def.start - 1;
  std::string raw(p, static_cast<size_t>(def.width));
  status = 0;
  switch (def.type) {
    case TAV_CHAR:
      // Text that is no number is normal for a character item, so it gives 0 without the -2 that
      // the digit types report.
      if (!parse_number(raw, value)) value = 0.0;
      put_field(raw, text, textlen);
      return;
    case TAV_DATE:
    case TAV_INT:
    case TAV_NUM:
      // The text is given out before the number is checked, so with status -2 the caller can still
      // see what the row holds.
      put_field(raw, text, textlen);
      if (!parse_number(raw, value)) {
        value = 0.0;
        status = -2;
      }
      return;
    case TAV_BIN: {
      const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
      // The low byte comes first, and the cast to a signed 16-bit value restores the sign: bytes
      // FE FF form 0xFFFE, which is -2.
      if (def.width == 2)
        value = static_cast<int16_t>(static_cast<uint16_t>(u[0] | (u[1] << 8)));
      else if (def.width == 4)
        value = get_i32(u);
      else {
        status = -1;
        return;
      }
      put_field(std::to_string(static_cast<long long>(value)), text, textlen);
      return;
    }
    default: {  // float
      const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
      if (def.width == 4) {
        uint32_t bits = static_cast<uint32_t>(get_i32(u));
        float f;
        // The bits are copied, not converted; a cast would turn the bit pattern into a number of
        // that size.
        std::memcpy(&f, &bits, 4);
        value = f;
      } else if (def.width == 8) {
        value = get_f64(u);
      } else {
        status = -1;
        return;
      }
      char buf[40];
      // 9 and 17 significant digits are enough for a float and a double to be read back unchanged,
      // so a 4-byte 0.1 appears as 0.100000001.
      std::snprintf(buf, sizeof buf, "%.*g", def.width == 4 ? 9 : 17, value);
      put_field(buf, text, textlen);
      return;
    }
  }
}

void TAVENC(char* row, const int& rowlen, const tavitm& def, const double& value, const char* text,
            const int& textlen, int& status) {
  if (def.type < 1 || def.type > 6) {
    status = -1;
    return;
  }
  if (!item_within(def.start, def.width, rowlen)) {
    status = -3;
    return;
  }
  char* p = row + def.start - 1;
  status = 0;
  // Right-justifies in the field: 42 in width 5 becomes three blanks and "42". Text that is too
  // long, such as 123456 in width 5, gives -2 and leaves the field as it was rather than cutting
  // digits.
  auto right = [&](const std::string& s) {
    if (static_cast<int>(s.size()) > def.width) {
      status = -2;
      return;
    }
    std::memset(p, ' ', static_cast<size_t>(def.width));
    std::memcpy(p + def.width - s.size(), s.data(), s.size());
  };
  switch (def.type) {
    case TAV_CHAR: c2f77(text ? std::string(text, static_cast<size_t>(std::max(textlen, 0))) : "", p, def.width); return;
    case TAV_DATE:
    case TAV_INT:
      // llround is undefined for values outside its integer type, whose limit is about 9.22e18, so
      // larger ones are refused first.
      if (!std::isfinite(value) || std::fabs(value) > 9.2e18) {
        status = -2;
        return;
      }
      right(std::to_string(std::llround(value)));
      return;
    case TAV_NUM: {
      if (!std::isfinite(value)) {
        status = -2;
        return;
      }
      char buf[400];
      // The largest double has 309 digits before the point. With a sign, the point and at most 30
      // decimals that is 341 characters, which fits the buffer. The clamp keeps it so for any
      // decimals in the definition.
      std::snprintf(buf, sizeof buf, "%.*f", std::clamp(static_cast<int>(def.decimals), 0, 30), value);
      right(buf);
      return;
    }
    case TAV_BIN: {
      // In the default rounding mode halves go to the even neighbour, so 2.5 is stored as 2, while
      // the date and integer types above round it to 3. NaN fails both range tests below and ends
      // as -2.
      double r = std::nearbyint(value);
      if (def.width == 2 && r >= -32768 && r <= 32767) {
        uint16_t u = static_cast<uint16_t>(static_cast<int16_t>(r));
        p[0] = static_cast<char>(u & 0xff);
        p[1] = static_cast<char>(u >> 8);
      } else if (def.width == 4 && r >= -2147483648.0 && r <= 2147483647.0) {
        std::vector<unsigned char> b;
        put_i32(b, static_cast<int32_t>(r));
        std::memcpy(p, b.data(), 4);
      } else {
        status = -2;
      }
      return;
    }
    default: {
      std::vector<unsigned char> b;
      if (def.width == 4) {
        float f = static_cast<float>(value);
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        put_i32(b, static_cast<int32_t>(bits));
      } else if (def.width == 8) {
        put_f64(b, value);
      } else {
        status = -1;
        return;
      }
      std::memcpy(p, b.data(), b.size());
      return;
    }
  }
}

void TAVFTI(const int& table, int& nitems, int& reclen) {
  Table* t = table_of(table);
  nitems = t ? static_cast<int>(t->def.items.size()) : 0;
  reclen = t ? t->def.reclen : 0;
}

void IRDITM(const int& table, const int& n, char* name, int namelen, tavitm& def, int& status) {
  Table* t = table_of(table);
  if (!t || n < 1 || n > static_cast<int>(t->def.items.size())) {
    status = -1;
    return;
  }
  const Item& it = t->def.items[static_cast<size_t>(n) - 1];
  put_field(it.name, name, namelen);
  def = it.def;
  status = 0;
}

void TAVADI(const int& table, const char* name, int namelen, tavitm& def, int& status) {
  Table* t = table_of(table);
  std::string n = upper(field(name, namelen));
  // Only mode 2 and an empty table qualify, since rows already written would not match a longer
  // record. A blank in the name would break the ITEM line, which is read back word by word. The
  // limit is TAV_MAXREC because the record may still grow.
  if (!t || t->mode != 2 || t->nrec != 0 || n.empty() || n.size() > TAV_ITEMLEN ||
      n.find_first_of(" \t") != std::string::npos || find_item(t->def, n) || !item_valid(def, TAV_MAXREC)) {
    status = -1;
    return;
  }
  Item it;
  it.name = n;
  it.def = def;
  it.def.number = static_cast<int32_t>(t->def.items.size()) + 1;
  t->def.items.push_back(it);
  // From length 10, an item at start 11 with width 4 gives 14. An item laid over existing bytes
  // leaves the length unchanged.
  t->def.reclen = std::max(t->def.reclen, def.start - 1 + def.width);
  def.number = it.def.number;
  status = write_definition(t->dir, t->def) ? 0 : -1;
}

void TAVXTN(const int& table, const char* ext, int length, int& status) {
  Table* t = table_of(table);
  if (!t || t->mode != 2) {
    status = -1;
    return;
  }
  t->def.ext = field(ext, length);
  status = write_definition(t->dir, t->def) ? 0 : -1;
}

void CNITEM(const int& table, const char* from, int fromlen, const char* to, int tolen, int& status) {
  Table* t = table_of(table);
  if (!t || t->mode != 2) {
    status = -1;
    return;
  }
  std::string f = upper(field(from, fromlen));
  std::string r = upper(field(to, tolen));
  status = 0;
  // An empty prefix would match every name; it is taken as nothing to rename, with status 0.
  if (f.empty()) return;
  for (auto& it : t->def.items) {
    if (it.name.compare(0, f.size(), f) != 0) continue;
    std::string renamed = r + it.name.substr(f.size());
    // The clash is tested against the names as they stand now, earlier renames of this loop
    // included, so the order of the items can decide which one is refused. The remaining items are
    // still renamed and written.
    if (renamed.empty() || renamed.size() > TAV_ITEMLEN || find_item(t->def, renamed)) {
      status = -1;
      continue;
    }
    it.name = renamed;
  }
  if (!write_definition(t->dir, t->def)) status = -1;
}

void tavarcC(const char* cover, char* dir, char* owner, char* prefix) {
  char d[128], o[8], p[32];
  TAVARC(cover, cover ? static_cast<int>(std::strlen(cover)) : 0, d, 128, o, 8, p, 32);
  // The result is built in a blank-padded field of fixed width, and the caller's buffer is one
  // longer for the terminator. A null pointer skips that output.
  if (dir) f772cee(d, 128, dir, 129);
  if (owner) f772cee(o, 8, owner, 9);
  if (prefix) f772cee(p, 32, prefix, 33);
}

void tavpthC(const char* path, char* dir, char* owner, char* name) {
  char d[128], o[8], n[32];
  TAVPTH(path, path ? static_cast<int>(std::strlen(path)) : 0, d, 128, o, 8, n, 32);
  if (dir) f772cee(d, 128, dir, 129);
  if (owner) f772cee(o, 8, owner, 9);
  if (name) f772cee(n, 32, name, 33);
}

void tavnamC(const char* prefix, int kind, char* name) {
  char n[32];
  TAVNAM(prefix, prefix ? static_cast<int>(std::strlen(prefix)) : 0, kind, n, 32);
  if (name) f772cee(n, 32, name, 33);
}

int tavopnC(const char* name, const char* dir, const char* owner, int mode, int* table, int* nrec) {
  // The call works on locals so that table and nrec may be null.
  int t = 0, n = 0, status = 0;
  tavinf inf;
  auto len = [](const char* s) { return s ? static_cast<int>(std::strlen(s)) : 0; };
  TAVOPN(name, len(name), dir, len(dir), owner, len(owner), mode, t, n, inf, status);
  if (table) *table = t;
  if (nrec) *nrec = n;
  return status;
}

int tavex2C(int table, const char* item, tavitm* def) {
  tavitm d;
  int found = 0;
  TAVEXI(table, item, item ? static_cast<int>(std::strlen(item)) : 0, d, found);
  if (found && def) *def = d;
  return found;
}

int tavgetC(int table, int rec, char* row) {
  int status = 0;
  TAVGET(table, rec, row, status);
  return status;
}

int tavdecC(const char* row, int rowlen, const tavitm* def, double* value, char* text, int textlen) {
  double v = 0.0;
  int status = -1;
  if (def) TAVDEC(row, rowlen, *def, v, text, textlen, status);
  if (value) *value = v;
  if (text && textlen > 0) {
    // Terminated form: cut the trailing blanks of the text.
    int n = LENCHR(text, textlen);
    // The terminator needs a place: if the text fills all 8 characters of a buffer of 8, the last
    // is dropped and 7 remain.
    text[std::min(n, textlen - 1)] = '\0';
  }
  return status;
}

int tavencC(char* row, int rowlen, const tavitm* def, double value, const char* text) {
  int status = -1;
  if (def) TAVENC(row, rowlen, *def, value, text, text ? static_cast<int>(std::strlen(text)) : 0, status);
  return status;
}

int tavputC(int table, int rec, const char* row) {
  int status = 0;
  TAVPUT(table, rec, row, status);
  return status;
}

void ITMALL2(const int& table, char* names, const int& namelen, const int& max, int& n, int& status) {
  n = 0;
  Table* t = table_of(table);
  if (!t) {
    status = -1;
    return;
  }
  for (const Item& it : t->def.items) {
    // Stopping at max is not an error and leaves status 0. TAVFTI gives the full item count for
    // sizing the buffer.
    if (n >= max) break;
    // Names lie at fixed steps without terminators: with namelen 16 the third starts at byte 32.
    // The buffer must hold max times namelen characters.
    put_field(it.name, names + static_cast<size_t>(n) * static_cast<size_t>(namelen), namelen);
    ++n;
  }
  status = 0;
}

void tavclsC(int table) { TAVCLS(table); }
