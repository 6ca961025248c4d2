// TIFF image open (one band or all bands, and the three-band composite):
// checks what the reader found, chooses the strip reader and the converter,
// sets up the handle and its colour map; and the driver of type 7.
#include <algorithm>
#include <cstring>

#include "image/drivers.h"
#include "image/tiff/tiff.h"
#include "image/utilities.h"

namespace {

// Opening steps shared by both opens: file, header, checks.
int open_common(img_handle& h, const char* path) {
  h.type = IMG_TIFF;
  tiff_read_close();
  tiff_reader_state& r = tiff_reader();
  r.open = false;
  std::FILE* f = path ? std::fopen(path, "rb") : nullptr;
  if (!f) return -1;
  r.tf = tifOpen(f, TIF_II, 42, 0);
  if (!r.tf) {
    std::fclose(f);
    tiff_report_layout(path);
    return -1;
  }
  r.dir = tiff_read_header(r.tf.get(), r.desc);
  if (!r.dir || tiff_check_header(r.tf.get(), r.desc) < 0) {
    tiff_read_close();
    return -1;
  }
  r.open = true;
  r.header_valid = true;
  const tiff_desc& d = r.desc;
  h.bits = static_cast<int32_t>(d.BitsPerSample);
  // Signed samples keep their sign when the value rows are widened (32-bit
  // rows already hold them as signed numbers).
  h.value_signed = d.SampleFormat == 2 ? 1 : 0;
  h.nodata_declared = d.NoDataGiven != 0;
  h.nodata = d.NoData;
  h.rows = static_cast<int32_t>(std::min<uint32_t>(d.ImageLength, 0x7FFFFFFF));
  h.cols = static_cast<int32_t>(std::min<uint32_t>(d.ImageWidth, 0x7FFFFFFF));
  h.bands = static_cast<int32_t>(std::min<uint32_t>(d.SamplesPerPixel, 0x7FFF));
  h.byte_order = r.tf->file_order;
  h.file_size = static_cast<int32_t>(std::min<int64_t>(r.tf->file_size, 0x7FFFFFFF));
  const int64_t row_bytes = (int64_t{h.bands} * h.cols * h.bits + 7) / 8;
  if (!img_size_ok(row_bytes, 1) || !img_size_ok(int64_t{h.cols} * h.bands, 4)) {
    img_alloc_failed();
    tiff_read_close();
    return -1;
  }
  h.row_bytes = static_cast<int32_t>(row_bytes);
  return 1;
}

// The strip buffer of `unit` strips and, for LZW and PackBits, the decoded
// strip buffer with its decoder set-up.
int buffers(img_handle& h, int unit) {
  const tiff_reader_state& r = tiff_reader();
  const tiff_desc& d = r.desc;
  // No strip can hold more bytes than the file.
  int64_t strip = std::min<int64_t>(tiff_max_strip_bytes(d), r.tf->file_size);
  // Uncompressed rows of a sparse strip are made in the buffer (strip 0 is the largest).
  if (tiff_has_sparse_strips(d) && (d.Compression == 1 || d.Compression == 4))
    strip = std::max(strip, tiff_strip_need(d, 0));
  if (!img_vector_alloc(h.raw_row, std::max<int64_t>(strip * unit, 1))) return -1;
  if (d.Compression == 5 || d.Compression == 32773) {
    // unit full strips (planes of one sample a pixel for a planar file),
    // refused before it can overflow.
    const double want = static_cast<double>(unit) * static_cast<double>(tiff_strip_need(d, 0));
    if (want > 2147483647.0) {
      img_alloc_failed();
      return -1;
    }
    if (!img_vector_alloc(h.work_row, static_cast<int64_t>(want))) return -1;
    const int64_t cap = static_cast<int64_t>(h.work_row.size());
    if (d.Compression == 32773) packbits_decode_size(cap);
    else if (lzw_decode_alloc(cap) < 0) return -1;
  }
  return 1;
}

void colours(img_handle& h, bool display) {
  const tiff_desc& d = tiff_reader().desc;
  img_colormap_desc& m = h.colormap;
  const int n = static_cast<int>(d.ColorMap.size() / 3);
  if (n > 0) {
    uint32_t scale = 1;
    for (uint16_t v : d.ColorMap)
      if (v >= scale && scale < 65536) scale *= 256;
    double factor = 1.0;
    if (scale > 1) factor = 256.0 / scale;
    else img_printf("Blank color map\n");
    m.red.assign(static_cast<size_t>(n), 0);
    m.green.assign(static_cast<size_t>(n), 0);
    m.blue.assign(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
      const auto k = static_cast<size_t>(i);
      m.red[k] = static_cast<uint8_t>(std::min(255.0, d.ColorMap[k] * factor));
      m.green[k] = static_cast<uint8_t>(std::min(255.0, d.ColorMap[static_cast<size_t>(n) + k] * factor));
      m.blue[k] = static_cast<uint8_t>(std::min(255.0, d.ColorMap[2 * static_cast<size_t>(n) + k] * factor));
    }
    m.count = n;
    m.first = 0;
  } else if (display && h.bits > 8) {
    m.red.resize(256);
    m.green.resize(256);
    m.blue.resize(256);
    for (int i = 0; i < 256; ++i) m.red[static_cast<size_t>(i)] = m.green[static_cast<size_t>(i)] = m.blue[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    m.count = 256;
    m.first = 0;
  }
}

}  // namespace

int tiff_open(img_handle& h, const char* path, int band, int mode) {
  if (open_common(h, path) < 0) return -1;
  tiff_reader_state& r = tiff_reader();
  const tiff_desc& d = r.desc;
  if (band > h.bands || band < 0) {
    img_printf("Invalid band number, %s has %d band(s)\n", path, h.bands);
    return -1;
  }
  h.band_offset = band > 0 ? band - 1 : 0;
  h.selected_band = h.band_offset;
  const bool display = mode != 0;
  // A selected band of a planar file is read from its own plane only.
  const bool one_plane = display || d.PlanarConfiguration != 2 || band > 0;
  const int unit = one_plane ? 1 : h.bands;
  if (buffers(h, unit) < 0) return -1;
  switch (d.Compression) {
    case 1: h.row_transfer = tiff_row_none; break;
    case 2: h.row_transfer = tiff_row_g3; break;
    case 3: h.row_transfer = tiff_row_refused; break;
    case 4: h.row_transfer = (d.Group4Options & 2) ? tiff_row_none : tiff_row_g4; break;
    case 5: h.row_transfer = tiff_row_lzw; break;
    case 32773: h.row_transfer = tiff_row_packbits; break;
    default:
      img_printf("Unknown compression(%d)\n", static_cast<int>(d.Compression));
      return -1;
  }
  h.row_transform = tiff_unpacker(h.bits, display);
  if (!h.row_transform) {
    img_printf("Tiff %d bit data not supported\n", h.bits);
    return -1;
  }
  if (d.Compression == 2 || (d.Compression == 4 && !(d.Group4Options & 2))) h.row_transform = nullptr;
  if (h.bands >= 2) h.row_transform = display ? tiff_unpack_band : band > 0 ? tiff_unpack_one_band : tiff_unpack_bands;
  colours(h, display);
  h.colormap.stretch_scale = 0;
  return tiff_strips_begin(r.tf.get(), r.dir, &r.desc, display || one_plane ? 1 : h.bands, display ? 1 : 0) == 0 ? 1 : -1;
}

int tiff_open_rgb(img_handle& h, const char* path, int red, int green, int blue, int /*mode*/) {
  if (open_common(h, path) < 0) return -1;
  tiff_reader_state& r = tiff_reader();
  const tiff_desc& d = r.desc;
  for (int b : {red, green, blue})
    if (b < 1 || b > h.bands) return -1;
  h.band_offset = 0;
  h.red_offset = red - 1;
  h.blue_offset = blue - 1;
  h.green_offset = green - 1;
  const int unit = d.PlanarConfiguration == 2 && h.bands > 1 ? 3 : 1;
  if (d.Compression != 1 && d.Compression != 5 && d.Compression != 32773) {
    img_printf("Compression %d is not supported\n", static_cast<int>(d.Compression));
    return -1;
  }
  if (h.bits != 8) {
    img_printf("True color image with depth %d is not supported\n", h.bits);
    return -1;
  }
  if (buffers(h, unit) < 0) return -1;
  h.row_transfer = d.Compression == 1 ? tiff_row_none : d.Compression == 5 ? tiff_row_lzw : tiff_row_packbits;
  h.row_transform = tiff_unpack_rgb;
  for (int c = 0; c < 3; ++c) {
    h.colormap.band_min[c] = h.colormap.band_max[c] = 0;
    h.colormap.band_scale[c] = 0;
  }
  h.colormap.stretch_scale = 0;
  h.colormap.count = 0;
  // The three planes of a planar file are always the three chosen bands.
  return tiff_strips_begin(r.tf.get(), r.dir, &r.desc, 3, 1) == 0 ? 1 : -1;
}

namespace {

int op_open(img_handle& h, const char* path, int band, int mode, const char*, const char*) {
  return tiff_open(h, path, band, mode) < 0 ? -1 : 1;
}
int op_open_rgb(img_handle& h, const char* path, int r, int g, int b, int mode, const char* const*, const char* const*) {
  return tiff_open_rgb(h, path, r, g, b, mode) < 0 ? -1 : 1;
}
int op_close(img_handle&) {
  tiff_read_close();
  tiff_reader_reset();
  return 0;
}
int op_create(img_handle& h, const char* path, int, int, int append) { return tiff_create(h, path, append); }
int op_header_build(int, int fill, int option, const double* world, const img_size_desc& size,
                    const img_colormap_desc* cmap, img_header_desc& out) {
  return tiff_header_build(fill, option, world, size, cmap, out.as<tiff_fields>());
}
int op_header_write(img_handle& h, int, const img_header_desc& header, const img_colormap_desc* cmap) {
  return tiff_write_header(h, header.as<tiff_fields>(), cmap) < 0 ? -1 : 1;
}
int op_header_get(int, img_header_desc& out) {
  const tiff_reader_state& r = tiff_reader();
  if (!r.header_valid) return -1;
  out.as<tiff_fields>() = r.desc;
  return 0;
}
void op_header_forget() { tiff_reader().header_valid = false; }
int op_write_close(img_handle&) { return tiff_write_close(); }
// The world of a TIFF from its own tags; resolution tags, present or not,
// always give one (a bare TIFF is the plain pixel grid, rows counting down
// from y = rows - 1).
int op_georef(const char* path, double* world) {
  std::FILE* f = path ? std::fopen(path, "rb") : nullptr;
  if (!f) return -1;
  auto tf = tifOpen(f, TIF_II, 42, 0);
  if (!tf) {
    std::fclose(f);
    tiff_report_layout(path);
    return -1;
  }
  tifClose(tf, 1);
  return tiff_world_get(path, world);
}

}  // namespace

const img_driver* tiff_driver() {
  static const img_driver d = [] {
    img_driver x{};
    x.type = IMG_TIFF;
    x.name = "TIFF";
    x.open = op_open;
    x.open_rgb = op_open_rgb;
    x.create = op_create;
    x.header_build = op_header_build;
    x.header_write = op_header_write;
    x.header_get = op_header_get;
    x.header_forget = op_header_forget;
    x.close = op_close;
    x.close_rgb = op_close;
    x.write_close = op_write_close;
    x.written_clear = tiff_written_clear;
    x.runs_read_enable = tiff_runs_enable;
    x.runs_read_possible = tiff_runs_possible;
    x.runs_write_enable = tiff_runs_write_enable;
    x.runs_write_possible = tiff_runs_write_possible;
    x.size_get = tiff_size_get;
    x.georef_get = op_georef;
    x.band_count = tiff_band_count;
    return x;
  }();
  return &d;
}
