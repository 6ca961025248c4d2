// TIFF writer: the output file and its one directory (compression and strip
// layout settled, georeference written as GeoTIFF model tags), the row
// writers of each compression with their packers, and the strip write.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "image/single_image.h"
#include "image/tiff/tiff.h"
#include "image/utilities.h"
#include "vkgridio/ccitt_rows.h"

namespace {

// Holds the one output file between calls. tiff_create fills tf, tiff_write_header fills desc and
// dir, and tiff_write_close lets go of them. StripWriter keeps plain pointers to these members, so
// they have to stay in place while rows are being written.
struct Writer {
  std::unique_ptr<tif_file> tf;
  tif_ifd* dir = nullptr;
  tiff_desc desc;
  // Set once tiff_write_header starts on a header. tiff_write_close leaves it set;
  // tiff_written_clear or the next tiff_create resets it.
  bool written = false;
};
Writer w;

// Progress of the strip being filled. The row writers add to it, strip_done tests it and
// finish_strip moves it on. It owns nothing: tf, dir and d point into Writer, so tiff_write_close
// resets this struct as well.
struct StripWriter {
  tif_file* tf = nullptr;
  tif_ifd* dir = nullptr;
  tiff_desc* d = nullptr;
  int bands = 1;
  // Index of the strip now being filled, counted from 0.
  int current = 0;
  // Bytes of the current strip gathered so far: in raw_row for the uncompressed and modified
  // Huffman writers, in work_row (still uncoded) for the Group 4 and LZW writers.
  int64_t buffered = 0;
  // Highest row accepted so far. Rows may repeat but not go back, because earlier strips have
  // already left the buffer.
  int last_row = 0;
  // Coded bytes of the current strip in raw_row, used by the PackBits writer in place of buffered.
  int64_t encoded = 0;
  tiff_packer packer = nullptr;
};
StripWriter sw;

// tiff_write_ifd spells the same text out again for tag 305, with its length as a literal 9, so a
// change here needs both of those changed too.
constexpr const char* kSoftware = "Qor/Tavo";

// A sample of `bits` bits at index `i` of a packed row (fields MSB first,
// wide samples in little-endian order, 24 bits high byte first).
void put_sample(uint8_t* out, int64_t i, int bits, uint32_t v) {
  switch (bits) {
    case 8: out[i] = static_cast<uint8_t>(v); break;
    case 16: out[2 * i] = static_cast<uint8_t>(v); out[2 * i + 1] = static_cast<uint8_t>(v >> 8); break;
    case 24:
      out[3 * i] = static_cast<uint8_t>(v >> 16);
      out[3 * i + 1] = static_cast<uint8_t>(v >> 8);
      out[3 * i + 2] = static_cast<uint8_t>(v);
      break;
    case 32: for (int k = 0; k < 4; ++k) out[4 * i + k] = static_cast<uint8_t>(v >> (8 * k)); break;
    // Fields narrower than a byte are ORed in bit by bit, so the caller must have zeroed the row.
    // With 2 bits, index 5 and value 2, the field starts at bit 10 and its one set bit becomes
    // 0x20 in byte 1.
    default: {
      const int64_t bit = i * bits;
      const uint32_t field = v & ((1u << bits) - 1);
      for (int k = 0; k < bits; ++k)
        if ((field >> (bits - 1 - k)) & 1) out[(bit + k) >> 3] |= static_cast<uint8_t>(0x80 >> ((bit + k) & 7));
    }
  }
}

// Narrow samples are ORed in by put_sample, hence the clearing first; wider ones overwrite their
// bytes whole. The cleared length rounds up: 10 one-bit samples take 2 bytes.
void pack_values(img_handle& h, uint8_t* out, int64_t n, int bits) {
  if (bits < 8) std::memset(out, 0, static_cast<size_t>((n * bits + 7) / 8));
  for (int64_t i = 0; i < n; ++i) put_sample(out, i, bits, static_cast<uint32_t>(h.row32[i]));
}

// Size of raw_row for the worst strip of each compression, so that incompressible rows still fit.
// The last strip can be shorter, never longer. PackBits adds a count byte for each 128 literals: a
// 300-byte row is given 300 + 2 + 2 = 304 bytes, the same bound tiff_wrow_packbits tests before it
// codes a row.
int64_t output_capacity(const tiff_desc& d, int64_t row_bytes) {
  const int64_t rows = std::min<int64_t>(d.ImageLength, d.RowsPerStrip);
  int64_t need = rows * row_bytes;
  switch (d.Compression) {
    case 2: need = rows * (ccitt_row_bound(static_cast<int>(d.ImageWidth)) + 1) + 16; break;
    case 4: need = rows * ccitt_row_bound(static_cast<int>(d.ImageWidth)) + 16; break;
    // LZW codes in TIFF are at most 12 bits, so even one code for each input byte stays within
    // twice the input; the 64 bytes leave room for the control codes.
    case 5: need = 2 * rows * row_bytes + 64; break;
    case 32773: need = rows * (row_bytes + row_bytes / 128 + 2); break;
  }
  return std::max<int64_t>(131072, need);
}

// True when row r completes the current strip. With 10 rows a strip and 25 rows, row 9 gives 1 > 0
// and ends strip 0, while row 24 ends the short strip 2 only through the last-row test.
bool strip_done(int r) {
  const tiff_desc& d = *sw.d;
  return sw.current < (r + 1) / static_cast<int>(d.RowsPerStrip) || r + 1 == static_cast<int>(d.ImageLength);
}

// Writes raw_row as the current strip, then empties both counters for the next one. The counters
// move only after a successful write, so a failure leaves the state as it was.
int finish_strip(img_handle& h, int r, int64_t bytes) {
  if (tiff_strip_write(h, sw.current, bytes) < 0) return -1;
  sw.buffered = 0;
  sw.encoded = 0;
  sw.current = (r + 1) / static_cast<int>(sw.d->RowsPerStrip);
  return 0;
}

// Shared precondition of the writers that take samples from row32: a strip set has been begun, the
// row exists and it does not lie before one already taken.
bool row_ok(const img_handle& h, int r) {
  return sw.d && h.row32 && r >= sw.last_row && r >= 0 && r < static_cast<int>(sw.d->ImageLength);
}

}  // namespace

