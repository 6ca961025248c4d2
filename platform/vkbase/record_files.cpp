// Record files: an append-only log of records over a small header; an index
// of the last entry of each record number is rebuilt when a file is opened.
// A file written in the other byte order is recognised by its magic word.
#include "vkbase/record_files.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vkbase/byteorder.h"
#include "vkbase/text.h"

namespace {

constexpr int32_t MAGIC = 0x46524B56;
constexpr int HEADER_WORDS = 8;

struct Entry {
  long offset = 0;   // file offset of the words
  int32_t count = 0; // words, -1 deleted
};

struct RecordFile {
  std::FILE* fp = nullptr;
  bool writable = false;
  bool swapped = false;  // written on a machine of the other byte order
  int32_t header[HEADER_WORDS] = {};
  std::map<int, Entry> index;
  int highest = 0;
  ~RecordFile() {
    if (fp) std::fclose(fp);
  }
};

std::vector<std::unique_ptr<RecordFile>> files(1);  // handle 0 is never used

RecordFile* get(int h) {
  if (h < 1 || h >= static_cast<int>(files.size())) return nullptr;
  return files[static_cast<size_t>(h)].get();
}

int take(std::unique_ptr<RecordFile> f) {
  for (size_t i = 1; i < files.size(); ++i)
    if (!files[i]) {
      files[i] = std::move(f);
      return static_cast<int>(i);
    }
  files.push_back(std::move(f));
  return static_cast<int>(files.size() - 1);
}

// Record number 0 is the header area (VHEADW); it is not a record. The
// entry's record number and count are in the file's order; the words are
// the caller's, already in it.
bool put_entry(RecordFile& f, int rec, const int32_t* words, int32_t count) {
  if (!f.writable || rec < 0 || std::fseek(f.fp, 0, SEEK_END) != 0) return false;
  int32_t head[2] = {rec, count};
  if (f.swapped) SWI4AA(head, 2);
  if (std::fwrite(head, sizeof head, 1, f.fp) != 1) return false;
  long at = std::ftell(f.fp);
  if (count > 0 && std::fwrite(words, sizeof(int32_t), static_cast<size_t>(count), f.fp) != size_t(count))
    return false;
  std::fflush(f.fp);
  f.index[rec] = Entry{at, count};
  if (rec > f.highest) f.highest = rec;
  return true;
}

}  // namespace

void VCREAT(int& file, const char* name, int length, const int& recsize, const int& a, const int& b,
            const int& c, const int& d, int& status) {
  status = -1;
  file = 0;
  std::string path = f772c(name, length);
  if (path.empty()) return;
  auto f = std::make_unique<RecordFile>();
  f->fp = std::fopen(path.c_str(), "w+b");
  if (!f->fp) return;
  f->writable = true;
  int32_t h[HEADER_WORDS] = {MAGIC, 1, recsize, a, b, c, d, 0};
  std::copy(h, h + HEADER_WORDS, f->header);
  if (std::fwrite(h, sizeof h, 1, f->fp) != 1) return;
  std::fflush(f->fp);
  file = take(std::move(f));
  status = 0;
}

void VOPEN(int& file, const char* name, int length, const int& mode, int& recsize, int& kind,
           int& status) {
  status = -1;
  file = 0;
  std::string path = f772c(name, length);
  if (path.empty() || (mode != 1 && mode != 2)) return;
  auto f = std::make_unique<RecordFile>();
  f->fp = std::fopen(path.c_str(), mode == 1 ? "rb" : "r+b");
  if (!f->fp) return;
  f->writable = mode == 2;
  if (std::fread(f->header, sizeof f->header, 1, f->fp) != 1) return;
  // The magic word read byte-reversed marks a file of the other byte order:
  // its header and entries are turned here, its record words by the caller.
  int32_t magic = f->header[0];
  SWI4AA(&magic, 1);
  f->swapped = magic == MAGIC;
  if (f->swapped) SWI4AA(f->header, HEADER_WORDS);
  if (f->header[0] != MAGIC) return;
  for (;;) {
    int32_t head[2];
    if (std::fread(head, sizeof head, 1, f->fp) != 1) break;
    if (f->swapped) SWI4AA(head, 2);
    long at = std::ftell(f->fp);
    if (head[0] < 0 || head[1] < -1) return;  // damaged
    if (head[1] > 0 && std::fseek(f->fp, static_cast<long>(head[1]) * 4, SEEK_CUR) != 0) return;
    f->index[head[0]] = Entry{at, head[1]};
    if (head[0] > f->highest) f->highest = head[0];
  }
  recsize = f->header[2];
  kind = f->header[6];
  file = take(std::move(f));
  status = 0;
}

