// Table-driven formats (type codes 1000 and up): open for reading (one
// band, all bands, three-band composites), close, the last description read,
// the size, band and world queries, and the writer's create and header
// steps. The formats' drivers are found in the user-format table.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "image/drivers.h"
#include "image/rowaccess.h"
#include "image/single_image.h"
#include "image/utilities.h"

namespace {

struct Writer {
  std::string path;
  int band_value = 0;
  img_udf_params params{};
} g_writer;

// The description filled by the last open.
img_udf_params g_desc{};
bool g_desc_valid = false;

// The entries keep the image they read in one module state, so one image
// is open through them at a time: its name and type while it is open.
struct OpenEntry {
  bool open = false;
  int type = 0;
  std::string path;
} g_open;

bool same_file(const std::string& a, const char* b) {
  std::error_code ec;
  return a == b || std::filesystem::equivalent(a, b, ec);
}

void entry_close(int type) {
  img_udf_driver* d = img_udf_driver_for(type);
  if (d && d->close) d->close();
  g_open = OpenEntry{};
}

int band_row_bytes(int bits, int64_t cols) {
  const int64_t n = img_band_row_bytes(bits, cols);
  if (n < 0) {
    img_printf("UDF %d-Bit data not supported\n", bits);
    return -1;
  }
  return img_size_ok(n, 4) ? static_cast<int>(n) : -1;
}

// Opens through the type's entry and takes the size fields; -1 when the
// type has no entry or its open fails.
int entry_open(img_handle& h, const char* path, int band, int red, int green, int blue, int type) {
  h.type = type;
  img_udf_driver* d = img_udf_driver_for(type);
  if (!d || !d->open || !path) return -1;
  // A second open would take the module state from the image being read.
  if (g_open.open) {
    img_printf("%s cannot be opened while %s is open\n", path, g_open.path.c_str());
    return -1;
  }
  if (d->open(path, band, red, green, blue, g_desc) < 0) {
    if (d->close) d->close();
    return -1;
  }
  g_open = OpenEntry{true, type, path};
  g_desc_valid = true;
  h.byte_order = IMG_LITTLE_ENDIAN;
  h.rows = g_desc.rows;
  h.cols = g_desc.cols;
  h.bits = g_desc.bits;
  h.bands = g_desc.bands;
  if (h.rows <= 0 || h.cols <= 0 || h.bands <= 0) {
    entry_close(type);
    return -1;
  }
  return 1;
}

// Identity colours over 0..255 for stretched display.
void identity_colours(img_handle& h) {
  img_colormap_desc& m = h.colormap;
  m.red.resize(256);
  m.green.resize(256);
  m.blue.resize(256);
  for (int i = 0; i < 256; ++i) m.red[i] = m.green[i] = m.blue[i] = static_cast<uint8_t>(i);
  m.count = 256;
  m.first = 0;
  m.last = 255;
  m.base_slot = 0;
}

// The stretch of values of `bits` bits over their whole range.
void full_stretch(int bits, int32_t& mn, int32_t& mx, float& scale) {
  const double range = std::ldexp(1.0, bits);
  scale = static_cast<float>(256.0 / range);
  mn = 0;
  mx = static_cast<int32_t>(static_cast<int64_t>(range - 1));
}

// Row layout: band row bytes, row bytes and the raw row; -1 on failure.
int row_layout(img_handle& h) {
  const int brb = band_row_bytes(h.bits, h.cols);
  if (brb < 0 || !img_size_ok(int64_t{brb} * h.bands, 1)) return -1;
  h.band_row_bytes = brb;
  h.row_bytes = brb * h.bands;
  if (!img_vector_alloc(h.raw_row, h.row_bytes)) return -1;
  h.row_transfer = udf_read_row;
  return brb;
}

int udf_create(img_handle&, const char* path, int, int single_band, int append) {
  if (append != 0) return -1;
  g_writer.path = path ? path : "";
  g_writer.band_value = single_band;
  return 0;
}

int udf_header_build(int, int fill, int, const double* world, const img_size_desc& size, const img_colormap_desc*,
                     img_header_desc& out) {
  img_udf_params& p = out.as<img_udf_params>();
  if (fill) img_udf_header_init(p);
  p.rows = size.rows;
  p.cols = size.cols;
  p.bands = size.bands;
  p.bits = size.bits;
  if (world) {
    p.ul_x = world[4];
    p.ul_y = world[5];
    p.pixel_width = world[0];
    p.pixel_height = -world[3];
  }
  return 0;
}

int udf_header_write_op(img_handle& h, int type, const img_header_desc& header, const img_colormap_desc* cmap) {
  return udf_header_write(h, type, header.as<img_udf_params>(), cmap);
}

}  // namespace

void img_udf_header_init(img_udf_params& p) { p = img_udf_params{}; }

