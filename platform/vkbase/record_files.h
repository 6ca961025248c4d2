// Record files of the base library: numbered records (from 1) of 32-bit
// words, each of its own length, that can be appended, rewritten, deleted
// and read in any order.
//
// File form: a header of eight little-endian words ("VKRF" magic 0x46524B56,
// version 1, the record-size value and the four further creation values,
// one spare word), then a log of entries, each "record number, word count,
// words"; a word count of -1 marks the record deleted. The last entry of a
// record number holds; entries of record number 0 hold the header area.
// New files are written in native (little-endian) order. A file written on
// a machine of the other byte order has every word byte-reversed, the magic
// word included: the library turns its header and entries itself, and the
// callers turn the integer and real words of its records with SWI4TN and
// friends (characters are never turned). Entries appended to such a file
// are written in its own order.
#pragma once
#include <cstdint>

// Create (or replace) a record file and open it for update. `recsize` and
// a..d are kept in the header; VOPEN reports recsize and d. status 0 or -1.
void VCREAT(int& file, const char* name, int length, const int& recsize, const int& a, const int& b,
            const int& c, const int& d, int& status);
// Open a record file: mode 1 read, 2 update. recsize and kind receive the
// record-size value and the last creation value (d), which tells the
// precision of the reals a file holds: VK_SINGLE_PRECISION for 32-bit reals,
// anything else 64-bit. status 0 or -1.
constexpr int VK_SINGLE_PRECISION = 1;
void VOPEN(int& file, const char* name, int length, const int& mode, int& recsize, int& kind,
           int& status);
// Read record `rec`: at most maxwords words; nwords gets its length. status 0,
// -2 a deleted record, -1 no such record or a bad file.
void VREADR(const int& file, const int& rec, int32_t* words, const int& maxwords, int& nwords,
            int& status);
// Append a record after the highest record number; rec gets its number.
void VWRITE(const int& file, const int32_t* words, const int& nwords, int& rec, int& status);
// Write record `rec` (>= 1), replacing what it held. status 0 or -1.
void VWRITR(const int& file, const int& rec, const int32_t* words, const int& nwords, int& status);
// Mark record `rec` deleted. status 0 or -1.
void VDELR(const int& file, const int& rec, int& status);
// Highest record number written (deleted records included); 0 for a bad file.
void VNREC(const int& file, int& n);
// Close a record file (0 or a bad handle is ignored).
void VCLOSE(const int& file);
// Delete a record file by name. status 0 or -1.
void VDELET(const char* name, int length, int& status);
// The header area: words kept apart from the records. VHEADW replaces it;
// VHEADR reads at most maxwords of it (nwords its length, 0 when none was
// written). status 0 or -1.
void VHEADW(const int& file, const int32_t* words, const int& nwords, int& status);
void VHEADR(const int& file, int32_t* words, const int& maxwords, int& nwords, int& status);
// Byte order of a record file's words: native to the file's order (SWI4FN)
// and back (SWI4TN, SWR4TN for 32-bit reals, SWD8TN for 64-bit reals), in
// place over a count of values.
void SWI4FN(const int& file, void* values, const int& count);
void SWI4TN(const int& file, void* values, const int& count);
void SWR4TN(const int& file, void* values, const int& count);
void SWD8TN(const int& file, void* values, const int& count);