void VREADR(const int& file, const int& rec, int32_t* words, const int& maxwords, int& nwords,
            int& status) {
  status = -1;
  nwords = 0;
  RecordFile* f = get(file);
  if (!f || rec < 1) return;
  auto it = f->index.find(rec);
  if (it == f->index.end()) return;
  if (it->second.count < 0) {
    status = -2;
    return;
  }
  nwords = it->second.count;
  int n = std::min(nwords, std::max(maxwords, 0));
  if (n > 0) {
    if (std::fseek(f->fp, it->second.offset, SEEK_SET) != 0 ||
        std::fread(words, sizeof(int32_t), static_cast<size_t>(n), f->fp) != size_t(n))
      return;
  }
  status = 0;
}

void VWRITE(const int& file, const int32_t* words, const int& nwords, int& rec, int& status) {
  RecordFile* f = get(file);
  status = -1;
  if (!f || nwords < 0) return;
  int r = f->highest + 1;
  if (!put_entry(*f, r, words, nwords)) return;
  rec = r;
  status = 0;
}

void VWRITR(const int& file, const int& rec, const int32_t* words, const int& nwords, int& status) {
  RecordFile* f = get(file);
  status = (f && rec >= 1 && nwords >= 0 && put_entry(*f, rec, words, nwords)) ? 0 : -1;
}

void VDELR(const int& file, const int& rec, int& status) {
  RecordFile* f = get(file);
  status = (f && rec >= 1 && put_entry(*f, rec, nullptr, -1)) ? 0 : -1;
}

void VNREC(const int& file, int& n) {
  RecordFile* f = get(file);
  n = f ? f->highest : 0;
}

void VCLOSE(const int& file) {
  if (get(file)) files[static_cast<size_t>(file)].reset();
}

void VDELET(const char* name, int length, int& status) {
  std::string path = f772c(name, length);
  status = (!path.empty() && std::remove(path.c_str()) == 0) ? 0 : -1;
}

void VHEADW(const int& file, const int32_t* words, const int& nwords, int& status) {
  RecordFile* f = get(file);
  status = (f && nwords >= 0 && put_entry(*f, 0, words, nwords)) ? 0 : -1;
}

void VHEADR(const int& file, int32_t* words, const int& maxwords, int& nwords, int& status) {
  status = -1;
  nwords = 0;
  RecordFile* f = get(file);
  if (!f) return;
  auto it = f->index.find(0);
  if (it == f->index.end() || it->second.count < 0) {
    status = 0;  // no header written: an empty header area
    return;
  }
  nwords = it->second.count;
  int n = std::min(nwords, std::max(maxwords, 0));
  if (n > 0 && (std::fseek(f->fp, it->second.offset, SEEK_SET) != 0 ||
                std::fread(words, sizeof(int32_t), static_cast<size_t>(n), f->fp) != size_t(n)))
    return;
  status = 0;
}

// New record files are written in the host's order; a file of the other
// order has each value's bytes reversed both ways.
namespace {
bool swapped(int file) {
  const RecordFile* f = get(file);
  return f && f->swapped;
}
}  // namespace

void SWI4FN(const int& file, void* values, const int& count) {
  if (swapped(file)) SWI4AA(values, count);
}
void SWI4TN(const int& file, void* values, const int& count) {
  if (swapped(file)) SWI4AA(values, count);
}
void SWR4TN(const int& file, void* values, const int& count) {
  if (swapped(file)) SWI4AA(values, count);
}
void SWD8TN(const int& file, void* values, const int& count) {
  if (swapped(file)) SWD8BN(values, count);
}
