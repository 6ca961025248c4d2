// Binary run files of the base library: plain files of records written and
// read back to back in order, for sorts that spill to disk. A transfer
// length is a number of bytes. Run files are named from a base name and a
// number; the base is a scratch name reserved by creating it exclusively.
#pragma once

// Draw a scratch name (see SCRNAM) and create an empty file of that name
// exclusively, so that no other run takes it; status 0 or -1.
void SCRRSV(char* name, int length, int& status);
// The name of run file `number` of a base: the base, ".", the number.
void RUNNAM(const char* base, int baselen, const int& number, char* name, int length);
// Create (truncate) a run file for writing / open one for reading; unit
// above 0 and status 0, or unit 0 and status -1.
void RUNCRE(int& unit, const char* name, int length, int& status);
void RUNOPN(int& unit, const char* name, int length, int& status);
// Write one record of `nbytes` bytes; status 0 or -1.
void RUNWT(const int& unit, const void* record, const int& nbytes, int& status);
// Read the next record of `nbytes` bytes; end 1 at the end of the file (or
// a short record), else 0. status -1 for a bad unit or a read error.
void RUNRD(const int& unit, void* record, const int& nbytes, int& end, int& status);
// Close a run file (status -1 when buffered records could not be written).
void RUNCLS(const int& unit, int& status);
// Delete a run file by name; status 0 or -1.
void RUNDEL(const char* name, int length, int& status);
