// Fixed-size block pools and the interpreter's ordered lists. Taking and
// returning a block is constant time; a pool only grows, chunk by chunk,
// until it is destroyed.
#include "cgm/interp/block_pool.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Hands out fixed-size blocks cut from larger chunks and builds doubly linked lists on top of
// them. A free block keeps the address of the next free one in its own first bytes; taking pops
// the front of that chain and returning pushes there. Lists and nodes come from two shared pools,
// which must be created before the first list and destroyed after the last use of one. Head and
// tail sentinels sit inside each list, so linking and unlinking find a neighbour on both sides.
void* next_of(void* block) {
  void* n;
  std::memcpy(&n, block, sizeof n);
  return n;
}

void set_next(void* block, void* next) { std::memcpy(block, &next, sizeof next); }

// Links a chunk's blocks in address order in front of the free list.
void thread_chunk(CgxPool& pool, const CgxPool::Chunk& c) {
  for (int i = c.blocks - 1; i >= 0; --i) {
    // Pushing from the last block down leaves the lowest address in front: three blocks are pushed
    // 2, 1, 0 and taken 0, 1, 2.
    std::byte* b = c.first + static_cast<size_t>(i) * pool.stride;
    set_next(b, pool.free_list);
    pool.free_list = b;
  }
  pool.free_count += c.blocks;
}

bool add_chunk(CgxPool& pool, int blocks) {
  if (blocks <= 0) return true;
  CgxPool::Chunk c;
  size_t bytes = static_cast<size_t>(blocks) * pool.stride;
  try {
    // The extra bytes leave room for std::align to move the start forward to an aligned address.
    c.memory = std::make_unique<std::byte[]>(bytes + alignof(std::max_align_t));
  } catch (const std::bad_alloc&) {
    return false;
  }
  void* p = c.memory.get();
  size_t space = bytes + alignof(std::max_align_t);
  c.first = static_cast<std::byte*>(std::align(alignof(std::max_align_t), bytes, p, space));
  c.blocks = blocks;
  pool.total_bytes += bytes + alignof(std::max_align_t);
  thread_chunk(pool, c);
  pool.chunks.push_back(std::move(c));
  return true;
}

}  // namespace

std::unique_ptr<CgxPool> cgx_pool_create(int block_size, int initial, int per_growth, int& status) {
  std::unique_ptr<CgxPool> pool;
  try {
    pool = std::make_unique<CgxPool>();
  } catch (const std::bad_alloc&) {
    status = kCgxOutOfMemory;
    return nullptr;
  }
  pool->block_size = block_size <= 4 ? 4 : (block_size + 3) / 4 * 4;
  pool->per_growth = per_growth < 1 ? 1 : per_growth;
  size_t link = sizeof(void*);
  // With 8-byte pointers, a request for 10 gives a block size of 12 and a stride of 16, so each
  // block can hold an aligned link.
  pool->stride = (std::max(static_cast<size_t>(pool->block_size), link) + link - 1) / link * link;
  if (!add_chunk(*pool, initial)) {
    status = kCgxOutOfMemory;
    return nullptr;
  }
  status = 0;
  return pool;
}

void* cgx_pool_take(CgxPool& pool, int& status) {
  if (!pool.free_list && !add_chunk(pool, pool.per_growth)) {
    status = kCgxOutOfMemory;
    return nullptr;
  }
  void* b = pool.free_list;
  pool.free_list = next_of(b);
  --pool.free_count;
  status = 0;
  return b;
}

// The link overwrites the start of the block. A block must go back to its own pool, and only once,
// or the free list would loop.
void cgx_pool_return(CgxPool& pool, void* block) {
  if (!block) return;
  set_next(block, pool.free_list);
  pool.free_list = block;
  ++pool.free_count;
}

// Blocks still in use are reclaimed as well, so pointers to them must be dropped first; the chunks
// stay allocated.
void cgx_pool_empty(CgxPool& pool) {
  pool.free_count = 0;
  pool.free_list = nullptr;
  for (const auto& c : pool.chunks) thread_chunk(pool, c);
}

// ---------------------------------------------------------------------------
// Lists

