// Fixed-length record files of the base library: plain files of records of
// the length given at open, record n at byte (n - 1) x length, no header.
// The bytes are the caller's; byte order is its business.
#pragma once

// Create (or empty) a file and open it for reading and writing. handle > 0
// and status 0, or handle 0 and status -1.
void ICREAT(int& handle, const char* name, int length, const int& recbytes, int& status);
// Open an existing file: mode 1 read only, 2 read and write. status 0 or -1.
void IOPEN(int& handle, const char* name, int length, const int& recbytes, const int& mode, int& status);
// Read `bytes` (at most the record length) from the start of record `rec`
// (>= 1). status 0; -1 a bad handle, record or count, or a record that is
// not wholly in the file (nothing is read then).
void IREAD(const int& handle, void* buffer, const int& bytes, const int& rec, int& status);
// Write `bytes` (at most the record length) at the start of record `rec`;
// the file grows as needed. status 0; -1 a bad handle, record or count, a
// read-only file or a failed write.
void IWRITE(const int& handle, const void* buffer, const int& bytes, const int& rec, int& status);
// Close a handle (0 or an unknown handle is ignored).
void ICLOSE(const int& handle);
// Delete a file by name. status 0 or -1.
void IDELET(const char* name, int length, int& status);
