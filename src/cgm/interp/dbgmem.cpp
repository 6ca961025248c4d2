// Debugging allocator of the CGM interpreter (not used by the interpreter's
// own memory primitives).
#include "cgm/interp/dbgmem.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>

namespace {
// Written directly after the requested bytes: a 10-byte request allocates 12, with the guards at
// offsets 10 and 11.
constexpr unsigned char kGuard[2] = {0xA5, 0x5A};
constexpr unsigned char kFreed = 0xEE;

struct Record {
  unsigned char* block;
  size_t size;
  // Only the pointer is kept, so the string must outlive the record, as a __FILE__ literal does.
  const char* file;
  int line;
  uint32_t sum;
};

// Sizes here are as requested, without the guard bytes. `calls` also counts requests that fail and
// releases of null.
struct Book {
  std::list<Record> blocks;
  size_t in_use = 0, peak = 0, calls = 0;
};
Book& book() {
  // Built on first use, so allocations made during static initialisation find it ready.
  static Book b;
  return b;
}

// Mixes address, size and line; the file pointer is not covered.
uint32_t checksum(const Record& r) {
  auto v = reinterpret_cast<uintptr_t>(r.block);
  return static_cast<uint32_t>(v ^ (v >> 32) ^ r.size ^ static_cast<uint32_t>(r.line) * 2654435761u);
}

std::list<Record>::iterator find(void* block) {
  auto& bs = book().blocks;
  for (auto it = bs.begin(); it != bs.end(); ++it)
    if (it->block == block) return it;
  return bs.end();
}

// The checksum is tested first, so a record whose size no longer matches it is not used to locate
// the guards.
bool damaged(const Record& r) { return r.sum != checksum(r) || std::memcmp(r.block + r.size, kGuard, 2) != 0; }

unsigned char* place(size_t size, bool zero, const char* file, int line) {
  auto* p = static_cast<unsigned char*>(zero ? std::calloc(1, size + 2) : std::malloc(size + 2));
  if (!p) return nullptr;
  std::memcpy(p + size, kGuard, 2);
  Record r{p, size, file, line, 0};
  r.sum = checksum(r);
  Book& b = book();
  b.blocks.push_back(r);
  b.in_use += size;
  if (b.in_use > b.peak) b.peak = b.in_use;
  return p;
}
}  // namespace

int dbg_check(const char* file, int line) {
  int bad = 0;
  // A damaged block stays recorded and is reported again by each later check until it is released.
  for (const Record& r : book().blocks)
    if (damaged(r)) {
      ++bad;
      std::printf("dbgmem: damaged block of %zu bytes from %s:%d (checked at %s:%d)\n", r.size, r.file, r.line,
                  file, line);
    }
  return bad;
}

void* dbg_malloc(size_t size, const char* file, int line) {
  ++book().calls;
  dbg_check(file, line);
  return place(size, false, file, line);
}

void* dbg_calloc(size_t count, size_t size, const char* file, int line) {
  ++book().calls;
  dbg_check(file, line);
  if (size && count > SIZE_MAX / size - 2) return nullptr;
  return place(count * size, true, file, line);
}

void dbg_free(void* block, const char* file, int line) {
  ++book().calls;
  // Must precede the fill below, which overwrites the guards and with them the evidence of an
  // overrun.
  dbg_check(file, line);
  if (!block) return;
  auto it = find(block);
  if (it == book().blocks.end()) {
    std::printf("dbgmem: release of an unknown block at %s:%d\n", file, line);
    return;
  }
  std::memset(it->block, kFreed, it->size + 2);
  book().in_use -= it->size;
  std::free(it->block);
  book().blocks.erase(it);
}

void* dbg_realloc(void* block, size_t size, const char* file, int line) {
  if (!block) return dbg_malloc(size, file, line);
  // The list keeps this iterator valid while dbg_malloc appends the new record.
  auto it = find(block);
  if (it == book().blocks.end()) {
    std::printf("dbgmem: resize of an unknown block at %s:%d\n", file, line);
    return nullptr;
  }
  // Old and new block are held together, so growing 100 bytes to 150 can raise the peak to 250.
  void* fresh = dbg_malloc(size, file, line);
  // On failure the old block stays allocated and recorded, still owned by the caller.
  if (!fresh) return nullptr;
  std::memcpy(fresh, block, it->size < size ? it->size : size);
  dbg_free(block, file, line);
  return fresh;
}

int dbg_leaks() {
  int n = 0;
  for (const Record& r : book().blocks) {
    ++n;
    std::printf("dbgmem: leak of %zu bytes from %s:%d\n", r.size, r.file, r.line);
  }
  return n;
}

void dbg_exit_report() {
  const Book& b = book();
  std::printf("dbgmem: %zu calls, %zu bytes in use, %zu bytes at most\n", b.calls, b.in_use, b.peak);
  dbg_leaks();
}
