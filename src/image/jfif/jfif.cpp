// JFIF images through libjpeg. One image is read and one written at a time
// (program-wide coding state). libjpeg's fatal errors print the library's
// message and jump back to the routine that called it, which fails; rows
// are decoded forward only.
#include "image/jfif/jfif.h"

#include <sys/stat.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <string>

#include <jpeglib.h>

#include "image/descriptions.h"
#include "image/drivers.h"
#include "image/utilities.h"

namespace {

// Ties libjpeg's error record to the place to return to. mgr must stay the first member:
// error_exit gets a pointer to mgr and casts it to the whole struct.
struct ErrorManager {
  jpeg_error_mgr mgr;
  // Filled by setjmp in each function that calls libjpeg. A jump to a function that has already
  // returned is undefined, so no function may rely on a setjmp made by an earlier one.
  std::jmp_buf jump;
};

// libjpeg requires that this handler does not return to it. The jump makes setjmp return 1, which
// leads each caller into its clean-up branch.
void error_exit(j_common_ptr c) {
  (*c->err->output_message)(c);
  std::longjmp(reinterpret_cast<ErrorManager*>(c->err)->jump, 1);
}

struct Reader {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  // True while cinfo holds a live decoder that must be destroyed.
  bool active = false;
  int band = -1;  // -1: all bands
  // One decoded scanline with interleaved components. It belongs to the decoder's memory pool and
  // goes with it, so it is set to null and not freed.
  JSAMPARRAY sample = nullptr;
  jfif_header header{};
  // Says that header holds an image's values. It outlasts the decoder, so the header can still be
  // asked for after the image is closed.
  bool valid = false;
  long header_warnings = 0;  // warnings about the header, which do not touch pixels
} g_read;

struct Writer {
  jpeg_compress_struct cinfo;
  ErrorManager err;
  // True from the creation of the compressor to its destruction; rows are refused while it is
  // false.
  bool active = false;
  bool mapped = false;  // one band written through the colour map as RGB
} g_write;

// The flag guards the destroy call, since before the first image cinfo has not been set up at all.
void reader_drop() {
  if (g_read.active) jpeg_destroy_decompress(&g_read.cinfo);
  g_read.active = false;
  g_read.sample = nullptr;
}

// Start decoding an open file; -1 (after libjpeg's message) on failure.
int read_setup(std::FILE* f, int band) {
  reader_drop();
  Reader& r = g_read;
  // The handler and the jump point go in before the decoder is created, because creation itself
  // can fail through them.
  r.cinfo.err = jpeg_std_error(&r.err.mgr);
  r.err.mgr.error_exit = error_exit;
  if (setjmp(r.err.jump)) {
    jpeg_destroy_decompress(&r.cinfo);
    r.active = false;
    r.sample = nullptr;
    return -1;
  }
  jpeg_create_decompress(&r.cinfo);
  r.active = true;
  // Decoding memory in proportion to the file: a progressive image is held
  // whole while it decodes, and a few bytes may declare 60000 x 60000
  // pixels. Beyond the limit libjpeg fails (it has no backing store).
  int64_t length = 0;
  // The length is measured by seeking to the end, and a failed ftell counts as 0. The rewind then
  // lets libjpeg start at the first byte.
  if (std::fseek(f, 0, SEEK_END) == 0) length = std::max<int64_t>(std::ftell(f), 0);
  std::rewind(f);
  // The limit is 128 MiB or 2048 times the file length, whichever is larger; the two meet at 64
  // KiB. A file of 10000 bytes gets 128 MiB, one of 1 MiB gets 2 GiB. The memory manager exists
  // only after the create call, so the limit is set here, before the header is read.
  r.cinfo.mem->max_memory_to_use = static_cast<long>(std::max<int64_t>(int64_t{128} << 20, 2048 * length));
  jpeg_stdio_src(&r.cinfo, f);
  jpeg_read_header(&r.cinfo, TRUE);
  // Remembered as the baseline, so that decode_to reacts just to warnings raised after this point.
  r.header_warnings = r.err.mgr.num_warnings;
  std::memset(&r.header, 0, sizeof r.header);
  r.header.width = static_cast<int32_t>(r.cinfo.image_width);
  r.header.height = static_cast<int32_t>(r.cinfo.image_height);
  r.header.components = r.cinfo.num_components;
  r.header.precision = r.cinfo.data_precision;
  r.header.option = 1;
  r.valid = true;
  jpeg_start_decompress(&r.cinfo);
  // Must follow jpeg_start_decompress, which settles the output width and component count used for
  // the size.
  r.sample = (*r.cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&r.cinfo), JPOOL_IMAGE,
                                          r.cinfo.output_width * static_cast<JDIMENSION>(r.cinfo.output_components), 1);
  // Bands count from 1 outside and from 0 here, so 0 becomes -1, the mark for all bands. The range
  // is checked by the callers, once the component count is known.
  r.band = band - 1;
  return 0;
}

