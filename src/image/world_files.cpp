// World files and the image-to-map transformation of an image of any type:
// its world file, else the georeference its own header carries, else a
// default from its size.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "image/georef.h"
#include "image/image.h"
#include "image/utilities.h"
#include "vkbase/text.h"
#include "vkgridio/gridio.h"
#include "vkgridio/records.h"
#include "vkstakio/stackio.h"

namespace {

// The 8.3 form of a name ending in the appended letter: an extension of
// four characters becomes its first, third and fourth.
std::string form83(std::string name) {
  const size_t dot = name.rfind('.');
  // photo.tifw becomes photo.tfw. A name with no dot, or an extension of another length such as
  // photo.gzw, comes back unchanged.
  if (dot == std::string::npos || name.size() - dot - 1 != 4) return name;
  const std::string ext = name.substr(dot + 1);
  return name.substr(0, dot + 1) + ext[0] + ext[2] + ext[3];
}

// opened tells a missing file from one that does not hold six numbers, which img_world_read and
// the find routines treat differently. A short file may leave the first elements of w overwritten.
bool read_six(const std::string& path, double* w, bool& opened) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  opened = f != nullptr;
  if (!f) return false;
  const int n = std::fscanf(f, "%lf %lf %lf %lf %lf %lf", &w[0], &w[1], &w[2], &w[3], &w[4], &w[5]);
  std::fclose(f);
  return n == 6;
}

// The georeference the image carries itself, through its format's driver.
int own_georef(int type, const char* name, double* w) {
  const img_driver* d = img_driver_for(type);
  if (d && d->georef_get) return d->georef_get(name, w) > 0 ? 1 : -1;
  return -1;
}

void copy_name(const char* name, int length, char* out) {
  // The limit of 128 leaves room for the terminator in the callers' 129-byte buffers.
  f772cee(name, std::min(length, 128), out, 129);
}

}  // namespace

int img_world_read(const char* name, double* world) {
  const std::string n(name ? name : "");
  // For photo.tif the order is photo.tfw, photo.tfW, photo.tifw, photo.tifW, photo.tif.world and
  // photo.tif.WORLD.
  const std::string candidates[] = {form83(n + "w"), form83(n + "W"), n + "w", n + "W", n + ".world", n + ".WORLD"};
  for (const std::string& c : candidates) {
    bool opened = false;
    const bool ok = read_six(c, world, opened);
    // The first file that opens decides. If it is malformed the answer is -1, and later candidates
    // are not tried.
    if (opened) return ok ? 1 : -1;
  }
  return -1;
}

// Pixels are one unit wide and rows run downwards, which puts the centre of the lower left pixel
// at 0,0. With 100 rows, row 0 lies at y = 99 and row 99 at y = 0.
int img_world_default(int rows, int, double* w) {
  w[0] = 1;
  w[1] = 0;
  w[2] = 0;
  w[3] = -1;
  w[4] = 0;
  w[5] = static_cast<double>(rows) - 1;  // in double: any declared count
  return 1;
}

int img_world_get(int type, const char* name, double* world) {
  if (!((type >= 1 && type <= 15) || type >= IMG_UDF_FIRST)) return -1;
  // A grid is placed by its own extent, whatever world file lies beside it.
  if (type == IMG_GRID) return own_georef(type, name, world);
  if (img_world_read(name, world) == 1) return 1;
  if (own_georef(type, name, world) == 1) return 1;
  // A TIFF without a world file or georeference of its own fails here instead of getting the
  // default from its size.
  if (type == IMG_TIFF) return -1;
  int rows = 0, cols = 0;
  if (img_size_get(type, name, rows, cols) < 0) return -1;
  return img_world_default(rows, cols, world);
}

int img_world_write(int, const char* name, const double* world) {
  // Workspaces on this system never keep 8.3 names: the world file is name + "w".
  const std::string path = std::string(name ? name : "") + "w";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return -1;
  bool ok = true;
  // One number to a line, in the order read_six takes them. After a failed write the remaining
  // numbers are skipped, but the file is still closed.
  for (int i = 0; i < 6; ++i) ok = ok && std::fprintf(f, "%35.14f \n", world[i]) > 0;
  ok = std::fclose(f) == 0 && ok;
  return ok ? 1 : -1;
}

void img_world_name83(char* name) {
  const std::string s = form83(name);
  // The 8.3 form is never longer than the name it came from, so it fits back into the caller's
  // buffer, terminator included.
  std::memcpy(name, s.c_str(), s.size() + 1);
}

void img_world_get_f(const int& type, const char* name, const int& length, double* world, int& status) {
  // A longer name is refused, since copy_name would cut it and another file might be looked up.
  // The _f entries report 0 for success, where the routines they call return 1.
  if (length > 128) {
    status = -1;
    return;
  }
  char n[129];
  copy_name(name, length, n);
  status = img_world_get(type, n, world) == 1 ? 0 : -1;
}

void img_world_write_f(const int& type, const char* name, const int& length, const double* world, int& status) {
  if (length > 128) {
    status = -1;
    return;
  }
  char n[129];
  copy_name(name, length, n);
  status = img_world_write(type, n, world) == 1 ? 0 : -1;
}

