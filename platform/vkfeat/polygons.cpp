// PAL files, coverage queries and the class listing.
#include "vkfeat/polygons.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>

#include "vkfeat/annotation_links.h"
#include "vkfeat/coverage.h"
#include "vkfeat/feature_names.h"
#include "vkfeat/internal.h"
#include "vkfeat/table_services.h"
#include "vkfeat/tables.h"

using namespace vkfeat_detail;

namespace {

// Used both for writing and for reading the file header, so the two sides have to agree.
constexpr int32_t kKindPal = 5;
constexpr size_t kHeader = 16;

int len(const char* s) { return s ? static_cast<int>(std::strlen(s)) : 0; }

// Each polygon is a 36-byte head, with four doubles and a 32-bit entry count at byte 32, followed
// by 12 bytes per entry. One short or inconsistent record rejects the whole file.
std::optional<std::vector<palpoly>> parse(const std::vector<unsigned char>& d) {
  int32_t n = 0;
  if (!file_header_read(d, kKindPal, n)) return std::nullopt;
  std::vector<palpoly> out;
  size_t pos = kHeader;
  for (int32_t i = 0; i < n; ++i) {
    if (d.size() - pos < 36) return std::nullopt;
    palpoly p;
    for (int k = 0; k < 4; ++k) p.box[k] = get_f64(d.data() + pos + 8 * static_cast<size_t>(k));
    int32_t m = get_i32(d.data() + pos + 32);
    pos += 36;
    // Dividing the bytes left avoids overflow in 12 * m and stops a false count before the resize:
    // with 100 bytes left, at most 8 entries pass.
    if (m < 0 || (d.size() - pos) / 12 < static_cast<size_t>(m)) return std::nullopt;
    p.entries.resize(3 * static_cast<size_t>(m));
    for (auto& w : p.entries) {
      w = get_i32(d.data() + pos);
      pos += 4;
    }
    out.push_back(std::move(p));
  }
  // Bytes left over after the last polygon also reject the file.
  if (pos != d.size()) return std::nullopt;
  return out;
}

// An open PAL file stays on disk, read a polygon at a time; the polygon
// read last is kept for reading its arc list a block at a time.
struct PalFile {
  // These sizes describe the same layout that parse() reads and pals_write() writes; change them
  // together.
  RecordReader records{kKindPal, 36, 32, 12};
  palpoly polygon;
  int current = 0;  // polygon read last (0 none)

