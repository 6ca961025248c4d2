// IMAGINE output of GRIDIMAGE: each input layer becomes one layer of an
// IMAGINE file written block by block through the imaging toolkit, with a
// colour table, map information and projection parameters, and a world file.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "convert/gridimage.h"
#include "convert/gridimage_nodata.h"
#include "elib/elib.h"
#include "image/colormap.h"
#include "image/georef.h"
#include "image/image.h"
#include "image/imagine/imagine.h"
#include "image/utilities.h"
#include "projection/angles.h"
#include "projection/keywords.h"
#include "projection/projection_file.h"
#include "projection/spheroid.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"
#include "vkgridio/gridio.h"
#include "vkbase/run_outputs.h"

using gridimage::fail;
using gridimage::fail_with_reason;
using gridimage::inform;

int prjkwdC(int code, char* text, int kind) {
  char field[32];
  std::memset(field, ' ', sizeof field);
  int status = 0;
  PRJKWD(code, field, 32, kind, status);
  f772cee(field, 32, text, 33);
  return status;
}

namespace {

constexpr int kGridKind = 3;
constexpr int kNoProjection = 45;

// The projection definition of a grid as its projection file gives it.
struct GridProjection {
  int projection = kNoProjection, zone = 0, units = 0, spheroid = 0, datum = 0;
  double params[15] = {};
};

int read_projection(const char* grid, GridProjection& p) {
  int flip = 0, quadrant = 0, zunits = 0, densify = 0, generalize = 0;
  double xshift = 0, yshift = 0, units_factor = 0, zunits_factor = 0, dd = 0, gd = 0;
  char zunits_name[41] = "", format[81] = "";
  return prj_hook_call2(grid, kGridKind, &flip, &xshift, &yshift, &quadrant, &p.projection, &p.zone, &p.units,
                        &units_factor, &zunits, &zunits_factor, zunits_name, &p.spheroid, p.params, format, &densify,
                        &dd, &generalize, &gd, &p.datum);
}

// The keyword of a code, or "" when the code has none.
std::string keyword(int code, int kind) {
  char text[33] = "";
  if (prjkwdC(code, text, kind) < 0) return "";
  return text;
}

// The IMAGINE file being written: layers still open are closed when it goes
// away, and a failed conversion removes the partial file (it did not exist
// before), so a later run is not refused.
struct ImagineOutput {
  std::string path;
  std::string world;
  std::vector<Eimg_Layer*> layers;
  bool done = false;
  void close_all() {
    for (Eimg_Layer* l : layers) {
      Eerr_ErrorReport* err = nullptr;
      eimg_LayerClose(l, &err);
    }
    layers.clear();
  }
  ~ImagineOutput() {
    if (done) return;
    close_all();
    if (!path.empty()) std::remove(path.c_str());
    if (!world.empty()) std::remove(world.c_str());
  }
};

// The colour table of a one-layer image: rows 0 .. last of the colour map,
// black below its first index, colours as fractions of 255. 0 written or
// skipped, -1 on a failure that ends the conversion.
int write_colour_table(Eimg_Layer* layer, const img_colormap& map, int first, int last) {
  const int rows = last + 1;
  if (rows <= 0) return 0;
  Eerr_ErrorReport* err = nullptr;
  eimg_LayerChangeOptions(layer, &err, EIMG_LAYER_OPTION_DESCRIPTOR, "Descriptor_Table", rows, 0, 0);
  if (err) {
    inform("Error in changing image parameters");
    return 0;
  }
  Esta_ColorTable* tables[3] = {nullptr, nullptr, nullptr};
  for (Esta_ColorTable*& t : tables) {
    err = nullptr;
    t = esta_ColorTableCreate(rows, &err);
    if (!t || err) {
      fail("Unable to create colormaps");
      for (Esta_ColorTable* d : tables)
        if (d) esta_ColorTableDelete(d, &err);
      return -1;
    }
  }
  const std::vector<uint8_t>* channels[3] = {&map.red, &map.green, &map.blue};
  std::vector<double> values(static_cast<size_t>(rows));
  for (int c = 0; c < 3; ++c) {
    for (int k = 0; k < rows; ++k) {
      const size_t at = static_cast<size_t>(k - first + 1);
      values[static_cast<size_t>(k)] =
          k < first || at >= channels[c]->size() ? 0.0 : (*channels[c])[at] / 255.0;
    }
    err = nullptr;
    egda_BaseDataSet(tables[c], values.data(), 0, 0, &err);
    if (!err) eimg_ColorTableWrite(layer, tables[c], c, 0, rows, &err);
    if (err) inform("Can not write color table ");
  }
  bool deleted = true;
  for (Esta_ColorTable* t : tables) {
    err = nullptr;
    esta_ColorTableDelete(t, &err);
    if (err) deleted = false;
  }
  if (!deleted) {
    fail("Can not delete allocated color table");
    return -1;
  }
  return 0;
}

// Map information and projection parameters of a layer from the input
// grid's projection file; a grid without one gets none. 0, or -1 when the
// toolkit refused them.
int write_map_info(Eimg_Layer* layer, Eint_InitToolkitData* toolkit, const char* grid, const double* w, int rows,
                   int cols) {
  GridProjection p;
  if (read_projection(grid, p) < 0 || p.projection == kNoProjection) return 0;
  static bool context = false;
  if (!context) {
    int error = 0;
    img_imagine_pro_stub(toolkit, nullptr, nullptr, &error);
    context = true;
  }
  const std::string proname = keyword(p.projection, 1);
  const std::string units = keyword(p.units, 2);
  Eerr_ErrorReport* err = nullptr;
  bool good = true;
  auto check = [&] {
    if (err) good = false;
    err = nullptr;
  };
  Eprj_MapInfo* info = eprj_MapInfoCreate(&err);
  check();
  if (!info) return -1;
  eprj_MapInfoUpperLeftCenterSet(info, w[4], w[5], &err);
  check();
  eprj_MapInfoLowerRightCenterSet(info, (cols - 1) * w[0] + w[4], (rows - 1) * w[3] + w[5], &err);
  check();
  eprj_MapInfoPixelSizeSet(info, w[0], -w[3], &err);
  check();
  eprj_MapInfoProjectionNameSet(info, proname.c_str(), &err);
  check();
  eprj_MapInfoUnitsSet(info, units.c_str(), &err);
  check();
  Eprj_ProParameters* pro = good ? eprj_ProParametersCreate(&err) : nullptr;
  check();
  if (pro) {
    pro->proType = 0;
    pro->proNumber = p.projection;
    pro->proZone = p.zone;
    eprj_CharStrCreate(proname.c_str(), &pro->proName, &err);
    check();
    const std::string spheroid = keyword(p.spheroid, 3), datum = keyword(p.datum, 6);
    eprj_CharStrCreate(spheroid.c_str(), &pro->proSpheroid.sphereName, &err);
    check();
    eprj_CharStrCreate(datum.c_str(), &pro->proSpheroid.datumName, &err);
    check();
    // The spheroid's axes, so that readers need not know its name. A
    // spheroid chosen by keyword is held as the negative of its code.
    const int sph = std::abs(p.spheroid);
    if (sph < SPHEROID_COUNT) {
      pro->proSpheroid.a = spheroid_axes[sph][0];
      pro->proSpheroid.b = spheroid_axes[sph][1];
    }
    eprj_DblArrayCreate(15, &pro->proParams, &err);
    check();
    if (good && pro->proParams.data) {
      // Angles travel packed in projection files and in radians in IMAGINE.
      for (int i = 0; i < 15; ++i) {
        double v = p.params[i];
        if (projection_parameter_is_angle(p.projection, i)) DMSRAD(v);
        pro->proParams.data[i] = v;
      }
      // UTM: IMAGINE readers take parameter 4 as the hemisphere (1 north);
      // projection files name northern zones only.
      if (p.projection == 1) {
        std::fill(pro->proParams.data, pro->proParams.data + 15, 0.0);
        pro->proParams.data[3] = 1.0;
      }
    }
  }
  if (good && pro) {
    eimg_MapInfoWrite(layer, info, &err);
    check();
    if (good) eimg_ProParametersWrite(layer, pro, &err);
    check();
  }
  const bool written = good && pro;
  eprj_MapInfoFree(&info);
  if (pro) eprj_ProParametersFree(&pro);
  return written ? 0 : -1;
}

// A float cell as the integer the block conversion writes.
int32_t float_block_cell(float f) {
  if (f == MISSINGFLOAT) return GRID_NODATA_INT;
  if (f >= 2147483648.0f) return 2147483646;
  if (f < -2147483648.0f) return -2147483646;
  return gridimage::float_cell_truncated(f);
}

}  // namespace

