// GRIDIMAGE: the entry routine, its bridge and the converter that writes a
// grid or the layers of a stack through the image library's one-write
// interface (world file, colour map and statistics file beside it).
#include "convert/gridimage.h"
#include "convert/gridimage_nodata.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "host/run.h"
#include "image/bil/bil_files.h"
#include "image/colormap.h"
#include "image/georef.h"
#include "image/image.h"
#include "image/single_image.h"
#include "vkbase/files.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"
#include "vkgridio/gridio.h"
#include "vkstakio/stackio.h"
#include "vkbase/run_outputs.h"

namespace gridimage {

void inform(const char* message, const char* argument) {
  if (argument) meschrC(argument, 0);
  informC(message, 0);
}

void fail(const char* message, const char* argument) {
  if (argument) meschrC(argument, 0);
  nonftlC(message, 0);
}

void fail_with_reason(const char* message, const char* argument, int err) {
  std::string text = message;
  if (argument && text.find("%1%") == std::string::npos) text += ": %1%";
  if (err != 0) text += std::string(": ") + std::strerror(err);
  fail(text.c_str(), argument);
}

float largest_magnitude(float minimum, float maximum) {
  if (minimum < 0 && -minimum > maximum) return -minimum;
  return maximum;
}

bool stores_sign(int type) { return type == 7 || type == 8 || type == 9 || type == 11 || type == 12; }

int image_depth(float minimum, float maximum, bool signed_samples) {
  // Values below 0 are stored as signed samples of 16 bits when the
  // truncated values fit, else of 32 bits (never 1 or 8 bits: many readers
  // know no signed byte).
  if (signed_samples && minimum < 0) return minimum > -32769.0f && maximum < 32768.0f ? 16 : 32;
  const float m = minimum < 0 ? largest_magnitude(minimum, maximum) : maximum;
  if (m < 2) return 1;
  if (m < 256) return 8;
  if (m < 65536) return 16;
  return 32;
}

bool stored_range(int type, int bands, double& low, double& high) {
  low = 0;
  switch (type) {
    case 1: high = 1; return true;
    // One band of 16-bit pixels, or three bands of bytes (24-bit pixels).
    case 2: high = bands == 1 ? 65535 : 255; return true;
    case 14:
    case 15: high = 255; return true;
    case 3: high = 65535; return true;
    default: return false;
  }
}

std::string type_name(int type) {
  switch (type) {
    case 1: return "RLC";
    case 2: return "SUN";
    case 3: return "ERDAS";
    case 14: return "BMP";
    case 15: return "JFIF";
    default: return std::to_string(type);
  }
}

int colormap_source_index(int i, int first, int last) {
  const int n = last - first + 1;
  if (n <= 0) return first;
  return first + std::abs(i - first) % n;
}

int32_t float_cell_truncated(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0f) return 2147483647;
  if (v <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int32_t>(v);
}

void GridInput::close() {
  for (int l : layers)
    if (l >= 0) CellLyrClose(l);
  layers.clear();
}

int open_input(const char* input, GridInput& in) {
  auto copy_name = [](const std::string& name, std::vector<std::string>& names) {
    try {
      names.push_back(name);
    } catch (const std::bad_alloc&) {
      fatalC("CellLyrImage : Could not allocate memory", 0);
    }
  };
  auto open_layer = [&in](const std::string& name) {
    int cell_type = 0;
    CellLyrDescription desc{};
    double cs[2] = {0, 0};
    const int layer = CellLyrOpen(name.c_str(), "VALUE", 1, 1, &cell_type, &desc, cs);
    if (layer < 0) {
      fail("Unable to open Grid %1%", name.c_str());
      return -1;
    }
    in.layers.push_back(layer);
    in.cell_types.push_back(cell_type);
    if (!in.stack) {
      in.cellsize[0] = cs[0];
      in.cellsize[1] = cs[1];
    }
    return 0;
  };
  if (CellLyrExists(input)) {
    copy_name(input, in.names);
    if (BndCellRead(input, in.box) < 0) {
      fail("Unable to read BND for Grid %1%", input);
      return -1;
    }
    return open_layer(in.names[0]);
  }
  if (GenStackExists(input)) {
    in.stack = true;
    GridNameList names;
    const int n = GenStackNamesRead(input, names);
    if (n <= 0) {
      fail("Unable to find Grids in Stack %1%", input);
      return -1;
    }
    // The layer tables hold at most kMaxLayers layers.
    if (n > kMaxLayers) {
      fail("Stack %1% has more than 20 layers", input);
      return -1;
    }
    if (GenStackBnd(input, in.box) < 0) {
      fail("Unable to read BND for Stack %1%", input);
      return -1;
    }
    if (GenStackCellSize(input, in.cellsize) < 0) {
      fail("Unable to read CellSize for Stack %1%", input);
      return -1;
    }
    for (int i = 0; i < n; ++i) copy_name(names[static_cast<size_t>(i)], in.names);
    for (const std::string& name : in.names)
      if (open_layer(name) < 0) return -1;
    return 0;
  }
  fail("Unable to open Grid / Stack %1%", input);
  return -1;
}

int input_geometry(const char* input, int& rows, int& cols, double world[6]) {
  if (img_size_get(IMG_GRID, input, rows, cols) < 0) {
    fail("Unable to read extent of input Grid / Stack");
    return -1;
  }
  if (img_world_get(IMG_GRID, input, world) < 0) {
    fail("Unable to create output image to map transformation");
    return -1;
  }
  return 0;
}

}  // namespace gridimage

