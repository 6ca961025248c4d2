// Block allocator and terminated-string entries of stores and bit sets.
#include "vkbase/vk_memory.h"

#include <cstdlib>

#include "vkbase/bitsets.h"
#include "vkbase/stores.h"

// malloc(0) may return null, which a caller would take for a failure, so at least one byte is
// asked for.
void* VK_Alloc(size_t bytes) { return std::malloc(bytes > 0 ? bytes : 1); }

// A size of 0 passed to realloc might release the block; asking for one byte keeps it a plain
// resize.
void* VK_ReAlloc(void* block, size_t bytes) { return std::realloc(block, bytes > 0 ? bytes : 1); }

void VK_Free(void* block) { std::free(block); }

int memgetC(int store, int n, int32_t* record) {
  int status = 0;
  MEMGET(store, n, record, status);
  return status;
}

int bitcreC() {
  int set = 0, status = 0;
  BITCRE(set, status);
  return status == 0 ? set : 0;
}

void bitsetC(int set, int n, int value) { BITSET(set, n, value); }

int bitgetC(int set, int n) { return BITGET(set, n); }

void bitclsC(int set) { BITCLS(set); }
