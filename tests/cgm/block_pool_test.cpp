// Block pools and ordered lists of the CGM interpreter.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "cgm/interp/block_pool.h"

// Requested sizes round up to a multiple of four, with four as the minimum, so 5 becomes 8 and 0
// becomes 4. A pool created with no initial blocks gets its first chunk on the first take.
TEST(CgmBlockPool, BlockSizesGrowthAndEmptying) {
  struct Case {
    int requested, size;
  };
  for (const Case& c : {Case{5, 8}, Case{12, 12}, Case{1, 4}, Case{0, 4}}) {
    int status = 1;
    auto pool = cgx_pool_create(c.requested, 2, 3, status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(pool->block_size, c.size) << c.requested;
  }

  int status = 1;
  auto pool = cgx_pool_create(12, 0, 4, status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(pool->chunks.size(), 0u);
  // A set, so a block handed out twice would show as a smaller count.
  std::set<void*> taken;
  for (int i = 0; i < 10; ++i) {
    void* b = cgx_pool_take(*pool, status);
    ASSERT_EQ(status, 0);
    ASSERT_NE(b, nullptr);
    std::memset(b, 0xAB, 12);  // the whole block is the caller's
    taken.insert(b);
  }
  EXPECT_EQ(taken.size(), 10u);
  EXPECT_EQ(pool->chunks.size(), 3u);  // 4 + 4 + 4 blocks
  // Two blocks of the third chunk are still free, yet the one just returned comes back first.
  cgx_pool_return(*pool, *taken.begin());
  EXPECT_EQ(cgx_pool_take(*pool, status), *taken.begin());

  // After emptying every block ever added is free again, with no new chunk.
  size_t bytes = pool->total_bytes;
  cgx_pool_empty(*pool);
  std::set<void*> again;
  for (int i = 0; i < 12; ++i) again.insert(cgx_pool_take(*pool, status));
  EXPECT_EQ(again.size(), 12u);
  EXPECT_EQ(pool->total_bytes, bytes);
  EXPECT_EQ(pool->free_count, 0);
  // All 12 blocks are out, so the thirteenth take has to add a fourth chunk.
  cgx_pool_take(*pool, status);
  EXPECT_EQ(pool->chunks.size(), 4u);
}

namespace {

// Looks at the first character only, which makes "1" and "1'" equal but distinguishable. The
// strings must not be empty.
bool less_first(const void* a, const void* b) {
  return static_cast<const std::string*>(a)->front() < static_cast<const std::string*>(b)->front();
}

// Walks from the node after the head to the tail; both are sentinels inside the list and carry no
// data. Nodes hold pointers, so the strings must outlive the list.
std::string contents(const CgxList& l) {
  std::string s;
  for (const CgxNode* n = l.head.next; n != &l.tail; n = n->next) s += *static_cast<const std::string*>(n->data) + " ";
  return s;
}

}  // namespace

TEST(CgmLists, InsertionOrderedInsertionAndSorting) {
  // Lists draw on shared pools, which must exist first; once they are destroyed, creating a list
  // returns null.
  ASSERT_EQ(cgx_list_pools_create(), 0);
  std::string one = "1", one2 = "1'", two = "2", three = "3";

  CgxList* a = cgx_list_create();
  ASSERT_NE(a, nullptr);
  // Inserting after the tail, or before the head as below, still lands between the two sentinels.
  ASSERT_NE(cgx_list_insert_after(*a, &a->tail, &one), nullptr);
  EXPECT_EQ(contents(*a), "1 ");
  CgxList* b = cgx_list_create();
  ASSERT_NE(cgx_list_insert_before(*b, &b->head, &two), nullptr);
  EXPECT_EQ(b->count, 1);
  EXPECT_EQ(b->head.next->next, &b->tail);

  CgxList* c = cgx_list_create();
  for (std::string* s : {&three, &one, &two}) cgx_list_insert_ordered(*c, nullptr, s, less_first);
  EXPECT_EQ(contents(*c), "1 2 3 ");
  // From a hint placed backward: before the data equal to it; placed
  // forward: after them.
  cgx_list_insert_ordered(*c, c->tail.prev, &one2, less_first);
  EXPECT_EQ(contents(*c), "1' 1 2 3 ");
  cgx_list_remove(*c, c->head.next);
  cgx_list_insert_ordered(*c, c->head.next, &one2, less_first);
  EXPECT_EQ(contents(*c), "1 1' 2 3 ");
  cgx_list_remove(*c, c->head.next->next);
  EXPECT_EQ(contents(*c), "1 2 3 ");
  EXPECT_EQ(c->count, 3);

  CgxList* d = cgx_list_create();
  for (std::string* s : {&two, &one, &one2}) cgx_list_insert_before(*d, &d->tail, s);
  cgx_list_sort(*d, less_first);
  // Inserted as 2, 1, 1', the equal pair comes out reversed: this sort does not keep the input
  // order of equal data.
  EXPECT_EQ(contents(*d), "1' 1 2 ");
  cgx_list_clear(*d);
  EXPECT_EQ(d->count, 0);
  EXPECT_EQ(d->head.next, &d->tail);
  // Lists go back before the pools that hold them are destroyed.
  for (CgxList* l : {a, b, c, d}) cgx_list_destroy(l);
  cgx_list_pools_destroy();
  EXPECT_EQ(cgx_list_create(), nullptr);
}
