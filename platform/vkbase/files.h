// File services of the base library: names, existence, deletion, the
// program's command line, the pool of logical units (each unit maps to an
// open stream), the registry of open files and the directory stack.
// File names keep their case: Linux file systems are case-sensitive.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

// Derive the argument-file name (BASE.arg) and the status-file name
// (BASE.sta) from the base name; all three are fields of 128 characters.
// A base name too long for the suffix gives blank names.
void GENSFN(char* argfile, char* statusfile, const char* base);
// The program's command line (its arguments after the program name, joined
// by blanks) into a field; status 0, or -1 when there is none.
void OSLINE(char* text, int length, int& status);
// status 0 when a file (of any kind) of that name exists, else -1.
void AEXIST(const char* name, int length, int& status);
// Delete a file; status 0, or -1.
void ADELET(const char* name, int length, int& status);
// Expand a name into a field: blanks trimmed, a leading "~/" made the home
// directory; option -7 places a relative name in the product's template
// directory (share/templates), option -25 in the product's library directory
// (share), option -18 among its plot files (share/plot). Other options
// leave a relative name relative to the current directory. The case is kept.
void ANAME(const char* name, int length, char* expanded, int explen, const int& option);
// status 0 when a file of that name exists (a directory counts), else -1.
void MEXIST(const char* name, int length, int& status);
// status 0 when a directory of that name exists, else -1.
void DEXIST(const char* name, int length, int& status);
// Set the access list of a file (the owner's rights the system gives);
// status 0 when the file exists, else -1.
void SETACL(const char* name, int length, int& status);

// Registry of open files: ISOPENFILE records (registry, name, mode, unit),
// ISCLOSEDFILE removes the entry of that registry, name and unit.
void ISOPENFILE(const char* registry, const char* name, int namelen, const int& mode, const int& flag,
                const int& unit);
void ISCLOSEDFILE(const char* registry, const char* name, int namelen, const int& unit);
// Whether the registry lists the name (for tests and tools).
bool file_registered(const std::string& registry, const std::string& name);

// Logical units: LUNGET takes a free unit (-1 when none is free), LUNGIV
// gives it back (closing a stream still open on it).
void LUNGET(int& unit);
void LUNGIV(const int& unit);
// Streams on units. lun_open: 0, or -1 (unit not taken or open failed).
int lun_open(int unit, const std::string& path, const char* mode);
// lun_adopt: a stream already open (`path` its name) on a unit; 0 or -1.
int lun_adopt(int unit, std::FILE* stream, const std::string& path);
std::FILE* lun_file(int unit);
std::string lun_name(int unit);  // name the unit is open under ("" none)
int lun_close(int unit);         // close the stream, keep the unit; 0 or -1
// One line without its newline: 0, 1 at the end of the file, -1 bad unit.
int lun_read_line(int unit, std::string& line);
// One line followed by a newline: 0 or -1.
int lun_write_line(int unit, std::string_view line);
bool lun_taken(int unit);
int lun_taken_count();

// Directories: the current one, create one, enter one (remembering the
// previous), go back to the previous one. status 0 or -1.
void DGET(char* name, int length);
void DCREAT(const char* name, int length, int& status);
void DPUSH(const char* name, int length, int& status);
void DPOP(int& status);
