// External merge sort of fixed-length records: the caller feeds records one
// at a time, orders them and receives them in ascending order; all working
// memory is the caller's. Records beyond the work area go to run files, made
// by replacement selection and merged up to seven at a time.
#pragma once
#include <cstdint>

// get(lrec, slot, end): store the next record in slot, or set end nonzero.
using SortGet = void (*)(int& lrec, int32_t* slot, int& end);
// compare(a, b): negative when a sorts first, 0 equal, exactly 1 when a
// sorts after b.
using SortCompare = int (*)(const int32_t* a, const int32_t* b);
// put(lrec, slot): the next record of the sorted output.
using SortPut = void (*)(int& lrec, int32_t* slot);

// Sort with `nwork` record slots of `lrec` words: iptr holds nwork words,
// work nwork * lrec words, buf and spare lrec words each. lrec is also the
// run files' transfer length in bytes, so a record on file is the first
// lrec bytes of its slot (the key lists pass 4: one 32-bit key in a slot of
// four words). nread gets the number of records read, nmerge the number of
// merge passes. Every failure is fatal; every run file and the reserved
// work-area file are gone when the sort returns.
void SRTFL2(const int& lrec, const int& nwork, int32_t* iptr, int32_t* work, int32_t* buf, int32_t* spare,
            SortGet get, SortCompare compare, SortPut put, int& nread, int& nmerge);
void srtfl2C(int lrec, int nwork, int32_t* iptr, int32_t* work, int32_t* buf, int32_t* spare, SortGet get,
             SortCompare compare, SortPut put, int& nread, int& nmerge);
