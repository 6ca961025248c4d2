// BMP images: uncompressed bitmaps of 1, 4, 8 and 24 bits read as one band,
// all bands or an RGB composite; written with a palette (1, 4, 8 bits) or as
// 24 bits. Rows are stored from the bottom of the image upward.
#include "image/bmp/bmp.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "image/descriptions.h"
#include "image/drivers.h"
#include "image/georef.h"
#include "image/utilities.h"

namespace {

// Reads and writes BMP rows behind the driver table that bmp_driver returns. An open parses the
// header, loads any palette and sets two hooks on the handle: row_read fetches the window's bytes
// into raw_row, and the transform picked for the depth and band turns them into 8-bit samples.
// Header, row direction and window live in g_read, one record shared by the handles and refilled
// by the next open, so window_prepare has to run after an open and before the first row. For
// writing, bmp_writer_start puts out header and palette, then row_write packs row32 and appends
// it.
struct Reader {
  bmp_header header{};
  bool valid = false;
  int64_t data_offset = 0;
  bool top_down = false;  // a negative height: rows stored from the top
  int64_t window_bytes = 0;
  int64_t window_start = 0;
} g_read;

// Values are put together byte by byte, so neither the host's byte order nor the alignment of p
// matters.
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Each byte is widened to uint32_t before the shift; as a promoted int, a top byte of 128 or more
// shifted by 24 would reach the sign bit.
uint32_t le32(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }
void put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// OS/2 bitmaps carry a 12-byte header and palette entries of three bytes.
constexpr uint32_t kCoreHeaderSize = 12;

// A palette of three-byte entries (blue, green, red) as the words of the
// four-byte form; entries beyond the end of the file stay 0.
void core_palette_read(std::FILE* f, long offset, int count, uint32_t* buffer) {
  std::vector<uint8_t> b(static_cast<size_t>(count) * 3, 0);
  if (std::fseek(f, offset, SEEK_SET) == 0) {
    const size_t got = std::fread(b.data(), 1, b.size(), f);
    (void)got;
  }
  // The first byte lands in the low bits: the bytes 10, 20, 30 (hex) become 0x302010, so both
  // palette readers give blue in bits 0-7, green in 8-15 and red in 16-23.
  for (size_t i = 0; i < static_cast<size_t>(count); ++i)
    buffer[i] = uint32_t{b[3 * i]} | uint32_t{b[3 * i + 1]} << 8 | uint32_t{b[3 * i + 2]} << 16;
}

// Rounds the bits up to whole bytes, then the bytes up to a multiple of 4, as BMP rows are padded.
// A 1-bit row of 33 pixels takes 5 bytes and is stored in 8; a 24-bit row of 5 pixels takes 15 and
// is stored in 16.
int64_t row_bytes_of(int64_t bits_total_per_pixel, int64_t width) {
  return ((bits_total_per_pixel * width + 7) / 8 + 3) & ~int64_t{3};
}

// ---- unpackers: the window's pixels into the 8-bit row(s) ----------------

uint8_t* own8(img_handle& h, size_t n) {
  // The buffer grows but does not shrink, so later rows of the same or a smaller width reuse it
  // without allocating.
  if (h.own_row8.size() < n) h.own_row8.resize(n);
  h.row8 = h.own_row8.data();
  return h.row8;
}
void unpack1(img_handle& h) {
  uint8_t* out = own8(h, static_cast<size_t>(h.win_cols));
  const int f = h.win_first_col;
  for (int i = 0; i < h.win_cols; ++i) {
    const int p = f + i;
    // raw_row starts at the window's first byte, not the row's, hence the subtraction of f / 8.
    // The leftmost pixel is the top bit: with f = 10, pixel 10 is in byte 0 of the buffer, shifted
    // right by 5.
    out[i] = (h.raw_row[static_cast<size_t>(p / 8 - f / 8)] >> (7 - p % 8)) & 1;
  }
}
void unpack4(img_handle& h) {
  uint8_t* out = own8(h, static_cast<size_t>(h.win_cols));
  const int f = h.win_first_col;
  for (int i = 0; i < h.win_cols; ++i) {
    const int p = f + i;
    const uint8_t b = h.raw_row[static_cast<size_t>(p / 2 - f / 2)];
    // The even column of the full row sits in the high half of the byte. The test uses p and not
    // i, since a window may start on an odd column.
    out[i] = p % 2 == 0 ? (b >> 4) : (b & 15);
  }
}
// No copy is made: row8 points into raw_row, so the samples last only until the next row is read.
void unpack8(img_handle& h) { h.row8 = h.raw_row.data(); }
void split24(img_handle& h) {
  const size_t w = static_cast<size_t>(h.win_cols);
  // The result is three planes one after another, red, green, blue, each win_cols long. File
  // pixels are blue, green, red, which is why byte 2 goes to the first plane.
  uint8_t* out = own8(h, 3 * std::max<size_t>(w, static_cast<size_t>(h.cols)));
  for (size_t i = 0; i < w; ++i) {
    out[i] = h.raw_row[3 * i + 2];
    out[w + i] = h.raw_row[3 * i + 1];
    out[2 * w + i] = h.raw_row[3 * i];
  }
}
void pick24(img_handle& h) {
  uint8_t* out = own8(h, static_cast<size_t>(h.win_cols));
  // selected_band is a byte offset within the pixel here (2 red, 1 green, 0 blue), not a band
  // number; bmp_open has already converted it.
  for (int i = 0; i < h.win_cols; ++i) out[i] = h.raw_row[3 * static_cast<size_t>(i) + h.selected_band];
}
void pick_rgb(img_handle& h) {
  const int offsets[3] = {h.red_offset, h.green_offset, h.blue_offset};
  for (int c = 0; c < 3; ++c) {
    // Each plane is sized for the full width, so a later, wider window within the row needs no new
    // allocation.
    if (h.own_rgb8[c].size() < static_cast<size_t>(h.cols)) h.own_rgb8[c].resize(static_cast<size_t>(h.cols));
    for (int i = 0; i < h.win_cols; ++i) h.own_rgb8[c][i] = h.raw_row[3 * static_cast<size_t>(i) + offsets[c]];
    h.rgb8[c] = h.own_rgb8[c].data();
  }
}

int row_read(img_handle& h, int row) {
  // The window size is checked against the buffer here because it comes from g_read and not from
  // the handle; fread below would otherwise write past raw_row.
  if (!h.file || row < 0 || row >= h.rows || g_read.window_bytes > static_cast<int64_t>(h.raw_row.size())) return -1;
  // Callers count rows from the top. In a bottom-up file of 100 rows, row 0 is file row 99; a
  // top-down file needs no turning.
  const int64_t file_row = g_read.top_down ? row : int64_t{h.rows} - 1 - row;
  // Only the window's bytes are fetched: the seek goes to the row's start plus the window's first
  // byte, while the step between rows stays the full padded row_bytes.
  if (img_seek(h.file, g_read.data_offset + file_row * h.row_bytes + g_read.window_start, SEEK_SET) != 0) return -1;
  const size_t n = static_cast<size_t>(g_read.window_bytes);
  // A file that ends inside the row is refused rather than padded.
  if (std::fread(h.raw_row.data(), 1, n, h.file) != n) return -1;
  if (h.row_transform) h.row_transform(h);
  return 0;
}

void window_prepare(img_handle& h) {
  const int64_t f = h.win_first_col, w = h.win_cols;
  if (h.bits == 8 && h.bands == 3) {
    g_read.window_bytes = 3 * w;
    g_read.window_start = 3 * f;
  } else if (h.bits == 8) {
    g_read.window_bytes = w;
    g_read.window_start = f;
  } else if (h.bits == 4) {
    g_read.window_start = f / 2;
    // Last byte minus first byte plus one, since a window can begin and end in mid-byte. Columns 3
    // to 6 lie in bytes 1 to 3, so 4 pixels need 3 bytes, not 2.
    g_read.window_bytes = (f + w - 1) / 2 - f / 2 + 1;
  } else {
    g_read.window_start = f / 8;
    // The same count with 8 pixels to the byte: columns 10 to 19 start at byte 1 and take 2 bytes.
    g_read.window_bytes = (f + w - 1) / 8 - f / 8 + 1;
  }
}

// Opening steps shared by the one-band and composite opens.
int open_common(img_handle& h, const char* path) {
  h.file = std::fopen(path, "rb");
  if (!h.file) return -1;
  bmp_header& r = g_read.header;
  bmp_header_read(h.file, IMG_LITTLE_ENDIAN, r);
  g_read.valid = true;
  // bmp_header_read reports no errors of its own, so an empty or foreign file is caught here by
  // its missing signature, "BM" read as a little-endian word.
  if (r.type != 0x4D42) return -1;
  h.type = IMG_BMP;
  std::fseek(h.file, 0, SEEK_END);
  // file_size is a 32-bit field, so the length of a larger file is capped at the highest int32_t
  // value.
  h.file_size = static_cast<int32_t>(std::min<long>(std::ftell(h.file), 0x7FFFFFFF));
  h.byte_order = IMG_LITTLE_ENDIAN;
  h.bits = r.bits;
  h.value_bytes = r.bits;
  // A negative height stores the rows from the top.
  g_read.top_down = r.height < 0;
  // INT32_MIN has no positive counterpart in 32 bits, so it has to be turned away before the
  // height is negated below.
  if (r.height == INT32_MIN || r.width <= 0 || r.height == 0) return -1;
  h.rows = r.height < 0 ? -r.height : r.height;
  h.cols = r.width;
  h.bands = r.bands;
  return 1;
}

// Row bytes and the raw row buffer, once the rows the header declares are
// known to lie inside the file.
int alloc_raw(img_handle& h, const char* path) {
  // bits is per band, so the product restores the bits per stored pixel: 8 * 3 = 24 for a colour
  // file.
  const int64_t rb = row_bytes_of(int64_t{h.bits} * h.bands, h.cols);
  if (!img_size_ok(rb, 2) || !img_size_ok(int64_t{h.cols} * h.bands, 4)) return -1;
  // Pixels start behind the bitmap header; an offset inside it would read
  // header bytes as pixels.
  if (int64_t{g_read.header.data_offset} < 14 + int64_t{g_read.header.header_size}) {
    img_printf("BMP file %s has its image data inside its header\n", path);
    return -1;
  }
  if (!img_data_fits(h.file, g_read.header.data_offset, h.rows, rb)) {
    img_printf("BMP file %s ends before its image data\n", path);
    return -1;
  }
  h.row_bytes = static_cast<int32_t>(rb);
  return img_vector_alloc(h.raw_row, (rb + 3) / 4 * 4) ? 1 : -1;
}

// ---- writing --------------------------------------------------------------

void pack8(img_handle& h) {
  // The cast keeps the low 8 bits of the value; nothing is clamped, so 256 is stored as 0.
  for (int i = 0; i < h.cols; ++i) h.raw_row[i] = static_cast<uint8_t>(h.row32[i]);
}
void pack4(img_handle& h) {
  for (int i = 0; i < h.cols; i += 2) {
    const int hi = h.row32[i] & 15;
    // With an odd number of columns the last byte has no second pixel and its low half is 0.
    // Values are masked to 4 bits: 3 and 10 pack to 3 * 16 + 10 = 58.
    const int lo = i + 1 < h.cols ? h.row32[i + 1] & 15 : 0;
    h.raw_row[static_cast<size_t>(i / 2)] = static_cast<uint8_t>(hi * 16 + lo);
  }
}
void pack1(img_handle& h) {
  // The loop below only sets bits, so without this clearing the ones of the previous row would
  // remain. It covers row_bytes, which makes the padding 0 too.
  std::fill(h.raw_row.begin(), h.raw_row.begin() + h.row_bytes, 0);
  for (int i = 0; i < h.cols; ++i)
    if (h.row32[i] & 1) h.raw_row[static_cast<size_t>(i / 8)] |= static_cast<uint8_t>(0x80 >> (i % 8));
}
void pack24(img_handle& h) {
  const size_t n = static_cast<size_t>(h.cols);
  for (size_t i = 0; i < n; ++i) {
    // row32 holds three planes of h.cols values, red, green, blue, and the file wants blue first,
    // so the third plane supplies byte 0.
    h.raw_row[3 * i] = static_cast<uint8_t>(h.row32[2 * n + i]);
    h.raw_row[3 * i + 1] = static_cast<uint8_t>(h.row32[n + i]);
    h.raw_row[3 * i + 2] = static_cast<uint8_t>(h.row32[i]);
  }
}

// The row number is ignored and nothing is sought: rows land in the order of the calls. As
// bmp_writer_start accepts only positive heights, the bottom row of the image must be written
// first.
int row_write(img_handle& h, int) {
  if (!h.file || !h.row32) return -1;
  h.row_transform(h);
  const size_t n = static_cast<size_t>(h.row_bytes);
  return std::fwrite(h.raw_row.data(), 1, n, h.file) == n ? 0 : -1;
}

// ---- driver operations ------------------------------------------------------

int op_open(img_handle& h, const char* path, int band, int mode, const char*, const char*) {
  return bmp_open(h, path, band, mode) < 0 ? -1 : 1;
}
int op_open_rgb(img_handle& h, const char* path, int r, int g, int b, int, const char* const*, const char* const*) {
  return bmp_open_rgb(h, path, r, g, b) < 0 ? -1 : 1;
}
int op_create(img_handle& h, const char* path, int, int, int) {
  // "wb+" empties an existing file of that name. The handle has only its file after this step;
  // sizes and hooks come with bmp_writer_start.
  h.file = std::fopen(path, "wb+");
  return h.file ? 0 : -1;
}
int op_header_build(int, int fill, int option, const double* world, const img_size_desc& size,
                    const img_colormap_desc* cmap, img_header_desc& out) {
  bmp_header& b = out.as<bmp_header>();
  // Without fill, fields not assigned below keep what the caller's record held.
  if (fill) bmp_header_init(b);
  b.width = size.cols;
  b.height = size.rows;
  b.bands = static_cast<uint16_t>(size.bands);
  b.bits = static_cast<uint16_t>(size.bits);
  b.compression = static_cast<uint32_t>(option);
  // Derived from the pixel size in world[0] and cut to an integer: 0.25 gives 4. A missing or zero
  // size gives 1, which also avoids the division by 0.
  const int ppm = world && world[0] != 0 ? static_cast<int>(1.0 / world[0]) : 1;
  b.x_ppm = b.y_ppm = ppm;
  // Entries below the map's first index count as well, because the palette is indexed from 0: 10
  // colours starting at index 5 need 15 entries. 0 stands for a full palette.
  b.colours_used = size.bands <= 1 && cmap && cmap->count > 0 ? static_cast<uint32_t>(cmap->count + cmap->first) : 0;
  return bmp_header_depth_fix(b) < 0 ? -1 : 0;
}
int op_header_write(img_handle& h, int, const img_header_desc& header, const img_colormap_desc* cmap) {
  return bmp_writer_start(h, header.as<bmp_header>(), cmap);
}
int op_header_get(int, img_header_desc& out) { return bmp_header_get(out.as<bmp_header>()); }

int op_size(const char* path, int& rows, int& cols) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return -1;
  // A local record is used, so asking for a size leaves the header of the open image in g_read
  // untouched.
  bmp_header hd;
  bmp_header_read(f, IMG_LITTLE_ENDIAN, hd);
  std::fclose(f);
  if (hd.type != 0x4D42 || hd.height == INT32_MIN) return -1;
  rows = hd.height < 0 ? -hd.height : hd.height;
  cols = hd.width;
  return 1;
}
int op_bands(const char* path, int& bands) { return bmp_probe(path, bands) == IMG_BMP ? 1 : -1; }
int op_file_test(const char* path) {
  int bands = 0;
  return bmp_probe(path, bands) == IMG_BMP ? 1 : 0;
}

}  // namespace

