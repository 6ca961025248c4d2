// Debugging allocator: every block is recorded with the file and line that
// asked for it, carries two guard bytes, and the records carry a checksum;
// each call checks guards and checksum, released blocks are filled with
// 0xEE, and leak and usage statistics are printed on the standard output.
#pragma once
#include <cstddef>

void* dbg_malloc(size_t size, const char* file, int line);
void* dbg_calloc(size_t count, size_t size, const char* file, int line);
void* dbg_realloc(void* block, size_t size, const char* file, int line);
void dbg_free(void* block, const char* file, int line);
// Number of damaged blocks or records found (0 when all is well).
int dbg_check(const char* file, int line);
// Prints every block still held; returns their number.
int dbg_leaks();
// Prints the usage statistics and the leaks.
void dbg_exit_report();
