// ERDAS 7.4 LAN (multi-band) and GIS (classified) images of 4, 8 or 16
// bits: the 128-byte header, the .trl colour trailer of GIS images and the
// .sta statistics of LAN images.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "image/bil/bil_files.h"
#include "image/descriptions.h"
#include "image/drivers.h"
#include "image/formats.h"
#include "image/single_image.h"
#include "image/utilities.h"
#include "vkbase/byteorder.h"

namespace {

// The header of the last image opened, already in native byte order. read_layout takes the packing
// from it and header_get hands it out, so a second open replaces what both see. g_read_flag says
// whether it may be handed out.
erdas_header g_last{};
bool g_read_flag = false;
// State carried from erdas_create to erdas_header_write_op: the path names the .trl file, and
// single_band chooses between the two 4-bit packers. There is one such record for the process, so
// a second create before the header is written replaces it.
struct Writer {
  erdas_header header{};
  std::string path;
  int kind = 0;
  int single_band = 0;
  bool written = false;
} g_writer;

constexpr int kHeader = 128;

bool ends_with(const std::string& s, const char* e) {
  const size_t n = std::strlen(e);
  return s.size() >= n && s.compare(s.size() - n, n, e) == 0;
}

// Swaps a three-letter extension and its dot, as "scene.gis" with ".trl" gives "scene.trl". A path
// shorter than four characters yields the new extension alone.
std::string replace_last4(const std::string& path, const char* ext) {
  return (path.size() >= 4 ? path.substr(0, path.size() - 4) : std::string()) + ext;
}

bool label_ok(const uint8_t* p) { return std::memcmp(p, "TRAILER", 7) == 0 || std::memcmp(p, "TRAIL74", 7) == 0; }

// Bytes from the window's first byte through the one that holds its last column. For 4 bits and
// columns 3 to 6 the end is (7 * 4 + 7) / 8 = 4, and less first byte 1 that leaves 3 bytes.
int window_bytes(const img_handle& h) {
  return static_cast<int>((int64_t{h.win_last_col + 1} * h.bits + 7) / 8 - h.win_first_byte);
}

// Reads n bytes at an offset counted from the end of the header, then runs the row's unpacker. The
// seek is relative to read_position, so that value must match the real stream position before the
// call.
int read_at(img_handle& h, int64_t offset, int n) {
  img_io_state& io = img_io();
  if (!h.file || n < 0 || n > static_cast<int>(h.raw_row.size())) return -1;
  if (img_seek(h.file, offset - io.read_position, SEEK_CUR) != 0) return -1;
  const size_t got = std::fread(h.raw_row.data(), 1, static_cast<size_t>(n), h.file);
  // Recorded before the short-read test, so the next relative seek starts from where the stream
  // really stands even after a failed read.
  io.read_position = offset + static_cast<int64_t>(got);
  if (got != static_cast<size_t>(n)) return -1;
  // The buffers grow to a full row of all bands, because the whole-row unpackers fill cols * bands
  // values; the window unpackers need less.
  const size_t vals = static_cast<size_t>(h.cols) * std::max(1, h.bands);
  if (h.own_row8.size() < vals) h.own_row8.resize(vals);
  if (h.bits == 16 && h.own_row16.size() < vals) h.own_row16.resize(vals);
  for (int c = 0; c < 3; ++c)
    if (h.own_rgb8[c].size() < static_cast<size_t>(h.cols)) h.own_rgb8[c].resize(static_cast<size_t>(h.cols));
  if (h.row_transform) h.row_transform(h);
  return 0;
}

// Window nibbles (the even column in the low four bits) from bytes that
// start with the window's first byte.
void nibbles(const img_handle& h, const uint8_t* in, uint8_t* out) {
  // With a first bit of 4, column 0 of the window is the high half of byte 0, and column 1 starts
  // at bit 8, the low half of byte 1.
  for (int i = 0; i < h.win_cols; ++i) {
    const int bit = h.win_first_bit + 4 * i;  // 0 or 4 within the first byte
    const uint8_t b = in[bit / 8];
    out[i] = (bit % 8 == 0) ? (b & 15) : (b >> 4);
  }
}

// Copies n 16-bit values out of the raw row, since the offset need not be aligned for direct
// access, and converts them unless the file is little-endian. The caller sizes own first; a buffer
// that is too short gives a null row pointer.
template <class T>
T* point16(img_handle& h, size_t offset, int n, std::vector<uint16_t>& own) {
  uint16_t* out = own.data();
  if (own.size() < static_cast<size_t>(n)) return nullptr;
  std::memcpy(out, h.raw_row.data() + offset, static_cast<size_t>(n) * 2);
  if (h.byte_order != IMG_LITTLE_ENDIAN) SWI2AA(out, n);
  return out;
}

void unpack4_window(img_handle& h) {
  nibbles(h, h.raw_row.data(), h.own_row8.data());
  h.row8 = h.own_row8.data();
}
// No copy is made: row8 points into raw_row, so the next read overwrites the values.
void unpack8_window(img_handle& h) { h.row8 = h.raw_row.data(); }
void unpack16_window(img_handle& h) { h.row16 = point16<uint16_t>(h, 0, h.win_cols, h.own_row16); }
// In the file a band's row is padded to whole bytes, while the output has no padding. With 5
// columns, band 1 starts at byte 3 of the raw row but at value 5 of own_row8.
void unpack4_whole(img_handle& h) {
  const int brb = (h.cols + 1) / 2;
  for (int b = 0; b < h.bands; ++b)
    for (int c = 0; c < h.cols; ++c) {
      const uint8_t v = h.raw_row[static_cast<size_t>(b) * brb + c / 2];
      h.own_row8[static_cast<size_t>(b) * h.cols + c] = c % 2 == 0 ? (v & 15) : (v >> 4);
    }
  h.row8 = h.own_row8.data();
}
void unpack8_whole(img_handle& h) { h.row8 = h.raw_row.data(); }
void unpack16_whole(img_handle& h) { h.row16 = point16<uint16_t>(h, 0, h.cols * h.bands, h.own_row16); }
// Byte offset of the red, green or blue band within one full row of all bands.
int rgb_offset(const img_handle& h, int c) { return c == 0 ? h.red_offset : c == 1 ? h.green_offset : h.blue_offset; }
// The three-band unpackers work on a full row read by whole_row, so the window's first byte is
// added here, after the band offset, and not in the read.
void unpack4_rgb(img_handle& h) {
  for (int c = 0; c < 3; ++c) {
    nibbles(h, h.raw_row.data() + rgb_offset(h, c) + h.win_first_byte, h.own_rgb8[c].data());
    h.rgb8[c] = h.own_rgb8[c].data();
  }
}
void unpack8_rgb(img_handle& h) {
  for (int c = 0; c < 3; ++c) h.rgb8[c] = h.raw_row.data() + rgb_offset(h, c) + h.win_first_byte;
}
void unpack16_rgb(img_handle& h) {
  for (int c = 0; c < 3; ++c) {
    // read_at sizes the 8-bit colour buffers but not these, and point16 returns null for a short
    // buffer.
    if (h.own_rgb16[c].size() < static_cast<size_t>(h.cols)) h.own_rgb16[c].resize(static_cast<size_t>(h.cols));
    h.rgb16[c] = point16<uint16_t>(h, static_cast<size_t>(rgb_offset(h, c) + h.win_first_byte), h.win_cols, h.own_rgb16[c]);
  }
}

// A row holds all bands one after another, so the offset adds up row, band and window. With 100
// columns, 3 bands of 8 bits, band 2 and a window from column 10, row 5 starts at 5 * 300 + 100 +
// 10 = 1610.
int band_window_row(img_handle& h, int row) {
  return read_at(h, int64_t{row} * h.row_bytes + h.band_offset + h.win_first_byte, window_bytes(h));
}
int whole_row(img_handle& h, int row) { return read_at(h, int64_t{row} * h.row_bytes, h.row_bytes); }

// One band of four bits: rows are addressed absolutely; only the bytes that
// cover the window are read.
int nibble_row(img_handle& h, int row) {
  if (!h.file) return -1;
  // Columns are rounded up to an even count because a row ends on a whole byte. With 5 columns,
  // row 2 begins at nibble 12; a window of columns 3 to 4 then covers nibbles 15 to 16, that is
  // bytes 7 to 8.
  const int64_t even = (int64_t{h.cols} + 1) / 2 * 2;
  const int64_t first = (int64_t{h.win_first_col} + row * even) / 2;
  const int64_t last = (int64_t{h.win_last_col} + row * even) / 2;
  const int n = static_cast<int>(last - first + 1);
  if (n > static_cast<int>(h.raw_row.size())) return -1;
  // The seek is from the start of the file, so the header is added here, while read_position below
  // leaves it out as in read_at.
  if (img_seek(h.file, kHeader + first, SEEK_SET) != 0) return -1;
  if (std::fread(h.raw_row.data(), 1, static_cast<size_t>(n), h.file) != static_cast<size_t>(n)) return -1;
  img_io().read_position = first + n;  // the stream now stands there
  if (h.own_row8.size() < static_cast<size_t>(h.cols)) h.own_row8.resize(static_cast<size_t>(h.cols));
  // Rows begin on a byte boundary, so the window's first column alone decides which half comes
  // first. An odd start skips the low half of the first byte.
  const bool odd = h.win_first_col % 2 != 0;
  for (int i = 0; i < h.win_cols; ++i) {
    const int k = i + (odd ? 1 : 0);
    const uint8_t b = h.raw_row[static_cast<size_t>(k / 2)];
    h.own_row8[i] = k % 2 == 0 ? (b & 15) : (b >> 4);
  }
  h.row8 = h.own_row8.data();
  return 0;
}

// Name of the side file: .trl for a GIS image, .sta for a LAN image, empty for other kinds. The
// lower-case name wins if it exists; the upper-case one is returned untested, so the caller must
// still handle a failed open.
std::string aux_name(int kind, const char* path) {
  const char* ext = kind == 0 ? ".trl" : kind == 1 ? ".sta" : nullptr;
  if (!ext) return {};
  std::string lower = replace_last4(path, ext);
  if (img_exists(lower.c_str())) return lower;
  std::string up = replace_last4(path, kind == 0 ? ".TRL" : ".STA");
  return up;
}

// A copy by memcpy avoids an unaligned float read; a record that is not little-endian is converted
// from big-endian.
float record_float(const uint8_t* rec, int offset, bool little) {
  float v;
  std::memcpy(&v, rec + offset, 4);
  if (!little) SWR4BN(&v, 1);
  return v;
}

// Stretch limits of one LAN band from its statistics record.
bool sta_stretch(std::FILE* f, int band, int bits, int order, int32_t& mn, int32_t& mx, float& scale, bool red) {
  // Records are 1152 bytes, one per band counted from 1. The first 28 bytes suffice, as they hold
  // the label, the mean at byte 12 and the deviation at byte 24. On failure the outputs keep their
  // values.
  uint8_t rec[28];
  if (img_seek(f, int64_t{band - 1} * 1152, SEEK_SET) != 0 || std::fread(rec, 1, 28, f) != 28 || !label_ok(rec))
    return false;
  // The record's own TRAIL74 label marks it little-endian even beside a big-endian image; with the
  // TRAILER label the image's byte order decides.
  const bool little = std::memcmp(rec, "TRAIL74", 7) == 0 || order == IMG_LITTLE_ENDIAN;
  const double mean = record_float(rec, 12, little), dev = record_float(rec, 24, little);
  const double top = static_cast<double>((int64_t{1} << bits) - 1);
  // The limits are the mean less and plus two deviations, cut to whole numbers and held within the
  // sample range. For 8 bits, mean 100 and deviation 20 they are 60 and 140, and the scale is 256
  // / 80 = 3.2.
  const double lo = std::clamp(std::trunc(mean - 2 * dev), 0.0, top);
  const double hi = std::clamp(std::trunc(mean + 2 * dev), 0.0, top);
  mn = static_cast<int32_t>(lo);
  mx = static_cast<int32_t>(hi);
  const double d = hi - lo;
  // The red band falls back to 256 when the range is not positive, the
  // other two only when it is 0.
  scale = (red ? d >= 1 : d != 0) ? static_cast<float>(256.0 / d) : 256.0f;
  return true;
}

// Common start of both opens: checks the extension, reads the header and fixes its byte order, and
// fills in size and band count. It must run before read_layout, which reads g_last.
int open_header(img_handle& h, const char* path) {
  h.type = IMG_ERDAS;
  if (erdas_kind(path) == 2) {
    img_printf("Unknown Erdas File Type\n");
    return -1;
  }
  h.file = std::fopen(path, "rb");
  if (!h.file) return -1;
  erdas_header hd;
  if (std::fread(hd.bytes, 1, kHeader, h.file) != kHeader) return -1;
  const int order = erdas_header_fix(hd);
  if (order < 0) return -1;
  g_last = hd;
  g_read_flag = true;
  h.byte_order = order;
  erdas_size(hd, h.rows, h.cols);
  h.bands = erdas_get16(hd, 8);
  // The product is formed in 64 bits so that it cannot overflow before it is checked. A size that
  // erdas_size could not convert arrives here as -1 and is refused.
  if (h.rows <= 0 || h.cols <= 0 || h.bands <= 0 || !img_size_ok(int64_t{h.cols} * h.bands, 4)) return -1;
  // The stream stands just behind the header now, and read_at counts its offsets from that point.
  img_io().read_position = 0;
  return 1;
}

// Gives the bits per sample for a packing code and sets brb, the bytes of one band's row. For 5
// columns brb is 5, 3 or 10 with codes 0, 1 and 2. An unknown code leaves brb as it was.
int packing_bits(const img_handle& h, int packing, int& brb) {
  switch (packing) {
    case 0: brb = h.cols; return 8;
    case 1: brb = (h.cols + 1) / 2; return 4;
    case 2: brb = 2 * h.cols; return 16;
  }
  img_printf("Erdas %d-Bit data not supported\n", packing);
  return -1;
}

// The reader's depth and row layout from the header's packing, refused when
// the declared rows do not fit the file behind its header.
int read_layout(img_handle& h, const char* path, int& brb) {
  h.bits = packing_bits(h, erdas_get16(g_last, 6), brb);
  if (h.bits < 0) return -1;
  const int64_t row_bytes = int64_t{h.bands} * brb;
  if (!img_size_ok(row_bytes, 1) || !img_data_fits(h.file, kHeader, h.rows, row_bytes)) {
    img_printf("Erdas file %s ends before its image data\n", path);
    return -1;
  }
  return h.bits;
}

// Band 0 asks for all bands in a row; another number selects one band, of which just the window's
// bytes are read. A missing or unusable side file does not fail the open.
int erdas_open(img_handle& h, const char* path, int band, int, const char*, const char*) {
  if (open_header(h, path) < 0) return -1;
  const int kind = erdas_kind(path);
  const bool all = band == 0;
  // With all bands wanted, the band offset becomes 0 and the stretch limits are those of band 1.
  if (all) band = 1;
  if (h.bands < band) {
    if (kind == 0) {
      img_printf("An ERDAS GIS image has only 1 band\n");
      band = 1;
    } else {
      img_printf("Invalid band number, %s has %d band(s)\n", path, h.bands);
      return -1;
    }
  }
  int brb = 0;
  if (read_layout(h, path, brb) < 0) return -1;
  h.band_row_bytes = brb;
  h.row_bytes = h.bands * brb;
  h.band_offset = (band - 1) * brb;
  // Rounded up to a multiple of four bytes, so a row of 10 bytes gets a buffer of 12.
  if (!img_vector_alloc(h.raw_row, (int64_t{h.row_bytes} + 3) / 4 * 4)) return -1;
  if (all) {
    h.row_transfer = whole_row;
    h.row_transform = h.bits == 4 ? unpack4_whole : h.bits == 8 ? unpack8_whole : unpack16_whole;
  } else {
    h.row_transfer = band_window_row;
    h.row_transform = h.bits == 4 ? unpack4_window : h.bits == 8 ? unpack8_window : unpack16_window;
  }
  // This replaces both choices above, also when all bands were asked for. nibble_row unpacks the
  // values itself, so no transform may run after it.
  if (h.bits == 4 && h.bands == 1) {
    h.row_transfer = nibble_row;
    h.row_transform = nullptr;
  }
  // Cleared before the side file is tried, so that a count or scale of 0 is what remains when it
  // gives nothing.
  h.colormap.count = 0;
  h.colormap.stretch_scale = 0;
  const std::string aux = aux_name(kind, path);
  std::FILE* f = aux.empty() ? nullptr : std::fopen(aux.c_str(), "rb");
  if (!f) return 1;
  if (kind == 1) {
    sta_stretch(f, band, h.bits, h.byte_order, h.colormap.stretch_min, h.colormap.stretch_max,
                h.colormap.stretch_scale, true);
  } else {
    uint8_t label[7];
    if (std::fread(label, 1, 7, f) == 7 && label_ok(label)) {
      auto& m = h.colormap;
      if (img_vector_alloc(m.red, 256) && img_vector_alloc(m.green, 256) && img_vector_alloc(m.blue, 256)) {
        m.count = 256;
        m.first = 0;
        // The tables follow the 128-byte label record in the order green, red, blue, the same
        // order erdas_trailer_write uses. A short read drops the whole table by setting the count
        // to 0.
        if (img_seek(f, 128, SEEK_SET) != 0 || std::fread(m.green.data(), 1, 256, f) != 256 ||
            std::fread(m.red.data(), 1, 256, f) != 256 || std::fread(m.blue.data(), 1, 256, f) != 256)
          m.count = 0;
      }
    }
  }
  std::fclose(f);
  return 1;
}

int erdas_open_rgb(img_handle& h, const char* path, int red, int green, int blue, int, const char* const*,
                   const char* const*) {
  // A GIS image is refused before the file is opened, as it is treated as having one band.
  if (erdas_kind(path) == 0) return -1;
  if (open_header(h, path) < 0) return -1;
  // Band numbers count from 1 and may repeat or come in any order. They are checked before the
  // offsets are formed, because the unpackers index the raw row with those offsets unchecked.
  const int bands[3] = {red, green, blue};
  for (int b : bands)
    if (b < 1 || b > h.bands) return -1;
  int brb = 0;
  if (read_layout(h, path, brb) < 0) return -1;
  h.band_row_bytes = brb;
  h.row_bytes = h.bands * brb;
  h.red_offset = (red - 1) * brb;
  h.green_offset = (green - 1) * brb;
  h.blue_offset = (blue - 1) * brb;
  if (!img_vector_alloc(h.raw_row, (int64_t{h.row_bytes} + 3) / 4 * 4)) return -1;
  // The three bands can lie anywhere in the row, so the full row is read and the unpackers pick
  // out their parts.
  h.row_transfer = whole_row;
  h.row_transform = h.bits == 4 ? unpack4_rgb : h.bits == 8 ? unpack8_rgb : unpack16_rgb;
  h.colormap.count = 0;
  // A scale of 0 remains for a band whose statistics cannot be read.
  for (float& s : h.colormap.band_scale) s = 0;
  const std::string aux = aux_name(1, path);
  if (std::FILE* f = std::fopen(aux.c_str(), "rb")) {
    for (int c = 0; c < 3; ++c)
      sta_stretch(f, bands[c], h.bits, h.byte_order, h.colormap.band_min[c], h.colormap.band_max[c],
                  h.colormap.band_scale[c], c == 0);
    std::fclose(f);
  }
  return 1;
}

// ---- writing ------------------------------------------------------------

void pack8(img_handle& h) {
  const size_t n = static_cast<size_t>(h.cols) * h.bands;
  for (size_t i = 0; i < n; ++i) h.raw_row[i] = static_cast<uint8_t>(h.row32[i]);
}
// Writes the low byte first whatever the host's order, so 0x1234 becomes 34 12. This matches the
// little-endian order set for the written file.
void pack16(img_handle& h) {
  const size_t n = static_cast<size_t>(h.cols) * h.bands;
  for (size_t i = 0; i < n; ++i) {
    h.raw_row[2 * i] = static_cast<uint8_t>(h.row32[i]);
    h.raw_row[2 * i + 1] = static_cast<uint8_t>(h.row32[i] >> 8);
  }
}
// Packs two values a byte, the even column in the low half, as the readers expect. The values 1,
// 2, 3 give the bytes 0x21 and 0x03; an odd last column leaves the high half 0.
void pack_pairs(const int32_t* v, int n, uint8_t* out) {
  for (int c = 0; c < n; c += 2) {
    const uint8_t lo = static_cast<uint8_t>(v[c] & 15);
    const uint8_t hi = c + 1 < n ? static_cast<uint8_t>(v[c + 1] & 15) : 0;
    out[c / 2] = static_cast<uint8_t>(hi << 4 | lo);
  }
}
void pack4_single(img_handle& h) { pack_pairs(h.row32, h.cols, h.raw_row.data()); }
// Bands are packed separately so that an odd column count pads each band to a whole byte, matching
// the row layout unpack4_whole reads.
void pack4_bands(img_handle& h) {
  const int brb = (h.cols + 1) / 2;
  for (int b = 0; b < h.bands; ++b)
    pack_pairs(h.row32 + static_cast<size_t>(b) * h.cols, h.cols, h.raw_row.data() + static_cast<size_t>(b) * brb);
}
// Spreads one colour value over three bands, lowest byte first: 0x030201 puts 1 in the first band,
// 2 in the second and 3 in the third. The raw row must hold 3 * cols bytes, which the forced band
// count of 3 ensures.
void pack_split(img_handle& h) {
  for (int c = 0; c < h.cols; ++c) {
    const uint32_t v = static_cast<uint32_t>(h.row32[c]);
    h.raw_row[c] = static_cast<uint8_t>(v);
    h.raw_row[static_cast<size_t>(h.cols) + c] = static_cast<uint8_t>(v >> 8);
    h.raw_row[2 * static_cast<size_t>(h.cols) + c] = static_cast<uint8_t>(v >> 16);
  }
}

// Packs row32 into the raw row and writes all bands at once. As in read_at, offsets count from the
// end of the header and the position is recorded even after a short write.
int write_row(img_handle& h, int row) {
  img_io_state& io = img_io();
  if (!h.file || !h.row32) return -1;
  h.row_transform(h);
  const int64_t target = int64_t{row} * h.row_bytes;
  if (img_seek(h.file, target - io.write_position, SEEK_CUR) != 0) return -1;
  const size_t put = std::fwrite(h.raw_row.data(), 1, static_cast<size_t>(h.row_bytes), h.file);
  io.write_position = target + static_cast<int64_t>(put);
  return put == static_cast<size_t>(h.row_bytes) ? 0 : -1;
}

// The extension is checked before the file is opened, since opening with "wb" empties an existing
// file. The header is written later by erdas_header_write_op.
int erdas_create(img_handle& h, const char* path, int, int single_band, int) {
  const int kind = erdas_kind(path);
  if (kind == 2) {
    img_printf("Unknown Erdas File Type\n");
    return -1;
  }
  h.file = std::fopen(path, "wb");
  if (!h.file) return -1;
  g_writer.path = path;
  g_writer.kind = kind;
  g_writer.single_band = single_band;
  return 0;
}

int erdas_header_build(int, int, int, const double* world, const img_size_desc& size, const img_colormap_desc*,
                       img_header_desc& out) {
  erdas_header& e = out.as<erdas_header>();
  std::memset(e.bytes, 0, sizeof e.bytes);
  std::memcpy(e.bytes, "HEAD74", 6);
  erdas_set16(e, 6, static_cast<int16_t>(size.bits));  // the depth, turned into the packing on write
  erdas_set16(e, 8, static_cast<int16_t>(size.bands));
  // Columns stand at byte 16 and rows at byte 20, stored as integers, which is how erdas_size
  // reads a HEAD74 header.
  erdas_set32(e, 16, size.cols);
  erdas_set32(e, 20, size.rows);
  erdas_setf(e, 24, 1.0f);
  erdas_setf(e, 28, 1.0f);
  erdas_set16(e, 88, 99);
  erdas_set16(e, 90, static_cast<int16_t>(size.max_value));
  erdas_set16(e, 106, 3);
  // The world-file y size is negative for a north-up image, while the header keeps it positive.
  // Sizes 30 and -30 give 30 and 30 and a cell area of 900; erdas_georef turns the sign back.
  const double xc = world ? world[0] : 1.0, yc = world ? -world[3] : 1.0;
  erdas_setf(e, 108, static_cast<float>(xc * yc));
  erdas_setf(e, 112, static_cast<float>(world ? world[4] : 0.0));
  // Without a world record cells are 1 by 1 and the first row gets y = rows - 1, so 100 rows run
  // from 99 down to 0.
  erdas_setf(e, 116, static_cast<float>(world ? world[5] : size.rows - 1));
  erdas_setf(e, 120, static_cast<float>(xc));
  erdas_setf(e, 124, static_cast<float>(yc));
  return 0;
}

// Turns the depth in the built header into a packing code, writes the header and sets the handle
// up for write_row. The order matters: the size and packing are taken from a native copy, while a
// converted copy goes to the file.
int erdas_header_write_op(img_handle& h, int, const img_header_desc& header, const img_colormap_desc* cmap) {
  erdas_header e = header.as<erdas_header>();
  if (std::memcmp(e.bytes, "HEAD74", 6) != 0 || !h.file) return -1;
  const int depth = erdas_get16(e, 6);
  const bool one_bit = depth == 1;
  // Depths 1 to 4 become code 1, 5 to 8 code 0 and 9 to 16 code 2. A greater depth is passed
  // through unchanged, and packing_bits refuses it unless the split below resets it.
  int packing = depth <= 4 ? 1 : depth <= 8 ? 0 : depth <= 16 ? 2 : depth;
  erdas_set16(e, 6, static_cast<int16_t>(packing));
  // When the image being read is a Sun raster of 24 bits or more, its colour values are written as
  // three 8-bit bands, whatever band count the header was built with.
  const bool split = img_read_handle() && img_type_read() == IMG_SUNRASTER && img_depth() > 23;
  if (split) {
    erdas_set16(e, 8, 3);
    packing = 0;
    erdas_set16(e, 6, 0);
  }
  g_writer.header = e;
  g_writer.written = true;
  if (cmap && img_colormap_set(h, *cmap) < 0) return -1;
  std::rewind(h.file);
  erdas_header out = e;
  erdas_header_to_file(out);
  if (std::fwrite(out.bytes, 1, kHeader, h.file) != kHeader) return -1;
  h.type = IMG_ERDAS;
  erdas_size(e, h.rows, h.cols);
  h.bands = erdas_get16(e, 8);
  if (h.rows <= 0 || h.cols <= 0 || h.bands <= 0 || !img_size_ok(int64_t{h.cols} * h.bands, 4)) return -1;
  int brb = 0;
  h.bits = packing_bits(h, packing, brb);
  if (h.bits < 0) return -1;
  h.row_transform = h.bits == 16 ? pack16 : h.bits == 8 ? (split ? pack_split : pack8)
                                           : (g_writer.single_band ? pack4_single : pack4_bands);
  h.band_row_bytes = brb;
  h.row_bytes = h.bands * brb;
  h.band_offset = 0;
  if (!img_vector_alloc(h.raw_row, (int64_t{h.row_bytes} + 3) / 4 * 4)) return -1;
  h.row_transfer = write_row;
  h.byte_order = IMG_LITTLE_ENDIAN;
  // The split packer spreads one 24-bit colour over three bands.
  h.sample_low = 0;
  // Largest value the chosen packer can store: 15, 255 or 65535 by depth.
  h.sample_high = split ? 0xFFFFFF : (int64_t{1} << h.bits) - 1;
  // The stream stands behind the header just written, which is offset 0 for write_row.
  img_io().write_position = 0;
  // One-bit images are stored as 4-bit values, and their table makes value 0 white and the rest
  // black. This replaces a table set from cmap above.
  if (one_bit) {
    auto& m = h.colormap;
    m.red.assign(256, 0);
    m.green.assign(256, 0);
    m.blue.assign(256, 0);
    m.red[0] = m.green[0] = m.blue[0] = 255;
    m.count = 256;
    m.first = 0;
    m.last = 255;
  }
  // The trailer holds a single table, so it is written for one-band images alone, and then only if
  // the caller passed a table with entries.
  if (cmap && cmap->count != 0 && h.bands < 2) return erdas_trailer_write(g_writer.path.c_str(), h.colormap);
  return 1;
}

// Fails until an image has been opened, and again after header_forget; the header given out is in
// native byte order.
int header_get(int, img_header_desc& out) {
  if (!g_read_flag) return -1;
  out.as<erdas_header>() = g_last;
  return 0;
}
void header_forget() { g_read_flag = false; }
void written_clear() { g_writer.written = false; }
void window_prepare(img_handle& h) {
  if (h.file) img_seek(h.file, kHeader, SEEK_SET);
}

// Fields of the header converted between file and native order.
constexpr int k16[] = {6, 8, 88, 90, 106};
// The values at 24 and 28 are floats, but they are four bytes wide, so the integer conversion
// reorders them equally well.
constexpr int k32[] = {16, 20, 24, 28};
constexpr int kf[] = {108, 112, 116, 120, 124};

}  // namespace

