// IMAGINE input of IMAGEGRID: each layer of an IMAGINE file becomes one
// grid, read through the imaging toolkit tile by tile in the file's own
// block size, with the colour table as a colour file and the projection
// parameters as the grid's projection file.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "convert/gridimage.h"
#include "convert/imagegrid.h"
#include "elib/elib.h"
#include "image/bil/bil_files.h"
#include "image/georef.h"
#include "image/image.h"
#include "image/imagine/imagine.h"
#include "image/utilities.h"
#include "projection/angles.h"
#include "projection/keywords.h"
#include "projection/projection_file.h"
#include "projection/spheroid.h"
#include "vkbase/messages.h"
#include "vkgridio/gridio.h"
#include "vkstakio/stackio.h"
#include "vkbase/run_outputs.h"

using gridimage::fail;
using gridimage::inform;

namespace {


// The reader's per-layer state: both index maps, the rectangle of 32-bit
// values (signed integers, or floats for a float layer) and the tile buffer.
struct ImagineState {
  std::vector<int> col_map, row_map;
  Eimg_PixelRect* wide = nullptr;
  int wide_type = EGDA_TYPE_S32;
  std::vector<int32_t> tile;  // tile height rows of tile width values
  int tile_width = 0;
  bool col_identity = false;  // window column i is layer column i
  // The layer's declared no-data value: pixels of it become missing cells
  // (compared as read, before the 32-bit conversion clamps them).
  bool nodata_declared = false;
  double nodata = 0;
  bool float_cells = false;
  std::vector<double> source;  // the read rectangle as doubles
};

ImagineState& state() {
  static ImagineState s;
  return s;
}

// Toolkit objects of one layer's conversion, given back when it ends.
struct LayerObjects {
  Eimg_Window* window = nullptr;
  Eimg_Layer* layer = nullptr;
  Eimg_PixelRect* rect = nullptr;
  Eimg_PixelRect* wide = nullptr;
  void release() {
    Eerr_ErrorReport* err = nullptr;
    if (rect) eimg_PixelRectDelete(rect, &err);
    if (wide) eimg_PixelRectDelete(wide, &err);
    if (layer) eimg_LayerClose(layer, &err);
    if (window) eimg_WindowDelete(window, &err);
    rect = wide = nullptr;
    layer = nullptr;
    window = nullptr;
    state().wide = nullptr;
  }
  ~LayerObjects() { release(); }
};

// Grids this run created: a failure deletes them (the open one first closed
// without writing), so no partial grid stays behind.
struct CreatedGrids {
  std::vector<std::string> names;
  int open = -1;
  bool keep = false;
  ~CreatedGrids() {
    if (keep) return;
    if (open >= 0) CellLyrChannelClose(open);
    for (const std::string& n : names) CellLyrDelete(n.c_str());
  }
};

// The largest source extent of the tiles along one dimension.
int max_extent(const std::vector<int>& map, int window, int tile) {
  int most = 1;
  for (int first = 0; first < window; first += tile) {
    const int last = std::min(first + tile, window) - 1;
    most = std::max(most, map[static_cast<size_t>(last)] - map[static_cast<size_t>(first)] + 1);
  }
  return most;
}

struct SpheroidName {
  int code;
  const char* name;
};
const SpheroidName kSpheroids[] = {
    {0, "CLARKE 1866"},
    {1, "CLARKE 1880"},
    {2, "BESSEL"},
    {3, "NEW INTERNATIONAL 1967"},
    {4, "INTERNATIONAL 1909"},
    {5, "WGS 72"},
    {6, "EVEREST"},
    {7, "WGS 66"},
    {8, "GRS 1980 (NAD83)"},
    {9, "AIRY"},
    {10, "MODIFIED EVEREST"},
    {11, "MODIFIED AIRY"},
    {12, "WALBECK"},
    {13, "SOUTHEAST ASIA"},
    {14, "AUSTRALIAN NATIONAL"},
    {15, "KRASOVSKY"},
    {16, "HOUGH"},
    {17, "MERCURY 1960"},
    {18, "MODIFIED MERCURY 1968"},
    {19, "SPHERE OF RADIUS 6370997 METERS"},
    {20, "SPHERE OF EQUAL VOLUME"},
    {21, "SPHERE OF EQUAL RADIUS"},
    {22, "FISCHER 1960"},
    {23, "FISCHER 1968"},
    {24, "HELMERT 1906"},
    {25, "MODIFIED FISCHER 1960"},
    {26, "SOUTH AMERICAN 1969"},
    {27, "WGS 84"},
};

bool same_text(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

// Colour bytes of a toolkit colour value from 0 to 1.
uint8_t colour_byte(double v) {
  if (v > 1.0) return 255;
  if (!(v > 0.0)) return 0;
  return static_cast<uint8_t>(v * 255.0);
}

// The colour file of a layer from its colour table. 0 done or skipped, -1
// when the arrays cannot be allocated.
int write_colour_file(Eimg_Layer* layer, const char* colorfile) {
  Esta_ColorTable* tables[3] = {nullptr, nullptr, nullptr};
  for (int c = 0; c < 3; ++c) {
    Eerr_ErrorReport* err = nullptr;
    tables[c] = eimg_ColorTableRead(layer, nullptr, c, 0, -1, &err);
    if (!tables[c] || err) {
      img_printf("Cannot read image color table");
      return 0;
    }
  }
  int m = 0;
  for (Esta_ColorTable* t : tables) m = std::max(m, t->numrows);
  if (m <= 0) return 0;
  std::vector<uint8_t> rgb[3];
  try {
    for (auto& v : rgb) v.assign(static_cast<size_t>(m), 0);
  } catch (const std::bad_alloc&) {
    fail("Unable to write colour file %1%", colorfile);
    return -1;
  }
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < tables[c]->numrows && i < static_cast<int>(tables[c]->values.size()); ++i)
      rgb[c][static_cast<size_t>(i)] = colour_byte(tables[c]->values[static_cast<size_t>(i)]);
  if (img_clr_write(colorfile, rgb[0].data(), rgb[1].data(), rgb[2].data(), 0, m - 1) < 0) {
    fail("Unable to write colour file %1%", colorfile);
    return -1;
  }
  return 0;
}

// The toolkit's reason when it cannot read the file at all (a spill file
// missing or cut short, say).
void toolkit_reason(const char* found) {
  if (Eint_InitToolkitData* toolkit = img_imagine_toolkit()) {
    Eerr_ErrorReport* err = nullptr;
    if (Eimg_LayerNameStack* list = eimg_LayerGetNames(found, toolkit, &err)) eimg_LayerNameStackDelete(list);
    if (err && !err->message.empty()) inform("%1%", err->message.c_str());
  }
}

}  // namespace

