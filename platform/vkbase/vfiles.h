// Record files ("V-files") of the base library: a file of numbered records
// (from 1) of 32-bit words. On disk: the 4 bytes "VREC", the record-size
// word given at creation, the other four creation values, then each record
// as its length in words followed by its words, all little-endian.
#pragma once
#include <cstdint>

// Create (replacing) a V-file; a handle > 0, or -1.
int VcreatC(const char* name, int size_word, int a, int b, int c, int d);
// Open an existing V-file (the modes are accepted for the call's shape); a
// handle > 0, -1 when it cannot be opened, -2 when it is no V-file.
int VopenC(const char* name, int mode1, int mode2);
// Append a record of `length` words; 0, or -1.
int VwriteC(int handle, const int32_t* words, int length);
// Read record `rec` (from 1) into words (room for `room` words); the
// record's length, or -1 for a bad handle or record number, -2 when the
// record does not fit.
int VreadrC(int handle, int rec, int32_t* words, int room);
// Number of records, or -1.
int VnrecC(int handle);
// The record-size word given at creation, or -1.
int VsizewC(int handle);
void VcloseC(int handle);
// Remove a V-file; 0, or -1 when there was none.
int VdeletC(const char* name);