  // rec counts from 1 and the reader from 0. The polygon and `current` change only after a
  // successful read, so a failed one leaves the previous polygon available to PALRDM.
  bool read(int rec) {
    std::vector<unsigned char> head, entries;
    if (!records.read(static_cast<size_t>(rec) - 1, head, entries)) return false;
    for (int k = 0; k < 4; ++k) polygon.box[k] = get_f64(head.data() + 8 * k);
    polygon.entries.resize(entries.size() / 4);
    for (size_t i = 0; i < polygon.entries.size(); ++i) polygon.entries[i] = get_i32(entries.data() + 4 * i);
    current = rec;
    return true;
  }
};

// A file number is the slot index plus 1, which leaves 0 free to mean no file.
std::array<std::unique_ptr<PalFile>, VKFEAT_MAX_FILES>& files() {
  static std::array<std::unique_ptr<PalFile>, VKFEAT_MAX_FILES> f;
  return f;
}

// Null for a number out of range and for a slot that is empty or closed, so callers need just one
// test.
PalFile* handle(int file) {
  if (file < 1 || file > VKFEAT_MAX_FILES) return nullptr;
  return files()[static_cast<size_t>(file - 1)].get();
}

// Copy the block of polygon p's list that starts at entry `first` (from 0).
void fill(const palpoly& p, size_t first, palrec& buf) {
  std::copy(p.box, p.box + 4, buf.box);
  // The count is that of the whole polygon, not of this block, so a caller can tell how many
  // entries remain to be fetched.
  buf.narcs = static_cast<int32_t>(p.entries.size() / 3);
  // The inner min keeps the unsigned subtraction from wrapping when the block starts past the end;
  // n is then 0.
  size_t from = 3 * first, n = std::min<size_t>(3 * PAL_BLOCK, p.entries.size() - std::min(from, p.entries.size()));
  // Clears the tail of a partly filled last block, which would otherwise keep values from an
  // earlier call.
  std::fill(std::begin(buf.arcs), std::end(buf.arcs), 0);
  if (n) std::copy_n(p.entries.begin() + static_cast<std::ptrdiff_t>(from), n, buf.arcs);
}

// Opens the table just to see whether it is there and closes it at once, so no handle stays in
// use.
bool has_table(const std::string& cover, int cls, const std::string& sub) {
  int table = 0, st = 0;
  TAVOAT(table, cover.c_str(), len(cover.c_str()), cls, sub.c_str(), len(sub.c_str()), 1, st);
  if (st != 0) return false;
  TAVCLS(table);
  return true;
}

// Returns -1 when the table cannot be opened, which callers must tell apart from a table with 0
// records.
int table_count(const std::string& cover, int cls, const std::string& sub) {
  int table = 0, st = 0;
  TAVOAT(table, cover.c_str(), len(cover.c_str()), cls, sub.c_str(), len(sub.c_str()), 1, st);
  if (st != 0) return -1;
  int n = TAVINF(table, 6);
  TAVCLS(table);
  return n;
}

std::string region_file(const std::string& cover, const std::string& sub) {
  char name[512];
  fnameC(cover.c_str(), sub.c_str(), name, sizeof name, 90);
  return name;
}

// Whether the feature file of a class is there (the attribute table aside).
bool class_file_exists(const std::string& c, int cls, const std::string& sub) {
  std::error_code ec;
  // Classes 2 and 4 share the arc file, since nodes exist as the end numbers of arcs. Classes 6
  // and 11 need a subclass to name their file.
  switch (cls) {
    case 1: return fs::exists(fs::path(c) / "lab", ec);
    case 2: case 4: return fs::exists(fs::path(c) / "arc", ec);
    case 3: return fs::exists(fs::path(c) / "pal", ec);
    case 5: return fs::exists(fs::path(c) / "tic", ec);
    case 6: return !sub.empty() && fs::exists(ann_path(c, sub), ec);
    case 9: return fs::exists(fs::path(c) / "lnk", ec);
    case 11: return !sub.empty() && fs::exists(region_file(c, sub), ec);
    default: return false;
  }
}

// A snapshot taken by copenC; `next` is the cursor that centryC moves forward.
struct Listing {
  std::vector<std::pair<int, std::string>> entries;
  size_t next = 0;
};
// Element 0 is a placeholder that stays empty, so listing numbers start at 1.
std::vector<std::unique_ptr<Listing>> listings(1);

}  // namespace

namespace vkfeat_detail {

bool pals_write(const std::string& file, const std::vector<palpoly>& pals) {
  std::vector<unsigned char> out = file_header(kKindPal, static_cast<int32_t>(pals.size()));
  for (const auto& p : pals) {
    for (double v : p.box) put_f64(out, v);
    put_i32(out, static_cast<int32_t>(p.entries.size() / 3));
    // Rounds down to whole triples to match the count just written: 7 values give a count of 2 and
    // 6 integers.
    for (size_t i = 0; i < p.entries.size() / 3 * 3; ++i) put_i32(out, p.entries[i]);
  }
  return write_all(file, out);
}

bool pals_read(const std::string& file, std::vector<palpoly>& pals) {
  std::vector<unsigned char> d;
  if (!read_all(file, d)) return false;
  auto p = parse(d);
  if (!p) return false;
  // Replaced only after the whole file has parsed; on failure the caller's list is untouched.
  pals = std::move(*p);
  return true;
}

}  // namespace vkfeat_detail

void PALOPN(int& file, const char* cover, int length, const int& mode, const int& kind, int& status) {
  file = 0;
  if (mode != 1) {
    status = -4;
    return;
  }
  std::string name = field(cover, length);
  if (name.empty()) {
    status = -1;
    return;
  }
  // With kind 3 the name is the path of the polygon file itself; otherwise it is a coverage
  // holding a "pal" file.
  fs::path path = kind == 3 ? fs::path(name) : fs::path(name) / "pal";
  std::error_code ec;
  auto f = std::make_unique<PalFile>();
  if (!fs::is_regular_file(path, ec) || !f->records.open(path)) {
    // A file that was opened but not accepted gives -3; one that is absent or could not be opened
    // gives -1.
    status = f->records.opened() ? -3 : -1;
    return;
  }
  file = take_slot(files(), std::move(f));
  // A 0 from take_slot is reported as -2.
  status = file ? 0 : -2;
}

void PALREC(const int& file, int& n) {
  PalFile* f = handle(file);
  n = f ? static_cast<int>(f->records.count) : 0;
}

