// Grid rotation by multiples of 90 degrees (clockwise for positive angles,
// pivoting on the lower-left corner of the input's window), tile by tile so
// that two square tiles are all that is held in memory.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "convert/convert.h"
#include "vkgridio/gridio.h"

namespace {

// A T x T tile of 32-bit cells with its row pointers.
struct Tile {
  std::vector<int32_t> cells;
  std::vector<int32_t*> rows;
  // Each rows entry points into this object's own cells, so a copied Tile would still point at the
  // cells of the one it was copied from. The size is multiplied as size_t so that a large side
  // does not overflow int, and either vector may throw bad_alloc.
  explicit Tile(int side) : cells(static_cast<size_t>(side) * static_cast<size_t>(side)), rows(static_cast<size_t>(side)) {
    for (int i = 0; i < side; ++i) rows[static_cast<size_t>(i)] = cells.data() + static_cast<size_t>(i) * side;
  }
};

// Folds an angle to the clockwise turn it equals, so -90 becomes 270. Anything not listed, 0 and
// 360 included, gives 0, which GridRotate refuses with -3.
int normal_angle(int angle) {
  switch (angle) {
    case 90: case -270: return 90;
    case 180: case -180: return 180;
    case 270: case -90: return 270;
    default: return 0;
  }
}

}  // namespace

// Finds the input rectangle that holds the cells of one output tile. For 90 and 270 the rectangle
// has the tile's height as its column count and its width as its row count. Columns and rows count
// from 0 at the upper left, and out_cols and out_rows are the size of the rotated grid.
void rotate_source_rect(int angle, int out_cols, int out_rows, int tile_col, int tile_row, int width, int height,
                        int& first_col, int& first_row, int& cols, int& rows) {
  const int c0 = tile_col, r0 = tile_row, c1 = c0 + width - 1, r1 = r0 + height - 1;
  const int C = out_cols, R = out_rows;
  switch (angle) {
    case 90:
      // Output rows run along input columns, and output columns run up the input rows. With C =
      // 10, a tile at column 0 of width 4 reads input rows 6 to 9.
      first_col = r0, cols = r1 - r0 + 1;
      first_row = C - 1 - c1, rows = c1 - c0 + 1;
      break;
    case 180:
      first_col = C - 1 - c1, cols = c1 - c0 + 1;
      first_row = R - 1 - r1, rows = r1 - r0 + 1;
      break;
    default:  // 270
      first_col = R - 1 - r1, cols = r1 - r0 + 1;
      first_row = c0, rows = c1 - c0 + 1;
      break;
  }
}

// Turns a block read through rotate_source_rect; width and height are those of the output tile.
// For 90, the source rows 1 2 / 3 4 become 3 1 / 4 2. The source and tile must be separate
// buffers, since cells are overwritten in an order that would destroy unread ones.
void rotate_block(int angle, int width, int height, int32_t* const* source, int32_t* const* tile) {
  for (int i = 0; i < height; ++i)
    for (int j = 0; j < width; ++j) {
      switch (angle) {
        case 90: tile[i][j] = source[width - 1 - j][i]; break;
        case 180: tile[i][j] = source[height - 1 - i][width - 1 - j]; break;
        default: tile[i][j] = source[j][height - 1 - i]; break;
      }
    }
}

// Fills a half-open range of columns and rows, so an empty range writes nothing. The cells are raw
// 32-bit words: for type 2 the bits of the float missing value are copied, not converted to an
// integer. Other types are left as they are.
void fill_missing(int cell_type, int first_col, int end_col, int first_row, int end_row, int32_t* const* tile) {
  int32_t v;
  if (cell_type == 1) v = GRID_NODATA_INT;
  else if (cell_type == 2) std::memcpy(&v, &MISSINGFLOAT, 4);
  else return;
  for (int r = first_row; r < end_row; ++r)
    for (int c = first_col; c < end_col; ++c) tile[r][c] = v;
}

