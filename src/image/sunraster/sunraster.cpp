// Sun raster images of 1, 8, 16, 24 and 32 bits, plain or byte-encoded,
// with an optional colormap. True-colour pixels are delivered packed (for
// the display) or split into three 8-bit bands (single-image interface).
#include <algorithm>
#include <cstring>
#include <vector>

#include "image/descriptions.h"
#include "image/drivers.h"
#include "image/formats.h"
#include "image/rowaccess.h"
#include "image/utilities.h"
#include "vkbase/byteorder.h"

namespace {

// Reads and writes Sun raster rows through function pointers chosen from the header. sun_open
// picks a transfer, which brings a row's bytes into raw_row, and a transform, which unpacks them
// into row8, row16 or row32; sun_header_write picks the reverse pair. Plain rows are reached by
// seeking, while encoded rows are decoded or encoded strictly in order. Decoder, encoder and
// headers are file-level state, so one image can be read and one written at a time. A write needs
// its header first, then the rows, then sun_write_close, which completes the last run and the
// stored length.
sun_header g_last{};
bool g_read_flag = false;
// Kept until the close, which writes it again once the encoded length is known.
sun_header g_written{};
bool g_written_flag = false;
int64_t g_data_start = 32;  // first byte of the image data of the image read

// Decoder of the byte encoding (the image read).
struct Decoder {
  // Counts decoded bytes from the start of the image data, not the place in the file, so it can be
  // compared with row offsets.
  int64_t pos = 0;    // bytes decoded so far
  // A run may reach past the end of a row; the rest waits here for the next one.
  int pending = 0;    // copies of `value` still to deliver
  uint8_t value = 0;
} g_dec;

// Encoder of the byte encoding (the image written).
struct Encoder {
  // 511 lies outside the byte range, so no input byte can match it.
  int prev = 511;   // none
  // Copies beyond the first: a run of five bytes has count 4.
  int count = -1;   // none
  // Encoded bytes written so far; becomes the header's length at the close.
  int64_t total = 0;
} g_enc;

int put_bytes(std::FILE* f, const uint8_t* p, size_t n) { return std::fwrite(p, 1, n, f) == n ? 0 : -1; }

// Rounds the end of the window up to a whole byte, then takes off the bytes before it. With 1-bit
// pixels, a last column of 20 and a first byte of 1, that is (21 + 7) / 8 - 1 = 2 bytes.
int sun_window_bytes(const img_handle& h) {
  return static_cast<int>((int64_t{h.win_last_col + 1} * h.bits + 7) / 8 - h.win_first_byte);
}

// ---- reading ------------------------------------------------------------

void unpack1(img_handle& h) {
  uint8_t* out = h.own_row8.data();
  for (int i = 0; i < h.win_cols; ++i) {
    // The highest bit of a byte is the leftmost pixel: with a first bit of 2, pixel 0 is taken by
    // a shift of 5.
    const int bit = h.win_first_bit + i;
    out[i] = (h.raw_row[bit / 8] >> (7 - bit % 8)) & 1;
  }
  h.row8 = out;
}
// No copy is made: row8 points into raw_row and changes with the next row read.
void unpack8(img_handle& h) { h.row8 = h.raw_row.data(); }
void unpack16(img_handle& h) {
  uint16_t* out = h.own_row16.data();
  for (int i = 0; i < h.win_cols; ++i) out[i] = static_cast<uint16_t>(h.raw_row[2 * i] << 8 | h.raw_row[2 * i + 1]);
  h.row16 = out;
}
void unpack24(img_handle& h) {
  int32_t* out = h.own_row32.data();
  for (int i = 0; i < h.win_cols; ++i) {
    const uint8_t* p = &h.raw_row[3 * static_cast<size_t>(i)];
    out[i] = p[0] << 16 | p[1] << 8 | p[2];
  }
  h.row32 = out;
}
void unpack32(img_handle& h) {
  int32_t* out = h.own_row32.data();
  for (int i = 0; i < h.win_cols; ++i) {
    const uint8_t* p = &h.raw_row[4 * static_cast<size_t>(i)];
    // Widened to unsigned first, since a top byte of 128 or more shifted by 24 does not fit a
    // signed int.
    out[i] = static_cast<int32_t>(uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]);
  }
  h.row32 = out;
}
// Three planes (red, green, blue) of 8-bit values from 24- or 32-bit pixels.
template <int N>
void split(img_handle& h) {
  uint8_t* out = h.own_row8.data();
  for (int i = 0; i < h.win_cols; ++i) {
    const uint8_t* p = &h.raw_row[N * static_cast<size_t>(i)];
    out[i] = p[N - 1];                                // red
    out[h.cols + i] = p[N - 2];                       // green
    out[2 * static_cast<size_t>(h.cols) + i] = p[N - 3];  // blue
  }
  h.row8 = out;
}

