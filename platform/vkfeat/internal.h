// Helpers shared by the feature library's sources: little-endian packing of
// record fields, name normalising and whole-file writes.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "vkfeat/coverage.h"

namespace vkfeat_detail {

// Note errno (EIO when it holds none) as the reason of a failed write or
// close, for FeatWriteError.
void note_write_error();

// Closes a C stream held by a unique_ptr; a close that fails (what the
// stream held did not reach the file) is noted.
struct FileCloser {
  void operator()(FILE* f) const {
    if (f && std::fclose(f) != 0) note_write_error();
  }
};

namespace fs = std::filesystem;

inline void put_i32(std::vector<unsigned char>& out, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(u >> (8 * i)));
}
inline void put_f64(std::vector<unsigned char>& out, double v) {
  uint64_t u;
  std::memcpy(&u, &v, 8);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<unsigned char>(u >> (8 * i)));
}
inline int32_t get_i32(const unsigned char* p) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(p[i]) << (8 * i);
  return static_cast<int32_t>(u);
}
inline double get_f64(const unsigned char* p) {
  uint64_t u = 0;
  for (int i = 0; i < 8; ++i) u |= static_cast<uint64_t>(p[i]) << (8 * i);
  double v;
  std::memcpy(&v, &u, 8);
  return v;
}

// Header of the feature record files: "VKFCOV1", the kind, the count.
inline std::vector<unsigned char> file_header(int32_t kind, int32_t count) {
  static constexpr char magic[8] = {'V', 'K', 'F', 'C', 'O', 'V', '1', '\0'};
  std::vector<unsigned char> out(magic, magic + 8);
  put_i32(out, kind);
  put_i32(out, count);
  return out;
}
// The record count of a file of `kind`; false for a damaged header.
inline bool file_header_read(const std::vector<unsigned char>& d, int32_t kind, int32_t& count) {
  std::vector<unsigned char> h = file_header(kind, 0);
  if (d.size() < h.size() || std::memcmp(d.data(), h.data(), 12) != 0) return false;
  count = get_i32(d.data() + 12);
  return count >= 0;
}
// A feature record file read a record at a time, not whole: records of a
// head of `head_bytes` whose 32-bit word at `count_at` counts the items of
// `item_bytes` that follow it. The whole layout is checked at open, and the
// offset of every 64th record kept to find a record out of order.
class RecordReader {
 public:
  RecordReader(int32_t kind, size_t head_bytes, size_t count_at, size_t item_bytes)
      : kind(kind), head_bytes(head_bytes), count_at(count_at), item_bytes(item_bytes) {}
  // False when the file cannot be opened (opened() false) or is damaged.
  bool open(const fs::path& p);
  bool opened() const { return in != nullptr; }
  // Record rec (from 0): its head and its items' bytes.
  bool read(size_t rec, std::vector<unsigned char>& head, std::vector<unsigned char>& items);
  size_t count = 0;

 private:
  static constexpr size_t kMarkEvery = 64;
  bool seek(size_t rec, long to);
  int32_t kind;
  size_t head_bytes, count_at, item_bytes;
  std::unique_ptr<FILE, FileCloser> in;
  std::vector<long> marks;  // offset of record kMarkEvery * k
  size_t at = 0;            // the record the file stands at
  long offset = 0;          // and its offset
  std::vector<unsigned char> skipping = std::vector<unsigned char>(1 << 14);
};

// Put an open file into the first free slot of a handle table: its handle
// (from 1), or 0 when every slot is taken.
template <class T, size_t N>
int take_slot(std::array<std::unique_ptr<T>, N>& table, std::unique_ptr<T> file) {
  for (size_t i = 0; i < N; ++i)
    if (!table[i]) {
      table[i] = std::move(file);
      return static_cast<int>(i) + 1;
    }
  return 0;
}

// Upper-case copy (ASCII only).
std::string upper(std::string_view s);
// Trim leading and trailing blanks.
std::string trim(std::string_view s);
// A routine-style text field as a trimmed path or name.
std::string field(const char* text, int length);

// Read a whole file; false when it cannot be read.
bool read_all(const fs::path& p, std::vector<unsigned char>& out);
// Write a whole file through a temporary name and a rename, so a reader
// never sees half a file.
bool write_all(const fs::path& p, const std::vector<unsigned char>& data);

// Whole-file access to a coverage's feature files (fixture tools).
bool coverage_exists(const fs::path& dir);
bool coverage_create(const fs::path& dir, bool single);
bool arcs_write(const fs::path& dir, const std::vector<arcrec>& arcs);
bool arcs_read(const fs::path& dir, std::vector<arcrec>& arcs);
bool labs_write(const fs::path& dir, const std::vector<labrec>& labs);
bool labs_read(const fs::path& dir, std::vector<labrec>& labs);
bool tics_write(const fs::path& dir, const std::vector<ticrec>& tics);
bool bnd_write(const fs::path& dir, const double* box);

}  // namespace vkfeat_detail
