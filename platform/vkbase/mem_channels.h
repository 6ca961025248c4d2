// Named memory channels of the base library: growable arrays of fixed-size
// records (numbered from 1) reached through positive handles. A channel can
// be saved as one record of a record file and a record opened as a channel.
#pragma once
#include <cstdint>

// A new channel of `initial` zeroed records of `recsize` bytes; the handle
// (above 0), or 0 when it cannot be made (recsize below 1, initial below 0).
int MEM_OpenChannel(const char* name, int initial, int recsize);
// Copy record `rec` into `out` (recsize bytes); 0, or -1 for a bad handle or
// a record outside 1..count.
int MEM_Get(int channel, int rec, void* out);
// Store record `rec` from `in`; a record past the end grows the channel
// (records between are zeroed). 0, or -1 for a bad handle or rec below 1.
int MEM_Put(int channel, int rec, const void* in);
// Make the channel hold exactly `records` records; 0 or -1.
int MEM_ReSizeChannel(int channel, int records);
// Number of records of a channel; -1 for a bad handle.
int MEM_Records(int channel);
// Release a channel (mode 3 frees its memory; every mode ends the handle).
// 0, or -1 for a bad handle.
int MEM_CloseChannel(int channel, int mode);
// Save the channel's records, back to back, as record `rec` of an open
// record file (padded with zero bytes to whole words). The number of words
// written, or -1.
int MEM_SaveRecord(int channel, int file, int rec);
// Open record `rec` of an open record file as a new channel of `recsize`
// byte records (mode 2: a copy that may be changed). The handle, or 0 when
// the record cannot be read or its length is not a whole number of records.
int MEM_OpenRecord(int file, int rec, int mode, int recsize);
