// Table-driven formats (type codes 1000 and up): the writer's create and
// header steps. The formats' drivers are found in the user-format table.
#include <algorithm>
#include <cstring>
#include <string>

#include "image/drivers.h"
#include "image/rowaccess.h"
#include "image/single_image.h"
#include "image/utilities.h"

namespace {

// Starts an output image in a table-driven format, in steps joined by one module-wide record. The
// create step only stores the path and band selector; the header step sets up the handle's
// geometry and row routines, then hands path and parameters to the type's driver. Create must
// therefore run before the header write, and a second create replaces the first one's values.
struct Writer {
  std::string path;
  int band_value = 0;
  img_udf_params params{};
} g_writer;

// The selector is stored unchecked; udf_header_write refuses values other than 0 and 1.
int udf_create(img_handle&, const char* path, int, int single_band, int append) {
  if (append != 0) return -1;
  g_writer.path = path ? path : "";
  g_writer.band_value = single_band;
  return 0;
}

int udf_header_build(int, int fill, int, const double* world, const img_size_desc& size, const img_colormap_desc*,
                     img_header_desc& out) {
  img_udf_params& p = out.as<img_udf_params>();
  // Without fill, fields not assigned below keep what the caller put there.
  if (fill) img_udf_header_init(p);
  p.rows = size.rows;
  p.cols = size.cols;
  p.bands = size.bands;
  p.bits = size.bits;
  if (world) {
    p.ul_x = world[4];
    p.ul_y = world[5];
    p.pixel_width = world[0];
    // The sign flips: a world[3] of -30 is stored as 30.
    p.pixel_height = -world[3];
  }
  return 0;
}

int udf_header_write_op(img_handle& h, int type, const img_header_desc& header, const img_colormap_desc* cmap) {
  return udf_header_write(h, type, header.as<img_udf_params>(), cmap);
}

}  // namespace

void img_udf_header_init(img_udf_params& p) { p = img_udf_params{}; }

int udf_header_write(img_handle& h, int type, const img_udf_params& desc, const img_colormap_desc* cmap) {
  img_udf_params d = desc;
  if (d.bits == 1 && d.bands > 1) return -1;
  if (g_writer.band_value != 0 && g_writer.band_value != 1) return -1;
  const bool single = g_writer.band_value == 1;
  // Depends on the image currently open for reading, and overrides the caller's band count in the
  // local copy.
  const bool split = img_read_handle() && img_type_read() == IMG_SUNRASTER && img_depth() > 23;
  if (split) d.bands = 3;
  g_writer.params = d;
  h.type = type;
  h.rows = d.rows;
  h.cols = d.cols;
  h.bands = d.bands;
  int64_t brb;
  switch (d.bits) {
    // Partial bytes round up: 10 columns take 2 bytes at 1 bit and 5 at 4 bits.
    case 1: brb = (int64_t{d.cols} + 7) / 8; break;
    case 4: brb = (int64_t{d.cols} + 1) / 2; break;
    case 8: case 16: case 32: brb = int64_t{d.cols} * (d.bits / 8); break;
    default:
      img_printf("UDF %d-Bit data not supported\n", d.bits);
      return -1;
  }
  // Must precede the narrowing casts to int32_t below.
  if (d.rows <= 0 || d.cols <= 0 || d.bands <= 0 || !img_size_ok(brb * d.bands, 1)) return -1;
  h.bits = d.bits;
  h.band_row_bytes = static_cast<int32_t>(brb);
  h.row_bytes = static_cast<int32_t>(brb * d.bands);
  h.row_transform = std_pack_routine(IMG_BIL, d.bits, single, split && d.bits == 8);
  // The buffer is padded to a multiple of 4, so 10 row bytes allocate 12; row_bytes itself stays
  // 10.
  if (!img_vector_alloc(h.raw_row, (int64_t{h.row_bytes} + 3) / 4 * 4)) return -1;
  h.row_transfer = udf_write_row;
  h.byte_order = IMG_LITTLE_ENDIAN;
  img_udf_params& w = g_writer.params;
  if (cmap) {
    w.colour_count = cmap->count;
    w.first = cmap->first;
    w.last = cmap->last;
    // Borrowed, not copied: the pointer is valid only while the colormap's vector keeps its
    // storage.
    w.red = cmap->red.empty() ? nullptr : const_cast<uint8_t*>(cmap->red.data());
    w.green = cmap->green.empty() ? nullptr : const_cast<uint8_t*>(cmap->green.data());
    w.blue = cmap->blue.empty() ? nullptr : const_cast<uint8_t*>(cmap->blue.data());
    w.stretch_min = cmap->stretch_min;
    w.stretch_max = cmap->stretch_max;
    w.stretch_factor = cmap->stretch_scale;
    for (int c = 0; c < 3; ++c) {
      w.rgb_stretch_factor[c] = cmap->band_scale[c];
      w.rgb_stretch_min[c] = cmap->band_min[c];
      w.rgb_stretch_max[c] = cmap->band_max[c];
    }
  } else {
    w.colour_count = 0;
    w.stretch_factor = 0;
    for (double& f : w.rgb_stretch_factor) f = 0;
  }
  // Looked up last, so a failure here leaves the handle already filled in.
  img_udf_driver* drv = img_udf_driver_for(type);
  if (!drv || !drv->create || drv->create(g_writer.path.c_str(), w) < 0) return -1;
  return 1;
}

const img_driver* udf_driver() {
  static const img_driver d = [] {
    img_driver x{};
    x.type = IMG_UDF_FIRST;
    x.name = "UDF";
    x.create = udf_create;
    x.header_build = udf_header_build;
    x.header_write = udf_header_write_op;
    return x;
  }();
  return &d;
}