// ---- create and header --------------------------------------------------------

int tiff_create(img_handle& h, const char* path, int append) {
  // Refused before anything is touched, so an output that is already open stays open.
  if (append != 0 || !path) return -1;
  // This close does not write the strip byte counts. An image that is to be kept must go through
  // tiff_write_close first.
  if (w.tf) tifClose(w.tf, 1);
  w = Writer{};
  std::FILE* f = std::fopen(path, "wb+");
  if (!f) return -1;
  w.tf = tifOpen(f, TIF_II, 42, 1);
  if (!w.tf) {
    // The stream is closed here only because tifOpen failed to take it over.
    std::fclose(f);
    return -1;
  }
  h.type = IMG_TIFF;
  return 0;
}

int tiff_header_build(int fill_defaults, int option, const double* world, const img_size_desc& size,
                      const img_colormap_desc* colormap, tiff_fields& d) {
  if (fill_defaults) d = tiff_fields{};
  d.ImageLength = static_cast<uint32_t>(std::max(0, size.rows));
  d.ImageWidth = static_cast<uint32_t>(std::max(0, size.cols));
  d.BitsPerSample = static_cast<uint32_t>(std::max(0, size.bits));
  d.SamplesPerPixel = static_cast<uint32_t>(std::max(1, size.bands));
  // Option 0 asks for no compression (code 1). Option 1 stores 0, which tiff_write_defaults later
  // replaces with a coding that suits the image. Larger options are TIFF compression codes, and a
  // negative one keeps the value already in d.
  if (option >= 0) d.Compression = option == 0 ? 1 : option == 1 ? 0 : static_cast<uint32_t>(option);
  const bool has_map = size.bands <= 1 && colormap && colormap->count > 0;
  // Room for entries from index 0 up to the last one used, in three colours: 200 colours starting
  // at index 1 give 3 * 201 = 603.
  d.ColorMapCount = has_map ? static_cast<uint32_t>(3 * (colormap->count + std::max(0, colormap->first))) : 0;
  d.SampleFormat = size.value_signed ? 2 : 1;
  d.NoDataGiven = size.nodata_declared ? 1 : 0;
  d.NoData = size.nodata;
  for (int i = 0; i < 6; ++i) d.world[i] = world ? world[i] : 0.0;
  if (fill_defaults) {
    const double res = world && world[0] != 0 ? 1.0 / world[0] : 0.0;
    d.XResolution = d.YResolution = res;
    d.ResolutionUnit = 2;
    // A 32-bit sample is handled apart because shifting a 32-bit 1 by 32 is undefined.
    d.MaxSampleValue = d.BitsPerSample >= 32 ? 0xFFFFFFFFu : (1u << d.BitsPerSample) - 1;
    // Palette for a colour map, RGB for several bands, black is zero for one band of more than one
    // bit, and white is zero for bilevel images.
    d.PhotometricInterpretation = has_map ? 3 : size.bands > 1 ? 2 : size.bits > 1 ? 1 : 0;
  }
  return 0;
}