int bmp_probe(const char* path, int& bands) {
  bands = 0;
  std::FILE* f = path ? std::fopen(path, "rb") : nullptr;
  if (!f) return -1;
  uint8_t b[64] = {};
  const size_t n = std::fread(b, 1, sizeof b, f);
  std::fclose(f);
  if (n < 2 || b[0] != 'B' || b[1] != 'M') return -1;
  // The bit count sits at byte 24 behind a core header and at byte 28 otherwise. The buffer starts
  // zeroed, so a file too short to have one reports 1 band.
  bands = b[le32(b + 14) == kCoreHeaderSize ? 24 : 28] == 24 ? 3 : 1;
  return IMG_BMP;
}

// Fills the record from the start of the file and returns 0 whatever it finds, so callers must
// test type. The byte order argument is unused: fields are decoded as little-endian.
int bmp_header_read(std::FILE* f, int, bmp_header& r) {
  uint8_t b[66] = {};
  std::fseek(f, 0, SEEK_SET);
  const size_t got = std::fread(b, 1, sizeof b, f);
  (void)got;  // a short file leaves the missing fields 0
  std::memset(&r, 0, sizeof r);
  r.type = le16(b);
  r.file_size = le32(b + 2);
  r.data_offset = le32(b + 10);
  r.header_size = le32(b + 14);
  if (r.header_size == kCoreHeaderSize) {
    // The 12-byte core header of OS/2 bitmaps: 16-bit width, height, planes
    // and bits, nothing more (no compression, all 2^bits colours).
    r.width = le16(b + 18);
    r.height = le16(b + 20);
    r.bands = 1;
    r.bits = le16(b + 24);
    if (r.bits == 24) {
      r.bits = 8;
      r.bands = 3;
    }
    // The palette fills the bytes between the header and the pixels.
    if (r.data_offset > 14 + kCoreHeaderSize) r.colours_used = (r.data_offset - 14 - kCoreHeaderSize) / 3;
    return 0;
  }
  r.width = static_cast<int32_t>(le32(b + 18));
  r.height = static_cast<int32_t>(le32(b + 22));
  // The planes field is always 1 in practice and says nothing about bands.
  r.bands = 1;
  r.bits = le16(b + 28);
  r.compression = le32(b + 30);
  r.image_size = le32(b + 34);
  r.x_ppm = static_cast<int32_t>(le32(b + 38));
  r.y_ppm = static_cast<int32_t>(le32(b + 42));
  r.colours_used = le32(b + 46);
  r.colours_important = le32(b + 50);
  if (r.bits == 24) {
    r.bits = 8;
    r.bands = 3;
  }
  // Fields beyond the declared header size are really palette or pixel bytes and are reset to 0. k
  // counts the 4-byte fields after the first 16 bytes: a 40-byte header has k = 6 and keeps them
  // all.
  if (r.header_size >= 16) {
    const uint32_t k = (r.header_size - 16) / 4;
    if (k < 6) r.colours_important = 0;
    if (k < 5) r.colours_used = 0;
    if (k < 4) r.x_ppm = r.y_ppm = 0;
    if (k < 2) r.compression = r.image_size = 0;
  }
  return 0;
}

