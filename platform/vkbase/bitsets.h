// Bit sets of the base library: growable sets of positive numbers (bits
// numbered from 1) reached through positive handles. A set also has a value
// for every bit beyond those stored, so inverting an empty set gives a set
// of every number.
#pragma once
#include <cstdint>

// A new empty set; status 0 or -1.
void BITCRE(int& set, int& status);
// Release a set; the handle becomes 0 (0 or an unknown handle is ignored).
void BITCLS(int& set);
// Clear every bit.
void BITCLR(const int& set);
// Set bit n (>= 1) to value (0 or 1).
void BITSET(const int& set, const int& n, const int& value);
// 1 when bit n is set, else 0.
int BITGET(const int& set, const int& n);
// First set bit at or after `from` (from < 1 counts as 1); 0 when none.
int BITNXT(const int& set, const int& from);
// Lowest clear bit that lies below some set bit; 0 when there is none.
int BITLOW(const int& set);
// Number of set bits among 1..n.
int BITCNT(const int& set, const int& n);
// Invert every bit.
void BITNOT(const int& set);
// New sets combining two sets; 0 for a bad handle.
int BITAND(const int& a, const int& b);
int BITOR(const int& a, const int& b);
int BITXOR(const int& a, const int& b);
// A new set holding a copy of `from`; 0 for a bad handle.
int BITCPY(const int& from);
// Store a set at records rec and rec + 1 of a record file, and read one back
// as a new set, in the record file's byte order. status 0, or the record
// file's status (-1, -2).
void BITWTR(const int& file, const int& rec, const int& set, int& status);
void BITRDR(const int& file, const int& rec, int& set, int& status);
