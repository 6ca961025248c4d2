// CGM interpreter memory for many small records: pools of equal-sized
// blocks, and the ordered doubly linked lists built on them.
#pragma once
#include <cstddef>
#include <memory>
#include <vector>

// Status of a pool or list that cannot get memory ("Interpreter limit
// exceeded: Out of dynamic memory.").
constexpr int kCgxOutOfMemory = -28;

struct CgxPool {
  int block_size = 4;  // requested size rounded up to a multiple of 4
  int per_growth = 1;
  size_t stride = 8;   // octets between blocks (room and alignment for the free link)
  size_t total_bytes = 0;
  int free_count = 0;
  void* free_list = nullptr;
  struct Chunk {
    std::unique_ptr<std::byte[]> memory;
    std::byte* first = nullptr;
    int blocks = 0;
  };
  std::vector<Chunk> chunks;
};

// Creates a pool of blocks of `block_size` octets holding `initial` blocks
// and growing by `per_growth` blocks; null and status -28 when memory fails.
std::unique_ptr<CgxPool> cgx_pool_create(int block_size, int initial, int per_growth, int& status);
// A free block, adding a chunk first when none is free (null and -28 when
// that fails).
void* cgx_pool_take(CgxPool& pool, int& status);
void cgx_pool_return(CgxPool& pool, void* block);
// Every block of every chunk becomes free; no memory is released.
void cgx_pool_empty(CgxPool& pool);

// Doubly linked lists of data pointers with a sentinel at each end; records
// and nodes come from one program-wide pair of pools.
struct CgxNode {
  CgxNode* next = nullptr;
  CgxNode* prev = nullptr;
  void* data = nullptr;
};

struct CgxList {
  CgxNode head, tail;
  int count = 0;
};

// Ordering predicate: true when a goes before b.
using CgxBefore = bool (*)(const void* a, const void* b);

int cgx_list_pools_create();  // 0 or -28
void cgx_list_pools_destroy();
CgxList* cgx_list_create();  // null when the pool cannot supply one
CgxNode* cgx_list_insert_after(CgxList& list, CgxNode* node, void* data);
CgxNode* cgx_list_insert_before(CgxList& list, CgxNode* node, void* data);
CgxNode* cgx_list_insert_ordered(CgxList& list, CgxNode* hint, void* data, CgxBefore before);
void cgx_list_remove(CgxList& list, CgxNode* node);
void cgx_list_clear(CgxList& list);
void cgx_list_destroy(CgxList* list);
void cgx_list_sort(CgxList& list, CgxBefore before);
