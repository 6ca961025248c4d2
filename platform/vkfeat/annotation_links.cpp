// Annotation and link files: word records behind the feature files' header.
#include "vkfeat/annotation_links.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <memory>

#include "vkfeat/coverage.h"
#include "vkfeat/internal.h"

using namespace vkfeat_detail;

namespace {

constexpr int kKindAnn = 6, kKindLnk = 7;

int len(const char* s) { return s ? static_cast<int>(std::strlen(s)) : 0; }

// An open file, held whole in memory: reads are served from `recs`. An empty path marks a file
// opened for reading, which ANNWT tests before it appends.
struct WordFile {
  int kind = 0;
  std::vector<std::vector<int32_t>> recs;
  std::string path;  // set for a file open for writing
};

// Annotation and link files share this one table, and so its limit of VKFEAT_MAX_FILES open files.
// A file number is the slot index plus 1.
std::array<std::unique_ptr<WordFile>, VKFEAT_MAX_FILES>& files() {
  static std::array<std::unique_ptr<WordFile>, VKFEAT_MAX_FILES> f;
  return f;
}

// The kind must match as well, so a link file's number passed to an annotation routine is refused,
// and the other way round.
WordFile* handle(int file, int kind) {
  if (file < 1 || file > VKFEAT_MAX_FILES) return nullptr;
  WordFile* f = files()[static_cast<size_t>(file - 1)].get();
  return f && f->kind == kind ? f : nullptr;
}

// Mode 1 reads; mode 2 (annotation only) appends to the file, made empty
// when it does not exist yet in an existing directory.
void open_words(int kind, const std::string& path, int mode, int& file, int& status) {
  // Failures leave file at 0 and tell the cause in status: -4 a mode not allowed for the kind, -1
  // a missing file or one that cannot be created, -3 contents that do not parse, -2 no free slot.
  file = 0;
  if (mode != 1 && !(mode == 2 && kind == kKindAnn)) {
    status = -4;
    return;
  }
  auto f = std::make_unique<WordFile>();
  f->kind = kind;
  std::error_code ec;
  const bool exists = !path.empty() && fs::is_regular_file(path, ec);
  if (mode == 2 && !exists) {
    // A new file is written with no records, so the read below handles new and existing files
    // alike.
    if (path.empty() || !fs::is_directory(fs::path(path).parent_path(), ec) || !word_records_write(path, kind, {})) {
      status = -1;
      return;
    }
  } else if (!exists) {
    status = -1;
    return;
  }
  if (!word_records_read(path, kind, f->recs)) {
    status = -3;
    return;
  }
  if (mode == 2) f->path = path;
  file = take_slot(files(), std::move(f));
  status = file ? 0 : -2;
}

void close_words(int file, int kind) {
  // Goes through handle() so that a number of the wrong kind, or one already closed, releases
  // nothing.
  if (handle(file, kind)) files()[static_cast<size_t>(file - 1)].reset();
}

int count_words(int file, int kind) {
  WordFile* f = handle(file, kind);
  return f ? static_cast<int>(f->recs.size()) : 0;
}

}  // namespace

namespace vkfeat_detail {

// Layout: the header with the record count, then for each record its length in words and the
// words. The whole image is built in memory and handed to write_all in one call.
bool word_records_write(const std::string& file, int kind, const std::vector<std::vector<int32_t>>& recs) {
  std::vector<unsigned char> out = file_header(kind, static_cast<int32_t>(recs.size()));
  for (const auto& r : recs) {
    put_i32(out, static_cast<int32_t>(r.size()));
    for (int32_t w : r) put_i32(out, w);
  }
  return write_all(file, out);
}

// Strict reader: a record running past the end or bytes left over make it fail. On failure `recs`
// may hold the records read so far, so callers must not use it.
bool word_records_read(const std::string& file, int kind, std::vector<std::vector<int32_t>>& recs) {
  std::vector<unsigned char> d;
  int32_t n = 0;
  if (!read_all(file, d) || !file_header_read(d, kind, n)) return false;
  recs.clear();
  size_t pos = 16;
  for (int32_t i = 0; i < n; ++i) {
    if (d.size() - pos < 4) return false;
    int32_t m = get_i32(d.data() + pos);
    pos += 4;
    // Dividing the bytes left by 4, rather than multiplying m, avoids overflow. The test comes
    // before the vector is sized, so a damaged length cannot cause a huge allocation.
    if (m < 0 || (d.size() - pos) / 4 < static_cast<size_t>(m)) return false;
    std::vector<int32_t> r(static_cast<size_t>(m));
    for (auto& w : r) {
      w = get_i32(d.data() + pos);
      pos += 4;
    }
    recs.push_back(std::move(r));
  }
  return pos == d.size();
}

// Stores only the points in use, at 4 words each: 2 points give ANN_HEADER_WORDS + 8 words. The
// copy runs from the start of annrec, so its header words must stay directly ahead of the points.
std::vector<int32_t> ann_words(const annrec& a) {
  // The clamp bounds the copy to the record; the npts value stored is not changed by it.
  const int n = std::clamp(a.npts, 0, ANN_MAX_POINTS);
  std::vector<int32_t> w(static_cast<size_t>(ANN_HEADER_WORDS + 4 * n));
  std::memcpy(w.data(), &a, w.size() * 4);
  return w;
}

std::vector<int32_t> lnk_words(const lnkrec& l) {
  std::vector<int32_t> w(sizeof(lnkrec) / 4);
  std::memcpy(w.data(), &l, sizeof l);
  return w;
}

// Cover "town" and subclass "roads" give "town/ann.roads"; an empty part gives an empty path,
// which open_words rejects with -1.
std::string ann_path(const std::string& cover, const std::string& subclass) {
  if (cover.empty() || subclass.empty()) return {};
  return (fs::path(cover) / ("ann." + subclass)).string();
}

}  // namespace vkfeat_detail

