// Polygon (PAL) files of coverages and the coverage-level queries of the
// feature library: existence, feature classes, feature counts and the class
// listing.
//
// A PAL file ("pal" in the coverage directory, "pal.SUB" for a region
// subclass) has the 16-byte header of the other feature files (kind 5) and
// then one record per polygon, little-endian: the box as four 64-bit reals,
// the entry count n (32-bit), then n entries of three 32-bit words (signed
// arc number, 0 between rings; node; adjacent polygon).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int PAL_BLOCK = 10000;  // arc-list entries a polygon record holds at a time

// A polygon as read: box (words 0-7), entry count (word 8), then the block of
// the arc list that holds the entries read last (entries of three words from
// word 9 on).
struct palrec {
  double box[4] = {};
  int32_t narcs = 0;
  int32_t arcs[3 * PAL_BLOCK] = {};
};
static_assert(offsetof(palrec, narcs) == 32 && offsetof(palrec, arcs) == 36);

// A polygon as the fixture tools hold it: its whole arc list.
struct palpoly {
  double box[4] = {};
  std::vector<int32_t> entries;  // 3 words an entry
};

// Open the PAL file of a coverage (kind 3: `cover` names the polygon file
// itself, as FNAME kind 90 gives it); mode 1 only. status 0 with file > 0;
// -1 no such file, -2 no free handle, -3 a damaged file, -4 a bad mode.
void PALOPN(int& file, const char* cover, int length, const int& mode, const int& kind, int& status);
void PALREC(const int& file, int& n);
// Polygon rec (from 1) with the first block of its arc list; status -1
// outside 1..count.
void PALRDR(const int& file, const int& rec, palrec& buf, int& status);
// The block of the last polygon read that holds arc-list position pos (from
// 1); status -1 when no polygon was read or pos is outside its list.
void PALRDM(const int& file, const int& pos, palrec& buf, int& status);
void PALCLS(const int& file);
int palopnC(const char* cover, int mode, int kind);  // the handle, or the negative status
int palrecC(int file);
int palrdrC(int file, int rec, palrec* buf);
int palrdmC(int file, int pos, palrec* buf);
void palclsC(int file);

// 1 when a coverage of that name exists, else 0.
void CEXIST(const char* cover, int length, int& exists);
int cexistC(const char* cover);
// Feature class `cls` (subclass for 6, 7, 8, 11) of a coverage: status 2 when
// it has an attribute table, 1 when its features exist without one, 0 when
// the class is absent, -1 when there is no coverage.
void CFCEXI(const char* cover, int length, const int& cls, const char* subclass, int sublen, int& status);
int cfcexiC(const char* cover, int cls, const char* subclass);
// Number of features of a class: label points, arcs, polygons, tics,
// annotation of a subclass and links from their files; nodes from the node table or else the largest node number
// of the arcs; sections, routes and regions from their attribute tables.
// status 0, or -1 when it cannot be counted.
void CFCNREC(const char* cover, int length, const int& cls, const char* subclass, int sublen, int& n, int& status);
int cfcnrecC(const char* cover, int cls, const char* subclass);  // the count, or -1

// Class listing: kind 0 the feature classes present (entries: class code,
// blank name), kind 6 the annotation and 11 the region subclasses (the
// kind, subclass name). copenC
// gives a listing handle above 0, or -1 when there is no coverage; centryC
// gives the next entry (0) or 1 at the end.
int copenC(const char* cover, int kind);
int centryC(int listing, int* cls, char* name, int size);
void ccloseC(int listing);

// Attribute-table bridges: tavoatC gives the table handle (status out).
int tavoatC(const char* cover, int cls, const char* subclass, int mode, int* status);
int tavinfC(int table, int kind);

namespace vkfeat_detail {
bool pals_write(const std::string& file, const std::vector<palpoly>& pals);
bool pals_read(const std::string& file, std::vector<palpoly>& pals);
}  // namespace vkfeat_detail
