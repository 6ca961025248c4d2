// IMAGEGRID: the entry routine, its bridge and the converter that reads an
// image row by row through the image library's one-read interface into an
// integer grid or a stack of grids, with the colour file, the GRASS
// projection and the GRASS category labels.
#include "convert/imagegrid.h"

#include "convert/gridimage.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "host/run.h"
#include "image/bil/bil_files.h"
#include "image/georef.h"
#include "image/grass/grass.h"
#include "image/image.h"
#include "image/single_image.h"
#include "projection/projection_file.h"
#include "vkbase/messages.h"
#include "vkbase/run_outputs.h"
#include "vkbase/text.h"
#include "vkgridio/gridio.h"
#include "vkstakio/stackio.h"

using gridimage::fail;
using gridimage::inform;

namespace imagegrid {

// Builds the lookup once so the row loops need no arithmetic per cell. With n = 6 and s = 4 the
// ratio is 1.5 and the map is 0, 1, 1, 2, 3, 3. When s is not positive the map keeps n zeros; when
// n is not positive it is empty.
void index_map(int n, int s, std::vector<int>& map) {
  map.assign(static_cast<size_t>(std::max(n, 0)), 0);
  if (n <= 0 || s <= 0) return;
  const double ratio = static_cast<double>(n) / static_cast<double>(s);
  for (int j = 0; j < n; ++j) {
    const int k = static_cast<int>(j / ratio + 0.5);
    // The clamp matters at the far end, where adding 0.5 can round past the last source index:
    // with n = 8 and s = 4, entry 7 is 3.5 + 0.5 = 4, which would lie one beyond index 3.
    map[static_cast<size_t>(j)] = std::min(k, s - 1);
  }
}

bool window_justified(double cellsize, int window_cols, int window_rows, int cols, int rows) {
  // Written as a negated comparison so that NaN is refused together with zero and negative sizes;
  // infinity needs the separate test.
  if (!(cellsize > 0) || !std::isfinite(cellsize)) return false;
  if (window_cols <= 0 || window_rows <= 0 || cols <= 0 || rows <= 0) return false;
  // The products are formed in 64 bits, since two int counts can multiply past the int range. An
  // image of 100 x 50 pixels has 5000 pixels and so admits at most 80000 cells.
  const int64_t cells = int64_t{window_cols} * window_rows, pixels = int64_t{cols} * rows;
  return cells <= pixels * kMaxEnlargement;
}

bool colour_file_taken(const char* colorfile) {
  if (!colorfile || colorfile[0] == '\0' || colorfile[0] == ' ') return false;
  // With an error code the existence test reports failure instead of throwing; a path that cannot
  // be examined then counts as not taken.
  std::error_code ec;
  if (!std::filesystem::exists(colorfile, ec)) return false;
  fail("Colour file %1% already exists", colorfile);
  return true;
}

void band_refused(int band, int bands, const char* image) {
  // Only the image name is left as a placeholder; the numbers are already in the text. Band 5 of a
  // three-band image gives "band 5 of %1%, which has 3 bands".
  const std::string text = "The selected layer goes beyond total number of layers: band " + std::to_string(band) +
                           " of %1%, which has " + std::to_string(bands) + (bands == 1 ? " band" : " bands");
  fail(text.c_str(), image);
}

// The steps depend on each other: the transformation must be read before it can be tested for
// rotation, and the extent is asked for only once both have passed. On -1 the caller must not use
// box, which may not have been filled.
int georeference(int type, const char* found, const char* image, double world[6], double box[4],
                 void (*explain)(const char* found)) {
  if (img_world_get(type, found, world) < 0) {
    if (explain) explain(found);
    fail("Unable to get image to map transformation");
    return -1;
  }
  if (imgisrC(world) != 0) {
    fail("Image to Map transformation contains rotation");
    inform("Please rectify image OR delete world file");
    return -1;
  }
  if (imgboxC(type, found, box) < 0) {
    fail("Unable to get image extent for %1%", image);
    return -1;
  }
  return 0;
}

// Derives one cell size for both axes, then lets BoxAdjust work out the window at that size. A box
// 200 wide and 100 high over 100 x 100 pixels gives pixel sizes 2 and 1, so the cell size is 1 and
// the window needs about twice as many columns as the image has.
bool square_window(const double box[4], int cols, int rows, SquareWindow& w, const double* world) {
  if (cols <= 0 || rows <= 0) return false;
  double width = (box[2] - box[0]) / cols, height = (box[3] - box[1]) / rows;
  // The pixel sizes of the transformation the box was made from, with
  // every digit they have (the box's span over the pixel count differs from
  // them in the last bits).
  auto exact = [](double from_box, double pixel) {
    // The sign is dropped because a north-up image has a negative y pixel size, while the size
    // taken from the box is positive.
    pixel = std::fabs(pixel);
    // The tolerance is relative: for a pixel of 30 the two sizes may differ by 3e-8. Beyond that,
    // or with a zero pixel size, the box's figure stands.
    return pixel > 0 && std::fabs(from_box - pixel) <= 1e-9 * pixel ? pixel : from_box;
  };
  if (world) {
    width = exact(width, world[0]);
    height = exact(height, world[3]);
  }
  const double size = std::min(width, height);
  // Must be set before BoxAdjust below, which takes the cell size from this array.
  w.cellsize[0] = w.cellsize[1] = size;
  if (!(size > 0) || !std::isfinite(size)) return false;
  if (BoxAdjust(box, w.cellsize, &w.cols, &w.rows, w.adjusted) < 0) return false;
  return window_justified(size, w.cols, w.rows, cols, rows);
}

// One state for the whole process, shared by ImageCellLayer, which resets it, ImageIndexMaps,
// which fills the maps, and the row readers, which use the maps and update last_row.
RowState& row_state() {
  static RowState state;
  return state;
}

}  // namespace imagegrid