int img_world_extent(int rows, int cols, const double* w, double* extent) {
  // Whole pixel coordinates are pixel centres, so the outer edges lie half a pixel further out.
  // With the default transformation, 100 rows by 200 columns cover x from -0.5 to 199.5 and y from
  // -0.5 to 99.5.
  const double corners[4][2] = {{-0.5, -0.5}, {cols - 0.5, -0.5}, {cols - 0.5, rows - 0.5}, {-0.5, rows - 0.5}};
  extent[0] = extent[1] = HUGE_VAL;
  extent[2] = extent[3] = -HUGE_VAL;
  // All four corners are transformed because rotation terms can make any of them the extreme one.
  // The result is in the order xmin, ymin, xmax, ymax.
  for (const auto& c : corners) {
    const double x = w[0] * c[0] + w[2] * c[1] + w[4];
    const double y = w[1] * c[0] + w[3] * c[1] + w[5];
    extent[0] = std::min(extent[0], x);
    extent[1] = std::min(extent[1], y);
    extent[2] = std::max(extent[2], x);
    extent[3] = std::max(extent[3], y);
  }
  return 1;
}

int img_world_find(const char* name, char* found) {
  const std::string n(name ? name : "");
  double w[6];
  // Unlike img_world_read, the search passes over a file that opens but lacks six numbers. found
  // has to hold the name plus seven characters, for the longest suffix and the terminator.
  for (const std::string& c : {n + "w", n + "W", n + ".world", n + ".WORLD"}) {
    bool opened = false;
    if (read_six(c, w, opened)) {
      std::strcpy(found, c.c_str());
      return 1;
    }
  }
  // On failure found still gets a name, the one img_world_write would create.
  std::strcpy(found, (n + "w").c_str());
  return -1;
}

// The same search among the two 8.3 forms; on failure found gets the lower-case one.
int img_world_find83(const char* name, char* found) {
  const std::string n(name ? name : "");
  double w[6];
  for (const std::string& c : {form83(n + "w"), form83(n + "W")}) {
    bool opened = false;
    if (read_six(c, w, opened)) {
      std::strcpy(found, c.c_str());
      return 1;
    }
  }
  std::strcpy(found, form83(n + "w").c_str());
  return -1;
}

int img_imagine_pro_stub(void*, void*, void*, int*) { return 0; }

int img_grid_extent(const char* name, double* extent, double* cellsize) {
  // There are no edit grids on this system: stacks, then grids.
  if (GenStackExists(name)) {
    if (GenStackCellSize(name, cellsize) < 0) {
      img_inform("Unable to read Stack cellsize\n");
      return -1;
    }
    if (GenStackBnd(name, extent) < 0) {
      img_inform("Unable to read Stack box\n");
      return -1;
    }
    return 1;
  }
  const std::string n(name ? name : "");
  // Each part of the split gets a buffer as long as the whole name plus a terminator. The unused
  // tail stays zero, so later calls take grid through c_str(). The item is not used further, as
  // the extent is that of the whole grid.
  std::string grid(n.size() + 1, '\0'), item(n.size() + 1, '\0');
  // A grid whose name holds a blank is that grid, not a grid and an item.
  if (CellLyrExists(n.c_str())) {
    grid = n;
  } else if (ParseEvalueExp(name, grid.data(), item.data()) < 0) {
    img_inform("Unable to identify Grid\n");
    return -1;
  }
  int cell_type = 0, bx = 0, by = 0;
  if (HdrRead(grid.c_str(), &cell_type, cellsize, &bx, &by) < 0) {
    img_inform("Unable to read Grid header\n");
    return -1;
  }
  if (BndCellRead(grid.c_str(), extent) < 0) {
    img_inform("Unable to read Grid bnd\n");
    return -1;
  }
  return 1;
}

// ---- sizes ------------------------------------------------------------------

int svf_header_read(const char* path, int16_t* out) {
  const int ch = gopenC(path);
  if (ch < 0) return -1;
  // Cleared first, so that a value the read does not fill comes out as 0.
  out[0] = out[1] = 0;
  greadC(ch, out, 2);
  gcloseC(ch);
  return 1;
}

int lattice_header_read(const char* path, int32_t* out) {
  int ch = -1;
  if (latopnC(path, &ch) != 0) return -1;
  lathdrC(ch, out);
  latclsC(ch);
  return 1;
}

int img_size_get(int type, const char* name, int& rows, int& cols) {
  if (!((type >= 1 && type <= 15) || type >= IMG_UDF_FIRST)) return -1;
  const img_driver* d = img_driver_for(type);
  // Any positive driver result becomes 1 and any other -1; a type without a driver or without a
  // size routine also gives -1.
  if (d && d->size_get) return d->size_get(name, rows, cols) > 0 ? 1 : -1;
  return -1;
}

void img_size_get_f(const int& type, const char* name, const int& length, int& rows, int& cols, int& status) {
  if (length > 128) {
    status = -1;
    return;
  }
  char n[129];
  copy_name(name, length, n);
  status = img_size_get(type, n, rows, cols) == 1 ? 0 : -1;
}

int img_band_count(int type, const char* name, int& bands) {
  if (!((type >= 1 && type <= 15) || type >= IMG_UDF_FIRST)) return -1;
  const img_driver* d = img_driver_for(type);
  if (d && d->band_count) return d->band_count(name, bands) > 0 ? 1 : -1;
  return -1;
}