// These accessors copy bytes at an offset and convert nothing, so the header must already be in
// native order. memcpy keeps them valid for any alignment.
int16_t erdas_get16(const erdas_header& h, int o) {
  int16_t v;
  std::memcpy(&v, h.bytes + o, 2);
  return v;
}
int32_t erdas_get32(const erdas_header& h, int o) {
  int32_t v;
  std::memcpy(&v, h.bytes + o, 4);
  return v;
}
float erdas_getf(const erdas_header& h, int o) {
  float v;
  std::memcpy(&v, h.bytes + o, 4);
  return v;
}
void erdas_set16(erdas_header& h, int o, int16_t v) { std::memcpy(h.bytes + o, &v, 2); }
void erdas_set32(erdas_header& h, int o, int32_t v) { std::memcpy(h.bytes + o, &v, 4); }
void erdas_setf(erdas_header& h, int o, float v) { std::memcpy(h.bytes + o, &v, 4); }

// The label decides the file's order: HEAD74 is little-endian, HEADER big-endian, and anything
// else is refused with the header untouched. The label stays as it is, so call this once per
// header; a second call would convert the fields again.
int erdas_header_fix(erdas_header& h) {
  const bool head74 = std::memcmp(h.bytes, "HEAD74", 6) == 0;
  const bool old = std::memcmp(h.bytes, "HEADER", 6) == 0;
  if (!head74 && !old) return -1;
  for (int o : k16) head74 ? SWI2LN(h.bytes + o, 1) : SWI2BN(h.bytes + o, 1);
  for (int o : k32) head74 ? SWI4LN(h.bytes + o, 1) : SWI4BN(h.bytes + o, 1);
  for (int o : kf) head74 ? SWR4LN(h.bytes + o, 1) : SWR4BN(h.bytes + o, 1);
  return head74 ? IMG_LITTLE_ENDIAN : IMG_BIG_ENDIAN;
}

