// Memory channels of the base library: numbered stores of records of 32-bit
// words, addressed by record number (1-based), growing as records are put.
#pragma once
#include <cstdint>

// Make a channel; status 0, or -1 when no channel number is free.
void MVCREAT(int& channel, int& status);
// Store `nwords` words as record `record` (replacing it). status 0 or -1.
void MVPUT(const int& channel, const int& record, const int32_t* words, const int& nwords,
           int& status);
// Read record `record`: at most `maxwords` words; `nwords` receives the
// record's length. status 0, or -1 for a bad channel or a missing record.
void MVGET(const int& channel, const int& record, int32_t* words, const int& maxwords, int& nwords,
           int& status);
// Free a channel (a channel of 0 or one not in use is ignored).
void MVDEL(const int& channel);
