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
  // The slots are read a block at a time by offset (no seek of a stream),
  // and the last few blocks read are kept: a probe inside one of them
  // makes no system call; a slot written goes to the file and into every
  // block kept that holds it.
  struct Block {
    std::vector<unsigned char> bytes;
    long long at = -1;  // offset of the first byte; -1 none
    uint64_t used = 0;  // when last read from, to replace the oldest
  };
  std::array<Block, 8> blocks;
  uint64_t clock = 0;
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

constexpr long long kBlock = 4096;

// The kept block that holds the slot at byte `at` whole, or null.
HashTable::Block* block_with(HashTable& h, long long at) {
  const long long n = static_cast<long long>(h.slot.size());
  for (HashTable::Block& b : h.blocks)
    if (b.at >= 0 && at >= b.at && at + n <= b.at + static_cast<long long>(b.bytes.size())) return &b;
  return nullptr;
}

void forget_blocks(HashTable& h) {
  for (HashTable::Block& b : h.blocks) b.at = -1;
}

bool read_slot(HashTable& h, long s) {
  const long long at = s * static_cast<long long>(slot_size(h));
  const size_t n = h.slot.size();
  HashTable::Block* b = block_with(h, at);
  if (!b) {
    // The block used longest ago gives way to the one that starts at the
    // 4 KiB boundary at or before the slot, a slot longer so that every
    // slot starting inside it lies whole in it.
    b = &h.blocks[0];
    for (HashTable::Block& k : h.blocks)
      if (k.used < b->used) b = &k;
    const long long first = at / kBlock * kBlock;
    b->bytes.resize(static_cast<size_t>(kBlock) + n);
    ssize_t got;
    do got = pread(fileno(h.file.get()), b->bytes.data(), b->bytes.size(), static_cast<off_t>(first));
    while (got < 0 && errno == EINTR);
    if (got < static_cast<ssize_t>(at - first) + static_cast<ssize_t>(n)) {
      b->at = -1;
      return false;
    }
    b->bytes.resize(static_cast<size_t>(got));
    b->at = first;
  }
  b->used = ++h.clock;
  std::memcpy(h.slot.data(), b->bytes.data() + (at - b->at), n);
  return true;
}

bool write_slot(HashTable& h, long s) {
  const long long at = s * static_cast<long long>(slot_size(h));
  const long long n = static_cast<long long>(h.slot.size());
  ssize_t put;
  do put = pwrite(fileno(h.file.get()), h.slot.data(), static_cast<size_t>(n), static_cast<off_t>(at));
  while (put < 0 && errno == EINTR);
  if (put != n) {
    forget_blocks(h);
    return false;
  }
  // Blocks overlap by up to a slot: each that holds a part of it takes it.
  for (HashTable::Block& b : h.blocks) {
    if (b.at < 0) continue;
    const long long from = std::max(at, b.at), to = std::min(at + n, b.at + static_cast<long long>(b.bytes.size()));
    if (from < to) std::memcpy(b.bytes.data() + (from - b.at), h.slot.data() + (from - at), static_cast<size_t>(to - from));
  }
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
