// Tile fills and dots: the tile table (`cshtil`) that names the bitmaps
// loaded into the current device under tile numbers, the hand-over of a
// bitmap to the device, and dots drawn as panels or pen circles.
#pragma once
#include <cstdint>

constexpr int CSH_TILES = 100;

struct cshtil_t {
  char names[CSH_TILES][16];  // bitmap loaded under tile i + 1
  int lengths[CSH_TILES];     // significant length of each name
  int in_use = 1;             // slots 1..in_use are searched
  int next = 2;               // slot of the next new name; -1 when full
  int substitute = 0;         // 1 once "NOTFOUND.BMP" is loaded under tile 1
};
cshtil_t& cshtil();

// Empty the tile table (without touching the bitmap pattern table).
void csh_tile_reset();
// Empty the tile table and reset the bitmap pattern table to 100 entries.
void CSHTCL();
// Tile number of NAME (a field of `length` characters, upper-cased in
// place), loading its bitmap into the device when new; a name that cannot
// be found or read gets the substitute bitmap, tile 1. 0 when the table is
// full ("Tile table full.").
void CSHTLD(char* name, int length, int& tile);
// Hand one tile bitmap (nwords pattern words, rows of 4-byte multiples,
// most significant bit leftmost) to the current device.
void TILDLD(const int& tile, const int& height, const int& width, const int& nwords, const int32_t* words);
// A filled dot of diameter `size` (page units) at (x, y); a size not above
// the pen value is raised in place to twice it. `mode` is not read.
void GENDOT(const float& x, const float& y, float& size, const int& mode);
