// The base library's block allocator, and the terminated-string entries of
// its memory stores and bit sets (numbers by value, status as the result).
#pragma once
#include <cstddef>
#include <cstdint>

// A block of `bytes` bytes (at least one), or null when none can be had.
void* VK_Alloc(size_t bytes);
// The block resized to `bytes`, its contents kept up to the smaller size;
// null (the old block untouched) when it cannot grow. A null block is a
// fresh allocation.
void* VK_ReAlloc(void* block, size_t bytes);
// Release a block (null is ignored).
void VK_Free(void* block);

// Read element n (from 1) of a memory store into `record`: 0, or -1 for a
// bad store or an element never put.
int memgetC(int store, int n, int32_t* record);

// A new empty bit set: its handle, or 0 when none can be made.
int bitcreC();
// Set bit n (from 1) to value (0 or 1).
void bitsetC(int set, int n, int value);
// 1 when bit n is set, else 0.
int bitgetC(int set, int n);
// Release a bit set (0 or an unknown handle is ignored).
void bitclsC(int set);