// Settles the layout, and so must run before strips are counted or buffers sized. tiff_write_ifd
// calls it first, and tiff_write_header reads the descriptor back afterwards.
tiff_desc& tiff_write_defaults(tiff_desc& d) {
  d.NewSubfileType = 0;
  const bool bilevel = d.BitsPerSample == 1 && d.SamplesPerPixel == 1;
  // A compression without a row writer, including the 0 left by option 1, becomes modified Huffman
  // for bilevel images and PackBits for the rest. Code 2 on a bilevel image comes out unchanged.
  if (d.Compression != 1 && d.Compression != 4 && d.Compression != 5) d.Compression = bilevel ? 2 : 32773;
  // CCITT coding only carries one-bit, one-sample rows.
  if (d.Compression == 4 && !bilevel) d.Compression = 32773;
  d.Software = kSoftware;
  const uint64_t r = std::max<uint64_t>(1, (uint64_t{d.SamplesPerPixel} * d.ImageWidth * d.BitsPerSample + 7) / 8);
  // The fewest rows that reach 8192 bytes: rows of 100 bytes give 81 + 1 = 82 rows, while a row of
  // 20000 bytes gets a strip to itself.
  d.RowsPerStrip = static_cast<uint32_t>(8191 / r + 1);
  // Group 4 codes each row against the one above and starts afresh in every strip, so very short
  // strips would compress badly.
  if (d.Compression == 4) d.RowsPerStrip = std::max<uint32_t>(d.RowsPerStrip, 32);
  d.PlanarConfiguration = 1;
  // No packer exists for these depths, so their samples are stored in whole bytes. The handle
  // takes over the new depth in tiff_write_header.
  if (d.BitsPerSample == 3 || d.BitsPerSample == 5 || d.BitsPerSample == 6 || d.BitsPerSample == 7) d.BitsPerSample = 8;
  return d;
}