namespace {

std::unique_ptr<CgxPool> g_list_pool, g_node_pool;

void link_after(CgxNode* at, CgxNode* n) {
  n->prev = at;
  n->next = at->next;
  at->next->prev = n;
  at->next = n;
}

void unlink(CgxNode* n) {
  n->prev->next = n->next;
  n->next->prev = n->prev;
}

// The sentinels hold each other's addresses, so a list has to stay where it was set up.
void make_empty(CgxList& list) {
  list.head = {&list.tail, nullptr, nullptr};
  list.tail = {nullptr, &list.head, nullptr};
  list.count = 0;
}

CgxNode* new_node(CgxList& list, CgxNode* after, void* data) {
  if (!g_node_pool) return nullptr;
  int status = 0;
  void* b = cgx_pool_take(*g_node_pool, status);
  if (!b) return nullptr;
  CgxNode* n = std::construct_at(static_cast<CgxNode*>(b));
  n->data = data;
  link_after(after, n);
  ++list.count;
  return n;
}

}  // namespace

int cgx_list_pools_create() {
  int status = 0;
  g_list_pool = cgx_pool_create(static_cast<int>(sizeof(CgxList)), 8, 8, status);
  if (status) return status;
  g_node_pool = cgx_pool_create(static_cast<int>(sizeof(CgxNode)), 32, 32, status);
  return status;
}

void cgx_list_pools_destroy() {
  g_list_pool.reset();
  g_node_pool.reset();
}

CgxList* cgx_list_create() {
  if (!g_list_pool) return nullptr;
  int status = 0;
  void* b = cgx_pool_take(*g_list_pool, status);
  if (!b) return nullptr;
  CgxList* l = std::construct_at(static_cast<CgxList*>(b));
  make_empty(*l);
  return l;
}

CgxNode* cgx_list_insert_after(CgxList& list, CgxNode* node, void* data) {
  return new_node(list, node == &list.tail ? list.tail.prev : node, data);
}

CgxNode* cgx_list_insert_before(CgxList& list, CgxNode* node, void* data) {
  return new_node(list, node == &list.head ? &list.head : node->prev, data);
}

// From a hint: backward when the data goes before the hint's, else forward.
CgxNode* cgx_list_insert_ordered(CgxList& list, CgxNode* hint, void* data, CgxBefore before) {
  // The list must already be in order. Equal data can land on either side: in 10, 20, 30, a new 20
  // goes after the old one when searched forward from 10, but before it when searched backward
  // from 30.
  if (hint && hint != &list.head && hint != &list.tail && before(data, hint->data)) {
    CgxNode* n = hint->prev;
    while (n != &list.head && !before(n->data, data)) n = n->prev;
    return cgx_list_insert_after(list, n, data);
  }
  CgxNode* n = hint && hint != &list.tail ? hint->next : list.head.next;
  while (n != &list.tail && !before(data, n->data)) n = n->next;
  return cgx_list_insert_before(list, n, data);
}

void cgx_list_remove(CgxList& list, CgxNode* node) {
  // The sentinels are part of the list, not pool blocks, so they are refused.
  if (!node || node == &list.head || node == &list.tail) return;
  unlink(node);
  --list.count;
  if (g_node_pool) cgx_pool_return(*g_node_pool, node);
}

void cgx_list_clear(CgxList& list) {
  while (list.head.next != &list.tail) cgx_list_remove(list, list.head.next);
  make_empty(list);
}

void cgx_list_destroy(CgxList* list) {
  if (!list) return;
  // Clearing comes first because returning the list to its pool writes a free link over its first
  // bytes.
  cgx_list_clear(*list);
  if (g_list_pool) cgx_pool_return(*g_list_pool, list);
}

// Insertion sort: a node out of order moves back to just after the last
// node before it that goes before it (or to the front).
void cgx_list_sort(CgxList& list, CgxBefore before) {
  CgxNode* n = list.head.next == &list.tail ? &list.tail : list.head.next->next;
  while (n != &list.tail) {
    CgxNode* prev = n->prev;
    // Under a strict comparison equal neighbours fail this test too, so equal nodes end up in
    // reverse order.
    if (before(prev->data, n->data)) {
      n = n->next;
      continue;
    }
    unlink(n);
    CgxNode* at = prev->prev;
    while (at != &list.head && !before(at->data, n->data)) at = at->prev;
    link_after(at, n);
    // prev now links to the node that followed n: in 1, 3, 2, 4, once 2 has moved behind 1, the
    // walk goes on from 3 to 4.
    n = prev->next;
  }
}
