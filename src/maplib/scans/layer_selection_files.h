// Selection files that hold library-layer selections: the record-size word
// 70001, the sets of the selection channels first as pairs of records (a
// header of key, class, count code, state and subclass, then the key list),
// a deleted record marking their end, then the classic sets and the
// group-by rules in the classic layout.
#pragma once

constexpr int LSL_FILE_FORM = 70001;

// Write a channel's header at `record` and its key list at record + 1: 0,
// or the key list write's failure.
int S_LSL_WriteR(int file, int record, int channel);
// Read the set at `record` into a channel (option 0 a new channel, 1 the
// file's keys replace an existing channel's, 2 an existing channel is kept,
// 3 to 6 intersect, unite, symmetric difference, difference). With a
// filter, only sets of state `from` are read, under state `to`. The
// channel, -1 at the end of the library part, -10 a set the filter skips,
// -2 on failure.
int S_LSL_ReadR(int file, int record, int option, int filter, int from, int to);
// One-call write. Options: 0 every set, 1 one layer's set under the
// current state, 2 under the given state, 3 every set of the given state.
// 0, or -1 (the file deleted).
int lslwtlC(const char* file, int option, const char* name, int cls, const char* subclass, int state);
// Incremental write: open, the sets of one layer a call, close. 0 or -1.
int lslwtl_openC(const char* file);
int lslwtl_writeC(const char* name, int cls, const char* subclass, int state);
int lslwtl_closeC();
// Read a selection file of any form. Options: 0 replace every selection,
// 10 replace the sets of state 0, 1 to 6 as S_LSL_ReadR. 0, -1, or the
// classic reader's negative result.
int lslrdfC(const char* file, int option);
// As lslrdfC, reading only the sets saved under `from`, into `to`.
int lslrdfmrgC(const char* file, int option, int from, int to);
// List the sets of a file (the current sets for an empty name). 0 or -1.
int lsllstC(const char* file);