// buffer must have room for count words. A failed seek also returns 0 and leaves zeros, so the
// result does not tell whether entries were read.
int bmp_words_read(std::FILE* f, long offset, int count, uint32_t* buffer) {
  std::memset(buffer, 0, static_cast<size_t>(count) * 4);
  if (std::fseek(f, offset, SEEK_SET) != 0) return 0;
  std::vector<uint8_t> b(static_cast<size_t>(count) * 4, 0);
  const size_t got = std::fread(b.data(), 1, b.size(), f);
  (void)got;  // entries beyond the end of the file stay 0
  for (int i = 0; i < count; ++i) buffer[i] = le32(&b[static_cast<size_t>(i) * 4]);
  return 0;
}

void bmp_header_init(bmp_header& h) {
  std::memset(&h, 0, sizeof h);
  h.type = 0x4D42;
  h.x_ppm = h.y_ppm = 1;
  h.bands = 1;
  h.bits = 0;
}

// Raises the depth to the next one a palette image can have, so 2 becomes 4 and 5 becomes 8, and
// returns it; above 8 it returns -1 and leaves the header as it was.
int bmp_header_depth_fix(bmp_header& h) {
  if (h.bits == 1) return 1;
  if (h.bits <= 4) {
    h.bits = 4;
    return 4;
  }
  if (h.bits <= 8) {
    h.bits = 8;
    return 8;
  }
  return -1;
}

