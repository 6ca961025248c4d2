// Bit maps of the base library kept in the caller's words: bit n (1-based)
// is bit (n - 1) % 32 of word (n - 1) / 32. MOVEI copies words.
#pragma once
#include <cstdint>

// Clear a map of `bits` bits (the caller's array holds (bits + 31) / 32 words).
void INIMAP(int32_t* map, const int& bits);
// Set bit n to value (0 or 1); n below 1 is ignored.
void SETMAP(int32_t* map, const int& n, const int& value);
// 1 when bit n is set; 0 otherwise and for n below 1.
int GETMAP(const int32_t* map, const int& n);
// Copy n words (overlapping copies are safe).
void MOVEI(const int32_t* from, int32_t* to, const int& n);
