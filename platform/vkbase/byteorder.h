// Byte-order converters of the base library. Each takes a buffer of values
// and a count of values and converts in place. "BN" from big-endian to
// native, "LN" from little-endian to native, "NL" native to little-endian,
// "AA" reverses each value's bytes unconditionally, "VN" from VAX F-floating.
#pragma once

void SWI2AA(void* values, const int& count);
void SWI4AA(void* values, const int& count);
void SWI2BN(void* values, const int& count);
void SWI4BN(void* values, const int& count);
void SWR4BN(void* values, const int& count);
void SWD8BN(void* values, const int& count);
void SWI2LN(void* values, const int& count);
void SWI4LN(void* values, const int& count);
void SWR4LN(void* values, const int& count);
void SWI2NL(void* values, const int& count);
void SWI4NL(void* values, const int& count);
void SWR4NL(void* values, const int& count);
// Native to big-endian (the same swap as from big-endian).
void SWI2NB(void* values, const int& count);
void SWI4NB(void* values, const int& count);
void SWR4NB(void* values, const int& count);
void SWD8NB(void* values, const int& count);
void SWR4VN(void* values, const int& count);
// Swap adjacent bytes of a record of `count` bytes (its 2-byte words).
void SWPBYT(void* bytes, const int& count);
// Swap the two 16-bit halves of each of `count` 32-bit words (colour
// records between stored and native half-word order).
void SWPWRD(void* words, const int& count);
