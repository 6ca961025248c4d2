// Intellifont font directory built from the font index: one 16-byte entry
// per INTELLIFONT font with its typeface's place in its library file.
#pragma once
#include <cstdint>

constexpr int kIfNameArea = 4096;

// Layout (little-endian): int32 count, then count entries of typeface
// number int32, name offset int16, two 0 bytes, block offset int32, block
// size int16, format bits int16; then the name area of terminated library
// paths. Returns the directory (kept until the next build) and its size,
// or nullptr and 0 when there is none (name area full, no memory).
const uint8_t* if_directory_build(int& size);
// "FONTINDEX: UNABLE TO OPEN %s" (kind 0) or "FONTINDEX: INVALID FONT
// FILE %s" (kind 1).
void if_directory_message(int kind, const char* path);
// 0 when two library paths name one file. Paths are compared as they are:
// two spellings are two files on this platform.
int path_compare_nocase(const char* a, const char* b);