int ImagineSpheroidCode(const char* name) {
  if (!name) return 0;
  for (const SpheroidName& s : kSpheroids)
    if (same_text(name, s.name)) return s.code;
  return 0;
}

int ImagineIndexMaps(int window_cols, int layer_cols, int window_rows, int layer_rows) {
  try {
    imagegrid::index_map(window_cols, layer_cols, state().col_map);
    imagegrid::index_map(window_rows, layer_rows, state().row_map);
    const std::vector<int>& cm = state().col_map;
    bool same = true;
    for (size_t i = 0; i < cm.size() && same; ++i) same = cm[i] == static_cast<int>(i);
    state().col_identity = same;
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return 0;
}

int ImagineBlockRead(Eimg_Layer* layer, int x0, int y0, int width, int height, Eimg_PixelRect* rect) {
  ImagineState& s = state();
  if (!s.wide || !rect || width <= 0 || height <= 0) return -1;
  const std::vector<int>& cm = s.col_map;
  const std::vector<int>& rm = s.row_map;
  const int sx = cm[static_cast<size_t>(x0)], sy = rm[static_cast<size_t>(y0)];
  const int sw = cm[static_cast<size_t>(x0 + width - 1)] - sx + 1;
  const int sh = rm[static_cast<size_t>(y0 + height - 1)] - sy + 1;
  Eerr_ErrorReport* err = nullptr;
  eimg_LayerRead(layer, sx, sy, sw, sh, rect, &err);
  if (err) return -1;
  const long stride = rect->rowStride;
  const long n = std::min(static_cast<long>(sh) * stride, rect->numPixels);
  epxm_ConvertPixels(s.wide_type, s.wide->data, rect->pixelType, rect->data, n, &err);
  if (err) return -1;
  const int32_t* wide = reinterpret_cast<const int32_t*>(s.wide->data);
  for (int i = 0; i < height; ++i) {
    const int32_t* src = wide + static_cast<long>(rm[static_cast<size_t>(y0 + i)] - sy) * stride;
    int32_t* out = s.tile.data() + static_cast<size_t>(i) * static_cast<size_t>(s.tile_width);
    if (s.col_identity)
      std::copy(src, src + width, out);
    else
      for (int j = 0; j < width; ++j) out[j] = src[cm[static_cast<size_t>(x0 + j)] - sx];
  }
  if (s.nodata_declared) {
    try {
      s.source.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
      return -1;
    }
    epxm_ConvertPixels(EGDA_TYPE_F64, s.source.data(), rect->pixelType, rect->data, n, &err);
    if (err) return -1;
    int32_t missing = GRID_NODATA_INT;
    if (s.float_cells) std::memcpy(&missing, &MISSINGFLOAT, 4);
    const double d = s.nodata;
    for (int i = 0; i < height; ++i) {
      const double* src = s.source.data() + static_cast<long>(rm[static_cast<size_t>(y0 + i)] - sy) * stride;
      int32_t* out = s.tile.data() + static_cast<size_t>(i) * static_cast<size_t>(s.tile_width);
      for (int j = 0; j < width; ++j) {
        const double v = src[cm[static_cast<size_t>(x0 + j)] - sx];
        if (v == d || (v != v && d != d)) out[j] = missing;
      }
    }
  }
  return 1;
}

// Transverse Mercator and the constants of UTM zones.
constexpr int kTransverseMercator = 9;
constexpr double kUtmScale = 0.9996;
constexpr double kUtmFalseEasting = 500000.0;
constexpr double kUtmSouthFalseNorthing = 10000000.0;

// The spheroid code of a layer's spheroid: by its name when the name is
// one of the toolkit's or one of the keywords GRIDIMAGE writes, else by its
// axes (other writers name spheroids their own way, e.g. "GRS 1980"), else 0.
static int spheroid_of(const Eprj_Spheroid& s) {
  int code = ImagineSpheroidCode(s.sphereName);
  const char* name = s.sphereName ? s.sphereName : "";
  if (code != 0 || same_text(name, "CLARKE 1866")) return code;
  for (int c = 0; c <= 38 && *name; ++c) {
    char text[33];
    if (prjkwdC(c, text, 3) == 0 && same_text(name, text)) return c;
  }
  if (s.a <= 0 || s.b <= 0) return code;
  double best = 2.0;  // metres
  for (int i = 0; i < SPHEROID_COUNT; ++i) {
    double d = std::fabs(spheroid_axes[i][0] - s.a) + std::fabs(spheroid_axes[i][1] - s.b);
    if (d < best) {
      best = d;
      code = i;
    }
  }
  return code;
}

// Projection numbers 0 to 18 (geographic to Miller) mean the same in
// IMAGINE files and in projection files. Beyond them the numbering differs:
// a number is taken only from a file that names the projection by its
// projection-file keyword, as GRIDIMAGE writes it. External projections
// (named by a program of their own) have no number.
static bool projection_named(const Eprj_ProParameters& p) {
  constexpr int kSharedNumbers = 18;
  if (p.proType != 0 || p.proNumber < 0) return false;
  const char* keyword = prjkwd_text(p.proNumber, 1);
  if (!keyword) return false;
  return p.proNumber <= kSharedNumbers || same_text(p.proName ? p.proName : "", keyword);
}

// The datum code of a layer's datum where projection files have a keyword
// for it and the spheroid is the datum's own, else 0 (no datum).
static int datum_of(const Eprj_Spheroid& s, int spheroid) {
  const char* name = s.datumName ? s.datumName : "";
  struct Named {
    const char* name;
    int datum, spheroid;
  };
  static const Named named[] = {{"NAD27", 1, 0},      {"NAD83", 2, 8},      {"HPGN", 3, 8},
                                {"WGS 84", 8400, 27}, {"WGS84", 8400, 27},  {"WGS 72", 7200, 5},
                                {"WGS72", 7200, 5}};
  for (const Named& n : named)
    if (same_text(name, n.name)) return n.spheroid == spheroid ? n.datum : 0;
  return 0;
}

void ImagineProjection(Eint_InitToolkitData* toolkit, Eimg_Layer* layer, const char* grid) {
  static bool context = false;
  if (!context) {
    int error = 0;
    img_imagine_pro_stub(toolkit, nullptr, nullptr, &error);
    context = true;
  }
  Eerr_ErrorReport* err = nullptr;
  Eprj_ProParameters* p = eimg_ProParametersRead(layer, nullptr, &err);
  if (!p || err) return;
  if (p->proParams.count >= 4 && p->proParams.data && !projection_named(*p)) {
    // A projection file of another projection would place the grid wrongly.
    meschrC(p->proName && *p->proName ? p->proName : std::to_string(p->proNumber).c_str(), 0);
    warnC("The image's projection %1% has no projection file keyword: the grid has no projection file", 0);
  } else if (p->proParams.count >= 4 && p->proParams.data) {
    double params[15] = {};
    for (int i = 0; i < 15 && i < p->proParams.count; ++i) {
      // IMAGINE holds angles in radians; projection files hold them packed.
      params[i] = p->proParams.data[i];
      if (projection_parameter_is_angle(p->proNumber, i)) params[i] = packed_from_radians(params[i]);
    }
    // UTM: IMAGINE's hemisphere word (parameter 4) has no place here.
    int projection = p->proNumber, zone = p->proZone;
    if (projection == 1) {
      // Projection files name northern UTM zones only: a southern zone is
      // written as its transverse Mercator (central meridian of the zone,
      // scale 0.9996, false easting 500000, false northing 10000000).
      if (params[3] < 0.0 && zone >= 1 && zone <= 60) {
        std::fill(params, params + 15, 0.0);
        params[2] = kUtmScale;
        params[4] = packed_from_radians((6.0 * zone - 183.0) * std::acos(-1.0) / 180.0);
        params[6] = kUtmFalseEasting;
        params[7] = kUtmSouthFalseNorthing;
        projection = kTransverseMercator;
        zone = 0;
      } else {
        params[3] = 0.0;
      }
    }
    // Geographic coordinates are in degrees: METERS would be refused as a
    // units-projection combination and leave the grid without projection.
    const int units = p->proNumber == 0 ? 4 : 2;
    const std::string zname(40, ' '), format(80, ' ');
    const int spheroid = spheroid_of(p->proSpheroid);
    prj_hook_call3(grid, 3, 2, 0.0, 0.0, 1, projection, zone, units, 0.0, 0, 0.0, zname.c_str(), spheroid, params,
                   format.c_str(), 0, 0.0, 0, 0.0, datum_of(p->proSpheroid, spheroid));
  }
  eprj_ProParametersFree(&p);
}

int ImagineCellLayer(const char* image, int band, const char* grid, const char* colorfile) {
  GridIOInit();
  char found[256];
  int type = -1;
  if (img_identify(image, found, type) < 0) {
    fail("Unable to identify image %1%", image);
    return -1;
  }
  double world[6], box[4];
  if (imagegrid::georeference(type, found, image, world, box, toolkit_reason) < 0) return -1;
  Eint_InitToolkitData* toolkit = img_imagine_toolkit();
  if (!toolkit) {
    fail("Unable to open image %1%", image);
    return -1;
  }

  Eerr_ErrorReport* err = nullptr;
  Eimg_LayerNameStack* list = eimg_LayerGetNames(found, toolkit, &err);
  if (!list || err) {
    fail("Could not get layer name from the file name");
    return -1;
  }
  std::vector<std::string> layer_names(list->names.begin(), list->names.begin() + std::max(0, list->count));
  eimg_LayerNameStackDelete(list);
  const int count = static_cast<int>(layer_names.size());
  if (count == 0) {
    fail("Specified input file has no raster layer");
    return -1;
  }
  if (band > count) {
    imagegrid::band_refused(band, count, image);
    return -1;
  }

  const bool stack = band <= 0 && count > 1;
  GridNameList names;
  std::vector<int> sources;
  if (stack) {
    if (count > imagegrid::kMaxLayers) {
      fail("Image %1% has more than 20 bands", image);
      return -1;
    }
    if (StackLyrNamesGenerate(grid, count, names) < 0 || static_cast<int>(names.size()) != count) {
      fail("Could not create grid %1%", grid);
      return -1;
    }
    for (const std::string& n : names)
      if (CellLyrExists(n.c_str())) {
        fail("Grid %1% already exists", n.c_str());
        return -1;
      }
    inform("Output will be a Multi-Layer Stack\n");
    for (int i = 0; i < count; ++i) sources.push_back(i);
  } else {
    try {
      names.push_back(grid);
    } catch (const std::bad_alloc&) {
      fail("Can not allocate memory");
      return -1;
    }
    if (CellLyrExists(grid)) {
      fail("Grid %1% already exists", grid);
      return -1;
    }
    if (imagegrid::colour_file_taken(colorfile)) return -1;
    sources.push_back(band > 0 ? band - 1 : 0);
  }

  ImagineState& s = state();
  CreatedGrids created;
  for (size_t k = 0; k < sources.size(); ++k) {
    const std::string& lname = layer_names[static_cast<size_t>(sources[k])];
    const std::string& gname = names[k];

    err = nullptr;
    Eimg_Layer* probe = eimg_LayerOpen(lname.c_str(), toolkit, &err, 0);
    if (!probe || err) {
      fail("Can not open the intended image layer");
      return -1;
    }
    const int cols = probe->width, rows = probe->height, ptype = probe->pixelType;
    s.nodata_declared = eimg_LayerNoDataRead(probe, &s.nodata, &err) == 1 && !err;
    // A block larger than both its layer and the default tile is not what
    // the file holds: the tiles are kept within the layer.
    const int bw = std::clamp(probe->blockWidth, 1, std::max(probe->width, DefaultBlockXCells()));
    const int bh = std::clamp(probe->blockHeight, 1, std::max(probe->height, DefaultBlockYCells()));
    eimg_LayerClose(probe, &err);
    if (cols <= 0 || rows <= 0) {
      fail("Can not open the intended image layer");
      return -1;
    }
    imagegrid::SquareWindow win;
    if (!imagegrid::square_window(box, cols, rows, win, world)) {
      fail("Unable to get image extent for %1%", image);
      return -1;
    }
    const double* cellsize = win.cellsize;
    if (ptype >= EGDA_TYPE_C64) {
      fail("Cannot handle complex or string data image");
      return -1;
    }
    const bool is_float = ptype == EGDA_TYPE_F32 || ptype == EGDA_TYPE_F64;
    CellLyrDescription desc = CellLyrDescriptionMake(is_float ? 2 : 1);
    desc.depth = is_float ? 32 : -1;
    desc.cell_type = is_float ? 2 : 1;
    desc.float_flag = is_float ? 1 : 0;

    const int out = CellLyrCreateTiled(gname.c_str(), 3, 6, &desc, cellsize, box, bw, bh);
    if (out < 0) {
      fail("Could not create grid %1%", gname.c_str());
      return -1;
    }
    created.names.push_back(gname);
    created.open = out;
    double window_box[4];
    if (PrivateWindowSet(out, box, cellsize, window_box) < 0) {
      fail(" Invalid Window, Could not Set");
      return -1;
    }
    const int wcols = PrivateWindowCols(out), wrows = PrivateWindowRows(out);
    if (wcols <= 0 || wrows <= 0) {
      fail(" Invalid Window, Could not Set");
      return -1;
    }
    const int tiles_across = wcols / bw + (wcols % bw ? 1 : 0);
    const int tiles_down = wrows / bh + (wrows % bh ? 1 : 0);

    if (ImagineIndexMaps(wcols, cols, wrows, rows) < 0) {
      fail("Can not allocate memory");
      return -1;
    }
    LayerObjects obj;
    obj.window = eimg_WindowCreate(cols, rows, 0, 0, &err);
    if (!obj.window || err) {
      fail("Error in set up the window");
      return -1;
    }
    obj.layer = eimg_LayerOpen(lname.c_str(), toolkit, &err, EIMG_LAYER_OPTION_WINDOW, obj.window,
                               EIMG_LAYER_OPTION_READONLY, EIMG_LAYER_OPTION_NOCACHE, EIMG_LAYER_OPTION_END, 0);
    if (!obj.layer || err) {
      fail("Can not open the intended image layer");
      return -1;
    }
    const int rect_w = max_extent(s.col_map, wcols, bw), rect_h = max_extent(s.row_map, wrows, bh);
    s.wide_type = is_float ? EGDA_TYPE_F32 : EGDA_TYPE_S32;
    s.float_cells = is_float;
    obj.rect = eimg_PixelRectCreate(rect_w, rect_h, ptype, &err);
    if (obj.rect && !err) obj.wide = eimg_PixelRectCreate(rect_w, rect_h, s.wide_type, &err);
    if (!obj.rect || !obj.wide || err) {
      fail("Can not create rectangle buffer");
      return -1;
    }
    s.wide = obj.wide;
    s.tile_width = bw;
    try {
      s.tile.assign(static_cast<size_t>(bw) * static_cast<size_t>(bh), 0);
    } catch (const std::bad_alloc&) {
      fail("Can not allocate output buffer");
      return -1;
    }
    // The tiles of one tile row are gathered into whole window rows and go
    // into the grid together: the grid then takes them as rows appended in
    // order, written once and summarised as they come.
    std::vector<int32_t> strip;
    try {
      strip.assign(static_cast<size_t>(wcols) * static_cast<size_t>(bh), 0);
    } catch (const std::bad_alloc&) {
      fail("Can not allocate output buffer");
      return -1;
    }
    std::vector<const void*> row_ptrs(static_cast<size_t>(bh));
    for (int i = 0; i < bh; ++i) row_ptrs[static_cast<size_t>(i)] = strip.data() + static_cast<size_t>(i) * wcols;

    for (int ty = 0; ty < tiles_down; ++ty) {
      const int y0 = ty * bh, h = std::min(bh, wrows - y0);
      for (int tx = 0; tx < tiles_across; ++tx) {
        const int x0 = tx * bw, w = std::min(bw, wcols - x0);
        if (ImagineBlockRead(obj.layer, x0, y0, w, h, obj.rect) < 0) {
          fail("Error in Reading data");
          return -1;
        }
        for (int i = 0; i < h; ++i) {
          const int32_t* from = s.tile.data() + static_cast<size_t>(i) * static_cast<size_t>(bw);
          std::copy(from, from + w, strip.data() + static_cast<size_t>(i) * static_cast<size_t>(wcols) + x0);
        }
      }
      if (PutWindowRectangle(out, 0, y0, wcols, h, row_ptrs.data()) < 0) {
        fail("Error in put data");
        return -1;
      }
    }

    if ((band > 0 || count == 1) && colorfile && colorfile[0] != '\0' && colorfile[0] != ' ') {
      output_begun(colorfile);
      if (write_colour_file(obj.layer, colorfile) < 0) return -1;
    }

    // The layers of a stack each get the projection file: the stack itself
    // is only made after the last layer.
    if (stack || k + 1 == sources.size()) ImagineProjection(toolkit, obj.layer, gname.c_str());

    s.tile.clear();
    obj.release();
    created.open = -1;
    if (CellLyrClose(out) < 0) {
      fail("Could not create grid %1%", gname.c_str());
      return -1;
    }
  }

  if (stack && StackMake(grid, "INDEX", 1, count, 0, names) < 0) {
    fail("Could not create grid %1%", grid);
    return -1;
  }
  created.keep = true;
  return 1;
}