int bmp_open(img_handle& h, const char* path, int band, int mode) {
  if (open_common(h, path) < 0) return -1;
  const bmp_header& r = g_read.header;
  if (band > h.bands || band < 0) {
    img_printf("Invalid band number, %s has %d band(s)\n", path, h.bands);
    return -1;
  }
  if (r.compression == 1) {
    img_left_out(path, "an RLE8-compressed BMP file");
    img_printf("BMP files with an 8-Bit RLE compression is not supported");
    return -1;
  }
  if (r.compression == 2) {
    img_printf("BMP files with an 4-Bit RLE compression is not supported");
    return -1;
  }
  if (r.compression != 0) {
    img_printf("BMP Unknown compression %d", static_cast<int>(r.compression));
    return -1;
  }
  if (h.bits != 1 && h.bits != 4 && h.bits != 8) {
    img_printf("BMP Depth is not supported %d", h.bits);
    return -1;
  }
  if (alloc_raw(h, path) < 0) return -1;
  h.row_transfer = row_read;
  // Only band 0 with mode 0 asks for all bands at once; it matters for 24-bit files alone, as the
  // others have a single band.
  const bool all = band == 0 && mode == 0;
  if (h.bits == 1) {
    h.row_transform = unpack1;
  } else if (h.bits == 4) {
    h.row_transform = unpack4;
  } else if (h.bits == 8 && h.bands == 3 && all) {
    h.row_transform = split24;
  } else if (h.bits == 8 && h.bands == 3) {
    // Band 0 in a display mode delivers band 1, as the JFIF reader does.
    h.selected_band = 3 - std::max(band, 1);
    h.row_transform = pick24;
  } else {
    h.row_transform = unpack8;
  }
  h.colormap.stretch_scale = 0;
  if (h.bands > 1) {
    h.colormap.count = 0;
  } else {
    // A palette of at most 2^bits entries: more colours cannot be indexed.
    const uint32_t full = 1u << h.bits;
    uint32_t used = g_read.header.colours_used;
    // A count of 0 means the full palette. A larger count is cut to it, so a 4-bit file claiming
    // 300 colours gets 16.
    if (used == 0 || used > full) used = full;
    // Stored back so that bmp_header_get reports the count really used.
    g_read.header.colours_used = used;
    const int n = static_cast<int>(used);
    auto& m = h.colormap;
    if (!img_vector_alloc(m.red, n) || !img_vector_alloc(m.green, n) || !img_vector_alloc(m.blue, n)) return -1;
    std::vector<uint32_t> pal(static_cast<size_t>(n));
    // The palette follows the 14-byte file header and the info header, whose size is taken from
    // the file. The cap keeps a huge value from overflowing long where that has 32 bits.
    const long at = 14 + static_cast<long>(std::min<uint32_t>(r.header_size, 1u << 20));
    if (r.header_size == kCoreHeaderSize)
      core_palette_read(h.file, at, n, pal.data());
    else
      bmp_words_read(h.file, at, n, pal.data());
    for (int i = 0; i < n; ++i) {
      m.red[i] = static_cast<uint8_t>(pal[i] >> 16);
      m.green[i] = static_cast<uint8_t>(pal[i] >> 8);
      m.blue[i] = static_cast<uint8_t>(pal[i]);
    }
    m.count = n;
    m.first = 0;
    m.last = n - 1;
  }
  // row_read takes its offset from this field and not from the header, so it must be set before
  // the first row is read.
  g_read.data_offset = r.data_offset;
  return 0;
}