// Make sure the owned rows the unpackers fill exist.
void own_rows(img_handle& h) {
  const size_t n = static_cast<size_t>(h.cols) * std::max(1, h.bands);
  if (h.own_row8.size() < n) h.own_row8.resize(n);
  if (h.bits > 8 && h.bits <= 16 && h.own_row16.size() < n) h.own_row16.resize(n);
  if (h.bits > 16 && h.own_row32.size() < n) h.own_row32.resize(n);
}

// Offsets count from the first byte of image data. The seek is relative, so io.read_position must
// agree with the stream's real place: at position 300, an offset of 500 moves 200 bytes forward.
int plain_at(img_handle& h, int64_t offset, int n) {
  img_io_state& io = img_io();
  if (!h.file || n > static_cast<int>(h.raw_row.size())) return -1;
  if (img_seek(h.file, offset - io.read_position, SEEK_CUR) != 0) return -1;
  const size_t got = std::fread(h.raw_row.data(), 1, static_cast<size_t>(n), h.file);
  // Updated before the length test, so the position stays right after a short read too.
  io.read_position = offset + static_cast<int64_t>(got);
  if (got != static_cast<size_t>(n)) return -1;
  own_rows(h);
  if (h.row_transform) h.row_transform(h);
  return 0;
}

// Returns the next decoded byte, or -1 at the end of the file. Bytes other than 0x80 stand for
// themselves; 80 00 is a single 0x80, and 80 04 07 is five bytes of 7.
int next_decoded(std::FILE* f) {
  if (g_dec.pending > 0) {
    --g_dec.pending;
    return g_dec.value;
  }
  const int c = std::fgetc(f);
  if (c == EOF) return -1;
  if (c != 0x80) return c;
  const int n = std::fgetc(f);
  if (n == EOF) return -1;
  if (n == 0) return 0x80;
  const int v = std::fgetc(f);
  if (v == EOF) return -1;
  g_dec.value = static_cast<uint8_t>(v);
  g_dec.pending = n;  // n + 1 copies, one delivered now
  return v;
}

// Can only move forwards: an offset already passed is refused until sun_window_prepare restarts
// the decoder. Bytes between the current place and the offset are decoded and dropped, because run
// lengths hide where they lie in the file.
int decoded_at(img_handle& h, int64_t offset, int n) {
  if (!h.file || n > static_cast<int>(h.raw_row.size()) || offset < g_dec.pos) return -1;
  while (g_dec.pos < offset) {
    if (next_decoded(h.file) < 0) return -1;
    ++g_dec.pos;
  }
  for (int i = 0; i < n; ++i) {
    const int b = next_decoded(h.file);
    if (b < 0) return -1;
    h.raw_row[static_cast<size_t>(i)] = static_cast<uint8_t>(b);
    ++g_dec.pos;
  }
  img_io().sun_last_byte = g_dec.value;
  own_rows(h);
  if (h.row_transform) h.row_transform(h);
  return 0;
}