// Decode scanlines up to `row`; -1 on a libjpeg error, and on a warning of
// corrupt data (a stream that ends early, say), after which libjpeg would
// make up the missing pixels.
int decode_to(JDIMENSION row) {
  // Needs its own setjmp, as the one in read_setup ended with that call. After a fatal error the
  // decoder is gone and later reads fail on `active`.
  Reader& r = g_read;
  if (setjmp(r.err.jump)) {
    jpeg_destroy_decompress(&r.cinfo);
    r.active = false;
    r.sample = nullptr;
    return -1;
  }
  while (r.cinfo.output_scanline <= row)
    if (jpeg_read_scanlines(&r.cinfo, r.sample, 1) != 1 || r.err.mgr.num_warnings > r.header_warnings) return -1;
  return 0;
}

// Nothing is copied: row8 points into raw_row and changes with the next row read.
void unpack_point(img_handle& h) { h.row8 = h.raw_row.data(); }
void unpack_rgb(img_handle& h) {
  // raw_row holds one plane per component, each win_cols long, and the offsets are plane numbers:
  // offset 2 with a window of 100 columns starts at byte 200.
  const int offsets[3] = {h.red_offset, h.green_offset, h.blue_offset};
  for (int c = 0; c < 3; ++c) h.rgb8[c] = h.raw_row.data() + static_cast<size_t>(offsets[c]) * h.win_cols;
}

// Delivers the window's part of one row into raw_row, then lets the transform chosen at opening
// point the handle at it. Rows may be skipped but not revisited.
int row_read(img_handle& h, int row) {
  Reader& r = g_read;
  if (!r.active || row < 0) return -1;
  const JDIMENSION want = static_cast<JDIMENSION>(row);
  // Held in 64 bits so that the sums and products below cannot overflow an int.
  const int64_t f = h.win_first_col, w = h.win_cols;
  // Rows come forward only, each once, and the window lies inside the image.
  if (want < r.cinfo.output_scanline || want >= r.cinfo.output_height || f + w > r.cinfo.output_width) return -1;
  const int comps = r.cinfo.output_components;
  // Room is needed for one plane per component when all bands are read, and for a single plane
  // otherwise.
  if (static_cast<int64_t>(h.raw_row.size()) < w * (r.band < 0 ? comps : 1)) return -1;
  if (decode_to(want) < 0) return -1;
  // Samples are interleaved by pixel: with 3 components, component 1 of image column 5 is at
  // s[16].
  const JSAMPLE* s = r.sample[0];
  uint8_t* raw = h.raw_row.data();
  // With one component the samples lie side by side, so the window is copied in one piece whatever
  // band was chosen.
  if (comps == 1) {
    std::memcpy(raw, s + f, static_cast<size_t>(w));
  } else if (r.band < 0) {
    // One plane per component, each of the window's width.
    for (int c = 0; c < comps; ++c)
      for (int64_t i = 0; i < w; ++i) raw[c * w + i] = s[(f + i) * comps + c];
  } else {
    for (int64_t i = 0; i < w; ++i) raw[i] = s[(f + i) * comps + r.band];
  }
  if (h.row_transform) h.row_transform(h);
  return 0;
}

// Shared by both ways of opening. The size test is made on a 64-bit product, ahead of the callers'
// int product for row_bytes.
int common_open(img_handle& h, const char* path, int band) {
  h.file = std::fopen(path, "rb");
  if (!h.file) return -1;
  if (read_setup(h.file, band) < 0) return -1;
  const jfif_header& hd = g_read.header;
  h.type = IMG_JFIF;
  h.bits = hd.precision;
  h.value_bytes = hd.precision;
  h.rows = hd.height;
  h.cols = hd.width;
  h.bands = hd.components;
  h.byte_order = 0;
  h.file_size = 0;
  if (h.rows <= 0 || h.cols <= 0 || h.bands <= 0 || !img_size_ok(int64_t{h.cols} * h.bands, 4)) return -1;
  return 0;
}

// ---- writing --------------------------------------------------------------