namespace {

int open_one(img_handle& h, const char* path, int band, int mode, int type) {
  if (mode != 0 && band == 0) return -1;
  if (entry_open(h, path, band, 0, 0, 0, type) < 0) return -1;
  if (h.bits == 1 && h.bands > 1) return -1;
  if (band > h.bands || band < 0) {
    img_printf("Invalid band number, %s has %d band(s)\n", path, h.bands);
    return -1;
  }
  const bool display = mode != 0;
  const bool one = band > 0 || display;
  img_colormap_desc& m = h.colormap;
  m.count = g_desc.colour_count;
  m.first = g_desc.first;
  m.last = g_desc.last;
  if (m.count > 0 && g_desc.red && g_desc.green && g_desc.blue) {
    m.red.assign(g_desc.red, g_desc.red + m.count);
    m.green.assign(g_desc.green, g_desc.green + m.count);
    m.blue.assign(g_desc.blue, g_desc.blue + m.count);
  } else {
    m.count = 0;
  }
  m.stretch_scale = static_cast<float>(g_desc.stretch_factor);
  m.stretch_min = g_desc.stretch_min;
  m.stretch_max = g_desc.stretch_max;
  int form = 0;
  if (display && one && m.count > 0) form = 1;
  if (display && m.count == 0 && h.bits > 8) {
    if (m.stretch_scale == 0) full_stretch(h.bits, m.stretch_min, m.stretch_max, m.stretch_scale);
    form = 2;
    identity_colours(h);
  }
  img_read_routines r;
  if (!std_read_routines(type, one ? IMG_ONE_BAND : IMG_ALL_BANDS, h.bits, r, form)) {
    img_printf("UDF %d-Bit data not supported\n", h.bits);
    return -1;
  }
  const int brb = row_layout(h);
  if (brb < 0) return -1;
  h.row_transform = r.unpack;
  // All bands are delivered one band row after another, at every depth.
  h.band_offset = one ? 0 : brb;
  return 1;
}

int open_three(img_handle& h, const char* path, int red, int green, int blue, int mode, int type) {
  if (mode == 0) return -1;
  if (entry_open(h, path, 0, red, green, blue, type) < 0 || h.bands <= 1 || h.bits == 1) return -1;
  img_read_routines r;
  if (!std_read_routines(type, IMG_RGB, h.bits, r)) {
    img_printf("UDF %d-Bit data not supported\n", h.bits);
    return -1;
  }
  img_colormap_desc& m = h.colormap;
  m.count = 0;
  for (int c = 0; c < 3; ++c) {
    m.band_min[c] = g_desc.rgb_stretch_min[c];
    m.band_max[c] = g_desc.rgb_stretch_max[c];
    m.band_scale[c] = static_cast<float>(g_desc.rgb_stretch_factor[c]);
  }
  if (h.bits > 8) {
    for (int c = 0; c < 3; ++c)
      if (m.band_scale[c] == 0) full_stretch(h.bits, m.band_min[c], m.band_max[c], m.band_scale[c]);
    h.stretch_row = h.bits <= 16 ? udf_stretch16_rgb : udf_stretch32_rgb;
    identity_colours(h);
  }
  const int brb = row_layout(h);
  if (brb < 0) return -1;
  h.row_transform = r.unpack;
  // The entry delivers the three requested bands in order.
  h.red_offset = 0;
  h.green_offset = brb;
  h.blue_offset = 2 * brb;
  return 1;
}

// An open that fails after the entry opened closes the entry again.
template <class Open>
int entry_guarded(int type, Open open) {
  const bool busy = g_open.open;
  const int r = open();
  if (r < 0 && !busy && g_open.open) entry_close(type);
  return r;
}

}  // namespace

int udf_open(img_handle& h, const char* path, int band, int mode, int type) {
  return entry_guarded(type, [&] { return open_one(h, path, band, mode, type); });
}

int udf_open_rgb(img_handle& h, const char* path, int red, int green, int blue, int mode, int type) {
  return entry_guarded(type, [&] { return open_three(h, path, red, green, blue, mode, type); });
}

int udf_close(img_handle& h) {
  img_udf_driver* d = img_udf_driver_for(h.type);
  if (!d || !d->close) return -1;
  g_open = OpenEntry{};
  return d->close();
}

int udf_header_get(img_udf_params& out) {
  if (!g_desc_valid) return -1;
  out = g_desc;
  return 0;
}

void udf_header_forget() { g_desc_valid = false; }