tif_ifd* tiff_write_ifd(tif_file* tf, tiff_desc& d) {
  tiff_write_defaults(d);
  tif_ifd* dir = tifNewIFD(tf, 20);
  if (!dir || d.ImageLength == 0 || d.RowsPerStrip == 0) return nullptr;
  // Rounds up: 25 rows at 10 a strip make 3 strips. ImageLength 0 was refused above, as the
  // subtraction would wrap around.
  const uint32_t n = (d.ImageLength - 1) / d.RowsPerStrip + 1;
  try {
    d.StripByteCounts.assign(n, 0);
    d.StripOffsets.assign(n, 0);
  } catch (const std::bad_alloc&) {
    img_printf("Unable to allocate memory");
    return nullptr;
  }
  // The offsets go into the directory as zeros for now. The byte counts are left out until
  // tiff_write_strip_counts, since they are known only after the strips are coded.
  d.StripOffsetsCount = d.StripByteCountsCount = n;
  auto set = [&](int tag, int type, uint32_t v) { return tifSetTag(tf, dir, tag, type, 1, v) == 1; };
  auto list = [&](int tag, int type, uint32_t count, const void* data) {
    return tifSetTag(tf, dir, tag, type, count, 0) == 1 &&
           tifWriteTag(tf, dir, tag, type, -1, data, count, TIF_LIST) == static_cast<int>(count);
  };
  // Three decimals over a denominator of 1000, so 72.5 becomes 72500/1000; negative values become
  // 0.
  auto rational = [](double v) {
    const double t = std::trunc(v * 1000);
    return std::array<uint32_t, 2>{static_cast<uint32_t>(std::clamp(t, 0.0, 4294967295.0)), 1000};
  };
  const auto xr = rational(d.XResolution), yr = rational(d.YResolution);
  std::vector<uint16_t> bits(std::max<uint32_t>(1, d.SamplesPerPixel), static_cast<uint16_t>(d.BitsPerSample));
  const char software[9] = {'Q', 'o', 'r', '/', 'T', 'a', 'v', 'o', '\0'};
  bool ok = set(254, TIF_LONG, 0) && set(256, TIF_LONG, d.ImageWidth) && set(257, TIF_LONG, d.ImageLength) &&
            set(278, TIF_LONG, d.RowsPerStrip) && list(273, TIF_LONG, n, d.StripOffsets.data()) &&
            list(282, TIF_RATIONAL, 1, xr.data()) && list(283, TIF_RATIONAL, 1, yr.data()) &&
            set(296, TIF_SHORT, d.ResolutionUnit) && set(277, TIF_SHORT, d.SamplesPerPixel);
  // TIFF wants one BitsPerSample value for each sample, so several bands need a list while a
  // single value fits in the tag itself. SampleFormat below follows the same pattern.
  ok = ok && (d.SamplesPerPixel >= 2 ? list(258, TIF_SHORT, d.SamplesPerPixel, bits.data())
                                      : set(258, TIF_SHORT, d.BitsPerSample));
  ok = ok && set(259, TIF_SHORT, d.Compression) && set(262, TIF_SHORT, d.PhotometricInterpretation) &&
       list(305, TIF_ASCII, 9, software);
  if (ok && d.SampleFormat == 2) {
    const std::vector<uint16_t> formats(std::max<uint32_t>(1, d.SamplesPerPixel), 2);
    ok = d.SamplesPerPixel >= 2 ? list(339, TIF_SHORT, d.SamplesPerPixel, formats.data()) : set(339, TIF_SHORT, 2);
  }
  if (ok && d.ColorMapCount != 0) ok = list(320, TIF_SHORT, d.ColorMapCount, d.ColorMap.data());
  if (ok && d.NoDataGiven) {
    char text[40];
    // Only NaN differs from itself. It is spelled out because the text printf gives for NaN varies
    // between platforms; 17 digits bring any other double back exactly.
    if (d.NoData != d.NoData)
      std::snprintf(text, sizeof text, "nan");
    else
      std::snprintf(text, sizeof text, "%.17g", d.NoData);
    ok = list(42113, TIF_ASCII, static_cast<uint32_t>(std::strlen(text) + 1), text);
  }
  // A resolution of 0, which tiff_header_build gives by default when there is no world
  // transformation, means there is no georeference to write.
  if (ok && d.XResolution != 0 && d.YResolution != 0) {
    const double A = d.world[0], D = d.world[1], B = d.world[2], E = d.world[3], C = d.world[4], F = d.world[5];
    // The world transformation places the centre of the first cell; GeoTIFF
    // readers take raster (0, 0) as the cell's corner (PixelIsArea, the
    // default without a GeoKey directory), so the corner is written.
    if (std::fabs(D) >= 0.01 || std::fabs(B) >= 0.01) {
      const double m[16] = {A, B, 0, C - A / 2 - B / 2, D, E, 0, F - D / 2 - E / 2, 0, 0, 0, 0, 0, 0, 0, 1};
      ok = list(34264, TIF_DOUBLE, 16, m);
    } else {
      // Half a cell back from the centre: with A = 10 and C = 105 the corner lies at x = 100, and
      // with E = -10 and F = 995 at y = 1000. The scale is given as positive sizes, since in this
      // form y decreases down the rows by convention.
      const double tie[6] = {0, 0, 0, C - A / 2, F - E / 2, 0};
      const double scale[3] = {std::fabs(A), std::fabs(E), 0};
      ok = list(33922, TIF_DOUBLE, 6, tie) && list(33550, TIF_DOUBLE, 3, scale);
    }
  }
  return ok ? dir : nullptr;
}

