// GRASS output of GRIDIMAGE: one grid written as an uncompressed GRASS
// raster map (cell file, cell header, colour file, category file).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "convert/gridimage.h"
#include "image/colormap.h"
#include "image/georef.h"
#include "image/grass/grass.h"
#include "image/image.h"
#include "projection/projection_file.h"
#include "vkgridio/gridio.h"
#include "vkbase/run_outputs.h"

using gridimage::fail;
using gridimage::inform;

namespace {

// Cells as the GRASS reader (and GRASS itself) read them: most significant
// byte first; a 4-byte cell keeps the sign in its top bit and the
// magnitude in the other 31 bits.
void put_cell(uint8_t* out, int width, int32_t v) {
  uint32_t u;
  if (width == 4 && v < 0) {
    const int64_t m = -static_cast<int64_t>(v);
    u = 0x80000000u | static_cast<uint32_t>(m > 0x7fffffff ? 0x7fffffff : m);
  } else {
    u = static_cast<uint32_t>(v);
  }
  for (int b = width - 1; b >= 0; --b) {
    out[b] = static_cast<uint8_t>(u & 0xff);
    u >>= 8;
  }
}

// The element directory that holds a file of the data set, made when the
// mapset directory exists (a missing mapset stays an error).
void element_dir_make(const char* file) {
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::path(file).parent_path();
  if (!dir.empty() && std::filesystem::is_directory(dir.parent_path(), ec)) {
    output_begun(dir.string());
    std::filesystem::create_directory(dir, ec);
  }
}

// The GRASS projection code and zone of a grid from its projection file,
// with the file's units code (DD when it has none).
void grass_projection(const char* grid, int& proj, int& zone, int& units_out) {
  int flip = 0, quadrant = 0, projection = 45, z = 0, units = 0, zunits = 0, spheroid = 0, densify = 0,
      generalize = 0, datum = 0;
  double xshift = 0, yshift = 0, uf = 0, zf = 0, dd = 0, gd = 0, params[15] = {};
  char zname[41] = "", format[81] = "";
  proj = 0;
  zone = 0;
  units_out = 4;
  if (prj_hook_call2(grid, 3, &flip, &xshift, &yshift, &quadrant, &projection, &z, &units, &uf, &zunits, &zf,
                     zname, &spheroid, params, format, &densify, &dd, &generalize, &gd, &datum) < 0)
    return;
  units_out = units;
  switch (projection) {
    case 0: proj = 3; break;
    case 1: proj = 1; zone = z; break;
    case 2: proj = 2; zone = z; break;
    // No projection file (or projection UNKNOWN) is no projection.
    case 45: break;
    default: proj = 99; break;
  }
}

// The files (and element folders) of the data set made so far; a failed
// conversion removes them, the latest first, so no partial data set blocks
// a later run.
struct GrassOutput {
  std::vector<std::string> files;
  bool done = false;
  ~GrassOutput() {
    if (done) return;
    for (auto f = files.rbegin(); f != files.rend(); ++f) std::remove(f->c_str());
  }
};

// The null file of the map ({mapset}/cell_misc/{name}/null): one bit a
// cell, rows from the top, the first column in the top bit, set for a
// missing cell. Without it GRASS takes every 0 cell of an integer map for
// no data.
std::FILE* null_file_create(const char* name, const char* mapset, GrassOutput& out, std::string& path) {
  char misc[GRASS_PATH_BUF];
  if (grass_file_path("cell_misc", name, mapset, misc) < 0) return nullptr;
  std::error_code ec;
  const std::filesystem::path dir(misc);
  const bool had_misc = std::filesystem::is_directory(dir.parent_path(), ec);
  element_dir_make(misc);
  if (!had_misc && std::filesystem::is_directory(dir.parent_path(), ec)) out.files.push_back(dir.parent_path());
  path = (dir / "null").string();
  element_dir_make(path.c_str());
  if (std::filesystem::is_directory(dir, ec)) out.files.push_back(dir.string());
  output_begun(path);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f) out.files.push_back(path);
  return f;
}

