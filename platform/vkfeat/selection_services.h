// Feature-library services the selection system needs beyond the table
// routines: attribute-table names of feature classes, table existence, and
// the data file of an open table.
#pragma once

// Table name of the attribute table of feature class `kind` of a coverage
// whose table prefix is given: TAVNAM's name, followed by the subclass (upper
// case, trailing blanks cut) for the classes with one (6, 7, 8, 11).
void TAVCOV(const char* prefix, int prelen, const int& kind, const char* subclass, int sublen, char* name,
            int namelen);
// exists 1 when table `table` exists in TAVO directory `dir` (owner
// accepted), else 0. A table that exists may still fail to open (a damaged
// definition, no free handle).
void TAVEXF(const char* table, int tablen, const char* dir, int dirlen, const char* owner, int ownlen,
            int& exists);
int tavexfC(const char* table, const char* dir, const char* owner);
// Path of the data file of an open table into a field (blank for a bad handle).
void TAVDFN(const int& table, char* file, int filelen);