int tiff_write_header(img_handle& h, const tiff_fields& fields, const img_colormap_desc* cmap) {
  if (!w.tf) return -1;
  if (cmap) {
    h.colormap = *cmap;
  } else {
    h.colormap.count = 0;
  }
  tiff_packer bands_packer = tiff_pack_bands;
  w.desc = tiff_desc{};
  static_cast<tiff_fields&>(w.desc) = fields;
  const img_handle* in = img_read_handle();
  // Such input brings each pixel as one packed cell in row32, so the output becomes three 8-bit
  // samples and tiff_pack_rgb splits the cells. A colour map would have no meaning for it.
  if (in && in->type == IMG_SUNRASTER && in->bits >= 24) {
    w.desc.SamplesPerPixel = 3;
    w.desc.BitsPerSample = 8;
    w.desc.ColorMapCount = 0;
    bands_packer = tiff_pack_rgb;
  }
  w.written = true;
  tiff_desc& d = w.desc;
  const uint32_t n = d.ColorMapCount / 3;
  if (n > 0) {
    // TIFF stores all reds, then all greens, then all blues. Entries that the colour map does not
    // supply stay 0.
    d.ColorMap.assign(static_cast<size_t>(n) * 3, 0);
    const img_colormap_desc& m = h.colormap;
    for (int i = 0; i < m.count; ++i) {
      const int64_t k = int64_t{m.first} + i;
      if (k < 0 || k >= n) continue;
      const size_t j = static_cast<size_t>(i);
      const auto at = static_cast<size_t>(k);
      // Widens 8-bit intensities to the 16 bits TIFF uses, so 255 becomes 65280.
      d.ColorMap[at] = static_cast<uint16_t>((j < m.red.size() ? m.red[j] : 0) * 256);
      d.ColorMap[n + at] = static_cast<uint16_t>((j < m.green.size() ? m.green[j] : 0) * 256);
      d.ColorMap[2 * n + at] = static_cast<uint16_t>((j < m.blue.size() ? m.blue[j] : 0) * 256);
    }
    d.ColorMapCount = n * 3;
  }
  w.dir = tiff_write_ifd(w.tf.get(), d);
  if (!w.dir) return -1;
  // Computed only now because tiff_write_ifd may have changed the sample depth; the handle fields
  // and buffer sizes below rely on the settled values.
  const int64_t row_bytes = (int64_t{d.SamplesPerPixel} * d.BitsPerSample * d.ImageWidth + 7) / 8;
  if (!img_size_ok(row_bytes, 1) || !img_size_ok(int64_t{d.ImageWidth} * d.SamplesPerPixel, 4)) return -1;
  h.type = IMG_TIFF;
  h.bits = static_cast<int32_t>(d.BitsPerSample);
  h.rows = static_cast<int32_t>(d.ImageLength);
  h.cols = static_cast<int32_t>(d.ImageWidth);
  h.bands = static_cast<int32_t>(d.SamplesPerPixel);
  h.row_bytes = static_cast<int32_t>(row_bytes);
  h.selected_band = 0;
  if (!img_vector_alloc(h.raw_row, output_capacity(d, row_bytes))) return -1;
  // These codings need packed rows as input and stage them in work_row. Uncompressed rows are
  // packed straight into raw_row, and modified Huffman codes straight from row32.
  const bool staged = d.Compression == 4 || d.Compression == 5 || d.Compression == 32773;
  if (staged && !img_vector_alloc(h.work_row, row_bytes * std::min<int64_t>(d.ImageLength, d.RowsPerStrip))) return -1;
  switch (d.Compression) {
    case 1: h.row_transfer = tiff_wrow_none; break;
    case 4: h.row_transfer = tiff_wrow_g4; break;
    case 5: h.row_transfer = tiff_wrow_lzw; break;
    default: h.row_transfer = d.BitsPerSample == 1 && d.Compression == 2 ? tiff_wrow_g3 : tiff_wrow_packbits; break;
  }
  tiff_packer packer = nullptr;
  switch (d.BitsPerSample) {
    case 1: packer = tiff_pack1; break;
    case 2: packer = tiff_pack2; break;
    case 4: packer = tiff_pack4; break;
    case 8: packer = tiff_pack8; break;
    case 16: packer = tiff_pack16; break;
    case 24: packer = tiff_pack24; break;
    case 32: packer = tiff_pack32; break;
    default:
      img_printf("BitsPerSample = %d is unsupported\n", static_cast<int>(d.BitsPerSample));
      return -1;
  }
  // The packers chosen above handle one sample a pixel; several samples need interleaving,
  // whatever their depth.
  if (d.SamplesPerPixel >= 2) packer = bands_packer;
  tiff_strips_write_begin(w.tf.get(), w.dir, &w.desc, static_cast<int>(d.SamplesPerPixel));
  // Has to follow tiff_strips_write_begin, which resets StripWriter and the packer with it.
  tiff_set_packer(packer);
  return 0;
}