int plain_row(img_handle& h, int row) {
  return plain_at(h, int64_t{row} * h.row_bytes + h.win_first_byte, sun_window_bytes(h));
}
int encoded_row(img_handle& h, int row) {
  return decoded_at(h, int64_t{row} * h.row_bytes + h.win_first_byte, sun_window_bytes(h));
}
template <int N>
int split_plain_row(img_handle& h, int row) {
  // Works in whole pixels of N bytes. sun_window_bytes would come out too short here, because the
  // handle reports 8 bits per sample once bands are split.
  return plain_at(h, int64_t{row} * h.row_bytes + int64_t{h.win_first_col} * N, h.win_cols * N);
}
template <int N>
int split_encoded_row(img_handle& h, int row) {
  return decoded_at(h, int64_t{row} * h.row_bytes + int64_t{h.win_first_col} * N, h.win_cols * N);
}

int sun_open(img_handle& h, const char* path, int, int mode, const char*, const char*) {
  h.type = IMG_SUNRASTER;
  h.file = std::fopen(path, "rb");
  if (!h.file) return -1;
  uint8_t b[32];
  if (std::fread(b, 1, 32, h.file) != 32) return -1;
  int32_t w[8];
  std::memcpy(w, b, 32);
  // The file's words are big-endian; they are brought into native order before they are used as a
  // header.
  SWI4BN(w, 8);
  std::memcpy(&g_last, w, 32);
  g_read_flag = true;
  const sun_header& s = g_last;
  if (s.width <= 0 || s.height <= 0) return -1;
  h.rows = s.height;
  h.cols = s.width;
  h.bits = s.depth;
  h.bands = 1;
  switch (s.depth) {
    case 1: h.row_transform = unpack1; break;
    case 8: h.row_transform = unpack8; break;
    case 16: h.row_transform = unpack16; break;
    case 24: h.row_transform = unpack24; break;
    case 32: h.row_transform = unpack32; break;
    default:
      img_printf("SUNRASTER %d-Bit data not supported\n", s.depth);
      return -1;
  }
  const int64_t rb = sun_row_bytes(s.width, s.depth);
  // Tests both the row as stored and a row of three planes, since either may be allocated later.
  if (!img_size_ok(rb, 4) || !img_size_ok(int64_t{s.width} * 3, 4)) return -1;
  h.row_bytes = static_cast<int32_t>(rb);
  // The declared rows must be in the file before anything is sized from
  // them: plain rows byte for byte, encoded ones at most 256 bytes for each
  // three (the longest run).
  {
    // The image data follows the 32-byte header and whatever colormap length is declared.
    g_data_start = int64_t{32} + (s.map_type != 0 ? std::max(0, s.map_length) : 0);
    int64_t size = -1;
    if (img_seek(h.file, 0, SEEK_END) == 0) size = ftello(h.file);
    int64_t held = size - g_data_start;
    // Three encoded bytes yield at most 256, so 300 bytes held could stand for 25600 decoded ones.
    if (s.type == 2 && held > 0) held = held * 256 / 3;
    // Dividing the held bytes by the row length avoids multiplying the declared sizes. The seek
    // returns to byte 32, where the colormap reads below expect the stream.
    if (held < 0 || img_seek(h.file, 32, SEEK_SET) != 0 || (rb > 0 && s.height > held / rb)) {
      img_printf("SUNRASTER file %s ends before its image data\n", path);
      return -1;
    }
  }
  // Rounded up to a multiple of four: a 10-byte row gets 12.
  if (!img_vector_alloc(h.raw_row, (rb + 3) / 4 * 4)) return -1;
  switch (s.type) {
    case 0:
      // Type 0 takes its extent from the dimensions instead of the header's length, held within 32
      // bits.
      h.data_extent = static_cast<int32_t>(std::min<int64_t>(rb * s.height, 0x7FFFFFFF));
      h.row_transfer = plain_row;
      break;
    case 1:
      h.data_extent = s.length;
      h.row_transfer = plain_row;
      break;
    case 2:
      h.data_extent = s.length;
      h.row_transfer = encoded_row;
      break;
    default:
      return -1;
  }
  h.colormap.count = 0;
  h.colormap.stretch_scale = 0;
  if (s.map_type == 1) {
    if (s.map_length < 0) return -1;
    // The map is three planes one after another, red, green and blue: 768 bytes make 256 entries.
    const int n = s.map_length / 3;
    auto& m = h.colormap;
    if (!img_vector_alloc(m.red, n) || !img_vector_alloc(m.green, n) || !img_vector_alloc(m.blue, n)) return -1;
    if (n > 0 && (std::fread(m.red.data(), 1, static_cast<size_t>(n), h.file) != static_cast<size_t>(n) ||
                  std::fread(m.green.data(), 1, static_cast<size_t>(n), h.file) != static_cast<size_t>(n) ||
                  std::fread(m.blue.data(), 1, static_cast<size_t>(n), h.file) != static_cast<size_t>(n)))
      return -1;
    m.count = n;
    m.first = 0;
  } else if (s.map_type == 2) {
    return -1;
  }
  // The image data follows the colormap (g_data_start above), whatever
  // part of it was read.
  if (img_seek(h.file, g_data_start, SEEK_SET) != 0) return -1;
  g_dec = Decoder{};
  // Mode 0, which the single-image interface passes, wants separate bands, so the packed transfer
  // and transform chosen above are replaced. From here on the handle describes three 8-bit bands,
  // while row_bytes keeps the length stored in the file.
  if (mode == 0 && (s.depth == 24 || s.depth == 32)) {
    if (s.depth == 24) {
      h.row_transfer = s.type == 2 ? split_encoded_row<3> : split_plain_row<3>;
      h.row_transform = split<3>;
    } else {
      h.row_transfer = s.type == 2 ? split_encoded_row<4> : split_plain_row<4>;
      h.row_transform = split<4>;
    }
    h.bits = 8;
    h.bands = 3;
  }
  return 1;
}