void PALRDR(const int& file, const int& rec, palrec& buf, int& status) {
  PalFile* f = handle(file);
  // The range is checked before read(), which subtracts 1 from rec. A successful read also makes
  // this the polygon that PALRDM continues with.
  if (!f || rec < 1 || static_cast<size_t>(rec) > f->records.count || !f->read(rec)) {
    status = -1;
    return;
  }
  fill(f->polygon, 0, buf);
  status = 0;
}

void PALRDM(const int& file, const int& pos, palrec& buf, int& status) {
  PalFile* f = handle(file);
  // Needs an earlier successful PALRDR on the same file.
  if (!f || f->current < 1) {
    status = -1;
    return;
  }
  const palpoly& p = f->polygon;
  if (pos < 1 || static_cast<size_t>(pos) > p.entries.size() / 3) {
    status = -1;
    return;
  }
  // Integer division rounds pos down to the start of its block. If a block held 10 entries, pos 10
  // would start at entry 0 and pos 11 at entry 10.
  fill(p, static_cast<size_t>((pos - 1) / PAL_BLOCK) * PAL_BLOCK, buf);
  status = 0;
}

void PALCLS(const int& file) {
  // Emptying the slot closes the file and frees its number for reuse; unknown numbers are ignored.
  if (handle(file)) files()[static_cast<size_t>(file - 1)].reset();
}

int palopnC(const char* cover, int mode, int kind) {
  int file = 0, st = 0;
  PALOPN(file, cover, len(cover), mode, kind, st);
  // One result carries both: a positive file number, or the negative status of PALOPN.
  return st == 0 ? file : st;
}
int palrecC(int file) {
  int n = 0;
  PALREC(file, n);
  return n;
}
int palrdrC(int file, int rec, palrec* buf) {
  // Stays -1 when no buffer is given.
  int st = -1;
  if (buf) PALRDR(file, rec, *buf, st);
  return st;
}
int palrdmC(int file, int pos, palrec* buf) {
  int st = -1;
  if (buf) PALRDM(file, pos, *buf, st);
  return st;
}
void palclsC(int file) { PALCLS(file); }

void CEXIST(const char* cover, int length, int& exists) { exists = coverage_exists(field(cover, length)) ? 1 : 0; }
int cexistC(const char* cover) {
  int e = 0;
  CEXIST(cover, len(cover), e);
  return e;
}

void CFCEXI(const char* cover, int length, const int& cls, const char* subclass, int sublen, int& status) {
  const std::string c = field(cover, length), sub = field(subclass, sublen);
  if (!coverage_exists(c)) {
    status = -1;
    return;
  }
  const bool present = class_file_exists(c, cls, sub);
  // An attribute table takes precedence: the result is 2 even if the feature file is absent. Class
  // 9 is judged by its file alone.
  if (cls >= 1 && cls != 9 && cls <= 11 && has_table(c, cls, sub)) status = 2;
  else status = present ? 1 : 0;
}

int cfcexiC(const char* cover, int cls, const char* subclass) {
  int st = 0;
  CFCEXI(cover, len(cover), cls, subclass, len(subclass), st);
  return st;
}

void CFCNREC(const char* cover, int length, const int& cls, const char* subclass, int sublen, int& n, int& status) {
  const std::string c = field(cover, length), sub = field(subclass, sublen);
  n = 0;
  // Failure is assumed until the last line, so every early return reports -1.
  status = -1;
  if (!coverage_exists(c)) return;
  std::vector<labrec> labs;
  std::vector<arcrec> arcs;
  std::vector<palpoly> pals;
  switch (cls) {
    case 1:
      if (!labs_read(c, labs)) return;
      n = static_cast<int>(labs.size());
      break;
    case 2:
      if (!arcs_read(c, arcs)) return;
      n = static_cast<int>(arcs.size());
      break;
    case 3:
      if (!pals_read((fs::path(c) / "pal").string(), pals)) return;
      n = static_cast<int>(pals.size());
      break;
    case 4:
      // Without a node table the count is the highest node number used by an arc: arcs 1-2 and 2-5
      // give 5, not 3.
      n = table_count(c, 4, "");
      if (n < 0) {
        if (!arcs_read(c, arcs)) return;
        n = 0;
        for (const auto& a : arcs) n = std::max({n, a.fnode, a.tnode});
      }
      break;
    case 5: {
      int st = 0;
      n = static_cast<int>(tics_read(c.c_str(), len(c.c_str()), st).size());
      if (st != 0) return;
      break;
    }
    case 6: {
      int f = annopnC(c.c_str(), sub.c_str(), 1, 1);
      if (f <= 0) return;
      // The file is open just for this count and has to be closed before leaving the case.
      n = annrecC(f);
      annclsC(f);
      break;
    }
    case 9: {
      int f = lnkopnC(c.c_str(), 1, 1);
      if (f <= 0) return;
      n = lnkrecC(f);
      lnkclsC(f);
      break;
    }
    case 7: case 8: case 11:
      n = table_count(c, cls, sub);
      // Regions without a table fall back to counting the polygons in their file; classes 7 and 8
      // have no such fallback.
      if (n < 0 && cls == 11 && pals_read(region_file(c, sub), pals)) n = static_cast<int>(pals.size());
      if (n < 0) return;
      break;
    default:
      return;
  }
  status = 0;
}