// Runs at close, when every count is final. A single count is stored in the tag itself, several go
// in as a list.
int tiff_write_strip_counts() {
  if (!w.tf || !w.dir) return -1;
  const tiff_desc& d = w.desc;
  const uint32_t n = static_cast<uint32_t>(d.StripByteCounts.size());
  if (n == 0) return -1;
  if (n == 1) return tifSetTag(w.tf.get(), w.dir, 279, TIF_LONG, 1, d.StripByteCounts[0]) ? 0 : -1;
  if (!tifSetTag(w.tf.get(), w.dir, 279, TIF_LONG, n, 0)) return -1;
  return tifWriteTag(w.tf.get(), w.dir, 279, TIF_LONG, -1, d.StripByteCounts.data(), n, TIF_LIST) == static_cast<int>(n)
             ? 0
             : -1;
}

// Rows reach the file only when strip_done holds, so the last image row must have been written
// before this call. With no file open it returns 0. A failure does not stop the remaining cleanup.
int tiff_write_close() {
  int result = 0;
  if (w.tf) {
    // The directory is written and the stream flushed here: a write that
    // fails now (a full disk, the file-size limit) fails the image.
    if (tiff_write_strip_counts() < 0) result = -1;
    if (!tifClose(w.tf, 1)) result = -1;
    tiff_desc_free(w.desc);
  }
  w.tf.reset();
  w.dir = nullptr;
  sw = StripWriter{};
  return result;
}

int tiff_runs_write_possible(img_handle& h) {
  return w.written && h.type == IMG_TIFF && h.bits == 1 && h.bands == 1 && w.desc.Compression == 2 ? 1 : 0;
}

// Call it after tiff_write_header, which sets the packer again. The run writer codes runs directly
// and needs no packer. Success is 1 here, not 0.
int tiff_runs_write_enable(img_handle& h) {
  if (!tiff_runs_write_possible(h)) return -1;
  h.row_transfer_runs = tiff_wruns_g3;
  sw.packer = nullptr;
  return 1;
}

void tiff_written_clear() { w.written = false; }

// ---- strip writing ---------------------------------------------------------------