int row_write(img_handle& h, int) {
  // The row number is ignored: libjpeg appends scanlines, so the caller must deliver rows in order
  // from the top.
  Writer& w = g_write;
  if (!w.active || !h.row32) return -1;
  const size_t n = static_cast<size_t>(h.cols);
  uint8_t* line = h.raw_row.data();
  if (w.mapped) {
    const auto& m = h.colormap;
    for (size_t i = 0; i < n; ++i) {
      // The low eight bits pick the colour, so 300 picks entry 44. An index past the end of a
      // colour list gives 0.
      const size_t k = static_cast<size_t>(h.row32[i] & 255);
      line[3 * i] = k < m.red.size() ? m.red[k] : 0;
      line[3 * i + 1] = k < m.green.size() ? m.green[k] : 0;
      line[3 * i + 2] = k < m.blue.size() ? m.blue[k] : 0;
    }
  } else if (w.cinfo.input_components == 1) {
    for (size_t i = 0; i < n; ++i) line[i] = static_cast<uint8_t>(h.row32[i]);
  } else {
    // Turns planes into interleaved pixels: with 100 columns, bytes 15, 16 and 17 come from
    // row32[5], row32[105] and row32[205]. Bands beyond the third are not used.
    for (size_t i = 0; i < n; ++i) {
      line[3 * i] = static_cast<uint8_t>(h.row32[i]);
      line[3 * i + 1] = static_cast<uint8_t>(h.row32[n + i]);
      line[3 * i + 2] = static_cast<uint8_t>(h.row32[2 * n + i]);
    }
  }
  JSAMPROW rows[1] = {line};
  // Set for this call, just before libjpeg is entered. A failure destroys the compressor, so
  // further rows are refused.
  if (setjmp(w.err.jump)) {
    jpeg_destroy_compress(&w.cinfo);
    w.active = false;
    return -1;
  }
  return jpeg_write_scanlines(&w.cinfo, rows, 1) == 1 ? 0 : -1;
}

// ---- driver operations ------------------------------------------------------

int op_open(img_handle& h, const char* path, int band, int mode, const char*, const char*) {
  // The driver reports an opened image as 1, while jfif_open returns 0 for it.
  return jfif_open(h, path, band, mode) < 0 ? -1 : 1;
}
int op_open_rgb(img_handle& h, const char* path, int r, int g, int b, int, const char* const*, const char* const*) {
  return jfif_open_rgb(h, path, r, g, b) < 0 ? -1 : 1;
}
int op_create(img_handle& h, const char* path, int, int, int) {
  // Opening for writing empties an existing file. The compressor is started later, by
  // op_header_write.
  h.file = std::fopen(path, "wb+");
  return h.file ? 0 : -1;
}
int op_header_build(int, int, int option, const double*, const img_size_desc& size, const img_colormap_desc* cmap,
                    img_header_desc& out) {
  jfif_header& j = out.as<jfif_header>();
  std::memset(&j, 0, sizeof j);
  j.height = size.rows;
  j.width = size.cols;
  j.components = size.bands;
  // Samples are written with 8 bits whatever depth was asked for.
  j.precision = 8;
  j.option = option;
  j.colours = cmap ? cmap->count : 0;
  return 0;
}
int op_header_write(img_handle& h, int, const img_header_desc& header, const img_colormap_desc* cmap) {
  return jfif_writer_start(h, header.as<jfif_header>(), cmap);
}
int op_header_get(int, img_header_desc& out) { return jfif_header_get(out.as<jfif_header>()); }
int op_close(img_handle& h) { return jfif_close(h); }

// The header of the last JFIF file queried by name. A file changed since
// (size or modification time) is read again rather than answered stale.
struct HeaderCache {
  // Empty until a first file has been read successfully.
  std::string name;
  struct stat st {};
  jfif_header header{};
} g_query_cache;

// Returns 1 from the cache and 0 after a fresh read; callers test for a negative value. The stat
// is taken before the file is read, so a change made in between leaves an older stamp and leads to
// another read next time.
int probe_path(const char* path, jfif_header& hd) {
  struct stat st {};
  if (!path || ::stat(path, &st) != 0) return -1;
  HeaderCache& c = g_query_cache;
  if (!c.name.empty() && c.name == path && c.st.st_size == st.st_size && c.st.st_mtim.tv_sec == st.st_mtim.tv_sec &&
      c.st.st_mtim.tv_nsec == st.st_mtim.tv_nsec) {
    hd = c.header;
    return 1;
  }
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return -1;
  const int r = jfif_probe(f, hd);
  std::fclose(f);
  // A failed probe is not remembered and leaves the previous entry in place.
  if (r >= 0) {
    c.name = path;
    c.st = st;
    c.header = hd;
  }
  return r;
}
int op_size(const char* path, int& rows, int& cols) {
  jfif_header hd;
  if (probe_path(path, hd) < 0) return -1;
  rows = hd.height;
  cols = hd.width;
  return 1;
}
int op_bands(const char* path, int& bands) {
  jfif_header hd;
  if (probe_path(path, hd) < 0) return -1;
  bands = hd.components;
  return 1;
}

}  // namespace