int cfcnrecC(const char* cover, int cls, const char* subclass) {
  int n = 0, st = 0;
  CFCNREC(cover, len(cover), cls, subclass, len(subclass), n, st);
  // Here -1 stands for any failure, while 0 is a valid count.
  return st == 0 ? n : -1;
}

int copenC(const char* cover, int kind) {
  const std::string c = field(cover, len(cover));
  if (!coverage_exists(c)) return -1;
  auto l = std::make_unique<Listing>();
  std::error_code ec;
  // Subclasses of annotation and regions are the suffixes of their files.
  auto subclasses = [&](const char* stem) {
    std::vector<std::string> subs;
    for (const auto& e : fs::directory_iterator(c, ec)) {
      std::string leaf = e.path().filename().string();
      // The 4 is the length of both stems, "ann." and "pal."; a stem of another length would need
      // it changed. A bare stem with no suffix is skipped.
      if (leaf.rfind(stem, 0) == 0 && leaf.size() > 4) subs.push_back(leaf.substr(4));
    }
    std::sort(subs.begin(), subs.end());
    return subs;
  };
  if (kind == 0) {
    // Classes whose features are there: neither an empty feature file nor a
    // shared attribute table (the PAT of polygons and points) makes a class
    // present.
    for (int cls : {1, 2, 3, 4, 5}) {
      // The file test comes first because a node table alone could give a count without any arc
      // file.
      if (class_file_exists(c, cls, "") && cfcnrecC(c.c_str(), cls, "") > 0) l->entries.emplace_back(cls, "");
    }
    // One entry stands for the class however many subclasses it has; opening with kind 6 or 11
    // lists them by name.
    if (!subclasses("ann.").empty()) l->entries.emplace_back(6, "");
    if (cfcexiC(c.c_str(), 9, "") > 0) l->entries.emplace_back(9, "");
    if (!subclasses("pal.").empty()) l->entries.emplace_back(11, "");
  } else if (kind == 6 || kind == 11) {
    for (auto& s : subclasses(kind == 6 ? "ann." : "pal.")) l->entries.emplace_back(kind, s);
  }
  // Closed slots are reused before the vector grows, so a number can come back for a new listing
  // after ccloseC.
  for (size_t i = 1; i < listings.size(); ++i)
    if (!listings[i]) {
      listings[i] = std::move(l);
      return static_cast<int>(i);
    }
  listings.push_back(std::move(l));
  return static_cast<int>(listings.size() - 1);
}

int centryC(int listing, int* cls, char* name, int size) {
  // An invalid listing number gives the same 1 as the end of the entries, so a reading loop stops
  // either way.
  if (listing < 1 || listing >= static_cast<int>(listings.size()) || !listings[static_cast<size_t>(listing)]) return 1;
  Listing& l = *listings[static_cast<size_t>(listing)];
  if (l.next >= l.entries.size()) return 1;
  // The cursor moves before the outputs are filled, so the entry is used up even when cls and name
  // are null.
  const auto& e = l.entries[l.next++];
  if (cls) *cls = e.first;
  if (name && size > 0) {
    // Keeps one character for the terminator: "ROADS" with size 4 gives "ROA".
    size_t n = std::min(e.second.size(), static_cast<size_t>(size - 1));
    std::memcpy(name, e.second.data(), n);
    name[n] = '\0';
  }
  return 0;
}

void ccloseC(int listing) {
  // The slot is emptied rather than erased, so the numbers of other open listings stay valid.
  if (listing >= 1 && listing < static_cast<int>(listings.size())) listings[static_cast<size_t>(listing)].reset();
}

int tavoatC(const char* cover, int cls, const char* subclass, int mode, int* status) {
  int table = 0, st = 0;
  TAVOAT(table, cover, len(cover), cls, subclass, len(subclass), mode, st);
  if (status) *status = st;
  // Returns 0 on failure; the reason is available only through `status`.
  return st == 0 ? table : 0;
}

int tavinfC(int table, int kind) { return TAVINF(table, kind); }