// Each read pass starts again at the first byte of the image data.
void sun_window_prepare(img_handle& h) {
  g_dec = Decoder{};
  if (h.file) img_seek(h.file, g_data_start, SEEK_SET);
}

// ---- writing ------------------------------------------------------------

void pack1(img_handle& h) {
  // Cleared first because the loop only sets bits; pixels left over from the previous row would
  // stay on.
  std::fill(h.raw_row.begin(), h.raw_row.begin() + h.row_bytes, 0);
  for (int c = 0; c < h.cols; ++c)
    if (h.row32[c] & 1) h.raw_row[c / 8] |= static_cast<uint8_t>(0x80 >> (c % 8));
}
void pack8(img_handle& h) {
  // Clears the padding byte of an odd width too: five pixels occupy a row of six bytes.
  std::fill(h.raw_row.begin(), h.raw_row.begin() + h.row_bytes, 0);
  for (int c = 0; c < h.cols; ++c) h.raw_row[c] = static_cast<uint8_t>(h.row32[c]);
}
void pack16(img_handle& h) {
  for (int c = 0; c < h.cols; ++c) {
    h.raw_row[2 * c] = static_cast<uint8_t>(h.row32[c] >> 8);
    h.raw_row[2 * c + 1] = static_cast<uint8_t>(h.row32[c]);
  }
}
// The exact reverse of split<3>: row32 holds whole planes of red, green and blue, and each pixel
// is written as blue, green, red.
void pack24(img_handle& h) {
  std::fill(h.raw_row.begin(), h.raw_row.begin() + h.row_bytes, 0);
  const size_t n = static_cast<size_t>(h.cols);
  for (size_t c = 0; c < n; ++c) {
    h.raw_row[3 * c] = static_cast<uint8_t>(h.row32[2 * n + c]);  // blue
    h.raw_row[3 * c + 1] = static_cast<uint8_t>(h.row32[n + c]);   // green
    h.raw_row[3 * c + 2] = static_cast<uint8_t>(h.row32[c]);       // red
  }
}
void pack32(img_handle& h) {
  for (int c = 0; c < h.cols; ++c) {
    const uint32_t v = static_cast<uint32_t>(h.row32[c]);
    h.raw_row[4 * c] = static_cast<uint8_t>(v >> 24);
    h.raw_row[4 * c + 1] = static_cast<uint8_t>(v >> 16);
    h.raw_row[4 * c + 2] = static_cast<uint8_t>(v >> 8);
    h.raw_row[4 * c + 3] = static_cast<uint8_t>(v);
  }
}