// Works with a decoder of its own, so an image being read through g_read is not disturbed. Just
// the header is read, from the stream's current position, and no pixels are decoded.
int jfif_probe(std::FILE* f, jfif_header& out) {
  struct Probe {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
  };
  static Probe p;  // outlives the jump
  p.cinfo.err = jpeg_std_error(&p.err.mgr);
  p.err.mgr.error_exit = error_exit;
  if (setjmp(p.err.jump)) {
    jpeg_destroy_decompress(&p.cinfo);
    return -1;
  }
  jpeg_create_decompress(&p.cinfo);
  jpeg_stdio_src(&p.cinfo, f);
  jpeg_read_header(&p.cinfo, TRUE);
  std::memset(&out, 0, sizeof out);
  out.width = static_cast<int32_t>(p.cinfo.image_width);
  out.height = static_cast<int32_t>(p.cinfo.image_height);
  out.components = p.cinfo.num_components;
  out.precision = p.cinfo.data_precision;
  out.option = 1;
  jpeg_destroy_decompress(&p.cinfo);
  return 0;
}

// Opens one band, or all when band and mode are both 0. The band can be checked only after
// common_open, which finds out how many there are.
int jfif_open(img_handle& h, const char* path, int band, int mode) {
  if (common_open(h, path, band) < 0) return -1;
  h.selected_band = band > 0 ? band - 1 : 0;
  if (band > h.bands || band < 0) {
    img_printf("Invalid band number, %s has %d band(s)\n", path, h.bands);
    return -1;
  }
  const bool all = band == 0 && mode == 0;
  // Band 0 in a display mode delivers the first band.
  if (!all && band == 0) g_read.band = 0;
  h.row_bytes = h.cols * h.bands;
  // The row buffer is rounded up to a multiple of 4 bytes: 301 becomes 304.
  if (!img_vector_alloc(h.raw_row, (int64_t{h.row_bytes} + 3) / 4 * 4)) return -1;
  h.row_transfer = row_read;
  h.row_transform = unpack_point;
  h.colormap.stretch_scale = 0;
  if (all) {
    h.colormap.count = 0;
  } else {
    // A grey ramp in which each value maps to itself: 8-bit samples give 256 entries, and deeper
    // ones are held to 256 as well.
    const int n = 1 << std::min(h.bits, 8);
    auto& m = h.colormap;
    if (!img_vector_alloc(m.red, n) || !img_vector_alloc(m.green, n) || !img_vector_alloc(m.blue, n)) return -1;
    for (int i = 0; i < n; ++i) m.red[i] = m.green[i] = m.blue[i] = static_cast<uint8_t>(i);
    m.count = n;
    m.first = 0;
    m.last = n - 1;
  }
  return 0;
}

int jfif_open_rgb(img_handle& h, const char* path, int red, int green, int blue) {
  // Opened with band 0 so that row_read lays out every component as a plane; unpack_rgb then picks
  // three of them by offset.
  if (common_open(h, path, 0) < 0) return -1;
  h.selected_band = 0;
  if (img_rgb_bands_check(h.bands, h.bits, "JFIF", path, red, green, blue) < 0) return -1;
  h.row_bytes = h.cols * h.bands;
  if (!img_vector_alloc(h.raw_row, (int64_t{h.row_bytes} + 3) / 4 * 4)) return -1;
  h.row_transfer = row_read;
  h.row_transform = unpack_rgb;
  h.red_offset = red - 1;
  h.green_offset = green - 1;
  h.blue_offset = blue - 1;
  h.colormap.count = 0;
  h.colormap.stretch_scale = 0;
  for (float& s : h.colormap.band_scale) s = 0;
  return 0;
}

int jfif_close(img_handle& h) {
  Reader& r = g_read;
  if (r.active) {
    // libjpeg raises a fatal error if decoding is finished before the last scanline was read, so a
    // partly read image is aborted instead. If either call fails, the jump lands here with 1 and
    // the decoder is still destroyed below.
    if (setjmp(r.err.jump) == 0) {
      if (r.cinfo.output_scanline < r.cinfo.output_height)
        jpeg_abort_decompress(&r.cinfo);
      else
        jpeg_finish_decompress(&r.cinfo);
    }
    jpeg_destroy_decompress(&r.cinfo);
    r.active = false;
    r.sample = nullptr;
  }
  // Closed after the decoder, which reads from this stream and may still do so while finishing.
  img_stream_close(h);
  return 0;
}

