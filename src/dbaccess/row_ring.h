// The row ring between an owner and a server it started for itself: a
// private shared mapping (no name: it goes when both processes close it)
// into which the server puts the buffers of rows it reads ahead for one
// cursor, so that the client takes the next buffer without a request and
// neither process waits for the other to be scheduled. The client makes
// the mapping and a pipe before it starts the server and hands them over
// as descriptors 3 (the mapping) and 4 (the pipe's writing end, by which
// the server wakes a client that waits, and whose end tells the client the
// server is gone). A server that finds no ring there serves as usual.
//
// The ring only mirrors what the server holds read ahead: every request
// of the client first settles it (the buffers the client took count as
// fetched, the others go back to the server's reading ahead and are
// dropped there before a change), so a request and its reply see the same
// cursor whether the buffers came through the ring or not.
#pragma once
#include <atomic>
#include <cstdint>

#include "dbaccess/segment.h"

namespace csa {

constexpr uint32_t kRingMagic = 0x52525731;  // layout version 1
constexpr int kRingSlots = 8;
constexpr int kRingPieces = 512;
constexpr int kRingDescriptor = 3;  // the mapping, in the server
constexpr int kRingWakeDescriptor = 4;  // the pipe's writing end, in the server
constexpr uint32_t kAnswerWait = UINT32_MAX;

// One column's values (or its null indicators) in the row area: where they
// lie in the segment and the bytes a row takes.
struct RingPiece {
  uint32_t offset;
  uint32_t stride;
};

// A buffer of rows as the fetch that delivers it would answer.
struct RingSlot {
  int32_t status;  // 101 more rows, 100 the last buffer, negative a failure
  int32_t rows;
  char text[1024];
  char bytes[kTableChannelSize];  // the row area from `begin` on
};

struct RowRing {
  uint32_t magic;      // written by the client when it makes the ring
  // Written by the server when it takes the ring up: until then (and for
  // a server that never does) the client waits for answers on the
  // semaphore alone.
  std::atomic<int32_t> server_pid;
  // Written by the server only while the client does not read the ring
  // (before `table` is set, or while a request is being served).
  uint32_t begin;      // segment offset of each slot's first byte
  int32_t pieces;
  std::atomic<int32_t> table;        // the cursor's table channel, -1 none
  std::atomic<uint32_t> published;   // buffers the server put in
  std::atomic<uint32_t> taken;       // buffers the client took
  std::atomic<uint32_t> producing;   // 1 while more buffers may come
  // Non-zero while the client sleeps on the pipe: the published count it
  // waits for (kAnswerWait: an answer, not a buffer).
  std::atomic<uint32_t> client_waits;
  std::atomic<uint32_t> server_waits;  // taken count the server sleeps for (0 none)
  std::atomic<uint32_t> doorbell;      // the word the server sleeps on
  RingPiece piece[kRingPieces];
  RingSlot slots[kRingSlots];
};
static_assert(std::atomic<uint32_t>::is_always_lock_free && std::atomic<int32_t>::is_always_lock_free);
constexpr size_t kRingSize = (sizeof(RowRing) + 4095) / 4096 * 4096;

// Sleep on the doorbell while it reads `seen`, up to `ms`; wake the
// sleepers. Both work across processes on the shared mapping.
void ring_sleep(std::atomic<uint32_t>& doorbell, uint32_t seen, long ms);
void ring_wake(std::atomic<uint32_t>& doorbell);

}  // namespace csa