// The category file from the grid's value table when it has a character
// item CATEGORY: 0 written or nothing to write, -1 when it cannot be made.
int write_categories(const char* grid, const char* name, const char* mapset, float minimum, float maximum,
                     GrassOutput& out) {
  int table = -1;
  if (VatOpen(grid, 1, &table) != 0) return 0;
  VatItemDef def{};
  if (VatItmfmtGet(table, "CATEGORY", &def) != 0 || def.type != 2 || def.width > 511) {
    VatClose(table);
    return 0;
  }
  char path[GRASS_PATH_BUF];
  std::FILE* f = nullptr;
  if (grass_file_path("cats", name, mapset, path) >= 0) {
    element_dir_make(path);
    output_begun(path);
    f = std::fopen(path, "w");
  }
  if (!f) {
    VatClose(table);
    fail("Unable to open %1% for write", path);
    return -1;
  }
  out.files.emplace_back(path);
  const int count = static_cast<int>(minimum != 0 ? maximum - minimum + 1 : maximum);
  std::fprintf(f, "# %d categories\n", count);
  std::fprintf(f, "%s\n", name);
  std::fprintf(f, " \n");
  std::fprintf(f, "0.00 0.00 0.00 0.00\n");
  const int n = VatNRecords(table);
  std::vector<char> text(static_cast<size_t>(def.width > 0 ? def.width : 0) + 1);
  for (int r = 1; r <= n; ++r) {
    int value = 0;
    text[0] = '\0';
    if (VatVvalueGet(table, r, &value) != 0 || VatValueGet(table, r, &def, nullptr, text.data()) != 0) continue;
    std::fprintf(f, "%d:%s\n", value, text.data());
  }
  VatClose(table);
  const bool bad = std::ferror(f) != 0;
  if (std::fclose(f) != 0 || bad) {
    fail("Unable to open %1% for write", path);
    return -1;
  }
  return 0;
}

}  // namespace