namespace {

template <int T>
int udf_open_op(img_handle& h, const char* path, int band, int mode, const char*, const char*) {
  return udf_open(h, path, band, mode, T);
}
template <int T>
int udf_open_rgb_op(img_handle& h, const char* path, int r, int g, int b, int mode, const char* const*,
                    const char* const*) {
  return udf_open_rgb(h, path, r, g, b, mode, T);
}
int udf_close_op(img_handle& h) {
  udf_close(h);
  return 0;
}
int udf_header_get_op(int, img_header_desc& out) { return udf_header_get(out.as<img_udf_params>()); }

// Queries by file name: open through the entry with band 1, take the
// description, close again. 1 on success (the entry closed cleanly), else -1.
// While an image is open through the entries the query is answered from its
// description when it names that image, and fails for any other (opening it
// would take the module state from the image being read).
int query_open(int type, const char* path, img_udf_params& p) {
  img_udf_driver* d = img_udf_driver_for(type);
  if (!d || !d->open || !d->close || !path) return -1;
  if (g_open.open) {
    if (g_open.type != type || !same_file(g_open.path, path)) return -1;
    p = g_desc;
    return 1;
  }
  if (d->open(path, 1, 0, 0, 0, p) < 0) {
    d->close();
    return -1;
  }
  return d->close() == 0 ? 1 : -1;
}
template <int T>
int size_query(const char* path, int& rows, int& cols) {
  img_udf_params p;
  if (query_open(T, path, p) < 0) return -1;
  rows = p.rows;
  cols = p.cols;
  return 1;
}
template <int T>
int bands_query(const char* path, int& bands) {
  img_udf_params p;
  if (query_open(T, path, p) < 0) return -1;
  bands = p.bands;
  return 1;
}
template <int T>
int world_query(const char* path, double* w) {
  img_udf_params p;
  if (query_open(T, path, p) < 0) return -1;
  w[0] = p.pixel_width;
  w[1] = 0;
  w[2] = 0;
  w[3] = -p.pixel_height;
  w[4] = p.ul_x;
  w[5] = p.ul_y;
  return 1;
}

// The operations shared by every table-driven type code: the writer's
// steps and the last description read.
img_driver base_driver(int type) {
  img_driver x{};
  x.type = type;
  x.name = "UDF";
  x.create = udf_create;
  x.header_build = udf_header_build;
  x.header_write = udf_header_write_op;
  x.header_get = udf_header_get_op;
  x.header_forget = udf_header_forget;
  return x;
}
template <int T>
const img_driver* typed_driver() {
  static const img_driver d = [] {
    img_driver x = base_driver(T);
    x.open = udf_open_op<T>;
    x.open_rgb = udf_open_rgb_op<T>;
    x.close = udf_close_op;
    x.close_rgb = udf_close_op;
    x.size_get = size_query<T>;
    x.band_count = bands_query<T>;
    x.georef_get = world_query<T>;
    return x;
  }();
  return &d;
}

}  // namespace

int udf_header_write(img_handle& h, int type, const img_udf_params& desc, const img_colormap_desc* cmap) {
  img_udf_params d = desc;
  if (d.bits == 1 && d.bands > 1) return -1;
  if (g_writer.band_value != 0 && g_writer.band_value != 1) return -1;
  const bool single = g_writer.band_value == 1;
  const bool split = img_read_handle() && img_type_read() == IMG_SUNRASTER && img_depth() > 23;
  if (split) d.bands = 3;
  g_writer.params = d;
  h.type = type;
  h.rows = d.rows;
  h.cols = d.cols;
  h.bands = d.bands;
  int64_t brb;
  switch (d.bits) {
    case 1: brb = (int64_t{d.cols} + 7) / 8; break;
    case 4: brb = (int64_t{d.cols} + 1) / 2; break;
    case 8: case 16: case 32: brb = int64_t{d.cols} * (d.bits / 8); break;
    default:
      img_printf("UDF %d-Bit data not supported\n", d.bits);
      return -1;
  }
  if (d.rows <= 0 || d.cols <= 0 || d.bands <= 0 || !img_size_ok(brb * d.bands, 1)) return -1;
  h.bits = d.bits;
  h.band_row_bytes = static_cast<int32_t>(brb);
  h.row_bytes = static_cast<int32_t>(brb * d.bands);
  h.row_transform = std_pack_routine(IMG_BIL, d.bits, single, split && d.bits == 8);
  if (!img_vector_alloc(h.raw_row, (int64_t{h.row_bytes} + 3) / 4 * 4)) return -1;
  h.row_transfer = udf_write_row;
  h.byte_order = IMG_LITTLE_ENDIAN;
  img_udf_params& w = g_writer.params;
  if (cmap) {
    w.colour_count = cmap->count;
    w.first = cmap->first;
    w.last = cmap->last;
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
  img_udf_driver* drv = img_udf_driver_for(type);
  if (!drv || !drv->create || drv->create(g_writer.path.c_str(), w) < 0) return -1;
  return 1;
}

const img_driver* udf_driver() {
  static const img_driver d = base_driver(IMG_UDF_FIRST);
  return &d;
}

const img_driver* udf_driver_of(int type) {
  switch (type) {
    case 1000: return typed_driver<1000>();
    case 1001: return typed_driver<1001>();
    case 1002: return typed_driver<1002>();
  }
  return udf_driver();
}