// Packs the row and seeks to its place, so plain rows may come in any order. write_position counts
// from the start of the image data, so it must be 0 when the stream stands just behind the header
// and colormap.
int plain_write(img_handle& h, int row) {
  img_io_state& io = img_io();
  if (!h.file || !h.row32) return -1;
  h.row_transform(h);
  const int64_t target = int64_t{row} * h.row_bytes + h.win_first_byte;
  if (img_seek(h.file, target - io.write_position, SEEK_CUR) != 0) return -1;
  const size_t put = std::fwrite(h.raw_row.data(), 1, static_cast<size_t>(h.row_bytes), h.file);
  io.write_position = target + static_cast<int64_t>(put);
  return put == static_cast<size_t>(h.row_bytes) ? 0 : -1;
}

// Writes the pending run, which is count + 1 copies of prev, and does nothing when no run has
// begun. The caller sets the next run itself.
void emit(std::vector<uint8_t>& out) {
  const int p = g_enc.prev, c = g_enc.count;
  if (p == 511) return;
  const auto b = static_cast<uint8_t>(p);
  // 0x80 introduces a run, so it can never be written bare: a single one becomes 80 00, and three
  // become 80 02 80.
  if (p == 0x80) {
    if (c == 0) {
      out.push_back(0x80);
      out.push_back(0x00);
    } else {
      out.push_back(0x80);
      out.push_back(static_cast<uint8_t>(c));
      out.push_back(0x80);
    }
  } else if (c >= 2) {
    out.push_back(0x80);
    out.push_back(static_cast<uint8_t>(c));
    out.push_back(b);
  } else {
    for (int i = 0; i <= c; ++i) out.push_back(b);
  }
}

}  // namespace

// Extends the pending run or writes it and starts a new one. Count stops at 255, the most one byte
// holds, so 300 equal bytes become a run of 256 and one of 44. The last run stays pending, which
// lets it continue in the next call and makes sun_encoder_finish necessary at the end.
void sun_encode(const uint8_t* in, size_t n, std::vector<uint8_t>& out) {
  for (size_t i = 0; i < n; ++i) {
    if (in[i] == g_enc.prev && g_enc.count < 255) {
      ++g_enc.count;
    } else {
      emit(out);
      g_enc.prev = in[i];
      g_enc.count = 0;
    }
  }
}

void sun_encoder_finish(std::vector<uint8_t>& out) {
  emit(out);
  g_enc.prev = 511;
  g_enc.count = -1;
}

void sun_encoder_reset() { g_enc = Encoder{}; }

