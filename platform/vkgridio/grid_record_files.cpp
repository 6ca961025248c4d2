// Plain record files (16-bit SVF records) and lattice files of the grid
// library. Layouts, all little-endian:
//   record file: records of a 32-bit value count followed by that many
//                16-bit values;
//   lattice:     "LATT" and 8 header words (columns, rows, then x origin,
//                y origin, x spacing, y spacing, minimum, maximum as floats),
//                then one record per row: the 32-bit row number (from 1)
//                and columns floats.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "vkgridio/records.h"

namespace {

// One open file of either kind, reached by callers only through its index in g_channels. Opening
// or creating a file registers a channel, and the writing and lattice flags then decide which
// calls accept it. Reads and writes go on from the current file position, so records and rows are
// handled in call order. Nothing closes f on destruction, so a registered channel has to be
// released through close_channel.
struct Channel {
  std::FILE* f = nullptr;
  bool writing = false;
  // lattice state
  bool lattice = false;
  int32_t cols = 0, rows = 0;
  float geom[4] = {0, 0, 0, 0};
  // Minimum, then maximum. The minimum is also the fill value for columns that latwtrC is given no
  // value for.
  float range[2] = {0, 0};
  bool header_dirty = false;
};

// A null slot is a closed channel, and its number is handed out again by add, so a number kept
// after closing may later mean another file.
std::vector<std::unique_ptr<Channel>> g_channels;

// Takes the lowest free slot: with 0, 1 and 2 open, closing 1 makes the next file channel 1.
// Entries are never erased, because that would shift the numbers callers hold.
int add(std::unique_ptr<Channel> c) {
  for (size_t i = 0; i < g_channels.size(); ++i)
    if (!g_channels[i]) {
      g_channels[i] = std::move(c);
      return static_cast<int>(i);
    }
  g_channels.push_back(std::move(c));
  return static_cast<int>(g_channels.size() - 1);
}

// Gives null both for a number out of range and for a closed slot, so callers need a single test.
Channel* at(int ch) {
  if (ch < 0 || ch >= static_cast<int>(g_channels.size())) return nullptr;
  return g_channels[static_cast<size_t>(ch)].get();
}

// Writing byte by byte keeps the file little-endian on any host: 0x01020304 goes out as 04 03 02
// 01.
bool put32(std::FILE* f, uint32_t v) {
  unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                        static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  return std::fwrite(b, 1, 4, f) == 4;
}

bool get32(std::FILE* f, uint32_t& v) {
  unsigned char b[4];
  if (std::fread(b, 1, 4, f) != 4) return false;
  // The top byte is widened to unsigned first, since as a promoted int a value of 0x80 or more
  // would not fit after a shift by 24.
  v = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
  return true;
}

// Stores the bit pattern, not a converted number: 1.0f is 0x3F800000 and is written as 00 00 80
// 3F.
bool putf(std::FILE* f, float x) {
  uint32_t v;
  std::memcpy(&v, &x, 4);
  return put32(f, v);
}

bool getf(std::FILE* f, float& x) {
  uint32_t v;
  if (!get32(f, v)) return false;
  std::memcpy(&x, &v, 4);
  return true;
}

// Rewrites the 36 header bytes in place, then returns to the end of the file so that the next row
// is appended instead of overwriting the first one.
bool write_lattice_header(Channel& c) {
  if (std::fseek(c.f, 0, SEEK_SET) != 0) return false;
  bool ok = std::fwrite("LATT", 1, 4, c.f) == 4 && put32(c.f, static_cast<uint32_t>(c.cols)) &&
            put32(c.f, static_cast<uint32_t>(c.rows));
  for (float g : c.geom) ok = ok && putf(c.f, g);
  ok = ok && putf(c.f, c.range[0]) && putf(c.f, c.range[1]);
  c.header_dirty = false;
  return ok && std::fseek(c.f, 0, SEEK_END) == 0;
}

int close_channel(int ch) {
  Channel* c = at(ch);
  if (!c) return -1;
  int rc = 0;
  if (c->lattice && c->writing && c->header_dirty && !write_lattice_header(*c)) rc = -1;
  if (std::fclose(c->f) != 0) rc = -1;
  // The slot is freed even when rc is -1, because the stream cannot be used after fclose; the
  // caller cannot retry with the same number.
  g_channels[static_cast<size_t>(ch)].reset();
  return rc;
}

}  // namespace