using gridimage::fail;
using gridimage::fail_with_reason;
using gridimage::inform;

int OutputImageName(int type, int single, char* name) {
  if (type != 2 && img_ext_check(name) < 0) {
    if (type == 3)
      std::strcat(name, single == 1 ? ".gis" : ".lan");
    else
      img_ext_add(type, name);
  }
  int status = -1;
  MEXIST(name, static_cast<int>(std::strlen(name)), status);
  return status == 0 ? -1 : 0;
}

int OutputImageCheck(int type, int option, int bands, int depth) {
  if (type == 4 || type == 13) return -1;
  if (type == 1 && bands != 1) return -1;
  if (type == 2 && bands != 1 && bands != 3) return -1;
  if (type == 14) {
    if (bands != 1 && bands != 3) return -1;
    if (option != 0 && option != 1) return -1;
    if (option == 1 && depth != 4 && depth != 8) return -1;
  }
  if (option == 4 && (type != 7 || depth > 1)) return -1;
  if (option == 5 && type != 7) return -1;
  if (option != 0 && (type == 1 || type == 3 || type == 8 || type == 9 || type == 11)) return -1;
  return 0;
}

namespace {

// The side files GRIDIMAGE writes beside the image `output` of `type`: its
// world file; for BIL, BIP and BSQ the header, the statistics, the colour
// file (with a colour map) and the coordinate system (when the grid has
// one); the trailer of an ERDAS image with colours.
std::vector<std::string> side_files(int type, const std::string& output, bool colours, bool coordinate_system) {
  std::vector<std::string> files = {output + "w"};
  auto add = [&](const char* ext) { files.push_back(img_companion_write_name(output.c_str(), ext)); };
  if (type == IMG_BIL || type == IMG_BIP || type == IMG_BSQ) {
    add(".hdr");
    add(".stx");
    if (colours) add(".clr");
    if (coordinate_system) add(".prj");
  }
  if (type == IMG_ERDAS && colours) add(".trl");
  return files;
}

// The first of `files` that exists (a link to nothing counts); empty when
// none does.
std::string existing_file(const std::vector<std::string>& files) {
  for (const std::string& f : files) {
    std::error_code ec;
    if (std::filesystem::symlink_status(f, ec).type() != std::filesystem::file_type::not_found) return f;
  }
  return {};
}

// The output image while it is being written: a failure closes it and
// deletes the file and its side files (header, colour, statistics, trailer
// and world files), none of which existed before, so no partial image
// stays behind.
struct OutputImage {
  std::string name;
  std::vector<std::string> new_side_files;
  bool open = false;
  void start(const char* output, const std::vector<std::string>& side_files) {
    name = output;
    output_begun(name);
    new_side_files = side_files;
    for (const std::string& f : new_side_files) output_begun(f);
  }
  void discard() {
    if (open) img_close_rw('w');
    open = false;
    if (!name.empty()) std::remove(name.c_str());
    for (const std::string& f : new_side_files) std::remove(f.c_str());
  }
  int close() {
    open = false;
    return img_close_rw('w');
  }
  ~OutputImage() {
    if (open) discard();
  }
};

// Integer cells of one band in place: missing cells become 0; float cells
// are truncated toward zero (missing ones become 0).
void convert_band(int32_t* values, int n, bool is_float) {
  if (is_float) {
    for (int i = 0; i < n; ++i) {
      float f;
      std::memcpy(&f, values + i, 4);
      values[i] = f == MISSINGFLOAT ? 0 : gridimage::float_cell_truncated(f);
    }
  } else {
    for (int i = 0; i < n; ++i)
      if (values[i] == GRID_NODATA_INT) values[i] = 0;
  }
}

// The coordinate system of a BIL, BIP or BSQ image: the grid's value.prj
// (first layer of a stack) copied as IMAGE.prj beside the .hdr, where
// readers of the image look for it. 0 when copied or when the grid has
// none, -1 when the copy cannot be written.
int coordinate_system_copy(const std::string& grid, const char* image) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path source = fs::path(grid) / "value.prj";
  if (!fs::is_regular_file(source, ec)) return 0;
  const std::string target = img_companion_write_name(image, ".prj");
  fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
  return ec ? -1 : 0;
}

}  // namespace