int erdas_header_file_write(const char* path, const erdas_header& header) {
  // erdas_header_to_file writes little-endian fields, which is right for a HEAD74 label alone, so
  // a HEADER record is refused.
  if (std::memcmp(header.bytes, "HEAD74", 6) != 0) return -1;
  erdas_header out = header;
  erdas_header_to_file(out);
  return img_file_write_bytes(path, out.bytes, sizeof out.bytes);
}

void erdas_header_to_file(erdas_header& h) {
  for (int o : k16) SWI2NL(h.bytes + o, 1);
  for (int o : k32) o < 24 ? SWI4NL(h.bytes + o, 1) : SWR4NL(h.bytes + o, 1);
  for (int o : kf) SWR4NL(h.bytes + o, 1);
}

void erdas_size(const erdas_header& h, int& rows, int& cols) {
  // The older header keeps its size as floats. Values that are not finite or reach 2e9 become -1,
  // because converting a float outside the int range is undefined; fractions are cut off.
  if (std::memcmp(h.bytes, "HEADER", 6) == 0) {
    const float r = erdas_getf(h, 20), c = erdas_getf(h, 16);
    rows = std::isfinite(r) && std::fabs(r) < 2e9f ? static_cast<int>(r) : -1;
    cols = std::isfinite(c) && std::fabs(c) < 2e9f ? static_cast<int>(c) : -1;
  } else {
    rows = erdas_get32(h, 20);
    cols = erdas_get32(h, 16);
  }
}

