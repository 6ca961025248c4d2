// Rows of NITF image 0: uncompressed images in the block-, pixel- and
// band-sequential layouts at 1 to 16 bits a sample, JPEG-coded images
// through libjpeg (one image decoded at a time), a whole multi-block JPEG
// image decoded into a raw file, and the expansion of one-band images
// through their RGB look-up tables.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include "image/nitf/nitf.h"

#include <jpeglib.h>
#include <jerror.h>

namespace {

// Adds the length of the subheader to the offset of the first segment of group 0, so the result is
// the first byte after the subheader. Returns -1 when the group is empty; callers test for a
// negative value before they seek or read.
int64_t image_data_start(const nitf_file* file) {
  if (file->segments[0].count < 1) return -1;
  return nitf_segment_offset(1, 0, file) + file->segments[0].subheader[0];
}

// Bytes one sample takes in the output buffer, not in the file: 12-bit samples are packed in the
// file but take 2 bytes each once unpacked.
int sample_size(const nitf_image_subheader* sub) { return sub->NBPP <= 8 ? 1 : 2; }

// A code from the file, fit to print: other bytes become '?'.
std::string printable(std::string text) {
  // The two comparisons work whether char is signed or not: a byte of 0x80 or more is either
  // negative, and so below 0x20, or above 0x7e.
  for (char& c : text)
    if (c < 0x20 || c > 0x7e) c = '?';
  return text;
}

// The product is formed in 64 bits so that large column counts cannot wrap. Three planes of 1000
// columns at 12 bits need 3 * 1000 * 2 = 6000 bytes.
bool planes_fit(const nitf_image_subheader* sub, int planes, std::span<uint8_t> buffer) {
  return int64_t(planes) * sub->NCOLS * sample_size(sub) <= int64_t(buffer.size());
}

// Band indices count from 0, and only one or three output planes are supported. The row readers
// index samples with these values unchecked, so this has to pass first.
bool selection_ok(const nitf_image_subheader* sub, const int* selection, int count) {
  if (!selection || (count != 1 && count != 3)) return false;
  for (int k = 0; k < count; ++k)
    if (selection[k] < 0 || selection[k] >= sub->NBANDS) return false;
  return true;
}

// Reads n bytes at offset `at`. A row takes a short piece of every block it
// crosses: each piece is read where it lies, not a stream buffer's worth
// around it.
bool read_bytes(std::FILE* fp, int64_t at, uint8_t* to, std::size_t n) {
  // pread takes its own offset and leaves the descriptor's position alone. The descriptor is used
  // directly, so nothing passes through the buffer of fp.
  const int fd = fileno(fp);
  if (fd < 0 || at < 0) return false;
  for (std::size_t done = 0; done < n;) {
    const ssize_t got = pread(fd, to + done, n - done, off_t(at + int64_t(done)));
    if (got < 0 && errno == EINTR) continue;
    // Zero means end of file before n bytes were delivered. A partial row counts as a failure,
    // although the bytes already read stay in the caller's buffer.
    if (got <= 0) return false;
    done += std::size_t(got);
  }
  return true;
}

// Reads n consecutive samples of nbpp bits starting at sample s of the data
// that begins at byte offset base.
bool read_samples(std::FILE* fp, int64_t base, int64_t s, int n, int nbpp,
                  std::vector<uint32_t>& out) {
  // Samples are packed without regard to byte limits. For s = 5, n = 3 and nbpp = 12 the first bit
  // is 60, so reading starts at byte 7 with lead = 4, and (4 + 36 + 7) / 8 = 5 bytes cover the
  // run.
  const int64_t first_bit = s * nbpp;
  const int64_t bits = int64_t(n) * nbpp;
  const int lead = int(first_bit % 8);
  const std::size_t nbytes = std::size_t((lead + bits + 7) / 8);
  // Kept between calls so that its memory is reused for each piece of a row. All calls share it,
  // so two must not run at the same time.
  static std::vector<uint8_t> raw;
  raw.resize(nbytes);
  if (!read_bytes(fp, base + first_bit / 8, raw.data(), nbytes)) return false;
  out.resize(n);
  // Whole-byte samples need no bit walk.
  if (lead == 0 && (nbpp == 8 || nbpp == 16)) {
    // 16-bit samples are stored high byte first: bytes 0x12 0x34 give 0x1234.
    if (nbpp == 8)
      for (int i = 0; i < n; ++i) out[i] = raw[i];
    else
      for (int i = 0; i < n; ++i) out[i] = uint32_t(raw[2 * i]) << 8 | raw[2 * i + 1];
    return true;
  }
  // The most significant bit comes first, both within a byte and within a sample. Bytes 0xAB 0xCD
  // read at 12 bits from lead 0 give 0xABC, and the next sample begins with the low four bits of
  // 0xCD.
  int64_t bit = lead;
  for (int i = 0; i < n; ++i) {
    uint32_t v = 0;
    for (int k = 0; k < nbpp; ++k, ++bit)
      v = (v << 1) | ((raw[bit >> 3] >> (7 - (bit & 7))) & 1);
    out[i] = v;
  }
  return true;
}

// The index counts samples, not bytes, hence the doubling for 16-bit output. Those go out in the
// byte order of the host, and memcpy is used because the byte buffer need not be aligned for
// uint16_t.
void put_sample(std::span<uint8_t> buffer, int size, int64_t index, uint32_t v) {
  if (size == 1) {
    buffer[index] = uint8_t(v);
  } else {
    const uint16_t w = uint16_t(v);
    std::memcpy(buffer.data() + index * 2, &w, 2);
  }
}

// Turns a row of one-byte indices into three planes of NCOLS bytes in the same buffer, which must
// already have room for all three.
void expand_lut(const nitf_image_subheader* sub, std::span<uint8_t> buffer) {
  const nitf_band& b = sub->bands[0];
  if (sub->NBANDS != 1 || b.NLUTS != 3 || std::strncmp(sub->IREP, "RGB/LUT", 7) != 0) return;
  // Expand from the end so the samples of plane 0 are read before they are overwritten.
  const int n = sub->NCOLS;
  for (int i = n - 1; i >= 0; --i) {
    // The index is saved before any plane is written, since plane 0 overwrites it. The table holds
    // three runs of NELUT entries: with NELUT = 256, index 10 takes entries 10, 266 and 522. In a
    // row of 100 columns, pixel 4 lands at bytes 4, 104 and 204. An index beyond the table gives
    // 0.
    const int v = buffer[i];
    for (int j = 2; j >= 0; --j)
      buffer[int64_t(j) * n + i] = v < b.NELUT ? b.lut[int64_t(j) * b.NELUT + v] : 0;
  }
}

// Only the first seven characters of IREP are compared, so padding after them does not matter.
// expand_lut applies the same three conditions, and the two must stay in step.
bool is_lut_image(const nitf_image_subheader* sub) {
  return sub->NBANDS == 1 && sub->bands[0].NLUTS == 3 && std::strncmp(sub->IREP, "RGB/LUT", 7) == 0;
}

// ---- JPEG ------------------------------------------------------------

struct JpegError {
  // Must remain the first member: libjpeg hands back a pointer to the manager, and jpeg_fail casts
  // it to the whole JpegError to reach the jump buffer.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// libjpeg requires that its error_exit handler does not return, so this one jumps to the latest
// setjmp on g_jpeg.err.jump. That target is valid only while the function that set it is still
// running, which is why each function that calls into the decoder sets its own before doing so.
void jpeg_fail(j_common_ptr c) {
  (*c->err->output_message)(c);
  std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1);
}

// A warning that the data is corrupt ends the read like an error: libjpeg
// would go on and deliver made-up samples.
void jpeg_warn(j_common_ptr c, int level) {
  // Negative levels are warnings, the others trace messages. Warnings outside the list are counted
  // and only the first is printed, while decoding goes on.
  if (level < 0) {
    switch (c->err->msg_code) {
      case JWRN_ARITH_BAD_CODE:
      case JWRN_BOGUS_PROGRESSION:
      case JWRN_EXTRANEOUS_DATA:
      case JWRN_HIT_MARKER:
      case JWRN_HUFF_BAD_CODE:
      case JWRN_JPEG_EOF:
      case JWRN_MUST_RESYNC:
      case JWRN_NOT_SEQUENTIAL: jpeg_fail(c); return;
      default: break;
    }
    if (c->err->num_warnings++ == 0) (*c->err->output_message)(c);
  } else if (c->err->trace_level >= level) {
    (*c->err->output_message)(c);
  }
}

// The single decoder shared by all JPEG functions here. Starting another image drops the one in
// progress, and calls from several threads must not overlap.
struct JpegState {
  jpeg_decompress_struct cinfo;
  JpegError err;
  // Tells jpeg_drop whether cinfo holds a decompressor that has to be destroyed.
  bool created = false;
  bool active = false;  // a decompression cycle is running
  // The file the decoder reads from, compared by pointer, so that a request for another file is
  // not answered with rows of this one.
  nitf_file* file = nullptr;
  int stride = 0;
  int width = 0;
  // One decoded row with interleaved components. It lives in libjpeg's per-image pool, so
  // finishing or aborting a cycle frees it and each block allocates it anew.
  JSAMPARRAY row = nullptr;
} g_jpeg;

// Stored (zig-zag) position k to the natural position of a coefficient.
constexpr int kNatural[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                              12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                              35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                              58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// One table per rate digit '1' to '5', picked in nitf_jpeg_block_start as digit minus '1'. The
// entries are in stored zig-zag order and go through kNatural before libjpeg gets them.
constexpr uint8_t kQuant[5][64] = {
    {8,   72,  72,  72,  72,  72,  72,  72,  72,  72,  78,  74,  76,  74,  78,  89,
     81,  84,  84,  81,  89,  106, 93,  94,  99,  94,  93,  106, 129, 111, 108, 116,
     116, 108, 111, 129, 135, 128, 136, 145, 136, 128, 135, 155, 160, 177, 177, 160,
     155, 193, 213, 228, 213, 193, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
    {8,  36, 36, 36, 36, 36, 36, 36,  36,  36,  39,  37,  38,  37,  39,  45,
     41, 42, 42, 41, 45, 53, 47, 47,  50,  47,  47,  53,  65,  56,  54,  59,
     59, 54, 56, 65, 68, 64, 69, 73,  69,  64,  68,  78,  81,  89,  89,  81,
     78, 98, 108, 115, 108, 98, 130, 144, 144, 130, 178, 190, 178, 243, 243, 255},
    {8,  10, 10, 10, 10, 10, 10, 10, 10, 10, 11, 10, 11, 10, 11, 13,
     11, 12, 12, 11, 13, 15, 13, 13, 14, 13, 13, 15, 18, 16, 15, 16,
     16, 15, 16, 18, 19, 18, 19, 21, 19, 18, 19, 22, 23, 25, 25, 23,
     22, 27, 30, 32, 30, 27, 36, 40, 40, 36, 50, 53, 50, 68, 68, 91},
    {8,  7,  7,  7,  7,  7,  7,  7,  7,  7,  8,  7,  8,  7,  8,  9,
     8,  8,  8,  8,  9,  11, 9,  9,  10, 9,  9,  11, 13, 11, 11, 12,
     12, 11, 11, 13, 14, 13, 14, 15, 14, 13, 14, 16, 16, 18, 18, 16,
     16, 20, 22, 23, 22, 20, 26, 29, 29, 26, 36, 38, 36, 49, 49, 65},
    {4, 4, 4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  5,
     5, 5, 5,  5,  5,  6,  5,  5,  6,  5,  5,  6,  7,  6,  6,  6,
     6, 6, 6,  7,  8,  7,  8,  8,  8,  7,  8,  9,  9,  10, 10, 9,
     9, 11, 12, 13, 12, 11, 14, 16, 16, 14, 20, 21, 20, 27, 27, 36}};

// Entry k is the number of codes of length k, and entry 0 is unused. The counts add up to 12 here
// and to 162 in kAcBits, and must match the lengths of the value arrays.
constexpr UINT8 kDcBits[17] = {0, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
constexpr UINT8 kDcValues[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
constexpr UINT8 kAcBits[17] = {0, 0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
constexpr UINT8 kAcValues[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61,
    0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52,
    0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25,
    0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45,
    0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64,
    0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
    0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6,
    0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3,
    0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8,
    0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

// Takes the slot by reference, so a table allocated for an empty slot is stored in cinfo and is
// freed with the decompressor. An existing table is overwritten in place, with the unused tail of
// huffval cleared.
void set_huffman(j_decompress_ptr c, JHUFF_TBL*& table, const UINT8* bits, const UINT8* values,
                 int nvalues) {
  if (!table) table = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(c));
  std::memcpy(table->bits, bits, 17);
  std::memset(table->huffval, 0, sizeof table->huffval);
  std::memcpy(table->huffval, values, nvalues);
  table->sent_table = FALSE;
}

// Zero means that the header defined no table for this slot, because nitf_jpeg_block_start clears
// the counts before it reads the header.
int huffman_codes(const JHUFF_TBL* table) {
  int n = 0;
  for (int k = 1; k <= 16; ++k) n += table->bits[k];
  return n;
}

// Puts the shared decoder back to its idle state. Repeated calls do no harm to cinfo, since
// `created` guards the destroy call. Destroying releases the libjpeg pools and the row with them,
// so the row pointer is cleared too.
void jpeg_drop() {
  if (g_jpeg.created) jpeg_destroy_decompress(&g_jpeg.cinfo);
  g_jpeg.created = false;
  g_jpeg.active = false;
  g_jpeg.file = nullptr;
  g_jpeg.row = nullptr;
}

bool is_jpeg_ic(const nitf_image_subheader* sub) {
  return std::strncmp(sub->IC, "C3", 2) == 0 || std::strncmp(sub->IC, "M3", 2) == 0;
}

}  // namespace

// Does nothing, and reports nothing, unless this is a one-band look-up image of at most 8 bits and
// the buffer holds three planes. The first NCOLS bytes must contain the indices on entry.
void nitf_lut_expand(const nitf_image_subheader* sub, std::span<uint8_t> buffer) {
  if (sub && is_lut_image(sub) && sub->NBPP <= 8 && planes_fit(sub, 3, buffer)) expand_lut(sub, buffer);
}

// Describes a JPEG image that nitf_read_jpeg_row refuses for its sample depth, for example "a
// 12-bit JPEG-compressed NITF image". The result is empty for 8-bit JPEG, for other compressions
// and for a null subheader.
std::string nitf_jpeg_left_out(const nitf_image_subheader* sub) {
  if (!sub || !is_jpeg_ic(sub) || sub->NBPP == 8) return "";
  return "a " + std::to_string(sub->NBPP) + "-bit JPEG-compressed NITF image";
}

int nitf_geometry_ok(const nitf_image_subheader* sub) {
  const int64_t c = sub->NCOLS, r = sub->NROWS;
  if (c <= 0 || r <= 0 || sub->NBPR <= 0 || sub->NBPC <= 0 || sub->NPPBH <= 0 ||
      sub->NPPBV <= 0 || sub->NBPP <= 0 || sub->NBANDS <= 0)
    return 0;
  // The blocks must cover the image with no surplus column of blocks. For 1000 columns and blocks
  // 256 wide, NBPR must be 4: three reach only 768, and with five the last would start at 1024.
  // The readers rely on this for a width of at least 1 in the last block. The next test does the
  // same for rows.
  if (int64_t(sub->NBPR) * sub->NPPBH < c || int64_t(sub->NBPR - 1) * sub->NPPBH >= c) return 0;
  if (int64_t(sub->NBPC) * sub->NPPBV < r || int64_t(sub->NBPC - 1) * sub->NPPBV >= r) return 0;
  return 1;
}

// Writes one image row as `count` planes, each NCOLS samples long, one after another. The row is
// gathered piece by piece from every block it crosses. Returns 0 or -1; after a failed read the
// buffer may be partly filled.
int nitf_read_uncompressed_row(nitf_file* file, const nitf_image_subheader* sub,
                               const int* selection, int count, int row,
                               std::span<uint8_t> buffer) {
  if (!file || !file->fp || !sub || !nitf_geometry_ok(sub) || sub->NBPP > 16) return -1;
  if (sub->IMODE != 'B' && sub->IMODE != 'P' && sub->IMODE != 'S') return -1;
  if (row < 0 || row >= sub->NROWS || !selection_ok(sub, selection, count)) return -1;
  if (!planes_fit(sub, count, buffer)) return -1;
  int64_t data = image_data_start(file);
  if (data < 0) return -1;
  // Masked images: the blocks start IMDATOFF bytes in, each at its own
  // offset when the table lists them (a block not stored reads as 0).
  nitf_mask_table mask;
  if (nitf_has_mask(sub)) {
    if (nitf_read_mask_table(0, file, sub, &mask) != 0) return -1;
    data += mask.IMDATOFF;
  }
  const int size = sample_size(sub);
  // P is the number of pixels in a full block. Blocks at the right and bottom edges are stored at
  // full size as well, so offsets always count whole blocks.
  const int64_t P = int64_t(sub->NPPBH) * sub->NPPBV;
  const int nb = sub->NBANDS;
  const int64_t nblocks = int64_t(sub->NBPR) * sub->NBPC;
  const int r = row % sub->NPPBV;
  const int64_t first_block = int64_t(row / sub->NPPBV) * sub->NBPR;
  std::vector<uint32_t> samples;
  // Byte base and first sample of band t's run in block b; false for a block not stored.
  auto locate = [&](int t, int64_t b, int64_t within, int64_t& base, int64_t& start) {
    // Positions count samples, and read_samples turns them into bits. In layout 'S' all blocks of
    // one band come before those of the next; otherwise a block holds its nb bands together. Block
    // 2 of a three-band 'B' image with P = 65536 starts at sample 393216.
    const int64_t block_start = sub->IMODE == 'S' ? t * nblocks * P + b * P : b * P * nb;
    base = data;
    start = block_start + within;
    if (mask.block_offsets.empty()) return true;
    // The table has one entry per block, or one per block and band in layout 'S'. A listed offset
    // already leads to the block, so only the position within it is left to add.
    const uint32_t off = mask.block_offsets[(sub->IMODE == 'S' ? t * nblocks : 0) + b];
    if (off == 0xFFFFFFFFu) return false;
    base = data + off;
    start = within;
    return true;
  };
  for (int bc = 0; bc < sub->NBPR; ++bc) {
    const int64_t b = first_block + bc;
    const int64_t x0 = int64_t(bc) * sub->NPPBH;
    // The last block may reach past the image: with 1000 columns and blocks of 256, the fourth
    // contributes 232 samples.
    const int width = int(std::min<int64_t>(sub->NPPBH, sub->NCOLS - x0));
    int64_t base = 0, start = 0;
    if (sub->IMODE == 'P') {
      // All bands of a pixel lie side by side here, so one read of width * nb samples serves every
      // selected plane, and the band given to locate is 0.
      const bool stored = locate(0, b, int64_t(r) * sub->NPPBH * nb, base, start);
      if (stored && !read_samples(file->fp, base, start, width * nb, sub->NBPP, samples)) return -1;
      if (!stored) samples.assign(std::size_t(width) * nb, 0);
      for (int x = 0; x < width; ++x) {
        if (count == 1) {
          put_sample(buffer, size, x0 + x, samples[int64_t(x) * nb + selection[0]]);
        } else {
          // The first three samples of a pixel go to the planes that select them.
          for (int k = 0; k < 3; ++k)
            if (selection[k] < 3)
              put_sample(buffer, size, int64_t(k) * sub->NCOLS + x0 + x,
                         samples[int64_t(x) * nb + selection[k]]);
        }
      }
      continue;
    }
    for (int k = 0; k < count; ++k) {
      const int t = selection[k];
      // Within a 'B' block the bands follow one another as planes of P samples. In layout 'S' the
      // band is already part of the block position.
      const int64_t within = (sub->IMODE == 'B' ? t * P : 0) + int64_t(r) * sub->NPPBH;
      const bool stored = locate(t, b, within, base, start);
      // Byte samples go straight into their plane.
      if (stored && sub->NBPP == 8 && size == 1) {
        // At 8 bits a sample position is also a byte position, so base + start can be used as a
        // file offset. Blocks not stored skip this path and are written as zeros below.
        if (!read_bytes(file->fp, base + start, buffer.data() + int64_t(k) * sub->NCOLS + x0, std::size_t(width)))
          return -1;
        continue;
      }
      if (stored && !read_samples(file->fp, base, start, width, sub->NBPP, samples)) return -1;
      if (!stored) samples.assign(width, 0);
      for (int x = 0; x < width; ++x)
        put_sample(buffer, size, int64_t(k) * sub->NCOLS + x0 + x, samples[x]);
    }
  }
  return 0;
}

namespace {

bool is_masked_jpeg(const nitf_image_subheader* sub) { return std::strncmp(sub->IC, "M3", 2) == 0; }

// Creates the decompressor and reads the header of the block at `base`.
int jpeg_create_at(nitf_file* file, nitf_image_subheader* sub, int64_t base);

// Where the JPEG blocks of a masked image lie: the start of its blocks
// (behind the mask table) and, when the table lists them, each block's
// offset from there (0xFFFFFFFF for a block not stored).
bool masked_blocks(nitf_file* file, const nitf_image_subheader* sub, int64_t& base,
                   std::vector<uint32_t>& offsets) {
  // Offsets left empty on success mean that the table lists no blocks, and they then follow one
  // another from base. Fails when there is no mask table or it cannot be read.
  nitf_mask_table mask;
  base = image_data_start(file);
  if (base < 0 || !nitf_has_mask(sub) || nitf_read_mask_table(0, file, sub, &mask) != 0) return false;
  base += mask.IMDATOFF;
  offsets = mask.block_offsets;
  return true;
}

// Decoding continues at a block stored at `offset`: the running cycle is
// abandoned, the source restarted there and the block's header read.
int jpeg_restart_at(nitf_file* file, nitf_image_subheader* sub, int64_t offset) {
  // Reuses the decompressor made by jpeg_create_at, which must have succeeded for this same file.
  if (!g_jpeg.created || g_jpeg.file != file) return -1;
  if (setjmp(g_jpeg.err.jump)) {
    jpeg_drop();
    return -1;
  }
  // Aborting keeps the decompressor but frees the per-image pool, including the row. Unlike
  // finishing, it does not need the remaining scanlines to be read.
  if (g_jpeg.active) jpeg_abort_decompress(&g_jpeg.cinfo);
  g_jpeg.active = false;
  if (fseeko(file->fp, offset, SEEK_SET) != 0) return -1;
  // Setting the source again discards the bytes libjpeg had buffered from the old position, so the
  // next fill reads from the new offset.
  jpeg_stdio_src(&g_jpeg.cinfo, file->fp);
  return nitf_jpeg_block_start(file, sub);
}

}  // namespace

// Prepares the decoder at the first block and leaves it ready to deliver rows. The previous image
// is dropped even when the arguments are then refused.
int nitf_jpeg_begin(nitf_file* file, nitf_image_subheader* sub, int image) {
  jpeg_drop();
  if (!file || !file->fp || !sub || image != 0) return -1;
  int64_t base = image_data_start(file);
  if (is_masked_jpeg(sub)) {
    // The first block of a masked image, wherever the table puts it.
    std::vector<uint32_t> offsets;
    if (!masked_blocks(file, sub, base, offsets)) return -1;
    if (!offsets.empty()) {
      // With no first block stored there is no header to start from. nitf_jpeg_to_temp avoids this
      // case by skipping to the first block that is stored.
      if (offsets[0] == 0xFFFFFFFFu) return -1;
      base += offsets[0];
    }
  }
  return jpeg_create_at(file, sub, base);
}

namespace {

int jpeg_create_at(nitf_file* file, nitf_image_subheader* sub, int64_t base) {
  jpeg_drop();
  if (base < 0 || fseeko(file->fp, base, SEEK_SET) != 0) return -1;
  // jpeg_std_error fills in the default handlers, so the two replacements have to come after it.
  // The manager and the jump target must both be in place before jpeg_create_decompress, which can
  // already raise errors.
  g_jpeg.cinfo.err = jpeg_std_error(&g_jpeg.err.mgr);
  g_jpeg.err.mgr.error_exit = jpeg_fail;
  g_jpeg.err.mgr.emit_message = jpeg_warn;
  if (setjmp(g_jpeg.err.jump)) {
    jpeg_drop();
    return -1;
  }
  jpeg_create_decompress(&g_jpeg.cinfo);
  g_jpeg.created = true;
  jpeg_stdio_src(&g_jpeg.cinfo, file->fp);
  // Set before the block is started, because nitf_jpeg_block_start refuses a decoder that belongs
  // to another file.
  g_jpeg.file = file;
  if (nitf_jpeg_block_start(file, sub) != 0) {
    jpeg_drop();
    return -1;
  }
  return 0;
}

}  // namespace

// Moves on to the next block in the stream, or to the first after the decoder was created. It
// finishes the block in progress, reads the next header, settles colour space and tables, and
// starts decoding. Errors raised by libjpeg drop the whole decoder.
int nitf_jpeg_block_start(nitf_file* file, nitf_image_subheader* sub) {
  if (!g_jpeg.created || g_jpeg.file != file) return -1;
  jpeg_decompress_struct& c = g_jpeg.cinfo;
  if (setjmp(g_jpeg.err.jump)) {
    jpeg_drop();
    return -1;
  }
  if (g_jpeg.active) {
    // Skip what is left of the block so the next header follows it.
    while (c.output_scanline < c.output_height) {
      JSAMPROW p = g_jpeg.row[0];
      jpeg_read_scanlines(&c, &p, 1);
    }
    // libjpeg accepts this only after all scanlines were read. It then consumes the data up to the
    // end-of-image marker, which leaves the source at the next block, and frees the row.
    jpeg_finish_decompress(&c);
    g_jpeg.active = false;
  }
  // Empty the Huffman tables left by the previous block, so that those the
  // header defines can be told from those it does not.
  for (int k = 0; k < NUM_HUFF_TBLS; ++k)
    for (JHUFF_TBL* t : {c.dc_huff_tbl_ptrs[k], c.ac_huff_tbl_ptrs[k]})
      if (t) std::memset(t->bits, 0, sizeof t->bits);
  // With TRUE, a stream that holds only tables is an error and arrives through jpeg_fail.
  if (jpeg_read_header(&c, TRUE) != JPEG_HEADER_OK) return -1;
  // The image's own representation replaces libjpeg's guess. This has to happen after the header,
  // which sets the guess, and before the start call, which uses it.
  if (std::strncmp(sub->IREP, "RGB", 3) == 0) c.jpeg_color_space = JCS_RGB;
  else if (std::strncmp(sub->IREP, "MONO", 4) == 0) c.jpeg_color_space = JCS_GRAYSCALE;
  else if (std::strncmp(sub->IREP, "YCbCr601", 8) == 0) c.jpeg_color_space = JCS_YCbCr;
  // A digit '1' to '5' in the fourth character replaces quantization table 0, including one the
  // header defined; any other character leaves it alone. For '2', kQuant[1] is used, and its entry
  // at k = 2, which is 36, goes to natural position 8.
  const char q = sub->COMRAT[3];
  if (q >= '1' && q <= '5') {
    JQUANT_TBL*& t = c.quant_tbl_ptrs[0];
    if (!t) t = jpeg_alloc_quant_table(reinterpret_cast<j_common_ptr>(&c));
    for (int k = 0; k < 64; ++k) t->quantval[kNatural[k]] = kQuant[q - '1'][k];
    t->sent_table = FALSE;
  }
  // A block that carries its own Huffman tables is decoded with them; slot
  // 0 of one that does not gets the standard luminance tables, its other
  // slots libjpeg's standard ones.
  if (!c.dc_huff_tbl_ptrs[0] || huffman_codes(c.dc_huff_tbl_ptrs[0]) == 0)
    set_huffman(&c, c.dc_huff_tbl_ptrs[0], kDcBits, kDcValues, 12);
  if (!c.ac_huff_tbl_ptrs[0] || huffman_codes(c.ac_huff_tbl_ptrs[0]) == 0)
    set_huffman(&c, c.ac_huff_tbl_ptrs[0], kAcBits, kAcValues, 162);
  // An emptied table would still count as present through its non-null pointer, so the slot is
  // cleared. The memory stays with the decompressor and is freed with it.
  for (int k = 1; k < NUM_HUFF_TBLS; ++k)
    for (JHUFF_TBL** t : {&c.dc_huff_tbl_ptrs[k], &c.ac_huff_tbl_ptrs[k]})
      if (*t && huffman_codes(*t) == 0) *t = nullptr;
  // Tables and colour space must be final by now. The output size tested below is known only after
  // this call.
  jpeg_start_decompress(&c);
  g_jpeg.active = true;
  // Every block has the image's block size.
  if (int(c.output_width) != sub->NPPBH || int(c.output_height) != sub->NPPBV) {
    jpeg_drop();
    return -1;
  }
  g_jpeg.width = int(c.output_width);
  g_jpeg.stride = int(c.output_width) * c.output_components;
  // One row is enough, because rows are handed out singly. It has to be allocated after the start
  // of each block, as the end of a cycle releases this pool.
  g_jpeg.row = (*c.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&c), JPOOL_IMAGE,
                                      JDIMENSION(g_jpeg.stride), 1);
  return 0;
}

// Decodes up to `line`, which counts rows from 1 within the block, and splits that row into planes
// plane_stride bytes apart. Rows must be asked for from top to bottom, since the decoder cannot go
// back; asking for the latest row again copies it from the kept buffer.
int nitf_jpeg_read_row(nitf_file* file, nitf_image_subheader*, const int* selection, int count,
                       int line, std::span<uint8_t> buffer, int plane_stride, int columns) {
  if (!g_jpeg.active || g_jpeg.file != file || !selection || (count != 1 && count != 3)) return -1;
  jpeg_decompress_struct& c = g_jpeg.cinfo;
  for (int k = 0; k < count; ++k)
    if (selection[k] < 0 || selection[k] >= c.output_components) return -1;
  // The last plane needs only `columns` bytes, not a full stride.
  if (columns > g_jpeg.width || int64_t(count - 1) * plane_stride + columns > int64_t(buffer.size()))
    return -1;
  if (setjmp(g_jpeg.err.jump)) {
    jpeg_drop();
    return -1;
  }
  // Rows skipped over are decoded into the same buffer and overwritten. With 10 rows done and line
  // = 13, three are read and the buffer ends up holding row index 12.
  while (int(c.output_scanline) < line && c.output_scanline < c.output_height)
    jpeg_read_scanlines(&c, g_jpeg.row, 1);
  const JSAMPLE* p = g_jpeg.row[0];
  const int nc = c.output_components;
  for (int k = 0; k < count; ++k) {
    uint8_t* to = buffer.data() + int64_t(k) * plane_stride;
    // With one component the selection can only be 0, so the row is copied whole. Otherwise
    // components are interleaved: for nc = 3, pixel 5 of band 2 is at p[17].
    if (nc == 1)
      std::memcpy(to, p, std::size_t(columns));
    else
      for (int i = 0; i < columns; ++i) to[i] = p[i * nc + selection[k]];
  }
  return 0;
}

void nitf_jpeg_end(nitf_image_subheader* sub) {
  if (g_jpeg.created && g_jpeg.active && sub && is_jpeg_ic(sub)) {
    if (!setjmp(g_jpeg.err.jump)) {
      // Finishing is an error in libjpeg while scanlines are unread, so a cycle stopped early is
      // aborted instead. An error raised here lands back at the setjmp, and the decoder is dropped
      // either way.
      if (g_jpeg.cinfo.output_scanline < g_jpeg.cinfo.output_height)
        jpeg_abort_decompress(&g_jpeg.cinfo);
      else
        jpeg_finish_decompress(&g_jpeg.cinfo);
    }
  }
  jpeg_drop();
}

int nitf_read_jpeg_row(nitf_file* file, nitf_image_subheader* sub, const int* selection,
                       int count, int row, std::span<uint8_t> buffer) {
  if (!file || !sub || sub->NBPP != 8 || !nitf_geometry_ok(sub)) return -1;
  if (row < 0 || row >= sub->NROWS || !selection_ok(sub, selection, count)) return -1;
  if (!planes_fit(sub, count, buffer)) return -1;
  // The decoder starts on the first request and then stays open between calls, so successive rows
  // continue where the last one stopped. A decoding error drops it, and the next call begins again
  // at the top of the image.
  if ((!g_jpeg.active || g_jpeg.file != file) && nitf_jpeg_begin(file, sub, 0) != 0) return -1;
  // Image rows count from 0 and decoder lines from 1, hence row + 1. Planes are packed NCOLS
  // apart, as in the uncompressed reader.
  return nitf_jpeg_read_row(file, sub, selection, count, row + 1, buffer, sub->NCOLS, sub->NCOLS);
}

// Chooses the reader by the two-character compression code and then applies the look-up table.
// Returns 0 or -1, and the buffer is to be used only after 0.
int nitf_read_row(nitf_file* file, nitf_image_subheader* sub, const int* selection, int count,
                  int row, std::span<uint8_t> buffer) {
  if (!file || !sub) return -1;
  const std::string ic(sub->IC, 2);
  int rc = 0;
  if (ic == "NC" || ic == "NM") {
    rc = nitf_read_uncompressed_row(file, sub, selection, count, row, buffer);
  } else if (ic == "C3" || ic == "M3") {
    // The decoder holds one block at a time, while a row of such an image can cross several that
    // are coded one after another. nitf_jpeg_to_temp decodes these images as a whole.
    if (ic == "C3" && (sub->NBPR > 1 || sub->NBPC > 1)) return -1;
    rc = nitf_read_jpeg_row(file, sub, selection, count, row, buffer);
  } else if (ic == "C0") {
    return -1;
  } else if (ic == "C1") {
    std::fputs("BI-LEVEL Compression is not supported!\n", stdout);
    return -1;
  } else if (ic == "C2") {
    std::fputs("ARIDPCM Compression is not supported!\n", stdout);
    return -1;
  } else if (ic == "C4" || ic == "M4") {
    std::fputs("Vector Quantization Compression not supported!\n", stdout);
    return -1;
  } else {
    // Any other code ("M0" among them) is no image this reader knows: its
    // rows are refused, not delivered as whatever the buffer held.
    std::printf("Compression %s is not supported!\n", printable(ic).c_str());
    return -1;
  }
  if (rc != 0) return -1;
  if (is_lut_image(sub)) {
    // Look-up images come out as three planes even when one band was asked for, so the buffer must
    // hold 3 * NCOLS bytes. Indices wider than 8 bits are refused.
    if (sample_size(sub) != 1 || !planes_fit(sub, 3, buffer)) return -1;
    expand_lut(sub, buffer);
  }
  return 0;
}

// Decodes block by block into a raw file that nitf_temp_read_row can read in any order. Each row
// is stored as `bands` planes of `columns` bytes. With three bands and 1000 columns, plane 1 of
// row 2 begins at byte 2 * 3000 + 1000 = 7000.
int nitf_jpeg_to_temp(nitf_file* file, nitf_image_subheader* sub, const int* selection,
                      int bands, int columns, const char* path) {
  if (!file || !sub || !path || (bands != 1 && bands != 3) || sub->NBPP != 8) return -1;
  if (!nitf_geometry_ok(sub) || columns != sub->NCOLS) return -1;
  // A single band may be chosen by the caller and defaults to 0; three bands are always 0, 1 and
  // 2.
  int sel[3] = {selection ? selection[0] : 0, 1, 2};
  if (bands == 3) sel[0] = 0;
  if (!selection_ok(sub, sel, bands)) return -1;
  // Masked images: each block at its offset behind the mask table, blocks
  // not stored left as zeros; others: the blocks follow one another.
  const bool masked = is_masked_jpeg(sub);
  int64_t base = 0;
  std::vector<uint32_t> offsets;
  // The table is indexed by block number below, so one with fewer entries than the image has
  // blocks is refused before the output file is created.
  if (masked && (!masked_blocks(file, sub, base, offsets) ||
                 (!offsets.empty() && offsets.size() < std::size_t(sub->NBPR) * sub->NBPC)))
    return -1;
  std::FILE* raw = std::fopen(path, "wb");
  if (!raw) return -1;
  bool ok = true, begun = false;
  const std::size_t row_bytes = std::size_t(bands) * columns;
  // Holds one full row of blocks, the unit in which the file is written; `line` holds a single
  // decoded row of one block, its planes NPPBH apart.
  std::vector<uint8_t> rows(row_bytes * sub->NPPBV);
  std::vector<uint8_t> line(std::size_t(bands) * sub->NPPBH);
  for (int br = 0; ok && br < sub->NBPC; ++br) {
    // Cleared for every row of blocks, so that a block not stored shows zeros and not the pixels
    // of the blocks above it.
    std::fill(rows.begin(), rows.end(), 0);
    for (int bc = 0; ok && bc < sub->NBPR; ++bc) {
      const int x0 = bc * sub->NPPBH;
      const int width = std::min(sub->NPPBH, columns - x0);
      if (masked && !offsets.empty()) {
        const uint32_t off = offsets[std::size_t(br) * sub->NBPR + bc];
        // Skipping leaves `begun` unchanged, so the decoder is created at the first block that is
        // stored, wherever that is.
        if (off == 0xFFFFFFFFu) continue;
        ok = (begun ? jpeg_restart_at(file, sub, base + off) : jpeg_create_at(file, sub, base + off)) == 0;
      } else if (!begun) {
        ok = nitf_jpeg_begin(file, sub, 0) == 0;
      } else {
        ok = nitf_jpeg_block_start(file, sub) == 0;
      }
      begun = true;
      for (int k = 1; ok && k <= sub->NPPBV; ++k) {
        // The block is decoded at its full width, and only the part inside the image is copied, so
        // padding at the right edge never reaches the file.
        ok = nitf_jpeg_read_row(file, sub, sel, bands, k, line, sub->NPPBH, sub->NPPBH) == 0;
        for (int p = 0; ok && p < bands; ++p)
          std::memcpy(&rows[(k - 1) * row_bytes + std::size_t(p) * columns + x0],
                      &line[std::size_t(p) * sub->NPPBH], width);
      }
    }
    // Whole rows of blocks are written, so the file may hold padding rows below the last image
    // row.
    if (ok && std::fwrite(rows.data(), row_bytes, sub->NPPBV, raw) != std::size_t(sub->NPPBV))
      ok = false;
  }
  nitf_jpeg_end(sub);
  // Closing flushes buffered data, so a failure here means the file is incomplete. In every
  // failure case the partial file is removed.
  if (std::fclose(raw) != 0) ok = false;
  if (!ok) std::remove(path);
  return ok ? 0 : -1;
}

// Reads the first `count` planes of a row from a file laid out by nitf_jpeg_to_temp; bands and
// columns must be the values it was written with. For three bands of 1000 columns, row 2 starts at
// byte 6000. A row past the end of the file shows up as a short read and gives -1.
int nitf_temp_read_row(std::FILE* raw, int bands, int row, int columns, int count,
                       std::span<uint8_t> buffer) {
  if (!raw || row < 0 || columns <= 0 || count < 1 || count > bands ||
      int64_t(count) * columns > int64_t(buffer.size()))
    return -1;
  if (fseeko(raw, int64_t(row) * columns * bands, SEEK_SET) != 0) return -1;
  const std::size_t n = std::size_t(count) * columns;
  return std::fread(buffer.data(), 1, n, raw) == n ? 0 : -1;
}
