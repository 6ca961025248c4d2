// ADRGGRID: the part of an ADRG image inside a box becomes one integer grid
// of one band, or a stack of three grids (band 0). Cells are square, the
// smaller pixel size, and take the nearest pixel through two pixel maps;
// the output is written in tiles of 256 x 32 cells that match its blocks.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/adrggrid.h"
#include "convert/gridimage.h"
#include "convert/imagegrid.h"
#include "host/run.h"
#include "image/adrg/adrg.h"
#include "image/georef.h"
#include "projection/angles.h"
#include "projection/projection_file.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"
#include "vkgridio/gridio.h"
#include "vkstakio/stackio.h"

namespace {

using gridimage::fail;

constexpr int kTileCols = 256;
constexpr int kTileRows = 32;

// Pixel maps of the whole image in output cells and the output's offset in
// them; the three bands' cells of one tile and the pixels under it.
struct Resample {
  // Each entry is a pixel index for one output cell across the full image, not just the box, so
  // positions inside the box need xo and yo added before the lookup.
  std::vector<int> col_map, row_map;
  int xo = 0, yo = 0;
  std::vector<int32_t> cells[3];
  std::vector<uint8_t> pixels[3];
  // Clamping lets a tile whose offset plus width runs just past the map repeat the last pixel
  // instead of reading outside the vector. The map must not be empty, which adrg_resample_maps
  // ensures by refusing sizes below one.
  int col(int i) const { return col_map[static_cast<size_t>(std::clamp(i, 0, static_cast<int>(col_map.size()) - 1))]; }
  int row(int i) const { return row_map[static_cast<size_t>(std::clamp(i, 0, static_cast<int>(row_map.size()) - 1))]; }
};

// The grids (and stack) this run makes; a failure closes and deletes them.
struct Outputs {
  // Names and layers grow together, one entry per grid created; a layer becomes -1 once its close
  // has been tried, while its name stays so the grid can still be deleted.
  std::vector<std::string> names;
  std::vector<int> layers;
  std::string stack;
  bool keep = false;
  // Layers are closed before their grids are deleted. Both lists are emptied, so the destructor
  // can run this again after an explicit call without closing or deleting a grid twice.
  void discard() {
    for (int l : layers)
      if (l >= 0) CellLyrChannelClose(l);
    layers.clear();
    for (const std::string& n : names) CellLyrDelete(n.c_str());
    names.clear();
    if (!stack.empty() && GenStackExists(stack.c_str())) {
      std::error_code ec;
      std::filesystem::remove_all(stack, ec);
    }
  }
  ~Outputs() {
    if (!keep) discard();
  }
};

// The ADRG image open for the run; closed either way.
struct Image {
  img_handle h;
  bool open = false;
  ~Image() {
    if (open) adrg_close(h);
  }
};

// Identification steps shared by the conversion and the projection file:
// the actual file name and its ADRG file kind, or -1 after the message.
int identify(const char* image, std::string& found) {
  char name[1024] = {};
  int type = 0;
  if (img_identify(image, name, type) < 0) {
    fail("Unable to identify image %1%", image);
    return -1;
  }
  found = name;
  // The kind is taken from the name that img_identify filled in, not from the caller's argument,
  // and callers go on with that same name.
  const int kind = adrg_file_kind(name);
  if (type != IMG_ADRG || kind < 0) {
    fail("Unable to identify image file %1%", image);
    return -1;
  }
  return kind;
}

// Scales the whole image by the ratio of output cells to source pixels in the box. With 400 cells
// over 500 pixels the factor is 0.8, so an image 1000 pixels wide gets a map of 800 entries, and a
// box starting at pixel 100 starts at cell 80.
int adrg_resample_maps(Resample& r, int cols, int rows, int out_cols, int out_rows, int src_cols, int src_rows,
                       int x_offset, int y_offset) {
  const double fx = static_cast<double>(out_cols) / src_cols, fy = static_cast<double>(out_rows) / src_rows;
  const double fw = std::trunc(fx * cols), fh = std::trunc(fy * rows);
  // The negated comparisons also turn away NaN, and the upper bound keeps the casts to int below
  // in range.
  if (!(fw >= 1) || !(fh >= 1) || fw > 1e8 || fh > 1e8) return -1;
  try {
    imagegrid::index_map(static_cast<int>(fw), cols, r.col_map);
    imagegrid::index_map(static_cast<int>(fh), rows, r.row_map);
    for (auto& c : r.cells) c.assign(static_cast<size_t>(kTileCols) * kTileRows, 0);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  r.xo = static_cast<int>(fx * x_offset);
  r.yo = static_cast<int>(fy * y_offset);
  return 1;
}

// One tile of w x h cells at (x, y) of the resampled image into r.cells: the
// pixels under it are read as one rectangle, and each cell takes its pixel
// relative to the tile's first one.
int adrg_read_tile(img_handle& h, Resample& r, int x, int y, int w, int hgt) {
  // The tile's corner cells give the pixel rectangle to read; this relies on the maps not stepping
  // backward. A reversed or empty rectangle is refused below.
  const int c0 = r.col(x), c1 = r.col(x + w - 1), r0 = r.row(y), r1 = r.row(y + hgt - 1);
  const int pw = c1 - c0 + 1, ph = r1 - r0 + 1;
  if (pw <= 0 || ph <= 0) return -1;
  try {
    for (auto& p : r.pixels) p.resize(static_cast<size_t>(pw) * static_cast<size_t>(ph));
  } catch (const std::bad_alloc&) {
    return -1;
  }
  // Taken after the resize, because growing a vector may move its storage.
  uint8_t* planes[3] = {r.pixels[0].data(), r.pixels[1].data(), r.pixels[2].data()};
  if (adrg_read_rect(h, c0, r0, pw, ph, planes, pw) < 0) return -1;
  for (int b = 0; b < 3; ++b)
    for (int j = 0; j < hgt; ++j) {
      // The pixel buffer holds just the rectangle, so map values are made relative to its corner:
      // with c0 at 300, a cell mapped to pixel 303 reads src[3]. Source rows are pw apart, but
      // output rows stay kTileCols apart even in a narrow edge tile, as the row pointers in
      // AdrgToGrid expect.
      const uint8_t* src = r.pixels[b].data() + static_cast<size_t>(r.row(y + j) - r0) * static_cast<size_t>(pw);
      int32_t* out = r.cells[b].data() + static_cast<size_t>(j) * kTileCols;
      for (int k = 0; k < w; ++k) out[k] = src[r.col(x + k) - c0];
    }
  return 1;
}

}  // namespace

// Checks the image and box first, then creates the grids, sets their windows, copies tile by tile,
// closes the grids and, for band 0, builds the stack. Bands 1 to 3 select a single grid.
int AdrgToGrid(const char* image, const char* output, int band, const double* box) {
  GridIOInit();
  if (band < 0 || band > 3) {
    fail("The selected layer goes beyond total number of layers");
    return -1;
  }
  std::string found;
  if (identify(image, found) < 0) return -1;
  double ext[4];
  if (imgboxC(IMG_ADRG, found.c_str(), ext) < 0) {
    fail("Unable to get image extent for %1%", image);
    return -1;
  }
  double x0, y0, x1, y1;
  int tx = 0, ty = 0, tim = 0;
  if (adrg_geo_get(found.c_str(), x0, y0, x1, y1, tx, ty, tim) < 0) {
    fail("Error in get image descriptions");
    return -1;
  }
  const int cols = tx * ADRG_TILE, rows = ty * ADRG_TILE;
  const double dx = (ext[2] - ext[0]) / cols, dy = (ext[3] - ext[1]) / rows;
  double cs[2];
  // The smaller side keeps the finer detail: pixels of 2 by 3 units give cells of 2, so columns
  // map one to one and rows are repeated about 1.5 times.
  cs[0] = cs[1] = std::min(dx, dy);
  // Intersects the box with the image extent. For a box beside the image the difference of the
  // sides turns negative, and the size test below rejects it.
  const double clip[4] = {std::max(box[0], ext[0]), std::max(box[1], ext[1]), std::min(box[2], ext[2]),
                          std::min(box[3], ext[3])};
  const double wf = std::trunc((clip[2] - clip[0]) / dx), hf = std::trunc((clip[3] - clip[1]) / dy);
  if (!(cs[0] > 0) || !std::isfinite(cs[0]) || !(wf >= 1) || !(hf >= 1)) {
    fail("The box does not overlap the image");
    return -1;
  }
  const int src_cols = static_cast<int>(wf), src_rows = static_cast<int>(hf);
  // Image rows count down from the top edge while y grows upward, so the row offset is measured
  // from the extent's maximum: a top of 1000, a clipped top of 940 and a dy of 3 skip 20 rows.
  const int x_offset = static_cast<int>((clip[0] - ext[0]) / dx), y_offset = static_cast<int>((ext[3] - clip[3]) / dy);
  int out_cols = 0, out_rows = 0;
  double adjusted[4];
  if (BoxAdjust(clip, cs, &out_cols, &out_rows, adjusted) < 0 ||
      !imagegrid::window_justified(cs[0], out_cols, out_rows, cols, rows)) {
    fail("The box does not overlap the image");
    return -1;
  }

  // From here on an early return deletes whatever has been created, through the destructor, until
  // keep is set at the end.
  Outputs out;
  GridNameList names;
  if (band == 0) {
    if (StackLyrNamesGenerate(output, 3, names) < 0 || names.size() != 3) {
      fail("Could not create grid");
      return -1;
    }
    gridimage::inform("Output will be a Multi-Band Stack\n");
  } else {
    names.push_back(output);
  }
  // All names are tested before the first grid is created. An existing grid therefore never enters
  // out.names and cannot be deleted by the cleanup.
  for (const std::string& n : names)
    if (CellLyrExists(n.c_str())) {
      fail("Grid %1% already exists", n.c_str());
      return -1;
    }
  CellLyrDescription desc = CellLyrDescriptionMake(1);
  desc.depth = -1;
  desc.float_flag = 0;
  for (const std::string& n : names) {
    const int layer = CellLyrCreateTiled(n.c_str(), 3, 6, &desc, cs, adjusted, kTileCols, kTileRows);
    if (layer < 0) {
      gridimage::fail_with_reason("Could not create grid", n.c_str(), CellLyrSystemError());
      return -1;
    }
    // Recorded straight after creation, so if the third grid of a stack fails, the first two are
    // removed.
    out.names.push_back(n);
    out.layers.push_back(layer);
  }
  for (int layer : out.layers) {
    double window_box[4];
    if (PrivateWindowSet(layer, adjusted, cs, window_box) < 0) {
      fail(" Invalid Window, Could not Set");
      return -1;
    }
  }
  // The tile loop computes its positions from out_cols and out_rows, so the window must have that
  // size. One layer is enough to test, since all got the same box and cell size.
  if (PrivateWindowCols(out.layers[0]) != out_cols || PrivateWindowRows(out.layers[0]) != out_rows) {
    // The run ends here: nothing this run made is left behind.
    out.discard();
    fatalC("Error in setting window", 0);
  }

  Resample r;
  if (adrg_resample_maps(r, cols, rows, out_cols, out_rows, src_cols, src_rows, x_offset, y_offset) < 0) {
    fail("Can not allocate memory");
    return -1;
  }
  Image img;
  if (adrg_open(img.h, found.c_str(), 1, 1) < 0) {
    fail("Error in get image descriptions");
    return -1;
  }
  // Set only after a successful open, so the destructor does not close a handle that was never
  // opened.
  img.open = true;
  // Rounds up so a partial tile at the edge counts: 600 columns make 3 tiles, the last 88 cells
  // wide.
  const int tiles_x = (out_cols + kTileCols - 1) / kTileCols, tiles_y = (out_rows + kTileRows - 1) / kTileRows;
  std::vector<const void*> ptrs[3];
  for (int b = 0; b < 3; ++b) {
    ptrs[b].resize(kTileRows);
    // These row pointers serve every tile; they stay valid because the cell buffers are sized once
    // in adrg_resample_maps and must not be resized afterward.
    for (int j = 0; j < kTileRows; ++j) ptrs[b][static_cast<size_t>(j)] = r.cells[b].data() + static_cast<size_t>(j) * kTileCols;
  }
  for (int t = 0; t < tiles_y; ++t)
    for (int u = 0; u < tiles_x; ++u) {
      const int w = std::min(kTileCols, out_cols - u * kTileCols), hgt = std::min(kTileRows, out_rows - t * kTileRows);
      if (adrg_read_tile(img.h, r, r.xo + kTileCols * u, r.yo + kTileRows * t, w, hgt) < 0) {
        fail("Error in get ADRG rectangle data");
        return -1;
      }
      for (size_t l = 0; l < out.layers.size(); ++l) {
        // All three bands are read for each tile; a stack writes cells[l] to layer l, while a
        // single grid takes its one band, so band 2 uses cells[1].
        const int b = band == 0 ? static_cast<int>(l) : band - 1;
        if (PutWindowRectangle(out.layers[l], kTileCols * u, kTileRows * t, w, hgt, ptrs[b].data()) < 0) {
          gridimage::fail_with_reason("Error in writing output row", out.names[l].c_str(), CellLyrSystemError());
          return -1;
        }
      }
    }
  for (size_t l = 0; l < out.layers.size(); ++l) {
    if (CellLyrClose(out.layers[l]) < 0) {
      // Marked closed even though the close failed, so the cleanup deletes the grid without
      // closing the layer a second time.
      out.layers[l] = -1;
      gridimage::fail_with_reason("Could not create grid", out.names[l].c_str(), CellLyrSystemError());
      return -1;
    }
    out.layers[l] = -1;
  }
  // The stack is made only after its three member grids have been closed.
  if (band == 0) {
    out.stack = output;
    if (StackMake(output, "INDEX", 1, 3, 0, names) < 0) {
      fail("Error in making stack\n");
      return -1;
    }
  }
  // Past this point nothing can fail, so the destructor leaves the results in place.
  out.keep = true;
  return 1;
}

int adrg_write_prj(const char* image, const char* output, int band) {
  std::string found;
  const int kind = identify(image, found);
  if (kind < 0) return -1;
  if (kind == 1 || kind == 4) return 0;
  double x0, y0, x1, y1;
  int tx = 0, ty = 0, tim = 0;
  // Only success matters here; the extent and tile counts it fills in are not used further.
  if (adrg_geo_get(found.c_str(), x0, y0, x1, y1, tx, ty, tim) < 0) return -1;
  int projection = 0, units = 3;
  double params[15] = {};
  double lat = 0;
  int flag = 1;
  if (adrg_zone_lat(lat, flag) < 0) return -1;
  // A zero flag replaces the default projection and units, and the latitude goes into the sixth
  // parameter after RADDMS has converted it in place.
  if (flag == 0) {
    projection = 12;
    units = 2;
    RADDMS(lat);
    params[5] = lat;
  }
  const std::string zname(40, ' '), format(80, ' ');
  // A stack gets projection information under its own name and under each of its three grids,
  // whose names come from the same call AdrgToGrid uses.
  std::vector<std::string> targets{output};
  if (band == 0) {
    GridNameList names;
    if (StackLyrNamesGenerate(output, 3, names) < 0) return -1;
    targets.insert(targets.end(), names.begin(), names.end());
  }
  for (const std::string& t : targets)
    prj_hook_call3(t.c_str(), 3, 2, 0.0, 0.0, 1, projection, 0, units, 0.0, 0, 0.0, zname.c_str(), 27, params,
                   format.c_str(), 0, 0.0, 0, 0.0, 8400);
  return 1;
}

// Each field is read to at most 128 characters. A failed projection file gives status -1 but
// leaves the finished grids, while a return of 0 from adrg_write_prj counts as success.
void adrggridC(const char* image, int imagelen, const char* output, int outlen, const int& band, const double* box,
               int& status) {
  const std::string in = f772c(image, std::min(imagelen, 128)), out = f772c(output, std::min(outlen, 128));
  if (AdrgToGrid(in.c_str(), out.c_str(), band, box) < 0) {
    status = -1;
    return;
  }
  status = 0;
  if (adrg_write_prj(in.c_str(), out.c_str(), band) < 0) {
    fail("Error in creating PRJ file");
    status = -1;
  }
}

// The reads must keep the order of the command's arguments: image, output, band, then the four box
// values.
void ADRGGRD() {
  char image[128], output[128];
  int band = 0;
  double box[4];
  ARGRCH(image, 128);
  ARGRCH(output, 128);
  ARGRIN(band);
  for (double& v : box) ARGRDB(v);
  ARGEND();
  MESIAM("ADRGGRD", 7);
  static const char kConverting[] = "Converting ADRG to Grid ...";
  INFORM(kConverting, static_cast<int>(sizeof kConverting - 1), 0);
  int status = 0;
  adrggridC(image, 128, output, 128, band, box, status);
}