int bmp_open_rgb(img_handle& h, const char* path, int red, int green, int blue) {
  if (open_common(h, path) < 0) return -1;
  if (img_rgb_bands_check(h.bands, h.bits, "BMP", path, red, green, blue) < 0) return -1;
  if (g_read.header.compression != 0) {
    img_printf("Invalied BMP multi-band images with compression %d", static_cast<int>(g_read.header.compression));
    return -1;
  }
  if (alloc_raw(h, path) < 0) return -1;
  h.row_transfer = row_read;
  h.row_transform = pick_rgb;
  // Bands 1, 2, 3 become byte offsets 2, 1, 0 within the stored pixel, the form pick_rgb expects.
  h.red_offset = 3 - red;
  h.green_offset = 3 - green;
  h.blue_offset = 3 - blue;
  h.colormap.count = 0;
  h.colormap.stretch_scale = 0;
  for (float& s : h.colormap.band_scale) s = 0;
  g_read.data_offset = g_read.header.data_offset;
  return 0;
}

int bmp_header_write(std::FILE* f, int, const bmp_header& h) {
  uint8_t b[54] = {};
  const uint32_t bpp = h.bands > 2 ? 24 : h.bits;
  uint32_t used = 0, palette = 0;
  if (h.bands <= 2) {
    const uint32_t n = 1u << h.bits;
    // A full palette is written as count 0, which readers take as 2^bits entries. The palette
    // length is part of the pixel offset, so it must match what bmp_writer_start writes next: 16
    // colours give 54 + 64 = 118.
    if (h.colours_used == n || h.colours_used == 0) {
      palette = 4 * n;
    } else {
      used = h.colours_used;
      palette = 4 * used;
    }
  }
  const uint32_t offset = 54 + palette;
  const uint32_t rb = static_cast<uint32_t>(row_bytes_of(bpp, h.width));
  b[0] = 'B';
  b[1] = 'M';
  put32(b + 2, static_cast<uint32_t>(h.height) * rb + offset);
  put32(b + 10, offset);
  put32(b + 14, 40);
  put32(b + 18, static_cast<uint32_t>(h.width));
  // Fields not set here, such as compression at byte 30 and image size at byte 34, stay 0; 0 marks
  // uncompressed rows.
  put32(b + 22, static_cast<uint32_t>(h.height));
  put16(b + 26, 1);
  put16(b + 28, bpp);
  put32(b + 38, static_cast<uint32_t>(h.x_ppm));
  put32(b + 42, static_cast<uint32_t>(h.y_ppm));
  put32(b + 46, used);
  std::fseek(f, 0, SEEK_SET);
  return std::fwrite(b, 1, 54, f) == 54 ? 0 : -1;
}

