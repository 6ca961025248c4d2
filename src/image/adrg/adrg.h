// ADRG distributions: the descriptive record files (general file, transmittal
// header, source graphics file) and the tiled three-band image reader.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "image/image.h"

// ---- descriptive files -------------------------------------------------------

// Kind of an ADRG file by its extension: 1 ".CPH", 2 ".IMG", 3 ".OVR",
// 4 legend (".Lnn"), -1 any other name. Remembered as the current kind.
int adrg_file_kind(const char* path);
int adrg_current_kind();

// One record leader: record length, directory length (base address - 24)
// and the sizes of a directory entry's length, position and tag fields.
// 1, or -1 for a short read or a leader that is not one.
int adrg_read_leader(std::FILE* f, int& record_length, int& directory_length, int sizes[3]);
// Read a leader and skip the rest of its record; 1 or -1.
int adrg_skip_record(std::FILE* f);
// Read a leader, skip the directory and stand at the first field; the length
// of the field area, or -1.
int adrg_enter_fields(std::FILE* f);

// Corner coordinates (upper-left x0, y0; last pixel x1, y1), size in tiles and
// the tile-index-map flag of an ADRG file; 1 or -1.
int adrg_geo_get(const char* path, double& x0, double& y0, double& x1, double& y1, int& tile_cols,
                 int& tile_rows, int& has_tim);
// The tile index map (tile_rows x tile_cols numbers in file order); 1 or -1.
int adrg_tim_get(const char* path, std::vector<uint16_t>& map, int tile_cols, int tile_rows);
// Reference latitude (radians) of the current ADRG zone; flag 0 in the polar
// zones, else 1. 0, or -1 for a zone outside 0..18.
int adrg_zone_lat(double& latitude, int& flag);
int adrg_zone();

// ---- image reader --------------------------------------------------------------

constexpr int ADRG_TILE = 128;
constexpr int64_t ADRG_TILE_BYTES = 3 * ADRG_TILE * ADRG_TILE;

int adrg_open(img_handle& h, const char* path, int band, int mode);
int adrg_open_rgb(img_handle& h, const char* path, int red, int green, int blue, int mode);
// Read the tile index map (or number the tiles) and find the tile data.
int adrg_tim_open(img_handle& h, const char* path, int has_tim);
// A rectangle of all three planes into planes[0..2], `stride` bytes a row;
// 1 or -1.
int adrg_read_rect(img_handle& h, int x, int y, int w, int rows, uint8_t* const planes[3], int stride);
int adrg_close(img_handle& h);
// Rows, columns, file kind, 3 and bits of the last image opened with all bands.
int adrg_header_get(int32_t out[5]);
void adrg_header_forget();
// First byte of the tile data of the open image (-1 when none).
int64_t adrg_data_start(const img_handle& h);
