// Bin index files of coverages: every feature's box on a 256 x 256 cell grid
// over the coverage extent, filed in a binary space-partition tree of that
// grid, so that a box selects features by reading only the nodes it meets.
#pragma once
#include <cstdint>

constexpr int BIN_MAX_PAIRS = 131072;  // the full tree of single cells
constexpr int BIN_MAX_ITEMS = 100;     // items (two words each) of an item record

// State of the open bin index file.
struct bincmn_t {
  int file = 0;
  int32_t count = 0;      // features of the index
  double xscale = 0.0;    // cells per unit on x
  double yscale = 0.0;
  double extent[4] = {};  // xmin, ymin, xmax, ymax
};
bincmn_t& bincmn();

// Select the features of a coverage's class whose cell box overlaps `box`
// into a new bit set. Without a usable bin index every bit is set and the
// feature count is 0; a class without an index (6 and above) gives an empty
// set and counts 0.
void BINSEL(const char* cover, int length, const int& cls, const double* box, int& bitmap, int& selected,
            int& count);
void BINSL2(const char* cover, int length, const char* subclass, int sublen, const int& cls, const double* box,
            int& bitmap, int& selected, int& count);
void BINSL22(const char* cover, int length, const char* subclass, int sublen, const int& cls, const double* box,
             int& bitmap, int& selected, int& count);
// Open a bin index and read its header; nodes gets the directory's pairs.
void BINOPN(const char* name, int length, int& nodes, int& status);
// Read the directory (record 1) into binrec (2 * nodes words).
void BINHDR(int32_t* binrec, const int& nodes, int& status);
// The tree walk. status 0, or -1 when an item record is damaged or lies past
// the end of the file (the selection is then unusable).
void BINSEA(const int32_t* binrec, const int& nodes, const double* box, const int& bitmap, int& selected,
            int& count, int& status);
void BINCLO();

// Replace the bit operations the walk uses: kind 1 get, 2 set, 3 invert;
// a null function restores the base library's. Other kinds change nothing.
using BitHook = void (*)(int bitmap, int n, int value, int* result);
void bit_hook_set(int kind, BitHook hook);
