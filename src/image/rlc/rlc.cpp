// Run-length (RLC) one-bit images: per row the runs of set pixels as pairs
// of positions counted from the right edge, all words 16-bit big-endian.
// Rows are read sequentially and written in increasing order.
#include <algorithm>
#include <cstring>
#include <vector>

#include "image/drivers.h"
#include "image/formats.h"
#include "image/utilities.h"

namespace {

// Reads and writes the images through callbacks that rlc_driver collects in one table. Opening a
// file or writing its header sets the dimensions and installs the row routine; the enable
// functions then add the routine that transfers runs instead of pixels. Readers share row_count,
// which moves through the file with the next_row counter of img_io(), and both writers end in
// write_record. The read and written flags and the last header belong to the whole program, not to
// one handle.
bool g_read_flag = false;
bool g_written_flag = false;
rlc_header g_last{};

// The high byte comes first: 01 02 gives 258.
uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

int read_words(std::FILE* f, uint16_t* w, int n) {
  std::vector<uint8_t> b(static_cast<size_t>(n) * 2);
  // A count of 0 succeeds without touching the file, and a short read fails before w is changed.
  if (n > 0 && std::fread(b.data(), 2, static_cast<size_t>(n), f) != static_cast<size_t>(n)) return -1;
  for (int i = 0; i < n; ++i) w[i] = be16(&b[static_cast<size_t>(i) * 2]);
  return 0;
}

// Skip to the requested row and read its run count; -1 on a failed read or
// a count above half the columns.
int row_count(img_handle& h, int row, int& n) {
  img_io_state& io = img_io();
  uint16_t w;
  while (io.next_row < row) {
    // A run is two 16-bit words, so a row with w runs is skipped by moving 4 * w bytes. There is
    // no step backwards, so rows must be asked for in increasing order.
    if (read_words(h.file, &w, 1) < 0 || img_seek(h.file, 4 * int64_t{w}, SEEK_CUR) != 0) return -1;
    ++io.next_row;
  }
  ++io.next_row;
  if (read_words(h.file, &w, 1) < 0) return -1;
  n = w;
  if (2 * n > h.cols) return -1;
  return 0;
}

int rlc_row(img_handle& h, int row) {
  int n;
  if (!h.file || row_count(h, row, n) < 0) return -1;
  const bool sampled = h.sampled_mode && !h.col_list.empty();
  const int count = sampled ? h.col_list_count : h.win_cols;
  if (sampled && static_cast<int>(h.sampled_row.size()) < count) h.sampled_row.resize(static_cast<size_t>(count));
  if (!sampled && static_cast<int>(h.own_row8.size()) < count) h.own_row8.resize(static_cast<size_t>(count));
  // Set after the resize, which may have moved the buffer.
  if (!sampled) h.row8 = h.own_row8.data();
  auto put = [&](int j, int v) {
    if (sampled)
      h.sampled_row[j] = v;
    else
      h.row8[j] = static_cast<uint8_t>(v);
  };
  if (n == 0) {
    for (int j = 0; j < count; ++j) put(j, 0);
    return 0;
  }
  std::vector<uint16_t> pos(static_cast<size_t>(2 * n + 1));
  if (read_words(h.file, pos.data(), 2 * n) < 0) return -1;
  pos[2 * n] = static_cast<uint16_t>(std::min(h.cols + 1, 65535));
  // A column c lies at position cols - 1 - c from the right edge; q includes the window's first
  // column, so that p below needs only the column within the window.
  const int q = h.cols - h.win_first_col - 1;
  int pair = 0;
  // Going from the last column to the first makes p grow, so pair only ever moves forward. This
  // relies on col_list being in ascending order.
  for (int j = count - 1; j >= 0; --j) {
    const int p = q - (sampled ? h.col_list[j] : j);
    while (pair < n && pos[2 * pair + 1] <= p) ++pair;
    // A pair is half open: with 8 columns, the pair 3, 6 sets positions 3 to 5, which are columns
    // 4 down to 2.
    put(j, pair < n && pos[2 * pair] <= p && p < pos[2 * pair + 1] ? 1 : 0);
  }
  return 0;
}

// Gives the row as runs from left to right. A blank row is a single run of zeros and returns 0, a
// row with set pixels returns 1. The caller's arrays need room for up to 2 * n + 1 runs.
int rlc_runs(img_handle& h, int row, int& count, uint16_t* lengths, uint8_t* values) {
  int n;
  if (!h.file || row_count(h, row, n) < 0) return -1;
  count = 0;
  if (n == 0) {
    lengths[0] = static_cast<uint16_t>(h.cols);
    values[0] = 0;
    count = 1;
    return 0;
  }
  std::vector<int> pos(static_cast<size_t>(2 * n + 1));
  std::vector<uint16_t> w(static_cast<size_t>(2 * n));
  if (read_words(h.file, w.data(), 2 * n) < 0) return -1;
  for (int i = 0; i < 2 * n; ++i) pos[i] = w[i];
  // The image width closes the gap between the leftmost run and the left edge.
  pos[2 * n] = h.cols;
  auto emit = [&](int len, int v) {
    // Empty runs are dropped, as when a set run touches an edge of the image.
    if (len > 0) {
      lengths[count] = static_cast<uint16_t>(len);
      values[count] = static_cast<uint8_t>(v);
      ++count;
    }
  };
  // Pairs are walked backwards because they count from the right. With 8 columns and the pair 3, 6
  // this emits 2 zeros and 3 ones, and the last call adds 3 zeros.
  for (int i = 2 * n - 1; i >= 1; i -= 2) {
    emit(pos[i + 1] - pos[i], 0);
    emit(pos[i] - pos[i - 1], 1);
  }
  emit(pos[0], 0);
  return 1;
}

// Append a row record: run count and the recorded positions.
int write_record(img_handle& h, const std::vector<uint16_t>& positions) {
  // positions must hold start and end pairs, so its size is even. The pair 3, 6 is written as 00
  // 01 00 03 00 06, and a blank row is just two zero bytes.
  const size_t n = positions.size() / 2;
  std::vector<uint8_t> b(2 + 2 * positions.size());
  b[0] = static_cast<uint8_t>(n >> 8);
  b[1] = static_cast<uint8_t>(n);
  for (size_t i = 0; i < positions.size(); ++i) {
    b[2 + 2 * i] = static_cast<uint8_t>(positions[i] >> 8);
    b[3 + 2 * i] = static_cast<uint8_t>(positions[i]);
  }
  return std::fwrite(b.data(), 1, b.size(), h.file) == b.size() ? 0 : -1;
}

// The row number is ignored: each call appends a record, so the order of calls is the order of
// rows in the file.
int rlc_write(img_handle& h, int) {
  if (!h.file || !h.row32) return -1;
  std::vector<uint16_t> positions;
  bool on = false;
  // The extra step at c = -1 counts as unset and closes a run that reaches column 0, at position
  // h.cols. This keeps the positions paired.
  for (int c = h.cols - 1; c >= -1; --c) {
    const bool set = c >= 0 && h.row32[c] != 0;
    if (set != on) {
      positions.push_back(static_cast<uint16_t>(h.cols - c - 1));
      on = set;
    }
  }
  return write_record(h, positions);
}

int rlc_write_runs(img_handle& h, int, int& count, uint16_t* lengths, uint8_t* values) {
  if (!h.file) return -1;
  std::vector<uint16_t> positions;
  bool on = false;
  int64_t passed = 0;
  // Runs are taken from the right, with passed as the distance from the right edge. Lengths 2, 3,
  // 3 with values 0, 1, 0 give the positions 3 and 6. Neighbouring runs of equal value merge, and
  // i = -1 closes a run still open.
  for (int i = count - 1; i >= -1; --i) {
    const bool set = i >= 0 && values[i] != 0;
    if (set != on) {
      positions.push_back(static_cast<uint16_t>(std::min<int64_t>(passed, 65535)));
      on = set;
    }
    if (i >= 0) passed += lengths[i];
  }
  return write_record(h, positions);
}

int rlc_open(img_handle& h, const char* path, int, int, const char*, const char*) {
  h.type = IMG_RLC;
  h.file = std::fopen(path, "rb");
  if (!h.file) return -1;
  uint16_t w[2];
  if (read_words(h.file, w, 2) < 0) return -1;
  g_last = {w[0], w[1]};
  g_read_flag = true;
  h.rows = w[0];
  h.cols = w[1];
  h.bits = 1;
  h.bands = 1;
  if (!img_vector_alloc(h.raw_row, 2 * (int64_t{h.cols} + 1))) return -1;
  h.row_transfer = rlc_row;
  h.row_transform = nullptr;
  h.colormap.count = 0;
  return 1;
}

int rlc_create(img_handle& h, const char* path, int, int, int) {
  h.file = std::fopen(path, "wb");
  return h.file ? 0 : -1;
}

int rlc_header_build(int, int, int, const double*, const img_size_desc& size, const img_colormap_desc*,
                     img_header_desc& out) {
  // Both dimensions are stored as 16-bit words, so larger values are refused instead of being cut.
  if (size.rows < 0 || size.rows > 65535 || size.cols < 0 || size.cols > 65535) return -1;
  out.as<rlc_header>() = {static_cast<uint16_t>(size.rows), static_cast<uint16_t>(size.cols)};
  return 0;
}

int rlc_header_write(img_handle& h, int, const img_header_desc& header, const img_colormap_desc*) {
  const rlc_header hd = header.as<rlc_header>();
  if (!h.file) return -1;
  // The header occupies the first four bytes, and writing it leaves the file positioned for the
  // first row record. The file must already have been opened by rlc_create.
  std::rewind(h.file);
  const uint8_t b[4] = {static_cast<uint8_t>(hd.rows >> 8), static_cast<uint8_t>(hd.rows),
                        static_cast<uint8_t>(hd.cols >> 8), static_cast<uint8_t>(hd.cols)};
  if (std::fwrite(b, 1, 4, h.file) != 4) return -1;
  g_written_flag = true;
  h.type = IMG_RLC;
  h.rows = hd.rows;
  h.cols = hd.cols;
  h.bits = 1;
  if (!img_vector_alloc(h.raw_row, 2 * (int64_t{h.cols} + 2))) return -1;
  h.row_transfer = rlc_write;
  h.row_transform = nullptr;
  return 1;
}

// The flag is set by rlc_open and cleared by header_forget, so run reading can be enabled only
// between the two.
int runs_read_possible(img_handle& h) { return g_read_flag && h.type == IMG_RLC ? 1 : 0; }
int runs_read_enable(img_handle& h) {
  if (!runs_read_possible(h)) return -1;
  h.row_transfer_runs = rlc_runs;
  return 1;
}
// Needs rlc_header_write to have succeeded, with no written_clear since.
int runs_write_possible(img_handle& h) { return g_written_flag && h.type == IMG_RLC ? 1 : 0; }
int runs_write_enable(img_handle& h) {
  if (!runs_write_possible(h)) return -1;
  h.row_transfer_runs = rlc_write_runs;
  return 1;
}

int header_get(int, img_header_desc& out) {
  // g_last is the header of the most recently opened file, whichever handle that was;
  // header_forget only drops the flag that makes it available.
  if (!g_read_flag) return -1;
  out.as<rlc_header>() = g_last;
  return 0;
}
void header_forget() { g_read_flag = false; }
void written_clear() { g_written_flag = false; }

// A second read pass starts again after the header.
void window_prepare(img_handle& h) {
  if (h.file) img_seek(h.file, 4, SEEK_SET);
}

}  // namespace