int gopenC(const char* path) {
  if (!path) return -1;
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return -1;
  auto c = std::make_unique<Channel>();
  c->f = f;
  return add(std::move(c));
}

int gcreatC(const char* path) {
  if (!path) return -1;
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return -1;
  auto c = std::make_unique<Channel>();
  c->f = f;
  c->writing = true;
  return add(std::move(c));
}

// Returns -1 when the whole record fitted, the number of values left over when it was longer, and
// -2 on failure, including end of file. A record of 10 read with count 4 fills 4 values, skips 12
// bytes and returns 6. With a shorter record the tail of values is left untouched.
int greadC(int channel, int16_t* values, int count) {
  Channel* c = at(channel);
  if (!c || c->writing || c->lattice || count < 0 || (count > 0 && !values)) return -2;
  uint32_t n;
  // The limit keeps n within int for the casts below.
  if (!get32(c->f, n) || n > (1u << 30)) return -2;
  int keep = static_cast<int>(n) < count ? static_cast<int>(n) : count;
  for (int i = 0; i < keep; ++i) {
    unsigned char b[2];
    if (std::fread(b, 1, 2, c->f) != 2) return -2;
    values[i] = static_cast<int16_t>(b[0] | (b[1] << 8));
  }
  int left = static_cast<int>(n) - keep;
  if (left > 0 && std::fseek(c->f, static_cast<long>(left) * 2, SEEK_CUR) != 0) return -2;
  return left > 0 ? left : -1;
}

int gwriteC(int channel, const int16_t* values, int count, int record) {
  (void)record;
  Channel* c = at(channel);
  if (!c || !c->writing || c->lattice || count < 0 || (count > 0 && !values)) return -2;
  // The count goes first, so a count of 0 still produces a valid, empty record.
  if (!put32(c->f, static_cast<uint32_t>(count))) return -2;
  for (int i = 0; i < count; ++i) {
    auto v = static_cast<uint16_t>(values[i]);
    unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    if (std::fwrite(b, 1, 2, c->f) != 2) return -2;
  }
  return 0;
}

int gskipC(int channel) {
  Channel* c = at(channel);
  if (!c || c->lattice) return -2;
  // When writing, skipping means leaving an empty record in the sequence.
  if (c->writing) return gwriteC(channel, nullptr, 0, -1);
  uint32_t n;
  if (!get32(c->f, n) || n > (1u << 30)) return -2;
  return std::fseek(c->f, static_cast<long>(n) * 2, SEEK_CUR) == 0 ? 0 : -2;
}

int gcloseC(int channel) {
  Channel* c = at(channel);
  if (!c || c->lattice) return -1;
  return close_channel(channel);
}

