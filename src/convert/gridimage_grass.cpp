// GRASS output of GRIDIMAGE: one grid written as an uncompressed GRASS
// raster map (cell file, cell header, colour file, category file).
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
using gridimage::fail_with_reason;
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

// The map's files while they are written: each under a staged name beside
// its own name in the mapset's element folder, the null file in a staged
// folder beside cell_misc/NAME. The map takes its names only when every
// file is whole, the cell file last; until then, and after a failure or a
// stop, every other file of the mapset is as it was. An element folder
// the mapset lacks is made, and is the only folder ever removed again.
class MapOutput {
 public:
  MapOutput() = default;
  MapOutput(const MapOutput&) = delete;
  MapOutput& operator=(const MapOutput&) = delete;
  ~MapOutput() {
    if (committed_) return;
    for (auto it = staged_.rbegin(); it != staged_.rend(); ++it) output_abandon(it->staged);
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) ::rmdir(it->c_str());
  }
  // A stream on the staged name of the file `path`; null with errno set.
  std::FILE* open(const std::string& path, const char* mode) {
    element_make(path);
    std::string staged;
    std::FILE* f = output_open(path, staged, mode);
    if (f) staged_.push_back({staged, path, {}});
    return f;
  }
  // A stream on the file `name` in the staged folder of `folder`; null
  // with errno set.
  std::FILE* open_in(const std::string& folder, const std::string& name, const char* mode) {
    element_make(folder);
    const std::string staged = output_stage(folder, true);
    if (staged.empty()) return nullptr;
    staged_.push_back({staged, folder, {name}});
    return std::fopen((std::filesystem::path(staged) / name).c_str(), mode);
  }
  // Every file takes its name, the first staged (the cell file) last;
  // false, with errno set, when one cannot: what was committed goes again
  // (and what it replaced comes back at the command's end).
  bool commit() {
    std::vector<Staged> order(staged_.begin() + (staged_.empty() ? 0 : 1), staged_.end());
    if (!staged_.empty()) order.push_back(staged_.front());
    for (size_t i = 0; i < order.size(); ++i) {
      if (output_commit(order[i].staged)) continue;
      const int err = errno;
      for (size_t k = 0; k < i; ++k) {
        const Staged& c = order[k];
        if (c.inner.empty()) std::remove(c.final.c_str());
        for (const std::string& n : c.inner) std::remove((std::filesystem::path(c.final) / n).c_str());
        if (!c.inner.empty()) ::rmdir(c.final.c_str());
      }
      staged_.assign(order.begin() + static_cast<std::ptrdiff_t>(i) + 1, order.end());
      errno = err;
      return false;
    }
    committed_ = true;
    return true;
  }

 private:
  struct Staged {
    std::string staged;
    std::string final;
    std::vector<std::string> inner;  // the files of a staged folder
  };
  // The element folder of `path` when the mapset holds none yet.
  void element_make(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::path(path).parent_path();
    if (dir.empty() || !std::filesystem::is_directory(dir.parent_path(), ec) ||
        std::filesystem::exists(std::filesystem::symlink_status(dir, ec)))
      return;
    output_begun(dir.string());
    if (std::filesystem::create_directory(dir, ec)) made_.push_back(dir.string());
  }
  std::vector<Staged> staged_;
  std::vector<std::string> made_;
  bool committed_ = false;
};

// The category file from the grid's value table when it has a character
// item CATEGORY: 0 written or nothing to write, -1 when it cannot be made.
int write_categories(const char* grid, const char* name, const char* mapset, float minimum, float maximum,
                     MapOutput& out) {
  int table = -1;
  if (VatOpen(grid, 1, &table) != 0) return 0;
  VatItemDef def{};
  if (VatItmfmtGet(table, "CATEGORY", &def) != 0 || def.type != 2 || def.width > 511) {
    VatClose(table);
    return 0;
  }
  char path[GRASS_PATH_BUF];
  std::FILE* f = nullptr;
  if (grass_file_path("cats", name, mapset, path) >= 0) f = out.open(path, "w");
  if (!f) {
    VatClose(table);
    fail("Unable to open %1% for write", path);
    return -1;
  }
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
  MapOutput out;
  std::FILE* cell = out.open(cell_path, "wb");
  if (!cell) {
    fail("Unable to open %1% for write", cell_path);
    return -1;
  }
  char misc[GRASS_PATH_BUF] = "";
  std::FILE* nulls = grass_file_path("cell_misc", name, mapset, misc) < 0 ? nullptr : out.open_in(misc, "null", "wb");
  if (!nulls) {
    std::fclose(cell);
    fail("Unable to open %1% for write", misc[0] ? (std::string(misc) + "/null").c_str() : name);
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
  std::FILE* hd = out.open(hd_path, "wb");
  bool hd_written = hd && grass_cellhd_print(hd, proj, zone, limits, ew_res, ns_res, format, 0) == 1;
  if (hd && std::fclose(hd) != 0) hd_written = false;
  if (!hd_written) {
    fail("Unable to open %1% for write", hd_path);
    return -1;
  }
  if (colours) {
    char colr_path[GRASS_PATH_BUF] = "";
    grass_file_path("colr", name, mapset, colr_path);
    std::FILE* colr = out.open(colr_path, "wb");
    bool colr_written = colr && grass_colr_print(colr, map, first, last) == 1;
    if (colr && std::fclose(colr) != 0) colr_written = false;
    if (!colr_written) {
      fail("Unable to open %1% for write", colr_path);
      return -1;
    }
  }
  if (write_categories(input, name, mapset, minimum, maximum, out) < 0) return -1;
  if (!out.commit()) {
    fail_with_reason("Unable to open %1% for write", cell_path, errno);
    return -1;
  }
  in.close();
  return 1;
}
