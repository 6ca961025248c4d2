// Graphics files (".GRA"): recorded drawings, one record per kernel command
// behind a fixed header, read and written through five channels (cpcmn).
//
// File layout, in 16-bit units counted from 1, all numbers big-endian:
//   1-3     "CAPT" and the two-digit version ("01" to "05")
//   44      extent xmin, ymin, xmax, ymax (4 reals)
//   52      versions 4, 5: the extent again; version 3: the page values
//   60      versions 4, 5: the two page values
//   header reals (8): 52 (versions 1, 2), 56 (3), 64 (4, 5)
//   80      versions 4, 5: six doubles (written as 0)
//   state list (N reals, N its second value, 2 <= N <= 228): 92, 96, 104
//   records after the state list. Versions 2 to 5: command, ni, nr (16-bit)
//   then ni 32-bit integers and nr reals; or one unit -command for a command
//   without data; four units of 0 end the records. Version 1: data length
//   in units, command, ni, nr, then the data.
// Files written here are version 5.
#pragma once
#include <cstdint>

constexpr int CP_HEADER_REALS = 8;
constexpr int CP_STATE_MAX = 228;  // longest state list, count included

// 1 while plot-file output is suspended: the plot file sets it, and the
// writes of CPWRIT are dropped meanwhile.
int& cp_plot_suspended();
// The two page values (the page's units code and units factor) that the
// close of the file being written records, given by the writer before it
// closes; 1 and 1 until given.
void cp_set_page_values(float units_code, float units_factor);

// Open a graphics file for reading. header gets 8 reals, state the state
// list (room for CP_STATE_MAX reals). status 0; -1 cannot open; -2 not a
// graphics file or a state list whose length is outside 2 to 228; -3 an
// unrecognised version. No free channel is fatal.
void CPOPEN(int& channel, const char* name, int length, const int& mode, float* header, float* state,
            int& status);
// Read the next record into data (capacity words: ni integers, then nr
// reals). At the end of the data command -1, counts 0, status 0. A damaged
// record (negative counts, more data than capacity, a version-1 length that
// disagrees with the counts, a record cut short) ends the read the same way
// with status -2; a channel that is not open gives -1.
void CPREAD(const int& channel, int& command, int& ni, int& nr, int32_t* data, const int& capacity,
            int& status);
// Record one command (data: ni integers, then nr reals as 32-bit words) on
// the current write channel; window is the clip window (xmin, ymin, xmax,
// ymax). Command -9999 only widens the extent with data values 1 to 4.
// status 0; -2 a command outside 1 to 32767 or counts outside 0 to 32767
// (nothing written); -1 a transfer failed.
void CPWRIT(const int& command, const int& ni, const int& nr, const int32_t* data, const float* window,
            int& status);
// Close a read channel, or with 0 the file being written: its end and
// header fields are written, and it is deleted when nothing with an extent
// was drawn (or when a write to it failed, with a message).
void CPCLOS(const int& channel);
void CPPOS(const int& channel, int& position, int& status);
void CPREW(const int& channel, const int& position, int& status);
// 0 exists and is a graphics file; -1 cannot open; -2 not a graphics file.
void CPEXIS(const char* name, int length, int& status);
// 0 deleted; -1 cannot open; -2 not a graphics file; -3 delete failed.
void CPDELE(const char* name, int length, int& status);
// Extent and page values of a file; -1, -2 as above, -3 a read failed.
void CPBNDR(const char* name, int length, float& xmin, float& ymin, float& xmax, float& ymax, float* page,
            int& status);
void CPBNDN(const float& xmin, const float& ymin, const float& xmax, const float& ymax);
void CPBNDC(float& xmin, float& ymin, float& xmax, float& ymax);
void CPCHN(int& channel);
void CPCLIP(const float& x, const float& y, const float* window, float& xo, float& yo);
// Create a graphics file and make it the current write channel: tag
// "CAPT05", the 8 header reals, the state list (its second value its
// length), the extent empty. status 0; -1 cannot create; -2 a state list
// whose length is outside 2 to 228; -3 a file is already being written or
// no channel is free.
void CPCREA(int& channel, const char* name, int length, const float* header, const float* state, int& status);

// Terminated-string forms; the status is the result.
int cpopenC(int* channel, const char* name, int mode, float* header, float* state);
void cpclosC(int channel);
int cpreadC(int channel, int* command, int* ni, int* nr, int32_t* data, int capacity);
int cpwritC(int command, int ni, int nr, const int32_t* data, const float* window);
int cpposC(int channel, int* position);
int cprewC(int channel, int position);
int cpcreaC(int* channel, const char* name, const float* header, const float* state);
