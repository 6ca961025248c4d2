// Record files of the base library.
#include "vkbase/vfiles.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// An open record file. The destructor closes the stream, so dropping the object on an error path
// or erasing it from the map is enough to close the file.
struct vfile {
  std::FILE* f = nullptr;
  int32_t size_word = 0;
  std::vector<long> offsets;  // of each record's length word
  ~vfile() {
    if (f) std::fclose(f);
  }
};

std::map<int, std::unique_ptr<vfile>> files;
int next_handle = 1;

// Writes the bytes singly, lowest first, so the file is the same whatever the host's byte order.
bool put32(std::FILE* f, int32_t v) {
  unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                        static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  return std::fwrite(b, 1, 4, f) == 4;
}

bool get32(std::FILE* f, int32_t& v) {
  unsigned char b[4];
  if (std::fread(b, 1, 4, f) != 4) return false;
  v = static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
  return true;
}

vfile* find(int handle) {
  auto it = files.find(handle);
  return it == files.end() ? nullptr : it->second.get();
}

// Takes ownership and hands out a fresh number. Numbers are not reused after VcloseC, so a stale
// handle finds nothing instead of another file.
int enter(std::unique_ptr<vfile> v) {
  int h = next_handle++;
  files[h] = std::move(v);
  return h;
}

}  // namespace

int VcreatC(const char* name, int size_word, int a, int b, int c, int d) {
  auto v = std::make_unique<vfile>();
  v->f = std::fopen(name, "w+b");
  if (!v->f) return -1;
  v->size_word = size_word;
  bool ok = std::fwrite("VREC", 1, 4, v->f) == 4;
  for (int w : {size_word, a, b, c, d}) ok = ok && put32(v->f, w);
  if (!ok) return -1;
  return enter(std::move(v));
}

int VopenC(const char* name, int, int) {
  auto v = std::make_unique<vfile>();
  v->f = std::fopen(name, "r+b");
  if (!v->f) return -1;
  char magic[4];
  int32_t w = 0;
  if (std::fread(magic, 1, 4, v->f) != 4 || std::memcmp(magic, "VREC", 4) != 0 || !get32(v->f, v->size_word))
    return -2;
  for (int i = 0; i < 4; ++i)
    if (!get32(v->f, w)) return -2;
  // Index the records; a cut last record is not counted.
  std::fseek(v->f, 0, SEEK_END);
  long end = std::ftell(v->f);
  // Records start behind the magic and five header words: 4 + 5 * 4 = 24 bytes.
  long at = 24;
  while (at + 4 <= end) {
    std::fseek(v->f, at, SEEK_SET);
    // A negative length would move the scan backwards, and one reaching past the end marks a cut
    // record; both end the index here.
    if (!get32(v->f, w) || w < 0 || at + 4 + 4L * w > end) break;
    v->offsets.push_back(at);
    // A record of 3 words at 24 takes 4 + 12 bytes, so the next starts at 40.
    at += 4 + 4L * w;
  }
  return enter(std::move(v));
}

int VwriteC(int handle, const int32_t* words, int length) {
  vfile* v = find(handle);
  if (!v || length < 0) return -1;
  // The seek finds the append point and is also required by C when a read on the same stream came
  // before this write.
  std::fseek(v->f, 0, SEEK_END);
  long at = std::ftell(v->f);
  bool ok = put32(v->f, length);
  for (int i = 0; ok && i < length; ++i) ok = put32(v->f, words[i]);
  if (!ok) return -1;
  // The record gets its number only once all its words are written.
  v->offsets.push_back(at);
  return 0;
}

int VreadrC(int handle, int rec, int32_t* words, int room) {
  vfile* v = find(handle);
  if (!v || rec < 1 || rec > static_cast<int>(v->offsets.size())) return -1;
  std::fseek(v->f, v->offsets[static_cast<size_t>(rec) - 1], SEEK_SET);
  int32_t n = 0;
  if (!get32(v->f, n)) return -1;
  // Checked before any word is stored, so a record that is too long leaves `words` untouched.
  if (n > room) return -2;
  for (int i = 0; i < n; ++i)
    if (!get32(v->f, words[i])) return -1;
  return n;
}

int VnrecC(int handle) {
  vfile* v = find(handle);
  return v ? static_cast<int>(v->offsets.size()) : -1;
}

int VsizewC(int handle) {
  vfile* v = find(handle);
  return v ? v->size_word : -1;
}

// Erasing the entry destroys the vfile, which closes the stream; an unknown handle does nothing.
void VcloseC(int handle) { files.erase(handle); }

int VdeletC(const char* name) { return std::remove(name) == 0 ? 0 : -1; }