int CellLyrGrass(const char* input, const char* colormap, const char* output) {
  GridIOInit();
  if (!CellLyrExists(input)) {
    if (GenStackExists(input))
      fail("Error: Input %1% is a stack, input must be a grid", input);
    else
      fail("Unable to open Grid %1%", input);
    return -1;
  }
  double box[4];
  if (BndCellRead(input, box) < 0) {
    fail("Unable to read BND for Grid %1%", input);
    return -1;
  }
  gridimage::GridInput in;
  {
    int cell_type = 0;
    CellLyrDescription desc{};
    const int layer = CellLyrOpen(input, "VALUE", 1, 1, &cell_type, &desc, in.cellsize);
    if (layer < 0) {
      fail("Unable to open Grid %1%", input);
      return -1;
    }
    in.layers.push_back(layer);
    in.cell_types.push_back(cell_type);
  }
  const int layer = in.layers[0];
  const bool is_float = in.cell_types[0] == 2;

  int rows = 0, cols = 0;
  double world[6];
  if (gridimage::input_geometry(input, rows, cols, world) < 0) return -1;
  double window_box[4];
  if (WindowSet(box, in.cellsize, window_box) < 0) {
    fail("Unable to set GRID window");
    return -1;
  }
  if (WindowRows() != rows || WindowCols() != cols) {
    fail("Error Detected in Window Dimensions");
    return -1;
  }
  float minimum = 0, maximum = 0, mean = 0, sd = 0;
  if (StaGet(input, &minimum, &maximum, &mean, &sd) < 0) {
    fail("Unable to read statistics for %1%", input);
    return -1;
  }

  int width = 4;
  if (!is_float && minimum >= 0) width = maximum < 256 ? 1 : maximum < 65536 ? 2 : 4;
  const int format = width - 1;

  img_colormap map;
  int first = 0, last = 0, kind = 0;
  bool colours = false;
  if (colormap && colormap[0] != '\0' && colormap[0] != ' ') {
    if (img_colormap_read(colormap, map, first, last, kind) < 1) {
      fail("Unable to open input colormap file %1%", colormap);
      return -1;
    }
    colours = true;
  }

  char cell_path[GRASS_PATH_BUF];
  if (grass_cell_exists(output, cell_path)) {
    fail("Error: The output GRASS data set already exists");
    return -1;
  }
  char location[GRASS_PATH_BUF], name[GRASS_PATH_BUF], mapset[GRASS_PATH_BUF];
  if (grass_path_split(cell_path, location, name, mapset) < 0) {
    fail("%1% is an invalid GRASS name", output);
    return -1;
  }
  grass_gisdbase_set(location);

  std::vector<int32_t> row;
  std::vector<uint8_t> bytes;
  try {
    row.assign(static_cast<size_t>(cols), 0);
    bytes.assign(static_cast<size_t>(cols) * static_cast<size_t>(width), 0);
  } catch (const std::bad_alloc&) {
    fail("Unable to allocate memory");
    return -1;
  }

  inform("Converting ... ");
  GrassOutput out;
  element_dir_make(cell_path);
  output_begun(cell_path);
  std::FILE* cell = std::fopen(cell_path, "wb");
  if (!cell) {
    fail("Unable to open %1% for write", cell_path);
    return -1;
  }
  out.files.emplace_back(cell_path);
  std::string null_path;
  std::FILE* nulls = null_file_create(name, mapset, out, null_path);
  if (!nulls) {
    std::fclose(cell);
    fail("Unable to open %1% for write", null_path.empty() ? name : null_path.c_str());
    return -1;
  }
  std::vector<uint8_t> null_bits(static_cast<size_t>((cols + 7) / 8));
  const int32_t top = width == 1 ? 255 : 65535;
  bool written = true;
  for (int r = 0; r < rows && written; ++r) {
    if (GetWindowRow(layer, r, row.data()) < 0) {
      std::fclose(cell);
      std::fclose(nulls);
      fail("Error in reading input row");
      return -1;
    }
    std::fill(null_bits.begin(), null_bits.end(), uint8_t{0});
    for (int c = 0; c < cols; ++c) {
      int32_t v = row[static_cast<size_t>(c)];
      bool missing = false;
      if (is_float) {
        float f;
        std::memcpy(&f, &v, 4);
        missing = f == MISSINGFLOAT;
        v = missing ? 0 : gridimage::float_cell_truncated(f + 0.5f);
      } else if (v == GRID_NODATA_INT) {
        missing = true;
        v = 0;
      } else if (width < 4) {
        v = v < 0 ? 0 : v > top ? top : v;
      }
      if (missing) null_bits[static_cast<size_t>(c / 8)] |= static_cast<uint8_t>(0x80 >> (c % 8));
      put_cell(bytes.data() + static_cast<size_t>(c) * static_cast<size_t>(width), width, v);
    }
    written = std::fwrite(bytes.data(), 1, bytes.size(), cell) == bytes.size() &&
              std::fwrite(null_bits.data(), 1, null_bits.size(), nulls) == null_bits.size();
  }
  const bool closed = std::fclose(nulls) == 0;
  if (std::fclose(cell) != 0 || !closed || !written) {
    fail("Error in writing output row");
    return -1;
  }

  int proj = 0, zone = 0, units = 4;
  grass_projection(input, proj, zone, units);
  // A data set without its cell header (or without the colours asked for)
  // is not what was asked for: the conversion fails instead of succeeding.
  double limits[4] = {box[0], box[1], box[2], box[3]};
  double ew_res = in.cellsize[0], ns_res = in.cellsize[1];
  if (proj == 3 && units != 4) {
    for (double& v : limits) v = gridimage::angle_in_degrees(units, v);
    ew_res = (limits[2] - limits[0]) / cols;
    ns_res = (limits[3] - limits[1]) / rows;
  }
  char hd_path[GRASS_PATH_BUF] = "";
  grass_file_path("cellhd", name, mapset, hd_path);
  output_begun(hd_path);
  if (grass_cellhd_put(name, mapset, proj, zone, limits, ew_res, ns_res, format, 0) < 0) {
    fail("Unable to open %1% for write", hd_path);
    return -1;
  }
  out.files.emplace_back(hd_path);
  if (colours) {
    char colr_path[GRASS_PATH_BUF] = "";
    grass_file_path("colr", name, mapset, colr_path);
    output_begun(colr_path);
    if (grass_colr_put(name, mapset, map, first, last) < 0) {
      fail("Unable to open %1% for write", colr_path);
      return -1;
    }
    out.files.emplace_back(colr_path);
  }
  if (write_categories(input, name, mapset, minimum, maximum, out) < 0) return -1;
  out.done = true;
  in.close();
  return 1;
}