// Copies the input row by row into a new grid at the wanted cell size, through the shared analysis
// window. Returns 1 on success and a negative code on failure, after deleting what it created of
// the scratch grid.
int rotate_resample(double cellsize, const double* box, const char* input, const char* scratch) {
  double b[4];
  // A box that encloses nothing stands for the input's extent.
  if (box && box[2] > box[0] && box[3] > box[1]) std::copy(box, box + 4, b);
  else if (BndCellRead(input, b) != 0) return -1;
  int type = 0;
  CellLyrDescription desc;
  double cs[2];
  int in = CellLyrOpen(input, "VALUE", 1, 1, &type, &desc, cs);
  if (in < 0) return -2;
  if (cellsize <= 0) cellsize = cs[0];
  const double pair[2] = {cellsize, cellsize};
  CellLyrDescription sd = CellLyrDescriptionMake(type);
  int out = CellLyrCreate(scratch, 3, 1, &sd, pair, b);
  if (out < 0) {
    CellLyrClose(in);
    return -3;
  }
  int status = 0;
  std::vector<int32_t> row;
  // Both rows and columns come from this window, so the row buffer can only be sized after it is
  // set.
  if (WindowSet(b, pair, b) != 0) status = -4;
  if (status == 0) {
    try {
      row.resize(static_cast<size_t>(WindowCols()));
    } catch (const std::bad_alloc&) {
      status = -5;
    }
  }
  for (int r = 0; status == 0 && r < WindowRows(); ++r) {
    if (GetWindowRow(in, r, row.data()) != 0) status = -6;
    else if (PutWindowRow(out, r, row.data()) != 0) status = -7;
  }
  // The window is cleared on success and failure alike, before any return below.
  WindowClear();
  CellLyrClose(in);
  if (status != 0) {
    CellLyrChannelClose(out);
    CellLyrDelete(scratch);
    return status;
  }
  if (CellLyrClose(out) != 0) {
    CellLyrDelete(scratch);
    return -7;
  }
  return 1;
}

