// Random-access files of 16-bit units: the base library's word-unit files
// that graphics files and the append check go through.
//
// Positions count units from 1 (the first two bytes of the file are unit 1).
// A transfer at position 0 continues at the current position, which is the
// unit after the last one transferred. Data move as raw bytes; byte order is
// the caller's business.
#pragma once

// Open a file: mode 1 read, 2 read and write an existing file, 3 create (or
// empty) a file for reading and writing. unit > 0 and status 0, or unit 0
// and status -1.
void MOPEN(int& unit, const char* name, int length, const int& mode, int& status);
// Transfer `count` units at `position` (0: the current one): direction 1
// reads into `buffer`, 2 writes from it. status 0; -1 a bad unit, count or
// position, a write on a read-only file, or a read past the end (nothing is
// read then and the position stays).
void MXFER(const int& unit, const int& direction, const int& position, const int& count, void* buffer,
           int& status);
// The current position; status -1 for a bad unit.
void MPOS(const int& unit, int& position, int& status);
// Close a unit (a bad unit is ignored).
void MCLOSE(const int& unit);
// Delete a file by name; status 0, or -1.
void MDELET(const char* name, int length, int& status);