int tiff_strips_write_begin(tif_file* tf, tif_ifd* dir, tiff_desc* d, int bands) {
  sw = StripWriter{};
  sw.tf = tf;
  sw.dir = dir;
  sw.d = d;
  sw.bands = bands;
  return 0;
}

void tiff_set_packer(tiff_packer p) { sw.packer = p; }

int64_t tiff_strip_write(img_handle& h, int s, int64_t k) {
  tiff_desc& d = *sw.d;
  if (s < 0 || s >= static_cast<int>(d.StripByteCounts.size()) || k < 0 || k > static_cast<int64_t>(h.raw_row.size()))
    return -1;
  d.StripByteCounts[static_cast<size_t>(s)] = static_cast<uint32_t>(k);
  const int mode = d.StripByteCounts.size() == 1 ? TIF_RAW : TIF_RAW_LIST;
  const int got = tifWriteTag(sw.tf, sw.dir, 273, TIF_LONG, s, h.raw_row.data(), static_cast<uint32_t>(k), mode);
  return got == k ? k : -1;
}

int tiff_wrow_none(img_handle& h, int r) {
  if (!row_ok(h, r) || !sw.packer || sw.buffered + h.row_bytes > static_cast<int64_t>(h.raw_row.size())) return -1;
  sw.packer(h, h.raw_row.data() + sw.buffered);
  sw.buffered += h.row_bytes;
  sw.last_row = r;
  return strip_done(r) ? finish_strip(h, r, sw.buffered) : 0;
}

namespace {
// A modified Huffman strip ends with one 0 byte: some readers otherwise
// misread the last row of a strip of several rows.
int finish_mh(img_handle& h, int r) {
  // The index is in range because both modified Huffman writers ask for one byte beyond the row
  // bound before they code a row.
  h.raw_row[static_cast<size_t>(sw.buffered)] = 0;
  return finish_strip(h, r, sw.buffered + 1);
}
}  // namespace

int tiff_wrow_g3(img_handle& h, int r) {
  if (!row_ok(h, r)) return -1;
  // Tested against the worst case before coding, since the coded length is known only afterwards.
  const int64_t bound = ccitt_row_bound(h.cols);
  if (sw.buffered + bound + 1 > static_cast<int64_t>(h.raw_row.size())) return -1;
  const int k = G1DSave(h.row32, h.raw_row.data() + sw.buffered, h.cols);
  if (k < 0) return -1;
  sw.buffered += k;
  sw.last_row = r;
  return strip_done(r) ? finish_mh(h, r) : 0;
}

int tiff_wruns_g3(img_handle& h, int r, int& count, uint16_t* lengths, uint8_t* values) {
  if (!sw.d || r < sw.last_row || r < 0 || r >= static_cast<int>(sw.d->ImageLength) || count <= 0) return -1;
  int64_t width = 0;
  // Summed in 64 bits, so many 16-bit lengths cannot overflow. A row wider than 65535 columns
  // needs more than one run.
  for (int i = 0; i < count; ++i) width += lengths[i];
  // The runs must cover the row exactly.
  if (width != h.cols) return -1;
  const int64_t bound = ccitt_row_bound(h.cols);
  if (sw.buffered + bound + 1 > static_cast<int64_t>(h.raw_row.size())) return -1;
  const int k = G1DSaveRuns8(count, lengths, values, h.raw_row.data() + sw.buffered);
  if (k < 0) return -1;
  sw.buffered += k;
  sw.last_row = r;
  return strip_done(r) ? finish_mh(h, r) : 0;
}

namespace {
// Pack the row into the raw strip buffer after the rows buffered.
bool stage(img_handle& h) {
  if (!sw.packer || sw.buffered + h.row_bytes > static_cast<int64_t>(h.work_row.size())) return false;
  sw.packer(h, h.work_row.data() + sw.buffered);
  sw.buffered += h.row_bytes;
  return true;
}
}  // namespace

