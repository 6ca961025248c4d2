// Colormaps named by keyword (GRAY, NOMINAL), read from colormap files, or
// taken from the current shade set, and the no-data colour applied to their
// leading entry.
#include "image/colormap.h"

#include <cstring>

#include <string>

#include "image/image.h"
#include "drawing/colour.h"
#include "vkbase/names.h"

namespace {

// Display setting for cells without data, shared by the whole program. Mode 1 shows them in the
// colour of entry `index`, mode 3 in the stored RGB, and mode 2 reports them as transparent. The
// start value -1 matches no branch, so the leading entry then stays black.
struct NodataMode {
  int mode = -1;
  int index = -1;
  int red = 0, green = 0, blue = 0;
};
NodataMode g_nodata;

// Row v is the colour of value v; img_colormap_nominal copies it to entry v + 1.
constexpr uint8_t kNominal[16][3] = {
    {0, 0, 0},     {255, 255, 255}, {255, 0, 0},     {0, 255, 0},     {0, 0, 255},   {0, 255, 255},
    {255, 0, 255}, {255, 255, 0},   {255, 165, 0},   {152, 251, 152}, {127, 255, 0}, {0, 0, 128},
    {160, 32, 240}, {255, 20, 147}, {192, 192, 192}, {105, 105, 105},
};

// Colour files are read and written by the band-interleaved formats' driver,
// which owns their layout.
int colour_file_read(const char* path, img_colormap& m, int& first, int& last) {
  // A missing driver, or one that has no reader, gives the same -1 as a failed read, so callers
  // need a single test.
  const img_driver* d = img_driver_for(IMG_BIL);
  return d && d->colour_file_read ? d->colour_file_read(path, m.red, m.green, m.blue, first, last) : -1;
}

bool alloc(img_colormap& m, int n) {
  return img_vector_alloc(m.red, n) && img_vector_alloc(m.green, n) && img_vector_alloc(m.blue, n);
}

}  // namespace

int img_colormap_identity(img_colormap& m) {
  if (!alloc(m, 257)) return -1;
  // Grey level v lands in entry v + 1: level 0 in entry 1, level 255 in entry 256. Entry 0 is left
  // for img_nodata_apply, hence 257 entries for 256 levels.
  for (int i = 1; i <= 256; ++i) m.red[i] = m.green[i] = m.blue[i] = static_cast<uint8_t>(i - 1);
  return 257;
}

int img_colormap_nominal(img_colormap& m) {
  if (!alloc(m, 17)) return -1;
  for (int v = 0; v < 16; ++v) {
    m.red[v + 1] = kNominal[v][0];
    m.green[v + 1] = kNominal[v][1];
    m.blue[v + 1] = kNominal[v][2];
  }
  return 17;
}

int img_colormap_file(const char* name, img_colormap& m, int& first, int& last) {
  if (!name) return -1;
  // The reserved prefix selects the current shade set instead of a file. The index map is dropped
  // here; callers that need it use img_shadeset_colormap.
  if (std::strncmp(name, "_SHADESET_", 10) == 0) {
    std::vector<int32_t> index_map;
    return img_colormap_shadeset(m, index_map, first, last);
  }
  int n = colour_file_read(name, m, first, last);
  // The name is tried as given first, so a file that can be opened directly wins over one found by
  // resolving the name.
  if (n <= 0) {
    // Then the name resolved against the workspace.
    char resolved[1024] = {};
    anameC(name, resolved, -17);
    n = colour_file_read(resolved, m, first, last);
  }
  if (n <= 0) return -1;
  m.red[0] = m.green[0] = m.blue[0] = 0;
  return n;
}

int img_colormap_read(const char* name, img_colormap& m, int& first, int& last, int& kind) {
  if (!name) return -1;
  int n;
  // Only the first four characters count, so a file name that begins with GRAY or gray is never
  // looked up as a file. Mixed case such as "Gray" does go to the file branch.
  if (std::strncmp(name, "GRAY", 4) == 0 || std::strncmp(name, "gray", 4) == 0) {
    n = img_colormap_identity(m);
    first = 0;
    last = 255;
    kind = 1;
  } else if (std::strncmp(name, "NOMINAL", 7) == 0 || std::strncmp(name, "nominal", 7) == 0) {
    n = img_colormap_nominal(m);
    first = 0;
    last = 15;
    kind = 2;
  } else {
    n = img_colormap_file(name, m, first, last);
    kind = 2;
  }
  if (n <= 0) return -1;
  // This must follow the load, because mode 1 copies a colour out of the entries just filled. The
  // null argument means there is no index map to keep in step.
  img_nodata_apply(m, nullptr, first, last);
  return n;
}

