// RPF frames: the vector-quantized 1536 x 1536 images of CADRG and CIB held
// in NITF 2.0 files. Opening a frame parses the RPF header from the file's
// user-defined header data, the frame's sections from the image's
// user-defined data, and the compression, mask and display sections at the
// file locations its location table gives. Rows are decoded 4 x 4 kernels at
// a time from 12-bit codes through the frame's lookup and colour tables.
#include <cstring>

#include "image/nitf/nitf.h"
#include "vkbase/byteorder.h"

// Opens a frame once into an rpf_frame and then decodes pixel rows from that structure and a
// stream. The image data is parsed before the other sections because they look up their file
// offsets in its location records. A pixel passes through three lookups: a 12-bit code from the
// spatial section, a colour index from the lookup table for the row's place in its kernel, and
// component bytes from the first colour table. Header, image data and compression section must
// parse or the open fails; masks and display data may be absent.
int g_rpf_kind = 0;

namespace {

constexpr int kCoverage = 130, kCompression = 131, kDisplay = 137, kMask = 138, kSpatial = 140;
// A subframe is 256 x 256 pixels, so six span the 1536-pixel side. With one 12-bit code per 4 x 4
// kernel it holds 64 x 64 codes, which take 4096 * 1.5 = 6144 bytes.
constexpr int kSide = 1536, kSubframes = 6, kSubframeBytes = 6144;

// Big-endian values taken from a byte buffer; running past its end fails.
class Cursor {
 public:
  // Keeps only the pointer, so the buffer must outlive the cursor and must not be resized
  // meanwhile.
  Cursor(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool ok() const { return ok_; }
  std::size_t left() const { return ok_ ? size_ - pos_ : 0; }
  bool take(void* out, std::size_t n) {
    // A failed read copies nothing and makes all later reads fail too, so a parser can take many
    // fields and test ok() once. As pos_ never passes size_, the subtraction cannot wrap.
    if (!ok_ || n > size_ - pos_) return ok_ = false;
    std::memcpy(out, data_ + pos_, n);
    pos_ += n;
    return true;
  }
  // Takes at most 4 bytes, the size of b; the bytes 01 02 give 1 * 256 + 2 = 258. A failed read
  // gives 0, which only ok() tells apart from a stored zero.
  uint32_t u(int bytes) {
    uint8_t b[4] = {};
    if (!take(b, bytes)) return 0;
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | b[i];
    return v;
  }
  double d() {
    double v = 0;
    if (take(&v, 8)) SWD8BN(&v, 1);
    return v;
  }
  template <std::size_t N>
  void text(char (&out)[N], int n) {
    // N must be at least n + 1, because the terminator is written to out[n] even when the read
    // fails.
    take(out, n);
    out[n] = '\0';
  }
  // Bytes counted by the frame: refused before allocating more than is left.
  bool bytes(std::vector<uint8_t>& out, uint64_t n) {
    if (!ok_ || n > size_ - pos_) return ok_ = false;
    out.assign(data_ + pos_, data_ + pos_ + n);
    pos_ += n;
    return true;
  }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

// The result points into f->locations and is valid only until that vector changes; it is null when
// the ID has no record.
const rpf_location* find_location(const rpf_frame* f, int id) {
  const rpf_location* found = nullptr;
  for (const rpf_location& l : f->locations)
    if (l.id == id) found = &l;  // the last record of an ID counts
  return found;
}

int64_t file_size(std::FILE* fp) {
  if (fseeko(fp, 0, SEEK_END) != 0) return -1;
  return ftello(fp);
}

// Reads n bytes at a file location into a buffer (bounded by the file).
bool read_at(std::FILE* fp, int64_t offset, uint64_t n, std::vector<uint8_t>& out) {
  const int64_t size = file_size(fp);
  // Testing the range before the resize stops a bad length in the file from causing a huge
  // allocation. The earlier tests make size - offset non-negative before the cast.
  if (size < 0 || offset < 0 || offset > size || n > uint64_t(size - offset)) return false;
  out.resize(n);
  return fseeko(fp, offset, SEEK_SET) == 0 && std::fread(out.data(), 1, n, fp) == n;
}

bool parse_header(const nitf_file* file, rpf_frame* f) {
  // The 59 bytes are a 6-byte tag, 5 length digits and the 48 header bytes that the cursor covers.
  if (file->udhd.size() < 59) return false;
  const uint8_t* u = file->udhd.data();
  if (std::memcmp(u, "RPFHDR", 6) != 0) return false;
  char len[6] = {};
  std::memcpy(len, u + 6, 5);
  if (std::strtol(len, nullptr, 10) != 48) return false;
  Cursor c(u + 11, 48);
  f->endian = int(c.u(1));
  if (f->endian != 0) return false;
  c.take(&f->header_length, 2);
  c.text(f->file_name, 12);
  c.take(&f->nru, 1);
  c.text(f->standard, 15);
  c.text(f->standard_date, 8);
  c.take(&f->classification, 1);
  c.text(f->country, 2);
  c.text(f->release, 2);
  c.take(&f->location_offset, 4);
  return c.ok();
}

bool parse_image_data(const std::vector<uint8_t>& udid, rpf_frame* f) {
  if (udid.size() < 11 || std::memcmp(udid.data(), "RPFIMG", 6) != 0) return false;
  Cursor c(udid.data() + 11, udid.size() - 11);
  // location section
  f->location_length = uint16_t(c.u(2));
  f->table_offset = c.u(4);
  f->record_count = uint16_t(c.u(2));
  f->record_length = uint16_t(c.u(2));
  f->aggregate_length = c.u(4);
  // A record takes 2 + 4 + 4 = 10 bytes, so a count that the remaining data cannot hold is refused
  // before the loop.
  if (!c.ok() || uint64_t(f->record_count) * 10 > c.left()) return false;
  // 64 bits wide so that the sum of up to 65535 32-bit lengths cannot wrap and match the aggregate
  // by accident.
  uint64_t total = 0;
  for (int i = 0; i < f->record_count; ++i) {
    rpf_location l;
    l.id = int(c.u(2));
    l.length = c.u(4);
    l.offset = c.u(4);
    total += l.length;
    f->locations.push_back(l);
  }
  if (!c.ok() || total != f->aggregate_length) return false;
  // Coverage values are present only if a coverage record exists; reading them regardless would
  // shift all the fields that follow.
  if (find_location(f, kCoverage))
    for (double& v : f->coverage) v = c.d();
  // colour/grayscale section
  f->colour_table_count = int(c.u(1));
  f->converter_count = int(c.u(1));
  c.text(f->external_name, 12);
  f->colormap_offset = c.u(4);
  f->colormap_record_length = int(c.u(2));
  // A colour table record takes 2 + 4 + 1 + 2 + 4 + 4 = 17 bytes.
  if (!c.ok() || uint64_t(f->colour_table_count) * 17 > c.left()) return false;
  f->colour_tables.resize(f->colour_table_count);
  for (rpf_colour_table& t : f->colour_tables) {
    t.id = int(c.u(2));
    t.records = c.u(4);
    t.element_length = int(c.u(1));
    t.histogram_length = int(c.u(2));
    t.offset = c.u(4);
    t.histogram_offset = c.u(4);
  }
  // The colours of all tables come first and the histograms of all tables after them, so these two
  // loops cannot be merged. The data is taken in sequence, not through the stored offsets.
  for (rpf_colour_table& t : f->colour_tables)
    if (!c.bytes(t.colours, uint64_t(t.records) * t.element_length)) return false;
  for (rpf_colour_table& t : f->colour_tables) {
    if (!c.bytes(t.histogram, uint64_t(t.records) * t.histogram_length)) return false;
    for (uint32_t r = 0; r < t.records && t.histogram_length > 0; ++r)
      SWPBYT(t.histogram.data() + uint64_t(r) * t.histogram_length, t.histogram_length);
  }
  // colour converters
  f->converter_offset = c.u(4);
  f->converter_offset_length = int(c.u(2));
  f->converter_record_length = int(c.u(2));
  if (!c.ok() || uint64_t(f->converter_count) * 18 > c.left()) return false;
  f->converters.resize(f->converter_count);
  for (rpf_converter& v : f->converters) {
    v.id = int(c.u(2));
    v.records = c.u(4);
    v.offset = c.u(4);
    v.source = c.u(4);
    v.target = c.u(4);
  }
  for (rpf_converter& v : f->converters) {
    if (!c.ok() || uint64_t(v.records) * 4 > c.left()) return false;
    v.values.resize(v.records);
    for (uint32_t& x : v.values) x = c.u(4);
  }
  // image description
  f->spectral_groups = int(c.u(2));
  f->subframe_tables = int(c.u(2));
  f->band_tables = int(c.u(2));
  f->band_lines = int(c.u(2));
  f->subframes_ew = int(c.u(2));
  f->subframes_ns = int(c.u(2));
  f->columns_per_subframe = c.u(4);
  f->rows_per_subframe = c.u(4);
  // Kind 1 replaces the stored layout with 6 x 6 subframes of 256 x 256 pixels. The stored fields
  // are still read first, which leaves the cursor at the mask offsets below. The replaced counts
  // are the ones read_masks checks.
  if (g_rpf_kind == 1) {
    f->spectral_groups = 1;
    f->subframe_tables = 36;
    f->band_tables = 1;
    f->band_lines = 1;
    f->subframes_ew = 6;
    f->subframes_ns = 6;
    f->columns_per_subframe = 256;
    f->rows_per_subframe = 256;
  }
  f->subframe_mask_offset = c.u(4);
  f->transparency_mask_offset = c.u(4);
  return c.ok();
}

// The decoder uses 4 lookup tables of 4096 records of four one-byte values.
bool parse_compression(std::FILE* fp, rpf_frame* f) {
  const rpf_location* loc = find_location(f, kCompression);
  if (!loc) return false;
  std::vector<uint8_t> head;
  if (!read_at(fp, loc->offset, 12, head)) return false;
  Cursor c(head.data(), head.size());
  f->algorithm = int(c.u(2));
  f->lookup_count = int(c.u(2));
  f->parameter_count = int(c.u(2));
  f->lookup_table_offset = c.u(4);
  f->lookup_record_length = int(c.u(2));
  // decode_row picks a table by y % 4, so there must be one for each pixel row of a kernel.
  if (f->lookup_count != 4) return false;
  std::vector<uint8_t> recs;
  if (!read_at(fp, int64_t(loc->offset) + 12, uint64_t(f->lookup_count) * 14, recs)) return false;
  Cursor r(recs.data(), recs.size());
  f->lookups.resize(f->lookup_count);
  for (rpf_lookup& t : f->lookups) {
    t.id = int(r.u(2));
    t.records = r.u(4);
    t.values = int(r.u(2));
    t.bits = int(r.u(2));
    t.offset = r.u(4);
    // With at least 4096 records every 12-bit code, 0 to 4095, has an entry, and its four one-byte
    // values are the four pixels of one kernel row.
    if (t.records < 4096 || t.values != 4 || t.bits != 8) return false;
  }
  // Table data is read back to back after the records, without using t.offset. The first table
  // starts 12 + 4 * 14 = 68 bytes into the section, and a table of 4096 records takes 16384 bytes.
  int64_t at = int64_t(loc->offset) + 12 + int64_t(f->lookup_count) * 14;
  for (rpf_lookup& t : f->lookups) {
    const uint64_t n = uint64_t(t.records) * t.values * (t.bits / 8);
    if (!read_at(fp, at, n, t.data)) return false;
    at += int64_t(n);
  }
  return true;
}

bool read_masks(std::FILE* fp, rpf_frame* f) {
  const rpf_location* loc = find_location(f, kMask);
  if (!loc) return false;
  std::vector<uint8_t> head;
  if (!read_at(fp, loc->offset, 6, head)) return false;
  Cursor c(head.data(), head.size());
  f->subframe_sequence_length = int(c.u(2));
  f->transparency_sequence_length = int(c.u(2));
  f->transparent_code_length = int(c.u(2));
  if (f->transparent_code_length != 0 && f->transparent_code_length != 8) return false;
  int64_t at = int64_t(loc->offset) + 6;
  // The length is in bits: 8 means that one code byte precedes the tables and has to be stepped
  // over, 0 that there is none.
  if (f->transparent_code_length == 8) {
    std::vector<uint8_t> code;
    if (!read_at(fp, at++, 1, code)) return false;
    f->transparent_code = code[0];
  }
  const uint64_t entries =
      uint64_t(std::max(f->spectral_groups, 0)) * std::max(f->subframes_ns, 0) * std::max(f->subframes_ew, 0);
  // Each call reads the table at the current position and moves past it, so the subframe mask has
  // to be loaded before the transparency mask. One group of 6 x 6 subframes takes 36 * 4 = 144
  // bytes.
  auto table = [&](std::vector<uint32_t>& out) {
    std::vector<uint8_t> raw;
    if (!read_at(fp, at, entries * 4, raw)) return false;
    at += int64_t(entries * 4);
    Cursor t(raw.data(), raw.size());
    out.resize(entries);
    for (uint32_t& v : out) v = t.u(4);
    return true;
  };
  if (f->subframe_sequence_length != 0 || f->transparency_sequence_length != 0) {
    // Mask tables are indexed by the decoder's 6 x 6 subframes.
    if (f->spectral_groups < 1 || f->subframes_ns != kSubframes || f->subframes_ew != kSubframes)
      return false;
  }
  if (f->subframe_sequence_length != 0 && !table(f->subframe_mask)) return false;
  if (f->transparency_sequence_length != 0 && !table(f->transparency_mask)) return false;
  return true;
}

void read_display(std::FILE* fp, rpf_frame* f) {
  const rpf_location* loc = find_location(f, kDisplay);
  std::vector<uint8_t> raw;
  // A missing or short section just leaves the display fields as they were; decode_row does not
  // use them.
  if (!loc || !read_at(fp, loc->offset, 9, raw)) return;
  Cursor c(raw.data(), raw.size());
  f->image_rows = c.u(4);
  f->codes_per_row = c.u(4);
  f->code_bits = int(c.u(1));
}

// Decodes row y into planes: value(plane, x, v) gives each pixel.
template <class Put>
int decode_row(std::FILE* stream, const rpf_frame* f, int y, Put put) {
  if (!stream || !f || y < 0 || y >= kSide || f->lookups.size() != 4) return -1;
  const rpf_location* spatial = find_location(f, kSpatial);
  if (!spatial) return -1;
  const int R = y / 256;
  // Table k holds pixel row k of every kernel, so a whole image row needs just one of the four
  // tables.
  const uint8_t* lut = f->lookups[y % 4].data.data();
  const uint32_t lut_records = f->lookups[y % 4].records;
  const bool transparent = f->transparent_code_length == 8;
  for (int C = 0; C < kSubframes; ++C) {
    // Without a mask the subframes lie in row-major order: for y = 300 and C = 2, R is 1 and the
    // offset is (6 + 2) * 6144 = 49152.
    uint32_t offset = uint32_t((R * kSubframes + C) * kSubframeBytes);
    if (!f->subframe_mask.empty()) {
      offset = f->subframe_mask[R * kSubframes + C];
      // This mask value marks a subframe without stored codes, so its 256 pixels are reported as
      // -1 and the stream is not read.
      if (offset == 0xFFFFFFFFu) {
        for (int x = C * 256; x < C * 256 + 256; ++x) put(x, -1);
        continue;
      }
    }
    uint8_t codes[96];
    // A row of 64 codes takes 96 bytes. For y = 300 the kernel row is (300 / 4) % 64 = 11, so its
    // codes start 1056 bytes into the subframe.
    const int64_t at = int64_t(spatial->offset) + offset + int64_t((y / 4) % 64) * 96;
    if (fseeko(stream, at, SEEK_SET) != 0 || std::fread(codes, 1, 96, stream) != 96) return -1;
    for (int i = 0; i < 64; ++i) {
      const uint8_t* g = codes + (i / 2) * 3;
      // Two codes share three bytes: hex 12 34 56 gives 123 for the even code and 456 for the odd
      // one.
      const uint32_t code = i % 2 == 0 ? g[0] * 16u + (g[1] >> 4) : (g[1] & 15u) * 256u + g[2];
      for (int j = 0; j < 4; ++j) {
        const int v = code < lut_records ? lut[code * 4 + j] : 0;
        const int x = C * 256 + i * 4 + j;
        put(x, transparent && v == f->transparent_code ? -1 : v);
      }
    }
  }
  return 0;
}

}  // namespace

// With both tables empty, decode_row goes back to the row-major subframe layout.
void rpf_frame_free_masks(rpf_frame* frame) {
  frame->subframe_mask = {};
  frame->transparency_mask = {};
}

void rpf_frame_free(rpf_frame* frame) { *frame = rpf_frame{}; }

int rpf_frame_open(nitf_file* file, rpf_frame* frame) {
  if (!file || !file->fp || !frame) return -1;
  *frame = rpf_frame{};
  if (!parse_header(file, frame)) return -1;
  nitf_image_subheader sub;
  if (nitf_read_image_subheader(0, file, &sub) != 0) return -1;
  // parse_image_data must run before parse_compression, which searches the locations it fills.
  // Requiring one component in the first colour table lets the gray reader select component 0.
  const bool ok = sub.UDIDL != 0 && parse_image_data(sub.udid, frame) &&
                  parse_compression(file->fp, frame) && !frame->colour_tables.empty() &&
                  frame->colour_tables[0].element_length >= 1;
  nitf_image_subheader_free(&sub);
  if (!ok) {
    rpf_frame_free(frame);
    return -1;
  }
  // Unreadable masks do not fail the open. Clearing the code length as well turns off the
  // transparency test in decode_row, so a half-read mask section has no effect on the pixels.
  if (!read_masks(file->fp, frame)) {
    rpf_frame_free_masks(frame);
    frame->transparent_code_length = 0;
  }
  read_display(file->fp, frame);
  return 0;
}

int rpf_read_rgb_row(std::FILE* stream, const rpf_frame* frame, int row, int count,
                     const int* selection, std::span<uint8_t> buffer) {
  if (!frame || !selection || count < 1 || count > 3 || frame->colour_tables.empty() ||
      buffer.size() < std::size_t(count) * kSide)
    return -1;
  const rpf_colour_table& t = frame->colour_tables[0];
  for (int k = 0; k < count; ++k)
    if (selection[k] < 0 || selection[k] >= t.element_length) return -1;
  return decode_row(stream, frame, row, [&](int x, int v) {
    // Each selected component fills its own 1536-byte plane. With 4-byte elements, index 5 and
    // selection 2 read colours[5 * 4 + 2], byte 22. Transparent pixels and indexes beyond the
    // table become 0.
    for (int k = 0; k < count; ++k)
      buffer[std::size_t(k) * kSide + x] =
          v < 0 || uint32_t(v) >= t.records ? 0 : t.colours[std::size_t(v) * t.element_length + selection[k]];
  });
}

int rpf_read_gray_row(std::FILE* stream, const rpf_frame* frame, int row,
                      std::span<uint8_t> buffer) {
  const int first = 0;
  return rpf_read_rgb_row(stream, frame, row, 1, &first, buffer);
}