void ANNOPN(int& file, const char* cover, int length, const char* subclass, int sublen, const int& mode,
            const int&, int& status) {
  open_words(kKindAnn, ann_path(field(cover, length), field(subclass, sublen)), mode, file, status);
}

void ANNREC(const int& file, int& n) { n = count_words(file, kKindAnn); }

void ANNRDR(const int& file, const int& rec, annrec& buf, int& status) {
  WordFile* f = handle(file, kKindAnn);
  if (!f || rec < 1 || static_cast<size_t>(rec) > f->recs.size()) {
    status = -2;
    return;
  }
  const auto& w = f->recs[static_cast<size_t>(rec - 1)];
  // Must precede the read of w[4] below, since a record may have any length, even 0.
  if (w.size() < static_cast<size_t>(ANN_HEADER_WORDS)) {
    status = -3;
    return;
  }
  // Word 4 is taken as the point count, so npts must remain the fifth word of annrec. The record
  // length has to agree with it exactly.
  int32_t n = w[4];
  if (n < 0 || n > ANN_MAX_POINTS || w.size() != static_cast<size_t>(ANN_HEADER_WORDS + 4 * n)) {
    status = -3;
    return;
  }
  // Clears what the caller's buffer held before, as the copy covers only the points stored.
  buf = annrec{};
  std::memcpy(static_cast<void*>(&buf), w.data(), w.size() * 4);
  status = 0;
}

void ANNCLS(const int& file) { close_words(file, kKindAnn); }

// Appends a record by rewriting the whole file, so the cost grows with the file. rec stays 0 on
// failure, including for a file opened with mode 1.
void ANNWT(const int& file, int& rec, annrec& record) {
  rec = 0;
  WordFile* f = handle(file, kKindAnn);
  if (!f || f->path.empty() || record.npts < 0 || record.npts > ANN_MAX_POINTS) return;
  // The caller's id is overwritten with the record's number: with 3 records held, the new one gets
  // 4.
  record.id = static_cast<int32_t>(f->recs.size()) + 1;
  f->recs.push_back(ann_words(record));
  if (!word_records_write(f->path, kKindAnn, f->recs)) {
    // Taking the record out again keeps the count and the next id as they were before the call.
    f->recs.pop_back();
    record.id = 0;
    return;
  }
  rec = record.id;
}

int annopnC(const char* cover, const char* subclass, int mode, int kind) {
  int file = 0, st = 0;
  ANNOPN(file, cover, len(cover), subclass, len(subclass), mode, kind, st);
  // One result carries both: a positive file number, or the negative status.
  return st == 0 ? file : st;
}
int annrecC(int file) { return count_words(file, kKindAnn); }
int annrdrC(int file, int rec, annrec* buf) {
  int st = -2;
  if (buf) ANNRDR(file, rec, *buf, st);
  return st;
}
void annclsC(int file) { ANNCLS(file); }

int annglnC(const annrec* rec, double* xy, int max) {
  if (!rec || !xy || max <= 0) return 0;
  // `max` counts points, not values: xy needs room for two doubles for each point returned.
  int n = std::min(std::clamp(rec->npts, 0, ANN_MAX_POINTS), max);
  std::copy_n(rec->xy, 2 * n, xy);
  return n;
}

void LNKOPN(int& file, const char* cover, int length, const int& mode, const int&, int& status) {
  std::string c = field(cover, length);
  // An empty cover must give an empty path; joined as it is, it would name "lnk" in the current
  // directory.
  open_words(kKindLnk, c.empty() ? std::string() : (fs::path(c) / "lnk").string(), mode, file, status);
}

void LNKREC(const int& file, int& n) { n = count_words(file, kKindLnk); }

void LNKRDR(const int& file, const int& rec, lnkrec& buf, int& status) {
  WordFile* f = handle(file, kKindLnk);
  // Link records have a fixed size, so any other length is refused before the copy into buf.
  if (!f || rec < 1 || static_cast<size_t>(rec) > f->recs.size() ||
      f->recs[static_cast<size_t>(rec - 1)].size() != sizeof(lnkrec) / 4) {
    status = -1;
    return;
  }
  std::memcpy(static_cast<void*>(&buf), f->recs[static_cast<size_t>(rec - 1)].data(), sizeof buf);
  status = 0;
}

void LNKCLS(const int& file) { close_words(file, kKindLnk); }

int lnkopnC(const char* cover, int mode, int kind) {
  int file = 0, st = 0;
  LNKOPN(file, cover, len(cover), mode, kind, st);
  return st == 0 ? file : st;
}
int lnkrecC(int file) { return count_words(file, kKindLnk); }
int lnkrdrC(int file, int rec, lnkrec* buf) {
  // A null buffer reports the same status as a bad file or record number.
  int st = -1;
  if (buf) LNKRDR(file, rec, *buf, st);
  return st;
}
void lnkclsC(int file) { LNKCLS(file); }