int img_shadeset_colormap(img_colormap& m, std::vector<int32_t>& index_map, int& first, int& last,
                          int& kind) {
  const int n = img_colormap_shadeset(m, index_map, first, last);
  if (n < 0) return -1;
  // The index map is passed along so that its entry 0 names the same shade as the colour put in
  // entry 0.
  img_nodata_apply(m, &index_map, first, last);
  kind = 2;
  return n;
}

int img_nodata_apply(img_colormap& m, std::vector<int32_t>* index_map, int first, int last) {
  if (m.red.empty() || m.green.empty() || m.blue.empty()) return 1;
  // Black and index -1 are the defaults; they remain when the mode is neither 1 nor 3, or when the
  // chosen index lies outside first..last.
  m.red[0] = m.green[0] = m.blue[0] = 0;
  if (index_map && !index_map->empty()) (*index_map)[0] = -1;
  if (g_nodata.mode == 1) {
    if (first <= g_nodata.index && g_nodata.index <= last) {
      // Turns a cell value into an entry position, past the leading entry. With first 10 and index
      // 12, k is 3.
      const size_t k = static_cast<size_t>(g_nodata.index - first + 1);
      if (k < m.red.size()) {
        m.red[0] = m.red[k];
        m.green[0] = m.green[k];
        m.blue[0] = m.blue[k];
      }
      if (index_map && k < index_map->size()) (*index_map)[0] = (*index_map)[k];
    }
  } else if (g_nodata.mode == 3) {
    m.red[0] = static_cast<uint8_t>(g_nodata.red);
    m.green[0] = static_cast<uint8_t>(g_nodata.green);
    m.blue[0] = static_cast<uint8_t>(g_nodata.blue);
  }
  return 1;
}

int img_nodata_set(int mode, int index, const int32_t* colour) {
  // A refused call leaves the earlier setting as it was. In mode 3 without a colour record, the
  // mode changes but the previously stored RGB stays.
  if (mode == 1 && index < 0) return -1;
  g_nodata.mode = mode;
  if (mode == 1) g_nodata.index = index;
  if (mode == 3 && colour) {
    float r = 0, g = 0, b = 0, p = 0;
    int status = 0;
    clrrgbC(colour, &r, &g, &b, &p, &status);
    g_nodata.red = static_cast<int>(r);
    g_nodata.green = static_cast<int>(g);
    g_nodata.blue = static_cast<int>(b);
  }
  return 1;
}

int img_nodata_get(int& index, int& red, int& green, int& blue) {
  // Outputs that do not belong to the current mode are left untouched, so the caller must look at
  // the returned mode before using them.
  if (g_nodata.mode == 1) index = g_nodata.index;
  if (g_nodata.mode == 3) {
    red = g_nodata.red;
    green = g_nodata.green;
    blue = g_nodata.blue;
  }
  return g_nodata.mode;
}

int img_nodata_transparent() { return g_nodata.mode == 2 ? 1 : 0; }

int img_grid_colormap_path(const char* grid, const char* name, char* out) {
  char joined[1024] = {};
  esubC(grid, (std::string("clr.") + (name ? name : "")).c_str(), joined);
  anameC(joined, out, -17);
  return 1;
}

int img_shadeset_write(const char* path) {
  img_colormap m;
  std::vector<int32_t> index;
  int first = 0, last = 0;
  // The shade set is taken without img_nodata_apply, since the leading entry is not written. The +
  // 1 on the arrays below makes the file start with the colour of `first`.
  const int n = img_colormap_shadeset(m, index, first, last);
  if (n < 0) return -1;
  const img_driver* d = img_driver_for(IMG_BIL);
  if (!d || !d->colour_file_write ||
      d->colour_file_write(path, m.red.data() + 1, m.green.data() + 1, m.blue.data() + 1, first, last) < 0)
    return -1;
  return n;
}
