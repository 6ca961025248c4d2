// Hash tables on scratch files: open addressing with linear probing over
// a fixed number of slots; each slot is a used flag and one entry.
#include "vkbase/hash.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "vkbase/messages.h"
#include "vkbase/run_outputs.h"
#include "vkbase/text.h"

namespace {

struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};

struct HashTable {
  std::string name;
  std::unique_ptr<FILE, FileCloser> file;
  int keylen = 0;
  int entrylen = 0;
  long capacity = 0;
  long slots = 0;
  long used = 0;
  std::vector<unsigned char> slot;  // scratch for one slot
  // The slots are read a block at a time by offset (no seek of a stream):
  // a probe inside the block last read makes no system call; a slot
  // written goes to the file and into the block.
  std::vector<unsigned char> block;
  long long block_at = -1;
};

constexpr int kMaxTables = 16;

std::array<std::unique_ptr<HashTable>, kMaxTables>& tables() {
  static std::array<std::unique_ptr<HashTable>, kMaxTables> t;
  return t;
}

HashTable* table_of(int t) {
  if (t < 1 || t > kMaxTables) return nullptr;
  return tables()[t - 1].get();
}

uint64_t fnv1a(const unsigned char* p, int n) {
  uint64_t h = 1469598103934665603ull;
  for (int i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 1099511628211ull;
  }
  return h;
}

size_t slot_size(const HashTable& h) { return 1 + static_cast<size_t>(h.entrylen); }

constexpr size_t kBlock = 4096;

// The slot at byte `at` lies inside the block last read.
bool in_block(const HashTable& h, long long at) {
  return h.block_at >= 0 && at >= h.block_at &&
         at + static_cast<long long>(h.slot.size()) <= h.block_at + static_cast<long long>(h.block.size());
}

bool read_slot(HashTable& h, long s) {
  const long long at = s * static_cast<long long>(slot_size(h));
  const size_t n = h.slot.size();
  if (!in_block(h, at)) {
    h.block.resize(std::max(kBlock, n));
    ssize_t got;
    do got = pread(fileno(h.file.get()), h.block.data(), h.block.size(), static_cast<off_t>(at));
    while (got < 0 && errno == EINTR);
    if (got < static_cast<ssize_t>(n)) {
      h.block_at = -1;
      return false;
    }
    h.block.resize(static_cast<size_t>(got));
    h.block_at = at;
  }
  std::memcpy(h.slot.data(), h.block.data() + (at - h.block_at), n);
  return true;
}

bool write_slot(HashTable& h, long s) {
  const long long at = s * static_cast<long long>(slot_size(h));
  const size_t n = h.slot.size();
  ssize_t put;
  do put = pwrite(fileno(h.file.get()), h.slot.data(), n, static_cast<off_t>(at));
  while (put < 0 && errno == EINTR);
  if (put != static_cast<ssize_t>(n)) {
    h.block_at = -1;
    return false;
  }
  if (in_block(h, at)) std::memcpy(h.block.data() + (at - h.block_at), h.slot.data(), n);
  return true;
}

}  // namespace

void HSHOPN(const char* name, int length, const int&, const int& keylen, const int& entrylen,
            const int& capacity, int& table, int& status) {
  table = 0;
  std::string n = f772c(name, length);
  if (n.empty() || keylen < 1 || entrylen < keylen || capacity < 1 || capacity > 50000000) {
    status = -1;
    return;
  }
  auto& tab = tables();
  int free_slot = -1;
  for (int i = 0; i < kMaxTables && free_slot < 0; ++i)
    if (!tab[i]) free_slot = i;
  if (free_slot < 0) {
    status = -1;
    return;
  }
  auto h = std::make_unique<HashTable>();
  h->name = n;
  h->keylen = keylen;
  h->entrylen = entrylen;
  h->capacity = capacity;
  h->slots = capacity + capacity / 4 + 1;  // room so that probing stays short
  h->slot.assign(slot_size(*h), 0);
  // Made anew (never through a link planted at the name); a file made here
  // goes on a stop.
  int fd = ::open(n.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) output_made(n);
  else if (errno == EEXIST) fd = ::open(n.c_str(), O_RDWR | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    h->file.reset(::fdopen(fd, "w+b"));
    if (!h->file) ::close(fd);
  }
  if (!h->file) {
    status = -2;
    return;
  }
  // An all-zero file: every slot unused.
  std::vector<unsigned char> block(64 * 1024, 0);
  long long bytes = static_cast<long long>(h->slots) * static_cast<long long>(slot_size(*h));
  while (bytes > 0) {
    size_t k = static_cast<size_t>(std::min<long long>(bytes, static_cast<long long>(block.size())));
    if (std::fwrite(block.data(), 1, k, h->file.get()) != k) {
      h->file.reset();
      std::remove(n.c_str());
      status = -2;
      return;
    }
    bytes -= static_cast<long long>(k);
  }
  if (std::fflush(h->file.get()) != 0) {  // slots are read and written by offset from here on
    h->file.reset();
    std::remove(n.c_str());
    status = -2;
    return;
  }
  tab[free_slot] = std::move(h);
  table = free_slot + 1;
  status = 0;
}

void HSHFUN(const int& table, const void* key, const int& operation, void* value, int& status) {
  HashTable* h = table_of(table);
  if (!h || !key || operation < 0 || operation > 2) {
    status = -1;
    return;
  }
  const auto* k = static_cast<const unsigned char*>(key);
  const int vlen = h->entrylen - h->keylen;
  long s = static_cast<long>(fnv1a(k, h->keylen) % static_cast<uint64_t>(h->slots));
  for (long probe = 0; probe < h->slots; ++probe, s = (s + 1) % h->slots) {
    if (!read_slot(*h, s)) {
      status = -3;
      return;
    }
    bool used = h->slot[0] != 0;
    bool same = used && std::memcmp(h->slot.data() + 1, k, static_cast<size_t>(h->keylen)) == 0;
    if (operation == 1) {
      // Test: 1 when the key is present, 0 when not.
      if (!used) break;
      if (same) {
        status = 1;
        return;
      }
      continue;
    }
    if (operation == 2) {
      if (!used) break;
      if (same) {
        if (value && vlen > 0) std::memcpy(value, h->slot.data() + 1 + h->keylen, static_cast<size_t>(vlen));
        status = 0;
        return;
      }
      continue;
    }
    if (used && !same) continue;
    if (!used) {
      if (h->used >= h->capacity) {
        mesrtnC("HSHFUN");
        mesintC(static_cast<int>(h->capacity));
        nonftlC("Hash table full: it holds %1% entries", 0);
        status = -2;
        return;
      }
      ++h->used;
    }
    h->slot[0] = 1;
    std::memcpy(h->slot.data() + 1, k, static_cast<size_t>(h->keylen));
    if (vlen > 0) {
      if (value)
        std::memcpy(h->slot.data() + 1 + h->keylen, value, static_cast<size_t>(vlen));
      else
        std::memset(h->slot.data() + 1 + h->keylen, 0, static_cast<size_t>(vlen));
    }
    status = write_slot(*h, s) ? 0 : -3;
    return;
  }
  status = operation == 1 ? 0 : 1;  // not found (a find that met no empty slot)
  if (operation == 0) status = -2;
}

void HSHCLS(const int& table) {
  HashTable* h = table_of(table);
  if (!h) return;
  h->file.reset();
  std::error_code ec;
  std::filesystem::remove(h->name, ec);
  tables()[table - 1].reset();
}
