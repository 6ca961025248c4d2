// IMAGEGRID: an image of any type the image library reads becomes an
// integer grid, or one grid per band tied together as a stack; IMAGINE
// images go through the imaging toolkit, block by block.
#pragma once
#include <cstdint>
#include <vector>

struct Eimg_Layer;
struct Eimg_PixelRect;
struct Eint_InitToolkitData;

// Command 2: the entry routine reads image, grid, colour file, band, tile
// option.
void IMGGRD();
void imagegridC(const char* image, int imagelen, const char* grid, int gridlen, const char* colorfile,
                int colorlen, const int& band, const int& tile_option, int& status);
// The converter: 1 on success, -1 on failure (every failure reported here).
int ImageCellLayer(const char* image, int band, const char* grid, const char* colorfile, int tile_cols,
                   int tile_rows, int vat_flag);
// Nearest-neighbour maps for the dimensions whose counts differ; -1 when
// one cannot be allocated.
int ImageIndexMaps(int window_cols, int image_cols, int window_rows, int image_rows);
// Fill the output layers' rows for one window row (8-bit and 32-bit path);
// 1, or -1 when the image row cannot be read.
int ImageRowToLayers8(int row, int bands, int image_cols, int window_cols, uint8_t* image_row,
                      uint8_t* const* layer_rows);
int ImageRowToLayers(int row, int bands, int image_cols, int window_cols, int32_t* image_row,
                     int32_t* const* layer_rows);

// IMAGINE input (type 12): 1 on success, -1 on failure.
int ImagineCellLayer(const char* image, int band, const char* grid, const char* colorfile);
int ImagineIndexMaps(int window_cols, int layer_cols, int window_rows, int layer_rows);
// One tile of window cells from the layer through the index maps into the
// tile buffer; 1, or -1 on a read failure.
int ImagineBlockRead(Eimg_Layer* layer, int x0, int y0, int width, int height, Eimg_PixelRect* rect);
void ImagineProjection(Eint_InitToolkitData* toolkit, Eimg_Layer* layer, const char* grid);
// The spheroid code of an IMAGINE spheroid name (any case); 0 when unlisted.
int ImagineSpheroidCode(const char* name);

namespace imagegrid {

// The most layers an output stack holds.
constexpr int kMaxLayers = 20;

// Nearest-neighbour map of n window indexes onto s source indexes: entry j
// is j / (n / s) + 0.5 truncated, at most s - 1.
void index_map(int n, int s, std::vector<int>& map);

// The row conversion's state for one run: index maps (empty when that
// dimension is taken one to one), the source row read last, and which
// output layers the bands go to.
struct RowState {
  std::vector<int> col_map, row_map;
  int last_row = -1;
  bool stack = false;  // band b goes to layer b
  int chosen = 0;      // otherwise only this band, to layer 0
};
RowState& row_state();

// Whether a window of window_cols x window_rows cells at the given cell
// size is one the image's cols x rows pixels justify: a positive, finite
// cell size, and at most kMaxEnlargement times as many cells as pixels
// (resampling to square cells enlarges one dimension by the pixels'
// aspect ratio; a world file, pixel scale or edge far off that makes a
// runaway grid from a few bytes).
constexpr int kMaxEnlargement = 16;
bool window_justified(double cellsize, int window_cols, int window_rows, int cols, int rows);
// The square cells of an image of cols x rows pixels over a box: the
// smaller pixel size, and the window's columns, rows and adjusted box at
// it. False when the box and the pixel counts give no justified window.
struct SquareWindow {
  double cellsize[2] = {0, 0};
  int cols = 0, rows = 0;
  double adjusted[4] = {0, 0, 0, 0};
};
// With the image's transformation (world) the pixel sizes it gives are
// taken as they are where the box's span agrees with them.
bool square_window(const double box[4], int cols, int rows, SquareWindow& window, const double* world = nullptr);

// An existing colour file is refused like an existing grid, before anything
// is written: the non-fatal "Colour file %s already exists" and true. A
// blank name (no colour file asked for) is never taken.
bool colour_file_taken(const char* colorfile);

// A band the image does not have: the non-fatal "The selected layer goes
// beyond total number of layers", with the band asked for and the image's
// band count.
void band_refused(int band, int bands, const char* image);

// The image-to-map transformation of an image (refused when it rotates)
// and its extent, reporting a failure; 0 or -1. explain, when given, adds
// its reason before the message that the transformation cannot be read.
int georeference(int type, const char* found, const char* image, double world[6], double box[4],
                 void (*explain)(const char* found) = nullptr);

// Units per metre of a state plane GRASS location in feet (US survey foot).
constexpr double kFeetPerMetre = 3937.0 / 1200.0;

}  // namespace imagegrid
