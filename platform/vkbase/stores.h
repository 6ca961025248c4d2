// Memory stores of the base library: growable arrays of fixed-size elements
// of 32-bit words, numbered from 1.
#pragma once
#include <cstdint>

// A new store of `words`-word elements; status 0 or -1 (words < 1).
void MEMCRE(int& store, const int& words, int& status);
// Write element n (>= 1), growing the store. status 0 or -1.
void MEMPUT(const int& store, const int& n, const int32_t* element, int& status);
// Read element n. status 0, or -1 for a bad store or an element never put.
void MEMGET(const int& store, const int& n, int32_t* element, int& status);
// The words of one element of a store; 0 for a bad store.
int MEMWDS(const int& store);
// Release a store; the handle becomes 0.
void MEMDEL(int& store);
