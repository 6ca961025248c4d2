// Grid library of the host platform: grid layers, analysis and private
// windows, row/rectangle/block access, statistics and value attribute tables.
//
// Storage: a grid is a directory holding
//   value.bil       cells, little-endian 32-bit integers or floats, top row first
//   value.hdr       band-interleaved header of value.bil (readable by GIS tools)
//   header.txt      the library's header: cell type, box, cell size, block size
//                   and the 256-byte layer description (hex)
//   statistics.txt  minimum, maximum, mean, standard deviation (after close)
//   vat.txt         value attribute table of an integer grid (after close)
//   projection.prj  projection file, written by the programs through the
//                   projection call slots (absent: no projection)
//   value.prj       the same text for readers of value.bil, written with it
//                   for the units FEET, METERS, DS and DD only
// Names are terminated strings (a path to the directory). Cell type 1 is
// integer (missing -2147483647), 2 floating point (missing MISSINGFLOAT).
// A box is xmin, ymin, xmax, ymax; a cell size is a pair (x, y).
// Results below 0 are failures.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t GRID_NODATA_INT = -2147483647;
// The missing value of float grids, below every real cell value.
extern const float MISSINGFLOAT;

// The 256-byte layer description. Creators set depth (-1 default), cell type
// and float flag; the library fills the rest. Word 4 is the cell type, word 5
// the float flag, word 7 (a float) the mean length of the runs of equal
// values along the rows of an integer grid (set at close).
struct CellLyrDescription {
  int32_t version;     // word 0
  int32_t reserved1;   // word 1
  int32_t reserved2;   // word 2
  int32_t depth;       // word 3: bits per cell, -1 default
  int32_t cell_type;   // word 4: 1 integer, 2 floating point
  int32_t float_flag;  // word 5
  int32_t reserved6;   // word 6
  float run_length;    // word 7
  int32_t reserved[8]; // words 8..15
  char text[192];      // words 16..63: free text
};
static_assert(sizeof(CellLyrDescription) == 256);
// A description with depth -1, the cell type and float flag 0.
CellLyrDescription CellLyrDescriptionMake(int cell_type);

// Start of every worker; installs the break catcher (SIGINT).
void GridIOInit();
// Apply the mask grid to the window reads that follow (mode 1); an empty
// name (or a name that is no grid) clears the mask. `word` may be null.
int MaskSet(const char* mask, int mode, int* word);

// Names.
int CellLyrExists(const char* name);
int GenStackExists(const char* name);
// Split "grid item text" at the first blank: the grid name and the item
// text (trimmed). Both outputs need room for the whole expression. 0 or -1.
int ParseEvalueExp(const char* expression, char* grid_name, char* item_text);
// The name the layer was opened or created with (out: the length of that
// name + 1 bytes). 0 or -1.
int CellLyrName(int layer, char* name);
// A name for a temporary grid (out: at least 256 bytes). 0 or -1.
int CellLyrScratchName(char* name);

// Headers and description.
int HdrRead(const char* name, int* cell_type, double cellsize[2], int* block_x, int* block_y);
int BndCellRead(const char* name, double box[4]);
int CellLyrDescribe(const char* name, void* description, double box[4], double cellsize[2]);
int CellLyrBlockSize(int layer, int* block_x, int* block_y);
int DefaultBlockXCells();
int DefaultBlockYCells();
void BoxEmpty(double box[4]);
// Columns and rows of a box at a cell size, and the box grown from its lower
// left corner to whole cells. 0 or -1 (empty box or no cell size).
int BoxAdjust(const double box[4], const double cellsize[2], int* cols, int* rows, double adjusted[4]);

// Statistics (written when a created or changed grid is closed); 0 or -1.
int StaGet(const char* name, float* minimum, float* maximum, float* mean, float* stdv);
int StaGetDbl(const char* name, double* minimum, double* maximum, double* mean, double* stdv);

// Open, create, close. Open modes: 1 read, 2 read and write. Access: 1 rows,
// 4 row runs, 6 blocks, 7 block runs. Create modes: 2 a new grid (refused
// when one exists), 3 a new grid replacing an old one. Results: a layer
// handle (>= 0) or -1.
int CellLyrOpen(const char* name, const char* item, int mode, int access, int* cell_type,
                void* description, double cellsize[2]);
int CellLyrCreate(const char* name, int mode, int io, const void* description,
                  const double cellsize[2], const double box[4]);
int CellLyrCreateTiled(const char* name, int mode, int io, const void* description,
                       const double cellsize[2], const double box[4], int block_x, int block_y);
// Close and keep: statistics, description and, for integer grids, the value
// attribute table are written when the grid was written to.
int CellLyrClose(int layer);
int CellLyrCloseNoVat(int layer);
// Close without writing anything (before CellLyrDelete).
int CellLyrChannelClose(int layer);
// Delete a grid (a directory that holds a grid header, nothing else).
int CellLyrDelete(const char* name);
// The system's reason (an errno value) why the grid library's last create,
// write or close of a grid failed; 0 when none has failed.
int CellLyrSystemError();

