// Tiling schemes of map libraries: the "tiles.ts" record file that divides a
// library's extent into tiles by repeated halving, the queries the library
// code asks of it (tiles under a box, box and location of a tile, extent,
// counts), the writers of regular and adaptive schemes and the conversion
// of a scheme into a polygon coverage of its tiles.
//
// File: a record file of type 696969. Header (10 words): xmin, ymin, xmax,
// ymax (float64), levels and highest node (int32), all big-endian. Records
// 1 and 2 hold the bit set of tile nodes; record t + 2 the location text of
// tile t, blank-padded to whole words. Node 1 is the whole extent; node n
// has children 2n (upper half) and 2n + 1 (lower half), split along the
// first axis (x unless the extent is taller than wide) at even depths and
// along the other axis at odd depths.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr int TILING_FILE_TYPE = 696969;
constexpr int TILING_MAX_LEVEL = 21;
constexpr int TILING_HANDLES = 100;

struct tiling_scheme {
  std::string directory;        // directory of the scheme file
  double extent[4] = {};        // xmin, ymin, xmax, ymax
  int32_t levels = 0;
  int32_t highest = 0;          // highest node number
  int32_t tiles = 0;            // tile count
  int file = 0;                 // record file, open while the scheme is
  std::vector<int32_t> node_record;  // record number of each tile node, else 0
  std::vector<int32_t> tile_node;    // node number of tile t
  int first_axis = 0;           // 0 x, 1 y
  int32_t divisions[2] = {};    // finest cells along x and y
  double cell[2] = {};          // cell size along x and y
  ~tiling_scheme();
};
using tiling_ptr = std::unique_ptr<tiling_scheme>;

// A scheme read from `path`, or none with error 2 (cannot open), 3 (not a
// tiling scheme file), 4 (tile set unreadable), 5 (memory).
tiling_ptr tiling_read(const char* path, int* error);
// Bit-set handle (> 0) of the tiles meeting the box, minus the one tile
// holding the whole box, or 0 when no tile meets it. The caller owns the set.
int tiling_ctx_overlap_box(const tiling_scheme& s, const double* box);
// 0, or 6 when the number names no tile.
int tiling_ctx_tile_box(const tiling_scheme& s, int tile, double* box);
// 0 with the location in `buffer` (terminated); 6 no such tile; 7 a buffer
// too short for the stored text or for the resolved location.
int tiling_ctx_tile_location(const tiling_scheme& s, int tile, char* buffer, int length);
// Code 1 the tile count, 2 the levels; any other code is fatal.
int Tiling_Information(const tiling_scheme& s, int code);
void tiling_ctx_extent(const tiling_scheme& s, double* extent);
void tiling_free(tiling_ptr& s);

// Routine-style entries on handles 0..99.
void TILING_OPEN_F(int& handle, const char* path, int length, int& status);
void TILING_OVERLAPBOX_F(const int& handle, const double* box, int& result);
void TILING_TILELOCATION_F(const int& handle, const int& tile, char* text, int length, int& status);
void TILING_TILEBOX_F(const int& handle, const int& tile, double* box, int& status);
void TILING_EXTENT_F(const int& handle, double* extent);
int TILING_QUERY_F(const int& handle, const int& code);
void TILING_CLOSE_F(const int& handle);
tiling_scheme& FHANDLE2TILING(const int& handle);

// One current scheme for callers without handles.
int tiling_load(const char* path);
int tiling_overlap_box(const double* box);
int tiling_tile_location(int tile, char* buffer, int length);
int tiling_tile_box(int tile, double* box);
int tiling_2_cover(const char* cover);
void tiling_extent(double* extent);
int tiling_info(int code);
void tiling_unload();

// Writers: 0, 1 when the file cannot be created; Tiling_Adaptive also 2 (no
// label points), 5 (memory), 9 (item not found), 10 (a point unreadable).
int Tiling_Default(const char* path, const char* location, const double* extent, int level);
int Tiling_Adaptive(const char* path, const char* location, const char* cover, const char* item, int weight_limit,
                    const double* extent);
