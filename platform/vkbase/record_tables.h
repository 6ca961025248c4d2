// Record hash tables of the base library: records of a fixed length whose
// first bytes are the key, several records per key, kept on scratch files
// (two hash tables: the number of records of a key, and each record by its
// key and sequence number). Handles are 1 and above, 0 for none.
#pragma once

// Open a table: scratch file name, mode (accepted), key length, record
// length, expected records; the handle or 0.
int htopen(const char* name, int mode, int keylen, int reclen, long records);
// Search by the key at the start of `record`: operation 0 adds the record
// (0, or negative on failure); 1 tests the key (1 present, 0 not); 2 copies
// the first record of the key into `record` (1 found, 0 none); 4 copies the
// next record of the same key (0, or -2 when there is none).
int htsearch(int table, int operation, void* record);
void htclose(int table);
// The memory the tables may use: `blocks` blocks of `size` bytes (the
// tables live on scratch files; the limit is kept and reported).
void htlimit(int blocks, long size);
long htlimit_bytes();
// The smallest prime not below n (2 for n below 2).
long prime(long n);