using imagegrid::row_state;

namespace {


// The image open for reading; closed when the conversion ends either way.
struct ReadSide {
  // Set only after img_open_rw succeeds, so that leaving early does not close an image that was
  // never opened.
  bool open = false;
  ~ReadSide() {
    if (open) img_close_rw('r');
  }
};

// The output layers while they are made: a failure closes the open ones and
// deletes every grid this run created, so no partial grid is left behind
// and a second run is not refused with "already exists".
struct OutputLayers {
  // Holds only names whose creation succeeded in this run, because discard deletes everything
  // listed here.
  std::vector<std::string> created;
  // A handle becomes -1 once close_all has dealt with it, which keeps discard from closing it a
  // second time.
  std::vector<int> handles;
  // Stays false until the last step of the conversion, so every earlier return removes the grids
  // through the destructor.
  bool keep = false;
  // Goes on after a failed close so that no layer stays open, and reports -1 at the end if one of
  // them failed. The flag selects between the two closing calls for all layers alike.
  int close_all(bool vat) {
    int status = 0;
    for (int& h : handles) {
      if (h < 0) continue;
      if ((vat ? CellLyrClose(h) : CellLyrCloseNoVat(h)) < 0) status = -1;
      h = -1;
    }
    return status;
  }
  // Closes the channels first and deletes the grids afterwards. Both lists are emptied, so the
  // destructor finds nothing left to do after an explicit call.
  void discard() {
    for (int& h : handles)
      if (h >= 0) CellLyrChannelClose(h);
    handles.clear();
    for (const std::string& n : created) CellLyrDelete(n.c_str());
    created.clear();
  }
  ~OutputLayers() {
    if (!keep) discard();
  }
};

// Take one band row of the image row buffer into a window row, through the
// column map when there is one.
template <class T>
void band_to_layer(const T* band, const std::vector<int>& col_map, int window_cols, T* out) {
  // An empty map stands for one-to-one columns, so the values are copied as a block; both buffers
  // must then hold window_cols values.
  if (col_map.empty()) {
    std::memcpy(out, band, static_cast<size_t>(window_cols) * sizeof(T));
    return;
  }
  for (int j = 0; j < window_cols; ++j) out[j] = band[col_map[static_cast<size_t>(j)]];
}

// Shared body of the 8-bit and 32-bit readers, which differ only in the sample type and the read
// call passed in. It turns the window row into a source row, reads that row at most once in
// succession, and spreads its bands over the layer buffers. The index maps and the stack and
// chosen fields must be set beforehand.
template <class T, class Read>
int row_to_layers(int row, int bands, int image_cols, int window_cols, T* image_row, T* const* layer_rows,
                  Read read) {
  imagegrid::RowState& s = row_state();
  const int source = s.row_map.empty() ? row : s.row_map[static_cast<size_t>(row)];
  // When the image is stretched vertically, neighbouring window rows share a source row: with the
  // row map 0, 1, 1, 2, 3, 3, rows 2 and 5 return here. The layer buffers still hold the right
  // values, so callers must leave them unchanged between calls.
  if (source == s.last_row) return 1;
  // A single band without a column map needs no rearranging and is read straight into the layer
  // buffer; image_row is not touched.
  if (bands == 1 && s.col_map.empty()) {
    if (read(source, layer_rows[0], window_cols) < 0) return -1;
  } else {
    // One read delivers all bands of the row, so image_row needs room for image_cols * bands
    // samples even when a single band is wanted.
    if (read(source, image_row, image_cols * bands) < 0) return -1;
    for (int b = 0; b < bands; ++b) {
      // The bands lie one after another within the row: with 100 columns, band 2 starts at sample
      // 200.
      T* band = image_row + static_cast<size_t>(b) * static_cast<size_t>(image_cols);
      if (s.stack)
        band_to_layer(band, s.col_map, window_cols, layer_rows[b]);
      else if (b == s.chosen)
        band_to_layer(band, s.col_map, window_cols, layer_rows[0]);
    }
  }
  // Recorded only after the buffers are filled; a failed read returns earlier and leaves the old
  // value.
  s.last_row = source;
  return 1;
}

// The projection file of a grid made from a GRASS map, by the cell header's
// projection; other projections write none.
void grass_projection(const char* grid, const grass_cellhd& h) {
  int projection = 0, zone = 0, units = 0;
  double per_metre = 0.0;
  // Only the first two cases carry the header's zone over and set a factor per metre; the third
  // leaves that factor at 0.
  switch (h.proj) {
    case 1:
      projection = 1;
      zone = h.zone;
      units = 2;
      per_metre = 1.0;
      break;
    case 2:
      projection = 2;
      zone = h.zone;
      units = 1;
      per_metre = imagegrid::kFeetPerMetre;
      break;
    case 3:
      projection = 0;
      zone = 0;
      units = 4;
      break;
    default:
      return;
  }
  // Blank-filled fields of fixed length, 40 and 80 characters, stand for a zone name and format
  // that are not given.
  const std::string zname(40, ' '), format(80, ' ');
  double params[15] = {};
  prj_hook_call3(grid, 3, 2, 0.0, 0.0, 1, projection, zone, units, per_metre, 0, 0.0, zname.c_str(), 0, params,
                 format.c_str(), 0, 0.0, 0, 0.0, 0);
}

// The GRASS category labels as the CATEGORY item of the grid's value table.
// Only the categories the file lists and the values the grid holds count:
// the count the file declares (any number, in a few bytes) does not drive
// the work. -1 only when the table cannot be opened.
int grass_categories(const char* grid, const char* name, const char* mapset) {
  grass_cats cats;
  // Categories that cannot be read are not an error: the grid is kept without labels.
  if (grass_cats_get(name, mapset, cats) != 0) return 1;
  std::map<int, std::string> labels;
  int table = -1;
  // First pass: collect the labels of the values present in the table, then close it. The item's
  // width must be known before the table is opened again to add the item. If this opening fails,
  // the map simply stays empty.
  if (VatOpen(grid, 1, &table) == 0) {
    const int n = VatNRecords(table);
    for (int r = 1; r <= n; ++r) {
      int value = 0;
      if (VatVvalueGet(table, r, &value) == 0 && value >= 0 && value <= cats.num)
        labels.emplace(value, grass_cat_label(value, cats));
    }
    VatClose(table);
  }
  // The width covers the labels listed in the file as well as those collected from the grid, so a
  // listed label can widen the item even if no cell has its category.
  size_t longest = 0;
  for (const grass_cat_entry& e : cats.entries)
    if (e.category >= 0 && e.category <= cats.num) longest = std::max(longest, e.label.size());
  for (const auto& [category, label] : labels) longest = std::max(longest, label.size());
  if (longest == 0) {
    inform("All grass category labels are emptys strings");
    return 1;
  }
  inform("Adding grass category labels to VAT");
  if (VatOpen(grid, 2, &table) < 0) {
    fail("Error : Could not open VAT");
    return -1;
  }
  // Five characters more than the longest label: a longest label of 12 gives an item 17 wide.
  const int width = static_cast<int>(longest) + 5;
  VatItemDef def{};
  def.start = 9;
  def.width = width;
  def.type = 2;
  def.decimals = 0;
  def.output_width = width;
  std::strcpy(def.name, "CATEGORY");
  // A refused item costs only the labels; the conversion still counts as successful, unlike a
  // failure to open the table above.
  if (VatAddItem2(table, "CATEGORY", " ", &def) < 0) {
    inform("Error : Could not add item to VAT");
    VatClose(table);
    return 1;
  }
  for (const auto& [category, label] : labels) {
    int record = 0;
    // A value whose record is not found is skipped, and the remaining labels are still written.
    if (VatRecnoGet(table, category, &record) == 0) VatItemUpdate(table, record, &def, 0, 0.0, label.c_str());
  }
  VatClose(table);
  return 1;
}

}  // namespace