// Access modes.
int CellLyrSetIO(int layer, int io);
int CellLyrSetRunIO(int layer);
int CellLyr8BitAccessOK(int layer);
int CellLyrSetAccessDepth(int layer, int depth);
int CellLyrAccessDepth(int layer);
// The access mode suggested for reading n layers together (6 blocks).
int SuggestIOmode(int n, const int* layers, const double cellsize[2], int* result, int block_x,
                  int block_y);

// Windows. The analysis window applies to every layer without a private
// window; a layer with neither reads its own extent. Boxes align to the
// cell size on the lattice of the layer opened or created last.
int WindowSet(const double box[4], const double cellsize[2], double box_out[4]);
int WindowCols();
int WindowRows();
void WindowClear();
int PrivateWindowSet(int layer, const double box[4], const double cellsize[2], double box_out[4]);
int PrivateWindowCols(int layer);
int PrivateWindowRows(int layer);
int LyrWindowXBlocks(int layer);
int LyrWindowYBlocks(int layer);

// Data, row 0 the top of the window. Buffers hold window-columns values of
// the layer's cell type (int32_t or float). Rectangles take row pointers.
// Cells outside the grid or under the mask read as missing. 0 or -1.
int GetWindowRow(int layer, int row, void* buffer);
int GetWindowRowFloat(int layer, int row, float* buffer);
int PutWindowRow(int layer, int row, const void* buffer);
int GetWindowRectangle(int layer, int col, int row, int cols, int rows, void* const* row_ptrs);
int PutWindowRectangle(int layer, int col, int row, int cols, int rows, const void* const* row_ptrs);
// One block (block_x by block_y cells, row pointers) at block column and row.
int PutWindowBlock(int layer, int block_col, int block_row, const void* const* row_ptrs);
// Rows as runs of equal values (a run holds at most 32767 cells).
int GetWindowRowRuns(int layer, int row, int* nruns, int16_t* lengths, int32_t* values);
int GetWindowRectangleRuns(int layer, int col, int row, int cols, int rows, int16_t* counts,
                           int16_t* const* lengths, int32_t* const* values);

// 8-bit access: values 0..254, 255 is no data (and every value out of range).
int GetWindowRow8(int layer, int row, uint8_t* bytes);
int GetWindowRowRuns8(int layer, int row, int* nruns, int16_t* lengths, uint8_t* values);
int GetWindowRectangle8(int layer, int col, int row, int cols, int rows, uint8_t* const* row_ptrs);
int GetWindowRectangleRuns8(int layer, int col, int row, int cols, int rows, int16_t* counts,
                            int16_t* const* lengths, uint8_t* const* values);
int PutWindowRow8(int layer, int row, const uint8_t* bytes);
int PutWindowRowRuns8(int layer, int row, int nruns, const int16_t* lengths, const uint8_t* values);

// Value attribute tables (integer grids). Records count from 1. Items VALUE
// and COUNT always exist; further items are the table's own.
struct VatItemDef {
  int32_t start;         // first byte of the item in a record (from 1)
  int32_t width;         // storage width
  int32_t type;          // 1 integer, 2 character, 3 real
  int32_t decimals;
  int32_t output_width;
  char name[32];
};
// Open the table of a grid: mode 1 read, 2 update. 0 or -1.
int VatOpen(const char* grid, int mode, int* table);
int VatExist(const char* grid);
int VatNRecords(int table);
int VatVvalueGet(int table, int record, int* value);
int VatCvalueGet(int table, int record, int* count);
int VatItmfmtGet(int table, const char* item, VatItemDef* def);
// One item of one record: numbers into value, characters into text (room for
// width + 1 bytes).
int VatValueGet(int table, int record, const VatItemDef* def, double* value, char* text);
int VatAddItem2(int table, const char* item, const char* after, const VatItemDef* def);
int VatRecnoGet(int table, int value, int* record);
int VatItemUpdate(int table, int record, const VatItemDef* def, int ivalue, double dvalue,
                  const char* text);
// Copy the own items of the input grid's table into the output grid's table
// for the values both hold. 0 or -1.
int VatMerge(const char* output, const char* input);
// Nonzero when the grid's table has items beyond VALUE and COUNT.
int IsValueExp(const char* grid);
int VatClose(int table);

// Nearest-neighbour resampling of a grid into a new grid at a cell size
// inside a box (a box with xmax <= xmin is the input's extent). 0 or -1.
int ResampleAndClipGrid(const double cellsize[2], const double box[4], const char* input,
                        const char* output);

// Progress: a bar on a terminal (standard error), silent otherwise.
void ProgressStart(const char* text, int width, int total);
void ProgressPercent(int done);
void ProgressEnd();
// mode -1 starts (text, step, total), -2 ends, >= 0 reports that many done.
void ProgressReport(int mode, const char* text, int step, int total);
// Nonzero once the user pressed the break key (SIGINT) after GridIOInit.
int IsBrkCatched();