namespace {

// Ignores the row number, so rows must arrive from top to bottom. Returns the bytes written; 0 is
// a success, as when the whole row only lengthens a pending run.
int encoded_write(img_handle& h, int) {
  if (!h.file || !h.row32) return -1;
  h.row_transform(h);
  std::vector<uint8_t> out;
  out.reserve(h.work_row.size());
  sun_encode(h.raw_row.data(), static_cast<size_t>(h.row_bytes), out);
  if (!out.empty() && put_bytes(h.file, out.data(), out.size()) < 0) return -1;
  g_enc.total += static_cast<int64_t>(out.size());
  return static_cast<int>(out.size());
}

int sun_create(img_handle& h, const char* path, int, int, int) {
  h.file = std::fopen(path, "wb");
  return h.file ? 0 : -1;
}

// The header's eight words in the file's (big-endian) order.
void file_words(const sun_header& s, int32_t (&w)[8]) {
  std::memcpy(w, &s, sizeof w);
  SWI4NB(w, 8);
}

int write_header_words(std::FILE* f, const sun_header& s) {
  int32_t w[8];
  file_words(s, w);
  return std::fwrite(w, 1, 32, f) == 32 ? 0 : -1;
}

// Describes the output without touching a file: three 8-bit bands give depth 24, and an option
// above 0 selects byte encoding. Magic number and length are set only when `fill` asks for it.
int sun_header_build(int, int fill, int option, const double*, const img_size_desc& size,
                     const img_colormap_desc* cmap, img_header_desc& out) {
  sun_header& s = out.as<sun_header>();
  s.width = size.cols;
  s.height = size.rows;
  s.depth = std::min(std::max(size.bands, 1), 3) * size.bits;
  const bool map = cmap && cmap->count > 0 && size.bands <= 1;
  s.map_type = map ? 1 : 0;
  // Counts the unused entries below `first` as well, which sun_header_write stores as zeros: 10
  // colours from 5 on need 3 * 15 = 45 bytes.
  s.map_length = map ? 3 * (cmap->count + cmap->first) : 0;
  s.type = option > 0 ? 2 : 1;
  if (fill) {
    s.magic = SUN_MAGIC;
    s.length = static_cast<int32_t>(std::min<int64_t>(sun_row_bytes(s.width, s.depth) * s.height, 0x7FFFFFFF));
  }
  return 0;
}

// Writes the header and colormap at the start of the file and installs the packer and the row
// transfer. Afterwards the stream stands at the first byte of image data, where both row writers
// expect to begin.
int sun_header_write(img_handle& h, int, const img_header_desc& header, const img_colormap_desc* cmap) {
  if (!h.file) return -1;
  std::rewind(h.file);
  g_written = header.as<sun_header>();
  g_written_flag = true;
  const sun_header& s = g_written;
  if (s.map_type != 0 && !cmap) return -1;
  h.type = IMG_SUNRASTER;
  h.rows = s.height;
  h.cols = s.width;
  h.bits = s.depth;
  // 24-bit pixels arrive as three planes of a row.
  h.bands = s.depth == 24 ? 3 : 1;
  switch (s.depth) {
    case 1: h.row_transform = pack1; break;
    case 8: h.row_transform = pack8; break;
    case 16: h.row_transform = pack16; break;
    case 24: h.row_transform = pack24; break;
    case 32: h.row_transform = pack32; break;
    default:
      img_printf("SUNRASTER %d-Bit data not supported\n", s.depth);
      return -1;
  }
  // 24-bit pixels come as three planes of bytes, 32-bit ones as one
  // colour value whose top byte is the pad.
  h.sample_low = 0;
  // The limits img_write_row tests values against: 1 for 1-bit images, 255 for 8-bit ones.
  h.sample_high = s.depth == 24 ? 255 : s.depth == 32 ? 0xFFFFFF : (int64_t{1} << s.depth) - 1;
  if (write_header_words(h.file, s) < 0) return -1;
  if (s.width <= 0 || s.height <= 0) return -1;
  const int64_t rb = sun_row_bytes(s.width, s.depth);
  // Twice the row is tested because encoding can double it: each isolated 0x80 takes two bytes.
  if (!img_size_ok(2 * rb + 4, 1)) return -1;
  h.row_bytes = static_cast<int32_t>(rb);
  if (!img_vector_alloc(h.raw_row, (rb + 3) / 4 * 4)) return -1;
  if (s.type == 2) {
    // The encoded length is not known before the last row, so it starts at 0.
    h.data_extent = 0;
    h.row_transfer = encoded_write;
    if (!img_vector_alloc(h.work_row, 2 * rb + 1)) return -1;
  } else {
    h.data_extent = static_cast<int32_t>(std::min<int64_t>(rb * s.height + 32, 0x7FFFFFFF));
    h.row_transfer = plain_write;
  }
  if (!cmap) return 1;
  if (img_colormap_set(h, *cmap) < 0) return -1;
  const img_colormap_desc& m = h.colormap;
  const size_t zeros = static_cast<size_t>(std::max(0, m.first));
  const size_t count = static_cast<size_t>(std::max(0, m.count));
  const std::vector<uint8_t> pad(zeros, 0);
  auto put = [&](const std::vector<uint8_t>& colour) {
    // A channel shorter than the count is filled with zeros, so the map keeps the length the
    // header declares.
    std::vector<uint8_t> bytes(count, 0);
    std::copy_n(colour.begin(), std::min(count, colour.size()), bytes.begin());
    return (zeros == 0 || put_bytes(h.file, pad.data(), zeros) == 0) &&
           (count == 0 || put_bytes(h.file, bytes.data(), count) == 0);
  };
  if (s.map_type == 1) {
    if (!put(m.red) || !put(m.green) || !put(m.blue)) return -1;
  } else if (s.map_type == 2) {
    std::vector<uint8_t> bytes(count, 0);
    std::copy_n(m.red.begin(), std::min(count, m.red.size()), bytes.begin());
    if (count > 0 && put_bytes(h.file, bytes.data(), count) < 0) return -1;
  }
  return 1;
}

// Close of the output: flush the encoder and store the encoded length.
int sun_write_close(img_handle& h) {
  if (h.file && g_written_flag && g_written.type == 2) {
    std::vector<uint8_t> out;
    sun_encoder_finish(out);
    if (!out.empty() && put_bytes(h.file, out.data(), out.size()) == 0) g_enc.total += static_cast<int64_t>(out.size());
    g_written.length = static_cast<int32_t>(std::min<int64_t>(g_enc.total, 0x7FFFFFFF));
    std::rewind(h.file);
    write_header_words(h.file, g_written);
  }
  img_stream_close(h);
  return 0;
}

// Serves the header of the last Sun image read, until header_forget drops it.
int header_get(int, img_header_desc& out) {
  if (!g_read_flag) return -1;
  out.as<sun_header>() = g_last;
  return 0;
}
void header_forget() { g_read_flag = false; }
void written_clear() { g_written_flag = false; }

}  // namespace