// Run once per conversion, after the state is reset and before the first row is read. Equal counts
// clear the map instead of filling it with 0, 1, 2 and so on, because the row readers take an
// empty map as the sign for direct copying.
int ImageIndexMaps(int window_cols, int image_cols, int window_rows, int image_rows) {
  imagegrid::RowState& s = row_state();
  try {
    if (window_cols != image_cols)
      imagegrid::index_map(window_cols, image_cols, s.col_map);
    else
      s.col_map.clear();
    if (window_rows != image_rows)
      imagegrid::index_map(window_rows, image_rows, s.row_map);
    else
      s.row_map.clear();
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return 0;
}

int ImageRowToLayers8(int row, int bands, int image_cols, int window_cols, uint8_t* image_row,
                      uint8_t* const* layer_rows) {
  return row_to_layers(row, bands, image_cols, window_cols, image_row, layer_rows,
                       [](int r, uint8_t* out, int room) { return img_read_row8(r, out, room); });
}

int ImageRowToLayers(int row, int bands, int image_cols, int window_cols, int32_t* image_row,
                     int32_t* const* layer_rows) {
  return row_to_layers(row, bands, image_cols, window_cols, image_row, layer_rows,
                       [](int r, int32_t* out, int room) { return img_read_row(r, out, room); });
}

// Checks everything that can be refused, then creates the output grids, copies the rows by one of
// three paths (runs, 8-bit rows, 32-bit rows), closes the grids, and only then adds the stack,
// colour file and GRASS extras. Each error return relies on the destructors of ReadSide and
// OutputLayers to close the image and remove the grids.
int ImageCellLayer(const char* image, int band, const char* grid, const char* colorfile, int tile_cols,
                   int tile_rows, int vat_flag) {
  GridIOInit();
  char found[256];
  int type = -1;
  if (img_identify(image, found, type) < 0) {
    fail("Unable to identify image %1%", image);
    return -1;
  }
  // IMAGINE images leave here before anything is opened; their converter takes its tile size from
  // the file, so the tile arguments do not apply to them.
  if (type == IMG_IMAGINE) return ImagineCellLayer(image, band, grid, colorfile) >= 0 ? 1 : -1;

  double world[6], box[4];
  if (imagegrid::georeference(type, found, image, world, box) < 0) return -1;
  // Declared before the output layers and therefore destroyed after them: on failure the grids are
  // discarded first and the image is closed last.
  ReadSide input;
  if (img_open_rw(found, 'r', type, 0) < 0) {
    fail("Unable to open image %1%", image);
    return -1;
  }
  input.open = true;

  const int rows = img_rows(), cols = img_cols(), depth = img_depth(), bands = img_bands();
  if (rows <= 0 || cols <= 0) {
    fail("Unable to get image extent for %1%", image);
    return -1;
  }
  imagegrid::SquareWindow win;
  if (!imagegrid::square_window(box, cols, rows, win, world)) {
    fail("Unable to get image extent for %1%", image);
    return -1;
  }
  const double* cellsize = win.cellsize;
  const double* adjusted = win.adjusted;
  const int window_cols = win.cols, window_rows = win.rows;
  // Without resampling, window row r is image row r, which the run path below depends on because
  // it does not use the index maps.
  const bool resample = window_cols != cols || window_rows != rows;

  // Output layers: a stack of every band, or one grid of the chosen band
  // (the only band of a one-band image, for band 0 or 1). A band the image
  // does not have is refused, of a one-band image too, rather than giving a
  // grid of another band.
  imagegrid::RowState& state = row_state();
  // Clears last_row and the maps of an earlier conversion. Otherwise a first row with the same
  // number as the last one read would be skipped and the new, still zeroed buffers written out.
  state = imagegrid::RowState{};
  state.stack = bands > 1 && band <= 0;
  if (band > bands) {
    imagegrid::band_refused(band, bands, image);
    return -1;
  }
  // Bands are numbered from 1 by the caller and from 0 here: band 3 of a multi-band image gives
  // chosen = 2.
  state.chosen = bands > 1 && !state.stack ? band - 1 : 0;
  GridNameList names;
  if (state.stack) {
    if (bands > imagegrid::kMaxLayers) {
      fail("Image %1% has more than 20 bands", image);
      return -1;
    }
    if (StackLyrNamesGenerate(grid, bands, names) < 0 || static_cast<int>(names.size()) != bands) {
      fail("Could not create grid");
      return -1;
    }
    inform("Output will be a Multi-Band Stack\n");
  } else {
    names.push_back(grid);
  }
  const int count = static_cast<int>(names.size());

  // All names are checked before the first grid is created, so finding an existing one leaves
  // nothing to undo.
  for (const std::string& n : names)
    if (CellLyrExists(n.c_str())) {
      fail("Grid %1% already exists", n.c_str());
      return -1;
    }
  // Asked only for one-band images, the only ones for which a colour file is written below.
  if (bands == 1 && imagegrid::colour_file_taken(colorfile)) return -1;

  const bool one_bit = bands == 1 && depth == 1;
  // With a depth of 1 this makes the flag passed to close_all false, so one-bit grids are closed
  // through CellLyrCloseNoVat.
  if (one_bit) vat_flag = 0;
  // Runs carry the samples as they are: an image that declares a no-data
  // value goes through rows, which mark its missing cells.
  const bool runs = one_bit && !resample && !img_nodata_declared() && img_runs_enable(0) == 1;
  CellLyrDescription desc = CellLyrDescriptionMake(1);
  desc.depth = depth == 1 ? 1 : -1;
  desc.float_flag = 0;

  OutputLayers out;
  for (const std::string& n : names) {
    const int layer = CellLyrCreateTiled(n.c_str(), 3, 1, &desc, cellsize, adjusted, tile_cols, tile_rows);
    if (layer < 0) {
      gridimage::fail_with_reason("Could not create grid", n.c_str(), CellLyrSystemError());
      return -1;
    }
    // Recorded straight after creation, so that a failure on a later layer also removes this one.
    out.created.push_back(n);
    out.handles.push_back(layer);
    if (one_bit) {
      CellLyrSetIO(layer, runs ? 4 : 1);
      CellLyrSetAccessDepth(layer, 8);
    } else {
      CellLyrSetIO(layer, 1);
    }
  }
  for (int layer : out.handles) {
    double window_box[4];
    if (PrivateWindowSet(layer, box, cellsize, window_box) < 0) {
      fail(" Invalid Window, Could not Set");
      return -1;
    }
  }
  // The row buffers are sized from the computed window, while the grid takes rows as wide as its
  // own window; a difference would make the two disagree on the row length.
  if (PrivateWindowCols(out.handles[0]) != window_cols || PrivateWindowRows(out.handles[0]) != window_rows) {
    // Discarded explicitly so that the cleanup does not depend on fatalC returning to this
    // function.
    out.discard();
    fatalC("Error in setting window", 0);
  }

  if (runs) {
    std::vector<uint16_t> lengths;
    std::vector<int16_t> short_lengths;
    std::vector<uint8_t> values, short_values;
    try {
      lengths.assign(static_cast<size_t>(window_cols), 0);
      values.assign(static_cast<size_t>(window_cols), 0);
      short_lengths.assign(static_cast<size_t>(window_cols), 0);
      short_values.assign(static_cast<size_t>(window_cols), 0);
    } catch (const std::bad_alloc&) {
      fail("Can not allocate memory");
      return -1;
    }
    for (int r = 0; r < window_rows; ++r) {
      int n = 0;
      // The run count comes back through n and is checked before it is used as an index: a row of
      // window_cols cells cannot hold more runs than that.
      if (img_read_row_runs(r, n, lengths.data(), values.data()) < 0 || n < 0 || n > window_cols) {
        fail("Error in reading input row");
        return -1;
      }
      // The grid takes runs of at most 32767 cells: longer ones are split.
      int m = 0;
      for (int k = 0; k < n; ++k) {
        // A run of 40000 cells, for example, becomes pieces of 32767 and 7233 with the same value.
        int left = lengths[static_cast<size_t>(k)];
        // The bound on m keeps the pieces inside the output arrays; runs of length zero produce no
        // piece.
        while (left > 0 && m < window_cols) {
          const int piece = std::min(left, 32767);
          short_lengths[static_cast<size_t>(m)] = static_cast<int16_t>(piece);
          short_values[static_cast<size_t>(m)] = values[static_cast<size_t>(k)];
          ++m;
          left -= piece;
        }
      }
      if (PutWindowRowRuns8(out.handles[0], r, m, short_lengths.data(), short_values.data()) < 0) {
        gridimage::fail_with_reason("Error in writing output row", grid, CellLyrSystemError());
        return -1;
      }
    }
  } else if (one_bit) {
    std::vector<uint8_t> image_row, layer_row;
    try {
      image_row.assign(static_cast<size_t>(cols) * static_cast<size_t>(bands), 0);
      layer_row.assign(static_cast<size_t>(window_cols), 0);
    } catch (const std::bad_alloc&) {
      fail("Can not allocate memory");
      return -1;
    }
    if (ImageIndexMaps(window_cols, cols, window_rows, rows) < 0) {
      fail("Can not allocate memory");
      return -1;
    }
    uint8_t* layer_rows[1] = {layer_row.data()};
    for (int r = 0; r < window_rows; ++r) {
      if (ImageRowToLayers8(r, bands, cols, window_cols, image_row.data(), layer_rows) < 0) {
        fail("Error in reading input row");
        return -1;
      }
      if (PutWindowRow8(out.handles[0], r, layer_row.data()) < 0) {
        gridimage::fail_with_reason("Error in writing output row", grid, CellLyrSystemError());
        return -1;
      }
    }
  } else {
    std::vector<int32_t> image_row;
    std::vector<std::vector<int32_t>> layer_store;
    std::vector<int32_t*> layer_rows;
    try {
      image_row.assign(static_cast<size_t>(cols) * static_cast<size_t>(bands), 0);
      layer_store.assign(static_cast<size_t>(count), std::vector<int32_t>(static_cast<size_t>(window_cols), 0));
      // The pointers refer into layer_store, which must not be resized or reassigned while the
      // rows are being copied.
      for (auto& v : layer_store) layer_rows.push_back(v.data());
    } catch (const std::bad_alloc&) {
      fail("Can not allocate memory");
      return -1;
    }
    // Must come before the row loop; until then the maps are empty and would be read as one to
    // one.
    if (ImageIndexMaps(window_cols, cols, window_rows, rows) < 0) {
      fail("Can not allocate memory");
      return -1;
    }
    for (int r = 0; r < window_rows; ++r) {
      if (ImageRowToLayers(r, bands, cols, window_cols, image_row.data(), layer_rows.data()) < 0) {
        fail("Error in reading input row");
        return -1;
      }
      // A repeated source row is still written for each window row: only the reading is skipped,
      // not the output.
      for (int l = 0; l < count; ++l)
        if (PutWindowRow(out.handles[static_cast<size_t>(l)], r, layer_rows[static_cast<size_t>(l)]) < 0) {
          gridimage::fail_with_reason("Error in writing output row", grid, CellLyrSystemError());
          return -1;
        }
    }
  }

  // A depth above 8 selects CellLyrClose even when the caller's flag is 0. The layers are closed
  // before they are tied into a stack or given labels.
  if (out.close_all(vat_flag != 0 || depth > 8) < 0) {
    gridimage::fail_with_reason("Could not create grid", grid, CellLyrSystemError());
    return -1;
  }
  // Cleared so that the reason reported for a failed StackMake is not left over from an earlier
  // call.
  errno = 0;
  if (state.stack && StackMake(grid, "INDEX", 1, count, 0, names) < 0) {
    gridimage::fail_with_reason("Could not create grid", grid, errno);
    return -1;
  }
  // Colour file of a one-band image with a colour map.
  if (bands == 1 && colorfile && colorfile[0] != '\0' && colorfile[0] != ' ') {
    // An image without a colour map just gets no colour file; that is not a failure.
    const int colors = img_colors();
    if (colors > 0) {
      std::vector<uint8_t> red, green, blue;
      try {
        red.assign(static_cast<size_t>(colors), 0);
        green.assign(red.size(), 0);
        blue.assign(red.size(), 0);
      } catch (const std::bad_alloc&) {
        fail("Unable to write colour file %1%", colorfile);
        return -1;
      }
      int first = 0, last = 0;
      if (img_colormap_get(first, last, red.data(), green.data(), blue.data()) < 0) {
        fail("Unable to write colour file %1%", colorfile);
        return -1;
      }
      // The colour file takes last - first + 1 entries: a shorter map is
      // filled with black instead of being read past its end.
      const int64_t entries = int64_t{last} - first + 1;
      // With 16 colours and a range of 0 to 255, the arrays grow to 256 entries, the last 240 of
      // them black. Ranges of 2^24 entries or more are not allocated; they then fail the size test
      // below and no file is written.
      if (entries > colors && entries < (int64_t{1} << 24)) {
        red.resize(static_cast<size_t>(entries), 0);
        green.resize(red.size(), 0);
        blue.resize(red.size(), 0);
      }
      // Announced only when the range fits the arrays, the same condition as for the write that
      // follows.
      if (entries >= 1 && entries <= static_cast<int64_t>(red.size())) output_begun(colorfile);
      if (entries >= 1 && entries <= static_cast<int64_t>(red.size()) &&
          img_clr_write(colorfile, red.data(), green.data(), blue.data(), first, last) < 0) {
        fail("Unable to write colour file %1%", colorfile);
        return -1;
      }
    }
  }

  // A GRASS map brings its projection and its category labels.
  if (type == IMG_GRASS && bands == 1) {
    char location[GRASS_PATH_BUF], name[GRASS_PATH_BUF], mapset[GRASS_PATH_BUF];
    // If the path cannot be split or the cell header cannot be read, the grid is kept without
    // projection and labels.
    if (grass_path_split(found, location, name, mapset) >= 0) {
      grass_gisdbase_set(location);
      grass_cellhd header;
      if (grass_cellhd_get(name, mapset, header) > 0) {
        grass_projection(grid, header);
        // A value table that cannot be opened for the labels fails the whole conversion, and the
        // grid already closed is deleted on the way out.
        if (grass_categories(grid, name, mapset) < 0) return -1;
      }
    }
  }
  // Only a whole conversion keeps its grids: a failure in the colour file
  // or the category step above removes them.
  out.keep = true;
  return 1;
}

void imagegridC(const char* image, int imagelen, const char* grid, int gridlen, const char* colorfile,
                int colorlen, const int& band, const int& tile_option, int& status) {
  // Room for 128 characters and a terminator; longer arguments are cut to 128 by the length passed
  // below.
  char in[129], out[129], clr[129];
  f772cee(image, std::min(imagelen, 128), in, sizeof in);
  f772cee(grid, std::min(gridlen, 128), out, sizeof out);
  f772cee(colorfile, std::min(colorlen, 128), clr, sizeof clr);
  int tile_cols = DefaultBlockXCells(), tile_rows = DefaultBlockYCells();
  if (tile_option == 2) {
    tile_cols = 128;
    tile_rows = 64;
  }
  // Translates the converter's 1 or -1 into the status convention of this bridge, 0 or -1.
  status = ImageCellLayer(in, band, out, clr, tile_cols, tile_rows, 1) >= 0 ? 0 : -1;
}

// The arguments are taken in the order the command gives them, so the calls must not be
// rearranged. The strings are handed on with their full length of 128 and become C strings in
// imagegridC.
void IMGGRD() {
  char image[128], grid[128], colorfile[128];
  int band = 0, tile_option = 0;
  ARGRCH(image, 128);
  ARGRCH(grid, 128);
  ARGRCH(colorfile, 128);
  ARGRIN(band);
  ARGRIN(tile_option);
  ARGEND();
  MESIAM("IMGGRD", 6);
  static const char kConverting[] = "Converting Image to Grid ...";
  // The length leaves out the terminating null that sizeof counts.
  INFORM(kConverting, static_cast<int>(sizeof kConverting - 1), 0);
  int status = 0;
  imagegridC(image, 128, grid, 128, colorfile, 128, band, tile_option, status);
}