int erdas_header_read(const char* path, erdas_header& out) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return -1;
  const size_t got = std::fread(out.bytes, 1, kHeader, f);
  std::fclose(f);
  if (got != kHeader) return -1;
  return erdas_header_fix(out) < 0 ? -1 : 1;
}

// Goes by the extension alone: 0 for GIS, 1 for LAN, 2 for anything else. Mixed case such as
// ".Gis" is not recognised, and a null path counts as empty.
int erdas_kind(const char* path) {
  const std::string p(path ? path : "");
  if (ends_with(p, ".gis") || ends_with(p, ".GIS")) return 0;
  if (ends_with(p, ".lan") || ends_with(p, ".LAN")) return 1;
  return 2;
}

// Takes the image's path and writes the .trl file beside it: a blank-filled 128-byte label record,
// then three tables of 256 bytes. Entries beyond the colour count are 0, and a count above 256 is
// cut.
int erdas_trailer_write(const char* path, const img_colormap_desc& m) {
  std::FILE* f = std::fopen(replace_last4(path, ".trl").c_str(), "wb");
  if (!f) return -1;
  uint8_t first[128];
  std::memset(first, ' ', sizeof first);
  std::memcpy(first, "TRAIL74", 7);
  bool ok = std::fwrite(first, 1, 128, f) == 128;
  const size_t n = static_cast<size_t>(std::clamp(m.count, 0, 256));
  for (const std::vector<uint8_t>* colour : {&m.green, &m.red, &m.blue}) {
    uint8_t table[256] = {};
    std::copy_n(colour->begin(), std::min(n, colour->size()), table);
    ok = ok && std::fwrite(table, 1, 256, f) == 256;
  }
  std::fclose(f);
  return ok ? 0 : -1;
}