int tiff_wrow_g4(img_handle& h, int r) {
  if (!row_ok(h, r) || !stage(h)) return -1;
  sw.last_row = r;
  if (!strip_done(r)) return 0;
  // The whole strip is coded at once because each row refers to the one before it. The row count
  // comes from the bytes staged, as the last strip may hold fewer rows than RowsPerStrip.
  const int k = G2DSave(h.work_row.data(), h.raw_row.data(), h.cols, static_cast<int>(sw.buffered / h.row_bytes));
  if (k < 0) return -1;
  return finish_strip(h, r, k);
}

int tiff_wrow_lzw(img_handle& h, int r) {
  if (!row_ok(h, r) || !stage(h)) return -1;
  sw.last_row = r;
  if (!strip_done(r)) return 0;
  // Codes the strip as one stream, matching the reader, which decodes each strip on its own. A
  // negative result is turned down by tiff_strip_write.
  const int64_t k = img_lzw_encode(h.work_row.data(), h.raw_row.data(), sw.buffered);
  return finish_strip(h, r, k);
}

// Codes row by row, as TIFF requires that PackBits runs do not cross rows. work_row therefore
// holds just the current row, and the coded rows collect in raw_row.
int tiff_wrow_packbits(img_handle& h, int r) {
  if (!row_ok(h, r) || !sw.packer || h.work_row.size() < static_cast<size_t>(h.row_bytes)) return -1;
  if (sw.encoded + h.row_bytes + h.row_bytes / 128 + 2 > static_cast<int64_t>(h.raw_row.size())) return -1;
  sw.packer(h, h.work_row.data());
  sw.encoded += packbits_encode(h.work_row.data(), h.raw_row.data() + sw.encoded, h.row_bytes);
  sw.last_row = r;
  return strip_done(r) ? finish_strip(h, r, sw.encoded) : 0;
}

// ---- packers ------------------------------------------------------------------------

void tiff_pack1(img_handle& h, uint8_t* out) { pack_values(h, out, h.cols, 1); }
// tiff_write_header picks this and the other single-depth packers only for one-sample images,
// where the band factor is 1.
void tiff_pack2(img_handle& h, uint8_t* out) { pack_values(h, out, int64_t{h.cols} * std::max(1, h.bands), 2); }
void tiff_pack4(img_handle& h, uint8_t* out) { pack_values(h, out, int64_t{h.cols} * std::max(1, h.bands), 4); }
void tiff_pack8(img_handle& h, uint8_t* out) { pack_values(h, out, h.cols, 8); }
void tiff_pack16(img_handle& h, uint8_t* out) { pack_values(h, out, h.cols, 16); }
void tiff_pack24(img_handle& h, uint8_t* out) { pack_values(h, out, h.cols, 24); }
void tiff_pack32(img_handle& h, uint8_t* out) { pack_values(h, out, h.cols, 32); }

// Turns rows stored band after band into interleaved pixels: with 100 columns and 3 bands, band 1
// of column 5 is read from cell 105 and written as sample 16.
void tiff_pack_bands(img_handle& h, uint8_t* out) {
  const int spp = std::max(1, h.bands);
  const int64_t w = h.cols;
  if (h.bits < 8) std::memset(out, 0, static_cast<size_t>(h.row_bytes));
  for (int64_t i = 0; i < w; ++i)
    for (int k = 0; k < spp; ++k)
      put_sample(out, spp * i + k, h.bits, static_cast<uint32_t>(h.row32[k * w + i]));
}

// Splits each cell from its low byte up: 0x332211 becomes the bytes 0x11, 0x22, 0x33. The top byte
// of the cell is dropped.
void tiff_pack_rgb(img_handle& h, uint8_t* out) {
  for (int64_t i = 0; i < h.cols; ++i) {
    const uint32_t v = static_cast<uint32_t>(h.row32[i]);
    out[3 * i] = static_cast<uint8_t>(v);
    out[3 * i + 1] = static_cast<uint8_t>(v >> 8);
    out[3 * i + 2] = static_cast<uint8_t>(v >> 16);
  }
}
