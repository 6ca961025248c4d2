// Scratch tables of the feature library: a table name not yet used in a
// TAVO directory, sorting a table's rows on an item, and removing a row at
// once from a table open for writing.
#pragma once

struct tavitm;

// A table name ("TMP" and five digits) that no table of `dir` has yet,
// blank-padded into name; status 0, or -1 when the directory cannot be
// read or no name is free.
void TAVTMP(const char* dir, int dirlen, const char* owner, int ownlen, char* name, int namelen, int& status);
// Sort the rows of a table open for writing ascending on an item: numbers
// by value, character items (type 2) by their text; rows of equal keys
// keep their order. status 0, or -1 (a table not open for writing, a bad
// item, a row that cannot be read or written).
void TAVSRT(const int& table, const tavitm& def, int& status);
// Remove row rec of a table open for writing (mode 2); the rows after it
// move up one place. status 0, or -1.
void TAVRMV(const int& table, const int& rec, int& status);