int sun_header_file_write(const char* path, const sun_header& header) {
  int32_t w[8];
  file_words(header, w);
  return img_file_write_bytes(path, w, sizeof w);
}

// Bytes per row, rounded up to an even number: nine 1-bit pixels give 24 >> 3 = 3, then 2; five
// 8-bit pixels give 6.
int64_t sun_row_bytes(int64_t width, int64_t depth) { return ((width * depth + 15) >> 3) & ~int64_t{1}; }

// Reads only the 32-byte header and closes the file again; `out` is in native byte order and is
// left alone when the read falls short.
int sun_header_read(const char* path, sun_header& out) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return -1;
  int32_t w[8];
  const size_t got = std::fread(w, 1, 32, f);
  std::fclose(f);
  if (got != 32) return -1;
  SWI4BN(w, 8);
  std::memcpy(&out, w, 32);
  return 1;
}

namespace {
int sun_size_get(const char* name, int& rows, int& cols) {
  sun_header h;
  if (sun_header_read(name, h) < 0) {
    img_inform("Unable to read Sun header\n");
    return -1;
  }
  rows = h.height;
  cols = h.width;
  return 1;
}
}  // namespace

const img_driver* sunraster_driver() {
  // Built once on the first call; the returned pointer stays valid for the rest of the program.
  static const img_driver d = [] {
    img_driver x{};
    x.type = IMG_SUNRASTER;
    x.name = "SUNRASTER";
    x.open = sun_open;
    x.create = sun_create;
    x.header_build = sun_header_build;
    x.header_write = sun_header_write;
    x.header_get = header_get;
    x.header_forget = header_forget;
    x.write_close = sun_write_close;
    // Runs when a write image is opened, so a run still pending from an earlier output cannot leak
    // into the new file.
    x.writer_reset = sun_encoder_reset;
    x.written_clear = written_clear;
    x.window_prepare = sun_window_prepare;
    x.size_get = sun_size_get;
    x.band_count = img_one_band;
    return x;
  }();
  return &d;
}