// Prepares the handle and the compressor; rows may follow once it returns 1. h.file must already
// have been opened by op_create.
int jfif_writer_start(img_handle& h, const jfif_header& header, const img_colormap_desc* cmap) {
  Writer& w = g_write;
  if (w.active) {
    jpeg_destroy_compress(&w.cinfo);
    w.active = false;
  }
  h.type = IMG_JFIF;
  h.rows = header.height;
  h.cols = header.width;
  h.bands = header.components;
  h.bits = header.precision;
  h.row_transfer = row_write;
  h.row_transform = nullptr;
  h.sample_low = 0;
  h.sample_high = 255;
  w.mapped = false;
  // JPEG has no palette, so a single band with a colour map is written as RGB. From here on the
  // handle says 3 bands, though row_write still takes one value per pixel.
  if (h.bands == 1 && cmap && cmap->count > 0) {
    if (img_colormap_set(h, *cmap) < 0) return -1;
    w.mapped = true;
    h.bands = 3;
  }
  if (h.rows <= 0 || h.cols <= 0 || h.bands <= 0 || !h.file || !img_size_ok(int64_t{h.cols} * std::max(h.bands, 3), 4))
    return -1;
  h.row_bytes = h.bands * h.cols;
  // At least three bytes per pixel, since row_write may interleave three colours.
  if (!img_vector_alloc(h.raw_row, int64_t{h.cols} * std::max(h.bands, 3))) return -1;
  w.cinfo.err = jpeg_std_error(&w.err.mgr);
  w.err.mgr.error_exit = error_exit;
  if (setjmp(w.err.jump)) {
    jpeg_destroy_compress(&w.cinfo);
    w.active = false;
    return -1;
  }
  jpeg_create_compress(&w.cinfo);
  w.active = true;
  jpeg_stdio_dest(&w.cinfo, h.file);
  w.cinfo.image_width = static_cast<JDIMENSION>(h.cols);
  w.cinfo.image_height = static_cast<JDIMENSION>(h.rows);
  // Three or more bands are written as RGB from the first three, fewer as grey from the first.
  // row_write chooses its layout by this input_components value.
  if (h.bands >= 3) {
    w.cinfo.input_components = 3;
    w.cinfo.in_color_space = JCS_RGB;
  } else {
    w.cinfo.input_components = 1;
    w.cinfo.in_color_space = JCS_GRAYSCALE;
  }
  // The defaults depend on the input colour space, so that has to be set first.
  jpeg_set_defaults(&w.cinfo);
  jpeg_start_compress(&w.cinfo, TRUE);
  return 1;
}

namespace {
// Finish the stream; -1 when libjpeg fails.
int finish_compress() {
  // The jump lands in this small function, so the locals of jfif_write_close are not put at risk
  // by it; that caller destroys the compressor whatever the result.
  if (setjmp(g_write.err.jump)) return -1;
  jpeg_finish_compress(&g_write.cinfo);
  return 0;
}
}  // namespace

int jfif_write_close(img_handle& h) {
  Writer& w = g_write;
  // An image whose rows did not all arrive is abandoned, not finished.
  const bool whole = !w.active || w.cinfo.next_scanline >= w.cinfo.image_height;
  if (w.active && !whole) jpeg_abort_compress(&w.cinfo);
  const int result = !whole ? -1 : w.active ? finish_compress() : 0;
  if (w.active) {
    jpeg_destroy_compress(&w.cinfo);
    w.active = false;
  }
  // Comes last because finishing flushes libjpeg's buffered output into this stream.
  img_stream_close(h);
  return result;
}

// Answers for the last image whose header was read through read_setup, open or closed, until
// header_forget clears the flag.
int jfif_header_get(jfif_header& out) {
  if (!g_read.valid) return -1;
  out = g_read.header;
  return 0;
}

const img_driver* jfif_driver() {
  // The table is built once, on the first call, and lives as long as the program, so callers may
  // keep the pointer.
  static const img_driver d = [] {
    img_driver x{};
    x.type = IMG_JFIF;
    x.name = "JFIF";
    x.open = op_open;
    x.open_rgb = op_open_rgb;
    x.create = op_create;
    x.header_build = op_header_build;
    x.header_write = op_header_write;
    x.header_get = op_header_get;
    // Withdraws the stored header without touching a decoder that is still running.
    x.header_forget = [] { g_read.valid = false; };
    x.close = op_close;
    x.close_rgb = op_close;
    x.write_close = jfif_write_close;
    x.size_get = op_size;
    x.band_count = op_bands;
    return x;
  }();
  return &d;
}