int bmp_writer_start(img_handle& h, const bmp_header& header, const img_colormap_desc* cmap) {
  bmp_header hd = header;
  h.type = IMG_BMP;
  h.rows = hd.height;
  h.cols = hd.width;
  h.bands = hd.bands;
  h.bits = hd.bits;
  if (h.rows <= 0 || h.cols <= 0 || !h.file) return -1;
  const int64_t rb = row_bytes_of(int64_t{h.bits} * (h.bands > 2 ? 3 : 1), h.cols);
  if (!img_size_ok(rb + 3 * int64_t{h.cols}, 1)) return -1;
  h.row_bytes = static_cast<int32_t>(rb);
  // The buffer holds at least three bytes per column, even where a packed row is shorter.
  if (!img_vector_alloc(h.raw_row, std::max<int64_t>(rb, 3 * int64_t{h.cols}))) return -1;
  if (h.bands > 2) {
    h.row_transform = pack24;
  } else if (h.bands == 1 && (h.bits == 1 || h.bits == 4 || h.bits == 8)) {
    h.row_transform = h.bits == 1 ? pack1 : h.bits == 4 ? pack4 : pack8;
  } else {
    img_printf("BMP %d-Bit data is not supported\n", h.bits);
    return -1;
  }
  h.row_transfer = row_write;
  h.byte_order = IMG_LITTLE_ENDIAN;
  h.sample_low = 0;
  // The highest value a sample can take: 1, 15 or 255 for 1, 4 or 8 bits.
  h.sample_high = h.bands > 2 ? 255 : (int64_t{1} << h.bits) - 1;
  // The palette is as long as the header says: with a colour map whose first
  // index is above 0, the entries below it are black and entry first + i
  // holds the map's colour i.
  const uint32_t full = 1u << h.bits;
  if (h.bands == 1 && cmap && cmap->count > 0) {
    // A negative first index counts as 0. In 8 bits, 200 colours from index 100 would need 300
    // entries and are cut to 256.
    const int64_t want = int64_t{cmap->count} + std::max(0, cmap->first);
    hd.colours_used = static_cast<uint32_t>(std::min<int64_t>(want, full));
  }
  // Must come before the palette: it leaves the file position at byte 54, where the palette
  // starts, and the rows then follow straight after it.
  if (bmp_header_write(h.file, IMG_LITTLE_ENDIAN, hd) < 0) return -1;
  if (h.bands == 1) {
    // Same rule as in bmp_header_write, so that the entries written fill exactly the space up to
    // the pixel offset.
    const uint32_t n = (hd.colours_used == 0 || hd.colours_used == full) ? full : hd.colours_used;
    std::vector<uint8_t> pal(static_cast<size_t>(n) * 4, 0);
    if (cmap && cmap->count > 0) {
      const int first = std::max(0, cmap->first);
      for (int i = 0; i < cmap->count && first + i < static_cast<int>(n); ++i) {
        const size_t k = static_cast<size_t>(first + i) * 4;
        const size_t j = static_cast<size_t>(i);
        // Colour lists shorter than count are allowed; a missing component becomes 0. The fourth
        // byte of the entry stays 0.
        pal[k] = j < cmap->blue.size() ? cmap->blue[j] : 0;
        pal[k + 1] = j < cmap->green.size() ? cmap->green[j] : 0;
        pal[k + 2] = j < cmap->red.size() ? cmap->red[j] : 0;
      }
    } else if (n == 2) {
      // Without a colour map, a two-colour image shows 0 as white and 1 as black, the reverse of
      // the grey ramp below.
      pal[0] = pal[1] = pal[2] = 255;
    } else {
      const double step = 255.0 / (n - 1);
      double grey = 0;
      for (uint32_t k = 0; k < n; ++k, grey += step) {
        // The last entry is set to 255 outright, since the summed steps may end just under it and
        // be cut to 254. For 16 entries the step is 17: 0, 17, 34 and so on.
        const auto g = static_cast<uint8_t>(k == n - 1 ? 255 : static_cast<int>(grey));
        pal[k * 4] = pal[k * 4 + 1] = pal[k * 4 + 2] = g;
      }
    }
    if (std::fwrite(pal.data(), 1, pal.size(), h.file) != pal.size()) return -1;
  }
  return 1;
}

// Hands out a copy of the header last read by an open, or -1 when there is none or it was
// forgotten.
int bmp_header_get(bmp_header& out) {
  if (!g_read.valid) return -1;
  out = g_read.header;
  return 0;
}
// Only the flag is cleared; header, offset and window stay, so rows of an open image can still be
// read.
void bmp_header_forget() { g_read.valid = false; }

const img_driver* bmp_driver() {
  // Built once, on the first call, and kept until the program ends, so callers may hold the
  // pointer and must not free it.
  static const img_driver d = [] {
    img_driver x{};
    x.type = IMG_BMP;
    x.name = "BMP";
    x.open = op_open;
    x.open_rgb = op_open_rgb;
    x.create = op_create;
    x.header_build = op_header_build;
    x.header_write = op_header_write;
    x.header_get = op_header_get;
    x.header_forget = bmp_header_forget;
    x.window_prepare = window_prepare;
    x.size_get = op_size;
    x.band_count = op_bands;
    x.file_test = op_file_test;
    return x;
  }();
  return &d;
}
