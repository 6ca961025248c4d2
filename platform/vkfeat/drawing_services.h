// Coverage queries and helpers that feature drawing asks of the feature
// library: polygon and region topology, node and feature attribute tables,
// identifier items, coverage tolerances, table listings and offset lines.
#pragma once

// exists 1 when the coverage has a polygon file holding polygons, else 0.
void PALEXI(const char* cover, int length, int& exists);
// exists 1 when feature class `cls` of the coverage has an attribute table.
void TAVEAT(const char* cover, int length, const int& cls, int& exists);
// Name of an item of a class's attribute table: kind 1 the internal number
// ("PREFIX#"), 2 the user identifier ("PREFIX-ID"); blank for other kinds.
void FATITM(const char* cover, int length, const int& cls, const int& kind, char* item, int itemlen);
// Region subclass: status 2 when it exists with its polygon file, 1 when it
// exists without one, 0 when it is absent, -1 when there is no coverage.
void RXPPRL(const char* cover, int length, const char* subclass, int sublen, int& status);
// Tolerance of a kind (a line "tolerance KIND VALUE" of the coverage's
// covinfo file; 0.0 when none is recorded). status 0, or -1 no coverage.
void TOLGET(const char* cover, int length, const int& kind, double& tolerance, int& status);
// Listing of an open table: TAVHDR writes the header line, TAVDSP one
// record. items: the item names to list, separated by blanks (blank = every
// item); width: the widest column (0 = each item's output width); numbered:
// 1 puts the record number first. TAVHDR status 0, -1 a table not open or
// an unknown item. TAVDSP gives 1 when the reader stopped the listing, 0
// otherwise, and -1 when the record cannot be read.
void TAVHDR(const int& table, const char* items, int ilen, const int& width, const int& numbered, int& status);
int TAVDSP(const int& table, const int& rec, const char* items, int ilen, const int& width, const int& numbered);
// Offset line: n points (x, y pairs) moved sideways by `distance` (positive
// to the right of the direction of travel); epsilon is the smallest segment
// length kept, tolerance bounds the mitre of sharp corners. out holds room
// for 2n points; status 0, or -1 for fewer than 2 distinct points.
void OFFLIN(const double* xy, const int& n, const double& distance, const double& epsilon,
            const double& tolerance, double* out, int& nout, int& status);
