// Bit maps of the base library: fixed maps of 32-bit words held by the
// caller, bits numbered from 1 (bit 1 is the lowest bit of word 1); and a
// search for a substring in a text field.
#pragma once
#include <cstdint>

// Clear the first `words` words of the map.
void INIMAP(int32_t* map, const int& words);
// Set bit n; a bit outside the map's words is ignored.
void SETMAP(const int& n, int32_t* map, const int& words);
// 1 when bit n is set, else 0 (also for a bit outside the map).
int GETMAP(const int& n, const int32_t* map, const int& words);
// The first set bit at or after `start` (start below 1 counts as 1) into
// next; 0 when none is left.
void NXTMAP(const int& start, int& next, const int32_t* map, const int& words);
// Position (from 1) of the first occurrence of the first `count`
// characters of `pattern` in the text field; 0 when there is none.
int WIDX(const char* text, int length, const char* pattern, int count);
