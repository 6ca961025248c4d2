// Sequential text files on the base library's logical units, listed in its
// open-file registry under "AFILE". Names keep their case.
#pragma once

// Open an existing file (not a directory) for reading; status 0, or -1 with
// no unit taken.
void AOPEN(int& unit, const char* name, int length, int& status);
// Create a file for writing, replacing an existing one; status 0, or -1 with
// the unit given back.
void ACREAT(int& unit, const char* name, int length, int& status);
// Close a file opened by AOPEN or ACREAT and give its unit back.
void ACLOSE(const int& unit);