int latopnC(const char* path, int* channel) {
  if (!path || !channel) return -1;
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return -1;
  auto c = std::make_unique<Channel>();
  c->f = f;
  c->lattice = true;
  char magic[4];
  uint32_t cols, rows;
  // The chain stops at the first failure, possibly before cols and rows are set, so the check
  // below tests ok before looking at them.
  bool ok = std::fread(magic, 1, 4, f) == 4 && std::memcmp(magic, "LATT", 4) == 0 && get32(f, cols) &&
            get32(f, rows);
  float words[6] = {0, 0, 0, 0, 0, 0};  // geometry, then the value range
  for (int i = 0; ok && i < 6; ++i) ok = getf(f, words[i]);
  std::memcpy(c->geom, words, sizeof c->geom);
  c->range[0] = words[4];
  c->range[1] = words[5];
  // The file holds a record (row number and columns floats) per declared
  // row: a size the file cannot hold is refused before anyone sizes a row.
  long size = -1;
  if (ok && std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  // Byte 36 is the end of the header, where latrdC expects the first row.
  ok = ok && size >= 0 && std::fseek(f, 36, SEEK_SET) == 0;
  // The size is computed in 64 bits: 3 columns and 2 rows need 36 + 2 * 16 = 68 bytes. A longer
  // file is accepted.
  if (!ok || cols == 0 || rows == 0 || cols > (1u << 28) || rows > (1u << 28) ||
      36 + static_cast<long long>(rows) * (4 + 4LL * cols) > size) {
    std::fclose(f);
    return -1;
  }
  c->cols = static_cast<int32_t>(cols);
  c->rows = static_cast<int32_t>(rows);
  *channel = add(std::move(c));
  return 0;
}

int latcreC(const char* path, int cols, int rows, double x0, double y0, double dx, double dy, int* channel) {
  if (!path || !channel || cols <= 0 || rows <= 0) return -1;
  std::FILE* f = std::fopen(path, "w+b");
  if (!f) return -1;
  auto c = std::make_unique<Channel>();
  c->f = f;
  c->lattice = true;
  c->writing = true;
  c->cols = cols;
  c->rows = rows;
  c->geom[0] = static_cast<float>(x0);
  c->geom[1] = static_cast<float>(y0);
  c->geom[2] = static_cast<float>(dx);
  c->geom[3] = static_cast<float>(dy);
  // The header is written at once, with a range of 0 to 0, so that rows start after it. The
  // channel is not registered yet, so a failure closes the file here.
  if (!write_lattice_header(*c)) {
    std::fclose(f);
    return -1;
  }
  *channel = add(std::move(c));
  return 0;
}

int lathdrC(int channel, int32_t header[8]) {
  Channel* c = at(channel);
  if (!c || !c->lattice || !header) return -1;
  header[0] = c->cols;
  header[1] = c->rows;
  // The last six words carry the raw bits of floats; callers must copy them into floats, not
  // convert the integers.
  std::memcpy(&header[2], c->geom, 16);
  std::memcpy(&header[6], c->range, 8);
  return 0;
}

int lathdwC(int channel, const int32_t header[8]) {
  Channel* c = at(channel);
  if (!c || !c->lattice || !c->writing || !header) return -1;
  // An all-zero header rewrites the channel's own values.
  bool keep = true;
  for (int i = 0; i < 8; ++i) keep = keep && header[i] == 0;
  if (!keep) {
    if (header[0] <= 0 || header[1] <= 0) return -1;
    // Later rows are written with the new column count, while rows already in the file keep their
    // length.
    c->cols = header[0];
    c->rows = header[1];
    std::memcpy(c->geom, &header[2], 16);
    std::memcpy(c->range, &header[6], 8);
  }
  return write_lattice_header(*c) ? 0 : -1;
}

// Reads the next row in file order and reports its stored number through row, which may be null.
int latrdC(int channel, int* row, float* values, int count) {
  Channel* c = at(channel);
  if (!c || !c->lattice || c->writing || !values || count < 0) return -1;
  uint32_t r;
  if (!get32(c->f, r)) return -1;
  // All columns are consumed even if count is smaller, so the next call starts at a row boundary:
  // with 5 columns and count 3, two floats are read and dropped.
  for (int i = 0; i < c->cols; ++i) {
    float v;
    if (!getf(c->f, v)) return -1;
    if (i < count) values[i] = v;
  }
  if (row) *row = static_cast<int>(r);
  return 0;
}

// Appends the row at the current position; the row number is only stored, not used to seek.
int latwtrC(int channel, int row, const float* values, int count) {
  Channel* c = at(channel);
  if (!c || !c->lattice || !c->writing || !values || count < 0 || row < 1 || row > c->rows) return -1;
  if (!put32(c->f, static_cast<uint32_t>(row))) return -1;
  for (int i = 0; i < c->cols; ++i)
    if (!putf(c->f, i < count ? values[i] : c->range[0])) return -1;
  return 0;
}

int latrngC(int channel, double minimum, double maximum) {
  Channel* c = at(channel);
  if (!c || !c->lattice || !c->writing) return -1;
  c->range[0] = static_cast<float>(minimum);
  c->range[1] = static_cast<float>(maximum);
  c->header_dirty = true;
  // The header write ends at the end of the file, so the range can be changed between rows.
  return write_lattice_header(*c) ? 0 : -1;
}

int latclsC(int channel) {
  Channel* c = at(channel);
  if (!c || !c->lattice) return -1;
  return close_channel(channel);
}
