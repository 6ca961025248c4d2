// Drape image records in graphics files (drape.h): record writers and
// readers over the graphics-file channels, the group copy, and the drape
// image type that reads a group's rows, compressed or not.
#include "image/drape_records.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/graphics_files.h"
#include "vkgridio/row_codec.h"

namespace {

// Every write clamps the points that count toward the extent into this box.
constexpr float kClip[4] = {0, 0, 1000, 1000};
constexpr char kMarker[] = "DRAPEIMAGE";
// The most values a record can hold (two 16-bit counts of at most 32767).
constexpr int kRecordWords = 2 * 32767;

int put(int command, int ni, int nr, const int32_t* data) {
  int status = 0;
  CPWRIT(command, ni, nr, data, kClip, status);
  return status == 0 ? 1 : -1;
}

int32_t real_word(double v) {
  const float f = static_cast<float>(v);
  int32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

double word_real(int32_t w) {
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}

int put_reals(int command, const double* v, int n) {
  int32_t w[6];
  for (int i = 0; i < n; ++i) w[i] = real_word(v[i]);
  return put(command, 0, n, w);
}

// One record read whole into a buffer that holds the largest record.
struct Record {
  int command = 0, ni = 0, nr = 0;
  std::vector<int32_t> data;
};

// The graphics-file read status (0 read, or the end of the records).
int read_any(int channel, Record& r) {
  if (r.data.size() < static_cast<size_t>(kRecordWords)) r.data.resize(kRecordWords);
  int status = 0;
  CPREAD(channel, r.command, r.ni, r.nr, r.data.data(), kRecordWords, status);
  return status;
}

int read_record(int channel, Record& r) { return read_any(channel, r) == 0 && r.command > 0 ? 1 : -1; }

// The next record, which must have the opcode and exactly ni integers and
// nr reals (-1 for any count).
int expect(int channel, int command, int ni, int nr, Record& r) {
  if (read_record(channel, r) < 0 || r.command != command) return -1;
  if ((ni >= 0 && r.ni != ni) || (nr >= 0 && r.nr != nr)) return -1;
  return 1;
}

Record& scratch() {
  static Record r;
  return r;
}

}  // namespace

// ---- writers --------------------------------------------------------------

int drape_world_write(const double* world) { return put_reals(DRAPE_PLACEMENT, world, 6); }

int drape_marker_write() {
  int32_t w[6] = {};
  std::memcpy(w, kMarker, sizeof kMarker);
  return put(DRAPE_PLACEMENT, 0, 6, w);
}

int drape_box_write(const double* box) { return put_reals(DRAPE_BOX, box, 4); }

int drape_size_write(int rows, int cols) {
  const int32_t v[2] = {rows, cols};
  return put(DRAPE_SIZE, 2, 0, v);
}

int drape_colour_kind_write(int kind, int n) {
  const int32_t v[2] = {kind, n};
  return put(DRAPE_COLOUR_KIND, 2, 0, v);
}

int drape_colours_write(int n, const uint8_t* red, const uint8_t* green, const uint8_t* blue) {
  if (n < 0 || n > 32767) return -1;
  std::vector<int32_t> v;
  if (!img_vector_alloc(v, std::max(n, 1))) return -1;
  for (const uint8_t* c : {red, green, blue}) {
    if (n > 0 && !c) return -1;
    for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = c[i];
    if (put(DRAPE_COLOURS, n, 0, v.data()) < 0) return -1;
  }
  return 1;
}

int drape_row_write(const int32_t* values, int m) { return put(DRAPE_ROW, m, 0, values); }

int drape_strip_write(int index, int k, const float* points) {
  if (k < 0 || k > 32767 / 2) return -1;
  const int32_t head[2] = {index, k};
  if (put(DRAPE_STRIP, 2, 0, head) < 0) return -1;
  std::vector<int32_t> w(static_cast<size_t>(2 * k));
  if (k > 0) std::memcpy(w.data(), points, w.size() * 4);
  return put(DRAPE_STRIP, 0, 2 * k, w.data());
}

int drape_end_write() {
  const int32_t zero = 0;
  return put(DRAPE_END, 1, 0, &zero);
}

int drape_extent_mark(const double* box) { return put_reals(-9999, box, 4); }

// ---- readers --------------------------------------------------------------

int drape_world_read(int channel, double* world) {
  int position = 0, status = 0;
  CPPOS(channel, position, status);
  if (status != 0) return -1;
  Record& r = scratch();
  if (read_any(channel, r) != 0) return -1;
  if (r.command != DRAPE_PLACEMENT) {
    // Not a drape image: the record stays for the next reader.
    CPREW(channel, position, status);
    return status == 0 ? -2 : -1;
  }
  if (r.ni != 0 || r.nr != 6) return -1;
  if (std::memcmp(r.data.data(), kMarker, 10) == 0) return 2;
  for (int i = 0; i < 6; ++i) world[i] = word_real(r.data[static_cast<size_t>(i)]);
  return 1;
}

int drape_box_read(int channel, double* box) {
  Record& r = scratch();
  if (expect(channel, DRAPE_BOX, 0, 4, r) < 0) return -1;
  for (int i = 0; i < 4; ++i) box[i] = word_real(r.data[static_cast<size_t>(i)]);
  return 1;
}

int drape_size_read(int channel, int& rows, int& cols) {
  Record& r = scratch();
  if (expect(channel, DRAPE_SIZE, 2, 0, r) < 0) return -1;
  rows = r.data[0];
  cols = r.data[1];
  return 1;
}

int drape_colour_kind_read(int channel, int& kind, int& n) {
  Record& r = scratch();
  if (expect(channel, DRAPE_COLOUR_KIND, 2, 0, r) < 0) return -1;
  kind = r.data[0];
  n = r.data[1];
  return 1;
}

int drape_colours_read(int channel, int n, uint8_t* red, uint8_t* green, uint8_t* blue) {
  if (n < 0 || n > 32767) return -1;
  Record& r = scratch();
  for (uint8_t* c : {red, green, blue}) {
    if (expect(channel, DRAPE_COLOURS, n, 0, r) < 0 || (n > 0 && !c)) return -1;
    for (int i = 0; i < n; ++i) c[i] = static_cast<uint8_t>(r.data[static_cast<size_t>(i)]);
  }
  return 1;
}

int drape_row_read(int channel, std::span<int32_t> buffer, int& m) {
  Record& r = scratch();
  if (expect(channel, DRAPE_ROW, -1, 0, r) < 0 || static_cast<size_t>(r.ni) > buffer.size()) return -1;
  std::copy_n(r.data.begin(), r.ni, buffer.begin());
  m = r.ni;
  return 1;
}

int drape_strip_read(int channel, int& index, int& k, std::span<float> points) {
  Record& r = scratch();
  if (expect(channel, DRAPE_STRIP, 2, 0, r) < 0) return -1;
  index = r.data[0];
  k = r.data[1];
  if (k < 0 || static_cast<size_t>(2) * k > points.size()) return -1;
  if (expect(channel, DRAPE_STRIP, 0, 2 * k, r) < 0) return -1;
  if (k > 0) std::memcpy(points.data(), r.data.data(), static_cast<size_t>(2 * k) * 4);
  return 1;
}

int drape_skip_to_end(int channel) {
  Record& r = scratch();
  for (;;) {
    if (read_record(channel, r) < 0) return -1;
    if (r.command == DRAPE_END) return 1;
  }
}

// ---- routine-style entries -----------------------------------------------

void DRPWLD(const int& channel, double* world, int& status) {
  const int r = drape_world_read(channel, world);
  status = r == 1 ? 0 : r == 2 ? 1 : r;
}

void DRPBOX(const int& channel, double* box, int& status) { status = drape_box_read(channel, box) == 1 ? 0 : -1; }

void DRPSIZ(const int& channel, int& rows, int& cols, int& status) {
  status = drape_size_read(channel, rows, cols) == 1 ? 0 : -1;
}

namespace {

// Row buffer words of a group of `cols` columns (a compressed row takes at
// most 2 x cols + 4 words, and no record holds more than kRecordWords);
// -1 when rows or columns are not positive or the buffer would not fit.
int64_t row_words(int rows, int cols) {
  if (rows <= 0 || cols <= 0) return -1;
  const int64_t words = 2 * int64_t{cols} + 4;
  return img_size_ok(words, 4) ? std::min<int64_t>(words, kRecordWords) : -1;
}

// The most columns a row record can give: one value an integer for plain
// rows; for compressed rows, runs of 127 values in 5 bytes each.
int64_t max_columns(int kind) { return kind == 0 ? kRecordWords / 2 : int64_t{kRecordWords / 2} * 4 / 5 * 127; }

int copy_group(int channel) {
  double world[6], box[4];
  const int placement = drape_world_read(channel, world);
  if (placement == 1) {
    if (drape_world_write(world) < 0) return -1;
  } else if (placement == 2) {
    if (drape_marker_write() < 0) return -1;
  } else {
    return -1;
  }
  const bool marked = placement == 2;
  int rows = 0, cols = 0, kind = 0, n = 0;
  if (drape_box_read(channel, box) < 0 || drape_box_write(box) < 0) return -1;
  if (drape_size_read(channel, rows, cols) < 0 || drape_size_write(rows, cols) < 0) return -1;
  if (drape_colour_kind_read(channel, kind, n) < 0 || drape_colour_kind_write(kind, n) < 0) return -1;
  const int64_t words = row_words(rows, cols);
  if (words < 0) return -1;
  if (kind != 0) {
    if (n < 0 || n > 32767) return -1;
    std::vector<uint8_t> red, green, blue;
    if (!img_vector_alloc(red, n) || !img_vector_alloc(green, n) || !img_vector_alloc(blue, n)) return -1;
    if (drape_colours_read(channel, n, red.data(), green.data(), blue.data()) < 0 ||
        drape_colours_write(n, red.data(), green.data(), blue.data()) < 0)
      return -1;
  }
  std::vector<int32_t> row;
  std::vector<float> points;
  if (!img_vector_alloc(row, words) || (marked && !img_vector_alloc(points, 32767))) return -1;
  for (int r = 0; r < rows; ++r) {
    int m = 0;
    if (drape_row_read(channel, row, m) < 0 || drape_row_write(row.data(), m) < 0) return -1;
    for (bool more = marked; more;) {
      int index = 0, k = 0;
      if (drape_strip_read(channel, index, k, points) < 0 || drape_strip_write(index, k, points.data()) < 0)
        return -1;
      more = index >= 0;
    }
  }
  if (drape_skip_to_end(channel) < 0 || drape_end_write() < 0) return -1;
  return drape_extent_mark(box) < 0 ? -1 : 0;
}

}  // namespace

void DRPRST(const int& channel, int& status) { status = copy_group(channel); }

// ---- the drape image type -------------------------------------------------

namespace {

// Reads the record of the wanted row into the row buffer (earlier rows are
// read and dropped); the number of values read, or -1.
int row_record(img_handle& h, int row) {
  img_io_state& io = img_io();
  std::span<int32_t> buffer(h.own_row32);
  int m = 0;
  if (row < io.next_row) return -1;  // rows go forward only
  while (io.next_row < row) {
    if (drape_row_read(h.channel, buffer, m) < 0) return -1;
    ++io.next_row;
  }
  if (drape_row_read(h.channel, buffer, m) < 0) return -1;
  ++io.next_row;
  return m;
}

int plain_row(img_handle& h, int row) {
  if (row_record(h, row) != h.cols) return -1;
  h.row32 = h.own_row32.data() + h.win_first_col;
  return 0;
}

int compressed_row(img_handle& h, int row) {
  const int m = row_record(h, row);
  if (m < 0) return -1;
  auto* out = reinterpret_cast<int32_t*>(h.work_row.data());
  if (DecompressRow(h.own_row32.data(), m, h.cols, 1, out) != 0) return -1;
  h.row32 = out + h.win_first_col;
  return 0;
}

int open_op(img_handle& h, const char*, int band, int mode, const char*, const char*) {
  return drape_open(h, band, mode);
}

int close_op(img_handle& h) {
  drape_skip_to_end(h.channel);
  return 0;
}

}  // namespace

int drape_open(img_handle& h, int channel, int) {
  h.channel = channel;
  h.type = IMG_DRAPE;
  int rows = 0, cols = 0, kind = 0, n = 0;
  if (drape_size_read(channel, rows, cols) < 0 || row_words(rows, cols) < 0) return -1;
  if (drape_colour_kind_read(channel, kind, n) < 0 || kind < 0 || kind > 2) return -1;
  // Rows wider than a row record can carry are refused before any buffer.
  if (cols > max_columns(kind)) return -1;
  h.rows = rows;
  h.cols = cols;
  h.bands = 1;
  h.bits = 32;
  const int64_t words = 2 * int64_t{cols} + 4;
  if (UpdateCompBuffer(static_cast<int>(words)) != 0) return -1;
  h.row_bytes = 8 * cols + 16;
  if (!img_vector_alloc(h.raw_row, h.row_bytes) || !img_vector_alloc(h.work_row, h.row_bytes) ||
      !img_vector_alloc(h.own_row32, words))
    return -1;
  h.colormap.count = 0;
  h.colormap.stretch_scale = 0;
  img_io().next_row = 0;
  if (kind == 0) {
    h.row_transfer = plain_row;
    return 1;
  }
  // Colour kinds 1 and 2 come with compressed rows and a colour table.
  if (n < 0 || n > 32767) return -1;
  img_colormap_desc& m = h.colormap;
  m.kind = kind;
  if (!img_vector_alloc(m.red, n) || !img_vector_alloc(m.green, n) || !img_vector_alloc(m.blue, n)) return -1;
  if (drape_colours_read(channel, n, m.red.data(), m.green.data(), m.blue.data()) < 0) return -1;
  m.count = n;
  h.row_transfer = compressed_row;
  return 1;
}

const img_driver* drape_driver() {
  static const img_driver d = [] {
    img_driver x{};
    x.type = IMG_DRAPE;
    x.name = "GRAFILE";
    x.open = open_op;
    x.close = close_op;
    x.close_rgb = close_op;
    return x;
  }();
  return &d;
}