int CellLyrImage(const char* input, const char* colormap, char* output, int type, int option) {
  if (type == 4) return CellLyrGrass(input, colormap, output);
  if (type == 12) return CellLyrImagine(input, colormap, output, option);

  std::unique_ptr<img_header_desc> header(new (std::nothrow) img_header_desc());
  if (!header) {
    fail("Unable to allocate memory");
    return -1;
  }
  if (type == 0) {
    fail("Output Image type not specified");
    return -1;
  }
  GridIOInit();

  gridimage::GridInput in;
  if (gridimage::open_input(input, in) < 0) return -1;
  const int bands = in.count();

  int rows = 0, cols = 0;
  double world[6];
  if (gridimage::input_geometry(input, rows, cols, world) < 0) return -1;
  // BIL, BIP and BSQ images keep the grid's units, with its projection file
  // beside them.
  if (type != 8 && type != 9 && type != 11) gridimage::world_in_degrees(in.names[0].c_str(), rows, cols, world);
  if (OutputImageName(type, bands == 1 ? 1 : 0, output) < 0) {
    fail("Output image %1% already exists", output);
    return -1;
  }

  // Statistics of every layer, per band for the statistics file; the
  // overall range decides the depth.
  float overall_max = MISSINGFLOAT, overall_min = -MISSINGFLOAT;
  img_bil_header stats;
  img_bil_header_init(stats);
  for (int i = 0; i < bands; ++i) {
    float mn = 0, mx = 0, mean = 0, sd = 0;
    const std::string& name = in.names[static_cast<size_t>(i)];
    if (StaGet(name.c_str(), &mn, &mx, &mean, &sd) < 0) {
      fail("Unable to read statistics for %1%", name.c_str());
      return -1;
    }
    // Slot 0 is unused: bands 1 to 10 have statistics slots.
    if (i + 1 <= 10) {
      const int b = i + 1;
      stats.stat_present[b] = 1;
      stats.stat_min[b] = mn;
      stats.stat_max[b] = mx;
      if (sd > 0) {
        stats.stat_mean[b] = mean;
        stats.stat_std[b] = sd;
      }
    }
    if (mx > overall_max) overall_max = mx;
    if (mn < overall_min) overall_min = mn;
  }
  const float largest = overall_min < 0 ? gridimage::largest_magnitude(overall_min, overall_max) : overall_max;
  // Types that store a sign get signed samples for cells below 0; the
  // others keep unsigned samples of the largest magnitude's depth.
  const bool signed_samples = overall_min < 0 && gridimage::stores_sign(type);
  const int depth = gridimage::image_depth(overall_min, overall_max, signed_samples);
  img_size_desc size;
  size.bits = depth;
  size.rows = rows;
  size.cols = cols;
  size.bands = bands;
  size.value_signed = signed_samples ? 1 : 0;
  // The header keeps the largest value as a 16-bit integer.
  const double lv = std::trunc(static_cast<double>(largest));
  size.max_value = static_cast<int32_t>(lv > 32767.0 ? 32767.0 : lv < -32768.0 ? -32768.0 : lv);

  // Colour map: 256 entries over indexes 0 to 255, repeating the colours of
  // the range the colour map covers.
  img_colormap_desc cmap;
  cmap.count = 0;
  if (colormap && colormap[0] != '\0' && colormap[0] != ' ') {
    img_colormap map;
    int first = 0, last = 0, kind = 0;
    const int n = img_colormap_read(colormap, map, first, last, kind);
    if (n <= 0) {
      fail("Error in converting colormap");
      fail("Unable to open input colormap file %1%", colormap);
      return -1;
    }
    if (bands > 1) {
      inform("Output image has multiple bands");
      inform("Output image cannot store colormap");
    } else if (depth > 8) {
      inform("Output image depth is greater than 8");
      inform("Output image cannot store colormap");
    } else {
      try {
        cmap.red.assign(256, 0);
        cmap.green.assign(256, 0);
        cmap.blue.assign(256, 0);
      } catch (const std::bad_alloc&) {
        fail("Unable to allocate memory");
        return -1;
      }
      for (int i = 0; i < 256; ++i) {
        const int index = gridimage::colormap_source_index(i, first, last);
        const size_t k = static_cast<size_t>(index - first + 1);
        if (k < map.red.size() && k < map.green.size() && k < map.blue.size()) {
          cmap.red[static_cast<size_t>(i)] = map.red[k];
          cmap.green[static_cast<size_t>(i)] = map.green[k];
          cmap.blue[static_cast<size_t>(i)] = map.blue[k];
        }
      }
      cmap.count = 256;
      cmap.first = 0;
      cmap.last = 255;
      cmap.kind = kind;
    }
  }

  if (OutputImageCheck(type, option, bands, depth) < 0) {
    fail("Invalid combination of output image parameters");
    return -1;
  }
  // Cells the type cannot hold are refused, not wrapped into its samples
  // (cells are written truncated toward zero).
  double low = 0, high = 0;
  const double cell_min = std::trunc(static_cast<double>(overall_min)), cell_max = std::trunc(static_cast<double>(overall_max));
  if (gridimage::stored_range(type, bands, low, high) && (cell_min < low || cell_max > high)) {
    char text[200];
    std::snprintf(text, sizeof text, "Cells from %.0f to %.0f cannot be stored in %s images, which hold %.0f to %.0f",
                  cell_min, cell_max, gridimage::type_name(type).c_str(), low, high);
    fail(text);
    return -1;
  }
  // The value missing cells are written as is declared where the header
  // has a place for it (TIFF, BIL, BIP, BSQ).
  if (type == 7 || type == 8 || type == 9 || type == 11) {
    gridimage::MissingCells missing;
    if (gridimage::missing_cells_find(in, missing) < 0) return -1;
    size.nodata_declared = gridimage::missing_value_declarable(input, missing) ? 1 : 0;
    size.nodata = 0;
  }
  img_header_build(type, 1, option, world, size, &cmap, *header);

  // Every file the image gets is an output: one that exists already is
  // refused as the image itself is, before anything is written.
  std::error_code ec;
  const std::vector<std::string> sides =
      side_files(type, output, cmap.count > 0,
                 std::filesystem::is_regular_file(std::filesystem::path(in.names[0]) / "value.prj", ec));
  if (const std::string taken = existing_file(sides); !taken.empty()) {
    fail("Output image side file %1% already exists", taken.c_str());
    return -1;
  }
  OutputImage out;
  out.start(output, sides);
  if (img_open_rw(output, 'w', type, bands == 1 ? 1 : 0) < 0) {
    const int err = errno;
    // The name did not exist before: whatever the failed create left goes.
    out.discard();
    fail_with_reason("Unable to create output image %1%", output, err);
    return -1;
  }
  out.open = true;
  if (img_header_write(type, *header, &cmap) < 0) {
    fail("Unable to write output image header");
    return -1;
  }

  bool runs = false;
  if (bands == 1 && depth == 1 && img_runs_enable(1) == 1) {
    runs = true;
    CellLyrSetIO(in.layers[0], 4);
    CellLyrSetAccessDepth(in.layers[0], 8);
  }

  double window_box[4];
  if (WindowSet(in.box, in.cellsize, window_box) < 0) {
    fail("Unable to set GRID window");
    return -1;
  }
  if (WindowRows() != rows || WindowCols() != cols) {
    fail("Error Detected in Window Dimensions");
    return -1;
  }

  std::vector<int32_t> words;
  std::vector<uint16_t> run_lengths;
  std::vector<uint8_t> run_values;
  try {
    if (runs) {
      run_lengths.assign(static_cast<size_t>(cols) + 4, 0);
      run_values.assign(static_cast<size_t>(cols) + 4, 0);
    } else {
      words.assign(static_cast<size_t>(cols) * static_cast<size_t>(bands) + 8, 0);
    }
  } catch (const std::bad_alloc&) {
    fail("Unable to allocate memory");
    return -1;
  }

  int first_in = 0, in_bound = 0, in_step = 1, first_out = 0, out_count = 0, out_step = 1;
  img_row_order(0, type, rows, first_in, in_bound, in_step, first_out, out_count, out_step);

  inform("Converting Grid to Image ... ");
  errno = 0;
  if (runs) {
    for (int r = 0; r < rows; ++r) {
      int nruns = 0;
      if (GetWindowRowRuns8(in.layers[0], r, &nruns, reinterpret_cast<int16_t*>(run_lengths.data()),
                            run_values.data()) < 0) {
        fail("Error in reading input row");
        return -1;
      }
      for (int k = 0; k < nruns; ++k)
        if (run_values[static_cast<size_t>(k)] == 255) run_values[static_cast<size_t>(k)] = 0;
      if (img_write_row_runs(r, nruns, run_lengths.data(), run_values.data()) < 0) {
        fail_with_reason("Error in writing output row", output, errno);
        return -1;
      }
    }
  } else {
    for (int r = 0; r < rows; ++r) {
      const int grid_row = first_in + r * in_step;
      for (int b = 0; b < bands; ++b) {
        int32_t* slot = words.data() + static_cast<size_t>(b) * static_cast<size_t>(cols);
        if (GetWindowRow(in.layers[static_cast<size_t>(b)], grid_row, slot) < 0) {
          fail("Error in reading input row");
          return -1;
        }
        convert_band(slot, cols, in.cell_types[static_cast<size_t>(b)] == 2);
      }
      if (img_write_row(r, words.data(), cols * bands) < 0) {
        fail_with_reason("Error in writing output row", output, errno);
        return -1;
      }
    }
  }

  if (img_world_write(type, output, world) < 0) {
    fail("Unable to output world file for image");
    return -1;
  }
  img_stx_write(stats, output, type);
  if ((type == 8 || type == 9 || type == 11) && coordinate_system_copy(in.names[0], output) < 0) {
    fail("Unable to write the coordinate system of image %1%", output);
    return -1;
  }
  errno = 0;
  if (out.close() < 0) {
    const int err = errno;
    out.discard();
    fail_with_reason("Error in writing output row", output, err);
    return -1;
  }
  in.close();
  return 1;
}

void gridimageC(const char* input, int inlen, const char* colormap, int cmaplen, const char* output, int outlen,
                const int& type, const int& option, int& status) {
  char in[129], cmap[129];
  // The output name may grow by its extension.
  char out[129 + 16];
  f772cee(input, inlen > 128 ? 128 : inlen, in, sizeof in);
  f772cee(colormap, cmaplen > 128 ? 128 : cmaplen, cmap, sizeof cmap);
  f772cee(output, outlen > 128 ? 128 : outlen, out, 129);
  status = CellLyrImage(in, cmap, out, type, option);
}

void GRIDIMAGE() {
  char input[128], colormap[128], output[128];
  int type = 0, option = 0;
  ARGRCH(input, 128);
  ARGRCH(colormap, 128);
  ARGRCH(output, 128);
  ARGRIN(type);
  ARGRIN(option);
  ARGEND();
  int status = 0;
  gridimageC(input, 128, colormap, 128, output, 128, type, option, status);
}