int rlc_header_file_write(const char* path, const rlc_header& header) {
  const uint8_t b[4] = {static_cast<uint8_t>(header.rows >> 8), static_cast<uint8_t>(header.rows),
                        static_cast<uint8_t>(header.cols >> 8), static_cast<uint8_t>(header.cols)};
  return img_file_write_bytes(path, b, sizeof b);
}

// Reads the dimensions without a handle and without changing g_last or the flags. Returns 1 on
// success; on failure out is left as it was.
int impell_header_read(const char* path, rlc_header& out) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return -1;
  uint16_t w[2];
  const int r = read_words(f, w, 2);
  std::fclose(f);
  if (r < 0) return -1;
  out = {w[0], w[1]};
  return 1;
}

namespace {
int rlc_size_get(const char* name, int& rows, int& cols) {
  rlc_header h;
  if (impell_header_read(name, h) < 0) {
    img_inform("Unable to read Impell header\n");
    return -1;
  }
  rows = h.rows;
  cols = h.cols;
  return 1;
}
}  // namespace

const img_driver* rlc_driver() {
  // Built once on the first call, so every caller gets the same table, which lasts until the
  // program ends.
  static const img_driver d = [] {
    img_driver x{};
    x.type = IMG_RLC;
    x.name = "RLC";
    x.open = rlc_open;
    x.create = rlc_create;
    x.header_build = rlc_header_build;
    x.header_write = rlc_header_write;
    x.header_get = header_get;
    x.header_forget = header_forget;
    x.written_clear = written_clear;
    x.window_prepare = window_prepare;
    x.runs_read_enable = runs_read_enable;
    x.runs_read_possible = runs_read_possible;
    x.runs_write_enable = runs_write_enable;
    x.runs_write_possible = runs_write_possible;
    x.size_get = rlc_size_get;
    x.band_count = img_one_band;
    return x;
  }();
  return &d;
}