int CellLyrImagine(const char* input, const char* colormap, char* output, int option) {
  const size_t len = std::strlen(output);
  if (len < 4 || (std::strcmp(output + len - 4, ".img") != 0 && std::strcmp(output + len - 4, ".IMG") != 0))
    std::strcat(output, ".img");
  if (img_exists(output)) {
    fail("Output image file exists.");
    return -1;
  }
  // Its world file is an output too: one that exists already is refused
  // before anything is written.
  const std::string world_file = std::string(output) + "w";
  {
    std::error_code ec;
    if (std::filesystem::symlink_status(world_file, ec).type() != std::filesystem::file_type::not_found) {
      fail("Output image side file %1% already exists", world_file.c_str());
      return -1;
    }
  }
  Eint_InitToolkitData* toolkit = img_imagine_toolkit();
  if (!toolkit) {
    fail("Unable to create output image %1%", output);
    return -1;
  }
  // A folder the image cannot be made in is the same failure as for every
  // other type, not a fatal end when the first layer is created.
  {
    const std::filesystem::path parent = std::filesystem::path(output).parent_path();
    if (::access(parent.empty() ? "." : parent.c_str(), W_OK | X_OK) != 0) {
      fail_with_reason("Unable to create output image %1%", output, errno);
      return -1;
    }
  }

  GridIOInit();
  gridimage::GridInput in;
  if (gridimage::open_input(input, in) < 0) return -1;
  const int nlayers = in.count();

  int bw = 0, bh = 0;
  if (CellLyrBlockSize(in.layers[0], &bw, &bh) < 0) {
    fail("Error in get block size.");
    return -1;
  }
  if (bw <= 0 || bh <= 0) bw = bh = 64;

  int rows = 0, cols = 0;
  double world[6];
  if (gridimage::input_geometry(input, rows, cols, world) < 0) return -1;
  // A tile size larger than both the grid and the default tile is not what
  // the grid holds: the blocks are kept within the grid.
  bw = std::min(bw, std::max(cols, DefaultBlockXCells()));
  bh = std::min(bh, std::max(rows, DefaultBlockYCells()));
  double window_box[4];
  if (WindowSet(in.box, in.cellsize, window_box) < 0) {
    fail("Unable to set GRID window");
    return -1;
  }
  if (WindowRows() != rows || WindowCols() != cols) {
    fail("Error Detected in Window Dimensions");
    return -1;
  }

  float overall_max = MISSINGFLOAT, overall_min = -MISSINGFLOAT;
  for (const std::string& name : in.names) {
    float mn = 0, mx = 0, mean = 0, sd = 0;
    if (StaGet(name.c_str(), &mn, &mx, &mean, &sd) < 0) {
      fail("Unable to read statistics for %1%", name.c_str());
      return -1;
    }
    if (mx > overall_max) overall_max = mx;
    if (mn < overall_min) overall_min = mn;
  }
  const float overall_low = overall_min, overall_high = overall_max;
  if (overall_min < 0) overall_max = gridimage::largest_magnitude(overall_min, overall_max);
  if (overall_max == 0) {
    fail("Invalid input data");
    return -1;
  }
  // Cells below 0 take the signed pixel type of the depth GRIDIMAGE gives
  // its other images (16 or 32 bits).
  const int pixel_type = overall_low < 0
                             ? (gridimage::image_depth(overall_low, overall_high, true) == 16 ? EGDA_TYPE_S16 : EGDA_TYPE_S32)
                         : overall_max < 2     ? EGDA_TYPE_U1
                         : overall_max < 256   ? EGDA_TYPE_U8
                         : overall_max < 65536 ? EGDA_TYPE_U16
                                               : EGDA_TYPE_U32;
  const bool want_colours = colormap && colormap[0] != '\0' && colormap[0] != ' ';
  // Each layer declares 0, the value missing cells are written as, as its
  // no-data value unless a real cell is written as 0 too.
  gridimage::MissingCells missing;
  if (gridimage::missing_cells_find(in, missing) < 0) return -1;
  const bool declare_missing = gridimage::missing_value_declarable(input, missing);

  ImagineOutput out;
  out.path = output;
  out.world = world_file;
  output_begun(output);
  output_begun(world_file);
  for (int n = 1; n <= nlayers; ++n) {
    const int grid = in.layers[static_cast<size_t>(n - 1)];
    const bool is_float = in.cell_types[static_cast<size_t>(n - 1)] == 2;

    // The layer name "file(:Layer_n)" in toolkit memory, measured first.
    std::FILE* nul = std::fopen("/dev/null", "w");
    if (!nul) fatalC("NULL device could not be opened.", 0);
    const int name_length = std::fprintf(nul, "%s(:Layer_%d)", output, n);
    std::fclose(nul);
    char* layer_name = static_cast<char*>(emsc_HeapMalloc(static_cast<size_t>(name_length > 0 ? name_length : 0) + 1));
    if (!layer_name) fatalC("Error in opening the imagine layer", 0);
    std::snprintf(layer_name, static_cast<size_t>(name_length) + 1, "%s(:Layer_%d)", output, n);

    Eerr_ErrorReport* err = nullptr;
    Eimg_Layer* layer =
        option != 0 ? eimg_LayerCreate(layer_name, 1, pixel_type, cols, rows, toolkit, &err, EIMG_LAYER_OPTION_COMPRESSED,
                                       EIMG_LAYER_OPTION_BLOCK_SIZE, bw, bh, EIMG_LAYER_OPTION_COMPUTE_STATS,
                                       EIMG_LAYER_OPTION_END)
                    : eimg_LayerCreate(layer_name, 1, pixel_type, cols, rows, toolkit, &err,
                                       EIMG_LAYER_OPTION_BLOCK_SIZE, bw, bh, EIMG_LAYER_OPTION_COMPUTE_STATS,
                                       EIMG_LAYER_OPTION_END);
    emsc_HeapFree(layer_name);
    if (!layer || err) {
      // The run ends here: the partial file goes first.
      out.close_all();
      std::remove(output);
      out.done = true;
      fatalC("Error in opening the imagine layer", 0);
    }
    out.layers.push_back(layer);
    const int layer_type = layer->pixelType;
    if (declare_missing) {
      err = nullptr;
      eimg_LayerNoDataWrite(layer, 0.0, &err);
      if (err) {
        fail("Error in writing Imagine file");
        return -1;
      }
    }

    // Whole rows, a band of them, are read in one call and written in one:
    // the toolkit cuts them into its blocks in memory. A band holds at most
    // kBandRows rows, so that tall blocks need no second copy of a block row.
    constexpr int kBandRows = 32;
    const int band = std::min(bh, kBandRows);
    err = nullptr;
    Eimg_PixelRect* rect = eimg_PixelRectCreate(cols, band, layer_type, &err);
    Eimg_PixelRect* rect32 = err ? nullptr : eimg_PixelRectCreate(cols, band, EGDA_TYPE_S32, &err);
    std::vector<void*> band_rows;
    bool allocated = rect && rect32 && !err;
    if (allocated) {
      try {
        band_rows.resize(static_cast<size_t>(band));
      } catch (const std::bad_alloc&) {
        allocated = false;
      }
    }
    auto free_rects = [&] {
      Eerr_ErrorReport* e = nullptr;
      if (rect) eimg_PixelRectDelete(rect, &e);
      if (rect32) eimg_PixelRectDelete(rect32, &e);
      rect = rect32 = nullptr;
    };
    if (!allocated) {
      fail(" Can not allocate output buffer");
      free_rects();
      return -1;
    }
    auto* s32 = reinterpret_cast<int32_t*>(rect32->data);
    const size_t stride = static_cast<size_t>(rect32->rowStride);
    for (int y = 0; y < band; ++y) band_rows[static_cast<size_t>(y)] = s32 + static_cast<size_t>(y) * stride;

    for (int r0 = 0; r0 < rows; r0 += band) {
      const int h = std::min(band, rows - r0);
      if (GetWindowRectangle(grid, 0, r0, cols, h, band_rows.data()) < 0) {
        fail("Error in reading input row");
        free_rects();
        return -1;
      }
      // The cells in place: floats as the integers they stand for, no data
      // as 0.
      for (int y = 0; y < h; ++y) {
        int32_t* cells = s32 + static_cast<size_t>(y) * stride;
        if (is_float) {
          for (int x = 0; x < cols; ++x) {
            float f;
            std::memcpy(&f, &cells[x], 4);
            const int32_t v = float_block_cell(f);
            cells[x] = v == GRID_NODATA_INT ? 0 : v;
          }
        } else {
          // A local count, which the stores cannot change: the loop vectorises.
          const int n = cols;
          for (int x = 0; x < n; ++x) {
            const int32_t v = cells[x];
            cells[x] = v == GRID_NODATA_INT ? 0 : v;
          }
        }
      }
      err = nullptr;
      epxm_ConvertPixels(layer_type, rect->data, EGDA_TYPE_S32, rect32->data, static_cast<long>(h) * cols, &err);
      if (!err) eimg_LayerWrite(layer, 0, r0, cols, h, rect, &err);
      if (err) {
        fail("Error in writing Imagine file");
        free_rects();
        return -1;
      }
    }
    free_rects();

    if (want_colours) {
      img_colormap map;
      int first = 0, last = 0, kind = 0;
      if (img_colormap_read(colormap, map, first, last, kind) < 1) {
        fail("Unable to open input colormap file %1%", colormap);
        return -1;
      }
      if (nlayers > 1) {
        if (n == 1) {
          inform("Output image has multiple bands");
          inform("Output image cannot store colormap");
        }
      } else if (pixel_type > EGDA_TYPE_U8) {
        if (n == 1) {
          inform("Output image depth is greater than 8");
          inform("Output image cannot store colormap");
        }
      } else if (write_colour_table(layer, map, first, last) < 0) {
        return -1;
      }
    }

    // A layer whose map information cannot be written fails the conversion.
    if (write_map_info(layer, toolkit, in.names[static_cast<size_t>(n - 1)].c_str(), world, rows, cols) < 0) {
      fail("Error in writing Imagine file");
      return -1;
    }
  }

  // The toolkit finishes the file when its last open layer closes, so the
  // layers are closed together once all of them are written.
  bool closed = true;
  for (Eimg_Layer* l : out.layers) {
    Eerr_ErrorReport* err = nullptr;
    eimg_LayerClose(l, &err);
    if (err) closed = false;
  }
  out.layers.clear();
  if (!closed) {
    fail("Cannot close imagine layer");
    return -1;
  }
  if (img_world_write(IMG_IMAGINE, output, world) < 0) {
    fail("Unable to output world file for image");
    return -1;
  }
  out.done = true;
  in.close();
  return 1;
}