int GridRotate(const char* input, const char* output, int angle, double cellsize, const double* box) {
  GridIOInit();
  CellLyrDescription desc;
  double extent[4], cs[2];
  if (CellLyrDescribe(input, &desc, extent, cs) != 0) return -1;
  std::string scratch;
  std::string source = input;
  // An empty name means no resampling took place, so the caller's own input is never deleted here.
  auto drop_scratch = [&]() {
    if (!scratch.empty()) CellLyrDelete(scratch.c_str());
  };
  // A difference in either direction is enough: cells of 10 by 20 with a wanted size of 10 are
  // still resampled. A size of 0 or less keeps the input's cells.
  if (cellsize > 0 && (cellsize != cs[0] || cellsize != cs[1])) {
    char name[256];
    if (CellLyrScratchName(name) != 0) return -2;
    scratch = name;
    if (rotate_resample(cellsize, box, input, name) < 0) {
      drop_scratch();
      return -2;
    }
    source = scratch;
  }
  double wbox[4];
  if (box && box[2] > box[0] && box[3] > box[1]) {
    std::copy(box, box + 4, wbox);
  } else if (BndCellRead(source.c_str(), wbox) != 0) {
    drop_scratch();
    return -1;
  }
  int type = 0;
  CellLyrDescription sdesc;
  double scs[2];
  int src = CellLyrOpen(source.c_str(), "VALUE", 1, 6, &type, &sdesc, scs);
  if (src < 0) {
    drop_scratch();
    return -1;
  }
  int bx = 0, by = 0;
  if (CellLyrBlockSize(src, &bx, &by) != 0 || bx <= 0 || by <= 0) {
    CellLyrClose(src);
    drop_scratch();
    return -1;
  }
  // The tile side is a whole number of block heights, so a finished tile can be written as k
  // complete blocks. Input blocks of 256 by 16 give k = 16 and T = 256; blocks higher than wide
  // give k = 1.
  const int k = std::max(1, bx / by);
  const int T = k * by;
  double sbox[4];
  if (PrivateWindowSet(src, wbox, scs, sbox) != 0) {
    CellLyrClose(src);
    drop_scratch();
    return -6;
  }
  const int in_rows = PrivateWindowRows(src), in_cols = PrivateWindowCols(src);
  const double c = scs[0];
  const int a = normal_angle(angle);
  int C = 0, R = 0;
  double obox[4];
  // The pivot is taken from the box the window call returned, not from the requested one. For 90,
  // an input of 100 rows and 200 columns with cells of 10 and its corner at 0,0 gives C = 100, R =
  // 200 and a box from 0,-2000 to 1000,0.
  const double x0 = sbox[0], y0 = sbox[1];
  switch (a) {
    case 90:
      C = in_rows, R = in_cols;
      obox[0] = x0, obox[2] = x0 + in_rows * c, obox[1] = y0 - in_cols * c, obox[3] = y0;
      break;
    case 180:
      C = in_cols, R = in_rows;
      obox[0] = x0 - in_cols * c, obox[2] = x0, obox[1] = y0 - in_rows * c, obox[3] = y0;
      break;
    case 270:
      C = in_rows, R = in_cols;
      obox[0] = x0 - in_rows * c, obox[2] = x0, obox[1] = y0, obox[3] = y0 + in_cols * c;
      break;
    default:
      CellLyrClose(src);
      drop_scratch();
      return -3;
  }
  const double pair[2] = {c, c};
  CellLyrDescription odesc = sdesc;
  odesc.cell_type = type;
  int out = CellLyrCreateTiled(output, 3, 3, &odesc, pair, obox, T, by);
  if (out < 0) {
    CellLyrClose(src);
    drop_scratch();
    return -4;
  }
  bool progress = false;
  // Ends the progress report only if one was begun, and discards the output before releasing the
  // source. It closes src, so it must not be called once src has been closed.
  auto fail = [&](int status) {
    if (progress) ProgressReport(-2, "", 0, 0);
    CellLyrChannelClose(out);
    CellLyrDelete(output);
    CellLyrClose(src);
    drop_scratch();
    return status;
  };
  // The tile arithmetic relies on the output window being exactly C by R; a window rounded to
  // another size would send reads to the wrong input cells.
  if (PrivateWindowSet(out, obox, pair, nullptr) != 0 || PrivateWindowCols(out) != C || PrivateWindowRows(out) != R)
    return fail(-5);
  std::unique_ptr<Tile> A, B;
  try {
    A = std::make_unique<Tile>(T);
    B = std::make_unique<Tile>(T);
  } catch (const std::bad_alloc&) {
    return fail(-7);
  }
  const int xblocks = LyrWindowXBlocks(out), yblocks = LyrWindowYBlocks(out);
  // With 10 block rows and k = 4 there are two full tile rows and a remainder of 2, written as a
  // last tile row of 2 * by cell rows.
  const int tile_rows = yblocks / k, remainder = yblocks % k;
  const int total = (tile_rows + (remainder ? 1 : 0)) * xblocks;
  ProgressReport(-1, "Percentage : ", total / 100, total);
  progress = true;
  auto tile_row = [&](int t, int tile_height, int blocks) -> int {
    for (int j = 0; j < xblocks; ++j) {
      if (IsBrkCatched()) return -99;
      const int c0 = j * T, r0 = t * T;
      const int width = std::min(T, C - c0), height = std::min(tile_height, R - r0);
      int sc, sr, ncols, nrows;
      rotate_source_rect(a, C, R, c0, r0, width, height, sc, sr, ncols, nrows);
      if (GetWindowRectangle(src, sc, sr, ncols, nrows, reinterpret_cast<void* const*>(A->rows.data())) != 0)
        return -1;
      rotate_block(a, width, height, A->rows.data(), B->rows.data());
      // B still holds cells of the previous tile, and whole blocks are written, so the part beyond
      // the grid's right and bottom edges is overwritten with missing values.
      if (width < T) fill_missing(type, width, T, 0, tile_height, B->rows.data());
      if (height < tile_height) fill_missing(type, 0, T, height, tile_height, B->rows.data());
      // Block q of the tile starts at its row q * by. With k = 4 and t = 1, q = 2 goes to block
      // row 6.
      for (int q = 0; q < blocks; ++q)
        if (PutWindowBlock(out, j, k * t + q,
                           reinterpret_cast<const void* const*>(B->rows.data() + static_cast<size_t>(q) * by)) != 0)
          return -1;
      ProgressReport(t * xblocks + j, "", 0, 0);
    }
    return 0;
  };
  for (int t = 0; t < tile_rows; ++t) {
    int rc = tile_row(t, T, k);
    if (rc != 0) return fail(rc == -99 ? -99 : -5);
  }
  if (remainder) {
    int rc = tile_row(tile_rows, by * remainder, remainder);
    if (rc != 0) return fail(rc == -99 ? -99 : -5);
  }
  CellLyrClose(src);
  int rc;
  // The table is looked for on the original input, since source may name the scratch grid. The
  // output is closed before VatMerge works on it by name.
  if (VatExist(input)) {
    rc = CellLyrClose(out);
    if (rc == 0 && IsValueExp(input)) rc = VatMerge(output, input);
  } else {
    rc = CellLyrCloseNoVat(out);
  }
  drop_scratch();
  ProgressReport(-2, "", 0, 0);
  if (rc != 0) {
    CellLyrDelete(output);
    return -5;
  }
  return 0;
}
