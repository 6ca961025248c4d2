// External sort of the base library: records of a fixed number of words,
// fed by an input procedure, ordered by a compare procedure within a
// caller's workspace (sorted runs spill to scratch files when the records
// outnumber it) and handed to an output procedure in ascending order.
#pragma once
#include <cstdint>

// Input: fill `record` (w words) and clear `end`, or set `end` when there
// are no more records.
using SrtInput = void (*)(int& w, int32_t* record, int& end);
// Compare: -1, 0 or 1.
using SrtCompare = int (*)(const int32_t* a, const int32_t* b);
// Output: one record, in ascending order.
using SrtOutput = void (*)(int& w, int32_t* record);

// SRTFIL (w, m, pointer area of m words, record area of m * w words,
// buffers 1 and 2 of w words, input, compare, output, two work words).
// Equal records leave in input order. On return work[0] is 0, or -1 after
// a failure that was reported (workspace too small, a scratch file that
// cannot be written or read back); work[1] the number of records sorted.
void SRTFIL(const int& w, const int& m, int32_t* pointers, int32_t* records, int32_t* buf1, int32_t* buf2,
            SrtInput input, SrtCompare compare, SrtOutput output, int32_t* work);