// A statistics record converted to a little-endian "TRAIL74" record.
int erdas_sta_record_convert(uint8_t* rec) {
  const bool old = std::memcmp(rec, "TRAILER", 7) == 0;
  if (!old && std::memcmp(rec, "TRAIL74", 7) != 0) return -1;
  if (old) {
    // The label changes along with the data, so converting the same record again leaves it alone.
    // Four floats from byte 12 and 256 integers from byte 128 are converted, so rec must hold 1152
    // bytes.
    std::memcpy(rec, "TRAIL74", 7);
    SWR4BN(rec + 12, 4);
    SWI4BN(rec + 128, 256);
  }
  return 0;
}

namespace {
int erdas_size_get(const char* name, int& rows, int& cols) {
  erdas_header h;
  if (erdas_header_read(name, h) < 0) {
    img_inform("Unable to read Erdas header\n");
    return -1;
  }
  erdas_size(h, rows, cols);
  return 1;
}

int erdas_georef(const char* name, double* w) {
  erdas_header h;
  if (erdas_header_read(name, h) < 0) {
    img_inform("Unable to read Erdas header\n");
    return -1;
  }
  const int map = erdas_get16(h, 88);
  // Code 0 means no world coordinates and fails without a message; codes above 20 other than 99,
  // the one erdas_header_build writes, fail with one.
  if (map == 0) return -1;
  if (map != 99 && map > 20) {
    img_inform("Unknown Erdas World Coordinate System\n");
    return -1;
  }
  // Filled in world-file order: x size, two rotation terms that are 0, negative y size, then the x
  // and y of the origin.
  w[0] = erdas_getf(h, 120);
  w[1] = 0;
  w[2] = 0;
  w[3] = -erdas_getf(h, 124);
  w[4] = erdas_getf(h, 112);
  w[5] = erdas_getf(h, 116);
  return 1;
}

int erdas_band_count(const char* name, int& bands) {
  erdas_header h;
  if (erdas_header_read(name, h) < 0) {
    img_inform("Unable to read Erdas header\n");
    return -1;
  }
  // The count is taken as unsigned, so a stored 40000 is reported as 40000 and not as -25536.
  bands = static_cast<uint16_t>(erdas_get16(h, 8));
  return 1;
}
}  // namespace

// The table is built on the first call and shared from then on; slots not assigned here stay null.
const img_driver* erdas_driver() {
  static const img_driver d = [] {
    img_driver x{};
    x.type = IMG_ERDAS;
    x.name = "ERDAS";
    x.open = erdas_open;
    x.open_rgb = erdas_open_rgb;
    x.create = erdas_create;
    x.header_build = erdas_header_build;
    x.header_write = erdas_header_write_op;
    x.header_get = header_get;
    x.header_forget = header_forget;
    x.written_clear = written_clear;
    x.window_prepare = window_prepare;
    x.size_get = erdas_size_get;
    x.georef_get = erdas_georef;
    x.band_count = erdas_band_count;
    return x;
  }();
  return &d;
}
