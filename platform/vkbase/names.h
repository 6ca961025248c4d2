// Terminated-string name services of the base library: full paths, case
// normalising, path parts and directory listings.
#pragma once
#include <cstddef>

// The full path of a name (blanks trimmed, "~/" the home directory, a
// relative name placed in the current directory) into `out` (at least 256
// bytes; longer paths are cut). `where` -18 places a relative name among
// the product's plot files (share/plot/); -34 among its font configuration
// files (share/, the code set and font index); -23 looks a bare name up in the
// current directory, then there; -35 (a plot input's full path) and other
// codes place a relative name in the current directory.
void anameC(const char* name, char* out, int where);
// Normalise the case of a terminated string in place (upper case).
void chrcasC(char* text);
// Lower-case a terminated string in place.
void chrlowC(char* text);
// Fold a field to lower case for display, in place.
void CHRFLW(char* text, int length);
// `dir` joined with the sub-directory or file `sub` into `out` (256 bytes).
void esubC(const char* dir, const char* sub, char* out);
// `dir` and `name` joined with one '/' between them (just `name` when `dir`
// is empty) into `out` (256 bytes; longer results are cut); the sized form writes at most `size` bytes.
void ejoinC(const char* dir, const char* name, char* out);
void ejoinC(const char* dir, const char* name, char* out, size_t size);
// The file of picture `digits` (four digits) in `dir` into `out` (`size`
// bytes): the existing "E####.PLT", else the existing "E####.GRA" (either
// in upper or lower case), else the ".PLT" name.
void PENAME(const int& kind, const char* dir, const char* digits, char* out, size_t size);
// The last component of a path into `out` (256 bytes).
void enameC(const char* path, char* out);
// Directory listings: dopenC gives a handle (> 0) or -1; dentscC gives the
// next entry's name (256 bytes) and 1 in `isdir` for a directory, returning
// 0, or 1 after the last entry ("." and ".." are left out); dcloseC ends it.
int dopenC(const char* dir);
int dentscC(int handle, char* name, int* isdir);
void dcloseC(int handle);
